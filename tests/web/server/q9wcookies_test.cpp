#include "web/server/q9wcookies.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "web/server/codecs.h"

namespace {

const int64_t kNow = 1700000000;

TEST(Cookies, FindTable)
{
    struct Case {
        const char *header;
        const char *name;
        bool found;
        const char *value;
    } cases[] = {
        {"Q9W8080=abc", "Q9W8080", true, "abc"},
        {"a=1; Q9W8080=abc; b=2", "Q9W8080", true, "abc"},
        {"a=1;Q9W8080 = abc ;b=2", "Q9W8080", true, "abc"},
        {"XQ9W8080=abc", "Q9W8080", false, ""},
        {"Q9W80801=abc", "Q9W8080", false, ""},
        {"Q9W8080", "Q9W8080", false, ""},
        {"Q9W8080=", "Q9W8080", true, ""},
        {"a=Q9W8080=x", "Q9W8080", false, ""},
        {"Q9W8080=first; Q9W8080=second", "Q9W8080", true, "first"},
        {"", "Q9W", false, ""},
    };
    for (const Case &c : cases) {
        StrBuf value("stale");
        EXPECT_EQ(q9wCookies::Find(StrRef(c.header), c.name, value), c.found) << c.header;
        EXPECT_EQ(std::string(value.Text()), c.value) << c.header;
    }
}

class LoginCookie : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Error e;
        ASSERT_TRUE(q9wLoginCookie::MakeKey(&e));
    }
    void TearDown() override { q9wLoginCookie::DropKey(); }

    std::string Sealed(const char *port = "8080", const char *user = "alice",
                       const char *secret = "s3cret", int64_t expiry = kNow + 600)
    {
        StrBuf value;
        EXPECT_TRUE(q9wLoginCookie::Seal(StrRef(port), StrRef(user), StrRef(secret), expiry,
                                         value));
        return value.Text();
    }

    // Opens the value for port 8080 at kNow; the user and secret when it
    // opens, else "-".
    static std::string Opened(const std::string &value, const char *port = "8080",
                              int64_t now = kNow)
    {
        StrBuf user("x"), secret("y");
        if (!q9wLoginCookie::Open(StrRef(port), StrRef(value.c_str()), now, user, secret)) {
            EXPECT_EQ(user.Length() + secret.Length(), 0);
            return "-";
        }
        return std::string(user.Text()) + ":" + secret.Text();
    }
};

TEST_F(LoginCookie, RoundTrips)
{
    EXPECT_EQ(Opened(Sealed()), "alice:s3cret");
    EXPECT_EQ(Opened(Sealed("8080", "bob", "")), "bob:");
    std::string colon = Sealed("8080", "a:b", "p:q;r");
    EXPECT_EQ(Opened(colon), "a:b:p:q;r");
}

TEST_F(LoginCookie, HoldsNoRecoverableSecret)
{
    std::string value = Sealed("8080", "alice", "s3cret");
    // The value is plain base64 and shows neither the user nor the secret,
    // not even once decoded.
    EXPECT_EQ(value.find("s3cret"), std::string::npos);
    EXPECT_EQ(value.find("alice"), std::string::npos);
    char raw[512] = {};
    int n = Base64DecodeStrict(value.c_str(), raw, sizeof raw);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(raw, n).find("s3cret"), std::string::npos);
    // Two seals of the same text differ (a fresh nonce each time).
    EXPECT_NE(Sealed(), Sealed());
}

TEST_F(LoginCookie, RefusedWhenAlteredCutExpiredOrForeign)
{
    std::string good = Sealed();
    ASSERT_EQ(Opened(good), "alice:s3cret");

    // Every single changed character is refused.
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < good.size() && good[i] != '='; ++i) {
        std::string bad = good;
        const char *at = strchr(alphabet, bad[i]);
        bad[i] = alphabet[(at - alphabet + 1) % 64];
        EXPECT_EQ(Opened(bad), "-") << "changed at " << i;
    }
    // Cut short by a group, or down to nothing.
    EXPECT_EQ(Opened(good.substr(0, good.size() - 4)), "-");
    EXPECT_EQ(Opened(""), "-");
    EXPECT_EQ(Opened("not base64 at all!"), "-");
    // Expired: at its expiry it no longer opens.
    EXPECT_EQ(Opened(good, "8080", kNow + 599), "alice:s3cret");
    EXPECT_EQ(Opened(good, "8080", kNow + 600), "-");
    // Sealed for another web port.
    EXPECT_EQ(Opened(good, "8081"), "-");
    // Too long to be looked at.
    EXPECT_EQ(Opened(good + std::string(q9wLoginCookie::kMaxValue, 'A')), "-");
    // Made by another start of the program (a new key).
    Error e;
    ASSERT_TRUE(q9wLoginCookie::MakeKey(&e));
    EXPECT_EQ(Opened(good), "-");
    EXPECT_EQ(Opened(Sealed()), "alice:s3cret");
}

TEST_F(LoginCookie, NothingWithoutAKeyOrWithOversizedFields)
{
    std::string good = Sealed();
    q9wLoginCookie::DropKey();
    StrBuf value("stale");
    EXPECT_FALSE(q9wLoginCookie::Seal(StrRef("8080"), StrRef("a"), StrRef("b"), kNow + 1, value));
    EXPECT_EQ(value.Length(), 0);
    EXPECT_EQ(Opened(good), "-");

    Error e;
    ASSERT_TRUE(q9wLoginCookie::MakeKey(&e));
    std::string huge(q9wLoginCookie::kMaxField + 1, 'x');
    EXPECT_FALSE(
        q9wLoginCookie::Seal(StrRef("8080"), StrRef(huge.c_str()), StrRef(""), kNow + 1, value));
    std::string largest(q9wLoginCookie::kMaxField, 'x');
    EXPECT_TRUE(q9wLoginCookie::Seal(StrRef("8080"), StrRef("u"), StrRef(largest.c_str()),
                                     kNow + 1, value));
    EXPECT_EQ(Opened(value.Text()), "u:" + largest);
}

TEST_F(LoginCookie, ExpiryBeyondThirtyTwoBits)
{
    int64_t late = (int64_t)1 << 40;
    std::string value = Sealed("8080", "alice", "pw", late);
    EXPECT_EQ(Opened(value, "8080", late - 1), "alice:pw");
    EXPECT_EQ(Opened(value, "8080", late), "-");
}

} // namespace
