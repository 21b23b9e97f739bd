// Every spec page's save through the real q9web against the model depot,
// checked on the server: the edit form is read as a browser reads it,
// one field is changed as a user would, the form is posted as the
// browser posts it, and the spec is then read back from the server over
// a connection of the test's own. Every field must hold what the form
// held, the unedited ones too: each list field (a client's, branch's or
// label's View of several lines, a client's AltRoots, a user's Reviews, a
// change's Jobs) and each text of several lines.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/web/formreader.h"
#include "tests/web/modelreader.h"
#include "tests/web/specs/specpagefixture.h"

namespace {

// Specs whose list fields have several entries, exclusions among them,
// and texts of several lines.
const char kDepot[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1296000000\n"
    "depot other type=local desc=\"o\" time=1296000000\n"
    "user alice email=alice@example.com name=\"Alice A\" jobview=\"status=open\" "
    "update=1296432000 access=1296604800\n"
    "    review //depot/main/...\n"
    "    review //depot/rel/...\n"
    "    review -//depot/main/secret/...\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice altroots=/ws/alt1,/ws/alt2 "
    "desc=\"Alice's <b>own</b> & \\\"quoted\\\".\\nSecond line.\\n\" "
    "options=\"allwrite noclobber compress unlocked nomodtime normdir\" update=1296432000 "
    "access=1296604800\n"
    "    view //depot/main/... //alice-ws/main/...\n"
    "    view //depot/rel/... //alice-ws/rel/...\n"
    "    view -//depot/main/secret/... //alice-ws/main/secret/...\n"
    "    view //other/... //alice-ws/other/...\n"
    "change 1 submitted user=alice client=alice-ws time=1296432000 desc=\"A.\\nTwo lines.\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "branch rel owner=alice desc=\"Release <line>.\\nSecond line.\\n\" options=locked "
    "update=1296604800 access=1296604800\n"
    "    view //depot/main/... //depot/rel/...\n"
    "    view //depot/main/b/... //depot/rel/bee/...\n"
    "    view -//depot/main/secret/... //depot/rel/secret/...\n"
    "label v1 owner=alice desc=\"First.\\nSecond line.\\n\" options=locked revision=@1 "
    "update=1296604800 access=1296604800\n"
    "    view //depot/main/...\n"
    "    view //depot/rel/...\n"
    "    view -//depot/main/secret/...\n"
    "    file //depot/main/a.txt 1\n"
    "job job000001 Status=open User=alice Date=\"2011/02/01 10:00:00\" "
    "Description=\"Fix <it> & \\\"that\\\".\\nSecond line.\\n\"\n"
    "fix job000001 change=1\n";

// One save: the edit page of a spec, the field the user changes, and
// its new text; with append, the text is a new last line of a list.
struct Save {
    const char *kind, *name, *page;
    const char *field, *text;
    bool append;
};

void PrintTo(const Save &s, std::ostream *os)
{
    *os << s.kind << " " << s.name << " " << s.field << (s.append ? " appended" : "");
}

const Save kSaves[] = {
    {"client", "alice-ws", "/@md=d@/alice-ws?ac=75", "Description", "Edited <on> the & page.\n",
     false},
    {"client", "alice-ws", "/@md=d@/alice-ws?ac=75", "View",
     "//depot/extra/... //alice-ws/extra/...", true},
    {"client", "alice-ws", "/@md=d@/alice-ws?ac=75", "AltRoots", "/ws/alt3", true},
    {"branch", "rel", "/@md=d@/rel?ac=121", "Description", "Edited branch.\nTwo lines.\n", false},
    {"branch", "rel", "/@md=d@/rel?ac=121", "View", "//depot/main/c/... //depot/rel/see/...", true},
    {"label", "v1", "/@md=d@/v1?ac=117", "Description", "Edited label & text.\n", false},
    {"label", "v1", "/@md=d@/v1?ac=117", "View", "//other/...", true},
    {"user", "alice", "/@md=d@/alice?ac=76", "FullName", "Alice <Edited> A", false},
    {"user", "alice", "/@md=d@/alice?ac=76", "Reviews", "//other/...", true},
    {"job", "job000001", "/@md=d@/job000001?ac=108", "Description", "Edited <job>.\nMore.\n",
     false},
    {"change", "1", "/@md=d@/1?ac=174&arg=1", "Description", "Edited change.\nTwo lines.\n",
     false},
};

// The fields the server itself sets at a save: the times of the last
// change and access, and a job's date (a field the server always sets).
bool ServerSet(const std::string &kind, const std::string &field)
{
    return field == "Update" || field == "Access" || (kind == "job" && field == "Date");
}

// The option words that say an option is off: a form without the word
// of an option leaves it off, so "allwrite compress" and "allwrite
// noclobber compress unlocked nomodtime normdir" are the same options.
const std::set<std::string> kOffWords = {"noallwrite", "noclobber", "nocompress", "unlocked",
                                         "nomodtime",  "normdir",   "noindirect"};

// The words of an options value that turn an option on, in order.
std::string OnWords(const std::string &options)
{
    std::string out, word;
    for (size_t i = 0; i <= options.size(); ++i) {
        if (i < options.size() && options[i] != ' ') {
            word += options[i];
            continue;
        }
        if (!word.empty() && !kOffWords.count(word))
            out += (out.empty() ? "" : " ") + word;
        word.clear();
    }
    return out;
}

// The entries of a list field of a spec: name0, name1, ... up to the
// first missing one.
int Entries(const ModelReader::Record &spec, const std::string &field)
{
    int n = 0;
    while (spec.count(field + std::to_string(n)))
        ++n;
    return n;
}

// Each field whose value differs, with both values; empty when all agree.
std::string Differences(const std::string &kind, const ModelReader::Record &expected,
                        const ModelReader::Record &saved)
{
    std::set<std::string> names;
    for (const auto &f : expected)
        names.insert(f.first);
    for (const auto &f : saved)
        names.insert(f.first);
    std::string out;
    for (const std::string &n : names) {
        if (ServerSet(kind, n))
            continue;
        auto e = expected.find(n), s = saved.find(n);
        auto shown = [&n](const std::string &v) { return n == "Options" ? OnWords(v) : v; };
        std::string want = e == expected.end() ? "(absent)" : "\"" + shown(e->second) + "\"";
        std::string got = s == saved.end() ? "(absent)" : "\"" + shown(s->second) + "\"";
        if (want != got)
            out += "  " + n + ": the form held " + want + ", the server has " + got + "\n";
    }
    return out;
}

class SpecSave : public SpecPages, public ::testing::WithParamInterface<Save> {};

TEST_P(SpecSave, TheServerHoldsEveryFieldTheFormHeld)
{
    const Save &save = GetParam();
    ASSERT_TRUE(StartPages({}, kDepot));
    ModelReader model(server.Address(), "alice", "alice-ws");
    ModelReader::Record before = model.Spec(save.kind, save.name);
    ASSERT_FALSE(before.empty());
    // The fixture gives each list that the form edits several entries.
    if (save.append) {
        ASSERT_GE(Entries(before, save.field), 2) << save.field;
    }

    HttpAnswer page = Page(save.page);
    ASSERT_EQ(page.status, 200) << page.raw;
    FormFields form = FormFields::Read(page.body, "spec");
    ASSERT_TRUE(form.found) << page.body;
    ASSERT_TRUE(form.HasField(save.field)) << page.body;

    ModelReader::Record expected = before;
    if (save.append) {
        std::string list = form.Get(save.field);
        form.Set(save.field, list + save.text + "\n");
        expected[save.field + std::to_string(Entries(before, save.field))] = save.text;
    } else {
        form.Set(save.field, save.text);
        expected[save.field] = save.text;
    }
    HttpAnswer saved = PostForm(form.Target(save.page), form.Body());
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_FALSE(Has(saved.body, "color=\"red\"") || Has(saved.body, "class=\"error\""))
        << saved.body;

    ModelReader::Record after = model.Spec(save.kind, save.name);
    EXPECT_EQ(Differences(save.kind, expected, after), "") << "form posted: " << form.Body();
}

INSTANTIATE_TEST_SUITE_P(EveryPage, SpecSave, ::testing::ValuesIn(kSaves));

} // namespace
