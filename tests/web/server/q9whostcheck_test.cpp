// The names this server answers to: the rule on its own (names, addresses,
// the lookup of the host name at start-up), and through the real q9web
// against the model depot, where a page of another site whose name points
// at this machine sends its own name in Host and in Origin.
#include "web/server/q9whostcheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/net/netaddrinfo.h"
#include "sys/commandrunner.h"
#include "sys/hostinfo.h"
#include "tests/lib/webharness.h"

namespace {

std::string S(const StrPtr &p) { return std::string(p.Text(), p.Length()); }

std::string MachineName()
{
    StrBuf name;
    HostInfo().GetHost(name);
    return S(name);
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(q9wHostCheck, HostPartAndKey)
{
    struct {
        const char *value, *part, *key;
    } cases[] = {
        {"web:8080", "web", "web"},
        {"Web.Example.:80", "Web.Example.", "web.example"},
        {"[::1]:5000", "::1", "::1"},
        {"[0:0:0:0:0:0:0:1]", "0:0:0:0:0:0:0:1", "::1"},
        {"127.0.0.1:80", "127.0.0.1", "::ffff:127.0.0.1"},
        {"127.0.0.1.:80", "127.0.0.1.", "::ffff:127.0.0.1"},
        {"[::FFFF:127.0.0.1]", "::FFFF:127.0.0.1", "::ffff:127.0.0.1"},
        {"[::1", "", ""},
        {"", "", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.value);
        StrBuf part, key;
        q9wHostCheck::HostPart(StrRef(c.value), part);
        EXPECT_EQ(S(part), c.part);
        q9wHostCheck::Key(part, key);
        EXPECT_EQ(S(key), c.key);
    }
}

// This machine's names and the operator's, against names that only look
// like them; the address the connection reached counts only as an
// address.
TEST(q9wHostCheck, AcceptsThisMachineAndTheNamesGiven)
{
    q9wHostCheck check;
    check.Add(StrRef("proxy.example"));
    check.AddList(
        "Other.Example. ,203.0.113.9\t[::ffff:198.51.100.1] front.example:443 2001:db8::5");
    struct {
        const char *host, *local;
        bool accepted;
    } cases[] = {
        {"localhost:8080", "", true},
        {"LocalHost", "", true},
        {"localhost.:80", "", true},
        {"127.0.0.1:8080", "", true},
        {"127.9.8.7", "", true},
        {"[::1]:8080", "", true},
        {"[::ffff:127.0.0.2]", "", true},
        {"proxy.example:8080", "", true},
        {"PROXY.EXAMPLE", "", true},
        {"other.example:1", "", true},
        {"203.0.113.9:80", "", true},
        {"[::ffff:203.0.113.9]:80", "", true},
        {"198.51.100.1", "", true},
        {"front.example:8080", "", true},
        {"[2001:db8:0::5]:80", "", true},
        // The address the browser reached, in either form.
        {"192.0.2.7:8080", "192.0.2.7", true},
        {"[::ffff:192.0.2.7]", "192.0.2.7", true},
        {"192.0.2.7", "::ffff:192.0.2.7", true},
        {"[fd00::2]:80", "fd00::2", true},
        // Names that are not this machine's.
        {"evil.example:8080", "", false},
        {"evil.example:8080", "127.0.0.1", false},
        {"localhost.evil.example", "", false},
        {"127.0.0.1.evil.example", "", false},
        {"proxy.example.evil", "", false},
        {"sub.proxy.example", "", false},
        {"192.0.2.8", "192.0.2.7", false},
        {"[::2]", "", false},
        {"128.0.0.1", "", false},
        {"unknown", "unknown", false},
        {"", "", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " at " + c.local);
        EXPECT_EQ(check.Accepts(StrRef(c.host), StrRef(c.local)), c.accepted);
    }
}

namespace {

// A resolver that gives a numeric name of its own, and one that never
// answers (it waits on a pipe that no one writes to).
int GivesAnAddress(const char *, const char *, const addrinfo *, addrinfo **result)
{
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST | AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    return getaddrinfo("203.0.113.77", nullptr, &hints, result);
}

int neverFd = -1;

int NeverAnswers(const char *, const char *, const addrinfo *, addrinfo **)
{
    char c;
    while (read(neverFd, &c, 1) != 0) {
    }
    return EAI_AGAIN;
}

// The child the lookup forked.
pid_t forked = 0;

pid_t ForkNoted()
{
    pid_t p = fork();
    if (p > 0)
        forked = p;
    return p;
}

class MachineNames : public ::testing::Test {
  protected:
    void TearDown() override
    {
        AddrInfoQuery::resolver = ::getaddrinfo;
        CommandRunner::forkFn = ::fork;
    }
};

} // namespace

TEST_F(MachineNames, TheHostNameAndWhatItsLookupGives)
{
    ASSERT_FALSE(MachineName().empty());
    AddrInfoQuery::resolver = GivesAnAddress;
    q9wHostCheck check;
    check.AddMachine();
    EXPECT_TRUE(check.Accepts(StrRef((MachineName() + ":8080").c_str()), StrRef("")));
    EXPECT_TRUE(check.Accepts(StrRef("203.0.113.77"), StrRef("")));
    EXPECT_FALSE(check.Accepts(StrRef("203.0.113.78"), StrRef("")));
}

// A resolver that does not answer holds the start up for the lookup's
// time limit only: the host name is taken all the same, and the lookup's
// process does not stay behind.
TEST_F(MachineNames, ALookupThatNeverAnswersIsLeftBehind)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    neverFd = fds[0];
    AddrInfoQuery::resolver = NeverAnswers;
    CommandRunner::forkFn = ForkNoted;
    q9wHostCheck check;
    check.AddMachine(300);
    close(fds[1]);
    close(fds[0]);
    EXPECT_TRUE(check.Accepts(StrRef(MachineName().c_str()), StrRef("")));
    // The lookup's child was ended and reaped.
    ASSERT_GT(forked, 0);
    EXPECT_EQ(waitpid(forked, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

namespace {

const std::vector<std::string> kNoLogin = {"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"};
const std::vector<std::string> kLogin = {"-u", "alice", "-c", "alice-ws"};
const char kAuth[] = "Authorization: Basic YWxpY2U6YWxpY2U="; // alice:alice

class HostRule : public WebHarness {
  protected:
    // A deletion of a job by a URL command, from a page of host.
    HttpAnswer DeleteJob(const std::string &host, const std::string &job,
                         std::vector<std::string> more = {})
    {
        std::string port = std::to_string(web.Port());
        more.push_back("Host: " + host + ":" + port);
        more.push_back("Origin: http://" + host + ":" + port);
        return Get("/q9%20job%20-d%20" + job + "?ac=160", more);
    }
    // The jobs the server deleted.
    std::vector<std::string> Deleted()
    {
        std::vector<std::string> jobs;
        for (const std::string &args : CommandArgs("job"))
            if (args.compare(0, 3, "-d ") == 0)
                jobs.push_back(args.substr(3));
        return jobs;
    }
};

} // namespace

// Under -a a page rebound to this machine sends its own name in Host and
// Origin: refused before anything runs, with the line that says how to
// add a name. This machine's names, and one the operator gave, pass.
TEST_F(HostRule, WithoutLoginAReboundPageIsRefused)
{
    web.SetEnv("Q9WEBHOSTS", "proxy.example");
    ASSERT_TRUE(StartDemo(kNoLogin));
    HttpAnswer rebound = DeleteJob("evil.example", "job000006");
    EXPECT_EQ(rebound.statusLine, "HTTP/1.0 421 Misdirected Request") << rebound.raw;
    EXPECT_TRUE(Has(rebound.body, "<b>evil.example</b>")) << rebound.body;
    EXPECT_TRUE(Has(rebound.body, "add the name to the setting Q9WEBHOSTS")) << rebound.body;
    EXPECT_EQ(rebound.HeaderCount("set-cookie"), 0);

    // Each accepted name deletes a job of its own.
    struct {
        std::string host, job;
    } accepted[] = {
        {"localhost", "job000002"},
        {"127.0.0.1", "job000003"},
        {MachineName(), "job000004"},
        {"proxy.example", "job000005"},
    };
    for (auto &a : accepted) {
        SCOPED_TRACE(a.host);
        HttpAnswer page = DeleteJob(a.host, a.job);
        EXPECT_EQ(page.status, 200) << page.raw.substr(0, 400);
    }
    // A page that only shows is refused too: nothing asks for a login.
    HttpAnswer shown = Get("/@md=d@//depot/?ac=83", {"Host: evil.example"});
    EXPECT_EQ(shown.status, 421) << shown.raw.substr(0, 400);
    StopAll();
    EXPECT_EQ(Deleted(),
              (std::vector<std::string>{"job000002", "job000003", "job000004", "job000005"}));
}

// Where a login is asked, a page that only shows is served whatever its
// Host (another site's page gets no more than that); a change from a
// foreign Host is refused even with the browser's credentials.
TEST_F(HostRule, WithALoginOnlyChangesAreChecked)
{
    ASSERT_TRUE(StartDemo(kLogin));
    HttpAnswer first = Get("/@md=d@//depot/?ac=83"); // the first connection's login page
    EXPECT_EQ(first.status, 200) << first.raw.substr(0, 400);
    HttpAnswer shown = Get("/@md=d@//depot/?ac=83", {"Host: evil.example", kAuth});
    EXPECT_EQ(shown.status, 200) << shown.raw.substr(0, 400);
    EXPECT_TRUE(Has(shown.body, "main/")) << shown.body.substr(0, 400);
    HttpAnswer change = DeleteJob("evil.example", "job000006", {kAuth});
    EXPECT_EQ(change.status, 421) << change.raw.substr(0, 400);
    HttpAnswer own = DeleteJob("localhost", "job000005", {kAuth});
    EXPECT_EQ(own.status, 200) << own.raw.substr(0, 400);
    StopAll();
    EXPECT_EQ(Deleted(), std::vector<std::string>{"job000005"});
}

// In the viewer mode without a login every page is checked; a request
// without Host, or with one that is no name at all, is answered under the
// configured host (links name it), as before.
TEST_F(HostRule, ViewerModeChecksEveryPage)
{
    ASSERT_TRUE(StartDemo({"-b", "-u", "alice", "-P", "alice", "-c", "alice-ws"}));
    EXPECT_EQ(Get("/@md=d@//depot/?ac=83", {"Host: evil.example:80"}).status, 421);
    EXPECT_EQ(Get("/@md=d@//depot/?ac=83", {"Host: LOCALHOST."}).status, 200);
    EXPECT_EQ(Send("GET /@md=d@//depot/?ac=83 HTTP/1.0\r\n\r\n").status, 200);
    EXPECT_EQ(Get("/@md=d@//depot/?ac=83", {"Host: two hosts"}).status, 200);
}
