// Reads large messages through the client library's RPC transport (TCP,
// buffered, plain) and prints how long it took.
//
//   largeread_bench [MEGABYTES [COUNT]]     (default: 50 MB, 5 messages)
#include "bench/largeread_peer.h"
#include "client/net/nettcp.h"
#include "client/rpcbuffer.h"
#include "support/error.h"

int main(int argc, char **argv)
{
    benchpeer::Run run;
    if (!run.Start(argc, argv, "largeread_bench"))
        return 1;
    RpcTransport transport(new NetTcpTransport(run.fd));
    RpcRecvBuffer message;
    Error recvError, sendError;
    double start = benchpeer::NowMs();
    long total = 0;
    for (int i = 0; i < run.count; ++i) {
        message.Clear();
        if (transport.Receive(&message, &recvError, &sendError) != 1)
            break;
        total += message.GetBuffer()->Length();
    }
    return run.Finish("library:", benchpeer::NowMs() - start, total);
}
