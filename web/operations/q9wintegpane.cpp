/*
 * Writes the integrate form in stages around one open select. BeginPane writes the fixed rows and
 * stops inside the changelist select, StatRecord adds an option for each of the user's own
 * changes, and CloseSelect ends the select before other rows follow. EndPane and ErrorBox call
 * BeginPane and CloseSelect themselves, so the form comes out whole even if no record arrived;
 * headerWritten and selectClosed make the repeated calls harmless. The field names and values are
 * the ones q9wIntegArgs::Build reads, so both sides have to change together.
 */
#include "web/operations/q9wintegpane.h"

#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Scripts attached to the path and branch inputs: they set the Use group of the form named Run to
// "p" or "b", so that the choice can follow the input in use.
const char kUsePath[] = "setCheckedValue(document.forms['Run'].elements['Use'], 'p')";
const char kUseBranch[] = "setCheckedValue(document.forms['Run'].elements['Use'], 'b')";

// The advanced flags: value, label, the server level they need (shown
// above it).
struct Flag {
    const char *value;
    const char *label;
    int above;
};
// Each value must also be in the processor's own flag list, because Build refuses the whole post
// on a flag it does not find there.
const Flag kFlags[] = {
    {"-i", "Enable baseless merges", -1},
    {"-d", "Permit deletes/re-adds", -1},
    {"-Dt", "Re-branch source on top of deleted targets", 16},
    {"-Ds", "Delete modified targets if source is deleted", 16},
    {"-f", "Force reintegration if previously integrated", -1},
    {"-v", "Don't copy newly branched files to workspace", -1},
    {"-t", "Change target filetype to match donor", -1},
    {"-h", "Don't sync target files to head revision", 12},
};

// A labelled radio button.
void Radio(q9wHtml &h, const char *name, const char *value, int checked, const char *id,
           const char *label)
{
    // The id goes to both the button and its label to tie them together. Labels may hold markup,
    // as several callers pass underlined words.
    h.RadioButton(name, value, checked, nullptr, id);
    h.Text(label, nullptr, nullptr, nullptr, id);
}

} // namespace

// byBranch wins over file: integType is 2 whenever it is set, while isFile keeps the value passed
// in.
q9wIntegPane::q9wIntegPane(q9wView *v, q9wRequest *r, int file, int byBranch)
    : q9wOpFormPane(v, r), isFile(file), integType(byBranch ? 2
                                                   : file   ? 0
                                                            : 1)
{
}

q9wIntegPane::~q9wIntegPane() = default;

void q9wIntegPane::FormAction(StrBuf *out)
{
    StrBufDict args;
    if (const StrPtr *bv = request->query.GetVar("bv"))
        args.SetVar("bv", *bv);
    FormUrl(Ac::RunIntegrate, &args, 1, out);
}

// This "b" button joins the Use group whose "p" button BeginPane has already written as checked,
// so a path stays the starting choice.
void q9wIntegPane::BranchLine(q9wHtml &h)
{
    StrBuf object, link;
    request->StateLink(object, nullptr, "path", "/");
    q9wURL::MakeURL(link, object.Text(), Ac::ViewBranches, nullptr, request->unicode);
    h.Tr().Td().TdEnd().Td();
    Radio(h, "Use", "b", 0, "Useb", "Use branch spec:&nbsp;");
    h.TextInput("Branch", "", 40, nullptr, nullptr, kUseBranch);
    h << "&nbsp; ";
    h.Span(nullptr, "font-weight: normal").Anchor(link.Text()) << "View available branch specs";
    h.AnchorEnd().SpanEnd().TdEnd().TrEnd();
}

// Forward starts checked and adds no option to the command; Build turns "reverse" into "-r".
void q9wIntegPane::DirectionRadios(q9wHtml &h)
{
    h.Tr().Td().TdEnd().Td();
    Radio(h, "Dir", "forward", 1, "Dirforward", "forward");
    h << "&nbsp; ";
    Radio(h, "Dir", "reverse", 0, "Dirreverse", "reverse direction of mapping");
    h.TdEnd().TrEnd();
}

void q9wIntegPane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN INTEG PANE");
    FormHeader(request->action == Ac::IntegrateUsingBranchSpec ? "Integrate Using Branch:"
                                                               : "Integrate:",
               action.Text(), nullptr);
    q9wStrBuf path;
    // Escaped once here, then used for whichever Path1 input the form type shows.
    path.HtmlEscape(request->path, request->unicode, 0);
    const char *side = isFile ? " current file" : " files in current path";

    q9wHtml h;
    // The starting point.
    h.Td("top").Span("label");
    if (integType == 2) {
        h << "Branch spec to use:";
        h.SpanEnd().TdEnd().Td();
        q9wStrBuf bv;
        if (const StrPtr *b = request->query.GetVar("bv"))
            bv.HtmlEscape(*b, request->unicode, 0);
        h.TextInput("Branch", bv.Text(), 40);
    } else {
        h << (isFile ? "Current file:" : "Current path:");
        h.SpanEnd().TdEnd().Td();
        h.TextInput("Path1", path.Text(), 80);
    }
    h.TdEnd().TrEnd();

    // The other side.
    if (integType == 2) {
        h.Tr().Td().TdEnd().Td();
        Radio(h, "Use", "b", 1, "Useb", "Integrate <u>all</u> files in branch spec in");
        h.TdEnd().TrEnd();
        DirectionRadios(h);
    } else {
        StrBuf to("<u>To</u>"), from("<u>From</u>");
        to << side;
        from << side;
        h.Tr().Td().TdEnd().Td() << "    Direction to integrate changes:";
        h.Br();
        Radio(h, "DestDir", "to", 1, "DestDirto", to.Text());
        h << "&nbsp; ";
        Radio(h, "DestDir", "from", 0, "DestDirfrom", from.Text());
        h.TdEnd().TrEnd();
        h.Tr().Td().TdEnd().Td();
        Radio(h, "Use", "p", 1, "Usep",
              isFile ? "Integrate with this file:" : "Use corresponding path:");
        h.Br();
        h.TextInput("Path2", "", 80, nullptr, nullptr, kUsePath);
        h.TdEnd().TrEnd();
    }

    // The advanced options.
    h.Tr().Td(nullptr, nullptr, "2").Hr();
    h.Text("Advanced Options", "b");
    h.TdEnd().TrEnd();
    // A branch form offers the path as the extra choice, and the other forms offer the branch. If
    // "p" is posted from a branch form with Path1 and Branch filled in, Build limits the branch
    // spec to that path.
    if (integType == 2) {
        h.Tr().Td().TdEnd().Td();
        Radio(h, "Use", "p", 0, "Usep", "Integrate files in path:");
        h.TextInput("Path1", path.Text(), 80, nullptr, nullptr, kUsePath);
        h.TdEnd().TrEnd();
        h.Tr().Td().TdEnd().Td();
        Radio(h, "DestDir", "to", 1, "DestDirto", "Integrate <u>to</u> files in this path");
        h << "&nbsp; ";
        Radio(h, "DestDir", "from", 0, "DestDirfrom", "Integrate <u>from</u> files in this path");
        h.TdEnd().TrEnd();
    } else {
        BranchLine(h);
        // Build looks at In for a folder form alone: "all" runs the whole branch spec, while "p"
        // keeps to the current path.
        if (integType == 1) {
            h.Tr().Td().TdEnd().Td();
            Radio(h, "In", "p", 1, "Inp", "Integrate files in current path");
            h << "&nbsp; ";
            Radio(h, "In", "all", 0, "Inall", "Integrate <u>all</u> files in branch spec");
            h.TdEnd().TrEnd();
            DirectionRadios(h);
        }
    }
    h.Tr().Td().TdEnd().Td() << "Limit revision range, starting with&nbsp;";
    h.TextInput("Rev1", "", 20);
    h << " and ending with&nbsp;";
    h.TextInput("Rev2", "", 20);
    h.TdEnd().TrEnd();
    // A single file has no pattern to apply, and Build ignores the field for integType 0.
    if (integType != 0) {
        h.Tr().Td().TdEnd().Td() << "Limit integration to files that match pattern:&nbsp;";
        h.TextInput("Pattern", "...", 40);
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().TdEnd().Td() << "Put opened files in changelist:&nbsp;";
    // The select is left open on purpose: StatRecord appends options to it, and CloseSelect ends
    // it. The "default" option makes Build leave out "-c".
    h.Select("Changelist", 0, 0);
    h.Option(0, nullptr) << "default\n";
    Send(h);
}

void q9wIntegPane::StatRecord(StrBufDict *record)
{
    // Once the select is closed, an option would land outside it, so late records are dropped.
    if (selectClosed || !OwnChange(request, record))
        return;
    ChangeOption(record);
}

void q9wIntegPane::CloseSelect()
{
    if (selectClosed)
        return;
    selectClosed = 1;
    SelectClose();
}

void q9wIntegPane::ErrorBox(const char *text, int escape)
{
    // An error may come before any record, so the form is opened and the select ended before the
    // error rows are written.
    BeginPane();
    CloseSelect();
    ErrorRows(text, escape);
}

void q9wIntegPane::EndPane()
{
    BeginPane();
    CloseSelect();
    int level = ServerLevel();
    q9wHtml h;
    h.Tr().Td().TdEnd().Td();
    for (const Flag &f : kFlags) {
        // The level must be above the limit, not equal to it: "-h" with 12 is offered from level
        // 13 on, and -1 lets a flag through at level 0 and up.
        if (level <= f.above)
            continue;
        h.CheckBox("fl", f.value, 0, nullptr, f.value);
        h.Text(f.label, nullptr, nullptr, nullptr, f.value);
        h << " ";
        h.Text(f.value, nullptr, nullptr, "808080");
        h.Br();
    }
    h.TdEnd().TrEnd();
    Send(h);
    // Build depends on this number to tell which fields count and how to combine them.
    StrBuf type;
    type << integType;
    HiddenField(0, "integType", type.Text());
    // The processor compares the pressed button with these two names to tell a preview from a real
    // run.
    EndForm({"preview", "integrate"},
            {{"preview", "Preview Integration"}, {"integrate", "Integrate"}}, "END INTEGRATE PANE");
}
