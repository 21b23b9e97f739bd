#include "web/server/web822.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "client/net/nettcp.h"
#include "tests/lib/webprocess.h"

// The reader runs over a real socket pair: the test writes the browser's
// bytes into one end, Web822 reads the other through the TCP transport.

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Browser {
    int fd = -1;
    Web822 *web = nullptr;

    explicit Browser(const Web822Limits &limits = Web822Limits())
    {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
            fd = sv[0];
            web = new Web822(new NetTcpTransport(sv[1]));
            web->SetLimits(limits);
        }
    }
    ~Browser()
    {
        if (fd >= 0)
            close(fd);
        delete web;
    }
    void Send(const std::string &bytes)
    {
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    void Close()
    {
        shutdown(fd, SHUT_WR);
    }
    // What the reader has left unread (after the browser closed).
    std::string Unread()
    {
        std::string rest;
        char c;
        while (web->ReceiveRest(&c, 1) == 1)
            rest.push_back(c);
        return rest;
    }
    // The browser's view of the answer, until the reader closes.
    std::string Answer()
    {
        delete web;
        web = nullptr;
        std::string all;
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            all.append(buf, n);
        return all;
    }
};

Pairs PairsOf(Web822 &web)
{
    Pairs all;
    StrRef n, v;
    for (int i = 0; web.VarAt(i, n, v); ++i)
        all.emplace_back(std::string(n.Text(), n.Length()), std::string(v.Text(), v.Length()));
    return all;
}

std::string Get(Web822 &web, const char *name)
{
    StrPtr *v = web.GetVar(name);
    return v ? std::string(v->Text(), v->Length()) : "<none>";
}

std::string WithNul(std::string text, char mark = '#')
{
    for (char &c : text)
        if (c == mark)
            c = 0;
    return text;
}

struct HeadCase {
    const char *name;
    std::string input; // the browser closes after it
    bool result;
    Pairs pairs;
    std::string unread;
    int refusal;
};

} // namespace

// The head ends at its empty line and nowhere else: a line the reader
// cannot take fails the whole request (400), and what follows it is never
// read as the body.
TEST(Web822, HeadTable)
{
    const int kBad = W822_BAD_REQUEST;
    const HeadCase cases[] = {
        {"crlf", "GET / HTTP/1.0\r\nHost: a\r\n\r\n", true,
         {{"get", "/ HTTP/1.0"}, {"host", "a"}}, "", W822_SERVE},
        {"crlf, then the body", "POST / HTTP/1.0\r\nHost: a\r\n\r\n\nbody", true,
         {{"post", "/ HTTP/1.0"}, {"host", "a"}}, "\nbody", W822_SERVE},
        {"lf", "GET / HTTP/1.0\nHost: a\n\n", true, {{"get", "/ HTTP/1.0"}, {"host", "a"}}, "",
         W822_SERVE},
        {"lf and crlf mixed", "GET / HTTP/1.0\nHost: a\r\n\nbody", true,
         {{"get", "/ HTTP/1.0"}, {"host", "a"}}, "body", W822_SERVE},
        {"any method, names lower-cased", "HEAD /q HTTP/1.0\r\nHOST: a\r\nX-\xC3\x84Name: v\r\n\r\n",
         true, {{"head", "/q HTTP/1.0"}, {"host", "a"}, {"x-\xC3\x84name", "v"}}, "", W822_SERVE},
        {"blanks after the colon dropped, the rest kept", "GET / HTTP/1.0\r\nHost:  a:80 \r\n\r\n",
         true, {{"get", "/ HTTP/1.0"}, {"host", "a:80 "}}, "", W822_SERVE},
        {"a colon in the request line's target", "GET http://h:80/ HTTP/1.0\r\n\r\n", true,
         {{"get", "http://h:80/ HTTP/1.0"}}, "", W822_SERVE},
        {"duplicates kept in order", "GET / HTTP/1.0\r\nCookie: a=1\r\nCookie: b=2\r\n\r\n", true,
         {{"get", "/ HTTP/1.0"}, {"cookie", "a=1"}, {"cookie", "b=2"}}, "", W822_SERVE},
        {"empty value", "GET / HTTP/1.0\r\nX-Empty:\r\nCookie: a=1\r\n\r\nbody", true,
         {{"get", "/ HTTP/1.0"}, {"x-empty", ""}, {"cookie", "a=1"}}, "body", W822_SERVE},
        {"blank-only value", "GET / HTTP/1.0\r\nX-Blank: \t \r\nHost: a\r\n\r\n", true,
         {{"get", "/ HTTP/1.0"}, {"x-blank", ""}, {"host", "a"}}, "", W822_SERVE},
        {"empty value on the last line", "GET / HTTP/1.0\nReferer:\n\nbody", true,
         {{"get", "/ HTTP/1.0"}, {"referer", ""}}, "body", W822_SERVE},
        {"empty first line", "\r\nGET / HTTP/1.0\r\n", true, {}, "GET / HTTP/1.0\r\n",
         W822_SERVE},
        // A request line without a version has no head after it.
        {"bare request line", "GET /x\r\nHost: a\r\n\r\n", true, {{"get", "/x"}},
         "Host: a\r\n\r\n", W822_SERVE},
        {"bare request line, lf", "GET /x\n", true, {{"get", "/x"}}, "", W822_SERVE},

        // A CR is a line end only with its LF.
        {"lone cr as line end", "GET /x HTTP/1.0\rHost: a\r\r", false, {}, "ost: a\r\r", kBad},
        {"bare cr inside a value", "GET / HTTP/1.0\r\nUser-Agent: AAAA\rFAKE: line\r\n\r\n",
         false, {{"get", "/ HTTP/1.0"}}, "AKE: line\r\n\r\n", kBad},
        {"bare cr before the value's end", "GET / HTTP/1.0\r\nX-Inj: a\rb\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, "\r\n\r\n", kBad},
        {"bare cr in a name", "GET / HTTP/1.0\r\nX\rY: a\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, ": a\r\n\r\n", kBad},
        {"lf cr", "GET / HTTP/1.0\n\rHost: a\n\n", false, {{"get", "/ HTTP/1.0"}},
         "ost: a\n\n", kBad},
        {"cr cr lf", "GET / HTTP/1.0\r\r\n\r\n", false, {}, "\n\r\n", kBad},
        // A NUL anywhere.
        {"nul inside a value", WithNul("GET / HTTP/1.0\r\nHost: a#b\r\n\r\n"), false,
         {{"get", "/ HTTP/1.0"}}, "b\r\n\r\n", kBad},
        {"nul between cr and lf", WithNul("GET / HTTP/1.0\r#\nbody"), false, {}, "\nbody",
         kBad},
        {"nul in a name", WithNul("GET / HTTP/1.0\r\nHo#st: a\r\n\r\n"), false,
         {{"get", "/ HTTP/1.0"}}, "st: a\r\n\r\n", kBad},
        {"nul in the request line", WithNul("GET /#x HTTP/1.0\r\n\r\n"), false, {},
         "x HTTP/1.0\r\n\r\n", kBad},
        // Lines that are no field.
        {"no colon", "GET / HTTP/1.0\r\nNoColonHere\r\nHost: a\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, "Host: a\r\n\r\n", kBad},
        {"no colon, words", "GET / HTTP/1.0\r\nNo colon here\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, "colon here\r\n\r\n", kBad},
        {"a form body as a head line",
         "POST / HTTP/1.0\r\nX-Empty:\r\nKey=K&Edit=SMUGGLED+TEXT\r\nContent-Length: 0\r\n\r\n",
         false, {{"post", "/ HTTP/1.0"}, {"x-empty", ""}}, "Content-Length: 0\r\n\r\n", kBad},
        {"blank before the colon", "GET / HTTP/1.0\r\nHost : a\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, ": a\r\n\r\n", kBad},
        {"blank inside a name", "GET / HTTP/1.0\r\nAccept Language: x\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, "Language: x\r\n\r\n", kBad},
        {"leading colon", ":x\r\n\r\n", false, {}, "x\r\n\r\n", kBad},
        {"leading blank", " GET /\r\n\r\n", false, {}, "GET /\r\n\r\n", kBad},
        {"colon after a header line", "GET / HTTP/1.0\r\n:x\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}}, "x\r\n\r\n", kBad},
        {"fold", "GET / HTTP/1.0\r\nName: ab\r\n cd\r\n\r\n", false,
         {{"get", "/ HTTP/1.0"}, {"name", "ab"}}, "cd\r\n\r\n", kBad},
        {"fold with a tab", "GET / HTTP/1.0\nName: ab\n\tcd\n\n", false,
         {{"get", "/ HTTP/1.0"}, {"name", "ab"}}, "cd\n\n", kBad},
        {"fold of blanks only", "GET / HTTP/1.0\r\n   \r\n\r\n", false, {{"get", "/ HTTP/1.0"}},
         "  \r\n\r\n", kBad},
        {"method without a target", "GET\r\n\r\n", false, {}, "\r\n", kBad},
        {"colon after the method", "GET:/x HTTP/1.0\r\n\r\n", false, {}, "/x HTTP/1.0\r\n\r\n",
         kBad},
        // Cut short.
        {"ends before the empty line", "GET /x HTTP/1.0\r\n", false, {{"get", "/x HTTP/1.0"}},
         "", kBad},
        {"ends between the last cr and lf", "GET /x HTTP/1.0\r\nHost: a\r\n\r", false,
         {{"get", "/x HTTP/1.0"}, {"host", "a"}}, "", kBad},
    };
    for (const HeadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        ASSERT_TRUE(b.web);
        b.Send(c.input);
        b.Close();
        EXPECT_EQ(b.web->LoadHeader(), c.result);
        EXPECT_EQ(b.web->Refusal(), c.refusal);
        EXPECT_EQ(PairsOf(*b.web), c.pairs);
        EXPECT_EQ(b.Unread(), c.unread);
    }
}

// The reader takes the head from the connection's buffer in blocks: a
// head whose last line end falls on either side of a block's edge still
// ends at its last byte, and the body starts right after it, whole.
TEST(Web822, HeadsAroundTheReadersBlockEdgesLeaveTheBodyWhole)
{
    const std::string head = "POST /?ac=202 HTTP/1.0\r\nContent-Length: 5\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    for (int edge : {1024, 2048, 3072}) {
        for (int size = edge - 4; size <= edge + 6; ++size) {
            SCOPED_TRACE(size);
            Browser b;
            b.Send(head + std::string(size - head.size() - end.size(), 'p') + end + "abcde");
            b.Close();
            ASSERT_TRUE(b.web->LoadHeader());
            EXPECT_EQ(b.web->HeadBytes(), size);
            EXPECT_EQ(b.web->Refusal(), W822_SERVE);
            ASSERT_EQ(b.web->BodyLength(), 5);
            EXPECT_EQ(std::string(b.web->Body(), 5), "abcde");
        }
    }
}

TEST(Web822, LookupsFindTheFirstPairByExactName)
{
    Browser b;
    b.Send("GET / HTTP/1.0\r\nCookie: a=1\r\nCookie: b=2\r\nHOST: h\r\n\r\n");
    b.Close();
    ASSERT_TRUE(b.web->LoadHeader());
    EXPECT_EQ(Get(*b.web, "cookie"), "a=1");
    EXPECT_EQ(Get(*b.web, "host"), "h");
    EXPECT_EQ(Get(*b.web, "HOST"), "<none>");
    StrBuf all;
    b.web->AppendHeaders(all);
    EXPECT_STREQ(all.Text(), "get: / HTTP/1.0\r\ncookie: a=1\r\ncookie: b=2\r\nhost: h\r\n");
    // Outgoing pairs never mix with the received ones.
    b.web->SetVar("x-out", "1");
    EXPECT_EQ(Get(*b.web, "x-out"), "<none>");
}

// Requests that break a limit or frame their body in a way not taken.
TEST(Web822, RefusalTable)
{
    struct Case {
        const char *name;
        std::string input;
        int refusal;
    } cases[] = {
        {"plain", "GET / HTTP/1.0\r\nContent-Length: 5\r\n\r\nabcde", W822_SERVE},
        {"length with trailing blanks", "GET / HTTP/1.0\r\nContent-Length: 5  \r\n\r\nabcde",
         W822_SERVE},
        {"two equal lengths", "GET / HTTP/1.0\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab",
         W822_SERVE},
        {"zero", "GET / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", W822_SERVE},
        {"two differing lengths", "GET / HTTP/1.0\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n",
         W822_BAD_REQUEST},
        {"signed", "GET / HTTP/1.0\r\nContent-Length: +5\r\n\r\n", W822_BAD_REQUEST},
        {"negative", "GET / HTTP/1.0\r\nContent-Length: -3\r\n\r\n", W822_BAD_REQUEST},
        {"not a number", "GET / HTTP/1.0\r\nContent-Length: x\r\n\r\n", W822_BAD_REQUEST},
        {"list", "GET / HTTP/1.0\r\nContent-Length: 5, 5\r\n\r\n", W822_BAD_REQUEST},
        {"hexadecimal", "GET / HTTP/1.0\r\nContent-Length: 0x10\r\n\r\n", W822_BAD_REQUEST},
        {"above the body limit", "GET / HTTP/1.0\r\nContent-Length: 101\r\n\r\n",
         W822_BODY_TOO_LARGE},
        {"far above any int", "GET / HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\n",
         W822_BODY_TOO_LARGE},
        {"transfer encoding", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n",
         W822_NOT_IMPLEMENTED},
        {"head above the head limit", "GET /" + std::string(300, 'a') + " HTTP/1.0\r\n\r\n",
         W822_HEAD_TOO_LARGE},
        {"one line with no end", std::string(400, 'a'), W822_HEAD_TOO_LARGE},
        {"head cut short", "GET / HTTP/1.0\r\nHost: a\r\n", W822_BAD_REQUEST},
        {"nothing sent", "", W822_SERVE},
    };
    Web822Limits limits;
    limits.maxHead = 256;
    limits.maxBody = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b(limits);
        b.Send(c.input);
        b.Close();
        b.web->LoadHeader();
        b.web->BodyLength();
        EXPECT_EQ(b.web->Refusal(), c.refusal);
    }
}

TEST(Web822, HeadLimitCountsEveryByteUpToTheLimit)
{
    Web822Limits limits;
    limits.maxHead = 20;
    // "GET /ab" + extra + " HTTP/1.0\n\n" is 18 + extra bytes.
    for (int extra : {0, 1, 2, 3}) {
        SCOPED_TRACE(extra);
        Browser b(limits);
        b.Send("GET /ab" + std::string(extra, 'c') + " HTTP/1.0\n\n");
        b.Close();
        EXPECT_EQ(b.web->LoadHeader(), extra <= 2);
        EXPECT_EQ(b.web->Refusal(), extra <= 2 ? W822_SERVE : W822_HEAD_TOO_LARGE);
    }
    // The line feed of the head's last CR LF counts too: "GET /ab" +
    // extra + " HTTP/1.0\r\n\r\n" is 20 + extra bytes.
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Browser b(limits);
        b.Send("GET /ab" + std::string(extra, 'c') + " HTTP/1.0\r\n\r\nbody");
        b.Close();
        EXPECT_EQ(b.web->LoadHeader(), extra == 0);
        EXPECT_EQ(b.web->HeadBytes(), 20);
        EXPECT_EQ(b.web->Refusal(), extra == 0 ? W822_SERVE : W822_HEAD_TOO_LARGE);
    }
    Browser big;
    big.Send("GET / HTTP/1.0\r\nX-Big: " + std::string(70 * 1024, 'x') + "\r\n\r\n");
    big.Close();
    EXPECT_FALSE(big.web->LoadHeader());
    EXPECT_EQ(big.web->Refusal(), W822_HEAD_TOO_LARGE);
}

TEST(Web822, SilentBrowserTimesOut)
{
    Web822Limits limits;
    limits.headTimeout = 1;
    limits.timeout = 1;
    Browser half(limits);
    half.Send("GET / HTTP/1.0\r\nHo");
    EXPECT_FALSE(half.web->LoadHeader());
    EXPECT_EQ(half.web->Refusal(), W822_TIMEOUT);
    EXPECT_EQ(PairsOf(*half.web), (Pairs{{"get", "/ HTTP/1.0"}}));

    Browser body(limits);
    body.Send("POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_TRUE(body.web->LoadHeader());
    // What came of the body is not kept.
    EXPECT_EQ(body.web->BodyLength(), 0);
    EXPECT_EQ(body.web->Body(), nullptr);
    EXPECT_EQ(body.web->Refusal(), W822_TIMEOUT);
}

// The head's time limit is its own: a body may take the longer body limit.
TEST(Web822, HeadAndBodyHaveTheirOwnTimeLimits)
{
    Web822Limits limits;
    limits.headTimeout = 1;
    limits.timeout = 600;
    Browser silent(limits);
    EXPECT_FALSE(silent.web->LoadHeader());
    EXPECT_EQ(silent.web->Refusal(), W822_TIMEOUT);

    // A body that arrives after the head's limit has passed is taken.
    Browser slow(limits);
    slow.Send("POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\n");
    ASSERT_TRUE(slow.web->LoadHeader());
    // What is tested is time passing: the body comes after the head's
    // limit.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        slow.Send("abc");
    });
    EXPECT_EQ(slow.web->BodyLength(), 3);
    later.join();
    EXPECT_EQ(slow.web->Refusal(), W822_SERVE);
}

// A body that stops coming ends at the idle limit, however long its own
// time limit; one that keeps coming, slowly, is not cut by the idle limit.
// What is tested is time passing: the browser waits between its bytes.
TEST(Web822, BodyEndsWhenItStopsComing)
{
    Web822Limits limits;
    limits.timeout = 600;
    limits.idleTimeout = 1;

    Browser stopped(limits);
    stopped.Send("POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\nabc");
    ASSERT_TRUE(stopped.web->LoadHeader());
    std::future<int> got =
        std::async(std::launch::async, [&] { return stopped.web->BodyLength(); });
    if (got.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader still waits for the body";
        stopped.Close(); // ends the wait: the test can go on
    }
    EXPECT_EQ(got.get(), 0);
    EXPECT_EQ(stopped.web->Refusal(), W822_TIMEOUT);

    Browser slow(limits);
    slow.Send("POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\n");
    ASSERT_TRUE(slow.web->LoadHeader());
    // Five bytes over more than two idle limits, one every 600 ms.
    std::thread later([&] {
        for (char c : std::string("abcde")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            slow.Send(std::string(1, c));
        }
    });
    EXPECT_EQ(slow.web->BodyLength(), 5);
    later.join();
    EXPECT_EQ(slow.web->Refusal(), W822_SERVE);
}

// A browser that reads nothing of its answer stops the sending once the
// answer has not moved for the idle limit: the writer goes on to its end
// without waiting again, and the browser gets no more than was sent.
TEST(Web822, AnswerEndsWhenItIsNotTaken)
{
    Web822Limits limits;
    limits.idleTimeout = 1;
    Browser b(limits);
    b.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(b.web->LoadHeader());
    // Far more than the socket pair's buffers hold.
    std::string page(8 << 20, 'p');
    std::future<void> sent = std::async(std::launch::async, [&] {
        b.web->Send(StrRef(page.data(), (int)page.size()));
        b.web->Send(StrRef("more"));
        b.web->Flush();
    });
    if (sent.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the writer still waits for the browser";
        // Reads the answer away: the writer can end.
        std::thread drain([&] { b.Answer(); });
        sent.wait();
        drain.join();
        return;
    }
    EXPECT_EQ(b.web->Stalled(), 1);
    EXPECT_TRUE(b.web->GetError()->Test());
    // What the browser can still read ends with the connection.
    std::string answer = b.Answer();
    EXPECT_LT(answer.size(), page.size());
}

// A head, a body or an answer that keeps trickling (never idle for the
// idle limit) ends once it falls below the minimum rate past its grace
// time; one that keeps the rate is taken whole. The browser sends its
// next byte each time it waited the trickle's interval for the reader to
// end.
TEST(Web822, TricklesEndBelowTheMinimumRate)
{
    Web822Limits limits;
    limits.headTimeout = 600;
    limits.timeout = 600;
    limits.idleTimeout = 600;
    limits.minRate = 500;
    limits.rateGrace = 1;
    const auto interval = std::chrono::milliseconds(200);

    // Each reading ends with the reader's own refusal, not the browser's.
    struct Case {
        const char *name;
        std::string first;
        bool body;
    } cases[] = {
        {"head", "GET / HTTP/1.0\r\nX-Slow: ", false},
        {"body", "POST / HTTP/1.0\r\nContent-Length: 100000\r\n\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b(limits);
        b.Send(c.first);
        if (c.body)
            ASSERT_TRUE(b.web->LoadHeader());
        std::future<void> read = std::async(std::launch::async, [&] {
            if (c.body)
                b.web->BodyLength();
            else
                b.web->LoadHeader();
        });
        int sent = 0;
        while (read.wait_for(interval) != std::future_status::ready && sent < 100) {
            b.Send("x");
            ++sent;
        }
        if (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ADD_FAILURE() << "a trickle of " << sent << " bytes is still read";
            b.Close();
        }
        read.get();
        EXPECT_EQ(b.web->Refusal(), W822_TIMEOUT);
    }

    // 20000 bytes, 1000 every 50 ms: well above the rate, well past the
    // grace time.
    Browser fast(limits);
    fast.Send("POST / HTTP/1.0\r\nContent-Length: 20000\r\n\r\n");
    ASSERT_TRUE(fast.web->LoadHeader());
    std::future<int> got = std::async(std::launch::async, [&] { return fast.web->BodyLength(); });
    for (int i = 0;
         i < 20 && got.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i)
        fast.Send(std::string(1000, 'b'));
    EXPECT_EQ(got.get(), 20000);
    EXPECT_EQ(fast.web->Refusal(), W822_SERVE);
}

// A browser that takes its answer a few bytes at a time ends the sending
// once it falls below the minimum rate, long before the idle limit.
TEST(Web822, SlowReaderEndsBelowTheMinimumRate)
{
    Web822Limits limits;
    limits.idleTimeout = 600;
    limits.minRate = 500;
    limits.rateGrace = 1;
    Browser b(limits);
    b.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(b.web->LoadHeader());
    std::string page(8 << 20, 'p');
    std::future<void> sent = std::async(std::launch::async, [&] {
        b.web->Send(StrRef(page.data(), (int)page.size()));
        b.web->Flush();
    });
    // Ten bytes each time the writer has not ended within 200 ms.
    size_t taken = 0;
    for (int i = 0;
         i < 100 && sent.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready;
         ++i) {
        char buf[10];
        ssize_t n = read(b.fd, buf, sizeof buf);
        taken += n > 0 ? (size_t)n : 0;
    }
    if (sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        ADD_FAILURE() << "the writer still sends after " << taken << " bytes were taken";
        std::thread drain([&] { b.Answer(); });
        sent.wait();
        drain.join();
        return;
    }
    EXPECT_EQ(b.web->Stalled(), 1);
    EXPECT_TRUE(b.web->GetError()->Test());
    EXPECT_LT(b.Answer().size() + taken, page.size());
}

// The rate over a scripted clock: many waits of a few milliseconds each
// (a look at each wait's end), a peer that takes its bytes at a steady
// rate while it is waited on, against a minimum of 500 bytes a second
// past a grace of one second. Every byte the peer took counts, however
// short the waits; only the time of the waits counts, not this side's own
// work between them; the bytes of the grace count, its time does not.
TEST(Web822Rate, BytesTakenOverTheWaitsTable)
{
    const int64_t kMin = 500, kGraceMs = 1000, kBefore = 1234;
    struct Row {
        const char *name;
        std::vector<int> waitsMs; // each wait's length, in turn
        int64_t perSecond;        // what the peer takes a second of waiting
        int64_t firstBytes;       // what it takes at once in the first wait
        int64_t dipTo;            // -1, else what its count reads past 1.5 s of waiting
        int64_t gapMs;            // this side's own work between two waits
        int64_t runMs;            // waited in all
        int64_t shortPastMs;      // -1 kept throughout; else short at the first look past it
    } rows[] = {
        {"2 ms waits at twice the rate", {2}, 1000, 0, -1, 0, 20000, -1},
        {"5 ms waits at twice the rate", {5}, 1000, 0, -1, 0, 20000, -1},
        {"9 ms waits at twice the rate", {9}, 1000, 0, -1, 0, 20000, -1},
        {"11 ms waits at twice the rate", {11}, 1000, 0, -1, 0, 20000, -1},
        {"2, 5, 9 and 11 ms waits at 1.2 times the rate", {2, 5, 9, 11}, 600, 0, -1, 0, 20000, -1},
        {"work between the waits is not waiting", {2, 5, 9, 11}, 600, 0, -1, 500, 20000, -1},
        {"half the rate: short past twice the grace", {2, 5, 9, 11}, 250, 0, -1, 0, 20000, 2000},
        {"400 a second: kept up to five graces", {2, 5, 9, 11}, 400, 0, -1, 0, 4990, -1},
        {"400 a second: short past five graces", {2, 5, 9, 11}, 400, 0, -1, 0, 20000, 5000},
        {"nothing taken: short past the grace", {2, 5, 9, 11}, 0, 0, -1, 0, 20000, 1000},
        {"a first burst counts for its time", {2, 5, 9, 11}, 0, 10000, -1, 0, 30000, 21000},
        {"a count that dips is taken at its most", {2, 5, 9, 11}, 0, 3000, 1000, 0, 20000, 7000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Web822Rate rate;
        rate.Start(kMin, kGraceMs, kBefore);
        int64_t now = 100000, waited = 0, shortAt = -1;
        for (size_t i = 0; waited < row.runMs; ++i) {
            rate.WaitBegins(now);
            int w = row.waitsMs[i % row.waitsMs.size()];
            now += w;
            waited += w;
            // Whole bytes, the last one as soon as part of it is due.
            int64_t taken = kBefore + row.firstBytes + (row.perSecond * waited + 999) / 1000;
            if (row.dipTo >= 0 && waited > 1500)
                taken = kBefore + row.dipTo;
            bool kept = !rate.PastGrace(now) || rate.Kept(taken);
            ASSERT_EQ(rate.WaitedMs(), waited);
            if (!kept) {
                shortAt = waited;
                break;
            }
            now += row.gapMs;
        }
        if (row.shortPastMs < 0) {
            EXPECT_EQ(shortAt, -1) << "short after " << shortAt << " ms of waiting";
        } else {
            EXPECT_GT(shortAt, row.shortPastMs);
            EXPECT_LE(shortAt, row.shortPastMs + 25);
        }
    }
}

// Without a minimum there is no judging, however long the waits.
TEST(Web822Rate, NoMinimumIsNeverShort)
{
    Web822Rate rate;
    rate.Start(0, 0, 0);
    rate.WaitBegins(0);
    EXPECT_FALSE(rate.PastGrace(1000000));
}

// Every byte of a body counts for its rate, also those that came before
// the body was waited on (with the head, or while the connection waited
// for its child): a browser that sent 3000 bytes of its body at once and
// then pauses for two seconds keeps 1000 bytes a second past a grace of
// one, and its body is taken whole.
TEST(Web822, BodyBytesThatCameEarlyCount)
{
    Web822Limits limits;
    limits.idleTimeout = 600;
    limits.minRate = 1000;
    limits.rateGrace = 1;
    Browser b(limits);
    b.Send("POST / HTTP/1.0\r\nContent-Length: 3100\r\n\r\n" + std::string(3000, 'e'));
    ASSERT_TRUE(b.web->LoadHeader());
    std::future<int> got = std::async(std::launch::async, [&] { return b.web->BodyLength(); });
    // The pause, unless the body's reading ended first.
    if (got.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
        b.Send(std::string(100, 'l'));
    EXPECT_EQ(got.get(), 3100);
    EXPECT_EQ(b.web->Refusal(), W822_SERVE);
}

// While the server says every child is busy, a connection that has sent
// no byte of its head ends after a fifth of the head's time limit (408);
// one that has sent a byte, or any while the server is not crowded, has
// the whole time limit: each of those is still read when it sends its
// head past the fifth.
TEST(Web822, SilentConnectionsEndEarlyWhileEveryChildIsBusy)
{
    SharedWord crowded;
    Web822Limits limits;
    limits.headTimeout = 5;
    limits.minRate = 0;
    limits.crowded = &crowded;
    const auto kPastTheFifth = std::chrono::milliseconds(2000);
    struct Case {
        const char *name;
        int crowded;
        std::string first; // sent at once
        bool cut;
    } cases[] = {
        {"silent while crowded", 1, "", true},
        {"silent while not crowded", 0, "", false},
        {"a byte sent while crowded", 1, "G", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        crowded.Set(c.crowded);
        Browser b(limits);
        if (!c.first.empty())
            b.Send(c.first);
        auto start = std::chrono::steady_clock::now();
        std::future<bool> head =
            std::async(std::launch::async, [&] { return b.web->LoadHeader(); });
        bool ended = head.wait_for(kPastTheFifth) == std::future_status::ready;
        if (!ended)
            b.Send(std::string("GET / HTTP/1.0\r\n\r\n").substr(c.first.size()));
        bool read = head.get();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.cut) {
            EXPECT_TRUE(ended);
            EXPECT_FALSE(read);
            EXPECT_EQ(b.web->Refusal(), W822_TIMEOUT);
            EXPECT_LT(seconds, limits.headTimeout - 1.0) << "ended at the head's time limit";
        } else {
            EXPECT_FALSE(ended);
            EXPECT_TRUE(read);
            EXPECT_EQ(b.web->Refusal(), W822_SERVE);
        }
    }
}

namespace {

// A loopback TCP connection: the accepted end (for Web822) and the
// browser's, whose receive buffer is small.
bool TcpPair(int &server, int &browser)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at;
    memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    bool ok = listener >= 0 && bind(listener, (sockaddr *)&at, sizeof at) == 0 &&
              listen(listener, 1) == 0 && getsockname(listener, (sockaddr *)&at, &len) == 0;
    browser = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    int small = 4096;
    ok = ok && browser >= 0 &&
         setsockopt(browser, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) == 0 &&
         connect(browser, (sockaddr *)&at, sizeof at) == 0;
    server = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0)
        close(listener);
    return server >= 0;
}

} // namespace

// What the sending socket still holds has not reached the browser: a
// browser that takes nothing is short soon after the grace, however much
// the socket's buffer holds (here a buffer as large as the system lets
// the test ask for, which would stand for well over a minute at the
// rate).
TEST(Web822, BytesTheSocketHoldsAreNotTaken)
{
    int server = -1, fd = -1;
    ASSERT_TRUE(TcpPair(server, fd)) << strerror(errno);
    int large = 64 << 20;
    setsockopt(server, SOL_SOCKET, SO_SNDBUF, &large, sizeof large);
    int held = 0;
    socklen_t len = sizeof held;
    ASSERT_EQ(getsockopt(server, SOL_SOCKET, SO_SNDBUF, &held, &len), 0);
    Web822Limits limits;
    limits.idleTimeout = 600;
    limits.minRate = 4000;
    limits.rateGrace = 1;
    Web822 web(new NetTcpTransport(server));
    web.SetLimits(limits);
    ASSERT_EQ(write(fd, "GET / HTTP/1.0\r\n\r\n", 18), 18);
    ASSERT_TRUE(web.LoadHeader());
    std::string page(8 << 20, 'p');
    auto start = std::chrono::steady_clock::now();
    std::future<void> sent = std::async(std::launch::async, [&] {
        web.Send(StrRef(page.data(), (int)page.size()));
        web.Flush();
    });
    bool ended = sent.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended) {
        // Reads the answer away: the writer can end.
        shutdown(server, SHUT_RDWR);
        sent.wait();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ended) << "the writer still sends; the socket holds " << held << " bytes";
    EXPECT_EQ(web.Stalled(), 1);
    RecordProperty("ended_in_ms", (int)(seconds * 1000));
    close(fd);
}

// A form's body as a browser posts it: the sizes of encoded texts, and
// the fields with their separators against the body limit.
TEST(Web822FormSize, CountsThePostedBytes)
{
    struct Case {
        const char *name;
        std::string text;
        int64_t bytes;
    } cases[] = {
        {"letters, digits and *-._", "aZ09*-._", 8},
        {"a blank is +", "a b", 3},
        {"markup is escaped", "<a&b>", 11}, // %3Ca%26b%3E
        {"LF is CR LF", "a\nb", 1 + 6 + 1},
        {"CR LF stays one line end", "a\r\nb", 1 + 6 + 1},
        {"a lone CR is a line end", "a\rb", 1 + 6 + 1},
        {"UTF-8 by its bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 3 * 9},
        {"a byte that is not UTF-8", "\xe9", 9},
        {"a sequence cut short", "\xe2\x82", 18},
        {"an overlong form", "\xe0\x80\x80", 27},
        {"a surrogate", "\xed\xa0\x80", 27},
        {"NUL", std::string("\0", 1), 9},
        {"empty", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Web822FormSize::Encoded(StrRef(c.text.data(), (int)c.text.size())), c.bytes)
            << c.name;

    Web822FormSize form;
    form.Add(StrRef("Key"), StrRef("0123"));
    form.Add(StrRef("Edit"), StrRef("a<\n"));
    form.Add(StrRef("savefile"), StrRef("Save"));
    // "Key=0123&Edit=a%3C%0D%0A&savefile=Save"
    EXPECT_EQ(form.Bytes(), 38);
    form.Append(StrRef("z"));
    EXPECT_EQ(form.Bytes(), 39);
    Web822Limits limits;
    limits.maxBody = 39;
    EXPECT_TRUE(form.Fits(limits));
    limits.maxBody = 38;
    EXPECT_FALSE(form.Fits(limits));
}

// A bare request line is answered without waiting for a head (the
// browser keeps its connection open; a reader that waited would run into
// the time limit and refuse).
TEST(Web822, BareRequestLineEndsTheHeadAtOnce)
{
    Web822Limits limits;
    limits.headTimeout = 600;
    Browser b(limits);
    b.Send("GET /\r\n");
    EXPECT_TRUE(b.web->LoadHeader());
    EXPECT_EQ(b.web->Refusal(), W822_SERVE);
    EXPECT_EQ(PairsOf(*b.web), (Pairs{{"get", "/"}}));
}

TEST(Web822, MethodsTable)
{
    struct Case {
        const char *line;
        const char *method;
        bool refused;
        bool headOnly;
    } cases[] = {
        {"GET / HTTP/1.0", "get", false, false},
        {"POST / HTTP/1.0", "post", false, false},
        {"HEAD / HTTP/1.0", "head", false, true},
        {"head / HTTP/1.0", "head", false, true},
        {"PUT / HTTP/1.0", "put", true, false},
        {"DELETE / HTTP/1.0", "delete", true, false},
        {"OPTIONS * HTTP/1.1", "options", true, false},
        {"TRACE / HTTP/1.0", "trace", true, false},
        {"CONNECT h:1 HTTP/1.0", "connect", true, false},
        {"GETX / HTTP/1.0", "getx", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Browser b;
        b.Send(std::string(c.line) + "\r\nHost: a\r\n\r\n");
        ASSERT_TRUE(b.web->LoadHeader());
        EXPECT_EQ(std::string(b.web->Method().Text()), c.method);
        EXPECT_EQ(b.web->MethodRefused(), c.refused);
        EXPECT_EQ(b.web->Refusal(), c.refused ? W822_NOT_IMPLEMENTED : W822_SERVE);
        EXPECT_EQ(b.web->HeadOnly(), c.headOnly);
    }
}

// A HEAD request gets the response's head, however the writes split it,
// and nothing after its empty line.
TEST(Web822, HeadRequestGetsNoBody)
{
    const std::vector<std::vector<std::string>> writes = {
        {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>body</html>"},
        {"HTTP/1.0 200 OK\r\nA: b\r", "\n", "\r", "\nmore", " and more"},
        {"HTTP/1.0 200 OK\r\n\r\r\nA: b\r\n\r\n", "x"},
    };
    const std::vector<std::string> heads = {
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n",
        "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\r\nA: b\r\n\r\n",
    };
    for (size_t i = 0; i < writes.size(); ++i) {
        Browser b;
        b.Send("HEAD / HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(b.web->LoadHeader());
        for (const std::string &w : writes[i])
            b.web->Send(StrRef(w.c_str(), (int)w.size()));
        EXPECT_EQ(b.Answer(), heads[i]) << i;
    }
    Browser get;
    get.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(get.web->LoadHeader());
    get.web->Send(StrRef(writes[0][0].c_str()));
    EXPECT_EQ(get.Answer(), writes[0][0]);
}

TEST(Web822, BodyTable)
{
    struct Case {
        const char *name;
        std::string input;
        int length;
        std::string body;
        int refusal;
    } cases[] = {
        // The line feed of the head's last CR LF is the head's; the body's
        // own line feeds are body bytes.
        {"leading line feed kept", "POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\n\nabcdefg", 5,
         "\nabcd", W822_SERVE},
        {"bare line feeds", "POST / HTTP/1.0\nContent-Length: 5\n\n\n\nabcde", 5, "\n\nabc",
         W822_SERVE},
        {"only line feeds", "POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\n\n\n", 2, "\n\n",
         W822_SERVE},
        {"line feeds then the rest", "POST / HTTP/1.0\r\nContent-Length: 300\r\n\r\n\n" +
             std::string(299, 'x'), 300, "\n" + std::string(299, 'x'), W822_SERVE},
        {"line feeds inside kept", "POST / HTTP/1.0\nContent-Length: 4\n\na\n\nb", 4, "a\n\nb",
         W822_SERVE},
        {"zero", "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\nabc", 0, "", W822_SERVE},
        {"none", "POST / HTTP/1.0\r\n\r\nabc", 0, "", W822_SERVE},
        {"refused length reads nothing", "POST / HTTP/1.0\r\nContent-Length: -3\r\n\r\nabc", 0,
         "", W822_BAD_REQUEST},
        {"nul bytes kept", WithNul("POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\na#b"), 3,
         WithNul("a#b"), W822_SERVE},
        // A body that ends before its length is refused, and none of it kept.
        {"short", "POST / HTTP/1.0\r\nContent-Length: 9\r\n\r\nabc", 0, "", W822_BAD_REQUEST},
        {"one byte short", "POST / HTTP/1.0\r\nContent-Length: 4\r\n\r\nabc", 0, "",
         W822_BAD_REQUEST},
        {"nothing of it", "POST / HTTP/1.0\r\nContent-Length: 4\r\n\r\n", 0, "",
         W822_BAD_REQUEST},
        {"short past the bytes that came with the head",
         "POST / HTTP/1.0\r\nContent-Length: 5000\r\n\r\n" + std::string(4000, 'y'), 0, "",
         W822_BAD_REQUEST},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        b.Send(c.input);
        b.Close();
        b.web->LoadHeader();
        EXPECT_EQ(b.web->BodyLength(), c.length);
        EXPECT_EQ(b.web->BodyLength(), c.length); // read once
        EXPECT_EQ(b.web->Refusal(), c.refusal);
        const char *body = b.web->Body();
        if (c.body.empty())
            EXPECT_EQ(body, nullptr);
        else
            EXPECT_EQ(std::string(body, c.length), c.body);
    }
}

TEST(Web822, LargeBodyArrivesWhole)
{
    std::string payload;
    for (int i = 0; payload.size() < 300000; ++i)
        payload += std::to_string(i) + ",";
    Browser b;
    std::string head = "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(payload.size()) +
                       "\r\n\r\n";
    // The other end writes while the reader reads.
    std::string all = head + payload;
    bool written = false;
    std::thread writer([&] { written = WebProcess::SendAll(b.fd, all); });
    ASSERT_TRUE(b.web->LoadHeader());
    EXPECT_EQ(b.web->BodyLength(), (int)payload.size());
    writer.join();
    EXPECT_TRUE(written);
    ASSERT_EQ(b.web->BodyLength(), (int)payload.size());
    EXPECT_EQ(std::string(b.web->Body(), payload.size()), payload);
}

TEST(Web822, ResponseGoesOutWhenTheReaderIsDestroyed)
{
    Browser b;
    b.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(b.web->LoadHeader());
    b.web->Send(StrRef("HTTP/1.0 200 OK\r\n\r\nhello"));
    EXPECT_FALSE(b.web->GetError()->Test());
    EXPECT_EQ(b.Answer(), "HTTP/1.0 200 OK\r\n\r\nhello");
}

TEST(Web822, AddressesOfTheConnection)
{
    Browser b;
    // A socket pair has no IP address.
    EXPECT_STREQ(b.web->PeerAddress(0)->Text(), "unknown");
    EXPECT_STREQ(b.web->LocalAddress(0)->Text(), "unknown");
}

// A cancel stops the next wait of its own request's commands once; a
// cancel cleared before a wait, and another request's cancel, stop
// nothing.
TEST(Web822, KeepAliveStopsOnceAfterACancel)
{
    Q9KeepAlive k, other;
    EXPECT_EQ(k.IsAlive(), 1);
    EXPECT_EQ(k.IsAlive(), 1);
    k.Cancel();
    EXPECT_EQ(other.IsAlive(), 1);
    EXPECT_EQ(k.IsAlive(), 0);
    EXPECT_EQ(k.IsAlive(), 1);
    k.Cancel();
    k.ClearCancel();
    EXPECT_EQ(k.IsAlive(), 1);
}

// A command of a request ends when the browser that asked for the page
// goes away; a browser that only ended its sending side after the request
// is not taken for gone.
TEST(Web822, KeepAliveWatchesTheBrowser)
{
    struct Case {
        const char *name;
        bool shutBeforeWatch; // the browser ended its sending side first
        bool closeAfterWatch; // the browser closes the page later
        int alive;
    } cases[] = {
        {"open", false, false, 1},
        {"closed later", false, true, 0},
        {"half-closed before", true, false, 1},
        {"half-closed before, closed later", true, true, 1},
    };
    for (const Case &c : cases) {
        Browser b;
        ASSERT_NE(b.web, nullptr);
        b.Send("GET / HTTP/1.0\r\n\r\n");
        if (c.shutBeforeWatch)
            b.Close();
        ASSERT_TRUE(b.web->LoadHeader());
        Q9KeepAlive k;
        k.Watch(&b.web->Transport(), 0);
        EXPECT_EQ(k.IsAlive(), 1) << c.name;
        if (c.closeAfterWatch) {
            close(b.fd);
            b.fd = -1;
        }
        EXPECT_EQ(k.IsAlive(), c.alive) << c.name;
        EXPECT_EQ(k.BrowserGone(), !c.alive) << c.name;
        // Once gone, gone for every later wait of the request.
        EXPECT_EQ(k.IsAlive(), c.alive) << c.name;
    }
    // A cancel still stops once, with the browser watched.
    Browser b;
    b.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(b.web->LoadHeader());
    Q9KeepAlive k;
    k.Watch(&b.web->Transport());
    k.Cancel();
    EXPECT_EQ(k.IsAlive(), 0);
    EXPECT_EQ(k.IsAlive(), 1);
    EXPECT_EQ(k.BrowserGone(), 0);
}

// The browser's connection is looked at once an interval has passed since
// the last look, not at every wait on the server: within an hour a closed
// browser is not looked for; at the usual interval it is noticed by a
// later wait.
TEST(Web822, KeepAliveLooksAtTheBrowserOncePerInterval)
{
    {
        Browser b;
        b.Send("GET / HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(b.web->LoadHeader());
        Q9KeepAlive k;
        k.Watch(&b.web->Transport(), 3600 * 1000);
        close(b.fd);
        b.fd = -1;
        EXPECT_EQ(k.IsAlive(), 1);
        EXPECT_EQ(k.BrowserGone(), 0);
    }
    Browser b;
    b.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(b.web->LoadHeader());
    Q9KeepAlive k;
    k.Watch(&b.web->Transport());
    EXPECT_EQ(k.IsAlive(), 1);
    close(b.fd);
    b.fd = -1;
    // Waits as the server connection's do, until the browser is noticed.
    int64_t giveUp = Deadline::NowMs() + 10000;
    while (k.IsAlive() && Deadline::NowMs() < giveUp) {
        pollfd none = {-1, 0, 0};
        poll(&none, 0, 5);
    }
    EXPECT_EQ(k.BrowserGone(), 1);
    EXPECT_EQ(k.IsAlive(), 0);
}
