#include "web/server/q9whostcheck.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include "client/net/netaddrinfo.h"
#include "support/error.h"
#include "support/strtools.h"
#include "sys/commandrunner.h"
#include "sys/hostinfo.h"
#include "sys/timer.h"

namespace {

const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// The 16 bytes of an address text (IPv4 mapped into IPv6); false for a
// text that is no address.
bool AddressBytes(const StrPtr &text, unsigned char out[16])
{
    char bare[64];
    if (text.Length() >= (int)sizeof bare || memchr(text.Text(), 0, text.Length()))
        return false;
    memcpy(bare, text.Text(), text.Length());
    bare[text.Length()] = 0;
    unsigned char v4[4];
    if (inet_pton(AF_INET, bare, v4) == 1) {
        memcpy(out, kMapped, 12);
        memcpy(out + 12, v4, 4);
        return true;
    }
    return inet_pton(AF_INET6, bare, out) == 1;
}

// The lookup of the host name runs in a child of its own: a resolver
// that does not answer is left behind after the time limit instead of
// holding up the start.
class NameLookup : public CommandRunner {
  public:
    // The canonical name and the addresses of name, one a line, as far
    // as they came within limitMs.
    void Run(const StrPtr &name, int limitMs, StrBuf &out);

  private:
    static void Resolve(const StrPtr &name, int fd);
};

void NameLookup::Resolve(const StrPtr &name, int fd)
{
    AddrInfoQuery query(name, StrRef(""));
    query.SetFlags(AI_CANONNAME);
    Error e;
    if (!query.Resolve(&e))
        return;
    StrBuf lines;
    const addrinfo *first = query.Result();
    if (first && first->ai_canonname)
        lines << first->ai_canonname << "\n";
    for (const addrinfo *a = first; a; a = a->ai_next) {
        StrBuf address;
        FormatSockAddr(a->ai_family, a->ai_addr, 0, &address);
        lines << address << "\n";
    }
    for (const char *p = lines.Text(), *end = lines.End(); p < end;) {
        ssize_t n = write(fd, p, end - p);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
    }
}

void NameLookup::Run(const StrPtr &name, int limitMs, StrBuf &out)
{
    int fds[2];
    if (pipe(fds) < 0)
        return;
    pid = forkFn();
    if (pid == 0) {
        close(fds[0]);
        Resolve(name, fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        pid = 0;
        close(fds[0]);
        return;
    }
    int64_t until = Deadline::NowMs() + limitMs;
    for (;;) {
        int64_t left = until - Deadline::NowMs();
        pollfd p = {fds[0], POLLIN, 0};
        int n = left > 0 ? poll(&p, 1, (int)left) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buf[512];
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.Append(buf, (int)got);
    }
    close(fds[0]);
    StopChild(100);
}

} // namespace

void q9wHostCheck::Add(const StrPtr &name)
{
    // A bare IPv6 address as it is, else a name or address as a Host
    // value gives it.
    unsigned char bytes[16];
    StrBuf part, key;
    if (AddressBytes(name, bytes))
        part.Set(name);
    else
        HostPart(name, part);
    Key(part, key);
    if (key.Length() && !names.FindVar(key))
        names.SetVar(key, StrRef("1"));
}

void q9wHostCheck::AddList(const char *list)
{
    StrTools::EachListWord(list, [this](const StrRef &word) { Add(word); });
}

void q9wHostCheck::AddMachine(int limitMs)
{
    StrBuf host;
    if (!HostInfo().GetHost(host) || !host.Length())
        return;
    Add(host);
    StrBuf found;
    NameLookup().Run(host, limitMs, found);
    // Only whole lines: what a lookup cut short left half is not a name.
    const char *p = found.Text(), *end = found.End();
    while (const char *eol = (const char *)memchr(p, '\n', end - p)) {
        Add(StrRef(p, (int)(eol - p)));
        p = eol + 1;
    }
}

bool q9wHostCheck::Accepts(const StrPtr &host, const StrPtr &localAddress)
{
    StrBuf part, key, local;
    HostPart(host, part);
    if (IsLoopback(part))
        return true;
    Key(part, key);
    if (!key.Length())
        return false;
    if (names.FindVar(key))
        return true;
    // The address the browser reached (the connection's own address is
    // a text such as "unknown" when it has none).
    unsigned char bytes[16];
    if (!AddressBytes(localAddress, bytes))
        return false;
    Key(localAddress, local);
    return local == key;
}

void q9wHostCheck::HostPart(const StrPtr &value, StrBuf &out)
{
    const char *p = value.Text(), *end = value.End();
    if (p < end && *p == '[') {
        const char *close = (const char *)memchr(p, ']', end - p);
        if (close)
            out.Set(p + 1, (int)(close - p - 1));
        else
            out.Clear();
        return;
    }
    const char *colon = (const char *)memchr(p, ':', end - p);
    out.Set(p, (int)((colon ? colon : end) - p));
}

void q9wHostCheck::Key(const StrPtr &name, StrBuf &out)
{
    int n = name.Length();
    if (n && name[n - 1] == '.')
        --n;
    StrRef bare(name.Text(), n);
    unsigned char bytes[16];
    if (AddressBytes(bare, bytes)) {
        char text[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, bytes, text, sizeof text);
        out.Set(text);
        return;
    }
    out.Set(bare);
    for (char *p = out.Text(); p < out.End(); ++p)
        *p = StrPtr::Fold(*p);
}

bool q9wHostCheck::IsLoopback(const StrPtr &name)
{
    StrBuf key;
    Key(name, key);
    if (key == "localhost")
        return true;
    unsigned char bytes[16];
    if (!AddressBytes(key, bytes))
        return false;
    if (!memcmp(bytes, kLoopback6, 16))
        return true;
    return !memcmp(bytes, kMapped, 12) && bytes[12] == 127;
}
