// Editing a workspace file in the browser and uploading one: the reading
// of the posted bodies (the multipart body by its part heads, the edit
// form's fields, the line ends of text and UTF-16 uploads), and through
// the real q9web against the model depot the whole cycle: the edit form
// shows the file, its save changes the file on disk and the page shows
// the new text; a stale form writes nothing; uploads of every kind land
// byte for byte; a browser on another host is refused files outside the
// root and files reached through a link; a post from another site writes
// nothing; hostile names and texts stay text; a file whose form could not
// be posted back whole gets no form, and a body over the limit gets a
// page that says what to do.
#include <gtest/gtest.h>

#include <ctype.h>
#include <dirent.h>
#include <ftw.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sys/charset/charsetapi.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"
#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/web/formreader.h"
#include "tests/web/operations/postsatonce.h"
#include "web/operations/q9weditlocalprocessorview.h"
#include "web/operations/q9wedittext.h"
#include "web/operations/q9wmultipart.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/web822.h"

namespace {

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

const char kBoundary[] = "----q9wBoundaryA1b2";

// A browser's multipart body: a text field, then the file part.
std::string Multipart(const std::string &fileName, const std::string &data,
                      const std::string &field = "upfile", const std::string &eol = "\r\n")
{
    std::string d = std::string("--") + kBoundary;
    return d + eol + "Content-Disposition: form-data; name=\"note\"" + eol + eol + "x" + eol + d +
           eol + "Content-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
           fileName + "\"" + eol + "Content-Type: application/octet-stream" + eol + eol + data +
           eol + d + eol + "Content-Disposition: form-data; name=\"submitfile\"" + eol + eol +
           "Upload" + eol + d + "--" + eol;
}

// --- the multipart body ------------------------------------------------------

TEST(Multipart, FindsTheFilePartByItsHeads)
{
    const std::string nulAndCrLf("a\0b\r\nc\r\n\r\n", 10);
    const std::string lookalike = "name=\"upfile\"; filename=\"\"\r\n\r\nx--" +
                                  std::string(kBoundary) + "--\r\nnot at a line start";
    struct Case {
        const char *name;
        std::string body;
        q9wMultipart::Outcome outcome;
        std::string data;
    } cases[] = {
        {"plain", Multipart("a.txt", "hello\r\n"), q9wMultipart::Found, "hello\r\n"},
        {"bare line feeds", Multipart("a.txt", "x\ny", "upfile", "\n"), q9wMultipart::Found,
         "x\ny"},
        {"NUL and CR LF kept", Multipart("b.bin", nulAndCrLf), q9wMultipart::Found, nulAndCrLf},
        {"data that looks like a head", Multipart("c.txt", lookalike), q9wMultipart::Found,
         lookalike},
        {"empty file", Multipart("e.txt", ""), q9wMultipart::Found, ""},
        {"no file chosen", Multipart("", ""), q9wMultipart::NoFileName, ""},
        {"another field only", Multipart("a.txt", "x", "other"), q9wMultipart::NoFilePart, ""},
        {"no line at all", "--" + std::string(kBoundary), q9wMultipart::NoHeader, ""},
        {"first line no delimiter", "hello\r\n" + Multipart("a.txt", "x"),
         q9wMultipart::NoHeader, ""},
        {"no closing delimiter",
         std::string("--") + kBoundary +
             "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\ndata",
         q9wMultipart::NoEnd, ""},
        {"head without its end",
         std::string("--") + kBoundary +
             "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"",
         q9wMultipart::NoDataStart, ""},
        {"a name without quotes",
         std::string("--") + kBoundary +
             "\r\ncontent-disposition: form-data; filename=\"a\"; name=upfile\r\n\r\nok\r\n--" +
             kBoundary + "--\r\n",
         q9wMultipart::Found, "ok"},
    };
    for (const Case &c : cases) {
        const char *data = nullptr;
        int length = -1;
        q9wMultipart::Outcome got =
            q9wMultipart::FindFile(c.body.data(), (int)c.body.size(), "upfile", data, length);
        EXPECT_EQ(got, c.outcome) << c.name;
        if (got == q9wMultipart::Found && c.outcome == q9wMultipart::Found) {
            EXPECT_EQ(std::string(data, (size_t)length), c.data) << c.name;
            EXPECT_TRUE(data >= c.body.data() && data + length <= c.body.data() + c.body.size())
                << c.name;
        }
    }
}

TEST(Multipart, ReadsParameters)
{
    struct Case {
        const char *header, *name;
        int found;
        const char *value;
    } cases[] = {
        {"form-data; name=\"upfile\"; filename=\"a b.txt\"", "filename", 1, "a b.txt"},
        {"form-data; name=\"upfile\"; filename=\"a b.txt\"", "name", 1, "upfile"},
        {"form-data; filename=\"x\"", "name", 0, ""},
        {"form-data; NAME = upfile ; x=1", "name", 1, "upfile"},
        {"form-data; filename=\"\"", "filename", 1, ""},
        {"form-data; filename=\"unterminated", "filename", 1, "unterminated"},
    };
    for (const Case &c : cases) {
        StrBuf value;
        EXPECT_EQ(q9wMultipart::Parameter(StrRef(c.header), c.name, value), c.found) << c.header;
        if (c.found) {
            EXPECT_STREQ(value.Text(), c.value) << c.header;
        }
    }
}

// --- the edit form's fields --------------------------------------------------

TEST(EditForm, ReadsTheKeyAndTheText)
{
    struct Case {
        const char *body;
        const char *refusal; // null: read
        const char *key, *text;
    } cases[] = {
        {"Key=ABC&Edit=a+b%2Bc&savefile=Save", nullptr, "ABC", "a b+c"},
        {"Key=K&Edit=one%0D%0Atwo%0Dthree%0A&savefile=Save", nullptr, "K", "one\ntwo\rthree\n"},
        {"Edit=first&Key=K2", nullptr, "K2", "first"},
        {"xKey=K&Edit=t&savefile=Save", "No security key", "", ""},
        {"Key=K&Edits=t&savefile=Save", "Unable to process file data.", "", ""},
        {"Key=K&Edit=&savefile=Save", nullptr, "K", ""},
        {"Edit=t&savefile=Save", "No security key", "", ""},
        // A text that no field follows may have been cut short.
        {"Key=K&Edit=t", "Unable to process file data.", "", ""},
        {"Key=K&Edit=", "Unable to process file data.", "", ""},
        {"Key=K&Edit=a%0D%0Ab&", "Unable to process file data.", "", ""},
        {"Key=K&Edit=a&savefile", "Unable to process file data.", "", ""},
        {"Key=K&Edit=a&=Save", "Unable to process file data.", "", ""},
        {"Key=K&Edit=a&savefile=", nullptr, "K", "a"},
        {"Key=K&Edit=a&Edit=b", nullptr, "K", "a"},
        {"Key=K&Edit=a%00b&savefile=Save", q9wEditText::kNulInText, "", ""},
        {"Key=K&Edit=a%2500b&savefile=Save", nullptr, "K", "a%00b"},
        {"Key=K&Edit=a&savefile=%00", nullptr, "K", "a"},
    };
    for (const Case &c : cases) {
        StrBuf key, text;
        const char *got = q9wEditLocalProcessorView::ReadEditForm(c.body, (int)strlen(c.body),
                                                                  key, text);
        if (c.refusal) {
            EXPECT_STREQ(got, c.refusal) << c.body;
            continue;
        }
        EXPECT_EQ(got, nullptr) << c.body;
        EXPECT_STREQ(key.Text(), c.key) << c.body;
        EXPECT_STREQ(text.Text(), c.text) << c.body;
    }
}

// --- line ends of uploads ----------------------------------------------------

TEST(UploadText, LineEndsFollowTheType)
{
    const std::string le("\xFF\xFEh\0\r\0\n\0i\0\r\0", 12);
    const std::string leDone("\xFF\xFEh\0\n\0i\0\r\0", 10);
    const std::string be("\xFE\xFF\0h\0\r\0\n", 8);
    const std::string beDone("\xFE\xFF\0h\0\n", 6);
    // A unit 0x0D41 followed by 0x000A: a CR byte with an LF byte two
    // further on, but no CR unit.
    const std::string unaligned("\xFF\xFE\x41\x0D\x0A\0", 6);
    const std::string bareLe("h\0\r\0\n\0", 6);
    const std::string bareBe("\0h\0\r\0\n", 6);
    const std::string binary("a\r\n\0b\r\n", 7);
    struct Case {
        const char *name;
        std::string data;
        const char *type;
        std::string written;
        int fileType;
    } cases[] = {
        {"text CR LF", "a\r\nb\rc\r\n", "text", "a\nb\rc\n", TypeBinary},
        {"text with modifiers", "a\r\n", "ktext+x", "a\n", TypeBinary},
        {"binary kept", binary, "binary", binary, TypeBinary},
        {"UTF-16 LE with a mark", le, "utf16", leDone, TypeBinary},
        {"UTF-16 BE with a mark", be, "utf16", beDone, TypeBinary},
        {"UTF-16 LE with a mark to a text file", le, "text", leDone, TypeBinary},
        {"aligned units only", unaligned, "utf16", unaligned, TypeBinary},
        {"UTF-8 text to a utf16 file", "h\xC3\xA9\r\n", "utf16", "h\xC3\xA9\n", TypeUtf16},
        {"UTF-16 LE without a mark", bareLe, "utf16", std::string("h\0\n\0", 4), TypeBinary},
        {"UTF-16 BE without a mark is read little-endian", bareBe, "utf16", bareBe, TypeBinary},
    };
    for (const Case &c : cases) {
        StrBuf out;
        int fileType = -1;
        q9wUploadLocalProcessorView::Prepare(c.data.data(), (int)c.data.size(), c.type, out,
                                             fileType);
        EXPECT_EQ(Hex(std::string(out.Text(), (size_t)out.Length())), Hex(c.written)) << c.name;
        EXPECT_EQ(fileType, c.fileType) << c.name;
    }
    EXPECT_EQ(q9wUploadLocalProcessorView::ByteOrderMark("\xFF\xFE", 2), 1);
    EXPECT_EQ(q9wUploadLocalProcessorView::ByteOrderMark("\xFE\xFF", 2), 2);
    EXPECT_EQ(q9wUploadLocalProcessorView::ByteOrderMark("\xFF", 1), 0);
}

// --- the write ---------------------------------------------------------------

class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/q9w-replace-XXXXXX";
        const char *made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
        path = dir + "/f.txt";
    }
    void TearDown() override
    {
        unlink((dir + "/link.txt").c_str());
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    // Replace on the file at name with the text class and converter cvt.
    const char *Write(const std::string &name, const std::string &data, CharSetCvt *cvt)
    {
        std::unique_ptr<FileSys> file(FileSys::Create(cvt ? TypeUnicode : TypeText));
        file->SetPath(StrRef(name.c_str()));
        return q9wLocalFile::Replace(file.get(), cvt, StrRef(data.data(), (int)data.size()),
                                     "refused");
    }
    std::string Read(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir, path;
};

TEST_F(ReplaceFile, AFailedWriteLeavesTheFileAsItWas)
{
    {
        std::ofstream out(path);
        out << "old\n";
    }
    chmod(path.c_str(), 0644);
    // Latin-1 on disk, UTF-8 in the program (the converter reads the disk).
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::ISO8859_1, CharSetApi::UTF_8));
    ASSERT_NE(cvt, nullptr);
    EXPECT_EQ(Write(path, "caf\xC3\xA9\n", cvt.get()), nullptr);
    EXPECT_EQ(Read(path), "caf\xE9\n");
    // A character Latin-1 has no place for: nothing of it reaches the file.
    EXPECT_STREQ(Write(path, "\xE6\x97\xA5\n", cvt.get()), "Unable to write file.");
    EXPECT_EQ(Read(path), "caf\xE9\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // No fresh file is left beside it.
    int entries = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            entries += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(ReplaceFile, LinksAndReadOnlyFilesAreNotReplaced)
{
    {
        std::ofstream out(path);
        out << "target\n";
    }
    ASSERT_EQ(symlink(path.c_str(), (dir + "/link.txt").c_str()), 0);
    EXPECT_STREQ(Write(dir + "/link.txt", "new\n", nullptr), "refused");
    EXPECT_EQ(Read(path), "target\n");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    chmod(path.c_str(), 0444);
    EXPECT_STREQ(Write(path, "new\n", nullptr), "refused");
    EXPECT_EQ(Read(path), "target\n");
    // A file not there yet (opened for add) is made.
    unlink(path.c_str());
    EXPECT_EQ(Write(path, "added\n", nullptr), nullptr);
    EXPECT_EQ(Read(path), "added\n");
}

// --- through the real q9web --------------------------------------------------

const char kAuth[] = "Authorization: Basic YWxpY2U6YWxpY2U="; // alice:alice

// A scratch folder for the workspaces, which q9web (as nobody when the
// tests run as root) may write into.
class Scratch {
  public:
    Scratch()
    {
        char pattern[] = "/tmp/q9w-edit-XXXXXX";
        if (const char *made = mkdtemp(pattern))
            top = made;
        chmod(top.c_str(), 0755);
    }
    ~Scratch()
    {
        if (!top.empty())
            nftw(top.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    // Everything below the top belongs to the user q9web runs as.
    void GiveAway()
    {
        if (geteuid() != 0)
            return;
        struct passwd *pw = getpwnam("nobody");
        if (!pw)
            return;
        owner = pw->pw_uid;
        group = pw->pw_gid;
        nftw(top.c_str(), Chown, 16, FTW_PHYS);
    }

    std::string top;

  private:
    static uid_t owner;
    static gid_t group;
    static int Remove(const char *path, const struct stat *, int, struct FTW *)
    {
        return remove(path);
    }
    static int Chown(const char *path, const struct stat *, int, struct FTW *)
    {
        return lchown(path, owner, group);
    }
};

uid_t Scratch::owner = 0;
gid_t Scratch::group = 0;

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return out.good();
}

// The value of the attribute name="..." after the texts of at, found one
// after the other in the page.
std::string Attribute(const std::string &page, const std::vector<std::string> &at,
                      const std::string &name)
{
    size_t p = 0;
    for (const std::string &text : at) {
        p = page.find(text, p);
        if (p == std::string::npos)
            return "";
    }
    p = page.find(name + "=\"", p);
    if (p == std::string::npos)
        return "";
    p += name.size() + 2;
    size_t end = page.find('"', p);
    std::string value = page.substr(p, end - p);
    // The attribute's own escapes.
    for (size_t amp; (amp = value.find("&amp;")) != std::string::npos;)
        value.replace(amp, 5, "&");
    return value;
}

// The text of the edit form's text area (as the page holds it).
std::string TextArea(const std::string &page)
{
    size_t p = page.find("<TextArea name=\"Edit\"");
    if (p == std::string::npos)
        return "";
    p = page.find(">\n", p);
    size_t end = page.find("</TextArea>", p);
    return p == std::string::npos || end == std::string::npos ? ""
                                                                 : page.substr(p + 2, end - p - 2);
}


class LocalFiles : public WebHarness {
  protected:
    // The model server on the fixture, its relative roots under the
    // scratch folder; q9web for alice with browser authentication (the
    // edit and the upload are refused without it).
    bool StartOn(const std::string &fixture, bool isFile,
                 const std::vector<std::string> &extra = {})
    {
        server.AddOption("--workspaces");
        server.AddOption(scratch.top);
        std::string why;
        bool up = isFile ? server.StartModelFile(fixture, &why) : server.StartModel(fixture, &why);
        if (!up) {
            ADD_FAILURE() << why;
            return false;
        }
        Prepare();
        scratch.GiveAway();
        std::vector<std::string> args = {"-u", "alice", "-c", "alice-ws"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!StartWeb(args))
            return false;
        // The first connection after the start gets the login page.
        return Get("/?ac=83").status == 200;
    }
    // Changes to the workspace before q9web starts.
    virtual void Prepare() {}

    HttpAnswer Page(const std::string &target)
    {
        return Get(target, {kAuth, "Referer: " + Url("/")});
    }
    HttpAnswer Save(const std::string &target, const std::string &body,
                    const std::string &peer = "")
    {
        std::vector<std::string> head = {kAuth, "Origin: " + Url("")};
        return peer.empty() ? Post(target, body, head) : PostFrom(peer, target, body, head);
    }
    HttpAnswer Upload(const std::string &target, const std::string &body,
                      const std::string &peer = "", const std::string &origin = "")
    {
        std::string raw = UploadRequest(target, body, origin);
        return peer.empty() ? Send(raw) : SendFrom(peer, raw);
    }
    // The bytes of a save and of an upload as a browser of this site
    // sends them.
    std::string SaveRequest(const std::string &target, const std::string &body)
    {
        return RawPost(target, {"Host: " + HostPort(), kAuth, "Origin: " + Url("")}, body);
    }
    std::string UploadRequest(const std::string &target, const std::string &body,
                              const std::string &origin = "")
    {
        return RawPost(target,
                       {"Host: " + HostPort(), kAuth,
                        "Origin: " + (origin.empty() ? Url("") : origin)},
                       body, std::string("multipart/form-data; boundary=") + kBoundary);
    }

    Scratch scratch;
};

// --- edit and save on the demo depot -----------------------------------------

class EditDemo : public LocalFiles {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartOn(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/demo/demo.txt",
                            true));
        readme = scratch.top + "/alice/main/README.txt";
        ASSERT_TRUE(Has(ReadFile(readme), "Demo project")) << readme;
    }
    // The edit form's Key and the address it posts to.
    void Form(const HttpAnswer &page, std::string &key, std::string &action)
    {
        key = Attribute(page.body, {"name=\"Key\""}, "value");
        action = Attribute(page.body, {"BEGIN EDIT LOCAL PANE", "<Form"}, "action");
        ASSERT_EQ(key.size(), 32u) << page.body;
        ASSERT_TRUE(Has(action, "ac=176")) << page.body;
    }
    std::string readme;
    const std::string editPage = "/@md=d@//depot/main/README.txt?ac=175";
};

TEST_F(EditDemo, SavedTextReachesTheDiskAndThePage)
{
    HttpAnswer form = Page(editPage);
    ASSERT_EQ(form.status, 200) << form.raw;
    ASSERT_TRUE(Has(form.body, "BEGIN EDIT LOCAL PANE")) << form.body;
    std::string key = Attribute(form.body, {"name=\"Key\""}, "value");
    ASSERT_EQ(key.size(), 32u) << form.body;
    // The key is the digest of the file as its class reads it.
    std::unique_ptr<FileSys> file(FileSys::Create(TypeText));
    file->SetPath(StrRef(readme.c_str()));
    Error e;
    StrBuf digest;
    file->Digest(&digest, &e);
    EXPECT_EQ(key, digest.Text());
    EXPECT_TRUE(Has(TextArea(form.body), "A tiny program that says hello.")) << form.body;
    std::string action = Attribute(form.body, {"BEGIN EDIT LOCAL PANE", "<Form"}, "action");
    ASSERT_TRUE(Has(action, "ac=176")) << form.body;

    std::string text = "New <b>text</b> & more\r\nsecond+line\r\nlone\rcr\r\n";
    HttpAnswer saved =
        Save(action, "Key=" + key + "&Edit=" + FormEncode(text) + "&savefile=Save");
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_TRUE(Has(saved.body, "File saved at ")) << saved.body;
    EXPECT_TRUE(Has(saved.body, " - Click to submit changelist ")) << saved.body;
    EXPECT_TRUE(Has(saved.body, ">Default</a>")) << saved.body;
    EXPECT_EQ(ReadFile(readme), "New <b>text</b> & more\nsecond+line\nlone\rcr\n");
    // The page after the save shows the saved text, escaped, with its
    // new key; the file stays writable.
    EXPECT_TRUE(Has(TextArea(saved.body), "New &lt;b&gt;text&lt;&#x2F;b&gt; &amp; more\n"))
        << TextArea(saved.body);
    std::string newKey = Attribute(saved.body, {"name=\"Key\""}, "value");
    EXPECT_EQ(newKey.size(), 32u);
    EXPECT_NE(newKey, key);
    struct stat st;
    ASSERT_EQ(stat(readme.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    HttpAnswer again = Page(editPage);
    EXPECT_TRUE(Has(TextArea(again.body), "second+line")) << again.body;

    // The first form again: its key is stale now, and nothing is written.
    HttpAnswer stale = Save(action, "Key=" + key + "&Edit=overwritten&savefile=Save");
    EXPECT_TRUE(Has(stale.body, "Unable to save the file: Bad security key")) << stale.body;
    EXPECT_TRUE(Has(stale.body, "Use your browser's Back button")) << stale.body;
    EXPECT_EQ(ReadFile(readme), "New <b>text</b> & more\nsecond+line\nlone\rcr\n");
    // The current key saves.
    HttpAnswer next = Save(action, "Key=" + newKey + "&Edit=final%0A&savefile=Save");
    EXPECT_TRUE(Has(next.body, "File saved at ")) << next.body;
    EXPECT_EQ(ReadFile(readme), "final\n");
}

// A file larger than the page's limit comes whole in the form, with its
// Save button, and an unchanged save gives it back as it was: at the usual
// limit (1 MB) and at a limit of 1 KB, which the page's frame alone passes.
TEST_F(EditDemo, AFileLargerThanThePageLimitComesWholeAndSavesWhole)
{
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += "line " + std::to_string(i) + " <of> a long & file\n";
    ASSERT_GT(text.size(), 1100000u);
    for (const char *state : {"md=d", "md=d&pc=1"}) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(WriteFile(readme, text));
        HttpAnswer form = Page(std::string("/@") + state + "@//depot/main/README.txt?ac=175");
        ASSERT_EQ(form.status, 200) << form.raw.substr(0, 300);
        size_t end = form.body.find("</TextArea>");
        ASSERT_NE(end, std::string::npos) << "the text area is cut";
        EXPECT_TRUE(Has(TextArea(form.body), "line 39999 &lt;of&gt; a long &amp; file\n"));
        EXPECT_NE(form.body.find("name=\"savefile\"", end), std::string::npos);
        EXPECT_TRUE(Has(form.body.substr(form.body.size() - 100), "</Html>"));
        std::string key, action;
        Form(form, key, action);
        HttpAnswer saved =
            Save(action, "Key=" + key + "&Edit=" + FormEncode(text) + "&savefile=Save");
        EXPECT_TRUE(Has(saved.body, "File saved at ")) << saved.body.substr(0, 3000);
        EXPECT_EQ(ReadFile(readme), text);
    }
}

// The edit form is offered only when it could be posted back whole: a
// server that takes bodies of 300000 bytes.
class EditLimit : public EditDemo {
  protected:
    void SetUp() override
    {
        web.SetEnv("Q9WEBMAXBODY", std::to_string(kLimit));
        EditDemo::SetUp();
    }
    static const int kLimit = 300000;
};

// The text with every line end as a browser posts it (CR LF).
std::string CrLf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A text whose edit form, as the rule counts it, is `bytes` long.
std::string FormOfBytes(int64_t bytes)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line <" + std::to_string(i) + "> & more\n";
    Web822FormSize form;
    form.Add(StrRef("Key"), StrRef(std::string(32, 'K').c_str()));
    form.Add(StrRef("Edit"), StrRef(text.c_str()));
    form.Add(StrRef("savefile"), StrRef("Save"));
    return text + std::string((size_t)(bytes - form.Bytes()), 'a');
}

// Files at, past and far past the limit, and a small file that escaping
// takes past it: the form comes only where it can come back, and then it
// saves; otherwise the page names the file's size and the limit, and
// stays small (nothing of the file is in it).
TEST_F(EditLimit, AFormThatCouldNotComeBackIsNotOffered)
{
    std::string lts;
    for (int i = 0; i < 10000; ++i)
        lts += "<<<<<<<<<<\n";
    struct Case {
        const char *name;
        std::string text;
        bool offered;
    } cases[] = {
        {"at the limit", FormOfBytes(kLimit), true},
        {"one byte past it", FormOfBytes(kLimit + 1), false},
        {"far past it", std::string(4 << 20, 'x'), false},
        {"escaping takes it past", lts, false},
    };
    ASSERT_LT(lts.size(), (size_t)kLimit / 2) << "the file alone would not fit";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(readme, c.text));
        HttpAnswer page = Page(editPage);
        ASSERT_EQ(page.status, 200) << page.raw.substr(0, 300);
        EXPECT_LE(page.raw.size(), (size_t)(1048576 + q9wRequest::kPageSlack));
        if (!c.offered) {
            EXPECT_FALSE(Has(page.body, "<TextArea")) << page.body.substr(0, 3000);
            EXPECT_FALSE(Has(page.body, "savefile"));
            EXPECT_TRUE(Has(page.body, "This file (" + std::to_string(c.text.size()) +
                                           " bytes) is too large to edit in the browser"))
                << page.body;
            EXPECT_TRUE(Has(page.body, "more than " + std::to_string(kLimit) + " bytes"));
            EXPECT_LT(page.body.size(), (size_t)kLimit) << "the file is in the page";
            continue;
        }
        std::string key, action;
        Form(page, key, action);
        // Posted as a browser posts it, the form is as long as the rule says.
        std::string body = "Key=" + key + "&Edit=" + FormEncode(CrLf(c.text)) + "&savefile=Save";
        EXPECT_EQ(body.size(), (size_t)kLimit);
        HttpAnswer saved = Save(action, body);
        EXPECT_TRUE(Has(saved.body, "File saved at ")) << saved.raw.substr(0, 3000);
        EXPECT_EQ(ReadFile(readme), c.text);
    }
}

// A body past the limit (a form that grew while it was edited) is
// answered with a page of the site that says what to do, whole (its
// length told), and nothing is written.
TEST_F(EditLimit, ABodyPastTheLimitGetsAPageThatSaysWhatToDo)
{
    std::string key, action;
    Form(Page(editPage), key, action);
    if (HasFatalFailure())
        return;
    std::string before = ReadFile(readme);
    std::string body = "Key=" + key + "&Edit=" + std::string(kLimit, 'a') + "&savefile=Save";
    HttpAnswer a = Save(action, body);
    EXPECT_EQ(a.status, 413) << a.raw.substr(0, 500);
    EXPECT_TRUE(Has(a.raw, "Content-Length: " + std::to_string(a.body.size()) + "\r\n"))
        << a.raw.substr(0, 500);
    // The site's page, with its head and style.
    EXPECT_TRUE(Has(a.body, "<Title>Q9Web - Error")) << a.body.substr(0, 2000);
    EXPECT_TRUE(Has(a.body, "what your browser sent is " + std::to_string(body.size()) +
                                " bytes, more than the " + std::to_string(kLimit) + " bytes"))
        << a.body;
    EXPECT_TRUE(Has(a.body, "Back button to return to the form")) << a.body;
    EXPECT_EQ(ReadFile(readme), before);
}

// A text area cannot carry a NUL: a posted text holding one (as a script
// may post it) is refused with the advice to go back, and the file keeps
// its bytes, with no escape written in place of the NUL.
TEST_F(EditDemo, ATextWithANulIsRefusedAndWritesNothing)
{
    std::string key, action;
    Form(Page(editPage), key, action);
    if (HasFatalFailure())
        return;
    std::string before = ReadFile(readme);
    HttpAnswer saved =
        Save(action, "Key=" + key + "&Edit=" + FormEncode(std::string("one\r\n\0two\r\n", 11)) +
                         "&savefile=Save");
    EXPECT_TRUE(Has(saved.body, "Unable to save the file: The edited text holds a NUL byte"))
        << saved.body;
    EXPECT_TRUE(Has(saved.body, "Use your browser's Back button")) << saved.body;
    EXPECT_EQ(ReadFile(readme), before);
    // The same text without it saves.
    HttpAnswer clean =
        Save(action, "Key=" + key + "&Edit=" + FormEncode("one\r\ntwo\r\n") + "&savefile=Save");
    EXPECT_TRUE(Has(clean.body, "File saved at ")) << clean.body;
    EXPECT_EQ(ReadFile(readme), "one\ntwo\n");
}

TEST_F(EditDemo, ChangedOnDiskMeanwhileWritesNothing)
{
    std::string key, action;
    Form(Page(editPage), key, action);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WriteFile(readme, "changed by an editor\n"));
    HttpAnswer saved = Save(action, "Key=" + key + "&Edit=mine&savefile=Save");
    EXPECT_TRUE(Has(saved.body, "Unable to save the file: Bad security key")) << saved.body;
    EXPECT_EQ(ReadFile(readme), "changed by an editor\n");
    // The advice names the file menu's item that leads back to the form,
    // as that menu names it.
    std::string file =
        Page("/@md=d&cd=//depot/main/&cdf=//depot/main/README.txt@//depot/main/README.txt?ac=22")
            .body;
    size_t item = file.find("javascript:runcmd(175)");
    ASSERT_NE(item, std::string::npos) << file;
    size_t from = file.find("<nobr>", item) + 6;
    std::string name = file.substr(from, file.find("</nobr>", from) - from);
    EXPECT_EQ(name, "Edit Workspace File in Q9Web");
    EXPECT_TRUE(Has(saved.body, "<br>choose " + name + " again,")) << saved.body;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(d))
            names.push_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A text of about `bytes` bytes, of numbered lines.
std::string Lines(size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "line " + std::to_string(i) + " of the file\n";
    return text;
}

// Two browsers post one form at once: exactly one save is written and
// says so, and the other finds its Key stale and writes nothing. At 2 MB
// the two saves' reads and writes overlap nearly always; the small files
// are there too.
TEST_F(EditDemo, TwoSavesOfOneFormWriteExactlyOne)
{
    const std::string folder = scratch.top + "/alice/main";
    const std::vector<std::string> names = Names(folder);
    const struct {
        const char *name;
        size_t bytes;
    } files[] = {{"256 bytes", 256},          {"64 KB", 64 << 10}, {"2 MB", 2 << 20},
                 {"2 MB, again", 2 << 20}, {"2 MB, a third time", 2 << 20}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string before = Lines(f.bytes);
        ASSERT_TRUE(WriteFile(readme, before));
        std::string key, action;
        Form(Page(editPage), key, action);
        if (HasFatalFailure())
            return;
        const std::string texts[] = {"from the first browser\n" + before,
                                     "from the second browser\n" + before};
        std::vector<std::string> posts;
        for (const std::string &text : texts)
            posts.push_back(
                SaveRequest(action, "Key=" + key + "&Edit=" + FormEncode(text) + "&savefile=Save"));
        std::vector<HttpAnswer> answers = PostsAtOnce(web, posts);
        ASSERT_EQ(answers.size(), 2u);
        std::vector<int> saved;
        for (int i = 0; i < 2; ++i)
            if (Has(answers[i].body, "File saved at "))
                saved.push_back(i);
        ASSERT_EQ(saved.size(), 1u) << "both or neither said the file was saved";
        const std::string &refused = answers[1 - saved[0]].body;
        EXPECT_TRUE(Has(refused, "Unable to save the file: Bad security key"))
            << refused.substr(0, 3000);
        std::string now = ReadFile(readme);
        EXPECT_TRUE(now == texts[saved[0]]) << "the file holds " << now.substr(0, 40);
        // Nothing is left beside the file.
        EXPECT_EQ(Names(folder), names);
    }
}

// An upload and a save of the file at once: the upload goes first and the
// save's Key is then stale, or the save goes first and the upload replaces
// it; either way the file holds what was uploaded.
TEST_F(EditDemo, AnUploadAtTheTimeOfASaveIsNeverLost)
{
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        const std::string before = Lines(2 << 20);
        ASSERT_TRUE(WriteFile(readme, before));
        std::string key, action;
        Form(Page(editPage), key, action);
        if (HasFatalFailure())
            return;
        const std::string typed = "typed\n" + before, uploaded = "uploaded\n" + before;
        std::vector<HttpAnswer> answers = PostsAtOnce(
            web, {SaveRequest(action, "Key=" + key + "&Edit=" + FormEncode(typed) +
                                          "&savefile=Save"),
                  UploadRequest("/@md=d@//depot/main/README.txt?ac=178",
                                Multipart("README.txt", uploaded))});
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_TRUE(Has(answers[1].body, "File saved at ")) << answers[1].body.substr(0, 3000);
        EXPECT_TRUE(Has(answers[0].body, "File saved at ") ||
                    Has(answers[0].body, "Unable to save the file: Bad security key"))
            << answers[0].body.substr(0, 3000);
        std::string now = ReadFile(readme);
        EXPECT_TRUE(now == uploaded) << "the file holds " << now.substr(0, 40);
    }
}

TEST_F(EditDemo, CrossSitePostWritesNothing)
{
    std::string key, action;
    Form(Page(editPage), key, action);
    if (HasFatalFailure())
        return;
    std::string before = ReadFile(readme);
    HttpAnswer a = Post(action, "Key=" + key + "&Edit=evil&savefile=Save",
                        {kAuth, "Origin: http://evil.example"});
    EXPECT_EQ(a.status, 403) << a.raw;
    HttpAnswer up = Upload("/@md=d@//depot/main/README.txt?ac=178", Multipart("r.txt", "evil"),
                           "", "http://evil.example");
    EXPECT_EQ(up.status, 403) << up.raw;
    // Both answers came after the requests were handled: nothing wrote.
    EXPECT_EQ(ReadFile(readme), before);
}

TEST_F(EditDemo, FilesNotOpenGetNoForm)
{
    // main.c is not open: the file page sends the user to open it first,
    // and a post for it is refused.
    HttpAnswer a = Page("/@md=d@//depot/main/src/main.c?ac=175");
    EXPECT_TRUE(Has(a.body, "open the file for edit</a> before you can edit")) << a.body;
    EXPECT_FALSE(Has(a.body, "<TextArea")) << a.body;
    std::string mainC = scratch.top + "/alice/main/src/main.c";
    std::string before = ReadFile(mainC);
    HttpAnswer s = Save("/@md=d@//depot/main/src/main.c?ac=176", "Key=X&Edit=y&savefile=Save");
    EXPECT_TRUE(Has(s.body, "Unable to save the file: File is no longer open for Edit or Add."))
        << s.body;
    HttpAnswer u = Upload("/@md=d@//depot/main/src/main.c?ac=178", Multipart("m.c", "y"));
    EXPECT_TRUE(Has(u.body, "Unable to upload the file: File is no longer open for Edit or Add."))
        << u.body;
    EXPECT_EQ(ReadFile(mainC), before);
}

TEST_F(EditDemo, UploadFormAndConfirmation)
{
    HttpAnswer form = Page("/@md=d@//depot/main/README.txt?ac=177");
    ASSERT_TRUE(Has(form.body, "BEGIN UPLOAD LOCAL PANE")) << form.body;
    EXPECT_TRUE(Has(form.body, "ENCTYPE=\"multipart/form-data\"")) << form.body;
    EXPECT_TRUE(Has(form.body, "<INPUT TYPE=FILE SIZE=\"50\" NAME=\"upfile\">")) << form.body;
    std::string action = Attribute(form.body, {"BEGIN UPLOAD LOCAL PANE", "<FORM"}, "ACTION");
    ASSERT_TRUE(Has(action, "ac=178")) << form.body;
    HttpAnswer done = Upload(action, Multipart("readme.txt", "uploaded\r\n"));
    ASSERT_EQ(done.status, 200) << done.raw;
    EXPECT_TRUE(Has(done.body, "File saved at ")) << done.body;
    EXPECT_TRUE(Has(done.body, "You still need to submit this file's changelist (")) << done.body;
    EXPECT_FALSE(Has(done.body, "NAME=\"upfile\"")) << done.body;
    EXPECT_EQ(ReadFile(readme), "uploaded\n");
}

// --- uploads of every kind ---------------------------------------------------

std::string UploadFixture(const std::string &names)
{
    return "level 33\n"
           "security password\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice password=alice update=1704103200 "
           "access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=ws desc=\"w\\n\" update=1704103200 "
           "access=1704103200\n"
           "    view //depot/... //alice-ws/...\n"
           "    have //depot/t.txt 1\n"
           "    have //depot/b.bin 1\n"
           "    have //depot/u.txt 1\n"
           "    have //depot/link.txt 1\n"
           "    have //depot/sub/s.txt 1\n"
           "    have //depot/in/s.txt 1\n"
           "    have //depot/out/o.txt 1\n" +
           names +
           "    open //depot/t.txt edit\n"
           "    open //depot/b.bin edit\n"
           "    open //depot/u.txt edit\n"
           "    open //depot/link.txt edit\n"
           "    open //depot/sub/s.txt edit\n"
           "    open //depot/in/s.txt edit\n"
           "    open //depot/out/o.txt edit\n"
           "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
           "    add //depot/t.txt content=\"t\\n\"\n"
           "    add //depot/b.bin type=binary content=hex:00ff\n"
           "    add //depot/u.txt type=utf16 content=\"u\\n\"\n"
           "    add //depot/link.txt content=\"l\\n\"\n"
           "    add //depot/sub/s.txt content=\"s\\n\"\n"
           "    add //depot/in/s.txt content=\"i\\n\"\n"
           "    add //depot/out/o.txt content=\"o\\n\"\n";
}

class Uploads : public LocalFiles {
  protected:
    void SetUp() override { ASSERT_TRUE(StartOn(UploadFixture(""), false, {"-s", "G"})); }
    // A link in place of the workspace file, one folder linked to another
    // below the root, and one linked out of the root.
    void Prepare() override
    {
        std::string ws = scratch.top + "/ws";
        mkdir((scratch.top + "/elsewhere").c_str(), 0755);
        WriteFile(scratch.top + "/elsewhere/o.txt", "outside\n");
        unlink((ws + "/link.txt").c_str());
        symlink((ws + "/t.txt").c_str(), (ws + "/link.txt").c_str());
        unlink((ws + "/in/s.txt").c_str());
        rmdir((ws + "/in").c_str());
        symlink((ws + "/sub").c_str(), (ws + "/in").c_str());
        unlink((ws + "/out/o.txt").c_str());
        rmdir((ws + "/out").c_str());
        symlink((scratch.top + "/elsewhere").c_str(), (ws + "/out").c_str());
    }
    std::string Path(const std::string &name) { return scratch.top + "/ws/" + name; }
    static std::string Target(const std::string &name)
    {
        return "/@md=d@//depot/" + name + "?ac=178";
    }
};

TEST_F(Uploads, EveryKindLandsAsItShould)
{
    const std::string binary("\x89PNG\r\n\x1a\n\0\0\r\n", 12);
    const std::string leMark("\xFF\xFEh\0\r\0\n\0", 8);
    const std::string beMark("\xFE\xFF\0h\0\r\0\n", 8);
    const std::string bareLe("h\0i\0\r\0\n\0", 8);
    const std::string bareBe("\0h\0i\0\r\0\n", 8);
    const std::string holdsEmptyName = "Content-Disposition: form-data; name=\"upfile\"; "
                                       "filename=\"\"\r\nline two\r\n";
    struct Case {
        const char *name;
        const char *file;
        std::string body;
        const char *refusal; // null: written
        std::string written;
    } cases[] = {
        {"no file name", "t.txt", Multipart("", ""),
         "No file name provided, nothing to upload.", ""},
        {"empty file", "t.txt", Multipart("e.txt", ""), "Zero length file.", ""},
        {"binary with NUL and CR LF", "b.bin", Multipart("b.bin", binary), nullptr, binary},
        {"text CR LF", "t.txt", Multipart("t.txt", "one\r\ntwo\r\n"), nullptr, "one\ntwo\n"},
        {"UTF-16 LE with a mark", "u.txt", Multipart("u.txt", leMark), nullptr,
         std::string("\xFF\xFEh\0\n\0", 6)},
        {"UTF-16 BE with a mark", "u.txt", Multipart("u.txt", beMark), nullptr,
         std::string("\xFE\xFF\0h\0\n", 6)},
        {"UTF-8 text without a mark", "u.txt", Multipart("u.txt", "hi\r\n"), nullptr,
         std::string("\xFF\xFEh\0i\0\n\0", 8)},
        {"UTF-16 LE without a mark", "u.txt", Multipart("u.txt", bareLe), nullptr,
         std::string("h\0i\0\n\0", 6)},
        {"UTF-16 BE without a mark", "u.txt", Multipart("u.txt", bareBe), nullptr, bareBe},
        {"a missing boundary", "t.txt",
         std::string("--") + kBoundary +
             "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"t\"\r\n\r\nx",
         "Unable to find end of text file to upload - should the file type be binary?", ""},
        {"a missing boundary, binary", "b.bin",
         std::string("--") + kBoundary +
             "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"b\"\r\n\r\nx",
         "Unable to find end of binary upload file.", ""},
        {"no multipart header", "t.txt", "just text", "No multipart header.", ""},
        {"a file holding filename=\"\"", "t.txt", Multipart("t.txt", holdsEmptyName), nullptr,
         "Content-Disposition: form-data; name=\"upfile\"; filename=\"\"\nline two\n"},
    };
    for (const Case &c : cases) {
        std::string before = ReadFile(Path(c.file));
        HttpAnswer a = Upload(Target(c.file), c.body);
        ASSERT_EQ(a.status, 200) << c.name << a.raw;
        if (c.refusal) {
            EXPECT_TRUE(Has(a.body, std::string("Unable to upload the file: ") + c.refusal))
                << c.name << a.body;
            EXPECT_EQ(Hex(ReadFile(Path(c.file))), Hex(before)) << c.name;
        } else {
            EXPECT_TRUE(Has(a.body, "File saved at ")) << c.name << a.body;
            EXPECT_EQ(Hex(ReadFile(Path(c.file))), Hex(c.written)) << c.name;
        }
    }
}

TEST_F(Uploads, RemoteBrowsersKeepToTheRootAndPassNoLink)
{
    const std::string peer = "127.0.0.2";
    std::string target = ReadFile(Path("t.txt"));
    struct Case {
        const char *file;
        std::string peer;
        const char *refusal; // null: written
    } cases[] = {
        {"link.txt", peer, "A Symlink may not be uploaded by a remote browser."},
        {"in/s.txt", peer, "A Symlink may not be uploaded by a remote browser."},
        {"out/o.txt", peer, "The file is not under the client root."},
        // A browser on this host may pass a link that stays under the
        // root, but never writes through a link in the file's place, nor
        // out of the root.
        {"out/o.txt", "", "The file is not under the client root."},
        {"link.txt", "", "Unable to open file for write."},
        {"in/s.txt", "", nullptr},
        {"sub/s.txt", peer, nullptr},
    };
    for (const Case &c : cases) {
        HttpAnswer a = Upload(Target(c.file), Multipart("x.txt", "new\r\n"), c.peer);
        std::string what = std::string(c.file) + (c.peer.empty() ? " (local)" : " (remote)");
        if (c.refusal) {
            EXPECT_TRUE(Has(a.body, std::string("Unable to upload the file: ") + c.refusal))
                << what << a.body;
        } else {
            EXPECT_TRUE(Has(a.body, "File saved at ")) << what << a.body;
            EXPECT_EQ(ReadFile(Path(c.file)), "new\n") << what;
        }
    }
    // Nothing was written through a link or out of the root.
    EXPECT_EQ(ReadFile(Path("t.txt")), target);
    EXPECT_EQ(ReadFile(scratch.top + "/elsewhere/o.txt"), "outside\n");
    struct stat st;
    ASSERT_EQ(lstat(Path("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // The save of an edit is held to the same rules.
    HttpAnswer e = Save("/@md=d@//depot/link.txt?ac=176", "Key=X&Edit=y&savefile=Save", peer);
    EXPECT_TRUE(Has(e.body, "Unable to save the file: A Symlink may not be edited by a remote "
                            "browser."))
        << e.body;
    e = Save("/@md=d@//depot/out/o.txt?ac=176", "Key=X&Edit=y&savefile=Save", peer);
    EXPECT_TRUE(Has(e.body, "The file is not under the client root.")) << e.body;
    EXPECT_EQ(ReadFile(scratch.top + "/elsewhere/o.txt"), "outside\n");
    // The edit form for a link shows no text to a remote browser.
    HttpAnswer form =
        GetFrom(peer, "/@md=d@//depot/link.txt?ac=175", {kAuth, "Referer: " + Url("/")});
    EXPECT_TRUE(Has(form.body, "A Symlink may not be edited by a remote browser.")) << form.body;
    EXPECT_FALSE(Has(form.body, "<TextArea")) << form.body;
    // A remote browser that asks for the local editor gets the edit form,
    // with the note why.
    HttpAnswer editor =
        GetFrom(peer, "/@md=d@//depot/sub/s.txt?ac=70", {kAuth, "Referer: " + Url("/")});
    EXPECT_TRUE(Has(editor.body, "running \"Edit workspace file in browser\" instead.<br>"))
        << editor.body;
    EXPECT_TRUE(Has(editor.body, "<TextArea")) << editor.body;
}

// Without -s G a client without a Host serves only a browser on this
// host: the request road refuses it to the others before any page runs.
class UploadsHostRule : public Uploads {
  protected:
    void SetUp() override { ASSERT_TRUE(StartOn(UploadFixture(""), false)); }
};

TEST_F(UploadsHostRule, HostlessClientServesOnlyThisHost)
{
    const char kRefused[] = "Clients whose host field is not specified can not be used.";
    std::string before = ReadFile(Path("t.txt"));
    HttpAnswer remote = Upload(Target("t.txt"), Multipart("t.txt", "remote\n"), "127.0.0.2");
    EXPECT_TRUE(Has(remote.body, kRefused)) << remote.body;
    EXPECT_FALSE(Has(remote.body, "File saved at ")) << remote.body;
    EXPECT_EQ(ReadFile(Path("t.txt")), before);
    HttpAnswer form =
        GetFrom("127.0.0.2", "/@md=d@//depot/t.txt?ac=175", {kAuth, "Referer: " + Url("/")});
    EXPECT_TRUE(Has(form.body, kRefused)) << form.body;
    EXPECT_FALSE(Has(form.body, "<TextArea")) << form.body;
    HttpAnswer local = Upload(Target("t.txt"), Multipart("t.txt", "local\n"));
    EXPECT_TRUE(Has(local.body, "File saved at ")) << local.body;
    EXPECT_EQ(ReadFile(Path("t.txt")), "local\n");
}

// --- limits and modes --------------------------------------------------------

class UploadLimit : public LocalFiles {
  protected:
    void SetUp() override
    {
        web.SetEnv("Q9WEBMAXBODY", "2000");
        ASSERT_TRUE(StartOn(UploadFixture(""), false));
    }
};

TEST_F(UploadLimit, BodyOverTheLimitIs413)
{
    std::string before = ReadFile(scratch.top + "/ws/t.txt");
    HttpAnswer big = Upload("/@md=d@//depot/t.txt?ac=178",
                            Multipart("t.txt", std::string(3000, 'x')));
    EXPECT_EQ(big.status, 413) << big.raw;
    EXPECT_EQ(ReadFile(scratch.top + "/ws/t.txt"), before);
    HttpAnswer small = Upload("/@md=d@//depot/t.txt?ac=178", Multipart("t.txt", "small\n"));
    EXPECT_TRUE(Has(small.body, "File saved at ")) << small.body;
    EXPECT_EQ(ReadFile(scratch.top + "/ws/t.txt"), "small\n");
}

// --- UTF-16 files in the editor ----------------------------------------------

// A text as a UTF-16 copy holds it: each character of the UTF-8 text as
// one unit or a surrogate pair, little- or big-endian, after an optional
// byte-order mark.
std::string Utf16(const std::string &utf8, bool bigEndian, bool mark)
{
    std::string out;
    auto unit = [&](unsigned u) {
        char hi = (char)(u >> 8), lo = (char)(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    if (mark)
        unit(0xFEFF);
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned code = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            code = code << 6 | ((unsigned char)utf8[i + k] & 0x3F);
        i += (size_t)n;
        if (code < 0x10000) {
            unit(code);
        } else {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// A copy of the table: its bytes, and the copy after a changed save (its
// text with kTyped after it; empty when the editor refuses the copy, with
// why: a part of the sentence the form page and the save say).
struct Utf16File {
    const char *name;
    std::string bytes;
    std::string changed;
    const char *refusal;
};

const char kTyped[] = "typed \xC3\xA9\n";
const char kText[] = "caf\xC3\xA9 \xF0\x9F\x98\x80\nline two\n";
const char kFeffText[] = "\xEF\xBB\xBFword\n";
// UTF-8 text of an odd number of bytes (15), and of an even one (14).
const char kOddUtf8[] = "caf\xC3\xA9 au laits\n";
const char kEvenUtf8[] = "caf\xC3\xA9 au lait\n";
static_assert(sizeof kOddUtf8 - 1 == 15 && sizeof kEvenUtf8 - 1 == 14, "the lengths");

const Utf16File kUtf16Files[] = {
    {"le-mark", Utf16(kText, false, true), Utf16(std::string(kText) + kTyped, false, true),
     nullptr},
    {"be-mark", Utf16(kText, true, true), Utf16(std::string(kText) + kTyped, true, true), nullptr},
    {"le-bare", Utf16(kText, false, false), Utf16(std::string(kText) + kTyped, false, false),
     nullptr},
    // The mark, then a U+FEFF that is the text's first character.
    {"le-mark-feff", Utf16(kFeffText, false, true),
     Utf16(std::string(kFeffText) + kTyped, false, true), nullptr},
    {"empty", "", Utf16(kTyped, false, true), nullptr},
    {"utf8-odd", kOddUtf8, "", "it has an odd number of bytes"},
    {"le-odd", Utf16(kText, false, true) + "x", "", "it has an odd number of bytes"},
    {"utf8-even", kEvenUtf8, "", "holds UTF-8 text, not the UTF-16 text of its file type"},
    {"be-bare", Utf16(kText, true, false), "", "has no byte-order mark and reads as big-endian"},
    {"lone-surrogate", std::string("\xFF\xFE\x00\xD8h\x00", 6), "",
     "The workspace file is not UTF-16 text."},
};

// Every file of the table is a utf16 file open for edit, its workspace
// copy holding the table's bytes.
class Utf16Edits : public LocalFiles {
  protected:
    void SetUp() override
    {
        std::string have, add;
        for (const Utf16File &f : kUtf16Files) {
            std::string path = std::string("//depot/") + f.name + ".txt";
            have += "    have " + path + " 1\n    open " + path + " edit\n";
            add += "    add " + path + " type=utf16 content=\"u\\n\"\n";
        }
        ASSERT_TRUE(StartOn("level 33\n"
                            "security password\n"
                            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                            "user alice email=a@example.com name=Alice password=alice "
                            "update=1704103200 access=1704103200\n"
                            "client alice-ws owner=alice host=\"\" root=ws desc=\"w\\n\" "
                            "update=1704103200 access=1704103200\n"
                            "    view //depot/... //alice-ws/...\n" +
                                have +
                                "change 1 submitted user=alice client=alice-ws "
                                "time=1704106800 desc=\"one\\n\"\n" +
                                add,
                            false));
    }
    void Prepare() override
    {
        for (const Utf16File &f : kUtf16Files)
            WriteFile(Path(f), f.bytes);
    }
    std::string Path(const Utf16File &f) const { return scratch.top + "/ws/" + f.name + ".txt"; }
    static std::string EditPage(const Utf16File &f)
    {
        return std::string("/@md=d@//depot/") + f.name + ".txt?ac=175";
    }
    // The edit form of the page, as a browser would post it.
    static FormFields EditForm(const HttpAnswer &page)
    {
        size_t pane = page.body.find("BEGIN EDIT LOCAL PANE");
        return FormFields::Read(pane == std::string::npos ? "" : page.body.substr(pane));
    }
};

// The form of a copy that comes back whole, posted unchanged, leaves its
// bytes as they were (no mark gained, no byte order turned); a changed
// text keeps its copy's byte order and mark. A copy that would not come
// back whole gets no form but a line that says why, and a save posted for
// it anyway (with the Key of its text as read) writes nothing and says
// why.
TEST_F(Utf16Edits, ACopyIsEditedOnlyWhenItComesBackWhole)
{
    for (const Utf16File &f : kUtf16Files) {
        SCOPED_TRACE(f.name);
        HttpAnswer page = Page(EditPage(f));
        ASSERT_EQ(page.status, 200) << page.raw;
        FormFields form = EditForm(page);
        if (f.refusal) {
            EXPECT_FALSE(form.found) << page.body;
            EXPECT_FALSE(Has(page.body, "<TextArea")) << page.body;
            EXPECT_TRUE(Has(page.body, f.refusal)) << page.body;
            EXPECT_TRUE(Has(page.body, "Edit it with a local editor.")) << page.body;
            // The Key a form of the copy's text would carry.
            std::unique_ptr<FileSys> file(FileSys::Create(TypeUtf16));
            file->SetPath(StrRef(Path(f).c_str()));
            Error e;
            StrBuf key;
            file->Digest(&key, &e);
            HttpAnswer saved = Save("/@md=d@//depot/" + std::string(f.name) + ".txt?ac=176",
                                    "Key=" + std::string(key.Text()) +
                                        "&Edit=" + FormEncode("x\r\n") + "&savefile=Save");
            EXPECT_TRUE(Has(saved.body, "Unable to save the file: ")) << saved.body;
            EXPECT_TRUE(Has(saved.body, f.refusal)) << saved.body;
            EXPECT_FALSE(Has(saved.body, "File saved at")) << saved.body;
            EXPECT_EQ(Hex(ReadFile(Path(f))), Hex(f.bytes));
            continue;
        }
        ASSERT_TRUE(form.found) << page.body;
        ASSERT_EQ(form.Get("Key").size(), 32u) << page.body;
        HttpAnswer same = Save(form.action, form.Body("&savefile=Save"));
        EXPECT_TRUE(Has(same.body, "File saved at ")) << same.body;
        EXPECT_EQ(Hex(ReadFile(Path(f))), Hex(f.bytes));
        FormFields again = EditForm(same);
        ASSERT_TRUE(again.found) << same.body;
        again.Set("Edit", again.Get("Edit") + kTyped);
        HttpAnswer changed = Save(again.action, again.Body("&savefile=Save"));
        EXPECT_TRUE(Has(changed.body, "File saved at ")) << changed.body;
        EXPECT_EQ(Hex(ReadFile(Path(f))), Hex(f.changed));
        // A posted text that is not UTF-8 (as a script may post it) has
        // no UTF-16 form: refused, and the file keeps its bytes.
        FormFields last = EditForm(changed);
        ASSERT_TRUE(last.found) << changed.body;
        HttpAnswer bad =
            Save(last.action, "Key=" + last.Get("Key") + "&Edit=a%FF%0A&savefile=Save");
        EXPECT_TRUE(Has(bad.body, "Unable to save the file: The edited text is not text that "
                                  "UTF-16 can hold"))
            << bad.body;
        EXPECT_EQ(Hex(ReadFile(Path(f))), Hex(f.changed));
    }
}

// --- hostile names and texts -------------------------------------------------

class LocalFileHostileNames : public LocalFiles {
  protected:
    void SetUp() override
    {
        std::string fixture =
            "level 33\n"
            "security password\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice email=a@example.com name=Alice password=alice update=1704103200 "
            "access=1704103200\n"
            "client alice-ws owner=alice host=\"\" root=ws desc=\"w\\n\" update=1704103200 "
            "access=1704103200\n"
            "    view //depot/... //alice-ws/...\n"
            "    have \"//depot/a \\\"q\\\" <b>&x\\\\y javascript:z.txt\" 1\n"
            "    open \"//depot/a \\\"q\\\" <b>&x\\\\y javascript:z.txt\" edit\n"
            "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
            "    add \"//depot/a \\\"q\\\" <b>&x\\\\y javascript:z.txt\" "
            "content=\"</TextArea><script>alert(1)</script>\\x01\\\"'\\n\"\n";
        ASSERT_TRUE(StartOn(fixture, false));
    }
};

TEST_F(LocalFileHostileNames, EditAndUploadFormsKeepThemText)
{
    q9wStrBuf path;
    path.UrlEncodePath(StrRef("//depot/a \"q\" <b>&x\\y javascript:z.txt"), 0);
    std::string file = std::string(path.Text());
    HttpAnswer edit = Page("/@md=d@" + file + "?ac=175");
    ASSERT_EQ(edit.status, 200) << edit.raw;
    ASSERT_TRUE(Has(edit.body, "<TextArea")) << edit.body;
    EXPECT_FALSE(Has(edit.body, "<script>alert(1)")) << edit.body;
    EXPECT_FALSE(Has(edit.body, "</TextArea><script>")) << edit.body;
    EXPECT_TRUE(Has(TextArea(edit.body), "&lt;&#x2F;TextArea&gt;&lt;script&gt;")) << edit.body;
    EXPECT_FALSE(Has(edit.body, "<b>&x")) << edit.body;
    std::string action = Attribute(edit.body, {"BEGIN EDIT LOCAL PANE", "<Form"}, "action");
    EXPECT_TRUE(Has(action, "ac=176")) << edit.body;
    EXPECT_FALSE(Has(action, "\"")) << action;
    // Saving through the form's own address writes the file of that name.
    std::string key = Attribute(edit.body, {"name=\"Key\""}, "value");
    HttpAnswer saved = Save(action, "Key=" + key + "&Edit=safe%0A&savefile=Save");
    EXPECT_TRUE(Has(saved.body, "File saved at ")) << saved.body;
    EXPECT_EQ(ReadFile(scratch.top + "/ws/a \"q\" <b>&x\\y javascript:z.txt"), "safe\n");

    HttpAnswer upload = Page("/@md=d@" + file + "?ac=177");
    ASSERT_TRUE(Has(upload.body, "<FORM METHOD=POST")) << upload.body;
    std::string uploadAction = Attribute(upload.body, {"BEGIN UPLOAD LOCAL PANE", "<FORM"}, "ACTION");
    EXPECT_TRUE(Has(uploadAction, "ac=178")) << upload.body;
    EXPECT_FALSE(Has(uploadAction, "<")) << uploadAction;
}

} // namespace

namespace {

// --- text through the browser's text area ------------------------------------

// A file of the table: its name, its bytes, what is typed at the start of
// the text area (a JavaScript string literal, empty for nothing) and what
// the workspace file then holds (empty: the same bytes); refusal: a part
// of the page's refusal, after which the file holds its bytes.
struct AreaFile {
    const char *name;
    std::string bytes;
    const char *typed;
    std::string written;
    const char *refusal;
};

const char kArrowRefused[] = "The file's text is not UTF-8 but single-byte, which has no place for "
                             "the character U+2192 of the edited text; nothing was written.";
// The same on a unicode server whose workspace character set is Latin-1.
const char kLatin1Refused[] = "The file's character set has no place for the character U+2192 of "
                              "the edited text; nothing was written.";

// Every kind of text, saved unchanged (its bytes come back as they were,
// on a plain and on a unicode server); then typing into UTF-8, Latin-1
// and CR LF files.
const AreaFile kAreaFiles[] = {
    {"ascii", "plain text\nline two\n", "", "", nullptr},
    {"latin1", "caf\xE9 na\xEFve \x80\x81\x9D\xFF\n", "", "", nullptr},
    {"utf8-two", "caf\xC3\xA9 cr\xC3\xA8me\n", "", "", nullptr},
    {"utf8-three", "\xE2\x82\xAC 5 \xE2\x80\x94 ok\n", "", "", nullptr},
    // A byte-order mark, which a unicode server's converter drops on
    // reading: it stays.
    {"utf8-mark",
     "\xEF\xBB\xBF"
     "caf\xC3\xA9 marked\n",
     "", "", nullptr},
    {"arrow", "a \xE2\x86\x92 b \xE6\x97\xA5\n", "", "", nullptr},
    {"crlf", "one\r\ntwo\r\n", "", "", nullptr},
    {"no-final", "no final line end", "", "", nullptr},
    {"leading-lf", "\nafter an empty line\n", "", "", nullptr},
    {"controls",
     "tab\tform\x0C"
     "feed \xC2\x85 end\n",
     "", "", nullptr},
    {"typed-utf8", "caf\xC3\xA9\n", "\\u00e9\\u2192",
     "\xC3\xA9\xE2\x86\x92"
     "caf\xC3\xA9\n",
     nullptr},
    {"typed-latin1", "caf\xE9\n", "\\u00e9",
     "\xE9"
     "caf\xE9\n",
     nullptr},
    {"refused-latin1", "caf\xE9\n", "\\u2192", "", kArrowRefused},
    {"typed-crlf", "one\r\ntwo", "new\\n", "new\r\none\r\ntwo", nullptr},
};

std::string HexOf(const std::string &bytes)
{
    return "hex:" + (bytes.empty() ? std::string() : Hex(bytes));
}

// The edit and the three-way page of every file of the table, in one
// browser: the edit files //depot/e/NAME.txt are open for edit; the
// resolve files //depot/r/NAME.txt have a merge pending whose result is
// the workspace file (their revision changed nothing of the base).
class TextAreaInChromium : public LocalFiles {
  protected:
    std::string Fixture(const std::string &settings) const
    {
        std::string clientLines, first, second;
        for (const AreaFile &f : kAreaFiles) {
            std::string e = std::string("//depot/e/") + f.name + ".txt";
            std::string r = std::string("//depot/r/") + f.name + ".txt";
            clientLines += "    have " + e + " 1\n    open " + e + " edit\n";
            clientLines +=
                "    have " + r + " 2\n    open " + r + " edit rev=2 from=" + r + "#2,#2\n";
            first += "    add " + e + " content=" + HexOf(f.bytes) + "\n";
            first += "    add " + r + " content=\"base\\n\"\n";
            second += "    edit " + r + " content=\"base\\n\"\n";
        }
        return settings +
               "level 33\n"
               "security password\n"
               "depot depot type=local desc=\"d\\n\" time=1704103200\n"
               "user alice email=a@example.com name=Alice password=alice update=1704103200 "
               "access=1704103200\n"
               "user bob email=b@example.com name=Bob update=1704103200 access=1704103200\n"
               "client alice-ws owner=alice host=\"\" root=ws desc=\"w\\n\" update=1704103200 "
               "access=1704103200\n"
               "    view //depot/... //alice-ws/...\n" +
               clientLines +
               "change 1 submitted user=bob client=bob-ws time=1704106800 desc=\"one\\n\"\n" +
               first +
               "change 2 submitted user=bob client=bob-ws time=1704110400 desc=\"two\\n\"\n" +
               second;
    }
    bool StartTexts(const std::string &settings = "", const std::vector<std::string> &extra = {})
    {
        web.SetEnv("DISPLAY", "");
        return StartOn(Fixture(settings), false, extra);
    }
    // The workspace holds each file's bytes (yours, for the merges).
    void Prepare() override
    {
        for (const char *dir : {"/ws/e/", "/ws/r/"})
            for (const AreaFile &f : kAreaFiles)
                WriteFile(scratch.top + dir + f.name + ".txt", f.bytes);
    }
    std::string Path(const char *dir, const AreaFile &f) const
    {
        return scratch.top + "/ws/" + dir + "/" + f.name + ".txt";
    }

    // Logs in through the login form's address, then for each file opens
    // its page in a frame (the edit form by its link, the three-way page
    // by posting the resolve form with the interactive choice), types,
    // and presses Save or Accept Merged. A line a file: the depot path,
    // the character set the page was read in, and the outcome the next
    // page told.
    std::vector<std::string> RunInBrowser(const char *page)
    {
        std::string steps;
        for (const AreaFile &f : kAreaFiles)
            steps += std::string("['//depot/") + (page[0] == 'e' ? "e/" : "r/") + f.name +
                     ".txt','" + f.typed + "'],";
        const std::string script =
            "(async () => {"
            "const page = '" +
            std::string(page) +
            "', out = [];"
            "await fetch('/?ac=202', {method: 'POST', headers: {'Content-Type': "
            "'application/x-www-form-urlencoded'}, body: 'u=alice&p=alice'});"
            "const frame = document.createElement('iframe');"
            "frame.name = 'work'; document.body.appendChild(frame);"
            "const loaded = () => new Promise(done => frame.addEventListener('load', done, "
            "{once: true}));"
            "const outcome = () => { const b = frame.contentDocument.body;"
            "  const m = /(File saved at|Edited Merged file accepted at|Merged file accepted at|"
            "Unable to [a-z]+ the file: [^\\n]*)/.exec(b ? b.innerText : '');"
            "  return m ? m[1] : 'no outcome: ' + frame.contentDocument.title; };"
            "for (const [path, typed] of [" +
            steps +
            "]) {"
            "  let next = loaded();"
            "  if (page === 'edit') {"
            "    frame.src = '/@md=d@' + path + '?ac=175';"
            "  } else {"
            "    const f = document.createElement('form');"
            "    f.method = 'POST'; f.action = '/@md=d@' + path + '?ac=89'; f.target = 'work';"
            "    for (const [n, v] of [['formActions', 'preview'], ['formActions', 'resolve'],"
            "        ['formActions', 'redisplay'], ['Option', 'interactive'], "
            "        ['OptionRes', '-as'], ['File', path], ['actionFile', path], "
            "        ['headType', 'text'], ['resolve', 'Resolve']]) {"
            "      const i = document.createElement('input');"
            "      i.type = 'hidden'; i.name = n; i.value = v; f.appendChild(i); }"
            "    document.body.appendChild(f); f.submit(); f.remove();"
            "  }"
            "  await next;"
            "  const d = frame.contentDocument;"
            "  const area = d.querySelector('textarea[name=Edit]');"
            "  if (!area) { out.push(path + '|no text area|' + d.title); continue; }"
            "  const charset = d.characterSet;"
            "  if (typed) area.setRangeText(typed, 0, 0, 'end');"
            "  next = loaded();"
            "  d.querySelector(page === 'edit' ? 'input[name=savefile]' : "
            "'input[name=merged]').click();"
            "  await next;"
            "  out.push(path + '|' + charset + '|' + outcome());"
            "}"
            "return out.join('\\n'); })()";
        DevToolsPage result = DevToolsPage::Load(Url("/@md=d@//depot/?ac=83"), script);
        EXPECT_TRUE(result.loaded) << result.error;
        EXPECT_TRUE(result.exceptions.empty()) << result.exceptions[0];
        std::vector<std::string> lines;
        std::stringstream s(result.value);
        for (std::string line; std::getline(s, line);)
            lines.push_back(line);
        return lines;
    }

    // The refusal of the file's typed text on a server whose workspace
    // character set is charset (null: not a unicode server), or null.
    static const char *Refusal(const AreaFile &f, const char *charset)
    {
        if (charset && !strcmp(charset, "iso8859-1") && strstr(f.typed, "u2192"))
            return kLatin1Refused;
        return f.refusal;
    }
    // What the file holds after its page was posted.
    static std::string Written(const AreaFile &f, const char *charset)
    {
        return Refusal(f, charset) || !*f.typed ? f.bytes : f.written;
    }

    // Each edit form saved: the file holds its bytes, or what was typed.
    void CheckEditForms(const char *charset)
    {
        std::vector<std::string> lines = RunInBrowser("edit");
        ASSERT_EQ(lines.size(), std::size(kAreaFiles));
        for (size_t i = 0; i < lines.size(); ++i) {
            const AreaFile &f = kAreaFiles[i];
            SCOPED_TRACE(f.name);
            EXPECT_EQ(Hex(ReadFile(Path("e", f))), Hex(Written(f, charset)));
            const char *refusal = Refusal(f, charset);
            std::string outcome = refusal ? std::string("Unable to save the file: ") + refusal
                                          : std::string("File saved at");
            EXPECT_EQ(lines[i], "//depot/e/" + std::string(f.name) + ".txt|UTF-8|" + outcome);
        }
    }
    // Each three-way page accepted as merged: the file holds its bytes, or
    // what was typed, and the server has it resolved as merged or edited.
    // Stops the servers.
    void CheckThreeWayPages(const char *charset)
    {
        std::vector<std::string> lines = RunInBrowser("resolve");
        ASSERT_EQ(lines.size(), std::size(kAreaFiles));
        StopAll();
        for (size_t i = 0; i < lines.size(); ++i) {
            const AreaFile &f = kAreaFiles[i];
            SCOPED_TRACE(f.name);
            std::string depotPath = "//depot/r/" + std::string(f.name) + ".txt";
            const char *refusal = Refusal(f, charset);
            bool typed = *f.typed && !refusal;
            EXPECT_EQ(Hex(ReadFile(Path("r", f))), Hex(Written(f, charset)));
            std::string outcome = refusal ? std::string("Unable to resolve the file: ") + refusal
                                  : typed ? std::string("Edited Merged file accepted at")
                                          : std::string("Merged file accepted at");
            EXPECT_EQ(lines[i], depotPath + "|UTF-8|" + outcome);
            EXPECT_EQ(ResolvedHow(depotPath), refusal ? "" : typed ? "edit" : "merged");
        }
    }

    // How the model recorded the resolve of a file (after StopAll).
    std::string ResolvedHow(const std::string &depotPath)
    {
        const std::string &state = server.ModelState();
        size_t at = state.find("open " + depotPath + " ");
        if (at == std::string::npos)
            return "<not opened>";
        std::string line = state.substr(at, state.find('\n', at) - at);
        size_t r = line.find("resolved=");
        return r == std::string::npos ? "" : line.substr(r + 9, line.find(' ', r) - r - 9);
    }
};

// Without a browser: the form of a UTF-8 file that begins with a
// byte-order mark, on a unicode server whose converter drops the mark on
// reading, shows the text without it; a changed text is written with the
// mark again.
TEST_F(TextAreaInChromium, AChangedTextKeepsTheMarkItsFileBeganWith)
{
    ASSERT_TRUE(StartTexts("unicode\n", {"-C", "utf8"}));
    const AreaFile *marked = nullptr;
    for (const AreaFile &f : kAreaFiles)
        if (!strcmp(f.name, "utf8-mark"))
            marked = &f;
    ASSERT_NE(marked, nullptr);
    HttpAnswer form = Page("/@md=d@//depot/e/utf8-mark.txt?ac=175");
    ASSERT_EQ(form.status, 200) << form.raw;
    EXPECT_EQ(Hex(TextArea(form.body)), Hex(marked->bytes.substr(3)));
    std::string key = Attribute(form.body, {"name=\"Key\""}, "value");
    std::string action = Attribute(form.body, {"BEGIN EDIT LOCAL PANE", "<Form"}, "action");
    ASSERT_EQ(key.size(), 32u) << form.body;
    HttpAnswer saved = Save(action, "Key=" + key + "&Edit=" +
                                        FormEncode("new caf\xC3\xA9\r\n") + "&savefile=Save");
    EXPECT_TRUE(Has(saved.body, "File saved at ")) << saved.body;
    EXPECT_EQ(Hex(ReadFile(Path("e", *marked))), Hex("\xEF\xBB\xBFnew caf\xC3\xA9\n"));
}

TEST_F(TextAreaInChromium, EditFormGivesEveryFileItsOwnBytes)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartTexts());
    CheckEditForms(nullptr);
}

TEST_F(TextAreaInChromium, ThreeWayPageGivesEveryFileItsOwnBytes)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartTexts());
    CheckThreeWayPages(nullptr);
}

// A unicode server with UTF-8 workspaces: the same bytes come back, and a
// file that is not UTF-8 keeps its own bytes too.
TEST_F(TextAreaInChromium, UnicodeServerInUtf8GivesEveryFileItsOwnBytes)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartTexts("unicode\n", {"-C", "utf8"}));
    CheckEditForms("utf8");
    CheckThreeWayPages("utf8");
}

// A unicode server with Latin-1 workspaces: every file is Latin-1 text,
// shown through its converter; a typed character Latin-1 has no place
// for is refused.
TEST_F(TextAreaInChromium, UnicodeServerInLatin1GivesEveryFileItsOwnBytes)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(StartTexts("unicode\n", {"-C", "iso8859-1"}));
    CheckEditForms("iso8859-1");
    CheckThreeWayPages("iso8859-1");
}

} // namespace
