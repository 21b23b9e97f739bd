// What the version-control server prints reaches the browser only after
// a status line and a head, and only through the escaper of the answer's
// type. A scripted server (tests/data/scenarios/markup-answers.txt)
// answers every command with a record, an info line and text, each
// holding markup; every route, without and with a browser login (which
// runs the credential probe first), answers with a status line, and
// holds the markup raw only where its type makes it inert: plain text
// with nosniff, an XML CDATA section, or a sandboxed raw file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

const char *const kMarkers[] = {"<b id=rec>", "<i id=info>", "<u id=text>"};

// The routes: object paths without an action code, the content and
// command-bar codes, and pages whose probes and commands run first.
const char *const kRoutes[] = {
    "//depot/a.c",
    "//depot/a.c?ac=0",
    "//depot/a.c?ac=98",
    "//depot/?ac=163&q9=info",
    "//depot/a.c?ac=106",
    "//depot/a.c?ac=170",
    "//depot/?ac=83",
    "//depot/a.c?ac=18",
    "/@md=d&cdf=//depot/a.c@//depot/a.c?ac=22",
    "//depot/?ac=43",
    "/1?ac=10",
    "//depot/?ac=164",
    "//?ac=79",
    "//?ac=151",
    "/q9%20info?ac=160",
    "/q9%20info?ac=161",
    "/q9%20info?ac=201",
    "/alice?ac=17",
    "/alice?ac=167",
    "//?ac=80",
    "//?ac=107",
};

std::string Lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// The body without its CDATA sections.
std::string OutsideCdata(const std::string &body)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t open = body.find("<![CDATA[", at);
        out += body.substr(at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos)
            return out;
        size_t close = body.find("]]>", open);
        if (close == std::string::npos)
            return out;
        at = close + 3;
    }
}

void CheckAnswer(const std::string &route, const HttpAnswer &a)
{
    SCOPED_TRACE(route);
    ASSERT_EQ(a.raw.compare(0, 9, "HTTP/1.0 "), 0) << a.raw.substr(0, 300);
    EXPECT_TRUE(a.headEnded) << a.raw.substr(0, 300);
    EXPECT_TRUE(a.HeadLinesWellFormed()) << a.raw.substr(0, 300);
    const std::string *type = a.Header("content-type");
    const std::string *nosniff = a.Header("x-content-type-options");
    const std::string *csp = a.Header("content-security-policy");
    std::string t = type ? Lower(*type) : "";
    bool sniffless = nosniff && Lower(*nosniff) == "nosniff";
    if ((sniffless && t.compare(0, 10, "text/plain") == 0) ||
        (csp && csp->find("sandbox") != std::string::npos))
        return; // text that no browser runs as a page of this site
    std::string checked = t.compare(0, 8, "text/xml") == 0 ? OutsideCdata(a.body) : a.body;
    for (const char *marker : kMarkers)
        EXPECT_EQ(checked.find(marker), std::string::npos)
            << marker << " in a " << t << " answer:\n"
            << a.raw.substr(0, 2000);
}

class ServerText : public WebHarness {
  protected:
    void StartScripted(const std::vector<std::string> &args)
    {
        ASSERT_TRUE(server.StartFile(std::string(Q9_SOURCE_DIR) +
                                     "/tests/data/scenarios/markup-answers.txt"));
        ASSERT_TRUE(StartWeb(args));
    }
    void CheckRoutes(const std::vector<std::string> &headers)
    {
        for (const char *route : kRoutes)
            CheckAnswer(route, Get(route, headers));
        // The command bar's own post: a redirect to the command's output.
        std::vector<std::string> posting = headers;
        posting.push_back("Origin: " + Url(""));
        posting.push_back("Content-Type: application/x-www-form-urlencoded");
        HttpAnswer post = Post("//depot/?ac=163", "q9=info&tagged=text&q9go=Go", posting);
        CheckAnswer("163 posted", post);
        EXPECT_EQ(post.status, 303) << post.raw;
        // A thumbnail is a PNG or nothing: the server's text is no image.
        HttpAnswer thumb = Get("//depot/a.c?ac=170", headers);
        for (const char *marker : kMarkers)
            EXPECT_EQ(thumb.body.find(marker), std::string::npos) << thumb.raw;
    }
};

TEST_F(ServerText, EveryRouteAnswersWithAHeadFirstWithoutALogin)
{
    StartScripted({"-a", "-u", "alice", "-c", "ws"});
    CheckRoutes({});
    StopAll();
    // The content routes asked the server for the file itself.
    int prints = 0;
    for (const TestServerRecord *r : server.Received("user-print"))
        prints += !r->Args().empty() && r->Args().back() == "//depot/a.c";
    EXPECT_GE(prints, 4);
}

TEST_F(ServerText, EveryRouteAnswersWithAHeadFirstAfterTheProbe)
{
    StartScripted({"-u", "alice", "-c", "ws"});
    // The first connection gets the login page; then every request is
    // authenticated, and the credential probe runs before its page.
    HttpAnswer first = Get("/");
    CheckAnswer("/", first);
    CheckRoutes({"Authorization: Basic YWxpY2U6cHc="}); // alice:pw
    StopAll();
    EXPECT_FALSE(server.Received("user-counter").empty() && server.Received("user-groups").empty());
}

} // namespace
