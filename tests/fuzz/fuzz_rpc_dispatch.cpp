// The calls a peer makes, whatever they are: dispatching them (flush
// marks and their acknowledgements, compression switches, releases,
// nested dispatches, unknown functions) must never crash, read outside
// the message, wrap a count or wait without end.
//
// The input is the byte stream the peer sends over a loopback
// connection before it ends its side; the client runs a command, waits
// for it, then sends duplex and drains its flush marks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/socket.h>

#include "client/net/netendpoint.h"
#include "client/rpc.h"
#include "support/debug.h"
#include "support/error.h"

namespace {

void Nest(Rpc *rpc, Error *) { rpc->Dispatch(0); }

void Ignore(Rpc *, Error *) {}

const RpcDispatch calls[] = {
    {"test-Nest", Nest},
    {"errorHandler", Ignore},
    {nullptr, nullptr},
};

// One listener and one service for the whole run.
struct Setup {
    RpcService svc;
    NetEndPoint *listener;

    Setup()
    {
        // "echo" writes to standard output.
        if (!freopen("/dev/null", "w", stdout))
            perror("freopen");
        q9tunable.Set("net.maxwait=2");
        Error e;
        listener = NetEndPoint::Create("127.0.0.1:0", &e);
        listener->Listen(&e);
        std::string a = listener->GetListenAddress(NAF_PORT)->Text();
        std::string port = "127.0.0.1:" + a.substr(a.rfind(':') + 1);
        svc.SetEndpoint(port.c_str(), &e);
        svc.AddDispatchTable(calls);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup *setup = new Setup;
    Rpc rpc(&setup->svc);
    Error e;
    rpc.Connect(&e);
    if (e.Test())
        return 0;
    NetTransport *peer = setup->listener->Accept(&e);
    if (!peer)
        return 0;
    int fd = peer->GetFd();
    for (size_t at = 0; at < size;) {
        ssize_t n = send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += n;
    }
    shutdown(fd, SHUT_WR);
    rpc.Invoke("user-x");
    rpc.Dispatch(0);
    rpc.InvokeDuplex("user-y");
    rpc.FlushDuplex();
    rpc.Disconnect();
    delete peer;
    return 0;
}
