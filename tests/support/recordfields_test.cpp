// The record reader finds what the record's own lookups find: the first
// pair of each name, a pair's name being its text up to a NUL byte, in each
// kind of dictionary (an owning one by the keys of its names, or as any
// dictionary); and the numbered reader built on it finds what a lookup of
// each numbered name finds.
#include "support/recordfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/numberedfields.h"
#include "support/strdict.h"

namespace {

struct Pair {
    std::string name, value;
};

struct Case {
    const char *what;
    std::vector<Pair> pairs;
    std::vector<const char *> names;    // read by their whole name
    std::vector<const char *> numbered; // read with a number after them
};

std::string S(const char *text, size_t length) { return std::string(text, length); }

const std::vector<Case> kCases = {
    {"an empty record", {}, {"depotFile", "rev", ""}, {"depotFile"}},
    {"numbered names and plain ones",
     {{"depotFile", "//depot/plain"}, {"depotFile0", "//depot/a"}, {"rev0", "1"},
      {"depotFile3", "//depot/d"}, {"depotFile1", "//depot/b"}, {"rev1", "2"},
      {"depotFile2", "//depot/c"}, {"rev2", "3"}, {"rev3", "4"}, {"desc", "text"}},
     {"depotFile", "rev", "desc", "depotFile3"},
     {"depotFile", "rev"}},
    {"a name that is the start of another",
     {{"headRevision", "long"}, {"headRe", "short"}, {"headRev", "9"}, {"type", "text"},
      {"typeMap", "m"}, {"headRevs", "x"}, {"HeadRev", "x"}},
     {"headRev", "type", "typeMap", "head", "headRevision"},
     {"head", "headRev"}},
    {"fields without a value",
     {{"ourLock", ""}, {"unresolved", ""}, {"action", "edit"}, {"rev0", ""}},
     {"ourLock", "unresolved", "action", "otherLock"},
     {"rev"}},
    {"the first pair of a name, and a name given twice",
     {{"func", "client-FstatInfo"}, {"revision", "9"}, {"re", "8"}, {std::string("rev\0x", 5), "4"},
      {"rev", "5"}, {"depotFile", "//depot/a b&<c>.c"}, {"depotFile", "//depot/second.c"},
      {"action", ""}, {std::string("\0z", 2), "no name"}, {"rev0", "first"}, {"rev0", "second"}},
     {"depotFile", "rev", "action", "type", "rev", ""},
     {"rev"}},
    {"a name found after the first pairs",
     {{"filler0", "x"}, {"filler1", "x"}, {"filler2", "x"}, {"filler3", "x"}, {"filler4", "x"},
      {"filler5", "x"}, {"filler6", "x"}, {"filler7", "x"}, {"filler8", "x"}, {"filler9", "x"},
      {"late", "after the first batch"}, {"late", "again"}},
     {"late", "filler"},
     {"filler"}},
};

void Put(StrDict &d, const Pair &p)
{
    d.PutVar(StrRef(p.name.data(), (int)p.name.size()),
             StrRef(p.value.data(), (int)p.value.size()));
}

// The value read against what the lookup found (null for none).
void ExpectSame(const StrPtr *read, const StrPtr *found, const std::string &what)
{
    ASSERT_EQ(read != nullptr, found != nullptr) << what;
    if (found) {
        EXPECT_EQ(S(read->Text(), (size_t)read->Length()),
                  S(found->Text(), (size_t)found->Length()))
            << what;
    }
}

TEST(RecordFields, FindWhatTheRecordsLookupsFind)
{
    for (const Case &c : kCases) {
        StrBufDict owning;
        StrPtrDict referring;
        for (const Pair &p : c.pairs) {
            Put(owning, p);
            Put(referring, p);
        }
        RecordNames names;
        names.Set(c.names.data(), (int)c.names.size());
        ASSERT_EQ(names.Count(), (int)c.names.size());
        struct Read {
            const char *how;
            StrDict *record;
            RecordFields<RecordNames::kMaxNames> fields;
        } reads[3] = {{"owning", &owning, {}}, {"owning, as any dictionary", &owning, {}},
                      {"referring", &referring, {}}};
        reads[0].fields.Read(names, owning);
        reads[1].fields.Read(names, (StrDict &)owning);
        reads[2].fields.Read(names, referring);
        for (Read &r : reads) {
            for (size_t k = 0; k < c.names.size(); ++k) {
                std::string what = std::string(c.what) + ", " + r.how + ": " + c.names[k];
                const StrPtr *found = r.record->GetVar(c.names[k]);
                ExpectSame(r.fields.Get((int)k), found, what);
                EXPECT_EQ(r.fields.Has((int)k), found != nullptr) << what;
                if (found) {
                    EXPECT_EQ(r.fields.Text((int)k), r.fields.Get((int)k)->Text()) << what;
                }
            }
        }
        // The numbered reader, and the plain names read in its pass.
        for (StrDict *record : {(StrDict *)&owning, (StrDict *)&referring}) {
            NumberedFields numbered;
            std::vector<const char *> bases = c.numbered;
            bases.resize(2, "unused");
            std::vector<const char *> plain = c.names;
            // Its plain names are not empty and hold no digit.
            plain.erase(std::remove_if(plain.begin(), plain.end(),
                                       [](const char *n) {
                                           return !*n || strpbrk(n, "0123456789");
                                       }),
                        plain.end());
            plain.resize(4, "unused");
            numbered.Read(*record, {bases[0], bases[1]}, {plain[0], plain[1], plain[2], plain[3]});
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < 6; ++i)
                    ExpectSame(numbered.Get(i, k), record->GetVar(StrRef(bases[(size_t)k]), i),
                               std::string(c.what) + ", numbered: " + bases[(size_t)k] +
                                   std::to_string(i));
            for (int k = 0; k < 4; ++k)
                ExpectSame(numbered.Plain(k), record->GetVar(plain[(size_t)k]),
                           std::string(c.what) + ", numbered, plain: " + plain[(size_t)k]);
        }
    }
}

// What the table's cases show, said outright where a lookup alone would
// not: the values of the case of the first pairs, and a record read later
// keeps nothing of the one before.
TEST(RecordFields, FirstPairsAndAReadAnew)
{
    const Case &c = kCases[4];
    StrBufDict record;
    for (const Pair &p : c.pairs)
        Put(record, p);
    RecordNames names;
    names.Set(c.names.data(), (int)c.names.size());
    RecordFields<RecordNames::kMaxNames> fields;
    fields.Read(names, record);
    EXPECT_STREQ(fields.Text(0), "//depot/a b&<c>.c");
    EXPECT_STREQ(fields.Text(1), "4");
    EXPECT_STREQ(fields.Text(2), "");
    EXPECT_EQ(fields.Get(3), nullptr);
    EXPECT_STREQ(fields.Text(4), "4");
    EXPECT_STREQ(fields.Text(5), "no name");

    StrBufDict other;
    other.SetVar("type", "text");
    fields.Read(names, other);
    EXPECT_EQ(fields.Get(0), nullptr);
    EXPECT_EQ(fields.Get(1), nullptr);
    EXPECT_STREQ(fields.Text(3), "text");
    fields.Read(names, (StrDict &)record);
    fields.Read(names, (StrDict &)other);
    EXPECT_EQ(fields.Get(0), nullptr);
    EXPECT_STREQ(fields.Text(3), "text");
}

// A table made at compile time reads as one made at run time; a read into
// fewer values than names leaves the names past them unread.
constexpr const char *const kFixed[] = {"depotFile", "rev", "action"};
constexpr RecordNames kFixedNames(kFixed);

TEST(RecordFields, FixedTablesAndFewerValues)
{
    StrBufDict record;
    record.SetVar("action", "add");
    record.SetVar("rev", "1");
    RecordFields<3> all;
    all.Read(kFixedNames, record);
    EXPECT_EQ(all.Get(0), nullptr);
    EXPECT_STREQ(all.Text(1), "1");
    EXPECT_STREQ(all.Text(2), "add");

    RecordFields<2> some;
    some.Read(kFixedNames, record);
    EXPECT_STREQ(some.Text(1), "1");
    StrRef values[2];
    EXPECT_EQ(kFixedNames.Read(record, values, 2), 2u);
    EXPECT_EQ(kFixedNames.Read((StrDict &)record, values, 2), 2u);
}

} // namespace
