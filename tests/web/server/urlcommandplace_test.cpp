// Commands typed on the pages of a folder or a file whose name holds
// "q9 " (the folder "q9 tools", the folder "q9 sync " with a trailing
// blank, the file "q9 tools/run.sh"), whose state block (the page's "cd"
// and "cdf") every road keeps: through the command bar with text, tagged
// and XML output, as an address typed by hand (with the page's state, or
// without a state block and given the page's), through the login's return
// and, under -M, through the client choice after it. Through the real
// q9web against the model depot, the server gets each typed command with
// exactly the typed words, on a connection that runs nothing else but the
// login's probes; no argument of any command holds state text and no
// command is named after a word of the page's name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/browseraddress.h"
#include "tests/lib/webharness.h"
#include "tests/web/formreader.h"

namespace {

// A page whose name holds "q9 ", as a link asks for it, and the state
// that its base must hold (what the fault read as a command).
struct Place {
    const char *name;
    const char *address;
    const char *state;
};

const Place kPlaces[] = {
    {"folder q9 tools", "/@md=d&rc=s@//depot/main/q9%20tools/?ac=83",
     "cd=//depot/main/q9%20tools/"},
    {"folder q9 sync ", "/@md=d&rc=s@//depot/main/q9%20sync%20/?ac=83",
     "cd=//depot/main/q9%20sync%20/"},
    {"file q9 tools/run.sh", "/@md=d&rc=s@//depot/main/q9%20tools/run.sh?ac=22",
     "cdf=//depot/main/q9%20tools/run.sh"},
};

// The words of the page names, which must never name a command.
const char *const kNameWords[] = {"tools", "sync", "run.sh", "tools/run.sh"};

// The commands that the login's probes run on a command's connection.
const std::set<std::string> kProbes = {"user-counter", "user-info"};

class CommandInNamedPlace : public WebHarness {
  protected:
    void StartOn(const std::vector<std::string> &args)
    {
        // The workspace's root, which q9web's user enters to run a
        // command.
        chmod(root.path.c_str(), 0755);
        const std::string fixture =
            "level 33\n"
            "security password\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice email=a@example.com name=Alice password=alicepw "
            "update=1704103200 access=1704103200\n"
            "client alice-ws owner=alice host=\"\" root=" +
            root.path +
            " desc=\"w\\n\" update=1704103200 access=1704103200\n"
            "    view //depot/... //alice-ws/...\n"
            "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"One.\\n\"\n"
            "    add \"//depot/main/q9 tools/run.sh\" content=\"echo\\n\"\n"
            "    add \"//depot/main/q9 sync /notes.txt\" content=\"n\\n\"\n"
            "    add //depot/main/src/a.c content=\"a\\n\"\n";
        std::string why;
        ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
        ASSERT_TRUE(StartWeb(args));
        // The first connection always gets the login page.
        HttpAnswer first = Get("/?ac=83");
        ASSERT_NE(first.body.find("<Title>Q9Web - Login</Title>"), std::string::npos) << first.raw;
    }

    // The typed words of the next command: each road's own number, so
    // that the transcript tells its run apart.
    std::string NextTyped()
    {
        std::string count = std::to_string(++typedCount);
        expected.push_back({"-m", count, "//depot/main/src/..."});
        return "files -m " + count + " //depot/main/src/...";
    }

    // The login cookie of a login through the form as alice.
    std::string LogIn()
    {
        HttpAnswer a =
            Post("/?ac=202", "u=alice&p=alicepw&Submit=Log+In",
                 {"Origin: " + Url(""), "Content-Type: application/x-www-form-urlencoded"});
        EXPECT_EQ(a.status, 303) << a.raw;
        EXPECT_FALSE(a.LoginCookie().empty()) << a.raw;
        return "Cookie: " + a.LoginCookie();
    }

    // A redirect's target, as the browser requests it.
    std::string Located(const HttpAnswer &a)
    {
        const std::string *location = a.Header("location");
        EXPECT_TRUE(a.status == 302 || a.status == 303) << a.raw;
        if (!location || location->compare(0, Url("/").size(), Url("/"))) {
            ADD_FAILURE() << a.raw;
            return "/";
        }
        return BrowserRequestTarget(location->substr(Url("").size()));
    }

    // The base address a page writes, as a path of this server.
    std::string BasePath(const std::string &body)
    {
        size_t base = body.find("<Base href=\"");
        if (base == std::string::npos) {
            ADD_FAILURE() << body;
            return "/";
        }
        base += 12;
        std::string url = FormFields::Text(body.substr(base, body.find('"', base) - base));
        return url.substr(Url("").size());
    }

    // The page of the place (after the redirect that takes a file's
    // name into the state), read with the cookie; its address.
    std::string OpenPage(const Place &place, const std::string &cookie, HttpAnswer &page)
    {
        std::string address = place.address;
        page = Get(address, {cookie});
        if (page.status == 302) {
            address = Located(page);
            page = Get(address, {cookie});
        }
        EXPECT_EQ(page.status, 200) << page.raw;
        // The state that every road keeps holds the name.
        std::string base = BasePath(page.body);
        EXPECT_NE(base.find(place.state), std::string::npos) << base;
        EXPECT_LT(base.find(place.state), base.find("@/")) << base;
        return address;
    }

    // The command bar's form of the page posted as a browser posts it,
    // with the output kind asked for; the address it sends the browser
    // to.
    std::string PostBar(const HttpAnswer &page, const std::string &address,
                        const std::string &cookie, const std::string &typed,
                        const std::string &kind)
    {
        size_t bar = page.body.find("BEGIN RAW Q9 CMDS PANE");
        EXPECT_NE(bar, std::string::npos) << page.body;
        FormFields form = FormFields::Read(page.body.substr(bar == std::string::npos ? 0 : bar));
        EXPECT_TRUE(form.found) << page.body;
        EXPECT_EQ(form.Get("q9"), "");
        EXPECT_EQ(form.Get("tagged"), "text");
        // The fields in the order of the page, the button pressed among
        // them.
        std::string body = "q9=" + FormEncode(typed) + "&q9go=Go&tagged=" + kind;
        HttpAnswer posted = Post(form.Target(BasePath(page.body)), body,
                                 {cookie, "Origin: " + Url(""), "Referer: " + Url(address),
                                  "Content-Type: application/x-www-form-urlencoded"});
        EXPECT_EQ(posted.status, 303) << posted.raw;
        return Located(posted);
    }

    // The command's page, asked for from the page the road came from.
    void RunCommand(const std::string &command, const std::string &from, const std::string &cookie)
    {
        HttpAnswer a = Get(command, {cookie, "Referer: " + Url(from)});
        EXPECT_EQ(a.status, 200) << command << "\n" << a.raw;
        EXPECT_NE(FormFields::Text(a.body).find("//depot/main/src/a.c"), std::string::npos)
            << command << "\n"
            << a.body;
    }

    // The login form of the page at address (asked for without a login)
    // posted as a browser posts it; the address it returns to, and the
    // new cookie.
    std::string LoginReturn(const std::string &address, std::string &cookie)
    {
        HttpAnswer login = Get(address, {"Referer: " + Url("/")});
        FormFields form = FormFields::Read(login.body, "l");
        EXPECT_TRUE(form.found) << login.raw;
        form.Set("u", "alice");
        form.Set("p", "alicepw");
        HttpAnswer posted = Post(form.Target(BasePath(login.body)), form.Body("&Submit=Log+In"),
                                 {"Origin: " + Url(""), "Referer: " + Url(address),
                                  "Content-Type: application/x-www-form-urlencoded"});
        EXPECT_EQ(posted.status, 303) << posted.raw;
        cookie = "Cookie: " + posted.LoginCookie();
        return Located(posted);
    }

    // After StopAll: each typed command ran once, with exactly its words,
    // on a connection that ran nothing but the login's probes besides; no
    // command holds state text or is named after a word of a page's name.
    void ExpectOnlyTheTypedCommands()
    {
        StopAll();
        std::map<std::vector<std::string>, int> runs;
        std::set<int> commandConnections;
        for (const TestServerRecord *r : server.Received("user-files")) {
            ++runs[r->Args()];
            commandConnections.insert(r->conn);
        }
        for (const std::vector<std::string> &words : expected)
            EXPECT_EQ(runs[words], 1) << words[1];
        EXPECT_EQ(server.Received("user-files").size(), expected.size());
        for (const TestServerRecord *r : server.Received()) {
            if (r->func.compare(0, 5, "user-"))
                continue;
            std::string name = r->func.substr(5);
            EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
                << r->func;
            for (const char *word : kNameWords)
                EXPECT_NE(name, word);
            for (const std::string &arg : r->Args())
                EXPECT_EQ(arg.find_first_of("@&"), std::string::npos) << r->func << " " << arg;
            if (commandConnections.count(r->conn) && name != "files") {
                EXPECT_EQ(kProbes.count(r->func), 1u) << r->func << " on connection " << r->conn;
            }
        }
    }

    clienttest::TempDir root;
    int typedCount = 0;
    std::vector<std::vector<std::string>> expected;
};

TEST_F(CommandInNamedPlace, BarTypedAddressAndLoginReturnRunTheTypedWords)
{
    StartOn({"-u", "alice", "-c", "alice-ws"});
    std::string cookie = LogIn();
    for (const Place &place : kPlaces) {
        SCOPED_TRACE(place.name);
        HttpAnswer page;
        std::string address = OpenPage(place, cookie, page);
        // The bar, each kind of output.
        for (const char *kind : {"text", "tagged", "xml"})
            RunCommand(PostBar(page, address, cookie, NextTyped(), kind), address, cookie);
        // The address typed by hand: the page's state and the command.
        std::string base = BasePath(page.body);
        std::string typed = "q9 " + NextTyped() + "?ac=160";
        for (size_t at; (at = typed.find(' ')) != std::string::npos;)
            typed.replace(at, 1, "%20");
        RunCommand(base.substr(0, base.find("@/") + 2) + typed, address, cookie);
        // The address without a state block (a bookmark) followed from
        // a page of the place's state (its folder's, as its links name
        // it), which takes that state.
        typed = "/q9 " + NextTyped() + "?ac=160";
        for (size_t at; (at = typed.find(' ')) != std::string::npos;)
            typed.replace(at, 1, "%20");
        HttpAnswer stateless = Get(typed, {cookie, "Referer: " + Url(base + "?ac=83")});
        std::string withState = Located(stateless);
        EXPECT_NE(withState.find(place.state), std::string::npos) << withState;
        RunCommand(withState, address, cookie);
        // The login asked for by the command's address (the login lapsed),
        // which returns to it.
        std::string command = PostBar(page, address, cookie, NextTyped(), "text");
        std::string fresh;
        std::string back = LoginReturn(command, fresh);
        EXPECT_EQ(back.substr(back.find("@/")), command.substr(command.find("@/")));
        RunCommand(back, command, fresh);
    }
    ExpectOnlyTheTypedCommands();
}

// Under -M the login leads on to the client choice, whose post returns to
// the command with the chosen client in the state.
TEST_F(CommandInNamedPlace, ClientChoiceUnderMultiUserRunsTheTypedWords)
{
    StartOn({"-M"});
    std::string cookie = LogIn();
    for (const Place &place : kPlaces) {
        SCOPED_TRACE(place.name);
        // The page, with the client chosen in its state, and the bar's
        // command.
        std::string address = place.address;
        address.replace(address.find("@/"), 0, "&cl=alice-ws");
        HttpAnswer page = Get(address, {cookie});
        if (page.status == 302) {
            address = Located(page);
            page = Get(address, {cookie});
        }
        ASSERT_EQ(page.status, 200) << page.raw;
        std::string command = PostBar(page, address, cookie, NextTyped(), "text");
        // The same command without the client, asked for without a login.
        size_t cl = command.find("&cl=alice-ws");
        ASSERT_NE(cl, std::string::npos) << command;
        command.erase(cl, 12);
        std::string fresh;
        std::string back = LoginReturn(command, fresh);
        HttpAnswer choice = Get(back, {fresh, "Referer: " + Url(command)});
        ASSERT_EQ(choice.status, 200) << choice.raw;
        FormFields choose = FormFields::Read(choice.body, "enterForm");
        ASSERT_TRUE(choose.found) << choice.body;
        choose.Set("Client", "alice-ws");
        HttpAnswer chosen = Post(choose.Target(BasePath(choice.body)), choose.Body("&save=Select"),
                                 {fresh, "Origin: " + Url(""), "Referer: " + Url(back),
                                  "Content-Type: application/x-www-form-urlencoded"});
        std::string target = Located(chosen);
        EXPECT_NE(target.find("cl=alice-ws"), std::string::npos) << target;
        RunCommand(target, back, fresh);
    }
    ExpectOnlyTheTypedCommands();
}

} // namespace
