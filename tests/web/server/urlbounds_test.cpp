// Bounds on what one address can make a page cost, through the real q9web
// against the model depot: an object path or a state block past its
// length is refused with 414 and a text that says why, before any command
// runs; within them, a page of a deep path (whose breadcrumb links each
// hold the whole prefix) stays within the page-content limit and its
// slack, whatever the limit is set to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "web/server/q9wrequest.h"

namespace {

const char kFixture[] = "level 33\n"
                        "security none\n"
                        "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                        "user alice email=a@example.com name=Alice update=1704103200 "
                        "access=1704103200\n"
                        "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" "
                        "update=1704103200 access=1704103200\n"
                        "    view //depot/... //alice-ws/depot/...\n"
                        "change 1 submitted user=alice client=alice-ws time=1704106800 "
                        "desc=\"one\\n\"\n"
                        "    add //depot/a.txt content=\"a\\n\"\n";

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// A folder path of "//depot/" and then components of one letter, bytes
// long in all: the object path the request measures.
std::string DeepFolder(size_t bytes)
{
    std::string path = "//depot/";
    while (path.size() + 2 <= bytes)
        path += "a/";
    while (path.size() < bytes)
        path.insert(8, "b");
    return path;
}

size_t Commands(const TestServer &server)
{
    size_t n = 0;
    for (const TestServerRecord *r : server.Received())
        n += r->func.compare(0, 5, "user-") == 0;
    return n;
}

class UrlBounds : public WebHarness {};

TEST_F(UrlBounds, OversizedPathsAndStatesAreRefusedBeforeAnyCommand)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    const int path = q9wRequest::kMaxObjectPath, block = q9wRequest::kMaxStateBlock;
    struct Case {
        const char *what;
        std::string target;
        std::string says;
    } cases[] = {
        {"object path one byte too long", "/@md=d@" + DeepFolder(path + 1) + "?ac=83",
         "object path of this address is longer than 4096 bytes"},
        {"object path of 50 KB", "/@md=d@" + DeepFolder(50000) + "?ac=83",
         "object path of this address is longer than 4096 bytes"},
        {"escaped object path", "/@md=d@//depot/" + std::string(path, 'x') + "%41?ac=22",
         "object path of this address is longer than 4096 bytes"},
        {"state block one byte too long",
         "/@md=d&sr=" + std::string(block - 8, 'x') + "@//depot/?ac=83",
         "state block of this address (between its two \"@\") is longer than 8192"},
        {"state block of 60 KB", "/@md=d&cd=//depot/" + std::string(60000, 'c') + "@//depot/?ac=83",
         "state block of this address (between its two \"@\") is longer than 8192"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer a = Get(c.target);
        EXPECT_EQ(a.status, 414) << a.raw.substr(0, 300);
        EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
    }
    StopAll();
    EXPECT_EQ(Commands(server), 0u) << "a command ran for a refused address";
}

TEST_F(UrlBounds, PagesOfPathsWithinTheBoundsStayWithinTheirLimit)
{
    std::string why;
    ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    const size_t slack = q9wRequest::kPageSlack;
    struct Case {
        const char *what;
        std::string state;
        size_t limit; // bytes of the page-content limit
        size_t pathBytes;
    } cases[] = {
        {"deep path, default limit", "md=d", 1048576, q9wRequest::kMaxObjectPath},
        {"deep path, 1 KB limit", "md=d&pc=1", 1024, q9wRequest::kMaxObjectPath},
        {"deep path, long state", "md=d&sr=" + std::string(3000, 's'), 1048576,
         q9wRequest::kMaxObjectPath},
        {"short path, 1 KB limit", "md=d&pc=1", 1024, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = DeepFolder(c.pathBytes);
        HttpAnswer a = Get("/@" + c.state + "@" + folder + "?ac=83");
        EXPECT_EQ(a.status, 200) << a.raw.substr(0, 300);
        // Everything written counts, the HTTP head too.
        EXPECT_LE(a.raw.size(), c.limit + slack) << c.what;
        EXPECT_GT(a.raw.size(), c.limit / 2) << "no page at all";
    }
    // The refused bound is not the page's: a path just within the bound is
    // served.
    HttpAnswer within = Get("/@md=d@" + DeepFolder(q9wRequest::kMaxObjectPath) + "?ac=83");
    EXPECT_EQ(within.status, 200);
}

} // namespace
