/*
 * Runs Options::Parse over short command lines and checks three results: the entries it records,
 * the arguments it leaves in argc and argv, and the error it sets. Parsed does the parse in its
 * constructor and turns these results into strings, so the tables can compare a row as plain text.
 * Other tests ask for entries by flag, by sub-flag and by index, and the last two use the StrPtr
 * form of Parse, where an argument has a length. The words must outlive the Options, because the
 * values it gives out point into them.
 */
#include "support/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/msgs.h"

namespace {

// The caller's own usage text, which Parse puts on top of its specific message. The id is made up
// for these tests, so CheckId can tell it from the MsgSupp ids.
const ErrorId kUsage = {ErrorId::Code(E_FAILED, 0, 1, 1, 999), "Usage: prog [options] args"};

// One parse of a command line given as words.
struct Parsed {
    // Owns the characters that argv, rest and the option values point to. Nothing may be added to
    // or changed in it after the constructor, and a copied Parsed would still point into the words
    // of its source.
    std::vector<std::string> words;
    std::vector<char *> argv;
    Options opts;
    Error e;
    // Parse takes argc and rest by reference and changes them: afterwards they describe the
    // arguments left after the options, while argv still starts at the first word.
    int argc;
    char **rest;

    Parsed(std::vector<std::string> w, const char *spec, int flags) : words(std::move(w))
    {
        // For an empty word &s[0] is the address of its terminating NUL, so it reaches Parse as ""
        // and not as a null pointer.
        for (auto &s : words)
            argv.push_back(&s[0]);
        // The closing null follows the convention of main and is not counted in argc.
        argv.push_back(nullptr);
        argc = (int)words.size();
        rest = argv.data();
        opts.Parse(argc, rest, spec, flags, kUsage, &e);
    }
    // Formats the whole error, newest message first, so a usage error reads as the usage line
    // followed by the specific line.
    std::string Message() const
    {
        StrBuf b;
        e.Fmt(&b);
        return b.Text();
    }
    std::string Value(char f, char sub = 0, int n = 0)
    {
        StrPtr *v = opts.GetValue(f, sub, n);
        return v ? std::string(v->Text(), v->Length()) : std::string("<none>");
    }
    // Every entry as "flag[sub]=value", in order.
    std::string Entries() const
    {
        // A sub-flag is printed with its flag: "-In foo" under "I+" comes out as "In=foo".
        std::string s;
        for (int i = 0; i < opts.Count(); ++i) {
            StrBuf f, v;
            opts.GetFlag(i, &f);
            opts.GetValue(i, &v);
            s += std::string(i ? " " : "") + f.Text() + "=" + v.Text();
        }
        return s;
    }
    std::string Rest() const
    {
        std::string s;
        // rest is tested because OPT_MAKEONE can leave argc at 1 with a null rest. An empty
        // argument adds no text but keeps its separator, so "" and "-b" read as " -b".
        for (int i = 0; rest && i < argc; ++i)
            s += std::string(i ? " " : "") + rest[i];
        return s;
    }
};

// Accepts any number of remaining arguments, so a test using it sees no error about their count.
const int kAny = OPT_ONE | OPT_TWO | OPT_THREE | OPT_MORE | OPT_NONE;

// A bare letter in the spec records "true". A letter with ':' takes the rest of its word or else
// the next word, and '#' does the same but wants a number, kept as typed ("007"). With '+' the
// next letter is a sub-flag before the value. With '.' the value is the rest of the word and may
// be empty, so "-d f" leaves "f" as an argument.
TEST(Options, Grammar)
{
    struct {
        std::vector<std::string> words;
        const char *spec;
        const char *entries;
        const char *rest;
    } table[] = {
        {{"-ab", "x", "file"}, "ab:", "a=true b=x", "file"},
        {{"-a", "-b", "x", "file"}, "ab:", "a=true b=x", "file"},
        {{"-bx", "file"}, "b:", "b=x", "file"},
        {{"-b", "-a", "file"}, "ab:", "b=-a", "file"}, // the next argument, whatever it is
        {{"-ba"}, "ab:", "b=a", ""},
        {{"-n", "007"}, "n#", "n=007", ""},
        {{"-n0", "f"}, "n#", "n=0", "f"},
        {{"-n", "+5"}, "n#", "n=+5", ""},
        {{"-In", "foo", "f"}, "I+", "In=foo", "f"},
        {{"-Infoo", "f"}, "I+", "In=foo", "f"},
        {{"-d", "f"}, "d.", "d=", "f"},
        {{"-dxyz", "f"}, "d.", "d=xyz", "f"},
        {{"-ad-b", "f"}, "ad.", "a=true d=-b", "f"},
        {{"-v", "map=3", "-vnet=1", "-q"}, "qv:", "v=map=3 v=net=1 q=true", ""},
        {{"-a", "-", "-b"}, "ab", "a=true", "- -b"}, // "-" alone ends the options
        {{"-a", "abc", "-b"}, "ab", "a=true", "abc -b"},
        {{"-a", "", "-b"}, "ab", "a=true", " -b"}, // so does an empty argument
        {{}, "ab", "", ""},
        {{"plain"}, "ab", "", "plain"},
        {{"-aa", "-a"}, "ab", "a=true a=true a=true", ""},
    };
    for (auto &row : table) {
        Parsed r(row.words, row.spec, kAny);
        EXPECT_FALSE(r.e.Test()) << row.entries << ": " << r.Message();
        EXPECT_EQ(r.Entries(), row.entries) << row.spec;
        EXPECT_EQ(r.Rest(), row.rest) << row.entries;
        if (r.argc) {
            // The remaining arguments are the tail of the same array. For "-ab x file" argc is 1
            // and rest is argv + 2, so both sides come to argv + 3.
            EXPECT_EQ(r.rest + r.argc, r.argv.data() + row.words.size()) << "argv moved on";
        }
    }
}

// Options read before the failing one stay recorded: "-aqxy" keeps a, then names the unread rest
// of the word, "-qxy". A bad count is reported after the options are parsed. It reads "Unexpected
// arguments" in the rows whose flags include OPT_NONE, and "Missing/wrong number" in those without
// it.
TEST(Options, Errors)
{
    struct {
        std::vector<std::string> words;
        const char *spec;
        int flags;
        const char *message; // newest first: the usage message leads
        const char *entries; // what stays recorded
    } table[] = {
        {{"-b"}, "ab:", kAny, "Usage: prog [options] args\nOption: -b needs argument.", ""},
        {{"-a", "-b"},
         "ab:",
         kAny,
         "Usage: prog [options] args\nOption: -b needs argument.",
         "a=true"},
        {{"-n", "-1"},
         "n#",
         kAny,
         "Usage: prog [options] args\nOption: -n needs a non-negative integer argument.",
         ""},
        {{"-n", "abc"},
         "n#",
         kAny,
         "Usage: prog [options] args\nOption: -n needs a non-negative integer argument.",
         ""},
        {{"-n12x"},
         "n#",
         kAny,
         "Usage: prog [options] args\nOption: -n needs a non-negative integer argument.",
         ""},
        {{"-n", ""},
         "n#",
         kAny,
         "Usage: prog [options] args\nOption: -n needs a non-negative integer argument.",
         ""},
        {{"-I"},
         "I+",
         kAny,
         "Usage: prog [options] args\nOption: -I needs a flag and an argument.",
         ""},
        {{"-In"}, "I+", kAny, "Usage: prog [options] args\nOption: -I needs argument.", ""},
        {{"-q"}, "ab", kAny, "Usage: prog [options] args\nInvalid option: -q.", ""},
        {{"-aq"}, "ab", kAny, "Usage: prog [options] args\nInvalid option: -q.", "a=true"},
        {{"-aqxy"}, "ab", kAny, "Usage: prog [options] args\nInvalid option: -qxy.", "a=true"},
        {{"--"}, "ab", kAny, "Usage: prog [options] args\nInvalid option: --.", ""},
        {{"-a", "x"}, "a", OPT_NONE, "Usage: prog [options] args\nUnexpected arguments.", "a=true"},
        {{"-a"},
         "a",
         0,
         "Usage: prog [options] args\nMissing/wrong number of arguments.",
         "a=true"},
        {{}, "a", OPT_ONE, "Usage: prog [options] args\nMissing/wrong number of arguments.", ""},
        {{"x", "y"},
         "a",
         OPT_ONE | OPT_THREE,
         "Usage: prog [options] args\nMissing/wrong number of arguments.",
         ""},
        {{"w", "x", "y", "z"},
         "a",
         OPT_THREE,
         "Usage: prog [options] args\nMissing/wrong number of arguments.",
         ""},
        {{"w", "x"},
         "a",
         OPT_NONE | OPT_ONE,
         "Usage: prog [options] args\nUnexpected arguments.",
         ""},
    };
    for (auto &row : table) {
        Parsed r(row.words, row.spec, row.flags);
        EXPECT_TRUE(r.e.Test()) << row.message;
        EXPECT_EQ(r.Message(), row.message);
        EXPECT_EQ(r.Entries(), row.entries) << row.message;
    }
}

// CheckId finds an id anywhere in the error, not just the newest one: the first case matches both
// the specific id and the usage id above it.
TEST(Options, ErrorIds)
{
    Parsed needs({"-b"}, "b:", kAny);
    EXPECT_TRUE(needs.e.CheckId(MsgSupp::NeedsArg));
    EXPECT_TRUE(needs.e.CheckId(kUsage));
    Parsed invalid({"-q"}, "a", kAny);
    EXPECT_TRUE(invalid.e.CheckId(MsgSupp::Invalid));
    Parsed two({"-I"}, "I+", kAny);
    EXPECT_TRUE(two.e.CheckId(MsgSupp::Needs2Arg));
    Parsed neg({"-n", "-3"}, "n#", kAny);
    EXPECT_TRUE(neg.e.CheckId(MsgSupp::NeedsNonNegArg));
    Parsed extra({"x"}, "", OPT_NONE);
    EXPECT_TRUE(extra.e.CheckId(MsgSupp::ExtraArg));
    // Flags of 0 allow no count at all, so even an empty command line is refused.
    Parsed wrong({}, "", 0);
    EXPECT_TRUE(wrong.e.CheckId(MsgSupp::WrongArg));
}

// OPT_ONE, OPT_TWO and OPT_THREE stand for exact counts, and OPT_MORE starts at four: 3 fails with
// it, 4 and 9 pass. Flags combine as alternatives.
TEST(Options, RemainingCounts)
{
    struct {
        int n, flags;
        bool ok;
    } table[] = {
        {0, OPT_NONE, true},          {0, OPT_MAKEONE, true}, {0, OPT_ONE, false},
        {1, OPT_ONE, true},           {1, OPT_TWO, false},    {2, OPT_TWO, true},
        {3, OPT_THREE, true},         {3, OPT_MORE, false},   {4, OPT_MORE, true},
        {9, OPT_MORE, true},          {4, OPT_THREE, false},  {1, OPT_NONE, false},
        {2, OPT_ONE | OPT_TWO, true},
    };
    for (auto &row : table) {
        // The leading option shows that the count is taken after the options are removed.
        std::vector<std::string> words = {"-a"};
        for (int i = 0; i < row.n; ++i)
            words.push_back("arg" + std::to_string(i));
        Parsed r(words, "a", row.flags);
        EXPECT_EQ(!r.e.Test(), row.ok) << row.n << " with " << row.flags;
        // Rows with n of 0 have no first argument to compare, and under OPT_MAKEONE argc would be
        // 1 and not n.
        if (row.ok && row.n) {
            EXPECT_EQ(r.argc, row.n);
            EXPECT_STREQ(r.rest[0], "arg0");
        }
    }
}

// With OPT_MAKEONE and nothing left, Parse reports one argument but sets the array pointer to
// null, so a caller must test the pointer before reading the argument. An argument that was really
// given is left as it is.
TEST(Options, MakeOne)
{
    Parsed one({"-a"}, "a", OPT_MAKEONE);
    EXPECT_FALSE(one.e.Test());
    EXPECT_EQ(one.argc, 1);
    EXPECT_EQ(one.rest, nullptr);

    Parsed none({"-a"}, "a", OPT_MAKEONE | OPT_NONE);
    EXPECT_FALSE(none.e.Test());
    EXPECT_EQ(none.argc, 0) << "with OPT_NONE too there is no made-up argument";

    Parsed empty({}, "a", OPT_MAKEONE);
    EXPECT_EQ(empty.argc, 1);
    EXPECT_EQ(empty.rest, nullptr);

    Parsed given({"-a", "x"}, "a", OPT_MAKEONE | OPT_ONE);
    EXPECT_EQ(given.argc, 1);
    ASSERT_NE(given.rest, nullptr);
    EXPECT_STREQ(given.rest[0], "x");
}

TEST(Options, TheOptionLimit)
{
    // 256 entries fit exactly. The next one is a fatal error, and the 256 already recorded remain.
    std::vector<std::string> words(256, "-a");
    Parsed full(words, "a", OPT_NONE);
    EXPECT_FALSE(full.e.Test());
    EXPECT_EQ(full.opts.Count(), 256);

    words.push_back("-a");
    Parsed over(words, "a", OPT_NONE);
    EXPECT_EQ(over.Message(), "Too many options on command!") << "no usage after this one";
    EXPECT_EQ(over.e.GetSeverity(), E_FATAL);
    EXPECT_EQ(over.opts.Count(), 256);

    // Many letters in one argument count one by one.
    Parsed packed({std::string(300, 'a').insert(0, "-")}, "a", OPT_NONE);
    EXPECT_EQ(packed.Message(), "Too many options on command!");
    EXPECT_EQ(packed.opts.Count(), 256);
}

// The last number counts from 0 among the entries with the same flag and sub-flag. The entries
// In=x, Im=y, In=z therefore give z for ('I', 'n', 1), because Im is not counted.
TEST(Options, GetValueByCount)
{
    Parsed r({"-v", "one", "-a", "-vtwo", "-In", "x", "-Im", "y", "-In", "z"}, "av:I+", kAny);
    ASSERT_FALSE(r.e.Test()) << r.Message();
    EXPECT_EQ(r.Value('v', 0, 0), "one");
    EXPECT_EQ(r.Value('v', 0, 1), "two");
    EXPECT_EQ(r.Value('v', 0, 5), "<none>");
    EXPECT_EQ(r.Value('a'), "true");
    EXPECT_EQ(r.Value('I', 'n', 0), "x");
    EXPECT_EQ(r.Value('I', 'n', 1), "z");
    EXPECT_EQ(r.Value('I', 'm', 0), "y");
    EXPECT_EQ(r.Value('I', 0, 0), "<none>") << "the sub-flag is part of the key";
    EXPECT_EQ(r.Value('x'), "<none>");
}

TEST(Options, ValuesAreViewsOfTheArguments)
{
    Parsed r({"-bvalue", "-c", "next"}, "b:c:", kAny);
    ASSERT_FALSE(r.e.Test());
    // Compares addresses, not text: the value starts two characters into "-bvalue", after the dash
    // and the letter. A value from a separate word starts at that word.
    EXPECT_EQ(r.opts.GetValue('b', 0, 0)->Text(), r.argv[0] + 2);
    EXPECT_EQ(r.opts.GetValue('c', 0, 0)->Text(), r.argv[2]);
}

TEST(Options, EntriesOutOfRange)
{
    Parsed r({"-v", "map=3", "-In", "foo", "-a"}, "av:I+", kAny);
    StrBuf out("unchanged");
    // Three entries were recorded, so 3 is the first index past the end. Outside the range the
    // output buffer is left alone and not cleared.
    r.opts.GetValue(3, &out);
    EXPECT_STREQ(out.Text(), "unchanged");
    r.opts.GetValue(-1, &out);
    r.opts.GetFlag(3, &out);
    EXPECT_STREQ(out.Text(), "unchanged");

    Error e;
    // A return of 0 comes with an untouched Error, so a caller can loop until FormatOption returns
    // 0.
    EXPECT_EQ(r.opts.FormatOption(3, &e), 0);
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);

    struct {
        int i;
        const char *text;
    } table[] = {{0, "-v='map=3'"}, {1, "-In='foo'"}, {2, "-a='true'"}};
    for (auto &row : table) {
        Error f;
        EXPECT_EQ(r.opts.FormatOption(row.i, &f), 1);
        EXPECT_TRUE(f.CheckId(MsgSupp::OptionData));
        StrBuf b;
        f.Fmt(&b);
        EXPECT_STREQ(b.Text(), row.text);
    }
}

TEST(Options, StrPtrForm)
{
    StrRef args[] = {StrRef("-ab"), StrRef("x"), StrRef("file")};
    StrPtr *argv = args;
    int argc = 3;
    Options opts;
    Error e;
    opts.Parse(argc, argv, "ab:", OPT_ONE, kUsage, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(argc, 1);
    // "-ab" uses up "x" as the value of b, so argv has moved two elements on to "file".
    EXPECT_EQ(argv, (StrPtr *)&args[2]);
    EXPECT_STREQ(opts.GetValue('b', 0, 0)->Text(), "x");

    // Lengths are honoured: text after the length is not part of the option.
    StrRef cut[] = {StrRef("-abzzz", 3)};
    argv = cut;
    argc = 1;
    Options o2;
    Error e2;
    o2.Parse(argc, argv, "ab", OPT_NONE, kUsage, &e2);
    EXPECT_FALSE(e2.Test());
    EXPECT_EQ(o2.Count(), 2);
}

TEST(Options, NulInsideAnArgumentIsNoLetter)
{
    // The length of 4 takes the NUL in as a letter. A search of the spec with strchr would match
    // it with the spec's own terminator, so this checks that it is refused as an invalid option.
    static const char text[] = {'-', 'a', '\0', 'b'};
    StrRef args[] = {StrRef(text, 4)};
    StrPtr *argv = args;
    int argc = 1;
    Options opts;
    Error e;
    opts.Parse(argc, argv, "ab", OPT_NONE, kUsage, &e);
    EXPECT_TRUE(e.CheckId(MsgSupp::Invalid));
}

} // namespace
