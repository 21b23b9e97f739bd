/*
 * Rids a forked child of the signal state and descriptors it inherited, and ties its life to the
 * parent's.
 */
#include "tests/lib/childprocess.h"

#include <csignal>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace childprocess {

void Prepare(pid_t parent)
{
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl call triggers no signal; the changed parent id shows it.
    if (getppid() != parent)
        _exit(127);
#endif
    (void)parent;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        signal(sig, SIG_DFL);
}

void CloseFromThree()
{
#ifdef SYS_close_range
    // Where this call is unknown or fails, the loop below closes them singly.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
#endif
    struct rlimit rl;
    long top = getrlimit(RLIMIT_NOFILE, &rl) == 0 ? (long)rl.rlim_cur : 1024;
    if (top > 65536)
        top = 65536;
    for (long fd = 3; fd < top; fd++)
        close((int)fd);
}

} // namespace childprocess
