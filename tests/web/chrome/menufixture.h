// Helpers of the menu tests: a request built from a browser's bytes,
// optionally connected to a test server at a protocol level (so that the
// level-dependent parts show), with its output captured; and the ids of
// the menu items in a page, with the walk of the page script's showMenu
// over them.
#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/clientuser.h"
#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/testserver.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wurl.h"

namespace menutest {

// A test server that announces the protocol level and answers "info".
inline std::string LevelScenario(int level)
{
    return "protocol server2=" + std::to_string(level) +
           "\ncommand info\n    send client-OutputInfo data=hello level=0\n";
}

// The server levels the pages are written for: none (0), and each level
// at which a page's writing changes beside the one below it (every other
// level writes as its neighbours do), up to the test server's own.
inline const std::vector<int> kServedLevels = {0,  7,  8,  12, 13, 14, 15, 16,
                                                17, 18, 19, 20, 21, 22, 23, 33};

// Test servers at every served level but none (0), started once.
class LevelServers {
  public:
    LevelServers()
    {
        for (int level : kServedLevels)
            if (level) {
                servers[level].reset(new TestServer(Q9_SOURCE_DIR));
                started = started && servers[level]->Start(LevelScenario(level));
            }
    }
    ~LevelServers()
    {
        for (auto &s : servers)
            s.second->Stop();
    }
    bool Started() const { return started; }
    // The server of level; null for level 0.
    TestServer *At(int level) const { return level ? servers.at(level).get() : nullptr; }

  private:
    std::map<int, std::unique_ptr<TestServer>> servers;
    bool started = true;
};

// A suite whose cases write at every served level: one set of servers for
// the whole suite, started before its first case.
class AtEveryLevel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { servers = new LevelServers(); }
    static void TearDownTestSuite()
    {
        delete servers;
        servers = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(servers->Started()); }
    inline static LevelServers *servers = nullptr;
};

// Every cache token is "T0k" while it lives, so that pages written twice
// compare byte for byte.
class FixedTokens {
  public:
    FixedTokens() : before(q9wURL::SetCacheTokenSource(SameToken)) {}
    ~FixedTokens() { q9wURL::SetCacheTokenSource(before); }

  private:
    static void SameToken(StrBuf &out) { out.Append("T0k", 3); }
    q9wURL::TokenSource before;
};

struct Options {
    std::string from = "127.0.0.1";
    std::vector<std::string> headers; // "Name: value"
    int viewerMode = 0;
    int secFlags = 0;
    int browserKind = -1;
};

// Takes the server's output without printing it.
class Quiet : public ClientUser {
  public:
    void OutputInfo(char, const char *) override {}
};

// The request of url; with server, past one command (so that the
// server's protocol level is known) and disconnected again.
inline std::unique_ptr<BrowserRequest> Request(const std::string &url, TestServer *server,
                                               const Options &o = Options())
{
    std::string head = "GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n";
    for (const std::string &h : o.headers)
        head += h + "\r\n";
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(head + "\r\n", {}, o.from));
    b->modes.viewerMode = o.viewerMode;
    b->modes.secFlags = o.secFlags;
    b->modes.browserKind = o.browserKind;
    b->api.SetUser("alice");
    b->api.SetClient("ws");
    if (server)
        b->api.SetPort(server->Address().c_str());
    EXPECT_TRUE(b->Build());
    if (server) {
        Error e;
        (*b)->Connect(&e);
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
        Quiet quiet;
        (*b)->CommandRunner("info", 0, nullptr, &quiet);
        (*b)->EndCommand();
        // The server takes one connection at a time; the level stays.
        (*b)->Disconnect(&e);
        EXPECT_NE((*b)->api->GetProtocol("server2"), nullptr);
    }
    (*b)->capture = 1;
    return b;
}

inline std::string Captured(BrowserRequest &b) { return clienttest::S(b->captured); }

// text with the HTML escape of "/" turned back, so that escaped paths
// read as paths (the other escapes stay).
inline std::string Unslash(std::string text)
{
    for (size_t at; (at = text.find("&#x2F;")) != std::string::npos;)
        text.replace(at, 6, "/");
    return text;
}

// The item numbers of menu in page order.
inline std::vector<long> ItemNumbers(const std::string &page, const std::string &menu)
{
    std::vector<long> out;
    const std::string lead = "id=\"id_mu" + menu;
    for (size_t at = page.find(lead); at != std::string::npos; at = page.find(lead, at + 1)) {
        size_t digits = at + lead.size(), end = digits;
        while (end < page.size() && isdigit((unsigned char)page[end]))
            ++end;
        if (end > digits && end < page.size() && page[end] == '"')
            out.push_back(std::stol(page.substr(digits, end - digits)));
    }
    return out;
}

// The item numbers that showMenu reaches with mask show: for every bit n
// the numbers n, n + 1, ... up to the first missing one (only n itself
// for bits 1 and 2).
inline std::set<long> Reached(const std::vector<long> &numbers, long show)
{
    std::set<long> present(numbers.begin(), numbers.end()), reached;
    for (int j = 0; j < 32; ++j) {
        long n = 1L << j;
        for (long o = n;; ++o) {
            if (!present.count(o))
                break;
            if (show & n)
                reached.insert(o);
            if (n < 4)
                break;
        }
    }
    return reached;
}

// Every item of menu appears once and is reached when the whole mask is
// shown.
inline void ExpectAllReachable(const std::string &page, const std::string &menu)
{
    std::vector<long> numbers = ItemNumbers(page, menu);
    std::set<long> reached = Reached(numbers, -1);
    std::map<long, int> seen;
    for (long n : numbers) {
        EXPECT_EQ(++seen[n], 1) << menu << ": item " << n << " written twice";
        EXPECT_TRUE(reached.count(n)) << menu << ": item " << n << " is never shown";
    }
}

inline size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace menutest
