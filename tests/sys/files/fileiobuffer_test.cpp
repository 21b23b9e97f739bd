/*
 * Tests the buffered text file: line end translation in both directions, ReadLine, the buffer
 * size, and what happens when system calls fail. WriteThrough and ReadThrough do a whole round of
 * open, transfer and close, and the tables repeat it over many buffer sizes so that a CR LF pair
 * meets a buffer end. Mode numbers 0 to 3 are indexes into modeTypes. Some tests put their own
 * functions into FileSysOs::calls to record, count, shorten or fail the system calls; where these
 * need state, they share it with the test through globals.
 */
#include "sys/files/fileiobuffer.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/sys/files/filetest.h"

namespace {

// The type word of each translation mode.
const int modeTypes[] = {TypeText, TypeText | LineEndMac, TypeText | LineEndWin,
                         TypeText | LineEndShare};

class FileIOBufferTest : public FileTest {
  protected:
    // A bufSize of 0 keeps the default. The size is set here, before the caller opens the file,
    // because SetBufferSize has no effect on an open one.
    std::unique_ptr<FileSys> Make(int mode, const std::string &name, int bufSize = 0)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(modeTypes[mode]));
        f->SetPath(StrRef(At(name).c_str()));
        f->perms = PermReadWrite; // written again by the next case
        if (bufSize)
            f->SetBufferSize(bufSize);
        return f;
    }

    // Writes the chunks through a mode and gives back the bytes on disk.
    std::string WriteThrough(int mode, const std::vector<std::string> &chunks, int bufSize)
    {
        // Each call uses the name w again, so opening for writing must discard what the previous
        // case left there.
        auto f = Make(mode, "w", bufSize);
        Error e;
        f->Open(OpenWrite, &e);
        for (auto &c : chunks)
            f->Write(c.data(), (int)c.size(), &e);
        f->Close(&e);
        EXPECT_FALSE(e.Test());
        return Get(At("w"));
    }

    // Reads disk bytes through a mode with requests of `ask` bytes.
    std::string ReadThrough(int mode, const std::string &disk, int bufSize, int ask)
    {
        Put(At("r"), disk);
        auto f = Make(mode, "r", bufSize);
        Error e;
        f->Open(OpenRead, &e);
        std::string out;
        std::vector<char> buf(ask);
        int n;
        // Read may give fewer bytes than asked for. Zero means the end and a negative count a
        // failure; both leave the loop, and the check behind it tells them apart.
        while ((n = f->Read(buf.data(), ask, &e)) > 0)
            out.append(buf.data(), n);
        EXPECT_EQ(n, 0);
        EXPECT_FALSE(e.Test());
        f->Close(&e);
        return out;
    }
};

TEST_F(FileIOBufferTest, CreateGivesTheModeOfTheLineEndField)
{
    for (int mode = 0; mode < 4; mode++) {
        std::unique_ptr<FileSys> f(FileSys::Create(modeTypes[mode]));
        auto *b = dynamic_cast<FileIOBuffer *>(f.get());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->LineEndModeOf(), mode);
    }
    // Field values without a mode translate nothing.
    for (int field : {0x1000, 0x5000, 0xf000}) {
        std::unique_ptr<FileSys> f(FileSys::Create(TypeText | field));
        EXPECT_EQ(dynamic_cast<FileIOBuffer *>(f.get())->LineEndModeOf(), 0) << field;
    }
}

TEST_F(FileIOBufferTest, WriteTable)
{
    // Only LF is translated on writing: to CR in mode 1, to CR LF in mode 2, and not at all in
    // modes 0 and 3. A CR already in the text is not merged with the new one, so "a\r\n" becomes
    // "a\r\r\n" in mode 2.
    struct {
        int mode;
        const char *in;
        const char *disk;
    } table[] = {
        {0, "a\nb", "a\nb"},     {1, "a\nb", "a\rb"},     {2, "a\nb", "a\r\nb"},
        {3, "a\nb", "a\nb"},     {2, "\n\n", "\r\n\r\n"}, {1, "\n\n", "\r\r"},
        {2, "a\r\n", "a\r\r\n"}, {0, "x\r\0y", "x\r\0y"}, {2, "no line end", "no line end"},
    };
    for (auto &row : table) {
        // strlen would stop at the zero byte in the row that starts with x, so its length is given
        // by hand: x, CR, zero and y make 4.
        std::string in(row.in, row.in[0] == 'x' ? 4 : strlen(row.in));
        std::string disk(row.disk, row.in[0] == 'x' ? 4 : strlen(row.disk));
        // Every buffer size from one byte up, written whole and byte by byte.
        for (int size : {1, 2, 3, 4, 5, 7, 4096}) {
            EXPECT_EQ(WriteThrough(row.mode, {in}, size), disk)
                << "mode " << row.mode << " size " << size << " in " << row.in;
            // One call per byte has to give the same file as a single call, at size 1 too, where a
            // CR LF pair cannot fit into the buffer.
            std::vector<std::string> bytes;
            for (char c : in)
                bytes.push_back(std::string(1, c));
            EXPECT_EQ(WriteThrough(row.mode, bytes, size), disk)
                << "bytewise mode " << row.mode << " size " << size << " in " << row.in;
        }
    }
}

TEST_F(FileIOBufferTest, ReadTable)
{
    // Mode 1 turns each CR into LF and keeps an LF, so "a\r\n" gives two line ends. Mode 2 joins
    // only complete pairs: in "\r\r\n\r" the first and last CR stay and the middle pair becomes
    // LF. Mode 3 takes CR, LF and CR LF each as one line end, so "\r\r\n" gives two.
    struct {
        int mode;
        const char *disk;
        const char *out;
    } table[] = {
        {0, "a\r\nb\r", "a\r\nb\r"}, {1, "a\r\n", "a\n\n"}, {1, "a\rb\r", "a\nb\n"},
        {2, "a\r\nb", "a\nb"},       {2, "a\rx", "a\rx"},   {2, "a\r", "a\r"},
        {2, "\r\r\n\r", "\r\n\r"},   {2, "a\n", "a\n"},     {3, "a\rb\nc\r\n", "a\nb\nc\n"},
        {3, "\r\r\n", "\n\n"},       {3, "a\r", "a\n"},
    };
    // At size 1 a CR is the last byte of its fill. Modes 2 and 3 then have to look at the next
    // fill, or the end of the file, to know whether an LF follows.
    for (auto &row : table)
        for (int size : {1, 2, 3, 4, 5, 4096})
            for (int ask : {1, 2, 3, 100})
                EXPECT_EQ(ReadThrough(row.mode, row.disk, size, ask), row.out)
                    << "mode " << row.mode << " size " << size << " ask " << ask;
}

TEST_F(FileIOBufferTest, ReadLineTable)
{
    // The result is 1 when a line end was found and taken off, -1 when text came without one, and
    // 0 when nothing is left.
    struct Line {
        const char *text;
        int result;
    };
    // In mode 3 ReadLine does not end a line at a lone CR, although Read turns one into LF:
    // "a\rb\n" is the single line "a\rb" here. In mode 1 both CR and LF end a line.
    struct {
        int mode;
        const char *disk;
        std::vector<Line> lines;
    } table[] = {
        {0, "a\nb", {{"a", 1}, {"b", -1}, {"", 0}}},
        {0, "a\r\n", {{"a\r", 1}, {"", 0}}},
        {1, "a\r\nb", {{"a", 1}, {"", 1}, {"b", -1}, {"", 0}}},
        {1, "a\rb\n", {{"a", 1}, {"b", 1}, {"", 0}}},
        {2, "a\rb\n", {{"a\rb", 1}, {"", 0}}},
        {3, "a\rb\n", {{"a\rb", 1}, {"", 0}}},
        {2, "a\r\n", {{"a", 1}, {"", 0}}},
        {3, "a\r\nb\r\n", {{"a", 1}, {"b", 1}, {"", 0}}},
        {2, "a\r", {{"a\r", -1}, {"", 0}}},
        {2, "\r\r\n", {{"\r", 1}, {"", 0}}},
        {2, "ab\r\r\nc", {{"ab\r", 1}, {"c", -1}, {"", 0}}},
        {0, "", {{"", 0}}},
        {0, "\n\n", {{"", 1}, {"", 1}, {"", 0}}},
    };
    for (auto &row : table) {
        // The buffer must be larger than the longest line, or the line would come in pieces with
        // result -1. For "ab\r\r\nc" the longest is 3, so sizes 4 to 8 are tried, and at size 4
        // the first fill ends between CR and LF.
        size_t longest = 0;
        for (auto &l : row.lines)
            longest = std::max(longest, strlen(l.text));
        // Buffers just above the longest line split every CR LF somewhere.
        for (int size = (int)longest + 1; size <= 8; size++) {
            Put(At("r"), row.disk);
            auto f = Make(row.mode, "r", size);
            Error e;
            f->Open(OpenRead, &e);
            for (auto &l : row.lines) {
                // Old content shows whether ReadLine clears the line, also when it returns 0.
                StrBuf line("stale");
                EXPECT_EQ(f->ReadLine(&line, &e), l.result)
                    << "mode " << row.mode << " size " << size << " line " << l.text;
                EXPECT_EQ(std::string(line.Text(), line.Length()), l.text)
                    << "mode " << row.mode << " size " << size;
                EXPECT_EQ(line.Text()[line.Length()], '\0');
            }
            EXPECT_FALSE(e.Test());
            f->Close(&e);
        }
    }
}

TEST_F(FileIOBufferTest, LongLineComesInPiecesOfTheBuffer)
{
    Put(At("long"), std::string(10000, 'x'));
    auto f = Make(0, "long");
    Error e;
    f->Open(OpenRead, &e);
    StrBuf line;
    // 10000 is 4096 + 4096 + 1808. The last piece returns -1 as well, since the file has no line
    // end, so a caller cannot tell a full buffer from an unfinished last line.
    for (int piece : {4096, 4096, 1808}) {
        EXPECT_EQ(f->ReadLine(&line, &e), -1);
        EXPECT_EQ(line.Length(), piece);
    }
    EXPECT_EQ(f->ReadLine(&line, &e), 0);
    EXPECT_EQ(line.Length(), 0);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileIOBufferTest, LongLineThenShortLine)
{
    Put(At("long"), std::string(5000, 'y') + "\nz\n");
    auto f = Make(2, "long");
    Error e;
    f->Open(OpenRead, &e);
    StrBuf line;
    std::string joined;
    int r;
    while ((r = f->ReadLine(&line, &e)) == -1)
        joined.append(line.Text(), line.Length());
    EXPECT_EQ(r, 1);
    // The piece that reaches the line end returns 1 and leaves the loop, but still carries the
    // remaining 904 characters.
    joined.append(line.Text(), line.Length());
    EXPECT_EQ(joined, std::string(5000, 'y'));
    EXPECT_EQ(f->ReadLine(&line, &e), 1);
    EXPECT_STREQ(line.Text(), "z");
}

// Every write(2) the buffer issues, recorded.
std::vector<std::string> *writes;
// A plain function has no place for state, so it records through the global pointer, which must be
// set before the function is installed. It still writes, so the disk can be checked too.
ssize_t RecordWrite(int fd, const void *buf, size_t len)
{
    writes->push_back(std::string((const char *)buf, len));
    return ::write(fd, buf, len);
}

TEST_F(FileIOBufferTest, CrLfAcrossAFullBuffer)
{
    std::vector<std::string> seen;
    writes = &seen;
    FileSysOs::calls.write = RecordWrite;
    // The text grows to six bytes: a, b, c, CR, LF, d. The buffer of 4 is full after CR, so the
    // pair is split over two writes and not held back to stay together.
    EXPECT_EQ(WriteThrough(2, {"abc\nd"}, 4), "abc\r\nd");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "abc\r");
    EXPECT_EQ(seen[1], "\nd");
}

int reads;
ssize_t CountRead(int fd, void *buf, size_t len)
{
    reads++;
    return ::read(fd, buf, len);
}

TEST_F(FileIOBufferTest, ReadOfNothingTouchesNothing)
{
    Put(At("r"), "abc");
    auto f = Make(0, "r");
    Error e;
    f->Open(OpenRead, &e);
    reads = 0;
    // Installed after Open, so that only the filling of the buffer is counted. A request for zero
    // bytes must return 0 without a system call and without being taken for the end of the file.
    FileSysOs::calls.read = CountRead;
    char c;
    EXPECT_EQ(f->Read(&c, 0, &e), 0);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(f->Read(&c, 1, &e), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(reads, 1);
}

TEST_F(FileIOBufferTest, TellCountsWhatTheCallerSees)
{
    auto w = Make(2, "t");
    Error e;
    w->Open(OpenWrite, &e);
    w->Write("ab\n", 3, &e);
    // The position counts translated bytes: three were passed in, but LF has become two.
    EXPECT_EQ(w->Tell(), 4); // a, b, CR, LF pending
    EXPECT_EQ(Get(At("t")), "");
    w->Close(&e);

    auto r = Make(0, "t");
    r->Open(OpenRead, &e);
    char c;
    EXPECT_EQ(r->Read(&c, 1, &e), 1);
    EXPECT_EQ(r->Tell(), 1); // three more are buffered but not delivered
    EXPECT_FALSE(e.Test());
}

TEST_F(FileIOBufferTest, SeekDropsBufferedBytes)
{
    Put(At("s"), "0123456789");
    auto f = Make(0, "s");
    Error e;
    f->Open(OpenRead, &e);
    char buf[4];
    EXPECT_EQ(f->Read(buf, 2, &e), 2);
    // The first Read has already buffered the whole file, so without dropping that buffer the next
    // one would go on with "2345". From 7 only three bytes are left, hence 3 for a request of 4.
    f->Seek(7, &e);
    EXPECT_EQ(f->Tell(), 7);
    EXPECT_EQ(f->Read(buf, 4, &e), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
}

TEST_F(FileIOBufferTest, SetBufferSizeOnAnOpenFileDoesNothing)
{
    auto f = Make(0, "b");
    Error e;
    f->Open(OpenWrite, &e);
    f->SetBufferSize(2);
    f->Write("abcde", 5, &e);
    EXPECT_EQ(Get(At("b")), ""); // still one 4096-byte buffer
    f->Close(&e);
    EXPECT_EQ(Get(At("b")), "abcde");

    // Closed, it takes effect.
    f->SetBufferSize(2);
    f->Open(OpenWrite, &e);
    f->Write("abcde", 5, &e);
    // With a size of 2, "ab" and "cd" have gone out and "e" waits for Close.
    EXPECT_EQ(Get(At("b")), "abcd");
    f->Close(&e);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileIOBufferTest, DeleteWithoutCloseDropsPendingBytes)
{
    auto f = Make(0, "d");
    Error e;
    f->Open(OpenWrite, &e);
    f->Write("pending", 7, &e);
    // The file made by Open stays, but its seven pending bytes are lost. Whoever wants them on
    // disk has to call Close.
    f.reset();
    EXPECT_TRUE(Exists(At("d")));
    EXPECT_EQ(Get(At("d")), "");
}

ssize_t FailWrite(int, const void *, size_t)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(FileIOBufferTest, FailedFlushEndsWriteAndDropsPending)
{
    // Nine bytes against a buffer of 4 force a flush inside Write, before Close.
    auto f = Make(2, "f", 4);
    Error e;
    f->Open(OpenWrite, &e);
    FileSysOs::calls.write = FailWrite;
    f->Write("abcdefgh\n", 9, &e);
    ASSERT_TRUE(e.Test());
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_EQ(std::string(msg.Text()), "write: " + At("f") + ": No space left on device");
    // The real call is back before Close, so bytes still pending would now reach the disk. The
    // empty file shows that the failed flush dropped them.
    FileSysOs::calls.write = FileSysOs::real.write;
    EXPECT_EQ(f->Tell(), 0);
    Error e2;
    f->Close(&e2);
    EXPECT_FALSE(e2.Test());
    EXPECT_EQ(Get(At("f")), "");
}

TEST_F(FileIOBufferTest, CloseReportsAFailedFlush)
{
    auto f = Make(0, "f");
    Error e;
    f->Open(OpenWrite, &e);
    // Four bytes fit into the default buffer, so nothing is written yet and the failure can only
    // come up in Close.
    f->Write("data", 4, &e);
    FileSysOs::calls.write = FailWrite;
    f->Close(&e);
    EXPECT_TRUE(e.Test());
}

ssize_t FailRead(int, void *, size_t)
{
    errno = EIO;
    return -1;
}

TEST_F(FileIOBufferTest, FailedFillIsNotEndOfFile)
{
    Put(At("r"), "line one\nline two\n");
    auto f = Make(0, "r");
    Error e;
    f->Open(OpenRead, &e);
    FileSysOs::calls.read = FailRead;
    char buf[8];
    EXPECT_EQ(f->Read(buf, sizeof(buf), &e), -1);
    ASSERT_TRUE(e.Test());
    StrBuf msg;
    e.Fmt(&msg);
    EXPECT_EQ(std::string(msg.Text()), "read: " + At("r") + ": Input/output error");

    Error e2;
    StrBuf line;
    // ReadLine returns 0 for a failure as it does at the end of the file, so a caller has to look
    // at the Error to tell them apart.
    EXPECT_EQ(f->ReadLine(&line, &e2), 0);
    EXPECT_TRUE(e2.Test());

    // ReadWhole stops with the failure set.
    Error e3;
    StrBuf all;
    f->ReadWhole(&all, &e3);
    EXPECT_TRUE(e3.Test());
    EXPECT_EQ(all.Length(), 0);
}

int interrupts;
ssize_t InterruptedRead(int fd, void *buf, size_t len)
{
    // Fails as often as the counter says, then reads at most three bytes a call.
    if (interrupts) {
        interrupts--;
        errno = EINTR;
        return -1;
    }
    return ::read(fd, buf, len > 3 ? 3 : len); // short reads as well
}

TEST_F(FileIOBufferTest, InterruptedAndShortReadsLoseNothing)
{
    Put(At("r"), "alpha\r\nbeta\r\ngamma");
    interrupts = 3;
    FileSysOs::calls.read = InterruptedRead;
    // The first two reads give "alp" and "ha\r", so the first CR LF is split between reads. The
    // counter at 0 afterwards shows that the interruptions really happened and were retried.
    EXPECT_EQ(ReadThrough(2, "alpha\r\nbeta\r\ngamma", 8, 5), "alpha\nbeta\ngamma");
    EXPECT_EQ(interrupts, 0);
}

} // namespace
