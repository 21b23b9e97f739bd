// Local-only mode (-l) through the real q9web: a browser that is not on
// the loopback address of this host is refused with status 403 and no
// login cookie; a local one is served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/lib/httpanswer.h"
#include "tests/lib/webprocess.h"

namespace {

// A connection to q9web's port from 127.0.0.1 to 127.0.0.2: the peer's
// address is not the address it reached, so the browser is not local.
int ConnectTo(const char *address, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (fd >= 0 && connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

TEST(LocalOnly, RemoteBrowsersAreRefusedWith403)
{
    WebProcess web(Q9WEB_BINARY);
    // No server is reached: the refusal comes first.
    ASSERT_TRUE(web.Start({"-l", "-a", "-p", "127.0.0.1:1"}));
    int fd = ConnectTo("127.0.0.2", web.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WebProcess::SendAll(fd, "GET /?ac=83 HTTP/1.0\r\nHost: 127.0.0.2\r\n\r\n"));
    HttpAnswer remote = HttpAnswer::Parse(web.ReadAnswer(fd));
    close(fd);
    EXPECT_EQ(remote.status, 403) << remote.raw;
    EXPECT_NE(remote.body.find("restricted to local access"), std::string::npos) << remote.raw;
    EXPECT_EQ(remote.HeaderCount("set-cookie"), 0) << remote.raw;

    HttpAnswer local = HttpAnswer::Parse(web.Request("GET /?ac=83 HTTP/1.0\r\n\r\n"));
    EXPECT_NE(local.status, 403) << local.raw;
    EXPECT_EQ(local.body.find("restricted to local access"), std::string::npos) << local.raw;
    ASSERT_TRUE(web.Stop());
}

} // namespace
