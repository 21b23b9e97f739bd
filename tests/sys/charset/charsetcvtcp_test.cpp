/*
 * Checks the converters between UTF-8 and code pages 949, 936 and 950, first on chosen bytes and
 * then on every entry of their tables. In this file a reader converts from a page to UTF-8 and a
 * writer goes the other way; both are made from a pair of ids. The table test sends each code
 * through the reader, the result through the writer, and that output through the reader again.
 * Code page 950 gets its own test because some of its characters have two codes, so its bytes need
 * not survive that trip.
 */
#include "sys/charset/charsetcvtcp.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charstep.h"
#include "tests/sys/charset/cvttest.h"
#include "tests/sys/charset/dynamictype.h"

using namespace cvttest;

namespace {

const int U8 = CharSetApi::UTF_8;

// Ties a page id to its two tables: dec goes from page codes to characters and enc from characters
// to page codes. Each count comes from the library, and the want value beside it is the fixed
// number it must equal.
struct Page {
    int id;
    const CvtPair *dec;
    int decCount, decWant;
    const CvtPair *enc;
    int encCount, encWant;
};

// Only the last page has tables of different length: 13503 codes against 13493 characters, as ten
// characters have two codes each.
const Page kPages[] = {
    {CharSetApi::CP949, CharSetCvtCp949toUTF8::Cp949toUCS2, CharSetCvtCp949toUTF8::TableCount(),
     17048, CharSetCvtUTF8toCp949::UCS2toCp949, CharSetCvtUTF8toCp949::TableCount(), 17048},
    {CharSetApi::CP936, CharSetCvtCp936toUTF8::Cp936toUCS2, CharSetCvtCp936toUTF8::TableCount(),
     21792, CharSetCvtUTF8toCp936::UCS2toCp936, CharSetCvtUTF8toCp936::TableCount(), 21792},
    {CharSetApi::CP950, CharSetCvtCp950toUTF8::Cp950toUCS2, CharSetCvtCp950toUTF8::TableCount(),
     13503, CharSetCvtUTF8toCp950::UCS2toCp950, CharSetCvtUTF8toCp950::TableCount(), 13493},
};

TEST(CharSetCvtCp, ListedCases)
{
    // The two U+2550 rows show a trip that changes bytes: A2 A4 is read as that character, but it
    // is written as F9 F9.
    struct {
        int from, to;
        std::string in, out;
    } table[] = {
        {CharSetApi::CP936, U8, "\x80", "\xE2\x82\xAC"},
        {U8, CharSetApi::CP936, "\xE2\x82\xAC", "\x80"},
        {U8, CharSetApi::CP950, "\xE2\x95\x90", "\xF9\xF9"}, // U+2550
        {CharSetApi::CP950, U8, "\xA2\xA4", "\xE2\x95\x90"},
        {CharSetApi::CP950, U8, "\xA4\x40", "\xE4\xB8\x80"}, // U+4E00
        {CharSetApi::CP949, U8, "\xB0\xA1", "\xEA\xB0\x80"}, // U+AC00
        {CharSetApi::CP949, U8, "\x81\x41", "\xEA\xB0\x82"}, // U+AC02, extended hangul
        {CharSetApi::CP936, U8, "\xB0\xA1", "\xE5\x95\x8A"}, // U+554A
        {U8, CharSetApi::CP949, "a\xEA\xB0\x80z", "a\xB0\xA1z"},
    };
    for (auto &row : table) {
        Result r = Convert(row.from, row.to, row.in);
        EXPECT_TRUE(r.ok) << row.from << ">" << row.to << " " << Hex(row.in);
        EXPECT_EQ(Hex(r.out), Hex(row.out)) << row.from << ">" << row.to << " " << Hex(row.in);
    }
}

TEST(CharSetCvtCp, Refusals)
{
    // The last field is the offset where conversion stops, at the start of the refused character.
    // A final B0 is a lead byte without its partner and so PARTIALCHAR, while a final FF starts
    // nothing and is NOMAPPING.
    struct {
        int from, to;
        std::string in;
        int error, at;
    } table[] = {
        {CharSetApi::CP936, U8, "a\xFF", CharSetCvt::NOMAPPING, 1},
        {CharSetApi::CP949, U8, "ab\xB0", CharSetCvt::PARTIALCHAR, 2},
        {CharSetApi::CP949, U8, "\xC9\xA1", CharSetCvt::NOMAPPING, 0}, // 0xC9 is no lead byte
        {CharSetApi::CP950, U8, "\xC7\xA1", CharSetCvt::NOMAPPING, 0},
        {CharSetApi::CP950, U8, "\x80", CharSetCvt::NOMAPPING, 0},
        {U8, CharSetApi::CP949, "\xF0\x9F\x98\x80", CharSetCvt::NOMAPPING, 0},
        {U8, CharSetApi::CP936, "x\xEE\x80\x80", CharSetCvt::NOMAPPING, 1},
        {U8, CharSetApi::CP950, "\xE4\xB8", CharSetCvt::PARTIALCHAR, 0},
    };
    for (auto &row : table) {
        auto cvt = Make(row.from, row.to);
        const char *s = row.in.data();
        // Sixteen bytes hold the output of any row, so a PARTIALCHAR can come only from the input
        // and not from a full buffer.
        char out[16];
        char *d = out;
        // Convert is called directly because the moved source pointer is needed to tell where it
        // stopped.
        cvt->Convert(&s, row.in.data() + row.in.size(), &d, out + sizeof out);
        EXPECT_EQ(cvt->LastError(), row.error) << row.from << ">" << row.to << " " << Hex(row.in);
        EXPECT_EQ(s - row.in.data(), row.at) << row.from << ">" << row.to << " " << Hex(row.in);
    }
}

TEST(CharSetCvtCp, TablesRoundTrip)
{
    for (auto &page : kPages) {
        EXPECT_EQ(page.decCount, page.decWant) << page.id;
        EXPECT_EQ(page.encCount, page.encWant) << page.id;
        auto reader = Make(page.id, U8);
        auto writer = Make(U8, page.id);
        // The cast is there to reach IsLeadByte and is not checked at run time, so kPages may list
        // only pages whose reader derives from CharSetCvtCptoUTF8.
        auto *cp = static_cast<CharSetCvtCptoUTF8 *>(reader.get());
        std::map<unsigned, int> codesOf;
        for (int i = 0; i < page.decCount; ++i) {
            unsigned code = page.dec[i].from;
            if (i) {
                // Strictly rising codes keep the table searchable and also rule out duplicates.
                ASSERT_LT(page.dec[i - 1].from, code) << page.id;
            }
            // A code above 0xFF is two bytes with the lead byte on top, as 0xB0 in 0xB0A1. If that
            // byte were not known as a lead, the reader could not reach the entry.
            if (code > 0xFF) {
                ASSERT_TRUE(cp->IsLeadByte(code >> 8)) << page.id << " " << std::hex << code;
            }
            ++codesOf[page.dec[i].to];
            Result r = Owned(reader.get(), CodeBytes(code));
            ASSERT_TRUE(r.ok) << page.id << " " << std::hex << code;
            ASSERT_EQ(r.out, Utf8(page.dec[i].to)) << page.id << " " << std::hex << code;
            Result w = Owned(writer.get(), r.out);
            ASSERT_TRUE(w.ok) << page.id << " " << std::hex << code;
            // The same bytes are expected only for the first code seen for a character, since the
            // writer has one code per character. Code page 950 is left out because it may write
            // the other code of a pair.
            if (codesOf[page.dec[i].to] == 1 && page.id != CharSetApi::CP950) {
                EXPECT_EQ(Hex(w.out), Hex(CodeBytes(code))) << page.id << " " << std::hex << code;
            }
            // Whatever code is written reads back to the same character.
            ASSERT_EQ(Owned(reader.get(), w.out).out, r.out) << page.id << " " << std::hex << code;
            // The "z" marks where the next character begins. One step must land on it for one-byte
            // and two-byte codes alike, so the stepper and the reader agree on the length.
            std::string text = CodeBytes(code) + "z";
            std::unique_ptr<CharStep> step(reader->NewCharStep(text.c_str()));
            ASSERT_EQ(*step->Next(), 'z') << page.id << " " << std::hex << code;
        }
        for (int i = 1; i < page.encCount; ++i)
            ASSERT_LT(page.enc[i - 1].from, page.enc[i].from) << page.id;
        // The number of different characters decoded must equal the size of the writing table, so
        // neither table knows a character that the other lacks by count.
        EXPECT_EQ(codesOf.size(), (size_t)page.encCount) << page.id;
    }
}

TEST(CharSetCvtCp, Cp950CodesThatShareACharacter)
{
    // Ten characters are decoded from two codes each; the box-drawing
    // ones are written with their 0xF9 code.
    std::map<unsigned, std::vector<unsigned>> codes;
    // The table is in ascending order, so each list of codes is too, and back() below is the
    // highest code of its character.
    for (int i = 0; i < CharSetCvtCp950toUTF8::TableCount(); ++i)
        codes[CharSetCvtCp950toUTF8::Cp950toUCS2[i].to].push_back(
            CharSetCvtCp950toUTF8::Cp950toUCS2[i].from);
    int shared = 0;
    for (auto &c : codes) {
        if (c.second.size() < 2)
            continue;
        ++shared;
        // A character missing from the writing table would come back as 0xFFFD, whose high byte
        // 0xFF fails the box-drawing check.
        unsigned written = CharSetCvt::MapCode(c.first, CharSetCvtUTF8toCp950::UCS2toCp950,
                                               CharSetCvtUTF8toCp950::TableCount(), 0xFFFD);
        // U+2550, for example, is written as 0xF9F9, with high byte 0xF9. Shared characters
        // outside this range use the higher of their codes.
        if (c.first >= 0x2500 && c.first <= 0x257F) {
            EXPECT_EQ(written >> 8, 0xF9u) << std::hex << c.first;
        } else {
            EXPECT_EQ(written, c.second.back()) << std::hex << c.first;
        }
    }
    EXPECT_EQ(shared, 10);
}

TEST(CharSetCvtCp, ReadersStepTheirOwnSet)
{
    // A stepper follows the source side of a converter. Readers therefore step their page, with
    // 936 and 950 sharing one class, and writers step UTF-8.
    struct {
        int id;
        const std::type_info &type;
    } table[] = {
        {CharSetApi::CP949, typeid(CharStepCP949)},
        {CharSetApi::CP936, typeid(CharStepCN)},
        {CharSetApi::CP950, typeid(CharStepCN)},
    };
    for (auto &row : table) {
        auto reader = Make(row.id, U8);
        std::unique_ptr<CharStep> step(reader->NewCharStep("x"));
        EXPECT_EQ(DynamicType(step), row.type) << row.id;
        auto writer = Make(U8, row.id);
        std::unique_ptr<CharStep> utf8(writer->NewCharStep("x"));
        EXPECT_EQ(DynamicType(utf8), typeid(CharStepUTF8)) << row.id;
    }
}

TEST(CharSetCvtCp, TraceLines)
{
    auto reader = Make(CharSetApi::CP936, U8);
    auto writer = Make(U8, CharSetApi::CP950);
    testing::internal::CaptureStdout();
    // The "U+" prefix goes with the Unicode side: the second value for a reader, the first for a
    // writer. The third value is the way back, so it is printed like the first, or as "unknown"
    // for 0xFFFE.
    reader->TraceMapping(0x80, 0x20AC);
    reader->TraceMapping3(0xB0A1, 0x554A, 0xFFFE);
    writer->TraceMapping(0x2550, 0xF9F9);
    writer->TraceMapping3(0x2550, 0xF9F9, 0x2550);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0080 -> U+20ac\n"
                                                      "b0a1 -> U+554a -> unknown\n"
                                                      "U+2550 -> f9f9\n"
                                                      "U+2550 -> f9f9 -> U+2550\n");
}

} // namespace
