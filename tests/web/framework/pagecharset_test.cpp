// Pages are UTF-8, on a server that is not a unicode server too: every
// HTML page declares UTF-8 in its HTTP head and in its HTML head, so that
// a browser posts every form in UTF-8 and typed text reaches the server as
// it was typed. Texts the server already holds that are not UTF-8 (bytes
// of a single-byte set) show as they showed before, when pages declared
// no character set: each byte as its windows-1252 character.
//
// Over a depot whose names and texts are windows-1252 bytes, every page
// is UTF-8 and shows those texts as those characters; in Chromium, text
// typed into each form that posts free text is held by the server as
// UTF-8 and reads back as typed, and a stored windows-1252 text shows as
// the browser's own windows-1252 decoder reads its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/jsonvalue.h"
#include "tests/lib/webharness.h"
#include "tests/web/modelreader.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The offset of the first byte that is not part of well-formed UTF-8
// (no overlong form, no surrogate, nothing above U+10FFFF), or -1.
long NotUtf8At(const std::string &text)
{
    const unsigned char *p = (const unsigned char *)text.data();
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        int trail = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2
                                : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (trail < 0 || i + trail >= n)
            return (long)i;
        unsigned lo = 0x80, hi = 0xBF;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
        else if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
        for (int k = 1; k <= trail; ++k) {
            unsigned b = p[i + k];
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return (long)i;
        }
        i += 1 + trail;
    }
    return -1;
}

// Texts of a server that is not a unicode server, in windows-1252 bytes:
// é (E9), € (80) and the curly quotes (93, 94).
const char kLatinChange[] = "Caf\xE9 \x80 5 \x93quoted\x94.";
const char kLatinJob[] = "Job caf\xE9 \x80 \x93x\x94.";
// How the pages write them: the references of those characters.
const char kLatinChangeShown[] = "Caf&#233; &#8364; 5 &#8220;quoted&#8221;.";
const char kLatinJobShown[] = "Job caf&#233; &#8364; &#8220;x&#8221;.";

class PageCharset : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(ws.path.empty());
        chmod(ws.path.c_str(), 0777);
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
        // The file opened for add, for the submit form.
        std::string dir = ws.path;
        for (const char *sub : {"/depot", "/main"}) {
            dir += sub;
            mkdir(dir.c_str(), 0777);
            chmod(dir.c_str(), 0777);
        }
        ws.Write("depot/main/new.txt", "new\n");
        chmod(ws.Path("depot/main/new.txt").c_str(), 0666);
    }

    std::string Fixture() const
    {
        return std::string("level 33\n"
                           "security none\n"
                           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                           "user alice email=a@example.com name=\"Alice A\" update=1704103200 "
                           "access=1704103200\n"
                           "user \"jos\\xE9\" email=j@example.com name=\"Jos\\xE9 \\x80\" "
                           "update=1704103200 access=1704103200\n"
                           "client alice-ws owner=alice host=\"\" root=") +
               ws.path +
               " desc=\"Client caf\\xE9 \\x80.\\n\" update=1704103200 access=1704103200\n"
               "    view //depot/... //alice-ws/depot/...\n"
               "    open //depot/main/new.txt add\n"
               // A client whose name is UTF-8, to choose on the settings page.
               "client \"w\xC3\xA9\xE2\x82\xAC\xE2\x86\x92\" owner=alice host=\"\" root=/ws/w "
               "desc=\"w\\n\" update=1704103200 access=1704103200\n"
               "    view //depot/... //w/depot/...\n"
               "change 1 submitted user=alice client=alice-ws time=1704106800 "
               "desc=\"Caf\\xE9 \\x80 5 \\x93quoted\\x94.\\n\"\n"
               "    add \"//depot/caf\\xE9.txt\" content=\"Line caf\\xE9 \\x80.\\n\"\n"
               "    add //depot/main/a.txt content=\"a\\n\"\n"
               "change 2 submitted user=\"jos\\xE9\" client=alice-ws time=1704110400 "
               "desc=\"Second caf\\xE9.\\n\"\n"
               "    edit \"//depot/caf\\xE9.txt\" content=\"Line caf\\xE9 \\x80.\\nTwo \\x93.\\n\"\n"
               "change 3 pending user=alice client=alice-ws time=1704114000 "
               "desc=\"Pending caf\\xE9 \\x80.\\n\"\n"
               "label \"rel-caf\\xE9\" owner=alice desc=\"Label caf\\xE9 \\x80.\\n\" "
               "options=unlocked update=1704103200 access=1704103200\n"
               "    view //depot/...\n"
               "    file \"//depot/caf\\xE9.txt\" 1\n"
               "label v1 owner=alice desc=\"First.\\n\" options=unlocked update=1704103200 "
               "access=1704103200\n"
               "    view //depot/...\n"
               "branch rel owner=alice desc=\"Branch caf\\xE9 \\x80.\\n\" options=unlocked "
               "update=1704103200 access=1704103200\n"
               "    view //depot/main/... //depot/rel/...\n"
               "job job000001 Status=open User=alice Date=\"2024/01/02 10:00:00\" "
               "Description=\"Job caf\\xE9 \\x80 \\x93x\\x94.\\n\"\n"
               "job job000002 Status=open User=alice Date=\"2024/01/03 10:00:00\" "
               "Description=\"Plain.\\n\"\n"
               "fix job000001 change=1\n";
    }

    // A page as a link of this server asks for it; a redirect that adds
    // the page's state is followed.
    HttpAnswer Page(const std::string &target)
    {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        if (a.status == 302 && a.Header("location")) {
            std::string location = *a.Header("location");
            size_t path = location.find('/', location.find("//") + 2);
            a = Get(location.substr(path), {"Referer: " + Url("/")});
        }
        return a;
    }

    clienttest::TempDir ws;
};

// The pages of every kind over the depot of windows-1252 texts.
const char *const kPages[] = {
    "/@md=d@//depot/?ac=83",
    "/@md=d@//depot/caf%E9.txt?ac=22",
    "/@md=d@//depot/caf%E9.txt?ac=18",
    "/@md=d@//depot/caf%E9.txt?ac=19&rev1=1&rev2=2",
    "/@md=d@//depot/caf%E9.txt?ac=64",
    "/@md=d@//depot/?ac=43",
    "/@md=d@/1?ac=10",
    "/@md=d@/1?ac=174&arg=1",
    "/@md=d@//depot/?ac=74",
    "/@md=d@//depot/?ac=12&arg=3",
    "/@md=d@//depot/?ac=12",
    "/@md=d@//depot/?ac=107",
    "/@md=d@/job000001?ac=111",
    "/@md=d@/job000001?ac=108",
    "/@md=d@//depot/?ac=77",
    "/@md=d@/rel-caf%E9?ac=16",
    "/@md=d@/rel-caf%E9?ac=117",
    "/@md=d@//depot/?ac=82",
    "/@md=d@/rel?ac=14",
    "/@md=d@/rel?ac=121",
    "/@md=d@//depot/?ac=80",
    "/@md=d@/alice-ws?ac=15",
    "/@md=d@/alice-ws?ac=75",
    "/@md=d@//depot/?ac=81",
    "/@md=d@/jos%E9?ac=17",
    "/@md=d@/jos%E9?ac=76",
    "/@md=d@//?ac=79",
    "/@md=d&rc=s@//depot/?ac=83",
};

// Every page is UTF-8 and says so in both heads; the windows-1252 bytes
// stand as references to their characters, never as raw bytes.
TEST_F(PageCharset, EveryPageIsUtf8AndSaysSo)
{
    for (const char *target : kPages) {
        SCOPED_TRACE(target);
        HttpAnswer a = Page(target);
        EXPECT_EQ(a.status, 200) << a.raw.substr(0, 2000);
        const std::string *type = a.Header("content-type");
        ASSERT_TRUE(type);
        EXPECT_EQ(*type, "text/html; charset=utf-8 ");
        EXPECT_TRUE(Has(a.body, "<meta http-equiv=\"content-type\" "
                                "content=\"text/html; charset=utf-8\" />"))
            << a.body.substr(0, 600);
        long at = NotUtf8At(a.body);
        EXPECT_EQ(at, -1) << (at < 0 ? "" : a.body.substr(at > 200 ? at - 200 : 0, 400));
    }
}

// The texts that are not UTF-8 show as the characters of their bytes in
// windows-1252 wherever a page writes them.
TEST_F(PageCharset, TextsThatAreNotUtf8ShowAsTheirWindows1252Characters)
{
    struct {
        const char *target;
        const char *shown;
    } table[] = {
        {"/@md=d@/1?ac=10", kLatinChangeShown},
        {"/@md=d@//depot/?ac=43", "Caf&#233; &#8364; 5"},
        {"/@md=d@/1?ac=174&arg=1", kLatinChangeShown},
        {"/@md=d@/job000001?ac=111", kLatinJobShown},
        {"/@md=d@/job000001?ac=108", kLatinJobShown},
        {"/@md=d@//depot/?ac=12&arg=3", "Pending caf&#233; &#8364;."},
        {"/@md=d@/rel-caf%E9?ac=16", "Label caf&#233; &#8364;."},
        {"/@md=d@/rel?ac=121", "Branch caf&#233; &#8364;."},
        {"/@md=d@/alice-ws?ac=75", "Client caf&#233; &#8364;."},
        {"/@md=d@/jos%E9?ac=76", "Jos&#233; &#8364;"},
        {"/@md=d@//depot/caf%E9.txt?ac=18", "Two &#8220;."},
        {"/@md=d@//depot/caf%E9.txt?ac=19&rev1=1&rev2=2", ">Two &#8220;.</td>"},
    };
    for (const auto &row : table) {
        HttpAnswer a = Page(row.target);
        EXPECT_TRUE(Has(a.body, row.shown)) << row.target << "\n" << a.body;
    }
}

// What the browser types into the forms, as a script's string and as the
// UTF-8 bytes the server must hold.
const char kTypedScript[] = "Typed \\u00e9 \\u20ac \\u2192 here";
const char kTyped[] = "Typed \xC3\xA9 \xE2\x82\xAC \xE2\x86\x92 here";
const char kTypedName[] = "w\xC3\xA9\xE2\x82\xAC\xE2\x86\x92";

// One form that posts free text: the page it is on (or, with a body, the
// form posted to reach it), the field typed into, the text typed (a
// script expression: `typed`, or a command naming the UTF-8 client
// `name`) and the button pressed; then the page read back (with its
// address, else the page that the post answered), its field's value or
// else its text; and what the server holds (a spec's field, or the
// description of a submitted change when the field is "desc").
struct FormCase {
    const char *name;
    const char *page;
    const char *body; // null: the page is opened, not posted to
    const char *field;
    const char *typed;
    const char *button;
    const char *readBack;
    const char *readBackField;
    const char *kind, *object, *held;
};

// In this order on one depot: the submit turns the default changelist
// into change 4, the new changelist of the default one is change 5, and
// the settings change the client last.
const FormCase kForms[] = {
    {"pending changelist", "/@md=d@//depot/?ac=12&arg=3", nullptr, "textarea[name=Description]",
     "typed", "input[name=change]", "/@md=d@//depot/?ac=12&arg=3", "textarea[name=Description]",
     "change", "3", "Description"},
    {"submit", "/@md=d@//?ac=23",
     "Files=in&Path=//depot/main/&dirVal=and subdirectories&CheckOption=checked&"
     "submitFiles=Continue",
     "textarea[name=Description]", "typed", "input[name=submit]", "/@md=d@/4?ac=10", nullptr,
     "describe", "4", "desc"},
    {"default changelist", "/@md=d@//depot/?ac=12", nullptr, "textarea[name=Description]",
     "typed", "input[name=change]", "/@md=d@//depot/?ac=12&arg=5", "textarea[name=Description]",
     "change", "5", "Description"},
    {"job", "/@md=d@/job000002?ac=108", nullptr, "textarea[name=Description]", "typed",
     "input[type=submit][value=Save]", "/@md=d@/job000002?ac=111", nullptr, "job", "job000002",
     "Description"},
    {"label", "/@md=d@/v1?ac=117", nullptr, "textarea[name=Description]", "typed",
     "input[type=submit][value=Save]", "/@md=d@/v1?ac=16", nullptr, "label", "v1", "Description"},
    {"client", "/@md=d@/alice-ws?ac=75", nullptr, "textarea[name=Description]", "typed",
     "input[type=submit][value=Save]", "/@md=d@/alice-ws?ac=15", nullptr, "client", "alice-ws",
     "Description"},
    {"branch", "/@md=d@/rel?ac=121", nullptr, "textarea[name=Description]", "typed",
     "input[type=submit][value=Save]", "/@md=d@/rel?ac=14", nullptr, "branch", "rel",
     "Description"},
    {"user", "/@md=d@/alice?ac=76", nullptr, "input[name=FullName]", "typed",
     "input[type=submit][value=Save]", "/@md=d@/alice?ac=17", nullptr, "user", "alice",
     "FullName"},
    // The command's argument and the client are checked in the server's
    // transcript.
    {"command bar", "/@md=d&rc=s@//depot/?ac=83", nullptr, "input[name=q9]",
     "'where //depot/' + name + '/x'", "input[name=q9go]", nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"settings", "/@md=d@//?ac=79", nullptr, "input[name=Client]", "name", "input[name=save]",
     nullptr, "input[name=Client]", nullptr, nullptr, nullptr},
};

// The steps of one form in a frame named "work" of the page: open it,
// type into its field, press its button, read the page back. Its value:
// the form page's character set, the text read back and the text of the
// answer to the post, joined by the byte 1.
std::string FormSteps(const FormCase &c)
{
    std::string open;
    if (c.body) {
        open = "const f = document.createElement('form');"
               "f.method = 'POST'; f.action = " +
               JsonValue::Quote(c.page) +
               "; f.target = 'work';"
               "for (const [n, v] of new URLSearchParams(" +
               JsonValue::Quote(c.body) +
               ")) { const i = document.createElement('input');"
               "  i.type = 'hidden'; i.name = n; i.value = v; f.appendChild(i); }"
               "document.body.appendChild(f); f.submit(); f.remove();";
    } else {
        open = "frame.src = " + JsonValue::Quote(c.page) + ";";
    }
    std::string readBack = c.readBack ? "next = loaded(); frame.src = " +
                                            JsonValue::Quote(c.readBack) + "; await next;"
                                      : std::string();
    std::string shown = c.readBackField ? "d.querySelector(" + JsonValue::Quote(c.readBackField) +
                                              ")?.value ?? 'no field ' + d.title"
                                        : std::string("d.body.innerText");
    return "async () => {"
           "let next = loaded();" +
           open +
           "await next;"
           "let d = frame.contentDocument;"
           "const field = d.querySelector(" +
           JsonValue::Quote(c.field) +
           ");"
           "if (!field) return 'no field ' + d.title;"
           "const charset = d.characterSet;"
           "field.value = " +
           c.typed +
           ";"
           "const button = d.querySelector(" +
           JsonValue::Quote(c.button) +
           ");"
           "if (!button) return 'no button ' + d.title;"
           "next = loaded(); button.click(); await next;"
           "const text = frame.contentDocument.body.innerText,"
           "  at = Math.max(text.indexOf('Command:'), 0);"
           "const answer = frame.contentDocument.title + ': ' + text.slice(at, at + 2000);" +
           readBack +
           "d = frame.contentDocument;"
           "return [charset, " +
           shown + ", answer].join('\\u0001'); }";
}

// Text typed into every form that posts free text, as a user types it
// in Chromium, is held by the server in UTF-8 and reads back as typed.
TEST_F(PageCharset, ChromiumPostsTextTypedIntoEveryFormAsUtf8)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    // One browser context for every form, so that their pages share
    // their images; the frame's page is a page of this server with few.
    std::string script = "(async () => {"
                         "const typed = '" +
                         std::string(kTypedScript) +
                         "', name = 'w\\u00e9\\u20ac\\u2192';"
                         "const frame = document.createElement('iframe');"
                         "frame.name = 'work'; document.body.appendChild(frame);"
                         "const loaded = () => new Promise(done => "
                         "frame.addEventListener('load', done, {once: true}));"
                         "const results = [];";
    for (const FormCase &c : kForms)
        script += "results.push(await (" + FormSteps(c) + ")());";
    script += "return results; })()";
    DevToolsPage page = DevToolsPage::Load(Url("/@md=d@//?ac=21"), script);
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions[0];
    JsonValue results;
    ASSERT_TRUE(JsonValue::Parse(page.value, results)) << page.value;
    ASSERT_EQ(results.items.size(), std::size(kForms)) << page.value;

    ModelReader model(server.Address(), "alice", "alice-ws");
    for (size_t i = 0; i < std::size(kForms); ++i) {
        const FormCase &c = kForms[i];
        SCOPED_TRACE(c.name);
        std::string result = results[i].Text();
        size_t first = result.find('\x01'), second = result.rfind('\x01');
        ASSERT_TRUE(first != std::string::npos && second != first) << result;
        SCOPED_TRACE("the answer to the post: " + result.substr(second + 1));
        EXPECT_EQ(result.substr(0, first), "UTF-8");
        // The page read back shows what was typed, never references.
        std::string shown = result.substr(first + 1, second - first - 1);
        EXPECT_TRUE(Has(shown, c.kind ? kTyped : kTypedName)) << shown;
        EXPECT_FALSE(Has(shown, "&#")) << shown;
        if (!c.kind)
            continue;
        std::string held;
        if (std::string(c.kind) == "describe") {
            std::vector<ModelReader::Record> d = model.Run("describe", {"-s", c.object});
            held = d.empty() ? "(no change)" : d[0]["desc"];
        } else {
            held = model.Spec(c.kind, c.object)[c.held];
        }
        EXPECT_TRUE(Has(held, kTyped)) << held;
        EXPECT_FALSE(Has(held, "&#")) << held;
    }
    // The feeds show the typed text as typed and the stored windows-1252
    // texts as their characters (an XML reference is its character).
    struct {
        const char *feed, *typed, *before;
    } feeds[] = {
        {"/@md=d@//depot/?ac=164", "<title>Change - 4: Typed &#233; &#8364; &#8594; here",
         "<title>Change - 1: Caf&#233; &#8364; 5 &#8220;quoted&#8221;."},
        {"/@md=d@//depot/?ac=165", "<title>Job: job000002: Typed &#233; &#8364; &#8594; here",
         "<title>Job: job000001: Job caf&#233; &#8364; &#8220;x&#8221;."},
    };
    for (const auto &f : feeds) {
        HttpAnswer a = Get(f.feed);
        EXPECT_EQ(a.status, 200) << f.feed;
        EXPECT_TRUE(Has(a.body, f.typed)) << f.feed << "\n" << a.body;
        EXPECT_TRUE(Has(a.body, f.before)) << f.feed << "\n" << a.body;
    }
    // The command bar's argument reached the server in UTF-8, and so did
    // the client the settings chose, for the commands after them.
    StopAll();
    std::vector<std::string> args = CommandArgs("where");
    std::string want = std::string("//depot/") + kTypedName + "/x";
    EXPECT_NE(std::find(args.begin(), args.end(), want), args.end())
        << (args.empty() ? "(none)" : args.back());
    bool used = false;
    for (const TestServerRecord *r : server.Received())
        used |= r->Get("client") == kTypedName;
    EXPECT_TRUE(used);
}

// A stored text that is not UTF-8 shows in Chromium as the browser's own
// windows-1252 decoder reads its bytes (as pages without a character set
// showed it), on the pages that show it and in the form that edits it.
TEST_F(PageCharset, ChromiumShowsTextsThatAreNotUtf8AsBefore)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    struct {
        const char *page;
        const char *bytes;
        const char *field; // null: the page's text
    } table[] = {
        {"/@md=d@/job000001?ac=111", kLatinJob, nullptr},
        {"/@md=d@/job000001?ac=108", kLatinJob, "textarea[name=Description]"},
        {"/@md=d@/1?ac=10", kLatinChange, nullptr},
        {"/@md=d@//depot/?ac=43", "Caf\xE9 \x80 5", nullptr},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.page);
        std::string bytes;
        for (const char *p = row.bytes; *p; ++p)
            bytes += (bytes.empty() ? "" : ",") + std::to_string((unsigned char)*p);
        std::string script =
            "(() => { const before = new TextDecoder('windows-1252').decode("
            "new Uint8Array([" +
            bytes + "]));" + "const shown = " +
            (row.field ? "document.querySelector(" + JsonValue::Quote(row.field) + ").value"
                       : std::string("document.body.innerText")) +
            ";"
            "return document.characterSet + '|' + (shown.includes(before) ? 'as before' : "
            "before + ' not in ' + shown); })()";
        DevToolsPage page = DevToolsPage::Load(Url(row.page), script, 180000, Url("/"));
        ASSERT_TRUE(page.loaded) << page.error;
        EXPECT_EQ(page.value, "UTF-8|as before");
    }
}

} // namespace
