#include "sys/hostinfo.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include "sys/enviro.h"

const char *lclTemp = "tmp.%d.%d";
const char *gblTemp = "/tmp";

namespace {

// flock operations by LockMode; -1 for none.
const int lockOps[] = {LOCK_UN, LOCK_SH, LOCK_EX, LOCK_SH | LOCK_NB, LOCK_EX | LOCK_NB};
const int lockOpCount = sizeof(lockOps) / sizeof(lockOps[0]);

// A setting through the caller's Enviro, or a temporary one.
class Settings {
  public:
    explicit Settings(Enviro *given) : enviro(given ? given : &local) {}
    const char *Get(const char *name) { return enviro->Get(name); }

  private:
    Enviro local;
    Enviro *enviro;
};

} // namespace

int HostInfo::GetUid(int &uid)
{
    struct passwd *pw = getpwuid(getuid());
    if (!pw)
        return 0;
    uid = (int)pw->pw_uid;
    return 1;
}

int HostInfo::GetHost(StrBuf &host)
{
    char name[64 + 1];
    if (gethostname(name, sizeof(name) - 1) < 0)
        return 0;
    name[sizeof(name) - 1] = 0;
    host.Set(name);
    return 1;
}

int HostInfo::GetUser(StrBuf &user, Enviro *enviro)
{
    Settings settings(enviro);
    const char *u = settings.Get("USER");
    if (u && *u) {
        user.Set(u);
        return 1;
    }
    return AccountName(user);
}

// The account of a user id does not change while the process runs: it is
// read from the user database once (a server asks for it on every
// connection) and again only when the process has changed its user id.
int HostInfo::AccountName(StrBuf &user)
{
    static StrBuf known;
    static uid_t knownUid;
    static bool haveKnown = false;
    uid_t uid = getuid();
    if (!haveKnown || knownUid != uid) {
        struct passwd *pw = getpwuid(uid);
        if (!pw || !pw->pw_name)
            return 0;
        known.Set(pw->pw_name);
        knownUid = uid;
        haveKnown = true;
    }
    user.Set(known);
    return 1;
}

// A working directory that cannot be obtained (removed, or not
// accessible) gives an empty text.
int HostInfo::GetCwd(StrBuf &cwd, Enviro *enviro)
{
    Settings settings(enviro);
    const char *pwd = settings.Get("PWD");
    if (pwd && *pwd) {
        cwd.Set(pwd);
        return 1;
    }
    char *dir = getcwd(nullptr, 0);
    cwd.Set(dir ? dir : "");
    free(dir);
    return 1;
}

int HostInfo::GetHomeFile(const StrRef &baseName, StrBuf &out, Enviro *enviro, const char *varName)
{
    Settings settings(enviro);
    const char *value = settings.Get(varName);
    if (value && *value) {
        out.Set(value);
        return 1;
    }
    const char *home = settings.Get("HOME");
    if (!home || !*home)
        return 0;
    out.Set(home);
    out << "/." << baseName;
    return 1;
}

int HostInfo::GetTicketFile(StrBuf &out, Enviro *enviro)
{
    return GetHomeFile(StrRef("q9tickets"), out, enviro, "Q9TICKETS");
}

int HostInfo::GetTrustFile(StrBuf &out, Enviro *enviro)
{
    return GetHomeFile(StrRef("q9trust"), out, enviro, "Q9TRUST");
}

int Pid::GetID() { return (int)getpid(); }

int Pid::IsAlive(int pid) { return kill((pid_t)pid, 0) == 0; }

int LockFile(int fd, int mode)
{
    if (mode < 0 || mode >= lockOpCount)
        return -1;
    for (;;) {
        int r = flock(fd, lockOps[mode]);
        if (r == 0 || errno != EINTR)
            return r;
    }
}
