/*
 * Turns the posted integrate form into the arguments of one "integrate" command and runs it. The
 * constructor parses just enough of the post to set the titles and the preview flag; Body parses
 * the full field list, lets q9wIntegArgs::Build check and order the values, and copies the result
 * to the request. Build stops at the first value it refuses, with error set and args emptied, and
 * Body then shows the error and runs nothing.
 */
#include "web/operations/q9wintegprocessorview.h"

#include <cstring>

#include "support/error.h"
#include "support/spec.h"
#include "web/framework/q9wcmdpane.h"
#include "web/operations/q9wpreviewpane.h"
#include "web/framework/q9wrunview.h"
#include "web/server/q9wrequest.h"

namespace {

const char kInvalid[] = "Requested URL is invalid in this context.";

// Names each field that Build reads, plus integType and formActions. The two llist fields can hold
// several values and are read by index.
const char kFormFields[] = "Use;;Path1;;Path2;;DestDir;;Branch;;Dir;;In;;Rev1;;Rev2;;"
                           "Pattern;;Changelist;;fl;type:llist;;integType;;formActions;"
                           "type:llist;;";

// The advanced flags of the form, and only these.
const char *const kFlags[] = {"-i", "-d", "-Dt", "-Ds", "-f", "-v", "-t", "-h"};

bool Is(const StrPtr *value, const char *text) { return value && *value == text; }

bool Empty(const StrPtr *value) { return !value || !value->Length(); }

// A missing field reads as an empty one, so Build can test lengths without null checks.
StrBuf Value(StrDict &form, const char *name)
{
    StrPtr *v = form.GetVar(name);
    return StrBuf(v ? v->Text() : "");
}

int ParseInto(q9wRequest *request, const char *fields, StrBufDict &out)
{
    Error e;
    Spec spec(fields, "", &e);
    if (e.Test())
        return 0;
    return request->ParseFormPost(&spec, &out);
}

} // namespace

int q9wIntegArgs::FlagAllowed(const StrPtr &flag)
{
    // The whole flag has to match: "-d" passes, while "-dn" does not.
    for (const char *f : kFlags)
        if (flag == f)
            return 1;
    return 0;
}

void q9wIntegArgs::AppendPattern(StrBuf &path, const StrPtr &pattern)
{
    int n = path.Length();
    if (n > 2 && !strcmp(path.Text() + n - 3, "...")) {
        if (!pattern.Length() || pattern == "...")
            return;
        path.TruncateTo(n - 3);
        path << pattern;
        return;
    }
    if (!n || path.Text()[n - 1] != '/')
        path << "/";
    if (pattern.Length())
        path << pattern;
    else
        path << "...";
}

int q9wIntegArgs::Fail(const char *text)
{
    error.Set(text);
    // Drops the arguments gathered before the refusal, so no partial command is left behind.
    args.clear();
    return 0;
}

int q9wIntegArgs::Fail(const char *text, const StrPtr &value)
{
    Fail(text);
    error << value;
    return 0;
}

int q9wIntegArgs::Build(StrDict &form, int integType, int preview)
{
    args.clear();
    error.Clear();
    if (preview)
        Add(StrRef("-n"));
    // The list ends at the first index without a value.
    for (int i = 0;; ++i) {
        StrPtr *flag = form.GetVar(StrRef("fl"), i);
        if (!flag)
            break;
        if (!FlagAllowed(*flag))
            return Fail("Error: Invalid integrate flag: ", *flag);
        Add(*flag);
    }
    StrBuf change = Value(form, "Changelist");
    if (change.Length() && change != "default") {
        if (!q9wRunView::ChangelistAllowed(change))
            return Fail("Error: Invalid changelist: ", change);
        Add(StrRef("-c"));
        Add(change);
    }

    StrPtr *use = form.GetVar("Use");
    StrBuf path1 = Value(form, "Path1"), path2 = Value(form, "Path2");
    StrBuf branch = Value(form, "Branch"), pattern = Value(form, "Pattern");
    // Anything but "to", a missing field included, means that Path1 is the source.
    int to = Is(form.GetVar("DestDir"), "to");
    // Every name that reaches the command line is checked where it is used.
    const StrBuf *names[] = {&path1, &path2, &branch};
    const char *what[] = {
        "Error: Invalid path: ", "Error: Invalid path: ", "Error: Invalid branch name: "};
    StrBuf source, target;
    // Picks one of three shapes: two paths, a whole branch spec, or a branch spec limited to
    // Path1. The last is the fallback when neither of the others applies and both Path1 and Branch
    // are filled, as for a single file with Use "b".
    int usePaths = Is(use, "p") && integType != 2;
    int useBranch =
        Is(use, "b") && (integType == 2 || (integType == 1 && Is(form.GetVar("In"), "all")));
    int pathAndBranch = !usePaths && !useBranch && path1.Length() && branch.Length();
    int checks[] = {usePaths || pathAndBranch, usePaths, useBranch || pathAndBranch};
    // Checks just the names the chosen shape uses, so a leftover value in another field does not
    // refuse the post.
    for (int i = 0; i < 3; ++i)
        if (checks[i] && names[i]->Length() && !q9wRunView::FileArgAllowed(*names[i]))
            return Fail(what[i], *names[i]);

    if (usePaths) {
        if (!path1.Length() || !path2.Length())
            return Fail(integType == 1 ? "Error: Required path argument is missing."
                                       : "Error: Required file argument is missing.");
        // With DestDir "to", Path1 "//depot/a", Path2 "//depot/b" and pattern "...", a folder form
        // gives source "//depot/b/..." and target "//depot/a/...".
        source.Set(to ? path2 : path1);
        target.Set(to ? path1 : path2);
        if (integType == 1) {
            AppendPattern(source, pattern);
            AppendPattern(target, pattern);
        }
    } else if (useBranch) {
        if (!branch.Length())
            return Fail("Error: Required branch argument is missing.");
        if (Is(form.GetVar("Dir"), "reverse"))
            Add(StrRef("-r"));
        Add(StrRef("-b"));
        Add(branch);
        if (pattern.Length() && pattern != "...")
            source << "//" << pattern;
    } else if (pathAndBranch) {
        Add(StrRef("-b"));
        Add(branch);
        // Path1 fills the side that DestDir names, and the other side is opened to "//..." for the
        // branch spec to narrow.
        StrBuf &current = to ? target : source;
        (to ? source : target).Set("//...");
        current.Set(path1);
        if (integType != 0)
            AppendPattern(current, pattern);
        // Has to be the last option added, because the source path that "-s" takes is the next
        // argument pushed.
        Add(StrRef("-s"));
    } else {
        return Fail(integType != 0 ? "Error: Required path or branch argument is missing."
                                   : "Error: Required file or branch argument is missing.");
    }

    StrPtr *rev1 = form.GetVar("Rev1");
    StrPtr *rev2 = form.GetVar("Rev2");
    // Reads the first character, so callers pass non-empty text. A bare number is taken as "@":
    // Rev1 "10" with Rev2 "20" gives "@10,20", and "#3" stays as it is.
    auto appendRev = [&source](const StrPtr &rev) {
        if (rev.Text()[0] != '@' && rev.Text()[0] != '#')
            source << "@";
        source << rev;
    };
    if (!Empty(rev1)) {
        appendRev(*rev1);
        if (!Empty(rev2))
            source << "," << *rev2;
    } else if (!Empty(rev2)) {
        appendRev(*rev2);
    }
    // Source goes first, as the command expects. The test runs on the finished text because the
    // pattern and revisions were joined in after the name checks; an empty side is left out.
    for (const StrBuf *side : {&source, &target}) {
        if (memchr(side->Text(), '\n', side->Length()))
            return Fail("Error: Invalid path: ", *side);
        if (side->Length())
            Add(*side);
    }
    return 1;
}

q9wIntegProcessorView::q9wIntegProcessorView(q9wRequest *r) : q9wView(r)
{
    StrBufDict form;
    if (!ParseInto(r, "integType;;formActions;type:llist;;", form)) {
        heading.Set("Error");
        windowTitle.Set("Error");
        return;
    }
    if (StrPtr *type = form.GetVar("integType"))
        integType = type->Atoi();
    StrBufDict posted;
    // Parsed again without a field list, so that any button name can be looked up. A browser posts
    // just the button that was pressed, so the first formActions name with a field of its own is
    // the action.
    r->ParseFormPost(nullptr, &posted);
    const StrPtr *action = nullptr;
    for (int i = 0; !action; ++i) {
        StrPtr *name = form.GetVar(StrRef("formActions"), i);
        if (!name)
            break;
        if (posted.GetVar(*name))
            action = name;
    }
    if (Is(action, "preview") || Is(action, "integrate")) {
        preview = Is(action, "preview");
        heading.Set("Command Result");
        windowTitle.Set(preview ? "Integrate Preview Result" : "Integrate Result");
    } else {
        heading.Set("Error");
        windowTitle.Set("Error");
    }
    commandText.Set("Integrate ");
}

q9wIntegProcessorView::~q9wIntegProcessorView() = default;

void q9wIntegProcessorView::MenuPane() { WriteMenuBar("result"); }

void q9wIntegProcessorView::Body()
{
    StrBufDict form;
    if (!ParseInto(request, kFormFields, form)) {
        ShowError(kInvalid);
        return;
    }
    if (StrPtr *type = form.GetVar("integType"))
        integType = type->Atoi();
    q9wIntegArgs built;
    if (!built.Build(form, integType, preview)) {
        ShowError(built.error.Text());
        return;
    }
    commandText.Set("Integrate ");
    q9wRunView::AllowWorkspaceFiles(this, request);
    // The same order goes to the command and to the text shown for it, for example "Integrate -n
    // -b br ".
    for (const StrBuf &arg : built.args) {
        request->AddArg(arg);
        commandText << arg << " ";
    }
    if (preview) {
        // The pane is a local that receives the command's output, so it must outlive the
        // CommandRunner call.
        q9wPreviewPane pane(this, request, commandText.Text());
        request->CommandRunner("integrate", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    q9wCmdPane pane(this, request, commandText.Text());
    request->CommandRunner("integrate", 0, nullptr, &pane);
    request->EndCommand();
}
