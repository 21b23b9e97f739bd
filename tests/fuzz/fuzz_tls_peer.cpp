// What a peer sends to a TLS server: the record peek, the cleartext
// answer and the handshake must end cleanly on any bytes, never read
// outside their buffers and never wait without a limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/netssl.h"
#include "support/debug.h"

namespace {

NetSslCredentials *credentials = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/q9fuzz.XXXXXX";
    if (!mkdtemp(dir))
        abort();
    credentials = new NetSslCredentials;
    credentials->SetSslDir(StrRef(dir));
    Error e;
    credentials->GenerateCredentials(&e);
    credentials->ReadCredentials(&e);
    // The server context is made once, from the files; then they go.
    int fds[2];
    if (e.Test() || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) < 0)
        abort();
    {
        NetSslTransport first(fds[0], true, credentials);
        first.SslServerInit(nullptr, &e);
    }
    close(fds[1]);
    std::string base = dir;
    unlink((base + "/" + NetSslCredentials::kKeyFile).c_str());
    unlink((base + "/" + NetSslCredentials::kCertFile).c_str());
    rmdir(dir);
    if (e.Test() || !NetSslTransport::sServerCtx)
        abort();
    q9tunable.Set("ssl.client.timeout=1,net.maxwait=1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 60000)
        return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) < 0)
        return 0;
    // The whole input fits the socket buffer; then the peer has ended.
    if (size && write(fds[1], data, size) != (ssize_t)size) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    shutdown(fds[1], SHUT_WR);
    {
        NetSslTransport server(fds[0], true, credentials);
        Error e;
        server.CheckPeerProtocol(&e);
        if (e.Test()) {
            Error s, r;
            NetIoPointers io;
            char reply[] = "refused";
            io.sendPtr = reply;
            io.sendEnd = reply + sizeof reply - 1;
            server.SendOrReceive(io, &s, &r);
        } else {
            server.DoHandshake(&e);
            char buf[4096];
            Error r;
            while (!e.Test() && !r.Test() && server.Receive(buf, sizeof buf, &r) > 0) {
            }
        }
    }
    close(fds[1]);
    return 0;
}
