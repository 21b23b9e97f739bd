// Every action code, through the listening q9web against the demo depot,
// answers with a status line and a whole head: the relocation-only codes
// when the relocation has no target of their own, the pages that write
// their whole response from their body, the refusals and the error pages
// alike. The browser is on another address, so that no code starts a
// program on this host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "web/server/actioncodes.h"

namespace {

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// The codes in parts of this many, each part a case of its own (with its
// own servers), so that the parts run side by side.
const int kCodesAPart = 24;

class ActionAnswers : public WebHarness, public ::testing::WithParamInterface<int> {};

TEST_P(ActionAnswers, EveryCodeAnswersWithAStatusLineAndAHead)
{
    const int first = GetParam(), end = std::min(first + kCodesAPart, (int)Ac::Count);
    ASSERT_TRUE(StartDemo(kAsAlice));
    std::vector<std::string> sameOrigin = {"Referer: http://" + HostPort() + "/"};
    for (int code = first; code < end; ++code) {
        for (const char *object : {"//depot/main/README.txt", "//depot/main/"}) {
            SCOPED_TRACE(std::to_string(code) + " on " + object);
            std::string target = std::string("/@md=d@") + object + "?ac=" + std::to_string(code);
            HttpAnswer a = GetFrom("127.0.0.2", target, sameOrigin);
            EXPECT_TRUE(a.complete);
            EXPECT_EQ(a.statusLine.compare(0, 9, "HTTP/1.0 "), 0) << a.raw.substr(0, 300);
            EXPECT_GE(a.status, 200) << a.raw.substr(0, 300);
            EXPECT_LT(a.status, 600) << a.raw.substr(0, 300);
            EXPECT_TRUE(a.headEnded) << a.raw.substr(0, 300);
            EXPECT_TRUE(a.HeadLinesWellFormed()) << a.raw.substr(0, 300);
            // One answer: no second status line after the head.
            EXPECT_EQ(a.body.find("HTTP/1.0 "), std::string::npos) << a.body.substr(0, 300);
        }
    }
}

// The first code of each part, every code of the table in one part.
std::vector<int> PartStarts()
{
    std::vector<int> starts;
    for (int code = 0; code < Ac::Count; code += kCodesAPart)
        starts.push_back(code);
    return starts;
}

INSTANTIATE_TEST_SUITE_P(Codes, ActionAnswers, ::testing::ValuesIn(PartStarts()),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "from_" + std::to_string(info.param);
                         });

} // namespace
