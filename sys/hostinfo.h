// Facts about the host and the user (user id, user and host name, working
// directory, default ticket and trust file names), process ids and the
// advisory locks of log and append files.
#pragma once

#include "support/strbuf.h"

class Enviro;

// The pattern of temporary file names (process id, counter) and the
// temporary directory when neither TEMP nor TMP is set.
extern const char *lclTemp;
extern const char *gblTemp;

// Every operation reads settings through the Enviro given, or through a
// temporary one when none is given; each answers 1 on success, 0 when the
// fact is not available.
class HostInfo {
  public:
    int GetUid(int &uid);
    int GetHost(StrBuf &host);
    // USER, else the login name of the real user id.
    int GetUser(StrBuf &user, Enviro *enviro = nullptr);
    // PWD, else the working directory; always 1.
    int GetCwd(StrBuf &cwd, Enviro *enviro = nullptr);
    // The setting varName, else HOME followed by "/." and baseName; 0 with
    // out unchanged when neither exists.
    int GetHomeFile(const StrRef &baseName, StrBuf &out, Enviro *enviro, const char *varName);
    int GetTicketFile(StrBuf &out, Enviro *enviro = nullptr);
    int GetTrustFile(StrBuf &out, Enviro *enviro = nullptr);

  private:
    static int AccountName(StrBuf &user);
};

class Pid {
  public:
    static int GetID();
    // 1 when the process exists and may be signalled.
    static int IsAlive(int pid);
};

// Advisory lock modes of LockFile.
enum LockMode {
    LockRelease = 0,
    LockShared = 1,
    LockExclusive = 2,
    LockSharedNoWait = 3,
    LockExclusiveNoWait = 4,
};

// flock on a descriptor by LockMode; 0 on success, -1 on failure or for
// any other mode.
int LockFile(int fd, int mode);
