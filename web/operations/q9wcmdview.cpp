/*
 * Runs one server command for a page and shows its result. The constructor turns the query and,
 * for some actions, the posted form into command, flags and arg, or into a refusal that it only
 * records. Body shows that refusal, or builds the arguments and gives the command to a q9wCmdPane.
 * A spec save (specInput) goes through SpecCommandArgs, other commands through CommandArgs, which
 * checks what it adds. RemoteClientSaveAllowed runs a command of its own, so it must come before
 * any argument is added. q9wCmdProcessorView picks this view or the menu processor by action code.
 */
#include "web/operations/q9wcmdview.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/strdict.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9wcmdpane.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/operations/q9wmenuprocessorview.h"
#include "web/server/actioncodes.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wrequest.h"

namespace {

const char kInvalid[] = "Requested URL is invalid in this context.";
const char kCorruptSpec[] = "The Client spec was corrupt when received by Q9Web. Use your "
                            "browser's Back button to retry.";
const char kNoCreate[] = "You are not allowed to create new clients.";

// The server level above which submit takes "-f" with an option word.
const int kSubmitOptionLevel = 21;

// The commands that work on files: in a folder they take the folder's
// files.
bool IsFileCommand(const StrPtr &command)
{
    static const char *const kFileCommands[] = {"sync", "edit",   "delete", "revert",
                                                "lock", "unlock", "add"};
    for (const char *name : kFileCommands)
        if (command == name)
            return true;
    return false;
}

bool Is(const StrPtr *value, const char *text) { return value && *value == text; }

bool Contains(const StrPtr &text, const char *part) { return strstr(text.Text(), part) != nullptr; }

// The AltRoots lines of a record or a parsed spec, joined by line ends.
void AltRootsOf(StrDict &dict, StrBuf &out)
{
    out.Clear();
    // The lines are numbered from 0 and the first missing number ends the list. The stored and the
    // posted client both go through here, so equal lists give equal text.
    for (int i = 0;; ++i) {
        StrPtr *line = dict.GetVar(StrRef("AltRoots"), i);
        if (!line)
            break;
        if (out.Length())
            out << "\n";
        out << *line;
    }
}

bool EveryAltRootUnder(const StrPtr &altRoots, const StrPtr &prefix)
{
    // Blank lines are passed over and an empty list is accepted; a single root outside the prefix
    // fails the whole list.
    const char *p = altRoots.Text();
    while (*p) {
        const char *end = strchr(p, '\n');
        if (!end)
            end = p + strlen(p);
        StrBuf line;
        line.Set(p, (int)(end - p));
        if (line.Length() && !q9wClientRootPane::PathUnder(line, prefix))
            return false;
        // Steps over a line end but stays on the closing null, so that the loop stops there.
        p = *end ? end + 1 : end;
    }
    return true;
}

// The client probe of a remote save: the policy pane's reading, plus the
// record's form definition and whether the server holds the client
// already.
class ClientProbe : public q9wClientRootPane {
  public:
    ClientProbe(q9wView *v, q9wRequest *r) : q9wClientRootPane(v, r) {}

    void StatRecord(StrDict *record) override
    {
        q9wClientRootPane::StatRecord(record);
        StrPtr *def = record->GetVar("specdef");
        specdef.Set(def ? def->Text() : "");
        // The client counts as held by the server only when the record has both an access and an
        // update field, in either spelling.
        existing = (record->GetVar("Access") || record->GetVar("Accessed")) &&
                   (record->GetVar("Update") || record->GetVar("Updated"));
        StrPtr *r = record->GetVar("Root");
        storedRoot.Set(r ? r->Text() : "");
        AltRootsOf(*record, storedAltRoots);
        failed = 0;
    }
    void ErrorBox(const char *text) override
    {
        q9wClientRootPane::ErrorBox(text);
        failed = 1;
    }

    StrBuf specdef;
    StrBuf storedRoot;
    StrBuf storedAltRoots;
    int existing = 0;
    // Starts as failed: only a record clears it, and a later error box sets it again, so a probe
    // that got no answer does not pass for a good one.
    int failed = 1;
};

} // namespace

bool q9wCmdView::PendingActionAllowed(const StrPtr &action)
{
    static const char *const kActions[] = {"delete",    "reopen", "revert", "redisplay",
                                           "addjobfix", "submit", "save",   "change"};
    for (const char *name : kActions)
        if (action == name)
            return true;
    return false;
}

bool q9wCmdView::UrlFlagAllowed(const StrPtr &command, const StrPtr &flag)
{
    // This is the one flag an address may carry; the constructor turns another one into a refusal.
    return command == "revert" && flag == "-a";
}

q9wCmdView::q9wCmdView(q9wRequest *r, const char *name) : q9wRunView(r)
{
    int ac = r->action;
    if (name)
        command.Set(name);
    specInput = ActionHas(ac, ActionRow::SpecSave);
    hasPost = r->IsPost() && r->postData != nullptr;
    if (const StrPtr *fl = r->query.GetVar("fl")) {
        if (!specInput && UrlFlagAllowed(command, *fl)) {
            flags.push_back(fl->Text());
        } else {
            refusal.Set("Error: Invalid flag: ");
            refusal << *fl;
        }
    }
    if (const StrPtr *a = r->query.GetVar("arg"))
        arg.Set(*a);

    if (r->mode == 2 && ac == Ac::SaveClient)
        FollowClientRoot();
    else if (ac == Ac::SavePendingChangelist)
        ReadPendingForm();
    else if (ac == Ac::SaveLabelSpec)
        ReadLabelViewOption();
    else if (ac == Ac::SaveSubmittedChangelist)
        AddUserFlag();

    heading.Set("Command Result");
    // Comes last because the readers above may change command, flags and arg, which the title
    // shows.
    Title();
}

q9wCmdView::~q9wCmdView() = default;

void q9wCmdView::Title()
{
    if (!command.Length()) {
        windowTitle.Set("Command Result");
        return;
    }
    // A revert with "-a" of //depot/a.c is titled "revert -a //depot/a.c Result". An empty
    // leafName leaves the path out, and a spec save shows leafName in its place.
    windowTitle.Set(command);
    for (const std::string &f : flags)
        windowTitle << " " << f.c_str();
    if (request->leafName.Length())
        windowTitle << " " << (specInput ? request->leafName : request->path);
    if (arg.Length())
        windowTitle << " " << arg;
    windowTitle << " Result";
}

void q9wCmdView::AddUserFlag()
{
    // The count must go up with the flag: SpecCommandArgs passes no flags while it is 0, whereas
    // CommandArgs passes them regardless.
    flags.push_back("-u");
    ++flagCount;
}

void q9wCmdView::ReadPendingForm()
{
    formSpec << "formActions;type:llist;;revertOpt;;unchgOption;;openOpt;;submitOptions;;";
    if (!ParseForm())
        return;
    const StrPtr *action = nullptr;
    // The formActions fields hold the names of buttons, and the first of them that was also posted
    // as a field is the pressed one. With none, the request stays as the constructor set it up.
    for (int i = 0;; ++i) {
        const StrPtr *name = formDict.GetVar(StrRef("formActions"), i);
        if (!name)
            break;
        if (name->Length() && formDict.GetVar(*name)) {
            action = name;
            break;
        }
    }
    if (!action)
        return;
    StrBuf pressed(*action);
    if (!PendingActionAllowed(pressed)) {
        refusal.Set("Error: Unknown form action: ");
        refusal << pressed;
        return;
    }
    const StrPtr *change = Field("Change");
    if (pressed == "delete") {
        // Clearing specInput sends Body to CommandArgs, and pendingCommand keeps that from adding
        // the page's own path, as the target here is a changelist.
        specInput = 0;
        pendingCommand = 1;
        command.Set("change");
        flags.push_back("-d");
        if (change)
            arg.Set(*change);
        // Stricter than reopen and revert below: ChangeNumber turns down "default" as well as an
        // empty value.
        if (!change || !ChangeNumber(*change))
            InvalidChange(change);
    } else if (pressed == "reopen") {
        specInput = 0;
        pendingCommand = 1;
        command.Set("reopen");
        flags.push_back("-c");
        const StrPtr *target = Field("changelistVal");
        StrBuf value(target ? target->Text() : "");
        // The chosen value may carry more text after the number: "1234 Fix build" is cut to
        // "1234".
        if (const char *blank = strchr(value.Text(), ' '))
            value.TruncateTo((int)(blank - value.Text()));
        arg.Set(value);
        if (!ChangelistAllowed(arg))
            InvalidChange(&arg);
        addPostedFiles = 1;
    } else if (pressed == "revert") {
        specInput = 0;
        pendingCommand = 1;
        command.Set("revert");
        if (Is(Field("revertOpt"), "unchanged"))
            flags.push_back("-a");
        // Must stay the last flag, because CommandArgs puts arg right behind the flags: "-a",
        // "-c", "1234".
        flags.push_back("-c");
        if (Is(change, "new"))
            arg.Set("default");
        else if (change)
            arg.Set(*change);
        if (!ChangelistAllowed(arg))
            InvalidChange(&arg);
        addPostedFiles = 1;
    } else if (pressed == "redisplay") {
        specInput = 0;
        redisplayRequested = 1;
        redisplayAction = Ac::EditPendingChangelist;
    } else if (pressed == "addjobfix") {
        specInput = 0;
        jumpToJobs = 1;
        redisplayAction = Ac::ViewJobs;
    } else if (pressed == "submit") {
        command.Set("submit");
        AddSubmitFlags();
    }
    // "change" and "save": the changelist's own spec save.
}

void q9wCmdView::AddSubmitFlags()
{
    // Above this level the choice is one "-f" with a word: an option text holding "Revert " and
    // "reopen" gives "-f revertunchanged+reopen". A text holding "client", or no option at all,
    // adds no flag.
    if (q9wPasswdTestPane::ServerLevel(this, request) > kSubmitOptionLevel) {
        const StrPtr *options = Field("submitOptions");
        if (!options || Contains(*options, "client"))
            return;
        int reopen = Contains(*options, "reopen");
        const char *word = Contains(*options, "Revert ")  ? "revertunchanged"
                           : Contains(*options, "Leave ") ? "leaveunchanged"
                                                          : "submitunchanged";
        StrBuf option(word);
        if (reopen)
            option << "+reopen";
        flags.push_back("-f");
        flags.push_back(option.Text());
        flagCount += 2;
        return;
    }
    // At lower levels the two choices are separate flags, and both may be given.
    if (Is(Field("openOpt"), "y")) {
        flags.push_back("-r");
        ++flagCount;
    }
    if (Is(Field("unchgOption"), "revert")) {
        flags.push_back("-R");
        ++flagCount;
    }
}

int q9wCmdView::ChangeNumber(const StrPtr &value)
{
    return value.Length() && value != "default" && ChangelistAllowed(value);
}

void q9wCmdView::InvalidChange(const StrPtr *value)
{
    // The first refusal stands, so an invalid flag found by the constructor is not replaced by a
    // changelist message.
    if (refusal.Length())
        return;
    refusal.Set("Error: Invalid changelist: ");
    if (value)
        refusal << *value;
}

void q9wCmdView::ReadLabelViewOption()
{
    formSpec << "ViewOpt;;Label;;";
    if (!ParseForm() || !Is(Field("ViewOpt"), "in"))
        return;
    const StrPtr *dir = Field("dirVal");
    if (!dir)
        return;
    // Only "in" gets this far. Body hands the name and value to the pane, so that the chosen
    // folder is used for the View field.
    replaceField = 1;
    replaceName.Set("View");
    replaceValue.Set(*dir);
}

void q9wCmdView::FollowClientRoot()
{
    formSpec << "Root;;";
    if (!ParseForm())
        return;
    const StrPtr *root = Field("Root");
    if (!root)
        return;
    const char *text = root->Text();
    const char *end = strchr(text, '\n');
    // Only a Root of one line is followed: "/ws" with a bare line end after it passes and becomes
    // "/ws/", while a second line of text leaves the state alone.
    if (end && end[1] && end[1] != '\n')
        return;
    StrBuf first;
    first.Set(text, end ? (int)(end - text) : root->Length());
    if (!first.Length() || first.Text()[first.Length() - 1] != '/')
        first << "/";
    const StrPtr *wr = request->state.GetVar("wr");
    // When the root has not changed, cd is left where it stands instead of going back to the root.
    if (wr && *wr == first)
        return;
    request->SetStateArg("wr", first.Text());
    request->SetStateArg("cd", first.Text());
}

void q9wCmdView::SpecCommandArgs()
{
    commandText.Set(command);
    commandText << " ";
    // With "-i" the command reads its spec as input, so the name below goes only into the shown
    // text and not into the arguments.
    request->AddArg(StrRef("-i"));
    if (flagCount)
        for (const std::string &f : flags)
            AddArg(StrRef(f.c_str()));
    // A label made from a folder's page is named by its form, not by the
    // page's address.
    const StrPtr *label = request->action == Ac::SaveLabelSpec ? Field("Label") : nullptr;
    commandText << (label && label->Length() ? *label : request->leafName);
}

int q9wCmdView::CommandArgs()
{
    // Every argument is checked before the first one is added, so that a
    // refused request leaves nothing behind for a later command.
    std::vector<StrBuf> args;
    for (const std::string &f : flags)
        args.emplace_back(StrRef(f.c_str()));
    // Checking starts behind the flags, which are fixed words or have passed UrlFlagAllowed. With
    // the flag "-c" this is 1, so arg is the first one checked.
    size_t checkedFrom = args.size();
    if (pendingCommand) {
        // The files come from the form.
    } else if (request->leafName.Length()) {
        args.emplace_back(request->path);
    } else if (request->ContextAction() == Ac::DepotTree && IsFileCommand(command) &&
               request->path.Length()) {
        // A folder page stands for the files below it: "//depot/main" and "//depot/main/" both
        // become "//depot/main/...". The length test in the condition keeps the read of the last
        // character in range.
        StrBuf folder(request->path);
        if (folder.Text()[folder.Length() - 1] != '/')
            folder << "/";
        folder << "...";
        args.emplace_back(folder);
    }
    if (arg.Length())
        args.emplace_back(arg);
    if (addPostedFiles) {
        StrRef name, value;
        // Walks by position because the form may post the name Files many times, once for a file.
        for (int i = 0; formDict.VarAt(i, name, value); ++i)
            if (name == "Files")
                args.emplace_back(value);
    }
    for (size_t i = checkedFrom; i < args.size(); ++i)
        if (!FileArgAllowed(args[i]))
            return Refuse("Error: Invalid argument: ", args[i]);
    commandText.Set(command);
    commandText << " ";
    for (const StrBuf &a : args)
        AddArg(a);
    return 1;
}

void q9wCmdView::ShowCorruptSpec() { ShowError(kCorruptSpec); }

int q9wCmdView::RemoteClientSaveAllowed()
{
    const StrBuf &prefix = request->clientRootPrefix;
    // With roots open to editing and no prefix to keep, there is nothing to compare, so the client
    // is not fetched.
    if (request->SecurityOn(Sec::EditRootsAndOwner) && !prefix.Length())
        return 1;

    // The client as the server holds it.
    ClientProbe probe(this, request);
    request->AddArg(StrRef("-o"));
    request->CommandRunner("client", 0, nullptr, &probe);
    request->EndCommand();
    // The form definition in the record is needed to read the post as a spec, so a probe with no
    // record, an error or an empty definition ends the save.
    if (!probe.recordSeen || probe.failed || !probe.specdef.Length()) {
        ShowCorruptSpec();
        return 0;
    }

    // The client as the save will send it: the posted form turned into
    // spec text the way the status pane does, and read back.
    Error e;
    Spec form;
    form.Decode(probe.specdef, &e);
    StrBufDict posted, sent;
    if (e.Test() || !request->ParseFormPost(&form, &posted)) {
        ShowCorruptSpec();
        return 0;
    }
    SpecDataTable postedTable(&posted);
    StrBuf text;
    // The post is written out as spec text and parsed again so that the checks below see the
    // fields as that text gives them. A posted value may read differently once it is part of the
    // text.
    form.Format(&postedTable, &text);
    SpecDataTable sentTable(&sent);
    form.Parse(text.Text(), &sentTable, &e, 0);
    if (e.Test()) {
        ShowCorruptSpec();
        return 0;
    }
    StrPtr *client = sent.GetVar("Client");
    StrPtr *owner = sent.GetVar("Owner");
    StrPtr *root = sent.GetVar("Root");
    StrBuf altRoots;
    AltRootsOf(sent, altRoots);
    // The stored owner and roots belong to the probed client, so comparing them makes sense only
    // if the spec names that same client.
    if (!client || *client != probe.client) {
        ShowCorruptSpec();
        return 0;
    }

    // With a root prefix, a new client, and one whose Root may change,
    // must keep every root under it.
    bool prefixChecked = !probe.existing || request->SecurityOn(Sec::EditRootsAndOwner);
    // A client the server does not hold yet would be created by the save, which needs its own
    // security flag whatever its roots are.
    if (!probe.existing && !request->SecurityOn(Sec::CreateClients)) {
        ShowError(kNoCreate);
        return 0;
    }
    if (prefixChecked) {
        // With a prefix set, a missing Root fails like one outside it. Without a prefix the roots
        // are not tested here.
        if (prefix.Length() && (!root || !q9wClientRootPane::PathUnder(*root, prefix) ||
                                !EveryAltRootUnder(altRoots, prefix))) {
            StrBuf message("The Client must begin with ");
            message << prefix << ". Use your browser's Back button and correct the Root field.";
            ShowError(message.Text());
            return 0;
        }
        return 1;
    }
    // Reached only for an existing client whose roots and owner may not be edited: Owner, Root and
    // AltRoots must then equal what the server holds, and a missing Owner or Root fails too.
    if (!owner || *owner != probe.owner || !root || *root != probe.storedRoot ||
        altRoots != probe.storedAltRoots) {
        ShowCorruptSpec();
        return 0;
    }
    return 1;
}

void q9wCmdView::Body()
{
    // A spec save takes its input from the post, so a plain address for one is turned down here.
    if (!command.Length() || (specInput && !hasPost)) {
        ShowError(kInvalid);
        return;
    }
    if (refusal.Length()) {
        ShowError(refusal.Text());
        return;
    }
    // The request road checks the origin of every state change; a view
    // built on another road checks it here too.
    if (q9wOrigin::IsStateChanging(request->IsPost(), request->action) &&
        !q9wOrigin::SameOrigin(request)) {
        ShowError(q9wOrigin::kRefusal);
        return;
    }
    if (request->action == Ac::SaveClient && !request->IsLocal() && !RemoteClientSaveAllowed())
        return;
    // Sync, revert, submit and the others move workspace files, below the
    // client's root only. (This may run "info": before any argument of the
    // command is added.)
    AllowWorkspaceFiles(this, request);
    if (specInput)
        SpecCommandArgs();
    else if (!CommandArgs())
        return;
    // The shown command starts with a capital letter.
    if (commandText.Length() && commandText.Text()[0] >= 'a' && commandText.Text()[0] <= 'z')
        commandText.Text()[0] = (char)(commandText.Text()[0] - 'a' + 'A');
    // Set only by ReadLabelViewOption, so this road belongs to the label save; the other commands
    // take the one below.
    if (replaceField) {
        q9wCmdPane pane(this, request, commandText.Text(), replaceName.Text(), replaceValue.Text());
        request->CommandRunner(command.Text(), 0, nullptr, &pane);
        request->EndCommand();
    } else {
        q9wCmdPane pane(this, request, commandText.Text());
        pane.SayWhenNothingDone(command.Text());
        pane.submits = command == "submit";
        request->CommandRunner(command.Text(), 0, nullptr, &pane);
        request->EndCommand();
    }
}

q9wCmdProcessorView::q9wCmdProcessorView(q9wRequest *r, int action) : q9wView(r), actionCode(action)
{
}

q9wCmdProcessorView::~q9wCmdProcessorView() = default;

const char *q9wCmdProcessorView::CommandOf(int action)
{
    switch (action) {
    case Ac::RevertUnchangedFiles:
    case Ac::RevertFileCommand:
        return "revert";
    case Ac::SyncFileCommand:
        return "sync";
    case Ac::EditFileCommand:
        return "edit";
    case Ac::DeleteFileCommand:
        return "delete";
    case Ac::AddFileCommand:
        return "add";
    default:
        // Null makes Display hand the action to the menu processor view.
        return nullptr;
    }
}

void q9wCmdProcessorView::Display()
{
    // The request is shared with the caller, so its capture setting is changed only while the
    // inner view writes its body and is then put back.
    int was = request->capture;
    request->capture = 1;
    if (const char *name = CommandOf(actionCode)) {
        q9wCmdView view(request, name);
        view.Body();
    } else {
        q9wMenuProcessorView view(request, actionCode);
        view.Body();
    }
    request->capture = was;
}

void q9wCmdProcessorView::MenuPane()
{
    // The menu comes from the menu processor for every action, also for those whose body
    // q9wCmdView writes.
    q9wMenuProcessorView view(request, actionCode);
    view.MenuPane();
}
