// Files of the client's workspace read from this host's disk through the
// real q9web: the workspace file view (172 by a path below the root, 173
// by a depot or local path), the workspace text on the file page (65) and
// the download (197). Only files under the root are read: "..", paths
// outside the root, a client without a root, a folder linked out of the
// root and an unmapped depot path are all refused over real HTTP, and a
// browser on another host may not pass through a link at all.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/md5.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/ownaddress.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/browse/scratchtree.h"

namespace {

const char kHostile[] = "we ird \"q\";x.txt";
const char kThumb[] = "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d000000104"
                      "9444154789c6390933b01410c70160039080619e4edc4e20000000049454e44ae426082";

std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/main/... //alice-ws/main/...\n"
           "    have //depot/main/a.txt 1\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/main/a.txt content=\"a\\n\"\n"
           "    add //depot/main/cr.txt content=\"x\\r\\ny\\rz\\n\"\n"
           "    add //depot/else/u.txt content=\"u\\n\"\n"
           "    add //depot/main/img.png type=binary content=hex:89504e470d0a1a0a "
           "attr.thumb=hex:" +
           std::string(kThumb) + "\n";
}

const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

class WorkspaceFile : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.Make({"ws", "ws/main", "ws/sub", "outside"},
                              {{"ws/main/a.txt", "workspace a\n"},
                               {"ws/main/cr.txt", "x\r\ny\rz\n"},
                               {"ws/sub/s.txt", "<b>sub</b>\n"},
                               {"ws/main/noext", "plain\n"},
                               {std::string("ws/main/") + kHostile, "hostile\n"},
                               {"ws/main/img.png", "png"},
                               {"outside/secret.txt", "secret\n"}}));
        root = tree.top + "/ws";
        ASSERT_EQ(symlink((tree.top + "/outside").c_str(), (root + "/out").c_str()), 0);
        ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/in").c_str()), 0);
    }
    void StartWith(const std::string &clientRoot)
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(clientRoot), &why)) << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
    }
    // The request from this host's own network address: a browser that
    // is not local. Empty when the host has no such address.
    std::string Remote(const std::string &target)
    {
        std::string own = OwnNetworkAddress();
        if (own.empty())
            return "";
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(web.Port());
        inet_pton(AF_INET, own.c_str(), &a.sin_addr);
        if (connect(fd, (sockaddr *)&a, sizeof a) < 0) {
            close(fd);
            return "";
        }
        std::string host = own + ":" + std::to_string(web.Port());
        // From a page of this server as the remote browser reaches it, so
        // that the same-origin rule lets it through to the mode's rules.
        WebProcess::SendAll(fd, "GET " + target + " HTTP/1.0\r\nHost: " + host +
                                    "\r\nReferer: http://" + host + "/\r\n\r\n");
        std::string answer = web.ReadAnswer(fd);
        close(fd);
        return answer;
    }
    // A request from a page of this server (173, 65 and 197 count as
    // actions that may change something, so they need one).
    HttpAnswer Page(const std::string &target, std::vector<std::string> headers = {})
    {
        headers.push_back("Referer: " + Url("/"));
        return Get(target, headers);
    }
    ScratchTree tree;
    std::string root;
};

TEST_F(WorkspaceFile, SendsFilesUnderTheRoot)
{
    StartWith(root);
    HttpAnswer a = Page("/main/a.txt?ac=172");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.body, "workspace a\n");
    const std::string *type = a.Header("Content-Type");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(Has(*type, "text/plain")) << *type;
    // Without an extension: still text/plain, never without a type.
    a = Page("/main/noext?ac=172");
    ASSERT_NE(a.Header("Content-Type"), nullptr) << a.raw;
    EXPECT_TRUE(Has(*a.Header("Content-Type"), "text/plain"));
    EXPECT_EQ(a.body, "plain\n");
    // By depot path, mapped through the client view, and by local path.
    a = Page("/@md=d@//depot/main/a.txt?ac=173");
    EXPECT_EQ(a.body, "workspace a\n") << a.raw;
    a = Page("/@md=w@/" + root + "/sub/s.txt?ac=173");
    EXPECT_EQ(a.body, "<b>sub</b>\n") << a.raw;
    // A local browser may pass a link that stays under the root.
    a = Page("/in/s.txt?ac=172");
    EXPECT_EQ(a.body, "<b>sub</b>\n") << a.raw;
    a = Page("/main/missing.txt?ac=172");
    EXPECT_TRUE(Has(a.body, "Unable to read file: ")) << a.raw;
}

TEST_F(WorkspaceFile, RefusesPathsThatLeaveTheRoot)
{
    StartWith(root);
    const char *targets[] = {
        "/main/../../outside/secret.txt?ac=172",
        "/main/%2E%2E/%2E%2E/outside/secret.txt?ac=172",
    };
    for (const char *t : targets) {
        HttpAnswer a = Page(t);
        EXPECT_EQ(a.status, 200) << t << a.raw;
        EXPECT_TRUE(Has(a.body, "Invalid file path: ")) << t << a.raw;
        EXPECT_FALSE(Has(a.body, "secret\n")) << t;
    }
    // Under the root by its text, but through a folder linked out of it:
    // refused as a file that cannot be read.
    HttpAnswer linked = Page("/out/secret.txt?ac=172");
    EXPECT_EQ(linked.status, 403) << linked.raw;
    EXPECT_TRUE(Has(linked.body, "Unable to read file: ")) << linked.raw;
    EXPECT_FALSE(Has(linked.body, "secret\n")) << linked.raw;
    std::string outside = tree.top + "/outside/secret.txt";
    HttpAnswer a = Page("/@md=w@/" + outside + "?ac=173");
    EXPECT_TRUE(Has(a.body, "Invalid file path: ")) << a.raw;
    EXPECT_FALSE(Has(a.body, "secret\n"));
    a = Page("/@md=w@/" + root + "/out/secret.txt?ac=173");
    EXPECT_FALSE(Has(a.body, "secret\n")) << a.raw;
    // A depot path the client view does not map.
    a = Page("/@md=d@//depot/else/u.txt?ac=173");
    EXPECT_TRUE(Has(a.body, "Invalid file path: ")) << a.raw;
    // The download and the file page's workspace text keep to the root too.
    a = Page("/@md=w@/" + outside + "?ac=197");
    EXPECT_FALSE(Has(a.body, "secret\n")) << a.raw;
    a = Page("/@md=w&cdf=/" + outside + "@/" + outside + "?ac=65");
    EXPECT_FALSE(Has(a.body, "secret\n")) << a.raw;
}

TEST_F(WorkspaceFile, ClientWithoutRootReadsNothing)
{
    StartWith("");
    HttpAnswer a = Page("/main/a.txt?ac=172");
    EXPECT_TRUE(Has(a.body, "Invalid file path: ")) << a.raw;
    EXPECT_FALSE(Has(a.body, "workspace a")) << a.raw;
}

TEST_F(WorkspaceFile, RemoteBrowsersDoNotPassLinks)
{
    StartWith(root);
    std::string answer = Remote("/in/s.txt?ac=172");
    if (answer.empty())
        GTEST_SKIP() << "no network address besides loopback";
    EXPECT_TRUE(Has(answer, "A Symlink may not be viewed by a remote browser.")) << answer;
    EXPECT_FALSE(Has(answer, "<b>sub</b>")) << answer;
    answer = Remote("/main/a.txt?ac=172");
    EXPECT_TRUE(Has(answer, "workspace a")) << answer;
}

TEST_F(WorkspaceFile, FilePageReadsTheWorkspaceText)
{
    StartWith(root);
    // The carriage returns stay; only line feeds end numbered lines. The
    // line after the last line feed gets no anchor of its own.
    const struct {
        const char *file, *lines;
    } cases[] = {
        {"cr.txt", "<a name=\"1\" title=\"ln:1\">x\r</a>\n"
                   "<a name=\"2\" title=\"ln:2\">y\rz</a>\n</a><a name=\"end\"></a>"},
        {"a.txt", "<a name=\"1\" title=\"ln:1\">workspace a</a>\n</a><a name=\"end\"></a>"},
    };
    for (const auto &c : cases) {
        std::string file = root + "/main/" + c.file;
        HttpAnswer a = Page("/@md=w&cdf=/" + file + "@/" + file + "?ac=65");
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "BEGIN READ LOCAL PANE")) << a.body;
        EXPECT_TRUE(Has(a.body, c.lines)) << a.body;
    }
}

TEST_F(WorkspaceFile, DownloadNamesTheFileSafely)
{
    StartWith(root);
    std::string file = root + "/main/" + kHostile;
    std::string target = "/@md=w@/";
    for (unsigned char c : file) {
        if (isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            target += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            target += hex;
        }
    }
    HttpAnswer a = Page(target + "?ac=197");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(a.HeadLinesWellFormed()) << a.raw;
    const std::string *d = a.Header("Content-Disposition");
    ASSERT_NE(d, nullptr) << a.raw;
    EXPECT_EQ(*d, "attachment; filename=\"we ird qx.txt\"; "
                  "filename*=UTF-8''we%20ird%20%22q%22%3Bx.txt");
    EXPECT_EQ(a.body, "hostile\n");
    // MSIE 6 gets the same attachment.
    a = Page(target + "?ac=197", {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"});
    ASSERT_NE(a.Header("Content-Disposition"), nullptr) << a.raw;
    EXPECT_TRUE(Has(*a.Header("Content-Disposition"), "attachment; ")) << a.raw;
    ASSERT_NE(a.Header("Pragma"), nullptr);
    EXPECT_EQ(*a.Header("Pragma"), "public");
}

// A large file goes out in blocks: the child that sends it holds a small
// part of it at any time, and every byte arrives in order. The file is
// sparse, with a mark every MiB, so that it costs the disk little but
// its bytes are not all alike.
TEST_F(WorkspaceFile, LargeFilesAreSentWithoutBeingHeld)
{
    const int64_t kSize = 200LL << 20;
    // Far above what a child takes to send a page, far below the file.
    const long kMostKb = 64 * 1024;
    std::string big = root + "/main/big.bin";
    {
        int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, kSize), 0);
        for (int64_t at = 0; at < kSize; at += 1 << 20) {
            std::string mark = "<" + std::to_string(at) + ">";
            ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), at), (ssize_t)mark.size());
        }
        close(fd);
    }
    StrBuf expected;
    {
        MD5 md5;
        int fd = open(big.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::vector<char> buf(1 << 20);
        for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;)
            md5.Update(buf.data(), (int)n);
        close(fd);
        md5.Final(&expected);
    }
    StartWith(root);
    const std::string targets[] = {
        "/@md=w@/" + root + "/main/big.bin?ac=197",
        "/@md=w@/" + root + "/main/big.bin?ac=173",
    };
    for (const std::string &target : targets) {
        int fd = web.Connect();
        ASSERT_GE(fd, 0);
        std::string get = "GET " + target + " HTTP/1.0\r\nHost: " + HostPort() +
                          "\r\nReferer: " + Url("/") + "\r\n\r\n";
        ASSERT_TRUE(WebProcess::SendAll(fd, get));
        std::string head;
        bool headDone = false;
        int64_t body = 0;
        long peakKb = -1;
        MD5 md5;
        bool closed = web.ReadStream(fd, [&](const char *data, size_t length) {
            if (!headDone) {
                head.append(data, length);
                size_t end = head.find("\r\n\r\n");
                if (end == std::string::npos)
                    return true;
                headDone = true;
                md5.Update(head.data() + end + 4, (int)(head.size() - end - 4));
                body += (int64_t)(head.size() - end - 4);
                head.resize(end + 4);
                return true;
            }
            md5.Update(data, (int)length);
            body += (int64_t)length;
            // Half way the child has the other half still to send (more
            // than the connection can hold), so it is still there.
            if (peakKb < 0 && body >= kSize / 2)
                for (pid_t child : web.Children())
                    peakKb = std::max(peakKb, WebProcess::PeakKb(child));
            return true;
        });
        close(fd);
        EXPECT_TRUE(closed) << target;
        EXPECT_EQ(head.compare(0, 15, "HTTP/1.0 200 OK"), 0) << head;
        EXPECT_EQ(body, kSize) << target;
        StrBuf digest;
        md5.Final(&digest);
        EXPECT_EQ(std::string(digest.Text()), std::string(expected.Text())) << target;
        ASSERT_GT(peakKb, 0) << target;
        EXPECT_LT(peakKb, kMostKb) << target;
    }
}

// A workspace file's head names its size, and the answer holds no more
// bytes than that: a file that shrinks while it is sent ends the answer
// short of its length (a browser sees the download fail), and one that
// grows is sent as far as its length. Each file changes once the first
// MiB came, long before the child could have read to the new end (more
// than the connection and its buffers hold).
// What a process has read so far (rchar of /proc/<pid>/io), and whether
// it has ended (gone, or a zombie not yet reaped).
long long ReadSoFar(pid_t p)
{
    std::ifstream io("/proc/" + std::to_string(p) + "/io");
    std::string name;
    long long value = -1;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

bool Ended(pid_t p)
{
    std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0 ||
           text.compare(close, 4, ") X ") == 0;
}

// A download the browser cancels ends its reading of the file: the child
// stops at the next block it cannot send, and ends. The file is sparse
// and far larger than anything read here, so that a child that went on
// reading is still at it when it has read tens of MiB more than it had
// at the cancel.
TEST_F(WorkspaceFile, ACancelledDownloadStopsReadingTheFile)
{
    const long long kMostAfterCancel = 32LL << 20;
    const int kLimitMs = 60000; // only a guard against a stuck run
    std::string big = root + "/main/huge.bin";
    {
        int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 64LL << 30), 0);
        close(fd);
    }
    StartWith(root);
    int fd = web.Connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WebProcess::SendAll(fd, "GET /@md=w@/" + root + "/main/huge.bin?ac=197 "
                                        "HTTP/1.0\r\nHost: " + HostPort() + "\r\nReferer: " +
                                        Url("/") + "\r\n\r\n"));
    // The head and a first MiB: the child is sending the file.
    std::string head;
    size_t received = 0;
    web.ReadStream(fd, [&](const char *data, size_t length) {
        if (head.find("\r\n\r\n") == std::string::npos)
            head.append(data, length);
        received += length;
        return received < (1u << 20);
    });
    EXPECT_EQ(head.compare(0, 15, "HTTP/1.0 200 OK"), 0) << head;
    std::vector<pid_t> children = web.Children();
    ASSERT_EQ(children.size(), 1u);
    pid_t child = children[0];
    long long atCancel = ReadSoFar(child);
    ASSERT_GE(atCancel, 0);
    // The browser goes away: the connection is reset.
    struct linger reset = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);

    // The child ends, or reads on.
    long long after = 0;
    bool ended = false;
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (!ended && after < kMostAfterCancel && std::chrono::steady_clock::now() < limit) {
        long long now = ReadSoFar(child);
        if (now >= 0)
            after = now - atCancel;
        ended = Ended(child);
        if (!ended)
            poll(nullptr, 0, 1);
    }
    EXPECT_TRUE(ended) << "the child read " << after << " bytes after the cancel";
    EXPECT_LT(after, kMostAfterCancel);
}

TEST_F(WorkspaceFile, HeadsNameTheSizeAndFilesThatChangeKeepToIt)
{
    StartWith(root);
    // The download and the workspace file view.
    const std::string kByLocalPath = "/@md=w@/" + root + "/main/", kByRootPath = "/main/";
    for (const std::string &target :
         {kByLocalPath + "a.txt?ac=197", kByRootPath + "a.txt?ac=172"}) {
        HttpAnswer a = Page(target);
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_EQ(a.body, "workspace a\n") << target;
        ASSERT_NE(a.Header("Content-Length"), nullptr) << a.raw;
        EXPECT_EQ(*a.Header("Content-Length"), "12") << target;
    }
    const int64_t kMiB = 1 << 20;
    const struct {
        std::string target;
        int64_t size, changedTo, body;
    } kCases[] = {
        {kByLocalPath + "changing.bin?ac=197", 200 * kMiB, 100 * kMiB, 100 * kMiB},
        {kByRootPath + "changing.bin?ac=172", 100 * kMiB, 150 * kMiB, 100 * kMiB},
    };
    std::string changing = root + "/main/changing.bin";
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.target);
        int file = open(changing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate(file, c.size), 0);
        int fd = web.Connect();
        ASSERT_GE(fd, 0);
        std::string get = "GET " + c.target + " HTTP/1.0\r\nHost: " + HostPort() +
                          "\r\nReferer: " + Url("/") + "\r\n\r\n";
        ASSERT_TRUE(WebProcess::SendAll(fd, get));
        std::string head;
        int64_t body = -1;
        bool changed = false;
        bool closed = web.ReadStream(fd, [&](const char *data, size_t length) {
            if (body < 0) {
                head.append(data, length);
                size_t end = head.find("\r\n\r\n");
                if (end == std::string::npos)
                    return true;
                body = (int64_t)(head.size() - end - 4);
                head.resize(end + 4);
            } else {
                body += (int64_t)length;
            }
            if (!changed && body >= kMiB) {
                changed = true;
                EXPECT_EQ(ftruncate(file, c.changedTo), 0);
            }
            return true;
        });
        close(fd);
        close(file);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(head.compare(0, 15, "HTTP/1.0 200 OK"), 0) << head;
        EXPECT_TRUE(Has(head, "\r\nContent-Length: " + std::to_string(c.size) + "\r\n")) << head;
        EXPECT_EQ(body, c.body);
    }
}

// The file page's workspace text of a large file reads only what the
// page can show: the child holds its page content limit's worth of the
// file, not the file, and the page ends with its warning after the first
// lines. The file is sparse past its lines; the page limit (16 MiB) makes
// a page more than the connection holds, so that the child is still there
// once the first lines came.
TEST_F(WorkspaceFile, LargeWorkspaceTextIsReadAsFarAsThePageShows)
{
    const int64_t kSize = 200LL << 20;
    const int kLimitKb = 16 * 1024;
    // The limit's worth of the file and the child's own, far below the
    // file.
    const long kMostKb = 96 * 1024;
    const int kLineBytes = 32;
    const int kLines = (24 << 20) / kLineBytes;
    std::string big = root + "/main/big.txt";
    {
        int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string lines;
        char line[kLineBytes + 1];
        for (int i = 1; i <= kLines; ++i) {
            snprintf(line, sizeof line, "line %09d <in a huge file>\n", i);
            ASSERT_EQ(strlen(line), (size_t)kLineBytes);
            lines.append(line, kLineBytes);
        }
        ASSERT_EQ(write(fd, lines.data(), lines.size()), (ssize_t)lines.size());
        ASSERT_EQ(ftruncate(fd, kSize), 0);
        close(fd);
    }
    std::string why;
    ASSERT_TRUE(
        server.StartModel(Fixture(root) + "    add //depot/main/big.txt content=\"x\\n\"\n", &why))
        << why;
    ASSERT_TRUE(StartWeb(kAsAlice));
    int fd = web.Connect();
    ASSERT_GE(fd, 0);
    std::string target =
        "/@md=w&pc=" + std::to_string(kLimitKb) + "&cdf=/" + big + "@/" + big + "?ac=65";
    ASSERT_TRUE(WebProcess::SendAll(fd, "GET " + target + " HTTP/1.0\r\nHost: " + HostPort() +
                                            "\r\nReferer: " + Url("/") + "\r\n\r\n"));
    const std::string kFirstLine = "<a name=\"1\" title=\"ln:1\">line 000000001 &lt;in a huge "
                                   "file&gt;</a>\n";
    std::string page;
    long peakKb = -1;
    bool closed = web.ReadStream(fd, [&](const char *data, size_t length) {
        page.append(data, length);
        // The first line comes once the file was read; the rest of the
        // page is still to come, more than the connection holds.
        if (peakKb < 0 && Has(page, kFirstLine))
            for (pid_t child : web.Children())
                peakKb = std::max(peakKb, WebProcess::PeakKb(child));
        return true;
    });
    close(fd);
    EXPECT_TRUE(closed);
    ASSERT_GT(peakKb, 0) << page.substr(0, 4096);
    EXPECT_LT(peakKb, kMostKb);
    size_t first = page.find(kFirstLine);
    ASSERT_NE(first, std::string::npos) << page.substr(0, 4096);
    const std::string kSecond = "<a name=\"2\" title=\"ln:2\">line 000000002 ";
    EXPECT_EQ(page.compare(first + kFirstLine.size(), kSecond.size(), kSecond), 0);
    // Cut with its warning, after whole lines, and a whole page still.
    const std::string kWarning = "WARNING: data on this page has been truncated because the page "
                                 "content limit was exceeded!";
    size_t warning = page.find(kWarning);
    ASSERT_NE(warning, std::string::npos) << page.substr(page.size() - 4096);
    EXPECT_EQ(Count(page, kWarning), 1u);
    size_t lastEnd = page.rfind("</a>\n", warning);
    ASSERT_NE(lastEnd, std::string::npos);
    EXPECT_EQ(page.compare(lastEnd - 22, 22, "&lt;in a huge file&gt;"), 0)
        << page.substr(lastEnd - 200, 400);
    EXPECT_TRUE(Has(page.substr(warning), "END READ LOCAL PANE")) << page.substr(warning);
    EXPECT_EQ(page.substr(page.size() - 8), "</Html>\n");
    // Not one line past the limit's worth of the file.
    char past[64];
    snprintf(past, sizeof past, ">line %09d ", (kLimitKb << 10) / kLineBytes + 1);
    EXPECT_FALSE(Has(page, past));
    EXPECT_LT(page.size(), ((size_t)kLimitKb << 10) + (128 << 10));
}

// The thumbnails display of a workspace folder asks for the previews of
// the files it listed, and shows them.
TEST_F(WorkspaceFile, WorkspaceGalleryShowsPreviews)
{
    StartWith(root);
    HttpAnswer a = Page("/@md=w&rt=s&thv=t@/" + root + "/main/?ac=83");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(Has(a.body, "<b>Images in Folder \"main\"</b>")) << a.body;
    EXPECT_TRUE(Has(a.body, "src=\"data:image/png;base64,")) << a.body;
    EXPECT_EQ(Count(a.body, "END FILE PANE"), 1u);
}

// Commands in the URL from a browser on another host: only the read-only
// ones run.
TEST_F(WorkspaceFile, RemoteBrowsersRunOnlyReadOnlyCommands)
{
    StartWith(root);
    std::string answer = Remote("/q9%20files%20//depot/main/a.txt?ac=160");
    if (answer.empty())
        GTEST_SKIP() << "no network address besides loopback";
    EXPECT_TRUE(Has(answer, "//depot/main/a.txt#1 - add change 1")) << answer;
    answer = Remote("/q9%20edit%20//depot/main/a.txt?ac=160");
    EXPECT_TRUE(Has(answer, "Operation not allowed in Q9Web Standard or Viewer mode.")) << answer;
    // Refused as its other changes are: q9web is in no browse-only mode.
    answer = Remote("/q9%20client%20-d%20alice-ws?ac=160");
    EXPECT_TRUE(Has(answer, "Operation not allowed in Q9Web Standard or Viewer mode.")) << answer;
    EXPECT_FALSE(Has(answer, "browse-only")) << answer;
    StopAll();
    EXPECT_EQ(server.Received("user-edit").size(), 0u);
    EXPECT_EQ(server.Received("user-client").size(), 0u);
}

} // namespace
