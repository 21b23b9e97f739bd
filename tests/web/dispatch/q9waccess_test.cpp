#include "web/dispatch/q9waccess.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/lib/browserrequest.h"

// The user a browser may be served as, decided on a request built from
// a browser's bytes; nothing here talks to a version-control server.

namespace {

std::string Str(const StrPtr *p) { return p ? std::string(p->Text(), p->Length()) : "(none)"; }

TEST(q9wAccess, TakeUserTable)
{
    struct Case {
        const char *what;
        const char *configured;
        int authViewer;
        std::string user;
        bool taken;
        const char *userAfter;
        int fromBrowser;
    } cases[] = {
        {"the configured user", "alice", 0, "alice", true, "alice", 0},
        {"the configured user in other letters", "alice", 0, "ALICE", true, "alice", 0},
        {"another user", "alice", 0, "bob", false, "alice", 0},
        {"any user for the placeholder", "@", 0, "bob", true, "bob", 1},
        {"any user as an authenticated viewer", "alice", 1, "bob", true, "bob", 0},
        {"the viewer's own user in other letters", "alice", 1, "Alice", true, "alice", 0},
        {"empty", "@", 0, "", false, "@", 0},
        {"a leading dash", "@", 0, "-bob", false, "@", 0},
        {"a leading dash as a viewer", "alice", 1, "-x", false, "alice", 0},
        {"a control byte", "@", 0,
         "bo\x01"
         "b",
         false, "@", 0},
        {"a line end", "@", 0, "bob\n", false, "@", 0},
        {"a delete byte", "@", 0,
         "bo\x7f"
         "b",
         false, "@", 0},
        {"a dash inside", "@", 0, "b-ob", true, "b-ob", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BrowserRequest b("GET /@u=carol@/x HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        b.api.SetUser(c.configured);
        ASSERT_TRUE(b.Build());
        StrBuf user;
        user.Set(c.user.data(), (int)c.user.size());
        EXPECT_EQ(q9wAccess::TakeUser(&b.Get(), user, c.authViewer), c.taken);
        EXPECT_EQ(std::string(b.api.GetUser().Text()), c.userAfter);
        EXPECT_EQ(b->userFromBrowser, c.fromBrowser);
        // Once a user is taken, the state's "u" names no other user than
        // the one served; a refused one leaves it to the login page.
        EXPECT_EQ(Str(b->state.GetVar("u")), c.taken ? "(none)" : "carol");
    }
}

} // namespace
