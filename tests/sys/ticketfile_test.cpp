/*
 * Checks TicketFile against real files in a test directory, where an entry is one line of the form
 * address=user:ticket. Tests lay down raw content or build it through updates, then compare
 * lookups, exact file bytes, permission bits and the names left in the directory. A TicketFile
 * object performs one operation, so a fresh one is built for each lookup, listing or update. Two
 * process-wide settings, StrPtr::caseUse and the FileSysOs::calls table, are changed by some tests
 * and must be put back before the next one runs. The last two tests fork, so that separate
 * processes compete for the same file.
 */
#include "sys/ticketfile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/sys/files/filetest.h"

namespace {

// Sets the process-wide case rule for the life of a local object. The old value is taken in the
// initializer list, before the body overwrites it, and comes back even when a failed ASSERT leaves
// the test early.
struct CaseUse {
    explicit CaseUse(int c) : saved(StrPtr::caseUse) { StrPtr::caseUse = c; }
    ~CaseUse() { StrPtr::caseUse = saved; }
    int saved;
};

// Gives each test a path at which nothing exists until the test itself writes there or an update
// creates the file.
class TicketFileTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        path = At("tickets");
        pathBuf.Set(path.c_str());
    }

    // The ticket for address and user, through a fresh object.
    std::string Ticket(const char *address, const char *user)
    {
        // The result is copied into a std::string before this object is destroyed, so callers
        // never depend on how long the returned pointer stays valid. A null result becomes
        // "(none)", which keeps the expectations plain string comparisons.
        TicketFile file(&pathBuf);
        const char *v = file.GetTicket(StrRef(address), StrRef(user));
        return v ? v : "(none)";
    }

    // Leaves the outcome in e without judging it, for tests that expect a failure. UpdateOk is the
    // variant for updates that must succeed.
    void Update(const char *address, const char *user, const char *value, int remove, Error *e)
    {
        TicketFile file(&pathBuf);
        file.UpdateTicket(StrRef(address), StrRef(user), StrRef(value), remove, e);
    }

    void UpdateOk(const char *address, const char *user, const char *value, int remove = 0)
    {
        Error e;
        Update(address, user, value, remove, &e);
        StrBuf text;
        e.Fmt(&text);
        EXPECT_FALSE(e.Test()) << text.Text();
    }

    // The names in the test directory.
    std::vector<std::string> Entries()
    {
        // Names arrive in whatever order readdir gives. The callers expect a single name, so no
        // sorting is needed.
        std::vector<std::string> names;
        DIR *d = opendir(dir.c_str());
        while (struct dirent *ent = readdir(d))
            if (strcmp(ent->d_name, ".") && strcmp(ent->d_name, ".."))
                names.push_back(ent->d_name);
        closedir(d);
        return names;
    }

    std::string path;
    StrBuf pathBuf;
};

TEST_F(TicketFileTest, MatchTable)
{
    // The lines without both separators must be skipped without hiding the entries after them. In
    // the carol line the first '=' and the first ':' after it end the address and the user, so the
    // ticket keeps its own '=' and ':' characters.
    Put(path, "host:2468=bob:T1\n"
              "HOST:2468=alice:T2\n"
              "localhost:1777=bob:T3\n"
              "1888=bob:T4\n"
              "a line without the separators\n"
              "nocolon=bob\n"
              "h:1=carol:val=with:colons\n"
              "h:1=******:WILD\n"
              "h:2=bob:first\n"
              "h:2=bob:second\n"
              "h:3=:empty user\n");
    struct {
        const char *address, *user, *ticket;
    } table[] = {
        {"host:2468", "bob", "T1"},
        {"Host:2468", "bob", "T1"}, // addresses differ only in case
        {"HOST:2468", "alice", "T2"},
        {"host:2468", "carol", "(none)"},
        {"1777", "bob", "T3"}, // a bare port is a port of this host
        {"localhost:1777", "bob", "T3"},
        {"LOCALHOST:1777", "bob", "T3"},
        {"1888", "bob", "(none)"}, // a bare port in the file is never found
        {"localhost:1888", "bob", "(none)"},
        {"h:1", "carol", "val=with:colons"},
        {"h:2", "bob", "first"}, // the first entry in file order
        {"h:3", "", "empty user"},
        {"nocolon", "bob", "(none)"},
        {"", "bob", "(none)"},
    };
    for (auto &row : table)
        EXPECT_EQ(Ticket(row.address, row.user), row.ticket) << row.address << " " << row.user;
}

TEST_F(TicketFileTest, UserCaseFollowsTheProcessRule)
{
    Put(path, "host:2468=Bob:T1\n");
    EXPECT_EQ(Ticket("host:2468", "bob"), "(none)");
    // Holds from here to the end of the test. The lookup above ran under the inherited rule, where
    // "bob" does not match the stored "Bob".
    CaseUse folded(1);
    EXPECT_EQ(Ticket("host:2468", "bob"), "T1");
    EXPECT_EQ(Ticket("host:2468", "BOB"), "T1");
}

TEST_F(TicketFileTest, WildcardUserIsNoWildcard)
{
    Put(path, "h:1=******:unnamed\n"
              "h:1=alice:A\n");
    // A stored entry of the unnamed user is nobody else's ticket, and a
    // user name holding the wildcard reaches no other user's ticket.
    EXPECT_EQ(Ticket("h:1", "bob"), "(none)");
    EXPECT_EQ(Ticket("h:1", "alice"), "A");
    EXPECT_EQ(Ticket("h:1", "******"), "(none)");
    EXPECT_EQ(Ticket("h:1", "x******"), "(none)");
    EXPECT_EQ(Ticket("h:1", "*******"), "(none)");
}

TEST_F(TicketFileTest, WildcardUserUpdatesOnlyItsOwnEntry)
{
    // The wildcard name gets an ordinary entry of its own: it is appended, then replaced in place,
    // then removed, while the lines of alice and bob stay untouched throughout.
    Put(path, "h:1=alice:A\n");
    UpdateOk("h:1", "******", "W1");
    UpdateOk("h:1", "bob", "B");
    EXPECT_EQ(Get(path), "h:1=alice:A\nh:1=******:W1\nh:1=bob:B\n");
    UpdateOk("h:1", "******", "W2");
    EXPECT_EQ(Get(path), "h:1=alice:A\nh:1=******:W2\nh:1=bob:B\n");
    UpdateOk("h:1", "******", "", 1);
    EXPECT_EQ(Get(path), "h:1=alice:A\nh:1=bob:B\n");
    UpdateOk("h:1", "******", "", 1);
    EXPECT_EQ(Get(path), "h:1=alice:A\nh:1=bob:B\n") << "nothing of another user is removed";
}

TEST_F(TicketFileTest, LineEndsOfEveryKindAreRead)
{
    // One file mixes CR LF, a lone CR, a lone LF and a last line with no ending. A CR left on a
    // value would show as "v1\r" instead of "v1".
    Put(path, "a:1=u:v1\r\nb:1=u:v2\rc:1=u:v3\nd:1=u:v4");
    EXPECT_EQ(Ticket("a:1", "u"), "v1");
    EXPECT_EQ(Ticket("b:1", "u"), "v2");
    EXPECT_EQ(Ticket("c:1", "u"), "v3");
    EXPECT_EQ(Ticket("d:1", "u"), "v4");
}

TEST_F(TicketFileTest, LongValueSurvives)
{
    // The entry makes a line of 9009 bytes with its newline, so both writing and reading must cope
    // with a line far longer than a usual ticket.
    std::string value(9000, 'k');
    UpdateOk("h:1", "bob", value.c_str());
    EXPECT_EQ(Ticket("h:1", "bob"), value);
}

TEST_F(TicketFileTest, MissingFileHasNoTicketsAndFirstUpdateCreatesIt)
{
    EXPECT_EQ(Ticket("h:1", "bob"), "(none)");
    EXPECT_FALSE(Exists(path)) << "a lookup creates nothing";
    UpdateOk("h:1", "bob", "T");
    EXPECT_EQ(Get(path), "h:1=bob:T\n");
    EXPECT_EQ(Mode(path), 0400);
}

TEST_F(TicketFileTest, UpdatesKeepPlacesAndDropJunk)
{
    Put(path, "one:1=u:old1\n"
              "junk without separators\n"
              "two:1=u:old2\n"
              "three:1=u:old3\n");
    // Starts from a wider mode, so the 0400 found after the update must have been set by it and
    // not carried over from the old file.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    UpdateOk("TWO:1", "u", "new2"); // matched ignoring case; the stored address stays
    EXPECT_EQ(Get(path), "one:1=u:old1\ntwo:1=u:new2\nthree:1=u:old3\n");
    EXPECT_EQ(Mode(path), 0400);
    UpdateOk("four:1", "u", "new4");
    EXPECT_EQ(Get(path), "one:1=u:old1\ntwo:1=u:new2\nthree:1=u:old3\nfour:1=u:new4\n");
    UpdateOk("one:1", "u", "", 1);
    EXPECT_EQ(Get(path), "two:1=u:new2\nthree:1=u:old3\nfour:1=u:new4\n");
    // A bare port is stored with localhost in front, as "localhost:2468". Lookups expand a bare
    // port the same way, so an entry stored without the host could not be found.
    UpdateOk("2468", "u", "port");
    EXPECT_EQ(Ticket("localhost:2468", "u"), "port");
    UpdateOk("nine:1", "u", "", 1); // removing what is not there rewrites the file
    EXPECT_EQ(Get(path), "two:1=u:new2\nthree:1=u:old3\nfour:1=u:new4\nlocalhost:2468=u:port\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"tickets"}) << "no temporary file is left";
}

TEST_F(TicketFileTest, UpdateWithFoldedUserTakesTheNewName)
{
    CaseUse folded(1);
    // The folded rule makes "bob" match the stored "Bob", so the entry is replaced and not
    // doubled. The user is rewritten as given, unlike an address, which keeps its stored spelling.
    Put(path, "h:1=Bob:old\n");
    UpdateOk("h:1", "bob", "new");
    EXPECT_EQ(Get(path), "h:1=bob:new\n");
}

TEST_F(TicketFileTest, FieldsThatWouldChangeOtherEntriesAreRefused)
{
    Put(path, "h:1=bob:T\n");
    // Each row holds a character that would shift a field when the line is read back. Address
    // "h=1" would read as address "h", and user "bo:b" as user "bo" with ticket "b:v". A line
    // break would start a second entry.
    struct {
        std::string address, user, value;
    } table[] = {
        {"h:1", "bob", "x\nevil:1=bob:planted"},
        {"h:1", "bob", "x\rmore"},
        {"h=1", "bob", "v"},
        {"h:1\n", "bob", "v"},
        {"h:1", "bo:b", "v"},
        {"h:1", "bob\n", "v"},
        {"h:1", "bob", std::string("v\0w", 3)},
    };
    for (auto &row : table) {
        Error e;
        TicketFile file(&pathBuf);
        // The lengths are passed explicitly because the last value has a NUL in the middle. Taken
        // as a C string it would shrink to "v" and be a valid ticket.
        file.UpdateTicket(StrRef(row.address.data(), (int)row.address.size()),
                          StrRef(row.user.data(), (int)row.user.size()),
                          StrRef(row.value.data(), (int)row.value.size()), 0, &e);
        EXPECT_TRUE(e.Test()) << row.address << "|" << row.user << "|" << row.value;
        StrBuf text;
        e.Fmt(&text);
        EXPECT_EQ(std::string(text.Text()), "write: " + path + ": Invalid argument");
        // A refusal must come before the file is touched, so the old content is compared after
        // every row.
        EXPECT_EQ(Get(path), "h:1=bob:T\n");
    }
}

// Writes fail as on a full disk.
ssize_t FailingWrite(int, const void *, size_t)
{
    errno = ENOSPC;
    return -1;
}
// Fails after the writes have succeeded, so the new data is already in the temporary file when the
// update has to give up.
int FailingFsync(int)
{
    errno = EIO;
    return -1;
}

TEST_F(TicketFileTest, FailedWriteLeavesTheOldFile)
{
    Put(path, "h:1=bob:T\n");
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    // Round 0 breaks write and round 1 breaks fsync. Each round tries to replace an entry and to
    // add one, since both must leave the old file alone.
    for (int fault = 0; fault < 2; ++fault) {
        if (fault == 0)
            FileSysOs::calls.write = FailingWrite;
        else
            FileSysOs::calls.fsync = FailingFsync;
        Error e;
        Update("h:1", "bob", "NEW", 0, &e);
        Error e2;
        Update("h:2", "carol", "C", 0, &e2);
        // Restores the whole table before anything is checked, so round 1 runs with a working
        // write and no later test inherits a fault.
        FileSysOs::calls = FileSysOs::real;
        EXPECT_TRUE(e.Test()) << fault;
        EXPECT_TRUE(e2.Test()) << fault;
        StrBuf text;
        e.Fmt(&text);
        EXPECT_NE(std::string(text.Text()).find(fault ? "fsync" : "write"), std::string::npos)
            << text.Text();
        EXPECT_EQ(Get(path), "h:1=bob:T\n") << fault;
        EXPECT_EQ(Mode(path), 0400);
        EXPECT_EQ(Entries(), std::vector<std::string>{"tickets"}) << "the temporary file is gone";
    }
}

// Opens for reading of one path fail as for a file the user may not read.
std::string unreadable;
int RefusingOpen(const char *p, int flags, mode_t mode)
{
    // O_RDONLY is an access mode and not a bit that can be tested alone, hence the mask. Opens of
    // other paths, or for writing, go to the real call.
    if (unreadable == p && (flags & O_ACCMODE) == O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return FileSysOs::real.open(p, flags, mode);
}

TEST_F(TicketFileTest, UnreadableFileGivesNothingAndIsNotWritten)
{
    Put(path, "h:1=bob:T\n");
    unreadable = path;
    FileSysOs::calls.open = RefusingOpen;
    // All three operations run while the open is refused and their results are kept for later. The
    // checks wait until the real calls are back, because a failed ASSERT returns at once and would
    // leave the refusal installed.
    std::string ticket = Ticket("h:1", "bob");
    StrBuf listed;
    TicketFile lister(&pathBuf);
    lister.List(listed);
    Error e;
    Update("h:2", "carol", "C", 0, &e);
    FileSysOs::calls = FileSysOs::real;

    EXPECT_EQ(ticket, "(none)");
    EXPECT_EQ(listed.Length(), 0);
    // An update must report the failed read, although a lookup or listing just finds nothing.
    // Going on as if the file were empty would replace it and lose bob's ticket.
    ASSERT_TRUE(e.Test());
    StrBuf text;
    e.Fmt(&text);
    EXPECT_EQ(std::string(text.Text()), "open for read: " + path + ": Permission denied");
    EXPECT_EQ(Get(path), "h:1=bob:T\n");
}

TEST_F(TicketFileTest, DirectoryOrEmptyPathDoesNothing)
{
    // With a directory at the path, an update neither fails nor writes: the directory stays, no
    // temporary file appears beside it and nothing is created inside.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    Error e;
    Update("h:1", "bob", "T", 0, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Ticket("h:1", "bob"), "(none)");
    EXPECT_EQ(Entries(), std::vector<std::string>{"tickets"});
    DIR *d = opendir(path.c_str());
    int inside = 0;
    while (struct dirent *ent = readdir(d))
        inside += ent->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(inside, 0);

    // An empty path means there is no ticket file. Updates then succeed without effect and lookups
    // return null.
    StrBuf empty;
    TicketFile none(&empty);
    Error e2;
    none.UpdateTicket(StrRef("h:1"), StrRef("bob"), StrRef("T"), 0, &e2);
    EXPECT_FALSE(e2.Test());
    TicketFile none2(&empty);
    EXPECT_EQ(none2.GetTicket(StrRef("h:1"), StrRef("bob")), nullptr);
}

TEST_F(TicketFileTest, OneOperationPerObject)
{
    Put(path, "h:1=bob:T\n");
    // The first call uses the object up. After it a lookup returns null even for an entry that
    // exists, and an update reports no error yet changes nothing.
    TicketFile file(&pathBuf);
    EXPECT_STREQ(file.GetTicket(StrRef("h:1"), StrRef("bob")), "T");
    EXPECT_EQ(file.GetTicket(StrRef("h:1"), StrRef("bob")), nullptr);
    Error e;
    file.UpdateTicket(StrRef("h:2"), StrRef("bob"), StrRef("U"), 0, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Get(path), "h:1=bob:T\n") << "the second operation writes nothing";
}

TEST_F(TicketFileTest, Listings)
{
    Put(path, "a:1=**++**:FP1\n"
              "b:2=++++++:FP2\n"
              "c:3=**++**:FP3\n"
              "d:4=bob:T\n");
    // Starts with text in the buffer to show that a listing adds to it. ListUser writes address
    // and ticket, while List puts the user in parentheses between them.
    StrBuf out("before\n");
    TicketFile trusted(&pathBuf);
    trusted.ListUser(StrRef("**++**"), out);
    EXPECT_STREQ(out.Text(), "before\na:1 FP1\nc:3 FP3\n") << "appended";

    StrBuf all;
    TicketFile lister(&pathBuf);
    lister.List(all);
    EXPECT_STREQ(all.Text(), "a:1 (**++**) FP1\nb:2 (++++++) FP2\nc:3 (**++**) FP3\nd:4 (bob) T\n");

    // Folding would let a lookup of "BOB" find bob's ticket, but ListUser ignores the case rule
    // and returns nothing.
    CaseUse folded(1);
    StrBuf exact;
    TicketFile byUser(&pathBuf);
    byUser.ListUser(StrRef("BOB"), exact);
    EXPECT_EQ(exact.Length(), 0) << "listing compares byte for byte";
}

TEST_F(TicketFileTest, TrustEntriesPromoteAndRemove)
{
    // The same address and ticket are stored under a second user name before the first is removed.
    // User and address together identify an entry, so the removal leaves the other one standing.
    UpdateOk("10.0.0.1:2468", "++++++", "FP");
    UpdateOk("10.0.0.1:2468", "**++**", "FP");
    UpdateOk("10.0.0.1:2468", "++++++", "", 1);
    EXPECT_EQ(Get(path), "10.0.0.1:2468=**++**:FP\n");
}

TEST_F(TicketFileTest, ConcurrentUpdatesLoseNothing)
{
    // Makes 6 * 15 * 2 = 180 updates from six processes. An update that read the file before
    // another finished and wrote after it would drop that one's entry.
    const int procs = 6, each = 15;
    UpdateOk("shared:1", "seed", "0");
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child collects failures in a flag and reports them through its exit status,
            // since test failures recorded in a child never reach the parent. It leaves by _exit
            // so that the fixture's cleanup does not run there.
            int failed = 0;
            for (int i = 0; i < each; ++i) {
                std::string user = "u" + std::to_string(p) + "_" + std::to_string(i);
                // Values are unique because i stays below 1000: process 2 at step 7 writes
                // "v2007". A ticket stored under the wrong user would therefore be noticed.
                std::string value = "v" + std::to_string(p * 1000 + i);
                Error e;
                TicketFile file(&pathBuf);
                file.UpdateTicket(StrRef("shared:1"), StrRef(user.c_str()), StrRef(value.c_str()),
                                  0, &e);
                failed |= e.Test();
                // Everybody also rewrites one common entry.
                Error e2;
                TicketFile common(&pathBuf);
                common.UpdateTicket(StrRef("shared:1"), StrRef("seed"), StrRef(value.c_str()), 0,
                                    &e2);
                failed |= e2.Test();
            }
            _exit(failed ? 1 : 0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < procs; ++p) {
        for (int i = 0; i < each; ++i) {
            std::string user = "u" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(Ticket("shared:1", user.c_str()), "v" + std::to_string(p * 1000 + i));
        }
    }
    std::string content = Get(path);
    // Expects 91 lines: 90 separate users and the one seed entry, which was rewritten 90 times but
    // never doubled. Its final value depends on who came last, so just its start is checked.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), procs * each + 1);
    EXPECT_EQ(content.find("shared:1=seed:"), 0u) << "the first entry kept its place";
    EXPECT_EQ(Mode(path), 0400);
    EXPECT_EQ(Entries(), std::vector<std::string>{"tickets"});
}

// Another writer that keeps the file busy: it always holds the lock of the
// current file and replaces that file `generations` times, locking each new
// file before it renames it into place, so that a process waiting for the
// lock only ever finds files that were replaced meanwhile. It tells `ready`
// once it holds the first lock, and ends after the last replacement.
pid_t StartBusyWriter(const std::string &path, int generations, int ready)
{
    // The parent gets the child's pid, or -1 if fork failed, which the caller checks. The child
    // never returns from here, and its exit codes 2, 3 and 4 tell which step failed.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int held = open(path.c_str(), O_RDONLY);
    if (held < 0 || flock(held, LOCK_EX) < 0)
        _exit(2);
    // Sent after the lock is taken, so an update started on this signal is sure to find the file
    // locked.
    if (write(ready, "r", 1) != 1)
        _exit(3);
    std::string temp = path + ".busy";
    for (int g = 0; g < generations; ++g) {
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string line = "busy:1=w:" + std::to_string(g) + "\n";
        if (fd < 0 || flock(fd, LOCK_EX) < 0 || write(fd, line.data(), line.size()) < 0 ||
            rename(temp.c_str(), path.c_str()) < 0)
            _exit(4);
        usleep(2000); // the waiting process finds the old file replaced
        // Must follow the rename. A waiter that now gets the old lock holds a file the path no
        // longer names, and has to start over with the new one.
        close(held);  // releases the old file's lock
        held = fd;
        usleep(2000); // and meets the new file locked
    }
    _exit(0);
}

TEST_F(TicketFileTest, UpdateWaitsOutAWriterThatKeepsReplacingTheFile)
{
    // However often other writers replace the file while an update waits,
    // each replacement is an update they finished: the waiting update is
    // delayed, never refused.
    UpdateOk("busy:1", "w", "start");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // With two pauses of 2 ms per generation the writer stays busy for at least 600 ms, long
    // enough to exhaust an update that gave up after a few retries.
    const int generations = 150;
    pid_t writer = StartBusyWriter(path, generations, ready[1]);
    ASSERT_GT(writer, 0);
    // The parent drops its copy of the write end. If the writer dies before signalling, the read
    // then returns 0 and the test fails instead of hanging.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    Error e;
    Update("h:1", "bob", "T", 0, &e);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    StrBuf text;
    e.Fmt(&text);
    EXPECT_FALSE(e.Test()) << text.Text();
    // The writer puts down just its own line each time, so bob's line survives only if the update
    // ran after the last replacement, number 149, and started from that file's content.
    EXPECT_EQ(Get(path), "busy:1=w:" + std::to_string(generations - 1) + "\nh:1=bob:T\n");
}

} // namespace
