/*
 * Runs "job -o" and writes the job as table rows, either read-only or as an edit form. For the
 * read-only page one pane can serve two commands in a row: when the job's output ends, EndPane may
 * leave the table open and set fixesPart, and the page's Body reads that flag to decide whether to
 * run "fixes -j" into the same pane. From then on fixesPart sends records to FixRecord and makes
 * EndPane close the table. The edit page runs the one command and never enters the fixes part.
 */
#include "web/specs/q9wjobview.h"

#include <cstdio>
#include <cstring>

#include "support/spec.h"
#include "support/strtools.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

// The job of the page: the object name, never a word the server would
// read as a flag.
bool RunJobOutput(q9wRequest *request, q9wJobPane &pane, int nameRequired)
{
    // The display page demands a name; the edit page passes nameRequired as 0, so an empty name
    // there runs a bare "job -o".
    const StrBuf &name = request->leafName;
    if (name.Text()[0] == '-' || (nameRequired && !name.Length())) {
        // No command has run yet, so the frame around the error is opened and closed here by hand.
        // The false result keeps Body from going on to the fixes.
        pane.BeginPane();
        pane.ErrorBox("Invalid job name.", 1);
        pane.EndPane();
        return false;
    }
    request->AddArg(StrRef("-o"));
    // An empty name is left out altogether instead of being passed as an empty argument.
    if (name.Length())
        request->AddArg(name);
    request->CommandRunner("job", 0, nullptr, &pane);
    request->EndCommand();
    return true;
}

} // namespace

// --- the pane ----------------------------------------------------------------

q9wJobPane::q9wJobPane(q9wView *v, q9wRequest *r, int edit) : q9wSpecPane(v, r, edit) {}

int q9wJobPane::ShowsFixes() const
{
    // The state may have no "jf" at all, which counts as no.
    const StrPtr *jf = request->state.GetVar("jf");
    return request->action == Ac::ViewFixesForJob || (jf && *jf == "y");
}

void q9wJobPane::BeginPane()
{
    // The table begun for the job is still open with its "Fixes:" row when the second command
    // starts, so a second frame would be nested inside it.
    if (fixesPart && !specEditable)
        return;
    q9wSpecPane::BeginPane();
}

void q9wJobPane::StatRecord(StrBufDict *record)
{
    if (fixesPart && !specEditable)
        FixRecord(record);
    else
        q9wSpecPane::StatRecord(record);
}

// Reached once per command. With fixes to list, the first call writes the "Fixes:" label cell and
// leaves both row and table open; the second call finishes them. Without fixes, the first call
// closes the pane.
void q9wJobPane::EndPane()
{
    // A job that stopped gets no fixes part. A stop during the fixes falls through instead,
    // because the row opened for them may still need closing.
    if (specEditable || (stopped && !fixesPart)) {
        q9wSpecPane::EndPane();
        return;
    }
    if (fixesPart) {
        // No fix came, so the row that holds just the label is still open.
        if (!fixSeen) {
            q9wHtml h;
            h.TrEnd();
            Send(h);
        }
        q9wSpecPane::EndPane();
        return;
    }
    if (ShowsFixes()) {
        // Set here, while the first command is ending, because Body tests it as soon as
        // RunJobOutput returns.
        fixesPart = 1;
        q9wHtml h;
        h.Tr().Td("top").Text("Fixes:", "b").TdEnd();
        Send(h);
        return;
    }
    q9wSpecPane::EndPane();
}

void q9wJobPane::InfoLine(const char *text, int)
{
    // The server's notes (trigger output among them) are for the operator;
    // under -i standard output is the browser's connection.
    if (request->inetd)
        return;
    fputs(text, stdout);
    fputc('\n', stdout);
}

int q9wJobPane::IsHiddenField(const char *) { return 0; }

// A result of 1 means the row has been written here; 0 means nothing was sent and the field is
// left to the caller.
int q9wJobPane::RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *)
{
    return specEditable ? RenderEditField(tag, values, inputSize)
                        : RenderShowField(tag, values);
}

void q9wJobPane::FormAction(StrBuf *out) { FormUrl(Ac::SaveJob, nullptr, 1, out); }

int q9wJobPane::RenderEditField(const char *tag, StrBufDict *values, int width)
{
    // The name is the one field with a special input; other tags return before any markup is made.
    if (strcmp(tag, "Job"))
        return 0;
    q9wStrBuf value;
    // Without a value the input box is empty. The text is escaped because it lands inside a quoted
    // attribute.
    if (const StrPtr *v = values ? values->GetVar("Job") : nullptr)
        value.HtmlEscape(*v, request->unicode, 0);
    StrBuf link;
    FormUrl(Ac::ViewFieldDescriptions, nullptr, 1, &link);
    q9wStrBuf href;
    href.HtmlLinkAttribute(link);
    q9wHtml h;
    h.Tr().Td().Text("Job:", "b").TdEnd();
    h << "<td colspan=\"3\"><input type=\"text\" name=\"Job\" value=\"" << value
      << "\" size=\"" << width << "\">";
    h << "&nbsp;&nbsp;[Click <a href=\"" << href << "\">here</a> for job field descriptions]";
    h.TdEnd().TrEnd();
    Send(h);
    return 1;
}

int q9wJobPane::RenderShowField(const char *tag, StrBufDict *values)
{
    SpecField *f = spec ? spec->Find(StrRef(tag)) : nullptr;
    // Tags unknown to the spec are declined along with lists and dates, as is a field without a
    // value just below.
    if (!f || f->IsListType() || f->type == SDT_DATE)
        return 0;
    const StrPtr *v = values ? values->GetVar(tag) : nullptr;
    if (!v)
        return 0;
    q9wStrBuf label, text;
    label.HtmlEscape(f->tag, request->unicode, 0);
    label << ":";
    // A long text is escaped only as far as the page takes it.
    int64_t room = request->PageRoom();
    // The shorter of the room and the text is taken: with room for 500 and a text of 2000, 500
    // characters are escaped; with room for 5000, all 2000. The cast is reached when room is below
    // an int length.
    text.HtmlEscapeLinks(StrRef(v->Text(), room < v->Length() ? (int)room : v->Length()),
                         request->unicode);
    q9wHtml h;
    h.Tr().Td("top") << "<b>" << label << "</b>";
    h.TdEnd();
    h << "<td colspan=\"3\"><pre class=\"normal\">" << text << "</pre>";
    h.TdEnd().TrEnd();
    Send(h);
    return 1;
}

void q9wJobPane::FixRecord(StrBufDict *record)
{
    int keepHigh = request->unicode;
    q9wStrBuf job, number, date, who;
    job.ExpandTemplate(StrRef("%Job%"), record, keepHigh, 0);
    number.ExpandTemplate(StrRef("%Change%"), record, keepHigh, 0);
    date.ExpandTemplate(StrRef("%Date@*m/*d/*Y *H:*M%"), record, keepHigh, 0);
    who.ExpandTemplate(StrRef("%User%@%Client%"), record, keepHigh, 0);
    StrBuf object, url;
    // The changelist's number may pass the range of an int.
    const StrPtr *change = record->GetVar("Change");
    // Stays 0 when the record has no "Change". The link is built from this parsed number, while
    // the visible text comes from the field itself.
    int64_t changeNumber = 0;
    if (change)
        StrTools::DigitsValue(change->Text(), changeNumber);
    object << changeNumber;
    request->ActionLink(url, object.Text(), Ac::ViewChangelist, nullptr);
    q9wStrBuf href;
    href.HtmlLinkAttribute(url);
    q9wHtml h;
    // The first fix completes the row that EndPane opened with the label. Later ones start their
    // own row with an empty cell under the label, so three fixes give three rows and one "Fixes:".
    if (fixSeen)
        h.Tr().Td().TdEnd();
    fixSeen = 1;
    h.Td() << job << " fixed by change <a href=\"" << href << "\">" << number << "</a> on "
           << date << " by " << who;
    h.TdEnd().TrEnd();
    Send(h);
}

// --- the pages ---------------------------------------------------------------

q9wJobView::q9wJobView(q9wRequest *r) : q9wView(r)
{
    // Depends on the action alone: a job page that lists fixes because of "jf" is still headed
    // "Job Detail".
    int fixes = r->action == Ac::ViewFixesForJob;
    heading.Set(fixes ? "Fixes for job" : "Job Detail");
    windowTitle.Set(fixes ? "Fixes for job " : "Job ");
    windowTitle << r->leafName;
}

void q9wJobView::Body()
{
    q9wJobPane pane(this, request, 0);
    // The flag is tested after the run because the pane sets it during the command. When the name
    // was refused, the job stopped or no fixes are wanted, the pane is left as it is.
    if (!RunJobOutput(request, pane, 1) || pane.stopped || !pane.fixesPart)
        return;
    request->AddArg(StrRef("-j"));
    request->AddArg(request->leafName);
    request->CommandRunner("fixes", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wJobView::MenuPane() { WriteMenuBar("job"); }

q9wJobEditView::q9wJobEditView(q9wRequest *r) : q9wView(r)
{
    heading.Set("Edit Job");
    windowTitle.Set("Edit Job ");
    windowTitle << r->leafName;
}

void q9wJobEditView::Body()
{
    // The result is not needed, since no second command follows.
    q9wJobPane pane(this, request, 1);
    RunJobOutput(request, pane, 0);
}

void q9wJobEditView::MenuPane() { WriteMenuBar("editjob"); }
