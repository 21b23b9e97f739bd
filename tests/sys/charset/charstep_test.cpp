/*
 * Checks cursors that walk through text one character at a time, where the character set decides
 * how many bytes a step covers. The factory is checked by the dynamic type of what it returns, and
 * the movements by the byte offsets they reach. Next and Advance stay on a NUL once they reach it,
 * even when it cuts a character short. CountChars is bounded by an end pointer instead and counts
 * past a NUL.
 */
#include "sys/charset/charstep.h"

#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>
#include <vector>

#include "sys/charset/charsetapi.h"
#include "tests/sys/charset/dynamictype.h"

namespace {

// The byte offsets at which Next stops, from the start to the NUL.
std::vector<int> Stops(int charset, const char *text)
{
    std::unique_ptr<CharStep> step(CharStep::Create(text, charset));
    std::vector<int> stops;
    while (*step->Ptr()) {
        const char *before = step->Ptr();
        step->Next();
        // Without this check a step that fails to move would loop forever; with it the list just
        // comes out short and the comparison fails.
        if (step->Ptr() == before)
            break;
        stops.push_back((int)(step->Ptr() - text));
    }
    return stops;
}

TEST(CharStep, CreateBySet)
{
    const char *p = "x";
    // Sets without an entry of their own, the number 99 among them, get the base CharStep.
    struct {
        int set;
        const std::type_info &type;
    } table[] = {
        {CharSetApi::UTF_8, typeid(CharStepUTF8)},
        {CharSetApi::SHIFTJIS, typeid(CharStepShiftJis)},
        {CharSetApi::EUCJP, typeid(CharStepEUCJP)},
        {CharSetApi::CP949, typeid(CharStepCP949)},
        {CharSetApi::CP936, typeid(CharStep)},
        {CharSetApi::CP950, typeid(CharStep)},
        {CharSetApi::NOCONV, typeid(CharStep)},
        {CharSetApi::UTF_16, typeid(CharStep)},
        {99, typeid(CharStep)},
    };
    for (auto &row : table) {
        std::unique_ptr<CharStep> step(CharStep::Create(p, row.set));
        EXPECT_EQ(DynamicType(step), row.type) << row.set;
        EXPECT_EQ(step->Ptr(), p);
    }
}

TEST(CharStep, CharacterWidths)
{
    // Each stop is the offset after one character, so widths of 1, 2, 3 and 4 give 1, 3, 6, 10.
    // The UTF-8 stepper goes by the lead byte and does not validate: F8 and FC take five and six
    // bytes, although well-formed UTF-8 ends at four.
    struct {
        int set;
        const char *text;
        std::vector<int> stops;
    } table[] = {
        {CharSetApi::NOCONV, "a\xE4\xB8", {1, 2, 3}},
        {CharSetApi::UTF_8, "a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80", {1, 3, 6, 10}},
        {CharSetApi::UTF_8, "\xF8\x88\x80\x80\x80\xFC\x84\x80\x80\x80\x80z", {5, 11, 12}},
        {CharSetApi::UTF_8, "\x80\xBF\xFE\xFF", {1, 2, 3, 4}}, // not lead bytes: one each
        {CharSetApi::SHIFTJIS, "\x82\x9F\xE0\x40\xF0\x40\xA0", {2, 4, 6, 7}},
        // The extensions up to lead 0xFC are two-byte characters.
        {CharSetApi::SHIFTJIS, "\xFA\x40\xFC\x4B\xFD", {2, 4, 5}},
        {CharSetApi::SHIFTJIS, "\x81\x40\x9F\x40\xEF\x40\x80", {2, 4, 6, 7}},
        {CharSetApi::EUCJP, "\x8E\xB1\x8F\xF5\xA1\xA4\xA2x\xFF", {2, 5, 7, 8, 9}},
        {CharSetApi::CP949, "\x81\x41\xFD\xA1\xC9\xFE\xA1", {2, 4, 5, 6, 7}},
    };
    for (auto &row : table)
        EXPECT_EQ(Stops(row.set, row.text), row.stops) << row.set << " " << row.text;
}

TEST(CharStep, ChineseStepperLeadBytes)
{
    const char text[] = "\x81\x40\xFE\xFE\x80\xFFz";
    // Constructed directly, because Create returns the plain CharStep for CP936 and CP950.
    CharStepCN step(text);
    EXPECT_EQ(step.Next(), text + 2);
    EXPECT_EQ(step.Next(), text + 4);
    EXPECT_EQ(step.Next(), text + 5) << "0x80 is one byte";
    EXPECT_EQ(step.Next(), text + 6) << "0xFF is one byte";
    EXPECT_EQ(step.Next(), text + 7);
}

TEST(CharStep, NulInsideCharacterStopsTheCursor)
{
    // The lead byte promises more bytes than the text has. E4 asks for three, but the NUL comes
    // after two, so the cursor stops at 2 and does not run past the end.
    struct {
        int set;
        const char *text;
        int stop;
    } table[] = {
        {CharSetApi::UTF_8, "\xE4\xB8", 2}, {CharSetApi::UTF_8, "\xF0\x9F", 2},
        {CharSetApi::UTF_8, "\xC3", 1},     {CharSetApi::SHIFTJIS, "\x82", 1},
        {CharSetApi::EUCJP, "\x8F\xF5", 2}, {CharSetApi::CP949, "\xB0", 1},
    };
    for (auto &row : table) {
        std::unique_ptr<CharStep> step(CharStep::Create(row.text, row.set));
        EXPECT_EQ(step->Next(), row.text + row.stop) << row.set;
        EXPECT_EQ(step->Next(), row.text + row.stop) << "never moves off the NUL";
    }
}

TEST(CharStep, AdvanceStopsOnNul)
{
    const char text[] = "\x82\xA0\x82\xA2"; // two Shift-JIS characters
    CharStepShiftJis step(text);
    EXPECT_EQ(step.Advance(5), text + 4);
    EXPECT_EQ(*step.Ptr(), 0);

    CharStepShiftJis two(text);
    EXPECT_EQ(two.Advance(1), text + 2);
    EXPECT_EQ(two.Advance(0), text + 2);
    // A zero or negative count leaves the cursor where it is; it never steps back.
    EXPECT_EQ(two.Advance(-3), text + 2);
}

TEST(CharStep, CountChars)
{
    const char text[] = "\x82\xA0\x82\xA2";
    CharStepShiftJis step(text);
    EXPECT_EQ(step.CountChars(text + 4), 2);
    EXPECT_EQ(step.Ptr(), text + 4);
    EXPECT_EQ(step.CountChars(text + 4), 0) << "already there";

    // An end inside a character counts that character.
    CharStepShiftJis part(text);
    EXPECT_EQ(part.CountChars(text + 3), 2);

    CharStepUTF8 utf8("a\xC3\xA9\xE4\xB8\x80");
    // Ptr is read for the argument before CountChars moves the cursor, so the end is six bytes
    // after the start: 1 + 2 + 3 bytes, three characters.
    EXPECT_EQ(utf8.CountChars(utf8.Ptr() + 6), 3);
}

TEST(CharStep, CountCharsOverEmbeddedNulEnds)
{
    // Four bytes with a NUL at offset 1. The UTF-8 cursor counts the letter, the NUL and one
    // two-byte character; the base cursor counts four single bytes.
    const char text[] = "a\0\xC3\xA9";
    CharStepUTF8 step(text);
    EXPECT_EQ(step.CountChars(text + 4), 3);
    CharStep bytes(text);
    EXPECT_EQ(bytes.CountChars(text + 4), 4);
}

} // namespace
