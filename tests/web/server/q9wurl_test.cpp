#include "web/server/q9wurl.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/strdict.h"
#include "sys/charset/charsetapi.h"
#include "tests/lib/dictpairs.h"
#include "web/server/q9wstrbuf.h"

namespace {

using Pairs = DictPairs;

struct Parsed {
    Pairs state, query;
};

Parsed ParseOf(const std::string &url, int keepEscapes = 0)
{
    StrBufDict state, query;
    state.SetVar("stale", "x"); // both are cleared first
    query.SetVar("stale", "x");
    q9wURL::Parse(StrRef(url.c_str(), (int)url.size()), &state, &query, keepEscapes);
    return {PairsOf(state), PairsOf(query)};
}

TEST(q9wURL, ParseTable)
{
    struct {
        const char *url;
        Pairs state, query;
    } table[] = {
        {"/@md=d&cd=//depot/a/@//depot/a/b.c?ac=18&sr=3",
         {{"md", "d"}, {"cd", "//depot/a/"}},
         {{"path", "/depot/a/b.c"}, {"ac", "18"}, {"sr", "3"}}},
        {"/%40md=d%40/x", {{"md", "d"}}, {{"path", "x"}}},
        {"/@md=d@/x", {{"md", "d"}}, {{"path", "x"}}},
        {"/@cd=//d/x%40y@/z", {{"cd", "//d/x@y"}}, {{"path", "z"}}},
        // A "%40" is data whenever a literal "@" closes the block.
        {"/@u=a%40b&md=d@/z", {{"u", "a@b"}, {"md", "d"}}, {{"path", "z"}}},
        {"/", {}, {}},
        {"/?ac=5", {}, {{"path", ""}, {"ac", "5"}}},
        {"x/y", {}, {}},
        {"", {}, {}},
        {"/@md=d", {{"md", "d"}}, {}},
        {"/@cd=//d/?ac=97", {}, {{"path", ""}, {"ac", "97"}}},
        {"/@cd=//d/?ac=971", {{"cd", "//d/?ac=971"}}, {}},
        {"/x?a=1&a=2&jsf=x&jsf=y",
         {},
         {{"path", "x"}, {"a", "1"}, {"a", "2"}, {"jsf0", "x"}, {"jsf1", "y"}}},
        {"/x?v=%0Dab%0d", {}, {{"path", "x"}, {"v", "ab"}}},
        {"/x?v=%4", {}, {{"path", "x"}, {"v", "%4"}}},
        {"/a&b=c", {}, {{"path", "a&b=c"}}},
        {"/x?flag&y=", {}, {{"path", "x"}, {"flag", ""}, {"y", ""}}},
        {"/x?a=b=c", {}, {{"path", "x"}, {"a", "b=c"}}},
        {"/@md=d&pgc@//d/f", {{"md", "d"}, {"pgc", ""}}, {{"path", "/d/f"}}},
        {"/@md=w@//home/u/f", {{"md", "w"}}, {{"path", "/home/u/f"}}},
        {"/@md=w@/home/u/f", {{"md", "w"}}, {{"path", "home/u/f"}}},
        // Paths that do not begin with "/" lose one slash.
        {"/a\\/b", {}, {{"path", "a\\b"}}},
        {"/a//b//c", {}, {{"path", "a/b//c"}}},
        // "mu" stores the current path as the state's file.
        {"/@cdf=//d/old@//d/new?mu=1",
         {{"cdf", "//d/old"}, {"cdf", "/d/new"}},
         {{"path", "/d/new"}, {"mu", "1"}}},
        {"/x?mu=", {}, {{"path", "x"}, {"mu", ""}}},
        // Escapes in names stay; values are decoded.
        {"/x?a%41=b%41", {}, {{"path", "x"}, {"a%41", "bA"}}},
        {"/x%20y?q=a+b", {}, {{"path", "x y"}, {"q", "a+b"}}},
        // Malformed escapes stay literal; %00 never becomes a NUL.
        {"/x?v=%zz&w=%00&u=% 1", {}, {{"path", "x"}, {"v", "%zz"}, {"w", "%00"}, {"u", "% 1"}}},
        {"/a%00b", {}, {{"path", "a%00b"}}},
        // Stray separators add no nameless state argument.
        {"/@&md=d&@/x", {{"md", "d"}}, {{"path", "x"}}},
        {"/@@/x", {}, {{"path", "x"}}},
        // A value that holds an address, the block closed by "%40".
        {"/@cd=//d/q9%20s%20/&rc=s@/q9%20a?ac=160",
         {{"cd", "//d/q9 s /"}, {"rc", "s"}},
         {{"path", "q9 a"}, {"ac", "160"}}},
        {"/%40cd=//d/q9%20s/%40//d/f", {{"cd", "//d/q9 s/"}}, {{"path", "/d/f"}}},
    };
    for (auto &row : table) {
        Parsed p = ParseOf(row.url);
        EXPECT_EQ(p.state, row.state) << row.url;
        EXPECT_EQ(p.query, row.query) << row.url;
        // Where the object path begins, as Parse reads it: the rest read
        // alone gives the same object path and query.
        const char *object = q9wURL::ObjectPathStart(row.url);
        if (object) {
            EXPECT_EQ(ParseOf("/" + std::string(object)).query, row.query) << row.url;
        } else {
            EXPECT_TRUE(row.query.empty()) << row.url;
        }
    }
    // The URL ends at a NUL.
    Parsed cut = ParseOf(std::string("/x?a=1\0&b=2", 11));
    EXPECT_EQ(cut.query, (Pairs{{"path", "x"}, {"a", "1"}}));
}

TEST(q9wURL, ParseKeepingEscapes)
{
    Parsed p = ParseOf("/@cd=//d/a%20b%26c@//d/x%41?v=%41%zz", 1);
    // State values always come back from their state-block form.
    EXPECT_EQ(p.state, (Pairs{{"cd", "//d/a%20b&c"}}));
    EXPECT_EQ(p.query, (Pairs{{"path", "/d/x%41"}, {"v", "%41%zz"}}));
}

TEST(q9wURL, NormalizePath)
{
    struct {
        const char *in;
        int ac, mode;
        const char *out;
    } table[] = {
        {"", 0, 1, "//"},
        {"/x", 0, 1, "//x"},
        {"///x", 0, 1, "//x"},
        {"x", 0, 1, "//x"},
        {"//x", 83, 1, "//x/"},
        {"//x/", 83, 1, "//x/"},
        {"//x/", 22, 1, "//x"},
        {"//x//", 22, 1, "//x/"},
        {"//", 22, 1, "//"},
        {"/", 22, 1, "//"},
        {"///", 22, 0, "//"},
        {"/home/u", 0, 2, "/home/u"},
        {"/home/u", 83, 2, "/home/u/"},
        {"/home/u/", 22, 2, "/home/u"},
        {"", 22, 2, "//"},
        {"/x", 0, 0, "//x"},
        {"//x", 5, 1, "//x"},
    };
    for (auto &row : table) {
        StrBuf path(row.in);
        q9wURL::NormalizePath(path, row.ac, row.mode);
        EXPECT_STREQ(path.Text(), row.out) << row.in << " ac " << row.ac << " mode " << row.mode;
    }
}

std::string Leaf(const char *path, int twoSlash, int ac)
{
    return q9wURL::LeafStart(path, twoSlash, ac);
}

TEST(q9wURL, LeafStartTwoSlash)
{
    struct {
        const char *path;
        int ac;
        const char *leaf;
    } table[] = {
        {"//depot/a/b.c@label", 22, "b.c@label"},
        {"//depot/a/", 83, ""},
        {"//depot/a/b.c", 22, "b.c"},
        {"//depot/a/b.c#3", 22, "b.c#3"},
        {"//depot/a@x/b", 22, "a@x/b"},
        {"@label", 22, "label"},
        {"x@label", 22, "@label"},
        {"noslash", 22, "noslash"},
        {"", 22, ""},
        // Spec objects: all but the first character.
        {"//myclient", 15, "/myclient"},
        {"", 15, ""},
        // Help and icon actions use the path rule.
        {"/help/page", 21, "page"},
    };
    for (auto &row : table)
        EXPECT_EQ(Leaf(row.path, 1, row.ac), row.leaf) << row.path;
}

TEST(q9wURL, LeafStartByCharacter)
{
    // Under Shift-JIS the byte after the lead byte 0x83 belongs to its
    // character, so a "/" there does not start the leaf.
    const char *path = "//d/a\x83/";
    EXPECT_EQ(Leaf(path, 1, 22), "");
    int saved = GlobalCharSet::globCharSet;
    GlobalCharSet::globCharSet = CharSetApi::SHIFTJIS;
    EXPECT_EQ(Leaf(path, 1, 22), "a\x83/");
    GlobalCharSet::globCharSet = saved;
}

class LocalLeaf : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/q9wurl-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/file.txt";
        FILE *f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    void TearDown() override
    {
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, file;
};

TEST_F(LocalLeaf, ByWhatTheFileIs)
{
    EXPECT_EQ(Leaf(dir.c_str(), 0, 83), "") << "a directory has its leaf at the end";
    EXPECT_EQ(Leaf(file.c_str(), 0, 22), "file.txt");
    std::string missing = dir + "/gone.txt";
    EXPECT_EQ(Leaf(missing.c_str(), 0, 22), "gone.txt");
    EXPECT_EQ(Leaf("//", 0, 83), "");
    EXPECT_EQ(Leaf(dir.c_str(), 0, 21), dir.substr(dir.rfind('/') + 1))
        << "help pages do not look at the file";
    StrBuf folder;
    q9wURL::FolderPart(folder, file.c_str(), 0, 22);
    EXPECT_EQ(std::string(folder.Text()), dir + "/");
    q9wURL::FolderPart(folder, dir.c_str(), 0, 83);
    EXPECT_EQ(std::string(folder.Text()), dir);
}

TEST(q9wURL, FolderPart)
{
    StrBuf out("old");
    q9wURL::FolderPart(out, "//depot/a/b.c", 1, 22);
    EXPECT_STREQ(out.Text(), "//depot/a/");
    q9wURL::FolderPart(out, "noslash", 1, 22);
    EXPECT_STREQ(out.Text(), "noslash");
}

StrBufDict StateOf(Pairs pairs)
{
    StrBufDict d;
    for (auto &p : pairs)
        d.SetVar(p.first.c_str(), p.second.c_str());
    return d;
}

std::string StatePath(StrBufDict &state, const char *path, const char *name = nullptr,
                      const char *value = nullptr, int update = 0, int random = 0)
{
    StrBuf out;
    StrRef p(path ? path : "");
    q9wURL::MakeStatePath(out, &state, update, path ? &p : nullptr, name, value, random);
    return out.Text();
}

TEST(q9wURL, MakeStatePath)
{
    StrBufDict state = StateOf({{"u", "me"},
                                {"md", "d"},
                                {"zz", "not carried"},
                                {"cd", "//d/a&b"},
                                {"pgc", "y"},
                                {"sho", ""},
                                {"X", "4"}});
    EXPECT_EQ(StatePath(state, "//d/a/f"), "/@md=d&cd=//d/a%26b&u=me&pgc=y&X=4@//d/a/f");
    // The state keeps plain values.
    EXPECT_STREQ(state.GetVar("cd")->Text(), "//d/a&b");
    EXPECT_EQ(StatePath(state, "/home/f"), "/@md=d&cd=//d/a%26b&u=me&pgc=y&X=4@//home/f");
    EXPECT_EQ(StatePath(state, nullptr), "/@md=d&cd=//d/a%26b&u=me&pgc=y&X=4@/");
    EXPECT_EQ(StatePath(state, "//d/x", "path", "//d/y"),
              "/@md=d&cd=//d/a%26b&u=me&pgc=y&X=4@//d/y");
    EXPECT_EQ(StatePath(state, "//d/x", "path", nullptr), "/@md=d&cd=//d/a%26b&u=me&pgc=y&X=4@/");
    // Replaced without update: the state stays.
    EXPECT_EQ(StatePath(state, "", "u", "you"), "/@md=d&cd=//d/a%26b&u=you&pgc=y&X=4@/");
    EXPECT_EQ(StatePath(state, "", "u", ""), "/@md=d&cd=//d/a%26b&u=&pgc=y&X=4@/");
    EXPECT_EQ(StatePath(state, "", "u", nullptr), "/@md=d&cd=//d/a%26b&pgc=y&X=4@/");
    EXPECT_STREQ(state.GetVar("u")->Text(), "me");
    // With update the change is stored, also for a new argument.
    StatePath(state, "", "sr", "@lab&el", 1);
    EXPECT_STREQ(state.GetVar("sr")->Text(), "@lab&el");
    EXPECT_EQ(StatePath(state, ""), "/@md=d&cd=//d/a%26b&u=me&sr=%40lab%26el&pgc=y&X=4@/");
    StatePath(state, "", "u", nullptr, 1);
    EXPECT_EQ(state.GetVar("u"), nullptr);
}

TEST(q9wURL, MakeStatePathTakesTheFirstOfANameTwice)
{
    // A block read from an address may name an argument twice: the first
    // one counts, whether the path replaces one argument or updates it.
    StrBufDict state = StateOf({{"u", "first"}, {"md", "d"}, {"cd", "//a/"}});
    state.SetVar("u", "second");
    state.SetVar("cd", "//b/");
    EXPECT_EQ(StatePath(state, "//d/x"), "/@md=d&cd=//a/&u=first@//d/x");
    EXPECT_EQ(StatePath(state, "//d/x", "md", "c"), "/@md=c&cd=//a/&u=first@//d/x");
    EXPECT_EQ(StatePath(state, "//d/x", "cd", "//c/", 1), "/@md=d&cd=//c/&u=first@//d/x");
    EXPECT_STREQ(state.GetVar("cd")->Text(), "//c/");
}

// Each state argument is found at its place in the order; a name that
// only shares a first letter, a prefix or a longer name with one is not.
TEST(q9wURL, StateIndexFindsOnlyTheWholeName)
{
    for (int i = 0; i < q9wURL::stateCount; ++i)
        EXPECT_EQ(q9wURL::StateIndex(q9wURL::stateOrder[i]), i) << q9wURL::stateOrder[i];
    EXPECT_EQ(q9wURL::stateOrder[q9wURL::StateIndex("thv")], std::string("thv"));
    for (const char *name : {"", "t", "th", "thcc", "cdff", "C", "x", "c ", "pg", "rev", "sho1"})
        EXPECT_EQ(q9wURL::StateIndex(name), -1) << name;
}

TEST(q9wURL, MakeStatePathRandom)
{
    StrBufDict state = StateOf({{"md", "d"}, {"pgc", "y"}, {"c", "old"}, {"sho", "1"}});
    std::string link = StatePath(state, "//d/", nullptr, nullptr, 0, 1);
    // pgc is left out, c is fresh: three base-62 digits after sho.
    ASSERT_EQ(link.size(), std::string("/@md=d&sho=1&c=XXX@//d/").size()) << link;
    EXPECT_EQ(link.substr(0, 15), "/@md=d&sho=1&c=");
    for (char ch : link.substr(15, 3))
        EXPECT_TRUE(isalnum((unsigned char)ch)) << link;
    EXPECT_EQ(link.substr(18), "@//d/");
    EXPECT_EQ(StatePath(state, "//d/"), "/@md=d&pgc=y&sho=1&c=old@//d/");
}

// Links made by the builders come back as the same state, whether parsed
// raw or after path escaping and decoding as a browser sends them.
TEST(q9wURL, StateRoundTrips)
{
    // In the order the builder writes them.
    Pairs state = {
        {"md", "d"},           {"cd", "//depot/a&b=c/"}, {"cdf", "//depot/a&b=c/x@y.txt"},
        {"cl", "ws@host"},     {"u", "a=b&c"},           {"sr", "@label"},
        {"rev1", "%2526 %41"}, {"pat", "50% off?#x"},    {"thc", " a b  c"},
        {"M", "\xE9"},         {"X", "caf\xC3\xA9"},     {"sho", "line\r\nend"},
    };
    StrBufDict dict = StateOf(state);
    std::string raw = StatePath(dict, "//depot/a&b=c/x@y.txt");
    Parsed fromRaw = ParseOf(raw, 1);
    EXPECT_EQ(fromRaw.state, state) << raw;
    for (int keepHigh : {0, 1}) {
        q9wStrBuf link;
        link.UrlEncodePath(StrRef(raw.c_str()), keepHigh);
        Parsed fromLink = ParseOf(link.Text(), 0);
        EXPECT_EQ(fromLink.state, state) << link.Text();
        ASSERT_FALSE(fromLink.query.empty()) << link.Text();
        EXPECT_EQ(fromLink.query[0],
                  (std::pair<std::string, std::string>("path", "/depot/a&b=c/x@y.txt")));
    }
    // A link built again from a parsed link is the same link.
    StrBufDict again = StateOf(fromRaw.state);
    EXPECT_EQ(StatePath(again, "//depot/a&b=c/x@y.txt"), raw);
}

// Object paths holding the characters that end a path ("?", "#") or
// start an escape ("%"), written by every builder that takes an object,
// are read back whole, with no query argument made of them.
TEST(q9wURL, ObjectPathsReadBackWhole)
{
    const char *paths[] = {
        "/ws/a?mu=1", "/ws/b#2",   "/ws/c d",     "/ws/50%",        "/ws/%3F%23%25",
        "/ws/?ac=97", "/ws/x@y#z", "/ws/%40@ac=", "/ws/cafÃ©?", "/ws/end?",
    };
    StrBufDict state = StateOf({{"md", "w"}, {"cd", "/ws/"}});
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        Pairs want = {{"path", path}};
        // A state path, raw and as a link.
        std::string raw = StatePath(state, path);
        EXPECT_EQ(ParseOf(raw, 1).query, want) << raw;
        q9wStrBuf link;
        link.AppendUrlEncodedPath(StrBuf(raw.c_str()), 0);
        EXPECT_EQ(ParseOf(link.Text(), 0).query, want) << link.Text();
        // The state path given as the "path" replacement.
        StrBuf replaced;
        q9wURL::MakeStatePath(replaced, &state, 0, nullptr, "path", path, 0);
        EXPECT_EQ(ParseOf(replaced.Text(), 1).query, want) << replaced.Text();
        // A plain object (below the site's root) and a state path as the
        // object of an action link.
        Pairs withAction = want;
        withAction.push_back({"ac", "22"});
        StrBuf out;
        q9wURL::MakeURL(out, path, 22, nullptr, 0);
        EXPECT_EQ(ParseOf(std::string("/") + out.Text(), 0).query, withAction) << out.Text();
        q9wURL::MakeURL(out, raw.c_str(), 22, nullptr, 0);
        EXPECT_EQ(ParseOf(out.Text(), 0).query, withAction) << out.Text();
    }
}

// An absolute address becomes a link with its scheme and host as they
// stand (an IPv6 host keeps its brackets) and the rest path-escaped.
TEST(q9wURL, AppendLinkKeepsSchemeAndHost)
{
    const struct {
        const char *url, *link;
    } cases[] = {
        {"http://[::1]:8080/@md=d&pat=%25@//d/a b%253F",
         "http://[::1]:8080/@md=d&pat=%2525@//d/a%20b%25253F"},
        {"https://h/@md=d@//d/[x]", "https://h/@md=d@//d/%5Bx%5D"},
        {"/@md=d@//d/50%", "/@md=d@//d/50%25"},
        {"http://h", "http://h"},
    };
    for (const auto &c : cases) {
        StrBuf out("x");
        q9wURL::AppendLink(out, StrRef(c.url), 0);
        EXPECT_EQ(std::string(out.Text()), std::string("x") + c.link) << c.url;
    }
}

TEST(q9wURL, MakeBaseURL)
{
    StrBufDict state = StateOf({{"cd", "//d/a&b/"},
                                {"md", "d"},
                                {"pgc", "y"},
                                {"D", "1"},
                                {"X", "4"},
                                {"u", ""},
                                {"cdf", "//d/a&b/f"},
                                {"sr", "@x"}});
    StrBuf base("junk"), leaf("junk");
    q9wURL::MakeBaseURL(base, leaf, "host:8080", "//d/a&b/f.c", &state, 1, 0, 22, 0);
    EXPECT_STREQ(base.Text(),
                 "http://host:8080/@md=d&cd=//d/a%26b/&cdf=//d/a%26b/f&u=&sr=%40x&X=4@//d/a&b/");
    EXPECT_STREQ(leaf.Text(), "f.c");
    q9wURL::MakeBaseURL(base, leaf, "h", "//d/a/", &state, 1, 0, 83, 1);
    EXPECT_STREQ(base.Text(),
                 "https://h/@md=d&cd=//d/a%26b/&cdf=//d/a%26b/f&u=&sr=%40x&X=4@//d/a/");
    EXPECT_STREQ(leaf.Text(), "");
    StrBufDict local = StateOf({{"md", "w"}, {"cd", "/home/u/"}});
    q9wURL::MakeBaseURL(base, leaf, "h", "/nonexistent-q9w/dir/f", &local, 0, 1, 22, 0);
    std::string b = base.Text();
    EXPECT_EQ(b.substr(0, 29), "http://h/@md=w&cd=/home/u/&c=") << b;
    EXPECT_EQ(b.substr(32), "@//nonexistent-q9w/dir/") << b;
    EXPECT_STREQ(leaf.Text(), "f");
}

StrBufDict ArgsOf(Pairs pairs) { return StateOf(pairs); }

TEST(q9wURL, MakeURL)
{
    StrBuf out("junk");
    StrBufDict args = ArgsOf({{"zz", "no"},
                              {"sr", "#head"},
                              {"fl", "-a"},
                              {"ft", "a&b c"},
                              {"u", ""},
                              {"pw", "secret"},
                              {"fil1", "//d/a b"}});
    // The object's "#" and "%" are escaped as an object path (and then
    // as a link), so that they read back as part of the object.
    q9wURL::MakeURL(out, "//depot/a b#1.c", 22, &args, 0);
    EXPECT_STREQ(out.Text(),
                 "//depot/a%20b%25231.c?ac=22&fl=-a&sr=%23head&fil1=%2F%2Fd%2Fa%20b&ft=a%20b%20c&u=&pw");
    q9wURL::MakeURL(out, "//d/50%", 98, &args, 0);
    EXPECT_STREQ(out.Text(), "//d/50%2525");
    q9wURL::MakeURL(out, "//d/x", 5, nullptr, 0);
    EXPECT_STREQ(out.Text(), "//d/x?ac=5");
    q9wURL::MakeURL(out, nullptr, 5, nullptr, 0);
    EXPECT_STREQ(out.Text(), "?ac=5");
    // A value cannot add an argument or end the query.
    StrBufDict hostile = ArgsOf({{"arg", "1&ac=99#x"}});
    q9wURL::MakeURL(out, "//d/\xC3\xA9", 12, &hostile, 1);
    EXPECT_STREQ(out.Text(), "//d/\xC3\xA9?ac=12&arg=1%26ac%3D99%23x");
    Parsed p = ParseOf(std::string("/") + out.Text());
    EXPECT_EQ(p.query, (Pairs{{"path", "//d/\xC3\xA9"}, {"ac", "12"}, {"arg", "1&ac=99#x"}}));
}

// An object's link is its path value path-escaped, whatever its length
// and wherever its escaped bytes and blanks stand; a raw state path is
// path-escaped as it stands; an object inside the text written to is
// read before the text grows.
TEST(q9wURL, ObjectLinkOfLongObjects)
{
    std::string every;
    for (int c = 1; c < 256; ++c)
        every += (char)c;
    const std::string objects[] = {
        "//d/a",
        " //d/starts with a blank",
        "//d/" + std::string(17, 'x') + " %#?" + std::string(40, 'y') + "% #?" + " ",
        std::string(20, 'z') + " " + std::string(20, 'z') + "  ",
        "//d/" + every + every,
        "/@md=d&pat=%25@//d/" + std::string(70, 'q') + " [x]%",
    };
    for (const std::string &object : objects) {
        for (int keepHigh = 0; keepHigh < 2; ++keepHigh) {
            q9wStrBuf value, want;
            if (q9wURL::IsStatePath(object.c_str()))
                value.Set(object.c_str());
            else
                value.PathValue(StrRef(object.c_str()));
            want.UrlEncodePath(value, keepHigh);
            StrBuf out("x");
            q9wURL::AppendObjectLink(out, object.c_str(), keepHigh);
            EXPECT_EQ(std::string(out.Text()), "x" + std::string(want.Text()))
                << object << " " << keepHigh;
        }
    }
    StrBuf out;
    q9wURL::AppendObjectLink(out, " a%b#c?d", 0);
    EXPECT_STREQ(out.Text(), "%20a%2525b%2523c%253Fd");
    // The object as the text's own bytes, which move when it grows.
    StrBuf self(("//d/" + std::string(200, 'w') + "%").c_str());
    std::string before = self.Text();
    q9wURL::AppendObjectLink(self, self.Text(), 0);
    EXPECT_EQ(std::string(self.Text()), before + before.substr(0, before.size() - 1) + "%2525");
}

TEST(q9wURL, MakeActionURL)
{
    StrBufDict args = ArgsOf({{"sr", "@a b&c"},
                              {"uch", "1"},
                              {"rev1", "3"},
                              {"arg", "7"},
                              {"jsf0", "x&y"},
                              {"jsf1", "z"},
                              {"jsf3", "skipped"},
                              {"ft", "a&b"},
                              {"mx", "50"},
                              {"pw", ""},
                              {"err", "2"},
                              {"bv", "v"}});
    struct {
        int ac;
        const char *object;
        const char *out;
    } table[] = {
        {30, "//d/x", "?ac=30&sr=%40a%20b%26c"},
        {98, "//d/a b", "//d/a%20b"},
        {31, "//d/x", "//d/x?ac=31&uch=1&sr=%40a%20b%26c"},
        {12, "o", "o?ac=12&arg=7&uch=1"},
        {22, "//d/f", "//d/f?ac=22&rev1=3&sr=%40a%20b%26c"},
        {107, "j", "j?ac=107&mx=50&sr=%40a%20b%26c&jsf=x%26y&jsf=z&ft=a%26b"},
        {79, nullptr, "?ac=79&pw"},
        {182, nullptr, "?ac=182&err=2"},
        {124, "b", "b?ac=124&bv=v"},
        {5, "//d/x", "//d/x?ac=5"},
    };
    for (auto &row : table) {
        StrBuf out;
        q9wURL::MakeActionURL(out, row.object, row.ac, &args, 0);
        EXPECT_STREQ(out.Text(), row.out) << row.ac;
    }
}

TEST(q9wURL, IconTagAndSmallHelpers)
{
    StrBuf out("junk");
    q9wURL::IconTag(out, "/fileIcon", 17, 21, "A \"file\"", 1, "top", "i1");
    EXPECT_STREQ(out.Text(), "<img src=\"/fileIcon?ac=20\" height=\"17\" width=\"21\" border=\"0\" "
                             "alt=\"A &quot;file&quot;\" title=\"A &quot;file&quot;\" "
                             "align=\"top\" id=\"i1\">");
    q9wURL::IconTag(out, "/x", 1, 2, nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(out.Text(), "<img src=\"/x?ac=20\" height=\"1\" width=\"2\" alt=\"\" title=\"\">");

    char sep = 0;
    EXPECT_STREQ(q9wURL::Separator(&sep), "/");
    EXPECT_EQ(sep, '/');
    EXPECT_STREQ(q9wURL::Separator(nullptr), "/");

    struct {
        const char *url, *path;
    } table[] = {
        {"http://host:8080/@md=d@//d/?ac=83", "/@md=d@//d/?ac=83"},
        {"/already", "/already"},
        {"", ""},
        {"http://host", ""},
        {"https://h/", "/"},
        {"weird", ""},
    };
    for (auto &row : table)
        EXPECT_STREQ(q9wURL::SkipSchemeHost(row.url), row.path) << row.url;
}

} // namespace
