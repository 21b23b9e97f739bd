/*
 * Checks the file layer against a real file system: the factory that turns a type word into a
 * class, permissions and times, opening, reading and writing, whole-file helpers, temporary files,
 * directories, and confinement of paths to a root. Most tests make an object with Make, set perms,
 * modTime or isTemp on it, and then open, write and close, since Close is what applies the mode
 * and the time. System calls go through the table FileSysOs::calls, where a test puts its own
 * function to count, shorten or fail them. Errors gather in an Error whose formatted text is
 * compared exactly. Tests that change the process itself, by a signal or another user id, do so in
 * a forked child and check what is left on disk.
 */
#include "sys/files/filesys.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/sysmacros.h>
#include <thread>
#include <sys/wait.h>
#include <vector>

#include "support/debug.h"
#include "support/md5.h"
#include "sys/files/fileioappend.h"
#include "sys/files/fileiobuffer.h"
#include "sys/files/fileiosymlink.h"
#include "sys/files/fileiounicode.h"
#include "sys/signaler.h"
#include "tests/lib/fifowatch.h"
#include "tests/sys/files/filetest.h"

namespace {

std::string Msg(const Error &e)
{
    StrBuf s;
    e.Fmt(&s);
    return s.Text();
}

class FileSysTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        FileIOBinary probe; // reads the umask into global_umask
        ASSERT_GE(global_umask, 0);
    }

    // Null for a type word the factory refuses, so the path is set only on a real object.
    std::unique_ptr<FileSys> Make(int type, const std::string &name)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(type));
        if (f)
            f->SetPath(StrRef(At(name).c_str()));
        return f;
    }

    // One whole write cycle. Anything that Close applies, such as perms and modTime, must be set
    // on f before the call.
    void Write(FileSys *f, const std::string &data, Error *e)
    {
        f->Open(OpenWrite, e);
        f->Write(data.data(), (int)data.size(), e);
        f->Close(e);
    }
};

// --- the factory ---------------------------------------------------------------

TEST_F(FileSysTest, CreateByTypeWord)
{
    // None stands for a type word that must give no object at all.
    enum Kind { None, Text, Binary, Resource, Empty, Append, Unicode, Utf16, Symlink };
    // By these rows the low five bits pick the class: 0x162 leaves 2 and is binary, 0x11 is append
    // and not text, and 0x212 leaves 18, which gives nothing. The digit at 0x1000 gives the
    // line-end mode less one, so 0x3001 is mode 2; the append rows have mode 0 whatever it says.
    struct {
        int type;
        Kind kind;
        int lineEndMode;
    } table[] = {
        {0, None, 0},
        {4, None, 0},
        {5, None, 0},
        {8, None, 0},
        {9, None, 0},
        {10, None, 0},
        {15, None, 0},
        {16, None, 0},
        {18, None, 0},
        {31, None, 0},
        {0x203, None, 0},
        {0x212, None, 0},
        {1, Text, 0},
        {0x1001, Text, 0},
        {0x2001, Text, 1},
        {0x3001, Text, 2},
        {0x4001, Text, 3},
        {0x4121, Text, 3},
        {2, Binary, 0},
        {0x402, Binary, 0},
        {0x3002, Binary, 0},
        {0x162, Binary, 0},
        {7, Resource, 0},
        {11, Empty, 0},
        {17, Append, 0},
        {0x3011, Append, 0},
        {0x11, Append, 0},
        {12, Unicode, 0},
        {0x300c, Unicode, 2},
        {14, Utf16, 0},
        {0x200e, Utf16, 1},
        {6, Symlink, 0},
        {0x3106, Symlink, 0},
    };
    for (auto &row : table) {
        std::unique_ptr<FileSys> f(FileSys::Create(row.type));
        if (row.kind == None) {
            EXPECT_EQ(f, nullptr) << std::hex << row.type;
            continue;
        }
        ASSERT_NE(f, nullptr) << std::hex << row.type;
        // The whole word is kept, modifiers and line-end bits included, not just the part that
        // chose the class.
        EXPECT_EQ(f->type, row.type);
        // Null for the unbuffered classes, which the binary rows rely on.
        auto *buffered = dynamic_cast<FileIOBuffer *>(f.get());
        switch (row.kind) {
        case Text:
            ASSERT_NE(buffered, nullptr) << std::hex << row.type;
            // An append file is buffered too, so being buffered does not prove that this is a
            // plain text file.
            EXPECT_EQ(dynamic_cast<FileIOAppend *>(f.get()), nullptr);
            EXPECT_EQ(buffered->LineEndModeOf(), row.lineEndMode) << std::hex << row.type;
            break;
        case Binary:
            EXPECT_NE(dynamic_cast<FileIOBinary *>(f.get()), nullptr) << std::hex << row.type;
            EXPECT_EQ(buffered, nullptr) << std::hex << row.type;
            EXPECT_EQ(dynamic_cast<FileIOResource *>(f.get()), nullptr);
            break;
        case Resource:
            EXPECT_NE(dynamic_cast<FileIOResource *>(f.get()), nullptr);
            break;
        case Empty:
            EXPECT_NE(dynamic_cast<FileIOEmpty *>(f.get()), nullptr);
            break;
        case Append:
            ASSERT_NE(dynamic_cast<FileIOAppend *>(f.get()), nullptr) << std::hex << row.type;
            EXPECT_EQ(buffered->LineEndModeOf(), 0) << std::hex << row.type;
            break;
        case Unicode:
        case Utf16:
            ASSERT_NE(dynamic_cast<FileIOUnicode *>(f.get()), nullptr) << std::hex << row.type;
            // FileIOUTF16 passes the cast above as well, so the two kinds are told apart by this
            // second one.
            EXPECT_EQ(dynamic_cast<FileIOUTF16 *>(f.get()) != nullptr, row.kind == Utf16);
            EXPECT_EQ(buffered->LineEndModeOf(), row.lineEndMode) << std::hex << row.type;
            break;
        case Symlink:
            EXPECT_NE(dynamic_cast<FileIOSymlink *>(f.get()), nullptr) << std::hex << row.type;
            break;
        case None:
            break;
        }
    }
}

TEST_F(FileSysTest, Perm)
{
    // Only the exact lower-case word gives write permission; anything else, null included, falls
    // back to read-only.
    EXPECT_EQ(FileSys::Perm("rw"), PermReadWrite);
    for (const char *word : {"RW", "Rw", "r", "w", "", "rw ", "rwx"})
        EXPECT_EQ(FileSys::Perm(word), PermReadOnly) << word;
    EXPECT_EQ(FileSys::Perm(nullptr), PermReadOnly);
}

TEST_F(FileSysTest, BufferSizeIsTheTunable)
{
    EXPECT_EQ(FileSys::BufferSize(), 4096);
    // Takes effect at the next call, so the size is not remembered from the first one. It is unset
    // again because the tunable is shared by the whole process.
    q9tunable.Set("filesys.bufsize=8192");
    EXPECT_EQ(FileSys::BufferSize(), 8192);
    q9tunable.Unset("filesys.bufsize");
    EXPECT_EQ(FileSys::BufferSize(), 4096);
}

// --- permissions and status ----------------------------------------------------

TEST_F(FileSysTest, ModeAfterCloseFollowsPermsLessTheUmask)
{
    // Modes before the umask is taken off. With a umask of 022, PermReadWrite ends as 0644, or
    // 0755 with ModExec; PermReadOnly stays at 0444 or 0555.
    struct {
        int perm;
        int mode, execMode;
    } table[] = {
        {PermReadOnly, 0444, 0555},       {PermReadWrite, 0666, 0777}, {PermOwnerRead, 0400, 0511},
        {PermOwnerReadWrite, 0600, 0600}, {PermOwnerAll, 0666, 0777},
    };
    // One unbuffered and one buffered class, as each has to apply the mode when it closes.
    for (int base : {(int)TypeBinary, TypeText | LineEndWin}) {
        for (auto &row : table) {
            for (int exec : {0, (int)ModExec}) {
                auto f = Make(base | exec, "m");
                f->perms = row.perm;
                Error e;
                Write(f.get(), "x", &e);
                ASSERT_FALSE(e.Test()) << Msg(e);
                int want = (exec ? row.execMode : row.mode) & ~global_umask;
                EXPECT_EQ(Mode(At("m")), want)
                    << "type " << base << " perm " << row.perm << " exec " << exec;
                // Some rows leave a file its owner cannot write, which would stop the next row's
                // open for any user but root.
                unlink(At("m").c_str());
            }
        }
    }
}

TEST_F(FileSysTest, DefaultPermsLeaveAFileReadOnly)
{
    auto f = Make(TypeText, "ro");
    Error e;
    Write(f.get(), "text\n", &e);
    EXPECT_EQ(Mode(At("ro")), 0444 & ~global_umask);
    EXPECT_FALSE(f->Stat() & StatWritable);
}

TEST_F(FileSysTest, ChmodLeavesASymlinkTypeAlone)
{
    Put(At("t"), "x");
    chmod(At("t").c_str(), 0644);
    FileIOBinary f;
    f.SetPath(StrRef(At("t").c_str()));
    // Only the type says symlink here, the file is a plain one. chmod(2) follows links, so without
    // this rule the mode of a link's target would change.
    f.type = TypeSymlink;
    Error e;
    f.Chmod(PermReadOnly, &e);
    EXPECT_EQ(Mode(At("t")), 0644);
    f.type = TypeBinary;
    f.Chmod(PermReadOnly, &e);
    EXPECT_EQ(Mode(At("t")), 0444 & ~global_umask);
}

TEST_F(FileSysTest, ChmodReportsOnlyWhenAsked)
{
    FileIOBinary f;
    f.SetPath(StrRef(At("missing").c_str()));
    // A null Error asks for no report; the same failure is reported by the call below.
    f.Chmod(PermReadWrite, nullptr); // quiet attempt
    Error e;
    f.Chmod(PermReadWrite, &e);
    ASSERT_TRUE(e.Test());
    EXPECT_EQ(Msg(e), "chmod: " + At("missing") + ": No such file or directory");
}

TEST_F(FileSysTest, HasPermComparesExactly)
{
    // The mode must match exactly and the umask plays no part: 0640 is not PermOwnerReadWrite and
    // 0644 is not PermReadWrite. PermReadOnly and the values 5 and 7 have no match in these rows.
    struct {
        int mode, perm, has;
    } table[] = {
        {0600, PermOwnerReadWrite, 1},
        {0640, PermOwnerReadWrite, 0},
        {0666, PermReadWrite, 1},
        {0644, PermReadWrite, 0},
        {0400, PermOwnerRead, 1},
        {0700, PermOwnerAll, 1},
        {0444, PermReadOnly, 0},
        {0600, 5, 0},
        {0600, 7, 0},
    };
    Put(At("p"), "x");
    FileIOBinary f;
    f.SetPath(StrRef(At("p").c_str()));
    for (auto &row : table) {
        chmod(At("p").c_str(), row.mode);
        EXPECT_EQ(f.HasPerm((FilePerm)row.perm), row.has)
            << std::oct << row.mode << " " << row.perm;
    }
    f.SetPath(StrRef(At("none").c_str()));
    EXPECT_EQ(f.HasPerm(PermReadWrite), 0);
}

TEST_F(FileSysTest, StatBits)
{
    Put(At("empty"), "");
    Put(At("full"), "abc");
    chmod(At("full").c_str(), 0644);
    Put(At("exe"), "#!/bin/sh\n");
    chmod(At("exe").c_str(), 0500);
    chmod(At("empty").c_str(), 0644);
    symlink("empty", At("link").c_str());
    symlink("nowhere", At("dangling").c_str());
    mkdir(At("dir").c_str(), 0755);
    mkfifo(At("fifo").c_str(), 0644);

    // A link shows the bits of its target plus StatSymlink. A dangling one has StatSymlink alone,
    // so a caller that tests only StatExists takes it for missing. A pipe counts as empty, since
    // its size is 0.
    struct {
        const char *name;
        int bits;
    } table[] = {
        {"missing", 0},
        {"dangling", StatSymlink},
        {"empty", StatExists | StatWritable | StatEmpty},
        {"link", StatExists | StatWritable | StatEmpty | StatSymlink},
        {"full", StatExists | StatWritable},
        {"exe", StatExists | StatExecutable},
        {"fifo", StatExists | StatWritable | StatSpecial | StatEmpty},
    };
    FileIOBinary f;
    for (auto &row : table) {
        f.SetPath(StrRef(At(row.name).c_str()));
        EXPECT_EQ(f.Stat(), row.bits) << row.name;
    }
    f.SetPath(StrRef(At("dir").c_str()));
    int d = f.Stat();
    // Only the bits in 0x15 are required and StatSymlink is excluded; the other bits of a
    // directory are left open.
    EXPECT_EQ(d & 0x15, 0x15);
    EXPECT_EQ(d & StatSymlink, 0);
}

TEST_F(FileSysTest, FileExists)
{
    Put(At("f"), "x");
    mkdir(At("d").c_str(), 0755);
    symlink("nowhere", At("dangling").c_str());
    symlink("f", At("good").c_str());
    EXPECT_EQ(FileSys::FileExists(nullptr), 0);
    EXPECT_EQ(FileSys::FileExists(At("f").c_str()), 1);
    EXPECT_EQ(FileSys::FileExists(At("d").c_str()), 1);
    EXPECT_EQ(FileSys::FileExists(At("good").c_str()), 1);
    // The link is there but its target is not: the answer is about what the path leads to.
    EXPECT_EQ(FileSys::FileExists(At("dangling").c_str()), 0);
    EXPECT_EQ(FileSys::FileExists(At("missing").c_str()), 0);
}

TEST_F(FileSysTest, ModTimeIsAppliedOnClose)
{
    auto f = Make(TypeBinary, "t");
    // A moment in 2001, so the file written below without a time must come out later.
    f->modTime = 1000000000;
    Error e;
    Write(f.get(), "x", &e);
    ASSERT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(f->ModTime(), 1000000000);

    // Without a time, the time stays what the write made it.
    auto g = Make(TypeBinary, "u");
    Write(g.get(), "x", &e);
    EXPECT_GT(g->ModTime(), 1000000000);
    EXPECT_EQ(Mode(At("u")), 0444 & ~global_umask);

    f->SetPath(StrRef(At("missing").c_str()));
    EXPECT_EQ(f->ModTime(), 0);
    // SetModTime is not reached through FileSys but through FileIO, hence the cast.
    auto *io = dynamic_cast<FileIO *>(f.get());
    io->SetModTime(5, &e);
    EXPECT_EQ(Msg(e), "utime: " + At("missing") + ": No such file or directory");
}

TEST_F(FileSysTest, GetOwnerAndSize)
{
    Put(At("f"), "12345");
    symlink("f", At("l").c_str());
    FileIOBinary f;
    f.SetPath(StrRef(At("l").c_str()));
    EXPECT_EQ(f.GetOwner(), (int)geteuid());
    // The five bytes of the target, not the length of the link's own text.
    EXPECT_EQ(f.GetSize(), 5);
    f.SetPath(StrRef(At("missing").c_str()));
    EXPECT_EQ(f.GetSize(), -1);
    // A missing file gives 0, which is also root's id, so the owner alone does not tell whether
    // the file exists.
    EXPECT_EQ(f.GetOwner(), 0);
}

// --- opening, reading and writing ------------------------------------------------

TEST_F(FileSysTest, ExclusiveCreateLeavesAnExistingFileAlone)
{
    Put(At("x"), "somebody else's");
    {
        auto f = Make(TypeBinary | ModExclusive, "x");
        // The name is taken, so the failed Open must clear isTemp. Otherwise the destructor, which
        // runs at the end of this block, would remove somebody else's file.
        f->isTemp = 1;
        Error e;
        f->Open(OpenWrite, &e);
        ASSERT_TRUE(e.Test());
        EXPECT_EQ(Msg(e), "open for write: " + At("x") + ": File exists");
        EXPECT_EQ(f->isTemp, 0);
    }
    EXPECT_EQ(Get(At("x")), "somebody else's");

    // A new name is created.
    auto g = Make(TypeBinary | ModExclusive, "y");
    Error e;
    Write(g.get(), "mine", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Get(At("y")), "mine");
}

TEST_F(FileSysTest, WriteDoesNotFollowASymlink)
{
    Put(At("target"), "keep");
    symlink("target", At("link").c_str());
    auto f = Make(TypeBinary, "link");
    Error e;
    // A link as the last component is refused for write, so the target is neither emptied nor
    // overwritten.
    f->Open(OpenWrite, &e);
    ASSERT_TRUE(e.Test());
    EXPECT_EQ(Msg(e), "open for write: " + At("link") + ": Too many levels of symbolic links");
    EXPECT_EQ(Get(At("target")), "keep");

    // Reading through the link is fine.
    auto r = Make(TypeBinary, "link");
    StrBuf content;
    Error e2;
    r->ReadFile(&content, &e2);
    EXPECT_FALSE(e2.Test());
    EXPECT_STREQ(content.Text(), "keep");
}

TEST_F(FileSysTest, OpenFailures)
{
    auto f = Make(TypeBinary, "missing");
    Error e;
    f->Open(OpenRead, &e);
    EXPECT_EQ(Msg(e), "open for read: " + At("missing") + ": No such file or directory");
    Error e2;
    // The same object is used again with another path: a failed open leaves nothing that has to be
    // closed first.
    f->SetPath(StrRef(At("no/such/dir/file").c_str()));
    f->Open(OpenWrite, &e2);
    EXPECT_EQ(Msg(e2), "open for write: " + At("no/such/dir/file") + ": No such file or directory");
}

// --- pipes, devices and sockets ---------------------------------------------------

namespace {

// A listening socket bound at path; -1 when none could be made.
int BindSocket(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path exactly as long as the array is
    // already too long.
    if (fd < 0 || path.size() >= sizeof(addr.sun_path))
        return -1;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The bind is what creates the node at path, and that is all the tests need: nobody connects.
    // The caller closes the descriptor.
    if (bind(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A null device of the test's own at path (the major and minor numbers of
// the machine's, a node of its own): false when it cannot be made (not
// root) or not opened (a file system mounted without devices).
bool MakeNullDevice(const std::string &path)
{
    struct stat null = {};
    if (stat("/dev/null", &null) < 0 || !S_ISCHR(null.st_mode))
        return false;
    if (mknod(path.c_str(), S_IFCHR | 0666, null.st_rdev) < 0)
        return false;
    // mknod takes the umask off the mode, so it is set again in full.
    chmod(path.c_str(), 0666);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        unlink(path.c_str());
        return false;
    }
    close(fd);
    return true;
}

// The other end of a named pipe that the code under test writes: a thread
// that opens it for read and keeps what it reads until the writer closes.
class PipeReader {
  public:
    PipeReader(const std::string &fifo, bool wanted) : path(fifo)
    {
        // The thread starts in the body, when text, the last member, has been constructed. Without
        // wanted there is no thread, and Text() is empty.
        if (wanted)
            reader = std::thread([this] {
                // Waits here until a writer opens the pipe. The loop below ends when read returns
                // 0, that is when the last writer has closed.
                int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                char buf[256];
                ssize_t n;
                while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
                    text.append(buf, (size_t)n);
                if (fd >= 0)
                    close(fd);
            });
    }
    // Destroying a thread that is still joinable ends the program, so it is joined even when a
    // test never asks for the text.
    ~PipeReader() { Join(); }
    const std::string &Text()
    {
        // text belongs to the thread until it is joined, so no lock is needed to return it
        // afterwards.
        Join();
        return text;
    }

  private:
    // A reader still waiting for a writer is let go by an open of our own.
    void Join()
    {
        if (!reader.joinable())
            return;
        // Non-blocking, so that it fails instead of waiting when nobody reads any more. When the
        // thread is still waiting in open, this lets it go on, and the close gives it the end of
        // the pipe.
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
        reader.join();
    }
    std::string path;
    std::thread reader;
    std::string text;
};

} // namespace

TEST_F(FileSysTest, PipesDevicesAndSocketsAreRefusedUnopened)
{
    FifoWatch pipe(At("pipe"));
    ASSERT_TRUE(pipe.Made());
    // The device is reached through a link. Even for write the message below is the one for
    // special files, not the one a link gets.
    ASSERT_EQ(symlink(At("no-such-device").c_str(), At("device").c_str()), 0);
    bool device = MakeNullDevice(At("no-such-device"));
    int sock = BindSocket(At("socket"));
    ASSERT_GE(sock, 0);

    struct Case {
        const char *name;
        FileOpenMode mode;
    } cases[] = {
        {"pipe", OpenRead}, {"pipe", OpenWrite},     {"device", OpenRead},
        {"device", OpenWrite}, {"socket", OpenRead}, {"socket", OpenWrite},
    };
    // These types cover several classes, as each must refuse before it sets up buffers, converters
    // or decompression.
    for (int type : {(int)TypeBinary, (int)TypeText, (int)TypeUnicode, (int)TypeGunzip,
                     (int)TypeResource}) {
        for (auto &tc : cases) {
            if (!device && !strcmp(tc.name, "device"))
                continue;
            SCOPED_TRACE(std::string(tc.name) + " type " + std::to_string(type) +
                         (tc.mode == OpenRead ? " read" : " write"));
            auto f = Make(type, tc.name);
            Error e;
            f->Open(tc.mode, &e);
            EXPECT_EQ(Msg(e), At(tc.name) +
                                  " - not a regular file (a pipe, socket or device); it is not opened.");
            // Close is called after the refused open too, with an Error of its own that is not
            // checked, so it cannot disturb the message checked above.
            Error closing;
            f->Close(&closing);
        }
    }
    // The whole-file helpers open the same way.
    auto f = Make(TypeBinary, "pipe");
    StrBuf digest, content;
    Error e1, e2;
    f->Digest(&digest, &e1);
    EXPECT_TRUE(e1.Test());
    f->ReadFile(&content, &e2);
    EXPECT_TRUE(e2.Test());
    // The refusal must come from the file's status. Even an open that is closed at once would show
    // here, and it could wake a process waiting at the other end.
    EXPECT_EQ(pipe.Opened(), 0) << "the pipe was opened";
    close(sock);
}

// A path the operator chose (a log's) may name a device or a pipe, or a
// link to one: it is written, and keeps its mode and times; only a
// regular file takes the permissions and the time of the write. The
// device is a null device of the test's own, never the machine's.
TEST_F(FileSysTest, OperatorPathsToDevicesAndPipesAreWrittenAndLeftAsTheyWere)
{
    bool device = MakeNullDevice(At("null"));
    ASSERT_EQ(mkfifo(At("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink(At("null").c_str(), At("link-to-null").c_str()), 0);
    struct Case {
        const char *name;
        // The plain file does not exist before the first type writes it. It is the
        // counter-example: the same settings must change its mode.
        bool special;
    } cases[] = {{"null", true}, {"link-to-null", true}, {"pipe", true}, {"plain", false}};
    for (int type : {(int)TypeBinary, (int)TypeText, (int)TypeAppend}) {
        for (const Case &c : cases) {
            // Matches both the device and the link to it.
            if (!device && strstr(c.name, "null"))
                continue;
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
            struct stat before = {};
            bool existed = stat(At(c.name).c_str(), &before) == 0;
            // Must be there before the write: opening a pipe for write waits for a reader. For the
            // other rows no thread is started.
            PipeReader reader(At("pipe"), !strcmp(c.name, "pipe"));
            auto f = Make(type, c.name);
            // Without this flag a link or a special file is refused for write, as the tests above
            // show.
            f->followLinks = 1;
            f->perms = PermReadOnly;
            // One year after the epoch, a time no file made by this test has by itself.
            f->modTime = 86400 * 365;
            Error e;
            Write(f.get(), "dropped\n", &e);
            EXPECT_FALSE(e.Test()) << Msg(e);
            struct stat after = {};
            ASSERT_EQ(stat(At(c.name).c_str(), &after), 0);
            if (c.special) {
                ASSERT_TRUE(existed);
                EXPECT_EQ(after.st_mode, before.st_mode);
                // The time asked for is never applied; a device keeps its
                // time, while a pipe takes the time of each write from the
                // kernel (a second later when the clock turned over since
                // the row before).
                EXPECT_NE(after.st_mtime, (time_t)f->modTime);
                if (strcmp(c.name, "pipe") != 0)
                    EXPECT_EQ(after.st_mtime, before.st_mtime);
            } else {
                EXPECT_EQ(after.st_mode & 0222, 0u) << "the file was not made read-only";
                // Writable again, because the next type writes the same file.
                chmod(At(c.name).c_str(), 0644);
            }
            // Waits for the reader to end, so all that was written has arrived.
            if (!strcmp(c.name, "pipe"))
                EXPECT_EQ(reader.Text(), "dropped\n");
        }
    }
    // The skip comes last, so the pipe and the plain file are tested even where no device can be
    // made.
    if (!device)
        GTEST_SKIP() << "the device rows need root (mknod)";
}

namespace {

std::string swapPath;
int blockingOpens = 0;

// Puts a pipe in the place of the file between its check and its open; an
// open that could wait for a writer is not made.
int SwapInAPipe(const char *path, int flags, mode_t mode)
{
    if (swapPath == path) {
        unlink(path);
        mkfifo(path, 0644);
        // Reading a pipe without a writer would hang the test, so such an open is counted and
        // fails instead of being made.
        if (!(flags & O_NONBLOCK)) {
            ++blockingOpens;
            errno = EAGAIN;
            return -1;
        }
    }
    return FileSysOs::real.open(path, flags, mode);
}

} // namespace

TEST_F(FileSysTest, APipeSwappedInBeforeTheOpenIsRefused)
{
    swapPath = At("file");
    Put(swapPath, "content");
    FileSysOs::calls.open = SwapInAPipe;
    auto f = Make(TypeBinary, "file");
    Error e;
    f->Open(OpenRead, &e);
    FileSysOs::calls.open = FileSysOs::real.open;
    // The open used O_NONBLOCK. It got a pipe although the check before it saw a regular file, so
    // the type has to be checked again on the open descriptor.
    EXPECT_EQ(blockingOpens, 0);
    EXPECT_EQ(Msg(e),
              At("file") + " - not a regular file (a pipe, socket or device); it is not opened.");

    // A regular file opened the same way reads and blocks as before.
    unlink(swapPath.c_str());
    Put(swapPath, "content");
    swapPath.clear();
    Error e2;
    f->Open(OpenRead, &e2);
    ASSERT_FALSE(e2.Test()) << Msg(e2);
    // The flag needed to get past a pipe must be taken off again once the file proves to be
    // regular.
    EXPECT_EQ(fcntl(f->GetFd(), F_GETFL) & O_NONBLOCK, 0);
    char buf[16];
    EXPECT_EQ(f->Read(buf, sizeof(buf), &e2), 7);
    f->Close(&e2);
}

int syncs, closes;
int CountSync(int fd)
{
    syncs++;
    // Checked inside the replaced call, because afterwards the counts alone would not show the
    // order.
    EXPECT_EQ(closes, 0); // before the close
    return ::fsync(fd);
}
int CountClose(int fd)
{
    closes++;
    return ::close(fd);
}

TEST_F(FileSysTest, SyncForcesTheDataBeforeClose)
{
    for (int sync : {0, (int)ModSync}) {
        syncs = closes = 0;
        FileSysOs::calls.fsync = CountSync;
        FileSysOs::calls.close = CountClose;
        auto f = Make(TypeBinary | sync, "s");
        f->perms = PermReadWrite;
        Error e;
        Write(f.get(), "data", &e);
        EXPECT_FALSE(e.Test());
        // Exactly one sync with ModSync and none without it, as a sync makes each close wait for
        // the disk.
        EXPECT_EQ(syncs, sync ? 1 : 0);
        EXPECT_EQ(closes, 1);
    }
}

int FailSync(int)
{
    errno = EIO;
    return -1;
}

TEST_F(FileSysTest, FailedSyncStillCloses)
{
    closes = 0;
    FileSysOs::calls.fsync = FailSync;
    FileSysOs::calls.close = CountClose;
    auto f = Make(TypeBinary | ModSync, "s");
    Error e;
    Write(f.get(), "data", &e);
    EXPECT_EQ(Msg(e), "fsync: " + At("s") + ": Input/output error");
    // The failed sync must not leak the descriptor, and its error is the one reported even though
    // the close after it succeeds.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(f->GetFd(), -1);
}

// Closes for real before it reports a failure, so the test itself leaks no descriptor.
int FailClose(int fd)
{
    ::close(fd);
    errno = EIO;
    return -1;
}

TEST_F(FileSysTest, FailedCloseIsReported)
{
    FileSysOs::calls.close = FailClose;
    auto f = Make(TypeBinary, "c");
    Error e;
    Write(f.get(), "data", &e);
    EXPECT_EQ(Msg(e), "close: " + At("c") + ": Input/output error");
}

// At most `maxWrite` bytes per write(2).
size_t maxWrite;
ssize_t ShortWrite(int fd, const void *buf, size_t len)
{
    return ::write(fd, buf, len < maxWrite ? len : maxWrite);
}

TEST_F(FileSysTest, ShortWritesLoseNothing)
{
    std::string data;
    for (int i = 0; i < 5000; i++)
        data += (char)('a' + i % 26);
    // 4095 is one byte less than the default buffer, so a full buffer of 4096 needs a second write
    // for its last byte. In sizes of 1 and 7 each call makes many rounds.
    for (size_t chunk : {1, 7, 4095}) {
        maxWrite = chunk;
        FileSysOs::calls.write = ShortWrite;
        for (int type : {(int)TypeBinary, (int)TypeText}) {
            auto f = Make(type, "w");
            MD5 md5;
            f->checksum = &md5;
            f->perms = PermReadWrite;
            Error e;
            f->Open(OpenWrite, &e);
            f->Write(data.data(), (int)data.size(), &e);
            // Asked before Close, when a buffered file may still hold some of the bytes; Tell
            // counts them all the same.
            EXPECT_EQ(f->Tell(), (int64_t)data.size());
            f->Close(&e);
            EXPECT_FALSE(e.Test());
            EXPECT_EQ(Get(At("w")), data) << "chunk " << chunk << " type " << type;
            if (type == TypeBinary) {
                StrBuf got, want;
                // The checksum must see each byte once, however the write was cut up. It is
                // compared for the binary type only.
                md5.Final(&got);
                MD5 whole;
                whole.Update(data.data(), (int)data.size());
                whole.Final(&want);
                EXPECT_STREQ(got.Text(), want.Text());
            }
        }
    }
}

// Writes a few bytes, then fails.
int writesBeforeFailure;
ssize_t FailingWrite(int fd, const void *buf, size_t len)
{
    // With a count of 2 the first two calls take three bytes each, six in all, and the third one
    // fails.
    if (writesBeforeFailure-- > 0)
        return ::write(fd, buf, len < 3 ? len : 3);
    errno = ENOSPC;
    return -1;
}

TEST_F(FileSysTest, WriteFailureAfterAShortWriteIsReported)
{
    writesBeforeFailure = 2;
    FileSysOs::calls.write = FailingWrite;
    auto f = Make(TypeBinary, "w");
    MD5 md5;
    f->checksum = &md5;
    Error e;
    f->Open(OpenWrite, &e);
    f->Write("0123456789", 10, &e);
    EXPECT_EQ(Msg(e), "write: " + At("w") + ": No space left on device");
    // Position and checksum advance with the bytes that were accepted, not with the ten asked for,
    // so both describe what is really in the file.
    EXPECT_EQ(f->Tell(), 6); // only what reached the file
    StrBuf got, want;
    md5.Final(&got);
    MD5 six;
    six.Update("012345", 6);
    six.Final(&want);
    EXPECT_STREQ(got.Text(), want.Text());
    Error e2;
    f->Close(&e2);
    EXPECT_EQ(Get(At("w")), "012345");
}

// Neither progress nor an error. A loop that looks only for -1 would try the same bytes forever.
ssize_t ZeroWrite(int, const void *, size_t) { return 0; }

TEST_F(FileSysTest, AWriteThatMakesNoProgressFails)
{
    FileSysOs::calls.write = ZeroWrite;
    auto f = Make(TypeBinary, "w");
    Error e;
    f->Open(OpenWrite, &e);
    f->Write("abc", 3, &e);
    EXPECT_TRUE(e.Test());
}

ssize_t FailRead(int, void *, size_t)
{
    errno = EIO;
    return -1;
}

TEST_F(FileSysTest, ReadFailureIsNotEndOfFile)
{
    Put(At("r"), "content");
    auto f = Make(TypeBinary, "r");
    Error e;
    f->Open(OpenRead, &e);
    // Replaced after Open, so that the failure belongs to Read and not to anything Open does.
    FileSysOs::calls.read = FailRead;
    char buf[4];
    // -1 and not 0, which would look like the end of the file and pass a damaged read off as a
    // short one.
    EXPECT_EQ(f->Read(buf, 4, &e), -1);
    EXPECT_EQ(Msg(e), "read: " + At("r") + ": Input/output error");
    FileSysOs::calls.read = FileSysOs::real.read;
    f->Close(&e);

    // The whole-file helpers pass the failure on.
    FileSysOs::calls.read = FailRead;
    StrBuf out;
    Error e2;
    f->ReadFile(&out, &e2);
    EXPECT_TRUE(e2.Test());
    EXPECT_EQ(f->GetFd(), -1); // closed all the same

    auto copy = Make(TypeBinary, "copy");
    Error e3;
    f->Copy(copy.get(), PermReadWrite, &e3);
    EXPECT_TRUE(e3.Test());

    Error e4;
    StrBuf digest;
    f->Digest(&digest, &e4);
    EXPECT_TRUE(e4.Test());

    Put(At("other"), "content");
    auto other = Make(TypeBinary, "other");
    Error e5;
    // 0 also means equal, so a caller has to look at the Error before it believes the result.
    EXPECT_EQ(f->Compare(other.get(), &e5), 0);
    EXPECT_TRUE(e5.Test());
}

TEST_F(FileSysTest, UnbufferedReadLine)
{
    Put(At("l"), "a\nb");
    auto f = Make(TypeBinary, "l");
    Error e;
    f->Open(OpenRead, &e);
    StrBuf line;
    // 1 is a line whose LF was read and dropped, -1 is text without an LF behind it, and 0 is the
    // end with the buffer emptied. Only 0 stops a loop over the lines.
    EXPECT_EQ(f->ReadLine(&line, &e), 1);
    EXPECT_STREQ(line.Text(), "a");
    EXPECT_EQ(f->ReadLine(&line, &e), -1);
    EXPECT_STREQ(line.Text(), "b");
    EXPECT_EQ(f->ReadLine(&line, &e), 0);
    EXPECT_STREQ(line.Text(), "");
    EXPECT_FALSE(e.Test());
}

TEST_F(FileSysTest, UnbufferedReadLineStopsAtTheLimit)
{
    Put(At("l"), std::string(5000, 'z') + "\n");
    auto f = Make(TypeBinary, "l");
    Error e;
    f->Open(OpenRead, &e);
    StrBuf line;
    // One call gives at most 4096 bytes, and -1 says that the line is not finished. The next call
    // delivers the other 904 with its LF.
    EXPECT_EQ(f->ReadLine(&line, &e), -1);
    EXPECT_EQ(line.Length(), 4096);
    EXPECT_EQ(f->ReadLine(&line, &e), 1);
    EXPECT_EQ(line.Length(), 5000 - 4096);
}

TEST_F(FileSysTest, ReadWholeAndReadFile)
{
    Put(At("e"), "");
    auto f = Make(TypeBinary, "e");
    Error e;
    f->Open(OpenRead, &e);
    // Old content must be replaced, even by nothing: the empty file leaves length 0.
    StrBuf out("stale");
    f->ReadWhole(&out, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(out.Length(), 0);
    EXPECT_STREQ(out.Text(), "");
    f->Close(&e);

    // 12305 bytes: three full buffers and a rest of 17. The NUL at 5000 shows that lengths are
    // used and not string functions.
    std::string big(3 * 4096 + 17, 'q');
    big[5000] = '\0';
    Put(At("big"), big);
    auto g = Make(TypeBinary, "big");
    g->ReadFile(&out, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(std::string(out.Text(), out.Length()), big);
    EXPECT_EQ(out.Text()[out.Length()], '\0');
    EXPECT_EQ(g->GetFd(), -1);
}

TEST_F(FileSysTest, WriteFileAndTruncate)
{
    auto f = Make(TypeText | LineEndWin, "w");
    f->perms = PermReadWrite;
    StrRef data("one\ntwo\n");
    Error e;
    f->WriteFile(&data, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Get(At("w")), "one\r\ntwo\r\n");
    // Empties the file but keeps it, in contrast to removing it.
    f->Truncate(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Get(At("w")), "");
    EXPECT_TRUE(Exists(At("w")));

    // Through a link, nothing is emptied.
    Put(At("target"), "keep");
    symlink("target", At("link").c_str());
    auto l = Make(TypeBinary, "link");
    l->Truncate(&e);
    EXPECT_EQ(Msg(e), "truncate: " + At("link") + ": Too many levels of symbolic links");
    EXPECT_EQ(Get(At("target")), "keep");
    // The error expected above must not reach the check below.
    e.Clear();

    // A missing file is left missing and nothing is reported.
    auto g = Make(TypeBinary, "missing");
    g->Truncate(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(At("missing")));
}

TEST_F(FileSysTest, StandardStreams)
{
    // Point standard output and input at files for the test.
    fflush(stdout);
    // The real streams are kept aside: the library's own output goes to descriptor 1 too.
    int savedOut = dup(1), savedIn = dup(0);
    int out = open(At("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Put(At("stdin"), "from stdin");
    int in = open(At("stdin").c_str(), O_RDONLY);
    dup2(out, 1);
    dup2(in, 0);
    close(out);
    close(in);

    std::unique_ptr<FileSys> w(FileSys::Create(TypeBinary));
    w->SetPath(StrRef("-"));
    w->perms = PermReadWrite;
    Error e;
    w->Open(OpenWrite, &e);
    // The name "-" stands for the process's own stream, used directly and not as a duplicate, so
    // Close must leave it open.
    EXPECT_EQ(w->GetFd(), 1);
    w->Write("to stdout", 9, &e);
    w->Close(&e);
    // Noted now and checked after the streams are back, so that a failure message goes to the real
    // output and not into the test's file.
    bool stillOpen = fcntl(1, F_GETFD) != -1;

    std::unique_ptr<FileSys> r(FileSys::Create(TypeBinary));
    r->SetPath(StrRef("-"));
    StrBuf got;
    r->ReadFile(&got, &e);
    bool inOpen = fcntl(0, F_GETFD) != -1;

    dup2(savedOut, 1);
    dup2(savedIn, 0);
    close(savedOut);
    close(savedIn);

    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(inOpen);
    EXPECT_EQ(Get(At("stdout")), "to stdout");
    EXPECT_EQ(Mode(At("stdout")), 0600); // no mode applied
    EXPECT_STREQ(got.Text(), "from stdin");
}

// --- whole-file helpers ----------------------------------------------------------

TEST_F(FileSysTest, Compare)
{
    std::string big(10000, 'a');
    std::string changed = big;
    changed[9000] = 'b';
    // differ is 1 for any difference. The changed byte at 9000 lies in the third buffer of 4096,
    // and the last row differs only in length after 10000 equal bytes.
    struct {
        std::string a, b;
        int differ;
    } table[] = {
        {"", "", 0},  {"abc", "abc", 0}, {"abc", "abd", 1}, {"abc", "ab", 1},
        {"", "x", 1}, {big, big, 0},     {big, changed, 1}, {big, big + "x", 1},
    };
    for (auto &row : table) {
        Put(At("a"), row.a);
        Put(At("b"), row.b);
        auto a = Make(TypeBinary, "a");
        auto b = Make(TypeBinary, "b");
        Error e;
        EXPECT_EQ(a->Compare(b.get(), &e), row.differ) << row.a.size() << " " << row.b.size();
        EXPECT_FALSE(e.Test());
        EXPECT_EQ(a->GetFd(), -1);
        EXPECT_EQ(b->GetFd(), -1);
    }

    auto a = Make(TypeBinary, "a");
    auto missing = Make(TypeBinary, "missing");
    Error e;
    EXPECT_EQ(a->Compare(missing.get(), &e), 0);
    EXPECT_EQ(Msg(e), "open for read: " + At("missing") + ": No such file or directory");
    // The first file was already open when the second one failed, so it must be closed on the way
    // out.
    EXPECT_EQ(a->GetFd(), -1);
    Error e2;
    EXPECT_EQ(missing->Compare(a.get(), &e2), 0);
    EXPECT_TRUE(e2.Test());
}

TEST_F(FileSysTest, CompareSeesTranslatedContent)
{
    Put(At("win"), "a\r\nb\r\n");
    Put(At("unix"), "a\nb\n");
    auto win = Make(TypeText | LineEndWin, "win");
    auto unixFile = Make(TypeText, "unix");
    Error e;
    // Both files are compared as read through their types, so CR LF and LF are equal here. The raw
    // view of the same file below still has its CRs and differs.
    EXPECT_EQ(win->Compare(unixFile.get(), &e), 0);
    auto raw = Make(TypeBinary, "win");
    EXPECT_EQ(raw->Compare(unixFile.get(), &e), 1);
}

TEST_F(FileSysTest, Digest)
{
    Put(At("win"), "a\r\nb");
    auto win = Make(TypeText | LineEndWin, "win");
    StrBuf digest;
    Error e;
    win->Digest(&digest, &e);
    EXPECT_FALSE(e.Test());
    MD5 lf;
    // Three bytes and not the file's four: the digest covers the translated text, so it is the
    // same for either line end.
    lf.Update("a\nb", 3);
    StrBuf want;
    lf.Final(&want);
    EXPECT_STREQ(digest.Text(), want.Text());
    EXPECT_EQ(digest.Length(), 32);

    auto bin = Make(TypeBinary, "win");
    bin->Digest(&digest, &e);
    EXPECT_STRNE(digest.Text(), want.Text());

    auto missing = Make(TypeBinary, "missing");
    missing->Digest(&digest, &e);
    EXPECT_TRUE(e.Test());
    // The digest is filled in even when the file could not be opened. It looks like any other, so
    // only the Error shows that nothing was read.
    EXPECT_STREQ(digest.Text(), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(FileSysTest, CopyAppliesThePermission)
{
    Put(At("src"), "copy me\n");
    auto src = Make(TypeBinary, "src");
    auto dst = Make(TypeText | LineEndWin, "dst");
    Error e;
    // Each side goes through its own type: read as bytes, written as text with CR LF. The mode
    // comes from the argument.
    src->Copy(dst.get(), PermReadWrite, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Get(At("dst")), "copy me\r\n");
    EXPECT_EQ(Mode(At("dst")), 0666 & ~global_umask);

    auto bad = Make(TypeBinary, "no/dir/dst");
    Error e2;
    src->Copy(bad.get(), PermReadWrite, &e2);
    EXPECT_TRUE(e2.Test());
    // When the target cannot be opened, the source must not stay open.
    EXPECT_EQ(src->GetFd(), -1);
}

TEST_F(FileSysTest, ChmodCopy)
{
    Put(At("f"), "x");
    auto f = Make(TypeBinary, "f");
    Error e;
    f->ChmodCopy(PermReadWrite, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Mode(At("f")), 0666 & ~global_umask);
}

// A file that belongs to somebody else cannot be chmod'ed: it is replaced
// by an own copy with the mode. Needs root to make such a file.
TEST_F(FileSysTest, ChmodCopyReplacesAForeignFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    // The other user needs to create and rename entries in this directory in order to replace the
    // file.
    chmod(dir.c_str(), 0777);
    Put(At("foreign"), "theirs");
    // Readable for everybody, since the replacement is made by reading the old content.
    chmod(At("foreign").c_str(), 0644);
    pid_t pid = fork();
    if (pid == 0) {
        // Only the child gives up root, so the parent keeps its rights for the checks and for
        // tidying up. 10 and 11 tell a failed switch from a failed copy.
        if (seteuid(65534) != 0)
            _exit(10);
        std::unique_ptr<FileSys> f(FileSys::Create(TypeBinary));
        f->SetPath(StrRef(At("foreign").c_str()));
        Error e;
        f->ChmodCopy(PermReadWrite, &e);
        _exit(e.Test() ? 11 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    ASSERT_EQ(stat(At("foreign").c_str(), &st), 0);
    // The new owner proves that the file was replaced and not changed in place.
    EXPECT_EQ((int)st.st_uid, 65534);
    EXPECT_EQ((int)(st.st_mode & 0777), 0666 & ~global_umask);
    EXPECT_EQ(Get(At("foreign")), "theirs");
    // Nothing is left behind.
    std::unique_ptr<FileSys> d(FileSys::Create(TypeBinary));
    d->SetPath(StrRef(dir.c_str()));
    Error e;
    std::unique_ptr<StrBufArray> names(d->ScanDir(&e));
    // The target is the only entry left, so the copy's temporary name is gone.
    EXPECT_EQ(names->Count(), 1);
}

// --- temporary files -------------------------------------------------------------

TEST_F(FileSysTest, TempFileLivesWithTheObject)
{
    {
        // The block ends the object's life, and its destructor must then remove the file.
        auto f = Make(TypeBinary, "t");
        f->isTemp = 1;
        Error e;
        Write(f.get(), "scratch", &e);
        EXPECT_TRUE(Exists(At("t")));
    }
    EXPECT_FALSE(Exists(At("t")));

    {
        auto f = Make(TypeBinary, "t");
        f->isTemp = 1;
        Error e;
        Write(f.get(), "kept", &e);
        auto target = Make(TypeBinary, "final");
        f->Rename(target.get(), &e);
        EXPECT_FALSE(e.Test());
        // After the rename the file belongs to its new name. Were isTemp still set, the destructor
        // would go on treating it as scratch.
        EXPECT_EQ(f->isTemp, 0);
    }
    EXPECT_FALSE(Exists(At("t")));
    EXPECT_EQ(Get(At("final")), "kept");
}

TEST_F(FileSysTest, RenameFailure)
{
    auto f = Make(TypeBinary, "missing");
    auto target = Make(TypeBinary, "target");
    f->isTemp = 1;
    Error e;
    f->Rename(target.get(), &e);
    // The message names the target, although it is the source that is missing.
    EXPECT_EQ(Msg(e), "rename: " + At("target") + ": No such file or directory");
    // Nothing was moved, so the object stays responsible for its temporary file.
    EXPECT_EQ(f->isTemp, 1);
}

TEST_F(FileSysTest, CleanupRemovesOnlyTemporaryFiles)
{
    auto f = Make(TypeBinary, "t");
    Error e;
    f->perms = PermReadWrite;
    f->Open(OpenWrite, &e);
    f->Write("x", 1, &e);
    // isTemp is not set, so the file must survive, even though it is still open.
    FileSysCleanup(f.get());
    EXPECT_TRUE(Exists(At("t")));
    f->isTemp = 1;
    FileSysCleanup(f.get());
    EXPECT_FALSE(Exists(At("t")));
    // The open descriptor is closed as well as the file removed.
    EXPECT_EQ(f->GetFd(), -1);
}

// An interrupt removes the temporary files on disk and nothing else.
TEST_F(FileSysTest, InterruptRemovesTemporaryFiles)
{
    pid_t pid = fork();
    if (pid == 0) {
        signaler.Catch();
        Error e;
        // Allocated and never deleted, so no destructor runs: if the file goes, the handler
        // removed it.
        FileSys *temp = FileSys::Create(TypeBinary);
        temp->SetPath(StrRef(At("temp").c_str()));
        temp->isTemp = 1;
        temp->Open(OpenWrite, &e);
        temp->Write("t", 1, &e);
        temp->Close(&e);

        FileSys *renamed = FileSys::Create(TypeBinary);
        renamed->SetPath(StrRef(At("renamed.tmp").c_str()));
        renamed->isTemp = 1;
        renamed->Open(OpenWrite, &e);
        renamed->Close(&e);
        FileSys *final = FileSys::Create(TypeBinary);
        final->SetPath(StrRef(At("final").c_str()));
        // Clears isTemp, so the handler must leave the file alone under its new name.
        renamed->Rename(final, &e);

        FileSys *kept = FileSys::Create(TypeBinary);
        kept->SetPath(StrRef(At("kept").c_str()));
        kept->Open(OpenWrite, &e);
        kept->Close(&e);

        FileSys *gone = FileSys::Create(TypeBinary);
        gone->SetPath(StrRef(At("gone").c_str()));
        gone->isTemp = 1;
        gone->Open(OpenWrite, &e);
        gone->Close(&e);
        // Removes the file and must also take the object off the list the handler walks. The file
        // put under the same name below belongs to somebody else and has to survive.
        delete gone;
        if (e.Test())
            _exit(1);
        Put(At("gone"), "somebody's new file");
        raise(SIGINT);
        // Reached only when the signal did not end the process.
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The handler ends the process by exiting, so this is a normal exit with a status and not a
    // death by signal.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_FALSE(Exists(At("temp")));
    EXPECT_TRUE(Exists(At("final")));
    EXPECT_TRUE(Exists(At("kept")));
    EXPECT_EQ(Get(At("gone")), "somebody's new file");
}

TEST_F(FileSysTest, CleanupCallbacksRemoveTemporaryFiles)
{
    pid_t pid = fork();
    if (pid == 0) {
        Error e;
        FileSys *temp = FileSys::Create(TypeText);
        temp->SetPath(StrRef(At("temp").c_str()));
        temp->isTemp = 1;
        temp->Open(OpenWrite, &e);
        // Left open on purpose, with text that may still be in the buffer: the cleanup has to deal
        // with an unfinished file.
        temp->Write("still open\n", 11, &e);
        FileSys *kept = FileSys::Create(TypeText);
        kept->SetPath(StrRef(At("kept").c_str()));
        kept->Open(OpenWrite, &e);
        kept->Close(&e);
        // Runs the registered callbacks directly, without a signal and without Catch.
        signaler.RunCleanups();
        _exit(e.Test() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(At("temp")));
    EXPECT_TRUE(Exists(At("kept")));
}

TEST_F(FileSysTest, LowerCasePath)
{
    auto f = Make(TypeBinary, "x");
    // Only ASCII letters change: the bytes c3 89 are a capital letter in UTF-8 and stay as they
    // are. The literal is split because the f would be read as another hex digit.
    f->SetPath(StrRef("/Work/ABC/d\xc3\x89"
                      "f.TXT"));
    f->LowerCasePath();
    EXPECT_STREQ(f->Path()->Text(), "/work/abc/d\xc3\x89"
                                    "f.txt");
}

TEST_F(FileSysTest, TempNames)
{
    char a[FileSys::TempNameSize], b[FileSys::TempNameSize];
    FileSys::TempName(a);
    FileSys::TempName(b);
    int pa, ca, pb, cb;
    char ra[32], rb[32];
    // The name is made of the process id, a counter and a random part, each checked on its own
    // below.
    ASSERT_EQ(sscanf(a, "tmp.%d.%d.%31s", &pa, &ca, ra), 3) << a;
    ASSERT_EQ(sscanf(b, "tmp.%d.%d.%31s", &pb, &cb, rb), 3) << b;
    EXPECT_EQ(pa, (int)getpid());
    EXPECT_EQ(pb, pa);
    // Adding the million before the modulo keeps the step positive when the counter wraps: from
    // 999999 to 0 it gives 1.
    int step = (cb - ca + 1000000) % 1000000;
    EXPECT_GE(step, 1);
    EXPECT_LE(step, 100);
    // The random part cannot be worked out from the counter.
    EXPECT_EQ(strlen(ra), 12u);
    EXPECT_STRNE(ra, rb);
}

TEST_F(FileSysTest, TempCounterWrapsAtMaxTmp)
{
    q9tunable.Set("filesys.maxtmp=5");
    char name[FileSys::TempNameSize];
    // Fifty names with a limit of 5 wrap the counter many times; it has to stay within 0 to 4.
    for (int i = 0; i < 50; i++) {
        FileSys::TempName(name);
        int pid, counter;
        ASSERT_EQ(sscanf(name, "tmp.%d.%d.", &pid, &counter), 2);
        EXPECT_GE(counter, 0);
        EXPECT_LT(counter, 5);
    }
    q9tunable.Unset("filesys.maxtmp");
}

TEST_F(FileSysTest, MakeTempBeside)
{
    auto f = Make(TypeBinary, "x");
    // The directory sub does not exist: only a name is worked out here, nothing is made on disk.
    std::string target = At("sub/file.c");
    f->MakeTempBeside(target.c_str());
    std::string p = f->Path()->Text();
    EXPECT_EQ(p.rfind(At("sub/tmp."), 0), 0u) << p;
    // Directly in the target's directory, not in one below it. Being beside the target keeps a
    // later rename within one directory.
    EXPECT_EQ(p.find('/', At("sub/").size()), std::string::npos) << p;

    f->MakeTempBeside("file.c");
    EXPECT_EQ(std::string(f->Path()->Text()).rfind("tmp.", 0), 0u) << f->Path()->Text();
    EXPECT_EQ(strchr(f->Path()->Text(), '/'), nullptr);

    // The slash of the root directory must be kept, or the name would become relative.
    f->MakeTempBeside("/file.c");
    EXPECT_EQ(std::string(f->Path()->Text()).rfind("/tmp.", 0), 0u) << f->Path()->Text();
}

TEST_F(FileSysTest, MakeSystemTempFollowsTheSettings)
{
    // TEMP comes before TMP, and /tmp is used when neither is set. An empty TEMP counts as not
    // set.
    struct {
        const char *temp, *tmp, *dir;
    } table[] = {
        {nullptr, "/var/tmp", "/var/tmp/tmp."},
        {nullptr, nullptr, "/tmp/tmp."},
        {"/srv/t", "/var/tmp", "/srv/t/tmp."},
        {"", "/var/tmp", "/var/tmp/tmp."},
    };
    for (auto &row : table) {
        ScopedEnv temp("TEMP", row.temp);
        ScopedEnv tmp("TMP", row.tmp);
        std::unique_ptr<FileSys> f(FileSys::Create(TypeBinary));
        f->MakeSystemTemp();
        EXPECT_EQ(std::string(f->Path()->Text()).rfind(row.dir, 0), 0u) << f->Path()->Text();
    }
}

TEST_F(FileSysTest, TempFileIsCreatedPrivately)
{
    auto f = Make(TypeBinary, "x");
    f->MakeTempBeside(At("target").c_str());
    f->isTemp = 1;
    Error e;
    f->Open(OpenWrite, &e);
    ASSERT_FALSE(e.Test()) << Msg(e);
    // While it is being written only the owner has access, whatever perms says, so unfinished
    // content is not readable by others.
    EXPECT_EQ(Mode(f->Path()->Text()), 0600);
    f->Write("x", 1, &e);
    f->Close(&e);
    // Beside a target, the caller's perms apply once it is written.
    EXPECT_EQ(Mode(f->Path()->Text()), 0444 & ~global_umask);
    std::string p = f->Path()->Text();
    f.reset();
    EXPECT_FALSE(Exists(p));
}

TEST_F(FileSysTest, SystemTempFileStaysPrivate)
{
    ScopedEnv temp("TEMP", dir.c_str());
    std::unique_ptr<FileSys> f(FileSys::Create(TypeBinary));
    f->MakeSystemTemp();
    f->isTemp = 1;
    f->perms = PermReadWrite;
    Error e;
    Write(f.get(), "private", &e);
    ASSERT_FALSE(e.Test()) << Msg(e);
    // Unlike a file beside a target, this one does not take the wider PermReadWrite at Close.
    EXPECT_EQ(Mode(f->Path()->Text()), 0600 & ~global_umask);
}

TEST_F(FileSysTest, TempNameTakenMeanwhileIsNotFollowed)
{
    Put(At("victim"), "precious");
    auto f = Make(TypeBinary, "x");
    f->MakeTempBeside(At("target").c_str());
    std::string first = f->Path()->Text();
    // Somebody puts a link under the name between naming and writing.
    ASSERT_EQ(symlink(At("victim").c_str(), first.c_str()), 0);
    f->isTemp = 1;
    Error e;
    // The name is created exclusively, so the link makes the open fail instead of being followed,
    // and another name is tried.
    Write(f.get(), "mine", &e);
    ASSERT_FALSE(e.Test()) << Msg(e);
    std::string second = f->Path()->Text();
    EXPECT_NE(second, first);
    // The new name is again beside the target, so it can still be renamed into place.
    EXPECT_EQ(second.rfind(At("tmp."), 0), 0u);
    EXPECT_EQ(Get(At("victim")), "precious");
    EXPECT_EQ(Get(second), "mine");
    f.reset();
    EXPECT_FALSE(Exists(second));
    EXPECT_TRUE(Exists(first)); // the link is not ours to remove
}

// Every name seems to be taken. It also checks that each attempt asks for exclusive creation.
int ExistsOpen(const char *, int flags, mode_t)
{
    EXPECT_TRUE(flags & O_EXCL);
    errno = EEXIST;
    return -1;
}

TEST_F(FileSysTest, TempNamesRunOut)
{
    auto f = Make(TypeBinary, "x");
    f->MakeTempBeside(At("target").c_str());
    f->isTemp = 1;
    FileSysOs::calls.open = ExistsOpen;
    Error e;
    f->Open(OpenWrite, &e);
    // The attempts must be limited, or this open would never return. The error is that of the last
    // name tried.
    ASSERT_TRUE(e.Test());
    EXPECT_EQ(Msg(e).rfind("open for write: " + At("tmp."), 0), 0u) << Msg(e);
    EXPECT_NE(Msg(e).find(": File exists"), std::string::npos);
    // No file was created, so the destructor must have nothing to remove: the name belongs to
    // somebody else.
    EXPECT_EQ(f->isTemp, 0);
}

TEST_F(FileSysTest, TempFileReopenedAfterCloseKeepsItsName)
{
    auto f = Make(TypeBinary, "x");
    f->MakeTempBeside(At("target").c_str());
    // Keeps the file writable after the first Close, so that it can be opened for write again.
    f->perms = PermReadWrite;
    Error e;
    Write(f.get(), "one", &e);
    std::string p = f->Path()->Text();
    // Only the first open has to create the name. A second exclusive open would find the object's
    // own file and move on to a new name, leaving the first one behind.
    Write(f.get(), "two", &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(f->Path()->Text(), p);
    EXPECT_EQ(Get(p), "two");
}

// --- directories -----------------------------------------------------------------

TEST_F(FileSysTest, MkDirMakesTheMissingParents)
{
    mkdir(At("a").c_str(), 0755);
    auto f = Make(TypeBinary, "x");
    Error e;
    // The argument is the path of a file: all components but the last are made, and a, which
    // exists already, is no error.
    f->MkDir(StrRef(At("a/b/c/file").c_str()), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    struct stat st;
    EXPECT_EQ(stat(At("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(Exists(At("a/b/c/file")));

    // A plain name has no directory to make.
    f->MkDir(StrRef("file"), &e);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileSysTest, MkDirOverAFileFails)
{
    Put(At("plain"), "x");
    auto f = Make(TypeBinary, "x");
    Error e;
    f->MkDir(StrRef(At("plain/sub/file").c_str()), &e);
    ASSERT_TRUE(e.Test());
    // Compared as a prefix, so the message may name the plain file or the directory below it.
    EXPECT_EQ(Msg(e).rfind("mkdir: " + At("plain"), 0), 0u) << Msg(e);
}

TEST_F(FileSysTest, RmDirClimbsWhileEmpty)
{
    auto f = Make(TypeBinary, "x");
    Error e;
    f->MkDir(StrRef(At("a/b/c/file").c_str()), &e);
    Put(At("a/keep"), "x");
    // Again the path of a file, which need not exist. c and b are empty in turn and go; a still
    // holds an entry, which ends the climb without an error.
    f->RmDir(StrRef(At("a/b/c/file").c_str()), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_FALSE(Exists(At("a/b")));
    EXPECT_TRUE(Exists(At("a/keep")));
}

TEST_F(FileSysTest, RmDirTakesALoneDsStore)
{
    auto f = Make(TypeBinary, "x");
    Error e;
    f->MkDir(StrRef(At("a/b/file").c_str()), &e);
    Put(At("a/b/.DS_Store"), "finder");
    Put(At("a/.DS_Store"), "finder");
    Put(At("a/other"), "x");
    // A directory that holds nothing but .DS_Store counts as empty, and the file goes with it.
    f->RmDir(StrRef(At("a/b/file").c_str()), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_FALSE(Exists(At("a/b")));
    // Beside another entry it stays, and so does its directory.
    EXPECT_TRUE(Exists(At("a/.DS_Store")));
}

TEST_F(FileSysTest, RmDirUnderStopsAtTheRoot)
{
    auto f = Make(TypeBinary, "x");
    Error e;
    f->MkDir(StrRef(At("ws/a/b/file").c_str()), &e);
    // The root is given below under another name, so comparing the paths as text would miss it and
    // the climb would go on past it.
    symlink(At("ws").c_str(), At("wslink").c_str());
    // Given through a link, the root is the same directory.
    f->RmDirUnder(StrRef(At("ws/a/b/file").c_str()), StrRef(At("wslink").c_str()), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_FALSE(Exists(At("ws/a")));
    EXPECT_TRUE(Exists(At("ws"))) << "the root stays, empty as it is";
    EXPECT_TRUE(Exists(dir)) << "and so does what is above it";

    // A path outside the root removes nothing at all.
    f->MkDir(StrRef(At("other/c/file").c_str()), &e);
    // Without the check for the root, c and other would both be removed, since both are empty.
    f->RmDirUnder(StrRef(At("other/c/file").c_str()), StrRef(At("ws").c_str()), &e);
    EXPECT_TRUE(Exists(At("other/c")));
}

TEST_F(FileSysTest, SameFileByDeviceAndInode)
{
    Put(At("tickets"), "t");
    mkdir(At("ws").c_str(), 0755);
    mkdir(At("ws/sub").c_str(), 0755);
    Put(At("ws/plain"), "x");
    symlink(At("tickets").c_str(), At("ws/link").c_str());
    link(At("tickets").c_str(), At("ws/hard").c_str());
    // Leads back to the test's own directory, so a path through it reaches the same files by a
    // longer name.
    symlink(At(".").c_str(), At("ws/up").c_str());
    struct Row {
        std::string path;
        int same;
    };
    Row table[] = {
        {At("tickets"), 1},
        {At("ws/../tickets"), 1},
        {At("ws/up/tickets"), 1},  // through a linked directory
        {At("ws/link"), 1},        // a link to it
        {At("ws/hard"), 1},        // a hard link
        {At("ws/sub/../link"), 1}, //
        {At("ws/plain"), 0},
        {At("ws/missing"), 0},
        {At("TICKETS"), 0}, // an existing file is told by its inode, not its name
    };
    for (auto &row : table)
        EXPECT_EQ(FileSys::SameFile(StrRef(row.path.c_str()), StrRef(At("tickets").c_str())),
                  row.same)
            << row.path;

    // A file that does not exist yet is compared by its resolved name.
    std::string missing = At("ws/new-tickets");
    Row names[] = {
        {At("ws/new-tickets"), 1},
        {At("ws//./new-tickets"), 1},
        {At("ws/up/ws/new-tickets"), 1},
        {At("ws/NEW-TICKETS"), 1},
        {At("ws/sub/new-tickets"), 0},
    };
    for (auto &row : names)
        EXPECT_EQ(FileSys::SameFile(StrRef(row.path.c_str()), StrRef(missing.c_str())), row.same)
            << row.path;
}

TEST_F(FileSysTest, ScanDir)
{
    Put(At("one"), "");
    mkdir(At("two").c_str(), 0755);
    auto f = Make(TypeBinary, "");
    f->SetPath(StrRef(dir.c_str()));
    Error e;
    // The caller owns the list that ScanDir returns.
    std::unique_ptr<StrBufArray> names(f->ScanDir(&e));
    ASSERT_NE(names, nullptr);
    // A directory is read in no particular order. The count of two also shows that . and .. are
    // left out.
    names->Sort(1);
    ASSERT_EQ(names->Count(), 2);
    EXPECT_STREQ(names->Get(0)->Text(), "one");
    EXPECT_STREQ(names->Get(1)->Text(), "two");

    f->SetPath(StrRef(At("missing").c_str()));
    EXPECT_EQ(f->ScanDir(&e), nullptr);
    EXPECT_EQ(Msg(e), "opendir: " + At("missing") + ": No such file or directory");
}

TEST_F(FileSysTest, EmptyFileType)
{
    std::unique_ptr<FileSys> f(FileSys::Create(TypeEmpty));
    f->SetPath(StrRef(At("e").c_str()));
    Error e;
    f->Open(OpenWrite, &e);
    // Thrown away without an error. The type never touches the disk, so the path only names it;
    // reads end at once and every permission asked for here is granted.
    f->Write("ignored", 7, &e);
    f->Close(&e);
    EXPECT_FALSE(Exists(At("e")));
    char c;
    f->Open(OpenRead, &e);
    EXPECT_EQ(f->Read(&c, 1, &e), 0);
    EXPECT_EQ(f->Stat(), StatEmpty);
    EXPECT_EQ(f->HasPerm(PermOwnerAll), 1);
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_FALSE(e.Test());
}

// --- confinement -----------------------------------------------------------------

class FileRootTest : public FileSysTest {
  protected:
    void SetUp() override
    {
        FileSysTest::SetUp();
        mkdir(At("ws").c_str(), 0755);
        mkdir(At("ws/src").c_str(), 0755);
        // Shares its first letters with ws, so a test for a mere text prefix would take it for a
        // place inside.
        mkdir(At("wsx").c_str(), 0755);
        mkdir(At("outside").c_str(), 0755);
        symlink(At("outside").c_str(), At("ws/out").c_str());
        // Relative to ws/src, where the link lies, so it leads to the outside directory next to
        // ws.
        symlink("../../outside", At("ws/src/up").c_str());
        // Its target does not exist now but could be made later, and would then be outside.
        symlink("../../outside/later", At("ws/src/dangling").c_str());
        Put(At("ws/plain"), "a file");
        symlink(At("ws/src").c_str(), At("ws/in").c_str());
        symlink("/etc/passwd", At("ws/lastlink").c_str());
        symlink(At("ws").c_str(), At("wslink").c_str());
    }

    // The process works in a directory until the object goes.
    struct InDir {
        // getcwd allocates the buffer when given null, so the destructor frees it after going
        // back.
        explicit InDir(const std::string &path) : old(getcwd(nullptr, 0))
        {
            // The working directory belongs to the whole process; without the way back, later
            // tests would start in this one.
            EXPECT_EQ(chdir(path.c_str()), 0);
        }
        ~InDir()
        {
            EXPECT_EQ(chdir(old), 0);
            free(old);
        }
        char *old;
    };

    int Under(const std::string &path, const std::string &root)
    {
        auto f = Make(TypeBinary, "x");
        f->SetPath(StrRef(path.c_str()));
        return f->IsUnderRoot(StrRef(root.c_str()));
    }
};

TEST_F(FileRootTest, IsUnderRoot)
{
    // Links are followed wherever they stand, the last component included, and what does not exist
    // yet is judged by where it would be. For ws/new/../../x the missing directory is left again
    // by the first .. and the root by the second.
    struct {
        const char *path;
        int under;
    } table[] = {
        {"ws/a.c", 1},
        {"ws/src/a.c", 1},
        {"ws/src/new/deeper/x.c", 1}, // directories still to be made
        {"ws/src/../a.c", 1},
        {"ws", 1},
        {"wsx/a.c", 0},           // a prefix that is not a whole component
        {"ws/out/x", 0},          // a link out of the root
        {"ws/out/new/x", 0},      // below a link out of the root
        {"ws/src/up/x", 0},       // a relative link out
        {"ws/src/dangling/x", 0}, // a link out whose target is still missing
        {"ws/src/dangling", 0},   // nor as the last component: it may come to lead out
        {"ws/plain/x", 1},        // below a file: no way out (the open fails)
        {"ws/in/x", 1},           // a link that stays inside
        {"ws/lastlink", 0},       // a last link is judged where it leads
        {"ws/in", 1},             // which may be inside
        {"ws/../outside/x", 0},   //
        {"ws/new/../../x", 0},    // climbs out through a missing directory
        {"ws/src/..", 1},         //
        {"ws/..", 0},             //
        {"outside/x", 0},         //
    };
    // The root itself may end in a slash or be a link; the answers must be the same for all three.
    for (const char *root : {"ws", "ws/", "wslink"})
        for (auto &row : table)
            EXPECT_EQ(Under(At(row.path), At(root)), row.under) << row.path << " in " << root;
}

TEST_F(FileRootTest, RelativePathsResolveAgainstTheWorkingDirectory)
{
    char *old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(At("ws").c_str()), 0);
    // The answers are collected first and checked after the way back, so a failed check cannot
    // leave the process in ws.
    int inside = Under("src/a.c", At("ws"));
    int out = Under("out/a.c", At("ws"));
    int up = Under("../outside/a.c", At("ws"));
    int rootRel = Under(At("ws/a.c"), ".");
    EXPECT_EQ(chdir(old), 0);
    free(old);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(up, 0);
    EXPECT_EQ(rootRel, 1);
}

TEST_F(FileRootTest, ResolvePath)
{
    StrBuf out;
    // The test directory may itself lie behind a link, so the expected paths start from its real
    // name.
    char *real = realpath(dir.c_str(), nullptr);
    std::string r = real;
    free(real);
    // The link in is replaced by src, and the missing rest is added as it stands.
    ASSERT_EQ(FileSys::ResolvePath(StrRef(At("ws/in/new/x").c_str()), out), 1);
    EXPECT_EQ(std::string(out.Text()), r + "/ws/src/new/x");
    ASSERT_EQ(FileSys::ResolvePath(StrRef(At("ws/./src//a").c_str()), out), 1);
    EXPECT_EQ(std::string(out.Text()), r + "/ws/src/a");
    ASSERT_EQ(FileSys::ResolvePath(StrRef(At("ws/lastlink").c_str()), out), 1);
    // The last component is kept even when it is a link, unlike in IsUnderRoot, which judges where
    // it leads.
    EXPECT_EQ(std::string(out.Text()), r + "/ws/lastlink");
    // A .. behind a missing directory cannot be resolved, since what it would lead back from is
    // unknown; the call gives 0 instead of guessing.
    EXPECT_EQ(FileSys::ResolvePath(StrRef(At("ws/new/../x").c_str()), out), 0);
    ASSERT_EQ(FileSys::ResolvePath(StrRef("/"), out), 1);
    EXPECT_STREQ(out.Text(), "/");
}

TEST_F(FileRootTest, IsUnderPath)
{
    InDir in(At("ws"));
    // Several roots are separated by semicolons, and a path has to be under one of them.
    std::string roots = At("ws") + ";" + At("outside");
    // An empty list sets no limit, but a list of nothing except separators admits nothing. Two
    // dots in a row are refused anywhere in the text, even in a..b, before links matter. "./src"
    // is taken from the working directory, while ".x" is an ordinary name.
    struct {
        std::string path, roots;
        int under;
    } table[] = {
        {At("ws/a"), "", 1},
        {At("outside/x"), roots, 1},
        {At("ws/x"), roots, 1},
        {At("wsx/x"), roots, 0},
        {At("ws/../etc"), roots, 0},      // ".." anywhere
        {At("ws/a..b"), roots, 0},        // even inside a name
        {At("ws/src/x"), "./src", 1},     // relative to the working directory
        {At("ws/x"), "./src", 0},         //
        {At("ws/x"), ".", 1},             //
        {At("wsx/x"), ".x", 0},           // a dot name is no working directory
        {"relative/x", At("ws"), 1},      // a relative path is the working directory
        {"relative/x", At("outside"), 0}, //
        {At("ws/out/x"), At("ws"), 0},    // a link out of the root
        {At("ws/x"), ";;" + At("ws") + ";", 1},
        {At("ws/x"), ";;", 0},
    };
    for (auto &row : table) {
        auto f = Make(TypeBinary, "x");
        f->SetPath(StrRef(row.path.c_str()));
        EXPECT_EQ(f->IsUnderPath(StrRef(row.roots.c_str())), row.under)
            << row.path << " in " << row.roots;
    }
}

TEST_F(FileRootTest, IsUnderPathFollowsLinksOfARelativePathToo)
{
    // A relative path names a file below the working directory, but a
    // link on its way leads where the link points, just as it does for
    // the same path written in full.
    InDir in(At("ws"));
    struct {
        const char *path;
        int under;
    } table[] = {
        {"out/x", 0},          // a link out of the root
        {"out/new/x", 0},      // below it, still to be made
        {"src/up/x", 0},       // a relative link out
        {"src/dangling/x", 0}, // a link out whose target is missing
        {"in/x", 1},           // a link that stays inside
        {"src/x", 1},          //
        {"src/new/x", 1},      // directories still to be made
        {"lastlink", 0},       // a last link is judged where it leads
        {"in", 1},             // which may be inside
    };
    for (auto &row : table) {
        auto f = Make(TypeBinary, "x");
        f->SetPath(StrRef(row.path));
        EXPECT_EQ(f->IsUnderPath(StrRef(At("ws").c_str())), row.under) << row.path;
        // The same file by its full path must get the same answer, or the limit could be passed by
        // a change of spelling.
        f->SetPath(StrRef(At(std::string("ws/") + row.path).c_str()));
        EXPECT_EQ(f->IsUnderPath(StrRef(At("ws").c_str())), row.under) << "full " << row.path;
    }
}

TEST_F(FileRootTest, RootHoldingGivesTheRoot)
{
    // ws/src/a lies under both ./src and ws. The one listed first is given, so the order of the
    // list matters when roots are nested.
    std::string roots = At("wsx") + ";./src;" + At("ws");
    struct {
        std::string path, root;
    } table[] = {
        {At("ws/src/a"), At("ws") + "/src"}, // the working directory's root comes first
        {At("ws/a"), At("ws")},
        {At("wsx/a"), At("wsx")},
        {At("outside/a"), ""},
    };
    for (auto &row : table) {
        // The result starts with a marker text, because the root must be left untouched when none
        // holds the path.
        StrBuf resolved, root("unchanged");
        // RootHolding takes a path that is already resolved. The working directory is passed in as
        // well, as ./src is relative to it.
        ASSERT_EQ(FileSys::ResolvePath(StrRef(row.path.c_str()), resolved), 1);
        int found =
            FileSys::RootHolding(StrRef(roots.c_str()), StrRef(At("ws").c_str()), resolved, &root);
        EXPECT_EQ(found, !row.root.empty()) << row.path;
        EXPECT_EQ(std::string(root.Text()), row.root.empty() ? "unchanged" : row.root) << row.path;
    }
}

// A program that changes directory without updating PWD: relative paths
// and roots are taken from where the process really is.
TEST_F(FileRootTest, IsUnderPathTakesTheRealWorkingDirectoryNotTheSetting)
{
    InDir in(At("ws"));
    // The setting now names another directory than the one the process is in. If it were believed,
    // x would count as under outside and not under ws.
    ScopedEnv pwd("PWD", At("outside").c_str());
    // The first two rows use a relative path, the other three a relative root: both have to start
    // from the real directory.
    struct {
        std::string path, roots;
        int under;
    } table[] = {
        {"x", At("ws"), 1},
        {"x", At("outside"), 0},
        {At("ws/src/x"), "./src", 1},
        {At("outside/x"), ".", 0},
        {At("ws/x"), ".", 1},
    };
    for (auto &row : table) {
        auto f = Make(TypeBinary, "x");
        f->SetPath(StrRef(row.path.c_str()));
        EXPECT_EQ(f->IsUnderPath(StrRef(row.roots.c_str())), row.under)
            << row.path << " in " << row.roots;
    }
}

} // namespace
