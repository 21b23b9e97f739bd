// The same-origin rule of state-changing requests: which requests it
// covers, which Origin and Referer values name this server, and through
// the real q9web that a cross-site request is refused before anything
// runs while a same-site one is served.
#include "web/server/q9worigin.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/lib/browseraddress.h"
#include "tests/lib/chromium.h"
#include "tests/lib/webharness.h"

namespace {

TEST(Origin, StateChangingRequests)
{
    struct Case {
        int isPost;
        int action;
        int changing;
    } cases[] = {
        {1, 83, 1},   // every POST
        {1, 0, 1},    //
        {0, 83, 0},   // browse-only pages
        {0, 0, 0},    //
        {0, 22, 0},   //
        {0, 98, 0},   //
        {0, 24, 1},   // sync
        {0, 85, 1},   // add
        {0, 5, 1},    // change
        {0, 176, 1},  // save of a workspace file
        {0, 13, 1},   // counts as 74
        {0, 74, 1},   //
        {0, 212, 0},  // beyond the table: as 98
        {0, -3, 0},   //
        {0, 9999, 0}, //
        {0, 169, 1},  // logout
        {0, 168, 1},  // the page that goes on to it
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wOrigin::IsStateChanging(c.isPost, c.action), c.changing)
            << c.isPost << " " << c.action;
}

// What a GET does, by its action code and, for a URL command, its words;
// a POST always changes.
TEST(Origin, EffectOfRequests)
{
    const q9wOrigin::Effect shows = q9wOrigin::Shows, form = q9wOrigin::ShowsForm,
                            changes = q9wOrigin::Changes;
    struct Case {
        int isPost;
        int action;
        const char *url;
        q9wOrigin::Effect effect;
    } cases[] = {
        {1, 83, "/@md=d@//depot/?ac=83", changes},
        {1, 160, "/q9%20files%20//...?ac=160", changes},
        {0, 83, "/@md=d@//depot/?ac=83", shows},
        {0, 22, "/@md=d@//depot/a?ac=22", shows},
        // Pages that only show a form, a chooser or a confirmation.
        {0, 12, "/?ac=12&arg=29", form},
        {0, 13, "/?ac=13", form},
        {0, 74, "/@md=d@//depot/?ac=74", form},
        {0, 108, "/job000006?ac=108", form},
        {0, 175, "/@md=d@//depot/a?ac=175", form},
        {0, 46, "/@md=d@//depot/a?ac=46", form},
        {0, 136, "/job000006?ac=136", form},
        // Codes that run their change as they are asked for.
        {0, 112, "/@md=d@/nightly?ac=112", changes},
        {0, 129, "/job000006?ac=129", changes},
        {0, 54, "/@md=d@//depot/a?ac=54", changes},
        {0, 1, "/@md=d@//depot/?ac=1", changes},
        {0, 176, "/@md=d@//depot/a?ac=176", changes},
        {0, 2, "/@md=d@//depot/a?ac=2", changes},
        // URL commands: read-only ones show.
        {0, 160, "/q9%20files%20//depot/...?ac=160", shows},
        {0, 161, "/q9%20job%20-o%20job000006?ac=161", shows},
        {0, 160, "/q9%20job%20-d%20job000006?ac=160", changes},
        {0, 201, "/q9%20revert%20//...?ac=201", changes},
        {0, 160, "/q9%20job%20-d%20job000006%20-o?ac=160", changes},
        {0, 160, "/q9%20job%20-d%20-o%20job000006?ac=160", changes},
        {0, 160, "/q9%20client%20-fd%20-o%20x?ac=160", changes},
        {0, 160, "/@md=d@/q9%20sync?ac=160", changes},
        // The command is where the object path begins: a state value or
        // a folder whose name holds "q9 " is only a name.
        {0, 160, "/@cd=//depot/main/q9%20sync%20/&rc=s@/q9%20files%20//...?ac=160", shows},
        {0, 161, "/@cdf=//depot/q9%20sync%20/a&rc=s@/q9%20files%20a?ac=161", shows},
        {0, 201, "/@cd=//depot/q9%20files%20/@/q9%20sync?ac=201", changes},
        {0, 160, "/@md=d@//depot/q9%20sync%20/?ac=160", shows},
        // What ends the login: 169, and any address that asks for the
        // login again; 168 goes on to 169 by itself.
        {0, 169, "/?ac=169", changes},
        {0, 169, "/?ac=169&pw=", changes},
        {0, 168, "/?ac=168", form},
        {0, 168, "/?ac=168&lac=83&pw", changes},
        {0, 83, "/@md=d@//depot/?ac=83&pw=1", changes},
        {0, 151, "/?ac=151&pw=", changes},
        {0, 83, "/@md=d@//depot/?pw=&ac=83", changes},
        {0, 83, "/@md=d@//depot/?ac=83&pwx=1", shows},
        // Not a URL command: the mark or the code is missing, or the view
        // refuses the text before it runs anything.
        {0, 98, "/q9%20revert%20//...?ac=98", shows},
        {0, 160, "/revert?ac=160", shows},
        {0, 160, "/q9%20print%20a%00b?ac=160", shows},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(q9wOrigin::EffectOf(c.isPost, c.action, c.url), c.effect)
            << c.isPost << " " << c.url;
        if (!c.isPost) {
            EXPECT_EQ(q9wOrigin::EffectOfAddress(StrRef(c.url)), c.effect) << c.url;
        }
    }
}

// A change said in words, and the page of what it acts on, which shows
// it (its menus and confirmations are there).
TEST(Origin, OperationAndObjectPage)
{
    struct Case {
        const char *address;
        const char *words;
        const char *page;
    } cases[] = {
        {"/q9%20job%20-d%20job000006?ac=160", "Run Q9 Command: job -d job000006",
         "/job000006?ac=111"},
        {"/q9%20label%20-f%20-d%20nightly?ac=161", "Run Q9 Command: label -f -d nightly",
         "/nightly?ac=16"},
        {"/q9%20client%20-d%20spare-ws%20-o?ac=201", "Run Q9 Command: client -d spare-ws -o",
         "/spare-ws?ac=15"},
        {"/q9%20revert%20//...?ac=160", "Run Q9 Command: revert //...", "//?ac=83"},
        {"/q9%20revert%20%22//depot/a%20b/x.c%22?ac=160",
         "Run Q9 Command: revert \"//depot/a b/x.c\"", "//depot/a%20b/x.c?ac=22"},
        {"/q9%20sync%20//depot/main/...%23head?ac=160",
         "Run Q9 Command: sync //depot/main/...#head", "//depot/main/?ac=83"},
        {"/q9%20edit%20-c%2029%20//depot/main/src/util.c?ac=160",
         "Run Q9 Command: edit -c 29 //depot/main/src/util.c", "//depot/main/src/util.c?ac=22"},
        {"/q9%20counter%20-d%20x?ac=160", "Run Q9 Command: counter -d x", "//?ac=83"},
        {"/@cd=//depot/q9%20job%20-d%20x%20/@/q9%20sync%20//depot/main/...?ac=160",
         "Run Q9 Command: sync //depot/main/...",
         "/@cd=//depot/q9%20job%20-d%20x%20/@//depot/main/?ac=83"},
        // Action codes: the title and the object; the state block stays.
        {"/@md=d@/nightly?ac=112", "Delete Label: nightly", "/@md=d@/nightly?ac=16"},
        {"/@md=d&cl=alice-ws@/job000006?ac=129", "Delete Job: job000006",
         "/@md=d&cl=alice-ws@/job000006?ac=111"},
        {"/@md=d@//depot/main/README.txt?ac=54", "Revert Unchanged: //depot/main/README.txt",
         "/@md=d@//depot/main/README.txt?ac=22"},
        {"/@md=d@//depot/main/?ac=1", "Sync to Head Revisions: //depot/main/",
         "/@md=d@//depot/main/?ac=83"},
        {"/@md=d@//depot/main/...?ac=42", "Revert: //depot/main/...", "/@md=d@//depot/main/?ac=83"},
        {"/@md=d@//depot/main/x.c?ac=2", "Action 2: //depot/main/x.c",
         "/@md=d@//depot/main/?ac=83"},
        {"/@md=d@/?ac=6", "Pending Changelist", "/@md=d@//?ac=74"},
        // What ends the login.
        {"/?ac=169&pw=", "Logout", "//?ac=83"},
        {"/@md=d@//depot/main/?ac=83&pw=1", "Logout", "/@md=d@//depot/main/?ac=83"},
    };
    for (const Case &c : cases) {
        StrBuf words, page;
        q9wOrigin::Describe(StrRef(c.address), words);
        EXPECT_STREQ(words.Text(), c.words) << c.address;
        q9wOrigin::ObjectPage(StrRef(c.address), 0, page);
        EXPECT_STREQ(page.Text(), c.page) << c.address;
        EXPECT_NE(q9wOrigin::EffectOfAddress(page), q9wOrigin::Changes) << c.address;
    }
}

// The address a browser requests for an address of this server, spelled
// as the browser requests it: the path's backslashes are "/", its dot
// segments resolved (a dot also "%2e"), every byte outside the set an
// address holds as it is escaped, the escapes written kept as they are.
TEST(Origin, RequestedAddress)
{
    struct Case {
        const char *address;
        const char *requested;
    } cases[] = {
        {"/@md=d@//depot/main/?ac=83", "/@md=d@//depot/main/?ac=83"},
        {"/x\\q9 job -d X?ac=160", "/x/q9%20job%20-d%20X?ac=160"},
        {"\\q9 revert \\\\...?ac=160", "/q9%20revert%20//...?ac=160"},
        {"/x/./q9%20a?ac=160", "/x/q9%20a?ac=160"},
        {"/x/y/../q9%20a?ac=160", "/x/q9%20a?ac=160"},
        {"/x/%2e%2E/q9%20a", "/q9%20a"},
        {"/x/.%2e/q9%20a", "/q9%20a"},
        {"/x/%2E/q9%20a", "/x/q9%20a"},
        {"/a/..", "/"},
        {"/a/.", "/a/"},
        {"/..", "/"},
        {"//depot/..", "//"},
        {"/@md=d@/../q9%20a?ac=160", "/q9%20a?ac=160"},
        // Not dot segments: three dots, a dot within a name, dots in the
        // query.
        {"/@md=d@//depot/main/...?ac=30", "/@md=d@//depot/main/...?ac=30"},
        {"/a/.b/..c?x=../..", "/a/.b/..c?x=../.."},
        // The escapes as written, whatever the case of their digits.
        {"/x%5cq9%20a?ac=160", "/x%5cq9%20a?ac=160"},
        {"/x%5Cq9%20a?ac=160", "/x%5Cq9%20a?ac=160"},
        // What the browser would change, or cut at "#", is escaped.
        {"/a\"<>'`{}|^[]#b?q=\\\"'<>#`", "/a%22%3C%3E%27%60%7B%7D%7C%5E[]%23b?q=%5C%22%27%3C%3E%23%60"},
        {"/caf\xc3\xa9?x=\xe2\x82\xac", "/caf%c3%a9?x=%e2%82%ac"},
        // A "%" without two digits after it is sent as it is, and the
        // request reads it so.
        {"/100%?x=5%&y=%4", "/100%?x=5%&y=%4"},
        {"/a?b?c=d", "/a?b?c=d"},
        {"", "/"},
    };
    for (const Case &c : cases) {
        StrBuf requested;
        q9wOrigin::RequestedAddress(StrRef(c.address), requested);
        EXPECT_STREQ(requested.Text(), c.requested) << c.address;
        // A browser requests it as it is written.
        EXPECT_EQ(BrowserRequestTarget(requested.Text()), requested.Text()) << c.address;
    }
}

// The address a login returns to: the address the browser would request
// when that shows something (a form page too); else its object's page,
// naming it.
TEST(Origin, ReturnAddress)
{
    struct Case {
        const char *address;
        const char *back;
    } cases[] = {
        {"/@md=d@//depot/main/?ac=83", "/@md=d@//depot/main/?ac=83"},
        {"/q9 jobs?ac=160", "/q9%20jobs?ac=160"},
        {"/x\\q9 jobs?ac=160", "/x/q9%20jobs?ac=160"},
        {"/@md=d@/job000006?ac=108", "/@md=d@/job000006?ac=108"},
        {"\\q9 job -d job000006?ac=160",
         "/job000006?ac=111&nr=%2Fq9%2520job%2520-d%2520job000006%3Fac%3D160"},
        // A folder whose name holds "q9 ", and a state value that holds
        // it: names, which name no command.
        {"/x\\q9 job -d job000006?ac=160", "/x/q9%20job%20-d%20job000006?ac=160"},
        {"/@cd=//depot/q9%20job%20-d%20job000006%20/@/q9%20jobs?ac=160",
         "/@cd=//depot/q9%20job%20-d%20job000006%20/@/q9%20jobs?ac=160"},
        {"/@md=d@/x/../q9 revert \\\\...?ac=161",
         "/@md=d@//?ac=83&nr=%2F%40md%3Dd%40%2Fq9%2520revert%2520%2F%2F...%3Fac%3D161"},
        {"/@md=d@/nightly?ac=112", "/@md=d@/nightly?ac=16&nr=%2F%40md%3Dd%40%2Fnightly%3Fac%3D112"},
    };
    for (const Case &c : cases) {
        StrBuf back;
        q9wOrigin::ReturnAddress(StrRef(c.address), back);
        EXPECT_STREQ(back.Text(), c.back) << c.address;
        EXPECT_NE(q9wOrigin::EffectOfAddress(back), q9wOrigin::Changes) << c.address;
    }
}

TEST(Origin, NamesThisServer)
{
    struct Case {
        const char *source;
        int isReferer;
        const char *host;
        int https;
        int names;
    } cases[] = {
        {"http://web:8080", 0, "web:8080", 0, 1},
        {"HTTP://WEB:8080", 0, "web:8080", 0, 1},
        {"http://web", 0, "web:80", 0, 1},
        {"http://web:80", 0, "web", 0, 1},
        {"https://web", 0, "web:443", 1, 1},
        {"http://10.0.0.1:5000", 0, "10.0.0.1:5000", 0, 1},
        {"http://[::1]:5000", 0, "[::1]:5000", 0, 1},
        {"http://web:8080/@md=d@//depot/?ac=83", 1, "web:8080", 0, 1},
        {"http://web:8080?x=1", 1, "web:8080", 0, 1},
        // Another host, port or scheme.
        {"http://evil:8080", 0, "web:8080", 0, 0},
        {"http://web.evil:8080", 0, "web:8080", 0, 0},
        {"http://web:8081", 0, "web:8080", 0, 0},
        {"http://web", 0, "web:8080", 0, 0},
        {"https://web:8080", 0, "web:8080", 0, 0},
        {"http://web:8080", 0, "web:8080", 1, 0},
        {"ftp://web:8080", 0, "web:8080", 0, 0},
        {"http://[::1]:5000", 0, "[::2]:5000", 0, 0},
        // Not an origin at all.
        {"null", 0, "web:8080", 0, 0},
        {"", 0, "web:8080", 0, 0},
        {"http://", 0, "web:8080", 0, 0},
        {"http://:8080", 0, "web:8080", 0, 0},
        {"http://web:", 0, "web:8080", 0, 0},
        {"http://web:80x", 0, "web:80", 0, 0},
        {"http://web:8080/", 0, "web:8080", 0, 0}, // an Origin has no path
        {"http://user@web:8080/", 1, "web:8080", 0, 0},
        {"http://web:8080@evil/", 1, "web:8080", 0, 0},
        {"http://web:0008080", 0, "web:8080", 0, 0},
        {"//web:8080/", 1, "web:8080", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wOrigin::Names(StrRef(c.source), c.isReferer, StrRef(c.host), c.https), c.names)
            << c.source << " as " << (c.isReferer ? "Referer" : "Origin") << " for " << c.host;
}

class OriginRequests : public WebHarness {};

const char kAnyCommand[] = "command *\n"
                           "    send client-OutputInfo data=ran\n";

TEST_F(OriginRequests, CrossSiteRequestsAreRefusedBeforeAnythingRuns)
{
    ASSERT_TRUE(Start(kAnyCommand));
    struct Case {
        const char *what;
        bool post;
        std::string target;
        std::vector<std::string> headers;
    } cases[] = {
        {"post from another site", true, "/@md=d@//depot/?ac=83", {"Origin: http://evil.example"}},
        {"post, other port", true, "/@md=d@//depot/?ac=83", {"Origin: http://127.0.0.1:1"}},
        {"post, origin null", true, "/@md=d@//depot/?ac=83", {"Origin: null"}},
        {"post, no origin or referer", true, "/@md=d@//depot/?ac=83", {}},
        {"post, other referer",
         true,
         "/@md=d@//depot/?ac=83",
         {"Referer: http://evil.example/@md=d@//depot/?ac=83"}},
        {"post, origin wins over referer",
         true,
         "/@md=d@//depot/?ac=83",
         {"Origin: http://evil.example", "Referer: " + Url("/")}},
        {"state-changing get", false, "/@md=d@//depot/a?ac=24", {}},
        {"state-changing get, other referer",
         false,
         "/@md=d@//depot/a?ac=24",
         {"Referer: http://evil.example/"}},
    };
    for (const Case &c : cases) {
        HttpAnswer a = c.post ? Post(c.target, "fl=-f", c.headers) : Get(c.target, c.headers);
        EXPECT_EQ(a.statusLine, "HTTP/1.0 403 Forbidden") << c.what;
        EXPECT_NE(a.body.find(q9wOrigin::kRefusal), std::string::npos) << c.what << a.body;
        EXPECT_EQ(a.HeaderCount("set-cookie"), 0) << c.what;
        EXPECT_EQ(a.HeaderCount("location"), 0) << c.what;
    }
    StopAll();
    EXPECT_TRUE(server.Events("connect").empty()) << "a refused request reached the server";
}

TEST_F(OriginRequests, SameSiteRequestsAreServed)
{
    ASSERT_TRUE(Start(kAnyCommand));
    const std::string notSupported = "Command x currently not supported.";
    const std::string invalid = "Requested URL is invalid in this context";
    struct Case {
        const char *what;
        bool post;
        std::string target;
        std::vector<std::string> headers;
        const std::string &shown;
    } cases[] = {
        {"post with own origin", true, "/?ac=100&arg=x", {"Origin: " + Url("")}, notSupported},
        {"post with own referer",
         true,
         "/?ac=100&arg=x",
         {"Referer: " + Url("/?ac=83")},
         notSupported},
        {"browse-only get without either", false, "/?ac=100&arg=x", {}, notSupported},
        {"state-changing get with own referer",
         false,
         "/@md=d@//depot/a?ac=192",
         {"Referer: " + Url("/@md=d@//depot/")},
         invalid},
        {"state-changing get with own origin",
         false,
         "/@md=d@//depot/a?ac=192",
         {"Origin: " + Url("")},
         invalid},
    };
    for (const Case &c : cases) {
        HttpAnswer a = c.post ? Post(c.target, "", c.headers) : Get(c.target, c.headers);
        EXPECT_EQ(a.status, 200) << c.what;
        EXPECT_NE(a.body.find(c.shown), std::string::npos) << c.what << a.body;
    }
    // A same-site post to a page that connects reaches the server.
    HttpAnswer page = Post("/@md=d@//depot/?ac=83", "", {"Origin: " + Url("")});
    EXPECT_EQ(page.status, 200);
    StopAll();
    EXPECT_FALSE(server.Events("connect").empty());
}

TEST_F(OriginRequests, RefusalPageLoadsInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(Start(kAnyCommand));
    // Typed into the address bar: no Referer, and the action changes data.
    BrowserPage page = Chromium::DumpDom(Url("/@md=d@//depot/a?ac=85"));
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(page.ScriptError()) << page.ConsoleText();
    EXPECT_NE(page.dom.find("Request refused"), std::string::npos) << page.dom;
}

} // namespace
