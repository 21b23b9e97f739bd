// The bytes of a whole page as the browser receives them: folder pages of
// the model depot whose rows show every file state (status icons, opens of
// the client and of others, locks, deleted heads, file types, hostile
// names) in the depot and workspace views, the details display, the
// filters, a remote browser and a multi-user server; a folder page
// built from a fixed scenario (names with quotes, markup, ampersands,
// backslashes, percent signs, non-ASCII and invalid UTF-8 text, control
// bytes) and a print page of a text in pieces (markup, line ends of every
// kind, one split between pieces, NUL and control bytes, UTF-8 and invalid
// bytes; with and without line numbers) match their stored copies byte for
// byte, and pages many times the size of the connection's send buffer
// arrive whole.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/storedcopy.h"
#include "tests/lib/textdiff.h"
#include "tests/lib/webharness.h"
#include "web/server/web822.h"

namespace {

std::string DataFile(const std::string &name)
{
    std::ifstream in(std::string(Q9_TEST_DATA_DIR) + "/web/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}


const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

class PageBytes : public WebHarness {
  protected:
    // A large page: a 200 answer many times the send buffer, holding each
    // of parts in order, then the page's end and nothing after it.
    void ExpectWholeInOrder(const std::string &target, const std::vector<std::string> &parts)
    {
        HttpAnswer a = Get(target);
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete);
        EXPECT_GT(a.raw.size(), (size_t)Web822Buffer::kSendBufferSize * 8);
        size_t at = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            size_t found = a.body.find(parts[i], at);
            ASSERT_NE(found, std::string::npos) << parts[i] << ": missing or out of order";
            at = found;
        }
        const std::string end = "</Body>\n</Html>\n";
        ASSERT_GE(a.body.size(), end.size());
        EXPECT_EQ(a.body.substr(a.body.size() - end.size()), end);
    }

    // The answer with what differs from run to run written as names: the
    // ports of q9web and of the server, and the links' cache tokens.
    std::string Normalized(std::string raw)
    {
        std::string webPort = std::to_string(web.Port());
        ReplaceAll(raw, "127.0.0.1:" + webPort, "127.0.0.1:WEBPORT");
        ReplaceAll(raw, "Q9W" + webPort + "=", "Q9WWEBPORT=");
        ReplaceAll(raw, server.Address(), "SERVER");
        std::string out;
        for (size_t i = 0; i < raw.size();) {
            // "&c=" in a link, "\x26c=" in a link inside a script string,
            // "\x5Cx26c=" in one inside a string of a written script,
            // "&amp;c=" in a link written as an attribute.
            size_t lead = raw.compare(i, 3, "&c=") == 0           ? 3
                          : raw.compare(i, 6, "\\x26c=") == 0    ? 6
                          : raw.compare(i, 9, "\\x5Cx26c=") == 0 ? 9
                          : raw.compare(i, 7, "&amp;c=") == 0   ? 7
                                                                   : 0;
            size_t end = lead ? raw.find_first_of("@&\"", i + lead) : std::string::npos;
            if (end != std::string::npos && end - i - lead <= 13) {
                out += raw.substr(i, lead);
                i = end;
                continue;
            }
            out += raw[i++];
        }
        return out;
    }
};

TEST_F(PageBytes, AFolderPageIsTheStoredCopyByteForByte)
{
    std::string scenario = DataFile("folder-escaping-scenario.txt");
    ASSERT_FALSE(scenario.empty());
    ASSERT_TRUE(Start(scenario, kAsAlice));
    HttpAnswer a = Get("/@md=d@//depot/esc/?ac=83");
    ASSERT_EQ(a.status, 200) << a.raw.substr(0, 400);
    ASSERT_TRUE(a.complete);
    std::string got = Normalized(a.raw);
    EXPECT_EQ(StoredCopy::Check(got, "web/folder-escaping.html"), "");
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// A workspace root for the rows fixture: ROOT/depot/rows/ holds some of
// the depot's files and one the depot does not know.
class RowsWorkspace {
  public:
    RowsWorkspace()
    {
        char pattern[] = "/tmp/q9w-rows-XXXXXX";
        const char *made = mkdtemp(pattern);
        top = made ? made : "";
        chmod(top.c_str(), 0755);
        for (const char *dir : {"/depot", "/depot/rows", "/depot/rows/sub"})
            mkdir((top + dir).c_str(), 0755);
        for (const char *file :
             {"synced.txt", "outofdate.txt", "deletedsynced.txt", "edited.c", "deleting.txt",
              "lockedmine.txt", "exclusive.bin", "lockedother.txt", "theirs.txt", "crowded.txt",
              "retyped.txt", "byother.txt", "merged.txt", "binary.bin", "tool.sh",
              "<b>&\"q\" 'x' %41.txt", "back\\slash 'single'.txt", "javascript:alert(1)",
              "caf\xc3\xa9 sp-ace.txt", "local-only.txt", "sub/inner.txt"})
            std::ofstream(top + "/depot/rows/" + file) << "x\n";
    }
    ~RowsWorkspace()
    {
        if (!top.empty())
            nftw(top.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string top;
};

// One page of the rows fixture: its target (ROOT: the workspace root),
// the browser's address ("" for this host) and its stored copy.
struct RowsPage {
    const char *target, *peer, *stored;
};

class FolderRowBytes : public PageBytes {
  protected:
    // Serves the rows fixture to q9web started with args and compares
    // each page with its stored copy (Q9_WRITE_STORED_COPIES writes them).
    void ExpectStoredCopies(const std::vector<std::string> &args,
                            const std::vector<RowsPage> &pages)
    {
        ASSERT_FALSE(ws.top.empty());
        std::string fixture = DataFile("folder-rows-fixture.txt");
        ASSERT_FALSE(fixture.empty());
        ReplaceAll(fixture, "ROOT", ws.top);
        std::string why;
        ASSERT_TRUE(server.StartModel(fixture, &why)) << why;
        // The detail cells show times in q9web's local time.
        setenv("TZ", "UTC", 1);
        ASSERT_TRUE(StartWeb(args));
        char name[256] = "";
        gethostname(name, sizeof name - 1);
        const std::string host = name;
        for (const RowsPage &page : pages) {
            std::string target = page.target;
            ReplaceAll(target, "ROOT", ws.top);
            HttpAnswer a = *page.peer ? GetFrom(page.peer, target) : Get(target);
            ASSERT_EQ(a.status, 200) << page.stored << ": " << a.raw.substr(0, 400);
            ASSERT_TRUE(a.complete) << page.stored;
            // The root's random part, however it is escaped.
            std::string got = Normalized(a.raw);
            ReplaceAll(got, ws.top.substr(ws.top.rfind('/') + 1), "q9w-rows-ROOT");
            ReplaceAll(got, "remote machine \"" + host + "\"", "remote machine \"HOST\"");
            EXPECT_EQ(StoredCopy::Check(got, std::string("web/") + page.stored), "");
        }
    }
    RowsWorkspace ws;
};

TEST_F(FolderRowBytes, FolderRowsAreTheStoredCopiesByteForByte)
{
    const std::vector<RowsPage> pages = {
        {"/@md=c@//depot/rows/?ac=83", "", "rows-client.html"},
        {"/@md=d&df=s@//depot/rows/?ac=83", "", "rows-depot-deleted.html"},
        {"/@md=c&rt=s&thv=d@//depot/rows/?ac=83", "", "rows-details.html"},
        {"/@md=c&rt=s&thv=d&hd=4660@//depot/rows/?ac=83", "", "rows-details-hidden.html"},
        {"/@md=c&X=L@//depot/rows/?ac=83", "", "rows-syncmenu.html"},
        {"/@md=c&thx=y@//depot/rows/?ac=83", "", "rows-noscript.html"},
        {"/@md=c@//depot/rows/?ac=83&sr=1", "", "rows-revision.html"},
        {"/@md=c&pb=56&rt=s&thv=d@//depot/rows/?ac=83", "", "rows-unsynced.html"},
        {"/@md=c&pb=57@//depot/rows/?ac=83", "", "rows-unresolved.html"},
        {"/@md=c&rt=s&thv=d@//depot/rows/?ac=83", "127.0.0.2", "rows-remote.html"},
        {"/@md=w@/ROOT/depot/rows/?ac=83", "", "rows-workspace.html"},
        {"/@md=w&rt=s&thv=d&df=s@/ROOT/depot/rows/?ac=83", "", "rows-workspace-details.html"},
        {"/@md=w@/ROOT/depot/rows/?ac=83", "127.0.0.2", "rows-workspace-remote.html"},
        {"/@bo=y&md=c&rt=s&thv=d@//depot/rows/?ac=83", "", "rows-browseonly.html"},
        // The filter form of a pattern search (a hostile pattern, with
        // subfolders).
        {"/@md=c&pat=%22x%3Cb%3E%27%26*.txt&is=y@//depot/rows/?ac=83", "", "rows-pattern.html"},
        {"/@md=d&pat=*.txt&is=y@//depot/rows/?ac=83", "", "rows-pattern-found.html"},
    };
    ExpectStoredCopies(kAsAlice, pages);
}

TEST_F(FolderRowBytes, FolderRowsOfAMultiUserServerAreTheStoredCopiesByteForByte)
{
    const std::vector<RowsPage> pages = {
        {"/@cl=alice-ws&md=c&rt=s&thv=d@//depot/rows/?ac=83", "", "rows-multiuser.html"},
    };
    ExpectStoredCopies({"-a", "-M"}, pages);
}

TEST_F(PageBytes, APrintPageIsTheStoredCopyByteForByte)
{
    std::string scenario = DataFile("print-mixed-scenario.txt");
    ASSERT_FALSE(scenario.empty());
    ASSERT_TRUE(Start(scenario, kAsAlice));
    const struct {
        const char *target, *stored;
    } pages[] = {
        {"/@md=d@//depot/p/mixed.txt?ac=18", "print-mixed.html"},
        {"/@md=d&lno=y@//depot/p/mixed.txt?ac=18", "print-mixed-lno.html"},
    };
    for (const auto &page : pages) {
        HttpAnswer a = Get(page.target);
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete);
        std::string got = Normalized(a.raw);
        EXPECT_EQ(StoredCopy::Check(got, std::string("web/") + page.stored), "");
    }
}

// A text many times the pieces the print page escapes at once, in one
// server message and in three: a high byte that is valid UTF-8 early and a
// byte that makes the whole text invalid late (so every high byte is
// written as a byte; NUL bytes only early, so that the rest is one piece
// of text), a line longer than a piece, CR LF pairs with a
// hidden control between them, lone CRs, a CR that ends one message and an
// LF that starts the next, and NUL bytes.
std::string LargeMixedText()
{
    std::string text;
    for (int i = 1; i <= 900; ++i) {
        text += "row " + std::to_string(i) + " <i>caf\xc3\xa9</i> & 'q' /s";
        switch (i % 5) {
        case 0:
            text += "\r\n";
            break;
        case 1:
            text += "\r\x01\n";
            break;
        case 2:
            text += "\rlone\n";
            break;
        case 3:
            // NUL bytes only early: the rest is one long piece.
            text += i < 100 ? std::string(1, '\0') + "after a NUL\n" : "\n";
            break;
        default:
            text += "\n";
        }
        if (i == 300)
            text += std::string(20000, 'x') + "\n";
    }
    return text + "end \xff\xfe\r";
}

std::string PrintScenario(const std::vector<std::string> &messages)
{
    std::string scenario = "protocol server2=33 xfiles=3\n\ncommand print args -q //depot/p/large.txt\n";
    for (const std::string &m : messages) {
        std::string quoted;
        for (unsigned char c : m) {
            char esc[8];
            if (c == '\n')
                quoted += "\\n";
            else if (c == '\r')
                quoted += "\\r";
            else if (c == '"' || c == '\\')
                quoted += std::string("\\") + (char)c;
            else if (c < 0x20 || c >= 0x7f) {
                snprintf(esc, sizeof esc, "\\x%02x", c);
                quoted += esc;
            } else
                quoted += (char)c;
        }
        scenario += "    send client-OutputText data=\"" + quoted + "\"\n";
    }
    return scenario + "\ndefault\n    error failed:1:6:1 \"unknown command %command%\"\n";
}

TEST_F(PageBytes, ALargePrintPageIsTheStoredCopyInOneMessageAndInThree)
{
    std::string text = LargeMixedText();
    size_t third = text.size() / 3;
    // The second cut falls between a CR and its LF. In three messages the
    // first holds no invalid byte, so its high bytes are UTF-8 characters.
    size_t crlf = text.find("\r\n", 2 * third) + 1;
    // With line numbers too: padded, carried from 9 to 10, 99 to 100 and
    // 999 to 1,000.
    const struct {
        std::vector<std::string> messages;
        const char *target, *stored;
    } cases[] = {
        {{text}, "/@md=d@//depot/p/large.txt?ac=18", "print-large.html"},
        {{text.substr(0, third), text.substr(third, crlf - third), text.substr(crlf)},
         "/@md=d@//depot/p/large.txt?ac=18", "print-large-3.html"},
        {{text}, "/@md=d&lno=y@//depot/p/large.txt?ac=18", "print-large-lno.html"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Start(PrintScenario(c.messages), kAsAlice));
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete);
        std::string got = Normalized(a.raw);
        EXPECT_EQ(StoredCopy::Check(got, std::string("web/") + c.stored), "");
        StopAll();
    }
}

// A text of printable ASCII, tabs and line feeds many times the pieces the
// print page escapes at once, with the bytes HTML escapes, empty lines, a
// line longer than a piece and no line feed at its end; one piece late in
// it holds a CR LF pair and a control byte, so that the pieces before and
// after it are of plain bytes alone. In one server message and in three
// the page is the same.
std::string LargePlainText()
{
    std::string text;
    for (int i = 1; i <= 1500; ++i) {
        if (i % 7 == 0) {
            text += "\n";
            continue;
        }
        text += "line <i>" + std::to_string(i) + "</i> & \"q\" 'single' /slash\tend";
        if (i == 400)
            text += std::string(20000, 'y') + " & " + std::string(500, '<');
        if (i == 1100)
            text += " a CR LF pair\r\nand a control \x01 byte";
        text += "\n";
    }
    return text + "last line";
}

TEST_F(PageBytes, APlainTextPrintPageIsTheStoredCopyInOneMessageAndInThree)
{
    std::string text = LargePlainText();
    // The first cut falls within a line, the second just after a line feed.
    size_t within = text.size() / 3;
    size_t after = text.find('\n', 2 * text.size() / 3) + 1;
    const struct {
        std::vector<std::string> messages;
        const char *target, *stored;
    } cases[] = {
        {{text}, "/@md=d@//depot/p/large.txt?ac=18", "print-plain.html"},
        {{text.substr(0, within), text.substr(within, after - within), text.substr(after)},
         "/@md=d@//depot/p/large.txt?ac=18",
         "print-plain.html"},
        {{text}, "/@md=d&lno=y@//depot/p/large.txt?ac=18", "print-plain-lno.html"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Start(PrintScenario(c.messages), kAsAlice));
        HttpAnswer a = Get(c.target);
        ASSERT_EQ(a.status, 200) << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete);
        std::string got = Normalized(a.raw);
        EXPECT_EQ(StoredCopy::Check(got, std::string("web/") + c.stored), "");
        StopAll();
    }
}

TEST_F(PageBytes, APrintPageLargerThanTheSendBufferArrivesWhole)
{
    // 8,000 numbered lines (within the page's content limit) in pieces of
    // 64 KiB, as the server sends a text file.
    const int lines = 8000;
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "line " + std::to_string(i) + " <tag> & more text to make it longer\n";
    std::string scenario = "protocol server2=33 xfiles=3\n\ncommand print args -q //depot/p/big.txt\n";
    const size_t piece = 64 * 1024;
    for (size_t at = 0; at < text.size(); at += piece) {
        std::string part = text.substr(at, piece), quoted;
        for (char c : part)
            quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
        scenario += "    send client-OutputText data=\"" + quoted + "\"\n";
    }
    scenario += "\ndefault\n    error failed:1:6:1 \"unknown command %command%\"\n";
    ASSERT_TRUE(Start(scenario, kAsAlice));
    // Every line in its anchor.
    std::vector<std::string> anchored;
    for (int i = 1; i <= lines; ++i)
        anchored.push_back("<a name=\"" + std::to_string(i) + "\" title=\"ln:" +
                           std::to_string(i) + "\">line " + std::to_string(i) +
                           " &lt;tag&gt; &amp; more");
    ExpectWholeInOrder("/@md=d@//depot/p/big.txt?ac=18", anchored);
}

TEST_F(PageBytes, APageLargerThanTheSendBufferArrivesWhole)
{
    const int files = 1000;
    std::string scenario = "protocol server2=33 xfiles=3\n\ncommand fstat args //depot/big/*\n";
    for (int i = 0; i < files; ++i) {
        char line[200];
        snprintf(line, sizeof line,
                 "    send client-FstatInfo depotFile=//depot/big/file%04d.c headRev=%d "
                 "headType=text headAction=edit headChange=%d headTime=1300000000 "
                 "fileSize=%d haveRev=%d\n",
                 i, i % 7 + 1, i + 10, 1000 + i, i % 7 + 1);
        scenario += line;
    }
    scenario += "\ndefault\n    error failed:1:6:1 \"unknown command %command%\"\n";
    ASSERT_TRUE(Start(scenario, kAsAlice));
    // Every row.
    std::vector<std::string> rows;
    for (int i = 0; i < files; ++i) {
        char name[40];
        snprintf(name, sizeof name, ">file%04d.c</a>", i);
        rows.push_back(name);
    }
    ExpectWholeInOrder("/@md=d@//depot/big/?ac=83", rows);
}

} // namespace

// The pages of the hostile-names depot whose rows come from records of
// numbered fields or from lists (history, annotate, diff, changelists,
// the lists of clients, changes, jobs and a label's files, the feeds)
// match their stored copies byte for byte; a page that differs is also
// written beside the test program (name.got) for a look.
TEST_F(PageBytes, ListAndHistoryPagesAreTheStoredCopiesByteForByte)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_TEST_DATA_DIR) + "/depots/escaping.txt", &why))
        << why;
    setenv("TZ", "UTC", 1);
    ASSERT_TRUE(StartWeb(kAsAlice));
    const std::string cafe = "//depot/unicode/caf%C3%A9.txt";
    const std::string file = "/@md=d&cd=//depot/unicode/&cdf=" + cafe + "@" + cafe;
    // Files whose folder and name hold blanks, quotes, "<", ">" and "&".
    const std::string spaced = "//depot/dir%20%3Cwith%3E%20%26%20spaces/file%20%22quoted%22.txt";
    const std::string weird = "//weird%26depot/a%26b%3Cc%3E.txt";
    // The pending changelist is a form: it answers a page of this origin.
    const struct {
        std::string target;
        const char *stored;
        bool fromThisOrigin;
    } pages[] = {
        {file + "?ac=22", "copy-history.html", false},
        {"/@md=d&cd=//depot/dir%20%3Cwith%3E%20%26%20spaces/&cdf=" + spaced + "@" + spaced +
             "?ac=22",
         "copy-history-spaced.html", false},
        {"/@md=d&cd=//weird%26depot/&cdf=" + weird + "@" + weird + "?ac=22",
         "copy-history-weird.html", false},
        {file + "?ac=193", "copy-annotate.html", false},
        // The wide layout: users and the deleted lines with the changes
        // or revisions that took them out.
        {"/@md=d&M=du&cd=//depot/unicode/&cdf=" + cafe + "@" + cafe + "?ac=194",
         "copy-annotate-deleted.html", false},
        {"/@md=d&M=dru&cd=//depot/unicode/&cdf=" + cafe + "@" + cafe + "?ac=194",
         "copy-annotate-revisions.html", false},
        {file + "?ac=19&rev1=1&rev2=2", "copy-diff.html", false},
        {"/@md=d&cd=//depot/dir%20%3Cwith%3E%20%26%20spaces/&cdf=" + spaced + "@" + spaced +
             "?ac=19&rev1=1&rev2=1",
         "copy-diff-spaced.html", false},
        {"/@md=d@/1?ac=10", "copy-changelist.html", false},
        {"/@md=d@//depot/?ac=12&arg=3", "copy-pending.html", true},
        {"/@md=d@//depot/?ac=80", "copy-clients.html", false},
        {"/@md=d@//depot/?ac=43&mx=50", "copy-changes.html", false},
        {"/@md=d@//depot/?ac=107", "copy-jobs.html", false},
        {"/@md=d@/rel%3C1%3E%26%22x%22?ac=118", "copy-labelfiles.html", false},
        {"/@md=d@//depot/?ac=164", "copy-changesfeed.xml", false},
        {"/@md=d@//depot/?ac=165&mx=25", "copy-jobsfeed.xml", false},
    };
    for (const auto &page : pages) {
        HttpAnswer a = page.fromThisOrigin ? Get(page.target, {"Referer: " + Url("/")})
                                           : Get(page.target);
        ASSERT_EQ(a.status, 200) << page.stored << ": " << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete) << page.stored;
        std::string got = Normalized(a.raw);
        EXPECT_EQ(StoredCopy::Check(got, std::string("web/") + page.stored), "");
    }
}

// The history of a file whose name needs escaping, with rows of every
// kind (text and binary revisions, a delete and an add after it), also
// as it follows the file's branches and as the page-content limit cuts
// it, matches its stored copies byte for byte.
TEST_F(PageBytes, HistoryRowsOfEveryKindAreTheStoredCopiesByteForByte)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(
        std::string(Q9_TEST_DATA_DIR) + "/depots/history-rows.txt", &why))
        << why;
    setenv("TZ", "UTC", 1);
    ASSERT_TRUE(StartWeb(kAsAlice));
    const std::string folder = "//depot/h%20%3Cx%3E%20%26%20%22q%22/";
    const std::string file = folder + "f%26%3C1%3E%27.c";
    const struct {
        std::string target;
        const char *stored;
    } pages[] = {
        {"/@md=d&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22", "copy-history-rows.html"},
        {"/@md=d&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22&fl=-i",
         "copy-history-rows-fl.html"},
        // The page-content limit (in KiB) cuts the rows after the second
        // and after the third.
        {"/@md=d&pc=70&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22",
         "copy-history-rows-cut70.html"},
        {"/@md=d&pc=72&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22",
         "copy-history-rows-cut72.html"},
    };
    for (const auto &page : pages) {
        HttpAnswer a = Get(page.target);
        ASSERT_EQ(a.status, 200) << page.stored << ": " << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete) << page.stored;
        EXPECT_EQ(StoredCopy::Check(Normalized(a.raw), std::string("web/") + page.stored), "");
    }
}

// The history of a file whose rows have every set of icons (view and
// diff, diff only, neither), by users whose names need escaping, with an
// empty description, matches its stored copy byte for byte, also where
// the page-content limit cuts it.
TEST_F(PageBytes, HistoryRowsOfEveryIconSetAreTheStoredCopyByteForByte)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(
        std::string(Q9_TEST_DATA_DIR) + "/depots/history-kinds.txt", &why))
        << why;
    setenv("TZ", "UTC", 1);
    ASSERT_TRUE(StartWeb(kAsAlice));
    const std::string folder = "//depot/k%20%3C%26%3E%20%22q%22/";
    const std::string file = folder + "g%27%3C2%3E%26.bin";
    const struct {
        std::string target;
        const char *stored;
    } pages[] = {
        {"/@md=d&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22", "copy-history-kinds.html"},
        {"/@md=d&pc=72&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22",
         "copy-history-kinds-cut72.html"},
        {"/@md=d&pc=75&cd=" + folder + "&cdf=" + file + "@" + file + "?ac=22",
         "copy-history-kinds-cut75.html"},
    };
    for (const auto &page : pages) {
        HttpAnswer a = Get(page.target);
        ASSERT_EQ(a.status, 200) << page.stored << ": " << a.raw.substr(0, 400);
        ASSERT_TRUE(a.complete) << page.stored;
        EXPECT_EQ(StoredCopy::Check(Normalized(a.raw), std::string("web/") + page.stored), "");
    }
}
