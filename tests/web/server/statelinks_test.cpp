// State links written straight from the state read once (q9wStateLinks)
// are the text of the chain of links they stand for: StateURL for each
// change but the last, each read back from the link before, and
// StateLink or StateURL for the last; over states holding every kind of
// value (escapes, "@", "&", "=", "%", quotes, markup, empty values,
// duplicates, unknown names, "pgc") and changes to empty values, removals,
// the path and the cache token's neighbours.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/lib/browserrequest.h"
#include "web/server/q9wrequest.h"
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

} // namespace
