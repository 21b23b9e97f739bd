/*
 * Writes the page of one changelist by running up to three commands into a single pane. Body
 * checks the number, adds posted jobs if that was the action, then runs describe, fixes and, for
 * the form that adds jobs, jobspec. The pane's phase says whose records are arriving: EndPane
 * moves it on after a command, and StatRecord picks the handler by it. One table spans all the
 * output, so BeginPane opens it in phase 0 and EndPane closes it after the last command, or at
 * once when describe was stopped. The order of the commands in Body and the phases must therefore
 * change together.
 */
#include "web/specs/q9wdescribeview.h"

#include <cstring>
#include <vector>

#include "client/clientapi.h"
#include "support/spec.h"
#include "support/strtools.h"
#include "web/chrome/popupmenus.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/specs/changetext.h"

namespace {

// The icons of a file line's links.
constexpr auto kShowTextIcon = IconAddressOf("/showtextsmallIcon");
constexpr auto kDiffPreviousIcon = IconAddressOf("/rundiffprevsmallIcon");

// Opens a row and writes its label cell, but leaves the row open: the caller adds the value cell
// and ends the row.
void Label(q9wHtml &h, const char *label, const char *valign = nullptr, int nowrap = 0)
{
    h.Tr().Td(valign, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nowrap) << "<b>"
                                                                                     << label
                                                                                     << "</b>";
    h.TdEnd();
}

// An icon link of a file line, or a clear spacer of the same size.
void IconLink(q9wHtml &h, const StrBuf *url, const char *icon, const char *alt, const char *title)
{
    // A null url means that the link does not apply to this line. The spacer keeps the icon's
    // place, so the paths of all lines start at the same column.
    if (!url) {
        // The blank in an icon's place, made once per process.
        static const StrBuf blank = [] {
            q9wHtml tag;
            tag.Img(q9wURL::ClearPixel(), "18", "25", "", 1);
            return StrBuf(tag);
        }();
        h << blank;
        return;
    }
    h << "<a href=\"";
    // The address and alt are escaped here, while title and icon go out as they are and must
    // already be fit for an attribute.
    AppendHtmlLinkAttribute(h, *url);
    h << "\"";
    if (title)
        h << " title=\"" << title << "\"";
    h << "><img src=\"" << icon << "\" height=\"18\" width=\"25\" border=\"0\" align=\"absmiddle\" "
      << "alt=\"";
    AppendHtmlEscaped(h, StrRef(alt), 0, 0);
    h << "\"></a>";
}

// A changelist or revision number the server sent, which may pass the
// range of an int; 0 for a text that is not a number (one past 64 bits
// among them).
int64_t Number(const StrPtr &text)
{
    int64_t value = 0;
    StrTools::DigitsValue(text.Text(), value);
    return value;
}

} // namespace

// --- the pane --------------------------------------------------------------------

q9wDescribePane::q9wDescribePane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

void q9wDescribePane::BeginPane()
{
    // The fixes and the job form add their rows to the table opened for describe, so later phases
    // open nothing.
    if (phase)
        return;
    q9wHtml h;
    h.Comment("BEGIN DESCRIBE PANE");
    if (request->show & 8) {
        h.Tr().Td().Span("title") << "Changelist:";
        h.SpanEnd().TdEnd().TrEnd();
        h.Tr().Td("top");
        h.Img(q9wURL::ClearPixel(), "2", "100%", "", 1);
        h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
        h.TdEnd().TrEnd();
        h.Tr().Td();
        h.Img(q9wURL::ClearPixel(), "15", "1", "", 1);
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().Table("0");
    Send(h);
}

void q9wDescribePane::OutputFstatInfo(StrDict *record)
{
    if (phase != 0 || record->GetVar("specdef")) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    // This way does not pass through the base class method, so the pane's opening markup is asked
    // for here, before the first row is written.
    BeginOnce();
    DescribeRecord(record);
}

void q9wDescribePane::StatRecord(StrBufDict *record)
{
    // Phase 0 is still handled here for a describe record with a specdef, which OutputFstatInfo
    // hands to the base class.
    if (phase == 0)
        DescribeRecord(record);
    else if (phase == 1)
        FixRecord(record);
    else
        JobSpecRecord(record);
}

void q9wDescribePane::DescribeRecord(StrDict *record)
{
    int keepHigh = request->unicode;
    // Both values are kept in the pane because EndPane needs them for the Edit button, after the
    // fixes have been read.
    if (const StrPtr *c = record->GetVar("change"))
        change.Set(*c);
    if (const StrPtr *u = record->GetVar("user"))
        changeUser.Set(*u);
    q9wHtml h;
    h.Tr().Td();
    // The menu is written by a call that does not get this buffer, so the open cell must go out
    // first or the menu would land ahead of it. Clearing the buffer afterwards keeps the cell from
    // being sent twice.
    Send(h);
    WriteSubmittedChangeMenu(request, changeUser.Text());
    h.Clear();
    const StrPtr *status = record->GetVar("status");
    int pending = status && *status == "pending";
    int64_t number = Number(change);
    if (pending && !request->viewerMode) {
        // EndPane writes no Edit button once this is set. The rest of the page is still written,
        // so a browser that does not run the script shows the changelist and the link on its
        // status.
        redirected = 1;
        q9wStrBuf base, target, js;
        base.AppendUrlEncodedPath(request->baseUrl, keepHigh && request->browserKind != 2);
        target << base;
        q9wURL::AppendQuery(target, Ac::EditPendingChangelist, nullptr, 0);
        target << "&arg=" << number;
        // The finished address is escaped once more, this time for the quoted JavaScript string it
        // is put in.
        js.JsString(target);
        h << "<script language=javascript>window.location = '" << js << "';</script>\n";
    }
    h.TdEnd().TrEnd();
    q9wStrBuf v;
    Label(h, "Changelist:");
    v.ExpandTemplate(StrRef("%change%"), record, keepHigh, 0);
    h.Td() << v;
    h.TdEnd().TrEnd();
    if (pending) {
        Label(h, "Status:");
        v.Clear();
        v.ExpandTemplate(StrRef("%status%"), record, keepHigh, 0);
        h.Td();
        // Viewer mode gets plain text here, just as it gets no redirect above.
        if (!request->viewerMode) {
            StrBuf object, url;
            request->StateLink(object, nullptr, "path", nullptr);
            StrBufDict args;
            StrBuf arg;
            arg << number;
            args.SetVar("arg", arg);
            q9wURL::MakeURL(url, object.Text(), Ac::EditPendingChangelist, &args, keepHigh);
            q9wStrBuf href;
            href.HtmlLinkAttribute(url);
            h << "<a href=\"" << href << "\">" << v << "</a>";
        } else {
            h << v;
        }
        h.TdEnd().TrEnd();
    }
    struct {
        const char *label;
        const char *templ;
    } rows[] = {{"Date:", "%time@*Y/*m/*d *H:*M%"}, {"Client:", "%client%"}, {"User:", "%user%"}};
    for (auto &row : rows) {
        Label(h, row.label);
        v.Clear();
        v.ExpandTemplate(StrRef(row.templ), record, keepHigh, 0);
        h.Td() << v;
        h.TdEnd().TrEnd();
    }
    Label(h, "Description:", "top");
    v.Clear();
    if (const StrPtr *desc = record->GetVar("desc"))
        v.HtmlEscapeLinks(*desc, keepHigh);
    h.Td() << "<pre>" << v << "</pre>";
    h.TdEnd().TrEnd();
    Label(h, "Affected files:", "top", 1);
    // This cell stays open while the file lines go out in pieces, and is closed after the loop.
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    Send(h);
    // The files' lines are read as they are written: the files past the
    // page's limit are never read.
    files.Begin(*record, {"depotFile", "action", "rev", "type"}, {});
    // The lines go out some 16 KiB at a time; the page-content limit is
    // still asked before every line, the lines before it sent first when
    // they may reach it.
    h.Clear();
    // The comma makes Through(i) run before Get(i, 0) looks at that number, and only the result of
    // Get decides whether the loop goes on.
    for (int i = 0; files.Through(i), files.Get(i, 0); ++i) {
        // With a limit of 100000, 95000 bytes sent and 5001 held, the sum of 100001 passes the
        // limit, so the held lines are sent before the limit is asked. The cast makes the sum a
        // 64-bit one, and the first test avoids sending an empty buffer.
        if (h.Length() && (h.Length() >= kLinesBytes ||
                           (int64_t)request->bytesSent + h.Length() > request->pageLimit)) {
            Send(h);
            h.Clear();
        }
        if (PageLimitReached())
            return;
        // The indexes 0 to 3 follow the order of the names given to Begin.
        FileFields fields = {files.Get(i, 0), files.Get(i, 1), files.Get(i, 2), files.Get(i, 3)};
        FileLine(fields, h);
    }
    h.TdEnd().TrEnd();
    Send(h);
}

// Builds the three links of a line with markers in place of the values that change, so that
// FileLine only has to fill them in. The history link is also written out by hand at the end of
// FileLine for mode 2, and the two forms must stay alike.
void q9wDescribePane::MakeLineMarkup()
{
    lineMarkupMade = true;
    StrBuf textUrl, diffUrl, historyUrl, alt;
    q9wFileLineMarks::Addresses(request->unicode, textUrl, diffUrl, historyUrl);
    q9wHtml made;
    IconLink(made, &textUrl, kShowTextIcon.text, "View file text", "View file text");
    textMarkup.Make(made, q9wFileLineMarks::kAll, q9wFileLineMarks::kCount);

    made.Clear();
    alt << "Diff rev #" << q9wFileLineMarks::kBefore << " vs. rev #" << q9wFileLineMarks::kRev;
    IconLink(made, &diffUrl, kDiffPreviousIcon.text, alt.Text(), nullptr);
    diffMarkup.Make(made, q9wFileLineMarks::kAll, q9wFileLineMarks::kCount);

    made.Clear();
    made << " <a href=\"";
    AppendHtmlLinkAttribute(made, historyUrl);
    made << "\">" << q9wFileLineMarks::kPath << "</a>#" << q9wFileLineMarks::kRev << " ";
    historyMarkup.Make(made, q9wFileLineMarks::kAll, q9wFileLineMarks::kCount);
}

// Writes one file line in one of two ways. Outside mode 2 it fills the prepared markup and returns
// early; in mode 2 it builds each link from the page's state. Both ways write the text icon, the
// diff icon, the history link and the action in the same order.
void q9wDescribePane::FileLine(const FileFields &fields, q9wHtml &h)
{
    int keepHigh = request->unicode;
    const StrPtr *file = fields.file;
    const StrPtr *action = fields.action;
    const StrPtr *revText = fields.rev;
    const StrPtr *type = fields.type;
    // A revision that is not a number is shown as it came, and nothing
    // is linked by it.
    int64_t rev = 0;
    // A missing revision counts as the number 0 and is shown as #0. A text such as "abc" turns off
    // the text and diff icons, while the history link stays.
    bool numbered = !revText || StrTools::DigitsValue(revText->Text(), rev);

    // The three links of the line stand on one object, whose link form is
    // made once (its buffers kept from line to line).
    StrBuf &kept = lineObject, &objectLink = lineObjectLink;
    kept.Clear();
    objectLink.Clear();
    // The comparison gives 0 for a path that starts with two slashes, and these are then skipped:
    // "//depot/a.c" is passed on as "depot/a.c". In mode 2 the object link stays empty, as the
    // links there are made from the page's state.
    if (request->mode != 2)
        q9wURL::AppendObjectLink(
            objectLink,
            request->ActionObject(kept, file->Text() + (strncmp(file->Text(), "//", 2) ? 0 : 2)),
            keepHigh);
    auto link = [&](int ac, StrBufDict *args) {
        StrBuf url;
        if (request->mode == 2) {
            StrBuf a, b, c, d;
            request->StateLink(a, nullptr, "md", "d");
            request->StateLink(b, a.Text(), "cd", "//");
            request->StateLink(c, b.Text(), "wr", nullptr);
            request->StateLink(d, c.Text(), "path", file->Text());
            q9wURL::MakeURL(url, d.Text(), ac, args, keepHigh);
        } else {
            url << objectLink;
            q9wURL::AppendQuery(url, ac, args, keepHigh);
        }
        return url;
    };
    bool textual = false;
    // The search finds a part of the type, so "xtext" and "text+k" count as text while "binary"
    // does not.
    if (type)
        for (const char *kind : {"text", "symlink", "unicode", "utf16"})
            textual = textual || strstr(type->Text(), kind);
    bool deleted = action && *action == "delete";
    StrBuf &revNumber = lineRev, &prevNumber = linePrevRev;
    revNumber.Clear();
    // The revision can be null only when numbered is true, so the other branch may dereference it.
    if (numbered)
        revNumber << rev;
    else
        AppendHtmlEscaped(revNumber, *revText, keepHigh, 0);
    prevNumber.Clear();
    prevNumber << rev - 1;
    textual = textual && numbered;
    // Revision 5 with the action edit links a diff of 4 and 5. Revision 1 has none before it, and
    // actions such as add or delete get the spacer instead.
    bool diff = numbered && rev > 1 && action && (*action == "edit" || *action == "integrate");
    if (request->mode != 2) {
        if (!lineMarkupMade)
            MakeLineMarkup();
        objectText.Clear();
        AppendHtmlLinkAttribute(objectText, objectLink);
        pathText.Clear();
        AppendHtmlEscaped(pathText, *file, keepHigh, 0);
        // The order of these values has to match the order of the markers in kAll. They are
        // already escaped, since they go into finished markup.
        const StrPtr *values[q9wFileLineMarks::kCount] = {&objectText, &prevNumber, &revNumber,
                                                          &pathText};
        // A deleted revision has no text to show, so it gets the spacer whatever its type.
        if (textual && !deleted)
            textMarkup.Write(h, values);
        else
            IconLink(h, nullptr, nullptr, nullptr, nullptr);
        if (diff)
            diffMarkup.Write(h, values);
        else
            IconLink(h, nullptr, nullptr, nullptr, nullptr);
        historyMarkup.Write(h, values);
        if (action)
            AppendHtmlEscaped(h, *action, keepHigh, 0);
        h << "<br>\n";
        return;
    }
    StrBufDict &args = lineArgs;
    if (textual && !deleted) {
        // The arguments are shared by all lines: without clearing them, the rev2 of an earlier
        // diff link would turn up in this address.
        args.ClearVars();
        args.SetVar("rev1", revNumber);
        StrBuf url = link(Ac::ViewFileRevisionText, &args);
        IconLink(h, &url, kShowTextIcon.text, "View file text", "View file text");
    } else {
        IconLink(h, nullptr, nullptr, nullptr, nullptr);
    }
    if (diff) {
        args.ClearVars();
        args.SetVar("rev1", prevNumber);
        args.SetVar("rev2", revNumber);
        StrBuf url = link(Ac::DiffRevisions, &args);
        StrBuf alt;
        alt << "Diff rev #" << rev - 1 << " vs. rev #" << rev;
        IconLink(h, &url, kDiffPreviousIcon.text, alt.Text(), nullptr);
    } else {
        IconLink(h, nullptr, nullptr, nullptr, nullptr);
    }
    StrBuf url = link(Ac::RevisionHistory, nullptr);
    h << " <a href=\"";
    AppendHtmlLinkAttribute(h, url);
    h << "\">";
    AppendHtmlEscaped(h, *file, keepHigh, 0);
    h << "</a>#" << revNumber << " ";
    if (action)
        AppendHtmlEscaped(h, *action, keepHigh, 0);
    h << "<br>\n";
}

void q9wDescribePane::FixRecord(StrBufDict *record)
{
    int keepHigh = request->unicode;
    q9wHtml h;
    h.Tr();
    // Only the first fix carries the label. Later rows start with an empty cell to stay in their
    // columns.
    if (!fixesShown) {
        fixesShown = 1;
        h.Td("top") << "<b>Fixes:</b>";
    } else {
        h.Td();
    }
    h.TdEnd().Td();
    h.Img(q9wURL::ClearPixel(), "1", "50", "", 1);
    StrBuf url;
    if (const StrPtr *job = record->GetVar("Job"))
        request->ActionLink(url, job->Text(), Ac::ViewJob, nullptr);
    q9wStrBuf href, job, number, date, who;
    href.HtmlLinkAttribute(url);
    job.ExpandTemplate(StrRef("%Job%"), record, keepHigh, 0);
    number.ExpandTemplate(StrRef("%Change%"), record, keepHigh, 0);
    date.ExpandTemplate(StrRef("%Date@*m/*d/*Y *H:*M%"), record, keepHigh, 0);
    who.ExpandTemplate(StrRef("%User%@%Client%"), record, keepHigh, 0);
    h << "<a href=\"" << href << "\">" << job << "</a> fixed by change " << number << " on "
      << date << " by " << who;
    h.TdEnd().TrEnd();
    Send(h);
}

// Writes the form that adds jobs, after the fixes and inside the same table. It posts back to this
// changelist, where FixJobs reads the controls by the names Jobs and JobStatus given here.
void q9wDescribePane::JobSpecRecord(StrBufDict *record)
{
    StrBuf url;
    request->ActionLink(url, request->leafName.Text(), Ac::FixJobsPost, nullptr);
    q9wHtml h;
    h.Form(url.Text());
    h.Tr().Td("top") << "<b>Jobs:</b>";
    h.TdEnd().Td();
    h.TextArea("Jobs", 6, 40);
    // The query may bring jobs to start the box with. They are escaped, as markup in them could
    // otherwise end the text area early.
    if (const StrPtr *jb = request->query.GetVar("jb")) {
        q9wStrBuf e;
        e.HtmlEscape(*jb, request->unicode, 0);
        h << e;
    }
    h.TextAreaEnd().TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td() << "<b>JobStatus: </b>";
    h << "<select name=\"JobStatus\"><option>(default)</option>";
    if (const StrPtr *values = record->GetVar("Values0")) {
        const char *blank = strchr(values->Text(), ' ');
        // The text up to the first blank is skipped and the rest is split at the slashes: "Status
        // open/suspended/closed" gives open, suspended and closed. Without a blank nothing is left
        // to split, and "(default)" is the only choice.
        const char *p = blank ? blank + 1 : "";
        while (*p) {
            const char *slash = strchr(p, '/');
            StrBuf piece(StrRef(p, slash ? (int)(slash - p) : (int)strlen(p)));
            q9wStrBuf e;
            e.HtmlEscape(piece, request->unicode, 0);
            h << "<option>" << e << "</option>";
            // After the last piece this moves to the end of the text, which ends the loop.
            p = slash ? slash + 1 : p + strlen(p);
        }
    }
    h << "</select>";
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td();
    h.SubmitButton("addfixes", "Add Jobs");
    h.TdEnd().TrEnd().FormEnd();
    Send(h);
}

void q9wDescribePane::Close(q9wHtml &h)
{
    h.TableEnd().TdEnd().TrEnd();
    h.Comment("END DESCRIBE PANE");
}

void q9wDescribePane::EndPane()
{
    q9wHtml h;
    if (phase == 0) {
        // After a complete describe the table stays open for the fixes. A stopped one closes it
        // here, and Body runs no further command.
        if (!stopped) {
            phase = 1;
            return;
        }
        Close(h);
        Send(h);
        return;
    }
    // The job form is still to come, so the table stays open. When jobspec ends, phase is 2 and
    // the code below closes the page's table.
    if (phase == 1 && request->action == Ac::ChangelistAddJobsForm) {
        phase = 2;
        return;
    }
    const StrPtr *level = request->api->GetProtocol("server2");
    // The button is for the changelist's own user, and the server2 level must be at least 23. An
    // empty changeUser means that no describe record named a user, so there is nothing to compare.
    if (!request->viewerMode && !redirected && changeUser.Length() &&
        changeUser == request->api->GetUser() && level && level->Atoi() > 22) {
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", nullptr);
        object << Number(change);
        StrBufDict args;
        StrBuf arg;
        arg << Number(change);
        args.SetVar("arg", arg);
        q9wURL::MakeURL(url, object.Text(), Ac::EditChangelist, &args, request->unicode);
        // A browser shows the content of noscript only when scripting is off, so the button
        // appears just there.
        h.Tr().Td(nullptr, "center", "2") << "<script></script><noscript>";
        h.Form(url.Text());
        h.SubmitButton(nullptr, "Edit");
        h.FormEnd() << "</noscript>";
        h.TdEnd().TrEnd();
    }
    Close(h);
    Send(h);
}

void q9wDescribePane::InfoLine(const char *text, int)
{
    q9wStrBuf e;
    e.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h;
    h << e << "<br>";
    Send(h);
}

// --- the echo pane ---------------------------------------------------------------

q9wFixedPane::q9wFixedPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

// These lines come out ahead of the changelist's table, because Body runs FixJobs before it makes
// the describe pane.
void q9wFixedPane::InfoLine(const char *text, int)
{
    q9wStrBuf e;
    e.HtmlEscape(StrRef(text), request->unicode, 0);
    q9wHtml h;
    h << e << "<br>";
    Send(h);
}

// --- the page --------------------------------------------------------------------

q9wDescribeView::q9wDescribeView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Changelist Detail");
    windowTitle.Set("Changelist #");
    windowTitle << r->leafName;
}

// Runs "fix" for the posted jobs. A missing or unreadable post, or one that names no usable job,
// returns without a message, and Body goes on to show the changelist as it stands.
void q9wDescribeView::FixJobs()
{
    if (!request->postData)
        return;
    Error e;
    // The two field names must match those of the controls that JobSpecRecord writes.
    Spec form("Jobs;code:101;type:text;;JobStatus;code:102;;", "", &e);
    StrBufDict fields;
    if (e.Test() || !request->ParseFormPost(&form, &fields))
        return;
    const StrPtr *jobs = fields.GetVar("Jobs");
    if (!jobs || !jobs->Length())
        return;
    std::vector<StrBuf> names;
    const char *p = jobs->Text();
    while (*p) {
        // For "job1, job2 -d" this collects job1 and job2: the comma and blank in a row give a
        // length of 0 and no name, and "-d" is dropped.
        size_t n = strcspn(p, " \n\r\t,");
        // A name the server would read as a flag is left out.
        if (n && *p != '-')
            names.emplace_back(StrRef(p, (int)n));
        p += n;
        // Steps over one separator, but not over the end of the text, which the loop still has to
        // see.
        if (*p)
            ++p;
    }
    if (names.empty())
        return;
    const StrPtr *status = fields.GetVar("JobStatus");
    // "(default)" is the first choice of the form and stands for no status at all. A status that
    // starts with a dash is left out in the same way, and the jobs are then fixed without -s.
    if (status && status->Length() && !(*status == "(default)") && status->Text()[0] != '-') {
        request->AddArg(StrRef("-s"));
        request->AddArg(*status);
    }
    request->AddArg(StrRef("-c"));
    request->AddArg(request->leafName);
    for (StrBuf &name : names)
        request->AddArg(name);
    q9wFixedPane echo(this, request);
    request->CommandRunner("fix", 0, nullptr, &echo);
    request->EndCommand();
}

void q9wDescribeView::Body()
{
    // Only a changelist number reaches the server.
    if (!IsChangeNumber(request->leafName)) {
        ShowError("Invalid changelist number.");
        return;
    }
    // The jobs are added first so that the fixes listed below already include them.
    if (request->action == Ac::FixJobsPost)
        FixJobs();
    // One pane takes the output of all the commands, since its phase and its open table carry over
    // from one to the next.
    q9wDescribePane pane(this, request);
    request->AddArg(StrRef("-s"));
    request->AddArg(request->leafName);
    request->CommandRunner("describe", 0, nullptr, &pane);
    request->EndCommand();
    // EndPane has already closed the table of a stopped pane, so rows from another command would
    // fall outside it.
    if (pane.stopped)
        return;
    request->AddArg(StrRef("-c"));
    request->AddArg(request->leafName);
    request->CommandRunner("fixes", 0, nullptr, &pane);
    request->EndCommand();
    // EndPane tests for the same action when it leaves the table open, so the two conditions must
    // change together.
    if (request->action == Ac::ChangelistAddJobsForm && !pane.stopped) {
        request->AddArg(StrRef("-o"));
        request->CommandRunner("jobspec", 0, nullptr, &pane);
        request->EndCommand();
    }
}

void q9wDescribeView::MenuPane() { WriteMenuBar("describe"); }
