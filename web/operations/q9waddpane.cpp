/*
 * Writes the two forms of an open-for-add and gathers what they offer from server records and
 * warnings. In q9wAddPane a file is offered through AddableRow, either from FileRecord, when it is
 * deleted at head, or from HandleError, when a warning says it is unknown. The counts kept on the
 * way decide which boxes EndPane adds. q9wAddSelectPane takes the folder's mapping from StatRecord
 * or InfoLine into localPath. Its EndPane then offers a choice between scanning that folder and
 * typing names, or only the typing when there is no mapping.
 */
#include "web/operations/q9waddpane.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

const char kNoSuchFile[] = "- no such file";
const char kNotInClient[] = "- file(s) not in client";
const char kUnnamable[] = ": can't add a file whose name holds \"...\", which is a wildcard.";

// The returned text belongs to the record, so use it before the record changes or goes; null means
// the field is absent.
const char *Value(StrBufDict *record, const char *name)
{
    StrPtr *v = record->GetVar(name);
    return v ? v->Text() : nullptr;
}

bool DeletedAtHead(const char *headAction)
{
    return headAction && (!strcmp(headAction, "delete") || !strcmp(headAction, "move/delete"));
}

// The message of a warning about an unknown file, as the server wrote it
// (with @, #, % and * turned back from their escapes above level 17).
void WarningMessage(q9wPane *pane, Error *e, StrBuf &out)
{
    StrBuf text;
    e->Fmt(&text);
    if (pane->ServerLevel() > 17) {
        q9wStrBuf plain;
        plain.UnescapeSpecial(text);
        out.Set(plain);
    } else {
        out.Set(text);
    }
}

} // namespace

q9wAddPane::q9wAddPane(q9wView *v, q9wRequest *r, int file, int uncheck)
    : q9wOpFormPane(v, r, uncheck), isFile(file)
{
}

q9wAddPane::~q9wAddPane() = default;

void q9wAddPane::FormAction(StrBuf *out) { FormUrl(Ac::RunOpenForAdd, nullptr, 1, out); }

void q9wAddPane::BeginPane()
{
    // EndPane calls this as well, so headerWritten keeps the form from being opened twice.
    if (phase != kChanges || headerWritten)
        return;
    headerWritten = 1;
    OpenForm(Ac::RunOpenForAdd, "BEGIN ADD PANE", "Open for Add:");
    OptionsLabel();
}

void q9wAddPane::AddableRow(const char *path)
{
    // Counted before the page limit is asked, so files whose rows are cut off still keep the "No
    // new files found" box away.
    ++addable;
    if (isFile) {
        q9wStrBuf shown;
        shown.HtmlEscape(StrRef(path), request->unicode, 0);
        TextRow(shown.Text(), 0, nullptr);
        HiddenField(1, "File", path);
        return;
    }
    if (!PageLimitReached())
        FileRow(!uncheckFiles, path, path, nullptr);
}

void q9wAddPane::OpenChangeChoice() { ChangelistCheck("Put opened files in changelist", 0, 0); }

void q9wAddPane::FileRecord(StrBufDict *record)
{
    const char *clientFile = Value(record, "clientFile");
    if (!clientFile)
        clientFile = Value(record, "depotFile");
    if (!clientFile)
        return;
    // In a folder listing a file that is alive at head is only counted, for the closing box. A
    // single file is not counted: addable staying 0 is what brings its "can't add existing file"
    // message.
    if (DeletedAtHead(Value(record, "headAction")))
        AddableRow(clientFile);
    else if (!isFile)
        ++existing;
}

void q9wAddPane::HandleError(Error *e)
{
    // An unknown file arrives as a warning, not as a record, so its path is cut out of the
    // message: "/ws/new.c - no such file(s)." is cut at the phrase, loses the blank before it and
    // leaves "/ws/new.c". A message with neither phrase, or with nothing before it, is reported as
    // an ordinary error.
    if (phase == kFiles && e->GetSeverity() == E_WARN && e->GetGeneric() == 17) {
        StrBuf text;
        WarningMessage(this, e, text);
        const char *phrase = strstr(text.Text(), kNoSuchFile);
        if (!phrase)
            phrase = strstr(text.Text(), kNotInClient);
        if (phrase) {
            const char *end = phrase;
            if (end > text.Text() && end[-1] == ' ')
                --end;
            StrBuf path(StrRef(text.Text(), (int)(end - text.Text())));
            if (path.Length()) {
                AddableRow(path.Text());
                return;
            }
        }
    }
    ReportError(e, 1);
}

void q9wAddPane::ChangesDone()
{
    CheckBoxRow(selectOpen, 0, "OptionFt", "filetype", "Specify filetype:", 1, 0, 0);
    FileTypeChooser(1, "text");
    FilesHeader(request->path.Text(), 0);
}

void q9wAddPane::EndPane()
{
    // If nothing has opened the form by the end of the changes phase, it is opened here, ahead of
    // whatever the base class adds.
    if (phase == kChanges)
        BeginPane();
    if (phase == kFiles) {
        // Only the files phase gets these rows and boxes, as the counts mean nothing before the
        // files are listed. They must go out before the base class ends the pane.
        UnnamableRows();
        ReportNothingAdded();
    }
    q9wOpFormPane::EndPane();
}

void q9wAddPane::UnnamableRows()
{
    for (const std::string &path : unnamable) {
        // Path and explanation are joined first and escaped together, since a file name may hold
        // characters that HTML reads as markup.
        StrBuf said(path.c_str());
        said << kUnnamable;
        q9wStrBuf text;
        text.HtmlEscape(said, request->unicode, 0);
        q9wHtml h;
        h.Tr().Td().TdEnd().Td(nullptr, nullptr, "2");
        h.Text(text.Text(), nullptr, nullptr, "red");
        h.TdEnd().TrEnd();
        Send(h);
    }
}

void q9wAddPane::ReportNothingAdded()
{
    // When only unnamable files were found, their rows already say why nothing is offered, so this
    // box is left out.
    if (!addable && unnamable.empty()) {
        StrBuf text;
        if (isFile)
            text << request->path << ": can't add existing file.";
        else
            text << "No new files found in " << request->path << ".";
        ErrorBox(text.Text(), 1);
    }
    // Only folder listings raise this count. The text carries its own line break tag, so it is
    // sent with escape 0; the rest is a number and fixed words.
    if (existing > 0) {
        StrBuf text;
        text << "<br>" << existing << " existing file" << (existing > 1 ? "s" : "")
             << " cannot be added.";
        ErrorBox(text.Text(), 0);
    }
}

void q9wAddPane::WriteFormEnd() { EndForm({}, {{"add", "Open for add"}}, "END ADD PANE"); }

void q9wAddPane::CloseForm()
{
    // Setting kDone below makes a second call do nothing, so the closing tags are written once.
    if (phase == kDone)
        return;
    FormClose();
    Marker("END ADD PANE");
    phase = kDone;
}

q9wAddSelectPane::q9wAddSelectPane(q9wView *v, q9wRequest *r) : q9wSpecPane(v, r, 1) {}

q9wAddSelectPane::~q9wAddSelectPane() = default;

void q9wAddSelectPane::FormAction(StrBuf *out) { FormUrl(Ac::ChooseFilesToAdd, nullptr, 1, out); }

void q9wAddSelectPane::BeginPane()
{
    // Once HandleError has set stopped, no form is opened; formBegun lets EndPane call this
    // without opening a second one.
    if (stopped || formBegun)
        return;
    formBegun = 1;
    StrBuf action;
    FormAction(&action);
    q9wHtml h;
    h.Comment("BEGIN ADD SELECT PANE");
    h.Tr().Td().Form(action.Text(), "ADDSELECT").Table("0", nullptr, "0", "0");
    h.Tr().Td().Span("title") << "Open for add:";
    h.SpanEnd().TdEnd().TrEnd();
    Send(h);
    GraySeparatorRow();
    h.Clear();
    h.Tr().Td("top");
    Send(h);
    PathBreadcrumb(request->path.Text(), request->ContextAction() != Ac::DepotTree, 1,
                   request->mode != 2);
    h.Clear();
    RemoteWorkspaceNote(h);
    h.TdEnd().TrEnd();
    h.Tr().Td().Img(q9wURL::ClearPixel(), "15", "0", "", 1);
    h.TdEnd().TrEnd();
    h.Tr().Td().Dl();
    Send(h);
}

void q9wAddSelectPane::StatRecord(StrBufDict *record)
{
    if (record->GetVar("unmap"))
        return;
    const char *depotFile = Value(record, "depotFile");
    const char *path = Value(record, "path");
    if (!depotFile || !path)
        return;
    // Only the mapping of the folder itself counts: for "//depot/main/" the depotFile must be
    // "//depot/main/...", where CaseCompare gives 0 for equal. A path of "/ws/main/..." then loses
    // its last three characters and leaves "/ws/main/".
    StrBuf wanted(request->path);
    wanted << "...";
    int n = (int)strlen(path);
    if (StrPtr::CaseCompare(depotFile, wanted.Text()) || n < 3)
        return;
    localPath.Set(StrRef(path, n - 3));
    ++mappings;
}

void q9wAddSelectPane::InfoLine(const char *text, int)
{
    if (!text || *text == '-')
        return;
    StrBuf line(text);
    // The text form of a mapping is three paths in a row, as in "//depot/main/... //ws/main/...
    // /ws/main/...". Dropping the closing dots first leaves the last one as a bare folder.
    while (line.Length() && line.Text()[line.Length() - 1] == '.')
        line.TruncateTo(line.Length() - 1);
    const char *first = strstr(line.Text(), "...");
    if (!first ||
        StrPtr::CaseCompare(StrBuf(StrRef(line.Text(), (int)(first - line.Text()))).Text(),
                            request->path.Text()))
        return;
    const char *second = strstr(first + 3, "...");
    // This is the "..." that ends the middle path. The four characters skipped below are those
    // dots and the blank after them, so "... /ws/main/" gives "/ws/main/".
    if (!second || (int)strlen(second) < 4)
        return;
    localPath.Set(second + 4);
    ++mappings;
}

void q9wAddSelectPane::HandleError(Error *e)
{
    StrBuf text;
    e->Fmt(&text);
    if (e->GetSeverity() == E_WARN && e->GetGeneric() == 17 &&
        strstr(text.Text(), "- file(s) not in client")) {
        // From here on BeginPane opens no form and EndPane writes no choices.
        ++stopped;
        ErrorText(text.Text(), 1);
        return;
    }
    ReportError(e, 1);
}

void q9wAddSelectPane::ErrorBox(const char *text, int escape) { ErrorDd(text, escape); }

void q9wAddSelectPane::EndPane()
{
    if (ended)
        return;
    ended = 1;
    q9wHtml h;
    // The error has been shown already, so only a form that was open before it needs its tags
    // closed.
    if (stopped) {
        if (formBegun) {
            h.DlEnd().TdEnd().TrEnd().TableEnd().FormEnd().TdEnd().TrEnd();
            h.Comment("END ADDSELECT PANE");
            Send(h);
        }
        return;
    }
    BeginPane();
    h.Dt().Text("Select files to add:", "b");
    // In mode 2 a folder without a mapping serves as its own local path; mappings is set so that
    // the scan is offered below.
    if (!mappings && request->mode == 2) {
        localPath.Set(request->path);
        mappings = 1;
    }
    q9wStrBuf local;
    if (!mappings) {
        local.HtmlEscape(request->path, request->unicode, 0);
        // With no workspace folder there is nothing to scan. The hidden "entered" stands where the
        // radio buttons would be, and LocalPath carries the depot path that the typed names are
        // relative to.
        h.HiddenInput("LocalPath", local.Text());
        h.HiddenInput("Files", "entered");
        h.Dd() << "No single workspace path could be found "
               << "that maps to current depot path " << local;
        h.P();
        h.Dd() << "Enter list of files to add, relative to current depot path:";
        h.Br().TextArea("File", 10, 60).TextAreaEnd();
    } else {
        local.HtmlEscape(localPath, request->unicode, 0);
        h.HiddenInput("LocalPath", local.Text());
        h.P().Dl();
        h.Dt().RadioButton("Files", "inAdd", 1, nullptr, "inAdd");
        h.Text("By path:", "b", nullptr, nullptr, "inAdd");
        h.Dd() << "Let Q9Web scan \"" << local << "\" ";
        h.Select("dirVal", 0, 0, nullptr,
                 "setCheckedValue(document.forms['ADDSELECT'].elements['Files'], 'inAdd')");
        h.Option(0, nullptr) << "and subdirectories\n";
        h.Option(0, nullptr) << "at this level only\n";
        h.SelectEnd() << " for new files to add.";
        h.Br().Font("-2") << "<i>Click the \"Continue\" button below to see a list of new files "
                             "found in this path.</i>";
        h.FontEnd();
        h.P();
        h.Dt().RadioButton("Files", "entered", 0, nullptr, "entered");
        h.Text("By name:", "b", nullptr, nullptr, "entered");
        h.Dd() << "Enter files to add (relative to the \"" << local << "\" path) here:";
        h.Dd()
            .TextArea("File", 10, 60,
                      "setCheckedValue(document.forms['ADDSELECT'].elements['Files'], "
                      "'entered')")
            .TextAreaEnd();
        h.DlEnd();
    }
    h.P().Dd().SubmitButton("submitFiles", "Continue") << " using files ";
    h.RadioButton("CheckOption", "checked", 1, nullptr, "CheckOptionchecked");
    h.Text("checked or ", nullptr, nullptr, nullptr, "CheckOptionchecked");
    h.RadioButton("CheckOption", "unchecked", 0, nullptr, "CheckOptionunchecked");
    h.Text("unchecked", nullptr, nullptr, nullptr, "CheckOptionunchecked");
    h.DlEnd().TdEnd().TrEnd().TableEnd().FormEnd().TdEnd().TrEnd();
    h.Comment("END ADDSELECT PANE");
    Send(h);
}
