// The lock of a file's folder: the folder a path names; a held lock keeps
// every other holder out, also after the file was replaced by a rename,
// and the next holder that waited gets it once it is released; a folder
// that cannot be opened or locked leaves an error, nothing held and no
// descriptor open; an interrupted wait goes on waiting.
#include "sys/files/folderlock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/sys/files/filetest.h"

namespace {

TEST(FolderLockPath, TheFolderOfAPath)
{
    struct Case {
        const char *path, *folder;
    } cases[] = {
        {"/a/b/c.txt", "/a/b"}, {"/c.txt", "/"}, {"c.txt", "."},
        {"a/c.txt", "a"},       {"/a/b/", "/a/b"}, {"", "."},
    };
    for (const Case &c : cases) {
        StrBuf folder;
        FolderLock::FolderOf(StrRef(c.path), folder);
        EXPECT_STREQ(folder.Text(), c.folder) << c.path;
    }
}

// What the replaced calls saw and do.
struct Calls {
    int opens = 0;
    int closes = 0;
    int interruptions = 0;  // flock calls to fail with EINTR first
    int failure = 0;        // errno of every flock call after those
    std::promise<void> *waiting = nullptr; // told when a flock would wait
};
Calls calls;

int CountOpen(const char *path, int flags)
{
    int fd = FolderLockOs::real.open(path, flags);
    if (fd >= 0)
        ++calls.opens;
    return fd;
}

int CountClose(int fd)
{
    ++calls.closes;
    return FolderLockOs::real.close(fd);
}

int FaultyFlock(int fd, int operation)
{
    if (calls.interruptions > 0) {
        --calls.interruptions;
        errno = EINTR;
        return -1;
    }
    if (calls.failure) {
        errno = calls.failure;
        return -1;
    }
    if (calls.waiting && FolderLockOs::real.flock(fd, operation | LOCK_NB) < 0 &&
        errno == EWOULDBLOCK) {
        calls.waiting->set_value();
        calls.waiting = nullptr;
    }
    return FolderLockOs::real.flock(fd, operation);
}

class FolderLockTest : public FileTest {
  protected:
    void SetUp() override
    {
        FileTest::SetUp();
        calls = Calls();
        FolderLockOs::calls = {CountOpen, FaultyFlock, CountClose};
        Put(At("f.txt"), "as it was\n");
    }
    void TearDown() override
    {
        FolderLockOs::calls = FolderLockOs::real;
        FileTest::TearDown();
    }
    // Another holder could take the lock of the folder now, without
    // waiting.
    static bool FreeNow(const std::string &folder)
    {
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << folder;
        bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }
};

TEST_F(FolderLockTest, AHeldLockKeepsOthersOutUntilReleased)
{
    {
        FolderLock lock;
        Error e;
        lock.Take(StrRef(At("f.txt").c_str()), &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        EXPECT_TRUE(lock.Held());
        EXPECT_FALSE(FreeNow(dir));
        // The file's replacement is a new file; the folder stays locked.
        Put(At("fresh"), "new\n");
        ASSERT_EQ(rename(At("fresh").c_str(), At("f.txt").c_str()), 0);
        EXPECT_FALSE(FreeNow(dir));
        // Nothing is left beside the file.
        EXPECT_EQ(Get(At("f.txt")), "new\n");
        EXPECT_FALSE(Exists(At("fresh")));
        lock.Release();
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(FreeNow(dir));
        lock.Take(StrRef(At("f.txt").c_str()), &e);
        ASSERT_FALSE(e.Test()) << ErrorMessage(e);
        EXPECT_FALSE(FreeNow(dir));
    }
    // The object's end lets it go.
    EXPECT_TRUE(FreeNow(dir));
    EXPECT_EQ(calls.opens, calls.closes);
}

TEST_F(FolderLockTest, TheNextHolderWaitsForTheRelease)
{
    FolderLock first;
    Error e;
    first.Take(StrRef(At("f.txt").c_str()), &e);
    ASSERT_FALSE(e.Test()) << ErrorMessage(e);
    std::promise<void> waiting;
    std::future<void> seen = waiting.get_future();
    calls.waiting = &waiting;
    std::promise<bool> taken;
    std::future<bool> held = taken.get_future();
    std::thread second([&] {
        FolderLock other;
        Error e2;
        other.Take(StrRef(At("other.txt").c_str()), &e2);
        taken.set_value(!e2.Test() && other.Held());
        // A take that never waited wakes the test as well, which then
        // finds it done while the first still holds the lock.
        if (calls.waiting) {
            calls.waiting->set_value();
            calls.waiting = nullptr;
        }
    });
    // The second found the folder locked and waits for it.
    seen.wait();
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the second holder took the lock while the first held it";
    first.Release();
    EXPECT_TRUE(held.get());
    second.join();
    EXPECT_TRUE(FreeNow(dir));
}

TEST_F(FolderLockTest, FailuresLeaveNothingHeldOrOpen)
{
    struct Case {
        const char *name;
        std::string path;
        int failure;
        const char *said; // a part of the error
    } cases[] = {
        {"no folder", At("missing/f.txt"), 0, "missing"},
        {"a file in the folder's place", At("f.txt/g.txt"), 0, "f.txt"},
        {"the lock refused", At("f.txt"), ENOLCK, "flock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.failure = c.failure;
        FolderLock lock;
        Error e;
        lock.Take(StrRef(c.path.c_str()), &e);
        ASSERT_TRUE(e.Test());
        EXPECT_NE(ErrorMessage(e).find(c.said), std::string::npos) << ErrorMessage(e);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(calls.opens, calls.closes);
        calls.failure = 0;
        EXPECT_TRUE(FreeNow(dir));
    }
}

TEST_F(FolderLockTest, AnInterruptedWaitGoesOn)
{
    calls.interruptions = 2;
    FolderLock lock;
    Error e;
    lock.Take(StrRef(At("f.txt").c_str()), &e);
    EXPECT_FALSE(e.Test()) << ErrorMessage(e);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(calls.interruptions, 0);
    EXPECT_FALSE(FreeNow(dir));
}

} // namespace
