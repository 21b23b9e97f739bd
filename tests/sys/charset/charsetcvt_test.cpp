/*
 * Tests the converter base class: the shared UTF-8 tables, creation by id pair, buffer handling,
 * lossy replacement, error codes and line counting. Two small converters defined here pass ASCII
 * and refuse the rest, so a test can choose exactly which failure occurs. Convert moves the source
 * and destination pointers and leaves its verdict in lastError. ConvertOwned, ConvertAlloc and
 * ConvertLossy are built on that contract, and the tests check when they grow the output, put in a
 * question mark or return null. Counters, last error and the owned buffer live in the converter
 * object, so the order of calls on one object matters.
 */
#include "sys/charset/charsetcvt.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "sys/charset/charsetcvtcp.h"
#include "sys/charset/charsetcvtjp.h"
#include "sys/charset/charsetcvtsimple.h"
#include "sys/charset/charsetcvtutf.h"
#include "sys/charset/charstep.h"
#include "tests/sys/charset/dynamictype.h"

namespace {

// Decodes one UTF-8 sequence with the shared tables.
uint32_t Decode(const char *s)
{
    // The bytes index a table, so they must be unsigned: a signed char of 0x80 or more would
    // become a negative index.
    const unsigned char *p = (const unsigned char *)s;
    int extra = CharSetCvt::bytesFromUTF8[*p];
    uint32_t code = *p++;
    // Marker bits are not masked off; they add up to a fixed sum for each length, which one
    // subtraction removes. For C3 A9 the sum is 0x30C0 + 0xA9 = 0x3169, and taking off 0x3080
    // leaves 0xE9.
    for (int i = 0; i < extra; ++i)
        code = (code << 6) + *p++;
    return code - CharSetCvt::offsetsFromUTF8[extra];
}

// A converter from UTF-8 that passes ASCII, writing each byte `width`
// times, and cannot convert any other character.
class AsciiCvt : public CharSetCvtFromUTF8 {
  public:
    explicit AsciiCvt(int width = 1) : width(width) {}
    // The copy takes over the width but none of the counters or the error state, and the caller
    // owns it.
    CharSetCvt *Clone() override { return new AsciiCvt(width); }
    CharSetCvt *Reverse() override { return new AsciiCvt(width); }
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override
    {
        // Work is done on local pointers that are written back after the loop, so every break
        // leaves the caller's pointers just behind the last whole character converted.
        const char *s = *src;
        char *d = *dst;
        while (s < srcEnd) {
            unsigned char c = *s;
            // This comes before the mapping test so that a cut sequence is PARTIALCHAR even though
            // the whole character would be NOMAPPING. E4 announces two more bytes, so E4 B8 at the
            // end of the input stops here.
            if (srcEnd - s < 1 + bytesFromUTF8[c]) {
                lastError = PARTIALCHAR;
                break;
            }
            if (c >= 0x80) {
                lastError = NOMAPPING;
                break;
            }
            // A full output gives the same code as a cut input. Nothing of the character has been
            // written and the source still points at it, so a call with more room can resume
            // there.
            if (dstEnd - d < width) {
                lastError = PARTIALCHAR;
                break;
            }
            memset(d, c, width);
            d += width;
            ++s;
            // Called once for each source character, not for each byte written, so the width does
            // not affect the counters.
            CountChar(c);
        }
        *src = s;
        *dst = d;
        // The return value stays 0 on an error too; callers have to look at lastError and at how
        // far the pointers moved.
        return 0;
    }
    int AtStart() const { return atStart; }

  private:
    int width;
};

// The same on single bytes: the converter's stepper is the byte stepper.
class ByteAsciiCvt : public CharSetCvt {
  public:
    int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override
    {
        // The caller's pointers are advanced directly, one byte at a time, so they are right at
        // whatever point the loop stops. Lines and characters are not counted here.
        while (*src < srcEnd) {
            if ((unsigned char)**src >= 0x80) {
                lastError = NOMAPPING;
                break;
            }
            if (*dst >= dstEnd) {
                lastError = PARTIALCHAR;
                break;
            }
            *(*dst)++ = *(*src)++;
        }
        return 0;
    }
};

// The explicit length keeps zero bytes, which UTF-16 and UTF-32 output is full of.
std::string Text(const char *p, int len) { return std::string(p, len); }

TEST(CharSetCvt, DecodingTables)
{
    // The rows include the upper limits of the one-byte and two-byte forms, 0x7F and 0x7FF, and
    // the last Unicode code point, 0x10FFFF.
    struct {
        const char *seq;
        uint32_t code;
    } table[] = {
        {"A", 0x41},
        {"\x7F", 0x7F},
        {"\xC3\xA9", 0xE9},
        {"\xDF\xBF", 0x7FF},
        {"\xE4\xB8\x80", 0x4E00},
        {"\xEF\xBB\xBF", 0xFEFF},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (auto &row : table)
        EXPECT_EQ(Decode(row.seq), row.code) << row.seq;

    // The ranges cover all 256 byte values. Continuation bytes 0x80 to 0xBF have a count of 0, so
    // a stray one is taken as a unit of one byte.
    int counts[][3] = {{0x00, 0xBF, 0}, {0xC0, 0xDF, 1}, {0xE0, 0xEF, 2},
                       {0xF0, 0xF7, 3}, {0xF8, 0xFB, 4}, {0xFC, 0xFF, 5}};
    for (auto &range : counts)
        for (int b = range[0]; b <= range[1]; ++b)
            EXPECT_EQ(CharSetCvt::bytesFromUTF8[b], range[2]) << b;
}

TEST(CharSetCvt, MapCodeSearchesTheSortedTable)
{
    // Entries must be in ascending order of their first value for the search to work. Looking up
    // every pair also exercises the first and last entries.
    static const CvtPair table[] = {
        {0x20, 0x120}, {0x41, 0x141}, {0x80, 0x20AC}, {0x4E00, 0x8140}, {0xFFFF, 0x1}};
    const int n = sizeof table / sizeof *table;
    for (auto &pair : table)
        EXPECT_EQ(CharSetCvt::MapCode(pair.from, table, n, 0xFFFD), pair.to) << pair.from;
    // A miss returns the caller's default, both for a gap between entries (0x42) and for a value
    // below the first one (0x0).
    EXPECT_EQ(CharSetCvt::MapCode(0x42, table, n, 0xFFFD), 0xFFFDu);
    EXPECT_EQ(CharSetCvt::MapCode(0x0, table, n, 0xFFFD), 0xFFFDu);
    EXPECT_EQ(CharSetCvt::MapCode(0x10041, table, n, 0xFFFD), 0x141u) << "low 16 bits";
    EXPECT_EQ(CharSetCvt::MapCode(0x41, table, 0, 7), 7u) << "empty table";
}

TEST(CharSetCvt, CreateNeedsUtf8OnOneSide)
{
    // Whatever the library can make, a converter always has UTF-8 on one
    // side and a real character set on the other.
    for (int from = -1; from <= 31; ++from) {
        for (int to = -1; to <= 31; ++to) {
            std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(from, to));
            if (!cvt)
                continue;
            // When the source is UTF-8 the other side is the target, otherwise it is the source.
            // For UTF-8 to UTF-8 this yields 1, which passes the bounds below.
            int other = from == CharSetApi::UTF_8 ? to : from;
            EXPECT_TRUE(from == CharSetApi::UTF_8 || to == CharSetApi::UTF_8) << from << ">" << to;
            EXPECT_GT(other, 0) << from << ">" << to;
            EXPECT_LT(other, CharSetApi::CHARSET_COUNT) << from << ">" << to;
        }
    }
    // Equal ids are no shortcut: 2 to 2 and 25 to 25 are refused because neither side is id 1,
    // whereas 1 to 1 does get a converter.
    struct {
        int from, to;
    } none[] = {{0, 1}, {1, 0}, {4, 5}, {2, 2}, {25, 25}, {1, 30}, {30, 1}, {-1, 1}, {0, 0}};
    for (auto &pair : none)
        EXPECT_EQ(CharSetCvt::Create(pair.from, pair.to), nullptr) << pair.from << ">" << pair.to;
}

TEST(CharSetCvt, CreateMakesTheConverterOfEachSet)
{
    // The type_info members are references because such objects cannot be copied.
    struct {
        int id;
        const std::type_info &toSet, &fromSet;
    } table[] = {
        {1, typeid(CharSetCvtUTF8UTF8), typeid(CharSetCvtUTF8UTF8)},
        {2, typeid(CharSetCvtUTF8to8859_1), typeid(CharSetCvt8859_1toUTF8)},
        {3, typeid(CharSetCvtUTF816), typeid(CharSetCvtUTF168)},
        {4, typeid(CharSetCvtUTF8toShiftJis), typeid(CharSetCvtShiftJistoUTF8)},
        {5, typeid(CharSetCvtUTF8toEUCJP), typeid(CharSetCvtEUCJPtoUTF8)},
        {18, typeid(CharSetCvtUTF8UTF8), typeid(CharSetCvtUTF8UTF8)},
        {25, typeid(CharSetCvt), typeid(CharSetCvt)},
        {26, typeid(CharSetCvtUTF8UTF8), typeid(CharSetCvtUTF8UTF8)},
        {27, typeid(CharSetCvtUTF8toCp949), typeid(CharSetCvtCp949toUTF8)},
        {28, typeid(CharSetCvtUTF8toCp936), typeid(CharSetCvtCp936toUTF8)},
        {29, typeid(CharSetCvtUTF8toCp950), typeid(CharSetCvtCp950toUTF8)},
    };
    for (auto &row : table) {
        std::unique_ptr<CharSetCvt> to(CharSetCvt::Create(1, row.id));
        std::unique_ptr<CharSetCvt> from(CharSetCvt::Create(row.id, 1));
        // Null has to end the test here, since the converter is dereferenced for Clone and Reverse
        // further down.
        ASSERT_NE(to, nullptr) << row.id;
        ASSERT_NE(from, nullptr) << row.id;
        EXPECT_EQ(DynamicType(to), row.toSet) << row.id;
        EXPECT_EQ(DynamicType(from), row.fromSet) << row.id;
        // Clone keeps the class; Reverse turns the direction round.
        std::unique_ptr<CharSetCvt> clone(to->Clone()), back(to->Reverse());
        EXPECT_EQ(DynamicType(clone), row.toSet) << row.id;
        EXPECT_EQ(DynamicType(back), row.fromSet) << row.id;
    }
    // These seven sets share one pair of classes, so the dynamic type alone does not tell them
    // apart.
    for (int id = 6; id <= 12; ++id) {
        std::unique_ptr<CharSetCvt> to(CharSetCvt::Create(1, id));
        std::unique_ptr<CharSetCvt> from(CharSetCvt::Create(id, 1));
        EXPECT_EQ(DynamicType(to), typeid(CharSetCvtUTF8toSimple)) << id;
        EXPECT_EQ(DynamicType(from), typeid(CharSetCvtSimpletoUTF8)) << id;
    }
    // Id 18 is left out of the list because it is a UTF-8 variant, which makes 19 the border
    // between the 16-bit and the 32-bit classes.
    for (int id : {3, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24}) {
        std::unique_ptr<CharSetCvt> to(CharSetCvt::Create(1, id));
        std::unique_ptr<CharSetCvt> from(CharSetCvt::Create(id, 1));
        bool wide = id >= 19;
        EXPECT_EQ(DynamicType(to), wide ? typeid(CharSetCvtUTF832) : typeid(CharSetCvtUTF816)) << id;
        EXPECT_EQ(DynamicType(from), wide ? typeid(CharSetCvtUTF328) : typeid(CharSetCvtUTF168)) << id;
    }
}

TEST(CharSetCvt, GrowingKeepsTheStreamOfOnePass)
{
    // The output outgrows the buffer several times: the mark is written
    // once and the lines are counted once.
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(1, CharSetApi::UTF_32_BE_BOM));
    cvt->ResetStream();
    std::string in;
    for (int i = 0; i < 100; ++i)
        in += "a\n";
    int len = 0;
    char *out = cvt->ConvertOwned(in.data(), (int)in.size(), &len);
    ASSERT_NE(out, nullptr);
    // The input is 200 characters at four bytes each, plus four for the mark, 804 in all. A mark
    // repeated after each growth would make it longer.
    ASSERT_EQ(len, 4 + 200 * 4);
    EXPECT_EQ(Text(out, 4), Text("\x00\x00\xFE\xFF", 4));
    EXPECT_EQ(Text(out + 4, 4), Text("\x00\x00\x00\x61", 4));
    // Lines start at 1 and the input has 100 newlines. Counting a stretch again after a retry
    // would give more than 101.
    EXPECT_EQ(cvt->Line(), 101);

    std::unique_ptr<CharSetCvt> alloc(CharSetCvt::Create(1, CharSetApi::UTF_16_LE_BOM));
    alloc->ResetStream();
    // The input already begins with a mark, yet the output has just one: FF FE and two 2-byte
    // units, six bytes. The literal is split because "a" and "b" are hex digits and would be read
    // into the escape before them.
    std::unique_ptr<char[]> buf(alloc->ConvertAlloc("\xEF\xBB\xBF"
                                                    "ab",
                                                    5, &len));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Text(buf.get(), len), Text("\xFF\xFE"
                                         "a\0b\0",
                                         6));
}

TEST(CharSetCvt, UncheckedUtf8CopiesBytesBothWays)
{
    for (auto dir : {0, 1}) {
        std::unique_ptr<CharSetCvt> cvt(dir ? CharSetCvt::Create(1, 25)
                                            : CharSetCvt::Create(25, 1));
        ASSERT_NE(cvt, nullptr);
        EXPECT_EQ(DynamicType(cvt), typeid(CharSetCvt));
        // FF never occurs in UTF-8, and E4 B8 is cut off by the newline. Any checking or decoding
        // on the way would fail or change these bytes.
        const char in[] = "a\xFF\xE4\xB8\n\x80";
        int len = -1;
        char *out = cvt->ConvertOwned(in, 6, &len);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Text(out, len), Text(in, 6));
        EXPECT_EQ(cvt->LastError(), 0);
    }
}

TEST(CharSetCvt, CopyConvertsWhatFitsAndCounts)
{
    CharSetCvt cvt;
    const char in[] = "ab\ncd\nef";
    const char *src = in;
    char out[5];
    char *dst = out;
    // Only five of the eight bytes fit, and unlike AsciiCvt the base class does not report that. A
    // caller must compare src with the end of the input to see that some is left.
    EXPECT_EQ(cvt.Convert(&src, in + 8, &dst, out + 5), 0);
    EXPECT_EQ(src, in + 5);
    EXPECT_EQ(dst, out + 5);
    EXPECT_EQ(Text(out, 5), "ab\ncd");
    EXPECT_EQ(cvt.LastError(), 0) << "the copy sets no error";
    // One newline was copied, so the line is 2, and the character count restarts after it, leaving
    // 2 for "cd".
    EXPECT_EQ(cvt.Line(), 2);
    EXPECT_EQ(cvt.CharCount(), 2);

    dst = out;
    cvt.Convert(&src, in + 8, &dst, out + 5);
    EXPECT_EQ(src, in + 8);
    EXPECT_EQ(Text(out, 3), "\nef");
    EXPECT_EQ(cvt.Line(), 3);
    EXPECT_EQ(cvt.CharCount(), 2);
}

TEST(CharSetCvt, CloneAndReverseOfTheCopyAreFreshCopies)
{
    CharSetCvt cvt;
    cvt.ConvertOwned("a\nb", 3, nullptr);
    ASSERT_EQ(cvt.Line(), 2);
    for (auto made : {cvt.Clone(), cvt.Reverse()}) {
        std::unique_ptr<CharSetCvt> other(made);
        EXPECT_EQ(DynamicType(other), typeid(CharSetCvt));
        EXPECT_EQ(other->Line(), 1);
        EXPECT_EQ(other->CharCount(), 0);
        int len;
        char *out = other->ConvertOwned("xyz", 3, &len);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Text(out, len), "xyz");
    }
}

TEST(CharSetCvt, ConvertOwnedOfEmptyInput)
{
    AsciiCvt cvt;
    int len = -1;
    char *out = cvt.ConvertOwned("", 0, &len);
    // Empty input gives an empty text and not null, because null is how a failure is reported. Two
    // zero bytes follow the text, enough to end one made of 16-bit units as well.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

TEST(CharSetCvt, ConvertOwnedGrowsUntilItFits)
{
    // Width 3 turns 1000 bytes into 3000, so a buffer sized to the input would not be enough.
    AsciiCvt cvt(3);
    std::string in(1000, 'q');
    int len = 0;
    char *out = cvt.ConvertOwned(in.data(), (int)in.size(), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(len, 3000);
    EXPECT_EQ(Text(out, len), std::string(3000, 'q'));
    EXPECT_EQ(out[3000], 0);
    EXPECT_EQ(out[3001], 0);
    // Each time the output was full, Convert left PARTIALCHAR behind; after a success none of that
    // may remain.
    EXPECT_EQ(cvt.LastError(), 0);

    // A smaller text reuses the same buffer.
    char *again = cvt.ConvertOwned("ab", 2, &len);
    // The converter keeps this buffer, so the text returned earlier is overwritten by the next
    // call and must be used or copied before it.
    EXPECT_EQ(again, out);
    EXPECT_EQ(Text(again, len), "aaabbb");
}

TEST(CharSetCvt, ConvertOwnedFailures)
{
    struct {
        const char *in;
        int lastError;
    } table[] = {
        {"ab\xE4\xB8", CharSetCvt::PARTIALCHAR}, // ends inside a character
        {"\xC3", CharSetCvt::PARTIALCHAR},
        {"a\xE4\xB8\x80z", CharSetCvt::NOMAPPING},
        {"\x80", CharSetCvt::NOMAPPING}, // a stray continuation byte
    };
    for (auto &row : table) {
        // A new converter for each row keeps an error from one row from being mistaken for the
        // result of the next.
        AsciiCvt cvt;
        int len = 77;
        EXPECT_EQ(cvt.ConvertOwned(row.in, (int)strlen(row.in), &len), nullptr) << row.in;
        EXPECT_EQ(cvt.LastError(), row.lastError) << row.in;
        EXPECT_EQ(len, 77) << "no length on failure";
    }
}

TEST(CharSetCvt, ConvertOwnedRejectsBadArguments)
{
    AsciiCvt cvt;
    // A negative length is refused, and so is a null pointer with a length above zero. Null with
    // length zero counts as empty input and succeeds, as the last case shows.
    EXPECT_EQ(cvt.ConvertOwned("abc", -1, nullptr), nullptr);
    EXPECT_EQ(cvt.ConvertLossy(nullptr, 3, nullptr), nullptr);
    EXPECT_EQ(cvt.ConvertAlloc("abc", -5, nullptr), nullptr);
    int len = -1;
    char *out = cvt.ConvertOwned(nullptr, 0, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(len, 0);
}

TEST(CharSetCvt, ConvertAllocHandsTheBufferOver)
{
    AsciiCvt cvt(3);
    std::string in(1001, 'z');
    int len = 0;
    // Here the caller owns the result and must free it as an array, which unique_ptr<char[]> does.
    std::unique_ptr<char[]> out(cvt.ConvertAlloc(in.data(), (int)in.size(), &len));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(len, 3003);
    EXPECT_EQ(Text(out.get(), len), std::string(3003, 'z'));
    EXPECT_EQ(out[3003], 0);
    EXPECT_EQ(out[3004], 0);

    std::unique_ptr<char[]> second(cvt.ConvertAlloc("k", 1, &len));
    ASSERT_NE(second, nullptr);
    // The first buffer is still alive, so a different address shows that the converter gave it up
    // and allocated anew.
    EXPECT_NE(second.get(), out.get());
    EXPECT_EQ(Text(second.get(), len), "kkk");

    // Even an empty text needs a buffer of its own, as the caller will free it.
    std::unique_ptr<char[]> empty(cvt.ConvertAlloc("", 0, &len));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(empty[1], 0);
}

TEST(CharSetCvt, ConvertAllocFailures)
{
    AsciiCvt cvt(4);
    EXPECT_EQ(cvt.ConvertAlloc("abc\xE4\xB8", 5, nullptr), nullptr);
    EXPECT_EQ(cvt.LastError(), CharSetCvt::PARTIALCHAR);
    // The same converter runs again after a failure, so the PARTIALCHAR from before must give way
    // to the new code.
    EXPECT_EQ(cvt.ConvertAlloc("ab\xC3\xA9", 4, nullptr), nullptr);
    EXPECT_EQ(cvt.LastError(), CharSetCvt::NOMAPPING);
}

TEST(CharSetCvt, ConvertLossyReplacesEachCharacterOnce)
{
    // One question mark stands for a whole character whatever its length: C3 A9, then "x", then
    // the four bytes of U+1F600 give "?x?".
    struct {
        std::string in, out;
    } table[] = {
        {"a\xE4\xB8\x80"
         "b",
         "a?b"},
        {"\xE4\xB8\x80\xE6\x96\x87", "??"},
        {"\xC3\xA9x\xF0\x9F\x98\x80", "?x?"},
        {"\x80\x80z", "??z"}, // stray continuation bytes: one each
        {"plain", "plain"},
        {"", ""},
    };
    for (auto &row : table) {
        AsciiCvt cvt;
        int len = -1;
        char *out = cvt.ConvertLossy(row.in.data(), (int)row.in.size(), &len);
        ASSERT_NE(out, nullptr) << row.in;
        EXPECT_EQ(Text(out, len), row.out) << row.in;
        EXPECT_EQ(out[len], 0);
        EXPECT_EQ(out[len + 1], 0);
    }
}

TEST(CharSetCvt, ConvertLossyStepsWithTheConvertersStepper)
{
    // The byte converter steps bytes, so a three-byte character it cannot
    // convert becomes three question marks.
    ByteAsciiCvt bytes;
    int len;
    char *out = bytes.ConvertLossy("a\xE4\xB8\x80z", 5, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Text(out, len), "a???z");

    // The stepper comes from the converter's class: one derived from CharSetCvtFromUTF8 steps
    // UTF-8 sequences, while one derived straight from CharSetCvt steps bytes.
    AsciiCvt utf8;
    std::unique_ptr<CharStep> step(utf8.NewCharStep("x"));
    EXPECT_EQ(DynamicType(step), typeid(CharStepUTF8));
    std::unique_ptr<CharStep> plain(bytes.NewCharStep("x"));
    EXPECT_EQ(DynamicType(plain), typeid(CharStep));
}

TEST(CharSetCvt, ConvertLossyGrowsAndStillFailsOnPartialCharacter)
{
    AsciiCvt cvt(3);
    std::string in(500, 'a');
    in += "\xE4\xB8\x80";
    int len;
    char *out = cvt.ConvertLossy(in.data(), (int)in.size(), &len);
    ASSERT_NE(out, nullptr);
    // The width triples the letters but the replacement appears once, so the question mark is not
    // sent through Convert.
    EXPECT_EQ(Text(out, len), std::string(1500, 'a') + "?");

    // Only characters without a mapping are replaced. The first U+4E00 would become a question
    // mark, but the cut one after it makes the whole call fail.
    EXPECT_EQ(cvt.ConvertLossy("a\xE4\xB8\x80\xE4\xB8", 6, &len), nullptr);
    EXPECT_EQ(cvt.LastError(), CharSetCvt::PARTIALCHAR);
}

TEST(CharSetCvt, ConvertLossyReadsNothingPastTheInput)
{
    // An input whose last byte starts a long sequence that the converter
    // refuses: the stepper must not look beyond the input for the rest.
    class RefuseLead : public AsciiCvt {
      public:
        int Convert(const char **src, const char *srcEnd, char **dst, char *dstEnd) override
        {
            // The input is split at the first 0xFC and only the part before it goes to the base
            // class. That class would call the lone lead byte PARTIALCHAR, which is not replaced,
            // so the refusal has to be made here.
            const char *lead = *src;
            while (lead < srcEnd && (unsigned char)*lead != 0xFC)
                ++lead;
            AsciiCvt::Convert(src, lead, dst, dstEnd);
            // The refusal is set only once everything before the lead byte is converted and no
            // other error is pending; otherwise it would hide a full output.
            if (*src == lead && lead < srcEnd && !lastError)
                lastError = NOMAPPING;
            return 0;
        }
    };
    // The block is exactly as long as the input. 0xFC announces five more bytes, so a stepper that
    // looked for them would read outside the allocation.
    std::unique_ptr<char[]> in(new char[2]); // no NUL after the input
    in[0] = 'x';
    in[1] = (char)0xFC;
    RefuseLead cvt;
    int len;
    char *out = cvt.ConvertLossy(in.get(), 2, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Text(out, len), "x?");
}

TEST(CharSetCvt, ResetStreamMarksTheStart)
{
    AsciiCvt cvt;
    EXPECT_EQ(cvt.AtStart(), 0) << "a new converter watches for no mark";
    cvt.ResetStream();
    EXPECT_EQ(cvt.AtStart(), 1);
}

TEST(CharSetCvt, CountersFollowConvertedText)
{
    AsciiCvt cvt;
    int len;
    ASSERT_NE(cvt.ConvertOwned("ab\ncde\nfg", 9, &len), nullptr);
    EXPECT_EQ(cvt.Line(), 3);
    EXPECT_EQ(cvt.CharCount(), 2);
    // A failing conversion tells the line of the failure.
    AsciiCvt second;
    EXPECT_EQ(second.ConvertOwned("x\ny\n\xC3\xA9", 6, &len), nullptr);
    EXPECT_EQ(second.Line(), 3);
    EXPECT_EQ(second.CharCount(), 0);
}

TEST(CharSetCvt, ResetErrorClearsLastError)
{
    AsciiCvt cvt;
    EXPECT_EQ(cvt.ConvertOwned("\xC3\xA9", 2, nullptr), nullptr);
    EXPECT_EQ(cvt.LastError(), CharSetCvt::NOMAPPING);
    cvt.ResetError();
    EXPECT_EQ(cvt.LastError(), 0);
}

TEST(CharSetCvt, TraceLines)
{
    CharSetCvt cvt;
    testing::internal::CaptureStdout();
    // Values are padded to four hex digits but never cut, so 0x12345 prints all five. A third
    // value of 0xFFFE prints as "unknown".
    cvt.TraceMapping(0x41, 0xE9);
    cvt.TraceMapping3(0x4E00, 0x8140, 0x4E00);
    cvt.TraceMapping3(0x20AC, 0x80, 0xFFFE);
    cvt.TraceMapping(0x12345, 0x7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0041 -> 00e9\n"
                                                      "4e00 -> 8140 -> 4e00\n"
                                                      "20ac -> 0080 -> unknown\n"
                                                      "12345 -> 0007\n");
}

} // namespace
