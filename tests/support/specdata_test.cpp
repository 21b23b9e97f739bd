/*
 * Checks how a field's value passes between a line of text and the store that keeps it. A store
 * can work on words by overriding Get and Set, in which case SetLine splits the line and checks
 * the word count, and GetLine joins the words again; WordStore is such a store. SpecDataTable
 * instead keeps each line as given in a dictionary, its own or one handed to it. Spec's Parse and
 * Format are also run over the word store, to show that forms work at that level.
 */
#include "support/specdata.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "support/msgs.h"
#include "support/strdict.h"

namespace {

std::vector<std::string> Split(const char *text)
{
    // SplitWords takes writable text, so the literal is copied first; the words are then copied
    // into strings that do not depend on this buffer.
    StrBuf buf(text);
    // One place more than the most words, for the null that SplitWords puts after the last one.
    char *words[SpecField::kMaxWords + 1];
    int n = SpecData::SplitWords(buf.Text(), words);
    std::vector<std::string> v(words, words + n);
    EXPECT_EQ(words[n], nullptr);
    return v;
}

// A quote groups words only where a word begins: mid"quote is plain text and splits at the next
// blank. A missing closing quote runs to the end of the text, "" is an empty word, and words after
// the tenth are dropped. Bytes above 0x7f belong to the word, so \xa0 does not split it.
TEST(SpecData, SplitWords)
{
    struct Case {
        const char *text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"  lead\tand\ttabs  ", {"lead", "and", "tabs"}},
        {"\"\" empty", {"", "empty"}},
        {"\"no closing quote", {"no closing quote"}},
        {"mid\"quote x\"", {"mid\"quote", "x\""}},
        {"1 2 3 4 5 6 7 8 9 10 11 12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"", {}},
        {"caf\xc3\xa9\xa0x", {"caf\xc3\xa9\xa0x"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Split(c.text), c.words) << c.text;
}

// Words that are empty or hold a blank, a tab or a # are quoted; a bare # could be taken for the
// start of a comment in a form.
TEST(SpecData, JoinWordsQuotesWhereSplittingNeedsIt)
{
    const char *w[] = {"a", "b c", "", "x#y", "tab\there", nullptr};
    StrBuf out;
    // The limit of 10 is not reached here: joining stops at the null after the fifth word. The
    // next call stops at its limit of 2, and it replaces what out held instead of adding to it.
    SpecData::JoinWords((char *const *)w, 10, &out);
    EXPECT_STREQ(out.Text(), "a \"b c\" \"\" \"x#y\" \"tab\there\"");
    SpecData::JoinWords((char *const *)w, 2, &out);
    EXPECT_STREQ(out.Text(), "a \"b c\"");
    // Splitting the joined text gives the words back.
    SpecData::JoinWords((char *const *)w, 10, &out);
    EXPECT_EQ(Split(out.Text()), (std::vector<std::string>{"a", "b c", "", "x#y", "tab\there"}));
}

// A word-level store: values kept split, as lists of words.
class WordStore : public SpecData {
  public:
    std::map<std::string, std::vector<std::string>> stored;

    // Hands out pointers into the stored strings, not copies, so they hold only until Set replaces
    // that entry. The caller's array needs room for the words and the closing null.
    int Get(SpecField *f, int x, char **w, const char **cmt) override
    {
        *cmt = nullptr;
        auto it = stored.find(Key(f, x));
        if (it == stored.end())
            return 0;
        int i = 0;
        for (std::string &s : it->second)
            w[i++] = &s[0];
        w[i] = nullptr;
        return 1;
    }
    // Copies the words, since w belongs to the caller, and replaces whatever the key held.
    void Set(SpecField *f, int x, char **w, Error *) override
    {
        std::vector<std::string> v;
        for (int i = 0; w[i]; ++i)
            v.push_back(w[i]);
        stored[Key(f, x)] = v;
    }

  private:
    // Adds the index for one-value fields too, giving "Name0", where SpecDataTable would use the
    // plain tag.
    static std::string Key(SpecField *f, int x) { return f->tag.Text() + std::to_string(x); }
};

// A field takes exactly one word by default, with quoted words counting as one, and Range takes
// two to four. Line is not counted or split, so its blanks survive. A wrong count must leave the
// store untouched, hence a new store for each row.
TEST(SpecData, WordLevelChecksWordCounts)
{
    Error e;
    Spec spec("One;;Range;words:2;maxwords:4;;Line;type:line;;", "", &e);
    struct Case {
        int field;
        const char *value;
        int ok;
        const char *readBack;
    };
    const Case cases[] = {
        {0, "single", 1, "single"},   {0, "\"two words\"", 1, "\"two words\""},
        {0, "two words", 0, nullptr}, {0, "", 0, nullptr},
        {1, "a", 0, nullptr},         {1, "a b", 1, "a b"},
        {1, "a b c", 1, "a b c"},     {1, "a \"b c\" d e", 1, "a \"b c\" d e"},
        {1, "a b c d e", 0, nullptr}, {2, "  a whole  line ", 1, "  a whole  line "},
    };
    for (const Case &c : cases) {
        WordStore store;
        SpecField *f = spec.Get(c.field);
        Error e2;
        StrRef value(c.value);
        store.SetLine(f, 0, &value, &e2);
        // Starts as something other than null, so the check below proves that GetLine set it.
        const char *cmt = "unset";
        StrPtr *back = store.GetLine(f, 0, &cmt);
        if (c.ok) {
            EXPECT_FALSE(e2.Test()) << c.value;
            ASSERT_NE(back, nullptr) << c.value;
            EXPECT_STREQ(back->Text(), c.readBack) << c.value;
            EXPECT_EQ(cmt, nullptr);
        } else {
            StrBuf msg;
            e2.Fmt(&msg);
            EXPECT_EQ(std::string(msg.Text()),
                      "Wrong number of words for field '" + std::string(f->tag.Text()) + "'.")
                << c.value;
            EXPECT_EQ(back, nullptr) << "nothing stored for " << c.value;
        }
    }
}

TEST(SpecData, FormsThroughTheWordLevel)
{
    Error e;
    Spec spec("Name;;Pair;type:wlist;words:2;;", "", &e);
    WordStore store;
    spec.Parse("Name: n\nPair:\n\ta b\n\t\"c d\" e\n", &store, &e, 0);
    ASSERT_FALSE(e.Test());
    // The quotes are gone in the store: "c d" is one word there, and Format puts them back because
    // of its blank.
    EXPECT_EQ(store.stored["Pair1"], (std::vector<std::string>{"c d", "e"}));
    StrBuf out;
    spec.Format(&store, &out);
    EXPECT_STREQ(out.Text(), "Name:\tn\n\nPair:\n\ta b\n\t\"c d\" e\n");
    spec.Parse("Pair:\n\tlonely\n", &store, &e, 0);
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_STREQ(msg.Text(), "Error detected at line 2.\nWrong number of words for field 'Pair'.");
}

// The base class hooks fail in different ways. Set has an Error to report through and makes it
// fatal; Get has none, so it ends the process, and EXPECT_DEATH runs it in a child process to let
// the tests go on.
TEST(SpecData, WordHooksWithoutAnImplementation)
{
    Error e;
    Spec spec("Name;;", "", &e);
    SpecData plain;
    StrRef v("x");
    plain.SetLine(spec.Get(0), 0, &v, &e);
    EXPECT_EQ(e.GetSeverity(), E_FATAL);
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_STREQ(msg.Text(), "SpecData::Set called!");
    EXPECT_DEATH(
        {
            const char *cmt;
            plain.GetLine(spec.Get(0), 0, &cmt);
        },
        "SpecData::Get called!");
}

// List fields are stored under the tag and index, one-value fields under the tag alone, so the
// index 5 given for Name is ignored. Even the word list keeps its line unsplit, with every blank
// in place.
TEST(SpecDataTable, ValuesUnderTagsAndIndexes)
{
    Error e;
    Spec spec("Name;;View;type:llist;;Words;type:wlist;;", "", &e);
    StrBufDict dict;
    SpecDataTable table(&dict);
    EXPECT_EQ(table.Dict(), &dict);
    StrRef v0("//a/... //w/..."), v1("-//a/x/... //w/x/..."), name("  keep  as given ");
    table.SetLine(spec.Get(1), 0, &v0, &e);
    table.SetLine(spec.Get(1), 1, &v1, &e);
    table.SetLine(spec.Get(0), 5, &name, &e);
    table.SetLine(spec.Get(2), 0, &name, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_STREQ(dict.GetVar("View0")->Text(), "//a/... //w/...");
    EXPECT_STREQ(dict.GetVar("View1")->Text(), "-//a/x/... //w/x/...");
    EXPECT_STREQ(dict.GetVar("Name")->Text(), "  keep  as given ");
    EXPECT_STREQ(dict.GetVar("Words0")->Text(), "  keep  as given ");

    const char *cmt = "unset";
    // A one-value field answers the same value for every index.
    for (int x : {0, 1, 7})
        EXPECT_STREQ(table.GetLine(spec.Get(0), x, &cmt)->Text(), "  keep  as given ");
    EXPECT_EQ(cmt, nullptr);
    EXPECT_STREQ(table.GetLine(spec.Get(1), 1, &cmt)->Text(), "-//a/x/... //w/x/...");
    // An index past the last stored line answers null, not an empty value.
    EXPECT_EQ(table.GetLine(spec.Get(1), 2, &cmt), nullptr);
}

TEST(SpecDataTable, OwnDictionary)
{
    Error e;
    Spec spec("Name;;", "", &e);
    SpecDataTable table;
    // Without a dictionary from the caller the table provides one itself, ready to be written to.
    ASSERT_NE(table.Dict(), nullptr);
    StrRef v("x");
    table.SetLine(spec.Get(0), 0, &v, &e);
    EXPECT_STREQ(table.Dict()->GetVar("Name")->Text(), "x");
}

} // namespace
