/*
 * Tests two compressed file classes that work in opposite directions. Through TypeGzip the caller
 * sees plain bytes while the disk holds gzip data; through TypeGunzip the caller writes or reads
 * gzip data while the disk holds the plain file. The system's gzip tool, run through Shell, is the
 * independent judge of streams made here and the source of some that are read. Damaged input is
 * made by cutting or altering valid streams, and the tests check which error it gives.
 */
#include "sys/files/fileiogzip.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "tests/sys/files/filetest.h"
#include "tests/sys/files/gziptest.h"

namespace {

// The exit status of a shell command line (the paths used are the test's
// own directory, which holds no shell syntax).
int Shell(const std::string &command)
{
    // system gives a wait status and not the exit code itself. A shell ended by a signal gives -1
    // here, which no test takes for success.
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileIOGzipTest : public FileTest {
  protected:
    std::unique_ptr<FileSys> Make(int type, const std::string &name)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(type));
        if (f)
            f->SetPath(StrRef(At(name).c_str()));
        return f;
    }
};

TEST_F(FileIOGzipTest, CreateMakesTheCompressedClasses)
{
    struct {
        int type;
        bool gzip;
    } table[] = {{TypeGzip, true}, {0x1003, true}, {TypeGunzip, false}, {0x10d, false}};
    // The object must belong to exactly one of the two classes, so neither may be derived from the
    // other.
    for (auto &row : table) {
        std::unique_ptr<FileSys> f(FileSys::Create(row.type));
        ASSERT_NE(f, nullptr) << std::hex << row.type;
        EXPECT_EQ(f->type, row.type);
        EXPECT_EQ(dynamic_cast<FileIOGzip *>(f.get()) != nullptr, row.gzip);
        EXPECT_EQ(dynamic_cast<FileIOGunzip *>(f.get()) != nullptr, !row.gzip);
    }
}

TEST_F(FileIOGzipTest, HelloOnDisk)
{
    auto f = Make(TypeGzip, "hello.gz");
    Error e;
    WriteInPieces(f.get(), "hello", 5, &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    std::string disk = Get(At("hello.gz"));
    // A gzip header without optional fields takes 10 bytes and the trailer 8, so a file that holds
    // any compressed data is longer than 18.
    ASSERT_GT(disk.size(), 18u);
    // The flags and the time are zero, so no name is stored and the output does not depend on when
    // it was written.
    EXPECT_EQ(disk.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
    // The last four bytes are the plain length, low byte first: 5 for "hello".
    EXPECT_EQ(disk.substr(disk.size() - 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(Shell("gzip -dc " + At("hello.gz") + " > " + At("hello")), 0);
    EXPECT_EQ(Get(At("hello")), "hello");
}

// Files written here are read by the gzip tool, and the reverse, with every
// buffer boundary crossed and the empty file too.
TEST_F(FileIOGzipTest, TheGzipToolAgrees)
{
    for (size_t size : {(size_t)0, (size_t)1, (size_t)4095, (size_t)300000}) {
        std::string plain = Pattern(size);
        std::string tag = std::to_string(size);

        auto w = Make(TypeGzip, "ours" + tag + ".gz");
        Error e;
        WriteInPieces(w.get(), plain, 1000, &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        ASSERT_EQ(Shell("gzip -t " + At("ours" + tag + ".gz")), 0) << size;
        ASSERT_EQ(Shell("gzip -dc " + At("ours" + tag + ".gz") + " > " + At("ours" + tag)), 0);
        EXPECT_EQ(Get(At("ours" + tag)), plain) << size;

        // The tool stores the file's name (FNAME) in what it writes.
        Put(At("theirs" + tag), plain);
        ASSERT_EQ(Shell("gzip -N -c " + At("theirs" + tag) + " > " + At("theirs" + tag + ".gz")),
                  0);
        // Checks the input, not our class: without a stored name the read below would not show
        // that the name is skipped.
        EXPECT_NE(Get(At("theirs" + tag + ".gz"))[3] & 0x08, 0) << "FNAME is set";
        auto r = Make(TypeGzip, "theirs" + tag + ".gz");
        // Requests of 777 bytes do not divide the usual buffer sizes, so they end at changing
        // places in the buffers.
        EXPECT_EQ(ReadInPieces(r.get(), 777, &e), plain) << size;
        EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    }
}

TEST_F(FileIOGzipTest, OptionalHeaderFieldsReadByBothSides)
{
    std::string plain = Pattern(9000);
    Put(At("fields.gz"), WithAllOptionalFields(plain, std::string(0x0080, 'e'), "fields",
                                               "made by hand"));
    // The tool goes first, which shows that the header made by hand is valid before our reader is
    // measured by it.
    EXPECT_EQ(Shell("gzip -dc " + At("fields.gz") + " > " + At("fields")), 0);
    EXPECT_EQ(Get(At("fields")), plain);
    auto r = Make(TypeGzip, "fields.gz");
    Error e;
    EXPECT_EQ(ReadInPieces(r.get(), 4096, &e), plain);
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
}

TEST_F(FileIOGzipTest, BadFilesFailWithTheirErrors)
{
    Error made;
    std::string good = GzipBytes(Pattern(20000), 4096, &made);
    ASSERT_FALSE(made.Test());
    std::string badCrc = good;
    // The trailer is the CRC followed by the length, four bytes each. The sixth byte from the end
    // lies in the CRC, so the length stays right and only the CRC check can object.
    badCrc[good.size() - 6] ^= 0x40;
    // Six bytes end inside the 10-byte header. Taking three off the end leaves the CRC whole and
    // one byte of the length. An empty file is an error too, since even compressed empty content
    // has a header and a trailer.
    struct {
        const char *what;
        std::string bytes;
        std::string message;
    } table[] = {
        {"empty file", "", "Unexpected end of file"},
        {"not gzip", "just text\n", "Gzip magic header wrong!"},
        {"cut in the header", good.substr(0, 6), "Unexpected end of file"},
        {"cut in the data", good.substr(0, good.size() / 2), "Unexpected end of file"},
        {"cut in the trailer", good.substr(0, good.size() - 3), "Unexpected end of file"},
        {"bad crc", badCrc, "Gzip data corrupt: CRC-32 mismatch!"},
    };
    for (auto &row : table) {
        Put(At("bad.gz"), row.bytes);
        auto r = Make(TypeGzip, "bad.gz");
        Error e;
        ReadInPieces(r.get(), 4096, &e);
        ASSERT_TRUE(e.Test()) << row.what;
        EXPECT_EQ(ErrorMessage(e), row.message) << row.what;
    }
}

// Reading after the end keeps giving 0.
TEST_F(FileIOGzipTest, ReadAfterTheEndGivesNothing)
{
    Error e;
    Put(At("x.gz"), GzipBytes("abc", 4096, &e));
    auto r = Make(TypeGzip, "x.gz");
    r->Open(OpenRead, &e);
    char buf[16];
    // Three bytes for a request of 16 is not yet the end; that is told by the 0 of the next call.
    EXPECT_EQ(r->Read(buf, sizeof(buf), &e), 3);
    EXPECT_EQ(r->Read(buf, sizeof(buf), &e), 0);
    EXPECT_EQ(r->Read(buf, sizeof(buf), &e), 0);
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    r->Close(&e);
}

// An object deleted while writing still finishes its stream.
TEST_F(FileIOGzipTest, DeleteWithoutCloseFinishesTheStream)
{
    {
        auto w = Make(TypeGzip, "open.gz");
        Error e;
        w->Open(OpenWrite, &e);
        w->Write("unfinished", 10, &e);
        ASSERT_FALSE(e.Test());
    }
    // The tool fails on a stream without its trailer, so status 0 shows that the destructor
    // flushed the compressed data and wrote the CRC and the length.
    EXPECT_EQ(Shell("gzip -dc " + At("open.gz") + " > " + At("open")), 0);
    EXPECT_EQ(Get(At("open")), "unfinished");
}

TEST_F(FileIOGzipTest, GunzipWritesThePlainFileInAnyPieces)
{
    std::string plain = Pattern(100000);
    Error e;
    std::string z = GzipBytes(plain, 4096, &e);
    // Single bytes cut the header and the trailer at every position, while the whole stream in one
    // call makes far more output than one small buffer holds.
    for (size_t piece : {(size_t)1, (size_t)13, z.size()}) {
        std::string name = "plain" + std::to_string(piece);
        auto w = Make(TypeGunzip, name);
        WriteInPieces(w.get(), z, piece, &e);
        ASSERT_FALSE(e.Test()) << piece << ": " << ErrorMessage(e);
        EXPECT_EQ(Get(At(name)), plain) << piece;
    }
}

TEST_F(FileIOGzipTest, GunzipRefusesIncompleteOrDamagedData)
{
    Error made;
    std::string z = GzipBytes(Pattern(5000), 4096, &made);
    std::string badLength = z;
    // The last byte is the highest of the length, so the stored value becomes 5000 + 16777216. The
    // CRC still fits, which leaves the length check to find it.
    badLength[z.size() - 1] ^= 0x01;
    // Data that is merely missing can be noticed only when the file is closed, as more could still
    // arrive until then. Writing nothing at all counts as a cut stream, not as an empty file.
    struct {
        const char *what;
        std::string bytes;
        std::string message;
    } table[] = {
        {"nothing", "", "Unexpected end of file"},
        {"cut", z.substr(0, z.size() - 1), "Unexpected end of file"},
        {"bad length", badLength, "Gzip data corrupt: length mismatch!"},
        {"not gzip", "plain text, not gzip", "Gzip magic header wrong!"},
    };
    for (auto &row : table) {
        auto w = Make(TypeGunzip, "out");
        Error e;
        WriteInPieces(w.get(), row.bytes, 4096, &e);
        ASSERT_TRUE(e.Test()) << row.what;
        // Only the start is compared, so the message may go on with further detail.
        EXPECT_EQ(ErrorMessage(e).substr(0, row.message.size()), row.message) << row.what;
    }
}

// Reading a plain file through the gunzip type gives a stream that the
// gzip tool unpacks to the file's content.
TEST_F(FileIOGzipTest, GunzipReadGivesGzipData)
{
    for (size_t size : {(size_t)0, (size_t)10, (size_t)200000}) {
        std::string plain = Pattern(size);
        Put(At("src"), plain);
        auto r = Make(TypeGunzip, "src");
        Error e;
        // The same object is read twice for the small sizes, so each Open has to start a new
        // stream. Single bytes are left out for the 200000-byte file, where they would take a very
        // large number of calls.
        for (int piece : {1, 4096}) {
            if (piece == 1 && size > 20000)
                continue;
            std::string z = ReadInPieces(r.get(), piece, &e);
            ASSERT_FALSE(e.Test()) << ErrorMessage(e);
            Put(At("src.gz"), z);
            // The stream is judged by what it unpacks to, because the same content can be
            // compressed in more than one valid way.
            ASSERT_EQ(Shell("gzip -dc " + At("src.gz") + " > " + At("back")), 0) << size;
            EXPECT_EQ(Get(At("back")), plain) << size << "/" << piece;
        }
    }
}

} // namespace
