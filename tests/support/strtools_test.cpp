/*
 * Checks the StrTools string helpers against exact expected results, mostly by walking a table of
 * inputs and comparing the text left in a StrBuf. Variable expansion takes its values from a
 * StrBufDict filled at the start of the test. The packing tests write fields into one buffer and
 * read them back through a StrRef cursor that shrinks as fields are consumed, so the reads must
 * follow the order of the writes. Tests share no objects, but the expansion limit belongs to the
 * process, and the test that lowers it also puts it back.
 */
#include "support/strtools.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/strdict.h"

namespace {

// Copies by length rather than up to the first NUL, so packed data with NUL bytes inside can be
// compared whole. EXPECT_STREQ would stop at the first NUL and miss a difference after it.
std::string S(const StrPtr &p) { return std::string(p.Text(), p.Length()); }

TEST(StrTools, Expand)
{
    // The three variables cover a set value, a set but empty one and, by leaving "unset" out, a
    // missing one. Inside brackets, empty and missing count alike: "[%empty%|none]" and
    // "[%unset%|none]" both give "none". Without an alternative the whole bracket goes, including
    // its fixed text, so "[ file %unset%]" adds nothing. A bracket that is not closed is copied as
    // it stands, with the reference in it left unexpanded.
    StrBufDict d;
    d.SetVar("arg", "7");
    d.SetVar("name", "a.txt");
    d.SetVar("empty", "");
    struct {
        const char *fmt, *out;
    } table[] = {
        {"near line %arg%[ file %name%]", "near line 7 file a.txt"},
        {"near line %arg%[ file %unset%]", "near line 7"},
        {"[%name%|none]", "a.txt"},
        {"[%unset%|none]", "none"},
        {"[%empty%|none]", "none"},
        {"x[<%empty%>]y", "xy"},
        {"%%done%%", "%done%"},
        {"100%% sure", "100% sure"},
        {"a lone % stays", "a lone % stays"},
        {"%unset%!", "!"},
        {"%arg%%name%", "7a.txt"},
        {"open [ %arg% no close", "open [ %arg% no close"},
        {"", ""},
    };
    for (auto &row : table) {
        StrBuf out;
        StrTools::Expand(&out, StrRef(row.fmt), d);
        EXPECT_STREQ(out.Text(), row.out) << row.fmt;
    }
}

TEST(StrTools, ExpandTreatsOverlongNamesAsUnset)
{
    // A name of 63 characters is the longest that is looked up. The 64-character name is set in
    // the dictionary too, so the empty result "<>" comes from its length and not from a missing
    // variable. The angle brackets show that the text around the reference survives.
    StrBufDict d;
    std::string name(64, 'n');
    d.SetVar(name.c_str(), "long");
    d.SetVar(name.substr(0, 63).c_str(), "ok");
    StrBuf out;
    StrTools::Expand(&out, StrRef(("<%" + name + "%>").c_str()), d);
    EXPECT_STREQ(out.Text(), "<>");
    out.Clear();
    StrTools::Expand(&out, StrRef(("<%" + name.substr(0, 63) + "%>").c_str()), d);
    EXPECT_STREQ(out.Text(), "<ok>");
}

// A format that repeats a long value cannot grow past the limit: the text
// is cut there and ends with the marker.
TEST(StrTools, ExpandStopsAtItsLimit)
{
    StrBufDict d;
    d.SetVar("v", "abcdefghij");
    // The marker is added on top of the limit. With limit 15, "%v%%v%" gives ten characters, then
    // five, then the marker, so the output is longer than 15 when cut.
    const std::string cut = StrTools::kCutMarker;
    struct {
        const char *fmt;
        int limit;
        std::string out;
        int whole;
    } table[] = {
        {"%v%%v%", 20, "abcdefghijabcdefghij", 1},
        {"%v%%v%", 15, "abcdefghijabcde" + cut, 0},
        {"<%v%>", 3, "<ab" + cut, 0},
        {"[x%v%y|none]%v%", 12, "xabcdefghijy" + cut, 0},
        {"plain text", 5, "plain" + cut, 0},
        {"", 0, "", 1},
        {"%%", 0, cut, 0},
    };
    // The buffer starts with "pre:" to show that expansion appends and that the limit counts just
    // the added text: limit 20 still takes both ten-character values whole. Filling the limit
    // exactly is no cut. In the bracket row "x", the value and "y" make 12, so the first character
    // of the next value is already too many and the result is 0.
    for (auto &row : table) {
        StrBuf out;
        out.Set("pre:");
        int whole = StrTools::Expand(&out, StrRef(row.fmt), d, row.limit);
        EXPECT_EQ(S(out), "pre:" + row.out) << row.fmt << " " << row.limit;
        EXPECT_EQ(whole, row.whole) << row.fmt << " " << row.limit;
    }
}

TEST(StrTools, ExpandUsesTheProcessLimitByDefault)
{
    StrBufDict d;
    d.SetVar("v", std::string(1000, 'v').c_str());
    std::string fmt;
    // A hundred references to a 1000-character value make 100000 characters, far above the 4096
    // set below and within the default limit.
    for (int i = 0; i < 100; ++i)
        fmt += "%v%";
    StrTools::SetExpandLimit(4096);
    StrBuf out;
    EXPECT_EQ(StrTools::Expand(&out, StrRef(fmt.c_str()), d), 0);
    EXPECT_EQ(S(out), std::string(4096, 'v') + StrTools::kCutMarker);
    // Zero selects the default again. The limit outlives this test, so leaving it at 4096 would
    // cut long expansions in whatever runs later in the same process.
    StrTools::SetExpandLimit(0);
    EXPECT_EQ(StrTools::ExpandLimit(), StrTools::kDefaultExpandLimit);
    out.Clear();
    EXPECT_EQ(StrTools::Expand(&out, StrRef(fmt.c_str()), d), 1);
    EXPECT_EQ(out.Length(), 100000);
}

TEST(StrTools, ExpandVars)
{
    // ExpandVars differs from Expand on an unpaired percent sign: Expand keeps it, while here "a
    // %b" loses it and keeps the "b" as plain text, even though a variable b is set to "B".
    StrBufDict d;
    d.SetVar("n", "3");
    d.SetVar("b", "B");
    struct {
        const char *fmt, *out;
    } table[] = {
        {"rate 50%% of %n%", "rate 50% of 3"},
        {"a %b", "a b"},
        {"%b%%n%", "B3"},
        {"%zz% end", " end"},
    };
    for (auto &row : table) {
        StrBuf out;
        StrTools::ExpandVars(&out, row.fmt, &d);
        EXPECT_STREQ(out.Text(), row.out) << row.fmt;
    }
}

TEST(StrTools, CaseAndNewlines)
{
    // At most one line end is removed, and "\r\n" counts as one. "a\n\n" therefore keeps its first
    // newline, and a lone "\r" is removed as well.
    struct {
        const char *in, *stripped;
    } table[] = {{"a\r\n", "a"}, {"a\n\n", "a\n"}, {"a\r", "a"}, {"a", "a"}, {"", ""}};
    for (auto &row : table) {
        StrBuf b(row.in);
        StrTools::StripNewline(b);
        EXPECT_STREQ(b.Text(), row.stripped);
    }
    // The byte 0xC4 is a letter in Latin-1 and a lead byte in UTF-8. Case changes must leave it
    // alone, since altering single bytes above 0x7F would corrupt multibyte text.
    StrBuf b("MiXeD \xc4");
    StrTools::Lower(b);
    EXPECT_STREQ(b.Text(), "mixed \xc4");
    StrTools::Upper(b);
    EXPECT_STREQ(b.Text(), "MIXED \xc4");
    StrBuf c("word");
    StrTools::Capitalize(c);
    EXPECT_STREQ(c.Text(), "Word");
}

TEST(StrTools, Indent)
{
    // Each line gets a leading tab and leaves with a newline, even a last line that had none:
    // "a\nb" becomes "\ta\n\tb\n". Empty input has no lines and gives nothing, whereas a single
    // "\n" is one empty line and still gets its tab.
    struct {
        const char *in, *out;
    } table[] = {{"a\nb", "\ta\n\tb\n"}, {"a\n", "\ta\n"}, {"", ""}, {"\n", "\t\n"}};
    for (auto &row : table) {
        StrBuf out;
        StrTools::Indent(StrRef(row.in), &out);
        EXPECT_STREQ(out.Text(), row.out);
    }
}

TEST(StrTools, WildcardEscapesRoundTrip)
{
    // Texts that already contain percent signs are the hard ones. If "%" were not escaped too,
    // "a%2Ab" would come back as "a*b".
    const char *texts[] = {"plain", "@#%*", "a%2Ab", "%%", "100%", "x@y#z*w%v"};
    for (const char *t : texts) {
        StrBuf esc, back;
        StrTools::EscapeWild(StrRef(t), &esc);
        StrTools::UnescapeWild(esc, &back);
        EXPECT_STREQ(back.Text(), t);
    }
    StrBuf out;
    StrTools::EscapeWild(StrRef("a@b"), &out);
    EXPECT_STREQ(out.Text(), "a%40b");
    // Just the codes of the wildcard characters are decoded, with hex digits in either case: "%2a"
    // and "%2A" become "*", while "%41" stays although it is valid hex. The out buffer still holds
    // "a%40b" here, so the result also shows that its old content is replaced.
    StrTools::UnescapeWild(StrRef("%2a%2A%41%%%4"), &out);
    EXPECT_STREQ(out.Text(), "**%41%%%4");
}

TEST(StrTools, OtherEscapes)
{
    StrBuf out;
    // Here any percent sign with two hex digits is decoded. Those without, as in "%zz" or the
    // cut-off "%4", pass through unchanged.
    StrTools::UnescapeAll(StrRef("%41%62%%%zz%4"), &out);
    EXPECT_STREQ(out.Text(), "Ab%%%zz%4");
    // A doubled percent sign is reduced to one before a digit and nowhere else, so "%%1" becomes
    // "%1" and "%%x" keeps both.
    StrTools::UnescapePercentDigits(StrRef("%%1 and %%x"), &out);
    EXPECT_STREQ(out.Text(), "%1 and %%x");
    // The control bytes 0x09 and 0x7F are escaped, but 0xE9 is kept, so bytes of non-ASCII text
    // are not turned into codes.
    StrTools::EscapeNonPrintable(StrRef("a\tb\x7f\xe9", 5), &out);
    EXPECT_STREQ(out.Text(), "a%09b%7F\xe9");
    StrTools::MakePrintable(StrRef("a\tb\n"), &out);
    EXPECT_STREQ(out.Text(), "a_b_");
    StrTools::PercentEncode(StrRef("a b/c"), &out, " /");
    EXPECT_STREQ(out.Text(), "a%20b%2Fc");
}

TEST(StrTools, Hex)
{
    StrBuf hex;
    StrTools::BytesToHex("\x00\xab\x7f", 3, &hex);
    EXPECT_STREQ(hex.Text(), "00AB7F");
    StrBuf bytes;
    StrTools::HexToBuf(StrRef("00ab7F"), &bytes);
    EXPECT_EQ(S(bytes), std::string("\x00\xab\x7f", 3));
    StrBuf stops;
    StrTools::HexToBuf(StrRef("41zz42"), &stops);
    EXPECT_EQ(S(stops), "A") << "decoding stops at the first invalid digit";
    // The bytes start as 1 so that a zero proves a write. "41" decodes to 'A', "x2" is invalid,
    // and from there the rest is zeroed: "43" would be valid but is not decoded. HexToBuf above
    // ends its output at the bad digit instead, because its length is not fixed.
    char raw[3] = {1, 1, 1};
    StrTools::HexToBytes("41x243", raw, 3);
    EXPECT_EQ(raw[0], 'A');
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(raw[2], 0);

    struct {
        const char *text;
        int digest;
    } table[] = {
        {"0123456789abcdefABCDEF0123456789", 1},
        {"0123456789abcdefABCDEF012345678", 0},
        {"0123456789abcdefABCDEF01234567890", 0},
        {"0123456789abcdefABCDEF012345678g", 0},
    };
    // A digest is exactly 32 hex digits in either case. The rows try 32, then 31, 33, and 32 with
    // a "g" at the end.
    for (auto &row : table)
        EXPECT_EQ(StrTools::IsHexDigest(StrRef(row.text)), row.digest) << row.text;
}

TEST(StrTools, SplitWordsQuoted)
{
    struct {
        const char *text;
        int max;
        std::vector<std::string> words;
    } table[] = {
        {"a \"b c\" d", 10, {"a", "b c", "d"}},
        {"one two three", 2, {"one", "two"}},
        {"say \"\"hi\"\"", 10, {"say", "\"hi\""}},
        {"  \t ", 10, {}},
        {"x\"y z\"w", 10, {"xy zw"}},
        {"\"\"", 10, {"\""}},
        {"\"open quote runs", 10, {"open quote runs"}},
    };
    // Quotes join blanks into a word and may open in the middle of one, so x"y z"w is the single
    // word "xy zw". A doubled quote stands for a literal quote, which makes "" on its own a word
    // of one quote rather than an empty word. Words beyond the maximum are dropped, and an open
    // quote runs to the end of the text.
    for (auto &row : table) {
        StrBuf store;
        char *words[10];
        int n = StrTools::SplitWordsQuoted(&store, row.text, words, row.max);
        // The words are copied into strings while store is still alive, and n bounds the copy
        // because entries of the array past n are not set.
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, row.words) << row.text;
    }
}

TEST(StrTools, SplitLines)
{
    // The text is a writable array, not a literal, since no separate store is passed and each line
    // has to read as its own NUL-terminated string. "\r\n" ends one line, not two, and the final
    // newline starts no fifth line.
    char text[] = "a\r\nb\rc\nd\n";
    char *lines[10];
    int n = StrTools::SplitLines(text, lines, 10);
    ASSERT_EQ(n, 4);
    EXPECT_STREQ(lines[0], "a");
    EXPECT_STREQ(lines[1], "b");
    EXPECT_STREQ(lines[2], "c");
    EXPECT_STREQ(lines[3], "d");
}

TEST(StrTools, PackedIntegers)
{
    StrBuf b;
    StrTools::PackInt(&b, 0x01020304);
    StrTools::PackInt(&b, -1);
    StrTools::PackInt64(&b, 0x1122334455667788LL);
    // Integers are stored with the lowest byte first whatever the host order: 0x01020304 becomes
    // 04 03 02 01. Two of four bytes and one of eight make the 16.
    EXPECT_EQ(S(b), std::string("\x04\x03\x02\x01\xff\xff\xff\xff"
                                "\x88\x77\x66\x55\x44\x33\x22\x11",
                                16));
    StrRef cur(b);
    EXPECT_EQ(StrTools::UnpackInt(cur), 0x01020304);
    EXPECT_EQ(StrTools::UnpackInt(cur), -1);
    EXPECT_EQ(StrTools::UnpackInt64(cur), 0x1122334455667788LL);
    EXPECT_EQ(cur.Length(), 0);

    // A short read returns 0, which is also a valid value. A caller can tell them apart by the
    // length of the cursor, which stays as it was.
    StrRef three("abc", 3);
    EXPECT_EQ(StrTools::UnpackInt(three), 0);
    EXPECT_EQ(three.Length(), 3) << "a short read consumes nothing";
    StrRef seven("abcdefg", 7);
    EXPECT_EQ(StrTools::UnpackInt64(seven), 0);
    EXPECT_EQ(seven.Length(), 7);
}

TEST(StrTools, PackedStrings)
{
    StrBuf b;
    StrTools::PackString(&b, StrRef("a\0b", 3));
    StrTools::PackStringText(&b, StrRef("xyz"));
    StrTools::PackIntText(&b, -45);
    // The binary form is a four-byte length and then the bytes, 4 + 3 = 7. The text form writes
    // the length as decimal digits ended by a NUL, 2 + 3 = 5, and the integer "-45" with its NUL
    // takes 4, which makes 16. The strings carry no NUL of their own, so the length is all that
    // marks their end.
    EXPECT_EQ(S(b), std::string("\x03\0\0\0a\0b"
                                "3\0xyz"
                                "-45\0",
                                16));
    StrRef cur(b);
    StrRef ref;
    StrBuf copy;
    StrTools::UnpackString(cur, ref);
    EXPECT_EQ(S(ref), std::string("a\0b", 3));
    StrTools::UnpackStringText(cur, copy);
    EXPECT_EQ(S(copy), "xyz");
    EXPECT_EQ(StrTools::UnpackIntText(cur), -45);
    EXPECT_EQ(cur.Length(), 0);
}

TEST(StrTools, UnpackingIsBounded)
{
    // A declared length beyond the input takes what is left.
    StrBuf b;
    StrTools::PackInt(&b, 1000);
    b.Append("abc");
    StrRef cur(b), s;
    StrTools::UnpackString(cur, s);
    EXPECT_EQ(S(s), "abc");
    EXPECT_EQ(cur.Length(), 0);

    // Four 0xFF bytes read as length -1. A negative length is handled like one that is too large
    // and takes the four bytes that remain.
    StrRef neg("\xff\xff\xff\xffrest", 8);
    StrTools::UnpackString(neg, s);
    EXPECT_EQ(S(s), "rest");

    // Digits stop at the first invalid character; the field still ends at its NUL.
    StrRef text("12x4\0"
                "9\0",
                7);
    EXPECT_EQ(StrTools::UnpackIntText(text), 12);
    EXPECT_EQ(StrTools::UnpackIntText(text), 9);
    // Twenty digits exceed an int, and the result stays at the largest int instead of wrapping
    // round.
    StrRef huge("99999999999999999999\0", 21);
    EXPECT_EQ(StrTools::UnpackIntText(huge), 2147483647);

    char dest[8];
    StrRef chars("ab\0cd", 5);
    // The cursor moves past the NUL as well as the two characters copied, which leaves "cd" for
    // the next read.
    StrTools::UnpackChars(chars, dest, 8);
    EXPECT_STREQ(dest, "ab");
    EXPECT_EQ(chars.Length(), 2);
    char space[4] = {0};
    StrRef target(space, 4);
    StrRef src("xy", 2);
    // The target has room for four bytes but the source holds two, so the copy ends with the
    // source. The bytes land in space itself, because a StrRef points at memory it does not own.
    StrTools::UnpackBytes(src, target);
    EXPECT_EQ(std::string(space, 2), "xy");
    EXPECT_EQ(src.Length(), 0);

    StrBuf nul;
    // Copying goes up to and including the first NUL, hence length 3 from five bytes. Without a
    // NUL in range all given bytes are taken, and the second call appends after the stored NUL.
    nul.AppendToNul("ab\0cd", 5);
    EXPECT_EQ(nul.Length(), 3);
    nul.AppendToNul("xyz", 3);
    EXPECT_EQ(S(nul), std::string("ab\0xyz", 6));
}

TEST(StrTools, PathHelpers)
{
    StrBuf lead;
    StrTools::LeadComponent("//depot/main/x", &lead);
    EXPECT_STREQ(lead.Text(), "depot");
    StrBuf none;
    // A lead component needs two slashes before it and one after it. Neither call finds one, so
    // the shared buffer stays empty.
    StrTools::LeadComponent("/depot/main", &none);
    StrTools::LeadComponent("//depot", &none);
    EXPECT_STREQ(none.Text(), "");

    StrBuf common;
    // With common empty, the first path gives its directory. Later calls shorten that to the
    // shared prefix, compared by character and not by component: against "//depot/mainline/" it
    // ends at "//depot/main", without a slash.
    StrTools::CommonPath(common, nullptr, StrRef("//depot/main/a.c"));
    EXPECT_STREQ(common.Text(), "//depot/main/");
    StrTools::CommonPath(common, nullptr, StrRef("//depot/mainline/b.c"));
    EXPECT_STREQ(common.Text(), "//depot/main");

    StrBuf replaced;
    // The replacement contains the search text, so this would not end if inserted text were
    // scanned again. In the next call "aaaa" holds two matches of "aa", since matches do not
    // overlap.
    StrTools::ReplaceAll(&replaced, "a-b-c", StrRef("-"), "--");
    EXPECT_STREQ(replaced.Text(), "a--b--c");
    StrTools::ReplaceAll(&replaced, "aaaa", StrRef("aa"), "b");
    EXPECT_STREQ(replaced.Text(), "bb");
}

TEST(StrTools, JoinLimited)
{
    StrRef items[] = {StrRef("alpha"), StrRef("beta"), StrRef("gamma")};
    StrBuf wide;
    StrTools::JoinLimited(&wide, 3, items, 100, ',', nullptr);
    EXPECT_STREQ(wide.Text(), "alpha,beta,gamma");

    std::vector<StrRef> many;
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i)
        texts.push_back("item-number-" + std::to_string(i));
    // The references are made after texts is complete. They point into its strings, which a
    // growing vector could move.
    for (auto &t : texts)
        many.push_back(StrRef(t.c_str()));
    StrBuf narrow;
    // Ten items of 13 characters plus nine separators need 139, far above 40, so items in the
    // middle must give way.
    StrTools::JoinLimited(&narrow, 10, many.data(), 40, ' ', nullptr);
    std::string got = narrow.Text();
    EXPECT_NE(got.find("..."), std::string::npos) << got;
    EXPECT_NE(got.find("("), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.size() - 13), "item-number-9") << "the last item is whole";
}

TEST(StrTools, DecodeUTF8)
{
    struct Case {
        const char *bytes;
        int len;  // bytes given
        int used; // 0: invalid
        unsigned code;
    };
    const Case cases[] = {
        {"A", 1, 1, 'A'},
        {"\xc3\xa9", 2, 2, 0xE9},
        {"\xe2\x82\xac", 3, 3, 0x20AC},
        {"\xf0\x90\x90\x80", 4, 4, 0x10400},
        {"\xf4\x8f\xbf\xbf", 4, 4, 0x10FFFF},
        {"\xc3\xa9", 1, 0, 0},         // runs past the end
        {"\xa9", 1, 0, 0},             // stray continuation byte
        {"\xc0\x80", 2, 0, 0},         // overlong
        {"\xe0\x80\x80", 3, 0, 0},     // overlong
        {"\xed\xa0\x80", 3, 0, 0},     // surrogate
        {"\xf4\x90\x80\x80", 4, 0, 0}, // above U+10FFFF
        {"\xf5\x80\x80\x80", 4, 0, 0},
        {"\xc3\x41", 2, 0, 0}, // bad continuation byte
        {"\xff", 1, 0, 0},
    };
    // Each case is decoded within its stated length, so "\xc3\xa9" with length 1 must fail
    // although the second byte is there in memory. Valid ones are encoded again and must give the
    // same bytes: E2 82 AC carries the bits 2, 02 and 2C, which make 0x20AC. The code is not
    // compared for invalid input.
    for (const Case &c : cases) {
        unsigned code = 0;
        EXPECT_EQ(StrTools::DecodeUTF8(c.bytes, c.bytes + c.len, &code), c.used) << c.bytes;
        if (c.used) {
            EXPECT_EQ(code, c.code) << c.bytes;
            StrBuf back;
            StrTools::EncodeUTF8(code, &back);
            EXPECT_EQ(std::string(back.Text(), back.Length()), std::string(c.bytes, c.len));
        }
    }
    StrBuf none;
    StrTools::EncodeUTF8(0x110000, &none);
    EXPECT_EQ(none.Length(), 0);
}

} // namespace

TEST(StrTools, AllDigits)
{
    const struct {
        const char *text;
        int length;
        bool digits;
    } kCases[] = {
        {"0", 1, true},
        {"0123456789", 10, true},
        {"", 0, false},
        {"12a", 3, false},
        {"-1", 2, false},
        {" 1", 2, false},
        {"1 ", 2, false},
        {"9:", 2, false},
        {"/", 1, false},
        {"12\0003", 4, false},
        {"\xb2", 1, false},
    };
    // The forms taking a range, a StrRef and a C string should agree except where a NUL lies
    // inside the text. "9:" and "/" probe the characters just outside '0' to '9', and 0xB2 is a
    // superscript two in Latin-1, which must not pass as a digit.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrTools::AllDigits(c.text, c.text + c.length), c.digits);
        EXPECT_EQ(StrTools::AllDigits(StrRef(c.text, c.length)), c.digits);
        // The NUL-terminated form reads up to the first NUL.
        bool toNul = c.digits || (c.length == 4 && c.text[2] == 0);
        EXPECT_EQ(StrTools::AllDigits(c.text), toNul);
    }
    EXPECT_FALSE(StrTools::AllDigits(nullptr));
    // A range reads only its own bytes.
    const char text[] = "12x";
    EXPECT_TRUE(StrTools::AllDigits(text, text + 2));
}

TEST(StrTools, DigitsValue)
{
    const struct {
        const char *text;
        bool read;
        int64_t value;
    } kCases[] = {
        {"0", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647LL},
        {"2147483648", true, 2147483648LL},
        {"4294967298", true, 4294967298LL},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"12a", false, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        // No string of digits can give -5, so finding it afterwards proves that a failed read
        // leaves the caller's value alone. 4294967298 is 2^32 + 2 and would come back as 2 if the
        // value passed through 32 bits. One more than INT64_MAX is refused rather than wrapped.
        int64_t value = -5;
        EXPECT_EQ(StrTools::DigitsValue(c.text, value), c.read);
        EXPECT_EQ(value, c.read ? c.value : -5);
    }
    int64_t value = -5;
    EXPECT_FALSE(StrTools::DigitsValue(nullptr, value));
}

// A list's words are parted by blanks, tabs and commas, however many stand
// together, at either end or not at all.
TEST(StrTools, EachListWord)
{
    const struct {
        const char *list;
        std::vector<std::string> words;
    } kCases[] = {
        {"", {}},
        {" ,\t, ", {}},
        {"a", {"a"}},
        {"a,b c\td", {"a", "b", "c", "d"}},
        {", proxy.example ,, 10.0.0.1\t", {"proxy.example", "10.0.0.1"}},
        {"[::1]:8080,x", {"[::1]:8080", "x"}},
    };
    for (const auto &c : kCases) {
        std::vector<std::string> got;
        // The word is copied by its length, because it may be followed directly by the rest of the
        // list rather than by a NUL.
        StrTools::EachListWord(c.list, [&](const StrRef &word) {
            got.emplace_back(word.Text(), word.Length());
        });
        EXPECT_EQ(got, c.words) << '"' << c.list << '"';
    }
}
