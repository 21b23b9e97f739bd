/*
 * Turns the first status record, or the first error, into the HTML rows at the top of a file page.
 * StatRecord reads the record into a Facts, then writes the title, path row, details and status
 * line in that order; HandleError gives known path errors a block of their own and hands on the
 * rest. Flags such as titleWritten and pathRowWritten let both routes call the same writers
 * without repeating a row. Some helpers send their markup directly, so anything collected before
 * them must be sent first. EndPane closes the tables that OpenDetails leaves open.
 */
#include "web/browse/q9wfilebrowserpane.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strtools.h"
#include "sys/files/filesys.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wview.h"
#include "web/framework/q9wworkspacepath.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Gives null both for a missing record and for a missing field, so callers can test presence with
// one check. The text belongs to the record and is not copied.
const char *Field(StrBufDict *record, const char *name)
{
    StrPtr *v = record ? record->GetVar(name) : nullptr;
    return v ? v->Text() : nullptr;
}

bool Is(const char *value, const char *text) { return value && !strcmp(value, text); }

bool Contains(const char *text, const char *part) { return text && strstr(text, part); }

// "1 bytes" to "2.50 GB": the head revision's size.
void SizeText(StrBuf &out, const char *size)
{
    // Units are decimal, not powers of 1024: 999 stays in bytes, 1024 becomes 1.02 KB and 2500000
    // becomes 2.50 MB. Text without leading digits counts as 0. The result holds &nbsp; entities,
    // so it is markup and must not be escaped again.
    long long n = strtoll(size, nullptr, 10);
    char text[64];
    if (n < 1000)
        snprintf(text, sizeof text, "%lld&nbsp;bytes", n);
    else if (n < 1000000)
        snprintf(text, sizeof text, "%.2f&nbsp;KB", n / 1000.0);
    else if (n < 1000000000)
        snprintf(text, sizeof text, "%.2f&nbsp;MB", n / 1000000.0);
    else
        snprintf(text, sizeof text, "%.2f&nbsp;GB", n / 1000000000.0);
    out << text;
}

const char kSpacer[] = "&nbsp; &nbsp; &nbsp;";

} // namespace

// Holds pointers into the record's own text, so a Facts must not outlive the record it was read
// from. The pointers on the first line have no initial value; ReadFacts has to assign each of them
// before any writer looks at them.
struct q9wFileBrowserPane::Facts {
    const char *headType, *action, *headRev, *haveRev, *otherOpen, *otherLock, *depotFile;
    const char *clientFile = nullptr; // only with a "path" field
    int headDeleted = 0, addLike = 0, ourLock = 0, theirLock = 0, unresolved = 0;
};

// Keeps its own copy of the root, so the pane does not depend on the caller's buffer afterwards.
q9wFileBrowserPane::q9wFileBrowserPane(q9wView *v, q9wRequest *r, const StrBuf &root)
    : q9wPane(v, r), clientRoot(root)
{
    errorOnce = 0;
}

// Appends to out rather than replacing it, and treats null as empty text, so optional fields can
// be passed without a check.
void q9wFileBrowserPane::Escape(StrBuf &out, const char *text)
{
    q9wStrBuf e;
    e.HtmlEscape(StrRef(text ? text : ""), request->unicode, 0);
    out << e;
}

// An empty query value counts as absent, which is why callers test only for null.
const StrPtr *q9wFileBrowserPane::Query(const char *name)
{
    StrPtr *v = request->query.GetVar(name);
    return v && v->Length() ? v : nullptr;
}

// The query wins over the request's saved state. The second specifier, sr2, is considered only
// when the query itself has sr; a specifier that comes from the state is returned as it is.
const StrPtr *q9wFileBrowserPane::RevSpec()
{
    const StrPtr *sr = Query("sr");
    if (!sr) {
        StrPtr *s = request->state.GetVar("sr");
        return s && s->Length() ? s : nullptr;
    }
    if (Query("sr2") && (request->action == Ac::AnnotatedWithDetails ||
                         request->action == Ac::AnnotatedWithDetailsAndDeletedLines))
        return Query("sr2");
    return sr;
}

// Follows the server's case rule: with "nocase" reported, "Ann" and "ann" are the same user,
// otherwise they differ. A null name is not another user.
int q9wFileBrowserPane::IsOtherUser(const char *name)
{
    if (!name)
        return 0;
    const char *me = request->api->GetUser().Text();
    return request->api->GetProtocol("nocase") ? StrPtr::FoldCompare(name, me) != 0
                                               : strcmp(name, me) != 0;
}

void q9wFileBrowserPane::BeginPane() {}

// Fills the Facts and also the public members that the page reads later. It must run before
// WriteTitle, which looks at inDepot.
void q9wFileBrowserPane::ReadFacts(StrBufDict *record, Facts &f)
{
    f.headType = Field(record, "headType");
    f.action = Field(record, "action");
    f.headRev = Field(record, "headRev");
    f.haveRev = Field(record, "haveRev");
    f.otherOpen = Field(record, "otherOpen");
    f.otherLock = Field(record, "otherLock");
    f.depotFile = Field(record, "depotFile");
    // For the lock and unresolved fields presence alone counts; their text is not looked at.
    f.ourLock = Field(record, "ourLock") != nullptr;
    f.theirLock = f.otherLock != nullptr;
    f.unresolved = Field(record, "unresolved") != nullptr;
    hasHeadType = f.headType != nullptr;
    // A head type with the exclusive-open modifier: whoever has it open
    // holds its lock.
    const char *plus = f.headType ? strchr(f.headType, '+') : nullptr;
    // The letter is searched for only from the plus sign on, so "binary+l" matches while
    // "symlink", which has an l but no modifier, does not. An open by this client takes precedence
    // over one by others when the lock is assigned.
    if (plus && strchr(plus, 'l')) {
        if (f.action)
            f.ourLock = 1;
        else if (f.otherOpen)
            f.theirLock = 1;
    }
    const char *path = Field(record, "path");
    const char *client = Field(record, "clientFile");
    // With a "path" field, that is the local place and clientFile is kept apart to be shown as
    // "Client:". Without one, clientFile itself becomes the local place and f.clientFile stays
    // null, so the same path is not shown under two labels.
    localPath.Set(path ? path : client ? client : "");
    if (path)
        f.clientFile = client;
    inDepot = f.depotFile && *f.depotFile;
    const StrPtr *rev1 = Query("rev1");
    // Falls back on the requested revision when the record has no head revision, and on empty text
    // when there is neither.
    headRevText.Set(f.headRev ? f.headRev : rev1 ? rev1->Text() : "");
    const char *change = Field(record, "headChange");
    headChangeText.Set(change ? change : "");
    const char *headAction = Field(record, "headAction");
    f.headDeleted = Is(headAction, "delete") || Is(headAction, "move/delete");
    f.addLike = Is(f.action, "add") || Is(f.action, "branch") || Is(f.action, "import");
    // ReadFacts runs for the first record alone, so the count ends at 0 or 1 for a pane.
    if (Is(f.action, "edit") || Is(f.action, "add"))
        ++editOpenCount;
    // The type is matched by substring, so modifiers do not matter: "text+k" is viewable, "binary"
    // is not. A file opened for add, branch or import is viewable whatever its type, since it may
    // have no head type at all.
    viewable = Contains(f.headType, "text") || Contains(f.headType, "symlink") ||
               Contains(f.headType, "unicode") || Contains(f.headType, "utf16") || f.addLike;
}

// Only the first record writes anything to the page. Later ones, from a further command run into
// the same pane, are used for their thumbnails and then dropped.
void q9wFileBrowserPane::StatRecord(StrBufDict *record)
{
    if (!record)
        return;
    if (statusSeen) {
        const char *rev = Field(record, "headRev");
        StrPtr *thumb = record->GetVar("attr-thumb");
        int64_t revision;
        // A thumbnail is stored under its revision number, so a record whose revision is missing
        // or not a number is skipped.
        if (rev && thumb && StrTools::DigitsValue(rev, revision))
            request->StoreThumbnail(revision, *thumb);
        return;
    }
    statusSeen = 1;
    const char *head = Field(record, "headRev"), *have = Field(record, "haveRev");
    // Revisions may pass the range of an int; anything but digits is none.
    headRevNumber = haveRevNumber = 0;
    StrTools::DigitsValue(head, headRevNumber);
    StrTools::DigitsValue(have, haveRevNumber);
    thumbDigestSeen = record->GetVar("attrDigest-thumb") != nullptr;

    Facts f;
    ReadFacts(record, f);
    // Copies the action, since f.action points into the record and this member is read after the
    // record is gone.
    if (!head && f.addLike)
        openedOnly.Set(f.action);
    // The facts are already read at this point because the choice of title depends on inDepot.
    WriteTitle(record, 0);
    const StrPtr *sr = RevSpec();
    const StrPtr *rev1 = Query("rev1");
    const char *revision = rev1 ? rev1->Text() : nullptr;
    // A page that shows a revision's text without naming one is labelled with the head revision.
    // For other actions the suffix stays off unless rev1 or a specifier was given.
    if (!revision && request->action == Ac::ViewFileRevisionText && head)
        revision = head;
    // Two different files are being compared, so no single revision would be right beside the
    // path.
    if (request->action == Ac::DiffTwoFiles)
        WritePathRow(nullptr, nullptr, 1);
    else
        WritePathRow(sr ? sr->Text() : nullptr, revision, 1);
    // The same bit of show governs the toggle in the path row, so the toggle is not written for a
    // block that does not exist.
    if (!(request->show & 4))
        return;
    OpenDetails(1);
    // Both calls write rows into the inner table that OpenDetails began. It stays open afterwards
    // so that error rows can still follow; EndPane closes it.
    WriteDetails(record, f);
    WriteStatusLine(record, f);
}

void q9wFileBrowserPane::WriteTitle(StrBufDict *record, int mask)
{
    if (titleWritten)
        return;
    // Set before the work, so that of the record and error routes the first to arrive decides the
    // title and later calls do nothing.
    titleWritten = 1;
    int code = request->action;
    // Some actions borrow another action's title: a save is shown under the edit or upload it
    // belongs to, and opening in an editor depends on whether the browser is local. Only the local
    // code changes; request->action stays as it was for the tests further down.
    if (code == Ac::OpenWorkspaceFileInEditor)
        code = request->IsLocal() ? Ac::FileState : Ac::EditWorkspaceFile;
    else if (code == Ac::RevisionHistory && request->mode == 2 && !inDepot && record)
        code = Ac::FileState;
    else if (code == Ac::SaveWorkspaceFile)
        code = Ac::EditWorkspaceFile;
    else if (code == Ac::SaveUploadedFile)
        code = Ac::UploadFileToWorkspace;
    q9wStrBuf title;
    title << ActionTitle(code);
    if (code == Ac::DiffRevisions) {
        const char *names[] = {"rev1", "rev2"};
        for (int i = 0; i < 2; ++i) {
            const StrPtr *v = Query(names[i]);
            StrBuf one;
            if (!v)
                one << "(unknown)";
            else if (v->Text()[0] == '-') {
                // A value starting with "-" carries a revision number followed by a path.
                // "-3//depot/a.c" is split after the digits and put together again as
                // "//depot/a.c#3"; a plain "3" takes the other branch and becomes "Revision #3".
                const char *p = v->Text() + 1;
                const char *digits = p;
                while (*p >= '0' && *p <= '9')
                    ++p;
                one << p << "#";
                one.Append(digits, (int)(p - digits));
            } else {
                one << "Revision #" << *v;
            }
            title << (i ? " vs. " : " ");
            title.HtmlEscape(one, request->unicode, 0);
        }
    } else if (code == Ac::DiffTwoFiles) {
        title << " Two Depot Files";
    }
    if (ActionHas(request->action, ActionRow::ProcStatus))
        title << (view->preview ? " Preview" : " Status");
    title << ":";

    q9wHtml h;
    h.request = request;
    h.Comment("BEGIN FILEBROWSER PANE");
    if (request->show & 8) {
        StrBuf pixel;
        q9wURL::MakeURL(pixel, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
        h << "<tr><td colspan=\"3\"><span class=\"title\">" << title << " &nbsp;</span></td></tr>\n";
        h << "<tr><td colspan=\"3\">";
        h.Img(pixel.Text(), "1", "100%", nullptr, 1);
        h << "</td></tr>\n";
    }
    if (request->show & 4) {
        // The menu mask comes from the record if there is one, else from the caller, else from the
        // query's "mu", else it is -1. A "mu" that atoi reads as 0 also ends as -1, so the menu is
        // not asked for with a mask of 0.
        int m = record ? FileStateMask(record) : mask;
        if (!m) {
            const StrPtr *mu = Query("mu");
            m = mu ? atoi(mu->Text()) : -1;
        }
        if (!m)
            m = -1;
        StrBuf clear;
        q9wURL::IconTag(clear, "/clearpixelIcon", 5, 5, "", 1, nullptr, nullptr);
        h << "<tr><td>" << clear;
        q9wBuiltInMenus menus(h);
        if (!menus.UsualFileMenu(m))
            menus.FileMenu(m);
        h << "<script language=javascript>setmushow(" << m << ");</script></td></tr>\n";
    }
    Send(h);
}

int q9wFileBrowserPane::WritePathRow(const char *revSpec, const char *revision, int withToggle)
{
    if (pathRowWritten)
        return 1;
    // A second call writes nothing and returns 1, so the result tells about the breadcrumb only on
    // the call that wrote the row.
    pathRowWritten = 1;
    int toggle = withToggle && (request->show & 4);
    q9wHtml h;
    h << "<tr><td valign=\"top\">";
    if (toggle) {
        StrBuf plus, minus;
        q9wURL::MakeURL(plus, "/plusBoxIcon", Ac::Icon, nullptr, request->unicode);
        q9wURL::MakeURL(minus, "/minusBoxIcon", Ac::Icon, nullptr, request->unicode);
        // The icons and the cell break after them are written by script, so a browser without
        // script gets neither and the path simply stays in the first cell. On the first click the
        // block's display style is still empty; the function then judges by its measured size
        // whether it is showing before it flips it.
        h << "<script language=javascript>\n"
             "function toggleFileDetails() {\n"
             "  var b = document.getElementById ? document.getElementById('showhideBlock') :\n"
             "      (document.all ? document.all['showhideBlock'] : document.layers['showhideBlock']);\n"
             "  if (!b) return;\n"
             "  if (b.style.display == '') b.style.display = (b.offsetHeight || b.offsetWidth) ? "
             "'block' : 'none';\n"
             "  var shown = b.style.display == 'none';\n"
             "  b.style.display = shown ? 'block' : 'none';\n"
             "  var set = function(id, on) { var e = document.getElementById(id); "
             "if (e) e.style.display = on ? 'inline' : 'none'; };\n"
             "  set('showBlockIcon', !shown); set('hideBlockIcon', shown);\n"
             "  for (var i = 1; i <= 3; ++i) set('showhideInline' + i, shown);\n"
             "  set('showhideInline4', !shown);\n"
             "}\n"
             "document.write(\"<a href='javascript:toggleFileDetails();' title='Show/Hide File "
             "Details'><div id='showBlockIcon'><img src='"
          << plus
          << "' width='20' height='20' border='0' alt='Show File Details' title='Show File "
             "Details'></div><div id='hideBlockIcon'><img src='"
          << minus
          << "' width='20' height='20' border='0' alt='Hide File Details' title='Hide File "
             "Details'></div></a></td><td width='100%'>\");\n"
             "</script>\n";
    }
    h << "<span class=\"path\">";
    if (!toggle)
        h << "&nbsp;";
    // The breadcrumb calls take no buffer and write to the page themselves, so the start of the
    // row has to be out before them.
    Send(h);
    int shown = 1;
    if (request->mode == 2)
        shown = WorkspaceBreadcrumb(request->path.Text(), 1, 1);
    else
        DepotBreadcrumb(request->path.Text(), 1, 1);
    // The same buffer is reused for the end of the row; it is emptied so that its earlier markup
    // is not sent again.
    h.Clear();
    StrBuf suffix;
    int ac = request->action;
    // Annotate pages can cover a range. rev1=3 with rev2=5 gives "#3,5", sr=100 with rev2=7 gives
    // "@100,#7": the second mark is written only when the two ends are of different kinds.
    if (ac == Ac::ViewAnnotatedFileText || ac == Ac::AnnotatedWithDeletedLines ||
        ac == Ac::AnnotatedWithDetails || ac == Ac::AnnotatedWithDetailsAndDeletedLines) {
        const StrPtr *rev1 = Query("rev1"), *sr = Query("sr");
        const StrPtr *rev2 = Query("rev2"), *sr2 = Query("sr2");
        if (rev1)
            suffix << "#" << *rev1;
        else if (sr)
            suffix << "@" << *sr;
        if (rev2)
            suffix << (rev1 ? "," : ",#") << *rev2;
        else if (sr2)
            suffix << (sr ? "," : ",@") << *sr2;
    } else if (revision && ac != Ac::DiffRevisions) {
        // When comparing revisions the title already names both, so the single revision is left
        // out here and only a specifier can follow the path.
        suffix << "#" << revision;
    } else if (revSpec) {
        suffix << "@" << revSpec;
    }
    Escape(h, suffix.Text());
    h << "</span>";
    RemoteWorkspaceNote(h);
    h << "</td></tr>\n";
    Send(h);
    return shown;
}

// Leaves two nested tables open, the inner one ready for rows. Each call needs a matching
// CloseDetails, which EndPane makes when detailsOpen is set.
void q9wFileBrowserPane::OpenDetails(int hideable)
{
    detailsOpen = 1;
    // Remembered so that CloseDetails writes the end of the scripted div only if its start was
    // written.
    detailsHideable = hideable;
    q9wHtml h;
    h << "<tr><td colspan=\"2\">";
    if (hideable)
        h << "<script language=javascript>document.write(\"<div id='showhideBlock'>\");</script>";
    h.Table("0", "100%", "4", "0", "#FFFFFF").Tr(nullptr, nullptr, "#FFFFFF");
    h.Td(nullptr, nullptr, nullptr, nullptr, "#FFFFFF");
    h.Table("0", nullptr, "2", "0", "#FFFFFF");
    Send(h);
}

void q9wFileBrowserPane::CloseDetails()
{
    StrBuf pixel, clear;
    q9wURL::MakeURL(pixel, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wURL::IconTag(clear, "/clearpixelIcon", 10, 1, "", 1, nullptr, nullptr);
    q9wHtml h;
    h.TableEnd();
    if (detailsHideable)
        h << "<script language=javascript>document.write(\"</div>\");</script>";
    h.TdEnd().TrEnd().TableEnd();
    h << "</td></tr>\n<tr><td valign=\"top\" colspan=\"3\"><div id=\"showhideInline1\">";
    h.Img(pixel.Text(), "1", "100%", nullptr, 1);
    h << "</div></td></tr>\n<tr><td>" << clear << "</td></tr>\n";
    Send(h);
}

namespace {

// A detail cell's fixed parts, written once per process: after the label,
// the spacer cell of 5 pixels and the value cell's start; after the
// value, its end and the spacer cell of 30 pixels.
q9wFixedHtml cellMiddle([](q9wHtml &out) {
    StrBuf five;
    q9wURL::IconTag(five, "/clearpixelIcon", 1, 5, "", 1, nullptr, nullptr);
    out << "</span></td><td>" << five << "</td><td nowrap>";
});
q9wFixedHtml cellEnd([](q9wHtml &out) {
    StrBuf thirty;
    q9wURL::IconTag(thirty, "/clearpixelIcon", 1, 30, "", 1, nullptr, nullptr);
    out << "</td><td>" << thirty << "</td>";
});

} // namespace

// The value goes in unescaped because it may hold a link; callers escape plain text first.
void q9wFileBrowserPane::Cell(StrBuf &out, const char *label, const char *valueHtml)
{
    out << "<td nowrap><span class=\"label\">" << label << cellMiddle.Text() << valueHtml
        << cellEnd.Text();
}

// Sends everything collected in out, then the link, and leaves only the cell's end in out. The
// caller must pass the buffer that holds all unsent markup, and must send it again later, or the
// page comes out in the wrong order.
void q9wFileBrowserPane::WorkspaceCell(StrBuf &out, const char *path)
{
    out << "<td nowrap><span class=\"label\">Workspace:</span></td><td></td><td nowrap>";
    Send(out);
    out.Clear();
    // The result is not needed: when the link is refused nothing is sent and the cell stays empty.
    WriteWorkspaceLink(path);
    out << "</td><td></td>";
}

void q9wFileBrowserPane::RevisionLink(StrBuf &out, const StrBuf &object, const char *title,
                                      const char *revision)
{
    StrBuf url;
    q9wURL::MakeURL(url, object.Text(), Ac::OpenHeadRevisionInBrowser, nullptr, request->unicode);
    q9wHtml a(1);
    a.Anchor(url.Text(), nullptr, nullptr, nullptr, title);
    a << "#";
    Escape(a, revision);
    a.AnchorEnd();
    out << a;
}

// Lays out up to three rows and fits the client and workspace paths into whichever slots are free.
// The two pending flags mean "wanted but not yet placed", and clearing them keeps a path from
// appearing twice. In mode 2 with a depot file and a "path" field, row one has the depot path, row
// two the client path and row three the workspace link.
void q9wFileBrowserPane::WriteDetails(StrBufDict *record, Facts &f)
{
    int local = request->IsLocal();
    int showDepot = request->mode == 2 && f.depotFile;
    int clientPending = f.clientFile != nullptr;
    // A page tied to an older state by a revision specifier does not offer the workspace file, as
    // that file need not match it. Viewer mode and an empty local path rule it out too.
    int workspacePending = !request->viewerMode && !request->revSpec.Length() && !RevSpec() &&
                           localPath.Length();
    // If links are barred for a remote browser, a pending path keeps its flag to the end. That
    // suppresses the link and also the remote-machine note, which requires the flag to be 0.
    int workspaceAllowed = local || !request->SecurityOn(Sec::NoWorkspaceLinks);
    StrBuf row, value;

    row << "<tr>";
    if (f.headType) {
        Escape(value, f.headType);
        Cell(row, "Type:", value.Text());
    }
    value.Clear();
    if (showDepot) {
        Escape(value, f.depotFile);
        Cell(row, "Depot:", value.Text());
    } else if (clientPending) {
        Escape(value, f.clientFile);
        Cell(row, "Client:", value.Text());
        clientPending = 0;
    } else if (workspacePending && workspaceAllowed) {
        WorkspaceCell(row, localPath.Text());
        workspacePending = 0;
    }
    if (const char *size = Field(record, "fileSize")) {
        value.Clear();
        SizeText(value, size);
        Cell(row, "Head rev size:", value.Text());
    }
    row << "</tr>\n<tr>";

    // A file opened for add, branch or import with no synced revision gets no "Have:" cell; in
    // other cases a missing revision is shown as "#none".
    if (!request->viewerMode && (f.haveRev || !f.addLike)) {
        value.Clear();
        if (f.haveRev && f.depotFile) {
            StrBuf object;
            // The link carries the word "have" rather than the number it displays: for host h it
            // is "//h/@rev1=have@//depot/a.c". The depot path comes last, after the state.
            object << "//" << request->host << "/@rev1=have";
            if (StrPtr *cl = request->state.GetVar("cl"))
                object << "&cl=" << *cl;
            object << "@" << f.depotFile;
            RevisionLink(value, object, "Open current revision in browser", f.haveRev);
        } else {
            value << "#none";
        }
        Cell(row, "Have:", value.Text());
    }
    if (clientPending) {
        value.Clear();
        Escape(value, f.clientFile);
        Cell(row, "Client:", value.Text());
    } else if (workspacePending && workspaceAllowed) {
        WorkspaceCell(row, localPath.Text());
        workspacePending = 0;
    }
    row << "</tr>\n";

    if (f.headRev || !workspacePending) {
        row << "<tr>";
        if (f.headRev && f.depotFile) {
            StrBuf object;
            object << "//" << request->host << "/@rev1=head@" << f.depotFile;
            StrBuf a;
            RevisionLink(a, object, "Open head revision in browser", f.headRev);
            if (const StrPtr *sr = RevSpec()) {
                a << " (as of @";
                Escape(a, sr->Text());
                a << ")";
            }
            Cell(row, "Head:", a.Text());
        }
        // Explains to a remote user where the files are, once no path is left to place. Mode 2
        // leaves the note out.
        if (!workspacePending && localPath.Length() && !local && request->mode != 2) {
            row << "<td colspan=\"2\"><span class=\"remote\">(workspace files are located on "
                   "remote machine \"";
            Escape(row, request->api->GetHost().Text());
            row << "\")</span></td>";
        } else if (workspacePending && workspaceAllowed) {
            WorkspaceCell(row, localPath.Text());
        }
        row << "</tr>\n";
    }
    Send(row);
}

// Writes the conditions side by side in one row. In viewer mode everything about the user's own
// workspace is dropped, and an own open file is listed among the others' instead.
void q9wFileBrowserPane::WriteStatusLine(StrBufDict *record, Facts &f)
{
    int viewer = request->viewerMode;
    StrBuf out;
    out << "<tr><td colspan=\"11\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"
           "<tr><td nowrap>";
    auto icon = [&](const char *name, int height, const char *alt) {
        StrBuf tag;
        q9wURL::IconTag(tag, name, height, 17, alt, 1, nullptr, nullptr);
        out << tag;
    };
    if (f.headDeleted) {
        icon("/headdeletedIcon", 13, "Deleted at Head Revison");
        out << " deleted at head revision " << kSpacer;
    }
    if (!viewer && f.action)
        WriteOpened(record, f, out);
    if (!viewer && f.ourLock) {
        icon("/lockedIcon", 7, "Locked by You");
        out << " locked " << kSpacer;
    }
    // The three branches are tried in order and at most one is written: not mapped, then needs
    // sync, then not in workspace. A file deleted at head skips them all.
    if (!viewer && !f.headDeleted) {
        const char *clientFile = Field(record, "clientFile");
        // Unmapped is inferred in three ways: a synced revision without a head revision, an open
        // other than add-like with neither revision, or no synced revision and no client path.
        int notInView = (f.haveRev && !f.headRev) ||
                        (f.action && !f.addLike && !f.haveRev && !f.headRev) ||
                        (!f.haveRev && !clientFile);
        if (notInView) {
            icon("/unmappedIcon", 13, "Not in Client View");
            // Compared as text and only for inequality, so have "3" and head "5" asks for a sync,
            // and so would a have revision above the head shown.
            out << " file not mapped in client view " << kSpacer;
        } else if (f.haveRev && f.headRev && strcmp(f.haveRev, f.headRev)) {
            StrBuf object, url;
            request->StateLink(object, nullptr, "path", request->path.Text());
            q9wURL::MakeURL(url, object.Text(), Ac::SyncFileCommand, nullptr, request->unicode);
            icon("/syncIcon", 13, "Needs Sync");
            q9wHtml a(1);
            a.Anchor(url.Text(), nullptr, nullptr, nullptr, "Sync to head revision");
            a << "sync";
            a.AnchorEnd();
            out << " needs " << a << " " << kSpacer;
        } else if (!f.haveRev && !f.addLike) {
            icon("/syncednoneIcon", 13, "Not in workspace");
            out << " not in workspace " << kSpacer;
        }
    }
    if (!viewer && f.unresolved) {
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", request->path.Text());
        q9wURL::MakeURL(url, object.Text(), Ac::ResolveFile, nullptr, request->unicode);
        // Passes the menu mask along in the URL; WriteTitle reads "mu" when it has neither a
        // record nor a mask from its caller.
        url << "&mu=" << FileStateMask(record);
        icon("/resolveIcon", 13, "Needs Resolve");
        q9wHtml a(1);
        a.Anchor(url.Text(), nullptr, nullptr, nullptr, "Resolve file...");
        a << "resolve";
        a.AnchorEnd();
        out << " needs " << a << " " << kSpacer;
    }
    if (f.theirLock) {
        icon("/theirlockIcon", 7, "Locked by Other(s)");
        // theirLock can also come from the exclusive-open type, in which case the record may name
        // no lock holder and the general wording is used. If there are names, the first one is
        // shown.
        StrPtr *first = record->GetVar("otherLock", 0);
        if (first) {
            out << " locked by ";
            Escape(out, first->Text());
        } else {
            out << " locked by other user";
        }
        out << kSpacer;
    }
    if (f.otherOpen || (viewer && f.action)) {
        icon("/theiropenIcon", 8, "Opened by Other(s)");
        WriteOthers(record, f, out);
    }
    out << "</td></tr></table></td></tr>\n";
    // Sent before the next row because WriteLink takes no buffer from here, and the row must not
    // land inside the status table.
    Send(out);
    if (request->revSpec.Length()) {
        StrBufDict args;
        StrBuf object;
        request->StateURL(object, nullptr, "sr", nullptr);
        StrBuf link;
        request->StateLink(link, object.Text(), "path", request->path.Text());
        WriteLink("<tr><td colspan=\"3\">Archive Lens&#174 is <i>on</i> -- click ", link.Text(),
                  Ac::RevisionHistory, nullptr, "here", " to turn it off.</td></tr>\n", nullptr,
                  nullptr, nullptr, nullptr, nullptr);
    }
}

// Requires f.action to be set, which the caller checks. An action outside the table gets no icon
// or wording, but the changelist link still follows.
void q9wFileBrowserPane::WriteOpened(StrBufDict *record, Facts &f, StrBuf &out)
{
    static const struct {
        const char *action, *icon, *alt, *text;
    } kOpened[] = {
        {"edit", "/editIcon", "Opened for Edit", " opened for edit "},
        {"delete", "/deleteIcon", "Opened for Delete", " opened for delete "},
        {"add", "/addIcon", "Opened for Add", " opened for add "},
        {"branch", "/branchIcon", "Opened for Branch", " opened for branch "},
        {"import", "/branchIcon", "Opened for Branch", " opened for branch "},
        {"integrate", "/integIcon", "Opened for Integrate", " opened for integrate "},
    };
    for (const auto &o : kOpened) {
        if (strcmp(f.action, o.action))
            continue;
        StrBuf tag;
        q9wURL::IconTag(tag, o.icon, 8, 17, o.alt, 1, nullptr, nullptr);
        out << tag << o.text;
        const char *type = Field(record, "type");
        // The open type is mentioned only if it differs from the head type, as when a "text" file
        // is reopened as "text+x".
        if (type && f.headType && strcmp(type, f.headType)) {
            out << " <nobr><span class=\"filestat\"><font color=\"#D08080\">(as ";
            Escape(out, type);
            out << ") </font></span></nobr>";
        }
    }
    const char *change = Field(record, "change");
    if (!change)
        return;
    int isDefault = !strcmp(change, "default");
    const char *owner = Field(record, "actionOwner");
    StrBufDict args;
    int code = Ac::EditPendingChangelist;
    // A default changelist has no number. Another user's is identified as owner@client, the user's
    // own needs no argument, and a numbered one passes its number. IsOtherUser returns 0 for null,
    // so owner is a real name inside this branch.
    if (isDefault && IsOtherUser(owner)) {
        StrBuf who;
        who << owner << "@" << request->api->GetClient();
        args.SetVar("arg", who.Text());
        code = Ac::OtherUsersDefaultChangelist;
    } else if (!isDefault) {
        args.SetVar("arg", change);
    }
    StrBuf object, url;
    request->StateURL(object, nullptr, "path", nullptr);
    q9wURL::MakeURL(url, object.Text(), code, &args, request->unicode);
    q9wHtml a(1);
    a.Anchor(url.Text());
    if (isDefault)
        a << "Default";
    else
        Escape(a, change);
    a.AnchorEnd();
    out << a << " &nbsp; &nbsp;";
}

// Continues the row that WriteStatusLine began and leaves its last cell open for the caller to
// close.
void q9wFileBrowserPane::WriteOthers(StrBufDict *record, Facts &f, StrBuf &out)
{
    int viewer = request->viewerMode;
    out << " opened by&nbsp;";
    int entries = 0;
    // The first entry moves to a new cell beside the "opened by" label. Each later one starts a
    // new row with an empty first cell, so the names line up under one another.
    auto next = [&]() {
        if (entries++)
            out << "</td></tr><tr><td></td><td valign=\"bottom\" width=\"100%\" nowrap>";
        else
            out << "</td><td valign=\"bottom\" width=\"100%\" nowrap>";
    };
    // Entries are numbered from 0 and the loop stops at the first number that is missing. The
    // action and change fields share the same number as the user they belong to.
    for (int i = 0; record->GetVar("otherOpen", i); ++i) {
        next();
        Escape(out, record->GetVar("otherOpen", i)->Text());
        if (viewer)
            continue;
        if (StrPtr *a = record->GetVar("otherAction", i)) {
            out << "&nbsp;";
            Escape(out, a->Text());
        }
        StrPtr *change = record->GetVar("otherChange", i);
        if (!change)
            continue;
        StrBufDict args;
        // A change starting with a digit is a numbered changelist and is passed as it is.
        // Otherwise it is a default changelist, which is identified by the opener's name instead.
        int digit = change->Text()[0] >= '0' && change->Text()[0] <= '9';
        args.SetVar("arg", digit ? change->Text() : record->GetVar("otherOpen", i)->Text());
        StrBuf object, url;
        request->StateURL(object, nullptr, "path", nullptr);
        q9wURL::MakeURL(url, object.Text(),
                        digit ? Ac::EditPendingChangelist : Ac::OtherUsersDefaultChangelist, &args,
                        request->unicode);
        // Works on a copy, so turning "default" into "Default" leaves the record's own text alone.
        StrBuf text(*change);
        if (text.Text()[0] == 'd')
            text.Text()[0] = 'D';
        q9wHtml a(1);
        a.Anchor(url.Text());
        Escape(a, text.Text());
        a.AnchorEnd();
        out << "&nbsp;" << a;
    }
    if (viewer && f.action) {
        if (entries)
            next();
        StrBuf me;
        me << request->api->GetUser() << "@" << request->api->GetClient();
        Escape(out, me.Text());
    }
    out << "\n";
}

// All refusals come before the first Send, so a return of 0 means nothing was written. The path
// must not be null.
int q9wFileBrowserPane::WriteWorkspaceLink(const char *path)
{
    std::unique_ptr<FileSys> file(FileSys::Create(TypeText));
    file->SetPath(StrRef(path));
    int type = file->SniffType(-1);
    int stat = file->Stat();
    // Released as soon as the type and status are known; the rest needs only the path text.
    file.reset();
    // An empty file gets no link either, just like a missing one.
    if ((type & TypeMask) == TypeMissing || (type & TypeMask) == TypeEmpty)
        return 0;
    // For a remote browser a symbolic link is offered only if the setting allows it, since its
    // target may lie elsewhere.
    if ((stat & StatSymlink) && !request->IsLocal() && !request->SecurityOn(Sec::Symlinks))
        return 0;
    if (q9wWorkspacePath::HiddenFromRemote(request, clientRoot, StrRef(path)))
        return 0;
    StrBuf root(clientRoot);
    size_t rootLength = root.Length();
    // Trailing slashes on the root are dropped when the path does not go on with a slash right
    // after it. Root "/home/ws/" with path "/home/ws/a/b.c" shortens from 9 to 8 characters, and
    // the code below then skips the slash and leaves "a/b.c".
    if (strncmp(path, root.Text(), rootLength) || path[rootLength] != '/')
        while (rootLength && root.Text()[rootLength - 1] == '/')
            --rootLength;
    const char *below = path;
    if (rootLength && !strncmp(path, root.Text(), rootLength)) {
        below = path + rootLength;
        if (*below == '/')
            ++below;
    }
    q9wStrBuf plain, encoded;
    plain.PathValue(StrRef(below));
    encoded.UrlEncodePath(plain, request->unicode);
    StrBuf target;
    target << (request->https ? "https://" : "http://") << request->host << "/";
    for (const char *p = encoded.Text(); *p; ++p) {
        // Encoded slashes are turned back so that the URL keeps its directory levels. Two
        // characters are skipped here and the loop's own step takes the third.
        if (!strncmp(p, "%2F", 3)) {
            target << "/";
            p += 2;
        } else {
            target.Append(p, 1);
        }
    }
    q9wURL::AppendQuery(target, Ac::WorkspaceFile, nullptr, 0);
    q9wHtml h(1);
    h.Anchor(target.Text(), nullptr, nullptr, nullptr, "Open workspace file in browser");
    Escape(h, path);
    h.AnchorEnd().Br();
    Send(h);
    return 1;
}

// Shows either the not-found text or, if the breadcrumb worked, a link to the workspace file,
// which may exist though the server does not know it. Unlike NotFound it leaves stopped alone.
void q9wFileBrowserPane::WorkspacePathProblem()
{
    WriteTitle(nullptr, 1155);
    int shown = WritePathRow(nullptr, nullptr, 0);
    if (!shown) {
        PathNotFound(pathUnderRoot ? "The path entered could not be found."
                                   : "The path entered is not under workspace root.");
        return;
    }
    if (!request->IsLocal() && request->SecurityOn(Sec::NoWorkspaceLinks))
        return;
    // Not hideable, because the path row above was written without a toggle. The table is closed
    // later by EndPane.
    OpenDetails(0);
    StrBuf row, path;
    if (ServerLevel() > 17) {
        q9wStrBuf plain;
        plain.UnescapeSpecial(request->path);
        path << plain;
    } else {
        path << request->path;
    }
    row << "<tr>";
    WorkspaceCell(row, path.Text());
    row << "</tr>\n";
    Send(row);
}

void q9wFileBrowserPane::NotFound()
{
    WriteTitle(nullptr, 0);
    WritePathRow(nullptr, nullptr, 0);
    PathNotFound("The path entered could not be found.");
    // Tells the page to end after this block. No details table was opened here, so EndPane has
    // nothing to close for it.
    stopped = 1;
}

// Picks out the path errors by severity, generic code and a piece of the message, together with
// whether the page is in workspace mode. The match depends on the server's English wording; a
// message that differs falls through to the general report.
void q9wFileBrowserPane::HandleError(Error *e)
{
    StrBuf text;
    e->Fmt(&text);
    int severity = e->GetSeverity(), generic = e->GetGeneric();
    int workspace = request->mode == 2;
    if (severity == E_WARN && generic == 17) {
        if (workspace && (Contains(text.Text(), "- no such file") ||
                          Contains(text.Text(), "- file(s) not in client"))) {
            WorkspacePathProblem();
            return;
        }
        if (!workspace && Contains(text.Text(), "- no such file")) {
            NotFound();
            return;
        }
    }
    if (severity == E_FAILED && generic == 2 && !workspace &&
        Contains(text.Text(), "- must refer to client")) {
        NotFound();
        return;
    }
    if (severity == E_FAILED && generic == 3 && workspace &&
        Contains(text.Text(), "not under client's")) {
        WorkspacePathProblem();
        return;
    }
    // Comparing the counter before and after shows whether the base class displayed the error. If
    // it did not, and gave no password hint, a failure is written here so that it does not vanish;
    // warnings are let go.
    int shownBefore = errorShown;
    q9wPane::ReportError(e, 0);
    if (errorShown == shownBefore && !passwordHintShown && severity >= E_FAILED)
        ErrorBox(text.Text(), 1);
}

void q9wFileBrowserPane::ErrorBox(const char *text, int escape)
{
    // An error may come before any record. The title, path and table are then written first, so
    // that the error rows have a table to sit in.
    if (!pathRowWritten) {
        WriteTitle(nullptr, 0);
        WritePathRow(nullptr, nullptr, 0);
        OpenDetails(0);
    }
    ErrorRows(text, escape);
}

// Does nothing if no details were opened, and clearing the flag makes a second call harmless.
void q9wFileBrowserPane::EndPane()
{
    if (!detailsOpen)
        return;
    CloseDetails();
    detailsOpen = 0;
    q9wHtml h;
    h.Comment("END FILEBROWSER PANE");
    Send(h);
}
