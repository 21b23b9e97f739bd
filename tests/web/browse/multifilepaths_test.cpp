// File actions on a path that names several files ("..." or "*"), through
// the real q9web against the demo depot: the relocation comes first and
// sends them to the pattern search of the folder; the file page itself
// (code 22, whose relocation only keeps the current file) says that its
// action is not available for multiple files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

class MultiFilePaths : public WebHarness {};

TEST_F(MultiFilePaths, GoToThePatternSearchOrAreRefusedByTheFilePage)
{
    ASSERT_TRUE(StartDemo({"-a", "-u", "alice", "-c", "alice-ws"}));
    std::vector<std::string> sameOrigin = {"Referer: http://" + HostPort() + "/"};
    const struct {
        const char *target;
        const char *pattern; // the pattern searched, or null: the file page
    } cases[] = {
        {"/@md=d@//depot/main/...?ac=64", "&pat=..."},
        {"/@md=d@//depot/main/*.c?ac=64", "&pat=*.c"},
        {"/@md=d@//depot/main/...?ac=19", "&pat=..."},
        {"/@md=d@//depot/main/src/*?ac=65", "&pat=*"},
        {"/@md=d&cdf=//depot/main/...@//depot/main/...?ac=22", nullptr},
        {"/@md=d&cdf=//depot/main/*.c@//depot/main/*.c?ac=22", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        HttpAnswer a = Get(c.target, sameOrigin);
        if (c.pattern) {
            EXPECT_EQ(a.status, 302) << a.raw;
            const std::string *location = a.Header("location");
            ASSERT_NE(location, nullptr) << a.raw;
            EXPECT_TRUE(Has(*location, c.pattern)) << *location;
            EXPECT_TRUE(Has(*location, "?ac=30")) << *location;
        } else {
            EXPECT_EQ(a.status, 200) << a.raw;
            EXPECT_TRUE(Has(a.body, " not available for multiple files.")) << a.body;
        }
    }
}

} // namespace
