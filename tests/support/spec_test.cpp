/*
 * Checks the definition strings that describe a form's fields, and the form text read and written
 * by them. Most tests walk a table of short definitions or forms, build a Spec from each string,
 * and compare the fields, stored values or messages with the row. The form tests go both ways:
 * Format writes text from the values in a SpecDataTable, and Parse reads text into one. Failures
 * gather in the Error handed to each call, and decoding does nothing once that Error has failed,
 * so tables of expected failures make a fresh one for each row.
 */
#include "support/spec.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/msgs.h"
#include "support/specdata.h"
#include "support/strdict.h"

namespace {

// Built from the length as well as the pointer, so a NUL inside a value would show in a comparison
// instead of cutting it short.
std::string Text(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

std::string Messages(const Error &e)
{
    StrBuf b;
    e.Fmt(&b);
    return b.Text();
}

// The unique codes of an error's messages, oldest first.
std::vector<int> Ids(const Error &e)
{
    std::vector<int> ids;
    for (int i = 0; i < e.GetErrorCount(); ++i)
        ids.push_back(e.GetId(i)->UniqueCode());
    return ids;
}

// The definition Encode writes for a spec. It can differ from the one decoded, since options and
// flags are put in one fixed form.
std::string Encoded(const Spec &spec)
{
    StrBuf out;
    spec.Encode(&out);
    return out.Text();
}

// Pins the one form each option is written in. The flags rq and ro can stand for an option by
// themselves: rq alone comes back with opt:required, ro alone with opt:always, and opt:key is
// written as just the pair rq;ro. An explicit opt:required together with ro also ends as that
// pair.
TEST(SpecDefinition, DecodeEncodeRoundTrips)
{
    struct Case {
        const char *in;
        const char *out; // null: the same as in
    };
    const Case cases[] = {
        {"A;;B;type:llist;;", nullptr},
        {"X;rq;;", "X;opt:required;rq;;"},
        {"X;rq;ro;;", nullptr},
        {"X;ro;;", "X;opt:always;ro;;"},
        {"X;opt:once;;", "X;opt:once;ro;;"},
        {"X;opt:required;ro;;", "X;rq;ro;;"},
        {"X;opt:key;;", "X;rq;ro;;"},
        {"Owner;code:302;rq;len:32;;Status;code:303;type:select;opt:default;pre:open;"
         "val:open/closed;;",
         "Owner;code:302;opt:required;rq;len:32;;Status;code:303;type:select;opt:default;"
         "pre:open;val:open/closed;;"},
        {"W;type:wlist;fmt:L;words:2;maxwords:3;seq:4;;", nullptr},
        // Word counts belong to word types only.
        {"L;type:line;words:2;;", "L;type:line;;"},
        // Items are ignored when unknown, and a definition may miss its end.
        {"A;colour:red;x;;B", "A;;B;;"},
        {"", ""},
    };
    for (const Case &c : cases) {
        Error e;
        Spec spec(c.in, "", &e);
        EXPECT_FALSE(e.Test()) << c.in << ": " << Messages(e);
        EXPECT_EQ(Encoded(spec), c.out ? c.out : c.in) << c.in;
        // The encoding decodes to the same fields again.
        Spec again(Encoded(spec).c_str(), "", &e);
        // Compared with the first encoding and not with the input, because the first pass may
        // rewrite the flags: "X;rq;;" becomes "X;opt:required;rq;;", which must then stay as it
        // is.
        EXPECT_EQ(Encoded(again), Encoded(spec)) << c.in;
    }
}

TEST(SpecDefinition, DecodedFieldMembers)
{
    Error e;
    Spec spec("Owner;code:302;rq;len:32;;Status;type:select;opt:default;fmt:R;pre:open;"
              "val:open/closed;seq:7;;Words;words:2;maxwords:4;ro;;",
              "", &e);
    ASSERT_FALSE(e.Test()) << Messages(e);
    ASSERT_EQ(spec.Count(), 3);
    SpecField *owner = spec.Get(0);
    EXPECT_EQ(Text(owner->tag), "Owner");
    EXPECT_EQ(owner->code, 302);
    // Owner gives no opt item; the rq flag alone makes it required.
    EXPECT_EQ(owner->opt, SDO_REQUIRED);
    EXPECT_EQ(owner->maxLength, 32);
    EXPECT_EQ(owner->index, 0);
    SpecField *status = spec.Get(1);
    EXPECT_EQ(status->type, SDT_SELECT);
    EXPECT_EQ(status->opt, SDO_DEFAULT);
    EXPECT_EQ(status->fmt, SDF_RIGHT);
    EXPECT_EQ(status->seq, 7);
    // Status has no code item, so its code is its position in the spec, 1.
    EXPECT_EQ(status->code, 1);
    EXPECT_EQ(Text(status->presets), "open");
    EXPECT_EQ(Text(status->values), "open/closed");
    EXPECT_STREQ(status->TypeName(), "select");
    EXPECT_STREQ(status->OptName(), "default");
    EXPECT_STREQ(status->FmtName(), "R");
    SpecField *words = spec.Get(2);
    EXPECT_EQ(words->words, 2);
    EXPECT_EQ(words->maxWords, 4);
    // The ro flag without rq means the option SDO_ALWAYS.
    EXPECT_EQ(words->opt, SDO_ALWAYS);
    EXPECT_EQ(spec.Get(3), nullptr);
}

// Numbers outside a field's range stop at its nearest end and do not wrap: cutting 99999999999 to
// 32 bits would give 1215752191, where INT_MAX is wanted. Negative counts and lengths become 0,
// and text that is no number reads as 0. Items a row leaves out show the defaults: one word, no
// maximum, no length limit, and the position 0 as code.
TEST(SpecDefinition, NumbersAreClampedToWhatTheFieldsHold)
{
    struct Case {
        const char *def;
        int words, maxWords, maxLength, code;
    };
    const Case cases[] = {
        {"A;words:99;maxwords:300;;", SpecField::kMaxWords, SpecField::kMaxWords, 0, 0},
        {"A;words:-3;maxwords:-1;len:-7;;", 0, 0, 0, 0},
        {"A;len:99999;;", 1, 0, 32767, 0},
        {"A;len:40000000000;code:99999999999;;", 1, 0, 32767, INT_MAX},
        {"A;code:-99999999999;len:x;;", 1, 0, 0, INT_MIN},
    };
    for (const Case &c : cases) {
        Error e;
        Spec spec(c.def, "", &e);
        ASSERT_EQ(spec.Count(), 1) << c.def;
        SpecField *f = spec.Get(0);
        EXPECT_EQ(f->words, c.words) << c.def;
        EXPECT_EQ(f->maxWords, c.maxWords) << c.def;
        EXPECT_EQ(f->maxLength, c.maxLength) << c.def;
        EXPECT_EQ(f->code, c.code) << c.def;
    }
}

// Decoding stops at the first error and keeps the fields read so far. In the first row A and X
// remain but B is not reached. A bad type or option leaves its field in the spec, while a bad name
// adds no field, so "A:B;type:text;;" leaves none. An unknown fmt is let through without an error.
TEST(SpecDefinition, BadDefinitionsFailClearly)
{
    struct Case {
        const char *def;
        int fieldsLeft;
        const char *message; // null: no error
    };
    const Case cases[] = {
        {"A;;X;type:blob;;B;;", 2, "Unknown type 'blob' for field 'X'."},
        {"X;opt:sometimes;;", 1, "Unknown option 'sometimes' for field 'X'."},
        {"X;fmt:Z;;", 1, nullptr},
        // Names that could not stand at the start of a line of form text.
        {"A;;;type:line;;", 1, "Syntax error in ';type:line'."},
        {"A;;Two words;;", 1, "Syntax error in 'Two words'."},
        {"A:B;type:text;;", 0, "Syntax error in 'A:B;type:text'."},
        {"A;;#x;;", 1, "Syntax error in '#x'."},
        {"A\nB;;", 0, "Syntax error in 'A\nB'."},
    };
    for (const Case &c : cases) {
        Error e;
        Spec spec(c.def, "", &e);
        EXPECT_EQ(spec.Count(), c.fieldsLeft) << c.def;
        if (c.message)
            EXPECT_EQ(Messages(e), c.message) << c.def;
        else
            EXPECT_FALSE(e.Test()) << c.def;
    }
    // A field with a bad type stays, with its type unchanged.
    Error e;
    Spec spec("X;type:blob;;", "", &e);
    ASSERT_EQ(spec.Count(), 1);
    // SDT_WORD is the type a field has before any type item is read.
    EXPECT_EQ(spec.Get(0)->type, SDT_WORD);
    // Decoding does nothing after an earlier failure.
    Spec more;
    // Here e still holds the unknown type from the constructor above, which is what makes this
    // call do nothing.
    more.Decode(StrRef("A;;"), &e);
    EXPECT_EQ(more.Count(), 0);
}

// Tags match without regard to case but only as a whole, so "owner" finds Owner and "Own" finds
// nothing. A failed lookup is silent unless an Error is passed.
TEST(SpecDefinition, FindByTagAndCode)
{
    Error e;
    Spec spec("Client;code:301;;Owner;code:302;;", "", &e);
    EXPECT_EQ(spec.Find(StrRef("CLIENT")), spec.Get(0));
    EXPECT_EQ(spec.Find(StrRef("owner")), spec.Get(1));
    EXPECT_EQ(spec.Find(302), spec.Get(1));
    EXPECT_EQ(spec.Find(StrRef("Own")), nullptr);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(spec.Find(StrRef("Root"), &e), nullptr);
    EXPECT_EQ(Messages(e), "Unknown field name 'Root'.");
    // A second Error, because e already holds the message for Root and Messages would give both.
    Error e2;
    EXPECT_EQ(spec.Find(7, &e2), nullptr);
    EXPECT_EQ(Messages(e2), "Can't find numbered field in spec.");
}

// A field added by hand starts as one word with its position as its code, the same as one decoded
// from a bare name.
TEST(SpecDefinition, AddGivesPositionAndDefaults)
{
    Spec spec;
    SpecField *a = spec.Add(StrRef("a"));
    SpecField *b = spec.Add(StrRef("b"));
    b->type = SDT_TEXT;
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);
    EXPECT_EQ(b->code, 1);
    EXPECT_EQ(a->words, 1);
    // Values equal to the defaults are not written, so a is only its tag, and b shows its type but
    // neither its code nor its word count.
    EXPECT_EQ(Encoded(spec), "a;;b;type:text;;");
}

// CheckValue changes its argument: on a match the value is overwritten with the spelling in the
// definition, so "OPEN" becomes "open". A value that fails is left as it was given.
TEST(SpecField, CheckValueTakesTheDefinedCase)
{
    Error e;
    Spec spec("Status;type:select;val:open/closed/suspended;;Name;;", "", &e);
    SpecField *status = spec.Get(0);
    struct Case {
        const char *in;
        int ok;
        const char *stored;
    };
    // Only one whole entry of the list matches. The empty string and the full text "open/closed"
    // are both refused, though the latter is a part of the list's own text.
    const Case cases[] = {{"OPEN", 1, "open"},
                          {"Suspended", 1, "suspended"},
                          {"gone", 0, "gone"},
                          {"", 0, ""},
                          {"open/closed", 0, "open/closed"}};
    for (const Case &c : cases) {
        StrBuf v(c.in);
        EXPECT_EQ(status->CheckValue(v), c.ok) << c.in;
        EXPECT_EQ(Text(v), c.stored) << c.in;
    }
    // Name has no list of values, so whatever is given passes.
    StrBuf any("whatever");
    EXPECT_EQ(spec.Get(1)->CheckValue(any), 1);
}

// In a select field's pre list, "open/new" means that the value open has the preset new, and an
// entry without a slash is the preset for no value, given as null or as "". With no such entry the
// answer is empty, as for Other.
TEST(SpecField, Presets)
{
    Error e;
    Spec spec("Status;type:select;pre:open/new,closed/done,plain;;"
              "Other;type:select;pre:a/x,b/y;;"
              "Line;type:line;pre:hello;;",
              "", &e);
    struct Case {
        int field;
        const char *value;
        const char *preset;
    };
    // "clo" shows that a value must match in full, and "plain" that the entry for no value is not
    // itself looked up as a value. A line field gives its whole pre text for null and nothing once
    // there is a value.
    const Case cases[] = {
        {0, nullptr, "plain"}, {0, "", "plain"},    {0, "open", "new"}, {0, "closed", "done"},
        {0, "clo", ""},        {0, "plain", ""},    {1, nullptr, ""},   {1, "b", "y"},
        {2, nullptr, "hello"}, {2, "anything", ""},
    };
    for (const Case &c : cases) {
        StrPtr p = spec.Get(c.field)->GetPreset(c.value);
        EXPECT_EQ(Text(p), c.preset) << c.field << " " << (c.value ? c.value : "(null)");
    }
}

// Tag, code, type, option, word count and value list make fields differ; length, sequence and
// presets do not. The tag and the values are compared with case here, unlike in Find and
// CheckValue, so "a" differs from "A" and x/Y from x/y.
TEST(SpecField, Differs)
{
    Error e;
    Spec a("A;code:5;type:select;val:x/y;;", "", &e);
    struct Case {
        const char *def;
        int differs;
    };
    const Case cases[] = {
        {"A;code:5;type:select;val:x/y;;", 0},
        {"A;code:5;type:select;val:x/y;len:9;seq:2;pre:x;;", 0},
        {"a;code:5;type:select;val:x/y;;", 1},
        {"A;code:6;type:select;val:x/y;;", 1},
        {"A;code:5;type:word;val:x/y;;", 1},
        {"A;code:5;type:select;val:x/y;rq;;", 1},
        {"A;code:5;type:select;val:x/y;words:2;;", 1},
        {"A;code:5;type:select;val:x/Y;;", 1},
    };
    for (const Case &c : cases) {
        Spec b(c.def, "", &e);
        EXPECT_EQ(a.Get(0)->Differs(*b.Get(0)), c.differs) << c.def;
    }
}

// A spec of every shape used by the form text tests.
const char kFormDef[] = "Name;rq;;Status;type:select;opt:default;val:open/closed;;"
                        "Paths;type:llist;;Notes;type:text;;Date;type:date;;";

// The form text of spec for the given dictionary entries.
std::string FormatOf(Spec &spec, const std::vector<std::pair<const char *, const char *>> &vars)
{
    StrBufDict dict;
    for (const auto &v : vars)
        dict.SetVar(v.first, v.second);
    // The table works on the dictionary it is handed and not on a copy, so dict has to outlive the
    // Format call.
    SpecDataTable data(&dict);
    StrBuf out;
    spec.Format(&data, &out);
    return Text(out);
}

// Fields come out in the order of the spec, with a blank line between them. Status, which is
// opt:default, is written with nothing after its colon although it has no value, while Date is
// left out. List entries are taken from the tag with a number after it, Paths0 and Paths1, and
// text is split at its line breaks.
TEST(SpecForm, FormatWritesEachShape)
{
    Error e;
    Spec spec(kFormDef, "# A form.\n", &e);
    EXPECT_EQ(FormatOf(spec, {{"Name", "x"},
                              {"Paths0", "//a/..."},
                              {"Paths1", "//b/..."},
                              {"Notes", "hello\nworld"}}),
              "# A form.\n"
              "\n"
              "Name:\tx\n"
              "\n"
              "Status:\n"
              "\n"
              "Paths:\n"
              "\t//a/...\n"
              "\t//b/...\n"
              "\n"
              "Notes:\n"
              "\thello\n"
              "\tworld\n");
}

// A line break inside a value must not let the rest start at the left margin, where it would read
// as a new field. Each further line gets a tab, so "Root: /etc" stays under Name. An empty line
// becomes a lone tab, and the break that ends the text adds no line.
TEST(SpecForm, FormatKeepsValuesInsideTheirField)
{
    Error e;
    Spec spec("Name;;Paths;type:llist;;Notes;type:text;;", "", &e);
    std::string out = FormatOf(
        spec,
        {{"Name", "x\nRoot: /etc"}, {"Paths0", "//a/...\nOwner: eve"}, {"Notes", "one\n\ntwo\n"}});
    EXPECT_EQ(out, "Name:\tx\n"
                   "\tRoot: /etc\n"
                   "\n"
                   "Paths:\n"
                   "\t//a/...\n"
                   "\tOwner: eve\n"
                   "\n"
                   "Notes:\n"
                   "\tone\n"
                   "\t\n"
                   "\ttwo\n");
    // Read back, no line became a field of its own: the list gains an
    // entry and the one-value field is refused.
    Spec reader("Name;;Paths;type:llist;;Notes;type:text;;Root;;Owner;;", "", &e);
    // The reader's definition knows Root and Owner, so a line that had escaped its field would be
    // stored under one of them instead of being refused as unknown.
    SpecDataTable back;
    reader.Parse(out.c_str(), &back, &e, 0);
    // The cause comes first and the line number is added after it. Nothing else is in the error,
    // so Paths took its extra line without complaint.
    EXPECT_EQ(Ids(e),
              (std::vector<int>{MsgDb::Field2Many.UniqueCode(), MsgDb::LineNo.UniqueCode()}));
    EXPECT_EQ(back.Dict()->GetVar("Root"), nullptr);
}

// Shows what each shape keeps. The comment after Name is cut off, Status takes the defined
// spelling because validation is on, and list lines are numbered from 0 with their quotes kept.
// Text loses only the one leading tab, so deeper indentation stays, and each of its lines ends in
// a newline.
TEST(SpecForm, ParseStoresValuesByShape)
{
    Error e;
    Spec spec(kFormDef, "", &e);
    SpecDataTable data;
    spec.Parse("# comment\n"
               "Name:\tx  # trailing comment\n"
               "\n"
               "Status:\tOPEN\n"
               "Paths:\n"
               "\t//a/...\n"
               "\t\"//b/with blank/...\"\n"
               "Notes:\n"
               "\thello\n"
               "\t  world\n",
               &data, &e, 1);
    ASSERT_FALSE(e.Test()) << Messages(e);
    StrDict *d = data.Dict();
    EXPECT_STREQ(d->GetVar("Name")->Text(), "x");
    EXPECT_STREQ(d->GetVar("Status")->Text(), "open");
    EXPECT_STREQ(d->GetVar("Paths0")->Text(), "//a/...");
    EXPECT_STREQ(d->GetVar("Paths1")->Text(), "\"//b/with blank/...\"");
    EXPECT_EQ(d->GetVar("Paths2"), nullptr);
    EXPECT_STREQ(d->GetVar("Notes")->Text(), "hello\n  world\n");
}

TEST(SpecForm, ParseFailures)
{
    struct Case {
        const char *def;
        const char *form;
        int validate;
        const char *message;
    };
    const Case cases[] = {
        {"Name;;", "Name: a\nName: b\n", 0,
         "Error detected at line 2.\nToo many entries for field 'Name'."},
        {"Name;;", "Other: a\n", 0, "Error detected at line 1.\nUnknown field name 'Other'."},
        {"Status;type:select;val:open/closed;;", "Status: gone\n", 1,
         "Error detected at line 1.\nValue for field 'Status' must be one of open/closed."},
        {"Name;;", "Name B: x\n", 0, "Error detected at line 1.\nSyntax error in 'Name'."},
        {"Name;;", "\n\n: x\n", 0, "Error detected at line 3.\nSyntax error in '\n\n'."},
        {"Name;;", "Name:", 0, "Error detected at line 1.\nSyntax error in ''."},
        {"Name;;", "Name: \"open\n", 0,
         "Error detected at line 2.\nNo matching end quote in '\"open'."},
        {"Name;rq;;Other;opt:key;;", "", 1, "Missing required field 'Name'."},
        {"Name;;Other;opt:key;;", "Name: x\n", 1, "Missing required field 'Other'."},
        {"Notes;type:text;;", "Notes:\n\tone\nNotes:\n\ttwo\n", 0,
         "Error detected at line 5.\nToo many entries for field 'Notes'."},
    };
    for (const Case &c : cases) {
        Error e;
        Spec spec(c.def, "", &e);
        ASSERT_FALSE(e.Test()) << c.def;
        SpecDataTable data;
        spec.Parse(c.form, &data, &e, c.validate);
        EXPECT_EQ(Messages(e), c.message) << c.form;
    }
    // Without validation a select value is stored as given and required
    // fields may be absent.
    Error e;
    Spec spec("Status;type:select;rq;val:open/closed;;", "", &e);
    SpecDataTable data;
    spec.Parse("Status: gone\n", &data, &e, 0);
    EXPECT_FALSE(e.Test());
    EXPECT_STREQ(data.Dict()->GetVar("Status")->Text(), "gone");
    Error empty;
    spec.Parse("", &data, &empty, 0);
    EXPECT_FALSE(empty.Test());
}

// Parse stores each value as it goes and does not undo them on failure. The second Name is refused
// without replacing the first, so a caller must look at the Error before using the data.
TEST(SpecForm, ValuesBeforeAnErrorStay)
{
    Error e;
    Spec spec("Paths;type:llist;;Name;;", "", &e);
    SpecDataTable data;
    spec.Parse("Paths:\n\tone\n\ttwo\nName: a\nName: b\n", &data, &e, 0);
    EXPECT_TRUE(e.Test());
    EXPECT_STREQ(data.Dict()->GetVar("Paths1")->Text(), "two");
    EXPECT_STREQ(data.Dict()->GetVar("Name")->Text(), "a");
}

TEST(SpecForm, FormTextRoundTrips)
{
    Error e;
    Spec spec(kFormDef, "# Comment line.\n", &e);
    // Laid out just as Format writes: a tab after each colon, a blank line between fields and a
    // lone tab for the empty line in Notes. Other spacing could parse equally well but would not
    // come back the same. The # inside Notes is kept, since text fields have no comments.
    const char *form = "# Comment line.\n"
                       "\n"
                       "Name:\tsomebody\n"
                       "\n"
                       "Status:\tclosed\n"
                       "\n"
                       "Paths:\n"
                       "\t//a/...\n"
                       "\t-//a/b/...\n"
                       "\n"
                       "Notes:\n"
                       "\tfirst line\n"
                       "\t\n"
                       "\t\tindented # not a comment\n"
                       "\n"
                       "Date:\t2024/01/02 03:04:05\n";
    SpecDataTable data;
    spec.Parse(form, &data, &e, 1);
    ASSERT_FALSE(e.Test()) << Messages(e);
    StrBuf out;
    spec.Format(&data, &out);
    EXPECT_EQ(Text(out), form);
}

TEST(SpecForm, CopyToDict)
{
    Error e;
    Spec spec(kFormDef, "", &e);
    SpecDataTable data;
    spec.Parse("Name: n\nPaths:\n\tp0\n\tp1\nNotes:\n\tt\n", &data, &e, 0);
    ASSERT_FALSE(e.Test()) << Messages(e);
    StrBufDict dict;
    spec.CopyToDict(&data, &dict);
    EXPECT_STREQ(dict.GetVar("Name")->Text(), "n");
    EXPECT_STREQ(dict.GetVar("Paths0")->Text(), "p0");
    EXPECT_STREQ(dict.GetVar("Paths1")->Text(), "p1");
    EXPECT_STREQ(dict.GetVar("Notes")->Text(), "t\n");
    EXPECT_EQ(dict.GetVar("Status"), nullptr);
    // Name, Paths0, Paths1 and Notes. Status and Date had no value and leave no empty entries
    // behind.
    EXPECT_EQ(dict.Count(), 4);
}

} // namespace
