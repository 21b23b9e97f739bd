// The text of a file in a browser's text area and back: what the text
// area is given (UTF-8 as it is, other bytes as windows-1252 decodes
// them, references where HTML would lose a character), and the bytes a
// posted text gives back (the file's own bytes when nothing changed, else
// the file's line ends and character set, refusing what the set cannot
// hold). The browser itself is in the end-to-end tests of the two pages
// (editlocal_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "tests/sys/charset/cvttest.h"
#include "web/operations/q9wedittext.h"

namespace {

using cvttest::Hex;

std::string Str(const StrPtr &s) { return std::string(s.Text(), (size_t)s.Length()); }

StrRef Ref(const std::string &s) { return StrRef(s.data(), (int)s.size()); }

TEST(EditText, EveryByteHasItsOwnCharacter)
{
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(q9wEditText::Windows1252Byte(q9wEditText::Windows1252((unsigned char)b)), b) << b;
    struct Known {
        unsigned char byte;
        unsigned code;
    } known[] = {{'a', 'a'},    {0x80, 0x20AC}, {0x81, 0x81}, {0x8D, 0x8D},
                 {0x9F, 0x178}, {0xA0, 0xA0},   {0xE9, 0xE9}, {0xFF, 0xFF}};
    for (const Known &k : known)
        EXPECT_EQ(q9wEditText::Windows1252(k.byte), k.code) << (int)k.byte;
    EXPECT_EQ(q9wEditText::Windows1252Byte(0x2192), -1);
    EXPECT_EQ(q9wEditText::Windows1252Byte(0x100), -1);
}

// What the text area shows, and that the text a browser posts back
// unchanged (its line ends made LF, as the form reading leaves them)
// gives the file's bytes.
TEST(EditText, UnchangedTextGivesTheFileBack)
{
    struct Case {
        const char *name;
        std::string bytes;
        q9wEditText::Kind kind;
        std::string shown;  // UTF-8
        std::string posted; // as it comes back
    } cases[] = {
        {"ASCII", "plain\ntext\n", q9wEditText::Utf8, "plain\ntext\n", "plain\ntext\n"},
        {"Latin-1", "caf\xE9 \x80\x81\xFF\n", q9wEditText::SingleByte,
         "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\xC3\xBF\n",
         "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\xC3\xBF\n"},
        {"UTF-8 two bytes", "caf\xC3\xA9\n", q9wEditText::Utf8, "caf\xC3\xA9\n", "caf\xC3\xA9\n"},
        {"UTF-8 three bytes", "\xE2\x82\xAC 5\n", q9wEditText::Utf8, "\xE2\x82\xAC 5\n",
         "\xE2\x82\xAC 5\n"},
        {"outside windows-1252", "a \xE2\x86\x92 b\n", q9wEditText::Utf8, "a \xE2\x86\x92 b\n",
         "a \xE2\x86\x92 b\n"},
        {"CR LF", "one\r\ntwo\r\n", q9wEditText::Utf8, "one\r\ntwo\r\n", "one\ntwo\n"},
        {"no final line end", "last", q9wEditText::Utf8, "last", "last"},
        {"mixed line ends and a lone CR", "a\r\nb\nc\rd", q9wEditText::Utf8, "a\r\nb\nc\rd",
         "a\nb\nc\nd"},
        {"a leading empty line", "\nfirst\n", q9wEditText::Utf8, "\nfirst\n", "\nfirst\n"},
        {"controls", "tab\there\x0C\x1B\x7F\n", q9wEditText::Utf8, "tab\there\x0C\x1B\x7F\n",
         "tab\there\x0C\x1B\x7F\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        q9wEditText text(Ref(c.bytes));
        EXPECT_EQ(text.kind, c.kind);
        EXPECT_EQ(Hex(Str(text.Shown())), Hex(c.shown));
        StrBuf out, why;
        ASSERT_TRUE(text.Bytes(Ref(c.posted), out, why)) << why.Text();
        EXPECT_EQ(Hex(Str(out)), Hex(c.bytes));
    }
}

TEST(EditText, ChangedTextTakesTheFilesLineEndsAndSet)
{
    struct Case {
        const char *name;
        std::string bytes, posted;
        std::string written; // when taken
        const char *refusal; // a part of the refusal, or null
    } cases[] = {
        {"typed into UTF-8", "caf\xC3\xA9\n",
         "\xC3\xA9\xE2\x86\x92"
         "caf\xC3\xA9\n",
         "\xC3\xA9\xE2\x86\x92"
         "caf\xC3\xA9\n",
         nullptr},
        {"typed into Latin-1", "caf\xE9\n",
         "\xC3\xA9"
         "caf\xC3\xA9\n",
         "\xE9"
         "caf\xE9\n",
         nullptr},
        {"euro sign into Latin-1", "\xE9\n", "\xE2\x82\xAC\xC3\xA9\n", "\x80\xE9\n", nullptr},
        {"arrow into Latin-1", "caf\xE9\n",
         "\xE2\x86\x92"
         "caf\xC3\xA9\n",
         "", "single-byte, which has no place for the character U+2192"},
        {"not UTF-8 into Latin-1", "caf\xE9\n", "caf\xE9!\n", "", "is not UTF-8"},
        {"into a CR LF file", "one\r\ntwo\r\n", "one\nnew\ntwo\n", "one\r\nnew\r\ntwo\r\n",
         nullptr},
        {"into a CR LF file without a final line end", "one\r\ntwo", "zero\none\ntwo",
         "zero\r\none\r\ntwo", nullptr},
        {"into an LF file, a lone CR kept", "one\n", "one\rx\n", "one\rx\n", nullptr},
        {"into a mixed file", "a\r\nb\n", "a\nb\nc\n", "a\nb\nc\n", nullptr},
        {"a file holding NUL", std::string("a\0b\n", 4),
         "a\xEF\xBF\xBD"
         "b\n",
         "", "NUL bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StrBuf out, why;
        int taken = q9wEditText(Ref(c.bytes)).Bytes(Ref(c.posted), out, why);
        if (c.refusal) {
            EXPECT_FALSE(taken) << Hex(Str(out));
            EXPECT_NE(std::string(why.Text()).find(c.refusal), std::string::npos) << why.Text();
            EXPECT_NE(std::string(why.Text()).find("nothing was written"), std::string::npos);
        } else {
            ASSERT_TRUE(taken) << why.Text();
            EXPECT_EQ(Hex(Str(out)), Hex(c.written));
        }
    }
}

TEST(EditText, TextAreaKeepsEveryCharacter)
{
    struct Case {
        std::string shown, escaped;
    } cases[] = {
        {"</TextArea><b>&x\"'", "&lt;&#x2F;TextArea&gt;&lt;b&gt;&amp;x&quot;&#x27;"},
        {"tab\tcr\rlf\n", "tab\tcr\rlf\n"},
        {"\x01\x0C\x1B\x7F", "&#1;&#12;&#27;&#127;"},
        {std::string("a\0b", 3), "a&#xFFFD;b"},
        {"caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92"},
        // C1 controls stay characters: as references they would be read as
        // windows-1252.
        {"\xC2\x80\xC2\x9F", "\xC2\x80\xC2\x9F"},
    };
    for (const Case &c : cases) {
        StrBuf out;
        q9wEditText(Ref(c.shown)).Escaped(out);
        EXPECT_EQ(Str(out), c.escaped) << Hex(c.shown);
    }
    // A single-byte file is shown through windows-1252.
    StrBuf out;
    q9wEditText(StrRef("<\xE9\x80>")).Escaped(out);
    EXPECT_EQ(Str(out), "&lt;\xC3\xA9\xE2\x82\xAC&gt;");
}

// A merge result on a unicode server is in the workspace's set: shown
// through its converter, and given back in it.
TEST(EditText, ConvertedSetComesBackInItself)
{
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::ISO8859_1, CharSetApi::UTF_8));
    ASSERT_NE(cvt, nullptr);
    std::string bytes = "caf\xE9\n";
    q9wEditText text(Ref(bytes), cvt.get());
    EXPECT_EQ(text.kind, q9wEditText::Converted);
    EXPECT_EQ(Str(text.Shown()), "caf\xC3\xA9\n");
    StrBuf out, why;
    ASSERT_TRUE(text.Bytes(StrRef("caf\xC3\xA9\n"), out, why)) << why.Text();
    EXPECT_EQ(Hex(Str(out)), Hex(bytes));
    // An ASCII text stays in the set too: a typed character is not UTF-8
    // there.
    std::string ascii = "cafe\n";
    ASSERT_TRUE(q9wEditText(Ref(ascii), cvt.get()).Bytes(StrRef("caf\xC3\xA9\n"), out, why))
        << why.Text();
    EXPECT_EQ(Hex(Str(out)), Hex("caf\xE9\n"));
    EXPECT_FALSE(text.Bytes(StrRef("\xE2\x86\x92\n"), out, why));
    EXPECT_NE(std::string(why.Text()).find("character set has no place for the character U+2192"),
              std::string::npos)
        << why.Text();

    // The sets that need no converter.
    EXPECT_EQ(q9wEditText::ContentToUtf8(1, StrRef("utf8")), nullptr);
    EXPECT_EQ(q9wEditText::ContentToUtf8(0, StrRef("iso8859-1")), nullptr);
    std::unique_ptr<CharSetCvt> latin(q9wEditText::ContentToUtf8(1, StrRef("iso8859-1")));
    EXPECT_NE(latin, nullptr);
}

} // namespace
