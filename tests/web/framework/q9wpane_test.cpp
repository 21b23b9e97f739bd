// The pane base and its helpers: how errors are shown (one table), the
// begin and end of a pane per command, records, info lines, text, errors
// and warnings of real commands from the test server, trigger output, the
// spec form sent back to the server, the diff hook, and the escaping of
// breadcrumbs and boxes.
#include "web/framework/q9wpane.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/msgs.h"
#include "support/spec.h"
#include "sys/files/filesys.h"
#include "tests/client/clienttest.h"
#include "tests/lib/browserrequest.h"
#include "tests/lib/chromium.h"
#include "tests/lib/testserver.h"
#include "web/framework/q9wview.h"
#include "web/server/q9wstrbuf.h"

namespace {

// A pane that writes what it is given as small HTML, escaped, and keeps
// the order of its operations.
class TracePane : public q9wPane {
  public:
    using q9wPane::q9wPane;
    // Writes nothing to the page, since it is called before BeginPane: a command with records is
    // traced as "first begin record".
    void FirstRecord(StrBufDict *) override { ops += "first "; }
    void BeginPane() override
    {
        ops += "begin ";
        Send(StrRef("<!-- BEGIN TRACE -->\n"));
    }
    void StatRecord(StrBufDict *record) override
    {
        ops += "record ";
        StrRef n, v;
        q9wStrBuf html;
        // A null record ends the loop at once, so just the operation is noted. Otherwise VarAt
        // walks the pairs by index until it finds no more.
        for (int i = 0; record && record->VarAt(i, n, v); ++i) {
            html.HtmlEscape(n, 0, 0);
            html << "=";
            html.HtmlEscape(v, 0, 0);
            html << "\n";
        }
        Send(html);
    }
    void TextOutput(const char *text) override
    {
        ops += "text ";
        q9wStrBuf html;
        // The last argument turns newlines into <br>, which the diff test relies on. The other
        // writers pass 0 there and keep newlines as they are.
        html.HtmlEscape(StrRef(text), 0, 1);
        Send(html);
    }
    void InfoLine(const char *text, int level) override
    {
        // The level arrives as a digit character, so '1' - '0' gives 1 and the trace reads
        // "info1". A caller passing the plain number 1 would be traced with a negative level.
        ops += "info" + std::to_string(level - '0') + " ";
        q9wStrBuf html;
        html << "<i>";
        html.HtmlEscape(StrRef(text), 0, 0);
        html << "</i>\n";
        Send(html);
    }
    void ErrorBox(const char *text, int escape) override
    {
        ops += "box ";
        // The base class still draws the box, so a test can check both the trace and the real
        // markup.
        q9wPane::ErrorBox(text, escape);
    }
    void WarningText(const char *text) override
    {
        ops += "warning ";
        // Kept raw and off the page, so a test can tell a warning from a box and see the exact
        // text that was handed over.
        warnings += text;
    }
    void EndPane() override
    {
        ops += "end ";
        Send(StrRef("<!-- END TRACE -->\n"));
    }
    // One word and a space for each call, so comparing the whole string checks order, count and
    // the absence of further calls.
    std::string ops;
    std::string warnings;
};

// Builds a request from raw HTTP text. It lives on the heap because views and panes keep a pointer
// to the request inside it, which must stay valid when the owner is returned or moved.
std::unique_ptr<BrowserRequest> Browser(const std::string &head, const std::string &port = "",
                                        std::vector<std::string> args = {"-a"})
{
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(head, args));
    // Mode, port, user and client are set before Build. Tests that need authentication clear
    // noAuth on the built request afterwards.
    b->modes.noAuth = 1;
    // Without a port the request is used for local output alone, and no test server is needed.
    if (!port.empty())
        b->api.SetPort(port.c_str());
    b->api.SetUser("alice");
    b->api.SetClient("ws");
    EXPECT_TRUE(b->Build());
    return b;
}

std::unique_ptr<BrowserRequest> Get(const std::string &url, const std::string &port = "")
{
    return Browser("GET " + url + " HTTP/1.0\r\nHost: web:8080\r\n\r\n", port);
}

// Hands over what was captured since the last call and empties the buffer, so each check sees just
// the output of its own step. Taking the length explicitly keeps text after a zero byte.
std::string Captured(BrowserRequest &b)
{
    std::string text(b->captured.Text(), b->captured.Length());
    b->captured.Clear();
    return text;
}

// Makes an error with the chosen severity and generic code, the two numbers that decide together
// with the text how a pane reacts. The remaining parts of the code are fixed.
Error Failed(int severity, int generic, const char *text)
{
    Error e;
    e.Set(ErrorId{ErrorId::Code(severity, 0, generic, 6, 1), text});
    return e;
}

// Classify is tried without a pane or a server. The rows come in near-identical pairs, so that
// each pair shows which single input changes the outcome.
TEST(PaneErrors, OutcomeByGenericCodeAndText)
{
    struct Case {
        int generic;
        const char *text;
        // For generic code 1 a low level overrides the text: "Bad syntax." gives ShowBox at 33 but
        // StopOldServer at 7, and at level 0 even an expired password gives StopOldServer.
        int level;
        // Turns "no such file(s)" from ShowBox into ShowNothing. An unknown client still stops
        // with its hint, and the up-to-date message of code 17 still gives ShowBox.
        int asWarning;
        // Separates the two rows with the same password text under code 36: with 1 the notice is
        // for the administrator, with 0 the login hint is shown.
        int noAuth;
        q9wPane::Outcome outcome;
    } cases[] = {
        {0, "anything", 33, 0, 0, q9wPane::ShowNothing},
        {1, "Server password (Q9PASSWD) invalid or unset.", 33, 0, 0, q9wPane::StopChangeHint},
        {1, "Your password has expired", 33, 0, 0, q9wPane::StopChangeHint},
        {1, "Perhaps run 'q9 login'.", 33, 0, 0, q9wPane::StopLoginHint},
        {1, "Bad syntax.", 33, 0, 0, q9wPane::ShowBox},
        {1, "Bad syntax.", 7, 0, 0, q9wPane::StopOldServer},
        {1, "Your password has expired", 0, 0, 0, q9wPane::StopOldServer},
        {2, "Client 'x' unknown - use 'client' command to create it.", 33, 0, 0,
         q9wPane::StopClientHint},
        {2, "Client 'x' unknown - use 'client' command to create it.", 33, 1, 0,
         q9wPane::StopClientHint},
        {2, "User bob doesn't exist.", 33, 1, 0, q9wPane::StopLoginHint},
        {2, "//depot/x - no such file(s).", 33, 0, 0, q9wPane::ShowBox},
        {2, "//depot/x - no such file(s).", 33, 1, 0, q9wPane::ShowNothing},
        {4, "Password should be at least 8 characters.", 33, 0, 0, q9wPane::StopChangeHint},
        {4, "Your session has expired, please login again.", 33, 0, 0, q9wPane::StopLoginHint},
        {4, "Password invalid.", 33, 0, 0, q9wPane::StopLoginHint},
        {4, "Access denied.", 33, 0, 0, q9wPane::ShowBox},
        {33, "Too many rows.", 33, 0, 0, q9wPane::StopWithBox},
        {35, "Too many rows.", 33, 1, 0, q9wPane::StopWithBox},
        {38, "Locked.", 33, 0, 0, q9wPane::StopWithBox},
        {36, "Quorvant password (Q9PASSWD) invalid or unset.", 33, 0, 1, q9wPane::StopAdminNotice},
        {36, "Quorvant password (Q9PASSWD) invalid or unset.", 33, 0, 0, q9wPane::StopLoginHint},
        {36, "Connect failed.", 33, 0, 0, q9wPane::StopWithBox},
        {17, "File(s) up-to-date.", 33, 0, 0, q9wPane::ShowBox},
        {17, "File(s) up-to-date.", 33, 1, 0, q9wPane::ShowBox},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q9wPane::Classify(c.generic, c.text, c.level, c.asWarning, c.noAuth), c.outcome)
            << c.generic << " " << c.text << " level " << c.level;
}

// Takes the same decisions through a live pane and checks their effects: the box, the stop flag
// and the warning text.
TEST(PaneErrors, ReportErrorWritesItsBoxOnceAndStops)
{
    auto b = Get("/@md=d@//depot/?ac=83");
    (*b)->capture = 1;
    // One view serves all panes here, since Captured empties the page text between cases.
    q9wView view(&b->Get());
    struct Case {
        // Severity counts besides the generic code: 4 stops the pane although its generic code 9
        // is not among the stopping ones tested above. With asWarning set, severity 2 goes to
        // WarningText, while severity 1 without it gets a box.
        int severity;
        int generic;
        const char *text;
        int asWarning;
        const char *shown; // null: nothing on the page
        int stopped;
        const char *warning;
    } cases[] = {
        {3, 0, "quiet", 0, nullptr, 0, nullptr},
        {4, 9, "fatal <b>x</b>", 0, "fatal &lt;b&gt;x&lt;&#x2F;b&gt;", 1, nullptr},
        {3, 4, "Access denied for \"</script>\\", 0,
         "Access denied for &quot;&lt;&#x2F;script&gt;\\", 0, nullptr},
        {3, 2, "no such file(s).", 1, nullptr, 0, nullptr},
        {2, 17, "up-to-date <x>", 1, nullptr, 0, "up-to-date <x>"},
        {1, 17, "note", 0, "note", 0, nullptr},
        {3, 35, "Too many rows.", 0, "Too many rows.", 1, nullptr},
    };
    for (const Case &c : cases) {
        // A new pane for each row, because stopped, errorShown and the trace persist, and
        // errorOnce would suppress the box of a later row.
        TracePane pane(&view, &b->Get());
        Error e = Failed(c.severity, c.generic, c.text);
        pane.ReportError(&e, c.asWarning);
        std::string page = Captured(*b);
        EXPECT_EQ(pane.stopped, c.stopped) << c.text;
        // Holds even for the quiet error with generic code 0: the pane is begun before it is
        // decided whether anything is shown.
        EXPECT_EQ(pane.ops.find("begin "), 0u) << c.text << ": the pane begins first";
        if (c.shown) {
            // The escaped text must follow the font tag directly, which ties it to the error box
            // and not to some other place on the page.
            EXPECT_NE(page.find(std::string("<Font color=\"red\">\n") + c.shown), std::string::npos)
                << c.text << "\n"
                << page;
            EXPECT_EQ(pane.errorShown, 1);
        } else {
            EXPECT_EQ(page.find("red"), std::string::npos) << c.text << "\n" << page;
        }
        // ReportError adds a newline to the warning, so "up-to-date <x>" is expected with one at
        // its end. It is not escaped at this point; that is left to the pane's WarningText.
        EXPECT_EQ(pane.warnings, c.warning ? std::string(c.warning) + "\n" : "") << c.text;
        EXPECT_EQ(page.find("</script>"), std::string::npos) << page;
    }

    // One box per pane while errorOnce is set; every box once cleared.
    for (int once : {1, 0}) {
        TracePane pane(&view, &b->Get());
        pane.errorOnce = once;
        Error first = Failed(3, 4, "first"), second = Failed(3, 4, "second");
        pane.ReportError(&first, 0);
        pane.ReportError(&second, 0);
        std::string page = Captured(*b);
        EXPECT_NE(page.find("first"), std::string::npos);
        // The two sides must agree: with once at 1 the second text has to be absent, with 0 it has
        // to be present.
        EXPECT_EQ(page.find("second") != std::string::npos, !once) << page;
    }
}

TEST(PaneErrors, HintsAndBoxesBuiltFromEscapedPieces)
{
    // With authentication: the login box keeps its form and its text
    // escaped; the client choice keeps the text before the phrase.
    auto b =
        Browser("GET /@md=d@//depot/?ac=83&x=%3Cq%3E HTTP/1.0\r\nHost: web:8080\r\n\r\n", "", {});
    (*b)->noAuth = 0;
    (*b)->capture = 1;
    // The request's own URL carries an escaped <q>, so markup also reaches the pane through the
    // address and not just through the error text.
    q9wView view(&b->Get());
    {
        // Each part has its own pane, since passwordHintShown and stopped from one error must not
        // affect the next.
        TracePane pane(&view, &b->Get());
        Error e = Failed(3, 4, "Password invalid for <user\"x>.");
        pane.ReportError(&e, 0);
        std::string page = Captured(*b);
        EXPECT_EQ(pane.stopped, 1);
        EXPECT_EQ(pane.passwordHintShown, 1);
        EXPECT_NE(page.find("Password invalid for &lt;user&quot;x&gt;."), std::string::npos)
            << page;
        EXPECT_EQ(page.find("<user"), std::string::npos);
        EXPECT_NE(page.find("?ac=202"), std::string::npos) << page;
        // The message kept for later has to begin by closing the form.
        EXPECT_EQ(std::string(pane.keptMessage.Text()).find("</Form>"), 0u);
    }
    {
        TracePane pane(&view, &b->Get());
        Error e = Failed(3, 2, "Client '<b>' unknown - use 'client' command to create it.");
        // Passed as a warning, yet the client hint still appears and stops the pane, in agreement
        // with the Classify table.
        pane.ReportError(&e, 1);
        std::string page = Captured(*b);
        EXPECT_EQ(pane.stopped, 1);
        // The text up to "unknown - " is kept and escaped, and the server's advice after it gives
        // way to the pane's own wording, starting with "either".
        EXPECT_NE(page.find("Client &#x27;&lt;b&gt;&#x27; unknown - either "), std::string::npos)
            << page;
        EXPECT_NE(page.find("choose an existing client</a>."), std::string::npos) << page;
        EXPECT_NE(page.find("window.location = '"), std::string::npos);
        EXPECT_NE(page.find("ac=182"), std::string::npos) << page;
        EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    }
    // Without authentication the password problem goes to the
    // administrator.
    (*b)->noAuth = 1;
    {
        TracePane pane(&view, &b->Get());
        // The same error text would lead to the login hint with authentication on. Here the fixed
        // notice replaces it.
        Error e = Failed(3, 36, "Quorvant password (Q9PASSWD) invalid or unset.");
        pane.ReportError(&e, 0);
        std::string page = Captured(*b);
        EXPECT_NE(page.find("Q9Web has encountered a Quorvant password error.<br>\nPlease "
                            "contact your Q9Web administrator to resolve this problem."),
                  std::string::npos)
            << page;
    }
}

// The script the test server plays. Each kind of output carries its own tag, such as <a> in a
// record and <one> in an info line, so a raw tag on the page tells which path failed to escape.
// The changes command releases without sending anything.
const char kCommands[] =
    "command files\n"
    "    send client-FstatInfo depotFile=\"//depot/<a>.c\" headRev=3 type=text\n"
    "    send client-FstatInfo depotFile=//depot/b.c headRev=1 type=binary\n"
    "    send client-OutputInfo data=\"info <one>\" level=1\n"
    "    send client-OutputText data=\"text & </script>\"\n"
    "    error warning:17:6:5 \"//depot/c.c - warned <w>\"\n"
    "    error failed:4:6:6 \"denied \\\"<d>\\\"\"\n"
    "command changes\n"
    "    release\n";

// Runs one command through the pane; the captured page.
std::string RunCommand(BrowserRequest &b, q9wPane &pane, const char *command)
{
    // The pane receives the output while the command runs. The page is read after EndCommand, so
    // that whatever ending the command writes is included.
    b->CommandRunner(command, 0, nullptr, &pane);
    b->EndCommand();
    return Captured(b);
}

// The test server on a scenario, a request connected to it whose page is
// captured, and a pane of a framed view.
struct ServedPane {
    // Disconnecting here ends the connection while the server member still exists, also when an
    // assertion leaves the test early.
    ~ServedPane() { Disconnect(); }

    // Connects only if the server started. Tests that need another request head or inetd setting
    // call server.Start themselves and then Connect.
    bool Start(const std::string &scenario) { return server.Start(scenario) && Connect(); }
    // A request with the head given (a GET of the folder page by default).
    bool Connect(const std::string &head = "", int inetd = 0)
    {
        // Drops the earlier connection first, so one server can serve several connections in turn,
        // as the trigger test needs.
        Disconnect();
        b = head.empty() ? Get("/@md=d@//depot/?ac=83", server.Address())
                         : Browser(head, server.Address());
        (*b)->inetd = inetd;
        Error e;
        (*b)->Connect(&e);
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
        (*b)->capture = 1;
        // The pane points to the view and both point to the request, so they are made in this
        // order and released in reverse.
        view.reset(new q9wView(&b->Get()));
        pane.reset(new TracePane(view.get(), &b->Get()));
        return !e.Test();
    }
    // Reuses the current pane, so its trace grows over several commands until Connect makes a new
    // one.
    std::string Run(const char *command) { return RunCommand(*b, *pane, command); }
    void Disconnect()
    {
        // Makes a second call harmless: tests disconnect early to look at what the server
        // received, and the destructor then calls this again.
        if (!b)
            return;
        // Pane and view go before the request they point to.
        pane.reset();
        view.reset();
        Error e;
        (*b)->Disconnect(&e);
        b.reset();
    }

    // Declared first, so the environment is set up before the server and the connection exist and
    // is restored after they are gone.
    clienttest::ScopedEnv env;
    TestServer server{Q9_SOURCE_DIR};
    std::unique_ptr<BrowserRequest> b;
    std::unique_ptr<q9wView> view;
    std::unique_ptr<TracePane> pane;
};

TEST(PaneCommands, RecordsInfoTextErrorsAndWarningsOfARealCommand)
{
    ServedPane s;
    ASSERT_TRUE(s.Start(kCommands));
    // The script sends two errors, and the default of one box per pane would hide the second.
    s.pane->errorOnce = 0;
    std::string page = s.Run("files");
    // Two records bring a single "first", and the begin follows it. Both errors become boxes, the
    // one with severity warning as well, and "end" comes last.
    EXPECT_EQ(s.pane->ops, "first begin record record info1 text box box end ") << page;
    size_t begin = page.find("<!-- BEGIN TRACE -->"), end = page.find("<!-- END TRACE -->");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    for (const char *shown :
         {"depotFile=&#x2F;&#x2F;depot&#x2F;&lt;a&gt;.c", "headRev=3", "<i>info &lt;one&gt;</i>",
          "text &amp; &lt;&#x2F;script&gt;", "&#x2F;&#x2F;depot&#x2F;c.c - warned &lt;w&gt;",
          "denied &quot;&lt;d&gt;&quot;"}) {
        size_t at = page.find(shown);
        EXPECT_NE(at, std::string::npos) << shown << "\n" << page;
        // Everything shown has to lie between the two markers, so no output escapes the pane's
        // begin and end.
        EXPECT_LT(begin, at);
        EXPECT_GT(end, at);
    }
    for (const char *raw : {"<a>", "<one>", "</script>", "<w>", "<d>"})
        EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    // The failed error matches none of the stopping messages, so the pane goes on after its box.
    EXPECT_EQ(s.pane->stopped, 0);
}

TEST(PaneCommands, EveryCommandBeginsAndEndsThePane)
{
    ServedPane s;
    ASSERT_TRUE(s.Start(kCommands));
    // A command without output still begins and ends; the next command
    // through the same pane begins again.
    s.Run("changes");
    EXPECT_EQ(s.pane->ops, "begin end ");
    // The end has to clear begun, since otherwise the next command through this pane would not
    // call BeginPane.
    EXPECT_EQ(s.pane->begun, 0);
    s.Run("changes");
    EXPECT_EQ(s.pane->ops, "begin end begin end ");
}

// Trigger output arrives as an info error with the text in a parameter. The line sent after it
// proves that the command went on normally.
TEST(PaneCommands, TriggerOutputNeverReachesThePage)
{
    ServedPane s;
    // Starts just the server, because each pass of the loop connects with its own inetd setting.
    ASSERT_TRUE(s.server.Start("command submit\n"
                               "    error info:5:7:362 %result% result=\"trigger <said> this\"\n"
                               "    send client-OutputInfo data=after level=0\n"));
    for (int inetd : {0, 1}) {
        ASSERT_TRUE(s.Connect("", inetd));
        // Capturing covers the command alone and stops before the checks, so that failure messages
        // are not swallowed.
        testing::internal::CaptureStdout();
        std::string page = s.Run("submit");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(page.find("trigger"), std::string::npos) << page;
        // No operation stands for the trigger text: it is taken out before the pane sees it.
        EXPECT_EQ(s.pane->ops, "begin info0 end ");
        // With inetd set the text must not reach standard output either. Without it the text goes
        // there unescaped.
        if (inetd) {
            EXPECT_EQ(out.find("trigger"), std::string::npos) << "with -i: " << out;
        } else {
            EXPECT_NE(out.find("trigger <said> this"), std::string::npos) << out;
        }
    }
}

// Follows a posted form through decoding, the spec layout and the reply to the server's request
// for data.
TEST(PaneCommands, PostedSpecFormReachesTheServer)
{
    ServedPane s;
    ASSERT_TRUE(s.server.Start("command change\n"
                               "    send client-InputData "
                               "specdef=\"Change;code:201;;Description;code:206;type:text;;\" "
                               "confirm=dm-SpecInput\n"
                               "    expect dm-SpecInput data->form\n"
                               "    send client-OutputInfo data=\"saved\" level=0\n"));
    // The body is URL encoded: a plus is a space, %0A a newline, and %3C and %3E the angle
    // brackets. Description thus holds two lines, "first line" and "second <line>".
    std::string body = "Change=new&Description=first+line%0Asecond+%3Cline%3E";
    ASSERT_TRUE(s.Connect("POST /@md=d@//depot/?ac=5 HTTP/1.0\r\nHost: web:8080\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body));
    (*s.b)->AddArg(StrRef("-i"));
    s.Run("change");
    EXPECT_EQ(s.pane->stopped, 0);
    // The connection is closed and the server stopped before its messages are read, so the
    // exchange is over by then.
    s.Disconnect();
    ASSERT_TRUE(s.server.Stop());
    auto sent = s.server.Received("dm-SpecInput");
    // One reply for one request; sending the form twice would be caught here.
    ASSERT_EQ(sent.size(), 1u);
    std::string form = sent[0]->Get("data");
    EXPECT_NE(form.find("Change:\tnew"), std::string::npos) << form;
    // Text fields start on the line below their tag, with a tab before every line. The brackets
    // stay raw, because this goes to the server as spec text and not to the page as HTML.
    EXPECT_NE(form.find("Description:\n\tfirst line\n\tsecond <line>"), std::string::npos) << form;
}

// The default request is a GET with no form fields. The server still gets a reply, with empty data
// as the script expects, and the pane then shows kFormWithoutData and stops.
TEST(PaneCommands, SpecFormWithoutDataStopsThePane)
{
    ServedPane s;
    ASSERT_TRUE(s.Start("command change\n"
                        "    send client-InputData specdef=\"Change;code:201;;\" "
                        "confirm=dm-SpecInput\n"
                        "    expect dm-SpecInput data=\"\"\n"));
    std::string page = s.Run("change");
    EXPECT_EQ(s.pane->stopped, 1);
    EXPECT_NE(page.find(q9wPane::kFormWithoutData), std::string::npos) << page;
    s.Disconnect();
    EXPECT_TRUE(s.server.Stop());
}

// A private directory for one test, removed with its contents when the object goes out of scope.
struct TempDir {
    TempDir()
    {
        // A writable array, since mkdtemp replaces the X characters in place and returns the same
        // buffer.
        char pattern[] = "/tmp/q9wpane-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string Write(const std::string &name, const std::string &text)
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned.
        std::ofstream(path + "/" + name) << text;
        return path + "/" + name;
    }
    std::string path;
};

// Sets the path without opening the file; the diff does that itself.
std::unique_ptr<FileSys> TextFile(const std::string &path)
{
    std::unique_ptr<FileSys> f(FileSys::Create(TypeText));
    f->SetPath(StrRef(path.c_str()));
    return f;
}

// Runs the built-in diff on files whose changed line holds markup, so the diff text must pass
// through the escaping of TextOutput.
TEST(PaneDiff, InternalDiffBecomesTextOutput)
{
    clienttest::ScopedEnv env;
    TempDir dir;
    auto a = TextFile(dir.Write("a.txt", "one\ntwo <b>\nthree\n"));
    auto c = TextFile(dir.Write("c.txt", "one\n2 </script>\nthree\n"));
    auto b = Get("/@md=d@//depot/?ac=83");
    (*b)->capture = 1;
    q9wView view(&b->Get());
    TracePane pane(&view, &b->Get());
    // An array rather than a literal, because Diff takes a modifiable string.
    char flags[] = "u";
    Error e;
    pane.Diff(a.get(), c.get(), 0, flags, &e);
    std::string page = Captured(*b);
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    // The whole diff arrives in one text call. There is no "end", as no command was run that could
    // end the pane.
    EXPECT_EQ(pane.ops, "begin text ");
    EXPECT_NE(page.find("-two &lt;b&gt;<br>+2 &lt;&#x2F;script&gt;"), std::string::npos) << page;
    // Binary files only say that they differ.
    std::unique_ptr<FileSys> x(FileSys::Create(TypeBinary)), y(FileSys::Create(TypeBinary));
    // The files have equal length and differ in one byte, so a comparison of sizes alone would not
    // notice the difference.
    x->SetPath(StrRef(dir.Write("x.bin", "ab").c_str()));
    y->SetPath(StrRef(dir.Write("y.bin", "ac").c_str()));
    pane.Diff(x.get(), y.get(), 0, flags, &e);
    EXPECT_NE(Captured(*b).find("<i>(... files differ ...)\n</i>"), std::string::npos);
}

// Swaps the diff program for a script that records its arguments, to show how names and flags
// reach it.
TEST(PaneDiff, ExternalProgramGetsOneArgumentEachAndPlainFlags)
{
    clienttest::ScopedEnv env;
    TempDir dir;
    std::string record = dir.path + "/args";
    // The script writes one bracketed line per argument. A name split at its space would therefore
    // appear as two lines.
    std::string program = dir.Write("record.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" "
                                                 ">> '" +
                                                     record + "'; done\n");
    chmod(program.c_str(), 0700);
    env.Set("Q9DIFF", program);
    // The space, the semicolon and, in the next name, $(x) would all change the command if a shell
    // interpreted them.
    auto a = TextFile(dir.Write("a b;.txt", "one\n"));
    auto c = TextFile(dir.Write("$(x).txt", "two\n"));
    auto b = Get("/@md=d@//depot/?ac=83");
    (*b)->capture = 1;
    q9wView view(&b->Get());
    TracePane pane(&view, &b->Get());
    // Just the letters survive, joined behind one dash: u, rm, rf become -urmrf, and the
    // semicolon, spaces and slash are dropped.
    char flags[] = "u; rm -rf /";
    Error e;
    pane.Diff(a.get(), c.get(), 0, flags, &e);
    EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    std::ifstream in(record);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, "[-urmrf]\n[" + dir.path + "/a b;.txt]\n[" + dir.path + "/$(x).txt]\n");
    EXPECT_EQ(Captured(*b), "") << "the external diff shows nothing on the page";
    // The run with flags leaves the count at 0; the later run with empty flags on the same
    // differing files raises it to 1.
    EXPECT_EQ(pane.diffCount, 0);
    char none[] = "";
    pane.Diff(a.get(), c.get(), 0, none, &e);
    EXPECT_EQ(pane.diffCount, 1);
}

// Each directory of the path becomes a link, so its name appears in both an attribute and visible
// text.
TEST(PaneHelpers, BreadcrumbsEscapeHostilePaths)
{
    struct Case {
        const char *url;
        const char *path;
        // With 1 the last part is a file and gets a link with ac=22; with 0 that action must not
        // occur anywhere on the page.
        int linkFile;
        std::vector<std::string> shown;
    } cases[] = {
        {"/@md=d@//depot/?ac=83", "//", 0, {">//</a><span class=\"status\">...</span>"}},
        {"/@md=d@//depot/a/?ac=83",
         "//depot/a/",
         0,
         {">depot</a><span class=\"status\">/</span>", ">a</a><span class=\"status\">/...</span>",
          "<a href=\"?ac=83\" class=\"status\">a</a>"}},
        {"/@md=d@//depot/x/?ac=83",
         "//depot/<x>/\"q\"/a\\b<script>.c",
         1,
         {">&lt;x&gt;</a>", ">&quot;q&quot;</a>", ">a\\b&lt;script&gt;.c</a>", "ac=22"}},
        {"/@md=d@//depot/x/?ac=83", "//depot/'on'/x", 0, {">&#x27;on&#x27;</a>"}},
    };
    for (const Case &c : cases) {
        auto b = Get(c.url);
        (*b)->capture = 1;
        q9wView view(&b->Get());
        TracePane pane(&view, &b->Get());
        pane.PathBreadcrumb(c.path, c.linkFile, 0, 1);
        std::string page = Captured(*b);
        for (const std::string &s : c.shown)
            EXPECT_NE(page.find(s), std::string::npos) << c.path << ": " << s << "\n" << page;
        // The quoted fragments include the following tag character, because plain quotes around an
        // attribute value are legitimate elsewhere in the page.
        for (const char *raw : {"<x>", "<script>", "\"q\"", "'on'<", "'on'</a>"})
            EXPECT_EQ(page.find(raw), std::string::npos) << c.path << ": " << raw << "\n" << page;
        if (!c.linkFile) {
            EXPECT_EQ(page.find("ac=22"), std::string::npos) << page;
        }
    }
}

TEST(PaneHelpers, WorkspaceBreadcrumbUnderTheRootOrPlain)
{
    TempDir dir;
    // Parents come before children, since mkdir makes one level at a time. The <q> directory lies
    // beside ws and so outside the workspace root.
    for (const char *sub : {"/ws", "/ws/sub", "/ws/sub/<x>", "/<q>"})
        mkdir((dir.path + sub).c_str(), 0700);
    std::string root = dir.path + "/ws/";
    struct Case {
        std::string path;
        int action;
        // The return value and pathUnderRoot are separate answers: the missing directory is under
        // the root but writes no breadcrumb, giving 0 and 1, while <q> gives 0 for both.
        int written;
        int under;
        std::vector<std::string> shown;
    } cases[] = {
        {root, 83, 1, 1, {"<span class=\"status\">...</span>"}},
        {root + "sub/<x>/",
         83,
         1,
         1,
         {">sub</a><span class=\"status\">/</span>",
          ">&lt;x&gt;</a><span class=\"status\">/...</span>"}},
        {dir.path + "/<q>/",
         104,
         0,
         0,
         {"&lt;q&gt;&#x2F;<br>", "Workspace root is unset or not in current path!"}},
        {root + "missing/", 104, 0, 1, {"The path entered could not be found."}},
    };
    for (const Case &c : cases) {
        // The URL always names the root itself. The path being tested goes in through the call, so
        // the case does not depend on how the request parses it.
        auto b = Get("/@md=w&wr=" + root + "@" + root + "?ac=" + std::to_string(c.action));
        (*b)->capture = 1;
        q9wView view(&b->Get());
        TracePane pane(&view, &b->Get());
        EXPECT_EQ(pane.WorkspaceBreadcrumb(c.path.c_str(), 0, 0), c.written) << c.path;
        // Checked after the call, which sets it.
        EXPECT_EQ(pane.pathUnderRoot, c.under) << c.path;
        std::string page = Captured(*b);
        for (const std::string &s : c.shown)
            EXPECT_NE(page.find(s), std::string::npos) << c.path << ": " << s << "\n" << page;
        EXPECT_EQ(page.find("<x>"), std::string::npos) << page;
        EXPECT_EQ(page.find("<q>"), std::string::npos) << page;
    }
}

// Checks the bits computed from a file record, then the masks used when there is no record.
TEST(PaneHelpers, FileStateMask)
{
    struct Case {
        // A field can count by being there at all: ourLock, otherLock and unresolved are given
        // with empty values. The two edit rows differ only in text against text+l, and the mask
        // then differs only in 0x100000.
        std::vector<std::pair<const char *, const char *>> fields;
        // With headRev 3, a haveRev of 3 leaves out 0x8 and a haveRev of 2 sets it. A record with
        // no fields still gives 0x1, 0x2, 0x80 and 0x400.
        int mask;
    } cases[] = {
        {{}, 0x1 | 0x2 | 0x80 | 0x400},
        {{{"headRev", "3"}, {"haveRev", "3"}, {"headType", "text"}},
         0x3 | 0x4 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400 | 0x8000 | 0x10000 | 0x40000},
        {{{"headRev", "3"}, {"haveRev", "2"}, {"headType", "binary"}},
         0x3 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x4000 | 0x8000 | 0x10000 | 0x40000},
        {{{"headRev", "1"}, {"headType", "text"}, {"action", "edit"}, {"ourLock", ""}},
         0x3 | 0x4 | 0x8 | 0x10 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x8000 |
             0x20000 | 0x40000 | 0x100000},
        {{{"headRev", "1"}, {"headType", "text+l"}, {"action", "edit"}, {"ourLock", ""}},
         0x3 | 0x4 | 0x8 | 0x10 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x8000 |
             0x20000 | 0x40000},
        {{{"type", "binary"}, {"action", "add"}, {"unresolved", ""}},
         0x3 | 0x100 | 0x2000 | 0x20000 | 0x80000 | 0x200000},
        {{{"headType", "text"}, {"action", "delete"}, {"otherLock", ""}},
         0x3 | 0x100 | 0x400 | 0x40000},
    };
    auto b = Get("/@md=d@//depot/?ac=83");
    q9wView view(&b->Get());
    TracePane pane(&view, &b->Get());
    for (const Case &c : cases) {
        StrBufDict record;
        for (const auto &f : c.fields)
            record.SetVar(f.first, f.second);
        EXPECT_EQ(pane.FileStateMask(&record), c.mask) << std::hex << c.mask;
    }
    // With a null record the pb argument alone picks the mask. In hexadecimal, 32799 is 0x801F, 21
    // is 0x15, 263 is 0x107 and 32855 is 0x8057; 57 and a missing pb both give 1.
    struct Page {
        const char *pb;
        int mask;
    } pages[] = {{"56", 32799}, {"58", 21}, {"59", 263}, {"60", 32855}, {"57", 1}, {nullptr, 1}};
    for (const Page &p : pages) {
        std::string url = p.pb ? std::string("/@md=d&pb=") + p.pb + "@//depot/?ac=83"
                               : std::string("/@md=d@//depot/?ac=83");
        // The argument belongs to the request, so each row needs its own request, view and pane.
        auto r = Get(url);
        q9wView v(&r->Get());
        TracePane none(&v, &r->Get());
        EXPECT_EQ(none.FileStateMask(nullptr), p.mask) << (p.pb ? p.pb : "no pb");
    }
}

// bytesSent is set by hand to reach the limit without producing that much output.
TEST(PaneHelpers, PageLimitWarnedOnceAfterTheLimit)
{
    auto b = Get("/@md=d@//depot/?ac=83");
    (*b)->capture = 1;
    (*b)->pageLimit = 100;
    q9wView view(&b->Get());
    TracePane pane(&view, &b->Get());
    (*b)->bytesSent = 100;
    // The limit is exceeded only above 100: 100 answers 0 and writes nothing, 101 answers 1 and
    // writes the warning.
    EXPECT_EQ(pane.PageLimitReached(), 0) << "equal is still within";
    EXPECT_EQ(Captured(*b), "");
    (*b)->bytesSent = 101;
    EXPECT_EQ(pane.PageLimitReached(), 1);
    std::string page = Captured(*b);
    EXPECT_NE(page.find("WARNING: data on this page has been truncated because the page "
                        "content limit was exceeded!<p>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("ac=79#pcl\">Change the page content limit</a>"), std::string::npos)
        << page;
    // Later calls go on answering 1, so callers still stop, but pageLimitWarned keeps the warning
    // from being written again.
    EXPECT_EQ(pane.PageLimitReached(), 1);
    EXPECT_EQ(Captured(*b), "");
    EXPECT_EQ(pane.pageLimitWarned, 1);
}

// A page whose pane renders a real command: the frame around it loads in
// the browser with no script error.
class CommandPage : public q9wView {
  public:
    // The title is set in the constructor because Display writes the frame around Body.
    explicit CommandPage(q9wRequest *r) : q9wView(r) { windowTitle.Set("Files"); }
    void Body() override
    {
        // The pane exists just for this call, so the command must be ended before Body returns.
        TracePane pane(this, request);
        pane.errorOnce = 0;
        request->CommandRunner("files", 0, nullptr, &pane);
        request->EndCommand();
    }
};

TEST(PaneCommands, PageWithARealCommandLoadsInTheBrowser)
{
    // The test needs a real browser and is skipped, not failed, where none is found.
    if (Chromium::Binary().empty())
        GTEST_SKIP() << "chromium is not installed";
    clienttest::ScopedEnv env;
    TestServer server(Q9_SOURCE_DIR);
    ASSERT_TRUE(server.Start(kCommands));
    // Capture stays off here, so the page goes into the HTTP answer that is read below.
    auto b = Get("/@md=d@//depot/?ac=83", server.Address());
    Error e;
    (*b)->Connect(&e);
    ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);
    {
        // The inner block ends the page's life before the request is disconnected.
        CommandPage page(&b->Get());
        page.Display();
    }
    (*b)->Disconnect(&e);
    std::string answer = b.get()->Answer();
    // The headers end at the first empty line; the 4 added below skips its two line breaks,
    // leaving the HTML.
    size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << answer;
    TempDir dir;
    std::string file = dir.Write("page.html", answer.substr(body + 4));
    BrowserPage loaded = Chromium::DumpDom("file://" + file);
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    EXPECT_FALSE(loaded.ScriptError()) << loaded.ConsoleText();
    // The browser writes its parsed document out again: quotes in text come back plain, while
    // angle brackets remain escaped. So this form proves that <d> was text and not an element.
    EXPECT_NE(loaded.dom.find("denied \"&lt;d&gt;\""), std::string::npos) << loaded.dom;
    EXPECT_NE(loaded.dom.find("info &lt;one&gt;"), std::string::npos) << loaded.dom;
}

} // namespace

namespace {

// Returns the tags in the order they have after SeqFieldOrder. The pane has no view or request, as
// ordering needs just the spec and the editable flag.
std::string FieldOrder(const std::string &definition, int editable)
{
    Error e;
    q9wPane pane(nullptr, nullptr);
    pane.specEditable = editable;
    // The spec must be in place before the ordering, which rearranges its fields and reads the seq
    // marks from the definition text passed in separately.
    pane.spec = new Spec(definition.c_str(), "", &e);
    EXPECT_FALSE(e.Test()) << definition;
    pane.SeqFieldOrder(StrRef(definition.c_str()));
    std::string order;
    for (int i = 0; i < pane.spec->Count(); ++i)
        order += std::string(pane.spec->Get(i)->tag.Text()) + " ";
    return order;
}

TEST(PaneSpec, FieldsOrderedBySeq)
{
    std::string many;
    // The marks run backwards, F0 with 60 down to F59 with 1. Following them would reverse the
    // list, so an unchanged order shows that they were ignored as a whole and not applied to a
    // part.
    for (int i = 0; i < 60; ++i)
        many += "F" + std::to_string(i) + ";code:" + std::to_string(300 + i) +
                ";seq:" + std::to_string(60 - i) + ";;";
    std::string manyOrder;
    for (int i = 0; i < 60; ++i)
        manyOrder += "F" + std::to_string(i) + " ";
    // A field without a mark takes the place left free: with A at 2, B at 1 and C unmarked the
    // result is B A C, and with just B at 1, A moves to second. Places 1 and 3 for two fields
    // leave a gap, so nothing moves.
    struct Case {
        std::string definition;
        int editable;
        std::string order;
    } cases[] = {
        {"A;code:1;seq:2;;B;code:2;seq:1;;C;code:3;;", 1, "B A C "},
        {"A;code:1;;B;code:2;seq:1;;", 1, "B A "},
        {"A;code:1;seq:2;;B;code:2;seq:1;;", 0, "A B "},     // not an editable form
        {"A;code:1;seq:3;;B;code:2;seq:1;;", 1, "A B "},     // a gap: decoded order
        {"A;code:1;seq:2;;B;code:2", 1, "B A "},             // the last mark missing
        {"A;code:1;seq:99999999999;;B;code:2;;", 1, "A B "}, // out of range
        {many, 1, manyOrder}, // more fields than the order holds: none dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldOrder(c.definition, c.editable), c.order) << c.definition;
}

} // namespace
