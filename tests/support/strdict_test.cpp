#include "support/strdict.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/msgs.h"

namespace {

std::vector<std::string> Pairs(StrDict &d)
{
    std::vector<std::string> v;
    StrRef n, val;
    for (int i = 0; d.VarAt(i, n, val); ++i)
        v.push_back(std::string(n.Text(), n.Length()) + "=" +
                    std::string(val.Text(), val.Length()));
    return v;
}

template <class Dict> class OwningDictTest : public ::testing::Test {
};
using OwningDicts = ::testing::Types<StrBufDict, BufferDict>;
TYPED_TEST_SUITE(OwningDictTest, OwningDicts);

TYPED_TEST(OwningDictTest, DuplicatesFirstMatchWins)
{
    TypeParam d;
    d.SetVar("a", "1");
    d.SetVar("a", "2");
    EXPECT_STREQ(d.GetVar("a")->Text(), "1");
    EXPECT_EQ(Pairs(d), (std::vector<std::string>{"a=1", "a=2"}));
}

TYPED_TEST(OwningDictTest, SetVarForms)
{
    TypeParam d;
    d.SetVar("n", 42);
    d.SetVar("empty");
    d.SetVar("nothing", (const char *)nullptr);
    d.SetVar("nothing", (const StrPtr *)nullptr);
    d.SetVar("depotFile", 3, StrRef("//a/b"));
    d.SetVar("name", 3, 1, StrRef("x"));
    d.SetVarText("k=v=w");
    d.SetVarText("bare");
    EXPECT_STREQ(d.GetVar("n")->Text(), "42");
    ASSERT_NE(d.GetVar("empty"), nullptr);
    EXPECT_EQ(d.GetVar("empty")->Length(), 0);
    EXPECT_EQ(d.GetVar("nothing"), nullptr);
    EXPECT_STREQ(d.GetVar("depotFile3")->Text(), "//a/b");
    EXPECT_STREQ(d.GetVar(StrRef("depotFile"), 3)->Text(), "//a/b");
    EXPECT_STREQ(d.GetVar("name3,1")->Text(), "x");
    EXPECT_STREQ(d.GetVar(StrRef("name"), 3, 1)->Text(), "x");
    EXPECT_STREQ(d.GetVar("k")->Text(), "v=w");
    EXPECT_EQ(d.GetVar("bare")->Length(), 0);
}

TYPED_TEST(OwningDictTest, MissingRequiredVariable)
{
    TypeParam d;
    Error e;
    EXPECT_EQ(d.GetVar("client", &e), nullptr);
    EXPECT_EQ(e.GetSeverity(), E_FATAL);
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_STREQ(msg.Text(), "Required parameter 'client' not set!");
}

TYPED_TEST(OwningDictTest, ReplaceAndArgv)
{
    TypeParam d;
    d.ReplaceVar("x", "1");
    d.ReplaceVar("x", "2");
    d.ReplaceVar("x", (const char *)nullptr);
    EXPECT_STREQ(d.GetVar("x")->Text(), "2");
    EXPECT_EQ(Pairs(d).size(), 1u);
    d.ClearVars();
    char a0[] = "one", a1[] = "two", a2[] = "three";
    char *argv[] = {a0, a1, a2};
    d.SetArgv(3, argv);
    EXPECT_EQ(Pairs(d), (std::vector<std::string>{"=one", "=two", "=three"}));
    EXPECT_STREQ(d.GetVar("")->Text(), "one");
}

TEST(StrBufDict, DropSwapsWithTheLast)
{
    StrBufDict d;
    d.SetVar("a", "1");
    d.SetVar("b", "2");
    d.SetVar("c", "3");
    d.RemoveVar("a");
    EXPECT_EQ(Pairs(d), (std::vector<std::string>{"c=3", "b=2"}));
    d.RemoveVar("zzz");
    EXPECT_EQ(Pairs(d).size(), 2u);

    StrBufDict dup;
    dup.SetVar("a", "1");
    dup.SetVar("a", "2");
    dup.RemoveVar("a");
    EXPECT_STREQ(dup.GetVar("a")->Text(), "2");
}

TEST(StrBufDict, NamesOfOneLengthAndBeginningAreToldApart)
{
    // Names that share their length and first letters, as the fields of a
    // file's record do, each find their own value, also after a drop has
    // moved the last pair.
    const char *names[] = {"headType", "headTime", "headAction", "headChange", "headRev",
                           "haveRev",  "h",        "",           "he"};
    StrBufDict d;
    for (const char *n : names)
        d.SetVar(n, (std::string("v-") + n).c_str());
    for (const char *n : names)
        EXPECT_STREQ(d.GetVar(n)->Text(), (std::string("v-") + n).c_str()) << n;
    EXPECT_EQ(d.GetVar("headTyp"), nullptr);
    EXPECT_EQ(d.GetVar("headTypes"), nullptr);
    EXPECT_EQ(d.GetVar("hx"), nullptr);
    d.RemoveVar("headType");
    EXPECT_EQ(d.GetVar("headType"), nullptr);
    for (const char *n : names) {
        if (!strcmp(n, "headType"))
            continue;
        EXPECT_STREQ(d.GetVar(n)->Text(), (std::string("v-") + n).c_str()) << n;
    }
    // A name is its text up to a NUL byte.
    StrBufDict z;
    z.PutVar(StrRef("ab\0cd", 5), StrRef("x"));
    EXPECT_STREQ(z.GetVar("ab")->Text(), "x");
    EXPECT_EQ(z.GetVar(StrRef("ab\0zz", 5))->Text()[0], 'x');
    EXPECT_EQ(z.GetVar("abcd"), nullptr);
}

TEST(StrBufDict, ClearReusesRecords)
{
    StrBufDict d;
    d.SetVar("a", "1");
    d.SetVar("b", "2");
    StrPtr *old = d.GetVar("a");
    d.ClearVars();
    EXPECT_EQ(d.GetVar("a"), nullptr);
    d.SetVar("z", "9");
    EXPECT_EQ(d.GetVar("z"), old) << "the first record is reused";
    EXPECT_EQ(Pairs(d), (std::vector<std::string>{"z=9"}));
}

TEST(StrBufDict, RecordsRefilledInPlaceFindTheirNewNames)
{
    // A dictionary reused record after record: the names come again in
    // the same places, or others of the same length and beginning take
    // their places, or the names move.
    const std::vector<std::vector<std::string>> records = {
        {"headRev", "haveRev", "type", "ab"},
        {"headRev", "haveRev", "type", "ab"},
        {"haveRev", "headRev", "typo", "ab"},
        {"headRev", "typo", "haveRevs", ""},
        {"a", "headRev"},
        {"headRev", "haveRev", "type", "ab", "extra"},
    };
    StrBufDict d;
    for (size_t r = 0; r < records.size(); ++r) {
        d.ClearVars();
        for (size_t i = 0; i < records[r].size(); ++i)
            d.SetVar(records[r][i].c_str(), (std::to_string(r) + "/" + records[r][i]).c_str());
        std::vector<std::string> expected;
        for (const std::string &n : records[r]) {
            StrPtr *v = d.GetVar(n.c_str());
            ASSERT_NE(v, nullptr) << r << " " << n;
            EXPECT_EQ(std::string(v->Text()), std::to_string(r) + "/" + n) << r;
            expected.push_back(n + "=" + std::to_string(r) + "/" + n);
        }
        EXPECT_EQ(Pairs(d), expected) << r;
        for (const auto &other : records) {
            for (const std::string &n : other) {
                if (std::find(records[r].begin(), records[r].end(), n) == records[r].end()) {
                    EXPECT_EQ(d.GetVar(n.c_str()), nullptr) << r << " " << n;
                }
            }
        }
    }
    // A name cut by a NUL byte stays cut when it comes again, and a whole
    // name of the same beginning takes its place.
    StrBufDict z;
    for (int round = 0; round < 2; ++round) {
        z.ClearVars();
        z.PutVar(StrRef("ab\0cd", 5), StrRef("x"));
        EXPECT_STREQ(z.GetVar("ab")->Text(), "x");
        EXPECT_EQ(z.GetVar("abcd"), nullptr);
    }
    z.ClearVars();
    z.PutVar(StrRef("abcd"), StrRef("y"));
    EXPECT_EQ(z.GetVar("ab"), nullptr);
    EXPECT_STREQ(z.GetVar("abcd")->Text(), "y");
}

// The first value of a name in a list of pairs, as a dictionary must
// find it; null when the name is not there.
const std::string *FirstOf(const std::vector<std::pair<std::string, std::string>> &pairs,
                           const std::string &name)
{
    for (const auto &p : pairs)
        if (p.first == name)
            return &p.second;
    return nullptr;
}

TEST(StrBufDict, LargeRecordsFindEveryNameAsTheirPairsSay)
{
    // A record of a history: fields numbered per revision, thousands of
    // names of few lengths and beginnings; some names come twice (the
    // first wins), lookups come between puts, a drop moves the last
    // pair, and the record is cleared and filled again with other names.
    const char *fields[] = {"rev", "change", "action", "type", "time", "user", "client", "desc"};
    std::vector<std::pair<std::string, std::string>> pairs;
    StrBufDict d;
    auto put = [&](const std::string &n, const std::string &v) {
        d.SetVar(n.c_str(), v.c_str());
        pairs.emplace_back(n, v);
    };
    auto check = [&](const std::string &n) {
        const std::string *want = FirstOf(pairs, n);
        StrPtr *got = d.GetVar(n.c_str());
        if (!want)
            EXPECT_EQ(got, nullptr) << n;
        else if (!got)
            ADD_FAILURE() << n << " not found";
        else
            EXPECT_EQ(std::string(got->Text(), got->Length()), *want) << n;
    };
    for (int round = 0; round < 2; ++round) {
        d.ClearVars();
        pairs.clear();
        put("depotFile", "//depot/a.c");
        for (int r = 0; r < 1200; ++r) {
            for (const char *f : fields)
                put(f + std::to_string(r) + (round ? "x" : ""), std::to_string(r) + f);
            if (r % 97 == 0)
                put("rev" + std::to_string(r / 2) + (round ? "x" : ""), "again");
            if (r % 50 == 0)
                for (int k = 0; k <= r; k += 7)
                    check("change" + std::to_string(k) + (round ? "x" : ""));
        }
        for (int r = 0; r < 1300; r += 3)
            for (const char *f : fields) {
                check(f + std::to_string(r));
                check(f + std::to_string(r) + "x");
            }
        check("depotFile");
        check("depotFil");
        check("");
    }
    // A drop takes the name's first pair and puts the last pair there.
    d.RemoveVar("user17x");
    auto gone = std::find_if(pairs.begin(), pairs.end(),
                             [](const auto &p) { return p.first == "user17x"; });
    *gone = pairs.back();
    pairs.pop_back();
    for (int r = 0; r < 1200; r += 1)
        for (const char *f : {"user", "rev", "desc"})
            check(f + std::to_string(r) + "x");
    EXPECT_EQ(d.Count(), (int)pairs.size());
    // A name cut by a NUL byte is found by its text up to the NUL.
    d.PutVar(StrRef("cut\0tail", 8), StrRef("c"));
    EXPECT_STREQ(d.GetVar("cut")->Text(), "c");
    EXPECT_EQ(d.GetVar("cuttail"), nullptr);
}

TEST(StrBufDict, CopyClearsTheTargetFirst)
{
    StrBufDict src, dst;
    src.SetVar("a", "1");
    dst.SetVar("old", "x");
    dst.CopyVars(src);
    EXPECT_EQ(Pairs(dst), (std::vector<std::string>{"a=1"}));
    StrBufDict copy(src);
    src.SetVar("a", "changed");
    EXPECT_STREQ(copy.GetVar("a")->Text(), "1");
    EXPECT_STREQ(src.FindVarPrefix(StrRef("a"))->Text(), "1");
    EXPECT_EQ(src.FindVarPrefix(StrRef("b")), nullptr);
}

TEST(StrBufDict, PutOfItsOwnValueIsSafe)
{
    StrBufDict d;
    d.SetVar("a", "value");
    d.SetVar("b", *d.GetVar("a"));
    d.ClearVars();
    d.SetVar("x", "y");
    // The spare record's old text is the source of the put.
    StrBufDict e;
    e.SetVar("a", "1");
    e.SetVar("b", "2");
    StrRef stale = *e.GetVar("b");
    e.ClearVars();
    e.SetVar("first", "f");
    StrBuf copy(stale);
    e.PutVar(StrRef("second"), copy);
    EXPECT_STREQ(e.GetVar("second")->Text(), "2");
}

TEST(StrBufDict, TextsOfTheRecordBeforeStayWhileTheNextIsPut)
{
    StrBufDict d;
    d.SetVar("name", "the first record's value");
    StrRef kept = *d.GetVar("name");
    // The next record, large enough to fill several chunks of texts.
    d.ClearVars();
    for (int i = 0; i < 500; ++i)
        d.SetVar(VarNameBuf(StrRef("field"), i), StrRef("a value of the second record"));
    EXPECT_EQ(std::string(kept.Text(), kept.Length()), "the first record's value");
    d.PutVar(StrRef("again"), kept);
    EXPECT_STREQ(d.GetVar("again")->Text(), "the first record's value");
    EXPECT_STREQ(d.GetVar(StrRef("field"), 499)->Text(), "a value of the second record");
    // Two clears later the first record's texts are where the next pairs
    // go: a put of one of them under a longer name still copies it whole.
    d.ClearVars();
    d.PutVar(StrRef("a name longer than the first"), kept);
    EXPECT_STREQ(d.GetVar("a name longer than the first")->Text(), "the first record's value");
    EXPECT_EQ(d.Count(), 1);
}

TEST(StrPtrDict, RefersToTheCallersTexts)
{
    StrPtrDict d;
    char name[] = "key";
    char value[] = "val";
    d.PutVar(StrRef(name), StrRef(value));
    value[0] = 'V';
    EXPECT_STREQ(d.GetVar("key")->Text(), "Val");
    d.PutVar(StrRef("k2"), StrRef("v2"));
    d.RemoveVar("key");
    EXPECT_EQ(Pairs(d), (std::vector<std::string>{"k2=v2"}));
}

// A batch of pairs is what VarAt gives pair by pair: from any start, cut
// at the end and at the batch's size, for a dictionary that reads them
// itself and one that reads them through VarAt.
TEST(StrDict, VarsAtGivesWhatVarAtGives)
{
    std::vector<std::string> names, values;
    for (int i = 0; i < 7; ++i) {
        names.push_back("n" + std::to_string(i));
        values.push_back("v" + std::to_string(i));
    }
    StrPtrDict refs;
    BufferDict owned;
    for (size_t i = 0; i < names.size(); ++i) {
        refs.PutVar(StrRef(names[i].c_str()), StrRef(values[i].c_str()));
        owned.PutVar(StrRef(names[i].c_str()), StrRef(values[i].c_str()));
    }
    struct Case {
        int from, max, expected;
    } cases[] = {{0, 3, 3}, {0, 7, 7}, {0, 20, 7}, {5, 3, 2}, {6, 1, 1}, {7, 4, 0}, {2, 0, 0}};
    StrDict *dicts[] = {&refs, &owned};
    for (StrDict *d : dicts) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(d == &refs ? "refs " : "owned ") + std::to_string(c.from) +
                         "," + std::to_string(c.max));
            StrRef n[20], v[20];
            ASSERT_EQ(d->VarsAt(c.from, n, v, c.max), c.expected);
            for (int j = 0; j < c.expected; ++j) {
                StrRef one, two;
                ASSERT_TRUE(d->VarAt(c.from + j, one, two));
                EXPECT_EQ(std::string(n[j].Text(), n[j].Length()), one.Text());
                EXPECT_EQ(std::string(v[j].Text(), v[j].Length()), two.Text());
                EXPECT_EQ(std::string(v[j].Text()), values[(size_t)(c.from + j)]);
            }
        }
    }
}

TEST(BufferDict, KeepsTwentyTheLastReplacingTheTwentieth)
{
    BufferDict d;
    for (int i = 1; i <= 21; ++i)
        d.SetVar("v", i, StrRef(std::to_string(i).c_str()));
    EXPECT_EQ(d.Count(), 20);
    EXPECT_NE(d.GetVar("v19"), nullptr);
    EXPECT_EQ(d.GetVar("v20"), nullptr);
    EXPECT_STREQ(d.GetVar("v21")->Text(), "21");
}

TEST(BufferDict, DropOnlyRemovesTheLast)
{
    BufferDict d;
    d.SetVar("a", "1");
    d.SetVar("b", "2");
    d.RemoveVar("a");
    EXPECT_EQ(d.Count(), 2);
    d.RemoveVar("b");
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.GetVar("b"), nullptr);
    d.SetVar("c", "3");
    EXPECT_STREQ(d.GetVar("c")->Text(), "3");
}

TEST(BufferDict, CopyAndLengthMatching)
{
    BufferDict d;
    d.PutVar(StrRef("ab"), StrRef("x\0y", 3));
    BufferDict c(d);
    d.ClearVars();
    EXPECT_EQ(c.GetVar("a"), nullptr) << "names compare by length too";
    StrPtr *v = c.GetVar("ab");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Length(), 3);
    EXPECT_EQ(memcmp(v->Text(), "x\0y", 3), 0);
}

TEST(StrDict, SaveAndLoad)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("#comment=x\nnoequals\na=b=c\n\nlast=1", f);
    rewind(f);
    StrBufDict d;
    d.Load(f);
    EXPECT_EQ(Pairs(d), (std::vector<std::string>{"a=b=c", "last=1"}));
    FILE *g = tmpfile();
    d.Save(g);
    rewind(g);
    char buf[64] = {0};
    fread(buf, 1, sizeof buf - 1, g);
    EXPECT_STREQ(buf, "a=b=c\nlast=1\n");
    fclose(f);
    fclose(g);
}

TEST(VarNameBuf, LongNamesAreCutNotOverrun)
{
    std::string longName(200, 'n');
    VarNameBuf b(StrRef(longName.c_str()), 2147483647, -2147483647 - 1);
    EXPECT_LT(b.Length(), 64);
    EXPECT_EQ(std::string(b.Text()).substr(b.Length() - 22), "2147483647,-2147483648");
}

} // namespace
