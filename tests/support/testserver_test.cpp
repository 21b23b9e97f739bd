// The test server and its fixture, end to end: a tiny raw RPC client
// written here talks to the real server over a loopback socket.
#include "tests/lib/testserver.h"

#include "tests/lib/goldenframes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Puts the least significant byte first whatever the host's byte order: 300 is 0x12c and becomes
// 2c 01 00 00.
std::string Le32(uint32_t n)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)((n >> (8 * i)) & 0xff);
    return s;
}

// A frame built here, by the rules, independently of both codecs.
std::string Frame(const Vars &vars)
{
    std::string payload;
    // A variable is its name, a NUL, the value's length in four bytes, the value and a closing
    // NUL. That length leaves the closing NUL out, so {"data", "abc"} takes 4 + 1 + 4 + 3 + 1 = 13
    // bytes. Values may hold NULs, since the length and not the NUL ends them.
    for (auto &v : vars)
        payload += v.first + '\0' + Le32((uint32_t)v.second.size()) + v.second + '\0';
    std::string len = Le32((uint32_t)payload.size());
    // The check byte covers the four length bytes only, not the payload: a payload of 300 bytes
    // gives 2c ^ 01 ^ 00 ^ 00 = 2d.
    char check = (char)(len[0] ^ len[1] ^ len[2] ^ len[3]);
    return std::string(1, check) + len + payload;
}

// One decoded message. The variables stay in wire order with duplicates kept, so tests can compare
// the whole list.
struct Msg {
    Vars vars;
    // The first variable of that name wins. A missing variable and an empty one both give "", so a
    // test that must tell them apart compares vars instead.
    std::string Get(const std::string &name) const
    {
        for (auto &v : vars)
            if (v.first == name)
                return v.second;
        return "";
    }
    std::string Func() const { return Get("func"); }
};

// The smallest client that can talk to the server: blocking socket,
// ten-second receive limit, no compression.
class RawClient {
  public:
    ~RawClient()
    {
        if (fd >= 0)
            close(fd);
    }

    // Meant for one call per client, because fd is overwritten and only the last socket is closed
    // by the destructor. A failed socket() is caught at the return, where fd is tested before
    // connect() is tried.
    bool Connect(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        // The limit applies to each recv, so a server that stays silent makes a read fail after
        // ten seconds instead of hanging the test program.
        struct timeval tv = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && connect(fd, (sockaddr *)&a, sizeof a) == 0;
    }

    bool Send(const std::string &bytes)
    {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test program.
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    bool Call(const std::string &func, Vars vars = {})
    {
        // vars is a copy, so the caller's list stays without func. It goes last, which is why
        // lists of received variables compared with a call need func added at their end.
        vars.emplace_back("func", func);
        return Send(Frame(vars));
    }

    // Exactly n bytes, or false at the end of the stream or the time limit.
    bool Read(size_t n, std::string *out)
    {
        out->clear();
        while (out->size() < n) {
            char buf[4096];
            // Asking for no more than is still missing leaves the next message's bytes in the
            // socket. The client has no buffer of its own between calls, so anything read too far
            // would be lost.
            ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out->size()), 0);
            if (got <= 0)
                return false;
            out->append(buf, got);
        }
        return true;
    }

    // Reads the five header bytes, then as many payload bytes as they announce, and splits those
    // into variables. The check byte in head[0] is not compared here; tests that care about it
    // compare raw bytes. An empty payload is a valid message without variables.
    bool ReadMsg(Msg *m)
    {
        std::string head, payload;
        if (!Read(5, &head))
            return false;
        uint32_t len = 0;
        // The cast to unsigned char matters: where char is signed, a length byte of 0xff would
        // otherwise widen to 0xffffffff and set all the higher bytes too.
        for (int i = 0; i < 4; i++)
            len |= (uint32_t)(unsigned char)head[1 + i] << (8 * i);
        // A length above 16 MiB is refused before anything is read for it, so a garbled header
        // does not make the client wait for bytes that will not come.
        if (len > (1u << 24) || !Read(len, &payload))
            return false;
        m->vars.clear();
        size_t p = 0;
        while (p < payload.size()) {
            size_t nul = payload.find('\0', p);
            // nul + 5 is where the value starts, after the NUL and four length bytes. This test
            // must come before the loop below, which reads those four bytes.
            if (nul == std::string::npos || nul + 5 > payload.size())
                return false;
            uint32_t vlen = 0;
            for (int i = 0; i < 4; i++)
                vlen |= (uint32_t)(unsigned char)payload[nul + 1 + i] << (8 * i);
            // The value and its closing NUL must both fit. For the 13-byte payload of {"data",
            // "abc"}, nul is 4 and vlen is 3, so 4 + 5 + 3 + 1 = 13 just fits and p then ends the
            // loop.
            if (nul + 5 + vlen + 1 > payload.size())
                return false;
            m->vars.emplace_back(payload.substr(p, nul - p), payload.substr(nul + 5, vlen));
            p = nul + 5 + vlen + 1;
        }
        return true;
    }

    // Reads up to n messages and keeps only their func names. A close, a bad message or the time
    // limit ends it early, so a shorter list than expected shows up as a plain mismatch. Messages
    // after the nth stay unread for the next call.
    std::vector<std::string> Funcs(int n)
    {
        std::vector<std::string> out;
        Msg m;
        while (n-- > 0 && ReadMsg(&m))
            out.push_back(m.Func());
        return out;
    }

    // Everything until the server closes the connection.
    std::string ReadToEnd()
    {
        std::string out;
        char buf[4096];
        ssize_t n;
        // A close ends the loop, and so does an error or the receive limit; the result is whatever
        // arrived before that.
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
            out.append(buf, n);
        return out;
    }

  private:
    int fd = -1;
};

// Loads the golden frames once, on first use, through the initialiser of the static flag. A failed
// load is reported in the test that asks first; later callers get the same object without a new
// attempt, so they check what they find in it.
const GoldenFrames &Golden()
{
    static GoldenFrames golden;
    static bool loaded = [] {
        std::string error;
        bool ok = golden.Load(Q9_TEST_DATA_DIR "/rpc/frames.txt", &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)loaded;
    return golden;
}

// Reduces records to their func names in order, so that a whole exchange can be compared as one
// list.
std::vector<std::string> Funcs(const std::vector<const TestServerRecord *> &records)
{
    std::vector<std::string> out;
    for (auto *r : records)
        out.push_back(r->func);
    return out;
}

TEST(TestServer, DefaultRuleOverARealSocket)
{
    const GoldenFrame *protocol = Golden().Find("protocol");
    const GoldenFrame *info = Golden().Find("user-info");
    ASSERT_TRUE(protocol && info);

    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(""));
    ASSERT_GT(server.Port(), 0);
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    // Both frames go out in one write, so the server has to find the border between them from the
    // length in the first header.
    ASSERT_TRUE(c.Send(protocol->bytes + info->bytes));

    Msg answer, error, release;
    ASSERT_TRUE(c.ReadMsg(&answer) && c.ReadMsg(&error) && c.ReadMsg(&release));
    EXPECT_EQ(answer.vars, (Vars{{"server2", "33"}, {"xfiles", "3"}, {"func", "protocol"}}));
    EXPECT_EQ(error.Func(), "client-Message");
    EXPECT_EQ(error.Get("fmt0"), "Test server has no rule for command '%command%'.");
    // The severity sits in the top four bits of the code, hence the shift by 28.
    EXPECT_EQ(strtol(error.Get("code0").c_str(), nullptr, 10) >> 28, 3) << "severity failed";
    EXPECT_EQ(error.Get("command"), "info");
    EXPECT_EQ(release.vars, (Vars{{"func", "release"}}));
    // The client's release2 answers the server's release. Nothing may follow it from the server,
    // so the read to the end must come back empty.
    ASSERT_TRUE(c.Call("release2"));
    EXPECT_EQ(c.ReadToEnd(), "") << "release2 closes the connection";

    // These tests look at the records only after Stop, when the exchange is over and the
    // transcript is complete.
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.ExitStatus(), 0);
    EXPECT_EQ(Funcs(server.Received()),
              (std::vector<std::string>{"protocol", "user-info", "release2"}));
    // The server decoded the hand-made bytes into the variables written
    // down beside them.
    EXPECT_EQ(server.Received("protocol")[0]->vars, protocol->vars);
    const TestServerRecord *cmd = server.Received("user-info")[0];
    EXPECT_EQ(cmd->vars, info->vars);
    EXPECT_EQ(cmd->Args(), std::vector<std::string>{"-l"});
    EXPECT_EQ(cmd->Get("user"), "bob");
    // The recorded size is that of the payload, so the check byte and the four length bytes are
    // taken off.
    EXPECT_EQ(cmd->size, (int)info->bytes.size() - 5);
    EXPECT_FALSE(cmd->compressed);
    EXPECT_EQ(Funcs(server.Sent()),
              (std::vector<std::string>{"protocol", "client-Message", "release"}));
    auto commands = server.Events("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->Field("name"), "info");
    EXPECT_EQ(commands[0]->Field("rule"), "default rule");
    EXPECT_EQ(server.Events("connect")[0]->Field("address"), server.Address());
    EXPECT_EQ(server.Events("close")[0]->Field("reason"), "release2");
    EXPECT_EQ(server.Transcript().back().kind, "stop");
}

TEST(TestServer, ScenarioStepsAndCaptures)
{
    TestServer server(Q9_SOURCE_DIR);
    // noecho without a value is sent as a variable with an empty value. data->pw stores what the
    // client answers, and ${pw} puts it into the later message.
    ASSERT_TRUE(server.Start("command edit args //depot/*\n"
                             "    send client-Prompt data=\"Password: \" confirm=dm-Pw noecho\n"
                             "    expect dm-Pw data->pw !noecho\n"
                             "    send client-OutputInfo data=\"got ${pw}\" level=1\n"));
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Call("protocol"));
    ASSERT_TRUE(c.Call("user-edit", {{"", "//depot/a"}}));
    Msg m;
    // Two reads into the same Msg: the first takes the protocol answer, which this test does not
    // look at, and the second replaces it with the prompt.
    ASSERT_TRUE(c.ReadMsg(&m) && c.ReadMsg(&m));
    EXPECT_EQ(m.vars, (Vars{{"data", "Password: "},
                            {"confirm", "dm-Pw"},
                            {"noecho", ""},
                            {"func", "client-Prompt"}}));
    // The client calls the function that the prompt named in confirm, as the rule's expect step
    // demands.
    ASSERT_TRUE(c.Call("dm-Pw", {{"data", "hunter2"}}));
    ASSERT_TRUE(c.ReadMsg(&m));
    EXPECT_EQ(m.Get("data"), "got hunter2");
    EXPECT_EQ(c.Funcs(1), std::vector<std::string>{"release"});
    ASSERT_TRUE(server.Stop());
    // A scenario rule is identified by the line its command stands on, unlike the default rule,
    // which goes by name.
    EXPECT_EQ(server.Events("command")[0]->Field("rule"), "rule at line 1");
}

TEST(TestServer, TranscriptKeepsEveryByte)
{
    // NUL bytes, bytes that are not UTF-8, and UTF-8 beyond the basic
    // plane (escaped as a surrogate pair in the JSON) all come back as sent.
    const std::string values[] = {std::string("a\0b", 3), "\xff\xfe\x80",          "caf\xc3\xa9",
                                  "\xf0\x9f\x98\x80",     "quote\" back\\slash\n", ""};
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(""));
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    Vars vars;
    // All the values share the name v, so they can only be told apart by position; the server must
    // keep both order and duplicates.
    for (auto &v : values)
        vars.emplace_back("v", v);
    vars.emplace_back(std::string("n\xff", 2), "name");
    ASSERT_TRUE(c.Call("protocol"));
    ASSERT_TRUE(c.Call("user-bytes", vars));
    // Waiting for the three replies makes sure the server has dealt with the command before it is
    // stopped.
    EXPECT_EQ(c.Funcs(3).size(), 3u);
    ASSERT_TRUE(server.Stop());
    auto got = server.Received("user-bytes");
    ASSERT_EQ(got.size(), 1u);
    // Call added func to its own copy, so it is added here as well before the lists are compared.
    // The size check comes first because the loop indexes both lists.
    vars.emplace_back("func", "user-bytes");
    ASSERT_EQ(got[0]->vars.size(), vars.size());
    for (size_t i = 0; i < vars.size(); i++) {
        // Compared as hex so that a failure prints readable text even for NULs and bytes that are
        // not UTF-8.
        EXPECT_EQ(TestServerHex(got[0]->vars[i].first), TestServerHex(vars[i].first)) << i;
        EXPECT_EQ(TestServerHex(got[0]->vars[i].second), TestServerHex(vars[i].second)) << i;
    }
}

TEST(TestServer, InjectedFramesArriveExactly)
{
    // One command per refused golden frame, each answered with those
    // bytes alone (no protocol answer) and a closed connection.
    std::vector<const GoldenFrame *> bad;
    std::string scenario = "protocol none\n";
    for (auto &f : Golden().Frames()) {
        if (f.result == "valid")
            continue;
        bad.push_back(&f);
        // The size is taken after the push, so the commands are named c1, c2 and so on, and bad[i]
        // belongs to command c(i + 1) in the loop below.
        scenario += "command c" + std::to_string(bad.size()) + "\n    raw " +
                    TestServerHex(f.bytes) + "\n    close\n";
    }
    // Guards against an empty run: if the golden file gave no refused frames, the loop below would
    // pass without testing anything.
    ASSERT_GE(bad.size(), 10u);
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(scenario));
    for (size_t i = 0; i < bad.size(); i++) {
        // Each command needs a new connection, because its close step ends the one it came on.
        RawClient c;
        ASSERT_TRUE(c.Connect(server.Port()));
        ASSERT_TRUE(c.Call("protocol"));
        ASSERT_TRUE(c.Call("user-c" + std::to_string(i + 1)));
        EXPECT_EQ(TestServerHex(c.ReadToEnd()), TestServerHex(bad[i]->bytes)) << bad[i]->name;
    }
    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(server.Events("raw").size(), bad.size());
    EXPECT_EQ(server.Events("raw")[0]->raw, bad[0]->bytes);
}

TEST(TestServer, ForgedFrameHeader)
{
    TestServer server(Q9_SOURCE_DIR);
    // The frame step takes the payload in hex, here "func" and a NUL, while check and length are
    // sent as given even though they do not fit it.
    ASSERT_TRUE(server.Start("protocol none\ncommand x\n"
                             "    frame 66756e6300 check=aa length=10\n"
                             "    message data=abc\n"
                             "    close\n"));
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Call("protocol") && c.Call("user-x"));
    // The header says ten bytes (0a) but only five follow, and for that length the check byte
    // would be 0a, not aa. The 10 passed to std::string is the literal's own size, 1 + 4 + 5,
    // needed because it holds NULs. The message step after it is framed normally.
    std::string want = std::string("\xaa\x0a\0\0\0func\0", 10) + Frame({{"data", "abc"}});
    EXPECT_EQ(TestServerHex(c.ReadToEnd()), TestServerHex(want));
    EXPECT_TRUE(server.Stop());
}

TEST(TestServer, ServerSideFailureIsReturned)
{
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start("command ask\n"
                             "    send client-Ask confirm=dm-A\n"
                             "    expect dm-A data=yes\n"));
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Call("protocol") && c.Call("user-ask"));
    // Both messages are read before the answer is sent, so the client is replying to a question it
    // has seen.
    EXPECT_EQ(c.Funcs(2), (std::vector<std::string>{"protocol", "client-Ask"}));
    ASSERT_TRUE(c.Call("dm-A", {{"data", "no"}}));
    Msg m;
    ASSERT_TRUE(c.ReadMsg(&m));
    EXPECT_EQ(m.Func(), "client-Message") << "the client is told";
    EXPECT_NE(m.Get("text").find("line 3"), std::string::npos) << m.Get("text");
    EXPECT_EQ(c.Funcs(1), std::vector<std::string>{"release"});
    std::string failures;
    // With a string to fill, Stop hands the failures back and the test itself still passes.
    // Without one, it reports them as test failures, as the next test shows.
    EXPECT_FALSE(server.Stop(&failures));
    EXPECT_NE(failures.find("line 3: dm-A: data is \"no\", expected \"yes\""), std::string::npos)
        << failures;
    EXPECT_EQ(server.ExitStatus(), 1);
    ASSERT_EQ(server.Events("failure").size(), 1u);
}

TEST(TestServer, ServerSideFailureFailsTheTest)
{
    // Makes one server-side failure, a call of dm-B where dm-A is expected, and lets either Stop
    // or the destructor report it. EXPECT_NONFATAL_FAILURE wants exactly one failure from the
    // statement, so nothing else in here may fail.
    auto run = [](bool viaDestructor) {
        TestServer server(Q9_SOURCE_DIR);
        ASSERT_TRUE(server.Start("command a\n    expect dm-A\n"));
        RawClient c;
        ASSERT_TRUE(c.Connect(server.Port()));
        ASSERT_TRUE(c.Call("protocol") && c.Call("user-a") && c.Call("dm-B"));
        // Draining the connection gives the server time to reach the wrong call before it is
        // stopped.
        c.ReadToEnd();
        if (!viaDestructor) {
            EXPECT_FALSE(server.Stop());
        }
    };
    EXPECT_NONFATAL_FAILURE(run(false), "expected a call of dm-A, the client called 'dm-B'");
    EXPECT_NONFATAL_FAILURE(run(true), "expected a call of dm-A, the client called 'dm-B'");
}

TEST(TestServer, BadScenarioDoesNotStart)
{
    TestServer server(Q9_SOURCE_DIR);
    std::string error;
    EXPECT_FALSE(server.Start("protocol server2=20\nbogus here\n", &error));
    EXPECT_NE(error.find("line 2: unknown line 'bogus here'"), std::string::npos) << error;
    EXPECT_FALSE(server.Running());
    EXPECT_FALSE(server.StartFile("/nonexistent/scenario.txt", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // Without an error string, a failed Start is itself a test failure, the same convention as for
    // Stop.
    EXPECT_NONFATAL_FAILURE(server.Start("command x\n    jump\n"), "line 2: unknown step jump");
}

TEST(TestServer, ScenarioFileAndOptions)
{
    char dir[] = "/tmp/q9tsfile.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/s.txt";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the server reads it.
    std::ofstream(path) << "protocol server2=12 nocase\ncommand info\n    expect dm-X\n";
    TestServer server(Q9_SOURCE_DIR);
    // An option and its value are added as two separate words, and before the start that is to use
    // them.
    server.AddOption("--timeout");
    server.AddOption("0.2");
    ASSERT_TRUE(server.StartFile(path));
    // The file can go as soon as StartFile has returned, since the scenario has been read by then.
    unlink(path.c_str());
    rmdir(dir);
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Call("protocol") && c.Call("user-info"));
    Msg m;
    ASSERT_TRUE(c.ReadMsg(&m));
    EXPECT_EQ(m.vars, (Vars{{"server2", "12"}, {"nocase", ""}, {"func", "protocol"}}));
    // Nothing answers: the expectation times out after 0.2s.
    EXPECT_EQ(c.Funcs(2), (std::vector<std::string>{"client-Message", "release"}));
    std::string failures;
    EXPECT_FALSE(server.Stop(&failures));
    EXPECT_NE(failures.find("timed out after 0.2s waiting for dm-X"), std::string::npos)
        << failures;
}

TEST(TestServer, PipelinedCommandsAreServedInOrder)
{
    TestServer server(Q9_SOURCE_DIR);
    // The first command waits for a client call, and the * rule catches the other commands,
    // echoing each one's name through $command.
    ASSERT_TRUE(server.Start("command first\n"
                             "    send client-Ask confirm=dm-A\n"
                             "    expect dm-A\n"
                             "command *\n"
                             "    send client-OutputInfo data=$command\n"));
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Call("protocol") && c.Call("user-first"));
    // These three commands reach the server while user-first is still open, ahead of the dm-A it
    // waits for. The server must keep them aside, take dm-A as the answer, and then serve them in
    // the order they came.
    ASSERT_TRUE(c.Call("user-b") && c.Call("user-c") && c.Call("user-d"));
    EXPECT_EQ(c.Funcs(2), (std::vector<std::string>{"protocol", "client-Ask"}));
    ASSERT_TRUE(c.Call("dm-A"));
    EXPECT_EQ(c.Funcs(1), std::vector<std::string>{"release"});
    // Each queued command gets its own output and release before the next one starts, so the
    // replies are never mixed.
    for (const char *name : {"b", "c", "d"}) {
        Msg m;
        ASSERT_TRUE(c.ReadMsg(&m));
        EXPECT_EQ(m.Get("data"), name);
        EXPECT_EQ(c.Funcs(1), std::vector<std::string>{"release"});
    }
    ASSERT_TRUE(server.Stop());
    std::vector<std::string> names;
    for (auto *e : server.Events("command"))
        names.push_back(e->Field("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "b", "c", "d"}));
}

TEST(TestServer, TwoServersAtOnce)
{
    TestServer a(Q9_SOURCE_DIR), b(Q9_SOURCE_DIR);
    ASSERT_TRUE(a.Start("protocol server2=1\n"));
    ASSERT_TRUE(b.Start("protocol server2=2\n"));
    EXPECT_NE(a.Port(), b.Port());
    // Each server must answer with the number from its own scenario, which shows that the two
    // share no rules.
    for (TestServer *s : {&a, &b}) {
        RawClient c;
        ASSERT_TRUE(c.Connect(s->Port()));
        ASSERT_TRUE(c.Call("protocol") && c.Call("user-info"));
        Msg m;
        ASSERT_TRUE(c.ReadMsg(&m));
        EXPECT_EQ(m.Get("server2"), s == &a ? "1" : "2");
    }
    EXPECT_TRUE(a.Stop());
    EXPECT_TRUE(b.Stop());
    EXPECT_TRUE(b.Stop()) << "stopping twice is harmless";
}

TEST(TestServer, StallEndsPromptlyAtStop)
{
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start("command hang\n    stall\n"));
    RawClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    ASSERT_TRUE(c.Call("protocol") && c.Call("user-hang"));
    // Only the protocol answer arrives: the stall step sends nothing and keeps the command open.
    EXPECT_EQ(c.Funcs(1), std::vector<std::string>{"protocol"});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.Stop());
    // Well under the client's ten-second receive limit, so waiting for the stalled command to end
    // by itself would not pass.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(c.ReadToEnd(), "") << "the connection is closed";
}

// The servers of a program are runs of one interpreter: each start is
// served as a process of its own would be, with its own transcript,
// failures, exit status and port, which closes at the stop.
TEST(TestServer, EachStartIsARunOfItsOwn)
{
    // In this mode a new process is started each time, so the limit on process starts at the end
    // could not hold.
    const char *fresh = getenv("Q9_TESTSERVER_FRESH");
    if (fresh && std::string(fresh) == "1")
        GTEST_SKIP() << "every start is a process of its own";
    TestServer server(Q9_SOURCE_DIR);
    // The counter belongs to the whole program, and earlier tests may have raised it, so only the
    // difference counts: 0 if an interpreter was already running, 1 if this test started it.
    int before = TestServer::ProcessStarts();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The second run's rule wants two commands and gets one.
        ASSERT_TRUE(server.Start(std::string("command info") + (run == 1 ? " times=2" : "") +
                                 "\n    send client-OutputInfo data=hi\n"));
        // Kept now so that the same port can be tried again after the stop.
        int port = server.Port();
        {
            RawClient c;
            ASSERT_TRUE(c.Connect(port));
            ASSERT_TRUE(c.Call("protocol") && c.Call("user-info"));
            EXPECT_EQ(c.Funcs(3),
                      (std::vector<std::string>{"protocol", "client-OutputInfo", "release"}));
        }
        std::string failures;
        // Only the middle run fails. The third must succeed again, which shows that failures and
        // exit status do not carry over.
        EXPECT_EQ(server.Stop(&failures), run != 1) << failures;
        EXPECT_EQ(server.ExitStatus(), run == 1 ? 1 : 0);
        EXPECT_EQ(server.Log().find("served 1 of 2 commands") != std::string::npos, run == 1)
            << server.Log();
        std::vector<const TestServerRecord *> connects = server.Events("connect");
        ASSERT_EQ(connects.size(), 1u);
        // Connections are numbered from 1 again in every run, although one interpreter may serve
        // them all.
        EXPECT_EQ(connects[0]->conn, 1);
        EXPECT_EQ(server.Received("user-info").size(), 1u);
        RawClient late;
        EXPECT_FALSE(late.Connect(port)) << "a stopped server listens no more";
    }
    EXPECT_LE(TestServer::ProcessStarts() - before, 1) << "one interpreter serves the runs";
}

// A run reads its files from the test's working directory at its start.
TEST(TestServer, RunsStartInTheTestsDirectory)
{
    char dir[] = "/tmp/q9tsdir.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::ofstream(std::string(dir) + "/here.txt") << "protocol server2=7\n";
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    TestServer server(Q9_SOURCE_DIR);
    // The same relative name is tried twice: from "/", where the start must fail, and then from
    // the new directory, where it must work. A directory remembered from the first run would make
    // the second fail.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(chdir(run ? dir : "/"), 0);
        std::string error;
        bool started = server.StartFile("here.txt", &error);
        EXPECT_EQ(started, run == 1) << error;
        if (started) {
            RawClient c;
            ASSERT_TRUE(c.Connect(server.Port()));
            ASSERT_TRUE(c.Call("protocol") && c.Call("user-info"));
            Msg m;
            ASSERT_TRUE(c.ReadMsg(&m));
            EXPECT_EQ(m.Get("server2"), "7");
        }
        // Stop also succeeds after the failed start, when there is nothing to stop.
        EXPECT_TRUE(server.Stop());
    }
    // The working directory is shared by the whole program, so it has to be put back for the tests
    // that follow.
    EXPECT_EQ(chdir(old), 0);
    unlink((std::string(dir) + "/here.txt").c_str());
    rmdir(dir);
}

// A stand-in server script in a fake source tree, to drive the time
// limits: it prints a port (or not) and then ignores SIGTERM.
class FakeServer {
  public:
    explicit FakeServer(const std::string &body)
    {
        char tmpl[] = "/tmp/q9fake.XXXXXX";
        root = mkdtemp(tmpl) ? tmpl : "";
        mkdir((root + "/tests").c_str(), 0700);
        mkdir((root + "/tests/server").c_str(), 0700);
        // SIGTERM is ignored before the body runs, so by the time a port is printed the script can
        // no longer be ended politely. The closing sleep keeps it alive past the limits under
        // test, yet lets it end by itself.
        std::ofstream(Script()) << "import signal, sys, time\n"
                                   "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                << body << "\ntime.sleep(60)\n";
    }
    ~FakeServer()
    {
        // Removed from the inside out, because rmdir takes only empty directories.
        unlink(Script().c_str());
        rmdir((root + "/tests/server").c_str());
        rmdir((root + "/tests").c_str());
        rmdir(root.c_str());
    }
    // The path below the root must be the one TestServer runs its script from, as the fake root is
    // passed to it in place of the source directory.
    std::string Script() const { return root + "/tests/server/q9testserver.py"; }
    std::string root;
};

// Sets both time limits for one scope and restores them when it ends, even if an ASSERT leaves the
// test early. The limits are static and shared by all servers. Declare it before the TestServer,
// so that the server is destroyed while the short limits still hold.
struct Limits {
    Limits(double start, double stop)
        : oldStart(TestServer::startLimit), oldStop(TestServer::stopLimit)
    {
        TestServer::startLimit = start;
        TestServer::stopLimit = stop;
    }
    ~Limits()
    {
        TestServer::startLimit = oldStart;
        TestServer::stopLimit = oldStop;
    }
    double oldStart, oldStop;
};

TEST(TestServer, StartUpTimeLimit)
{
    // Writes to stderr only, so no port ever comes, but there is output that the error message has
    // to include.
    FakeServer fake("sys.stderr.write('thinking\\n'); sys.stderr.flush()");
    // The limit leaves the interpreter time to start on a loaded machine;
    // the bound on the wait only catches a start that never gives up.
    Limits limits(5, 1);
    TestServer server(fake.root);
    std::string error;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.Start("", &error));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
    EXPECT_NE(error.find("no port within 5s"), std::string::npos) << error;
    EXPECT_NE(error.find("thinking"), std::string::npos) << "the server's output is shown";
    EXPECT_FALSE(server.Running());
}

TEST(TestServer, StopTimeLimitKillsTheServer)
{
    // The port is made up and nothing listens on it; Start only has to read the number.
    FakeServer fake("print(4242, flush=True)");
    Limits limits(10, 0.5);
    TestServer server(fake.root);
    ASSERT_TRUE(server.Start(""));
    EXPECT_EQ(server.Port(), 4242);
    std::string failures;
    auto t0 = std::chrono::steady_clock::now();
    // The script ignores SIGTERM, so after half a second Stop has to end it by force, and it
    // reports that as a failure.
    EXPECT_FALSE(server.Stop(&failures));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
    EXPECT_NE(failures.find("did not stop within"), std::string::npos) << failures;
    EXPECT_FALSE(server.Running());
}

// Without $Q9_PYTHON and without a native python3 on the PATH, the
// "python3" found there is asked for the interpreter behind it. One that
// never answers must not hold the test up beyond the start-up limit. The
// check runs in a fresh run of this program (the interpreter is looked
// up once per process).
TEST(TestServer, SilentInterpreterIsGivenUpOnInTime)
{
    // The threadsafe style executes the test program anew for the child. The fast style only
    // forks, and the child would inherit an interpreter that an earlier test had already looked
    // up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child puts a python3 that only sleeps for 30 seconds first and alone on the PATH, and
    // sets a start-up limit of 1 second. It exits with 0 only if Start failed and everything,
    // including the server's destructor at the end of the inner block, took under 8 seconds. _exit
    // skips the exit handlers of the test program.
    EXPECT_EXIT(
        {
            char tmpl[] = "/tmp/q9py.XXXXXX";
            std::string dir = mkdtemp(tmpl) ? tmpl : "/nonexistent";
            std::string fake = dir + "/python3";
            std::ofstream(fake) << "#!/bin/sh\nexec /bin/sleep 30\n";
            chmod(fake.c_str(), 0755);
            setenv("PATH", dir.c_str(), 1);
            unsetenv("Q9_PYTHON");
            TestServer::startLimit = 1;
            auto t0 = std::chrono::steady_clock::now();
            bool started;
            {
                TestServer server(Q9_SOURCE_DIR);
                std::string error;
                started = server.Start("", &error);
            }
            bool quick = std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8);
            unlink(fake.c_str());
            rmdir(dir.c_str());
            _exit(!started && quick ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TestServer, ServerThatExitsAtOnceIsReported)
{
    // sys.exit comes before the script's closing sleep, so the process ends without a port and
    // Start can report that at once, with the stderr output.
    FakeServer fake("sys.stderr.write('broken\\n'); sys.exit(3)");
    TestServer server(fake.root);
    std::string error;
    EXPECT_FALSE(server.Start("", &error));
    EXPECT_NE(error.find("exited before printing its port"), std::string::npos) << error;
    EXPECT_NE(error.find("broken"), std::string::npos) << error;
}

} // namespace
