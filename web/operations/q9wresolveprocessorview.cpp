/*
 * Builds the resolve form and runs the resolve it posts or a link asks for. q9wResolvePane writes
 * the options, then a row or hidden fields as file records arrive, then the buttons.
 * q9wResolveProcessorView checks the client, reads the choices, and probes with "resolve -n"
 * through q9wResolveHelper. From there an interactive request goes to a terminal window on the
 * server's display or to q9wResolveIAPane in the browser; other requests run as a plain command or
 * a preview. The form must be parsed before any choice is read, and the client check comes before
 * the first resolve command.
 */
#include "web/operations/q9wresolveprocessorview.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strdict.h"
#include "sys/charset/charsetcvt.h"
#include "sys/commandrunner.h"
#include "sys/enviro.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/operations/q9wpreviewpane.h"
#include "web/operations/q9wresolveiaprocessorview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kInvalid[] = "Requested URL is invalid in this context.";
// The constructor adds these to formSpec before it calls ParseForm; ReadChoices later fetches each
// of them through Field.
const char kResolveFields[] = "OptionRes;;OptionFrc;;OptionMark;;actionFile;;headType;;";
// Given to the list of automatic actions so that using the list also checks the "automatic" radio
// button. With "interactive" still checked, ReadChoices would not look at OptionRes and the chosen
// action would be lost.
const char kOptionFocus[] = "setCheckedValue(document.forms['Run'].elements['Option'], "
                            "'automatic')";

// Null when the record has no such variable, so callers test the result or supply a fallback. The
// text belongs to the record and must not be used after it.
const char *Value(StrBufDict *record, const char *name)
{
    StrPtr *v = record->GetVar(name);
    return v ? v->Text() : nullptr;
}

// Accepts either slash at the end. An empty path is no folder, and testing n first keeps the index
// n - 1 from going below zero.
bool IsFolderPath(const StrBuf &path)
{
    int n = path.Length();
    return n && (path.Text()[n - 1] == '/' || path.Text()[n - 1] == '\\');
}

// While it lives, the variable holds the value in this process's
// environment (and so in a child's); the old value comes back after.
class EnvironmentValue {
  public:
    // An empty value changes nothing: set stays 0, a variable already in the environment keeps its
    // value, and the destructor has nothing to undo. The name is kept as a pointer, so it must
    // outlive the object; a literal does.
    EnvironmentValue(const char *name, const StrPtr &value) : name(name)
    {
        if (!value.Length())
            return;
        // The old text is copied because setenv may invalidate what getenv returned. hadOld tells
        // a variable that was set but empty from one that was not set at all: the first is put
        // back as empty, the second is removed.
        const char *old = getenv(name);
        hadOld = old != nullptr;
        if (old)
            oldValue.Set(old);
        setenv(name, value.Text(), 1);
        set = 1;
    }
    ~EnvironmentValue()
    {
        if (!set)
            return;
        if (hadOld)
            setenv(name, oldValue.Text(), 1);
        else
            unsetenv(name);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    EnvironmentValue(const EnvironmentValue &) = delete;
    EnvironmentValue &operator=(const EnvironmentValue &) = delete;

  private:
    const char *name;
    StrBuf oldValue;
    int hadOld = 0;
    int set = 0;
};

} // namespace

// --- the form ---

q9wResolvePane::q9wResolvePane(q9wView *v, q9wRequest *r, int file) : q9wRunPane(v, r), isFile(file)
{
}

q9wResolvePane::~q9wResolvePane() = default;

void q9wResolvePane::FormAction(StrBuf *out) { FormUrl(Ac::RunResolve, nullptr, 1, out); }

// Runs its body once; later calls return at the flag, so the form is not opened twice. It ends
// with the files header, below which StatRecord and EndPane add their rows.
void q9wResolvePane::BeginPane()
{
    if (headerWritten)
        return;
    headerWritten = 1;
    StrBuf action;
    FormAction(&action);
    Marker("BEGIN RESOLVE PANE");
    FormHeader("Resolve:", action.Text(), nullptr);
    OptionsLabel();
    int local = request->IsLocal();
    bool folder = IsFolderPath(request->path);
    // The interactive choice is offered for a single file in any case, but for a folder only when
    // the browser is local and the path has no space. So a local "//depot/a b/" and a remote
    // "//depot/a/" both get the explanation and the automatic choice alone.
    if (!folder || (local && !strchr(request->path.Text(), ' '))) {
        RadioRow(0, 1, "Option", "interactive",
                 local ? "Interactively <i>(Brings up separate command-line window)</i>"
                       : "Interactively",
                 1, 1, "Optioninteractive", nullptr);
        // The automatic choices follow in the label's cell, on its line.
        RadioRow(1, 0, "Option", "automatic", "Automatically", 0, 0, "Optionautomatic", nullptr);
    } else {
        q9wHtml h;
        h.Td() << "&nbsp; (Folders cannot be resolved interactively when "
               << (local ? "their path contains a space)" : "accessing Q9Web remotely)");
        h.TdEnd().TrEnd().Tr().Td().TdEnd().Td() << "&nbsp; Automatically";
        // Stands in for the radio buttons under the same field name, so ReadChoices finds a value
        // other than "interactive" and goes on to read OptionRes.
        h.HiddenInput("Option", "automatic");
        Send(h);
    }
    SelectOpen("OptionRes", kOptionFocus);
    // The list comes from the same table IsAutoOption checks, so a value added there is both
    // offered and accepted.
    for (const auto &o : q9wResolveProcessorView::kAutoOptions)
        OptionItem(o.label, o.value);
    SelectClose();
    // Each box in the radio buttons' column, its label in theirs.
    CheckBoxRow(1, 0, "OptionFrc", "force", "Force re-resolve of previously resolved files", 1, 1,
                1);
    CheckBoxRow(1, 0, "OptionMark", "mark", "Mark non-conflicting changes in merged result", 1, 1,
                1);
    FilesHeader(request->path.Text(), 0);
}

void q9wResolvePane::StatRecord(StrBufDict *record)
{
    // A folder's form lists just the files still unresolved. A single file's form takes its record
    // either way, since a forced re-resolve may be wanted.
    if (!isFile && !record->GetVar("unresolved"))
        return;
    const char *depotFile = Value(record, "depotFile");
    if (!depotFile)
        return;
    const char *clientFile = Value(record, "clientFile");
    if (!clientFile)
        clientFile = depotFile;
    // The choice between all files and the selected ones is written ahead of the first file row,
    // and once. While filesStarted is still 0, EndPane knows that no file was listed.
    if (!isFile && !filesStarted) {
        if (request->path == "//") {
            q9wHtml h;
            h.Td().RadioButton("Files", "all", 0, nullptr, "Filesall").TdEnd();
            h.Td().Text("All opened files", nullptr, nullptr, nullptr, "Filesall").TdEnd();
            h.TrEnd();
            Send(h);
        } else {
            FilesInDirRow(0, 0, request->path.Text(), nullptr, 0);
        }
        SelectedFilesRow(1, 1);
        filesStarted = 1;
    }
    if (isFile) {
        q9wStrBuf shown;
        shown.HtmlEscape(StrRef(depotFile), request->unicode, 0);
        TextRow(shown.Text(), 0, nullptr);
        HiddenField(1, "File", depotFile);
        // File carries the depot path in either mode, while actionFile carries the workspace path
        // in mode 2. actionFile is the name the in-browser pane is given, and headType below lets
        // Body judge whether the file is text.
        HiddenField(1, "actionFile", request->mode == 2 ? clientFile : depotFile);
        if (const char *type = Value(record, "headType"))
            HiddenField(1, "headType", type);
        filesStarted = 1;
        return;
    }
    if (PageLimitReached())
        return;
    FileRow(!uncheckFiles, clientFile, depotFile, nullptr);
}

// With a single file the form stays usable after an error: the requested path is posted as File in
// place of the depot path no record supplied. No headType is posted then, so Body counts the file
// as not being text.
void q9wResolvePane::HandleError(Error *e)
{
    if (!isFile) {
        ReportError(e, 1);
        return;
    }
    ReportError(e, 0);
    filesStarted = 1;
    HiddenField(1, "File", request->path.Text());
}

void q9wResolvePane::EndPane()
{
    // No file was listed, so the form acts on the whole folder instead. For "//" the two hidden
    // fields say so directly, without a choice for the user.
    if (!filesStarted && !isFile) {
        if (request->path == "//") {
            TextRow("All files in //...", 0, nullptr);
            HiddenField(0, "Files", "in");
            HiddenField(0, "dirVal", "and subdirectories");
        } else {
            FilesInDirRow(0, 1, request->path.Text(), "All opened files", 0);
        }
    }
    SpacerRowOpenCell();
    HiddenField(0, "formActions", "preview");
    HiddenField(0, "formActions", "resolve");
    HiddenField(0, "formActions", "redisplay");
    Button("preview", "Preview Resolve");
    Button("resolve", "Resolve");
    CellRowClose();
    FormClose();
    Marker("END RESOLVE PANE");
}

// --- the probe ---

q9wResolveHelper::~q9wResolveHelper() = default;

// One message alone means there is nothing to do. Any other error leaves needsResolve at 1, so the
// real command still runs and can report the trouble itself. Each call overwrites the flag, so the
// last message decides.
void q9wResolveHelper::HandleError(Error *e)
{
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    needsResolve = strstr(text.Text(), "no file(s) to resolve") ? 0 : 1;
}

// --- the view ---

const q9wResolveProcessorView::AutoOption q9wResolveProcessorView::kAutoOptions[5] = {
    {"-as", "Accept safe (unilateral) changes"},
    {"-am", "Accept only non-conflicting merges"},
    {"-af", "Accept all merges"},
    {"-ay", "Accept yours (ignore theirs)"},
    {"-at", "Accept theirs (ignore yours)"},
};

// The value comes from the request and becomes a command argument, so it must equal a table entry
// exactly. "-am" passes; "-a", "-f" or an empty value does not.
int q9wResolveProcessorView::IsAutoOption(const StrPtr &value)
{
    for (const AutoOption &o : kAutoOptions)
        if (value == o.value)
            return 1;
    return 0;
}

q9wResolveProcessorView::q9wResolveProcessorView(q9wRequest *r, int mode)
    : q9wRunView(r), formMode(mode)
{
    redisplayAction = Ac::ResolveFolder;
    formSpec << kResolveFields;
    if (formMode) {
        // No page can be written yet, so a failed parse just sets the titles. Body parses again
        // and shows the message.
        if (!ParseForm()) {
            heading.Set("Error");
            windowTitle.Set("Error");
            return;
        }
        ReadFormAction();
    } else {
        const StrPtr *fl = r->query.GetVar("fl");
        preview = fl && *fl == "-n";
    }
    heading.Set("Command Result");
    windowTitle.Set(preview ? "Resolve Preview Result" : "Resolve Result");
}

q9wResolveProcessorView::~q9wResolveProcessorView() = default;

// Fills the choices from the posted form or, for a link, from the query's "fl". Returns 0 once it
// has shown an error, and the caller must then stop.
int q9wResolveProcessorView::ReadChoices(Choices &c)
{
    if (formMode) {
        // A check box counts by being present; its value is not looked at.
        c.force = Field("OptionFrc") != nullptr;
        c.mark = Field("OptionMark") != nullptr;
        const StrPtr *option = Field("Option");
        c.interactive = option && *option == "interactive";
        if (!c.interactive) {
            const StrPtr *res = Field("OptionRes");
            // A missing OptionRes is accepted and leaves autoOption empty, so no automatic flag is
            // passed. A value outside the table ends the request.
            if (res && !IsAutoOption(*res)) {
                ShowError("Error: Invalid resolve option.");
                return 0;
            }
            if (res)
                c.autoOption.Set(*res);
        }
        const StrPtr *files = Field("Files");
        c.selected = files && *files == "selected";
        if (const StrPtr *f = Field("actionFile"))
            c.actionFile.Set(*f);
        if (const StrPtr *t = Field("headType"))
            c.headType.Set(*t);
    } else {
        const StrPtr *fl = request->query.GetVar("fl");
        c.force = fl && *fl == "-f";
        c.mark = fl && *fl == "-v";
        // A link carries one flag at most. No "fl" means interactive, "-f" sets force, "-v" sets
        // mark, "-n" was already taken as preview by the constructor, and anything else must be an
        // automatic option such as "-as".
        c.interactive = !fl;
        if (fl && !c.force && !c.mark && !(*fl == "-n")) {
            if (!IsAutoOption(*fl)) {
                ShowError("Error: Invalid resolve option.");
                return 0;
            }
            c.autoOption.Set(*fl);
        }
    }
    const StrPtr *rw = request->state.GetVar("rw");
    // The state value "dw" becomes "-dw" and "db" becomes "-db"; others are ignored. The server's
    // level is tested last, so it is not asked for when there is no usable value.
    if (rw && (*rw == "dw" || *rw == "db") && q9wPasswdTestPane::ServerLevel(this, request) > 13)
        c.whitespace << "-" << *rw;
    return 1;
}

// Fills client with the workspace's fields when output is tagged, and in both cases sets the
// client path on the API. It has to run before the commands that work on workspace files.
void q9wResolveProcessorView::ProbeClient(q9wView *view, q9wRequest *request,
                                          q9wClientRootPane &client)
{
    StrBuf root;
    if (request->tagged) {
        char o[] = "-o";
        char *argv[] = {o};
        request->CommandRunner("client", 1, argv, &client);
        request->EndCommand();
        // The root is used only when a record really came and broke no rule; otherwise it stays
        // empty.
        if (client.recordSeen && !client.violation)
            root.Set(client.root);
    } else {
        // Plain output (a local browser's form): the root comes from "info",
        // held to the -r prefix.
        q9wPasswdTestPane::RunInfo(view, request);
        const StrPtr &prefix = request->clientRootPrefix;
        // A root holding ".." is refused before the prefix is compared, since "/ws/../etc" begins
        // with "/ws" and yet leads out of it. With no prefix set, any other root is accepted.
        if (!strstr(request->clientRoot.Text(), "..") &&
            (!prefix.Length() || q9wClientRootPane::PathUnder(request->clientRoot, prefix)))
            root.Set(request->clientRoot);
    }
    // A root that is not an absolute path is replaced by an empty client path.
    request->api->SetClientPath(root.Length() && root[0] == '/' ? root.Text() : "");
}

int q9wResolveProcessorView::ClientAllowed()
{
    q9wClientRootPane client(this, request);
    ProbeClient(this, request, client);
    // A local browser may use any client, but returns only here because ProbeClient must still
    // have set the client path. With plain output the client's fields were not filled, so they
    // could not be judged below.
    if (request->IsLocal())
        return 1;
    q9wStrBuf name;
    name.HtmlEscape(request->api->GetClient(), request->unicode, 0);
    q9wHtml h;
    // Tested ahead of the AllClients setting, so that setting does not open a locked client.
    if (client.locked) {
        h << "<font color=\"#FF0000\">Locked client " << name
          << " can only be used by its owner</font>";
    } else if (request->SecurityOn(Sec::AllClients)) {
        return 1;
    } else if (client.owner == request->api->GetUser() ||
               (request->SecurityOn(Sec::UnownedClients) && !client.owner.Length())) {
        // Ownership alone is not enough: the client must also name a host, unless HostlessClients
        // is on. The user's own client with an empty host field is refused otherwise.
        if (client.host.Length() || request->SecurityOn(Sec::HostlessClients))
            return 1;
        h << "<font color=\"#FF0000\">Clients whose host field is not specified can not be "
             "used.</font>";
    } else {
        h << "<font color=\"#FF0000\">Client " << name << " can only be used by its owner</font>";
    }
    Send(h);
    return 0;
}

// Dry run that tells whether there is anything to resolve; "-n" keeps it from changing files. Sets
// fileText, which Launch uses for its messages and for a single file's argument, and needs.
// Returns 0 when the file arguments could not be added, and no command is run.
int q9wResolveProcessorView::Probe(const Choices &c, StrBuf &fileText, int &needs)
{
    request->AddArg(StrRef("-n"));
    if (c.force)
        request->AddArg(StrRef("-f"));
    if (c.mark)
        request->AddArg(StrRef("-v"));
    if (!c.interactive && c.autoOption.Length())
        request->AddArg(c.autoOption);
    if (formMode) {
        // The shown command text is the final command's: AddFileArgs adds
        // to it, so it is put back afterwards.
        StrBuf shown(commandText);
        if (!AddFileArgs())
            return 0;
        commandText.Set(shown);
        fileText = FileArgsText();
    } else {
        request->AddArg(request->path);
        fileText.Set(request->path);
    }
    q9wResolveHelper helper;
    request->CommandRunner("resolve", 0, nullptr, &helper);
    request->EndCommand();
    needs = helper.needsResolve;
    return 1;
}

// Adds the flags first and the files last, as the command expects. withPreview is 0 for the
// in-browser resolve, which Body starts only when no preview was asked for. 0 means the file
// arguments failed and the command must not run.
int q9wResolveProcessorView::AddCommandArgs(const Choices &c, int withPreview)
{
    if (withPreview && preview)
        AddArg(StrRef("-n"));
    if (c.force)
        AddArg(StrRef("-f"));
    if (c.mark)
        AddArg(StrRef("-v"));
    if (!c.interactive && c.autoOption.Length())
        AddArg(c.autoOption);
    if (c.whitespace.Length())
        AddArg(c.whitespace);
    if (formMode)
        return AddFileArgs();
    AddArg(request->path);
    return 1;
}

// The lead goes out as it stands, so it must be fixed text or markup; only text is escaped.
void q9wResolveProcessorView::Paragraph(const char *lead, const StrPtr &text)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(text, request->unicode, 0);
    q9wHtml h;
    h.P() << lead << "<b>" << escaped << "</b>";
    Send(h);
}

void q9wResolveProcessorView::Body()
{
    if (formMode && !ParseForm()) {
        ShowError(kInvalid);
        return;
    }
    if (!ClientAllowed())
        return;
    Choices c;
    if (!ReadChoices(c))
        return;
    StrBuf fileText;
    int needs = 1;
    if (!Probe(c, fileText, needs))
        return;
    // A substring test, so modifiers do not matter: "text+x" counts as text, "binary" does not,
    // and neither does an empty type, as when a link supplied none.
    int text = strstr(c.headType.Text(), "text") || strstr(c.headType.Text(), "symlink") ||
               strstr(c.headType.Text(), "unicode");
    int inBrowser = 0;
    if (c.interactive && !preview) {
        Enviro env;
        // A terminal window needs both a browser on this machine and a DISPLAY. Without either,
        // the browser has to do the work, and it handles one text file at a time.
        if (!request->IsLocal() || !env.Get("DISPLAY")) {
            if (c.selected || !text) {
                q9wHtml h;
                h << "<font color=\"#FF0000\">" << (c.selected ? "Multiple " : "Non-text ")
                  << "files cannot be resolved interactively "
                  << "unless the browser and Q9Web "
                  << "are hosted on the same machine.<br><br></font>";
                ShowErrorText(h.Text());
                return;
            }
            inBrowser = 1;
        } else {
            // Launch sets inBrowser only when the window failed and the file can be resolved in
            // the browser. In its other outcomes it has already written the answer, so the request
            // ends here.
            Launch(c, fileText, needs, inBrowser);
            if (!inBrowser)
                return;
        }
    }
    commandText.Set("Resolve ");
    if (inBrowser) {
        c.interactive = 1;
        if (!c.actionFile.Length()) {
            Send(StrRef("<p><b>Fatal Error: unable to determine file name.</b>"));
            return;
        }
        if (!AddCommandArgs(c, 0))
            return;
        // The pane's fields must be filled before the command runs, because the command calls back
        // into the pane, which writes the page while the merge is waiting.
        q9wResolveIAPane pane(this, request);
        pane.file.Set(c.actionFile);
        pane.force = c.force;
        pane.mark = c.mark;
        pane.whitespaceFlag.Set(c.whitespace);
        request->CommandRunner("resolve", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    FinalCommand(c);
}

// The arguments are added before a pane is made, since the panes are given commandText and it must
// already hold the whole command.
void q9wResolveProcessorView::FinalCommand(const Choices &c)
{
    if (!AddCommandArgs(c, 1))
        return;
    if (preview) {
        q9wPreviewPane pane(this, request, commandText.Text());
        request->CommandRunner("resolve", 0, nullptr, &pane);
        request->EndCommand();
        return;
    }
    q9wResolveCmdPane pane(this, request, commandText.Text());
    request->CommandRunner("resolve", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wResolveProcessorView::Launch(const Choices &c, const StrBuf &fileText, int needs,
                                     int &goOnInBrowser)
{
    // Flags and files are kept apart because LaunchWords converts the character set of the files
    // alone.
    CommandArgv flags, files;
    if (c.force)
        flags.AddArg("-f");
    if (c.mark)
        flags.AddArg("-v");
    if (c.whitespace.Length())
        flags.AddArg(c.whitespace);
    if (c.selected) {
        for (int i = 0; const StrPtr *f = formDict.GetVar(StrRef("File"), i); ++i)
            files.AddArg(*f);
    } else {
        files.AddArg(fileText);
    }
    // No window is opened just to say that nothing is left. goOnInBrowser stays as it was, so the
    // request ends with this paragraph.
    if (!needs) {
        Paragraph("No resolve needed for ", fileText);
        return;
    }
    int text = strstr(c.headType.Text(), "text") || strstr(c.headType.Text(), "symlink") ||
               strstr(c.headType.Text(), "unicode");
    int single = !c.selected && text;
    // A single text file whose path has a space, such as "//depot/a b.txt", is not tried in a
    // window and goes straight to the browser form. Several files, or a file that is not text,
    // have no such way out and are tried regardless.
    int tried = !(single && strchr(fileText.Text(), ' '));
    if (tried && LaunchInteractive(flags, files)) {
        Send(StrRef("</table>"));
        Paragraph("Interactive resolve was launched for ", fileText);
        const StrPtr *mu = request->query.GetVar("mu");
        // Turning the query's text into a number means that nothing but digits and a sign can
        // reach the script below. Text that is no number gives 0.
        int mask = mu ? atoi(mu->Text()) : 122631;
        q9wHtml h;
        h.request = request;
        q9wBuiltInMenus(h).FileMenu(mask);
        h << "<script language=javascript>\nsetmushow(" << mask << ");\n</script>\n";
        Send(h);
        return;
    }
    Paragraph("Failed to launch local interactive resolve for ", fileText);
    q9wHtml h;
    // The hint about DISPLAY makes sense only if a launch was attempted.
    if (tried)
        h << " (check environment variable DISPLAY).";
    if (launchError.Length()) {
        q9wStrBuf escaped;
        escaped.HtmlEscape(launchError, request->unicode, 1);
        h << "<br><font color=\"#FF0000\">" << escaped << "</font>";
    }
    if (single) {
        h << "<br>You can still resolve this file using the form below.";
        goOnInBrowser = 1;
    }
    Send(h);
}

// Builds "xterm -e q9", the connection options, "resolve", the flags and the files. xterm takes
// everything after -e as the command to run, so no option of its own may follow. The connection
// options must stand before "resolve", where they belong to q9 and not to the subcommand.
void q9wResolveProcessorView::LaunchWords(CommandArgv &flags, CommandArgv &files, CommandArgv &out)
{
    ClientApi *api = request->api;
    out.AddArg("xterm");
    out.AddArg("-e");
    out.AddArg("q9");
    struct Setting {
        const char *flag;
        const StrPtr &value;
    };
    const Setting settings[] = {
        {"-c", api->GetClient()}, {"-p", api->GetPort()}, {"-u", api->GetUser()}};
    for (const Setting &s : settings) {
        // An empty setting is left out with its flag; otherwise the flag would take the next word
        // as its value.
        if (!s.value.Length())
            continue;
        out.AddArg(s.flag);
        out.AddArg(s.value);
    }
    if (request->unicode) {
        out.AddArg("-C");
        out.AddArg(api->GetCharset());
    }
    out.AddArg("resolve");
    char *words[CommandRunner::kMaxWords + 1];
    int n = flags.Argv(words, CommandRunner::kMaxWords + 1);
    for (int i = 0; i < n; ++i)
        out.AddArg(words[i]);
    n = files.Argv(words, CommandRunner::kMaxWords + 1);
    std::unique_ptr<CharSetCvt> cvt;
    if (request->unicode) {
        // File names are in UTF-8 here and the child expects the client's character set. When the
        // lookup finds no set, no converter is made and the names go out unchanged.
        int to = CharSetApi::Lookup(api->GetCharset().Text());
        if (to > 0)
            cvt.reset(CharSetCvt::Create(CharSetApi::UTF_8, to));
    }
    for (int i = 0; i < n; ++i) {
        int len = 0;
        // A name that cannot be converted is passed as it stands, so the file is still named to
        // the command.
        char *converted = cvt ? cvt->ConvertOwned(words[i], (int)strlen(words[i]), &len) : nullptr;
        if (converted)
            out.AddArg(StrRef(converted, len));
        else
            out.AddArg(words[i]);
        // Clears a failure so that one bad name does not affect the conversion of the next.
        if (cvt)
            cvt->ResetError();
    }
}

// Returns true when the child was started. On false, launchError holds the reason, or is empty
// when DISPLAY is not set.
bool q9wResolveProcessorView::LaunchInteractive(CommandArgv &flags, CommandArgv &files)
{
    launchError.Clear();
    Enviro env;
    if (!env.Get("DISPLAY"))
        return false;
    CommandArgv words;
    LaunchWords(flags, files, words);
    StrBuf shown;
    words.Text(shown);
    const StrPtr *m = request->state.GetVar("M");
    // The command is logged when the state's "M" contains 'c'. This happens before the start, so a
    // failed launch shows in the log too.
    if (m && strchr(m->Text(), 'c')) {
        q9wStrBuf line;
        line.HtmlEscape(shown, request->unicode, 0);
        request->commandLogHtml << line << "<br>";
    }
    // The password is no word of the command: the window's client finds
    // it in its environment.
    EnvironmentValue password("Q9PASSWD", request->api->GetPassword());
    CommandRunner runner;
    Error e;
    // -1 marks a descriptor that was never opened, so the close below is skipped if RunChild
    // failed before handing one back.
    int fds[2] = {-1, -1};
    runner.RunChild(words, CommandRunner::RunStdinOnly, fds, &e);
    if (fds[1] >= 0)
        close(fds[1]);
    if (e.Test()) {
        StrBuf text;
        e.Fmt(&text, EF_NEWLINE);
        // Drops the double quotes from the message: cannot run "xterm" becomes cannot run xterm.
        // Extend adds single characters without an ending null, so Terminate must follow before
        // the text is read.
        for (const char *p = text.Text(); *p; ++p)
            if (*p != '"')
                launchError.Extend(*p);
        launchError.Terminate();
        return false;
    }
    runner.WaitChild();
    return true;
}
