/*
 * Checks the splitter and the builder of AppleSingle and AppleDouble streams. Split feeds a stream
 * in pieces to AppleForkSplit, which passes each entry to a Recorder by way of WriteOpen, Write
 * and WriteClose; the tests then compare what was recorded, or the error message. For
 * AppleForkCombine the direction is reversed: entries are written in, the stream is read out, and
 * appletest::Entries takes it apart again. Piece sizes vary because no result may depend on where
 * a read happens to cut the stream.
 */
#include "sys/files/applefork.h"

#include <dirent.h>
#include <string>
#include <vector>

#include "tests/sys/files/appletest.h"
#include "tests/sys/files/filetest.h"

namespace {

using appletest::Entry;
using appletest::Stream;

// Keeps what it is given, and the order of the calls.
class Recorder : public AppleFork {
  public:
    // With the default of -1 every id is taken; Recorder(1) takes id 1 and turns down the others.
    explicit Recorder(int onlyId = -1) : only(onlyId) {}
    int WillHandle(int id) override { return only < 0 || id == only; }
    void WriteOpen(int id, Error *) override
    {
        // A fresh entry is started even if no data follows, so an empty entry is recorded as {3,
        // ""}.
        entries.push_back({(uint32_t)id, ""});
        calls += "o";
    }
    void Write(const char *data, int len, Error *) override
    {
        // Data of one entry may come in many calls and is joined here. back() needs an entry, so
        // WriteOpen has to come before the first Write.
        entries.back().data.append(data, len);
    }
    void WriteClose(Error *) override { calls += "c"; }

    int only;
    std::vector<Entry> entries;
    // One letter a call, 'o' for an open and 'c' for a close; two entries handled one after the
    // other give "ococ".
    std::string calls;
};

// The stream in pieces of `piece` bytes, then Finish.
void Split(AppleForkSplit *split, const std::string &s, size_t piece, Error *e)
{
    // The last piece is the remainder: 12 bytes in pieces of 5 go out as 5, 5 and 2. The loop does
    // not stop at an error, so Parse and Finish are also called with the error set and must leave
    // the first message in place. An empty stream goes straight to Finish.
    for (size_t at = 0; at < s.size(); at += piece)
        split->Parse(s.data() + at, (int)std::min(piece, s.size() - at), e);
    split->Finish(e);
}

// The table ends at 26 + 4 * 12 = 74, so the data starts at 74, 106, 119 and 119, and the stream
// is 132 bytes long. The tests below cut and patch it at places worked out from these sizes.
const std::vector<Entry> kEntries = {
    {9, std::string(32, 'f')}, {2, "resource fork"}, {3, ""}, {1, "the data fork"}};

TEST(AppleForkSplit, EntriesGoToTheFirstHandlerThatTakesThem)
{
    // Pieces of 1 and 5 bytes cut through the header, the descriptors and the data; 4096 holds the
    // whole stream in one call.
    for (size_t piece : {(size_t)1, (size_t)5, (size_t)4096}) {
        Recorder data(1), rest;
        AppleForkSplit split;
        // The order of adding matters: rest would take id 1 as well, so the data fork reaches data
        // only because data is asked first.
        split.AddHandler(&data);
        split.AddHandler(&rest);
        Error e;
        Split(&split, Stream(appletest::kSingle, kEntries), piece, &e);
        ASSERT_FALSE(e.Test()) << piece << ": " << ErrorMessage(e);
        EXPECT_EQ(data.entries, std::vector<Entry>({kEntries[3]})) << piece;
        EXPECT_EQ(rest.entries, std::vector<Entry>(kEntries.begin(), kEntries.begin() + 3));
        EXPECT_EQ(rest.calls, "ocococ") << "the empty entry is opened and closed too";
    }
}

TEST(AppleForkSplit, EntryCountLimits)
{
    // Both ends of the accepted range; 1001 entries are refused in the next test. With 1000 the
    // table alone takes 26 + 12000 bytes, so it spans several pieces of 4096.
    for (int count : {0, 1000}) {
        std::vector<Entry> many(count, Entry{2, "x"});
        Recorder r;
        AppleForkSplit split;
        split.AddHandler(&r);
        Error e;
        Split(&split, Stream(appletest::kDouble, many), 4096, &e);
        EXPECT_FALSE(e.Test()) << count << ": " << ErrorMessage(e);
        EXPECT_EQ((int)r.entries.size(), count);
    }
}

TEST(AppleForkSplit, MalformedStreamsFail)
{
    std::string good = Stream(appletest::kSingle, kEntries);
    std::string wrongOffset = good;
    // The second descriptor starts at 26 + 12 = 38 and its offset field fills bytes 42 to 45.
    // Adding 1 to the lowest byte, at 45, turns 106 into 107.
    wrongOffset[26 + 12 + 7] += 1; // the second entry claims to start a byte later
    std::string hugeLength = Stream(appletest::kDouble, {{2, "abc"}});
    // Bytes 34 to 37 are the length field of the first descriptor, after its id and offset. The
    // explicit 4 gives the length of the replacement.
    hugeLength.replace(26 + 8, 4, std::string("\xff\xff\xff\xff", 4));
    struct {
        const char *what;
        std::string bytes;
        std::string message;
    } table[] = {
        {"magic", appletest::BE32(0x00051601) + good.substr(4), "Bad AppleSingle/Double header."},
        {"version 1", Stream(appletest::kSingle, kEntries, 0x00010000),
         "Bad AppleSingle/Double header."},
        {"1001 entries", Stream(appletest::kDouble, std::vector<Entry>(1001, Entry{2, ""})),
         "Bad AppleSingle/Double header."},
        {"trailing bytes", good + "x", "AppleSingle/Double corrupted."},
        {"offset not where the data is", wrongOffset, "AppleSingle/Double corrupted."},
        {"cut in the header", good.substr(0, 20), "Premature end of AppleSingle/Double data."},
        {"cut in the descriptors", good.substr(0, 40),
         "Premature end of AppleSingle/Double data."},
        {"cut between entries", good.substr(0, 26 + 48 + 32),
         "Premature end of AppleSingle/Double data."},
        {"cut in an entry", good.substr(0, good.size() - 3),
         "Premature end of AppleSingle/Double data."},
        {"length past the data", hugeLength, "Premature end of AppleSingle/Double data."},
        {"nothing", "", "Premature end of AppleSingle/Double data."},
    };
    for (auto &row : table) {
        // The same message must come whether the fault shows in the middle of a piece or byte by
        // byte.
        for (size_t piece : {(size_t)1, (size_t)4096}) {
            Recorder r;
            AppleForkSplit split;
            split.AddHandler(&r);
            Error e;
            Split(&split, row.bytes, piece, &e);
            ASSERT_TRUE(e.Test()) << row.what;
            EXPECT_EQ(ErrorMessage(e), row.message) << row.what << " / " << piece;
            // Every entry opened was closed, also the one cut short.
            size_t opens = std::count(r.calls.begin(), r.calls.end(), 'o');
            size_t closes = std::count(r.calls.begin(), r.calls.end(), 'c');
            EXPECT_EQ(opens, closes) << row.what;
        }
    }
}

TEST(AppleForkSplit, AnEntryNoHandlerTakes)
{
    // The first entry has id 9, which this handler turns down, and there is no other handler to
    // ask.
    Recorder data(1);
    AppleForkSplit split;
    split.AddHandler(&data);
    Error e;
    Split(&split, Stream(appletest::kSingle, kEntries), 4096, &e);
    ASSERT_TRUE(e.Test());
    EXPECT_EQ(ErrorMessage(e), "Missing AppleSingle/Double handler.");
    EXPECT_TRUE(e.IsFatal());
}

// After a failure nothing more is parsed.
TEST(AppleForkSplit, NothingHappensWithTheErrorSet)
{
    // It would take every entry, so an empty list means that the splitter held back.
    Recorder r;
    AppleForkSplit split;
    split.AddHandler(&r);
    Error e;
    e.Set(ErrorId{ErrorId::Code(E_FAILED, 0, 0, 0, 0), "earlier"});
    Split(&split, Stream(appletest::kSingle, kEntries), 4096, &e);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(ErrorMessage(e), "earlier");
}

// The builder's stream is read back entry for entry, by its offsets.
TEST(AppleForkCombine, BuildsSingleWithADataForkAndDoubleWithout)
{
    struct {
        std::vector<Entry> entries;
        uint32_t magic;
    } table[] = {
        {kEntries, appletest::kSingle},
        {{{9, "finder"}, {2, "rsrc"}}, appletest::kDouble},
        {{}, appletest::kDouble},
    };
    for (auto &row : table) {
        // Reading with room for 1 or 7 bytes makes Read resume inside the header, the descriptors
        // and the data.
        for (int piece : {1, 7, 4096}) {
            AppleForkCombine combine;
            Error e;
            for (const Entry &en : row.entries) {
                combine.WriteOpen((int)en.id, &e);
                // Writes of 3 bytes let an entry grow over several calls, so its length is known
                // only at WriteClose. An empty entry has no Write at all.
                for (size_t at = 0; at < en.data.size(); at += 3)
                    combine.Write(en.data.data() + at, (int)std::min((size_t)3, en.data.size() - at),
                                  &e);
                combine.WriteClose(&e);
            }
            std::string out, room(piece, '\0');
            int n;
            while ((n = combine.Read(&room[0], piece, &e)) > 0)
                out.append(room.data(), n);
            // The loop also ends on a negative result; 0 tells the end of the stream from a
            // failure.
            ASSERT_EQ(n, 0);
            ASSERT_FALSE(e.Test()) << ErrorMessage(e);
            uint32_t magic;
            EXPECT_EQ(appletest::Entries(out, &magic), row.entries);
            // Needed above all for the row without entries: Entries returns an empty list for a
            // malformed stream too, but then sets the magic to 0.
            EXPECT_EQ(magic, row.magic);
            EXPECT_EQ(combine.Read(&room[0], piece, &e), 0) << "the end stays the end";
        }
    }
}

class AppleSpillTest : public FileTest {
  protected:
    int FilesInDir()
    {
        // Names with a leading dot are skipped, which leaves out "." and "..".
        int n = 0;
        DIR *d = opendir(dir.c_str());
        while (struct dirent *ent = readdir(d))
            n += ent->d_name[0] != '.';
        closedir(d);
        return n;
    }
};

// Beyond about 100 KiB the data waits in a temporary file, which goes with
// the builder.
TEST_F(AppleSpillTest, LargeEntriesWaitInATemporaryFile)
{
    // Has the temporary file made in the test's own directory, where FilesInDir can count it.
    ScopedEnv temp("TEMP", dir.c_str());
    std::string big(AppleForkCombine::kSpillAt + 50000, 'r');
    // Marks every 97th byte with a changing letter: 'a' at 0, 't' at 97, 'm' at 194. The pattern
    // repeats after 97 * 26 = 2522 bytes, and neither 8192 nor 5000 is a multiple of that, so a
    // chunk out of place changes the data.
    for (size_t i = 0; i < big.size(); i += 97)
        big[i] = (char)('a' + i % 26);
    // The short second entry checks that writing goes on correctly once the data has moved to the
    // file.
    std::vector<Entry> entries = {{2, big}, {9, "after the spill"}};
    {
        // The inner block ends the builder's life before the last count, which expects the file to
        // be gone.
        AppleForkCombine combine;
        Error e;
        for (const Entry &en : entries) {
            combine.WriteOpen((int)en.id, &e);
            for (size_t at = 0; at < en.data.size(); at += 8192)
                combine.Write(en.data.data() + at,
                              (int)std::min((size_t)8192, en.data.size() - at), &e);
            combine.WriteClose(&e);
        }
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        EXPECT_EQ(FilesInDir(), 1) << "the spill file";
        std::string out, room(5000, '\0');
        int n;
        while ((n = combine.Read(&room[0], 5000, &e)) > 0)
            out.append(room.data(), n);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        uint32_t magic;
        EXPECT_EQ(appletest::Entries(out, &magic), entries);
    }
    EXPECT_EQ(FilesInDir(), 0) << "the spill file is removed";
}

} // namespace
