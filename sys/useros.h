// The user-database and privilege calls of a server that starts as root
// and gives its privileges up. They are reached through one process-wide
// table so that a test can put an unknown user, a failing call or another
// effective user in place of the real ones and restore the table after.
#pragma once

#include <pwd.h>
#include <sys/types.h>

struct UserOs {
    uid_t (*geteuid)();
    struct passwd *(*getpwnam)(const char *name);
    int (*initgroups)(const char *user, gid_t group);
    int (*setgid)(gid_t gid);
    int (*setuid)(uid_t uid);

    // The table in use, and the real system calls.
    static UserOs calls;
    static const UserOs real;
};
