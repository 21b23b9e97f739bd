// NumberedFields finds what a lookup of each numbered name finds: the
// first pair of a name, names read up to their NUL, numbers only in the
// form a lookup writes them.
#include "support/numberedfields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strdict.h"

namespace {

void Put(StrBufDict &d, const std::string &name, const std::string &value)
{
    d.PutVar(StrRef(name.data(), (int)name.size()), StrRef(value.data(), (int)value.size()));
}

// Each field of numbers 0 to 5 as NumberedFields reads it and as a lookup
// finds it, read from the record itself and from a dictionary of another
// kind holding the same pairs.
void ExpectAsLookups(StrBufDict &d)
{
    const char *names[] = {"rev", "depotFile", "type"};
    StrPtrDict same;
    StrRef name, value;
    for (int p = 0; d.VarAt(p, name, value); ++p)
        same.PutVar(name, value);
    StrDict *records[] = {&d, &same};
    for (StrDict *record : records) {
        NumberedFields fields;
        fields.Read(*record, {"rev", "depotFile", "type"});
        for (int i = 0; i < 6; ++i) {
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(std::string(record == &d ? "record " : "other kind ") + names[k] +
                             std::to_string(i));
                const StrPtr *read = fields.Get(i, k);
                const StrPtr *found = d.GetVar(StrRef(names[k]), i);
                ASSERT_EQ(read != nullptr, found != nullptr);
                if (found) {
                    EXPECT_EQ(std::string(read->Text(), read->Length()),
                              std::string(found->Text(), found->Length()));
                }
            }
        }
    }
}

TEST(NumberedFields, FindWhatLookupsFind)
{
    StrBufDict d;
    Put(d, "depotFile0", "//a");
    Put(d, "rev0", "3");
    Put(d, "rev1", "4");
    Put(d, "depotFile1", "//b");
    Put(d, "rev1", "a later rev1");      // the first stays
    Put(d, "rev02", "leading zero");     // no lookup writes it
    Put(d, "type2x", "not a number");    // text after the number
    Put(d, "rev", "no number");
    Put(d, "other3", "another base");
    Put(d, "depotF", "a shorter base");
    Put(d, std::string("type2\0tail", 10), "read up to the NUL");
    Put(d, "rev999999999999", "far beyond the pairs");
    Put(d, "rev18446744073709551619", "row 3 modulo 2 to the 64th");
    Put(d, "depotFilE3", "one byte of a long base differs");
    Put(d, "depotFile3\x01", "a byte after the number");
    Put(d, "typeface3", "a longer name of the same start");
    Put(d, "depotFile2", "");
    ExpectAsLookups(d);

    NumberedFields fields;
    fields.Read(d, {"rev", "depotFile", "type"});
    ASSERT_NE(fields.Get(1, 0), nullptr);
    EXPECT_STREQ(fields.Get(1, 0)->Text(), "4");
    ASSERT_NE(fields.Get(2, 2), nullptr);
    EXPECT_STREQ(fields.Get(2, 2)->Text(), "read up to the NUL");
    EXPECT_EQ(fields.Get(2, 0), nullptr);
    EXPECT_EQ(fields.Get(-1, 0), nullptr);
}

// A large record, whose lookups go through its index.
TEST(NumberedFields, FindWhatLookupsFindInALargeRecord)
{
    StrBufDict d;
    for (int i = 0; i < 100; ++i) {
        Put(d, "depotFile" + std::to_string(i), "//f" + std::to_string(i));
        Put(d, "rev" + std::to_string(i), std::to_string(i + 1));
    }
    Put(d, "rev4", "again");
    Put(d, "type05", "leading zero");
    ExpectAsLookups(d);
}

// Names with a second number ("erev,0" reads erev<i>,0) and names without
// a number, read in the same pass, as lookups find them, from the record
// and from a dictionary of another kind.
TEST(NumberedFields, SecondNumbersAndPlainNamesAsLookupsFindThem)
{
    StrBufDict d;
    Put(d, "depotFile", "//first");
    Put(d, "rev0", "2");
    Put(d, "erev0,1", "second of row 0");
    Put(d, "erev0,0", "first of row 0");
    Put(d, "erev1,0x", "text after the second number");
    Put(d, "erev1,00", "not as a lookup writes it");
    Put(d, "erev1,", "no second number");
    Put(d, "rev1", "1");
    Put(d, "erev2,0", "row 2");
    Put(d, "erev2,0", "row 2 again"); // the first stays
    Put(d, "depotFile", "//later");
    Put(d, "depotFile3", "numbered");
    Put(d, std::string("specdef\0tail", 12), "read up to the NUL");
    Put(d, "dep", "a shorter name");
    StrPtrDict same;
    StrRef name, value;
    for (int p = 0; d.VarAt(p, name, value); ++p)
        same.PutVar(name, value);
    const char *plainNames[] = {"depotFile", "specdef", "missing"};
    StrDict *records[] = {&d, &same};
    for (StrDict *record : records) {
        SCOPED_TRACE(record == &d ? "record" : "other kind");
        NumberedFields fields;
        fields.Read(*record, {"rev", "erev,0"}, {"depotFile", "specdef", "missing"});
        for (int i = 0; i < 4; ++i) {
            const StrPtr *found = d.GetVar(StrRef("erev"), i, 0);
            const StrPtr *read = fields.Get(i, 1);
            ASSERT_EQ(read != nullptr, found != nullptr) << i;
            if (found) {
                EXPECT_STREQ(read->Text(), found->Text()) << i;
            }
        }
        for (int k = 0; k < 3; ++k) {
            const StrPtr *found = d.GetVar(plainNames[k]);
            const StrPtr *read = fields.Plain(k);
            ASSERT_EQ(read != nullptr, found != nullptr) << plainNames[k];
            if (found) {
                EXPECT_STREQ(read->Text(), found->Text()) << plainNames[k];
            }
        }
        ASSERT_NE(fields.Get(2, 1), nullptr);
        EXPECT_STREQ(fields.Get(2, 1)->Text(), "row 2");
        ASSERT_NE(fields.Plain(0), nullptr);
        EXPECT_STREQ(fields.Plain(0)->Text(), "//first");
        EXPECT_EQ(fields.Get(1, 1), nullptr);
        EXPECT_EQ(fields.Plain(2), nullptr);
        EXPECT_EQ(fields.Plain(3), nullptr);
    }
}

// A row whose pairs come before those of the rows it needs is read as a
// lookup finds it from a record of either kind (the other kind is read
// again with its pairs counted).
TEST(NumberedFields, RowsBeforeTheRowsTheyNeed)
{
    StrBufDict d;
    Put(d, "rev7", "eight");
    Put(d, "type6", "seventh type");
    for (int i = 0; i < 7; ++i)
        Put(d, "rev" + std::to_string(i), std::to_string(i + 1));
    Put(d, "rev7", "a later rev7");
    ExpectAsLookups(d);
    StrPtrDict same;
    StrRef name, value;
    for (int p = 0; d.VarAt(p, name, value); ++p)
        same.PutVar(name, value);
    NumberedFields fields;
    fields.Read(same, {"rev", "type"});
    int rows = 0;
    while (fields.Get(rows, 0))
        ++rows;
    EXPECT_EQ(rows, 8);
    ASSERT_NE(fields.Get(7, 0), nullptr);
    EXPECT_STREQ(fields.Get(7, 0)->Text(), "eight");
    ASSERT_NE(fields.Get(6, 1), nullptr);
    EXPECT_STREQ(fields.Get(6, 1)->Text(), "seventh type");
}

// A record that counts the values it hands out (as the connection's
// record counts them).
class CountingRecord : public StrPtrDict {
  public:
    int VarAt(int i, StrRef &name, StrRef &value) override
    {
        int got = StrPtrDict::VarAt(i, name, value);
        read += got;
        return got;
    }
    int VarsAt(int from, StrRef *names, StrRef *values, int max) override
    {
        int got = StrPtrDict::VarsAt(from, names, values, max);
        read += got;
        return got;
    }
    StrPtr *FindVar(const StrPtr &name) override
    {
        StrPtr *v = StrPtrDict::FindVar(name);
        read += v != nullptr;
        return v;
    }
    int read = 0;
};

// A history-like record of `rows` rows in the order a server gives them:
// each row's pairs together (rev, its other fields, its integration
// pairs), the rows by their numbers. Its texts are kept in `texts`.
void AddRows(CountingRecord &record, std::vector<std::string> &texts, int rows)
{
    auto put = [&](const std::string &name, const std::string &value) {
        texts.push_back(name);
        texts.push_back(value);
        const std::string &n = texts[texts.size() - 2], &v = texts.back();
        record.PutVar(StrRef(n.data(), (int)n.size()), StrRef(v.data(), (int)v.size()));
    };
    put("depotFile", "//depot/f.c");
    for (int i = 0; i < rows; ++i) {
        std::string n = std::to_string(i);
        put("rev" + n, std::to_string(rows - i));
        put("change" + n, "c" + n);
        put("digest" + n, "d" + n);
        if (i % 3 == 1) {
            put("how" + n + ",0", "copy from");
            put("erev" + n + ",0", "#1");
            put("how" + n + ",1", "merge from");
            put("erev" + n + ",1", "#2");
        }
    }
}

// Read in steps, the rows hold what Read finds, row by row, and every
// row's other pairs (a second number's among them) are looked up beside
// them as in the record.
TEST(NumberedFields, StepsFindWhatReadFinds)
{
    CountingRecord record;
    std::vector<std::string> texts;
    texts.reserve(4000);
    AddRows(record, texts, 300);
    NumberedFields whole;
    whole.Read(record, {"rev", "change", "erev,0"}, {"depotFile"});
    NumberedFields steps;
    StrBufDict others;
    steps.Begin(record, {"rev", "change", "erev,0"}, {"depotFile"}, &others);
    int rows = 0;
    for (; steps.Through(rows), steps.Get(rows, 0); ++rows) {
        SCOPED_TRACE(rows);
        for (int k = 0; k < 3; ++k) {
            const StrPtr *a = whole.Get(rows, k), *b = steps.Get(rows, k);
            ASSERT_EQ(a != nullptr, b != nullptr) << k;
            if (a) {
                EXPECT_STREQ(a->Text(), b->Text());
            }
        }
        for (const char *name : {"how", "erev"})
            for (int j = 0; j < 3; ++j) {
                const StrPtr *a = record.GetVar(StrRef(name), rows, j);
                const StrPtr *b = others.GetVar(StrRef(name), rows, j);
                ASSERT_EQ(a != nullptr, b != nullptr) << name << j;
                if (a) {
                    EXPECT_STREQ(a->Text(), b->Text());
                }
            }
        const StrPtr *digest = others.GetVar(StrRef("digest"), rows);
        ASSERT_NE(digest, nullptr);
        EXPECT_EQ(std::string(digest->Text()), "d" + std::to_string(rows));
    }
    EXPECT_EQ(rows, 300);
    ASSERT_NE(steps.Plain(0), nullptr);
    EXPECT_STREQ(steps.Plain(0)->Text(), "//depot/f.c");
    // The rows' own fields stay out of the others.
    EXPECT_EQ(others.GetVar(StrRef("rev"), 5), nullptr);
}

// The steps read the record only as far as the rows asked for: the first
// rows of a long record cost a batch of pairs, not the record.
TEST(NumberedFields, StepsReadOnlyAsFarAsTheRowsAskedFor)
{
    CountingRecord record;
    std::vector<std::string> texts;
    texts.reserve(40000);
    AddRows(record, texts, 3000);
    NumberedFields steps;
    StrBufDict others;
    steps.Begin(record, {"rev", "change", "erev,0"}, {"depotFile"}, &others);
    for (int i = 0; i < 10; ++i) {
        steps.Through(i);
        ASSERT_NE(steps.Get(i, 0), nullptr) << i;
    }
    // Ten rows of some four pairs each, and at most one batch read ahead.
    EXPECT_LE(record.read, 10 * 4 + 64 + 64);
    EXPECT_LT(others.Count(), 40);
    // The next step goes on from there, and row 11 is made no earlier.
    EXPECT_EQ(steps.Get(11, 0), nullptr);
    steps.Through(11);
    ASSERT_NE(steps.Get(11, 0), nullptr);
    EXPECT_STREQ(steps.Get(11, 0)->Text(), "2989");
}

// A pair numbered far past the rows read makes no row of its own, and the
// steps wait at it; a record that ends ends the steps.
TEST(NumberedFields, AFarNumberWaitsAndTheEndEnds)
{
    StrBufDict d;
    Put(d, "rev0", "3");
    Put(d, "rev999999999", "far");
    Put(d, "rev1", "2");
    NumberedFields steps;
    steps.Begin(d, {"rev"}, {});
    steps.Through(0);
    ASSERT_NE(steps.Get(0, 0), nullptr);
    steps.Through(1);
    EXPECT_EQ(steps.Get(1, 0), nullptr);
    EXPECT_EQ(steps.Get(999999999, 0), nullptr);

    StrBufDict shortRecord;
    Put(shortRecord, "rev0", "1");
    steps.Begin(shortRecord, {"rev"}, {});
    for (int i = 0; i < 3; ++i)
        steps.Through(i);
    ASSERT_NE(steps.Get(0, 0), nullptr);
    EXPECT_EQ(steps.Get(1, 0), nullptr);
    // Read ends the steps: it reads the whole record.
    steps.Read(d, {"rev"});
    steps.Through(5);
    ASSERT_NE(steps.Get(1, 0), nullptr);
    EXPECT_STREQ(steps.Get(1, 0)->Text(), "2");
}

} // namespace
