/*
 * Asks the kernel through ioctl how many bytes a socket still holds unsent or unread, answering -1
 * when it cannot tell, and fills both call tables with these functions.
 */
#include "sys/socketos.h"

#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

namespace {

int RealUnsent(int fd)
{
#if defined(SIOCOUTQ)
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) == 0 && queued >= 0)
        return queued;
#else
    (void)fd;
#endif
    return -1;
}

int RealUnread(int fd)
{
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= 0)
        return waiting;
    return -1;
}

} // namespace

const SocketOs SocketOs::real = {RealUnsent, RealUnread};
SocketOs SocketOs::calls = {RealUnsent, RealUnread};
