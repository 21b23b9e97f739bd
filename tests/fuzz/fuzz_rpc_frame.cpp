// RPC frames received from a peer: whatever the bytes, reading frames
// and taking their payloads apart, and finding, reading and dropping
// their variables, must never read outside the input, allocate what a
// header merely announces, or loop without end.
//
// The first input byte chooses how the stream is read: bit 0 switches
// the receive direction to decompression after the first message (as a
// "compress1" from the peer does), bits 1-7 give the most bytes one read
// of the transport returns (0 means no limit). The rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/rpcbuffer.h"
#include "support/error.h"

namespace {

// A transport that hands out the fuzzer's bytes and swallows what is sent.
class MemoryTransport : public NetTransport {
  public:
    MemoryTransport(const uint8_t *d, size_t n, int most) : data(d), size(n), chunk(most) {}
    int IsAlive() override { return at < size; }
    StrBuf *GetAddress(int) override { return &address; }
    StrBuf *GetPeerAddress(int) override { return &address; }
    void Send(const char *, int, Error *) override {}
    int Receive(char *buf, int length, Error *) override
    {
        size_t n = size - at;
        if (n > (size_t)length)
            n = length;
        if (chunk && n > (size_t)chunk)
            n = chunk;
        memcpy(buf, data + at, n);
        at += n;
        return (int)n;
    }
    void Close() override {}
    void SetKeepAlive(KeepAlive *) override {}
    int GetSendBufferSize() override { return 4096; }
    int GetRecvBufferSize() override { return 4096; }

  private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    int chunk;
    StrBuf address;
};

void Inspect(RpcRecvBuffer &b)
{
    StrRef name, value;
    unsigned sum = 0;
    for (int i = 0; b.Vars().VarAt(i, name, value); ++i) {
        // Values are NUL-ended inside the payload.
        sum += (unsigned char)value.Text()[value.Length()];
        if (value.Length())
            sum += (unsigned char)value.Text()[0];
    }
    for (int i = 0; i < b.GetArgc(); ++i)
        sum += b.GetArgv()[i].Length();
    if (StrPtr *func = b.GetVar(StrRef("func")))
        sum += func->Length();
    RpcSendBuffer echo;
    echo.CopyVars(&b);
    sum += echo.Length();
    // The variables a batch at a time, by a name's lookup, and after the
    // function's and another name's variable are taken out.
    StrRef names[8], values[8];
    for (int from = 0, got; (got = b.Vars().VarsAt(from, names, values, 8)) > 0; from += got)
        sum += names[got - 1].Length() + values[got - 1].Length();
    if (b.Vars().VarAt(0, name, value)) {
        StrBuf first(name);
        b.Vars().DropVar(StrRef("func"));
        b.Vars().DropVar(first);
        if (StrPtr *again = b.Vars().FindVar(first))
            sum += again->Length();
        if (StrPtr *func = b.Vars().FindVar(StrRef("func")))
            sum += func->Length();
    }
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    bool compress = data[0] & 1;
    int chunk = data[0] >> 1;
    RpcTransport t(new MemoryTransport(data + 1, size - 1, chunk));
    RpcRecvBuffer b;
    for (int messages = 0; messages < 64; ++messages) {
        Error recvError, sendError;
        b.Clear();
        if (t.Receive(&b, &recvError, &sendError) <= 0)
            break;
        Error parse;
        b.Parse(&parse);
        Inspect(b);
        if (messages == 0 && compress)
            t.RecvCompressing(&recvError);
    }
    return 0;
}
