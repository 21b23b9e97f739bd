// The detailed annotate pages (193, 194) of a file with a history far
// longer than a page shows, through the real q9web against a scripted
// server: the popups and history lines are made only as far as the page
// can show them, so the child that writes the page holds memory bounded
// by the page's limit, not by the history; the page is cut with its
// warning and still ends whole.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/browse/pagetext.h"

namespace {

const char kFile[] = "//depot/a/f.txt";
// History records (each a file of the branch history, as "filelog -i"
// gives them) of kRevisions revisions each, newest first, every
// revision's description kDescBytes long: some 24 MB of popups, three
// times the page's limit in the test.
const int kRecords = 150;
const int kRevisions = 10;
const int kDescBytes = 16 * 1024;
const int kHead = kRecords * kRevisions;

// The scenario: the file's status, its history of records by revisions,
// each description descBytes long, and its annotated text: a first line
// of revision 1, lines more lines of the head revision (each some 350
// bytes), and a last line.
std::string Scenario(int records, int revisions, int descBytes, int lines)
{
    int head = records * revisions;
    std::string s = "protocol server2=33 xfiles=3\n"
                    "command fstat\n"
                    "    send client-FstatInfo depotFile=//depot/a/f.txt headRev=" +
                    std::to_string(head) + " headChange=" + std::to_string(head) +
                    " headType=text headAction=edit headTime=1704106800\n"
                    "command filelog\n";
    for (int r = 0; r < records; ++r) {
        s += "    send client-FstatInfo depotFile=//depot/a/f.txt";
        for (int i = 0; i < revisions; ++i) {
            int rev = head - r * revisions - i;
            std::string n = std::to_string(i), v = std::to_string(rev);
            s += " rev" + n + "=" + v + " change" + n + "=" + v + " user" + n + "=alice type" + n +
                 "=text action" + n + "=edit time" + n + "=1704106800 desc" + n +
                 "=repeat:" + std::to_string(descBytes / 8) + ":change" + v.substr(0, 1) + "x";
        }
        s += "\n";
    }
    std::string top = std::to_string(head);
    s += "command annotate\n"
         "    send client-FstatInfo lower=1 upper=" +
         top + " data=\"first line\\n\"\n";
    for (int i = 0; i < lines; ++i)
        s += "    send client-FstatInfo lower=" + top + " upper=" + top +
             " data=repeat:50:\"a line \"\n";
    s += "    send client-FstatInfo lower=" + top + " upper=" + top +
         " data=\"last line\\n\"\n"
         "default\n"
         "    error failed:1:6:1 \"unknown command %command%\"\n";
    return s;
}

class AnnotateHistory : public WebHarness {};

TEST_F(AnnotateHistory, PopupsAreMadeOnlyAsFarAsThePageShows)
{
    // A page limit of 8 MiB: what follows the annotated text is more than
    // the connection holds, so the child is still there when the text has
    // arrived, and far less than the history's popups.
    const long kMostKb = 96 * 1024;
    ASSERT_TRUE(Start(Scenario(kRecords, kRevisions, kDescBytes, 0),
                      {"-a", "-u", "alice", "-c", "alice-ws"}));
    for (const char *ac : {"193", "194"}) {
        std::string target =
            std::string("/@md=d&pc=8192&M=ud&cdf=") + kFile + "@" + kFile + "?ac=" + ac;
        int fd = web.Connect();
        ASSERT_GE(fd, 0);
        int small = 256 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(WebProcess::SendAll(fd, "GET " + target + " HTTP/1.0\r\nHost: " + HostPort() +
                                                "\r\n\r\n"));
        const std::string kTextEnd = "<!-- END ANNOTATE PANE -->";
        std::string page;
        long peakKb = -1;
        bool closed = web.ReadStream(fd, [&](const char *data, size_t length) {
            size_t from = page.size() > kTextEnd.size() ? page.size() - kTextEnd.size() : 0;
            page.append(data, length);
            // The text has come: the history was read before it.
            if (peakKb < 0 && page.find(kTextEnd, from) != std::string::npos)
                for (pid_t child : web.Children())
                    peakKb = std::max(peakKb, WebProcess::PeakKb(child));
            return true;
        });
        close(fd);
        EXPECT_TRUE(closed) << ac;
        HttpAnswer a = HttpAnswer::Parse(page);
        EXPECT_EQ(a.status, 200) << ac;
        ASSERT_GT(peakKb, 0) << ac;
        EXPECT_LT(peakKb, kMostKb) << ac;
        EXPECT_EQ(Count(a.body, "WARNING: data on this page has been truncated"), 1u) << ac;
        EXPECT_TRUE(Has(a.body, "first line")) << ac;
        EXPECT_TRUE(Has(a.body, "last line")) << ac;
        // The newest revisions' popups, not all of them, and the page
        // within its limit, ending whole.
        size_t popups = Count(a.body, "class=\"ttip\"");
        EXPECT_GT(popups, 100u) << ac;
        EXPECT_LT(popups, (size_t)kHead / 2) << ac;
        EXPECT_TRUE(Has(a.body, "id=\"menu_" + std::to_string(kHead) + "\"")) << ac;
        EXPECT_FALSE(Has(a.body, "id=\"menu_1\"")) << ac;
        EXPECT_LT(page.size(), (size_t)8192 * 1024 + 64 * 1024) << ac;
        EXPECT_TRUE(Has(a.body, "</Html>")) << ac;
    }
}

// A text that fills the page leaves no room for the popups after it:
// none is written, rather than a part that the page's bound would cut
// together with the page's end.
TEST_F(AnnotateHistory, TextFillingThePageLeavesNoRoomForPopups)
{
    // Some 150 KB of popups, more than the room the bound keeps for the
    // page's end; some 1.2 MB of text, past the default limit of 1 MiB.
    ASSERT_TRUE(Start(Scenario(1, 200, 512, 3000), {"-a", "-u", "alice", "-c", "alice-ws"}));
    for (const char *ac : {"193", "194"}) {
        HttpAnswer a = Get(std::string("/@md=d&M=ud&cdf=") + kFile + "@" + kFile + "?ac=" + ac);
        EXPECT_EQ(a.status, 200) << ac;
        EXPECT_EQ(Count(a.body, "WARNING: data on this page has been truncated"), 1u) << ac;
        EXPECT_TRUE(Has(a.body, "first line")) << ac;
        EXPECT_FALSE(Has(a.body, "last line")) << ac;
        EXPECT_FALSE(Has(a.body, "class=\"ttip\"")) << ac;
        EXPECT_LT(a.raw.size(), (size_t)1024 * 1024 + 64 * 1024) << ac;
        EXPECT_TRUE(Has(a.body, "</Html>")) << ac;
    }
}

} // namespace
