// The spec forms against a small limit on request bodies (Q9WEBMAXBODY),
// through the real q9web and the model depot: each form is either offered
// editable, and then whatever its user may choose in it (any option, any
// box ticked, any button) posts within the limit, or shown read-only under
// the line that says why, with no button and no name the user never gave.
// The limits tried are each form's widest post under a generous limit and
// one byte less (where a changelist form may still be offered, with the
// descriptions of its move list cut to the room left).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/web/formreader.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// Alice's default changelist holds a file, her changelist 2 another; the
// pending changelists' descriptions are the move list's options.
const char kDepot[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1704103200\n"
    "user alice email=alice@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice update=1704103200 access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/a.txt 1\n"
    "    have //depot/main/b.txt 1\n"
    "    open //depot/main/a.txt edit\n"
    "    open //depot/main/b.txt edit change=2\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.txt content=\"b\\n\"\n"
    "change 2 pending user=alice client=alice-ws time=1704106800 desc=\"Two.\\n\"\n"
    "change 3 pending user=alice client=alice-ws time=1704106800 "
    "desc=\"A pending changelist with a rather longer description than the others.\\n\"\n"
    "label rel owner=alice update=1704103200 access=1704103200\n"
    "    view //depot/...\n"
    "branch br owner=alice update=1704103200 access=1704103200\n"
    "    view //depot/main/... //depot/rel/...\n"
    "job job000001 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"A job.\\n\"\n";

struct Page {
    const char *what;
    const char *target;
};

const Page kPages[] = {
    {"default changelist", "/@md=d@//depot/?ac=12"},
    {"changelist 2", "/@md=d@//depot/?ac=12&arg=2"},
    {"client", "/@md=d@/alice-ws?ac=75"},
    {"job", "/@md=d@/job000001?ac=108"},
    {"new label", "/@md=d@//depot/?ac=115"},
    {"label", "/@md=d@/rel?ac=117"},
    {"new branch", "/@md=d@//depot/?ac=123"},
    {"new job", "/@md=d@//depot/?ac=128"},
};

const char kReadOnly[] = "It is shown read-only.";

std::string Lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// The attribute of the tag that starts at at, its character references
// resolved; "(absent)" without one, "" for a bare one.
std::string Attribute(const std::string &html, size_t at, const std::string &name)
{
    size_t end = html.find('>', at);
    std::string tag = html.substr(at, end - at);
    std::string lower = Lower(tag);
    for (size_t p = lower.find(" " + name); p != std::string::npos;
         p = lower.find(" " + name, p + 1)) {
        size_t after = p + 1 + name.size();
        if (after < lower.size() && (isalnum((unsigned char)lower[after]) || lower[after] == '-'))
            continue;
        if (after >= tag.size() || tag[after] != '=')
            return "";
        char quote = tag[after + 1];
        size_t close = tag.find(quote, after + 2);
        return FormFields::Text(tag.substr(after + 2, close - after - 2));
    }
    return "(absent)";
}

std::string SpecForm(const std::string &page)
{
    size_t name = page.find("name=\"spec\"");
    if (name == std::string::npos)
        return "";
    size_t start = page.rfind('<', name);
    size_t end = page.find("</Form>", name);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The bytes a post of the fields takes.
size_t Posted(const std::vector<std::pair<std::string, std::string>> &fields)
{
    FormFields form;
    form.fields = fields;
    return form.Body().size();
}

// The widest body the form "spec" of the page can post: its fields as
// offered, each select at its longest option, each radio group at its
// longest value, every check box ticked, and its longest button.
std::string WidestPost(const std::string &page)
{
    std::string form = SpecForm(page);
    FormFields offered = FormFields::Read(page, "spec");
    std::map<std::string, std::vector<std::string>> choices; // selects and radio groups
    std::vector<std::pair<std::string, std::string>> boxes, buttons;
    std::string lower = Lower(form);
    for (size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
        if (lower.compare(at, 6, "<input") == 0) {
            std::string type = Lower(Attribute(form, at, "type"));
            std::string name = Attribute(form, at, "name");
            std::string value = Attribute(form, at, "value");
            if (name == "(absent)")
                continue;
            if (type == "radio")
                choices[name].push_back(value);
            else if (type == "checkbox")
                boxes.emplace_back(name, value);
            else if (type == "submit")
                buttons.emplace_back(name, value);
        } else if (lower.compare(at, 7, "<select") == 0) {
            std::string name = Attribute(form, at, "name");
            size_t close = lower.find("</select", at);
            for (size_t o = lower.find("<option", at); o < close;
                 o = lower.find("<option", o + 1)) {
                std::string value = Attribute(form, o, "value");
                if (value == "(absent)") {
                    size_t text = form.find('>', o) + 1;
                    value = FormFields::Text(form.substr(text, form.find('<', text) - text));
                    value.erase(0, value.find_first_not_of(" \t\r\n"));
                    value.erase(value.find_last_not_of(" \t\r\n") + 1);
                }
                choices[name].push_back(value);
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> widest;
    for (const auto &f : offered.fields) {
        if (std::find(boxes.begin(), boxes.end(), f) != boxes.end())
            continue; // all boxes below
        auto c = choices.find(f.first);
        if (c == choices.end()) {
            widest.push_back(f);
            continue;
        }
        std::pair<std::string, std::string> best = f;
        for (const std::string &v : c->second)
            if (Posted({{f.first, v}}) > Posted({best}))
                best.second = v;
        widest.push_back(best);
    }
    widest.insert(widest.end(), boxes.begin(), boxes.end());
    std::pair<std::string, std::string> button;
    for (const auto &b : buttons)
        if (b.first != "(absent)" && Posted({b}) > Posted({button}))
            button = b;
    if (!button.first.empty())
        widest.push_back(button);
    FormFields all;
    all.fields = widest;
    return all.Body();
}

bool HasButton(const std::string &page)
{
    return Lower(SpecForm(page)).find("type=\"submit\"") != std::string::npos;
}

class SpecFormBodyLimit : public WebHarness {
  protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(kDepot, &why)) << why;
    }
    // q9web anew with the limit; false when it did not start.
    bool StartAt(long limit)
    {
        if (web.Running() && !web.Stop())
            return false;
        web.SetEnv("Q9WEBMAXBODY", std::to_string(limit));
        return StartWeb({"-a", "-u", "alice", "-c", "alice-ws"});
    }
    std::string Body(const std::string &target)
    {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << target << "\n" << a.raw.substr(0, 300);
        return a.body;
    }
};

TEST_F(SpecFormBodyLimit, EachFormIsEditableWithinTheLimitOrReadOnly)
{
    // Every form is offered under a generous limit; its widest post there.
    ASSERT_TRUE(StartAt(1000000));
    std::map<std::string, size_t> widest;
    for (const Page &p : kPages) {
        std::string page = Body(p.target);
        ASSERT_TRUE(HasButton(page)) << p.what << "\n" << page.substr(0, 5000);
        widest[p.what] = WidestPost(page).size();
    }
    std::set<long> limits;
    for (const auto &w : widest) {
        limits.insert((long)w.second);
        limits.insert((long)w.second - 1);
    }
    for (long limit : limits) {
        ASSERT_TRUE(StartAt(limit));
        for (const Page &p : kPages) {
            SCOPED_TRACE(std::string(p.what) + " at a limit of " + std::to_string(limit));
            std::string page = Body(p.target);
            EXPECT_FALSE(Has(page, "xxx_An_Unlikely")) << SpecForm(page);
            bool readOnly = Has(page, kReadOnly);
            EXPECT_NE(readOnly, HasButton(page)) << SpecForm(page);
            if (!readOnly)
                EXPECT_LE(WidestPost(page).size(), (size_t)limit);
            // The smallest limit is below every form's post.
            if (limit == *limits.begin())
                EXPECT_TRUE(readOnly);
        }
    }
    // At the largest of those limits every form is offered, and its
    // widest post is taken (the form's own page, not the refusal of a
    // body too large). The changelists come last: their posts move files.
    for (auto it = std::rbegin(kPages); it != std::rend(kPages); ++it) {
        const Page &p = *it;
        SCOPED_TRACE(p.what);
        std::string page = Body(p.target);
        FormFields form = FormFields::Read(page, "spec");
        HttpAnswer posted = Post(form.Target(p.target), WidestPost(page), {"Origin: " + Url("")});
        EXPECT_EQ(posted.status, 200) << posted.raw.substr(0, 500);
    }
}

} // namespace
