// What an action code (the "ac" URL argument) means, in one place: its
// name, and one row per code of the table (0 to Ac::Count - 1) holding
// how the dispatch answers it (the page class and the route's steps),
// what a request of it does (shows, shows a form, changes), whether it
// may run in browse-only mode, what its object is, its kind of page, its
// tab, and its words. A code outside the table counts as
// Ac::OpenHeadRevisionInBrowser where a request is answered
// (NormalAction); the questions below answer for it as for no code.
//
// Also here: the deny rules for raw server commands given in a URL, and
// the base-62 digits of the cache-busting link value. Every function
// answers for any int.
//
//     if (action == Ac::ViewJobs) ...
//     const ActionRow &row = ActionRowOf(NormalAction(request->action));
#pragma once

// The codes by name; the number is the code's value in a URL.
namespace Ac {
constexpr int ObjectUrl = 0; // an address without "ac": the site icon, else as 98
constexpr int SyncToHeadRevisions = 1;
constexpr int ResolveByUrl = 2;
constexpr int LockCommand = 3;
constexpr int RevertUnchangedFiles = 4;
constexpr int SaveSubmittedChangelist = 5;
constexpr int SavePendingChangelist = 6;
constexpr int SaveClient = 7;
constexpr int SaveUser = 8;
constexpr int UnlockCommand = 9;
constexpr int ViewChangelist = 10;
constexpr int PendingChangelistForm = 11;
constexpr int EditPendingChangelist = 12;
constexpr int AsPendingChangelists = 13; // answered as PendingChangelists
constexpr int ViewBranchSpec = 14;
constexpr int ViewClient = 15;
constexpr int ViewLabelSpec = 16;
constexpr int ViewUser = 17;
constexpr int PrintFile = 18;
constexpr int DiffRevisions = 19;
constexpr int Icon = 20;
constexpr int Help = 21;
constexpr int RevisionHistory = 22;
constexpr int Submit = 23;
constexpr int SyncFileCommand = 24;
constexpr int EditFileCommand = 25;
constexpr int DeleteFileCommand = 26;
constexpr int LockFileCommand = 27;
constexpr int UnlockFileCommand = 28;
constexpr int RevertFileCommand = 29;
constexpr int FilesMatching = 30;
constexpr int SyncFolder = 31;
constexpr int SubmitFolder = 32;
constexpr int OpenFolderForEdit = 33;
constexpr int OpenFolderForAdd = 34;
constexpr int OpenFolderForDelete = 35;
constexpr int ChangeFolderFiletype = 36;
constexpr int RemoveFolderFromWorkspace = 37;
constexpr int IntegrateFolder = 38;
constexpr int ResolveFolder = 39;
constexpr int LockFolder = 40;
constexpr int UnlockFolder = 41;
constexpr int RevertFolder = 42;
constexpr int ViewSubmittedChangelists = 43;
constexpr int SyncFile = 44;
constexpr int SubmitFile = 45;
constexpr int OpenFileForEdit = 46;
constexpr int OpenFileForDelete = 47;
constexpr int ChangeFileFiletype = 48;
constexpr int RemoveFileFromWorkspace = 49;
constexpr int IntegrateFile = 50;
constexpr int ResolveFile = 51;
constexpr int LockFile = 52;
constexpr int UnlockFile = 53;
constexpr int RevertUnchangedFile = 54;
constexpr int RevertFileNow = 55;
constexpr int UnsyncedFiles = 56;
constexpr int UnresolvedFiles = 57;
constexpr int FilesMissingFromWorkspace = 58;
constexpr int OpenedUnchangedFiles = 59;
constexpr int ChangedUnopenedFiles = 60;
constexpr int FindFilesForm = 61;
constexpr int OpenedFilesAllClients = 62;
constexpr int PendingIntegrations = 63;
constexpr int ViewFileRevisionText = 64;
constexpr int ViewWorkspaceFileText = 65;
constexpr int DiffSyncedVsWorkspace = 66;
constexpr int DiffSyncedVsHead = 67;
constexpr int DiffHeadVsWorkspace = 68;
constexpr int FileSubmittedChangelists = 69;
constexpr int OpenWorkspaceFileInEditor = 70;
constexpr int SwitchToDepotView = 71;
constexpr int SwitchToClientView = 72;
constexpr int SwitchToWorkspaceView = 73;
constexpr int PendingChangelists = 74;
constexpr int EditClient = 75;
constexpr int EditUser = 76;
constexpr int ViewLabels = 77;
constexpr int ServerInfo = 78;
constexpr int Settings = 79;
constexpr int ViewClients = 80;
constexpr int ViewUsers = 81;
constexpr int ViewBranches = 82;
constexpr int DepotTree = 83;
constexpr int ViewChoicePost = 84;
constexpr int RunOpenForAdd = 85;
constexpr int RunSync = 86;
constexpr int RunOpenForEdit = 87;
constexpr int RunOpenForDelete = 88;
constexpr int RunResolve = 89;
constexpr int RunRevert = 90;
constexpr int RunLock = 91;
constexpr int RunUnlock = 92;
constexpr int ChangesFilterPost = 93;
constexpr int FindFilesPost = 94;
constexpr int RunIntegrate = 95;
constexpr int RunChangeFiletype = 96;
constexpr int SettingsPost = 97;
constexpr int OpenHeadRevisionInBrowser = 98;
constexpr int LoginPage = 99;
constexpr int CommandNotSupported = 100;
constexpr int ChooseFilesToAdd = 101;
constexpr int SwitchToClient = 102;
constexpr int SwitchedToClient = 103;
constexpr int FileState = 104;
constexpr int OpenFileForAdd = 105;
constexpr int RevisionContent = 106;
constexpr int ViewJobs = 107;
constexpr int EditJob = 108;
constexpr int JobsFilterPost = 109;
constexpr int SaveJob = 110;
constexpr int ViewJob = 111;
constexpr int RunDeleteLabel = 112;
constexpr int AddReplaceFiles = 113;
constexpr int SyncWorkspaceToLabel = 114;
constexpr int CreateLabelSpec = 115;
constexpr int UseLabelAsTemplate = 116;
constexpr int EditLabelSpec = 117;
constexpr int ViewFilesInLabel = 118;
constexpr int SaveLabelSpec = 119;
constexpr int RunAddReplaceFiles = 120;
constexpr int EditBranchSpec = 121;
constexpr int RunDeleteBranch = 122;
constexpr int CreateBranchSpec = 123;
constexpr int IntegrateUsingBranchSpec = 124;
constexpr int SaveBranchSpec = 125;
constexpr int CompareBranchedFiles = 126;
constexpr int ViewLabelsInPath = 127;
constexpr int CreateJob = 128;
constexpr int RunDeleteJob = 129;
constexpr int ViewFieldDescriptions = 130;
constexpr int FieldDescriptions = 131;
constexpr int SyncToChangelistOnly = 132;
constexpr int DescribeChangelist = 133;
constexpr int SyncToChangelist = 134;
constexpr int ViewFixesForJob = 135;
constexpr int DeleteJob = 136;
constexpr int DeleteLabelSpec = 137;
constexpr int DeleteBranchSpec = 138;
constexpr int ConfirmDeletePost = 139;
constexpr int InvalidMenuPage = 140; // a menu page that no menu offers
constexpr int AsDefault = 141;       // no page of its own: the route of 98
constexpr int ViewAnnotatedFileText = 142;
constexpr int AnnotatedWithDeletedLines = 143;
constexpr int CancelCommand = 144;
constexpr int RevertFile = 145;
constexpr int FileFilterPost = 146;
// The folder filter's choices of the plain listing (routed as 98).
constexpr int FilesInPathOrOpenedBelow = 147;
constexpr int FilesInPath = 148;
constexpr int OpenedFiles = 149;
constexpr int LabelsFilterPost = 150;
constexpr int About = 151;
constexpr int PathFieldPost = 152;
constexpr int ChangelistAddJobsForm = 153;
constexpr int FixJobsPost = 154;
constexpr int AddJobToPendingChangelist = 155;
constexpr int AddJobToSubmittedChangelist = 156;
constexpr int JobFixPost = 157;
constexpr int ChooserChangesFilterPost = 158;
constexpr int AddJobToChangelist = 159;
constexpr int UrlCommandText = 160;
constexpr int UrlCommandTagged = 161;
constexpr int RunQ9Command = 162;
constexpr int CommandBarPost = 163;
constexpr int ChangesFeed = 164;
constexpr int JobsFeed = 165;
constexpr int JobViewFeed = 166;
constexpr int ReviewsFeed = 167;
constexpr int StartLogout = 168;
constexpr int Logout = 169;
constexpr int Thumbnail = 170;
constexpr int ThumbnailInUrl = 171;
constexpr int WorkspaceFile = 172;
constexpr int OpenWorkspaceFileInBrowser = 173;
constexpr int EditChangelist = 174;
constexpr int EditWorkspaceFile = 175;
constexpr int SaveWorkspaceFile = 176;
constexpr int UploadFileToWorkspace = 177;
constexpr int SaveUploadedFile = 178;
constexpr int ResolveInBrowser = 179;
constexpr int DepotTreeOfWorkspace = 180;
constexpr int OtherUsersDefaultChangelist = 181;
constexpr int ChooseClient = 182;
constexpr int ClientChoicePost = 183;
constexpr int ViewFilesInLabelAsText = 184;
constexpr int DiffFormPost = 185;
constexpr int CreateClient = 186;
constexpr int BranchesFilterPost = 187;
constexpr int ClientsFilterPost = 188;
constexpr int UsersFilterPost = 189;
constexpr int DiffRevisionVsWorkspace = 190;
constexpr int DiffVsSelectedRevisionPost = 191;
constexpr int SyncToRevision = 192;
constexpr int AnnotatedWithDetails = 193;
constexpr int AnnotatedWithDetailsAndDeletedLines = 194;
constexpr int AnnotateOptionsPost = 195;
constexpr int AddFileCommand = 196;
constexpr int DownloadFileFromWorkspace = 197;
constexpr int EditExistingPost = 198;
constexpr int HideListviewColumns = 199;
constexpr int ColumnChooserPost = 200;
constexpr int UrlCommandXml = 201;
constexpr int LoginPost = 202;
constexpr int AnnotateAsSet = 203;
constexpr int GoToBarPost = 204;
constexpr int DiffTwoDepotFiles = 205;
constexpr int DiffTwoFilesPost = 206;
constexpr int DiffTwoFiles = 207;
constexpr int DiffTwoFolders = 208;
constexpr int DiffTwoFoldersPage = 209;
constexpr int JobColumnsPost = 210;
constexpr int FileColumnsPost = 211;

// The codes of the table run from 0 to Count - 1.
constexpr int Count = 212;
} // namespace Ac

// What a request of a code does, for the same-origin rule: a page that
// shows something, a page that only shows a form, a chooser or a
// confirmation (what it changes is sent from that page), or a change run
// as it is asked for.
enum ActionEffect : unsigned char {
    ActionShows = 0,
    ActionShowsForm = 1,
    ActionChanges = 2,
};

enum PageKind : unsigned char {
    PageCommand = 0, // a command or result page
    PageBrowse = 1,
    PageHelp = 2, // a help or about page
};

// The tabs of the letters "fpsblcuj", the settings and the run-command
// tab; TabNone for a page of no tab.
enum ActionTab : unsigned char {
    TabNone,
    TabFiles,
    TabPending,
    TabSubmitted,
    TabBranches,
    TabLabels,
    TabClients,
    TabUsers,
    TabJobs,
    TabSettings,
    TabRun,
};

// The page classes that the dispatch builds, by name; the top layer maps
// each to its constructor.
enum class PageId : unsigned char {
    None, // the relocation alone answers
    PathBrowser,
    FileBrowser,
    MimeContent,
    Print,
    Thumbnail,
    WorkspaceFile,
    AddProcessor,
    FTProcessor,
    EditProcessor,
    DeleteProcessor,
    SyncProcessor,
    IntegProcessor,
    CmdView,
    CmdProcessor,
    LabSyncProc,
    JobCmd,
    LockProcessor,
    UnlockProcessor,
    RevertProcessor,
    AddSelect,
    Submit,
    MenuProcessor,
    ResolveProcessor,
    ChangePendingEdit,
    ChangesProcessor,
    Describe,
    DescribeDefault,
    ChangeEdit,
    Branch,
    Branches,
    BranchEdit,
    Label,
    Labels,
    LabelEdit,
    User,
    Users,
    UserEdit,
    ClientEdit,
    Clients,
    Client,
    Job,
    Jobs,
    JobEdit,
    JobSpec,
    RSS,
    RSSJobs,
    RSSJobview,
    RSSUser,
    Auth,
    LogoutStart,
    Logout,
    Help,
    About,
    Icon,
    Error,
    EditLocal,
    UploadLocal,
    ResolveIA,
    Count
};

// How the dispatch answers a code.
enum class RouteKind : unsigned char {
    Show,          // [cookie | relocate] [connect] the page
    ErrorText,     // [connect] [relocate], then the error page of text/help
    Context,       // the processor in the file page, else the command view
    CaptureFile,   // the processor's result captured into the file page
    SyncFile,      // the sync command, captured into the file page
    Invalid,       // relocate, then the invalid-URL page
    RelocMessage,  // relocate, then the error page of its message
    RelocOnly,     // only the relocation (as action `number` when set)
    MimeOrReloc,   // relocate, then the raw content
    Favicon,       // the site icon, else as Ac::OpenHeadRevisionInBrowser
    IconOrFavicon, // the built-in images
    SaveLocal,     // the in-browser save or the upload
    ResolveLocal,  // the in-browser resolve
    NotSupported,  // "Command <arg> currently not supported."
    Cancel,        // stop the running command
};

// The steps of a route, and what the page gets.
struct ActionRoute {
    enum Flag : unsigned char {
        Connect = 1,      // check the server connection
        Relocate = 2,     // the relocation first
        ConnectFirst = 4, // the connection check before the relocation
        Body = 8,         // the page's Body writes the whole response
        Preview = 16,     // the captured view's preview flag goes to the file page
        LocalInteg = 32,  // refused to remote browsers under -s i
        AlwaysReloc = 64, // the relocation runs also without the cookie
    };

    RouteKind kind;
    PageId page;
    unsigned char flags;
    signed char number;  // the page's int argument; RelocOnly: the action
    const char *text;    // the command name, error text or fallback
    const char *help;    // the error page's help topic
    const char *cookie;  // the defaults cookie
    const char *cookie2; // the cookie tried when the first is missing
    const char *skipArg; // a query argument that keeps the result on its own page
    // A list page's bit of the Q9WStates cookie: its collapsible filter
    // block, which "swf=0" closes; 0 for a page of no such block.
    unsigned short statesBit;

    constexpr ActionRoute Number(int n) const
    {
        ActionRoute r = *this;
        r.number = (signed char)n;
        return r;
    }
    constexpr ActionRoute Text(const char *t) const
    {
        ActionRoute r = *this;
        r.text = t;
        return r;
    }
    constexpr ActionRoute Help(const char *topic) const
    {
        ActionRoute r = *this;
        r.help = topic;
        return r;
    }
    constexpr ActionRoute Cookie(const char *name, const char *second = nullptr) const
    {
        ActionRoute r = *this;
        r.cookie = name;
        r.cookie2 = second;
        return r;
    }
    constexpr ActionRoute SkipArg(const char *name) const
    {
        ActionRoute r = *this;
        r.skipArg = name;
        return r;
    }
    constexpr ActionRoute States(int bit) const
    {
        ActionRoute r = *this;
        r.statesBit = (unsigned short)bit;
        return r;
    }
};

// One code of the table.
struct ActionRow {
    enum Fact : unsigned {
        BrowseOnly = 1, // may run in browse-only mode
        OnFolder = 2,   // the object is a folder
        OnFile = 4,     // the object is a file
        OnSpec = 8,     // the object is a spec name or a command text
        OneFile = 16,   // an action that works on one file
        // Its command asks the server for plain text (Ac::RunResolve also,
        // for a browser on this host).
        Untagged = 1u << 5,
        StatusPath = 1u << 6,     // the command pane's status shows the path
        Captured = 1u << 7,       // the file page shows the processor's captured output
        ProcStatus = 1u << 8,     // the file page shows the processor's result as its status
        FramedTwice = 1u << 9,    // the page frames the spec pane twice
        PreviewPath = 1u << 10,   // the preview shows the path it works on
        Permalink = 1u << 11,     // the footer always carries the permalink
        DiffLink = 1u << 12,      // the permalink keeps the state's d-arguments
        NoClientYet = 1u << 13,   // reachable in multi-user mode before a client is chosen
        NoClientCheck = 1u << 14, // reachable with an unusable client
        NoCancel = 1u << 15,      // its page offers no Cancel and no Logout
        SpecSave = 1u << 16,      // saves a spec form
        OlderApi = 1u << 17,      // speaks the older command interface
        RefererState = 1u << 18,  // looks for a state taken from the Referer
        DiffPage = 1u << 19,      // a diff of the file page, with the diff keys
        ResultHead = 1u << 20,    // the menu processor's heading is "Command Result"
        Comparing = 1u << 21,     // the file page's help is the comparing topic
        ViewerList = 1u << 22,    // a folder list that viewer mode may show
        FilterList = 1u << 23,    // a file filter that says when it found no files
        NoSelection = 1u << 24,   // the file menu of its page selects no item
    };

    int code;
    ActionEffect effect;
    unsigned facts; // Fact bits
    PageKind kind;
    ActionTab tab;
    ActionRoute route;
    // The words of the code where no menu group gives its own: a menu text
    // (sentence case; "..." marks an action that first shows a form) and a
    // title (title case). Null: "Unknown command". A code that only a
    // processor page runs has a title and no menu text.
    const char *menuText;
    const char *title;
};

// The table and the short names it is written with.
namespace ActionTable {

using Pg = PageId;
using K = RouteKind;
constexpr unsigned C = ActionRoute::Connect, R = ActionRoute::Relocate,
                   CF = ActionRoute::ConnectFirst, Body = ActionRoute::Body,
                   Preview = ActionRoute::Preview, LocalInteg = ActionRoute::LocalInteg,
                   AlwaysReloc = ActionRoute::AlwaysReloc;
constexpr unsigned BrowseOnly = ActionRow::BrowseOnly, OnFolder = ActionRow::OnFolder,
                   OnFile = ActionRow::OnFile, OnSpec = ActionRow::OnSpec,
                   OneFile = ActionRow::OneFile;
constexpr unsigned Untagged = ActionRow::Untagged, StatusPath = ActionRow::StatusPath,
                   Captured = ActionRow::Captured, ProcStatus = ActionRow::ProcStatus,
                   FramedTwice = ActionRow::FramedTwice, PreviewPath = ActionRow::PreviewPath,
                   Permalink = ActionRow::Permalink, DiffLink = ActionRow::DiffLink,
                   NoClientYet = ActionRow::NoClientYet, NoClientCheck = ActionRow::NoClientCheck,
                   NoCancel = ActionRow::NoCancel, SpecSave = ActionRow::SpecSave,
                   OlderApi = ActionRow::OlderApi, RefererState = ActionRow::RefererState,
                   DiffPage = ActionRow::DiffPage, ResultHead = ActionRow::ResultHead,
                   Comparing = ActionRow::Comparing, ViewerList = ActionRow::ViewerList,
                   FilterList = ActionRow::FilterList, NoSelection = ActionRow::NoSelection;
constexpr ActionEffect Shows = ActionShows, ShowsForm = ActionShowsForm, Changes = ActionChanges;
constexpr PageKind Command = PageCommand, Browse = PageBrowse, HelpPage = PageHelp;

constexpr ActionRoute Route(RouteKind kind, PageId page, unsigned flags)
{
    return {kind, page, (unsigned char)flags, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
}
constexpr ActionRoute Show(Pg p, unsigned f) { return Route(K::Show, p, f); }
constexpr ActionRoute ErrorText(Pg p, unsigned f) { return Route(K::ErrorText, p, f); }
constexpr ActionRoute Context(Pg p, unsigned f) { return Route(K::Context, p, f); }
constexpr ActionRoute CaptureFile(Pg p, unsigned f) { return Route(K::CaptureFile, p, f); }
constexpr ActionRoute SyncFile(Pg p, unsigned f) { return Route(K::SyncFile, p, f); }
constexpr ActionRoute Invalid(Pg p, unsigned f) { return Route(K::Invalid, p, f); }
constexpr ActionRoute RelocMessage(Pg p, unsigned f) { return Route(K::RelocMessage, p, f); }
constexpr ActionRoute RelocOnly(Pg p, unsigned f) { return Route(K::RelocOnly, p, f); }
constexpr ActionRoute MimeOrReloc(Pg p, unsigned f) { return Route(K::MimeOrReloc, p, f); }
constexpr ActionRoute Favicon(Pg p, unsigned f) { return Route(K::Favicon, p, f); }
constexpr ActionRoute IconOrFavicon(Pg p, unsigned f) { return Route(K::IconOrFavicon, p, f); }
constexpr ActionRoute SaveLocal(Pg p, unsigned f) { return Route(K::SaveLocal, p, f); }
constexpr ActionRoute ResolveLocal(Pg p, unsigned f) { return Route(K::ResolveLocal, p, f); }
constexpr ActionRoute NotSupported(Pg p, unsigned f) { return Route(K::NotSupported, p, f); }
constexpr ActionRoute Cancel(Pg p, unsigned f) { return Route(K::Cancel, p, f); }

// The text of the invalid-URL pages.
constexpr char kInvalidUrl[] = "Requested URL is invalid in this context";

// Every code, in order. Ac::AsPendingChangelists is answered as
// Ac::PendingChangelists (NormalAction) and repeats its route.
inline constexpr ActionRow kRows[Ac::Count] = {
    {Ac::ObjectUrl, Shows, BrowseOnly | NoClientYet | RefererState, Browse, TabFiles,
     Favicon(Pg::MimeContent, 0), nullptr, nullptr},
    {Ac::SyncToHeadRevisions, Changes, Untagged | StatusPath | Captured | PreviewPath | NoSelection,
     Command, TabFiles, SyncFile(Pg::CmdView, C).Text("sync"), "Sync to head revisions",
     "Sync to Head Revisions"},
    {Ac::ResolveByUrl, Changes, StatusPath | PreviewPath, Browse, TabNone,
     Show(Pg::ResolveProcessor, C), nullptr, nullptr},
    {Ac::LockCommand, Changes, StatusPath, Browse, TabFiles, Show(Pg::CmdView, C).Text("lock"),
     nullptr, "Lock"},
    {Ac::RevertUnchangedFiles, Changes, Untagged | StatusPath | Captured | ProcStatus | PreviewPath,
     Command, TabFiles, Context(Pg::CmdView, C).Text("revert"), "Revert unchanged files",
     "Revert Unchanged Files"},
    {Ac::SaveSubmittedChangelist, Changes, OnSpec | Untagged | SpecSave, Browse, TabSubmitted,
     Show(Pg::CmdView, C).Text("change"), nullptr, "Submitted Changelist"},
    {Ac::SavePendingChangelist, Changes, OnSpec | Untagged | SpecSave, Browse, TabPending,
     Show(Pg::CmdView, C).Text("change"), nullptr, "Pending Changelist"},
    {Ac::SaveClient, Changes, OnSpec | SpecSave, Browse, TabClients,
     Show(Pg::CmdView, C).Text("client"), nullptr, "Edit Client"},
    {Ac::SaveUser, Changes, OnSpec | SpecSave, Browse, TabUsers, Show(Pg::CmdView, C).Text("user"),
     nullptr, "Edit User"},
    {Ac::UnlockCommand, Changes, StatusPath, Browse, TabFiles, Show(Pg::CmdView, C).Text("unlock"),
     nullptr, "Unlock"},
    {Ac::ViewChangelist, Shows, BrowseOnly | OnSpec, Browse, TabSubmitted, Show(Pg::Describe, C),
     "View changelist", "View Changelist"},
    {Ac::PendingChangelistForm, ShowsForm, OnSpec, Browse, TabPending,
     Show(Pg::ChangePendingEdit, C), nullptr, nullptr},
    {Ac::EditPendingChangelist, ShowsForm, OnSpec | Permalink, Browse, TabPending,
     Show(Pg::ChangePendingEdit, C), nullptr, nullptr},
    // Answered as Ac::PendingChangelists: the same route.
    {Ac::AsPendingChangelists, ShowsForm, 0, Browse, TabPending, Show(Pg::MenuProcessor, C),
     nullptr, nullptr},
    {Ac::ViewBranchSpec, Shows, BrowseOnly | OnSpec | FramedTwice, Browse, TabBranches,
     Show(Pg::Branch, C), "View branch spec", "View Branch Spec"},
    {Ac::ViewClient, Shows, BrowseOnly | OnSpec | FramedTwice | NoClientYet | NoClientCheck, Browse,
     TabClients, Show(Pg::Client, C), nullptr, nullptr},
    {Ac::ViewLabelSpec, Shows, BrowseOnly | OnSpec | FramedTwice, Browse, TabLabels,
     Show(Pg::Label, C), "View label spec", "View Label Spec"},
    {Ac::ViewUser, Shows, BrowseOnly | OnSpec | FramedTwice, Browse, TabUsers, Show(Pg::User, C),
     nullptr, nullptr},
    {Ac::PrintFile, Shows, BrowseOnly | OnFile, Browse, TabFiles, Show(Pg::Print, C), nullptr,
     nullptr},
    {Ac::DiffRevisions, Shows, BrowseOnly | OnFile | DiffLink | OlderApi | DiffPage | Comparing,
     Browse, TabFiles, Show(Pg::FileBrowser, R | C), "Diff - ", "Diff "},
    {Ac::Icon, Shows, BrowseOnly | OnSpec, Browse, TabNone, IconOrFavicon(Pg::Icon, 0), nullptr,
     nullptr},
    {Ac::Help, Shows, BrowseOnly | OnFile | OnSpec | NoClientYet | NoCancel, HelpPage, TabNone,
     Show(Pg::Help, 0), nullptr, nullptr},
    {Ac::RevisionHistory, Shows, BrowseOnly | OnFile, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Revision history", "Revision History"},
    {Ac::Submit, Changes, OnSpec, Browse, TabPending, Show(Pg::Submit, C), nullptr, nullptr},
    {Ac::SyncFileCommand, Changes,
     OnFile | Untagged | StatusPath | Captured | ProcStatus | PreviewPath, Command, TabFiles,
     Context(Pg::CmdView, C).Text("sync"), nullptr, "Sync"},
    {Ac::EditFileCommand, Changes, OnFile | Untagged | StatusPath | Captured | ProcStatus, Command,
     TabFiles, Context(Pg::CmdView, C).Text("edit"), nullptr, "Open for Edit"},
    {Ac::DeleteFileCommand, Changes, OnFile | Untagged | StatusPath | Captured | ProcStatus,
     Command, TabFiles, Context(Pg::CmdView, C).Text("delete"), nullptr, "Open for Delete"},
    {Ac::LockFileCommand, Changes, OnFile | StatusPath, Browse, TabFiles,
     Show(Pg::CmdView, C).Text("lock"), nullptr, "Lock"},
    {Ac::UnlockFileCommand, Changes, OnFile | StatusPath, Browse, TabFiles,
     Show(Pg::CmdView, C).Text("unlock"), nullptr, "Unlock"},
    {Ac::RevertFileCommand, Changes,
     OnFile | Untagged | StatusPath | Captured | ProcStatus | PreviewPath, Command, TabFiles,
     Context(Pg::CmdView, C).Text("revert"), nullptr, "Revert"},
    {Ac::FilesMatching, Shows, BrowseOnly | OnFolder | ViewerList | FilterList, Browse, TabFiles,
     Show(Pg::PathBrowser, C).States(128), nullptr, nullptr},
    {Ac::SyncFolder, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C), "Sync...", "Sync"},
    {Ac::SubmitFolder, ShowsForm, NoCancel, Command, TabPending, Show(Pg::MenuProcessor, 0),
     nullptr, "Pending Changelist"},
    {Ac::OpenFolderForEdit, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C),
     "Open for edit...", "Open for Edit"},
    {Ac::OpenFolderForAdd, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C),
     "Open for add...", "Open for Add"},
    {Ac::OpenFolderForDelete, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C),
     "Open for delete...", "Open for Delete"},
    {Ac::ChangeFolderFiletype, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C),
     "Change filetype...", "Change Filetype"},
    {Ac::RemoveFolderFromWorkspace, ShowsForm, StatusPath | PreviewPath, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Remove from workspace...", "Remove from Workspace"},
    {Ac::IntegrateFolder, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C),
     "Integrate...", "Integrate"},
    {Ac::ResolveFolder, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C), "Resolve...",
     "Resolve"},
    {Ac::LockFolder, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C), "Lock...", "Lock"},
    {Ac::UnlockFolder, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C), "Unlock...",
     "Unlock"},
    {Ac::RevertFolder, ShowsForm, 0, Browse, TabFiles, Show(Pg::MenuProcessor, C), "Revert...",
     "Revert"},
    {Ac::ViewSubmittedChangelists, Shows, BrowseOnly | OnFolder, Browse, TabSubmitted,
     Show(Pg::ChangesProcessor, C).Cookie("Q9WChgsDefs").States(32), "View submitted changelists",
     "View Submitted Changelists"},
    {Ac::SyncFile, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Sync...", "Sync"},
    {Ac::SubmitFile, ShowsForm, OnFile | OneFile | Captured, Browse, TabPending,
     Show(Pg::MenuProcessor, C), nullptr, "Pending Changelist"},
    {Ac::OpenFileForEdit, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Open for edit...", "Open for Edit"},
    {Ac::OpenFileForDelete, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Open for delete...", "Open for Delete"},
    {Ac::ChangeFileFiletype, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Change filetype...", "Change Filetype"},
    {Ac::RemoveFileFromWorkspace, Changes,
     OnFile | OneFile | Untagged | StatusPath | Captured | ProcStatus | PreviewPath | ResultHead |
         NoSelection,
     Browse, TabFiles, Context(Pg::CmdView, C).Text("sync"), "Remove from workspace",
     "Remove from Workspace"},
    {Ac::IntegrateFile, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Integrate...", "Integrate"},
    {Ac::ResolveFile, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Resolve...", "Resolve"},
    {Ac::LockFile, Changes,
     OnFile | OneFile | Untagged | StatusPath | Captured | ProcStatus | ResultHead | NoSelection,
     Browse, TabFiles, Context(Pg::CmdView, C).Text("sync"), "Lock", "Lock"},
    {Ac::UnlockFile, Changes,
     OnFile | OneFile | Untagged | StatusPath | Captured | ProcStatus | ResultHead | NoSelection,
     Browse, TabFiles, Context(Pg::CmdView, C).Text("sync"), "Unlock", "Unlock"},
    {Ac::RevertUnchangedFile, Changes,
     OnFile | OneFile | Untagged | StatusPath | Captured | ProcStatus | PreviewPath | ResultHead |
         NoSelection,
     Command, TabFiles, Context(Pg::CmdView, C).Text("sync"), "Revert unchanged",
     "Revert Unchanged"},
    {Ac::RevertFileNow, Changes, OnFile | OneFile | Captured | ResultHead, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), nullptr, "Revert"},
    {Ac::UnsyncedFiles, ShowsForm, OnFolder | FilterList, Browse, TabFiles,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::UnresolvedFiles, ShowsForm, OnFolder | FilterList, Browse, TabFiles,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::FilesMissingFromWorkspace, ShowsForm, OnFolder | FilterList, Browse, TabFiles,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::OpenedUnchangedFiles, ShowsForm, OnFolder | FilterList, Browse, TabFiles,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::ChangedUnopenedFiles, ShowsForm, OnFolder | FilterList, Browse, TabNone,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::FindFilesForm, Shows, BrowseOnly | OnFolder | NoCancel, Command, TabFiles,
     Show(Pg::MenuProcessor, 0), nullptr, nullptr},
    {Ac::OpenedFilesAllClients, Shows, BrowseOnly | OnFolder | ViewerList | FilterList, Browse,
     TabFiles, Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::PendingIntegrations, Changes, OnFolder, Browse, TabFiles, Show(Pg::MenuProcessor, C),
     nullptr, nullptr},
    {Ac::ViewFileRevisionText, Shows, BrowseOnly | OnFile | OneFile, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "View head revision text", "View File Revision Text"},
    {Ac::ViewWorkspaceFileText, ShowsForm, OnFile | OneFile | Permalink, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "View workspace file text", "View Workspace File Text"},
    {Ac::DiffSyncedVsWorkspace, ShowsForm,
     OnFile | OneFile | Permalink | DiffLink | DiffPage | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Diff synced rev vs. workspace file",
     "Diff Synced Revision vs. Workspace File"},
    {Ac::DiffSyncedVsHead, ShowsForm,
     OnFile | OneFile | Permalink | DiffLink | OlderApi | DiffPage | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Diff synced rev vs. head rev",
     "Diff Synced Revision vs. Head Revision"},
    {Ac::DiffHeadVsWorkspace, ShowsForm,
     OnFile | OneFile | Permalink | DiffLink | DiffPage | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Diff head rev vs. workspace file",
     "Diff Head Revision vs. Workspace File"},
    {Ac::FileSubmittedChangelists, Shows, BrowseOnly | OnFile | OneFile, Browse, TabSubmitted,
     Show(Pg::ChangesProcessor, C).Cookie("Q9WChgsDefs"), "Submitted changelists",
     "Submitted Changelists"},
    {Ac::OpenWorkspaceFileInEditor, Changes, OnFile | OneFile, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Edit workspace file in default editor",
     "Open Workspace File in Editor"},
    {Ac::SwitchToDepotView, Shows, BrowseOnly | OnFolder | ViewerList, Browse, TabFiles,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::SwitchToClientView, Shows, BrowseOnly | OnFolder | ViewerList, Browse, TabFiles,
     Show(Pg::PathBrowser, C), nullptr, nullptr},
    {Ac::SwitchToWorkspaceView, Changes, OnFolder, Browse, TabFiles,
     ErrorText(Pg::Error, CF | R)
         .Text("Cannot switch to workspace mode: client root is unset or null.")
         .Help("browsemodes"),
     nullptr, nullptr},
    {Ac::PendingChangelists, ShowsForm, Permalink, Browse, TabPending,
     Show(Pg::MenuProcessor, C).States(64), "Pending changelists", "Pending Changelists"},
    {Ac::EditClient, ShowsForm, OnSpec | FramedTwice | Permalink | NoClientYet, Browse, TabClients,
     Show(Pg::ClientEdit, C), nullptr, nullptr},
    {Ac::EditUser, ShowsForm, OnSpec | FramedTwice | Permalink, Browse, TabUsers,
     Show(Pg::UserEdit, C), nullptr, nullptr},
    {Ac::ViewLabels, Shows, BrowseOnly, Browse, TabLabels,
     Show(Pg::Labels, C).Cookie("Q9WFilters").States(8), "View labels", "View Labels"},
    {Ac::ServerInfo, Shows, BrowseOnly, Browse, TabSettings, Show(Pg::CmdView, C).Text("info"),
     nullptr, nullptr},
    {Ac::Settings, Shows, BrowseOnly | FramedTwice | NoClientYet | NoClientCheck, Browse,
     TabSettings, Show(Pg::MenuProcessor, C), "Settings", "Settings"},
    {Ac::ViewClients, Shows, BrowseOnly | NoClientYet | NoClientCheck, Browse, TabClients,
     Show(Pg::Clients, C).Cookie("Q9WFilters").States(4), nullptr, nullptr},
    {Ac::ViewUsers, Shows, BrowseOnly, Browse, TabUsers,
     Show(Pg::Users, C).Cookie("Q9WFilters").States(2), nullptr, nullptr},
    {Ac::ViewBranches, Shows, BrowseOnly, Browse, TabBranches,
     Show(Pg::Branches, C).Cookie("Q9WFilters").States(16), "View branches", "View Branches"},
    {Ac::DepotTree, Shows, BrowseOnly | OnFolder | ViewerList, Browse, TabFiles,
     Show(Pg::PathBrowser, C).States(128), "Display tree view", "Depot Tree"},
    {Ac::ViewChoicePost, Shows, BrowseOnly, Browse, TabNone, Invalid(Pg::Error, R), nullptr,
     nullptr},
    {Ac::RunOpenForAdd, Changes, Untagged | StatusPath | Captured | ProcStatus, Command, TabFiles,
     CaptureFile(Pg::AddProcessor, C), nullptr, "Open for Add"},
    {Ac::RunSync, Changes, Untagged | StatusPath | Captured | ProcStatus | PreviewPath, Command,
     TabFiles, CaptureFile(Pg::SyncProcessor, C | Preview).SkipArg("lac"), nullptr, "Sync"},
    {Ac::RunOpenForEdit, Changes, Untagged | StatusPath | Captured | ProcStatus, Command, TabFiles,
     CaptureFile(Pg::EditProcessor, C), nullptr, "Open for Edit"},
    {Ac::RunOpenForDelete, Changes, Untagged | StatusPath | Captured | ProcStatus, Command,
     TabFiles, CaptureFile(Pg::DeleteProcessor, C), nullptr, "Open for Delete"},
    {Ac::RunResolve, Changes, StatusPath | Captured | ProcStatus | PreviewPath, Browse, TabFiles,
     Show(Pg::ResolveProcessor, C).Number(1), nullptr, "Resolve"},
    {Ac::RunRevert, Changes, Untagged | StatusPath | PreviewPath, Browse, TabFiles,
     Show(Pg::RevertProcessor, C), nullptr, "Revert"},
    {Ac::RunLock, Changes, Untagged | StatusPath, Browse, TabFiles, Show(Pg::LockProcessor, C),
     nullptr, "Lock"},
    {Ac::RunUnlock, Changes, Untagged | StatusPath, Browse, TabFiles, Show(Pg::UnlockProcessor, C),
     nullptr, "Unlock"},
    {Ac::ChangesFilterPost, Shows, BrowseOnly, Browse, TabSubmitted,
     Invalid(Pg::Error, R | AlwaysReloc).Cookie("Q9WChgsDefs", "Q9WFilters"), nullptr, nullptr},
    {Ac::FindFilesPost, Shows, BrowseOnly, Browse, TabFiles, RelocOnly(Pg::None, R), nullptr,
     nullptr},
    {Ac::RunIntegrate, Changes, Untagged | StatusPath | Captured | ProcStatus | PreviewPath,
     Command, TabFiles, CaptureFile(Pg::IntegProcessor, C | Preview | LocalInteg).SkipArg("bv"),
     nullptr, "Integrate"},
    {Ac::RunChangeFiletype, Changes, Untagged | StatusPath | Captured | ProcStatus, Command,
     TabFiles, CaptureFile(Pg::FTProcessor, C), nullptr, "Change File Type"},
    {Ac::SettingsPost, Shows, BrowseOnly | NoClientYet | NoClientCheck, Browse, TabSettings,
     RelocMessage(Pg::Error, R).Help("settings"), nullptr, nullptr},
    // Also the route of every code outside the table.
    {Ac::OpenHeadRevisionInBrowser, Shows, BrowseOnly | OnFile | OneFile | RefererState, Browse,
     TabFiles, MimeOrReloc(Pg::MimeContent, R | C), "Open head revision in browser",
     "Open Head Revision in Browser"},
    {Ac::LoginPage, Changes, 0, Browse, TabNone, Show(Pg::Auth, 0), nullptr, nullptr},
    {Ac::CommandNotSupported, Shows, BrowseOnly, Browse, TabNone, NotSupported(Pg::Error, 0),
     nullptr, nullptr},
    {Ac::ChooseFilesToAdd, Changes, 0, Browse, TabFiles, Show(Pg::AddSelect, C), nullptr, nullptr},
    {Ac::SwitchToClient, Shows, BrowseOnly | OnSpec | NoClientYet | NoClientCheck, Browse,
     TabClients, Invalid(Pg::Error, R), nullptr, nullptr},
    {Ac::SwitchedToClient, Shows, BrowseOnly, Browse, TabClients, Show(Pg::Client, C).Number(1),
     nullptr, nullptr},
    {Ac::FileState, Shows, BrowseOnly | OnFile, Browse, TabFiles, Show(Pg::FileBrowser, R | C),
     "File state", "File State"},
    {Ac::OpenFileForAdd, ShowsForm, OnFile | OneFile | Captured, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Open for add...", "Open for Add"},
    {Ac::RevisionContent, Shows, BrowseOnly | OnFile, Browse, TabFiles, Show(Pg::MimeContent, C),
     nullptr, nullptr},
    {Ac::ViewJobs, Shows, BrowseOnly, Browse, TabJobs,
     Show(Pg::Jobs, C).Cookie("Q9WJobsDefs").States(1), "View jobs", "View Jobs"},
    {Ac::EditJob, ShowsForm, OnSpec | FramedTwice, Browse, TabJobs, Show(Pg::JobEdit, C),
     "Edit job...", "Edit Job"},
    {Ac::JobsFilterPost, Shows, BrowseOnly, Browse, TabJobs, Invalid(Pg::Error, R), nullptr,
     nullptr},
    {Ac::SaveJob, Changes, OnSpec | SpecSave, Browse, TabJobs, Show(Pg::JobCmd, C), nullptr,
     nullptr},
    {Ac::ViewJob, Shows, BrowseOnly | OnSpec | FramedTwice, Browse, TabJobs, Show(Pg::Job, C),
     "View job", "View Job"},
    {Ac::RunDeleteLabel, Changes, OnSpec | ResultHead, Browse, TabLabels,
     Show(Pg::MenuProcessor, C), nullptr, "Delete Label"},
    {Ac::AddReplaceFiles, ShowsForm, OnSpec, Browse, TabLabels, Show(Pg::MenuProcessor, C),
     "Add/Replace files...", "Add/Replace Files"},
    {Ac::SyncWorkspaceToLabel, ShowsForm, 0, Browse, TabLabels, Show(Pg::MenuProcessor, C),
     "Sync workspace to label...", "Sync Workspace to Label"},
    {Ac::CreateLabelSpec, ShowsForm, OnSpec | FramedTwice, Browse, TabLabels,
     Show(Pg::MenuProcessor, C), "Create label spec...", "Create Label Spec"},
    {Ac::UseLabelAsTemplate, ShowsForm, OnSpec | FramedTwice, Browse, TabLabels,
     Show(Pg::MenuProcessor, C), "Use label as template...", "Use Label as Template"},
    {Ac::EditLabelSpec, ShowsForm, OnSpec | FramedTwice, Browse, TabLabels, Show(Pg::LabelEdit, C),
     "Edit label spec...", "Edit Label Spec"},
    {Ac::ViewFilesInLabel, Shows, BrowseOnly | OnSpec, Browse, TabLabels,
     Show(Pg::MenuProcessor, C), "View files in label", "View Files in Label"},
    {Ac::SaveLabelSpec, Changes, OnSpec | SpecSave, Browse, TabLabels,
     Show(Pg::CmdView, C).Text("label"), nullptr, "Label"},
    {Ac::RunAddReplaceFiles, Changes, OnSpec | Untagged, Browse, TabLabels,
     Show(Pg::LabSyncProc, C), nullptr, "Add/Replace Files"},
    {Ac::EditBranchSpec, ShowsForm, OnSpec | FramedTwice, Browse, TabBranches,
     Show(Pg::BranchEdit, C), "Edit branch spec...", "Edit Branch Spec"},
    {Ac::RunDeleteBranch, Changes, OnSpec | ResultHead, Browse, TabBranches,
     Show(Pg::MenuProcessor, C), nullptr, "Delete Branch"},
    {Ac::CreateBranchSpec, ShowsForm, OnSpec | FramedTwice, Browse, TabBranches,
     Show(Pg::MenuProcessor, C), "Create branch spec...", "Create Branch Spec"},
    {Ac::IntegrateUsingBranchSpec, ShowsForm, 0, Browse, TabBranches, Show(Pg::MenuProcessor, C),
     "Integrate using branch spec...", "Integrate Using Branch Spec"},
    {Ac::SaveBranchSpec, Changes, OnSpec | SpecSave, Browse, TabBranches,
     Show(Pg::CmdView, C).Text("branch"), nullptr, "Branch"},
    {Ac::CompareBranchedFiles, Shows, BrowseOnly | OnSpec | OlderApi, Browse, TabBranches,
     Show(Pg::MenuProcessor, C), "Compare branched files", "Compare Branched Files"},
    {Ac::ViewLabelsInPath, Shows, BrowseOnly, Browse, TabLabels,
     Show(Pg::Labels, C).Cookie("Q9WFilters").States(8), "View labels", "View Labels"},
    {Ac::CreateJob, ShowsForm, OnSpec | FramedTwice, Browse, TabJobs, Show(Pg::MenuProcessor, C),
     "Create job...", "Create Job"},
    {Ac::RunDeleteJob, Changes, OnSpec | ResultHead, Browse, TabJobs, Show(Pg::MenuProcessor, C),
     nullptr, "Delete Job"},
    {Ac::ViewFieldDescriptions, Shows, BrowseOnly | OnSpec, Browse, TabJobs, Show(Pg::JobSpec, C),
     "View field descriptions", "View Field Descriptions"},
    {Ac::FieldDescriptions, Shows, BrowseOnly | OnSpec, Browse, TabJobs, Show(Pg::JobSpec, C),
     nullptr, nullptr},
    {Ac::SyncToChangelistOnly, ShowsForm, 0, Browse, TabSubmitted, Show(Pg::MenuProcessor, C),
     nullptr, "Sync to Changelist"},
    {Ac::DescribeChangelist, Shows, BrowseOnly | OnSpec, Browse, TabSubmitted,
     Show(Pg::Describe, C), nullptr, nullptr},
    {Ac::SyncToChangelist, ShowsForm, 0, Browse, TabSubmitted, Show(Pg::MenuProcessor, C),
     "Sync to changelist...", "Sync to Changelist"},
    {Ac::ViewFixesForJob, Shows, BrowseOnly | OnSpec | FramedTwice, Browse, TabJobs,
     Show(Pg::Job, C), "View fixes for job", "View Fixes for Job"},
    {Ac::DeleteJob, ShowsForm, OnSpec | NoCancel, Command, TabJobs, Show(Pg::MenuProcessor, 0),
     "Delete job", "Delete Job"},
    {Ac::DeleteLabelSpec, ShowsForm, OnSpec | NoCancel, Command, TabLabels,
     Show(Pg::MenuProcessor, 0), "Delete label spec", "Delete Label Spec"},
    {Ac::DeleteBranchSpec, ShowsForm, OnSpec | NoCancel, Command, TabBranches,
     Show(Pg::MenuProcessor, 0), "Delete branch spec", "Delete Branch Spec"},
    {Ac::ConfirmDeletePost, Changes, OnSpec | Untagged, Browse, TabNone, Invalid(Pg::Error, R),
     nullptr, nullptr},
    {Ac::InvalidMenuPage, Changes, 0, Browse, TabNone, Show(Pg::MenuProcessor, C), nullptr,
     nullptr},
    {Ac::AsDefault, Changes, 0, Browse, TabNone, MimeOrReloc(Pg::MimeContent, R | C), nullptr,
     nullptr},
    {Ac::ViewAnnotatedFileText, Shows, BrowseOnly | OnFile | OneFile | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "View annotated file text", "View Annotated File Text"},
    {Ac::AnnotatedWithDeletedLines, Shows, BrowseOnly | OnFile | OneFile | Comparing, Browse,
     TabFiles, Show(Pg::FileBrowser, R | C), "View annotated file text",
     "View Annotated File Text"},
    {Ac::CancelCommand, Shows, BrowseOnly | NoCancel, Browse, TabNone,
     Cancel(Pg::Error, 0).Text("Operation cancelled by user."), nullptr, nullptr},
    {Ac::RevertFile, ShowsForm, OnSpec | NoCancel, Command, TabFiles, Show(Pg::MenuProcessor, 0),
     "Revert...", "Revert"},
    {Ac::FileFilterPost, Shows, BrowseOnly | OnFolder, Browse, TabNone, Invalid(Pg::Error, R),
     nullptr, nullptr},
    {Ac::FilesInPathOrOpenedBelow, Changes, OnFolder, Browse, TabNone,
     MimeOrReloc(Pg::MimeContent, R | C), nullptr, nullptr},
    {Ac::FilesInPath, Shows, BrowseOnly | OnFolder, Browse, TabNone,
     MimeOrReloc(Pg::MimeContent, R | C), nullptr, nullptr},
    {Ac::OpenedFiles, Changes, OnFolder, Browse, TabNone, MimeOrReloc(Pg::MimeContent, R | C),
     nullptr, nullptr},
    {Ac::LabelsFilterPost, Shows, BrowseOnly, Browse, TabLabels,
     Invalid(Pg::Error, R | AlwaysReloc).Cookie("Q9WFilters"), nullptr, nullptr},
    {Ac::About, Shows, BrowseOnly, HelpPage, TabNone, Show(Pg::About, C), nullptr, nullptr},
    {Ac::PathFieldPost, Shows, BrowseOnly, Browse, TabNone, Invalid(Pg::Error, R), nullptr,
     nullptr},
    {Ac::ChangelistAddJobsForm, Changes, OnSpec, Browse, TabSubmitted, Show(Pg::Describe, C),
     nullptr, nullptr},
    {Ac::FixJobsPost, Changes, OnSpec, Browse, TabSubmitted, Show(Pg::Describe, C), nullptr,
     nullptr},
    {Ac::AddJobToPendingChangelist, ShowsForm, 0, Browse, TabPending, Show(Pg::MenuProcessor, C),
     "Add job to a pending changelist...", "Add Job to a Pending Changelist"},
    {Ac::AddJobToSubmittedChangelist, Changes, OnFolder, Browse, TabSubmitted,
     Show(Pg::ChangesProcessor, C), "Add job to a submitted changelist...",
     "Add Job to a Submitted Changelist"},
    {Ac::JobFixPost, Changes, 0, Browse, TabNone, MimeOrReloc(Pg::MimeContent, R | C), nullptr,
     nullptr},
    {Ac::ChooserChangesFilterPost, Shows, BrowseOnly, Browse, TabNone, Invalid(Pg::Error, R),
     nullptr, nullptr},
    {Ac::AddJobToChangelist, Changes, 0, Browse, TabNone, MimeOrReloc(Pg::MimeContent, R | C),
     "Add job to changelist...", "Add Job to Changelist"},
    {Ac::UrlCommandText, Shows, BrowseOnly | OnSpec | Untagged | RefererState, Browse, TabFiles,
     Show(Pg::MimeContent, R | C), nullptr, nullptr},
    {Ac::UrlCommandTagged, Shows, BrowseOnly | OnSpec | RefererState, Browse, TabFiles,
     Show(Pg::MimeContent, R | C), nullptr, nullptr},
    {Ac::RunQ9Command, Shows, BrowseOnly | OnSpec | FramedTwice, Browse, TabRun,
     Show(Pg::MenuProcessor, C), "Run Q9 Command", "Run Q9 Command"},
    {Ac::CommandBarPost, Shows, BrowseOnly | OnSpec, Browse, TabNone,
     MimeOrReloc(Pg::MimeContent, R | C), nullptr, nullptr},
    {Ac::ChangesFeed, Shows, BrowseOnly, Browse, TabNone, Show(Pg::RSS, C), nullptr, nullptr},
    {Ac::JobsFeed, Shows, BrowseOnly, Browse, TabNone, Show(Pg::RSSJobs, C | Body), nullptr,
     nullptr},
    {Ac::JobViewFeed, Shows, BrowseOnly | OnSpec, Browse, TabNone, Show(Pg::RSSJobview, C), nullptr,
     nullptr},
    {Ac::ReviewsFeed, Shows, BrowseOnly | OnSpec, Browse, TabNone, Show(Pg::RSSUser, C), nullptr,
     nullptr},
    // The login's end runs in browse-only mode; this page goes on to it by
    // itself, so it counts as a confirmation, and the end as a change.
    {Ac::StartLogout, ShowsForm, BrowseOnly | NoClientYet | NoClientCheck, Browse, TabNone,
     Show(Pg::LogoutStart, C), nullptr, "Logout"},
    {Ac::Logout, Changes, BrowseOnly | NoClientYet | NoClientCheck, Browse, TabNone,
     Show(Pg::Logout, C).Number(1), nullptr, "Logout"},
    {Ac::Thumbnail, Shows, BrowseOnly | OnFile, Browse, TabNone, Show(Pg::Thumbnail, C), nullptr,
     nullptr},
    {Ac::ThumbnailInUrl, Shows, BrowseOnly | OnFile, Browse, TabNone, Show(Pg::Thumbnail, C),
     nullptr, nullptr},
    {Ac::WorkspaceFile, Shows, BrowseOnly | OnFile, Browse, TabFiles, Show(Pg::WorkspaceFile, C),
     nullptr, nullptr},
    {Ac::OpenWorkspaceFileInBrowser, ShowsForm, 0, Browse, TabFiles, Show(Pg::WorkspaceFile, C),
     nullptr, nullptr},
    {Ac::EditChangelist, ShowsForm, OnSpec | Permalink, Browse, TabNone, Show(Pg::ChangeEdit, C),
     "Edit changelist...", "Edit Changelist"},
    {Ac::EditWorkspaceFile, ShowsForm, OnFile | OneFile | Permalink, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Edit workspace file in Q9Web", "Edit Workspace File"},
    {Ac::SaveWorkspaceFile, Changes, OnFile | OneFile, Browse, TabFiles,
     SaveLocal(Pg::EditLocal, 0).Text("Unable to save the file: "), nullptr, nullptr},
    {Ac::UploadFileToWorkspace, ShowsForm, OnFile | OneFile, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Upload file to workspace", "Upload File to Workspace"},
    {Ac::SaveUploadedFile, Changes, OnFile | OneFile, Browse, TabFiles,
     SaveLocal(Pg::UploadLocal, 0).Text("Unable to upload the file: "), nullptr, nullptr},
    {Ac::ResolveInBrowser, Changes, StatusPath, Browse, TabFiles, ResolveLocal(Pg::ResolveIA, C),
     nullptr, "Resolve Status"},
    {Ac::DepotTreeOfWorkspace, Changes, 0, Browse, TabNone, RelocOnly(Pg::None, R), nullptr,
     nullptr},
    {Ac::OtherUsersDefaultChangelist, Shows, BrowseOnly | OnSpec, Browse, TabNone,
     Show(Pg::DescribeDefault, C), nullptr, nullptr},
    {Ac::ChooseClient, Shows, BrowseOnly | FramedTwice | NoClientCheck, Browse, TabClients,
     Show(Pg::MenuProcessor, C), "Choose client", "Choose Client"},
    {Ac::ClientChoicePost, Shows, BrowseOnly | NoClientYet | NoClientCheck, Browse, TabClients,
     RelocMessage(Pg::Error, R).Help("settings"), nullptr, nullptr},
    {Ac::ViewFilesInLabelAsText, Shows, BrowseOnly | OnSpec, Browse, TabLabels,
     Show(Pg::MenuProcessor, C), "View files in label as text", "View Files in Label as Text"},
    {Ac::DiffFormPost, Shows, BrowseOnly | OnFile | Permalink | DiffLink | OlderApi | DiffPage,
     Browse, TabFiles, RelocMessage(Pg::Error, R).Text(kInvalidUrl).Help("diff"), "Diff - ",
     "Diff "},
    {Ac::CreateClient, ShowsForm, FramedTwice | NoClientYet, Browse, TabClients,
     Show(Pg::ClientEdit, C), nullptr, nullptr},
    {Ac::BranchesFilterPost, Shows, BrowseOnly, Browse, TabBranches,
     Invalid(Pg::Error, R | AlwaysReloc).Cookie("Q9WFilters"), nullptr, nullptr},
    {Ac::ClientsFilterPost, Shows, BrowseOnly | NoClientYet | NoClientCheck, Browse, TabClients,
     Invalid(Pg::Error, R | AlwaysReloc).Cookie("Q9WFilters"), nullptr, nullptr},
    {Ac::UsersFilterPost, Shows, BrowseOnly, Browse, TabUsers,
     Invalid(Pg::Error, R | AlwaysReloc).Cookie("Q9WFilters"), nullptr, nullptr},
    {Ac::DiffRevisionVsWorkspace, ShowsForm,
     OnFile | OneFile | Permalink | DiffLink | OlderApi | DiffPage | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), nullptr, "Diff - Revision vs. Workspace File"},
    {Ac::DiffVsSelectedRevisionPost, Shows, BrowseOnly | OlderApi, Browse, TabNone,
     RelocMessage(Pg::Error, R).Text(kInvalidUrl).Help("diff"), nullptr, nullptr},
    {Ac::SyncToRevision, Changes, Untagged | StatusPath | Captured | PreviewPath, Command, TabFiles,
     SyncFile(Pg::CmdView, C).Text("sync"), nullptr, "Sync"},
    {Ac::AnnotatedWithDetails, Shows, BrowseOnly | OnFile | OneFile | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "View annotated file text", "View Annotated File Text"},
    {Ac::AnnotatedWithDetailsAndDeletedLines, Shows, BrowseOnly | OnFile | OneFile | Comparing,
     Browse, TabFiles, Show(Pg::FileBrowser, R | C), "View annotated file text",
     "View Annotated File Text"},
    {Ac::AnnotateOptionsPost, Shows, BrowseOnly | Untagged, Browse, TabNone, Invalid(Pg::Error, R),
     nullptr, nullptr},
    {Ac::AddFileCommand, Changes, OnFile | Untagged | StatusPath | Captured | ProcStatus, Browse,
     TabFiles, Context(Pg::CmdView, C).Text("add"), nullptr, "Open for Add"},
    {Ac::DownloadFileFromWorkspace, Changes, OnFile | OneFile, Browse, TabFiles,
     MimeOrReloc(Pg::MimeContent, R | C), "Download file from workspace",
     "Download File from Workspace"},
    {Ac::EditExistingPost, Changes, 0, Browse, TabNone,
     ErrorText(Pg::Error, R).Text("Unable to process request"), nullptr, nullptr},
    {Ac::HideListviewColumns, Shows, BrowseOnly | OnSpec, Command, TabNone,
     Show(Pg::MenuProcessor, 0), "Hide listview columns", "Hide Listview Columns"},
    {Ac::ColumnChooserPost, Shows, BrowseOnly | Untagged, Browse, TabNone, Invalid(Pg::Error, R),
     nullptr, nullptr},
    {Ac::UrlCommandXml, Shows, BrowseOnly | OnSpec | RefererState, Browse, TabFiles,
     Show(Pg::MimeContent, R | C), nullptr, nullptr},
    {Ac::LoginPost, Shows, BrowseOnly, Browse, TabNone, Show(Pg::Auth, CF | R), nullptr, nullptr},
    {Ac::AnnotateAsSet, Shows, BrowseOnly | OnFile | OneFile, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), nullptr, nullptr},
    {Ac::GoToBarPost, Shows, BrowseOnly, Browse, TabNone, MimeOrReloc(Pg::MimeContent, R | C),
     nullptr, nullptr},
    {Ac::DiffTwoDepotFiles, Shows, BrowseOnly | OnFile | OneFile | DiffLink | Comparing, Browse,
     TabFiles, Show(Pg::FileBrowser, R | C), "Diff two depot files...", "Diff Two Depot Files"},
    {Ac::DiffTwoFilesPost, Shows, BrowseOnly, Browse, TabFiles, MimeOrReloc(Pg::MimeContent, R | C),
     nullptr, nullptr},
    {Ac::DiffTwoFiles, Shows,
     BrowseOnly | OnFile | Permalink | DiffLink | OlderApi | DiffPage | Comparing, Browse, TabFiles,
     Show(Pg::FileBrowser, R | C), "Diff - ", "Diff "},
    {Ac::DiffTwoFolders, Shows, BrowseOnly | OnFolder | DiffLink, Browse, TabFiles,
     Show(Pg::PathBrowser, C), "Diff two folders...", "Diff Two Folders"},
    {Ac::DiffTwoFoldersPage, Shows, BrowseOnly | OnFolder, Browse, TabFiles,
     Show(Pg::MenuProcessor, C), "Diff two folders", "Diff Two Folders"},
    {Ac::JobColumnsPost, Shows, BrowseOnly, Browse, TabJobs, MimeOrReloc(Pg::MimeContent, R | C),
     nullptr, nullptr},
    {Ac::FileColumnsPost, Shows, BrowseOnly | Untagged, Browse, TabNone, Invalid(Pg::Error, R),
     nullptr, nullptr},
};

constexpr bool InOrder()
{
    for (int i = 0; i < Ac::Count; ++i)
        if (kRows[i].code != i)
            return false;
    return true;
}
static_assert(InOrder(), "the row of every code stands at its code");

} // namespace ActionTable

// The row of a code of the table, 0 to Ac::Count - 1.
constexpr const ActionRow &ActionRowOf(int ac) { return ActionTable::kRows[ac]; }

// The Q9WStates bit of the list page of ac (ActionRoute::statesBit); 0
// for a code outside the table.
int ActionStatesBit(int ac);

// The code whose row answers a request of action: Ac::AsPendingChangelists
// is Ac::PendingChangelists; codes outside the table (negative, or from
// Ac::Count on) are Ac::OpenHeadRevisionInBrowser.
int NormalAction(int action);

// Whether the row of ac holds fact; false for a code outside the table.
//
//     if (ActionHas(ac, ActionRow::SpecSave)) ...
bool ActionHas(int ac, ActionRow::Fact fact);

bool IsBrowseOnlyAction(unsigned ac);
// A code outside the browse-only set whose page only shows a form, a
// chooser or a confirmation (or reads the workspace): what it changes is
// sent from that page. The other codes outside the set run a change as
// they are asked for.
bool IsFormPageAction(unsigned ac);
bool IsFolderPathAction(int ac);
bool IsFilePathAction(unsigned ac);
// The object is a spec name or a command text, not a depot or local path.
bool IsSpecAction(unsigned ac);

// PageBrowse for a code outside the table.
int PageKindOfAction(int ac);

// TabNone for a code outside the table.
int TabOfAction(unsigned ac);

// False for the server commands that a URL may not run: administration,
// the web host's own credentials and settings, and the commands that act
// on the host running the web server. Names compare without regard to
// case.
bool IsRawCommandAllowed(const char *name);

// v modulo 62 as "0"-"9", "a"-"z", "A"-"Z"; a negative v is taken as
// unsigned.
char Base62Digit(int v);
// Writes length - 1 base-62 digits of v, most significant first, and a
// NUL at buf[length - 1]; nothing when length is below 1.
void Base62Text(int v, char *buf, int length);
