/*
 * Shows and edits a branch spec, and lists the files that differ between its two sides. The two
 * views run the same pane over the "branch" spec, read-only or editable, and RenderField draws the
 * fields that need special treatment. The comparison is separate: Compare checks the name, runs
 * "diff2" and hands the output to its own pane, where tagged records are turned into lines and
 * join the plain ones in InfoLine. Whether a difference was seen there decides what EndPane
 * writes.
 */
#include "web/specs/q9wbranchview.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/strtools.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/web822.h"

namespace {

} // namespace

const char *const q9wBranchPane::opts[2] = {
    "Only allow owner to change branch spec <I>(locked)</I>",
    "Use indirect integration history to find base <I>(indirect)</I>",
};

q9wBranchPane::q9wBranchPane(q9wView *v, q9wRequest *r, int edit) : q9wNamedSpecPane(v, r, edit) {}

// OptionsBoxes and PostedControls both ask this, so the boxes drawn and the controls declared stay
// in step.
bool q9wBranchPane::OffersIndirect(int serverLevel)
{
    return serverLevel >= 14 && serverLevel <= 17;
}

int q9wBranchPane::IsHiddenField(const char *) { return 0; }

void q9wBranchPane::FormAction(StrBuf *out) { FormUrl(Ac::SaveBranchSpec, nullptr, 1, out); }

void q9wBranchPane::OptionsBoxes(StrBufDict *values)
{
    const StrPtr *value = values ? values->GetVar("Options") : nullptr;
    StrBuf store;
    char *words[2];
    // There is room for two words, one per option this form knows. The lookup below compares whole
    // words, so "unlocked" does not tick "locked".
    int count = StrTools::SplitWordsQuoted(&store, value ? value->Text() : "", words, 2);
    auto has = [&](const char *word) {
        for (int i = 0; i < count; ++i)
            if (!strcmp(words[i], word))
                return 1;
        return 0;
    };
    q9wHtml h;
    OpenEditRow(h, "Options:", nullptr, "top");
    h.CheckBox("Options", "locked", has("locked"), nullptr, "locked");
    h.Text(opts[0], nullptr, nullptr, nullptr, "locked");
    if (OffersIndirect(ServerLevel())) {
        h.TdEnd().TrEnd();
        h.Tr().Td().TdEnd().Td("top", nullptr, "3");
        h.CheckBox("Options", "indirect", has("indirect"), nullptr, "indirect");
        h.Text(opts[1], nullptr, nullptr, nullptr, "indirect");
    }
    CloseEditRow(h);
    Send(h);
}

void q9wBranchPane::PostedControls(StrBufDict *, Web822FormSize &form)
{
    form.Add(StrRef("Options"), StrRef("locked"));
    if (OffersIndirect(ServerLevel()))
        form.Add(StrRef("Options"), StrRef("indirect"));
}

// Returning 1 tells the caller that the field is dealt with, even when nothing was written; 0
// leaves it to the caller.
int q9wBranchPane::RenderField(const char *tag, StrBufDict *values, int inputSize, SpecField *)
{
    if (!specEditable) {
        // A branch not made yet has no name to show.
        if (!strcmp(tag, "Branch") && request->action == Ac::CreateBranchSpec)
            return 1;
        return !strcmp(tag, "Description") && DescriptionRow(values);
    }
    if (!strcmp(tag, "Options")) {
        OptionsBoxes(values);
        return 1;
    }
    if (strcmp(tag, "Branch"))
        return 0;
    q9wHtml h;
    OpenEditRow(h, "Branch:", nullptr, nullptr);
    if (request->action == Ac::CreateBranchSpec) {
        h.TextInput("Branch", "", inputSize);
    } else {
        // An existing branch keeps its name.
        const StrPtr *v = values ? values->GetVar("Branch") : nullptr;
        StrBuf name;
        if (v)
            Escaped(*v, name);
        // The name is shown as plain text and travels in the hidden input, so the posted form
        // still says which branch it is about.
        h << name;
        h.HiddenInput("Branch", name.Text());
    }
    CloseEditRow(h);
    Send(h);
    return 1;
}

// --- the pages ---------------------------------------------------------------

q9wBranchView::q9wBranchView(q9wRequest *r) : q9wSpecPageView(r, "Branch ", "branch") {}

void q9wBranchView::Body()
{
    q9wBranchPane pane(this, request, 0);
    RunSpec("branch", pane, request->leafName, 0, "Invalid branch name.");
}

q9wBranchEditView::q9wBranchEditView(q9wRequest *r)
    : q9wSpecPageView(r, "Edit Branch Spec ", "editbranch")
{
}

void q9wBranchEditView::Body()
{
    q9wBranchPane pane(this, request, 1);
    RunSpec("branch", pane, request->leafName, 0, "Invalid branch name.");
}

// --- the comparison ----------------------------------------------------------

q9wBranchDiffPane::q9wBranchDiffPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

// Keeps the allowed letters of dw in their order, once each, and ignores the rest. At level 17
// "bxbl" gives "-dbl"; at 15, where l is not allowed, "wl" gives "-dw". With no letter left, or at
// level 13 and below, out stays empty and Compare passes no such flag.
void q9wBranchDiffPane::DiffFlags(const char *dw, int serverLevel, StrBuf &out)
{
    out.Clear();
    if (!dw || serverLevel <= 13)
        return;
    const char *allowed = serverLevel > 16 ? "bwl" : "bw";
    StrBuf letters;
    for (const char *p = dw; *p; ++p) {
        if (strchr(allowed, *p) && !strchr(letters.Text(), *p)) {
            letters.Extend(*p);
            letters.Terminate();
        }
    }
    if (letters.Length())
        out << "-d" << letters;
}

void q9wBranchDiffPane::Compare(q9wView *view, q9wRequest *request)
{
    q9wBranchDiffPane pane(view, request);
    const StrBuf &name = request->leafName;
    // The command could read a name with a leading dash as a flag, so the pane is opened and
    // closed by hand here and "diff2" is not run.
    if (name.Text()[0] == '-') {
        pane.BeginPane();
        pane.ErrorBox("Invalid branch name.", 1);
        pane.EndPane();
        return;
    }
    StrBuf flags;
    const StrPtr *dw = request->state.GetVar("dw");
    if (dw && strpbrk(dw->Text(), "bwl"))
        DiffFlags(dw->Text(), q9wPasswdTestPane::ServerLevel(view, request), flags);
    request->AddArg(StrRef("-q"));
    if (flags.Length())
        request->AddArg(flags);
    // The name is the value of -b and must follow it directly, so the other flags go first.
    request->AddArg(StrRef("-b"));
    if (name.Length())
        request->AddArg(name);
    request->CommandRunner("diff2", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wBranchDiffPane::BeginPane()
{
    q9wStrBuf title;
    title << "Compare Branched Files ";
    title.HtmlEscape(request->leafName, request->unicode, 0);
    title << ":";
    q9wHtml h;
    ListFrameBegin(request, "BRANCHDIFF", title, h);
    Send(h);
}

void q9wBranchDiffPane::StatRecord(StrBufDict *record)
{
    // A server that tags its answer sends each pair as a record: it is
    // shown as the line the server would have written.
    const StrPtr *left = record ? record->GetVar("depotFile") : nullptr;
    const StrPtr *right = record ? record->GetVar("depotFile2") : nullptr;
    const StrPtr *status = record ? record->GetVar("status") : nullptr;
    // Returning before InfoLine leaves anyDiffers unset, so a comparison with only identical pairs
    // ends in "No files differ."
    if (status && *status == "identical")
        return;
    auto side = [&](const StrPtr *file, const char *rev, const char *type, StrBuf &out) {
        if (!file) {
            // This marker makes InfoLine drop the line, so a pair with one side missing is neither
            // listed nor counted as a difference. A null record ends the same way.
            out << "<none>";
            return;
        }
        const StrPtr *r = record->GetVar(rev);
        const StrPtr *t = record->GetVar(type);
        out << *file << "#" << (r ? r->Text() : "") << " (" << (t ? t->Text() : "") << ")";
    };
    StrBuf line;
    line << "==== ";
    side(left, "rev", "type", line);
    line << " - ";
    side(right, "rev2", "type2", line);
    line << " ==== " << (status ? status->Text() : "");
    InfoLine(line.Text(), 0);
}

void q9wBranchDiffPane::InfoLine(const char *text, int)
{
    if (strstr(text, "<none>") || strstr(text, "< none >"))
        return;
    // Set before the page limit is asked, so a difference that no longer fits still keeps EndPane
    // from saying that nothing differs.
    anyDiffers = 1;
    if (PageLimitReached())
        return;
    const char *start = strstr(text, "//");
    if (!start)
        start = text;
    // Searching from the first path skips the leading "====" and finds the closing one: "====
    // //a/x#3 (text) - //b/x#2 (text) ==== content" is shown as the two files without the status.
    const char *end = strstr(start, "====");
    StrBuf shown;
    shown.Set(start, end ? (int)(end - start) : (int)strlen(start));
    q9wStrBuf html;
    html << "<dd>";
    html.HtmlEscape(shown, request->unicode, 0);
    html << "\n";
    Send(html);
}

void q9wBranchDiffPane::ErrorBox(const char *text, int escape) { ErrorDd(text, escape); }

void q9wBranchDiffPane::EndPane()
{
    if (!anyDiffers)
        ErrorBox("No files differ.", 1);
    q9wHtml h;
    ListFrameEnd("BRANCHDIFF", h);
    Send(h);
}
