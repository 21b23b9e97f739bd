// FileRecord reads the fields of a file's record in one pass and answers
// for each what the record's own lookup answers: the first pair of the
// name, null when none, a name being its text up to a NUL byte; in any
// order of the pairs, in each kind of dictionary (an owning one by the
// keys of its names, or as any dictionary), and again when the record is
// read anew.
#include "web/framework/filerecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strdict.h"

namespace {

// Every field of the record as the record's lookup finds it.
void ExpectLikeLookups(StrDict &record, const FileRecord &f, const std::string &what)
{
    for (int i = 0; i < FileRecord::kNames; ++i) {
        FileRecord::Name n = (FileRecord::Name)i;
        StrPtr *looked = record.GetVar(FileRecord::NameOf(n));
        const StrPtr *read = f.Get(n);
        if (!looked) {
            EXPECT_EQ(read, nullptr) << what << ": " << FileRecord::NameOf(n);
            EXPECT_EQ(f.Text(n), nullptr) << what << ": " << FileRecord::NameOf(n);
            EXPECT_FALSE(f.Has(n)) << what << ": " << FileRecord::NameOf(n);
            continue;
        }
        ASSERT_NE(read, nullptr) << what << ": " << FileRecord::NameOf(n);
        EXPECT_TRUE(f.Has(n));
        EXPECT_EQ(read->Text(), looked->Text()) << what << ": " << FileRecord::NameOf(n);
        EXPECT_EQ(read->Length(), looked->Length()) << what << ": " << FileRecord::NameOf(n);
        EXPECT_STREQ(f.Text(n), looked->Text());
    }
}

struct Pair {
    std::string name, value;
};

const std::vector<std::vector<Pair>> kRecords = {
    // A file of the depot, synced and opened.
    {{"depotFile", "//depot/a.c"}, {"clientFile", "//ws/a.c"}, {"isMapped", ""},
     {"headAction", "edit"}, {"headType", "text"}, {"headTime", "1300000000"},
     {"headRev", "3"}, {"headChange", "12"}, {"headModTime", "1"}, {"haveRev", "2"},
     {"action", "edit"}, {"change", "default"}, {"type", "binary+l"},
     {"actionOwner", "alice"}, {"workRev", "2"}, {"unresolved", ""}, {"ourLock", ""},
     {"otherOpen", "2"}, {"otherOpen0", "bob@b"}, {"otherAction0", "edit"},
     {"otherChange0", "4"}, {"otherLock", ""}, {"otherLock0", "bob@b"}, {"fileSize", "10"}},
    // Names that are near the fields' names but not theirs, and repeats:
    // the first pair of a name counts.
    {{"headRevs", "x"}, {"headRe", "x"}, {"HeadRev", "x"}, {"headRev", "first"},
     {"headRev", "second"}, {"type", ""}, {"type", "later"}, {"", "empty name"},
     {"actionOwners", "x"}, {"changes", "x"}, {"otherOpen1", "x"}, {"depotFile", ""}},
    // Nothing the rows read.
    {{"dir", "//depot/sub"}, {"desc", "d"}},
    {},
};

TEST(FileRecord, AnswersWhatTheRecordsLookupsAnswer)
{
    for (size_t r = 0; r < kRecords.size(); ++r) {
        StrBufDict owning;
        StrPtrDict referring;
        for (const Pair &p : kRecords[r]) {
            owning.SetVar(StrRef(p.name.c_str()), StrRef(p.value.c_str()));
            referring.SetVar(StrRef(p.name.c_str()), StrRef(p.value.c_str()));
        }
        ExpectLikeLookups(owning, FileRecord(&owning), "owning " + std::to_string(r));
        ExpectLikeLookups(owning, FileRecord((StrDict *)&owning),
                          "owning, read as any dictionary " + std::to_string(r));
        ExpectLikeLookups(referring, FileRecord(&referring), "referring " + std::to_string(r));
        // The pairs in the other order.
        StrBufDict reversed;
        for (size_t i = kRecords[r].size(); i-- > 0;)
            reversed.SetVar(StrRef(kRecords[r][i].name.c_str()),
                            StrRef(kRecords[r][i].value.c_str()));
        ExpectLikeLookups(reversed, FileRecord(&reversed), "reversed " + std::to_string(r));
    }
}

TEST(FileRecord, ReadingAgainForgetsTheRecordBefore)
{
    StrBufDict record;
    FileRecord f;
    for (size_t r = 0; r < kRecords.size(); ++r) {
        record.ClearVars();
        for (const Pair &p : kRecords[r])
            record.SetVar(StrRef(p.name.c_str()), StrRef(p.value.c_str()));
        f.Read(&record);
        ExpectLikeLookups(record, f, "record " + std::to_string(r));
    }
    // No record: no field, read either way after a full one.
    for (int way = 0; way < 2; ++way) {
        record.ClearVars();
        for (const Pair &p : kRecords[0])
            record.SetVar(StrRef(p.name.c_str()), StrRef(p.value.c_str()));
        f.Read(&record);
        ASSERT_TRUE(f.Has(FileRecord::DepotFile));
        if (way)
            f.Read((StrDict *)nullptr);
        else
            f.Read((StrBufDict *)nullptr);
        for (int i = 0; i < FileRecord::kNames; ++i)
            EXPECT_FALSE(f.Has((FileRecord::Name)i)) << way << " " << i;
    }
}

TEST(FileRecord, ANameIsItsTextUpToANul)
{
    StrBufDict record;
    record.PutVar(StrRef("headRev\0tail", 12), StrRef("7"));
    record.PutVar(StrRef("type\0", 5), StrRef("text"));
    record.PutVar(StrRef("action"), StrRef("add"));
    record.PutVar(StrRef("act\0ion", 7), StrRef("x"));
    FileRecord f(&record);
    ExpectLikeLookups(record, f, "cut names");
    ExpectLikeLookups(record, FileRecord((StrDict *)&record), "cut names, any dictionary");
    EXPECT_STREQ(f.Text(FileRecord::HeadRev), "7");
    EXPECT_STREQ(f.Text(FileRecord::Type), "text");
    EXPECT_STREQ(f.Text(FileRecord::Action), "add");
}

} // namespace
