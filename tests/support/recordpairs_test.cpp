#include "support/recordpairs.h"

#include <gtest/gtest.h>

#include <string>

#include "support/strdict.h"

// A record's first pair of each name, read in one pass, is what a lookup
// in a copy of the record finds: the first pair of the name, a name
// matched up to its first NUL, no pair for a longer or shorter name, a
// name given twice found twice, an empty name found as a lookup finds it,
// and pairs past the first batch read too.
TEST(RecordPairs, ReadsWhatALookupInACopyFinds)
{
    const char *const names[] = {"depotFile", "rev", "action", "type", "late", "rev", ""};
    const int count = (int)(sizeof names / sizeof names[0]);
    StrBufDict record;
    record.SetVar("func", "client-FstatInfo");
    record.SetVar("revision", "9");
    record.SetVar("re", "8");
    record.SetVar(StrRef("rev\0x", 5), StrRef("4"));
    record.SetVar("rev", "5");
    record.SetVar("depotFile", "//depot/a b&<c>.c");
    record.SetVar("depotFile", "//depot/second.c");
    record.SetVar("action", "");
    record.SetVar(StrRef("\0z", 2), StrRef("no name"));
    for (int i = 0; i < 40; ++i)
        record.SetVar("filler", i, StrRef("x"));
    record.SetVar("late", "after the first batch");
    StrBufDict copy(record);
    RecordPairs pairs;
    pairs.Names(names, count);
    pairs.Read(record);
    for (int k = 0; k < count; ++k) {
        const StrPtr *expected = copy.GetVar(names[k]);
        const StrPtr *got = pairs.Get(k);
        ASSERT_EQ(got != nullptr, expected != nullptr) << names[k];
        if (got) {
            EXPECT_EQ(std::string(got->Text(), (size_t)got->Length()),
                      std::string(expected->Text(), (size_t)expected->Length()))
                << names[k];
        }
    }
    ASSERT_NE(pairs.Get(1), nullptr);
    EXPECT_STREQ(pairs.Get(1)->Text(), "4");
    EXPECT_STREQ(pairs.Get(0)->Text(), "//depot/a b&<c>.c");
    EXPECT_EQ(pairs.Get(3), nullptr);
    ASSERT_NE(pairs.Get(4), nullptr);
    ASSERT_NE(pairs.Get(5), nullptr);
    EXPECT_STREQ(pairs.Get(5)->Text(), "4");
    ASSERT_NE(pairs.Get(6), nullptr);
    EXPECT_STREQ(pairs.Get(6)->Text(), "no name");
    // A record read later has nothing of the one before.
    StrBufDict other;
    other.SetVar("type", "text");
    pairs.Read(other);
    EXPECT_EQ(pairs.Get(0), nullptr);
    EXPECT_EQ(pairs.Get(1), nullptr);
    ASSERT_NE(pairs.Get(3), nullptr);
    EXPECT_STREQ(pairs.Get(3)->Text(), "text");
}

// Pairs handed one at a time, as a reader of its own pass hands them: the
// first of each name stays, Clear forgets them, and new names drop the
// old ones.
TEST(RecordPairs, PairsTakenOneAtATime)
{
    const char *const names[] = {"a", "bb"};
    RecordPairs pairs;
    EXPECT_EQ(pairs.Get(0), nullptr);
    pairs.Names(names, 2);
    pairs.Take(StrRef("bb"), StrRef("1"));
    EXPECT_FALSE(pairs.All());
    pairs.Take(StrRef("b"), StrRef("short"));
    pairs.Take(StrRef("bbb"), StrRef("long"));
    pairs.Take(StrRef("a"), StrRef("2"));
    pairs.Take(StrRef("a"), StrRef("3"));
    EXPECT_TRUE(pairs.All());
    ASSERT_NE(pairs.Get(0), nullptr);
    EXPECT_STREQ(pairs.Get(0)->Text(), "2");
    ASSERT_NE(pairs.Get(1), nullptr);
    EXPECT_STREQ(pairs.Get(1)->Text(), "1");
    EXPECT_EQ(pairs.Get(2), nullptr);
    EXPECT_EQ(pairs.Get(-1), nullptr);
    pairs.Clear();
    EXPECT_EQ(pairs.Get(0), nullptr);
    EXPECT_FALSE(pairs.All());
    const char *const other[] = {"c"};
    pairs.Take(StrRef("a"), StrRef("4"));
    pairs.Names(other, 1);
    EXPECT_EQ(pairs.Get(0), nullptr);
    EXPECT_EQ(pairs.Get(1), nullptr);
}
