// HTTP request heads and bodies from a browser: whatever the bytes, the
// head reader must stay inside its limits, never read outside what it
// stored, and end; a head or body that is not whole is refused, and a
// refused request keeps no body; the log form of the head must hold no
// credential and no control byte but its line ends; the posted size of
// the bytes as a form's text stays within its bounds.
//
// The bytes arrive over a real socket pair whose other end is closed
// after them, as a browser that sends and stops would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/nettcp.h"
#include "web/dispatch/q9wthread.h"
#include "web/server/web822.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 60000)
        return 0;
    // The same bytes as a form's text: a browser posts at least one byte
    // for each, and at most the nine of a replacement character.
    int64_t posted = Web822FormSize::Encoded(StrRef((const char *)data, (int)size));
    if (posted < (int64_t)size || posted > 9 * (int64_t)size)
        abort();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0)
        return 0;
    int buf = 256 * 1024;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    if (write(sv[0], data, size) != (ssize_t)size) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    close(sv[0]);

    Web822 web(new NetTcpTransport(sv[1]));
    Web822Limits limits;
    limits.maxHead = 2048;
    limits.maxBody = 4096;
    limits.timeout = 5;
    web.SetLimits(limits);
    bool whole = web.LoadHeader();
    if (web.HeadBytes() > limits.maxHead)
        abort();
    if (whole && web.Refusal() == W822_HEAD_TOO_LARGE)
        abort();
    if (!whole && web.HeadBytes() && web.Refusal() == W822_SERVE)
        abort();
    int n = web.BodyLength();
    if (n < 0 || n > limits.maxBody || (n && !web.Body()))
        abort();
    if (n && web.Refusal() != W822_SERVE)
        abort();
    StrPtr *length = web.GetVar("content-length");
    if (whole && web.Refusal() == W822_SERVE && length && n != atoi(length->Text()))
        abort();

    StrBuf logged;
    q9wThread::AppendLoggedHeaders(web, logged);
    StrBuf all;
    web.AppendHeaders(all);
    // Each byte at most as an escape of four.
    if (logged.Length() > 4 * all.Length())
        abort();
    // No control byte of the browser's reaches the log, C1 controls
    // neither: only the LF that ends each line.
    for (int i = 0; i < logged.Length(); ++i) {
        unsigned char c = (unsigned char)logged[i];
        if ((c < ' ' || c == 0x7f || (c >= 0x80 && c <= 0x9f)) && c != '\n')
            abort();
    }
    StrRef name, value;
    for (int i = 0; web.VarAt(i, name, value); ++i)
        for (const char *p = name.Text(); p < name.End(); ++p)
            if (*p >= 'A' && *p <= 'Z')
                abort();
    if (strstr(logged.Text(), "\nauthorization:") || !strncmp(logged.Text(), "authorization:", 14))
        abort();
    return 0;
}
