/*
 * Checks dictionary views that translate between variables held in UTF-8 and a client's character
 * set. A lookup converts the name to UTF-8, finds the variable and converts its value back; a
 * store converts the other way. TransDict keeps what it has converted until ClearVars, and a
 * failed conversion gives null, a nonzero LastError and a message with the offending bytes in hex.
 * TransDictQues replaces a character that the set lacks with a question mark, but still gives null
 * for text cut inside a character.
 */
#include "sys/charset/transdict.h"

#include <gtest/gtest.h>
#include <string>

#include "support/error.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"

namespace {

// Null becomes visible text, so a failed lookup shows up as a mismatch and does not crash the
// test.
std::string S(const StrPtr *p) { return p ? std::string(p->Text(), p->Length()) : "<null>"; }

std::string Fmt(const Error &e)
{
    StrBuf out;
    e.Fmt(&out);
    return std::string(out.Text(), out.Length());
}

// A dictionary of received UTF-8 variables and a translating view of it
// in the set given.
struct View {
    explicit View(int set = CharSetApi::ISO8859_1)
        : dict(&utf8, CharSetCvt::Create(CharSetApi::UTF_8, set))
    {
    }
    // Declared before dict, which holds its address: members are destroyed in reverse order, so
    // the view goes first.
    StrBufDict utf8;
    TransDict dict;
};

TEST(TransDict, LookupConvertsNameAndValue)
{
    View v;
    v.utf8.SetVar("caf\xC3\xA9", "cr\xC3\xA8me");
    v.utf8.SetVar("plain", "text");
    // The Latin-1 name has the single byte E9, but the stored name has C3 A9; they match only
    // because the name is converted before the search.
    EXPECT_EQ(S(v.dict.FindVar(StrRef("caf\xE9"))), "cr\xE8me");
    EXPECT_EQ(S(v.dict.GetVar("plain")), "text");
    EXPECT_EQ(v.dict.GetVar("absent"), nullptr);
    Error e;
    v.dict.GetVar("absent", &e);
    EXPECT_EQ(Fmt(e), "Required parameter 'absent' not set!");
}

TEST(TransDict, SecondLookupIsAnsweredFromWhatWasConverted)
{
    View v;
    v.utf8.SetVar("x", "\xC3\xA9");
    EXPECT_EQ(S(v.dict.GetVar("x")), "\xE9");
    // The received message changes; the view keeps its answer until it is
    // emptied.
    v.utf8.ClearVars();
    v.utf8.SetVar("x", "y");
    EXPECT_EQ(S(v.dict.GetVar("x")), "\xE9");
    // This empties the view's kept answers but not the dictionary beneath, as the next lookup
    // finds the new value "y" there.
    v.dict.ClearVars();
    EXPECT_EQ(S(v.dict.GetVar("x")), "y");
}

TEST(TransDict, FailureTexts)
{
    // In the last row 82 is a Shift-JIS lead byte with nothing after it, so the name itself fails.
    // The message then shows the bytes of the name, 6E 82, in place of a value.
    struct {
        int set;
        const char *name;  // looked up in the client's set
        const char *store; // the received UTF-8 variable and value
        const char *value;
        const char *message;
    } table[] = {
        // A value the client's set cannot hold.
        {CharSetApi::ISO8859_1, "v", "v", "\xE4\xB8\x80",
         "No Translation for parameter 'v' value 'E4B880'!"},
        // A received value that ends inside a character.
        {CharSetApi::SHIFTJIS, "w", "w", "ok\xE3\x81",
         "No Translation for parameter 'w' value '6F6BE381'!"},
        // A name that cannot be converted to UTF-8.
        {CharSetApi::SHIFTJIS, "n\x82", "n", "1",
         "No Translation for parameter 'n\x82' value '6E82'!"},
    };
    for (auto &row : table) {
        View v(row.set);
        v.utf8.SetVar(row.store, row.value);
        EXPECT_EQ(v.dict.GetVar(row.name), nullptr) << row.message;
        EXPECT_NE(v.dict.LastError(), 0);
        Error e;
        // Asked a second time with an Error, the lookup must fail again and explain itself; the
        // first failure must not have been kept as an answer.
        v.dict.GetVar(row.name, &e);
        EXPECT_EQ(Fmt(e), row.message);
        EXPECT_EQ(e.GetSeverity(), E_WARN);
    }
}

TEST(TransDict, StoreConvertsToUtf8)
{
    View v;
    v.dict.SetVar("x", "\xE9t\xE9");
    EXPECT_EQ(S(v.utf8.GetVar("x")), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(S(v.dict.GetVar("x")), "\xE9t\xE9") << "kept as given";
    EXPECT_EQ(v.dict.LastError(), 0);

    // A value that cannot be converted leaves the received side alone.
    View sj(CharSetApi::SHIFTJIS);
    sj.dict.SetVar("bad", "\x85\x40");
    EXPECT_EQ(sj.utf8.GetVar("bad"), nullptr);
    EXPECT_EQ(sj.dict.LastError(), CharSetCvt::NOMAPPING);
    Error e;
    // The failed store has put nothing in the received dictionary, yet the view remembers the
    // bytes it refused and names them here.
    sj.dict.VarMissing(StrRef("bad"), &e);
    EXPECT_EQ(Fmt(e), "No Translation for parameter 'bad' value '8540'!");
}

TEST(TransDict, EnumerationPutsPlaceholdersForWhatFails)
{
    View v;
    v.utf8.SetVar("a", "1");
    v.utf8.SetVar("\xC3\xA9", "\xC3\xA8");
    v.utf8.SetVar("\xE4\xB8\x80", "2");
    v.utf8.SetVar("c", "\xE4\xB8\x80");
    // A failure does not end the enumeration or shift the indexes. The name that fails sits at
    // index 2 and shows as "variable2", while a value that fails shows as "untranslatable".
    struct {
        std::string name, value;
    } want[] = {{"a", "1"}, {"\xE9", "\xE8"}, {"variable2", "2"}, {"c", "untranslatable"}};
    StrRef name, value;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(v.dict.VarAt(i, name, value)) << i;
        EXPECT_EQ(S(&name), want[i].name) << i;
        EXPECT_EQ(S(&value), want[i].value) << i;
    }
    EXPECT_FALSE(v.dict.VarAt(4, name, value));
    Error e;
    v.dict.VarMissing(StrRef("c"), &e);
    EXPECT_EQ(Fmt(e), "No Translation for parameter 'c' value 'E4B880'!");
}

TEST(TransDictQues, UnconvertibleCharactersBecomeQuestionMarks)
{
    StrBufDict utf8;
    utf8.SetVar("v", "\xE4\xB8\x80");
    // The literal is split so that the letter b is not read as a further hex digit of \x80.
    utf8.SetVar("w", "a\xE4\xB8\x80"
                     "b\xC3\xA9");
    utf8.SetVar("cut", "x\xE4\xB8");
    // The test owns this converter and lends it to the view, so it is declared first and outlives
    // it.
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::UTF_8, CharSetApi::ISO8859_1));
    TransDictQues q(&utf8, cvt.get());
    EXPECT_EQ(S(q.GetVar("v")), "?");
    EXPECT_EQ(S(q.GetVar("w")), "a?b\xE9");
    EXPECT_EQ(q.GetVar("cut"), nullptr) << "the text ends inside a character";
    EXPECT_EQ(q.GetVar("absent"), nullptr);
    EXPECT_EQ(S(q.GetVar("w")), "a?b\xE9") << "asked again";
}

TEST(TransDictQues, AnErrorReadFromItShowsInTheClientsSet)
{
    StrBufDict message;
    message.SetVar("code0", "822477825"); // failed, one argument
    // The dash E2 80 93 is not in ISO 8859-1, so the format text needs a replacement just as the
    // file name does.
    message.SetVar("fmt0", "%file% \xE2\x80\x93 caf\xC3\xA9 refused");
    message.SetVar("file", "//d/\xE4\xB8\x80.txt");
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::UTF_8, CharSetApi::ISO8859_1));
    TransDictQues q(&message, cvt.get());
    Error e;
    // Reading through the view translates the format and the argument before Fmt joins them, so
    // the result needs no further conversion.
    e.UnMarshallDict(&q);
    EXPECT_EQ(Fmt(e), "//d/?.txt ? caf\xE9 refused");
}

} // namespace
