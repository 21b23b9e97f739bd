/*
 * Writes a label's spec page, the list of files it holds, and the form that adds or replaces those
 * files. The spec pages run the label command into one pane, whose edit flag picks plain rows or
 * form controls. The file list turns records into rows through FileRow, whether they arrive by
 * OutputFstatInfo or StatRecord, and stops at the page limit with a link to a text list. Ordinary
 * rows are filled into link templates made once, and the rest are built link by link; buffers are
 * kept between rows. The add/replace form is written whole in one StatRecord call.
 */
#include "web/specs/q9wlabelview.h"

#include <cstdlib>
#include <cstring>

#include "support/strtools.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstatecopy.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/web822.h"

namespace {

// A revision of one to nine digits, not starting with 0: its number
// written back is the same text.
bool PlainRevision(const StrPtr &rev)
{
    // Nine digits reach 999999999, which fits an int, so FileRow can narrow the number without
    // loss. "12" passes; "0", "012", "none" and a ten-digit number do not.
    int n = rev.Length();
    if (n < 1 || n > 9 || rev.Text()[0] == '0')
        return false;
    for (int i = 0; i < n; ++i)
        if (rev.Text()[i] < '0' || rev.Text()[i] > '9')
            return false;
    return true;
}

// Clicking into a text box selects the radio button it belongs to. The strings depend on the form
// being called Run and on the button names and values used in StatRecord.
const char kAtClick[] = "setCheckedValue(document.forms['Run'].elements['Option'], 'at')";
const char kFileClick[] = "setCheckedValue(document.forms['Run'].elements['Files'], 'selected')";

// The radio buttons of the add/replace form.
struct Radio {
    // The value is what the form posts and the label is what the page shows. The loops that read
    // these tables count to three and treat entries by index, so adding or reordering an entry
    // means changing the loops too.
    const char *name, *value, *label, *id;
};
const Radio kRevisionRadios[] = {
    {"Option", "default", "Workspace Revision", "default"},
    {"Option", "head", "Head Revision", "head"},
    {"Option", "at", "Label, Changelist or Date", "at"},
};
const Radio kSyncRadios[] = {
    {"OptionLS", "default", "Replace label contents completely",
     "Replace label contents completely"},
    {"OptionLS", "add", "Add files to label", "Add files to label"},
    {"OptionLS", "remove", "Remove files from label", "Remove files from label"},
};

// The names of a file record's fields that a row reads (and the one
// that marks a spec record).
const char *const kRowFields[] = {"depotFile", "rev", "action", "type", "specdef"};

// The words of a file type that mark a file the browser can show as text.
const char *const kTextTypes[] = {"text", "symlink", "unicode", "utf16"};

} // namespace

const char q9wLabelPane::kNewLabelName[] = "xxx_An_Unlikely_SPEC_Name_xxx";

q9wLabelPane::q9wLabelPane(q9wView *v, q9wRequest *r, int edit) : q9wNamedSpecPane(v, r, edit) {}

int q9wLabelPane::IsHiddenField(const char *) { return 0; }

void q9wLabelPane::FormAction(StrBuf *out)
{
    int action = request->action;
    StrBufDict args;
    // The save address for a label made from a template carries the current action number as
    // "lac"; other actions send no extra arguments.
    if (action == Ac::UseLabelAsTemplate) {
        StrBuf code;
        code << action;
        args.SetVar("lac", code);
    }
    FormUrl(Ac::SaveLabelSpec, action == Ac::UseLabelAsTemplate ? &args : nullptr,
            action == Ac::EditLabelSpec, out);
}

bool q9wLabelPane::IsNewLabel() const
{
    return request->action == Ac::CreateLabelSpec || request->action == Ac::UseLabelAsTemplate;
}

bool q9wLabelPane::OffersFolder(StrBuf *folder) const
{
    // On false the caller's buffer is left untouched. A label made from a template is not offered
    // the folder, although IsNewLabel counts it as new.
    if (request->action != Ac::CreateLabelSpec || request->mode == 2)
        return false;
    // With the folder "//depot/main/" the offer reads "//depot/main/...".
    folder->Set(request->folder);
    *folder << "...";
    return true;
}

// Adds the controls that ViewField and RenderField write beside the spec's own text, so the names
// here must follow theirs. "selected" is the longer of the two ViewOpt values and so covers either
// choice.
void q9wLabelPane::PostedControls(StrBufDict *, Web822FormSize &form)
{
    form.Add(StrRef("ViewOpt"), StrRef("selected"));
    StrBuf folder;
    if (OffersFolder(&folder))
        form.Add(StrRef("dirVal"), folder);
    // Counted whether or not the box is ticked.
    form.Add(StrRef("Options"), StrRef("locked"));
}

// With a folder on offer, its button starts out selected and the text area is the alternative. The
// text area is written in both cases.
void q9wLabelPane::ViewField(StrBufDict *values)
{
    q9wHtml h;
    OpenEditRow(h, "View:", "top", "top");
    StrBuf folder;
    if (OffersFolder(&folder)) {
        StrBuf text;
        // The escaped form serves both as the visible label and as the hidden field's value.
        Escaped(folder, text);
        h.RadioButton("ViewOpt", "in", 1, nullptr, "ViewOptin");
        h.Text(text.Text(), nullptr, nullptr, nullptr, "ViewOptin");
        h.HiddenInput("dirVal", text.Text());
        h.Br();
        h.RadioButton("ViewOpt", "selected", 0, nullptr, "ViewOptselected");
        h.Text("As specified below:", nullptr, nullptr, nullptr, "ViewOptselected");
        h.Br();
    } else {
        // There is no choice to make, but the form still posts ViewOpt, with the value that points
        // to the text area.
        h.HiddenInput("ViewOpt", "selected");
    }
    StrBuf lines;
    ListLines(values, "View", lines);
    h.TextArea("View", 6, fieldWidth) << lines;
    h.TextAreaEnd();
    CloseEditRow(h);
    Send(h);
}

int q9wLabelPane::RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *)
{
    if (!specEditable) {
        // A label not made yet has no name to show.
        if (!strcmp(tag, "Label") && IsNewLabel())
            return 1;
        return !strcmp(tag, "Description") && DescriptionRow(values);
    }
    if (!strcmp(tag, "View")) {
        ViewField(values);
        return 1;
    }
    q9wHtml h;
    if (!strcmp(tag, "Options")) {
        // The box is ticked when the whole value is "locked"; a missing value leaves it clear.
        const StrPtr *v = values ? values->GetVar("Options") : nullptr;
        OpenEditRow(h, "Options:", nullptr, "top");
        h.CheckBox("Options", "locked", v && *v == "locked", nullptr, "locked");
        h.Text("locked", nullptr, nullptr, nullptr, "locked");
    } else if (!strcmp(tag, "Label")) {
        OpenEditRow(h, "Label:", nullptr, nullptr);
        if (IsNewLabel()) {
            // The box starts empty instead of showing the name found in the spec.
            h.TextInput("Label", "", inputSize);
        } else {
            // An existing label keeps its name.
            const StrPtr *v = values ? values->GetVar("Label") : nullptr;
            // The name is shown as text, which a form does not post, so a hidden field carries it
            // as well.
            StrBuf name;
            if (v)
                Escaped(*v, name);
            h << name;
            h.HiddenInput("Label", name.Text());
        }
    } else {
        return 0;
    }
    CloseEditRow(h);
    Send(h);
    return 1;
}

// --- the pages ---------------------------------------------------------------

q9wLabelView::q9wLabelView(q9wRequest *r) : q9wSpecPageView(r, "Label ", "label") {}

// Showing and editing run the same command; the pane's last argument is what tells them apart.
void q9wLabelView::Body()
{
    q9wLabelPane pane(this, request, 0);
    RunSpec("label", pane, request->leafName, 0, "Invalid label name.");
}

q9wLabelEditView::q9wLabelEditView(q9wRequest *r)
    : q9wSpecPageView(r, "Edit Label Spec ", "editlabel")
{
}

void q9wLabelEditView::Body()
{
    q9wLabelPane pane(this, request, 1);
    RunSpec("label", pane, request->leafName, 0, "Invalid label name.");
}

// --- the label's files -------------------------------------------------------

q9wLabelFilesPane::q9wLabelFilesPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

// A deleted revision has no text to open. The words are searched for inside the type, so "text+x"
// and "ktext" both match "text", while "binary" matches none. A null type gives false.
bool q9wLabelFilesPane::ShowsText(const char *type, const char *action)
{
    if (action && !strcmp(action, "delete"))
        return false;
    for (const char *word : kTextTypes)
        if (type && strstr(type, word))
            return true;
    return false;
}

// Revision 1 has no predecessor to compare with. Actions such as "add" or "delete" get no diff
// icon, nor does a missing one.
bool q9wLabelFilesPane::ShowsDiff(int64_t rev, const char *action)
{
    return rev > 1 && action && (!strcmp(action, "edit") || !strcmp(action, "integrate"));
}

void q9wLabelFilesPane::BeginPane()
{
    q9wStrBuf title;
    title << "View Files in Label ";
    title.HtmlEscape(request->leafName, request->unicode, 0);
    title << ":";
    q9wHtml h;
    // The marker name has to be the one EndPane passes to ListFrameEnd.
    ListFrameBegin(request, "LABELFILES", title, h);
    Send(h);
}

void q9wLabelFilesPane::FileLink(const StrPtr &depotFile, int ac, StrBufDict *args, StrBuf &out)
{
    if (request->mode != 2) {
        const char *object = depotFile.Text();
        // The link object goes without the leading slashes: "//depot/a.c" becomes "depot/a.c".
        if (!strncmp(object, "//", 2))
            object += 2;
        request->ActionLink(out, object, ac, args);
        return;
    }
    // From the workspace the links go to the depot view of the file.
    q9wStateCopy state(request->state);
    // The changes are made on a copy, because the request's own state is still needed for the
    // other links of the page.
    state.SetVar("md", "d");
    state.SetVar("cd", "//");
    state.RemoveVar("wr");
    const StrPtr *pgc = request->state.GetVar("pgc");
    StrBuf object;
    q9wURL::MakeStatePath(object, &state, 0, nullptr, "path", depotFile.Text(),
                          pgc && *pgc == "y" ? 0 : 1);
    q9wURL::MakeURL(out, object.Text(), ac, args, request->unicode);
}

// Builds each link once with marks where the object, the previous revision, the revision and the
// path belong. PlainRow then fills in the marks for a row, which spares making addresses and icons
// again.
void q9wLabelFilesPane::MakeRowLinks()
{
    rowLinksMade = true;
    StrBuf textUrl, diffUrl, historyUrl, icon, alt;
    q9wFileLineMarks::Addresses(request->unicode, textUrl, diffUrl, historyUrl);
    q9wHtml made(1);
    q9wURL::IconTag(icon, "/showtextsmallIcon", 18, 25, "View file text", 1, "absmiddle", nullptr);
    made.Anchor(textUrl.Text(), nullptr, nullptr, nullptr, "View file text") << icon;
    made.AnchorEnd();
    textLink.Make(made, q9wFileLineMarks::kAll, q9wFileLineMarks::kCount);

    made.Clear();
    icon.Clear();
    // The marks stand in the icon's text too, so it names the right revisions in each row.
    alt << "Diff rev #" << q9wFileLineMarks::kBefore << " vs. rev #" << q9wFileLineMarks::kRev;
    q9wURL::IconTag(icon, "/rundiffprevsmallIcon", 18, 25, alt.Text(), 1, "absmiddle", nullptr);
    made.Anchor(diffUrl.Text()) << icon;
    made.AnchorEnd();
    diffLink.Make(made, q9wFileLineMarks::kAll, q9wFileLineMarks::kCount);

    made.Clear();
    made.Anchor(historyUrl.Text()) << q9wFileLineMarks::kPath;
    made.AnchorEnd() << "#" << q9wFileLineMarks::kRev << "\n";
    historyLink.Make(made, q9wFileLineMarks::kAll, q9wFileLineMarks::kCount);
}

// Relies on FileRow having filled rowObjectLink and clearTag beforehand. The path must arrive
// escaped, since it is written as given.
void q9wLabelFilesPane::PlainRow(q9wHtml &h, const StrPtr &path, const StrPtr &revText, int rev,
                                 bool text, bool diff)
{
    if (!rowLinksMade)
        MakeRowLinks();
    // The object link as it stands in an attribute, once for the three links.
    StrBuf &object = rowObjectText, &before = rowBefore;
    object.Clear();
    before.Clear();
    AppendHtmlLinkAttribute(object, rowObjectLink);
    // Revision 7 gives 6. Revision 1 gives 0, but ShowsDiff has then already ruled out the diff
    // link.
    before << rev - 1;
    // Values are matched to the marks by position, so this order has to stay that of the marks in
    // kAll.
    const StrPtr *values[q9wFileLineMarks::kCount] = {&object, &before, &revText, &path};
    if (text)
        textLink.Write(h, values);
    else
        h << clearTag;
    if (diff)
        diffLink.Write(h, values);
    else
        h << clearTag;
    historyLink.Write(h, values);
}

void q9wLabelFilesPane::OutputFstatInfo(StrDict *record)
{
    if (!rowFieldsNamed) {
        // The names are read back by index, so kRowFields must keep the order of the enum from
        // kDepotFile to kSpecdef.
        rowFields.Names(kRowFields, (int)(sizeof kRowFields / sizeof kRowFields[0]));
        rowFieldsNamed = true;
    }
    rowFields.Read(*record);
    // Tested before BeginOnce, so a spec record is passed on with nothing written here.
    if (rowFields.Get(kSpecdef)) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    // Rows written straight from this call need the list's frame to be open first.
    BeginOnce();
    FileRow(rowFields.Get(kDepotFile), rowFields.Get(kRev), rowFields.Get(kAction),
            rowFields.Get(kType));
}

void q9wLabelFilesPane::StatRecord(StrBufDict *record)
{
    // A null record makes no row, but it still goes through FileRow so that the page limit can be
    // noticed and its link written.
    if (!record) {
        FileRow(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    FileRow(record->GetVar("depotFile"), record->GetVar("rev"), record->GetVar("action"),
            record->GetVar("type"));
}

void q9wLabelFilesPane::FileRow(const StrPtr *file, const StrPtr *revText,
                                const StrPtr *actionText, const StrPtr *typeText)
{
    // Checked before the file, so it also works for a null record. The first call past the limit
    // writes the link; later ones write nothing.
    if (PageLimitReached()) {
        if (limitNoted)
            return;
        limitNoted = 1;
        StrBuf object, url;
        request->StateLink(object, nullptr, "path", request->leafName.Text());
        q9wURL::MakeURL(url, object.Text(), Ac::ViewFilesInLabelAsText, nullptr, request->unicode);
        q9wStrBuf href;
        href.HtmlLinkAttribute(url);
        q9wHtml h(1);
        h.Br();
        h << "<a href=\"" << href << "\">Redisplay the files as a simple text list</a>";
        Send(h);
        return;
    }
    if (!file)
        return;
    // A missing action becomes an empty string, which rules out the diff icon but not the text
    // icon.
    const char *action = actionText ? actionText->Text() : "";
    // A revision may pass the range of an int.
    int64_t rev = 0;
    if (revText)
        StrTools::DigitsValue(revText->Text(), rev);
    // The row's texts are made in buffers kept from row to row.
    q9wStrBuf &path = rowPath, &revision = rowRevision;
    path.Reset();
    revision.Reset();
    path.HtmlEscape(*file, request->unicode, 0);
    if (revText)
        revision.HtmlEscape(*revText, request->unicode, 0);
    // The row is made in a buffer kept from row to row, with room for a
    // row at once instead of growing from append to append.
    q9wHtml &h = rowHtml;
    h.Clear();
    h.Reserve(1024);
    h << "<dd>";
    // The text list needs no links or icons, so it leaves before any are made. A row reads like
    // "//depot/a.c#3".
    if (request->action == Ac::ViewFilesInLabelAsText) {
        h << path << "#" << revision << "\n";
        Send(h);
        return;
    }
    // The row's three links stand on one object, whose link form is made
    // once (outside the workspace view).
    StrBuf &kept = rowKept;
    kept.Clear();
    if (request->mode != 2) {
        const char *object = file->Text();
        if (!strncmp(object, "//", 2))
            object += 2;
        // Cleared first because the buffer still holds the previous row's object and the call
        // below appends.
        rowObjectLink.Clear();
        q9wURL::AppendObjectLink(rowObjectLink, request->ActionObject(kept, object),
                                 request->unicode);
    }
    // Made at the first row with links, ahead of both ways of writing a row. It has the size of
    // the real icons, so the paths line up when an icon is missing.
    if (!clearTag.Length())
        q9wURL::IconTag(clearTag, "/clearpixelIcon", 18, 25, "", 1, "absmiddle", nullptr);
    bool text = ShowsText(typeText ? typeText->Text() : "", action);
    bool diff = ShowsDiff(rev, action);
    // A plain revision takes the templates. Anything else, such as "none" or "012", and all rows
    // of the workspace view are built below. Both ways write the same markup, so a change here
    // belongs in MakeRowLinks as well.
    if (request->mode != 2 && revText && PlainRevision(*revText)) {
        PlainRow(h, path, *revText, (int)rev, text, diff);
        Send(h);
        return;
    }
    // Outside the workspace view the links share the object made above and differ in their query
    // alone; in the workspace view FileLink builds each address in full.
    auto link = [&](int ac, StrBufDict *args, StrBuf &url) {
        if (request->mode == 2) {
            FileLink(*file, ac, args, url);
            return;
        }
        url.Clear();
        url << rowObjectLink;
        q9wURL::AppendQuery(url, ac, args, request->unicode);
    };
    StrBufDict &args = rowArgs;
    if (text) {
        // The arguments outlive the row: without this, the "rev2" of an earlier row's diff would
        // end up in this text link.
        args.ClearVars();
        args.SetVar("rev1", revText ? revText->Text() : "");
        StrBuf url, icon;
        link(Ac::ViewFileRevisionText, &args, url);
        q9wURL::IconTag(icon, "/showtextsmallIcon", 18, 25, "View file text", 1, "absmiddle",
                        nullptr);
        h.Anchor(url.Text(), nullptr, nullptr, nullptr, "View file text") << icon;
        h.AnchorEnd();
    } else {
        h << clearTag;
    }
    if (diff) {
        args.ClearVars();
        StrBuf before, after, alt;
        // Revision 5 gives "rev1" 4, "rev2" 5 and the text "Diff rev #4 vs. rev #5".
        before << rev - 1;
        after << rev;
        args.SetVar("rev1", before);
        args.SetVar("rev2", after);
        alt << "Diff rev #" << before << " vs. rev #" << after;
        StrBuf url, icon;
        link(Ac::DiffRevisions, &args, url);
        q9wURL::IconTag(icon, "/rundiffprevsmallIcon", 18, 25, alt.Text(), 1, "absmiddle", nullptr);
        h.Anchor(url.Text()) << icon;
        h.AnchorEnd();
    } else {
        h << clearTag;
    }
    // The history link is the one a row has whatever its type and action.
    StrBuf history;
    link(Ac::RevisionHistory, nullptr, history);
    h.Anchor(history.Text()) << path;
    h.AnchorEnd() << "#" << revision << "\n";
    Send(h);
}

void q9wLabelFilesPane::InfoLine(const char *text, int)
{
    if (PageLimitReached())
        return;
    // What follows the first " - " is dropped, so "//depot/a.c#3 - edit" is shown as
    // "//depot/a.c#3". A line without it is shown whole.
    const char *dash = strstr(text, " - ");
    StrBuf shown;
    shown.Set(text, dash ? (int)(dash - text) : (int)strlen(text));
    q9wStrBuf html;
    html << "<dd>";
    html.HtmlEscape(shown, request->unicode, 0);
    html << "\n";
    Send(html);
}

// The pane is a list, so an error is written as one of its items.
void q9wLabelFilesPane::ErrorBox(const char *text, int escape) { ErrorDd(text, escape); }

void q9wLabelFilesPane::EndPane()
{
    q9wHtml h;
    ListFrameEnd("LABELFILES", h);
    Send(h);
}

// --- the add/replace form ----------------------------------------------------

q9wLabelReplacePane::q9wLabelReplacePane(q9wView *v, q9wRequest *r) : q9wRunPane(v, r) {}

int q9wLabelReplacePane::IsHiddenField(const char *) { return 0; }

int q9wLabelReplacePane::RenderField(const char *, StrBufDict *, int, SpecField *) { return 0; }

void q9wLabelReplacePane::FormAction(StrBuf *out)
{
    FormUrl(Ac::RunAddReplaceFiles, nullptr, 1, out);
}

// The record is ignored: the call serves as the cue to write the form, from header to closing. The
// row helpers depend on what the calls before them left open, so their order matters.
void q9wLabelReplacePane::StatRecord(StrBufDict *)
{
    StrBuf action;
    FormAction(&action);
    q9wStrBuf name;
    name.HtmlEscape(request->leafName, request->unicode, 0);
    StrBuf title;
    title << "Add/Replace Files for " << name << ":";
    Marker("BEGIN LABELREPLACE PANE");
    // The form is given the folder when the user came from the depot tree and the file otherwise.
    const StrBuf &path =
        request->ContextAction() == Ac::DepotTree ? request->folder : request->file;
    FormHeader(title.Text(), action.Text(), path.Text());

    Send(StrRef("<td valign=\"top\"><span class=\"label\">Revision:</span></td>"));
    for (int i = 0; i < 3; ++i) {
        const Radio &r = kRevisionRadios[i];
        // The last button passes 0 where the others pass 1, leaving its row open for the text box
        // that follows the loop.
        int last = i == 2;
        RadioRow(i > 0, i == 0, r.name, r.value, r.label, !last, !last, r.id, nullptr);
    }
    TextInputRow("atVal", nullptr, 20, 1, kAtClick, nullptr, nullptr, nullptr);

    StrBuf clear;
    q9wURL::MakeURL(clear, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wHtml spacer;
    // Ends by opening a new row, which OptionsLabel and the first option then fill.
    spacer.Tr().Td().Img(clear.Text(), "20", "0", "", 1).TdEnd().TrEnd().Tr();
    Send(spacer);
    OptionsLabel();
    for (int i = 0; i < 3; ++i) {
        const Radio &r = kSyncRadios[i];
        RadioRow(i > 0, i == 0, r.name, r.value, r.label, 1, 1, r.id, nullptr);
    }

    const StrBuf &folder = request->folder;
    FilesHeader(folder.Text(), 0);
    // At the root, or with no folder, there is nothing to narrow the files to, so a single button
    // for the whole label view is enough.
    if (folder == "//" || !folder.Length()) {
        q9wHtml h;
        h.Td().RadioButton("Files", "all", 0, nullptr, "Filesall").TdEnd();
        h.Td().Text("All files in label view", nullptr, nullptr, nullptr, "Filesall").TdEnd();
        h.TrEnd();
        Send(h);
    } else {
        FilesInDirRow(1, 0, folder.Text(), "All files in label view", 1);
    }
    q9wHtml h;
    h.Tr().Td().TdEnd();
    h.Td().RadioButton("Files", "selected", 1, nullptr, "Filesselected").TdEnd();
    h.Td().Text("Files in this list (full path name required)", nullptr, nullptr, nullptr,
                "Filesselected");
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td().TdEnd().Td();
    // Clicking into the list selects the "selected" button above, whose name and value kFileClick
    // repeats.
    h.TextArea("File", 10, 40, kFileClick).TextAreaEnd().Br();
    Send(h);
    StrBuf after;
    after << " to see the list of files currently in label \"" << name << "\".\n";
    WriteLink("Click ", request->leafName.Text(), Ac::ViewFilesInLabel, nullptr, "here",
              after.Text(), nullptr, nullptr, nullptr, nullptr, nullptr);
    CellRowClose();

    SpacerRowOpenCell();
    // Both button names are also posted under "formActions", so a renamed button must be renamed
    // here too.
    HiddenField(0, "formActions", "preview");
    HiddenField(0, "formActions", "labelsync");
    Button("preview", "Preview Add/Replace");
    Button("labelsync", "Add/Replace");
    CellRowClose();
    FormClose();
    Marker("END LABELREPLACE PANE");
}
