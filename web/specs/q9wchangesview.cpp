/*
 * Turns the request's filters into a "changes" command and writes the answer as a filter form and
 * a table of changelists. The view's HeadExtras writes the page title and feed link, then Body
 * collects the arguments and runs the command with a q9wSubmittedChangesPane, which receives the
 * records. PathText serves both the title and the command, so the two name the same files.
 * serverFilters is shared in the same way: it decides whether user and client filters are sent,
 * and whether the title mentions them. The pane reads the filters again from the request to fill
 * in its form and the note beside it.
 */
#include "web/specs/q9wchangesview.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/treepath.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/specs/changeshelper.h"
#include "web/specs/q9wupdatepane.h"

namespace {

// Several paths can travel in one path string, joined by this text. Body splits them into separate
// arguments.
const char kSeparator[] = " | ";

const StrPtr *Query(q9wRequest *r, const char *name) { return r->query.GetVar(name); }

const StrPtr *Sr(q9wRequest *r)
{
    // The query wins over the page state. The state is asked just when the query has no "sr" at
    // all, so an empty one in the query still counts.
    const StrPtr *sr = Query(r, "sr");
    return sr ? sr : r->state.GetVar("sr");
}

void Escaped(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    AppendHtmlEscaped(out, text, r->unicode, 0);
}

// The integrations flag: "-i" only, never for a remote browser under -s h.
bool Integrations(q9wRequest *r)
{
    const StrPtr *fl = Query(r, "fl");
    return fl && *fl == "-i" && !r->BranchHistoryHidden();
}

// The server takes user and client filters above level 11.
bool FiltersTaken(q9wRequest *r)
{
    // A level that is not known counts as too low: without "server2" the filters are off. Level 11
    // gives false, level 12 true.
    const StrPtr *level = r->api->GetProtocol("server2");
    return level && level->Atoi() > 11;
}

} // namespace

// --- the page -------------------------------------------------------------------

q9wChangesProcessorView::q9wChangesProcessorView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Submitted changelists");
    windowTitle.Set("Submitted changelists");
    fileFlag = r->action == Ac::FileSubmittedChangelists;
}

void q9wChangesProcessorView::LearnServerLevel()
{
    // ServerLevel has to run first, because FiltersTaken reads the level from the connection's
    // protocol values.
    q9wPasswdTestPane::ServerLevel(this, request);
    serverFilters = FiltersTaken(request);
}

void q9wChangesProcessorView::PathText(StrBuf &out)
{
    out.Set(Query(request, "al") ? StrRef("//") : StrRef(request->path));
    if (request->action == Ac::FileSubmittedChangelists && !Query(request, "al"))
        return;
    const StrPtr *pat = request->state.GetVar("pat");
    if (!pat) {
        // TreePath reads from a copy because its result goes into out, the same buffer that holds
        // the path.
        StrBuf object(out);
        TreePath(object, out);
        return;
    }
    if (request->state.GetVar("is") && strncmp(pat->Text(), "...", 3))
        out << ".../";
    out << *pat;
}

void q9wChangesProcessorView::HeadExtras(q9wHtml &head)
{
    // The level is asked for here just when a user or client filter is present, and before the
    // title is built, so that the title does not announce a filter which Body will leave out.
    const StrPtr *u = Query(request, "u"), *cl = Query(request, "cl");
    if (u || cl)
        LearnServerLevel();
    StrBuf title;
    PathText(title);
    title << " - (";
    // With mx 50, user "build" and client "ws" the title ends in " - (Last 50 Changes for
    // build@ws)". Without mx it says "All".
    if (const StrPtr *mx = Query(request, "mx"))
        title << "Last " << *mx;
    else
        title << "All";
    title << " Changes";
    if (serverFilters) {
        if (u && cl)
            title << " for " << *u << "@" << *cl;
        else if (cl)
            title << " using client '" << *cl << "'";
        else if (u)
            title << " for " << *u;
    }
    title << ")";
    StrBuf url;
    // The feed gets the whole query of this page, so it covers the same selection. The suffix is
    // added after MakeURL has finished the URL.
    q9wURL::MakeURL(url, nullptr, Ac::ChangesFeed, &request->query, request->unicode);
    url << ".q9webrss.xml";
    head.RssLink(title.Text(), url.Text());
}

void q9wChangesProcessorView::Body()
{
    const StrPtr *u = Query(request, "u"), *cl = Query(request, "cl");
    // serverFilters is still 0 if the level has not been learned yet or if it was too low. In the
    // second case the question is simply asked again.
    if ((u || cl) && !serverFilters)
        LearnServerLevel();
    if (Integrations(request))
        request->AddArg(StrRef("-i"));
    if (const StrPtr *mx = Query(request, "mx")) {
        request->AddArg(StrRef("-m"));
        request->AddArg(*mx);
    }
    request->AddArg(StrRef("-s"));
    request->AddArg(StrRef("submitted"));
    // On a server that does not take the filters, "-u" and "-c" are left out and the list is wider
    // than the query asked for. All flags must be added before the paths, which come last on the
    // command line.
    if (u && serverFilters) {
        request->AddArg(StrRef("-u"));
        request->AddArg(*u);
    }
    if (cl && serverFilters) {
        request->AddArg(StrRef("-c"));
        request->AddArg(*cl);
    }
    request->AddArg(StrRef("-l"));

    StrBuf path;
    PathText(path);
    AddRevision(path, Query(request, "rev1"), Query(request, "rev2"), Sr(request),
                Query(request, "sr2"));
    // A bare "//..." is not passed, since "changes" without a path already covers everything. The
    // test comes after AddRevision, so a path with a revision range still goes to the server.
    if (!(path == "//...")) {
        const char *p = path.Text();
        // A path that arrives as "////depot/a" is read from its third character, giving
        // "//depot/a".
        if (!strncmp(p, "////", 4))
            p += 2;
        StrBuf piece;
        // For "//depot/a/... | //depot/b/..." the first round adds "//depot/a/..." and moves p
        // past the separator. The second round puts "//" before the rest, making
        // "////depot/b/...", and TwoSlashes brings that back to two. A second path that lost its
        // slashes, "depot/b/...", ends up the same.
        for (int first = 1;; first = 0) {
            const char *sep = strstr(p, kSeparator);
            piece.Clear();
            if (!first)
                piece << "//";
            piece.Append(p, sep ? (int)(sep - p) : (int)strlen(p));
            // Every path after the first has its own two slashes, however
            // many the address left it.
            const char *arg = first ? piece.Text() : ChangesHelper::TwoSlashes(piece.Text());
            // A piece the server would read as a flag is no path.
            if (*arg && *arg != '-')
                request->AddArg(StrRef(arg));
            if (!sep)
                break;
            p = sep + strlen(kSeparator);
        }
    }
    // The pane is built last, once the arguments are complete. CommandRunner then feeds it the
    // records of the command.
    q9wSubmittedChangesPane pane(this, request, fileFlag);
    request->CommandRunner("changes", 0, nullptr, &pane);
    request->EndCommand();
}

int q9wChangesProcessorView::UpdatePane()
{
    StrBuf path(request->path);
    // A file's path is used as it stands; a folder's is first widened by TreePath.
    if (!fileFlag)
        TreePath(request->path, path);
    q9wUpdatePane(this, request, path).Write();
    return 1;
}

void q9wChangesProcessorView::MenuPane() { WriteMenuBar("submittedchangelists"); }

// --- the list -------------------------------------------------------------------

q9wSubmittedChangesPane::q9wSubmittedChangesPane(q9wView *v, q9wRequest *r, int file)
    : q9wPane(v, r), isFile(file)
{
    MakeTitle();
}

// Destroying the unique_ptr needs the complete q9wStateLinks, which the header just
// forward-declares, so the destructor is defined here after the includes.
q9wSubmittedChangesPane::~q9wSubmittedChangesPane() = default;

// The title is kept as ready HTML: query values are escaped here and BeginPane writes it
// unchanged. With rev1 3 and rev2 7 it reads "Submitted Changelists #3,7:". A revision range goes
// before a date range here, the reverse of RangeText, and an upper bound without its lower one is
// ignored.
void q9wSubmittedChangesPane::MakeTitle()
{
    if (request->action == Ac::AddJobToSubmittedChangelist) {
        title << "Add Job ";
        if (const StrPtr *jb = Query(request, "jb"))
            Escaped(request, *jb, title);
        title << " to Submitted Changelist";
    } else {
        title << "Submitted Changelists";
    }
    if (const StrPtr *rev1 = Query(request, "rev1")) {
        title << " #";
        Escaped(request, *rev1, title);
        if (const StrPtr *rev2 = Query(request, "rev2")) {
            title << ",";
            Escaped(request, *rev2, title);
        }
    } else if (const StrPtr *sr = Sr(request)) {
        title << " @";
        Escaped(request, *sr, title);
        if (const StrPtr *sr2 = Query(request, "sr2")) {
            title << ",";
            Escaped(request, *sr2, title);
        }
    }
    title << ":";
}

void q9wSubmittedChangesPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN SUBMITTED CHANGES PANE");
    if (request->show & 8) {
        h.Tr().Td().Span("title") << title;
        h.SpanEnd().TdEnd().TrEnd();
        h.Tr().Td("top");
        h.ClearPixel("2", "100%");
        h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
        h.TdEnd().TrEnd();
    }
    // The title must go out before WriteFilter, which sends its own output directly; otherwise the
    // form would land above it.
    Send(h);
    if (request->show & 4)
        WriteFilter();
    // h still holds the title rows that were sent, so it is emptied before the table is started in
    // it.
    h.Clear();
    h.Tr().Td().Table("0", "100%", "0", "1", "#7F7F7F").Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table("0", "100%", "0", "0", "#FFFFFF");
    h.Tr(nullptr, nullptr, "#EEEEEE").Th();
    h.ClearPixel("18", "18");
    h.ThEnd();
    // The spacer goes before each heading but the first. That makes 1 + 5 + 4 = 10 cells, and
    // StatRecord writes ten cells per row to match.
    int first = 1;
    for (const char *heading : {"Changelist", "Date", "User", "Client", "Description"}) {
        if (!first) {
            h << "<th bgcolor=\"#EEEEEE\">";
            h.ClearPixel("0", "12");
            h << "</th>";
        }
        first = 0;
        h << "<th align=\"left\">" << heading << "</th>";
    }
    h.TrEnd();
    h << "<tr><td valign=\"top\" colspan=\"12\" height=\"5\">";
    h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
    h.TdEnd().TrEnd();
    Send(h);
}

// Gives raw text such as "#3,#7" or "@a,@b", with the sign repeated before the upper bound.
// Callers that write it into HTML escape it themselves.
void q9wSubmittedChangesPane::RangeText(StrBuf &out)
{
    if (const StrPtr *sr = Sr(request)) {
        out << "@" << *sr;
        if (const StrPtr *sr2 = Query(request, "sr2"))
            out << ",@" << *sr2;
    } else if (const StrPtr *rev1 = Query(request, "rev1")) {
        out << "#" << *rev1;
        if (const StrPtr *rev2 = Query(request, "rev2"))
            out << ",#" << *rev2;
    }
}

void q9wSubmittedChangesPane::FilterNote(StrBuf &out)
{
    // The length of out tells whether this is the first item: it opens the bracket, and later ones
    // follow a semicolon. The caller must therefore pass an empty buffer. For user "build" and mx
    // 50 with "al" set, the note is (User: "build"; Show 50 changelists). If nothing applies it
    // stays empty, without brackets.
    auto item = [&out](const char *label, const StrPtr &value) {
        out << (out.Length() ? "; " : "(") << label << "\"" << value << "\"";
    };
    const StrPtr *pat = request->state.GetVar("pat");
    if (!isFile && pat)
        item("Pattern: ", *pat);
    StrBuf range;
    RangeText(range);
    if (range.Length())
        item("Range: ", range);
    if (const StrPtr *u = Query(request, "u"))
        item("User: ", *u);
    if (const StrPtr *cl = Query(request, "cl"))
        item("Client: ", *cl);
    if (!Query(request, "al"))
        out << (out.Length() ? "; " : "(") << "Limit to current path";
    const StrPtr *fl = Query(request, "fl");
    if (fl && *fl == "-i")
        out << (out.Length() ? "; " : "(") << "Include integrations";
    const StrPtr *mx = Query(request, "mx");
    const StrPtr *x = request->state.GetVar("X");
    if (mx && !(x && strchr(x->Text(), 'm')))
        out << (out.Length() ? "; " : "(") << "Show " << *mx << " changelists";
    if (out.Length())
        out << ")";
}

void q9wSubmittedChangesPane::WriteFilter()
{
    int filters = FiltersTaken(request);
    StrBufDict args;
    // An empty job is left out of the form's address.
    if (const StrPtr *jb = Query(request, "jb"))
        if (jb->Length())
            args.SetVar("jb", *jb);
    StrBuf object, action;
    if (request->mode == 2)
        request->StateLink(object, nullptr, "path", request->path.Text());
    else
        object.Set(request->leafName);
    // The chooser has a posting action of its own, and the job goes along in args so that it is
    // not lost when the filter is applied.
    request->ActionLink(action, object.Text(),
                        request->action == Ac::AddJobToSubmittedChangelist
                            ? Ac::ChooserChangesFilterPost
                            : Ac::ChangesFilterPost,
                        &args);

    q9wHtml h;
    h.Tr().Td();
    // The opened row must be out before WriteShowHideHead writes into it, and h is cleared
    // afterwards so that the row is not sent twice.
    Send(h);
    StrBuf note;
    FilterNote(note);
    request->WriteShowHideHead(ActionStatesBit(Ac::ViewSubmittedChangelists), "changelist filter",
                               "Changelist Filter", note.Text(), 0);
    h.Clear();
    h.TdEnd().TrEnd();
    h.Tr(nullptr, nullptr, "#FFFFFF").Td();
    // The div is both opened and closed by script. In a browser without scripting neither tag
    // appears, and the markup stays balanced.
    h << "<script language=javascript>document.write(\"<div id='showhideBlock'>\")</script>\n";
    h.Form(action.Text());
    h.Table(nullptr, nullptr, "4", nullptr, "#FFFFFF");

    // Gives the escaped query value, or an empty string if there is none. It returns a temporary
    // buffer, so its Text() may be used just within the same call expression and must not be
    // stored.
    auto value = [this](const char *name) {
        StrBuf v;
        if (const StrPtr *p = Query(request, name))
            Escaped(request, *p, v);
        return v;
    };
    StrBuf range, rangeText;
    RangeText(range);
    Escaped(request, range, rangeText);
    h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)
        << "<label for=\"UpToVal\">Revision range:</label>";
    h.TdEnd().Td();
    h.TextInput("UpToVal", rangeText.Text(), 16, "UpToVal");
    h.TdEnd();
    if (filters) {
        h.Td() << "<label for=\"User\">User:</label>";
        h.TdEnd().Td();
        h.TextInput("User", value("u").Text(), 16, "User");
        h.TdEnd();
    }
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1)
        << "<label for=\"Max\">Show</label> ";
    h.TextInput("Max", value("mx").Text(), 3, "Max");
    h << " changelists";
    h.TdEnd().TrEnd();

    h.Tr();
    if (!isFile) {
        // The field shows "..." when no pattern is set. Escaped appends, so the default has to be
        // cleared before a real pattern is written.
        StrBuf pat("...");
        if (const StrPtr *p = request->state.GetVar("pat")) {
            pat.Clear();
            Escaped(request, *p, pat);
        }
        h.Td() << "<label for=\"PatVal\">File pattern:</label>";
        h.TdEnd().Td();
        h.TextInput("PatVal", pat.Text(), 16, "PatVal");
        h.TdEnd();
    }
    if (filters) {
        h.Td() << "<label for=\"Client\">Client:</label>";
        h.TdEnd().Td();
        h.TextInput("Client", value("cl").Text(), 16, "Client");
        h.TdEnd();
    }
    h.TrEnd();

    const StrPtr *al = Query(request, "al");
    h.Tr() << "<td colspan=\"6\" nowrap>";
    // The box means the opposite of the query variable: "al" set to "y" leaves it empty, and
    // without "al" it is ticked.
    h.CheckBox("AllC", "y", !(al && *al == "y"), nullptr, "AllC");
    h << "<label for=\"AllC\">Include only changelists with files in current path</label>";
    // The box is left out under the same condition that makes Integrations ignore the flag.
    if (!request->BranchHistoryHidden()) {
        const StrPtr *fl = Query(request, "fl");
        h << "&nbsp;&nbsp;";
        h.CheckBox("Int", "-i", fl && *fl == "-i", nullptr, "Int");
        h << "<label for=\"Int\">Include integrated changelists</label>";
    }
    h.TdEnd().TrEnd();
    h.Tr() << "<td colspan=\"6\">";
    h.SubmitButton("Show", "Filter");
    h << " ";
    h.SubmitButton("Clear", "Reset Defaults");
    h.TdEnd().TrEnd().TableEnd();
    // The form ends in the cell it starts in.
    if (isFile)
        h.HiddenInput("IsFile", "yes");
    h.FormEnd();
    h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
    h << "<script language=javascript>document.write(\"</div>\")</script>\n";
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wSubmittedChangesPane::StatRecord(StrBufDict *record)
{
    const StrPtr *change = record->GetVar("change");
    const StrPtr *user = record->GetVar("user");
    const StrPtr *client = record->GetVar("client");
    if (PageLimitReached())
        return;
    int keepHigh = request->unicode;
    if (!links)
        links.reset(new q9wStateLinks(request));
    // Every row links from the same state: its object is made once a page.
    if (!linkBase.Length())
        links->Path(linkBase, {{"path", nullptr}});
    // Opens the link through rowLinks, then writes the escaped name and closes it. A record
    // without the field still gets an empty link, so the cells stay in step with the heads.
    auto link = [&](q9wHtml &h, const StrPtr *name, int action, StrBufDict *args) -> q9wHtml & {
        rowLinks.Open(h, linkBase, name, action, args, keepHigh);
        if (name)
            AppendHtmlEscaped(h, *name, keepHigh, 0);
        h << "</a>";
        return h;
    };
    StrBufDict jb;
    if (const StrPtr *job = Query(request, "jb"))
        jb.SetVar("jb", *job);
    int chooser = request->action == Ac::AddJobToSubmittedChangelist;

    q9wHtml h;
    // Room for a row at once instead of growing from append to append.
    h.Reserve(1024);
    // rowCount starts at 0 here, so the first row is plain and the second is striped. The thin row
    // below repeats the stripe, which is why the count goes up after both.
    h.Tr("top", nullptr, nullptr, rowCount % 2 ? "list_row alt_row" : "list_row");
    h << "<td></td><td nowrap>";
    link(h, change, chooser ? Ac::ChangelistAddJobsForm : Ac::ViewChangelist,
         chooser ? &jb : nullptr);
    // A page without its popup menus ("thx") gets no menu arrow.
    if (!request->viewerMode && !chooser && !request->state.GetVar("thx")) {
        bool own = user && *user == request->api->GetUser();
        q9wMenuScript &arrow = own ? ownArrow : otherArrow;
        bool &made = own ? ownArrowMade : otherArrowMade;
        // Own and other changelists have different menu masks, so each kind has its own script,
        // made when its first row turns up and reused after that. menuCount runs across both
        // kinds, giving each arrow on the page a different number.
        if (!made) {
            arrow.Make("subchg", own ? -1 : SubmittedChangeMenuMask(), 6);
            made = true;
        }
        arrow.Write(h, change ? *change : StrRef::Null(), menuCount++);
    }
    h << "</td><td>";
    h.ClearPixel("1", "12");
    h << "</td><td nowrap>";
    dates.Append(h, record->GetVar("time"));
    h << "</td><td></td><td>";
    link(h, user, Ac::ViewUser, nullptr) << "</td><td></td><td>";
    link(h, client, Ac::ViewClient, nullptr) << "</td><td></td><td>";
    if (const StrPtr *desc = record->GetVar("desc"))
        AppendHtmlEscaped(h, *desc, keepHigh, 1);
    h << "</td>";
    h.TrEnd();
    h << "<tr class=\"" << (rowCount % 2 ? "alt_row b" : "b") << "\"><td colspan=\"100%\">";
    h.ClearPixel("3", "1");
    h.TdEnd().TrEnd();
    ++rowCount;
    Send(h);
}

void q9wSubmittedChangesPane::EndPane()
{
    q9wHtml h;
    // An empty list means "nothing found" just when no password is awaited; otherwise the command
    // may have listed nothing for lack of a login.
    if (!rowCount && !request->probeCache.passwordNeeded) {
        h.Tr().Td(nullptr, nullptr, "4") << "&nbsp;No submitted changelists found.";
        const StrPtr *al = Query(request, "al");
        // The hint is of no use when the list is already freed from the current path, so it is
        // left out for an "al" that begins with y.
        if (!(al && al->Text()[0] == 'y'))
            h << "<p>&nbsp;Uncheck &quot;Include only changelists with files in current "
                 "path&quot; in the Changelist Filter above,<br>&nbsp;then click the Filter "
                 "button to view all changelists.";
        h.TdEnd().TrEnd();
    }
    // Closes the inner and the outer table with their cells and rows, in the reverse of the order
    // BeginPane opened them.
    h.TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    h.Comment("END SUBMITTED CHANGES PANE");
    Send(h);
}

void q9wSubmittedChangesPane::ErrorBox(const char *text, int escape) { ErrorRows(text, escape); }
