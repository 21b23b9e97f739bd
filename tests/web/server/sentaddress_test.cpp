// The addresses q9web sends a browser to, through every road that answers
// with a redirect (object URLs, the folder and file rules, form posts,
// the saved state, the state of the Referer, the login): in each
// Location every byte a browser would read otherwise or change is
// escaped (no raw "\", blank, control or high byte), it names this
// server, and the page the browser then requests is the page meant, for
// names that hold blanks, backslashes, quotes, "<", ">" and non-ASCII
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Odd names.\\n\"\n"
    "    add \"//depot/a b\\\\c/x y.txt\" content=\"one\\n\"\n"
    "    add \"//depot/caf\xC3\xA9/\\\"q\\\" <x>.txt\" content=\"two\\n\"\n";

// The names as the pages show them.
const char kInBackslashFolder[] = "x y.txt";
const char kInCafeFolder[] = "&quot;q&quot; &lt;x&gt;.txt";

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class SentAddress : public WebHarness {
  protected:
    bool StartOdd()
    {
        std::string why;
        if (!server.StartModel(kFixture, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        return StartWeb({"-a", "-u", "alice", "-c", "alice-ws"});
    }

    // The redirect's address: of this server, every byte of it one that
    // a browser takes as it stands. The answer to the browser's request
    // for it (a further redirect of this server followed too).
    HttpAnswer Follow(const HttpAnswer &redirect, const std::string &road,
                      std::vector<std::string> headers = {})
    {
        SCOPED_TRACE(road);
        EXPECT_TRUE(redirect.status == 302 || redirect.status == 303) << redirect.raw;
        const std::string *location = redirect.Header("location");
        if (!location) {
            ADD_FAILURE() << "no location: " << redirect.raw;
            return redirect;
        }
        for (unsigned char c : *location)
            EXPECT_TRUE(c > 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '<' && c != '>')
                << "byte " << (int)c << " in " << *location;
        std::string own = Url("/"), path = *location;
        if (path.compare(0, own.size(), own) == 0)
            path = path.substr(own.size() - 1);
        EXPECT_EQ(path[0], '/') << *location;
        EXPECT_NE(path.compare(0, 2, "//"), 0) << *location;
        headers.push_back("Referer: " + Url("/"));
        HttpAnswer page = Get(path, headers);
        headers.pop_back();
        const std::string *again = page.Header("location");
        if (page.status == 302 && again && again->compare(0, own.size(), own) == 0)
            return Follow(page, road + ", then " + *again, headers);
        return page;
    }

    HttpAnswer PostForm(const std::string &target, const std::string &body,
                        std::vector<std::string> headers = {})
    {
        headers.push_back("Origin: " + Url(""));
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        return WebHarness::Post(target, body, headers);
    }
};

TEST_F(SentAddress, EveryRoadLeadsToThePageMeant)
{
    ASSERT_TRUE(StartOdd());
    struct Road {
        const char *name;
        HttpAnswer answer;
        const char *shown; // a text of the page meant
    };
    const std::string backslashFolder = "//depot/a%20b%5Cc/";
    std::vector<Road> roads;
    // Object URLs: a folder, a folder sent with raw bytes, a file with a
    // revision.
    roads.push_back({"folder", Get("/@md=d@" + backslashFolder), kInBackslashFolder});
    roads.push_back({"raw folder", Get("/@md=d@//depot/a b\\c/"), kInBackslashFolder});
    roads.push_back({"raw high bytes", Get("/@md=d@//depot/caf\xC3\xA9/"), kInCafeFolder});
    roads.push_back({"file revision", Get("/@md=d@" + backslashFolder + "x%20y.txt%231"), "one\n"});
    // Form posts: the view menu's chosen page and a list filter.
    roads.push_back({"view menu",
                     PostForm("/@md=d@//depot/?ac=84",
                              "viewValue=" + FormEncode("/@md=d@//depot/a b\\c/?ac=83")),
                     kInBackslashFolder});
    roads.push_back({"path field",
                     PostForm("/@md=d@//depot/?ac=152", "goField=" + FormEncode("//depot/a b\\c/")),
                     kInBackslashFolder});
    // A URL without a state block: the saved state, the state of the page
    // the link was on.
    roads.push_back({"saved state",
                     Get(backslashFolder + "?ac=83", {"Cookie: Q9WDefaults=@md=d&dw=c@"}),
                     kInBackslashFolder});
    roads.push_back({"Referer state",
                     Get("/depot/caf\xC3\xA9/", {"Referer: " + Url("/@md=d&dw=c@//depot/?ac=83")}),
                     kInCafeFolder});
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        HttpAnswer page = Follow(r.answer, r.name);
        EXPECT_EQ(page.status, 200) << page.raw.substr(0, 400);
        EXPECT_TRUE(Has(page.body, r.shown)) << page.body;
    }
}

// The login form returns to the page it came from, whose name holds a
// blank and a backslash.
TEST_F(SentAddress, TheLoginReturnsToThePageMeant)
{
    std::string fixture = kFixture;
    fixture.replace(fixture.find("security none"), 13, "security ticket");
    fixture.replace(fixture.find("user alice "), 11, "user alice password=s3cr3tpw ");
    std::string why;
    ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
    ASSERT_TRUE(StartWeb({"-u", "alice", "-c", "alice-ws"}));
    Get("/?ac=83"); // the first connection: the login page
    HttpAnswer login =
        PostForm("/@md=d@//depot/a%20b%5Cc/?ac=202",
                 "u=alice&p=s3cr3tpw&orgurl=" + FormEncode("x y.txt?ac=22") + "&Submit=Log+In");
    std::string cookie = login.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << login.raw;
    HttpAnswer page = Follow(login, "login", {"Cookie: " + cookie});
    EXPECT_EQ(page.status, 200) << page.raw.substr(0, 400);
    EXPECT_TRUE(Has(page.body, "x y.txt")) << page.body;
    EXPECT_TRUE(Has(page.body, "Odd names.")) << page.body;
}

// Headless Chromium follows the redirects of odd names as a browser
// does (a raw backslash would become a "/" on its way back) and lands on the
// folder meant.
TEST_F(SentAddress, ChromiumLandsOnTheFolderMeant)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartOdd());
    const struct {
        const char *address;
        const char *name; // as the listing's text holds it
    } cases[] = {
        {"/@md=d@//depot/a%20b%5Cc/", "x y.txt"},
        {"/@md=d@//depot/caf%C3%A9/", "\"q\" <x>.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        std::string script = std::string("(function () { var want = ") + "'" + c.name + "';" +
                             "return document.body.textContent.indexOf(want) >= 0 ? 'found' "
                             ": location.href; })()";
        DevToolsPage p = DevToolsPage::Load(Url(c.address), script);
        ASSERT_TRUE(p.loaded) << p.error;
        EXPECT_EQ(p.value, "found");
    }
}

} // namespace
