/*
 * Checks conversion between UTF-8 and the two Japanese sets, Shift-JIS and EUC-JP, first on
 * hand-picked byte strings and then by walking the complete mapping tables. Converters come from
 * Make, and the tests run them through the Convert and Owned helpers, or call Convert on raw
 * pointers when the stopping place matters. EucBytes turns a table code into the bytes of a text,
 * and CheckRoundTrips uses it, with the one-way maps, to compare the decoding and encoding tables
 * with what the converters do. The user-defined area, the character steppers, lossy conversion and
 * the trace output have tests of their own.
 */
#include "sys/charset/charsetcvtjp.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charstep.h"
#include "tests/sys/charset/cvttest.h"

using namespace cvttest;

namespace {

const int U8 = CharSetApi::UTF_8;
const int SJ = CharSetApi::SHIFTJIS;
const int EJ = CharSetApi::EUCJP;

// The EUC-JP bytes of a table code.
std::string EucBytes(unsigned code)
{
    // Tested before the single-byte case because half-width katakana are kept in the tables as one
    // byte but take the prefix 0x8E in a text: 0xB1 becomes 8E B1.
    if (code >= 0xA1 && code <= 0xDF)
        return {'\x8E', (char)code};
    // The other one-byte codes, ASCII and bytes such as 0xA0 and 0xFF, stand for themselves.
    if (code <= 0xFF)
        return std::string(1, (char)code);
    // Codes of the three-byte set are kept with the top bit of both bytes off, so adding 0x80 to
    // each restores them: 0x2243 becomes 8F A2 C3. Two-byte codes have both top bits on and so lie
    // above 0x7E7E.
    if (code <= 0x7E7E)
        return {'\x8F', (char)((code >> 8) + 0x80), (char)((code & 0xFF) + 0x80)};
    return {(char)(code >> 8), (char)code};
}

// The entries of the encoding tables whose code decodes to another code
// point.
const std::map<unsigned, unsigned> kSjisOneWay = {
    {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x5C},   {0x00AC, 0x81CA},
    {0x2016, 0x8161}, {0x203E, 0x7E},   {0x2212, 0x817C}, {0x301C, 0x8160},
};
// U+00A6 is the entry with no counterpart in the Shift-JIS map: it is written as 0x2243, the code
// that reads back as U+FFE4.
const std::map<unsigned, unsigned> kEucOneWay = {
    {0x00A2, 0xA1F1}, {0x00A3, 0xA1F2}, {0x00A5, 0x5C},   {0x00A6, 0x2243}, {0x00AC, 0xA2CC},
    {0x2016, 0xA1C2}, {0x203E, 0x7E},   {0x2212, 0xA1DD}, {0x301C, 0xA1C1},
};

TEST(CharSetCvtJP, ListedCases)
{
    // The user-defined rows pin both ends of that area. U+E000 to U+E757 are 1880 code points, in
    // Shift-JIS 10 lead bytes of 188 codes. EUC-JP splits them into halves of 940: the two-byte
    // codes from F5 A1, then the three-byte codes from 8F F5 A1, whose first is U+E000 + 940 =
    // U+E3AC.
    struct {
        int from, to;
        std::string in, out;
    } table[] = {
        {SJ, U8, "\x82\x9F", "\xE3\x81\x81"}, // U+3041
        {SJ, U8, "\x82\xA0", "\xE3\x81\x82"}, // U+3042
        {SJ, U8, "\xF0\x40", "\xEE\x80\x80"}, // U+E000
        {U8, SJ, "\xEE\x80\x80", "\xF0\x40"},
        {SJ, U8, "\xF9\xFC", "\xEE\x9D\x97"}, // U+E757
        {U8, SJ, "\xEE\x9D\x97", "\xF9\xFC"},
        {SJ, U8, "\xB1", "\xEF\xBD\xB1"}, // U+FF71
        {U8, SJ, "\xC2\xA5", "\x5C"},     // U+00A5
        {SJ, U8, "\x5C", "\x5C"},
        {SJ, U8, "\xA0\xFD\xFE\xFF", "\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3"},
        {SJ, U8, "\xFA\x40", "\xE2\x85\xB0"}, // U+2170, an IBM extension
        {U8, SJ, "\xE2\x85\xB0", "\xFA\x40"}, // not the NEC-selected 0xEEEF
        {EJ, U8, "\x8E\xB1", "\xEF\xBD\xB1"},
        {EJ, U8, "\x8F\xF5\xA1", "\xEE\x8E\xAC"}, // U+E3AC
        {U8, EJ, "\xEE\x8E\xAC", "\x8F\xF5\xA1"},
        {EJ, U8, "\xF5\xA1", "\xEE\x80\x80"},     // U+E000
        {EJ, U8, "\x8F\xFE\xFE", "\xEE\x9D\x97"}, // U+E757
        {U8, EJ, "\xEE\x9D\x97", "\x8F\xFE\xFE"},
        {EJ, U8, "\xA4\xA2", "\xE3\x81\x82"},
        {U8, EJ, "\xC2\xA6", "\x8F\xA2\xC3"}, // one-way broken bar
        {EJ, U8, "\x8F\xA2\xC3", "\xEF\xBF\xA4"},
        {EJ, U8, "\xF9\xA1", "\xE7\xBA\x8A"}, // U+7E8A, rows 0xF9-0xFC
        {EJ, U8, "\xA0\xFF", "\xEF\xA3\xB0\xEF\xA3\xB3"},
        {U8, EJ, "\xEF\xA3\xB0\xEF\xA3\xB3", "\xA0\xFF"},
        {U8, EJ, "a\tb\n", "a\tb\n"},
    };
    for (auto &row : table) {
        Result r = Convert(row.from, row.to, row.in);
        EXPECT_TRUE(r.ok) << row.from << ">" << row.to << " " << Hex(row.in);
        EXPECT_EQ(Hex(r.out), Hex(row.out)) << row.from << ">" << row.to << " " << Hex(row.in);
    }
}

TEST(CharSetCvtJP, Refusals)
{
    // The refused character must be left unread, so the offset is that of its first byte: in the
    // first row two letters pass and the input stops at 2.
    struct {
        int from, to;
        std::string in;
        int error;
        int at; // where the input stops
    } table[] = {
        {SJ, U8, "ab\x82", CharSetCvt::PARTIALCHAR, 2}, // a lead byte at the end
        {SJ, U8, "a\x82\x20z", CharSetCvt::NOMAPPING, 1},
        {SJ, U8, "\xF0\x7F", CharSetCvt::NOMAPPING, 0}, // no user-defined code
        {SJ, U8, "\x85\x40", CharSetCvt::NOMAPPING, 0},
        {U8, SJ, "\xF0\x9E\x80\x80", CharSetCvt::NOMAPPING, 0}, // U+1E000 is not U+E000
        {U8, SJ, "\xEE\x9D\x98", CharSetCvt::NOMAPPING, 0},     // U+E758
        {U8, SJ, "\xC0\xAF", CharSetCvt::NOMAPPING, 0},
        {EJ, U8, "a\x8F\xA2", CharSetCvt::PARTIALCHAR, 1},
        {EJ, U8, "\x8E", CharSetCvt::PARTIALCHAR, 0},
        // Bytes after 0x8E and 0x8F out of their range are not read as
        // another code.
        {EJ, U8, "\x8E\x2F", CharSetCvt::NOMAPPING, 0},
        {EJ, U8, "\x8E\xA0", CharSetCvt::NOMAPPING, 0},
        {EJ, U8, "\x8F\x80\xAF", CharSetCvt::NOMAPPING, 0},
        {EJ, U8, "\x7F\x41", CharSetCvt::NOMAPPING, 0},
        {EJ, U8, "\xA4\x41", CharSetCvt::NOMAPPING, 0},
        {U8, EJ, "\x7F", CharSetCvt::NOMAPPING, 0}, // DEL has no code
        // A lone 0xFD or 0xFE would read back as a lead byte.
        {U8, EJ, "\xEF\xA3\xB1", CharSetCvt::NOMAPPING, 0},
        {U8, EJ, "\xEF\xA3\xB2", CharSetCvt::NOMAPPING, 0},
    };
    for (auto &row : table) {
        auto cvt = Make(row.from, row.to);
        const char *s = row.in.data();
        char out[32];
        char *d = out;
        // Called on raw pointers because the test needs to see where s ends up. The 32 bytes of
        // room exceed the output of every row, so PARTIALCHAR can only come from input that ends
        // too soon.
        cvt->Convert(&s, row.in.data() + row.in.size(), &d, out + sizeof out);
        EXPECT_EQ(cvt->LastError(), row.error) << row.from << ">" << row.to << " " << Hex(row.in);
        EXPECT_EQ(s - row.in.data(), row.at) << row.from << ">" << row.to << " " << Hex(row.in);
    }
    // A good character before the cut one does not make the conversion as a whole succeed.
    Result cut = Convert(SJ, U8, "\x82\xA0\x82");
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error, CharSetCvt::PARTIALCHAR);
}

TEST(CharSetCvtJP, TableCountsAndOrder)
{
    struct {
        const CvtPair *table;
        int count, want;
    } tables[] = {
        {CharSetCvtShiftJistoUTF8::ShiftJistoUCS2, CharSetCvtShiftJistoUTF8::TableCount(), 7887},
        {CharSetCvtUTF8toShiftJis::UCS2toShiftJis, CharSetCvtUTF8toShiftJis::TableCount(), 7497},
        {CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2, CharSetCvtEUCJPtoUTF8::TableCount(), 13671},
        {CharSetCvtUTF8toEUCJP::UCS2toEUCJP, CharSetCvtUTF8toEUCJP::TableCount(), 13282},
    };
    for (auto &t : tables) {
        EXPECT_EQ(t.count, t.want);
        // The strict comparison rules out duplicate keys as well as disorder, so a key has one
        // entry at most.
        for (int i = 1; i < t.count; ++i)
            ASSERT_LT(t.table[i - 1].from, t.table[i].from) << i;
    }
}

// Every decoding entry reads as its code point and writes back to a code
// that reads the same; every encoding entry except the one-way ones reads
// back to its own code point; a code point that several codes decode to
// is written as one of them.
void CheckRoundTrips(int id, const CvtPair *dec, int decCount, const CvtPair *enc, int encCount,
                     std::string (*bytes)(unsigned), const std::map<unsigned, unsigned> &oneWay,
                     const std::set<unsigned> &unwritable)
{
    // One reader and one writer serve all entries, so a conversion must also leave nothing behind
    // that disturbs the next. An ASSERT that fails returns from this function only, not from the
    // test that called it.
    auto reader = Make(id, U8);
    auto writer = Make(U8, id);
    // Collects the codes that decode to each code point. In Shift-JIS U+2170 has two, 0xFA40 and
    // 0xEEEF, and the writer uses just the first.
    std::map<unsigned, std::set<unsigned>> codesOf;
    for (int i = 0; i < decCount; ++i) {
        unsigned code = dec[i].from, cp = dec[i].to;
        codesOf[cp].insert(code);
        // The skip comes after the insertion above, so that the code points of these two codes
        // still count in the sum at the end.
        if ((code == 0xFD || code == 0xFE) && id == CharSetApi::EUCJP)
            continue; // lead bytes of the user-defined rows when read
        Result r = Owned(reader.get(), bytes(code));
        ASSERT_TRUE(r.ok) << std::hex << code;
        ASSERT_EQ(Hex(r.out), Hex(Utf8(cp))) << std::hex << code;
    }
    for (int i = 0; i < encCount; ++i) {
        unsigned cp = enc[i].from, code = enc[i].to;
        Result w = Owned(writer.get(), Utf8(cp));
        // These code points have an entry in the encoding table, yet the writer must refuse them,
        // because the byte it would write does not read back as a character.
        if (unwritable.count(cp)) {
            EXPECT_FALSE(w.ok) << std::hex << cp;
            continue;
        }
        ASSERT_TRUE(w.ok) << std::hex << cp;
        ASSERT_EQ(Hex(w.out), Hex(bytes(code))) << std::hex << cp;
        auto one = oneWay.find(cp);
        if (one != oneWay.end()) {
            EXPECT_EQ(one->second, code) << std::hex << cp;
            // count() looks without inserting; operator[] would add an empty set and spoil the
            // size compared at the end.
            EXPECT_EQ(codesOf.count(cp), 0u) << std::hex << cp;
            continue;
        }
        ASSERT_TRUE(codesOf[cp].count(code)) << std::hex << cp << " written as " << code;
    }
    // For Shift-JIS the 7497 encoding entries less 8 one-way ones leave 7489 code points. As 7887
    // codes decode, 398 of them are second codes for a code point that is written another way.
    EXPECT_EQ((size_t)encCount, codesOf.size() + oneWay.size()) << "one code per code point";
}

TEST(CharSetCvtJP, ShiftJisTablesRoundTrip)
{
    CheckRoundTrips(SJ, CharSetCvtShiftJistoUTF8::ShiftJistoUCS2,
                    CharSetCvtShiftJistoUTF8::ShiftJistoUCS2Count,
                    CharSetCvtUTF8toShiftJis::UCS2toShiftJis,
                    CharSetCvtUTF8toShiftJis::UCS2toShiftJisCount, CodeBytes, kSjisOneWay, {});
}

TEST(CharSetCvtJP, EucJpTablesRoundTrip)
{
    CheckRoundTrips(EJ, CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2, CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2Count,
                    CharSetCvtUTF8toEUCJP::UCS2toEUCJP, CharSetCvtUTF8toEUCJP::UCS2toEUCJPCount,
                    EucBytes, kEucOneWay, {0xF8F1, 0xF8F2});
}

TEST(CharSetCvtJP, UserDefinedAreasRoundTrip)
{
    for (int id : {SJ, EJ}) {
        auto writer = Make(U8, id);
        auto reader = Make(id, U8);
        std::set<std::string> seen;
        for (unsigned cp = 0xE000; cp <= 0xE757; ++cp) {
            Result w = Owned(writer.get(), Utf8(cp));
            // EUC-JP rows 0xF9-0xFC hold the code page 932 extensions:
            // the private-use code points whose code is taken have none.
            unsigned h = cp - 0xE000;
            // There are 94 codes to a row: h = 0 gives 0xF5A1 and h = 376 gives 0xF9A1. The
            // formula holds only for h below 940, which ends in row 0xFE.
            unsigned code = ((0xF5 + h / 94) << 8) | (0xA1 + h % 94);
            // MapCode returns its last argument when the table has no entry, so any other result
            // means the code is taken. 0xF9A1 decodes to U+7E8A, which leaves U+E178 without a
            // code.
            if (id == EJ && h < 940 &&
                CharSetCvt::MapCode(code, CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2,
                                    CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2Count, 0xFFFD) != 0xFFFD) {
                EXPECT_FALSE(w.ok) << std::hex << cp;
                EXPECT_EQ(w.error, CharSetCvt::NOMAPPING);
                continue;
            }
            ASSERT_TRUE(w.ok) << id << " " << std::hex << cp;
            EXPECT_TRUE(seen.insert(w.out).second) << "one code each";
            Result r = Owned(reader.get(), w.out);
            ASSERT_TRUE(r.ok) << id << " " << std::hex << cp;
            EXPECT_EQ(r.out, Utf8(cp));
            // The stepper of the set moves over the whole character.
            std::string text = w.out + "z";
            std::unique_ptr<CharStep> st(reader->NewCharStep(text.c_str()));
            EXPECT_EQ(*st->Next(), 'z') << id << " " << std::hex << cp;
        }
        // Rows 0xF9-0xFC have 4 * 94 = 376 codes, of which 374 are taken, so EUC-JP writes 1506 of
        // the 1880 code points.
        EXPECT_EQ(seen.size(), id == SJ ? 1880u : 1880u - 374);
    }
}

TEST(CharSetCvtJP, SteppersNeverStopInsideACharacter)
{
    struct {
        int id;
        const CvtPair *table;
        int count;
        std::string (*bytes)(unsigned);
    } sets[] = {
        {SJ, CharSetCvtShiftJistoUTF8::ShiftJistoUCS2,
         CharSetCvtShiftJistoUTF8::ShiftJistoUCS2Count, CodeBytes},
        {EJ, CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2, CharSetCvtEUCJPtoUTF8::EUCJPtoUCS2Count, EucBytes},
    };
    for (auto &set : sets) {
        auto reader = Make(set.id, U8);
        for (int i = 0; i < set.count; ++i) {
            unsigned code = set.table[i].from;
            // To a reader these are lead bytes, so alone they are not characters to step over.
            if (set.id == EJ && (code == 0xFD || code == 0xFE))
                continue;
            std::string text = set.bytes(code) + "z";
            std::unique_ptr<CharStep> step(reader->NewCharStep(text.c_str()));
            ASSERT_EQ(*step->Next(), 'z') << set.id << " " << std::hex << code;
            // A stepper made from the set number has to move exactly as the one the converter
            // supplies.
            std::unique_ptr<CharStep> made(CharStep::Create(text.c_str(), set.id));
            ASSERT_EQ(*made->Next(), 'z') << set.id << " " << std::hex << code;
        }
    }
}

TEST(CharSetCvtJP, StepperOfTwoJapaneseCharacters)
{
    const char text[] = "\x82\xA0\x93\xFA";
    std::unique_ptr<CharStep> step(CharStep::Create(text, SJ));
    // Asking for more characters than the text has stops at the terminating zero, 4 bytes in, and
    // not beyond it.
    EXPECT_EQ(step->Advance(5), text + 4);
    std::unique_ptr<CharStep> count(CharStep::Create(text, SJ));
    EXPECT_EQ(count->CountChars(text + 4), 2);
}

TEST(CharSetCvtJP, LossyReadingReplacesACodeWithOneMark)
{
    auto reader = Make(SJ, U8);
    int len;
    // 85 40 has the form of a two-byte code but no mapping. Both bytes must go with the one mark:
    // skipping the lead byte alone would leave 0x40 to be read as '@'.
    char *out = reader->ConvertLossy("a\x85\x40z", 4, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "a?z");
    auto writer = Make(U8, EJ);
    out = writer->ConvertLossy("\xE2\x82\xAC!", 4, &len); // the euro sign is not in EUC-JP
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "?!");
}

TEST(CharSetCvtJP, TraceLines)
{
    auto sjRead = Make(SJ, U8);
    auto sjWrite = Make(U8, SJ);
    auto euRead = Make(EJ, U8);
    auto euWrite = Make(U8, EJ);
    // Capturing begins once the converters exist, so the expected text needs to hold trace lines
    // alone.
    testing::internal::CaptureStdout();
    sjRead->TraceMapping(0x82A0, 0x3042);
    sjRead->TraceMapping3(0x82A0, 0x3042, 0x82A0);
    sjWrite->TraceMapping3(0x3042, 0x82A0, 0xFFFE);
    euRead->TraceMapping(0xA4A2, 0x3042);
    euRead->TraceMapping(0xB1, 0xFF71);
    euRead->TraceMapping3(0x2243, 0xFFE4, 0xFFFE);
    euWrite->TraceMapping3(0xFFE4, 0x2243, 0xFFE4);
    // EUC-JP codes are shown as the bytes of a text, not as table codes, and when they come first
    // they are padded to six columns: 0xB1 appears as 8eb1 after two blanks. A third argument of
    // 0xFFFE prints as unknown.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "82a0 -> U+3042\n"
                                                      "82a0 -> U+3042 -> 82a0\n"
                                                      "U+3042 -> 82a0 -> unknown\n"
                                                      "  a4a2 -> U+3042\n"
                                                      "  8eb1 -> U+ff71\n"
                                                      "8fa2c3 -> U+ffe4 -> unknown\n"
                                                      "U+ffe4 -> 8fa2c3 -> U+ffe4\n");
}

} // namespace
