// The client holds one ignore object, and answers with the ignore file its
// settings name.
#include <memory>

#include "client/client.h"
#include "tests/client/clienttest.h"

namespace {

using clienttest::ScopedEnv;
using clienttest::TempDir;

TEST(ClientIgnore, RulesFollowTheIgnoreFileSetting)
{
    ScopedEnv env;
    TempDir dir;
    dir.Write(".q9ignore", "*.o\n");
    StrBuf object;
    object << dir.Path("a.o").c_str();

    {
        // This client is built while Q9IGNORE is unset, so the file that would match "a.o" is
        // present but not consulted.
        Client client;
        IgnoreRules *rules = client.GetIgnore();
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(client.GetIgnore(), rules) << "one object for the client's life";
        EXPECT_EQ(rules->Reject(object, client.GetIgnoreFile()), 0) << "unset ignores nothing";
    }
    env.Set("Q9IGNORE", ".q9ignore");
    Client client;
    // A fresh client picks up the setting made above. The "*.o" rule then rejects a.o with 1 and
    // leaves a.c at 0.
    EXPECT_EQ(client.GetIgnore()->Reject(object, client.GetIgnoreFile()), 1);
    StrBuf source;
    source << dir.Path("a.c").c_str();
    EXPECT_EQ(client.GetIgnore()->Reject(source, client.GetIgnoreFile()), 0);
}

} // namespace
