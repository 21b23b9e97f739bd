// State links written straight from the state read once (q9wStateLinks)
// are the text of the chain of links they stand for: StateURL for each
// change but the last, each read back from the link before, and
// StateLink or StateURL for the last; over states holding every kind of
// value (escapes, "@", "&", "=", "%", quotes, markup, empty values,
// duplicates, unknown names, "pgc") and changes to empty values, removals,
// the path and the cache token's neighbours.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The chain of links for the changes, as the pages built them.
std::string Chain(q9wRequest &r, const std::vector<q9wStateChange> &changes, int link)
{
    StrBuf from, out;
    for (size_t i = 0; i < changes.size(); ++i) {
        const char *before = i ? from.Text() : nullptr;
        if (i + 1 < changes.size() || !link)
            r.StateURL(out, before, changes[i].name, changes[i].value);
        else
            r.StateLink(out, before, changes[i].name, changes[i].value);
        from.Set(out);
    }
    return out.Text();
}

// text with the cache token's value ("c=" and three characters after "@"
// or "&") taken out.
std::string WithoutToken(std::string text)
{
    for (const char *lead : {"@c=", "&c="})
        for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 3))
            text.erase(at + 3, 3);
    return text;
}

// The same for a link in either form: an address, or an address in a link
// attribute ("&amp;c=").
std::string WithoutTokens(std::string text)
{
    for (const std::string lead : {"@c=", "&c=", "&amp;c="})
        for (size_t at = text.find(lead); at != std::string::npos;
             at = text.find(lead, at + lead.size()))
            text.erase(at + lead.size(), 3);
    return text;
}

TEST(StateLinks, AreTheTextOfTheirChainOfLinks)
{
    const char *urls[] = {
        "/@md=d@//depot/main/src/?ac=83",
        "/@md=d&cd=//depot/main/&cdf=//depot/main/a.c&rt=s&thv=d@//depot/main/a.c?ac=22",
        "/@md=d&pgc=y&X=4t@//depot/main/?ac=83",
        "/@md=d&c=abc&pgc=n&dw=cb&dc=5@//depot/x/?ac=83",
        "/@md=d&dw=c%22%3C&dc=x%26y&thz=%3Cs%3E&X=4%27&pat=a%40b%3Dc%25d@//depot/a%20b/?ac=83",
        "/@md=d&rt=&thv=&zz=1&rt=s@//depot/%3Cb%3E%26'q'/?ac=83",
        "/@md=w&cd=/ws/a%20b/@/ws/a%20b/c.txt?ac=22",
        "/@@//depot/?ac=83",
        "/@md=d@//depot/a.c@rel1?ac=22",
    };
    const std::vector<std::vector<q9wStateChange>> chains = {
        {{"path", "//"}},
        {{"path", nullptr}},
        {{"path", "/"}},
        {{"path", "//depot/odd <&> \"q\" %41 @x/"}},
        {{"rt", "s"}},
        {{"rt", nullptr}},
        {{"rt", ""}},
        {{"rt", "s"}, {"thv", nullptr}},
        {{"rt", nullptr}, {"thv", "d"}},
        {{"thz", "m"}, {"thv", nullptr}, {"rt", "s"}},
        {{"thc", nullptr}, {"thv", nullptr}, {"rt", "s&x=@y"}},
        {{"dw", ""}, {"path", "//depot/main/a.c"}},
        {{"dw", ""}, {"dl", "m"}, {"path", "//depot/main/a.c"}},
        {{"dw", "cb"}, {"dl", nullptr}, {"path", "//depot/main/a.c"}},
        {{"dc", nullptr}, {"dw", "uc"}, {"path", "//depot/main/"}},
        {{"md", "c"}, {"cd", "//"}, {"cdf", nullptr}, {"wr", nullptr}, {"path", "/ws/a b/"}},
        {{"path", "//x/"}, {"rt", "s"}},
        {{"rt", "s"}, {"rt", "t"}},
        {{"rt", "s"}, {"rt", nullptr}, {"thv", "d"}},
        {{"pgc", "y"}, {"X", "8"}},
        {{"zz", "1"}, {"path", "//"}},
    };
    for (const char *url : urls) {
        BrowserRequest b(std::string("GET ") + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        ASSERT_TRUE(b.Build()) << url;
        q9wStateLinks links(&b.Get());
        for (const auto &chain : chains) {
            for (int link : {0, 1}) {
                SCOPED_TRACE(std::string(url) + " " + chain.front().name + "... link " +
                             std::to_string(link));
                StrBuf direct;
                links.Path(direct, chain.data(), (int)chain.size(), link);
                EXPECT_EQ(WithoutToken(direct.Text()), WithoutToken(Chain(b.Get(), chain, link)));
            }
        }
    }
}

// A link read once (q9wLinkState) makes from it what StateLink makes
// from it, also after the link it reads changes.
TEST(StateLinks, ALinkReadOnceMakesWhatStateLinkMakes)
{
    const char *urls[] = {
        "/@md=d&cd=//depot/main/&cdf=//depot/main/a.c&rt=s@//depot/main/a.c?ac=164",
        "/@md=d&pgc=y&pat=x%40y@//depot/main/?ac=164",
        "/@md=w&cd=/ws/a%20b/@/ws/a%20b/c.txt?ac=22",
    };
    const q9wStateChange bases[] = {{"pat", nullptr}, {"md", "d"}, {"cd", "//"}, {"wr", nullptr}};
    const q9wStateChange changes[] = {{"path", "//depot/a.c"},
                                      {"path", "//depot/odd <&> \"q\" %41 @x/"},
                                      {"path", nullptr},
                                      {"rt", "s"},
                                      {nullptr, nullptr}};
    for (const char *url : urls) {
        BrowserRequest b(std::string("GET ") + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        ASSERT_TRUE(b.Build()) << url;
        q9wRequest &r = b.Get();
        q9wLinkState state(&r);
        StrBuf base;
        for (const q9wStateChange &step : bases) {
            StrBuf next;
            r.StateLink(next, base.Length() ? base.Text() : nullptr, step.name, step.value);
            base.Set(next);
            for (const q9wStateChange &change : changes) {
                SCOPED_TRACE(std::string(url) + " from " + base.Text());
                StrBuf once, again;
                state.Link(once, base, change.name, change.value);
                r.StateLink(again, base.Text(), change.name, change.value);
                EXPECT_EQ(WithoutToken(once.Text()), WithoutToken(again.Text()));
            }
        }
    }
}

// A link written from pieces made once is the link written whole, for a
// value of the state block or after the path, in the address and the
// link attribute forms, with and without a cache token, over states with
// escapes and markup; a value that is not plain bytes, or that the link
// does not hold, makes no pieces.
TEST(StateLinks, PiecesWriteTheLinkWrittenWhole)
{
    const char *urls[] = {
        "/@md=d&cd=//depot/main/&cdf=//depot/main/a.c&rt=s@//depot/main/a.c?ac=22",
        "/@md=d&pgc=y&X=4t@//depot/main/?ac=83",
        "/@md=d&dw=c%22%3C&dc=x%26y&thz=%3Cs%3E&X=4%27&pat=a%40b%3Dc%25d@//depot/a%20b/?ac=83",
        "/@md=w&cd=/ws/a%20b/@/ws/a%20b/c.txt?ac=22",
    };
    const char *values[] = {"12", "7", "bc", "x_y-1.2", "1000"};
    StrBufDict args;
    args.SetVar("rev1", "3");
    args.SetVar("rev2", "a&b <c>");
    for (const char *url : urls) {
        BrowserRequest b(std::string("GET ") + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
        ASSERT_TRUE(b.Build()) << url;
        q9wRequest &r = b.Get();
        q9wStateLinks links(&r);
        bool token = r.StateLinkAddsToken() != 0;
        for (bool attribute : {false, true}) {
            q9wStateLinkPieces::Form form =
                attribute ? q9wStateLinkPieces::LinkAttribute : q9wStateLinkPieces::Address;
            // A value of the state block ("dw", before the token) and one
            // after the path (a changelist's number).
            q9wStateLinkPieces state, after;
            StrBuf query;
            q9wURL::AppendQuery(query, 19, &args, r.unicode);
            for (const char *value : values) {
                SCOPED_TRACE(std::string(url) + (attribute ? " attribute " : " address ") + value);
                StrBuf raw, whole, link;
                links.Path(raw, {{"dw", value}, {"path", "//depot/x <&> y.c"}});
                q9wURL::MakeStateURL(whole, raw, 19, &args, r.unicode);
                if (attribute) {
                    StrBuf escaped;
                    AppendHtmlLinkAttribute(escaped, whole);
                    whole.Set(escaped);
                }
                if (state.Made()) {
                    state.Write(link, value);
                    EXPECT_EQ(WithoutTokens(link.Text()), WithoutTokens(whole.Text()));
                    EXPECT_EQ(link.Length(), whole.Length());
                } else {
                    ASSERT_TRUE(state.Make(raw, q9wStateLinkPieces::ValueAt(raw, "dw", value),
                                           (int)strlen(value), token, query, r.unicode, form));
                }

                links.Path(raw, {{"path", ""}});
                int at = raw.Length();
                raw << value;
                q9wURL::MakeURL(whole, raw.Text(), 10, nullptr, r.unicode);
                if (attribute) {
                    StrBuf escaped;
                    AppendHtmlLinkAttribute(escaped, whole);
                    whole.Set(escaped);
                }
                link.Clear();
                if (after.Made()) {
                    after.Write(link, value);
                    EXPECT_EQ(WithoutTokens(link.Text()), WithoutTokens(whole.Text()));
                    EXPECT_EQ(link.Length(), whole.Length());
                } else {
                    StrBuf tail;
                    q9wURL::AppendQuery(tail, 10, nullptr, r.unicode);
                    ASSERT_TRUE(after.Make(raw, at, raw.Length() - at, token, tail, r.unicode,
                                           form));
                }
            }
        }
        // No pieces of a value that is not plain, or not the link's.
        q9wStateLinkPieces none;
        StrBuf raw;
        links.Path(raw, {{"dw", "a b"}, {"path", "//depot/x.c"}});
        EXPECT_EQ(q9wStateLinkPieces::ValueAt(raw, "dw", "a"), -1);
        EXPECT_FALSE(none.Make(raw, q9wStateLinkPieces::ValueAt(raw, "dw", "a b"), 3, token,
                               StrRef(""), r.unicode, q9wStateLinkPieces::Address));
        links.Path(raw, {{"dw", "x&y"}, {"path", "//depot/x.c"}});
        EXPECT_EQ(q9wStateLinkPieces::ValueAt(raw, "dw", "x&y"), -1);
        EXPECT_EQ(q9wStateLinkPieces::ValueAt(raw, "dc", "x"), -1);
        EXPECT_FALSE(none.Made());
    }
    EXPECT_TRUE(q9wStateLinkPieces::Plain("a-Z_0.9"));
    EXPECT_FALSE(q9wStateLinkPieces::Plain(""));
    EXPECT_FALSE(q9wStateLinkPieces::Plain("a%20"));
    EXPECT_FALSE(q9wStateLinkPieces::Plain(nullptr));
}

} // namespace
