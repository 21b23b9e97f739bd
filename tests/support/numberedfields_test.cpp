// NumberedFields finds what a lookup of each numbered name finds: the
// first pair of a name, names read up to their NUL, numbers only in the
// form a lookup writes them.
#include "support/numberedfields.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
