// The request context inside the real q9web, over real sockets: the
// redirect that carries a state taken from the Referer, its status for a
// form post, head lines that no browser text can split, the Host check,
// and the request log's icon rule.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/lib/webprocess.h"

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string HeadOf(const std::string &answer) { return answer.substr(0, answer.find("\r\n\r\n")); }

// A directory every user may write into (the server may run as nobody).
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/q9web-request-XXXXXX";
        if (mkdtemp(tmpl)) {
            path = tmpl;
            chmod(tmpl, 0777);
        }
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (!path.empty() && system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path;
    }
};

const char kReferer[] = "Referer: http://web:8080/@md=d&dw=c&pgc=y@//depot/?ac=83\r\n";

TEST(Q9WebRequest, StateFromTheRefererIsRedirected)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-b"}));
    struct Case {
        const char *what;
        std::string request;
        std::string head;
    } cases[] = {
        {"object URL",
         std::string("GET /depot/a/x.c HTTP/1.0\r\nHost: web:8080\r\n") + kReferer + "\r\n",
         "HTTP/1.0 302 OK\r\nContent-Length: 0\r\n"
         "location: http://web:8080/@md=d&cd=//depot/a/&dw=c@//depot/a/x.c"},
        {"form post",
         std::string("POST /depot/a/x.c HTTP/1.0\r\nHost: web:8080\r\n") + kReferer +
             "Content-Length: 3\r\n\r\na=b",
         "HTTP/1.0 303 OK\r\nContent-Length: 0\r\n"
         "location: http://web:8080/@md=d&cd=//depot/a/&dw=c@//depot/a/x.c"},
        {"a Host with markup gives way to the configured one",
         std::string("GET /depot/a/x.c HTTP/1.0\r\nHost: w\"><script>\r\n") + kReferer + "\r\n",
         ""},
        {"favicon", std::string("GET /favicon.ico HTTP/1.0\r\nHost: web:8080\r\n") + kReferer +
                        "\r\n",
         "HTTP/1.0 503 Service Unavailable"},
        {"another action",
         std::string("GET /depot/a/x.c?ac=22 HTTP/1.0\r\nHost: web:8080\r\n") + kReferer + "\r\n",
         "HTTP/1.0 503 Service Unavailable"},
    };
    for (const Case &c : cases) {
        std::string head = HeadOf(web.Request(c.request));
        if (c.head.empty()) {
            EXPECT_EQ(head.find("<script>"), std::string::npos) << head;
            EXPECT_NE(head.find("location: http://"), std::string::npos) << head;
            EXPECT_NE(head.find("/@md=d&cd=//depot/a/&dw=c@//depot/a/x.c"), std::string::npos)
                << head;
        } else {
            EXPECT_EQ(head.substr(0, c.head.size()), c.head) << c.what;
        }
    }
    ASSERT_TRUE(web.Stop());
}

// Line breaks the browser smuggles into a state value, a path or the
// Host never split a head line.
TEST(Q9WebRequest, NoLineBreakReachesTheHead)
{
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-b"}));
    std::vector<std::string> requests = {
        "GET /depot/a%0D%0ASet-Cookie:%20evil=1/x.c HTTP/1.0\r\nHost: web:8080\r\n" +
            std::string(kReferer) + "\r\n",
        "GET /depot/x.c HTTP/1.0\r\nHost: web:8080\r\nReferer: "
        "http://web:8080/@md=d&dw=%0D%0ASet-Cookie:%20evil=1&pgc=y@//depot/?ac=83\r\n\r\n",
        "GET /depot/x%0a%0dLocation:%20http://evil/ HTTP/1.0\r\nHost: web:8080\r\n" +
            std::string(kReferer) + "\r\n",
    };
    for (const std::string &r : requests) {
        std::string head = HeadOf(web.Request(r));
        ASSERT_EQ(head.find("HTTP/1.0 302 OK\r\n"), 0u) << head;
        std::istringstream lines(head);
        std::string line;
        int count = 0;
        const char *const starts[] = {"HTTP/1.0 302 OK\r", "Content-Length: 0\r", "location: "};
        while (std::getline(lines, line)) {
            if (count < 3)
                EXPECT_EQ(line.find(starts[count]), 0u) << line;
            ++count;
        }
        EXPECT_EQ(count, 3) << head;
        for (size_t i = 0; i + 1 < head.size(); ++i)
            if (head[i] == '\r' || head[i] == '\n')
                EXPECT_TRUE(head[i] == '\r' ? head[i + 1] == '\n' : head[i - 1] == '\r') << head;
    }
    ASSERT_TRUE(web.Stop());
}

TEST(Q9WebRequest, IconRequestsAreNotLogged)
{
    TempDir dir;
    std::string log = dir.path + "/requests.log";
    WebProcess web(Q9WEB_BINARY);
    ASSERT_TRUE(web.Start({"-b", "-L", log}));
    web.Request("GET /plusBoxIcon?ac=20 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    web.Request("GET /depot/?ac=83 HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    ASSERT_TRUE(web.Stop());
    std::string text = ReadFile(log);
    EXPECT_EQ(text.find("plusBoxIcon"), std::string::npos) << text;
    EXPECT_NE(text.find("get: /depot/?ac=83 HTTP/1.0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Command not run.\n"), std::string::npos) << text;
}

TEST(Q9WebRequest, SettingsAreChecked)
{
    WebProcess web(Q9WEB_BINARY);
    web.SetEnv("Q9WEBDEADLINE", "soon");
    ASSERT_TRUE(web.Start({"-b"}));
    ASSERT_TRUE(web.Stop());
    EXPECT_NE(web.Out().find("Warning: Q9WEBDEADLINE must be a positive whole number; using 300."),
              std::string::npos)
        << web.Out();
}

} // namespace
