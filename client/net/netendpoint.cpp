/*
 * Supplies the default duplex transfer that transports may override, the deadline check they
 * share, and the factory that picks an endpoint class from a port string.
 */
#include "client/net/netendpoint.h"

#include "client/net/netssl.h"
#include "client/net/netstdio.h"
#include "client/net/nettcp.h"
#include "support/error.h"
#include "support/msgs.h"
#include "sys/timer.h"

// Serves one direction per call: pending output first, and a receive only when there is none or
// sending fails. Send writes everything or sets its error, so success moves sendPtr straight to
// sendEnd.
int NetTransport::SendOrReceive(NetIoPointers &io, Error *sendError, Error *recvError)
{
    if (io.sendPtr < io.sendEnd && !sendError->Test()) {
        Send(io.sendPtr, (int)(io.sendEnd - io.sendPtr), sendError);
        if (!sendError->Test()) {
            io.sendPtr = io.sendEnd;
            return 1;
        }
    }
    if (io.recvPtr < io.recvEnd && !recvError->Test()) {
        int n = Receive(io.recvPtr, (int)(io.recvEnd - io.recvPtr), recvError);
        if (n > 0) {
            io.recvPtr += n;
            return 1;
        }
    }
    return 0;
}

int NetTransport::DeadlinePassed(Error *e) const
{
    if (!deadline || !deadline->Passed())
        return 0;
    e->Set(MsgRpc::Deadline) << deadline->Seconds();
    return 1;
}

NetEndPoint *NetEndPoint::Create(const char *port, Error *e)
{
    NetPortParser parsed(port);
    NetEndPoint *ep;
    // Whatever is neither rsh nor ssl, a bare port included, becomes a TCP endpoint.
    if (parsed.IsRsh())
        ep = new NetStdioEndPoint(e);
    else if (parsed.IsSsl())
        ep = new NetSslEndPoint(e);
    else
        ep = new NetTcpEndPoint(e);
    ep->SetPortParser(parsed);
    return ep;
}
