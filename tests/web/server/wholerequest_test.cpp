// What does not arrive whole changes nothing, through the real q9web
// against the model depot: the posts of the editor's save, the three-way
// resolve, the client form and the pending changelist form, cut short at
// 30%, 50% and 99% of their bodies by a close, a half-close or a reset,
// send nothing to the server and write no workspace file; each of them
// whole does what it says. Head lines the reader cannot take are refused
// with 400 before anything runs; an empty header value is a field; the
// head limit counts every byte; login posts whose heads end at either
// side of the reader's block edges log in.
#include <arpa/inet.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/formreader.h"

namespace {

const char kAuth[] = "Authorization: Basic YWxpY2U6c2VjcmV0"; // alice:secret

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string("(missing)");
}

// The file holds exactly these bytes; else what it holds, shortened.
::testing::AssertionResult Holds(const std::string &path, const std::string &bytes)
{
    std::string now = ReadFile(path);
    if (now == bytes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << now.size() << " bytes, not "
                                         << bytes.size() << ", from: " << now.substr(0, 120);
}

// count lines: the pattern, a blank and the line's number.
std::string Lines(const std::string &pattern, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += pattern + " " + std::to_string(i) + "\n";
    return out;
}

// Waits, a few milliseconds at a time and for at most WebProcess's limit,
// until done says so; its last answer.
template <typename Done> bool WaitFor(Done done)
{
    auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int(WebProcess::kLimitMs));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The bytes that q9web's end of the connection fd holds unread: the
// receive queue of the socket at the other end, as the kernel lists it
// (/proc/net/tcp); -1 when it is not listed.
long UnreadAtPeer(int fd)
{
    sockaddr_in mine, peer;
    socklen_t n = sizeof mine, m = sizeof peer;
    if (getsockname(fd, (sockaddr *)&mine, &n) || getpeername(fd, (sockaddr *)&peer, &m))
        return -1;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the titles
    while (std::getline(table, line)) {
        char local[64], remote[64];
        unsigned st, tx, rx;
        if (sscanf(line.c_str(), " %*d: %63s %63s %x %x:%x", local, remote, &st, &tx, &rx) != 5)
            continue;
        const char *lp = strchr(local, ':'), *rp = strchr(remote, ':');
        if (!lp || !rp)
            continue;
        if (strtoul(lp + 1, nullptr, 16) == ntohs(peer.sin_port) &&
            strtoul(rp + 1, nullptr, 16) == ntohs(mine.sin_port))
            return (long)rx;
    }
    return -1;
}

// Every byte sent on fd has reached q9web's child and been taken by it:
// none waits in this end's queue, none in the other end's.
bool AllTaken(int fd)
{
    return WaitFor([fd] {
        int queued = -1;
        return ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0 && UnreadAtPeer(fd) == 0;
    });
}

enum Cut { Close, HalfClose, Reset };
const char *const kCutNames[] = {"close", "half-close", "reset"};

class WholeRequests : public WebHarness {
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/q9w-whole-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(chmod(root.c_str(), 0777), 0);
        for (const char *dir : {"/depot", "/depot/main"}) {
            ASSERT_EQ(mkdir((root + dir).c_str(), 0777), 0);
            ASSERT_EQ(chmod((root + dir).c_str(), 0777), 0);
        }
        // q9web may run as another user: the files are open to it.
        for (const auto &file :
             {std::make_pair(EditPath(), kEdited), std::make_pair(MergePath(), kYours),
              std::make_pair(root + "/depot/main/pend.txt", std::string("p\n"))}) {
            std::ofstream(file.first, std::ios::binary) << file.second;
            ASSERT_EQ(chmod(file.first.c_str(), 0666), 0);
        }
        // The editor replaces only a file of the user it runs as.
        if (geteuid() == 0)
            if (struct passwd *pw = getpwnam("nobody"))
                for (const char *path : {"", "/depot", "/depot/main", "/depot/main/edit.txt",
                                         "/depot/main/merge.txt", "/depot/main/pend.txt"})
                    ASSERT_EQ(lchown((root + path).c_str(), pw->pw_uid, pw->pw_gid), 0);
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-u", "alice", "-c", "alice-ws"}));
        // The first connection after the start gets the login page.
        Get("/?ac=83");
    }
    void TearDown() override
    {
        WebHarness::TearDown();
        nftw(
            root.c_str(),
            [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    std::string EditPath() const { return root + "/depot/main/edit.txt"; }
    std::string MergePath() const { return root + "/depot/main/merge.txt"; }

    // alice has edit.txt open for edit, merge.txt open with the merge of
    // #2 pending (yours in the workspace), and pend.txt in her pending
    // change 3 with a long description; her client has a view of many
    // lines.
    std::string Fixture() const
    {
        std::string f =
            "level 33\nsecurity none\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice password=secret email=a@example.com name=Alice update=1704103200 "
            "access=1704103200\n"
            "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
            "client alice-ws owner=alice host=\"\" root=" +
            root +
            " desc=\"w\\n\" update=1704103200 access=1704103200\n"
            "    view //depot/main/... //alice-ws/depot/main/...\n";
        for (int i = 0; i < 150; ++i)
            f += "    view //depot/area" + std::to_string(i) + "/... //alice-ws/depot/area" +
                 std::to_string(i) + "/...\n";
        f += "    have //depot/main/edit.txt 1\n"
             "    open //depot/main/edit.txt edit rev=1\n"
             "    have //depot/main/merge.txt 2\n"
             "    open //depot/main/merge.txt edit rev=2 from=//depot/main/merge.txt#2,#2\n"
             "    have //depot/main/pend.txt 1\n"
             "    open //depot/main/pend.txt edit rev=1 change=3\n"
             "change 1 submitted user=bob client=bob-ws time=1704106800 desc=\"one\\n\"\n"
             "    add //depot/main/edit.txt content=" +
             TestServerQuoted(kEdited) +
             "\n    add //depot/main/merge.txt content=" + TestServerQuoted(kBase) +
             "\n    add //depot/main/pend.txt content=\"p\\n\"\n"
             "change 2 submitted user=bob client=bob-ws time=1704110400 desc=\"two\\n\"\n"
             "    edit //depot/main/merge.txt content=" +
             TestServerQuoted(kTheirs) +
             "\nchange 3 pending user=alice client=alice-ws time=1704114000 desc=" +
             TestServerQuoted(kDescription) + "\n";
        return f;
    }

    // A page as a link of this server asks for it.
    std::string Page(const std::string &target)
    {
        HttpAnswer a = Get(target, {kAuth, "Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << target << "\n" << a.raw.substr(0, 2000);
        return a.body;
    }
    // A form of this server posted as its browser posts it.
    HttpAnswer Submit(const std::string &target, const std::string &body)
    {
        return Post(target, body, {kAuth, "Origin: " + Url("")});
    }
    // The first form of page after the text mark.
    static FormFields FormAfter(const std::string &page, const std::string &mark)
    {
        size_t at = page.find(mark);
        EXPECT_NE(at, std::string::npos) << mark << "\n" << page;
        return FormFields::Read(at == std::string::npos ? "" : page.substr(at));
    }

  public:
    struct Form {
        std::string target;
        std::string body;
        std::string done;    // what the page says when the whole post was taken
        std::string file;    // the workspace file the whole post writes, or empty
        std::string written; // its bytes then
        std::string stated;  // a text of the depot's state after the whole post
    };

    // The forms as their pages offer them, filled in and posted with their
    // buttons.
    Form EditForm()
    {
        const std::string page = "/@md=d@//depot/main/edit.txt?ac=175";
        FormFields edit = FormAfter(Page(page), "BEGIN EDIT LOCAL PANE");
        EXPECT_EQ(edit.Get("Key").size(), 32u);
        EXPECT_EQ(edit.Get("Edit"), kEdited);
        edit.Set("Edit", kEditedAgain);
        return {edit.Target(page), edit.Body("&savefile=Save"),
                "File saved at ",  EditPath(),
                kEditedAgain,      ""};
    }
    Form ResolveForm()
    {
        const std::string page = "/@md=d@//depot/main/merge.txt?ac=89";
        HttpAnswer threeWay = Submit(page, kInteractive);
        EXPECT_EQ(threeWay.status, 200) << threeWay.raw.substr(0, 2000);
        FormFields resolve = FormAfter(threeWay.body, "BEGIN NONLOCAL INTERACTIVE RESOLVE PANE");
        EXPECT_EQ(resolve.Get("Edit"), kMerged);
        resolve.Set("Edit", "an edited merge\n" + kMerged);
        return {resolve.Target(page),          resolve.Body("&merged=Accept+Merged"),
                "Edited Merged file accepted", MergePath(),
                "an edited merge\n" + kMerged, "resolved=edit"};
    }
    Form ClientForm()
    {
        const std::string page = "/@md=d@/alice-ws?ac=75";
        FormFields client = FormFields::Read(Page(page), "spec");
        EXPECT_TRUE(Has(client.Get("View"), "//depot/area149/...")) << client.Get("View");
        client.Set("Description", "Saved from the form.\n");
        return {client.Target(page),   client.Body("&save=Save"), "Client alice-ws saved.", "", "",
                "Saved from the form."};
    }
    Form PendingForm()
    {
        const std::string page = "/@md=d@//depot/main/?ac=12&arg=3";
        FormFields pending = FormFields::Read(Page(page), "spec");
        EXPECT_EQ(pending.Get("Change"), "3");
        pending.Set("Description", kDescription + "One more line.\n");
        return {pending.Target(page),
                pending.Body("&change=Update+Changelist"),
                "Change 3 updated.",
                "",
                "",
                "One more line."};
    }

  protected:
    std::string RawPost(const std::string &target, const std::string &body,
                        const std::string &extraHead = "") const
    {
        return "POST " + target + " HTTP/1.0\r\nHost: " + HostPort() + "\r\n" + kAuth +
               "\r\nOrigin: " + Url("") + "\r\n" + extraHead +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // The post's head and percent of its body go out, are taken by
    // q9web's child, and the connection ends as cut says. The answer of a
    // half-close; the child has ended.
    HttpAnswer CutPost(const Form &f, int percent, Cut cut)
    {
        std::string raw = RawPost(f.target, f.body);
        size_t keep = raw.size() - f.body.size() + f.body.size() * percent / 100;
        int fd = web.Connect();
        EXPECT_GE(fd, 0);
        if (fd < 0)
            return HttpAnswer();
        EXPECT_TRUE(WebProcess::SendAll(fd, raw.substr(0, keep)));
        EXPECT_TRUE(AllTaken(fd)) << "the child did not take what was sent";
        HttpAnswer answer;
        if (cut == Reset) {
            struct linger now = {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        } else if (cut == HalfClose) {
            shutdown(fd, SHUT_WR);
            answer = HttpAnswer::Parse(web.ReadAnswer(fd));
        }
        close(fd);
        EXPECT_TRUE(WaitFor([this] { return web.Children().empty(); })) << "the child did not end";
        return answer;
    }

    // A save whose Content-Length is that of the line feed that ends the
    // line given and of the head line after it, which holds a form body of
    // its own; as many bytes follow the head.
    std::string Smuggled(const std::string &target, const std::string &key,
                         const std::string &line) const
    {
        const std::string form = "&Key=" + key + "&Edit=SMUGGLED+TEXT&savefile=Save";
        return "POST " + target + " HTTP/1.0\r\nHost: " + HostPort() + "\r\n" + kAuth +
               "\r\nOrigin: " + Url("") +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size() + 1) + "\r\n" + line + "\r\n" + form + "\r\n\r\n" +
               std::string(form.size() + 1, 'x');
    }

    // Marks the transcript: a request whose commands name a folder of its
    // own, so that the connections of what was sent before and after it
    // can be told apart. The requests between two marks are named by row.
    void Mark(const std::string &row = "")
    {
        if (!row.empty())
            rows.push_back(row);
        Page("/@md=d@//depot/mark" + std::to_string(marks++) + "/?ac=83");
    }
    // After StopAll: no server connection came between two marks, so
    // nothing that was sent between them reached the server.
    void ExpectNothingBetweenMarks()
    {
        ASSERT_EQ((size_t)marks, rows.size() + 1);
        std::vector<std::set<int>> marked(marks);
        std::set<int> all;
        for (const TestServerRecord &r : server.Transcript()) {
            if (r.conn)
                all.insert(r.conn);
            for (const auto &v : r.vars)
                for (int m = 0; m < marks; ++m)
                    if (Has(v.second, "//depot/mark" + std::to_string(m) + "/"))
                        marked[m].insert(r.conn);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]);
            ASSERT_FALSE(marked[i].empty());
            ASSERT_FALSE(marked[i + 1].empty());
            for (int c : all)
                EXPECT_FALSE(c > *marked[i].rbegin() && c < *marked[i + 1].begin())
                    << "connection " << c << " came between the marks";
        }
    }

    static const std::string kEdited, kEditedAgain, kBase, kTheirs, kYours, kMerged, kDescription;
    static const std::string kInteractive;
    std::string root;
    int marks = 0;
    std::vector<std::string> rows;
};

const std::string WholeRequests::kEdited = Lines("a line of the file the editor saves", 700);
const std::string WholeRequests::kEditedAgain = Lines("a line of the file the editor saved", 700);
const std::string WholeRequests::kBase = Lines("a line both sides keep", 500);
const std::string WholeRequests::kTheirs = kBase + "their last line\n";
const std::string WholeRequests::kYours = "your first line\n" + kBase;
const std::string WholeRequests::kMerged = "your first line\n" + kBase + "their last line\n";
const std::string WholeRequests::kDescription = Lines("A line of the pending change's words", 300);
const std::string WholeRequests::kInteractive =
    "formActions=preview&formActions=resolve&formActions=redisplay&Option=interactive&"
    "OptionRes=-as&File=%2F%2Fdepot%2Fmain%2Fmerge.txt&actionFile=%2F%2Fdepot%2Fmain%2F"
    "merge.txt&headType=text&resolve=Resolve";

struct FormCase {
    const char *name;
    WholeRequests::Form (WholeRequests::*make)();
};

class CutPosts : public WholeRequests, public ::testing::WithParamInterface<FormCase> {};

// A post cut short at 30%, 50% or 99% of its body, by a close, a
// half-close or a reset, reaches no server command and writes no file;
// a browser still reading gets 400. Whole, the same post does what it says.
TEST_P(CutPosts, ChangeNothing)
{
    Form form = (this->*GetParam().make)();
    EXPECT_GT(form.body.size(), 8000u);
    Mark();
    for (Cut cut : {Close, HalfClose, Reset}) {
        for (int percent : {30, 50, 99}) {
            std::string row = std::string(kCutNames[cut]) + " at " + std::to_string(percent) + "%";
            SCOPED_TRACE(row);
            HttpAnswer a = CutPost(form, percent, cut);
            if (cut == HalfClose) {
                EXPECT_EQ(a.status, 400) << a.raw.substr(0, 2000);
                EXPECT_FALSE(Has(a.body, form.done)) << a.body.substr(0, 2000);
            }
            EXPECT_TRUE(Holds(EditPath(), kEdited));
            EXPECT_TRUE(Holds(MergePath(), kYours));
            Mark(row);
        }
    }
    HttpAnswer whole = Submit(form.target, form.body);
    EXPECT_EQ(whole.status, 200) << whole.raw.substr(0, 2000);
    EXPECT_TRUE(Has(whole.body, form.done)) << whole.body.substr(0, 4000);
    if (!form.file.empty())
        EXPECT_TRUE(Holds(form.file, form.written));
    StopAll();
    ExpectNothingBetweenMarks();
    if (!form.stated.empty())
        EXPECT_TRUE(Has(server.ModelState(), form.stated)) << form.stated;
}

const FormCase kForms[] = {
    {"EditorSave", &WholeRequests::EditForm},
    {"ThreeWayResolve", &WholeRequests::ResolveForm},
    {"ClientForm", &WholeRequests::ClientForm},
    {"PendingChangelistForm", &WholeRequests::PendingForm},
};

INSTANTIATE_TEST_SUITE_P(Forms, CutPosts, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase> &i) {
                             return std::string(i.param.name);
                         });

bool IsLoginForm(const HttpAnswer &a) { return Has(a.body, "<Title>Q9Web - Login</Title>"); }

// Head lines the reader cannot take refuse the request with 400 before
// anything of it runs: nothing reaches the server, and a form body
// written as a head line is never saved. A header with an empty value
// is a field, and the body after the head is the body.
TEST_F(WholeRequests, HeadLinesTheReaderCannotTakeRefuseTheRequest)
{
    const std::string editPage = "/@md=d@//depot/main/edit.txt?ac=175";
    FormFields edit = FormAfter(Page(editPage), "BEGIN EDIT LOCAL PANE");
    const std::string key = edit.Get("Key");
    ASSERT_EQ(key.size(), 32u);
    const std::string target = edit.Target(editPage);
    const std::string page = "GET /@md=d@//depot/main/?ac=83 HTTP/1.0\r\nHost: " + HostPort() +
                             "\r\n" + kAuth + "\r\nReferer: " + Url("/") + "\r\n";
    const std::string body = "Key=" + key + "&Edit=the+body%27s+text%0A&savefile=Save";
    struct Row {
        const char *name;
        std::string raw;
    } table[] = {
        {"no colon", page + "NoColonHere\r\n\r\n"},
        {"words and no colon", page + "No colon here\r\n\r\n"},
        {"a blank before the colon", page + "X-Name : v\r\n\r\n"},
        {"a leading colon", page + ":x\r\n\r\n"},
        {"a fold", page + "X-Name: a\r\n b\r\n\r\n"},
        {"a fold with a tab", page + "X-Name: a\r\n\tb\r\n\r\n"},
        {"a NUL in a value", page + std::string("X-Name: a\0b\r\n\r\n", 15)},
        {"CR NUL LF", page + std::string("X-Name: a\r\0\n\r\n", 15)},
        {"a bare CR inside a value", page + "User-Agent: AAAA\rFAKE: line\r\n\r\n"},
        {"a bare CR before a value's last byte", page + "X-Inj: a\rb\r\n\r\n"},
        {"a form body as a head line after an empty value", Smuggled(target, key, "X-Empty:")},
        {"a form body as a head line after a blank value", Smuggled(target, key, "X-Blank:  ")},
    };
    Mark();
    for (const Row &r : table) {
        SCOPED_TRACE(r.name);
        HttpAnswer a = Send(r.raw);
        EXPECT_EQ(a.status, 400) << a.raw.substr(0, 2000);
        EXPECT_TRUE(Holds(EditPath(), kEdited));
        Mark(r.name);
    }
    // The same save with the empty value and no such line: the body's text
    // is saved.
    HttpAnswer saved = Send(RawPost(target, body, "X-Empty:\r\n"));
    EXPECT_TRUE(Has(saved.body, "File saved at ")) << saved.raw.substr(0, 4000);
    EXPECT_TRUE(Holds(EditPath(), "the body's text\n"));
    StopAll();
    ExpectNothingBetweenMarks();
}

// A header with an empty or a blank value before the Cookie line: the
// login cookie still counts, and a login post with such a header logs in.
TEST_F(WholeRequests, EmptyValuesBeforeTheCookieKeepTheLogin)
{
    const std::string form = "Origin: " + Url("");
    const std::string type = "Content-Type: application/x-www-form-urlencoded";
    HttpAnswer login = Post("/?ac=202", "u=alice&p=secret&Submit=Log+In", {"X-Empty:", form, type});
    ASSERT_EQ(login.status, 303) << login.raw.substr(0, 2000);
    std::string cookie = login.LoginCookie();
    ASSERT_FALSE(cookie.empty()) << login.raw.substr(0, 2000);
    const std::string page = "/@md=d@//depot/main/?ac=83";
    const std::string referer = "Referer: " + Url("/");
    // Without the cookie, the login form.
    EXPECT_TRUE(IsLoginForm(Get(page, {referer})));
    for (const std::vector<std::string> &head :
         {std::vector<std::string>{"X-Empty:", "Cookie: " + cookie, referer},
          std::vector<std::string>{"X-Blank: \t ", "Cookie: " + cookie, referer},
          std::vector<std::string>{referer, "X-Empty:", "X-Blank:   ", "Cookie: " + cookie}}) {
        SCOPED_TRACE(head[0] + " " + head[1]);
        HttpAnswer a = Get(page, head);
        EXPECT_EQ(a.status, 200) << a.raw.substr(0, 2000);
        EXPECT_FALSE(IsLoginForm(a)) << a.body.substr(0, 2000);
        EXPECT_TRUE(Has(a.body, "//depot/main/")) << a.body.substr(0, 2000);
    }
}

// The head's limit, 64 KiB, counts every byte up to the last line feed.
TEST_F(WholeRequests, HeadLimitCountsEveryByte)
{
    const std::string start =
        "GET /plusBoxIcon?ac=20 HTTP/1.0\r\nHost: " + HostPort() + "\r\nX-Pad: ";
    for (size_t size : {65535u, 65536u, 65537u, 65538u}) {
        SCOPED_TRACE(size);
        std::string raw = start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
        ASSERT_EQ(raw.size(), size);
        HttpAnswer a = Send(raw);
        EXPECT_EQ(a.status, size <= 65536 ? 200 : 431) << a.raw.substr(0, 400);
    }
}

// A login post whose head ends at either side of the edges of the blocks
// in which the head is read logs in: its body is the body, whole.
TEST_F(WholeRequests, LoginPostsAroundTheReadersBlockEdgesLogIn)
{
    const std::string body = "u=alice&p=secret&Submit=Log+In";
    const std::string start = "POST /?ac=202 HTTP/1.0\r\nHost: " + HostPort() +
                              "\r\nOrigin: " + Url("") +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\nX-Pad: ";
    for (size_t edge : {1024u, 2048u, 3072u}) {
        for (size_t size = edge - 1; size <= edge + 4; ++size) {
            SCOPED_TRACE(size);
            std::string head = start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
            ASSERT_EQ(head.size(), size);
            HttpAnswer a = Send(head + body);
            EXPECT_EQ(a.status, 303) << a.raw.substr(0, 2000);
            EXPECT_FALSE(a.LoginCookie().empty()) << a.raw.substr(0, 2000);
        }
    }
}

} // namespace
