/*
 * Runs a web test end to end: starts q9web against the test server, builds HTTP/1.0 requests as
 * text, sends them over sockets and parses what comes back. The server has to be up first, because
 * its address becomes part of q9web's command line, and StopAll ends the two in the opposite
 * order. Requests from the usual address go through Send, those from another loopback address
 * through SendFrom, and both end in Exchange, which reads the answer and closes the connection.
 */
#include "tests/lib/webharness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace {

// Header names are case-insensitive, so "HOST: a" and "host:a" both match; "Hostname: a" does not,
// since its fifth character is no colon.
bool IsHostLine(const std::string &line)
{
    static const char name[] = "host:";
    if (line.size() < sizeof name - 1)
        return false;
    for (size_t i = 0; i < sizeof name - 1; ++i)
        if (tolower((unsigned char)line[i]) != name[i])
            return false;
    return true;
}

} // namespace

const char kRecentChanges[] =
    "command changes args -m 5 -s submitted //depot/...\n"
    "    send client-FstatInfo change=12 time=1300000000 user=ann client=ws "
    "desc=\"the <em>twelfth</em>\"\n"
    "    send client-FstatInfo change=11 time=1200000000 user=bob client=ws desc=eleventh\n";

WebHarness::~WebHarness() = default;

bool WebHarness::Start(const std::string &scenario, const std::vector<std::string> &args)
{
    return server.Start(scenario) && StartWeb(args);
}

bool WebHarness::StartWeb(const std::vector<std::string> &args)
{
    std::vector<std::string> all = {"-p", server.Address()};
    all.insert(all.end(), args.begin(), args.end());
    // Arms StopAll again, which would otherwise return at once after an earlier stop.
    stopped = false;
    return web.Start(all);
}

std::string WebHarness::HostPort() const { return "127.0.0.1:" + std::to_string(web.Port()); }

std::string WebHarness::Url(const std::string &target) const
{
    return "http://" + HostPort() + target;
}

// A null body leaves out Content-Type and Content-Length, while a pointer to an empty string sends
// "Content-Length: 0".
std::string WebHarness::Request(const std::string &method, const std::string &target,
                                const std::vector<std::string> &headers, const std::string *body)
{
    std::string raw = method + " " + target + " HTTP/1.0\r\n";
    bool host = false;
    for (const std::string &h : headers) {
        host = host || IsHostLine(h);
        raw += h + "\r\n";
    }
    if (!host)
        raw += "Host: " + HostPort() + "\r\n";
    if (body)
        raw += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body->size()) + "\r\n\r\n" + *body;
    else
        raw += "\r\n";
    return raw;
}

HttpAnswer WebHarness::Get(const std::string &target, const std::vector<std::string> &headers)
{
    return Send(Request("GET", target, headers, nullptr));
}

HttpAnswer WebHarness::Post(const std::string &target, const std::string &body,
                            const std::vector<std::string> &headers)
{
    return Send(Request("POST", target, headers, &body));
}

HttpAnswer WebHarness::Send(const std::string &raw)
{
    int fd = web.Connect();
    if (fd < 0) {
        ADD_FAILURE() << "cannot connect to q9web";
        return HttpAnswer();
    }
    return Exchange(fd, raw);
}

// Owns fd from here on. If sending fails, complete stays false and the EXPECT fails the test, but
// what was read is still parsed and returned.
HttpAnswer WebHarness::Exchange(int fd, const std::string &raw)
{
    bool complete = false;
    std::string answer;
    if (WebProcess::SendAll(fd, raw))
        answer = web.ReadAnswer(fd, WebProcess::kLimitMs, &complete);
    close(fd);
    EXPECT_TRUE(complete) << "q9web did not finish its answer:\n" << answer;
    return HttpAnswer::Parse(answer, complete);
}

HttpAnswer WebHarness::GetFrom(const std::string &peer, const std::string &target,
                               const std::vector<std::string> &headers)
{
    return SendFrom(peer, Request("GET", target, headers, nullptr));
}

HttpAnswer WebHarness::PostFrom(const std::string &peer, const std::string &target,
                                const std::string &body, const std::vector<std::string> &headers)
{
    return SendFrom(peer, Request("POST", target, headers, &body));
}

HttpAnswer WebHarness::SendFrom(const std::string &peer, const std::string &raw)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    sockaddr_in to = from;
    to.sin_port = htons(web.Port());
    // Binding before connecting fixes the source address; the source port stays 0, so the kernel
    // picks one. The chain stops at the first step that fails.
    if (fd < 0 || inet_pton(AF_INET, peer.c_str(), &from.sin_addr) != 1 ||
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr) != 1 ||
        bind(fd, (sockaddr *)&from, sizeof from) < 0 ||
        connect(fd, (sockaddr *)&to, sizeof to) < 0) {
        if (fd >= 0)
            close(fd);
        ADD_FAILURE() << "cannot connect to q9web from " << peer;
        return HttpAnswer();
    }
    return Exchange(fd, raw);
}

void WebHarness::StopAll()
{
    // TearDown calls this again after a test's own StopAll; the flag makes that second call do
    // nothing.
    if (stopped)
        return;
    stopped = true;
    if (web.Running()) {
        bool stoppedInTime = web.Stop();
        EXPECT_TRUE(stoppedInTime) << "q9web did not stop in time";
        EXPECT_EQ(web.ExitStatus(), 0) << web.Err();
        EXPECT_TRUE(web.GroupGone()) << "a process of q9web was left behind";
    }
    if (server.Running()) {
        bool clean = server.Stop();
        EXPECT_TRUE(clean) << "the test server reported a failure";
    }
}

void WebHarness::TearDown() { StopAll(); }

// Stops first because the transcript is read by the server's Stop, so the requests have to come
// before this call. Arguments "-m" and "5" become "-m 5"; a run without arguments gives an empty
// entry.
std::vector<std::string> WebHarness::CommandArgs(const std::string &command)
{
    StopAll();
    std::vector<std::string> out;
    for (const TestServerRecord *r : server.Received("user-" + command)) {
        std::string joined;
        for (const std::string &a : r->Args())
            joined += (joined.empty() ? "" : " ") + a;
        out.push_back(joined);
    }
    return out;
}

// Reading bytes as unsigned keeps the hex index within 0 to 15: "&" is 0x26, so "a b&c" becomes
// "a+b%26c".
std::string FormEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
            out += (char)c;
        else if (c == ' ')
            out += '+';
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

std::string PercentDecoded(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged; testing
        // them first keeps stoi from throwing. Decoding is a single pass: "%2541" gives "%41". A
        // "+" is left alone.
        if (text[i] == '%' && i + 2 < text.size() && isxdigit((unsigned char)text[i + 1]) &&
            isxdigit((unsigned char)text[i + 2])) {
            out += (char)std::stoi(text.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
