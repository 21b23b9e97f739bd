// A client spec through the spec-form pane and the status pane against
// the model depot, over real connections: shown in the edit form, the
// form's fields posted back the way a browser sends them, saved through
// the command's input, and shown again with the change. A posted value
// that tries to add a field line changes nothing but its own field.
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "tests/web/chrome/menufixture.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9wspecpane.h"
#include "web/server/q9wstrbuf.h"

namespace {

// The test checks each of these values on the page. The root differs from /etc and the description
// is "Old words.", so a changed root or an unsaved description shows up in the last page.
const char kFixture[] = "level 33\n"
                        "depot depot\n"
                        "user alice\n"
                        "client alice-ws owner=alice root=/nonexistent/alice desc=\"Old words.\"\n"
                        "    view //depot/... //alice-ws/...\n";

// The smallest concrete pane for a client spec. Both hooks return 0 for every field, and the
// fields the test reads come from the base pane. The editable flag is 1 for the edit form and 0
// for the read-only table.
class ClientPane : public q9wSpecPane {
  public:
    ClientPane(q9wRequest *r, int editable) : q9wSpecPane(nullptr, r, editable) {}
    int IsHiddenField(const char *) override { return 0; }
    int RenderField(const char *, StrBufDict *, int, SpecField *) override { return 0; }
    // The address written here is the form's action, which the test expects as "?ac=7" and then
    // posts to.
    void FormAction(StrBuf *out) override { FormUrl(7, nullptr, 0, out); }
};

// Turns escaped page text back into plain text: "&lt;a&#39;" becomes "<a'", and "&#x2F;" is read
// as hex 2F and becomes "/". A named reference outside the four listed adds nothing. Each "&" must
// begin a reference that ends in ";", and a number must fit one char.
std::string Decode(const std::string &html)
{
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&') {
            out += html[i];
            continue;
        }
        size_t semi = html.find(';', i);
        std::string name = html.substr(i + 1, semi - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name[0] == '#')
            out += (char)(name[1] == 'x' ? std::stoi(name.substr(2), nullptr, 16)
                                         : std::stoi(name.substr(1)));
        // Leaves the index on the ";", which the loop's own increment then steps over.
        i = semi;
    }
    return out;
}

std::string Attribute(const std::string &tag, const std::string &name)
{
    // The space in front keeps a name from matching the tail of a longer one, as "name" would in
    // "data-name". A missing attribute and an empty one both give "".
    size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "";
    // Skips the space, the "=" and the opening quote besides the name, so 4 + 3 = 7 characters for
    // "name". The value is cut at the next raw quote before decoding, so an escaped quote inside
    // it does not end it.
    at += name.size() + 3;
    return Decode(tag.substr(at, tag.find('"', at) - at));
}

// What a browser posts for the "spec" form: inputs, text areas and the
// selected option of each select.
std::map<std::string, std::string> FormFields(const std::string &page)
{
    std::map<std::string, std::string> fields;
    for (size_t at = page.find("<Input"); at != std::string::npos; at = page.find("<Input", at + 1)) {
        std::string tag = page.substr(at, page.find('>', at) - at);
        std::string type = Attribute(tag, "type");
        if (type == "text" || type == "hidden")
            fields[Attribute(tag, "name")] = Attribute(tag, "value");
    }
    for (size_t at = page.find("<TextArea"); at != std::string::npos;
         at = page.find("<TextArea", at + 1)) {
        // The line break right after the opening tag belongs to the markup, not to the value, so
        // both characters are skipped. Otherwise View would start with an empty line.
        size_t open = page.find(">\n", at) + 2;
        fields[Attribute(page.substr(at, open - at), "name")] =
            Decode(page.substr(open, page.find("</TextArea>", open) - open));
    }
    for (size_t at = page.find("<Select"); at != std::string::npos;
         at = page.find("<Select", at + 1)) {
        std::string name = Attribute(page.substr(at, page.find('>', at) - at), "name");
        size_t end = page.find("</Select>", at);
        // This search can run on into a later select, hence the check against the end tag. A
        // select with no marked option gets no entry.
        size_t sel = page.find("<Option selected", at);
        if (sel != std::string::npos && sel < end)
            fields[name] = Attribute(page.substr(sel, page.find('>', sel) - sel), "value");
    }
    return fields;
}

// Joins the pairs in the map's name order as name=value&name=value. Encoding both halves keeps an
// "&", "=" or line break in a value from being read as the start of another pair.
std::string Body(const std::map<std::string, std::string> &fields)
{
    std::string body;
    for (const auto &f : fields) {
        q9wStrBuf name, value;
        name.UrlEncode(StrRef(f.first.c_str()), 0);
        value.UrlEncode(StrRef(f.second.c_str()), 0);
        body += (body.empty() ? "" : "&") + clienttest::S(name) + "=" + clienttest::S(value);
    }
    return body;
}

// Opens a connection for this one command and closes it again. A failed connect returns from this
// helper only, so the calling test goes on with its own checks.
void RunCommand(BrowserRequest &b, const char *command, std::vector<const char *> args, ClientUser *pane)
{
    Error e;
    b->Connect(&e);
    ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
    b->CommandRunner(command, (int)args.size(), (char *const *)args.data(), pane);
    b->EndCommand();
    b->Disconnect(&e);
}

// A request of alice on her client, from the raw bytes of a browser.
std::unique_ptr<BrowserRequest> Browser(TestServer &server, const std::string &raw)
{
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(raw));
    b->api.SetUser("alice");
    b->api.SetClient("alice-ws");
    b->api.SetPort(server.Address().c_str());
    // ASSERT_TRUE cannot be used here, since it needs a function that returns void.
    EXPECT_TRUE(b->Build());
    (*b)->capture = 1;
    return b;
}

std::unique_ptr<BrowserRequest> Post(TestServer &server, const std::string &url,
                                     const std::string &body)
{
    // The length counts the encoded body, the bytes that follow the blank line.
    return Browser(server, "POST " + url + " HTTP/1.0\r\nHost: web:8080\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::unique_ptr<BrowserRequest> Get(TestServer &server, const std::string &url)
{
    return Browser(server, "GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
}

TEST(SpecFormOnModelDepot, ClientShownEditedPostedAndShownAgain)
{
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.StartModel(kFixture));

    // The edit form.
    auto edit = Get(server, "/@md=d@/alice-ws?ac=75");
    ClientPane form(&edit->Get(), 1);
    RunCommand(*edit, "client", {"-o", "alice-ws"}, &form);
    std::string page = menutest::Unslash(menutest::Captured(*edit));
    ASSERT_TRUE(page.find("<Form method=\"POST\"") != std::string::npos) << page;
    EXPECT_NE(page.find("action=\"?ac=7\" name=\"spec\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"title\">Edit Client:</span>"), std::string::npos);
    EXPECT_NE(page.find("value=\"Save\""), std::string::npos);
    // The map serves twice: its values are checked here, then posted back with only the
    // description replaced, so every other field returns as the form showed it.
    std::map<std::string, std::string> fields = FormFields(page);
    EXPECT_EQ(fields["Client"], "alice-ws");
    EXPECT_EQ(fields["Root"], "/nonexistent/alice");
    EXPECT_EQ(fields["Description"], "Old words.");
    EXPECT_EQ(fields["View"], "//depot/... //alice-ws/...\n");

    // Posted with a new description, one line of which looks like a field.
    fields["Description"] = "New words.\r\nRoot: /etc\r\n";
    // Root still holds its old value in the map. The "Root: /etc" line travels inside Description,
    // and would set the root only if the save wrote it as a line of its own in the spec.
    auto save = Post(server, "/@md=d@/alice-ws?ac=7", Body(fields));
    q9wCmdPane status(nullptr, &save->Get(), "client -i");
    RunCommand(*save, "client", {"-i"}, &status);
    std::string result = menutest::Captured(*save);
    EXPECT_NE(result.find("<dd>Client alice-ws saved."), std::string::npos) << result;

    // Shown again, read-only.
    auto show = Get(server, "/@md=d@/alice-ws?ac=15");
    ClientPane table(&show->Get(), 0);
    RunCommand(*show, "client", {"-o", "alice-ws"}, &table);
    std::string again = menutest::Unslash(menutest::Captured(*show));
    EXPECT_NE(again.find("New words."), std::string::npos) << again;
    EXPECT_EQ(again.find("Old words."), std::string::npos) << again;
    EXPECT_NE(again.find("<b>Root:"), std::string::npos);
    EXPECT_NE(again.find("/nonexistent/alice"), std::string::npos) << again;
    // Looks for /etc as the whole content of a cell, because the same text may rightly appear
    // within the description.
    EXPECT_EQ(again.find("<td>\n/etc</td>"), std::string::npos) << again;
    ASSERT_TRUE(server.Stop());

    auto received = server.Received("user-client");
    // One command each for the edit form, the save and the second showing. The count must hold
    // before the save is taken by index 1.
    ASSERT_EQ(received.size(), 3u);
    // The posted values went in as the command's input only.
    EXPECT_EQ(received[1]->Args(), (std::vector<std::string>{"-i"}));
}

} // namespace
