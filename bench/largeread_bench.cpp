// Reads large messages through the client library's RPC transport (TCP,
// buffered, plain) and prints how long it took.
//
//   largeread_bench [MEGABYTES [COUNT]]     (default: 50 MB, 5 messages)
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/largeread_peer.h"
#include "client/net/nettcp.h"
#include "client/rpcbuffer.h"
#include "support/error.h"

int main(int argc, char **argv)
{
    int mb = argc > 1 ? atoi(argv[1]) : 50;
    int count = argc > 2 ? atoi(argv[2]) : 5;
    int size = mb << 20;
    std::thread writer;
    int fd = benchpeer::Start(size, count, writer);
    if (fd < 0) {
        perror("largeread_bench");
        return 1;
    }
    RpcTransport transport(new NetTcpTransport(fd));
    RpcRecvBuffer message;
    Error recvError, sendError;
    double start = benchpeer::NowMs();
    long total = 0;
    for (int i = 0; i < count; ++i) {
        message.Clear();
        if (transport.Receive(&message, &recvError, &sendError) != 1)
            break;
        total += message.GetBuffer()->Length();
    }
    double ms = benchpeer::NowMs() - start;
    writer.join();
    if (total != (long)count * size) {
        fprintf(stderr, "largeread_bench: read %ld bytes of %ld\n", total, (long)count * size);
        return 1;
    }
    printf("library: %d x %d MB in %.0f ms (%.0f MB/s)\n", count, mb, ms, count * mb / (ms / 1e3));
    return 0;
}
