#include "web/server/q9wrequest.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "client/clientuser.h"
#include "sys/files/fileioappend.h"
#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/server/q9wserverlist.h"
#include "web/server/q9wstrbuf.h"

// The request's server connection against the test server, over real
// sockets: the output style each action code asks for, one connection per
// request, what the command runner sends, the on-page command log, the
// request-log lines, the server address a request may choose, and the
// whole-request deadline.

namespace {

const char kInfo[] = "command *\n"
                     "    send client-OutputInfo data=hello level=0\n";

// A pane stand-in: keeps the info lines it receives.
class Receiver : public ClientUser {
  public:
    void OutputInfo(char, const char *text) override { lines += std::string(text) + "\n"; }
    void Message(Error *e) override
    {
        StrBuf text;
        e->Fmt(&text);
        lines += "error: " + std::string(text.Text()) + "\n";
    }
    std::string lines;
};

std::unique_ptr<BrowserRequest> Request(const std::string &url, const std::string &port,
                                        const std::string &from = "127.0.0.1",
                                        const std::function<void(BrowserRequest &)> &setup =
                                            nullptr)
{
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(
        "GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n", {}, from));
    b->api.SetPort(port.c_str());
    b->api.SetUser("alice");
    b->api.SetClient("ws");
    if (setup)
        setup(*b);
    EXPECT_TRUE(b->Build());
    return b;
}

// Connects the request, runs one command and disconnects; the receiver's
// lines.
std::string RunOnce(BrowserRequest &b, const char *command = "info")
{
    Error e;
    b->Connect(&e);
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    Receiver pane;
    b->CommandRunner(command, 0, nullptr, &pane);
    b->EndCommand();
    b->Disconnect(&e);
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    return pane.lines;
}

TEST(RequestServer, TaggedOrUntaggedByActionCode)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kInfo));
    struct Case {
        const char *url;
        const char *from;
        int https;
        bool tagged;
    } cases[] = {
        {"/x?ac=22", "127.0.0.1", 0, true},   {"/x?ac=1", "127.0.0.1", 0, false},
        {"/x?ac=211", "127.0.0.1", 0, false}, {"/x?ac=250", "127.0.0.1", 0, true},
        {"/x?ac=89", "127.0.0.1", 0, false},  {"/x?ac=89", "127.0.0.2", 0, true},
        {"/x?ac=89", "127.0.0.1", 1, true},   {"/x", "127.0.0.1", 0, true},
    };
    for (const Case &c : cases) {
        auto b = Request(c.url, server.Address(), c.from,
                         [&](BrowserRequest &r) { r.modes.https = c.https; });
        EXPECT_EQ(RunOnce(*b), "hello\n") << c.url;
        EXPECT_EQ((*b)->tagged, c.tagged ? 1 : 0) << c.url << " from " << c.from;
    }
    ASSERT_TRUE(server.Stop());
    auto protocols = server.Received("protocol");
    ASSERT_EQ(protocols.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < protocols.size(); ++i)
        EXPECT_EQ(protocols[i]->Has("tag"), cases[i].tagged)
            << cases[i].url << " from " << cases[i].from;
}

TEST(RequestServer, OneConnectionPerRequestWithProgAndVersion)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kInfo));
    auto b = Request("/@M=c@//depot/?ac=83", server.Address());
    Error e;
    (*b)->Connect(&e);
    ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
    EXPECT_EQ((*b)->connected, 1);
    Receiver pane;
    (*b)->AddArg(StrRef("-m"));
    (*b)->AddArg(StrRef("<b>&"));
    (*b)->CommandRunner("changes", 0, nullptr, &pane);
    (*b)->EndCommand();
    (*b)->Connect(&e); // a second connect keeps the connection
    char arg0[] = "-o", arg1[] = "ws";
    char *argv[] = {arg0, arg1};
    (*b)->AddArg(StrRef("myclient"));
    (*b)->CommandRunner("client", 2, argv, &pane);
    (*b)->EndCommand();
    (*b)->Disconnect(&e);
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    EXPECT_EQ((*b)->connected, 0);
    EXPECT_EQ(pane.lines, "hello\nhello\n");
    // Each line names the arguments the server got, those added and
    // then argv's, each once.
    EXPECT_EQ(std::string((*b)->commandLogHtml.Text()),
              "q9 changes -m &lt;b&gt;&amp;<br>q9 client myclient -o ws<br>");
    ASSERT_TRUE(server.Stop());

    EXPECT_EQ(server.Events("connect").size(), 1u);
    auto changes = server.Received("user-changes");
    auto client = server.Received("user-client");
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(client.size(), 1u);
    EXPECT_EQ(changes[0]->Args(), (std::vector<std::string>{"-m", "<b>&"}));
    EXPECT_EQ(client[0]->Args(), (std::vector<std::string>{"myclient", "-o", "ws"}));
    for (auto *m : {changes[0], client[0]}) {
        EXPECT_EQ(m->Get("prog"), "q9web");
        EXPECT_EQ(m->Get("version"), "2012.1/FREEBSD70X86/538104");
    }
}

TEST(RequestServer, NoCommandLogWithoutTheSetting)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kInfo));
    auto b = Request("/@M=ho@//depot/?ac=83", server.Address());
    Error e;
    (*b)->Connect(&e);
    (*b)->AddArg(StrRef("x"));
    RunOnce(*b);
    EXPECT_EQ((*b)->commandLogHtml.Length(), 0);
    // The arguments of a command run without the log are no part of the
    // next command's line once the log is on.
    (*b)->SetStateArg("M", "c");
    RunOnce(*b);
    EXPECT_EQ(std::string((*b)->commandLogHtml.Text()), "q9 info<br>");
    ASSERT_TRUE(server.Stop());
    auto info = server.Received("user-info");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0]->Args(), std::vector<std::string>{"x"});
    EXPECT_EQ(info[1]->Args(), std::vector<std::string>{});
}

TEST(RequestServer, RequestLogLinePerCommand)
{
    clienttest::ScopedEnv env;
    char dir[] = "/tmp/q9wrequest-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/log";
    FileIOAppend::InstallSinkFactory();
    ErrorSink sink;
    sink.SetTag("Q9Web");
    sink.SetLog(path.c_str());
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kInfo));
    auto b = Request("/x?ac=83", server.Address(), "127.0.0.1",
                     [&](BrowserRequest &r) { r.modes.log = &sink; });
    RunOnce(*b, "fstat");
    RunOnce(*b, "info");
    ASSERT_TRUE(server.Stop());
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    // Each entry: start time, command, "; ended at " and the end time,
    // the times as "%d %b %H:%M:%S"; blank out the digits to compare.
    std::string text = all.str();
    for (char &c : text)
        if (c >= '0' && c <= '9')
            c = '9';
    for (const char *month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                              "Oct", "Nov", "Dec"})
        for (size_t at; (at = text.find(month)) != std::string::npos;)
            text.replace(at, 3, "Mon");
    EXPECT_EQ(text, "Q9Web info:\n\t99 Mon 99:99:99 fstat; ended at 99 Mon 99:99:99\n\n"
                    "Q9Web info:\n\t99 Mon 99:99:99 info; ended at 99 Mon 99:99:99\n\n")
        << all.str();
    unlink(path.c_str());
    rmdir(dir);
}

// A request may move to another server only when the operator listed it,
// and never to a command pipe.
TEST(RequestServer, ServerAddressFromTheAllowListOnly)
{
    clienttest::ScopedEnv env;
    TestServer home(Q9_SOURCE_DIR), other(Q9_SOURCE_DIR);
    ASSERT_TRUE(home.Start(kInfo));
    ASSERT_TRUE(other.Start(kInfo));
    q9wAllowedServers.Clear();
    q9wAllowedServers.Add(StrRef(home.Address().c_str()));
    struct Case {
        std::string pt;
        bool listed;
        bool reachesOther;
    } cases[] = {
        {other.Address(), true, true},
        {other.Address(), false, false},
        {"rsh:" + other.Address(), true, false},
    };
    for (const Case &c : cases) {
        q9wAllowedServers.Clear();
        q9wAllowedServers.Add(StrRef(home.Address().c_str()));
        if (c.listed)
            q9wAllowedServers.Add(StrRef(c.pt.c_str()));
        q9wStrBuf pt;
        pt.StateValue(StrRef(c.pt.c_str()));
        auto b = Request("/@pt=" + std::string(pt.Text()) + "@//depot/?ac=83", home.Address(),
                         "127.0.0.1", [](BrowserRequest &r) { r.modes.noAuth = 1; });
        EXPECT_EQ(RunOnce(*b), "hello\n") << c.pt;
    }
    q9wAllowedServers.Clear();
    ASSERT_TRUE(home.Stop());
    ASSERT_TRUE(other.Stop());
    EXPECT_EQ(other.Events("connect").size(), 1u);
    EXPECT_EQ(home.Events("connect").size(), 2u);
}

// A server that accepts a command and then answers nothing: the request's
// deadline ends the request with an error page, and nothing more is run.
TEST(RequestServer, DeadlineEndsTheRequest)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start("command info\n"
                             "    send client-OutputInfo data=partial level=0\n"
                             "    stall 120\n"));
    auto b = Request("/x?ac=83", server.Address());
    (*b)->SetDeadline(1);
    Error e;
    (*b)->Connect(&e);
    ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
    Receiver pane;
    (*b)->CommandRunner("info", 0, nullptr, &pane);
    EXPECT_EQ((*b)->Ended(), 1);
    EXPECT_EQ(pane.lines, "partial\nerror: Server did not finish the request within its limit "
                          "of 1 seconds.\n");
    // Nothing more reaches the browser or the server.
    (*b)->Write("more", 4);
    (*b)->CommandRunner("info", 0, nullptr, &pane);
    (*b)->Redirect("http://web:8080/");
    (*b)->Connect(&e);
    EXPECT_TRUE(e.Test());
    (*b)->Disconnect(&e);
    std::string answer = b->Answer();
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Received("user-info").size(), 1u);

    const char body[] = "<html><head><title>Q9Web - Error</title></head>\n<body>\n<p>Error: "
                        "Server did not finish the request within its limit of 1 seconds."
                        "</p>\n</body></html>\n";
    EXPECT_EQ(answer, "HTTP/1.0 504 Gateway Timeout\r\nServer: Q9Web/2012.1/FREEBSD70X86/538104\r\n"
                      "X-Frame-Options: SAMEORIGIN\r\nX-Content-Type-Options: nosniff\r\n"
                      "Content-Type: text/html; charset=utf-8 \r\nContent-Length: " +
                          std::to_string(sizeof body - 1) + "\r\n\r\n" + body);
}

TEST(RequestServer, DeadlineAfterThePageBegan)
{
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start("command info\n"
                             "    stall 120\n"));
    auto b = Request("/x?ac=83", server.Address());
    (*b)->SetDeadline(1);
    Error e;
    (*b)->Connect(&e);
    (*b)->Write("<html><body>", 12);
    Receiver pane;
    (*b)->CommandRunner("info", 0, nullptr, &pane);
    EXPECT_EQ((*b)->Ended(), 1);
    std::string answer = b->Answer();
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(answer, "<html><body>\n<p><b>Error: Server did not finish the request within its "
                      "limit of 1 seconds.</b></p>\n</body></html>\n");
}

} // namespace
