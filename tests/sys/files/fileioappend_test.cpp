/*
 * Checks the append-only log file: private modes, unbuffered writes, locking between processes,
 * and rotation by rename or by copy. Log makes an independent FileSys object for a file in the
 * test's directory, and Writer and Reap run such objects in forked children, so that processes
 * compete for one file and report by exit status. Some tests replace entries of the
 * FileSysOs::calls table to force a failure or watch a call. SinkFileTest repeats the main cases
 * through ErrorSink, with the sink's file factory exchanged for the length of each test.
 */
#include "sys/files/fileioappend.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <vector>

#include "support/errorsink.h"
#include "support/msgs.h"
#include "sys/files/fileos.h"
#include "sys/hostinfo.h"
#include "tests/sys/files/filetest.h"

namespace {

// Formats the error as text, for comparing messages and for explaining a failed check.
std::string Msg(const Error &e)
{
    StrBuf s;
    e.Fmt(&s);
    return s.Text();
}

class FileIOAppendTest : public FileTest {
  protected:
    // The caller owns the object. Two calls with the same name give two objects that share nothing
    // but the file, as two separate writers would. The file itself need not exist yet.
    std::unique_ptr<FileSys> Log(const std::string &name)
    {
        std::unique_ptr<FileSys> f(FileSys::Create(TypeAppend));
        f->SetPath(StrRef(At(name).c_str()));
        f->perms = PermReadWrite;
        return f;
    }

    // One full round of open, write and close. Errors are not looked at between the steps; the
    // caller finds the outcome in e.
    static void Append(FileSys *f, const std::string &text, Error *e)
    {
        f->Open(OpenWrite, e);
        f->Write(text.data(), (int)text.size(), e);
        f->Close(e);
    }

    // Splits a log into its records, each ending in LF; every record must
    // be one of the whole ones written.
    static void CountRecords(const std::string &log, std::map<std::string, int> &count)
    {
        // Counts are added to the map, so several logs can be summed by calling this for each with
        // the same map. The key leaves out the LF. A torn or mixed record becomes a key that
        // Record never makes, which the callers notice by the size of the map.
        size_t at = 0;
        while (at < log.size()) {
            size_t lf = log.find('\n', at);
            ASSERT_NE(lf, std::string::npos) << "a record without its end";
            count[log.substr(at, lf - at)]++;
            at = lf + 1;
        }
    }

    // A record of one writer: its letter repeated, then its number.
    static std::string Record(char who, int i)
    {
        // Record('A', 7) is 3000 letters A and then "7". The number makes each record of a writer
        // unique, so a lost or doubled one can be told.
        return std::string(3000, who) + std::to_string(i);
    }

    // Forks a writer that appends n records through its own object.
    pid_t Writer(const std::string &name, char who, int n)
    {
        // The child keeps the log open for all its records, so a rotation meets a writer in the
        // middle of its work. It leaves by _exit, which runs no exit handlers and does not flush
        // stdio buffers copied from the parent. Its Error is in its own memory, so the exit status
        // carries the result: 0 for success, 1 for an error.
        pid_t pid = fork();
        if (pid == 0) {
            auto f = Log(name);
            Error e;
            f->Open(OpenWrite, &e);
            for (int i = 0; i < n && !e.Test(); i++) {
                std::string r = Record(who, i) + "\n";
                f->Write(r.data(), (int)r.size(), &e);
            }
            f->Close(&e);
            _exit(e.Test() ? 1 : 0);
        }
        return pid;
    }

    // A child ended by a signal fails the second check; one whose Error was set exits with 1 and
    // fails the last.
    static void Reap(pid_t pid)
    {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
};

TEST_F(FileIOAppendTest, AppendsAndCreatesPrivately)
{
    auto f = Log("log");
    Error e;
    // The same object is opened and closed twice; the second round must add to the file and not
    // replace it.
    Append(f.get(), "one\n", &e);
    Append(f.get(), "two\n", &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(Get(At("log")), "one\ntwo\n");
    EXPECT_EQ(Mode(At("log")), 0600);
    EXPECT_EQ(f->GetSize(), 8);
}

TEST_F(FileIOAppendTest, NeverTranslatesLineEnds)
{
    // LineEndWin would ask for translation; in append mode the five bytes must reach the file as
    // given.
    std::unique_ptr<FileSys> f(FileSys::Create(TypeAppend | LineEndWin));
    f->SetPath(StrRef(At("log").c_str()));
    f->perms = PermReadWrite;
    Error e;
    Append(f.get(), "a\nb\r\n", &e);
    EXPECT_EQ(Get(At("log")), "a\nb\r\n");

    // Reading is the buffered reading without translation.
    f->Open(OpenRead, &e);
    StrBuf line;
    // ReadLine takes off the LF alone, so the CR of the second line stays in the text.
    EXPECT_EQ(f->ReadLine(&line, &e), 1);
    EXPECT_STREQ(line.Text(), "a");
    EXPECT_EQ(f->ReadLine(&line, &e), 1);
    EXPECT_STREQ(line.Text(), "b\r");
    f->Close(&e);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileIOAppendTest, WriteGoesStraightToTheFile)
{
    auto f = Log("log");
    Error e;
    f->Open(OpenWrite, &e);
    f->Write("unbuffered\n", 11, &e);
    // The file is read before Close, so the text cannot still be sitting in a buffer of the
    // object.
    EXPECT_EQ(Get(At("log")), "unbuffered\n");
    f->Close(&e);
}

TEST_F(FileIOAppendTest, ModesKeepOwnerBitsOnly)
{
    auto f = Log("log");
    f->perms = PermReadWrite;
    Error e;
    Append(f.get(), "x\n", &e);
    EXPECT_EQ(Mode(At("log")), 0600);
    // An existing log that others could read is narrowed on the next write.
    chmod(At("log").c_str(), 0644);
    Append(f.get(), "y\n", &e);
    EXPECT_EQ(Mode(At("log")), 0600);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileIOAppendTest, OpenFailureClearsIsTemp)
{
    std::unique_ptr<FileSys> f(FileSys::Create(TypeAppend));
    f->SetPath(StrRef(At("no/dir/log").c_str()));
    // Set by hand, so that the 0 found below can only come from the failed Open.
    f->isTemp = 1;
    Error e;
    f->Open(OpenWrite, &e);
    EXPECT_EQ(Msg(e), "open for write: " + At("no/dir/log") + ": No such file or directory");
    EXPECT_EQ(f->isTemp, 0);
}

TEST_F(FileIOAppendTest, TwoProcessesDoNotInterleave)
{
    const int n = 200;
    // The log does not exist yet, so the two children may also compete to create it.
    pid_t a = Writer("log", 'A', n);
    pid_t b = Writer("log", 'B', n);
    Reap(a);
    Reap(b);
    std::map<std::string, int> count;
    CountRecords(Get(At("log")), count);
    // Has to come before the loop, since count[] inserts a missing key with 0 and would change the
    // size. 400 different keys, each counted once, mean that no record was lost, doubled or torn.
    EXPECT_EQ(count.size(), 2u * n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(count[Record('A', i)], 1) << i;
        EXPECT_EQ(count[Record('B', i)], 1) << i;
    }
}

TEST_F(FileIOAppendTest, RotationMovesTheLogAndWritersFollow)
{
    auto writer = Log("log");
    Error e;
    // From here the writer holds a descriptor of this file. A rename does not change what the
    // descriptor refers to, so without a check in Write the later line would end up in log.1.
    writer->Open(OpenWrite, &e);
    writer->Write("before\n", 7, &e);

    // Another process rotates the log while the writer holds it open.
    pid_t pid = fork();
    if (pid == 0) {
        auto rot = Log("log");
        auto target = Log("log.1");
        Error re;
        rot->Rename(target.get(), &re);
        _exit(re.Test() ? 1 : 0);
    }
    // Waiting for the child puts the rotation surely before the next write.
    Reap(pid);

    writer->Write("after\n", 6, &e);
    writer->Close(&e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(Get(At("log.1")), "before\n");
    EXPECT_EQ(Get(At("log")), "after\n");
    EXPECT_EQ(Mode(At("log.1")), 0400); // read-only, and owner only
    EXPECT_EQ(Mode(At("log")), 0600);
}

TEST_F(FileIOAppendTest, RotationUnderLoadLosesNothing)
{
    const int n = 300;
    // Creates the log up front, so the first rotation has a file to move even if neither writer
    // has started.
    Put(At("log"), "");
    chmod(At("log").c_str(), 0600);
    pid_t a = Writer("log", 'A', n);
    pid_t b = Writer("log", 'B', n);
    const int rotations = 5;
    for (int r = 1; r <= rotations; r++) {
        // A short pause lets the writers add records between two rotations.
        usleep(2000);
        auto rot = Log("log");
        auto target = Log("log." + std::to_string(r));
        Error e;
        rot->Rename(target.get(), &e);
        ASSERT_FALSE(e.Test()) << Msg(e);
    }
    Reap(a);
    Reap(b);

    std::map<std::string, int> count;
    // A record may have landed in the current log or in any of the five rotated ones, so the
    // counts are summed over all six.
    CountRecords(Get(At("log")), count);
    for (int r = 1; r <= rotations; r++) {
        CountRecords(Get(At("log." + std::to_string(r))), count);
        EXPECT_EQ(Mode(At("log." + std::to_string(r))), 0400);
    }
    EXPECT_EQ(count.size(), 2u * n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(count[Record('A', i)], 1) << i;
        EXPECT_EQ(count[Record('B', i)], 1) << i;
    }
}

TEST_F(FileIOAppendTest, RotationOfAMissingLogStartsOne)
{
    auto rot = Log("log");
    auto target = Log("log.1");
    Error e;
    // A missing log is no error: the target comes into being, and the log's own name is left
    // without a file.
    rot->Rename(target.get(), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_TRUE(Exists(At("log.1")));
    EXPECT_FALSE(Exists(At("log")));
}

TEST_F(FileIOAppendTest, RotationThatCannotRenameCopies)
{
    // A target in a missing directory cannot be renamed to: the copy into
    // it fails too, and the log keeps its content.
    auto rot = Log("log");
    Error e;
    Append(rot.get(), "kept\n", &e);
    auto target = Log("no/dir/log.1");
    rot->Rename(target.get(), &e);
    EXPECT_TRUE(e.Test());
    // The log may be emptied only after a copy that succeeded; in the other order this line would
    // be gone.
    EXPECT_EQ(Get(At("log")), "kept\n");
}

// The log of the next test, and whether its lock was held whenever the
// copy wrote.
std::string lockedLog;
// The replacement calls are plain functions and cannot capture a test's locals, so they pass their
// findings through these globals. The test resets both counters before it uses them.
int copyWrites = 0;
int copyWritesLocked = 0;

// EXDEV is what rename reports when the two paths are on different file systems, the case in which
// the log has to be copied.
int FailRename(const char *, const char *)
{
    errno = EXDEV;
    return -1;
}

// Stands in for write and tests the lock before each one. An flock lock belongs to the open file
// description, so a fresh open conflicts with the lock even within the same process. LOCK_NB makes
// the attempt return at once; waiting would hang, as the holder is the caller itself. Should the
// attempt succeed, closing the descriptor gives the lock up again.
ssize_t WriteProbingTheLock(int fd, const void *buf, size_t len)
{
    int probe = ::open(lockedLog.c_str(), O_RDONLY);
    copyWrites++;
    if (flock(probe, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK)
        copyWritesLocked++;
    ::close(probe);
    // Calls the system's write directly; going through FileSysOs::calls would lead back into this
    // function.
    return ::write(fd, buf, len);
}

// A log that cannot be renamed is copied and emptied with its lock held
// all along: a writer meanwhile waits, so its line cannot fall between the
// copy and the emptying.
TEST_F(FileIOAppendTest, RotationByCopyHoldsTheLockThroughout)
{
    auto rot = Log("log");
    Error e;
    Append(rot.get(), "first\n", &e);
    ASSERT_FALSE(e.Test()) << Msg(e);
    lockedLog = At("log");
    copyWrites = copyWritesLocked = 0;
    // Replaced after the first Append, so that the counters see the writes of the rotation alone.
    FileSysOs::calls.rename = FailRename;
    FileSysOs::calls.write = WriteProbingTheLock;
    auto target = Log("log.1");
    rot->Rename(target.get(), &e);
    // Put back before the second Append, which must run on the real calls.
    FileSysOs::calls = FileSysOs::real;
    EXPECT_FALSE(e.Test()) << Msg(e);
    // Without this the comparison below would also hold for 0 and 0, when nothing was copied.
    EXPECT_GT(copyWrites, 0);
    EXPECT_EQ(copyWritesLocked, copyWrites);
    EXPECT_EQ(Get(At("log.1")), "first\n");
    EXPECT_EQ(Mode(At("log.1")), 0400);
    // After a copy the log stays in place with no content, unlike after a rename, which takes the
    // file away.
    EXPECT_EQ(Get(At("log")), "");
    Append(rot.get(), "second\n", &e);
    EXPECT_EQ(Get(At("log")), "second\n");
}

int opens;
// Counts and then opens as usual, so the code under test sees real results.
int CountOpen(const char *path, int flags, mode_t mode)
{
    opens++;
    return ::open(path, flags, mode);
}

TEST_F(FileIOAppendTest, ALogThatStaysReadOnly)
{
    auto f = Log("log");
    Error e;
    Append(f.get(), "x\n", &e);
    // Opened while the log is still writable; the mode changes under the open object. 0400 is also
    // the mode of a rotated log, so Write tries to open the path again.
    f->Open(OpenWrite, &e);
    chmod(At("log").c_str(), 0400);
    // Reset after the opens above, so that only those made by Write are counted.
    opens = 0;
    FileSysOs::calls.open = CountOpen;
    f->Write("lost\n", 5, &e);
    ASSERT_TRUE(e.Test());
    // Root may open the file whatever its mode, so every attempt succeeds and finds it read-only
    // still. Another user is refused at the first attempt, and Write gives up there.
    if (geteuid() == 0) {
        // The file can be opened again, but never becomes writable.
        EXPECT_EQ(Msg(e), "Tired of waiting for " + At("log") + " to be writeable.");
        EXPECT_EQ(opens, FileIOAppend::kWriteAttempts);
        EXPECT_EQ(e.GetSeverity(), E_FAILED);
    } else {
        EXPECT_EQ(Msg(e), "open for write: " + At("log") + ": Permission denied");
        EXPECT_EQ(opens, 1);
    }
    EXPECT_EQ(Get(At("log")), "x\n");
}

TEST_F(FileIOAppendTest, LockedLogWaitsForTheLock)
{
    Put(At("log"), "");
    chmod(At("log").c_str(), 0600);
    int holder = open(At("log").c_str(), O_RDONLY);
    // Taken before the fork, so the child is certain to find the log locked.
    ASSERT_EQ(LockFile(holder, LockExclusive), 0);

    pid_t pid = fork();
    if (pid == 0) {
        auto f = Log("log");
        Error e;
        Append(f.get(), "late\n", &e);
        _exit(e.Test() ? 1 : 0);
    }
    // Gives the child time to reach the lock. If it is slower than that, the check below holds all
    // the same, so a busy machine cannot make it fail.
    usleep(100000);
    EXPECT_EQ(Get(At("log")), ""); // still waiting
    // The child inherited this descriptor, and an flock lock lasts until all copies are closed or
    // one of them releases it. Closing it here without the release would leave the child waiting.
    LockFile(holder, LockRelease);
    close(holder);
    Reap(pid);
    EXPECT_EQ(Get(At("log")), "late\n");
}

TEST_F(FileIOAppendTest, GetSizeUnderASharedLock)
{
    auto f = Log("log");
    Error e;
    Append(f.get(), "12345\n", &e);
    f->Open(OpenRead, &e);
    // Another holder of a shared lock does not stop it.
    int other = open(At("log").c_str(), O_RDONLY);
    ASSERT_EQ(LockFile(other, LockShared), 0);
    EXPECT_EQ(f->GetSize(), 6);
    f->Close(&e);
    close(other);
    f->SetPath(StrRef(At("missing").c_str()));
    // A missing file gives -1 here, while the sink's Size gives 0 for one.
    EXPECT_EQ(f->GetSize(), -1);
}

// --- the error sink's file target ------------------------------------------------

class SinkFileTest : public FileIOAppendTest {
  protected:
    void SetUp() override
    {
        FileIOAppendTest::SetUp();
        // The factory is shared by the whole program, so the old one is saved before the
        // installation and put back in TearDown; otherwise later tests would get this one.
        saved = ErrorSink::fileFactory;
        FileIOAppend::InstallSinkFactory();
    }
    void TearDown() override
    {
        ErrorSink::fileFactory = saved;
        FileIOAppendTest::TearDown();
    }
    ErrorSinkFile *(*saved)(const char *) = nullptr;
};

TEST_F(SinkFileTest, InstallSetsTheFactory)
{
    EXPECT_EQ(ErrorSink::fileFactory, &FileIOAppend::MakeSinkFile);
    // The factory hands over a new object, which the caller has to delete.
    std::unique_ptr<ErrorSinkFile> f(ErrorSink::fileFactory(At("x").c_str()));
    EXPECT_EQ(std::string(f->Path()), At("x"));
}

TEST_F(SinkFileTest, LogInAMissingDirectory)
{
    ErrorSink sink;
    sink.SetTag("Q9Web");
    std::string path = At("logs/web/requests.log");
    // SetLog creates the missing directories and the file at once; the checks below run before
    // anything is written.
    sink.SetLog(path.c_str());
    EXPECT_EQ(sink.GetTarget(), ErrorSink::TargetFile);
    EXPECT_EQ(std::string(sink.Name()), path);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(Mode(path), 0600);

    Error e;
    e.Set(MsgOs::Sys) << "open"
                      << "x"
                      << "broken";
    sink.Report(&e, 1);
    sink.LogWrite(StrRef("plain line\n"));
    // Report puts the tag and an indented message into the log, while LogWrite adds its text as it
    // is.
    EXPECT_EQ(Get(path), "Q9Web error:\n\topen: x: broken\nplain line\n");
    EXPECT_EQ(sink.Size(), (int64_t)Get(path).size());
    EXPECT_EQ(Mode(path), 0600);
}

TEST_F(SinkFileTest, UnwritableLogKeepsThePreviousTarget)
{
    // A regular file where the path needs a directory, so nothing can be created below it, not
    // even by root.
    Put(At("file"), "");
    ErrorSink sink;
    sink.SetLog("stdout");
    // The report of the failure goes to standard error; keep it out of the
    // test output.
    fflush(stderr);
    // Keeps a copy of standard error, which is put back before the checks so that their own
    // messages stay visible.
    int savedErr = dup(2);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(devnull);
    sink.SetLog(At("file/below/a/file").c_str());
    dup2(savedErr, 2);
    close(savedErr);
    EXPECT_EQ(sink.GetTarget(), ErrorSink::TargetStdout);
    // Only a file target has a name to give here; after the failure the sink is still on stdout.
    EXPECT_EQ(sink.Name(), nullptr);
}

TEST_F(SinkFileTest, RotationThroughTheSink)
{
    ErrorSink sink;
    std::string path = At("web.log");
    sink.SetLog(path.c_str());
    sink.LogWrite(StrRef("first\n"));

    // Made before the rotation and taking no part in it, yet its next line must go to the new log.
    ErrorSink copy(&sink); // a connection's own copy
    ASSERT_NE(copy.Name(), nullptr);
    EXPECT_EQ(std::string(copy.Name()), path);

    Error e;
    sink.Rename(At("web.log.1").c_str(), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    copy.LogWrite(StrRef("second\n"));
    sink.LogWrite(StrRef("third\n"));
    EXPECT_EQ(Get(At("web.log.1")), "first\n");
    EXPECT_EQ(Mode(At("web.log.1")), 0400);
    EXPECT_EQ(Get(path), "second\nthird\n");
    EXPECT_EQ(Mode(path), 0600);
}

// A log the operator names through a symbolic link is written where the
// link leads; a file the operator did not choose still refuses the link.
TEST_F(SinkFileTest, LogThroughASymbolicLink)
{
    Put(At("real.log"), "");
    chmod(At("real.log").c_str(), 0600);
    ASSERT_EQ(symlink(At("real.log").c_str(), At("link.log").c_str()), 0);
    // Objects from MakeSinkFile follow the link, while the one from Log below is refused.
    std::unique_ptr<ErrorSinkFile> f(FileIOAppend::MakeSinkFile(At("link.log").c_str()));
    Error e;
    f->Append(StrRef("line\n"), &e);
    EXPECT_FALSE(e.Test()) << Msg(e);
    EXPECT_EQ(Get(At("real.log")), "line\n");
    EXPECT_EQ(f->Size(), 5);

    auto plain = Log("link.log");
    // An Error of its own, so the expected refusal does not mix with the result of the first
    // write.
    Error refused;
    Append(plain.get(), "other\n", &refused);
    EXPECT_TRUE(refused.Test());
    EXPECT_EQ(Get(At("real.log")), "line\n");
}

TEST_F(SinkFileTest, SizeOfAMissingLogIsZero)
{
    std::unique_ptr<ErrorSinkFile> f(FileIOAppend::MakeSinkFile(At("none").c_str()));
    EXPECT_EQ(f->Size(), 0);
    Error e;
    f->Append(StrRef("abc"), &e);
    // The first Append creates the file, and no line end is added: three bytes in, three in the
    // file.
    EXPECT_EQ(f->Size(), 3);
}

} // namespace
