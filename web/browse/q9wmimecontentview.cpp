/*
 * Answers a request with one file's contents or one command's output, without the page frame of
 * the other views. The view picks the route (depot file, workspace file or command from the URL),
 * makes the checks that route needs and runs the commands. The pane takes the output through its
 * callbacks and writes the HTTP reply. The head is written only when the first output arrives,
 * because its type depends on what that output is, and headerSent keeps a second one from
 * following. typedHeads and markupBody remember what kind of body was announced, so that a later
 * error is written in a form that suits it.
 */
#include "web/browse/q9wmimecontentview.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "client/clientapi.h"
#include "support/options.h"
#include "sys/charset/charsetapi.h"
#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "sys/hostinfo.h"
#include "web/browse/mimetypes.h"
#include "web/framework/q9werrorview.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/framework/q9wrunview.h"
#include "web/framework/q9wworkspacepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurlcommand.h"
#include "web/server/web822.h"
#include "web/session/iconstore.h"
#include "web/session/q9wworkspacepane.h"

namespace {

const char kNoData[] = "Q9 command returned no data, or there was an error.";
const char kNotFound[] = "File not found, or file is empty.";
const char kSymlink[] = "A Symlink may not be viewed by a remote browser.";

int IsCommandAction(int ac)
{
    return ac == Ac::UrlCommandText || ac == Ac::UrlCommandTagged || ac == Ac::UrlCommandXml;
}

// The charset parameter of a server character set name.
const char *ServerCharsetName(const StrPtr &name)
{
    // Any other character set gives null, and WriteContentHeader then names no charset. A file of
    // unknown type is in that case announced as text only if forceText is set.
    switch (CharSetApi::Lookup(name.Text())) {
    case CharSetApi::UTF_8:
        return "utf-8";
    case CharSetApi::UTF_16:
        return "UTF-16";
    case CharSetApi::SHIFTJIS:
        return "shift_jis";
    case CharSetApi::EUCJP:
        return "EUC-JP";
    default:
        return nullptr;
    }
}

// A setting from the configuration file of this program's folder, else
// the environment (never from the folder a command runs in).
void ReadSetting(const char *name, StrBuf &out)
{
    Enviro enviro;
    StrBuf cwd;
    HostInfo().GetCwd(cwd, &enviro);
    enviro.Config(cwd);
    // Without a value out is left untouched, so callers pass an empty buffer and test its length
    // afterwards.
    if (const char *v = enviro.Get(name))
        out.Set(v);
}

// The directory a URL command runs in: the workspace's root, so that a
// relative path names a file of the workspace. Without a root (none
// known, or "null") the workspace's own name in client syntax, which
// names no folder of this host.
void CommandDirectory(q9wRequest *request, StrBuf &out)
{
    const StrBuf &root = request->clientRoot;
    // FoldCompare gives nonzero for different strings, so this branch takes a root that is set and
    // is not "null" in any letter case.
    if (root.Length() && StrPtr::FoldCompare(root.Text(), "null"))
        out.Set(root);
    else
        out << "//" << request->api->GetClient();
}

// The text of a message this server wrote as markup (a password or
// client hint): its tags left out, a line break or paragraph as a line
// end, the escaper's character references as their characters.
void MarkupAsText(const char *markup, StrBuf &out)
{
    static const struct {
        const char *reference;
        char character;
    } kReferences[] = {{"&lt;", '<'},    {"&gt;", '>'},   {"&amp;", '&'}, {"&quot;", '"'},
                       {"&#x27;", '\''}, {"&#x2F;", '/'}, {"&nbsp;", ' '}};
    // One pass from left to right, for example "a&lt;b<br>c" becomes "a<b", a line end and "c".
    // Replaced text is not scanned again, so "&amp;lt;" ends as "&lt;" and not as "<".
    for (const char *p = markup; *p;) {
        if (*p == '<') {
            // A "<" that is never closed ends the text here: what follows it is dropped.
            const char *end = strchr(p, '>');
            if (!end)
                break;
            // Only the first three characters are compared, so "<br/>" and "<br />" also give a
            // line end, while "</p>" or a "<p" with attributes is dropped without one.
            if (!strncasecmp(p, "<br", 3) || !strncasecmp(p, "<p>", 3))
                out.Extend('\n');
            p = end + 1;
            continue;
        }
        // An "&" that starts none of the listed references is copied as it stands.
        bool replaced = false;
        if (*p == '&') {
            for (const auto &r : kReferences) {
                size_t n = strlen(r.reference);
                if (!strncmp(p, r.reference, n)) {
                    out.Extend(r.character);
                    p += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.Extend(*p++);
    }
}

} // namespace

// --- the view ---

q9wMimeContentView::q9wMimeContentView(q9wRequest *r) : q9wView(r) {}

void q9wMimeContentView::Display()
{
    // The download action is tested first, so it is handled as a download even if the URL would
    // also pass as a command.
    if (request->action == Ac::DownloadFileFromWorkspace)
        Download();
    else if (q9wUrlCommand::InRequest(request->action, request->url.Text()))
        UrlCommand();
    else
        DepotContent();
}

void q9wMimeContentView::Refuse(const char *text, const char *topic)
{
    // The error page is written before the connection is closed. An error from closing has no
    // reader left and is dropped with e.
    StrBuf message(text);
    q9wErrorView(request, &message, 0, topic, nullptr).Display();
    Error e;
    request->Disconnect(&e);
}

void q9wMimeContentView::DepotContent()
{
    // The first revision found wins: "rev1" of the state, "rev1" of the query, then "rev" of the
    // query.
    StrPtr *rev = request->state.GetVar("rev1");
    if (!rev)
        rev = request->query.GetVar("rev1");
    if (!rev)
        rev = request->query.GetVar("rev");
    // For the specifier the order is the other way round: the query's "sr" comes before the
    // state's. It is used only when there is no revision number, so path and revision 3 give
    // "path#3" even if "sr" is present.
    StrPtr *sr = request->query.GetVar("sr");
    if (!sr)
        sr = request->state.GetVar("sr");
    StrBuf path(request->path);
    if (rev)
        path << "#" << *rev;
    else if (sr)
        path << "@" << *sr;
    q9wMimeContentPane pane(this, request);
    // The revision has been appended by now, so this matches only a request for the icon without
    // one.
    if (path == "//favicon.ico") {
        // A browser asks for the icon before anyone logged in: without
        // the browser's own credentials the server is not asked, so no
        // command runs as the web host's user.
        if (!request->noAuth && !request->browserSecret) {
            // For the URL /favicon.ico ErrorBox sends the built-in icon and ignores the text,
            // which is why an empty one will do.
            pane.ErrorBox("", 0);
            return;
        }
        StrBuf icon;
        ReadSetting("Q9WEBFAVICON", icon);
        path.Set(icon.Length() ? icon.Text() : "//depot/favicon.ico");
    }
    // Without "-q" print would put a line naming the file before its contents, and that line would
    // become part of the body.
    request->AddArg(StrRef("-q"));
    request->AddArg(path);
    request->CommandRunner("print", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wMimeContentView::Download()
{
    // In mode 2 the request's path is taken as the local path. In any other mode "where" has to
    // map it first, and a failed or empty mapping ends the request with an error page.
    StrBuf local(request->path);
    if (request->mode != 2) {
        q9wWherePane where(this, request);
        request->AddArg(request->path);
        request->CommandRunner("where", 0, nullptr, &where);
        request->EndCommand();
        if (where.errorSeen || !where.localPath.Length()) {
            StrBuf text(where.errorText.Length() ? where.errorText.Text()
                                                 : "The file is not in the client's view.");
            q9wErrorView(request, &text, 0, nullptr, nullptr).Display();
            Error e;
            request->Disconnect(&e);
            return;
        }
        local.Set(where.localPath);
    }
    // Judge compares the path with the client's root, so a root not known yet has to be asked for
    // before it is called.
    if (!request->clientRoot.Length())
        q9wPasswdTestPane::RunInfo(this, request);
    q9wWorkspacePath::Verdict v = q9wWorkspacePath::Judge(request, request->clientRoot, local);
    q9wMimeContentPane pane(this, request);
    // OutsidePage answers with a status of its own where the path has a more precise reason for
    // being outside. When it returns 0 it has written nothing, and the general message follows.
    if (v == q9wWorkspacePath::Outside) {
        if (pane.OutsidePage(request->clientRoot, local, request->path))
            return;
        StrBuf text("Invalid file path: ");
        text << request->path;
        q9wErrorView(request, &text, 0, nullptr, nullptr).Display();
        return;
    }
    if (v == q9wWorkspacePath::ThroughLink) {
        pane.WriteContentHeader(0, 1, 1);
        pane.TextOutput(kSymlink);
        return;
    }
    pane.SendLocalFile(local, 0);
    // SendLocalFile sets readFailed before it writes any head, so a complete error page with its
    // own status can still be sent.
    if (pane.readFailed)
        pane.UnreadablePage(request->path);
}

void q9wMimeContentView::UrlCommand()
{
    std::string text;
    q9wUrlCommand::CommandText(request->url.Text(), text);
    std::vector<std::string> words;
    if (!q9wUrlCommand::Split(text, words)) {
        // Split fails for a zero byte or for too many words. The text is searched for the encoded
        // form "%00" to tell the user which of the two it was.
        int nul = text.find("%00") != std::string::npos;
        Refuse(nul ? q9wUrlCommand::kNulByte : q9wUrlCommand::kTooManyWords, "commands");
        return;
    }
    q9wUrlCommand::Facts facts;
    facts.viewerMode = request->viewerMode;
    facts.remote = !request->IsLocal();
    facts.secFlags = request->secFlags;
    // The rules for the command come before the origin test, and both come before anything is run:
    // a refused command never reaches the server.
    q9wUrlCommand::Refusal refusal = q9wUrlCommand::Check(words, facts);
    if (refusal.message) {
        Refuse(refusal.message, refusal.topic);
        return;
    }
    // A command that changes something runs only for a page of this
    // server.
    if (!q9wUrlCommand::IsReadOnly(words) && !q9wOrigin::SameOrigin(request)) {
        q9wOrigin::Refuse(request);
        return;
    }
    // A command that moves workspace files (sync, edit, revert, delete)
    // has them written below the client's root, as every other view does.
    // (This may run "info".)
    q9wRunView::AllowWorkspaceFiles(this, request);
    q9wMimeContentPane pane(this, request);
    // The command and its arguments are recorded before the run, because WriteXmlHead puts them
    // into the start of the document when the first output arrives.
    pane.commandText.Set(words[0].c_str());
    // argv holds pointers into the strings of words, so words must not be changed until the
    // command has run. The command's name is not part of argv, and a command without arguments
    // passes null, since an empty vector has no first element to point to.
    std::vector<char *> argv;
    for (size_t i = 1; i < words.size(); ++i) {
        pane.AddArgText(words[i].c_str());
        argv.push_back(&words[i][0]);
    }
    // The command alone runs in the workspace: its directory is set back
    // for what follows.
    StrBuf ownDirectory(request->api->GetCwd()), directory;
    CommandDirectory(request, directory);
    request->api->SetCwdNoReload(directory);
    request->CommandRunner(words[0].c_str(), (int)argv.size(), argv.empty() ? nullptr : &argv[0],
                           &pane);
    request->EndCommand();
    request->api->SetCwdNoReload(ownDirectory);
}

// --- the pane ---

q9wMimeContentPane::q9wMimeContentPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wMimeContentPane::~q9wMimeContentPane() = default;

int q9wMimeContentPane::IsUrlCommand() const { return IsCommandAction(request->action); }

int q9wMimeContentPane::IsXml() const { return request->action == Ac::UrlCommandXml; }

// The pane's heads all go out through here. Once headerSent is set, later callbacks only add to
// the body.
void q9wMimeContentPane::SendHead(const StrPtr &head)
{
    request->WriteOrCapture(head);
    headerSent = 1;
}

void q9wMimeContentPane::EndHead(q9wHtml &h)
{
    // Zero is a real length, that of an empty file. A negative value means the size is not known,
    // and the head is then closed with just the blank line.
    if (contentLength >= 0)
        h.ContentLength(contentLength);
    else
        h << "\r\n";
}

void q9wMimeContentPane::SendBytes(const char *data, int length)
{
    if (length <= 0)
        return;
    // While a capture is on, the bytes are collected in the request instead of going to the
    // browser. The length is passed along, so zero bytes in binary data do not cut it short.
    if (request->capture)
        request->captured.Append(data, length);
    else
        request->Write(data, length);
}

void q9wMimeContentPane::Guards(q9wHtml &h, const char *type)
{
    // nosniff keeps the browser from guessing another type than the one announced. The sandbox
    // policy is for types that can carry scripts: the browser shows them without running scripts
    // and outside this server's origin.
    h << "X-Content-Type-Options: nosniff\r\n";
    if (!IsInertMimeType(type))
        h << "Content-Security-Policy: sandbox\r\n";
}

int q9wMimeContentPane::LookupMimeFile(const char *extension, StrBuf &type, const char *fileName)
{
    MimeFileResult r = MimeFileType(extension, fileName, type);
    // An unreadable map file is reported but counts as no match, so the caller goes on to the
    // built-in table.
    if (r == MimeFileUnreadable) {
        StrBuf text;
        text << "Error trying to open " << fileName;
        // With -i standard output is the browser's connection.
        if (!request->inetd)
            printf("%s\n", text.Text());
        else if (request->log)
            q9wRequest::ReportToLog(request->log, text);
    }
    return r == MimeFileMatch;
}

int q9wMimeContentPane::LookupMimeType(const char *extension, StrBuf &type)
{
    if (!extension || !*extension)
        return 0;
    // The sources are tried in order: the file given with the option "m", the file named by
    // Q9WEBMIMEFILE if that option is absent, then the built-in table. A map file without an entry
    // for the extension does not end the search.
    StrBuf mapFile;
    if (request->options)
        if (StrPtr *m = request->options->GetValue('m', 0, 0))
            mapFile.Set(*m);
    if (!mapFile.Length())
        ReadSetting("Q9WEBMIMEFILE", mapFile);
    if (mapFile.Length() && LookupMimeFile(extension, type, mapFile.Text()))
        return 1;
    const char *t = MimeTableType(extension, request->browserKind == 2 ||
                                                 strstr(request->userAgent.Text(), "MSIE"));
    if (!t)
        return 0;
    type.Set(t);
    return 1;
}

void q9wMimeContentPane::WriteContentHeader(int html, int serverCharset, int forceText)
{
    // Output callbacks call this before each write, so calls after the first must do nothing.
    if (headerSent)
        return;
    // A download has one fixed head, and the three arguments play no part in it.
    if (request->action == Ac::DownloadFileFromWorkspace) {
        WriteDownloadHeader();
        return;
    }
    // Only a unicode server gets a charset. Files read from disk (serverCharset set) are labelled
    // with the connection's character set, command output with utf-8.
    const char *charset = nullptr;
    if (request->unicode)
        charset = serverCharset ? ServerCharsetName(request->api->GetCharset()) : "utf-8";
    StrBuf type;
    int typed = 0;
    if (html) {
        type.Set("text/html");
        typed = 1;
    } else if (request->url == "/favicon.ico") {
        type.Set("image/x-icon");
        typed = 1;
    } else {
        // The last dot counts and is part of the extension: "notes.tar.gz" is looked up as ".gz".
        // A name without a dot gives null, which LookupMimeType takes as no type.
        const char *dot = strrchr(request->leafName.Text(), '.');
        typed = LookupMimeType(dot, type);
    }
    q9wHtml h;
    h.StatusLine(200);
    if (typed) {
        h.ContentType(type.Text(), 0, charset);
        ++typedHeads;
        // Pages this server builds itself get no sandbox; contents of files go through Guards.
        if (html)
            h << "X-Content-Type-Options: nosniff\r\n";
        else
            Guards(h, type.Text());
        markupBody = html || !IsInertMimeType(type.Text());
    } else {
        // The type is unknown here. "Makefile" without a map entry is announced as text/plain on a
        // unicode server or with forceText; otherwise no Content-Type is sent, and markupBody is
        // set because the browser may not treat the body as text.
        if (charset || forceText)
            h.ContentType("text/plain", 0, charset);
        Guards(h, charset || forceText ? "text/plain" : nullptr);
        markupBody = !(charset || forceText);
    }
    EndHead(h);
    SendHead(h);
}

void q9wMimeContentPane::WriteDownloadHeader()
{
    if (headerSent)
        return;
    int msie = request->browserKind == 2;
    // The name is sent twice: the quoted form for browsers that know only filename, the extended
    // form for those that read filename*, which can carry characters outside ASCII.
    StrBuf plain, extended;
    DownloadFileNames(request->leafName, plain, extended);
    q9wHtml h;
    h.StatusLine(200);
    h.ContentType(msie ? "application/octetstream" : "application/octet-stream", 0, nullptr);
    h << "X-Content-Type-Options: nosniff\r\n";
    h << "Content-Security-Policy: sandbox\r\n";
    // Every browser gets an attachment: the file is saved, never shown as
    // a page of this server.
    h << "Content-Disposition: attachment; filename=\"" << plain << "\"; filename*=" << extended
      << "\r\n";
    h << "Content-Transfer-Encoding: binary\r\n";
    h << "Expires: 0\r\n";
    // Old versions of Internet Explorer may fail to save a download they are told not to cache, so
    // versions below 7 get headers that allow it.
    if (msie && request->browserVersion < 7.0f)
        h << "Cache-Control: must-revalidate, post-check=0, pre-check=0\r\nPragma: public\r\n";
    else
        h << "Pragma: no-cache\r\n";
    EndHead(h);
    SendHead(h);
}

void q9wMimeContentPane::PlainTextHead()
{
    // Unlike WriteContentHeader this leaves typedHeads alone, and ErrorBox relies on that to write
    // later errors of a text command as plain text.
    q9wHtml h;
    h.StatusLine(200);
    h.ContentType("text/plain", 0, request->unicode ? "utf-8" : nullptr);
    Guards(h, "text/plain");
    h << "\r\n";
    SendHead(h);
}

void q9wMimeContentPane::WriteXmlHead()
{
    q9wHtml h;
    h.StatusLine(200);
    h.ContentType("text/xml", 0, nullptr);
    Guards(h, "text/xml");
    h << "\r\n";
    SendHead(h);
    // xml serves as a buffer for one fragment at a time: it is filled, sent and cleared, here and
    // in each later callback, so nothing is sent twice and the document never builds up in memory.
    xml.Clear();
    const StrPtr &client = request->api->GetClient();
    xml.Begin(commandText, argText, request->api->GetPort(), request->api->GetUser(),
              client.Text(), request->unicode);
    SendBytes(xml.Text(), xml.Length());
    xml.Clear();
}

void q9wMimeContentPane::AddArgText(const char *text)
{
    // The words are joined by single spaces without quotes, so "a b" and "c" read "a b c". This
    // text is for display in the XML reply; the command itself gets argv.
    if (argText.Length())
        argText << " ";
    argText << text;
}

void q9wMimeContentPane::SendLocalFile(const StrPtr &path, int forceText)
{
    // Binary mode reads the bytes without converting line ends, so the count sent agrees with the
    // size on disk that the head announces.
    std::unique_ptr<FileSys> file(FileSys::Create(TypeBinary));
    file->SetPath(path);
    int stat = file->Stat();
    // A local browser may follow a symbolic link; a remote one only when the Symlinks setting is
    // on.
    if (!request->IsLocal() && (stat & StatSymlink) && !request->SecurityOn(Sec::Symlinks)) {
        WriteContentHeader(0, 1, forceText);
        TextOutput(kSymlink);
        return;
    }
    // A folder opens for reading but has no bytes to read.
    Error e;
    if (!(stat & StatDir))
        file->Open(OpenRead, &e);
    if ((stat & StatDir) || e.Test()) {
        // Nothing is written here: the caller chooses the error page, and fileMissing decides
        // between 404 and 403.
        readFailed = 1;
        fileMissing = !(stat & StatExists);
        return;
    }
    // A regular file's size, as the head promises it (-1 for another
    // kind of file, which is read to its end).
    int64_t left = (stat & StatSpecial) ? -1 : file->GetSize();
    if (!headerSent) {
        // The length is set just for this head and put back to -1 afterwards, so that no other
        // head picks it up.
        contentLength = left;
        WriteContentHeader(0, 1, forceText);
        contentLength = -1;
        headerSent = 1;
    }
    Web822 *web = request->web;
    // A HEAD request gets the same head, with the length, but no body.
    if (web && web->HeadOnly()) {
        file->Close(&e);
        return;
    }
    // One block, read into and sent again and again: the memory stays
    // the same whatever the file's size. A browser that went away ends
    // the reading, and so does the size promised.
    std::unique_ptr<char[]> block(new char[kFileBlock]);
    // A known size counts down: kFileBlock + 10 bytes take a full block, then 10, and stop at 0.
    // An empty file never enters the loop. With -1 the condition stays true and the loop ends when
    // Read returns nothing. A file that grows meanwhile is still cut at the size announced.
    while (left) {
        int want = left >= 0 && left < kFileBlock ? (int)left : kFileBlock;
        int n = file->Read(block.get(), want, &e);
        if (n <= 0 || e.Test())
            break;
        SendBytes(block.get(), n);
        if (left > 0)
            left -= n;
        if (web && web->GetError()->Test())
            break;
    }
    // A separate Error is used because e may still hold a failed read.
    Error closeError;
    file->Close(&closeError);
}

void q9wMimeContentPane::UnreadablePage(const StrPtr &shown)
{
    // Callers hand over the path from the request, so a local path found by "where" does not
    // appear on the page.
    StrBuf text("Unable to read file: ");
    text << shown;
    q9wErrorView page(request, &text, 0, nullptr, nullptr);
    page.status = fileMissing ? 404 : 403;
    page.statusReason = fileMissing ? "Not Found" : "Forbidden";
    page.Display();
}

int q9wMimeContentPane::OutsidePage(const StrPtr &root, const StrPtr &path, const StrPtr &shown)
{
    q9wWorkspacePath::Escape how = q9wWorkspacePath::HowOutside(root, path);
    // A path simply not below the root is left to the caller, with nothing written. Otherwise the
    // page is sent here, as 404 for a dangling link and 403 for the rest.
    if (how == q9wWorkspacePath::NotUnder)
        return 0;
    readFailed = 1;
    fileMissing = how == q9wWorkspacePath::Dangling;
    UnreadablePage(shown);
    return 1;
}

void q9wMimeContentPane::OutputText(const char *data, int length)
{
    BeginOnce();
    if (length <= 0)
        return;
    if (IsXml()) {
        // data comes with a length, while TextOutput needs a string that ends in a zero, hence the
        // copy.
        StrBuf text(StrRef(data, length));
        TextOutput(text.Text());
        return;
    }
    WriteContentHeader(0, 0, 0);
    SendBytes(data, length);
}

void q9wMimeContentPane::TextOutput(const char *text)
{
    if (IsXml()) {
        if (!headerSent)
            WriteXmlHead();
        xml.Text(text);
        SendBytes(xml.Text(), xml.Length());
        xml.Clear();
        return;
    }
    WriteContentHeader(0, 0, 0);
    SendBytes(text, (int)strlen(text));
}

void q9wMimeContentPane::BinaryOutput(const char *data, int length)
{
    WriteContentHeader(0, 0, 0);
    SendBytes(data, length);
}

void q9wMimeContentPane::InfoLine(const char *text, int level)
{
    int ac = request->action;
    // The first line decides the head: XML, plain text for the two text forms of a command, or the
    // type of the file's name otherwise.
    if (!headerSent) {
        if (IsXml())
            WriteXmlHead();
        else if (ac == Ac::UrlCommandText || ac == Ac::UrlCommandTagged)
            PlainTextHead();
        else
            WriteContentHeader(0, 0, 0);
    }
    if (IsXml()) {
        xml.Info(text);
        SendBytes(xml.Text(), xml.Length());
        xml.Clear();
        return;
    }
    StrBuf line;
    // level is a digit character, not a number: '2' passes the loop for '0' and '1' and gives "...
    // ... ", and '0' gives no prefix. Text that starts with a line end gets none either.
    if (text[0] != '\n')
        for (int i = '0'; i < level; ++i)
            line << "... ";
    line << text << "\n";
    if (request->browserKind == 2 && ac != Ac::UrlCommandText && ac != Ac::UrlCommandTagged)
        line << "<br>";
    SendBytes(line.Text(), line.Length());
}

void q9wMimeContentPane::StatRecord(StrBufDict *record)
{
    // Tagged records are output only for a URL command; for file contents they are dropped so they
    // cannot mix with the file's bytes.
    if (!IsUrlCommand() || !record)
        return;
    if (!headerSent) {
        if (IsXml()) {
            WriteXmlHead();
        } else {
            PlainTextHead();
            // Counting this head means that ErrorBox decides by markupBody alone how a later error
            // is written.
            ++typedHeads;
        }
    }
    if (IsXml()) {
        xml.Tagged(record);
        SendBytes(xml.Text(), xml.Length());
        xml.Clear();
        return;
    }
    const char *br = request->browserKind == 2 ? "<br>" : "";
    StrBuf lines;
    StrRef name, value;
    // Each field becomes a line such as "... depotFile //depot/a.txt", and an empty line closes
    // the record. "func" is left out of this form, while the XML form is handed the whole record.
    for (int i = 0; record->VarAt(i, name, value); ++i) {
        if (name == "func")
            continue;
        lines << "... " << name << " " << value << "\n" << br;
    }
    lines << "\n" << br;
    SendBytes(lines.Text(), lines.Length());
}

void q9wMimeContentPane::ErrorBox(const char *text, int escape)
{
    // Any error while fetching the site icon, such as a failed print, is answered with the
    // built-in icon, and the message is dropped.
    if (request->url == "/favicon.ico") {
        // Every browser gets the whole head: bytes without one are no
        // valid answer.
        StrRef icon((const char *)IconStore::siteIcon.bytes, IconStore::siteIcon.length);
        if (!headerSent) {
            q9wHtml h;
            h.StatusLine(200);
            h.ContentType("image/vnd.microsoft.icon", 0, nullptr);
            h << "X-Content-Type-Options: nosniff\r\n";
            h.ContentLength(icon.Length());
            SendHead(h);
        }
        SendBytes(icon.Text(), icon.Length());
        return;
    }
    int ac = request->action;
    if (!headerSent) {
        if (IsXml())
            WriteXmlHead();
        else
            WriteContentHeader(1, 0, 0);
    }
    if (IsXml()) {
        xml.ErrorText(text);
        SendBytes(xml.Text(), xml.Length());
        xml.Clear();
        return;
    }
    // An error after text of a type no browser reads as markup is text
    // too: an HTML box there would be shown as its tags.
    if (((ac == Ac::UrlCommandText || ac == Ac::UrlCommandTagged) && !typedHeads) ||
        (headerSent && !markupBody)) {
        // This is reached when InfoLine has already opened a plain text reply. If the error comes
        // first instead, the text/html head has just been sent, typedHeads and markupBody are set,
        // and the HTML box below is used.
        StrBuf line;
        line << "\n";
        // With escape set the text is plain and goes out as it is. Without it the text is already
        // markup, so its tags have to be removed for a plain text body.
        if (escape)
            line << text;
        else
            MarkupAsText(text, line);
        line << "\n";
        SendBytes(line.Text(), line.Length());
        return;
    }
    q9wPane::ErrorBox(text, escape);
}

void q9wMimeContentPane::EndPane()
{
    if (IsUrlCommand()) {
        // No head means the command produced nothing. ErrorBox also writes the XML head where
        // needed, so the End below closes a document that was begun.
        if (!headerSent)
            ErrorBox(kNoData, 1);
        if (IsXml()) {
            xml.End();
            SendBytes(xml.Text(), xml.Length());
            xml.Clear();
        }
        return;
    }
    // An empty file lands here as well as a missing one, since OutputText writes no head for zero
    // bytes; the message therefore names both cases.
    if (!headerSent)
        ErrorBox(kNotFound, 1);
}
