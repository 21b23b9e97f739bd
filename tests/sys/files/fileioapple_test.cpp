/*
 * Exercises the class that splits an AppleSingle or AppleDouble stream into a data file and a
 * header file with a percent sign before its name, and joins the two again on reading. The fixture
 * makes objects through FileSys::Create with paths in the test's directory. Most tests push a
 * stream through such an object, look at the two files on disk and pull the stream back, comparing
 * entries with one shared list. The rest cover malformed streams, a missing half, and path
 * operations that have to act on the pair as a whole.
 */
#include "sys/files/fileioapple.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "sys/files/fileiobinary.h"
#include "tests/sys/files/appletest.h"
#include "tests/sys/files/filetest.h"

namespace {

using appletest::Entry;
using appletest::Stream;

// The order matters, because whole lists are compared: a joined stream gives the header's entries
// first and the data fork, id 1, last. The first two elements are therefore also what the header
// file alone must hold. Entry 9 is 32 bytes long, ten letters and 22 zero bytes.
const std::vector<Entry> kFinderResourceData = {
    {9, std::string("FINDERINFO") + std::string(22, '\0')},
    {2, "resource fork bytes"},
    {1, "the data fork\n"},
};

class FileIOAppleTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        FileIOBinary probe; // reads the umask
    }

    // The caller owns the object. Its destructor has effects on disk, closing an open pair and
    // removing a temporary one, so the scope it lives in is part of some tests.
    std::unique_ptr<FileSys> Make(const std::string &name, int type = ModApple | TypeBinary)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(type));
        f->SetPath(StrRef(At(name).c_str()));
        return f;
    }
};

TEST_F(FileIOAppleTest, CreateMakesAppleFilesForTextAndBinary)
{
    // The values differ in the low digit and in higher bits, yet each must give the same class and
    // come back unchanged in the type field.
    for (int type : {0x201, 0x202, 0x302, 0x3201}) {
        std::unique_ptr<FileSys> f(FileSys::Create(type));
        ASSERT_NE(f, nullptr) << std::hex << type;
        EXPECT_NE(dynamic_cast<FileIOApple *>(f.get()), nullptr) << std::hex << type;
        EXPECT_EQ(f->type, type);
    }
}

TEST_F(FileIOAppleTest, TheHeaderFileHasAPercentInFrontOfTheName)
{
    // The sign goes behind the last slash and leaves the directories alone. In "/x" that slash is
    // the first character, and in "x" there is none.
    struct {
        const char *path;
        const char *header;
    } table[] = {
        {"a/b/x.rsrc", "a/b/%x.rsrc"},
        {"/ws/file", "/ws/%file"},
        {"/x", "/%x"},
        {"x", "%x"},
    };
    for (auto &row : table) {
        FileIOApple f;
        f.SetPath(StrRef(row.path));
        EXPECT_STREQ(f.Path()->Text(), row.path);
        EXPECT_STREQ(f.DataFile()->Path()->Text(), row.path);
        EXPECT_STREQ(f.HeaderFile()->Path()->Text(), row.header) << row.path;
    }
}

// AppleSingle in, a data file and an AppleDouble header out; read back, the
// same entries as AppleSingle, the data fork last. Pieces of one byte make
// the same files.
TEST_F(FileIOAppleTest, SplitAndRejoin)
{
    std::string single = Stream(appletest::kSingle, kFinderResourceData);
    std::string firstData, firstHeader;
    // The first round passes the stream in one piece, the second byte by byte, which cuts each
    // header field and entry at every position. Both use the name x, so the second also has to
    // open for writing over the read-only pair left by the first.
    for (size_t piece : {single.size(), (size_t)1}) {
        auto f = Make("x");
        Error e;
        WriteInPieces(f.get(), single, piece, &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);

        EXPECT_EQ(Get(At("x")), "the data fork\n");
        uint32_t magic;
        std::string header = Get(At("%x"));
        EXPECT_EQ(appletest::Entries(header, &magic),
                  std::vector<Entry>(kFinderResourceData.begin(), kFinderResourceData.begin() + 2));
        EXPECT_EQ(magic, appletest::kDouble);
        // The list of entries shows only ids and contents. Comparing the raw bytes also catches a
        // header that is laid out differently.
        if (piece == 1) {
            EXPECT_EQ(header, firstHeader);
            EXPECT_EQ(Get(At("x")), firstData);
        }
        firstHeader = header;
        firstData = Get(At("x"));

        auto r = Make("x");
        std::string back = ReadInPieces(r.get(), 100, &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        EXPECT_EQ(appletest::Entries(back, &magic), kFinderResourceData);
        EXPECT_EQ(magic, appletest::kSingle);
    }
    // Both files end read-only, as every file written does by default.
    EXPECT_EQ(Mode(At("x")) & 0222, 0);
    EXPECT_EQ(Mode(At("%x")) & 0222, 0);
}

TEST_F(FileIOAppleTest, BadStreamsFail)
{
    std::string good = Stream(appletest::kSingle, kFinderResourceData);
    // One byte too many is an error just like two too few: the stream has to end exactly where its
    // entries do. A count of 1001 entries gets the same message as a wrong version.
    struct {
        const char *what;
        std::string bytes;
        std::string message;
    } table[] = {
        {"version", Stream(appletest::kSingle, kFinderResourceData, 0x00010000),
         "Bad AppleSingle/Double header."},
        {"too many entries", Stream(appletest::kSingle, std::vector<Entry>(1001, Entry{2, ""})),
         "Bad AppleSingle/Double header."},
        {"trailing bytes", good + "!", "AppleSingle/Double corrupted."},
        {"premature end", good.substr(0, good.size() - 2),
         "Premature end of AppleSingle/Double data."},
    };
    for (auto &row : table) {
        auto f = Make("bad");
        Error e;
        WriteInPieces(f.get(), row.bytes, 7, &e);
        ASSERT_TRUE(e.Test()) << row.what;
        // Searched for inside the message, so other text may stand around it.
        EXPECT_NE(ErrorMessage(e).find(row.message), std::string::npos) << row.what << ": " << ErrorMessage(e);
    }
}

TEST_F(FileIOAppleTest, ReadingNeedsBothFiles)
{
    auto r = Make("lost");
    Error e;
    ReadInPieces(r.get(), 100, &e);
    ASSERT_TRUE(e.Test());
    // With both files missing, the header is the one reported.
    EXPECT_NE(ErrorMessage(e).find("Unable to read AppleDouble Header."), std::string::npos) << ErrorMessage(e);

    // Now the header is there and the complaint moves on to the data file. The same object is read
    // again after its failure, each time with a fresh Error, so a failed read must leave it
    // usable.
    Put(At("%lost"), Stream(appletest::kDouble, {{9, "finder"}}));
    Error e2;
    ReadInPieces(r.get(), 100, &e2);
    ASSERT_TRUE(e2.Test());
    EXPECT_NE(ErrorMessage(e2).find("Unable to read AppleDouble Data."), std::string::npos) << ErrorMessage(e2);

    // A data fork inside the header file itself stands for the data file.
    Put(At("%lost"), Stream(appletest::kSingle, {{9, "finder"}, {1, "inside"}}));
    Error e3;
    uint32_t magic;
    EXPECT_EQ(appletest::Entries(ReadInPieces(r.get(), 100, &e3), &magic),
              std::vector<Entry>({{9, "finder"}, {1, "inside"}}));
    EXPECT_FALSE(e3.Test()) << ErrorMessage(e3);
}

// A stream without a data fork stands for an empty one: the pair reads
// back.
TEST_F(FileIOAppleTest, NoDataForkLeavesAnEmptyDataFile)
{
    // The file starts with content, so that an empty result shows it was really emptied and not
    // just left untouched.
    Put(At("nodata"), "old content");
    chmod(At("nodata").c_str(), 0644);
    auto f = Make("nodata");
    Error e;
    WriteInPieces(f.get(), Stream(appletest::kDouble, {{9, "finder"}}), 4096, &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_TRUE(Exists(At("nodata")));
    EXPECT_EQ(Get(At("nodata")), "");
    uint32_t magic;
    // The stream written had no entry 1, but the one read back has it with length zero, because
    // the data file now exists.
    EXPECT_EQ(appletest::Entries(ReadInPieces(f.get(), 100, &e), &magic),
              std::vector<Entry>({{9, "finder"}, {1, ""}}));
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
}

// The destructor closes: the header file is still written.
TEST_F(FileIOAppleTest, DeleteWithoutCloseWritesTheHeader)
{
    {
        auto f = Make("open");
        Error e;
        std::string s = Stream(appletest::kSingle, kFinderResourceData);
        // Locals are destroyed in reverse order, so e is gone before f. The closing done by the
        // destructor cannot report through it.
        f->Open(OpenWrite, &e);
        f->Write(s.data(), (int)s.size(), &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    }
    EXPECT_EQ(Get(At("open")), "the data fork\n");
    uint32_t magic;
    EXPECT_EQ(appletest::Entries(Get(At("%open")), &magic).size(), 2u);
}

TEST_F(FileIOAppleTest, PathOperationsTakeBothFiles)
{
    auto f = Make("pair");
    Error e;
    // Set before writing, because files end up read-only by default and StatWritable is expected
    // below.
    f->perms = PermReadWrite;
    WriteInPieces(f.get(), Stream(appletest::kSingle, kFinderResourceData), 4096, &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_EQ(f->Stat() & (StatExists | StatWritable), StatExists | StatWritable);
    // The umask decides the outcome, so the expected value is taken from the disk. Under a umask
    // of 022 both files come out as 0644 and both sides are false; under 0 they are 0666 and both
    // are true.
    EXPECT_EQ(f->HasPerm(PermReadWrite), Mode(At("pair")) == 0666 && Mode(At("%pair")) == 0666);

    f->Chmod(PermReadOnly, &e);
    EXPECT_EQ(Mode(At("pair")) & 0222, 0);
    EXPECT_EQ(Mode(At("%pair")) & 0222, 0);
    EXPECT_EQ(f->HasPerm(PermReadWrite), 0);

    // The later of the two times.
    FileIOApple *apple = dynamic_cast<FileIOApple *>(f.get());
    // The header gets the earlier time and the data file the later one, so an answer taken from
    // the header alone would show.
    dynamic_cast<FileIO *>(apple->HeaderFile())->SetModTime(1000000000, &e);
    dynamic_cast<FileIO *>(apple->DataFile())->SetModTime(1200000000, &e);
    EXPECT_EQ(f->ModTime(), apple->DataFile()->ModTime());
    EXPECT_GT(f->ModTime(), apple->HeaderFile()->ModTime());

    // To another Apple file, and to a plain path: both names move.
    auto target = Make("moved");
    // The rename has to clear this mark. A file that has reached its final name must not be
    // removed by a destructor as a temporary.
    f->isTemp = 1;
    f->Rename(target.get(), &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_EQ(f->isTemp, 0);
    EXPECT_FALSE(Exists(At("pair")) || Exists(At("%pair")));
    EXPECT_EQ(Get(At("moved")), "the data fork\n");
    auto plain = Make("plain", TypeBinary);
    // The object target now stands for the files just moved to its name. The object plain is no
    // Apple file, so the second name has to be derived from its path.
    target->Rename(plain.get(), &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_TRUE(Exists(At("plain")) && Exists(At("%plain")));

    // A new object that has opened nothing finds both files by name alone.
    auto last = Make("plain");
    last->Unlink(&e);
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_FALSE(Exists(At("plain")) || Exists(At("%plain")));
    EXPECT_EQ(last->Stat(), 0);
}

// A temporary pair disappears with its object.
TEST_F(FileIOAppleTest, TemporaryPairIsRemoved)
{
    {
        auto f = Make("temp");
        f->isTemp = 1;
        Error e;
        WriteInPieces(f.get(), Stream(appletest::kSingle, kFinderResourceData), 4096, &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        EXPECT_TRUE(Exists(At("temp")) && Exists(At("%temp")));
    }
    EXPECT_FALSE(Exists(At("temp")) || Exists(At("%temp")));
}

} // namespace
