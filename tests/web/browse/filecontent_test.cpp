// File content through the real q9web against the model depot: the print
// page and the file page's text (line anchors, line numbers, carriage
// returns, escaping, long texts, binary files, the page limit), raw
// content with its content types and guard heads, the MIME-map file, the
// site icon, commands given in the URL (plain, tagged and XML output, the
// refusals), and thumbnails by revision and from the URL.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/lib/chromium.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"
#include "tests/lib/xmlcheck.h"
#include "tests/web/browse/pagetext.h"
#include "web/server/codecs.h"

namespace {

// Hex digits, not bytes. The same string goes into the depot description after content=hex: and
// through Bytes() into the expected raw body, so what is stored and what is expected cannot drift
// apart.
const char kPng[] = "89504e470d0a1a0a0000000d49484452000000060000000408020000002266d91400000011494"
                    "44154789c63382127878618c8150200aea918619762bc1e0000000049454e44ae426082";
// The thumb attribute of img.png, kept different from kPng so that a test can tell a thumbnail
// answer from the file's own content. It also supplies the image that is carried in a URL as
// base64.
const char kThumb[] = "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d000000104"
                      "9444154789c6390933b01410c70160039080619e4edc4e20000000049454e44ae426082";

// Builds the model depot's description, one change with one file per case. Tests depend on its
// exact figures: 10000 lines, 300000 characters without a line end, 4000 lines of 11 bytes.
// crlf.txt must stay the one file whose name starts with c, since the URL commands ask for c...
// and look for it.
std::string Fixture()
{
    // Escapes pass through two readers: \\n here is the two characters \n in the description,
    // which the model server's parser turns into the line end. bad.png has the same content as
    // img.png and differs in its thumb attribute alone, so a different thumbnail answer can come
    // from nothing else.
    return std::string("level 33\n"
                       "security none\n"
                       "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                       "user alice email=a@example.com name=Alice update=1704103200 "
                       "access=1704103200\n"
                       "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" "
                       "update=1704103200 access=1704103200\n"
                       "    view //depot/main/... //alice-ws/main/...\n"
                       "change 1 submitted user=alice client=alice-ws time=1704106800 "
                       "desc=\"one\\n\"\n"
                       "    add //depot/main/crlf.txt content=\"a\\r\\nb\\rc\"\n"
                       "    add //depot/main/esc.txt content=\"<b>&amp; \\\"q\\\"\\n\"\n"
                       "    add //depot/main/empty.txt content=\"\"\n"
                       "    add //depot/main/lines.txt content=repeat:10000:\"line\\n\"\n"
                       "    add //depot/main/long.txt content=repeat:300000:\"x\"\n"
                       "    add //depot/main/big.txt content=repeat:4000:\"0123456789\\n\"\n"
                       "    add //depot/main/g.bin type=binary content=hex:41420043\n"
                       "    add //depot/main/page.html content=\"<html><body><p id=x>raw</p>"
                       "<script>document.body.setAttribute('data-ran', document.domain)"
                       "</script></body></html>\"\n"
                       "    add //depot/main/pic.svg content=\"<svg "
                       "xmlns='http://www.w3.org/2000/svg'><script>document.documentElement."
                       "setAttribute('data-ran','1')</script></svg>\"\n"
                       "    add //depot/main/noext content=\"plain\\n\"\n"
                       "    add //depot/main/odd.foo content=\"foo\\n\"\n"
                       "    add //depot/main/img.png type=binary content=hex:") +
           kPng + " attr.thumb=hex:" + kThumb +
           "\n"
           "    add //depot/main/bad.png type=binary content=hex:" +
           kPng + " attr.thumb=hex:3c7376673e\n";
}

// (The demo depot checks passwords: -P gives alice's.)
const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-P", "alice", "-c", "alice-ws"};

// Turns pairs of hex digits into bytes, so "41420043" gives four bytes with a NUL as the third.
// The result has to be compared as a std::string, not as a C string.
std::string Bytes(const char *hex)
{
    std::string out;
    // Testing p[0] before p[1] keeps the loop from reading past the terminator; a single digit
    // left at the end is dropped.
    for (const char *p = hex; p[0] && p[1]; p += 2)
        out += (char)std::stoi(std::string(p, 2), nullptr, 16);
    return out;
}

// Calls the encoder twice: with no buffer its return value gives the size for the string, then the
// second call fills that string in place.
std::string Base64(const std::string &bytes)
{
    std::string out(Base64Encode(bytes.data(), (int)bytes.size(), nullptr, 0), '\0');
    Base64Encode(bytes.data(), (int)bytes.size(), &out[0], (int)out.size());
    return out;
}

// Every byte as a percent escape: a text for a script's
// decodeURIComponent, whatever it holds.
std::string Percent(const std::string &text)
{
    std::string out;
    char hex[4];
    // The unsigned type matters: a plain char above 0x7F may be negative and would print as
    // FFFFFF.., of which only the first two digits fit. For '<' the result is %3C. The buffer
    // holds the percent sign, two digits and the terminator.
    for (unsigned char c : text) {
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

// Gives a header's value with trailing blanks removed. A missing header becomes "(none)", so the
// tables below can expect absence in the same way as a value, and an empty header stays distinct
// from a missing one.
std::string HeaderOf(const HttpAnswer &a, const char *name)
{
    const std::string *v = a.Header(name);
    if (!v)
        return "(none)";
    std::string s = *v;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Each test picks its own depot and q9web arguments by calling one of the start methods first,
// which is why nothing is started in a SetUp here.
class FileContent : public WebHarness {
  protected:
    // Starts the model depot from Fixture(), then q9web with the given arguments. A failed ASSERT
    // leaves this helper but not the test that called it, so the test runs on to its own checks
    // with the failure already recorded.
    void StartWith(const std::vector<std::string> &args = kAsAlice)
    {
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
        ASSERT_TRUE(StartWeb(args));
    }
    // The same two steps with the demo depot read from the source tree. It logs in with kAsAlice
    // because that depot checks the password.
    void StartDemo()
    {
        std::string why;
        ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) +
                                              "/tests/data/depots/demo/demo.txt",
                                          &why))
            << why;
        ASSERT_TRUE(StartWeb(kAsAlice));
    }
};

// --- print ---

TEST_F(FileContent, PrintPageNumbersEveryLine)
{
    StartWith();
    HttpAnswer a = Get("/@md=d&lno=y@//depot/main/crlf.txt?ac=18");
    ASSERT_EQ(a.status, 200) << a.raw;
    const std::string &p = a.body;
    EXPECT_TRUE(Has(p, "<Title>Q9Web - Print &#x2F;&#x2F;depot&#x2F;main&#x2F;crlf.txt")) << p;
    // The file is a, CR LF, b, a lone CR, c: both kinds of line end start a new numbered line and
    // neither reaches the page as a CR. The last line has no line end, so the end anchor follows
    // it directly.
    EXPECT_TRUE(Has(p, "<pre name=\"code\">    1.\t<a name=\"1\">a</a>\n"
                       "    2.\t<a name=\"2\">b</a>\n"
                       "    3.\t<a name=\"3\">c</a><a name=\"end\"></a></pre>"))
        << p;
    EXPECT_TRUE(Has(p, ">Hide line numbers</a>")) << p;
    EXPECT_TRUE(Has(p, "BEGIN PRINT PANE")) << p;
    EXPECT_TRUE(Has(p, "END PRINT PANE")) << p;

    // Without lno=y the number moves into the anchor's title, and the link offers the opposite
    // state by carrying lno=y.
    a = Get("/@md=d@//depot/main/crlf.txt?ac=18");
    EXPECT_TRUE(Has(a.body, "<a name=\"1\" title=\"ln:1\">a</a>\n<a name=\"2\" title=\"ln:2\">b"))
        << a.body;
    EXPECT_TRUE(Has(a.body, "lno=y")) << a.body;
    EXPECT_TRUE(Has(a.body, ">Show line numbers</a>")) << a.body;
}

TEST_F(FileContent, PrintPageRefusesWildcardsAndShowsEmptyFiles)
{
    StartWith();
    HttpAnswer a = Get("/@md=d@//depot/main/...?ac=18");
    EXPECT_TRUE(Has(a.body, "Wildcards not allowed with this command.")) << a.body;
    a = Get("/@md=d@//depot/main/empty.txt?ac=18");
    EXPECT_TRUE(Has(a.body, "&nbsp; File not found, or file is empty.")) << a.body;
    a = Get("/@md=d@//depot/main/esc.txt?ac=18");
    // The file itself contains the text &amp;, so its ampersand must be escaped once more and come
    // out as &amp;amp;. Seeing a plain &amp; here would mean that the file's text was taken for
    // markup.
    EXPECT_TRUE(Has(a.body, "&lt;b&gt;&amp;amp; &quot;q&quot;")) << a.body;
    EXPECT_FALSE(Has(a.body, "<b>&amp;")) << a.body;
    // The tests read Received() after StopAll(), when no request can still be on its way to the
    // record.
    StopAll();
    // The wildcard page ran nothing; the two others printed.
    EXPECT_EQ(server.Received("user-print").size(), 2u);
}

TEST_F(FileContent, LongTextsKeepEveryLineAndByte)
{
    StartWith();
    HttpAnswer a = Get("/@md=d@//depot/main/lines.txt?ac=18&x=1");
    ASSERT_EQ(a.status, 200);
    // Each of the 10000 stored lines ends in a line end, so the count also proves that none was
    // lost or split where the text crosses a buffer boundary.
    EXPECT_EQ(Count(a.body, "line</a>\n"), 10000u);
    EXPECT_TRUE(Has(a.body, "<a name=\"10000\" title=\"ln:10000\">line</a>")) << a.body.size();
    EXPECT_TRUE(Has(a.body, "<a name=\"10001\" title=\"ln:10001\"></a><a name=\"end\"></a>"));
    EXPECT_TRUE(Has(a.body, "END PRINT PANE"));
    EXPECT_TRUE(Has(a.body, "</Html>"));

    a = Get("/@md=d@//depot/main/long.txt?ac=18");
    ASSERT_EQ(a.status, 200);
    // One line far longer than the others, compared whole: a break, an anchor or a lost byte
    // anywhere inside it would fail the match.
    EXPECT_TRUE(Has(a.body, "<a name=\"1\" title=\"ln:1\">" + std::string(300000, 'x') +
                                "</a><a name=\"end\"></a></pre>"));
    EXPECT_FALSE(Has(a.body, "<a name=\"2\""));
}

// A custom viewer (-J): with a link text the page links to it; without
// one the lines get no anchors and the viewer runs at the end.
TEST_F(FileContent, CustomViewerOfThePrintPage)
{
    std::vector<std::string> args = kAsAlice;
    args.push_back("-J");
    // In the -J value, the text between the leading v and the plus sign is the link text and the
    // rest is the script's address.
    args.push_back("vView it+/viewer.js");
    StartWith(args);
    HttpAnswer a = Get("/@md=d@//depot/main/crlf.txt?ac=18");
    EXPECT_TRUE(Has(a.body, "<script language=\"javascript\" src=\"/viewer.js\"></script>"))
        << a.body;
    // The call passes the name of the pre element, the depot path, the file name and its
    // extension.
    EXPECT_TRUE(Has(a.body, "<a href=\"javascript:jsCustomView('code', "
                            "'//depot/main/crlf.txt', 'crlf.txt', 'txt')\">View it</a>"))
        << a.body;
    EXPECT_TRUE(Has(a.body, "<a name=\"1\" title=\"ln:1\">a</a>")) << a.body;
}

TEST_F(FileContent, CustomViewerWithoutLinkTextRunsAtTheEnd)
{
    std::vector<std::string> args = kAsAlice;
    args.push_back("-J");
    // Nothing stands between v and the plus sign, so there is no link text, and the page calls the
    // viewer by itself.
    args.push_back("v+/viewer.js");
    StartWith(args);
    // Line ends of CRs, and a text of plain bytes with some that HTML
    // escapes.
    const struct {
        // The file asked for, and the exact content expected inside the pre element. For crlf.txt
        // the line ends have become plain LF and none is added at the end.
        const char *file, *text;
    } cases[] = {
        {"crlf.txt", "a\nb\nc"},
        {"esc.txt", "&lt;b&gt;&amp;amp; &quot;q&quot;\n"},
    };
    for (const auto &c : cases) {
        HttpAnswer a = Get(std::string("/@md=d@//depot/main/") + c.file + "?ac=18");
        // The match runs from the opening pre tag through both scripts, so it also fixes their
        // order: the text comes first, then the viewer's source, then the call that uses it.
        EXPECT_TRUE(Has(a.body, std::string("<pre name=\"code\">") + c.text +
                                    "</pre><script language=\"javascript\" "
                                    "src=\"/viewer.js\"></script>\n<script "
                                    "language=\"javascript\">jsCustomView('code', "))
            << a.body;
        EXPECT_FALSE(Has(a.body, "line numbers</a>")) << a.body;
        EXPECT_FALSE(Has(a.body, "<a name=")) << a.body;
    }
}

TEST_F(FileContent, BinaryTextStopsAtItsFirstNul)
{
    StartWith();
    HttpAnswer a = Get("/@md=d@//depot/main/g.bin?ac=18");
    // The stored bytes are A, B, NUL, C. The page shows AB and nothing of the C, while the raw
    // content test gets all four bytes of the same file.
    EXPECT_TRUE(Has(a.body, "<a name=\"1\" title=\"ln:1\">AB</a><a name=\"end\"></a></pre>"))
        << a.body;
}

TEST_F(FileContent, PageLimitDropsTheRest)
{
    StartWith();
    // pc=8: 8 KiB of page; the file is 44,000 bytes.
    HttpAnswer a = Get("/@md=d&pc=8@//depot/main/big.txt?ac=18");
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(Has(a.body, "WARNING: data on this page has been truncated")) << a.body;
    // Even without any markup, 8 KiB would hold at most 744 of the 11-byte lines, well under the
    // 4000 stored.
    EXPECT_LT(Count(a.body, "0123456789"), 4000u);
    // The cut applies to the file's text: the page after it is still written to its end.
    EXPECT_TRUE(Has(a.body, "END PRINT PANE"));
    EXPECT_TRUE(Has(a.body, "</Html>"));
}

TEST_F(FileContent, FilePageShowsTheRevisionText)
{
    StartWith();
    HttpAnswer a = Get("/@md=d&cdf=//depot/main/crlf.txt@//depot/main/crlf.txt?ac=64&rev1=1");
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(Has(a.body, "BEGIN FILEBROWSER PANE")) << a.body;
    EXPECT_TRUE(Has(a.body, "<a name=\"3\" title=\"ln:3\">c</a><a name=\"end\"></a>")) << a.body;
    EXPECT_FALSE(Has(a.body, "is not available yet")) << a.body;
    // The line-number link keeps the page's other arguments.
    EXPECT_TRUE(Has(a.body, "?ac=64&amp;rev1=1\">Show line numbers</a>")) << a.body;
    StopAll();
    std::vector<const TestServerRecord *> prints = server.Received("user-print");
    ASSERT_EQ(prints.size(), 1u);
    // rev1=1 in the URL must reach the server as the #1 suffix, and the page must get by with a
    // single print command.
    EXPECT_EQ(prints[0]->Args(), (std::vector<std::string>{"-q", "//depot/main/crlf.txt#1"}));
}

// --- raw content ---

TEST_F(FileContent, RawContentTypesAndGuards)
{
    StartWith();
    const struct {
        const char *file;
        const char *type;
        // Whether the answer must carry the sandbox policy. In this table the files with
        // text/plain or image/png go without it; HTML has a known type and is sandboxed all the
        // same, as are the files sent with no type.
        bool sandboxed;
    } cases[] = {
        {"crlf.txt", "text/plain", false},
        {"img.png", "image/png", false},
        {"page.html", "text/html", true},
        {"pic.svg", "(none)", true},
        {"noext", "(none)", true},
        {"odd.foo", "(none)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        HttpAnswer a = Get(std::string("/@md=d@//depot/main/") + c.file + "?ac=106");
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(a.HeadLinesWellFormed());
        EXPECT_EQ(HeaderOf(a, "Content-Type"), c.type);
        // Expected for every row, and it matters most where no type is sent, since the browser is
        // then told not to guess one from the content.
        EXPECT_EQ(HeaderOf(a, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(HeaderOf(a, "Content-Security-Policy"), c.sandboxed ? "sandbox" : "(none)");
    }
    HttpAnswer a = Get("/@md=d@//depot/main/crlf.txt?ac=106");
    // Raw content keeps the CRs that the print page turns into line ends.
    EXPECT_EQ(a.body, "a\r\nb\rc");
    a = Get("/@md=d@//depot/main/img.png?ac=106");
    EXPECT_EQ(a.body, Bytes(kPng));
    a = Get("/@md=d@//depot/main/g.bin?ac=106");
    // The explicit length is needed, because the literal would otherwise end at its NUL.
    EXPECT_EQ(a.body, std::string("AB\0C", 4));
    a = Get("/@md=d@//depot/main/empty.txt?ac=106");
    // An empty file and a missing one are told apart: the first gets the page's own message, the
    // second the server's error, sent as HTML and not as the text/plain its name would give.
    EXPECT_TRUE(Has(a.body, "File not found, or file is empty.")) << a.raw;
    a = Get("/@md=d@//depot/main/nothing.txt?ac=106");
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "text/html");
    EXPECT_TRUE(Has(a.body, "no such file")) << a.raw;
}

TEST_F(FileContent, MimeMapFileComesFirst)
{
    // An array rather than a literal, since mkstemp writes the chosen name over the X's.
    char name[] = "/tmp/q9w-map-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // One extension, a tab and a type on each line. .foo has no type without the map, .txt
    // replaces a type that q9web already knows, and .png is left out to show that unlisted
    // extensions keep theirs.
    std::ofstream(name) << ".foo\ttext/x-foo\n.txt\tapplication/x-mine\n";
    // mkstemp creates the file for its owner alone; this lets the server read it under another
    // user too.
    chmod(name, 0644);
    std::vector<std::string> args = kAsAlice;
    args.push_back("-m");
    args.push_back(name);
    StartWith(args);
    EXPECT_EQ(HeaderOf(Get("/@md=d@//depot/main/odd.foo?ac=106"), "Content-Type"), "text/x-foo");
    EXPECT_EQ(HeaderOf(Get("/@md=d@//depot/main/crlf.txt?ac=106"), "Content-Type"),
              "application/x-mine");
    EXPECT_EQ(HeaderOf(Get("/@md=d@//depot/main/img.png?ac=106"), "Content-Type"), "image/png");
    unlink(name);
}

TEST_F(FileContent, SiteIconFallsBackToTheBuiltInOne)
{
    StartWith();
    HttpAnswer a = Get("/favicon.ico");
    ASSERT_EQ(a.status, 200) << a.raw.substr(0, 300);
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "image/vnd.microsoft.icon");
    // The size of the icon built into q9web. Replacing that icon means changing this number here
    // and in the next test.
    ASSERT_EQ(a.body.size(), 2862u);
    EXPECT_EQ(a.body.substr(0, 6), std::string("\0\0\1\0\3\0", 6));
    StopAll();
    // Without browser authentication the depot's icon was asked for.
    std::vector<const TestServerRecord *> prints = server.Received("user-print");
    ASSERT_EQ(prints.size(), 1u);
    // The fixture has no such file, so the print finds nothing and the built-in icon is sent
    // instead.
    EXPECT_EQ(prints[0]->Args(), (std::vector<std::string>{"-q", "//depot/favicon.ico"}));
}

TEST_F(FileContent, SiteIconBeforeLoginAsksNoServer)
{
    // Unlike kAsAlice this passes neither -a nor a password, so the browser has to log in and the
    // icon is requested before it has done so.
    StartWith({"-u", "alice"});
    Get("/?ac=83"); // the first connection gets the login page
    HttpAnswer a = Get("/favicon.ico");
    ASSERT_EQ(a.status, 200) << a.raw.substr(0, 300);
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "image/vnd.microsoft.icon");
    EXPECT_EQ(a.body.size(), 2862u);
    StopAll();
    EXPECT_EQ(server.Received("user-print").size(), 0u);
}

// --- commands in the URL ---

TEST_F(FileContent, UrlCommandsAsTextTaggedAndXml)
{
    StartWith();
    // The three ac values run a command from the path: 160 gives plain text, 161 tagged fields on
    // lines that begin with three dots, 201 an XML document.
    HttpAnswer a = Get("/q9%20files%20//depot/main/c...?ac=160");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "text/plain");
    EXPECT_TRUE(Has(a.body, "//depot/main/crlf.txt#1 - add change 1 (text)")) << a.body;

    // %22 puts the path in quotes, which must be removed as the words are split, or the server
    // would look for a name containing them.
    a = Get("/q9%20fstat%20%22//depot/main/crlf.txt%22?ac=161");
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "text/plain");
    EXPECT_TRUE(Has(a.body, "... depotFile //depot/main/crlf.txt\n")) << a.body;
    EXPECT_TRUE(Has(a.body, "... headRev 1\n")) << a.body;

    a = Get("/q9%20fstat%20//depot/main/c...?ac=201");
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "text/xml");
    std::string report;
    EXPECT_TRUE(XmlWellFormed(a.body, &report)) << report << a.body;
    EXPECT_TRUE(Has(a.body, "crlf.txt")) << a.body;

    // An error of the command in XML: still one well-formed document.
    a = Get("/q9%20fstat%20//depot/none%26%22x?ac=201");
    // The path holds an ampersand and a quote (%26%22). If the error text repeated them unescaped,
    // the document would no longer parse.
    EXPECT_TRUE(XmlWellFormed(a.body, &report)) << report << a.body;
    EXPECT_TRUE(Has(a.body, "<error>")) << a.body;
    a = Get("/q9%20files%20//depot/nothing/...?ac=201");
    EXPECT_TRUE(XmlWellFormed(a.body, &report)) << report << a.body;
}

TEST_F(FileContent, UrlCommandRefusals)
{
    StartWith();
    const struct {
        // The URL to request and a part of the refusal that must be shown for it.
        const char *target;
        const char *shown;
    } cases[] = {
        {"/q9%20client?ac=160", "Operation requires -o flag."},
        {"/q9%20-p%20x%20files?ac=160", "You can not use global options"},
        {"/q9%20print%20-o%20/tmp/x%20//depot/main/crlf.txt?ac=160",
         "Operation not allowed in Q9Web Standard or Viewer mode."},
        {"/q9%20trust%20-y?ac=160", "Operation not allowed in Q9Web Standard or Viewer mode."},
        {"/q9%20print%20//depot/main/*?ac=160", "Wildcards are not allowed with print"},
        {"/q9%20files%20a%00b?ac=160", "NUL character"},
    };
    // Asked for from a page of this server.
    const std::vector<std::string> sameOrigin = {"Referer: " + Url("/")};
    // The Referer takes each request past the same-origin rule, so the text found comes from the
    // check on the command itself.
    for (const auto &c : cases) {
        HttpAnswer a = Get(c.target, sameOrigin);
        EXPECT_TRUE(Has(a.body, c.shown)) << c.target << "\n" << a.body;
    }
    std::string many = "/q9%20files";
    // 130 arguments exceed the limit of 128 whether or not the command word is counted.
    for (int i = 0; i < 130; ++i)
        many += "%20a";
    EXPECT_TRUE(Has(Get(many + "?ac=160").body, "more than 128 words"));
    HttpAnswer a = Get("/q9%20counter%20x%201?ac=160", sameOrigin);
    EXPECT_TRUE(Has(a.body, "Operation not allowed")) << a.body;
    // A command that is not read-only needs a page of this server: the
    // same-origin rule refuses it first.
    for (const char *target : {"/q9%20counter%20x%201?ac=160",
                               "/q9%20lock%20//depot/main/crlf.txt?ac=160", "/q9%20client?ac=160"}) {
        // Sent without a Referer. The counter and client commands got a page with a refusal text
        // above; here they and lock end in a 403.
        a = Get(target);
        EXPECT_EQ(a.status, 403) << target << "\n" << a.raw;
    }
    StopAll();
    // The refused prints never reached the server, so q9web turned them down itself; the same
    // holds for client and lock.
    EXPECT_EQ(server.Received("user-print").size(), 0u);
    EXPECT_EQ(server.Received("user-client").size(), 0u);
    EXPECT_EQ(server.Received("user-lock").size(), 0u);
}

TEST_F(FileContent, CommandBarLeadsToTheCommand)
{
    StartWith();
    // The form encodes spaces as plus signs and slashes as %2F. The Origin header marks the post
    // as coming from this server's own page.
    HttpAnswer a = Post("/@md=d@//depot/main/?ac=163", "q9=files+%2F%2Fdepot%2Fmain%2Fc...&tagged=text&q9go=Go",
                        {"Origin: " + Url("")});
    ASSERT_TRUE(a.status == 302 || a.status == 303) << a.raw;
    const std::string *location = a.Header("location");
    ASSERT_NE(location, nullptr) << a.raw;
    // The form does not run the command: it redirects to the URL that does, with the spaces now
    // written as %20.
    EXPECT_TRUE(Has(*location, "/q9%20files%20")) << *location;
}

// --- thumbnails ---

TEST_F(FileContent, ThumbnailsAreSentOnlyAsPng)
{
    StartWith();
    HttpAnswer a = Get("/@md=d@//depot/main/img.png?ac=170&rev1=1");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "image/png");
    EXPECT_EQ(HeaderOf(a, "X-Content-Type-Options"), "nosniff");
    // The body equals the thumb attribute and not the file's content, so the image was not simply
    // printed.
    EXPECT_EQ(a.body, Bytes(kThumb));
    // The stored image is fine here and the attribute is not. The answer is the page used for an
    // empty file, with its HTML type, and not the attribute's bytes.
    a = Get("/@md=d@//depot/main/bad.png?ac=170");
    EXPECT_TRUE(Has(a.body, "File not found, or file is empty.")) << a.raw;
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "text/html");

    // The image in the URL itself.
    std::string png = Bytes(kThumb), text = Base64(png);
    a = Get("/" + text + "?ac=171");
    EXPECT_EQ(HeaderOf(a, "Content-Type"), "image/png");
    // Compares the decoded image as a prefix, so bytes after its end would not fail the test.
    EXPECT_EQ(a.body.substr(0, png.size()), png);
    // Markup in the URL is not sent back as an image.
    a = Get("/PHN2ZyBvbmxvYWQ9YWxlcnQoMSk-?ac=171");
    EXPECT_NE(HeaderOf(a, "Content-Type"), "image/png");
    EXPECT_FALSE(Has(a.body, "<svg")) << a.raw;
}

// --- in the browser ---

TEST_F(FileContent, RawMarkupDoesNotRunInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartWith();
    for (const char *file : {"page.html", "pic.svg"}) {
        BrowserPage page =
            Chromium::DumpDom(Url(std::string("/@md=d@//depot/main/") + file + "?ac=106"));
        ASSERT_TRUE(page.loaded) << page.error;
        // The script's text is in the document; what it would set is not.
        EXPECT_TRUE(Has(page.dom, "setAttribute")) << file << "\n" << page.dom;
        // The equals sign makes the difference: the script's source contains data-ran followed by
        // a quote, and only an attribute that was really set is written out as data-ran=.
        EXPECT_FALSE(Has(page.dom, "data-ran=")) << file << "\n" << page.dom;
    }
}

// A page of the escaping fixture's names: the print page shows them as
// text.
TEST_F(FileContent, HostileNamesOnThePrintPage)
{
    std::string why;
    ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/escaping.txt",
                                      &why))
        << why;
    ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    // The decoded path is dir <with> & spaces/file "quoted".txt, which holds the characters that
    // could break out of a page's text or attributes.
    HttpAnswer a = Get("/@md=d@//depot/dir%20%3Cwith%3E%20%26%20spaces/file%20%22quoted%22.txt"
                       "?ac=18");
    ASSERT_EQ(a.status, 200) << a.raw;
    EXPECT_FALSE(Has(a.body, "<with>")) << a.body;
    EXPECT_FALSE(Has(a.body, "\"quoted\"")) << a.body;
    // Keeps the two checks above from passing on an error page that does not show the name at all.
    EXPECT_TRUE(Has(a.body, "BEGIN PRINT PANE")) << a.body;
}

// The demo depot's file pages in the browser: text, image and binary.
struct DemoPage {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    const char *target;
    // Searched for in the serialized document, so it is written as markup: the print page's
    // #include needs &lt; and &gt;.
    const char *shown;
};

const DemoPage kDemoPages[] = {
    {"text", "/@md=d&lno=y@//depot/main/README.txt?ac=64", "<a name=\"1\">Demo project</a>"},
    {"image", "/@md=d@//depot/main/images/logo.png?ac=64", "Operation not allowed on non-text"},
    {"binary", "/@md=d@//depot/main/data/sample.bin?ac=64&rev1=1", "END PRINT PANE"},
    {"print", "/@md=d@//depot/main/src/main.c?ac=18", "#include &lt;stdio.h&gt;"},
};

// Adds the parameter to the fixture, so one test body can use both StartDemo() and GetParam().
class DemoContent : public FileContent, public ::testing::WithParamInterface<DemoPage> {};

TEST_P(DemoContent, LoadsWithoutScriptErrorOrBrokenImage)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartDemo();
    const DemoPage &p = GetParam();
    // What the page shows, and that every image of it decodes.
    std::string script = "(document.documentElement.outerHTML.indexOf(" +
                         std::string("decodeURIComponent('") + Percent(p.shown) +
                         "')) >= 0 ? 'shown\\n' : 'missing\\n') + (" +
                         DevToolsPage::BrokenImagesScript() + ")";
    // Percent() keeps the quotes and angle brackets of the expected text from ending the string
    // literal inside the script.
    DevToolsPage page = DevToolsPage::Load(Url(p.target), script);
    ASSERT_TRUE(page.loaded) << page.error;
    // front() is evaluated only when the check fails, that is, when the list has an entry.
    EXPECT_TRUE(page.exceptions.empty()) << page.exceptions.front();
    // The value is the script's two results joined: a line with shown or missing, then a count
    // line, then one line for each broken image.
    std::istringstream lines(page.value);
    std::string shown, count, line, broken;
    std::getline(lines, shown);
    std::getline(lines, count);
    while (std::getline(lines, line))
        broken += line + "\n";
    EXPECT_EQ(shown, "shown") << p.shown;
    // A floor on the count, so that an empty list of broken images cannot pass merely because
    // hardly anything was counted.
    EXPECT_GE(std::stoi(count), 20) << page.value;
    EXPECT_EQ(broken, "") << "images that did not load";
}

INSTANTIATE_TEST_SUITE_P(Pages, DemoContent, ::testing::ValuesIn(kDemoPages),
                         [](const ::testing::TestParamInfo<DemoPage> &info) {
                             return std::string(info.param.name);
                         });

// The demo's image, its thumbnail by revision and a thumbnail carried in
// the URL decode as images in the browser (a page of local files may
// load from this host).
TEST_F(FileContent, ImagesDecodeInTheBrowser)
{
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    StartDemo();
    std::string thumb;
    {
        std::ifstream in(std::string(Q9_SOURCE_DIR) + "/tests/data/depots/demo/logo-thumb.png",
                         std::ios::binary);
        thumb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // With no bytes the URL below would carry no image, and the failure would appear far from its
    // cause.
    ASSERT_FALSE(thumb.empty());
    std::string text = Base64(thumb);
    // "/" and "+" of the base64 text stand in the URL's path as they are.
    const std::vector<std::pair<std::string, std::string>> images = {
        {"a", "/@md=d@//depot/main/images/logo.png?ac=106"},
        {"b", "/@md=d@//depot/main/images/logo.png?ac=170&rev1=1"},
        {"c", "/" + text + "?ac=171"},
    };
    std::string html = "<html><body>";
    // Each image reports through an attribute on the body: data-a, data-b or data-c with its width
    // once it has decoded, or data-broken with its letter if it fails.
    for (const auto &img : images)
        html += "<img src=\"" + Url(img.second) +
                "\" onload=\"document.body.setAttribute('data-" + img.first +
                "', this.naturalWidth)\" onerror=\"document.body.setAttribute('data-broken', '" +
                img.first + "')\">";
    html += "</body></html>";
    char name[] = "/tmp/q9w-img-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The browser goes by the extension for a local file, so the temporary name needs .html to be
    // read as a page.
    std::string file = std::string(name) + ".html";
    rename(name, file.c_str());
    std::ofstream(file) << html;
    chmod(file.c_str(), 0644);
    BrowserPage page = Chromium::DumpDom("file://" + file);
    // Removed before the load is checked, because a failing ASSERT would leave the test and the
    // file behind.
    unlink(file.c_str());
    ASSERT_TRUE(page.loaded) << page.error;
    EXPECT_FALSE(Has(page.dom, "data-broken=")) << page.dom;
    // No reported error is not enough, since an image that had fired neither event would go
    // unnoticed. As above, the equals sign tells a set attribute from the handler's own source.
    for (const auto &img : images)
        EXPECT_TRUE(Has(page.dom, "data-" + img.first + "=\"")) << img.second << "\n" << page.dom;
}

} // namespace
