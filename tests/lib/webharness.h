// The end-to-end fixture of the web pages: the project's test server, the
// real q9web pointed at it (as root with -U nobody), requests in raw
// HTTP/1.0 over real sockets (so that malformed heads can be sent too),
// and both stopped at the end with no process left behind.
//
//     class MyPage : public WebHarness {};
//     TEST_F(MyPage, Shows)
//     {
//         ASSERT_TRUE(Start("command changes\n    send client-FstatInfo change=1\n"));
//         HttpAnswer a = Get("/@ra=s@//depot/?ac=83");
//         EXPECT_EQ(a.status, 200);
//         ... server.Received("user-changes") ...  (after StopAll)
//     }
//
// Start takes scenario text; a test that needs the server started in
// another way (a scenario file, the model depot) starts `server` itself
// and then calls StartWeb. q9web gets "-p" with the server's address and
// the arguments given (by default "-a": no browser authentication).
// Get and Post send a Host header naming q9web's own address unless the
// test gives one; Send sends bytes exactly as given.
//
// TearDown stops q9web (it must end by itself with status 0 and leave no
// process of its group) and then the server, whose failures fail the
// test. A test that wants to read the server's transcript calls StopAll
// first.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/httpanswer.h"
#include "tests/lib/testserver.h"
#include "tests/lib/webprocess.h"

// A scenario for the recent-activity bar: two submitted changes under
// //depot/, the newer one with markup in its description.
extern const char kRecentChanges[];

class WebHarness : public ::testing::Test {
  protected:
    // The paths come from the test program's build (Q9_SOURCE_DIR and
    // Q9WEB_BINARY), so this is compiled there only.
#if defined(Q9_SOURCE_DIR) && defined(Q9WEB_BINARY)
    WebHarness() : server(Q9_SOURCE_DIR), web(Q9WEB_BINARY) {}
#endif
    ~WebHarness() override;

    // The test server on the scenario text, then q9web.
    bool Start(const std::string &scenario, const std::vector<std::string> &args = {"-a"});
    // q9web pointed at the server the test started.
    bool StartWeb(const std::vector<std::string> &args = {"-a"});
#if defined(Q9_SOURCE_DIR)
    // The model server on the demo depot (tests/data/depots/demo), then
    // q9web with args; a failure is added to the test.
    bool StartDemo(const std::vector<std::string> &args)
    {
        std::string why;
        if (!server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/demo/demo.txt",
                                   &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        return StartWeb(args);
    }
#endif

    // A GET or POST of target (path and query) with extra head lines
    // ("Name: value", no line end); a Host line is added unless one is
    // among them.
    HttpAnswer Get(const std::string &target, const std::vector<std::string> &headers = {});
    HttpAnswer Post(const std::string &target, const std::string &body,
                    const std::vector<std::string> &headers = {});
    // Exactly these bytes, on a new connection; the whole answer.
    HttpAnswer Send(const std::string &raw);
    // As Get, Post and Send, from another address of this host (a
    // loopback address such as "127.0.0.2"): q9web sees a remote browser.
    HttpAnswer GetFrom(const std::string &peer, const std::string &target,
                       const std::vector<std::string> &headers = {});
    HttpAnswer PostFrom(const std::string &peer, const std::string &target,
                        const std::string &body, const std::vector<std::string> &headers = {});
    HttpAnswer SendFrom(const std::string &peer, const std::string &raw);

    // The address of target for a browser: "http://127.0.0.1:<port>" +
    // target.
    std::string Url(const std::string &target) const;
    // q9web's own host and port, as a browser names it in Host.
    std::string HostPort() const;

    // Stops q9web, then the server. Safe to call more than once.
    void StopAll();
    // Stops both, then the arguments of every run of command on the
    // server, each run's arguments joined by blanks, in order.
    std::vector<std::string> CommandArgs(const std::string &command);
    void TearDown() override;

    TestServer server;
    WebProcess web;

  private:
    // Sends raw on the connected fd, reads the whole answer, closes fd.
    HttpAnswer Exchange(int fd, const std::string &raw);
    std::string Request(const std::string &method, const std::string &target,
                        const std::vector<std::string> &headers, const std::string *body);
    bool stopped = false;
};

// A form field's value as a browser posts it (application/x-www-form-
// urlencoded): letters, digits and "*-._" as they are, a blank as "+",
// every other byte as %XX.
std::string FormEncode(const std::string &text);
// An address's percent escapes (%XX) turned back into their bytes; a "%"
// without two hexadecimal digits stays as it is.
std::string PercentDecoded(const std::string &text);
