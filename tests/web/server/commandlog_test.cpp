// The page's command log (the state's "M" holding "c") through the real
// q9web against the model depot: on each page its lines name exactly the
// commands the server got on the page's connection, each argument once and
// in the order the server got them. The pages are the workspace listings
// (files missing from the workspace, opened and unchanged, changed and not
// opened), which ask for the client's root; a folder page asked for from
// another host, whose client is checked; a resolve, which probes the
// client; and the pages of the specs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/formreader.h"
#include "tests/web/operations/workspacetree.h"
#include "web/server/codecs.h"

namespace {

struct LoggedPage {
    const char *name;
    const char *target;
    const char *peer;    // the browser's address; null: this host
    const char *command; // a line the log must hold
};

const LoggedPage kPages[] = {
    {"files missing from the workspace", "/@md=d&M=c@//depot/main/?ac=58", nullptr, "client -o"},
    {"opened and unchanged", "/@md=d&M=c@//depot/main/?ac=59", nullptr, "client -o"},
    {"changed and not opened", "/@md=d&M=c@//depot/main/?ac=60", nullptr, "client -o"},
    {"folder page of another host", "/@md=d&M=c@//depot/main/?ac=83", "127.0.0.2", "client -o"},
    {"resolve", "/@md=d&M=c@//depot/main/a.txt?ac=2", nullptr, "client -o"},
    {"client", "/@md=d&M=c@/alice-ws?ac=15", nullptr, "client -o alice-ws"},
    {"label", "/@md=d&M=c@/rel-1?ac=16", nullptr, "label -o rel-1"},
    {"branch", "/@md=d&M=c@/rel?ac=14", nullptr, "branch -o rel"},
    {"user", "/@md=d&M=c@/alice?ac=17", nullptr, "user -o alice"},
    {"job", "/@md=d&M=c@/job000001?ac=111", nullptr, "job -o job000001"},
    {"job fields", "/@md=d&M=c@/?ac=130", nullptr, "jobspec -o"},
};

class CommandLog : public WorkspaceTree {
  protected:
    // The lines of the page's command log, as the browser shows them:
    // "q9 " and the line, each ended by "<br>".
    static std::vector<std::string> LogLines(const std::string &body)
    {
        std::vector<std::string> lines;
        size_t log = body.find("Q9 Command Log");
        size_t at = log == std::string::npos ? log : body.find("q9 ", log);
        while (at != std::string::npos && !body.compare(at, 3, "q9 ")) {
            size_t end = body.find("<br>", at);
            if (end == std::string::npos)
                break;
            lines.push_back(FormFields::Text(body.substr(at + 3, end - at - 3)));
            at = body.find_first_not_of("\n", end + 4);
        }
        return lines;
    }

    // After StopAll: each connection's commands, as a log line names one
    // (the command and its arguments, each after a blank).
    std::vector<std::vector<std::string>> Connections() const
    {
        std::vector<std::vector<std::string>> out;
        for (const TestServerRecord *r : server.Received()) {
            if (r->func.compare(0, 5, "user-"))
                continue;
            if (out.size() < (size_t)r->conn)
                out.resize(r->conn);
            std::string line = r->func.substr(5);
            for (const std::string &arg : r->Args())
                line += " " + arg;
            out[r->conn - 1].push_back(line);
        }
        return out;
    }
};

TEST_F(CommandLog, EachLineNamesTheArgumentsTheServerGot)
{
    ASSERT_TRUE(StartOn("    have //depot/main/a.txt 1\n"
                        "    have //depot/main/b.txt 1\n"
                        "    open //depot/main/b.txt edit\n"
                        "user bob email=b@example.com name=Bob update=1704103200 "
                        "access=1704103200\n"
                        "change 1 submitted user=alice client=alice-ws time=1704106800 "
                        "desc=\"One.\\n\"\n"
                        "    add //depot/main/a.txt content=\"a\\n\"\n"
                        "    add //depot/main/b.txt content=\"b\\n\"\n"
                        "label rel-1 owner=alice desc=\"r\\n\" update=1704103200 "
                        "access=1704103200\n"
                        "    view //depot/main/...\n"
                        "branch rel owner=alice desc=\"b\\n\" update=1704103200 "
                        "access=1704103200\n"
                        "    view //depot/main/... //depot/rel/...\n"
                        "job job000001 Status=open User=alice Date=2024/01/01 "
                        "Description=\"A job.\\n\"\n",
                        {"-u", "alice", "-c", "alice-ws", "-s", "G"}));
    // The first connection always gets the login page; then the browser
    // names alice in every request.
    ASSERT_NE(Get("/?ac=83").body.find("Q9Web - Login"), std::string::npos);
    char credentials[64] = {};
    Base64Encode("alice:pw", 8, credentials, sizeof credentials - 1);
    std::vector<std::vector<std::string>> logs;
    for (const LoggedPage &page : kPages) {
        SCOPED_TRACE(page.name);
        std::vector<std::string> headers = {"Referer: " + Url("/@md=d@//depot/?ac=83"),
                                            std::string("Authorization: Basic ") + credentials};
        HttpAnswer a =
            page.peer ? GetFrom(page.peer, page.target, headers) : Get(page.target, headers);
        EXPECT_EQ(a.status, 200) << a.raw;
        logs.push_back(LogLines(a.body));
        bool found = false;
        for (const std::string &line : logs.back())
            found = found || line == page.command;
        EXPECT_TRUE(found) << a.body;
    }
    StopAll();
    std::vector<std::vector<std::string>> connections = Connections();
    // Each page's log is what the server got on one connection, from its
    // first command on.
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(kPages[i].name);
        const std::vector<std::string> &log = logs[i];
        ASSERT_FALSE(log.empty());
        bool matched = false;
        for (const std::vector<std::string> &got : connections)
            matched = matched ||
                      (got.size() >= log.size() && std::equal(log.begin(), log.end(), got.begin()));
        EXPECT_TRUE(matched) << ::testing::PrintToString(log) << "\nthe server got\n"
                             << ::testing::PrintToString(connections);
    }
}

} // namespace
