/*
 * Checks what HostInfo reports about the user, the host, the current directory and the ticket and
 * trust files, along with process ids and file locks. The answers depend on environment variables,
 * so the tests change those through a guard object that puts the old values back at the end of its
 * scope. Other results are compared with what the system calls return directly. Current directory
 * and environment belong to the whole process, so each test has to restore what it changes.
 */
#include "sys/hostinfo.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/enviro.h"

namespace {

// Sets or unsets environment variables for the life of the object.
class Env {
  public:
    // Undoes the changes in reverse order, which matters when one name was set twice. The second
    // entry holds the value from the first Set, so the original, saved first, must be written
    // last.
    ~Env()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    // A null value unsets the variable. Returns the object so that calls can be chained.
    Env &Set(const char *name, const char *value)
    {
        const char *old = getenv(name);
        // Copies the old value before the change, because the pointer from getenv may not outlive
        // it. The flag keeps an unset variable apart from an empty one.
        saved.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        return *this;
    }

  private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
};

TEST(HostInfo, TicketFile)
{
    struct {
        const char *tickets, *home;
        int result;
        const char *out;
    } table[] = {
        {"/etc/q9t", nullptr, 1, "/etc/q9t"},
        {"/etc/q9t", "/home/u", 1, "/etc/q9t"},
        {nullptr, "/home/u", 1, "/home/u/.q9tickets"},
        {"", "/home/u", 1, "/home/u/.q9tickets"}, // empty counts as unset
        {nullptr, nullptr, 0, "unchanged"},
    };
    for (auto &row : table) {
        // Lives for one row only, so the next row starts from the original environment again.
        Env env;
        env.Set("Q9TICKETS", row.tickets).Set("HOME", row.home).Set("Q9CONFIG", nullptr);
        HostInfo h;
        StrBuf out("unchanged");
        if (row.result)
            out.Clear();
        EXPECT_EQ(h.GetTicketFile(out), row.result);
        EXPECT_STREQ(out.Text(), row.out);
    }
}

TEST(HostInfo, TrustFile)
{
    Env env;
    env.Set("Q9TRUST", nullptr).Set("HOME", "/home/u").Set("Q9CONFIG", nullptr);
    HostInfo h;
    StrBuf out;
    EXPECT_EQ(h.GetTrustFile(out), 1);
    EXPECT_STREQ(out.Text(), "/home/u/.q9trust");
    // The same HostInfo must see the new value, so it may not hold on to its first answer.
    env.Set("Q9TRUST", "/srv/trust");
    out.Clear();
    EXPECT_EQ(h.GetTrustFile(out), 1);
    EXPECT_STREQ(out.Text(), "/srv/trust");
}

TEST(HostInfo, SettingsThroughTheCallersEnviro)
{
    Env env;
    env.Set("HOME", "/home/u").Set("Q9CONFIG", nullptr);
    Enviro enviro;
    // The setting exists only in this Enviro, not in the process environment, and has to win over
    // the default below HOME.
    enviro.Update("Q9TICKETS", "/from/memory");
    HostInfo h;
    StrBuf out;
    EXPECT_EQ(h.GetTicketFile(out, &enviro), 1);
    EXPECT_STREQ(out.Text(), "/from/memory");
}

TEST(HostInfo, CwdFromPwdOrTheSystem)
{
    HostInfo h;
    StrBuf cwd;
    {
        Env env;
        // PWD is handed back as it stands, without a check that it names a directory.
        env.Set("PWD", "any text at all");
        EXPECT_EQ(h.GetCwd(cwd), 1);
        EXPECT_STREQ(cwd.Text(), "any text at all");
    }
    Env env;
    env.Set("PWD", nullptr);
    // With a null buffer getcwd allocates the result, which is why it is freed below. The buffer
    // cwd is not cleared before the next call, so GetCwd must replace its text, not append.
    char *real = getcwd(nullptr, 0);
    EXPECT_EQ(h.GetCwd(cwd), 1);
    EXPECT_STREQ(cwd.Text(), real);
    free(real);
}

TEST(HostInfo, CwdOfARemovedDirectory)
{
    char templ[] = "/tmp/q9cwd.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    char *old = getcwd(nullptr, 0);
    // From here on the process sits in a directory that is about to vanish. GetCwd still has to
    // return 1, but with an empty text in place of "stale".
    ASSERT_EQ(chdir(templ), 0);
    rmdir(templ);
    Env env;
    env.Set("PWD", nullptr);
    HostInfo h;
    StrBuf cwd("stale");
    EXPECT_EQ(h.GetCwd(cwd), 1);
    // Goes back before the text is checked, so that later tests run in a directory that exists.
    EXPECT_EQ(chdir(old), 0);
    free(old);
    EXPECT_STREQ(cwd.Text(), "");
}

TEST(HostInfo, User)
{
    HostInfo h;
    StrBuf user;
    {
        Env env;
        env.Set("USER", "webuser");
        EXPECT_EQ(h.GetUser(user), 1);
        EXPECT_STREQ(user.Text(), "webuser");
    }
    Env env;
    env.Set("USER", nullptr).Set("Q9CONFIG", nullptr);
    struct passwd *pw = getpwuid(getuid());
    user.Set("unchanged");
    EXPECT_EQ(h.GetUser(user), pw ? 1 : 0);
    EXPECT_STREQ(user.Text(), pw ? pw->pw_name : "unchanged");
}

TEST(HostInfo, UidAndHost)
{
    HostInfo h;
    int uid = -1;
    // A user id without a password entry is possible, for example in a container; the check is
    // then skipped.
    if (getpwuid(getuid())) {
        EXPECT_EQ(h.GetUid(uid), 1);
        EXPECT_EQ(uid, (int)getuid());
    }
    StrBuf host;
    ASSERT_EQ(h.GetHost(host), 1);
    char name[256] = {0};
    gethostname(name, sizeof(name) - 1);
    EXPECT_STREQ(host.Text(), name);
    EXPECT_EQ(host.Length(), (int)strlen(name));
}

TEST(Pid, IdAndAlive)
{
    EXPECT_EQ(Pid::GetID(), (int)getpid());
    EXPECT_EQ(Pid::IsAlive(getpid()), 1);
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    // The child must be reaped first: until then it remains as a zombie and its id is still in
    // use.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Pid::IsAlive(child), 0);
}

TEST(LockFile, Modes)
{
    char path[] = "/tmp/q9lock.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A second open, not a dup, because the two descriptors have to conflict with each other
    // within one process.
    int other = open(path, O_RDONLY);

    // Shared locks go together; an exclusive one fails at once without waiting.
    EXPECT_EQ(LockFile(fd, LockShared), 0);
    EXPECT_EQ(LockFile(other, LockSharedNoWait), 0);
    EXPECT_EQ(LockFile(other, LockRelease), 0);
    EXPECT_EQ(LockFile(other, LockExclusiveNoWait), -1);
    EXPECT_EQ(LockFile(fd, LockRelease), 0);
    EXPECT_EQ(LockFile(other, LockExclusiveNoWait), 0);
    EXPECT_EQ(LockFile(fd, LockSharedNoWait), -1);
    EXPECT_EQ(LockFile(other, LockRelease), 0);
    // This mode waits, so the release of the other descriptor just above is needed; without it the
    // test would hang here.
    EXPECT_EQ(LockFile(fd, LockExclusive), 0);
    EXPECT_EQ(LockFile(fd, LockRelease), 0);

    for (int mode : {-1, 5, 99})
        EXPECT_EQ(LockFile(fd, mode), -1) << mode;
    EXPECT_EQ(LockFile(other, LockExclusiveNoWait), 0); // nothing was locked
    close(other);
    close(fd);
    unlink(path);
}

TEST(HostInfo, TemporaryNamePatterns)
{
    EXPECT_STREQ(lclTemp, "tmp.%d.%d");
    EXPECT_STREQ(gblTemp, "/tmp");
}

} // namespace
