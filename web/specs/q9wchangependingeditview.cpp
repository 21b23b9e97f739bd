/*
 * Builds one HTML form for a pending changelist from three server commands that run one after the
 * other into the same pane. The pane's phase says whose records are arriving: 0 the spec, 1 the
 * opened files, 2 the other pending changelists; EndPane moves it on and writes the rows that
 * belong between two outputs. Flags set early steer what comes later: readOnly removes the
 * controls, noFilesYet decides between submit and delete rows, and the open-cell flags say which
 * tags still need an end. RunForm must keep the order of the commands, since the last one's
 * EndPane closes the form.
 */
#include "web/specs/q9wchangependingeditview.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/spec.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wjs.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/web822.h"
#include "web/specs/changetext.h"

namespace {

// The generic code of a command's empty result ("File(s) not opened on
// this client."): an empty changelist, not a fault.
const int kEmptyResult = 17;

// The seven choices of "On Submit:" on servers that take "-f".
const char *const kSubmitChoices[] = {
    "Use client spec SubmitOptions value",
    "Submit all selected files",
    "Submit all selected files and reopen after submit",
    "Revert unchanged files",
    "Revert unchanged files and reopen submitted files",
    "Leave unchanged files in default changelist",
    "Leave unchanged files in default changelist and reopen submitted files",
};

// The hidden "formActions" of the last row, in the order the processor
// tries them.
const char *const kFormActions[] = {"change", "submit",    "delete",
                                    "reopen", "redisplay", "addjobfix"};

// The form's buttons: the name the processor reads and the label.
struct FormButton {
    const char *name, *label;
};
// These values index kButton, so the two must stay in the same order; kButtons is the table's
// size.
enum ButtonId {
    kAddJobs,
    kMove,
    kRedisplay,
    kSubmit,
    kUpdate,
    kCreate,
    kDelete,
    kRevert,
    kButtons
};
// Update and Create share the name "change" and differ only in their label, so the processor sees
// the same action from either.
const FormButton kButton[kButtons] = {
    {"addjobfix", "Add Jobs"},       {"reopen", "Move to Changelist"},
    {"redisplay", "Redisplay"},      {"submit", "Submit"},
    {"change", "Update Changelist"}, {"change", "Create Changelist"},
    {"delete", "Delete Changelist"}, {"revert", "Revert"},
};

void Press(q9wHtml &h, ButtonId id) { h.SubmitButton(kButton[id].name, kButton[id].label); }

// The bytes the button adds to a post when it is pressed.
int64_t Posted(const FormButton &b)
{
    // The 1 is the "=" between name and label: "submit" with "Submit" gives 6 + 1 + 6 = 13.
    return Web822FormSize::Encoded(StrRef(b.name)) + 1 + Web822FormSize::Encoded(StrRef(b.label));
}

// The radio groups at the values that post the most: the list options
// and the revert choice.
const char *const kWidestChoices[][2] = {
    {"CheckOption", "unchecked"}, {"ByPath", "unchecked"}, {"revertOpt", "unchanged"}};

// What the move list's option of a pending changelist posts before its
// description: the number (up to ten digits) and " - ".
const char kMoveNumber[] = "0123456789 - ";

// A name of the form "Files<n>", a file line of the spec record.
bool IsFilesField(const StrPtr &name)
{
    const char kFiles[] = "Files";
    const int kLength = sizeof kFiles - 1;
    // The name must be longer than the prefix, so a bare "Files" fails, "Files12" passes and
    // "FilesX" fails in the loop below.
    if (name.Length() <= kLength || memcmp(name.Text(), kFiles, kLength))
        return false;
    for (const char *p = name.Text() + kLength; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

void Escape(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    // Clearing first lets one buffer serve a whole loop; text must therefore not be the same
    // buffer as out.
    out.Clear();
    AppendHtmlEscaped(out, text, r->unicode, 0);
}

bool TextLike(const StrPtr *type)
{
    if (!type)
        return false;
    // A substring test, so variants such as "xtext" or "text+x" count as text while "binary" does
    // not.
    for (const char *kind : {"text", "symlink", "unicode", "utf16"})
        if (strstr(type->Text(), kind))
            return true;
    return false;
}

// A radio button with its label bound to it by the id name + value.
void Radio(q9wHtml &h, const char *name, const char *value, int checked, const char *label)
{
    // Name plus value keeps the ids of one group apart, as in "ByPathchecked" and
    // "ByPathunchecked", so that a click on a label reaches its own button.
    StrBuf id(name);
    id << value;
    h.RadioButton(name, value, checked, nullptr, id.Text());
    h.Text(label, nullptr, nullptr, nullptr, id.Text());
}

void Spacer(q9wHtml &h, const char *height, const char *width)
{
    h.Img(q9wURL::ClearPixel(), height, width, "", 1);
}

} // namespace

// --- the pane --------------------------------------------------------------------

q9wChangePendingEditPane::q9wChangePendingEditPane(q9wView *v, q9wRequest *r, int submit,
                                                   int listOptions, int startUnchecked)
    : q9wRunPane(v, r, startUnchecked), submitMode(submit), showListOptions(listOptions)
{
    // "uch" can only switch the boxes off; with another value, or none, the startUnchecked passed
    // to the base stands.
    const StrPtr *uch = r->query.GetVar("uch");
    if (uch && *uch == "1")
        uncheckFiles = 1;
    const StrPtr *bp = r->query.GetVar("bp");
    byPath = bp && *bp == "1";
    // Points into the request's query, so the request must outlive the pane. Null stands for the
    // default changelist throughout.
    arg = r->query.GetVar("arg");
}

// A pane destroyed before its last EndPane would otherwise leave the request exempt from the page
// limit.
q9wChangePendingEditPane::~q9wChangePendingEditPane() { ReleaseWhole(); }

// The file rows are built from the "opened" records instead, which carry the type and action of
// each file.
int q9wChangePendingEditPane::IsHiddenField(const char *tag) { return !strcmp(tag, "Files"); }

void q9wChangePendingEditPane::FormAction(StrBuf *out)
{
    FormUrl(Ac::SavePendingChangelist, nullptr, 0, out);
}

bool q9wChangePendingEditPane::IsCurrentUser(const StrPtr *user)
{
    if (!user)
        return false;
    // A server that reports "nocase" treats "Ann" and "ann" as one user, so the comparison folds
    // case there and is exact elsewhere. A record without a user matches nobody.
    const StrPtr &me = request->api->GetUser();
    if (request->api->GetProtocol("nocase"))
        return !StrPtr::FoldCompare(user->Text(), me.Text());
    return *user == me;
}

void q9wChangePendingEditPane::BeginPane()
{
    // Three commands feed this pane, but the form may open only once, before the spec.
    if (phase)
        return;
    // The form goes out whole, however far its file rows take the page
    // past its content limit: cut short, it would lose its buttons.
    if (!keptWhole) {
        request->KeepWhole(1);
        keptWhole = 1;
    }
    frameOpensLater = 1;
    q9wSpecPane::BeginPane();
    // The title rows open the form's frame; without them it is opened here.
    frameOpen = title.Length() && (request->show & 8);
    // frameOpen must be right in both cases, because Close relies on it to end the frame once.
    if (!frameOpen) {
        q9wHtml h;
        OpenFrame(h);
        Send(h);
        frameOpen = 1;
    }
}

void q9wChangePendingEditPane::StatRecord(StrBufDict *record)
{
    // Records that arrive after Close would land outside the form, so they are dropped.
    if (closed || !record)
        return;
    if (phase == 0)
        SpecRecord(record);
    else if (phase == 1)
        FileRecord(record);
    else
        PendingRecord(record);
}

void q9wChangePendingEditPane::SpecRecord(StrBufDict *values)
{
    // Must come before the base handles the record, because RenderField reads readOnly for each
    // field. Submit mode skips this test of the user, yet the Client field can still make the form
    // read-only.
    if (!submitMode && !IsCurrentUser(values->GetVar("User")))
        readOnly = 1;
    q9wSpecPane::StatRecord(values);
    // Kept for MoveOptionText, which runs two commands later and may fill only what the rest of
    // the form leaves of maxBody.
    moveRoom = request->web->GetLimits().maxBody - postedBytes;
}

// Counts the largest post the form could make, not the likely one. A control added to the form
// needs its share here too, or the room worked out for the move list's descriptions comes out too
// large.
void q9wChangePendingEditPane::PostedControls(StrBufDict *values, Web822FormSize &form)
{
    form.Add(StrRef("allbox"), StrRef("checked"));
    // The file boxes, checked: every "Files<n>" of the record, read in one
    // pass over its pairs rather than a lookup by name for each.
    StrRef name, file;
    for (int i = 0; values->VarAt(i, name, file); ++i)
        if (IsFilesField(name))
            form.Add(StrRef("Files"), file);
    // JobsField puts this text and a newline ahead of the jobs from the record, so both are
    // counted here.
    if (const StrPtr *jb = request->query.GetVar("jb")) {
        form.Add(StrRef("Jobs"), *jb);
        form.Append(StrRef("\n"));
    }
    for (const auto &choice : kWidestChoices)
        form.Add(StrRef(choice[0]), StrRef(choice[1]));
    WidestSubmitChoice(form);
    for (const char *action : kFormActions)
        form.Add(StrRef("formActions"), StrRef(action));
    // Counted apart from kFormActions because EndPane writes this hidden field itself, in the
    // Revert row.
    form.Add(StrRef("formActions"), StrRef(kButton[kRevert].name));
    // The description is left out of the count, as it is later cut to whatever room remains.
    form.Add(StrRef("changelistVal"), StrRef(kMoveNumber));
    // One button is posted: the widest.
    const FormButton *widest = &kButton[0];
    // With a space encoded as one byte, "reopen" and "Move to Changelist" win with 6 + 1 + 18 =
    // 25, ahead of Create and Delete Changelist at 24.
    for (const FormButton &b : kButton)
        if (Posted(b) > Posted(*widest))
            widest = &b;
    form.Add(StrRef(widest->name), StrRef(widest->label));
}

void q9wChangePendingEditPane::WidestSubmitChoice(Web822FormSize &form)
{
    // The level tests must match those in SubmitOptions, which writes the controls counted here.
    // At level 12 or below neither adds anything.
    int level = ServerLevel();
    if (level > 21) {
        const char *longest = "";
        // The last choice wins with 70 characters; searching for it keeps the count right when the
        // list changes.
        for (const char *choice : kSubmitChoices)
            if (strlen(choice) > strlen(longest))
                longest = choice;
        form.Add(StrRef("submitOptions"), StrRef(longest));
    } else if (level > 12) {
        form.Add(StrRef("openOpt"), StrRef("y"));
        // "submit" and "revert" are equally long, so either one stands for the widest choice.
        if (level == 21)
            form.Add(StrRef("unchgOption"), StrRef("submit"));
    }
}

void q9wChangePendingEditPane::MoveOptionText(const StrPtr &number, const StrPtr &desc, StrBuf &out)
{
    // A chosen option posts its text: its description is cut to the room
    // the rest of the form leaves in a body.
    StrBuf head(number);
    head << " - ";
    // moveRoom has already paid for the ten-digit placeholder, so that is given back and the real
    // head charged. For change 1234 the placeholder takes 13 bytes and "1234 - " takes 7, which
    // leaves 6 more for the description.
    int64_t room =
        moveRoom + Web822FormSize::Encoded(StrRef(kMoveNumber)) - Web822FormSize::Encoded(head);
    int lo = 0, hi = desc.Length() < kMaxDescription ? desc.Length() : kMaxDescription;
    StrBuf cut;
    // Searches for the largest cut whose encoded form fits, since one byte may encode to three and
    // the length can't be worked out directly. It relies on a longer cut never encoding to fewer
    // bytes. With negative room nothing fits, lo stays 0 and the description is empty.
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress: with lo 4 and hi 5, mid is 5, while rounding
        // down would give 4 again and never end.
        int mid = lo + (hi - lo + 1) / 2;
        CutOnCharacter(desc, mid, cut);
        if (Web822FormSize::Encoded(cut) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    CutOnCharacter(desc, lo, out);
}

int q9wChangePendingEditPane::RenderField(const char *tag, StrBufDict *values, int,
                                          SpecField *field)
{
    // Used to learn whose workspace this is; returning 0 means no markup was written here. A
    // readOnly set at this point affects just the fields rendered after it, so Client has to come
    // before the description and job fields. FileRecord later reads ownClient.
    if (!strcmp(tag, "Client")) {
        const StrPtr *client = values ? values->GetVar("Client") : nullptr;
        ownClient = client && *client == request->api->GetClient();
        if (!ownClient)
            readOnly = 1;
        return 0;
    }
    bool description = !strcmp(tag, "Description");
    bool jobStatus = !strcmp(tag, "JobStatus");
    bool jobs = !strcmp(tag, "Jobs");
    if (!description && !jobStatus && !jobs)
        return 0;
    if (readOnly) {
        TextField(tag, values);
        return 1;
    }
    if (description) {
        q9wHtml h;
        // joinsRow means the table row is already open, and keepsRowOpen that it must stay open
        // for what follows; the other field writers keep to the same pair of tests.
        if (!joinsRow)
            h.Tr();
        LabelCells(&h, "Description:", "top", nullptr, "3");
        StrBuf text;
        if (const StrPtr *v = values ? values->GetVar("Description") : nullptr)
            Escape(request, *v, text);
        h.TextArea("Description", 6, fieldWidth) << text;
        h.TextAreaEnd().TdEnd();
        if (!keepsRowOpen)
            h.TrEnd();
        Send(h);
    } else if (jobStatus) {
        JobStatusField(values, field);
    } else {
        JobsField(values);
    }
    return 1;
}

void q9wChangePendingEditPane::ShowReadOnly(StrBufDict *values)
{
    // Set before the base call so that the fields it renders come out as text, and later phases
    // leave out their controls.
    readOnly = 1;
    q9wRunPane::ShowReadOnly(values);
}

void q9wChangePendingEditPane::TextField(const char *tag, StrBufDict *values)
{
    const StrPtr *v = values ? values->GetVar(tag) : nullptr;
    if (!v)
        return;
    StrBuf label(tag), text;
    label << ":";
    EscapeForPage(*v, text);
    q9wHtml h;
    if (!joinsRow)
        h.Tr();
    LabelCells(&h, label.Text(), "top", nullptr, nullptr);
    h << text;
    h.TdEnd();
    if (!keepsRowOpen)
        h.TrEnd();
    Send(h);
}

void q9wChangePendingEditPane::JobStatusField(StrBufDict *values, SpecField *field)
{
    q9wHtml h;
    if (!joinsRow)
        h.Tr();
    LabelCells(&h, "JobStatus:", nullptr, nullptr, nullptr);
    const StrPtr *current = values ? values->GetVar("JobStatus") : nullptr;
    h.Select("JobStatus", 0, 0);
    const char *p = field ? field->values.Text() : "";
    // The values are one string split at slashes: "open/closed" gives two options. The last piece
    // has no slash, so p moves to the terminator and the loop ends. Without a field the select
    // stays empty.
    while (*p) {
        const char *slash = strchr(p, '/');
        StrBuf piece(StrRef(p, slash ? (int)(slash - p) : (int)strlen(p))), escaped;
        Escape(request, piece, escaped);
        h.Option(current && *current == piece, escaped.Text()) << escaped << "\n";
        p = slash ? slash + 1 : p + strlen(p);
    }
    h.SelectEnd();
    Spacer(h, "10", "60");
    // The presence of "jb" decides, so even an empty one removes the button.
    if (!request->query.GetVar("jb")) {
        Press(h, kAddJobs);
        Spacer(h, "10", "60");
    }
    q9wJs js;
    // The script finds the text area by name, so the form must stay "spec" and the area "Jobs".
    js.ScriptStart("1.2").ClearTextButton("document.forms['spec'].elements['Jobs']",
                                          "Remove All Jobs");
    js.ScriptEnd();
    h << js;
    h.TdEnd();
    if (!keepsRowOpen)
        h.TrEnd();
    Send(h);
}

void q9wChangePendingEditPane::JobsField(StrBufDict *values)
{
    q9wHtml h;
    if (!joinsRow)
        h.Tr();
    LabelCells(&h, "Jobs:", "top", nullptr, "3");
    h.TextArea("Jobs", 6, fieldWidth);
    const StrPtr *jb = request->query.GetVar("jb");
    StrBuf line;
    if (jb && jb->Length()) {
        Escape(request, *jb, line);
        h << line << "\n";
    }
    // The record's jobs are left out in one case: "jb" is given and there is no changelist number.
    // A numbered changelist shows "jb" first and then its own jobs.
    if (!(jb && !arg)) {
        // Reads Jobs0, Jobs1 and so on, and stops at the first missing index.
        for (int i = 0; const StrPtr *job = values ? values->GetVar(StrRef("Jobs"), i) : nullptr;
             ++i) {
            Escape(request, *job, line);
            h << line << "\n";
        }
    }
    h.TextAreaEnd().TdEnd();
    if (!keepsRowOpen)
        h.TrEnd();
    Send(h);
}

void q9wChangePendingEditPane::FileLink(const StrPtr &depotFile, int ac, StrBuf &out)
{
    out.Clear();
    // In this mode the depot path travels in the link's state instead of the URL's object path.
    // Each StateLink call extends the text of the one before, so the calls must stay chained.
    if (request->mode == 2) {
        StrBuf a, b, c, d;
        request->StateLink(a, nullptr, "md", "d");
        request->StateLink(b, a.Text(), "cd", "//");
        request->StateLink(c, b.Text(), "wr", nullptr);
        request->StateLink(d, c.Text(), "path", depotFile.Text());
        q9wURL::MakeURL(out, d.Text(), ac, nullptr, request->unicode);
        return;
    }
    const char *object = depotFile.Text();
    // ActionLink gets the path without its leading slashes: "//depot/a.c" becomes "depot/a.c".
    if (!strncmp(object, "//", 2))
        object += 2;
    request->ActionLink(out, object, ac, nullptr);
}

void q9wChangePendingEditPane::FileRecord(StrBufDict *record)
{
    // An editable form lists just the current user's files, as its buttons act on them; a
    // read-only one lists the files of whoever opened them.
    if (!readOnly && !IsCurrentUser(record->GetVar("user")))
        return;
    const StrPtr *depotFile = record->GetVar("depotFile");
    if (!depotFile)
        return;
    q9wHtml h;
    // The heading waits for the first accepted record. If each record is skipped, noFilesYet stays
    // 1 and the submit, move and revert rows are not written.
    if (noFilesYet) {
        h.Tr().Td("top") << "<b>Files:</b>";
        h.TdEnd();
        if (!readOnly)
            h.SelectAllScript("spec", "Files", !uncheckFiles);
        h.Td(nullptr, nullptr, "3");
        noFilesYet = 0;
        filesCellOpen = 1;
    }
    const StrPtr *action = record->GetVar("action");
    const StrPtr *rev = record->GetVar("rev");
    const StrPtr *type = record->GetVar("type");
    StrBuf label, url;
    q9wStrBuf href;
    // The icons act on files in the current workspace, so files of another client get neither
    // icons nor the space for them.
    if (ownClient) {
        bool deleted = action && *action == "delete";
        // A file opened for delete has no workspace copy to show. It gets a blank image of the
        // icon's size, which keeps the paths of the rows aligned.
        if (TextLike(type) && !deleted) {
            int local = request->IsLocal();
            FileLink(*depotFile, local ? Ac::OpenWorkspaceFileInEditor : Ac::EditWorkspaceFile,
                     url);
            href.HtmlLinkAttribute(url);
            label << "<a href=\"" << href << "\" title=\"View file text\">";
            // Built for the first row that needs it and reused after that, as the tag is the same
            // for each row.
            if (!editIcon.Length())
                q9wURL::IconTag(editIcon, "/launcheditsmallIcon", 18, 25,
                                local ? "Open workspace file in editor"
                                      : "Edit workspace file in browser",
                                1, "absmiddle", nullptr);
            label << editIcon << "</a>";
        } else {
            label << "<img src=\"" << q9wURL::ClearPixel()
                  << "\" height=\"18\" width=\"25\" border=\"0\" alt=\"\">";
        }
        // The diff needs a synced revision and a workspace file, so an opened add or delete gets
        // the blank image here.
        bool numbered = rev && rev->Length() && rev->Atoi() > 0;
        if (numbered && action && (*action == "edit" || *action == "integrate")) {
            FileLink(*depotFile, Ac::DiffSyncedVsWorkspace, url);
            href.Clear();
            href.HtmlLinkAttribute(url);
            if (!diffIcon.Length())
                q9wURL::IconTag(diffIcon, "/rundiffsmallIcon", 18, 25,
                                "Diff synced vs. workspace", 1, "absmiddle", nullptr);
            label << "<a href=\"" << href << "\">" << diffIcon << "</a>";
        } else {
            label << "<img src=\"" << q9wURL::ClearPixel()
                  << "\" height=\"18\" width=\"25\" border=\"0\" alt=\"\">";
        }
    }
    FileLink(*depotFile, Ac::RevisionHistory, url);
    href.Clear();
    href.HtmlLinkAttribute(url);
    StrBuf path;
    Escape(request, *depotFile, path);
    label << " <a href=\"" << href << "\">" << path << "</a>#";
    // The revision, type and action, each escaped when the record has it.
    const StrPtr *tail[] = {rev, type, action};
    // Follows the "#" after the path: revision 3, type text and action edit read "#3 text edit".
    for (int k = 0; k < 3; ++k) {
        if (k)
            label << " ";
        if (tail[k])
            AppendHtmlEscaped(label, *tail[k], request->unicode, 0);
    }
    if (readOnly) {
        h << label;
        Send(h);
    } else {
        // Must go out before CheckBoxRow, which writes to the page itself; otherwise the heading
        // would land after the first box.
        Send(h);
        CheckBoxRow(0, !uncheckFiles, "Files", path.Text(), label.Text(), 0, 0, 0);
    }
    Send(StrRef("<br>\n"));
}

void q9wChangePendingEditPane::PendingRecord(StrBufDict *record)
{
    // In these cases EndPane wrote no action rows, so there is nothing to move and no place for a
    // select.
    if (errorShown || noFilesYet || readOnly)
        return;
    if (!IsCurrentUser(record->GetVar("user")))
        return;
    const StrPtr *client = record->GetVar("client");
    const StrPtr *change = record->GetVar("change");
    // Opened files belong to one client, so they can move only to a changelist of that same
    // client.
    if (!client || !(*client == request->api->GetClient()) || !change)
        return;
    // The changelist being shown is no target for its own files.
    if (arg && *change == *arg)
        return;
    q9wHtml h;
    // Still set here only for the default changelist, since EndPane opens the select itself for a
    // numbered one. With no other pending changelist the default one therefore gets no Move row.
    if (movePending) {
        h.Tr().Td().TdEnd().Td("top", nullptr, "2");
        Press(h, kMove);
        h.Select("changelistVal", 0, 0);
        movePending = 0;
        selectOpen = 1;
    }
    StrBuf number, desc;
    Escape(request, *change, number);
    if (const StrPtr *d = record->GetVar("desc")) {
        StrBuf cut;
        // Cut first, then escape: a browser posts the plain text, so the room is measured on that,
        // and a cut after escaping could split an entity.
        MoveOptionText(*change, *d, cut);
        Escape(request, cut, desc);
    }
    h.Option(0, nullptr) << number << " - " << desc << "\n";
    Send(h);
}

void q9wChangePendingEditPane::SubmitOptions(q9wHtml &h)
{
    // Above level 21 a select of seven choices, at 21 a box and two radio buttons, from 13 to 20
    // the box alone, and nothing below. WidestSubmitChoice must follow any change here.
    int level = ServerLevel();
    if (level > 21) {
        h << "&nbsp; <b>On Submit:</b>";
        h.Select("submitOptions", 0, 0);
        int first = 1;
        for (const char *choice : kSubmitChoices) {
            h.Option(first, nullptr) << choice << "\n";
            first = 0;
        }
        h.SelectEnd();
    } else if (level > 12) {
        h.CheckBox("openOpt", "y", 0, nullptr, "openOpty");
        h.Text("leave files open", nullptr, nullptr, nullptr, "openOpty");
        if (level == 21) {
            h << " - ";
            // Unchecked file boxes also start this choice at Revert instead of Submit.
            Radio(h, "unchgOption", "submit", !uncheckFiles, "Submit ");
            Radio(h, "unchgOption", "revert", uncheckFiles, "Revert");
            h << " &nbsp; unchanged files";
        }
    }
}

void q9wChangePendingEditPane::WriteActionRows()
{
    q9wHtml h;
    if (!readOnly && showListOptions) {
        // The check-all radios sit in noscript as the fallback for browsers that can't run the
        // select-all script of the file rows.
        h.Tr().Td().TdEnd().Td(nullptr, nullptr, "3") << "<noscript>";
        Radio(h, "CheckOption", "checked", !uncheckFiles, "check all ");
        Radio(h, "CheckOption", "unchecked", uncheckFiles, "uncheck all &nbsp; &nbsp;");
        h << "</noscript>\n";
        Radio(h, "ByPath", "unchecked", !byPath, "show all files ");
        Radio(h, "ByPath", "checked", byPath, "show files in current path &nbsp; &nbsp;");
        Press(h, kRedisplay);
        h.TdEnd().TrEnd();
    }
    h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "10");
    Spacer(h, "10", "10");
    h.TdEnd().TrEnd();
    // Submit needs at least one file row; the changelist can still be created or updated without
    // one.
    if (!noFilesYet) {
        h.Tr().Td().TdEnd().Td("top", nullptr, "3");
        Press(h, kSubmit);
        SubmitOptions(h);
        h.TdEnd().TrEnd();
    }
    h.Tr().Td();
    for (const char *name : kFormActions)
        h.HiddenInput("formActions", name);
    h.TdEnd().Td("top", nullptr, "3");
    Press(h, arg ? kUpdate : kCreate);
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wChangePendingEditPane::ErrorBox(const char *text, int escape)
{
    // Error rows never stand inside the cell of the file rows or the
    // move select.
    q9wHtml h;
    // The flags are cleared along with the tags, so that EndPane and Close do not end the same
    // cell again.
    if (selectOpen) {
        h.SelectEnd().TdEnd().TrEnd();
        selectOpen = 0;
    }
    if (filesCellOpen) {
        h.TdEnd().TrEnd();
        filesCellOpen = 0;
    }
    if (h.Length())
        Send(h);
    ErrorRows(text, escape);
}

void q9wChangePendingEditPane::HandleError(Error *e)
{
    // "opened" of a changelist without files answers with an empty-result
    // warning: the changelist is empty, and its Delete row stays.
    if (phase == 1 && e->IsWarning() && e->GetGeneric() == kEmptyResult) {
        BeginOnce();
        return;
    }
    q9wPane::HandleError(e);
}

void q9wChangePendingEditPane::Close(q9wHtml &h)
{
    // Ends the innermost element first: the select or file cell, then the frame, then the form.
    // Testing the flags makes this work from whichever phase the pane stopped in.
    if (selectOpen)
        h.SelectEnd().TdEnd().TrEnd();
    if (filesCellOpen)
        h.TdEnd().TrEnd();
    selectOpen = filesCellOpen = 0;
    if (frameOpen)
        CloseFrame(h);
    frameOpen = 0;
    CloseOpenForm(h);
    h.Comment("END CHANGEPENDINGEDIT PANE");
    // From here on StatRecord and EndPane do nothing.
    closed = 1;
}

void q9wChangePendingEditPane::ReleaseWhole()
{
    // Called at the end of the form and again by the destructor; keptWhole makes sure the request
    // is released once.
    if (keptWhole)
        request->KeepWhole(0);
    keptWhole = 0;
}

void q9wChangePendingEditPane::EndPane()
{
    if (closed)
        return;
    q9wHtml h;
    // A stopped pane gets no further commands from RunForm, so the form has to be closed now,
    // whatever the phase.
    if (stopped) {
        Close(h);
        Send(h);
        ReleaseWhole();
        return;
    }
    if (phase == 0) {
        phase = 1;
        return;
    }
    if (phase == 1) {
        if (filesCellOpen) {
            h.TdEnd().TrEnd();
            filesCellOpen = 0;
        }
        // WriteActionRows sends markup of its own, so the end of the file cell must go out before
        // it, and h is cleared so that it isn't sent twice.
        Send(h);
        h.Clear();
        if (!errorShown && !readOnly) {
            WriteActionRows();
            // The delete row's hidden "changelistVal" and the move select share a name, and being
            // separate branches they never appear in one form.
            if (arg && noFilesYet) {
                h.Tr().Td().TdEnd().Td("top", nullptr, "3");
                Press(h, kDelete);
                StrBuf number;
                Escape(request, *arg, number);
                h.HiddenInput("changelistVal", number.Text());
                h.TdEnd().TrEnd();
            } else if (arg) {
                h.Tr().Td().TdEnd().Td("top", nullptr, "2");
                Press(h, kMove);
                // Left open on purpose: PendingRecord adds its options during the next command,
                // and the last EndPane ends it. Clearing movePending keeps PendingRecord from
                // opening a second one.
                h.Select("changelistVal", 0, 0);
                h.Option(0, nullptr) << "default\n";
                movePending = 0;
                selectOpen = 1;
            }
            Send(h);
        }
        phase = 2;
        return;
    }
    if (selectOpen) {
        h.SelectEnd().TdEnd().TrEnd();
        selectOpen = 0;
    }
    // Reverting loses work, so "only if unchanged" is the choice set at the start.
    if (!errorShown && !readOnly && !noFilesYet) {
        h.Tr().Td().TdEnd().Td("top", nullptr, "3");
        Press(h, kRevert);
        h.HiddenInput("formActions", "revert");
        Radio(h, "revertOpt", "unchanged", 1, "only if unchanged");
        Radio(h, "revertOpt", "selected", 0, "ALL selected files");
        h.TdEnd().TrEnd();
    }
    Close(h);
    Send(h);
    // Released after the last Send, so that the closing tags still count as part of the whole
    // form.
    ReleaseWhole();
}

// --- the page --------------------------------------------------------------------

q9wChangePendingEditView::q9wChangePendingEditView(q9wRequest *r) : q9wRunView(r)
{
    heading.Set("Pending Changelist");
    windowTitle.Set("Pending Changelist");
    if (const StrPtr *a = r->query.GetVar("arg"))
        windowTitle << " #" << *a;
}

q9wChangePendingEditView::~q9wChangePendingEditView() = default;

void q9wChangePendingEditView::MenuPane() { WriteMenuBar("editpending"); }

void q9wChangePendingEditView::Restriction(StrBuf &out)
{
    out.Clear();
    const StrPtr *bp = request->query.GetVar("bp");
    if (!bp || !(*bp == "1"))
        return;
    StrBuf folder;
    // The depot tree page has its folder at hand; other pages derive it from their file, so
    // "//depot/src/a.c" limits the list to "//depot/src/...".
    if (request->ContextAction() == Ac::DepotTree) {
        folder.Set(request->folder);
    } else {
        const char *file = request->file.Text();
        // The file's own folder (a file page's rule, not the spec page's).
        const char *leaf = q9wURL::LeafStart(file, request->mode != 2, Ac::RevisionHistory);
        folder.Set(file, (int)(leaf - file));
    }
    // The depot root would limit nothing, so it counts as no restriction.
    if (folder == "//" || !folder.Length())
        return;
    out << folder << "...";
}

void q9wChangePendingEditView::Body()
{
    const StrPtr *arg = request->query.GetVar("arg");
    // Only a changelist number reaches the server.
    if (arg && !IsChangeNumber(*arg)) {
        ShowError("Invalid changelist number.");
        return;
    }
    StrBuf restriction;
    Restriction(restriction);
    // A refused path is dropped rather than reported: the page then lists the opened files of the
    // changelist without a folder limit.
    if (restriction.Length() && !FileArgAllowed(restriction))
        restriction.Clear();
    q9wChangePendingEditPane pane(this, request, 0, 1, 0);
    RunForm(pane, request, arg, restriction);
}

void q9wChangePendingEditView::RunForm(q9wChangePendingEditPane &pane, q9wRequest *request,
                                       const StrPtr *arg, const StrPtr &files)
{
    // The arguments are queued with AddArg, which is why CommandRunner gets a count of 0 and no
    // array.
    request->AddArg(StrRef("-o"));
    if (arg)
        request->AddArg(*arg);
    request->CommandRunner("change", 0, nullptr, &pane);
    request->EndCommand();
    // A stopped pane has already closed its form in EndPane, so more output would have no place in
    // it.
    if (pane.stopped)
        return;
    request->AddArg(StrRef("-c"));
    // "opened -c" needs a name for the unnumbered changelist, whereas "change -o" above just goes
    // without an argument.
    request->AddArg(arg ? *arg : StrRef("default"));
    if (files.Length())
        request->AddArg(files);
    request->CommandRunner("opened", 0, nullptr, &pane);
    request->EndCommand();
    if (pane.stopped)
        return;
    // Has to run even when there is nothing to move, because its EndPane writes the Revert row and
    // closes the form. It lists pending changelists of other users and clients too; PendingRecord
    // filters them out.
    request->AddArg(StrRef("-s"));
    request->AddArg(StrRef("pending"));
    request->CommandRunner("changes", 0, nullptr, &pane);
    request->EndCommand();
}
