// A raw-content answer whose command fails after it sent some of the
// file, through the real q9web against a scripted server: the error that
// follows text of a type no browser reads as markup is plain text too,
// never the HTML of an error box; after an HTML head it stays the page's
// error box, escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace {

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

std::string Scenario(const std::string &file)
{
    return "protocol server2=33 xfiles=3\n\n"
           "command print args -q " +
           file +
           "\n"
           "    send client-OutputText data=\"int a; /* <first> & */\\n\"\n"
           "    error failed:1:6:1 \"Librarian read of %depotFile% <rev> & failed.\" "
           "depotFile=" +
           file +
           "\n\n"
           "default\n"
           "    error failed:1:6:1 \"unknown command %command%\"\n";
}

class RawAnswer : public WebHarness {};

TEST_F(RawAnswer, AnErrorAfterPlainTextIsPlainText)
{
    const struct {
        const char *file;
        const char *type;
        // The whole body after the file's text.
        const char *after;
    } cases[] = {
        {"//depot/a.c", "text/plain", "\nLibrarian read of //depot/a.c <rev> & failed.\n\n"},
        {"//depot/a.txt", "text/plain", "\nLibrarian read of //depot/a.txt <rev> & failed.\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Start(Scenario(c.file), kAsAlice));
        HttpAnswer a = Get(std::string("/@md=d@") + c.file);
        ASSERT_EQ(a.status, 200) << a.raw;
        ASSERT_NE(a.Header("Content-Type"), nullptr) << a.raw;
        const std::string &type = *a.Header("Content-Type");
        EXPECT_EQ(type.substr(0, type.find_first_of("; ")), c.type) << type;
        EXPECT_EQ(a.body, std::string("int a; /* <first> & */\n") + c.after) << a.body;
        StopAll();
        auto print = server.Received("user-print");
        ASSERT_EQ(print.size(), 1u);
        EXPECT_EQ(print[0]->Args(), (std::vector<std::string>{"-q", c.file}));
    }
}

TEST_F(RawAnswer, AnErrorAfterAnHtmlHeadIsTheEscapedErrorBox)
{
    ASSERT_TRUE(Start(Scenario("//depot/a.html"), kAsAlice));
    HttpAnswer a = Get("/@md=d@//depot/a.html");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.body.find("int a; /* <first> & */\n"), 0u) << a.body;
    EXPECT_NE(a.body.find("<Font color=\"red\">"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("&lt;rev&gt; &amp; failed."), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("<rev>"), std::string::npos) << a.body;
}

} // namespace
