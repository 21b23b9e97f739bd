/*
 * Checks a reader that serves a file's bytes from a buffered window: refills, seeks, comparison,
 * searching, line-end translation and failures. The fixture replaces the read call with one that
 * counts, so a test can check what an operation costs as well as what it returns. Open writes a
 * file, opens a reader on it and keeps both in the fixture, so tests use plain pointers until they
 * end. Counts are set to zero after opening wherever only the later reads matter.
 */
#include "sys/files/filereader.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "sys/files/filesys.h"
#include "tests/sys/files/filetest.h"

namespace {

std::string Fmt(const Error &e)
{
    StrBuf out;
    e.Fmt(&out);
    return std::string(out.Text(), out.Length());
}

// Globals, because the replaced read call is a plain function pointer; SetUp starts them from zero
// for each test.
int reads = 0;
int failReads = 0;

ssize_t CountingRead(int fd, void *buf, size_t len)
{
    // Counted before the failure is decided, so a failed read shows in the count as well.
    ++reads;
    if (failReads) {
        errno = EIO;
        return -1;
    }
    return FileSysOs::real.read(fd, buf, len);
}

class FileReaderTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        reads = failReads = 0;
        FileSysOs::calls.read = CountingRead;
    }

    // A reader open on a new file holding text.
    FileReader *Open(const std::string &name, const std::string &text, Error *e = nullptr)
    {
        Put(At(name), text);
        files.emplace_back(FileSys::Create(TypeBinary));
        files.back()->SetPath(StrRef(At(name).c_str()));
        readers.emplace_back(new FileReader);
        Error ignored;
        readers.back()->Open(files.back().get(), e ? e : &ignored);
        // Stays valid when the vector grows: the unique_ptrs move, the reader does not.
        return readers.back().get();
    }

    // Returns what Copy delivered, up to len bytes. A shorter string means the file ended or a
    // read failed; Failed() tells which.
    static std::string Take(FileReader *r, int64_t len)
    {
        std::string s(len, '\0');
        s.resize(r->Copy(&s[0], len));
        return s;
    }

    // Declared before readers, so that at the end the readers are destroyed first, while the files
    // they were opened on still exist.
    std::vector<std::unique_ptr<FileSys>> files;
    std::vector<std::unique_ptr<FileReader>> readers;
};

TEST_F(FileReaderTest, EmptyFileEndsAtOnce)
{
    FileReader *r = Open("empty", "");
    EXPECT_EQ(r->Fill(), 0);
    EXPECT_EQ(r->Next(), -1);
    EXPECT_FALSE(r->Failed());
}

// The buffer holds filesys.bufsize bytes: a larger file is read in
// pieces of that size, and only as far as it is used.
TEST_F(FileReaderTest, FileIsReadInPiecesOfTheBufferSize)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += (char)('a' + i % 26);
    FileReader *small = Open("small", text.substr(0, 4096));
    FileReader *large = Open("large", text);
    reads = 0;
    EXPECT_EQ(Take(small, 5000), text.substr(0, 4096));
    EXPECT_EQ(reads, 1) << "a known size needs no read to find the end";
    reads = 0;
    EXPECT_EQ(Take(large, 100), text.substr(0, 100));
    EXPECT_EQ(reads, 1);
    // 10000 bytes are 4096 + 4096 + 1808, three reads in all. The first was made for the 100 bytes
    // above and its rest is served from the buffer.
    EXPECT_EQ(Take(large, 20000), text.substr(100));
    EXPECT_EQ(reads, 3);
}

TEST_F(FileReaderTest, StandardInputIsReadToItsEnd)
{
    Put(At("input"), "from stdin\n");
    int in = open(At("input").c_str(), O_RDONLY);
    int saved = dup(0);
    // Descriptor 0 now refers to the test's file. It is put back at the end, or later tests would
    // read from here.
    dup2(in, 0);
    close(in);
    std::unique_ptr<FileSys> f(FileSys::Create(TypeBinary));
    f->SetPath(StrRef("-"));
    FileReader r;
    Error e;
    r.Open(f.get(), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Take(&r, 100), "from stdin\n");
    r.Close();
    dup2(saved, 0);
    close(saved);
}

// A seek inside the buffered window costs no read; one before or after
// it reads again.
TEST_F(FileReaderTest, SeekWithinTheWindowReadsNothing)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += (char)('0' + i % 10);
    FileReader *r = Open("f", text);
    reads = 0;
    EXPECT_EQ(Take(r, 100), text.substr(0, 100));
    EXPECT_EQ(reads, 1);
    r->Seek(10);
    EXPECT_EQ(Take(r, 20), text.substr(10, 20));
    EXPECT_EQ(reads, 1);
    // Outside the first window of 4096 bytes, so a second read is needed. Going back to 100 then
    // costs a third, as that window is gone.
    r->Seek(5000);
    EXPECT_EQ(r->Tell(), 5000);
    EXPECT_EQ(Take(r, 10), text.substr(5000, 10));
    EXPECT_EQ(reads, 2);
    r->Seek(100);
    EXPECT_EQ(Take(r, 10), text.substr(100, 10));
    EXPECT_EQ(reads, 3);
}

TEST_F(FileReaderTest, CompareStopsAtTheFirstDifference)
{
    FileReader *abc = Open("abc", "abc"), *abd = Open("abd", "abd");
    EXPECT_EQ(abc->Compare(*abd, 3), -1);
    // The third byte differs, yet neither reader has moved, so the comparison the other way round
    // needs no Seek.
    EXPECT_EQ(abc->Tell(), 0);
    EXPECT_EQ(abd->Tell(), 0);
    EXPECT_EQ(abd->Compare(*abc, 3), 1);

    FileReader *x = Open("x", "abc"), *ab = Open("ab", "ab");
    // 0 does not mean equal files: when one ends first, the common part was equal and both stand
    // behind it. A caller has to look at the lengths as well.
    EXPECT_EQ(x->Compare(*ab, 3), 0) << "the shorter one ended";
    EXPECT_EQ(x->Tell(), 2);
    EXPECT_EQ(ab->Tell(), 2);

    // Bytes compare unsigned.
    FileReader *high = Open("high", "\xff"), *low = Open("low", "\x01");
    // As signed chars 0xff would be -1 and sort below 1.
    EXPECT_EQ(high->Compare(*low, 1), 1);
}

// Runs are as long as both windows allow: two buffered files compared
// from different offsets across many refills.
TEST_F(FileReaderTest, CompareAcrossWindows)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += (char)('a' + (i * 7) % 26);
    // The extra byte shifts b by one, so the two windows run out at different places and the runs
    // between refills are uneven.
    FileReader *a = Open("a", text), *b = Open("b", "x" + text);
    b->Seek(1);
    EXPECT_EQ(a->Compare(*b, 20000), 0);
    EXPECT_EQ(a->Tell(), 20000);
    EXPECT_EQ(b->Tell(), 20001);
    a->Seek(0);
    b->Seek(0);
    // From the start it is a against x, so the first byte decides.
    EXPECT_EQ(a->Compare(*b, 20000), -1);
}

TEST_F(FileReaderTest, FindCharAndCopyUntil)
{
    FileReader *r = Open("f", "one\ntwo\nthree");
    // Returns how many bytes were passed and stops on the character, not behind it. A limit of -1
    // searches to the end.
    EXPECT_EQ(r->FindChar('\n', -1), 3);
    EXPECT_EQ(r->Next(), '\n');
    EXPECT_EQ(r->FindChar('e', 2), 2) << "not within two bytes";
    EXPECT_EQ(r->Tell(), 6);
    EXPECT_EQ(r->FindChar('x', 0), 0);
    char buf[32];
    // From offset 6 the rest is "o\nthree". The delimiter is copied too, giving 2 bytes and offset
    // 8; the next call stops at its limit of 2 before reaching the r, at offset 10, with three
    // bytes left.
    EXPECT_EQ(r->CopyUntil(buf, '\n', 32), 2);
    EXPECT_EQ(std::string(buf, 2), "o\n");
    EXPECT_EQ(r->CopyUntil(buf, 'r', 2), 2);
    EXPECT_EQ(std::string(buf, 2), "th");
    EXPECT_EQ(r->FindChar('\n', -1), 3) << "the bytes left";
    EXPECT_EQ(r->Tell(), 13);
    EXPECT_EQ(r->Next(), -1);
}

TEST_F(FileReaderTest, CopyTextTranslatesLineEnds)
{
    // srcLen limits the source bytes and consumed is where the reader stands afterwards. Mode 0
    // copies as is, mode 1 turns each CR into LF, and modes 2 and 3 turn CR LF into LF but keep a
    // lone CR. With a limit of 2, "a\r\nb" consumes 3 bytes in mode 2 and only 2 in mode 0.
    const struct {
        std::string text;
        int mode;
        int64_t srcLen;
        std::string out;
        int64_t consumed;
    } cases[] = {
        {"a\r\nb", 2, 4, "a\nb", 4},
        {"a\r\nb", 2, 2, "a\n", 3}, // the LF beyond the limit is taken
                                    // too
        {"a\r\nb", 3, 4, "a\nb", 4},
        {"a\rb", 2, 3, "a\rb", 3},
        {"a\rb", 3, 3, "a\rb", 3},
        {"a\r\n", 1, 3, "a\n\n", 3},
        {"a\rb\r", 1, 4, "a\nb\n", 4},
        {"a\r\nb", 0, 4, "a\r\nb", 4},
        {"a\r\nb", 0, 2, "a\r", 2},
    };
    for (const auto &c : cases) {
        FileReader *r = Open("f", c.text);
        char buf[16];
        int64_t n = r->CopyText(buf, sizeof buf, c.srcLen, c.mode);
        EXPECT_EQ(std::string(buf, n), c.out) << c.mode << " " << c.srcLen;
        EXPECT_EQ(r->Tell(), c.consumed) << c.mode << " " << c.srcLen;
    }
    FileReader *r = Open("g", "abc\r\n");
    char small[2];
    EXPECT_EQ(r->CopyText(small, 2, 5, 2), 2) << "the destination is full";
}

// A failed read is an error of the reader, never the end of the file.
TEST_F(FileReaderTest, ReadFailureIsKept)
{
    // Set before Open, which still succeeds: the failure appears at the first byte asked for.
    failReads = 1;
    Error opened;
    FileReader *r = Open("f", "text\n", &opened);
    EXPECT_FALSE(opened.Test());
    EXPECT_EQ(r->Next(), -1);
    ASSERT_TRUE(r->Failed());
    EXPECT_EQ(Fmt(r->GetError()), "read: " + At("f") + ": Input/output error");
    failReads = 0;
    // Reading would work again now, but the failure sticks and the count stays at one.
    EXPECT_EQ(r->Next(), -1) << "no more reads after a failure";
    EXPECT_EQ(reads, 1);
}

// Bytes delivered once must be there when they are read again.
TEST_F(FileReaderTest, FileCutShortIsNoticed)
{
    std::string text(10000, 'z');
    FileReader *r = Open("f", text);
    EXPECT_EQ(Take(r, 20000), text);
    EXPECT_FALSE(r->Failed());
    ASSERT_EQ(truncate(At("f").c_str(), 10), 0);
    // Offset 100 is no longer in the window, so it has to be read again, from a file that now ends
    // at 10. The reader expects 10000 bytes and reports the change instead of an end of file.
    r->Seek(100);
    EXPECT_EQ(Take(r, 50), "");
    ASSERT_TRUE(r->Failed());
    EXPECT_EQ(Fmt(r->GetError()), At("f") + " changed while it was being read.");
}

// What is appended after Open is not read: the data stays as it was.
TEST_F(FileReaderTest, FileGrownAfterOpenEndsAtItsOpenSize)
{
    FileReader *r = Open("f", "0123456789");
    // The file is longer before the first read is made, but the reader stops at the ten bytes it
    // had at Open.
    Put(At("f"), "0123456789 and more");
    EXPECT_EQ(Take(r, 100), "0123456789");
    EXPECT_FALSE(r->Failed());
}

} // namespace
