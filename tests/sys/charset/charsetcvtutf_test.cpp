/*
 * Checks the converters between UTF-8 and the UTF-16 and UTF-32 forms, and those from UTF-8 to
 * UTF-8 that add, drop or validate. Much of it turns on stream state: ResetStream arms the
 * handling of a byte order mark at the start of a text, a mark that is read may switch the byte
 * order, and both outlast a single call. Tables of cases go through the Convert helper, whose last
 * argument asks for that reset, while tests of stopping places, short buffers and resumed input
 * drive Convert on raw pointers.
 */
#include "sys/charset/charsetcvtutf.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

#include "sys/charset/charsetapi.h"
#include "tests/sys/charset/cvttest.h"
#include "tests/sys/charset/dynamictype.h"

using namespace cvttest;

namespace {

const int U8 = CharSetApi::UTF_8;

// UTF-8 of the letter A, e acute, U+4E00, U+1F600 and LF.
const std::string kMixed = "A\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80\n";

struct WriteCase {
    int id;
    // Whether ResetStream is called before the conversion; only then is a mark written, or one in
    // the text dropped.
    bool reset;
    std::string in;
    std::string out;
};

TEST(CharSetCvtUTF, WritersPutTheirByteOrderAndMark)
{
    // Expected bytes are given with a length because many contain zeros, at which a string made
    // from a bare literal would end. The pair for U+1F600 comes from 0x1F600 - 0x10000 = 0xF600:
    // its upper ten bits 0x3D give D83D and its lower ten 0x200 give DE00. Empty input gets no
    // mark, even after the reset.
    const WriteCase table[] = {
        {CharSetApi::UTF_16_LE_BOM, true, "A", std::string("\xFF\xFE\x41\x00", 4)},
        {CharSetApi::UTF_16_LE_BOM, false, "A", std::string("\x41\x00", 2)},
        {CharSetApi::UTF_16_BE_BOM, true, "A", std::string("\xFE\xFF\x00\x41", 4)},
        {CharSetApi::UTF_16_BOM, true, "A", std::string("\xFF\xFE\x41\x00", 4)},
        {CharSetApi::UTF_16, true, "A", std::string("\x41\x00", 2)},
        {CharSetApi::UTF_16_LE, true, "A", std::string("\x41\x00", 2)},
        {CharSetApi::UTF_16_BE, true, "A", std::string("\x00\x41", 2)},
        {CharSetApi::UTF_16_BE, false, "\xF0\x9F\x98\x80", std::string("\xD8\x3D\xDE\x00", 4)},
        {CharSetApi::UTF_16_LE, false, "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
        // A mark in the text is dropped after ResetStream, kept otherwise.
        {CharSetApi::UTF_16_BE, true,
         "\xEF\xBB\xBF"
         "A",
         std::string("\x00\x41", 2)},
        {CharSetApi::UTF_16_BE, false,
         "\xEF\xBB\xBF"
         "A",
         std::string("\xFE\xFF\x00\x41", 4)},
        {CharSetApi::UTF_16_BE_BOM, true,
         "\xEF\xBB\xBF"
         "A",
         std::string("\xFE\xFF\x00\x41", 4)},
        {CharSetApi::UTF_16_LE_BOM, true, "", ""},
        {CharSetApi::UTF_32_LE_BOM, true, "A", std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8)},
        {CharSetApi::UTF_32_BE_BOM, true, "A", std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8)},
        {CharSetApi::UTF_32_BOM, true, "A", std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8)},
        {CharSetApi::UTF_32, true, "A", std::string("\x41\x00\x00\x00", 4)},
        {CharSetApi::UTF_32_BE, false, "\xF0\x9F\x98\x80", std::string("\x00\x01\xF6\x00", 4)},
        {CharSetApi::UTF_32_LE, false, "\xC3\xA9", std::string("\xE9\x00\x00\x00", 4)},
    };
    for (auto &row : table) {
        Result r = Convert(U8, row.id, row.in, row.reset);
        EXPECT_TRUE(r.ok) << row.id;
        EXPECT_EQ(Hex(r.out), Hex(row.out)) << row.id << " reset " << row.reset;
    }
}

struct ReadCase {
    int id;
    bool reset;
    std::string in;
    bool ok;
    std::string out; // when ok
    // The numbers stand for the CharSetCvt errors: 1 is NOMAPPING, and 2 is the error for input
    // that ends inside a character.
    int error;       // when not ok
};

TEST(CharSetCvtUTF, ReadersFollowMarksAndRefuseNonCharacters)
{
    // Non-characters are U+FDD0 to U+FDEF and the last two code points of every plane, so U+10FFFD
    // passes while U+10FFFF does not. The bytes FE FF show what the reset changes: after it they
    // switch a little-endian reader to big-endian, without it they are U+FFFE and are refused.
    const ReadCase table[] = {
        // A mark after ResetStream is dropped and may switch the order.
        {CharSetApi::UTF_16_LE, true, std::string("\xFE\xFF\x00\x41", 4), true, "A", 0},
        {CharSetApi::UTF_16_LE, true, std::string("\xFF\xFE\x41\x00", 4), true, "A", 0},
        {CharSetApi::UTF_16_BE, true, std::string("\xFF\xFE\x41\x00", 4), true, "A", 0},
        {CharSetApi::UTF_16, true, std::string("\x41\x00", 2), true, "A", 0},
        {CharSetApi::UTF_16_LE, false, std::string("\xFF\xFE\x41\x00", 4), true,
         "\xEF\xBB\xBF"
         "A",
         0},
        {CharSetApi::UTF_16_BE, false, std::string("\xD8\x3D\xDE\x00", 4), true, "\xF0\x9F\x98\x80",
         0},
        {CharSetApi::UTF_16_LE, false, "\xFF\xDB\xFD\xDF", true, "\xF4\x8F\xBF\xBD", 0},
        {CharSetApi::UTF_16_LE, false, "\xFF\xDB\xFF\xDF", false, "", 1}, // U+10FFFF
        // Unpaired surrogates and non-characters.
        {CharSetApi::UTF_16_LE, false, std::string("\x00\xD8\x41\x00", 4), false, "", 1},
        {CharSetApi::UTF_16_LE, false, std::string("\x00\xDC", 2), false, "", 1},
        {CharSetApi::UTF_16_LE, false, "\xD0\xFD", false, "", 1},
        {CharSetApi::UTF_16_LE, false, "\xEF\xFD", false, "", 1},
        {CharSetApi::UTF_16_LE, false, "\xFE\xFF", false, "", 1},
        {CharSetApi::UTF_16_LE, false, "\xFF\xFF", false, "", 1},
        {CharSetApi::UTF_16_LE, false, "\x3F\xD8\xFE\xDF", false, "", 1}, // U+1FFFE
        // The input ends inside a character.
        {CharSetApi::UTF_16_LE, false, std::string("\x00\xD8", 2), false, "", 2},
        {CharSetApi::UTF_16_LE, false, std::string("\x41\x00\x42", 3), false, "", 2},
        // UTF-32.
        {CharSetApi::UTF_32_LE, true, std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), true, "A",
         0},
        {CharSetApi::UTF_32_BE, true, std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), true, "A",
         0},
        {CharSetApi::UTF_32_LE, true, std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8), true, "A",
         0},
        {CharSetApi::UTF_32_BE, false, std::string("\x00\x01\xF6\x00", 4), true, "\xF0\x9F\x98\x80",
         0},
        {CharSetApi::UTF_32_LE, false, std::string("\xD0\xFD\x00\x00", 4), false, "", 1},
        {CharSetApi::UTF_32_LE, false, std::string("\xFE\xFF\x01\x00", 4), false, "", 1},
        {CharSetApi::UTF_32_LE, false, std::string("\x00\xD8\x00\x00", 4), false, "", 1},
        {CharSetApi::UTF_32_LE, false, std::string("\x00\x00\x11\x00", 4), false, "", 1},
        {CharSetApi::UTF_32_LE, false, std::string("\x41\x00\x00\x00\x42", 5), false, "", 2},
        {CharSetApi::UTF_32_LE, false, std::string("\x41\x00\x00", 3), false, "", 2},
    };
    for (auto &row : table) {
        Result r = Convert(row.id, U8, row.in, row.reset);
        EXPECT_EQ(r.ok, row.ok) << row.id << ": " << Hex(row.in);
        // The output is compared only for rows that succeed; for the others the error is what
        // counts.
        if (row.ok)
            EXPECT_EQ(Hex(r.out), Hex(row.out)) << row.id << ": " << Hex(row.in);
        else
            EXPECT_EQ(r.error, row.error) << row.id << ": " << Hex(row.in);
    }
}

TEST(CharSetCvtUTF, RefusalLeavesTheInputAtTheCharacter)
{
    auto cvt = Make(CharSetApi::UTF_16_LE, U8);
    // The letter A, then the high surrogate D800 followed by another A instead of a low surrogate.
    const std::string in("\x41\x00\x00\xD8\x41\x00", 6);
    const char *s = in.data();
    char out[16];
    char *d = out;
    cvt->Convert(&s, in.data() + in.size(), &d, out + sizeof out);
    EXPECT_EQ(cvt->LastError(), CharSetCvt::NOMAPPING);
    EXPECT_EQ(s - in.data(), 2) << "at the high surrogate";
    EXPECT_EQ(std::string(out, d - out), "A");

    // Out of room: the character that does not fit is left whole.
    auto writer = Make(U8, CharSetApi::UTF_16_BE);
    const std::string text = "A\xF0\x9F\x98\x80";
    s = text.data();
    d = out;
    // With 5 bytes of room the A takes 2, and the 3 left could hold one surrogate but not the pair
    // of 4 bytes. PARTIALCHAR thus also reports a full output, not just input that ends early.
    writer->Convert(&s, text.data() + text.size(), &d, out + 5);
    EXPECT_EQ(writer->LastError(), CharSetCvt::PARTIALCHAR);
    EXPECT_EQ(s - text.data(), 1);
    EXPECT_EQ(d - out, 2) << "no half of a surrogate pair";
}

TEST(CharSetCvtUTF, MarkNeedsRoomForMore)
{
    auto cvt = Make(U8, CharSetApi::UTF_16_LE_BOM, true);
    const char *s = "A";
    char out[8];
    char *d = out;
    // Two bytes would hold the mark but no character after it, and the writer must not put out the
    // mark alone.
    cvt->Convert(&s, s + 1, &d, out + 2);
    EXPECT_EQ(cvt->LastError(), CharSetCvt::PARTIALCHAR);
    EXPECT_EQ(d, out) << "nothing is done";
    cvt->ResetError();
    // s and d have not moved, so the same call is repeated with more room. The mark is still due
    // and comes out before the A.
    cvt->Convert(&s, s + 1, &d, out + 4);
    EXPECT_EQ(Hex(std::string(out, d - out)), Hex(std::string("\xFF\xFE\x41\x00", 4)));
}

TEST(CharSetCvtUTF, EveryFormRoundTripsWholeAndInPieces)
{
    for (int id : {3, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24}) {
        // Both sides start with a reset, so that a mark put out by the writer is dropped by the
        // reader and does not turn up in the text.
        auto writer = Make(U8, id, true);
        auto reader = Make(id, U8, true);
        Result w = Owned(writer.get(), kMixed + kMixed);
        ASSERT_TRUE(w.ok) << id;
        Result r = Owned(reader.get(), w.out);
        ASSERT_TRUE(r.ok) << id;
        EXPECT_EQ(r.out, kMixed + kMixed) << id;
        // Counting starts at 1, and the text holds two line feeds, one at the end of each copy of
        // kMixed.
        EXPECT_EQ(reader->Line(), 3) << id;

        // The same a byte at a time into 5 bytes of room.
        auto writer2 = Make(U8, id, true);
        // Feeding in pieces makes the converters carry characters, marks and byte order across
        // calls. The longest single character takes 4 bytes in any of the forms, so 5 bytes of
        // room are always enough to go on.
        Result w2 = Trickle(writer2.get(), kMixed + kMixed, 5);
        EXPECT_TRUE(w2.ok) << id;
        EXPECT_EQ(Hex(w2.out), Hex(w.out)) << id;
        auto reader2 = Make(id, U8, true);
        Result r2 = Trickle(reader2.get(), w.out, 5);
        EXPECT_TRUE(r2.ok) << id;
        EXPECT_EQ(r2.out, kMixed + kMixed) << id;
    }
}

TEST(CharSetCvtUTF, WritersRefuseMalformedUtf8)
{
    // The sequences are refused even where their bits would give a usable value: C0 AF carries
    // 0x2F. F4 90 80 80 works out as 0x110000, one past the last code point.
    const char *const bad[] = {
        "\xC0\xAF",         // overlong '/'
        "\xE0\x80\xAF",     // overlong '/'
        "\xE0\x82\x2F",     // a byte after the lead that is no continuation byte
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\x80", // a stray continuation byte
    };
    for (int id : {CharSetApi::UTF_16_LE, CharSetApi::UTF_32_BE}) {
        for (const char *in : bad) {
            Result r = Convert(U8, id, in);
            EXPECT_FALSE(r.ok) << id << ": " << Hex(in);
            EXPECT_EQ(r.error, CharSetCvt::NOMAPPING) << id << ": " << Hex(in);
        }
        // These bytes are a valid start of U+4E00, so the error is the one that lets a caller
        // supply the rest, unlike that of the sequences above.
        Result cut = Convert(U8, id, "A\xE4\xB8");
        EXPECT_EQ(cut.error, CharSetCvt::PARTIALCHAR) << id;
    }
}

TEST(CharSetCvtUTF, LossyReadingStepsWholeUnits)
{
    // A lone high surrogate becomes one '?', and what follows is read in
    // step; a non-character written as a pair is one '?' too.
    auto cvt = Make(CharSetApi::UTF_16_LE, U8);
    int len;
    // In units: D800, 0041, the pair D83F DFFE for U+1FFFE, and 0042. The lone surrogate must cost
    // 2 bytes and the pair 4; skipping half of the pair would leave DFFE behind as a further error
    // and a further mark.
    const std::string in("\x00\xD8\x41\x00\x3F\xD8\xFE\xDF\x42\x00", 10);
    char *out = cvt->ConvertLossy(in.data(), (int)in.size(), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "?A?B");

    auto wide = Make(CharSetApi::UTF_32_BE, U8);
    // U+FFFF takes a whole 4-byte unit; a shorter skip would put the reader out of step and lose
    // the C.
    const std::string in32("\x00\x00\xFF\xFF\x00\x00\x00\x43", 8);
    out = wide->ConvertLossy(in32.data(), (int)in32.size(), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "?C");
}

TEST(CharSetCvtUTF, CloneAndReverseKeepTheSettings)
{
    auto writer = Make(U8, CharSetApi::UTF_16_BE_BOM);
    std::unique_ptr<CharSetCvt> clone(writer->Clone());
    std::unique_ptr<CharSetCvt> reader(writer->Reverse());
    // Reversing twice must bring back a writer that still puts out a mark, so the reader in
    // between has to carry that setting although it writes no marks itself.
    std::unique_ptr<CharSetCvt> again(reader->Reverse());
    EXPECT_EQ(DynamicType(clone), typeid(CharSetCvtUTF816));
    EXPECT_EQ(DynamicType(reader), typeid(CharSetCvtUTF168));
    EXPECT_EQ(DynamicType(again), typeid(CharSetCvtUTF816));
    for (CharSetCvt *w : {clone.get(), again.get()}) {
        // The writer was made without a reset, so the mark has to be armed here before it can show
        // in the output.
        w->ResetStream();
        EXPECT_EQ(Hex(Owned(w, "A").out), Hex(std::string("\xFE\xFF\x00\x41", 4)));
    }
    // No mark is given, so the order can only come from the writer; read as little-endian, the
    // bytes would be U+4100.
    EXPECT_EQ(Owned(reader.get(), std::string("\x00\x41", 2)).out, "A") << "big-endian";

    auto w32 = Make(U8, CharSetApi::UTF_32_LE);
    std::unique_ptr<CharSetCvt> r32(w32->Reverse());
    EXPECT_EQ(DynamicType(r32), typeid(CharSetCvtUTF328));
    EXPECT_EQ(Owned(r32.get(), std::string("\x41\x00\x00\x00", 4)).out, "A");
}

TEST(CharSetCvtUTF, ResetStreamRestoresTheInitialOrder)
{
    auto reader = Make(CharSetApi::UTF_16_LE, U8, true);
    EXPECT_EQ(Owned(reader.get(), std::string("\xFE\xFF\x00\x41", 4)).out, "A");
    // The mark came in the earlier call, and the order it set holds for the rest of the stream.
    EXPECT_EQ(Owned(reader.get(), std::string("\x00\x42", 2)).out, "B") << "still big-endian";
    reader->ResetStream();
    // No mark here: the bytes are read by the order the reader was made with, not by the one the
    // last stream switched to.
    EXPECT_EQ(Owned(reader.get(), std::string("\x43\x00", 2)).out, "C");
}

// --- UTF-8 to UTF-8 ------------------------------------------------------------

TEST(CharSetCvtUTF8UTF8, ReadingSideOfUtf8BomValidates)
{
    auto cvt = Make(CharSetApi::UTF_8_BOM, U8, true);
    const std::string bad = "\xE9"
                            "A";
    // 0xE9 announces three bytes and A cannot be the second, so this is NOMAPPING. The same 0xE9
    // at the end of the input, in the table below, is PARTIALCHAR.
    const char *s = bad.data();
    char out[8];
    char *d = out;
    cvt->Convert(&s, bad.data() + 2, &d, out + sizeof out);
    EXPECT_EQ(cvt->LastError(), CharSetCvt::NOMAPPING);
    EXPECT_EQ(s, bad.data()) << "nothing copied";
    EXPECT_EQ(d, out);

    // The helper gives an empty output for a failed conversion, even where good text precedes the
    // error, as in the rows with ab. What the converter itself copies is checked on raw pointers
    // further down.
    struct {
        std::string in;
        bool ok;
        std::string out;
        int error;
    } table[] = {
        {"\xE9", false, "", CharSetCvt::PARTIALCHAR},
        {"ab\xE9", false, "", CharSetCvt::PARTIALCHAR},
        {"ab\xC0\x80", false, "", CharSetCvt::NOMAPPING},
        {"\xEF\xBB\xBF", true, "", 0},
        {"\xEF\xBB\xBF\xC3\xA9", true, "\xC3\xA9", 0},
        {"\xEF\xBB", false, "", CharSetCvt::PARTIALCHAR},
        {kMixed, true, kMixed, 0},
    };
    for (auto &row : table) {
        Result r = Convert(CharSetApi::UTF_8_BOM, U8, row.in, true);
        EXPECT_EQ(r.ok, row.ok) << Hex(row.in);
        EXPECT_EQ(r.out, row.out) << Hex(row.in);
        EXPECT_EQ(r.error, row.error) << Hex(row.in);
    }

    // The partial check: what comes before the bad sequence is copied.
    auto part = Make(CharSetApi::UTF_8_BOM, U8);
    const std::string text = "ok\n\xE4\xB8";
    s = text.data();
    d = out;
    part->Convert(&s, text.data() + text.size(), &d, out + sizeof out);
    EXPECT_EQ(part->LastError(), CharSetCvt::PARTIALCHAR);
    EXPECT_EQ(std::string(out, d - out), "ok\n");
    // The line feed that was copied counts, although the call ended in an error.
    EXPECT_EQ(part->Line(), 2);
    // The rest of the character arrives: the validator starts afresh.
    part->ResetError();
    // The cut character is given again from its first byte, not just its missing third one. d
    // keeps its place, so the output is added after the text already copied.
    const std::string rest = "\xE4\xB8\x80";
    s = rest.data();
    part->Convert(&s, rest.data() + 3, &d, out + sizeof out);
    EXPECT_EQ(part->LastError(), 0);
    EXPECT_EQ(std::string(out, d - out), "ok\n\xE4\xB8\x80");
}

TEST(CharSetCvtUTF8UTF8, MarksAndTheUnvalidatedSides)
{
    // A mark at the start of the input is dropped before one is written, so text that has a mark
    // comes out with one, not two. Reading from UTF_8_UNCHECKED_BOM and writing to UTF_8_BOM both
    // let bytes such as a lone 0xE9 through unchanged.
    struct {
        int from, to;
        std::string in, out;
    } table[] = {
        {U8, CharSetApi::UTF_8_UNCHECKED_BOM, "abc",
         "\xEF\xBB\xBF"
         "abc"},
        {U8, CharSetApi::UTF_8_UNCHECKED_BOM,
         "\xEF\xBB\xBF"
         "abc",
         "\xEF\xBB\xBF"
         "abc"},
        {CharSetApi::UTF_8_UNCHECKED_BOM, U8,
         "\xEF\xBB\xBF"
         "abc",
         "abc"},
        {CharSetApi::UTF_8_UNCHECKED_BOM, U8, "\xE9\xFF", "\xE9\xFF"},
        {U8, CharSetApi::UTF_8_BOM,
         "\xE9"
         "A",
         "\xEF\xBB\xBF\xE9"
         "A"}, // the writing side does not check
        {U8, U8, "\xEF\xBB\xBF\xE9", "\xE9"},
        {U8, U8, "", ""},
    };
    for (auto &row : table) {
        Result r = Convert(row.from, row.to, row.in, true);
        EXPECT_TRUE(r.ok) << row.from << ">" << row.to << " " << Hex(row.in);
        EXPECT_EQ(Hex(r.out), Hex(row.out)) << row.from << ">" << row.to << " " << Hex(row.in);
    }
    // Without ResetStream no mark is dropped or written.
    EXPECT_EQ(Convert(U8, CharSetApi::UTF_8_UNCHECKED_BOM,
                      "\xEF\xBB\xBF"
                      "a")
                  .out,
              "\xEF\xBB\xBF"
              "a");
}

TEST(CharSetCvtUTF8UTF8, CloneAndReverse)
{
    auto writer = Make(U8, CharSetApi::UTF_8_BOM);
    std::unique_ptr<CharSetCvt> reader(writer->Reverse());
    reader->ResetStream();
    // The writer lets 0xFF pass, so its reverse has to turn validation on, not just copy the
    // writer's behaviour.
    EXPECT_FALSE(Owned(reader.get(), "\xFF").ok) << "the reverse of the writer validates";
    std::unique_ptr<CharSetCvt> clone(writer->Clone());
    clone->ResetStream();
    // The clone stays a writer: it puts out the mark and passes the invalid byte on.
    EXPECT_EQ(Owned(clone.get(), "\xFF").out, "\xEF\xBB\xBF\xFF");
}

} // namespace
