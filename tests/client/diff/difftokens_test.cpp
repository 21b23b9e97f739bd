// The tokenisers: what a token is under each kind, and when two tokens
// are equal.
#include "client/diff/difftokens.h"

#include <gtest/gtest.h>
#include <vector>

#include "sys/files/fileos.h"
#include "tests/client/diff/difftest.h"

using namespace difftest;

namespace {

// The tokens of a text under one kind, and their hashes.
struct Tokens {
    std::vector<std::string> text;
    std::vector<unsigned> hash;
};

Tokens Tokenise(const std::string &text, const char *flags)
{
    TempDir dir;
    auto f = FileAt(dir.Write("f", text));
    DiffOptions o;
    o.Init(flags);
    Error e;
    DiffTokens t(f.get(), o, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    Tokens out;
    EXPECT_EQ(t.Offset(t.Count()), (int64_t)text.size()) << "the tokens cover the file";
    for (int i = 0; i < t.Count(); ++i) {
        out.text.push_back(text.substr(t.Offset(i), t.Length(i)));
        out.hash.push_back(t.Hash(i));
    }
    return out;
}

TEST(DiffTokens, WhatATokenIs)
{
    const struct {
        const char *flags;
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", "", {}},
        {"", "a\nb\n", {"a\n", "b\n"}},
        {"", "a\nb", {"a\n", "b"}},
        {"", "a\r\nb\rc\n", {"a\r\n", "b\rc\n"}},
        {"", "\n\n", {"\n", "\n"}},
        {"h", "a  b", {"a ", " ", "b"}},
        {"h", "one two\nthree", {"one ", "two\n", "three"}},
        {"h", "x\xa0y z", {"x\xa0y ", "z"}},
        {"v", "ab12 +-\r\n\n", {"ab12", " ", "+-", "\r\n", "\n"}},
        {"v", "a\r\r\nb\r\rc\n\n", {"a", "\r\r\n", "b", "\r\r", "c", "\n", "\n"}},
        {"v", "\xc3\xa9t\xc3\xa9 \t(x)", {"\xc3\xa9t\xc3\xa9", " \t", "(", "x", ")"}},
        {"l", "a\r\nb\rc\nd", {"a\r\n", "b\r", "c\n", "d"}},
        {"b", "a \r\n\r\r\n", {"a \r\n", "\r", "\r\n"}},
        {"w", "x\r", {"x\r"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tokenise(c.text, c.flags).text, c.tokens) << "-" << c.flags << " " << c.text;
}

// The hash of a token: h = h * 293 + byte over the bytes its kind counts.
TEST(DiffTokens, HashesCountWhatTheKindCounts)
{
    auto h = [](const std::string &bytes) {
        unsigned v = 0;
        for (unsigned char c : bytes)
            v = v * 293 + c;
        return v;
    };
    const struct {
        const char *flags;
        std::string text;
        std::string hashed;
    } cases[] = {
        {"", "a b\r\n", "a b\r\n"},      {"l", "a b\r\n", "a b\n"},
        {"l", "a b\r", "a b\n"},         {"l", "a b", "a b"},
        {"b", " a \t b \t\r\n", " a b"}, {"b", "a  b  ", "a b"},
        {"w", " a \t b \t\r\n", "ab"},   {"w", "\t", ""},
    };
    for (const auto &c : cases) {
        Tokens t = Tokenise(c.text, c.flags);
        ASSERT_EQ(t.hash.size(), 1u) << c.text;
        EXPECT_EQ(t.hash[0], h(c.hashed)) << "-" << c.flags << " " << c.text;
    }
}

// Two one-token files, equal or not under each kind (by hash and by the
// tokeniser's own comparison, which must agree).
TEST(DiffTokens, EqualityByKind)
{
    const struct {
        std::string a, b;
        const char *equalUnder; // the kinds, as option letters, that join them
    } cases[] = {
        {"x\r\n", "x\n", "lbw"},
        {"x\r", "x\n", "lbw"},
        {"x\n", "x\n", "lbwh"},
        {"a b\n", "a   b\r\n", "bw"},
        {"a\tb\n", "a b\n", "bw"},
        {"ab\n", "a b\n", "w"},
        {" ab\n", "ab\n", "w"},
        {"x \n", "x\n", "bw"},
        {"x ", "x", "bw"},
        {"x\t\r\n", "x \n", "bw"},
        // Line ends are not counted at all by these two kinds.
        {"x", "x\n", "bw"},
        {"x\n", "y\n", ""},
        // A byte before the line end is no part of the line end.
        {"xy\n", "x\n", ""},
        {"x \r\n", "x\n", "bw"},
    };
    for (const auto &c : cases) {
        for (const char *flags : {"", "l", "b", "w"}) {
            TempDir dir;
            auto fa = FileAt(dir.Write("a", c.a)), fb = FileAt(dir.Write("b", c.b));
            DiffOptions o;
            o.Init(flags);
            Error e;
            DiffTokens ta(fa.get(), o, &e), tb(fb.get(), o, &e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            ASSERT_EQ(ta.Count(), 1);
            ASSERT_EQ(tb.Count(), 1);
            bool expected = *flags ? strchr(c.equalUnder, *flags) != nullptr : c.a == c.b;
            SCOPED_TRACE("-" + std::string(flags) + " [" + c.a + "] [" + c.b + "]");
            EXPECT_EQ(ta.Equal(0, &tb, 0), expected);
            EXPECT_EQ(tb.Equal(0, &ta, 0), expected);
            EXPECT_EQ(ta.Hash(0) == tb.Hash(0), expected);
        }
    }
}

// The table is sized from the file, grows past what the estimates said
// for a file of many short tokens, and keeps every offset.
TEST(DiffTokens, TableGrowsAsNeeded)
{
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "\n";
    Tokens t = Tokenise(text, "");
    EXPECT_EQ(t.text.size(), 50000u);
    Tokens w = Tokenise(std::string(30000, ' '), "h");
    EXPECT_EQ(w.text.size(), 30000u);
}

TEST(DiffTokens, ReadTextAndWrite)
{
    TempDir dir;
    std::string text = "one\ntwo\nthree";
    auto f = FileAt(dir.Write("f", text));
    DiffOptions o;
    Error e;
    DiffTokens t(f.get(), o, &e);
    ASSERT_EQ(t.Count(), 3);

    t.Reader()->Seek(t.Offset(0));
    char buf[16];
    int position = 0;
    EXPECT_EQ(t.ReadText(&position, 2, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "one\nt");
    EXPECT_EQ(position, 0) << "not there yet";
    EXPECT_EQ(t.ReadText(&position, 2, buf, 16), 3);
    EXPECT_EQ(std::string(buf, 3), "wo\n");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(t.ReadText(&position, 99, buf, 16), 5) << "clamped to the token count";
    EXPECT_EQ(position, 3);

    MemoryStream out;
    EXPECT_EQ(t.Write(out.Stream(), 0, 2), 1);
    EXPECT_EQ(t.Write(out.Stream(), 2, 3), 0) << "the last line has no LF";
    EXPECT_EQ(t.Write(out.Stream(), 1, 1), 1) << "nothing written";
    EXPECT_EQ(out.Text(), text);
}

// A line longer than any piece is written whole, and escaped for HTML
// across the pieces.
TEST(DiffTokens, LongTokensAreWrittenInPieces)
{
    TempDir dir;
    std::string line;
    for (int i = 0; i < 3000; ++i)
        line += "a<";
    auto f = FileAt(dir.Write("f", line + "\n"));
    DiffOptions o;
    Error e;
    DiffTokens t(f.get(), o, &e);
    MemoryStream raw, html;
    t.Write(raw.Stream(), 0, 1);
    t.WriteHtml(html.Stream(), 0, 1);
    EXPECT_EQ(raw.Text(), line + "\n");
    std::string escaped;
    for (int i = 0; i < 3000; ++i)
        escaped += "a&lt;";
    EXPECT_EQ(html.Text(), escaped + "\n");
}

TEST(DiffTokens, FileThatCannotBeOpenedGivesNoTokens)
{
    TempDir dir;
    auto f = FileAt(dir.Path("missing"));
    DiffOptions o;
    Error e;
    DiffTokens t(f.get(), o, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(t.Count(), 0);
}

} // namespace
