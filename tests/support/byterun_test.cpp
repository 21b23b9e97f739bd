#include "support/byterun.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string S(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

constexpr FixedRun<16> kOpen = FixedRun<16>::Of("<td>");
constexpr FixedRun<16> kClose = FixedRun<16>::Of("</td>\n");
constexpr FixedRun<32> kBoth = FixedRun<32>::Joined(kOpen, kClose);

} // namespace

// Every kind of run, alone and mixed, lands at its place: the length
// counted is the length written, each Put returns the end of its bytes,
// and a run's NUL or the bytes after a counted length are never taken.
TEST(ByteRun, RunsOfEveryKindLandInOrder)
{
    StrBuf field("a&b");
    const char text[] = "digits 12345";
    ByteRun part(text + 7, 3); // "123"
    EXPECT_EQ(ByteRun::Length("<b>"), 3);
    EXPECT_EQ(ByteRun::Length(field), 3);
    EXPECT_EQ(ByteRun::Length(part), 3);
    EXPECT_EQ(ByteRun::Length(kClose), 6);
    EXPECT_EQ(ByteRun::Length("<b>", field, part, "", kOpen), 13);

    struct Case {
        const char *what;
        std::string expected;
        char *(*put)(char *p, const StrBuf &field, const ByteRun &part);
    } cases[] = {
        {"literal", "<b>",
         [](char *p, const StrBuf &, const ByteRun &) { return ByteRun::Put(p, "<b>"); }},
        {"empty literal", "",
         [](char *p, const StrBuf &, const ByteRun &) { return ByteRun::Put(p, ""); }},
        {"StrPtr", "a&b",
         [](char *p, const StrBuf &f, const ByteRun &) { return ByteRun::Put(p, f); }},
        {"pointer and length", "123",
         [](char *p, const StrBuf &, const ByteRun &r) {
             return ByteRun::Put(p, r.text, r.length);
         }},
        {"ByteRun", "123",
         [](char *p, const StrBuf &, const ByteRun &r) { return ByteRun::Put(p, r); }},
        {"short", "123",
         [](char *p, const StrBuf &, const ByteRun &r) {
             return ByteRun::PutShort(p, r.text, r.length);
         }},
        {"fixed", "</td>\n",
         [](char *p, const StrBuf &, const ByteRun &) { return ByteRun::Put(p, kClose); }},
        {"mixed", "<b>a&b</b>123<td>",
         [](char *p, const StrBuf &f, const ByteRun &r) {
             return ByteRun::PutRuns(p, "<b>", f, "</b>", r, kOpen);
         }},
    };
    for (const Case &c : cases) {
        char room[64];
        memset(room, '#', sizeof room);
        char *end = c.put(room, field, part);
        EXPECT_EQ(std::string(room, end - room), c.expected) << c.what;
    }
}

// A fixed run is copied as its whole room, the room past its text
// written but not counted, so the next run goes where the text ends.
TEST(ByteRun, FixedRunsCopyTheirRoomAndCountTheirText)
{
    char room[64];
    memset(room, '#', sizeof room);
    char *end = ByteRun::Put(room, kOpen);
    ASSERT_EQ(end, room + 4);
    EXPECT_EQ(std::string(room, 16), std::string("<td>") + std::string(12, '\0'));
    EXPECT_EQ(room[16], '#');
    end = ByteRun::Put(end, kClose);
    EXPECT_EQ(std::string(room, end - room), "<td></td>\n");

    EXPECT_EQ(std::string(kBoth.text, kBoth.length), "<td></td>\n");
    constexpr FixedRun<8> empty = FixedRun<8>::Of("");
    EXPECT_EQ(empty.length, 0);
    constexpr FixedRun<8> full = FixedRun<8>::Of("12345678");
    EXPECT_EQ(std::string(full.text, full.length), "12345678");
}

// Appending takes the room once and keeps the buffer a terminated text;
// nothing to append leaves it as it was.
TEST(ByteRun, AppendKeepsTheBufferATerminatedText)
{
    StrBuf out("x");
    StrBuf name("n\xe9");
    ByteRun::Append(out, "<a>", name, ByteRun("0123", 2), kClose, "</a>");
    const std::string expected = std::string("x<a>n\xe9") + "01</td>\n</a>";
    EXPECT_EQ(S(out), expected);
    EXPECT_EQ(out.Text()[out.Length()], '\0');
    ByteRun::Append(out, "", StrBuf(), ByteRun("z", 0));
    EXPECT_EQ(S(out), expected);
    // A run longer than the buffer's room grows it.
    std::string big(100000, 'q');
    StrBuf grown;
    ByteRun::Append(grown, ByteRun(big.c_str(), (int)big.size()), "!");
    EXPECT_EQ(S(grown), big + "!");
}
