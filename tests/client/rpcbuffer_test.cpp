/*
 * Checks RPC messages on their whole way: RpcSendBuffer lays out variables, RpcTransport frames
 * them over a socket pair, and RpcRecvBuffer parses what arrives. In a payload a variable is its
 * name, a NUL, a four-byte length with the low byte first, the value and another NUL; an empty
 * name marks a positional argument. On the wire a five-byte header goes ahead, holding the XOR of
 * the four length bytes and then the length itself. Recorded frames, loaded once and shared by the
 * golden tests, are used in both directions: built from their variables and read from their bytes.
 * The remaining tests cover open variables, lookups, size limits and debug output.
 */
#include "client/rpcbuffer.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/msgs.h"
#include "tests/client/net/nettest.h"
#include "tests/lib/goldenframes.h"
#include "tests/lib/testserver.h"

using namespace nettest;

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Loads the frames on the first call and hands out the same object afterwards. A failed load is
// reported once, in the test that called first, and is not retried, because the flag is set either
// way.
const GoldenFrames &Golden()
{
    static GoldenFrames golden;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        EXPECT_TRUE(golden.Load(Q9_TEST_DATA_DIR "/rpc/frames.txt", &error)) << error;
        loaded = true;
    }
    return golden;
}

// Passes the length explicitly so that NUL bytes inside the string survive. The result refers to
// the string's own characters, so a temporary argument lasts only to the end of the calling
// statement.
StrRef Ref(const std::string &s) { return StrRef(s.data(), (int)s.size()); }

// The named variables and the positional arguments of a parsed message,
// each in its order.
void Split(RpcRecvBuffer &b, Vars *named, std::vector<std::string> *args)
{
    StrRef n, v;
    // VarAt returns false past the last variable, which ends the loop. Positional arguments are
    // not among these variables and are fetched through GetArgv below.
    for (int i = 0; b.Vars().VarAt(i, n, v); ++i)
        named->emplace_back(S(n), S(v));
    for (int i = 0; i < b.GetArgc(); ++i)
        args->push_back(S(b.GetArgv()[i]));
}

// A transport reading a stream that the peer has written and ended.
struct Stream {
    // Declared before the transport, so it is destroyed after it.
    SocketPair sp;
    std::unique_ptr<RpcTransport> t;
    explicit Stream(const std::string &bytes, bool end = true)
    {
        // Everything is written before anyone reads, so the bytes must fit in what the socket can
        // hold. Larger messages need a feeding thread, as in ALargeMessageArrivesWhole.
        sp.Feed(bytes, end);
        t.reset(new RpcTransport(sp.transport.release()));
    }
};

// Returns the bytes the transport puts on the wire for this buffer, header included. Nobody reads
// while Flush runs, so this suits small messages only.
std::string Sent(RpcSendBuffer &b)
{
    SocketPair sp;
    int peer = sp.peer;
    RpcTransport t(sp.transport.release());
    Error re, se;
    t.Send(&b, &re, &se);
    t.Flush(&re, &se);
    EXPECT_FALSE(se.Test()) << Fmt(se);
    std::string out;
    char buf[65536];
    pollfd p = {peer, POLLIN, 0};
    // The transport is still open here, so no end of stream marks the end of the message. The loop
    // normally stops once the peer has been silent for 100 milliseconds, a wait that each call
    // pays.
    while (poll(&p, 1, 100) > 0) {
        ssize_t n = read(peer, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

TEST(RpcGolden, MessagesAreBuiltByteForByte)
{
    int checked = 0;
    for (const GoldenFrame &f : Golden().Frames()) {
        // Only these two kinds describe a well-formed message that can be rebuilt from its
        // variables; the others are damaged or cut streams.
        if (f.result != "valid" && f.result != "no-func")
            continue;
        SCOPED_TRACE(f.name);
        RpcSendBuffer b;
        for (const auto &v : f.vars)
            b.SetVar(Ref(v.first), Ref(v.second));
        // Compared as hex so that a mismatch can be read in the test output.
        EXPECT_EQ(TestServerHex(Sent(b)), TestServerHex(f.bytes));
        ++checked;
    }
    // Without this the test would pass with nothing compared, for instance when the frame list is
    // empty.
    EXPECT_GE(checked, 5);
}

TEST(RpcGolden, StreamsAreReadAsDescribed)
{
    std::set<std::string> results;
    for (const GoldenFrame &f : Golden().Frames()) {
        SCOPED_TRACE(f.name);
        results.insert(f.result);
        // The stream is ended after the bytes, so a frame that was cut short meets the end of the
        // stream instead of waiting for more.
        Stream s(f.bytes);
        RpcRecvBuffer b;
        Error re, se;
        int r = s.t->Receive(&b, &re, &se);
        EXPECT_FALSE(se.Test());
        Error pe;
        // Parsing makes sense only after a complete message, which is what a result of 1 stands
        // for. Zero is an end of stream before a message, and -1 a failure.
        if (r == 1)
            b.Parse(&pe);
        if (f.result == "valid" || f.result == "no-func") {
            ASSERT_EQ(r, 1) << Fmt(re);
            EXPECT_FALSE(pe.Test()) << Fmt(pe);
            Vars named, wantNamed;
            std::vector<std::string> args, wantArgs;
            Split(b, &named, &args);
            // The recorded list mixes both kinds in one order, while the parser keeps them apart.
            // It is split here by the empty name so that each half can be compared in order.
            for (const auto &v : f.vars)
                if (v.first.empty())
                    wantArgs.push_back(v.second);
                else
                    wantNamed.push_back(v);
            EXPECT_EQ(named, wantNamed);
            EXPECT_EQ(args, wantArgs);
            // A missing function is not a parse error: "no-func" frames parse like valid ones and
            // differ only in this lookup.
            EXPECT_EQ(b.GetVar(StrRef("func")) != nullptr, f.result == "valid");
            // Every value is followed by its NUL.
            StrRef n, v;
            for (int i = 0; b.Vars().VarAt(i, n, v); ++i)
                EXPECT_EQ(v.Text()[v.Length()], 0);
        } else if (f.result == "bad-header") {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(Fmt(re), "RpcTransport: partner is not a Quorvant client/server.");
            // Nothing after the header was taken.
            std::string rest = f.bytes.substr(5);
            std::string after(rest.size(), '\0');
            Error e2;
            if (!rest.empty()) {
                // The qualified call reads raw bytes through the base class instead of trying to
                // receive another message. Getting the whole rest shows that the refusal consumed
                // the five header bytes and no payload.
                EXPECT_EQ(s.t->NetBuffer::Receive(&after[0], (int)rest.size(), &e2),
                          (int)rest.size());
            }
            EXPECT_EQ(after, rest);
        } else if (f.result == "eof") {
            EXPECT_EQ(r, 0);
            EXPECT_FALSE(re.Test()) << Fmt(re);
        } else if (f.result == "truncated") {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(Fmt(re), "RpcTransport: partial message read");
        } else if (f.result == "bad-payload") {
            // The transport accepts this frame because its header is in order; the damage shows
            // only when the payload is parsed.
            ASSERT_EQ(r, 1) << Fmt(re);
            EXPECT_EQ(Fmt(pe), "RpcTransport: partner is not a Quorvant client/server.");
        } else {
            ADD_FAILURE() << "unknown result " << f.result;
        }
    }
    // Compares the exact set, so the test also fails when the data file loses its last frame of
    // some kind.
    EXPECT_EQ(results, (std::set<std::string>{"valid", "no-func", "bad-header", "eof", "truncated",
                                              "bad-payload"}));
}

TEST(RpcGolden, TheCasesThatMatterAreThere)
{
    // Eleven bytes accepted, ten refused, a zero header, the end of the
    // stream inside the header and inside the payload, NUL bytes in a
    // value.
    for (const char *name : {"minimal", "length-10", "zero-header", "inside-header",
                             "truncated-payload", "binary-value", "over-limit"})
        EXPECT_NE(Golden().Find(name), nullptr) << name;
    const GoldenFrame *minimal = Golden().Find("minimal");
    ASSERT_NE(minimal, nullptr);
    // Five header bytes and eleven of payload. Eleven is what a four-letter name with a one-byte
    // value takes: 4 + 1 + 4 + 1 + 1.
    EXPECT_EQ(minimal->bytes.size(), 5u + 11u);
}

TEST(RpcSendBuffer, AnEmptyValueIsFiveBytesAfterTheName)
{
    RpcSendBuffer b;
    b.SetVar(StrRef("a"), StrRef(""));
    // One byte of name and its NUL, then the five: four zero length bytes and the NUL that ends
    // the empty value.
    EXPECT_EQ(S(*b.GetBuffer()), std::string("a\0\0\0\0\0\0", 7));
}

TEST(RpcSendBuffer, AValueStreamedIntoTheBufferIsEndedByTheNextVariable)
{
    RpcSendBuffer b;
    b.BeginVar(StrRef("data"));
    EXPECT_TRUE(b.VarOpen());
    b.GetBuffer()->Append("ab\0c", 4);
    b.SetVar(StrRef("func"), StrRef("x"));
    EXPECT_FALSE(b.VarOpen());
    // The length is filled in when the variable is closed, and it counts the NUL inside the value:
    // "ab\0c" gives 4. The variables take 14 and 11 bytes, 25 together.
    EXPECT_EQ(S(*b.GetBuffer()), std::string("data\0\x04\0\0\0ab\0c\0func\0\x01\0\0\0x\0", 25));

    // The transport ends a variable that is still open.
    RpcSendBuffer open;
    open.BeginVar(StrRef("data"));
    open.GetBuffer()->Append("0123456789");
    std::string wire = Sent(open);
    // The payload is 5 + 4 + 10 + 1 = 20 bytes, hex 14, and the XOR of 14, 0, 0 and 0 is 14 again.
    // The literal is split before the digits because "\0" followed by "01" would be read as one
    // octal escape.
    EXPECT_EQ(wire, std::string("\x14\x14\0\0\0data\0\x0a\0\0\0"
                                "0123456789\0",
                                25));
}

TEST(RpcSendBuffer, DroppingAnOpenVariableLeavesWhatCameBefore)
{
    RpcSendBuffer b;
    b.SetVar(StrRef("handle"), StrRef("h"));
    std::string before = S(*b.GetBuffer());
    b.BeginVar(StrRef("data"));
    b.GetBuffer()->Append("half a blo");
    // Takes back the name along with the partial value, so the buffer ends again where it did
    // before BeginVar.
    b.DropOpenVar();
    EXPECT_FALSE(b.VarOpen());
    EXPECT_EQ(S(*b.GetBuffer()), before);
    b.DropOpenVar(); // nothing open: nothing changes
    EXPECT_EQ(S(*b.GetBuffer()), before);
    b.SetVar(StrRef("func"), StrRef("x"));
    EXPECT_EQ(S(*b.GetBuffer()), before + std::string("func\0\x01\0\0\0x\0", 11));
}

TEST(RpcSendBuffer, ANameEndsAtItsFirstNul)
{
    RpcSendBuffer b;
    b.SetVar(StrRef("na\0me", 5), StrRef("v"));
    EXPECT_EQ(S(*b.GetBuffer()), std::string("na\0\x01\0\0\0v\0", 9));
}

TEST(RpcSendBuffer, CopyVarsLeavesOutDataFuncAndArguments)
{
    RpcSendBuffer src;
    src.SetVar(StrRef("a"), StrRef("1"));
    src.SetVar(StrRef("data"), StrRef("payload"));
    src.SetVar(StrRef(""), StrRef("arg"));
    src.SetVar(StrRef("b"), StrRef("2"));
    src.SetVar(StrRef("func"), StrRef("f"));
    RpcRecvBuffer r;
    r.GetBuffer()->Set(*src.GetBuffer());
    Error e;
    // CopyVars works from the parsed variables, so the payload has to be parsed first.
    r.Parse(&e);
    ASSERT_FALSE(e.Test());
    RpcSendBuffer copy;
    copy.CopyVars(&r);
    RpcSendBuffer want;
    want.SetVar(StrRef("a"), StrRef("1"));
    want.SetVar(StrRef("b"), StrRef("2"));
    EXPECT_EQ(S(*copy.GetBuffer()), S(*want.GetBuffer()));
}

TEST(RpcRecvBuffer, AnEmptyPayloadParsesToNothingAndParseStartsAfresh)
{
    RpcRecvBuffer b;
    Error e;
    b.Parse(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(b.GetArgc(), 0);

    RpcSendBuffer s;
    s.SetVar(StrRef(""), StrRef("one"));
    s.SetVar(StrRef("k"), StrRef("v"));
    b.GetBuffer()->Set(*s.GetBuffer());
    b.Parse(&e);
    // The second parse of the same payload must replace the results of the first; if it added to
    // them, both counts below would be 2.
    b.Parse(&e);
    EXPECT_EQ(b.GetArgc(), 1);
    EXPECT_EQ(b.Vars().Count(), 1);
    b.Clear();
    EXPECT_EQ(b.GetArgc(), 0);
    EXPECT_EQ(b.Vars().Count(), 0);
    EXPECT_EQ(b.GetBuffer()->Length(), 0);
}

// The variables of a received payload answer as a dictionary of the same
// pairs does: a name's first variable, compared up to the name's NUL; the
// pairs in order; a dropped name's place taken by the last variable; and
// the function found where the parse saw it, also after a drop.
TEST(RpcRecvBuffer, TheVariablesAnswerAsADictionaryOfThemDoes)
{
    // The names are prefixes of one another ("re", "rev", "revision") to catch a lookup that
    // compares too few characters, and "func" and "rev" occur twice to show that the first one
    // wins.
    Vars pairs = {{"func", "first"},    {"rev", "1"},       {"revision", "2"}, {"re", "3"},
                  {"rev", "4"},         {"change0", "5"},   {"func", "second"}, {"f", "6"},
                  {"data", std::string("a\0b", 3)}, {"x", ""}};
    RpcSendBuffer s;
    for (const auto &p : pairs)
        s.SetVar(Ref(p.first), Ref(p.second));
    s.SetVar(StrRef(""), StrRef("positional"));
    RpcRecvBuffer b;
    b.GetBuffer()->Set(*s.GetBuffer());
    Error e;
    b.Parse(&e);
    ASSERT_FALSE(e.Test());
    StrPtrDict same;
    for (const auto &p : pairs)
        same.PutVar(Ref(p.first), Ref(p.second));
    // Compares the parsed variables with the reference dictionary by position, by range and by
    // name. A failed ASSERT leaves only this lambda, so the test goes on with the next drop.
    auto expectSame = [&](const char *when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(b.Vars().Count(), same.Count());
        StrRef n1, v1, n2, v2;
        for (int i = 0; same.VarAt(i, n1, v1); ++i) {
            ASSERT_TRUE(b.Vars().VarAt(i, n2, v2)) << i;
            EXPECT_EQ(S(n2), S(n1)) << i;
            EXPECT_EQ(S(v2), S(v1)) << i;
        }
        EXPECT_FALSE(b.Vars().VarAt(same.Count(), n2, v2));
        EXPECT_FALSE(b.Vars().VarAt(-1, n2, v2));
        StrRef names[4], values[4];
        // Asks for four entries starting three before the end, so only three can come back. With
        // ten variables these are positions 7, 8 and 9. The last must equal v1, which still holds
        // the final pair from the loop above.
        EXPECT_EQ(b.Vars().VarsAt(same.Count() - 3, names, values, 4), 3);
        EXPECT_EQ(S(values[2]), S(v1));
        const std::vector<std::string> lookedFor = {
            "func", "rev", "revision", "re", "r",       "revi", "change0",
            "change", "f", "data",     "x",  "missing", "",     std::string("rev\0tail", 8)};
        for (const std::string &name : lookedFor) {
            StrPtr *a = same.FindVar(Ref(name)), *got = b.Vars().FindVar(Ref(name));
            ASSERT_EQ(got != nullptr, a != nullptr) << name;
            if (a) {
                EXPECT_EQ(S(*got), S(*a)) << name;
            }
        }
    };
    expectSame("parsed");
    // Values found earlier stay as they were while later ones are found.
    StrPtr *rev = b.Vars().FindVar(StrRef("rev"));
    for (int i = 0; i < 100; ++i)
        b.Vars().FindVar(StrRef("data"));
    EXPECT_EQ(S(*rev), "1");
    // Both sides drop the same names in turn. Dropping "func" empties position 0, which "x" fills
    // from the end; "missing" must change nothing.
    for (const char *name : {"func", "rev", "missing", "x"}) {
        same.DropVar(StrRef(name));
        b.Vars().DropVar(StrRef(name));
        expectSame(name);
    }
    EXPECT_EQ(b.GetArgc(), 1);
    EXPECT_EQ(S(b.GetArgv()[0]), "positional");
}

TEST(RpcTransport, APayloadOverTheLimitIsRefusedBeforeAnythingIsWritten)
{
    RpcSendBuffer b;
    b.GetBuffer()->SetLength(kRpcMaxPayload + 1);
    SocketPair sp;
    int peer = sp.peer;
    RpcTransport t(sp.transport.release());
    Error re, se;
    t.Send("x", 1, &re, &se); // something already buffered stays
    t.Send(&b, &re, &se);
    EXPECT_EQ(Fmt(se), "Rpc buffer too big to send!");
    EXPECT_TRUE(se.IsFatal());
    Error fe;
    t.Flush(&fe, &fe);
    // Asks for six bytes, the "x" and a possible five-byte header, so a header written ahead of
    // the refusal would show up.
    EXPECT_EQ(RawRead(peer, 6, 0.2), "x");
}

TEST(RpcTransport, TheReceiveBufferGrowsWithTheBytesThatArriveNotTheAnnouncedLength)
{
    // The most the receive limit allows announced, a thousand bytes sent,
    // then the end.
    uint32_t length = (uint32_t)RpcTransport::ReceiveLimit();
    std::string header(5, '\0');
    // Low byte first: a length of hex 12345 becomes 45 23 01 00, and the leading check byte is 45
    // ^ 23 ^ 01 = 67.
    for (int i = 0; i < 4; ++i)
        header[1 + i] = (char)((length >> (8 * i)) & 0xff);
    header[0] = (char)(header[1] ^ header[2] ^ header[3] ^ header[4]);
    Stream s(header + std::string(1000, 'z'));
    RpcRecvBuffer b;
    Error re, se;
    EXPECT_EQ(s.t->Receive(&b, &re, &se), -1);
    EXPECT_EQ(Fmt(re), "RpcTransport: partial message read");
    // Size is the room allocated and Length the bytes in use. The room must stay below one
    // mebibyte despite the announced length, and the partial payload must not be left behind as
    // content.
    EXPECT_LT(b.GetBuffer()->Size(), 1 << 20);
    EXPECT_EQ(b.GetBuffer()->Length(), 0);
}

TEST(RpcTransport, ALargeMessageArrivesWhole)
{
    Tunables guard("net.maxwait=10");
    RpcSendBuffer big;
    std::string value(3 << 20, '\0');
    // A period of 251 does not divide the usual power-of-two block sizes, so a block that is lost,
    // repeated or shifted changes the value. Byte 4096, for example, is 80 and not 0.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = (char)(i % 251);
    big.SetVar(StrRef("data"), Ref(value));
    big.SetVar(StrRef("func"), StrRef("client-WriteFile"));

    SocketPair sp;
    int peer = sp.peer;
    RpcTransport sender(sp.transport.release());
    std::string wire;
    // Three mebibytes are more than a socket can be expected to hold, so the peer has to read
    // while the sender writes, or Flush could wait forever. The bytes in wire may be used only
    // after the join.
    std::thread reader([&] { wire = RawRead(peer, 5 + big.Length()); });
    Error re, se;
    sender.Send(&big, &re, &se);
    sender.Flush(&re, &se);
    reader.join();

    SocketPair in;
    RpcTransport receiver(in.transport.release());
    std::thread feeder([&] { in.Feed(wire, true); });
    RpcRecvBuffer b;
    int r = receiver.Receive(&b, &re, &se);
    // Joined before the first ASSERT, because a failing one returns from the test, and destroying
    // a thread that is still joinable ends the program.
    feeder.join();
    ASSERT_EQ(r, 1) << Fmt(re);
    Error pe;
    b.Parse(&pe);
    ASSERT_FALSE(pe.Test());
    ASSERT_NE(b.GetVar(StrRef("data")), nullptr);
    // A plain comparison keeps a failure from printing both three-mebibyte values.
    EXPECT_TRUE(S(*b.GetVar(StrRef("data"))) == value);
    EXPECT_EQ(S(*b.GetVar(StrRef("func"))), "client-WriteFile");
}

TEST(RpcDebug, SecretsAreHiddenAndBigValuesShortened)
{
    Tunables t("rpc=3,net=5");
    testing::internal::CaptureStdout();
    RpcSendBuffer b;
    b.SetVar(StrRef("user"), StrRef("bob"));
    b.SetVar(StrRef("password"), StrRef("s3cret-pw"));
    b.SetVar(StrRef("token"), StrRef("t0ken-value"));
    b.SetVar(StrRef("data"), StrRef("answer-to-prompt"));
    // These two values sit on either side of the limit: 110 characters are replaced by a marker,
    // 109 are still printed whole.
    b.SetVar(StrRef("text"), Ref(std::string(110, 'x')));
    b.SetVar(StrRef("short"), Ref(std::string(109, 'y')));
    std::string wire = Sent(b);
    Stream s(wire);
    RpcRecvBuffer r;
    Error re, se, pe;
    ASSERT_EQ(s.t->Receive(&r, &re, &se), 1);
    r.Parse(&pe);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("RpcSendBuffer user = bob\n"), std::string::npos) << out;
    EXPECT_NE(out.find("RpcSendBuffer password = <hidden>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("RpcRecvBuffer token = <hidden>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("RpcRecvBuffer text = <big>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("RpcRecvBuffer short = " + std::string(109, 'y') + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("NetBuffer snd "), std::string::npos) << out;
    // Searches the whole captured output, network lines included, so a secret must not appear at
    // either layer or in either direction.
    for (const char *secret : {"s3cret-pw", "t0ken-value", "answer-to-prompt"})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret << " shown in\n" << out;
}

TEST(RpcDebug, NamesAndValuesArePrintedByLength)
{
    Tunables t("rpc=3");
    testing::internal::CaptureStdout();
    RpcSendBuffer b;
    // Views into longer texts: nothing after their length may show.
    b.SetVar(StrRef("clientname", 6), StrRef("bob-and-more", 3));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("RpcSendBuffer client = bob\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("more"), std::string::npos) << out;
}

TEST(RpcDebug, AParseFailureIsAnnounced)
{
    Tunables t("rpc=3");
    RpcRecvBuffer b;
    // The length announces five bytes, but only two follow it, the "x" and its NUL, so the value
    // runs past the end of the payload.
    b.GetBuffer()->Set("func\0\x05\0\0\0x\0", 11);
    testing::internal::CaptureStdout();
    Error e;
    b.Parse(&e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Rpc Buffer parse failure func 4!\n");
    EXPECT_TRUE(e.CheckId(MsgRpc::NotQ9));
}

} // namespace
