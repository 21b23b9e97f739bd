#include "client/net/netendpoint.h"

#include <cerrno>

#include "client/net/netstdio.h"
#include "client/net/nettcp.h"
#include "support/error.h"
#include "support/msgs.h"
#include "sys/timer.h"

namespace {

// The endpoint for transports this program cannot use yet (TLS and the
// command pipe): every attempt to listen or connect fails with the same
// clear error instead of silently falling back to plain TCP.
class NetUnsupportedEndPoint : public NetEndPoint {
  public:
    explicit NetUnsupportedEndPoint(const NetPortParser &p)
    {
        ppaddr = p;
        host.Set(p.Host());
        address.Set("unknown");
    }

    static void Fail(const NetPortParser &p, Error *e)
    {
        if (p.IsSsl()) {
            e->Set(MsgRpc::SslNoSsl);
            return;
        }
        Error::SetErrno(EPROTONOSUPPORT);
        e->Sys("rsh", p.Rest().Text());
    }

    StrBuf *GetListenAddress(int) override { return &address; }
    StrBuf *GetHost() override { return &host; }
    void Listen(Error *e) override { Fail(ppaddr, e); }
    void TestListen(Error *e) override { Fail(ppaddr, e); }
    int PortDiffers(const char *) override { return 1; }
    void CloseListen() override {}
    NetTransport *Connect(Error *e) override { return Unavailable(e); }
    NetTransport *Accept(Error *e) override { return Unavailable(e); }
    int IsSingleConnection() override { return ppaddr.IsRsh() ? 1 : 0; }

  private:
    NetTransport *Unavailable(Error *e)
    {
        Fail(ppaddr, e);
        return nullptr;
    }

    StrBuf host;
    StrBuf address;
};

} // namespace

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
    // "rsh" alone: this process's own standard input is the connection.
    if (parsed.IsRsh() && parsed.Text() == StrRef("rsh")) {
        NetEndPoint *ep = new NetStdioEndPoint;
        ep->SetPortParser(parsed);
        return ep;
    }
    if (parsed.IsRsh() || parsed.IsSsl()) {
        NetUnsupportedEndPoint::Fail(parsed, e);
        return new NetUnsupportedEndPoint(parsed);
    }
    NetEndPoint *ep = new NetTcpEndPoint(e);
    ep->SetPortParser(parsed);
    return ep;
}
