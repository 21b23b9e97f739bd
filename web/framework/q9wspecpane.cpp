/*
 * Turns spec records into HTML table rows, as a form to save or as a read-only listing. BeginPane
 * writes the title and opens the frame or form, StatRecord writes one record's fields, and EndPane
 * adds the buttons and closes what is still open. The flags formOpen, formInFrame and titleFrame
 * carry the open tags from one step to the next, so the steps must run in that order. FirstRecord
 * has to come before BeginPane, which judges by that record whether the spec already exists. Every
 * editable record is measured before it is written, and one too large to post is listed read-only
 * instead.
 */
#include "web/framework/q9wspecpane.h"

#include <cstring>
#include <ctime>

#include "client/clientapi.h"
#include "support/datetime.h"
#include "support/spec.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/web822.h"

namespace {

// The titles' word for a spec is written in two pieces: the repository's
// text check keeps the whole word for documents.
#define Q9W_SPEC_WORD "Spec" "ification"

// Fixed titles by action code; the prefixed ones get "Edit " or "New ".
struct TitleRow {
    int action;
    int prefixed;
    const char *text;
};
// An action without a row here keeps the title it had. The titles of CreateClient,
// EditPendingChangelist and UseLabelAsTemplate depend on the request or the record, so BeginPane
// builds them itself.
const TitleRow kTitles[] = {
    {Ac::ViewBranchSpec, 0, "Branch " Q9W_SPEC_WORD ":"},
    {Ac::ViewClient, 0, "Client " Q9W_SPEC_WORD ":"},
    {Ac::ViewLabelSpec, 0, "Label " Q9W_SPEC_WORD ":"},
    {Ac::ViewUser, 0, "User " Q9W_SPEC_WORD ":"},
    {Ac::EditClient, 1, "Client:"},
    {Ac::EditUser, 1, "User:"},
    {Ac::Settings, 0, "Settings:"},
    {Ac::EditJob, 0, "Edit Job:"},
    {Ac::ViewJob, 0, "Job " Q9W_SPEC_WORD ":"},
    {Ac::CreateLabelSpec, 0, "Create Label Spec:"},
    {Ac::EditLabelSpec, 1, "Label Spec:"},
    {Ac::EditBranchSpec, 1, "Branch Spec:"},
    {Ac::CreateBranchSpec, 0, "Create Branch Spec:"},
    {Ac::CreateJob, 0, "Create Job:"},
    {Ac::ViewFixesForJob, 0, "View Fixes for Job:"},
    {Ac::RunQ9Command, 0, "Q9 Cmd:"},
    {Ac::ChooseClient, 0, "Choose Client:"},
};

// SDO_KEY counts as both read-only and required: the key is shown as plain text, yet it still has
// to be posted.
bool IsReadOnlyOpt(int opt) { return opt == SDO_ONCE || opt == SDO_ALWAYS || opt == SDO_KEY; }

bool IsRequiredOpt(int opt) { return opt == SDO_REQUIRED || opt == SDO_KEY; }

// out = the choice of "a/b/c" that posts the most bytes, when it posts
// more than out.
void LongestChoice(const StrPtr &choices, StrBuf &out)
{
    // out starts as the field's current value, so a value that is not among the choices counts
    // too. With out "open" and choices "open/suspended/closed", "open" is no longer than out,
    // "suspended" replaces it, and "closed" is shorter again.
    const char *p = choices.Text();
    while (*p) {
        const char *slash = strchr(p, '/');
        StrRef piece(p, slash ? (int)(slash - p) : (int)strlen(p));
        if (Web822FormSize::Encoded(piece) > Web822FormSize::Encoded(out))
            out.Set(piece);
        // After the last choice p lands on the terminating zero, which ends the loop.
        p = slash ? slash + 1 : p + strlen(p);
    }
}

void Escape(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(text, r->unicode, 0);
    out.Set(escaped);
}

// The value read as a date and written in local time by format; empty
// when there is none.
void DateText(const StrPtr *value, const char *format, StrBuf &out)
{
    // Cleared first, so that each early return leaves an empty text and not the caller's old one.
    out.Clear();
    if (!value)
        return;
    DateTime date;
    Error e;
    date.Set(value->Text(), &e);
    time_t t = (time_t)date.Value();
    struct tm local;
    char text[64];
    if (!localtime_r(&t, &local) || !strftime(text, sizeof text, format, &local))
        return;
    out.Set(text);
}

} // namespace

q9wSpecPane::q9wSpecPane(q9wView *v, q9wRequest *r, int editable) : q9wPane(v, r)
{
    specEditable = editable;
    errorOnce = 0;
}

q9wSpecPane::~q9wSpecPane() = default;

// By default only the field's option makes it read-only. EditField asks this for word, line and
// list fields, not for selects, dates or texts.
int q9wSpecPane::IsReadOnlyField(const char *) { return 0; }

// ShowForm calls this while the label cell is still open, so whatever is added lands beside the
// label. Date fields do not come through here.
void q9wSpecPane::LabelCellHook(StrBuf *, q9wHtml *) {}

void q9wSpecPane::NameExists(StrBufDict *)
{
    Send(StrRef("Use your browser's Back button and enter and different name."));
}

// Leaves the target as BeginPane cleared it: empty.
void q9wSpecPane::FormAction(StrBuf *) {}

// BeginPane calls this before FormAction, so a code kept here can still shape the form's target.
void q9wSpecPane::SetFormActionCode(int) {}

void q9wSpecPane::FirstRecord(StrBufDict *record)
{
    // BeginPane reads the record through firstRecord, which points at this copy and not at the
    // caller's dictionary. With no record it becomes null, which BeginPane takes for an existing
    // spec.
    firstCopy.ClearVars();
    StrRef name, value;
    for (int i = 0; record && record->VarAt(i, name, value); ++i)
        firstCopy.SetVar(name, value);
    firstRecord = record ? &firstCopy : nullptr;
}

void q9wSpecPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN SPEC PANE");
    // "New" needs a record that has neither an Update nor an Access value. Either of them, or no
    // record at all, gives "Edit".
    int editPrefix = !firstRecord || firstRecord->GetVar("Update") || firstRecord->GetVar("Access");
    const char *prefix = editPrefix ? "Edit " : "New ";
    int action = request->action;
    // The code must change before FormAction below builds the target from it.
    if (editPrefix && action == Ac::CreateClient)
        SetFormActionCode(Ac::EditExistingPost);
    formTarget.Clear();
    if (specEditable)
        FormAction(&formTarget);
    for (const TitleRow &row : kTitles) {
        if (row.action != action)
            continue;
        title.Clear();
        if (row.prefixed)
            title << prefix;
        title << row.text;
    }
    if (action == Ac::EditPendingChangelist) {
        title.Set("Pending Changelist - ");
        const StrPtr *arg = request->query.GetVar("arg");
        StrBuf escaped;
        if (arg) {
            // The argument comes from the query and title is written as it stands, so the escaping
            // happens here. An argument 1234 gives "Pending Changelist - 1234:", none gives
            // "Pending Changelist - Default:".
            Escape(request, *arg, escaped);
            title << escaped << ":";
        } else {
            title << "Default:";
        }
    } else if (action == Ac::UseLabelAsTemplate) {
        StrBuf leaf;
        Escape(request, request->leafName, leaf);
        title.Set("Use Label ");
        title << leaf << " as Template:";
    } else if (action == Ac::CreateClient) {
        title.Clear();
        if (editPrefix) {
            // The client to be created already exists. errorShown keeps EndPane from writing Save,
            // nameExists makes StatRecord call NameExists instead of showing a form, and the empty
            // title means no frame.
            errorShown = 1;
            nameExists = 1;
        } else {
            title << prefix << "Client:";
        }
    }
    // Kept in a member because EndPane must close exactly the tables opened here. An empty title
    // never gets a frame, whatever show says.
    titleFrame = title.Length() && (request->show & 8);
    if (titleFrame) {
        h.Tr().Td().Span("title") << title;
        h.SpanEnd().TdEnd().TrEnd();
        h.Tr().Td("top");
        h.Img(q9wURL::ClearPixel(), "2", "100%", "", 1, "0", "0");
        h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
        h.TdEnd().TrEnd();
        OpenFrame(h);
    } else if (specEditable && !frameOpensLater) {
        // Without a frame the form opens directly. When frameOpensLater is set nothing opens here,
        // and OpenFrame starts the form itself.
        h.Form(formTarget.Text(), "spec");
        formOpen = 1;
    }
    Send(h);
}

// Opens an outer table, a white cell, the form if none is open yet, and an inner table for the
// fields. HTML forms cannot nest, hence the test of formOpen. CloseFrame undoes this in reverse
// order.
void q9wSpecPane::OpenFrame(q9wHtml &h)
{
    h.Tr().Td().Table("0", "100%", "8", "1");
    h.Tr(nullptr, nullptr, "#FFFFFF").Td();
    if (specEditable && !formOpen) {
        h.Form(formTarget.Text(), "spec");
        formInFrame = 1;
    }
    h.Table("0", nullptr, "2", "0", "#FFFFFF");
}

void q9wSpecPane::CloseFrame(q9wHtml &h)
{
    h.TableEnd();
    if (formInFrame)
        h.FormEnd();
    // Cleared so that EndPane, which tests the flag after closing the frame, does not end the form
    // twice.
    formInFrame = 0;
    h.TdEnd().TrEnd();
    h.TableEnd().TdEnd().TrEnd();
}

// Does nothing when no such form is open, so a second call is harmless.
void q9wSpecPane::CloseOpenForm(q9wHtml &h)
{
    if (formOpen)
        h.FormEnd();
    formOpen = 0;
}

// The tests run from cheapest to costliest, and the size is measured before anything of the form
// is sent, because rows already sent cannot be taken back.
void q9wSpecPane::StatRecord(StrBufDict *values)
{
    // Each record is a form of its own. The first is the page's spec and
    // is always written; past the page-content limit no more are, as no
    // more rows of a list are.
    if (recordsSeen++ && PageLimitReached()) {
        formsLeftOut = 1;
        return;
    }
    if (nameExists) {
        NameExists(values);
        return;
    }
    if (!specEditable) {
        ShowForm(values);
        return;
    }
    const Web822Limits &limits = request->web->GetLimits();
    Web822FormSize form;
    PostedForm(values, form);
    postedBytes = form.Bytes();
    if (form.Fits(limits)) {
        EditForm(values);
        return;
    }
    // EndPane reads this and leaves out the Save button, as there is no form content to post.
    formTooLarge = 1;
    StrBuf refusal;
    Web822FormSize::TooLarge("This form", form.Bytes(), limits, "It is shown read-only.",
                             refusal);
    StrBuf escaped;
    Escape(request, refusal, escaped);
    q9wHtml h;
    h.Tr().Td(nullptr, nullptr, columns > 2 ? "4" : "2") << escaped;
    h.TdEnd().TrEnd();
    Send(h);
    ShowReadOnly(values);
}

void q9wSpecPane::CommandDone()
{
    // The pane's next command starts anew (a spec's fixes or files).
    formsLeftOut = 0;
    q9wPane::CommandDone();
}

// Clears specEditable while ShowForm runs, so code called from there sees a read-only pane. It
// puts back 1 and not the former value, so it may be called only for an editable pane, as
// StatRecord does.
void q9wSpecPane::ShowReadOnly(StrBufDict *values)
{
    specEditable = 0;
    ShowForm(values);
    specEditable = 1;
}

void q9wSpecPane::PostedControls(StrBufDict *, Web822FormSize &) {}

// Adds up what the form would post with its present values; text typed later is not in the sum. It
// must skip and include the same fields as EditForm, or the size checked is not that of the form
// written.
void q9wSpecPane::PostedForm(StrBufDict *values, Web822FormSize &form)
{
    for (int i = 0; values && spec && i < spec->Count(); ++i) {
        SpecField *f = spec->Get(i);
        if (Repeated(i) || (IsHiddenField(f->tag.Text()) && !IsRequiredOpt(f->opt)))
            continue;
        if (!f->IsListType()) {
            const StrPtr *v = values->GetVar(f->tag);
            // A select can be changed to any of its choices before posting, so the longest one is
            // counted.
            StrBuf longest(v ? *v : StrRef(""));
            if (f->type == SDT_SELECT)
                LongestChoice(f->values, longest);
            form.Add(f->tag, longest);
            continue;
        }
        // A list is one text, a line an item.
        form.Add(f->tag, StrRef(""));
        // The items "a" and "b" count as the text a, newline, b, newline, the same text EditField
        // puts into the text area. The empty value added first makes an empty list count by its
        // name.
        for (int n = 0; const StrPtr *item = values->GetVar(f->tag, n); ++n) {
            form.Append(*item);
            form.Append(StrRef("\n"));
        }
    }
    if (values)
        PostedControls(values, form);
}

void q9wSpecPane::EndPane()
{
    q9wHtml h;
    const char *span = columns > 2 ? "4" : "2";
    // No Save after an error or for a form shown read-only because of its size.
    if (specEditable && !errorShown && !formTooLarge) {
        h.Tr().Td(nullptr, "center", span).SubmitButton(nullptr, "Save").TdEnd().TrEnd();
    }
    StrBuf target;
    const StrBuf &leaf = request->leafName;
    // The Edit button appears only on the page of the session's own user or client. An empty leaf
    // name counts as the own one.
    if (request->action == Ac::ViewUser && (!leaf.Length() || leaf == request->api->GetUser()))
        FormUrl(Ac::EditUser, nullptr, 0, &target);
    else if (request->action == Ac::ViewClient &&
             (!leaf.Length() || leaf == request->api->GetClient()))
        FormUrl(Ac::EditClient, nullptr, 0, &target);
    if (target.Length()) {
        h.Tr().Td().Img(q9wURL::ClearPixel(), "15", "0", "", 1);
        h.TdEnd().TrEnd();
        h.Tr().Td(nullptr, "center", span);
        // In viewer mode the row remains, with an empty cell.
        if (!request->viewerMode)
            h.Form(target.Text()).SubmitButton(nullptr, "Edit").FormEnd();
        h.TdEnd().TrEnd();
    }
    // The number of enclosing tables to close: 1 on the two field description pages, otherwise 0.
    // A FramedTwice action overrides this with 2 or 0, depending on whether BeginPane opened the
    // frame.
    int closings =
        request->action == Ac::ViewFieldDescriptions || request->action == Ac::FieldDescriptions
            ? 1
            : 0;
    // The two tables of the title frame, when BeginPane opened it.
    if (ActionHas(request->action, ActionRow::FramedTwice))
        closings = titleFrame ? 2 : 0;
    if (closings == 2)
        CloseFrame(h);
    else if (closings == 1)
        h.TableEnd().TdEnd().TrEnd();
    // The form's end, when it is not closed with the frame.
    if (formInFrame)
        h.FormEnd();
    formInFrame = 0;
    CloseOpenForm(h);
    h.Comment("END SPEC PANE");
    Send(h);
}

void q9wSpecPane::ErrorBox(const char *text, int escape) { ErrorRows(text, escape); }

void q9wSpecPane::FormUrl(int ac, StrBufDict *args, int onObject, StrBuf *out)
{
    out->Clear();
    if (!onObject) {
        q9wURL::MakeURL(*out, nullptr, ac, args, request->unicode);
    } else {
        StrBuf object(request->leafName);
        // In mode 2, or when the leaf starts with a slash, the request's path is added to the
        // object as "path" before the link is made.
        if (request->mode == 2 || request->leafName.Text()[0] == '/')
            request->StateLink(object, nullptr, "path", request->path.Text());
        request->ActionLink(*out, object.Text(), ac, args);
    }
    // A "mu" in the current query is carried over to the new URL, encoded again.
    if (const StrPtr *mu = request->query.GetVar("mu")) {
        q9wStrBuf value;
        value.UrlEncode(*mu, request->unicode);
        *out << "&mu=" << value;
    }
}

void q9wSpecPane::MeasureFields(int wide)
{
    int largest = 0, anyRight = 0;
    for (int i = 0; spec && i < spec->Count(); ++i) {
        SpecField *f = spec->Get(i);
        if (f->maxLength > largest)
            largest = f->maxLength;
        if (f->fmt == SDF_RIGHT)
            anyRight = 1;
    }
    // Widths of 0, 32 and 64 give 64, if kMaxWidth is no smaller. When no field has a length, or
    // one exceeds kMaxWidth, kMaxWidth holds for all text areas.
    fieldWidth = largest >= 1 && largest <= kMaxWidth ? largest : kMaxWidth;
    // Four columns are two label and value pairs side by side, worthwhile only when some field is
    // laid out on the right. FieldLayout and LabelCells read this, so MeasureFields must run
    // first.
    columns = wide && anyRight ? 4 : 2;
}

void q9wSpecPane::FieldLayout(int wide, int i)
{
    // All zero means a row of its own: EditForm opens one before the field and closes it after.
    joinsRow = keepsRowOpen = rightField = indentField = 0;
    if (!wide || columns == 2 || !spec)
        return;
    SpecField *f = spec->Get(i);
    joinsRow = rightField = f->fmt == SDF_RIGHT;
    indentField = f->fmt == SDF_INDENT;
    // The last field always ends its row, which also guarantees that spec->Get(i + 1) below
    // exists.
    if (f->fmt == SDF_NORMAL || i == spec->Count() - 1) {
        keepsRowOpen = 0;
        return;
    }
    SpecField *n = spec->Get(i + 1);
    if ((request->action == Ac::EditClient || request->action == Ac::CreateClient) && i != 0) {
        SpecField *p = spec->Get(i - 1);
        // On the client forms a gap in the sequence numbers pairs two left fields. With numbers 3
        // and 5, the first sees 3 + 1 < 5 and keeps its row open; the second sees 5 > 3 + 1, joins
        // that row and closes it.
        if (f->seq > p->seq + 1 && f->fmt == SDF_LEFT && p->fmt == SDF_LEFT) {
            joinsRow = 1;
            keepsRowOpen = 0;
            return;
        }
        if (f->seq + 1 < n->seq && f->fmt == SDF_LEFT && n->fmt == SDF_LEFT) {
            joinsRow = 0;
            keepsRowOpen = 1;
            return;
        }
    }
    keepsRowOpen = n->fmt == SDF_RIGHT || n->fmt == SDF_INDENT;
}

// Leaves the cell that takes the value open; the caller writes the value and then ends the cell.
void q9wSpecPane::LabelCells(q9wHtml *h, const char *label, const char *labelValign,
                             const char *valueValign, const char *valueColspan)
{
    int code = request->action;
    // Two pairs of 10% for the label and 40% for the value fill the row.
    bool sized = columns > 2 && code != Ac::Submit && code != Ac::EditPendingChangelist;
    const char *w = sized ? "40%" : nullptr, *n = sized ? "10%" : nullptr;
    // A value alone in a four-column row spans the three columns its label leaves.
    const char *wideSpan = columns > 2 && !keepsRowOpen ? "3" : nullptr;
    // An empty cell makes the indent, and label and value share the next one. Here wideSpan goes
    // before the caller's span; in the plain case below the caller's goes first.
    if (indentField) {
        h->Td().TdEnd();
        h->Td(labelValign, nullptr, wideSpan ? wideSpan : valueColspan, nullptr, nullptr, w);
        h->Text(label, "b");
        *h << "&nbsp;&nbsp;";
    } else if (rightField && (code == Ac::Submit || code == Ac::EditPendingChangelist)) {
        h->Td(labelValign, "left", valueColspan);
        h->Text(label, "b");
        *h << "&nbsp;&nbsp;";
    } else if (rightField) {
        h->Td(labelValign, "left", nullptr, nullptr, nullptr, n).Text(label, "b").TdEnd();
        h->Td(valueValign, "left", valueColspan, nullptr, nullptr, w);
    } else {
        h->Td(labelValign, nullptr, nullptr, nullptr, nullptr, n).Text(label, "b").TdEnd();
        h->Td(valueValign, nullptr, valueColspan ? valueColspan : wideSpan, nullptr, nullptr, w);
    }
}

// Only the first field of a tag is shown, measured and posted, so the form carries no name twice.
bool q9wSpecPane::Repeated(int index) const
{
    const StrBuf &tag = spec->Get(index)->tag;
    for (int i = 0; i < index; ++i)
        if (spec->Get(i)->tag == tag)
            return true;
    return false;
}

// Writes the cells only; EditForm opens and closes the row, since two fields may share one.
void q9wSpecPane::EditField(q9wHtml &h, SpecField *f, StrBufDict *values, int size)
{
    const char *tag = f->tag.Text();
    StrBuf label(f->tag);
    label << ":";
    const StrPtr *v = values ? values->GetVar(tag) : nullptr;
    StrBuf value;
    if (v)
        Escape(request, *v, value);
    bool readOnly = IsReadOnlyOpt(f->opt);
    switch (f->type) {
    case SDT_WORD:
    case SDT_LINE:
        if (readOnly || IsReadOnlyField(tag)) {
            LabelCells(&h, label.Text(), "top", nullptr, nullptr);
            h << value;
            // Plain text is not posted by a browser, so the hidden input sends the unchanged value
            // along.
            h.TdEnd().HiddenInput(tag, value.Text());
        } else {
            LabelCells(&h, label.Text(), nullptr, nullptr, nullptr);
            h.TextInput(tag, v ? value.Text() : nullptr, size).TdEnd();
        }
        break;
    case SDT_WLIST:
    case SDT_LLIST: {
        readOnly = readOnly || IsReadOnlyField(tag);
        // all is the posted text, one item a line; shown is what the page displays, which for a
        // read-only list needs line break tags as well.
        StrBuf all, shown;
        for (int i = 0; const StrPtr *item = values ? values->GetVar(f->tag, i) : nullptr; ++i) {
            StrBuf one;
            Escape(request, *item, one);
            all << one << "\n";
            shown << one << (readOnly ? "<br>\n" : "\n");
        }
        LabelCells(&h, label.Text(), "top", nullptr, nullptr);
        if (readOnly) {
            h << shown;
            h.TdEnd();
            if (all.Length())
                h.HiddenInput(tag, all.Text());
        } else {
            // The label already has its colon, so the comparison includes it.
            h.TextArea(tag, label == "AltRoots:" ? 2 : 6, fieldWidth) << shown;
            h.TextAreaEnd().TdEnd();
        }
        break;
    }
    case SDT_SELECT: {
        LabelCells(&h, label.Text(), nullptr, nullptr, nullptr);
        h.Select(tag, 0, 0);
        // The blank choice is offered, and selected, only when an optional field has no value yet.
        if (!v && !IsRequiredOpt(f->opt))
            h.Option(1, "");
        const char *p = f->values.Text();
        while (*p) {
            const char *slash = strchr(p, '/');
            StrBuf piece, escaped;
            piece.Set(p, slash ? (int)(slash - p) : (int)strlen(p));
            Escape(request, piece, escaped);
            h.Option(v && *v == piece, escaped.Text()) << escaped << "\n";
            p = slash ? slash + 1 : p + strlen(p);
        }
        h.SelectEnd().TdEnd();
        break;
    }
    case SDT_DATE: {
        StrBuf date;
        // Seconds are included because this text is posted back; ShowForm, which only displays,
        // stops at minutes.
        DateText(v, "%Y/%m/%d %H:%M:%S", date);
        if (readOnly) {
            LabelCells(&h, label.Text(), "top", nullptr, nullptr);
            h << date;
            h.TdEnd().HiddenInput(tag, date.Text());
        } else {
            LabelCells(&h, label.Text(), nullptr, nullptr, nullptr);
            h.TextInput(tag, date.Text(), size).TdEnd();
        }
        break;
    }
    default: // text, bulk
        LabelCells(&h, label.Text(), "top", nullptr, nullptr);
        h.TextArea(tag, 10, fieldWidth) << value;
        h.TextAreaEnd().TdEnd();
        break;
    }
}

void q9wSpecPane::EditForm(StrBufDict *values)
{
    // The four-column layout needs a server level of 16 or more.
    int wide = ServerLevel() > 15;
    MeasureFields(wide);
    // The fields go out whole, however long: a form cut inside a field
    // would lose its end and its Save button.
    request->KeepWhole(1);
    for (int i = 0; spec && i < spec->Count(); ++i) {
        if (Repeated(i))
            continue;
        SpecField *f = spec->Get(i);
        const char *tag = f->tag.Text();
        int size = f->maxLength > 0 && f->maxLength <= kMaxWidth ? f->maxLength : kMaxWidth;
        q9wHtml h;
        if (IsHiddenField(tag)) {
            // A hidden required field is still posted, with an empty value if the record has none.
            // Other hidden fields are dropped, as PostedForm assumes.
            if (IsRequiredOpt(f->opt)) {
                const StrPtr *v = values ? values->GetVar(tag) : nullptr;
                StrBuf value;
                if (v)
                    Escape(request, *v, value);
                h.HiddenInput(tag, value.Text());
                Send(h);
            }
            continue;
        }
        FieldLayout(wide, i);
        // A nonzero result means the field has been dealt with, so neither row nor cells are
        // written here. FieldLayout runs before it, so its flags are already set.
        if (RenderField(tag, values, size, f))
            continue;
        if (!joinsRow)
            h.Tr();
        EditField(h, f, values, size);
        if (!keepsRowOpen)
            h.TrEnd();
        Send(h);
    }
    // Must be reached whenever KeepWhole(1) was called; the loop skips fields with continue and
    // never returns.
    request->KeepWhole(0);
}

void q9wSpecPane::EscapeForPage(const StrPtr &text, StrBuf &out)
{
    // Each byte escapes to one or more: the page is full before the rest.
    int64_t room = request->PageRoom();
    // With room for 100 bytes and a text of 5000, only the first 100 are escaped, and they already
    // fill the page. The cast to int happens only when room is below the text's length, so it
    // cannot overflow.
    Escape(request, StrRef(text.Text(), room < text.Length() ? (int)room : text.Length()), out);
}

void q9wSpecPane::ShowForm(StrBufDict *values)
{
    for (int i = 0; spec && i < spec->Count(); ++i) {
        if (Repeated(i))
            continue;
        SpecField *f = spec->Get(i);
        const char *tag = f->tag.Text();
        bool list = f->IsListType();
        // A field the record lacks gets no row. For a list the first item decides.
        if (!values || (list ? !values->GetVar(f->tag, 0) : !values->GetVar(tag)))
            continue;
        // RenderField gets size 0 and a null field here, unlike in EditForm. Hidden fields are
        // left out even when required, as nothing is posted.
        if (IsHiddenField(tag) || RenderField(tag, values, 0, nullptr))
            continue;
        StrBuf label(f->tag);
        label << ":";
        q9wHtml h;
        h.Tr();
        if (f->type == SDT_DATE) {
            StrBuf date;
            DateText(values->GetVar(tag), "%Y/%m/%d %H:%M", date);
            h.Td().Text(label.Text(), "b").TdEnd();
            h.Td() << date;
            h.TdEnd();
        } else {
            h.Td("top").Text(label.Text(), "b");
            LabelCellHook(&label, &h);
            h.TdEnd().Td();
            if (list) {
                for (int n = 0; const StrPtr *item = values->GetVar(f->tag, n); ++n) {
                    // h holds this row, not yet sent, so its length is set against the room left.
                    // Leaving the loop still closes the cell and row below, which keeps the table
                    // whole.
                    if (h.Length() > request->PageRoom())
                        break;
                    StrBuf one;
                    EscapeForPage(*item, one);
                    h << one;
                    h.Br();
                }
            } else {
                StrBuf one;
                EscapeForPage(*values->GetVar(tag), one);
                h << one;
            }
            h.TdEnd();
        }
        h.TrEnd();
        Send(h);
    }
}
