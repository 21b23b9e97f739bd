#include "web/dispatch/q9wdispatch.h"

#include <cstring>
#include <memory>

#include "web/browse/q9wdiff2dirsview.h"
#include "web/browse/q9wfilebrowserview.h"
#include "web/browse/q9wmimecontentview.h"
#include "web/browse/q9wpathbrowserview.h"
#include "web/browse/q9wprintpane.h"
#include "web/browse/q9wq9cmdpane.h"
#include "web/browse/q9wthumbnailview.h"
#include "web/browse/q9wworkspacefileview.h"
#include "web/chrome/popupmenus.h"
#include "web/chrome/q9wbuiltinmenus.h"
#include "web/chrome/q9wgopane.h"
#include "web/chrome/q9winfopane.h"
#include "web/chrome/q9wmenupane.h"
#include "web/dispatch/q9wrelocate.h"
#include "web/dispatch/q9wthread.h"
#include "web/framework/q9werrorview.h"
#include "web/operations/q9waddselectview.h"
#include "web/operations/q9wcmdview.h"
#include "web/operations/q9weditlocalprocessorview.h"
#include "web/operations/q9wintegprocessorview.h"
#include "web/operations/q9wjobcmdview.h"
#include "web/operations/q9wmenuprocessorview.h"
#include "web/operations/q9wprocessorview.h"
#include "web/operations/q9wresolveiaprocessorview.h"
#include "web/operations/q9wresolveprocessorview.h"
#include "web/operations/q9wsubmitview.h"
#include "web/server/q9worigin.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/session/q9waboutview.h"
#include "web/session/q9wauthview.h"
#include "web/session/q9wconfigpane.h"
#include "web/session/q9whelpview.h"
#include "web/session/q9wiconview.h"
#include "web/session/q9wlogoutview.h"
#include "web/session/q9wmultiuserpane.h"
#include "web/session/q9wshowhidecolspane.h"
#include "web/specs/q9wbranchview.h"
#include "web/specs/q9wchangeeditview.h"
#include "web/specs/q9wchangependingeditview.h"
#include "web/specs/q9wchangesview.h"
#include "web/specs/q9wclientview.h"
#include "web/specs/q9wdescribedefaultview.h"
#include "web/specs/q9wdescribeview.h"
#include "web/specs/q9wjobspecview.h"
#include "web/specs/q9wjobsview.h"
#include "web/specs/q9wjobview.h"
#include "web/specs/q9wlabelview.h"
#include "web/specs/q9wrssjobsview.h"
#include "web/specs/q9wrssuserview.h"
#include "web/specs/q9wrssview.h"
#include "web/specs/q9wspeclistpane.h"
#include "web/specs/q9wupdatepane.h"
#include "web/specs/q9wuserview.h"

namespace {

const int kRows = 212;
const int kIntegrationsLocalOnly = 0x100; // -s i

const char kInvalidUrl[] = "Requested URL is invalid in this context";

// The page classes the routes build.
enum Page {
    PgNoPage,
    PgPathBrowser,
    PgFileBrowser,
    PgMimeContent,
    PgPrint,
    PgThumbnail,
    PgWorkspaceFile,
    PgAddProcessor,
    PgFTProcessor,
    PgEditProcessor,
    PgDeleteProcessor,
    PgSyncProcessor,
    PgIntegProcessor,
    PgCmdView,
    PgCmdProcessor,
    PgLabSyncProc,
    PgJobCmd,
    PgLockProcessor,
    PgUnlockProcessor,
    PgRevertProcessor,
    PgAddSelect,
    PgSubmit,
    PgMenuProcessor,
    PgResolveProcessor,
    PgChangePendingEdit,
    PgChangesProcessor,
    PgDescribe,
    PgDescribeDefault,
    PgChangeEdit,
    PgBranch,
    PgBranches,
    PgBranchEdit,
    PgLabel,
    PgLabels,
    PgLabelEdit,
    PgUser,
    PgUsers,
    PgUserEdit,
    PgClientEdit,
    PgClients,
    PgClient,
    PgJob,
    PgJobs,
    PgJobEdit,
    PgJobSpec,
    PgRSS,
    PgRSSJobs,
    PgRSSJobview,
    PgRSSUser,
    PgAuth,
    PgLogoutStart,
    PgLogout,
    PgHelp,
    PgAbout,
    PgIcon,
    PgErrorPage,
    PgEditLocal,
    PgUploadLocal,
    PgResolveIA,
};

// The constructor arguments after the request.
struct PageArgs {
    int action;
    int number;
    const char *text;
};

using ViewPtr = std::unique_ptr<q9wView>;
using Maker = ViewPtr (*)(q9wRequest *, const PageArgs &);

template <class V> ViewPtr ByRequest(q9wRequest *r, const PageArgs &) { return ViewPtr(new V(r)); }
template <class V> ViewPtr ByAction(q9wRequest *r, const PageArgs &a)
{
    return ViewPtr(new V(r, a.action));
}
template <class V> ViewPtr ByNumber(q9wRequest *r, const PageArgs &a)
{
    return ViewPtr(new V(r, a.number));
}
template <class V> ViewPtr ByText(q9wRequest *r, const PageArgs &a)
{
    return ViewPtr(new V(r, a.text));
}
// The menu view's page for 182 is the multi-user client choice, for 79
// the settings, for 199 the column chooser, for 209 the folder
// comparison.
ViewPtr MenuOrClientChoice(q9wRequest *r, const PageArgs &a)
{
    if (a.action == 182)
        return ViewPtr(new q9wClientChoiceView(r));
    if (a.action == 79)
        return ViewPtr(new q9wSettingsView(r));
    if (a.action == 199)
        return ViewPtr(new q9wColumnChooserView(r));
    if (a.action == 209)
        return ViewPtr(new q9wDiff2DirsView(r));
    return ByAction<q9wMenuProcessorView>(r, a);
}

struct PageClass {
    Page page;
    const char *name;
    Maker make;
};

const PageClass kPages[] = {
    {PgPathBrowser, "q9wPathBrowserView", ByAction<q9wPathBrowserView>},
    {PgFileBrowser, "q9wFileBrowserView", ByAction<q9wFileBrowserView>},
    {PgMimeContent, "q9wMimeContentView", ByRequest<q9wMimeContentView>},
    {PgPrint, "q9wPrintView", ByRequest<q9wPrintView>},
    {PgThumbnail, "q9wThumbnailView", ByRequest<q9wThumbnailView>},
    {PgWorkspaceFile, "q9wWorkspaceFileView", ByRequest<q9wWorkspaceFileView>},
    {PgAddProcessor, "q9wAddProcessorView", ByRequest<q9wAddProcessorView>},
    {PgFTProcessor, "q9wFTProcessorView", ByRequest<q9wFTProcessorView>},
    {PgEditProcessor, "q9wEditProcessorView", ByRequest<q9wEditProcessorView>},
    {PgDeleteProcessor, "q9wDeleteProcessorView", ByRequest<q9wDeleteProcessorView>},
    {PgSyncProcessor, "q9wSyncProcessorView", ByRequest<q9wSyncProcessorView>},
    {PgIntegProcessor, "q9wIntegProcessorView", ByRequest<q9wIntegProcessorView>},
    {PgCmdView, "q9wCmdView", ByText<q9wCmdView>},
    {PgCmdProcessor, "q9wCmdProcessorView", ByAction<q9wCmdProcessorView>},
    {PgLabSyncProc, "q9wLabSyncProcView", ByRequest<q9wLabSyncProcView>},
    {PgJobCmd, "q9wJobCmdView", ByRequest<q9wJobCmdView>},
    {PgLockProcessor, "q9wLockProcessorView", ByRequest<q9wLockProcessorView>},
    {PgUnlockProcessor, "q9wUnlockProcessorView", ByRequest<q9wUnlockProcessorView>},
    {PgRevertProcessor, "q9wRevertProcessorView", ByRequest<q9wRevertProcessorView>},
    {PgAddSelect, "q9wAddSelectView", ByRequest<q9wAddSelectView>},
    {PgSubmit, "q9wSubmitView", ByRequest<q9wSubmitView>},
    {PgMenuProcessor, "q9wMenuProcessorView", MenuOrClientChoice},
    {PgResolveProcessor, "q9wResolveProcessorView", ByNumber<q9wResolveProcessorView>},
    {PgChangePendingEdit, "q9wChangePendingEditView", ByRequest<q9wChangePendingEditView>},
    {PgChangesProcessor, "q9wChangesProcessorView", ByRequest<q9wChangesProcessorView>},
    {PgDescribe, "q9wDescribeView", ByRequest<q9wDescribeView>},
    {PgDescribeDefault, "q9wDescribeDefaultView", ByRequest<q9wDescribeDefaultView>},
    {PgChangeEdit, "q9wChangeEditView", ByRequest<q9wChangeEditView>},
    {PgBranch, "q9wBranchView", ByRequest<q9wBranchView>},
    {PgBranches, "q9wBranchesView", ByRequest<q9wBranchesView>},
    {PgBranchEdit, "q9wBranchEditView", ByRequest<q9wBranchEditView>},
    {PgLabel, "q9wLabelView", ByRequest<q9wLabelView>},
    {PgLabels, "q9wLabelsView", ByRequest<q9wLabelsView>},
    {PgLabelEdit, "q9wLabelEditView", ByRequest<q9wLabelEditView>},
    {PgUser, "q9wUserView", ByRequest<q9wUserView>},
    {PgUsers, "q9wUsersView", ByRequest<q9wUsersView>},
    {PgUserEdit, "q9wUserEditView", ByRequest<q9wUserEditView>},
    {PgClientEdit, "q9wClientEditView", ByRequest<q9wClientEditView>},
    {PgClients, "q9wClientsView", ByRequest<q9wClientsView>},
    {PgClient, "q9wClientView", ByNumber<q9wClientView>},
    {PgJob, "q9wJobView", ByRequest<q9wJobView>},
    {PgJobs, "q9wJobsView", ByRequest<q9wJobsView>},
    {PgJobEdit, "q9wJobEditView", ByRequest<q9wJobEditView>},
    {PgJobSpec, "q9wJobSpecView", ByRequest<q9wJobSpecView>},
    {PgRSS, "q9wRSSView", ByRequest<q9wRSSView>},
    {PgRSSJobs, "q9wRSSJobsView", ByRequest<q9wRSSJobsView>},
    {PgRSSJobview, "q9wRSSJobviewView", ByRequest<q9wRSSJobviewView>},
    {PgRSSUser, "q9wRSSUserView", ByRequest<q9wRSSUserView>},
    {PgAuth, "q9wAuthView", ByRequest<q9wAuthView>},
    {PgLogoutStart, "q9wLogoutStartView", ByRequest<q9wLogoutStartView>},
    {PgLogout, "q9wLogoutView", ByNumber<q9wLogoutView>},
    {PgHelp, "q9wHelpView", ByRequest<q9wHelpView>},
    {PgAbout, "q9wAboutView", ByRequest<q9wAboutView>},
    {PgIcon, "q9wIconView", ByRequest<q9wIconView>},
    {PgErrorPage, "q9wErrorView", nullptr},
    {PgEditLocal, "q9wEditLocalProcessorView", nullptr},
    {PgUploadLocal, "q9wUploadLocalProcessorView", nullptr},
    {PgResolveIA, "q9wResolveIAProcessorView", nullptr},
};

const PageClass &PageOf(int page)
{
    for (const PageClass &p : kPages)
        if (p.page == page)
            return p;
    return kPages[0];
}

ViewPtr Make(q9wRequest *r, int page, int action, int number = 0, const char *text = nullptr)
{
    return PageOf(page).make(r, PageArgs{action, number, text});
}

// How a row answers.
enum Kind {
    Show,          // [cookie | relocate] [connect] the page
    ErrorText,     // [connect] [relocate], then the error page of text/help
    Context,       // the processor in the file page, else the command view
    CaptureFile,   // the processor's result captured into the file page
    SyncFile,      // the sync command, captured into the file page
    Invalid,       // relocate, then the invalid-URL page
    RelocMessage,  // relocate, then the error page of its message
    RelocOnly,     // only the relocation (as action `number` when set)
    MimeOrReloc,   // relocate, then the raw content
    Favicon,       // the site icon, else as 98
    IconOrFavicon, // the built-in images
    SaveLocal,     // the in-browser save or the upload
    ResolveLocal,  // the in-browser resolve
    NotSupported,  // "Command <arg> currently not supported."
    Cancel,        // stop the running command
};

enum Flags : unsigned {
    kConnect = 1,      // check the server connection
    kRelocate = 2,     // the relocation first
    kConnectFirst = 4, // the connection check before the relocation
    kBody = 8,         // the page's Body writes the whole response
    kPreview = 16,     // the captured view's preview flag goes to the file page
    kLocalInteg = 32,  // refused to remote browsers under -s i
    kAlwaysReloc = 64, // the relocation runs also without the cookie
};

} // namespace

struct q9wDispatch::Row {
    Kind kind;
    Page page;
    unsigned flags;
    int number;          // the page's int argument; RelocOnly: the action
    const char *text;    // the command name, error text or fallback
    const char *help;    // the error page's help topic
    const char *cookie;  // the defaults cookie
    const char *cookie2; // the cookie tried when the first is missing
    const char *skipArg; // a query argument that keeps the result on its own page
    int codes[48];       // the codes of the row, ended by -1
};

namespace {

using Row = q9wDispatch::Row;
const int E = -1;
const unsigned C = kConnect, R = kRelocate;

const Row kTable[] = {
    {Favicon, PgMimeContent, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {0, E}},
    {SyncFile, PgCmdView, C, 0, "sync", nullptr, nullptr, nullptr, nullptr, {1, 192, E}},
    {Show, PgResolveProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {2, E}},
    {Show, PgCmdView, C, 0, "lock", nullptr, nullptr, nullptr, nullptr, {3, 27, E}},
    {Context, PgCmdView, C, 0, "revert", nullptr, nullptr, nullptr, nullptr, {4, 29, E}},
    {Show, PgCmdView, C, 0, "change", nullptr, nullptr, nullptr, nullptr, {5, 6, E}},
    {Show, PgCmdView, C, 0, "client", nullptr, nullptr, nullptr, nullptr, {7, E}},
    {Show, PgCmdView, C, 0, "user", nullptr, nullptr, nullptr, nullptr, {8, E}},
    {Show, PgCmdView, C, 0, "unlock", nullptr, nullptr, nullptr, nullptr, {9, 28, E}},
    {Show, PgDescribe, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {10, 133, 153, 154, E}},
    {Show, PgChangePendingEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {11, 12, E}},
    {Show, PgBranch, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {14, E}},
    {Show, PgClient, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {15, E}},
    {Show, PgLabel, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {16, E}},
    {Show, PgUser, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {17, E}},
    {Show, PgPrint, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {18, E}},
    {Show, PgFileBrowser, R | C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {19,  22,  64,
                                                                                  65,  66,  67,
                                                                                  68,  70,  104,
                                                                                  142, 143, 175,
                                                                                  177, 190, 193,
                                                                                  194, 203, 205,
                                                                                  207, E}},
    {IconOrFavicon, PgIcon, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {20, E}},
    {Show, PgHelp, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {21, E}},
    {Show, PgSubmit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {23, E}},
    {Context, PgCmdView, C, 0, "sync", nullptr, nullptr, nullptr, nullptr, {24, 49, 52, 53, 54, E}},
    {Context, PgCmdView, C, 0, "edit", nullptr, nullptr, nullptr, nullptr, {25, E}},
    {Context, PgCmdView, C, 0, "delete", nullptr, nullptr, nullptr, nullptr, {26, E}},
    {Context, PgCmdView, C, 0, "add", nullptr, nullptr, nullptr, nullptr, {196, E}},
    {Show,
     PgPathBrowser,
     C,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {30, 56, 57, 58, 59, 60, 62, 71, 72, 83, 208, E}},
    {Show,
     PgMenuProcessor,
     C,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {31,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  44,  45,  46,  47,
      48,  50,  51,  55,  63,  74,  79,  105, 112, 113, 114, 115, 116, 118, 122,
      123, 124, 126, 128, 129, 132, 134, 140, 155, 162, 182, 184, 209, E}},
    {Show,
     PgMenuProcessor,
     0,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {32, 61, 136, 137, 138, 145, 199, E}},
    {Show,
     PgChangesProcessor,
     C,
     0,
     nullptr,
     nullptr,
     "Q9WChgsDefs",
     nullptr,
     nullptr,
     {43, 69, E}},
    {ErrorText,
     PgErrorPage,
     kConnectFirst | R,
     0,
     "Cannot switch to workspace mode: client root is unset or null.",
     "browsemodes",
     nullptr,
     nullptr,
     nullptr,
     {73, E}},
    {Show, PgClientEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {75, 186, E}},
    {Show, PgUserEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {76, E}},
    {Show, PgLabels, C, 0, nullptr, nullptr, "Q9WFilters", nullptr, nullptr, {77, 127, E}},
    {Show, PgCmdView, C, 0, "info", nullptr, nullptr, nullptr, nullptr, {78, E}},
    {Show, PgClients, C, 0, nullptr, nullptr, "Q9WFilters", nullptr, nullptr, {80, E}},
    {Show, PgUsers, C, 0, nullptr, nullptr, "Q9WFilters", nullptr, nullptr, {81, E}},
    {Show, PgBranches, C, 0, nullptr, nullptr, "Q9WFilters", nullptr, nullptr, {82, E}},
    {Invalid,
     PgErrorPage,
     R,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {84, 102, 109, 139, 146, 152, 158, 195, 200, 211, E}},
    {CaptureFile, PgAddProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {85, E}},
    {CaptureFile,
     PgSyncProcessor,
     C | kPreview,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     "lac",
     {86, E}},
    {CaptureFile, PgEditProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {87, E}},
    {CaptureFile, PgDeleteProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {88, E}},
    {Show, PgResolveProcessor, C, 1, nullptr, nullptr, nullptr, nullptr, nullptr, {89, E}},
    {Show, PgRevertProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {90, E}},
    {Show, PgLockProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {91, E}},
    {Show, PgUnlockProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {92, E}},
    {Invalid,
     PgErrorPage,
     R | kAlwaysReloc,
     0,
     nullptr,
     nullptr,
     "Q9WChgsDefs",
     "Q9WFilters",
     nullptr,
     {93, E}},
    {RelocOnly, PgNoPage, R, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {94, E}},
    {CaptureFile,
     PgIntegProcessor,
     C | kPreview | kLocalInteg,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     "bv",
     {95, E}},
    {CaptureFile, PgFTProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {96, E}},
    {RelocMessage, PgErrorPage, R, 0, nullptr, "settings", nullptr, nullptr, nullptr, {97, 183, E}},
    {MimeOrReloc,
     PgMimeContent,
     R | C,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {98, 141, 147, 148, 149, 157, 159, 163, 197, 204, 206, 210, E}},
    {Show, PgAuth, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {99, E}},
    {NotSupported, PgErrorPage, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {100, E}},
    {Show, PgAddSelect, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {101, E}},
    {Show, PgClient, C, 1, nullptr, nullptr, nullptr, nullptr, nullptr, {103, E}},
    {Show, PgMimeContent, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {106, E}},
    {Show, PgJobs, C, 0, nullptr, nullptr, "Q9WJobsDefs", nullptr, nullptr, {107, E}},
    {Show, PgJobEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {108, E}},
    {Show, PgJobCmd, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {110, E}},
    {Show, PgJob, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {111, 135, E}},
    {Show, PgLabelEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {117, E}},
    {Show, PgCmdView, C, 0, "label", nullptr, nullptr, nullptr, nullptr, {119, E}},
    {Show, PgLabSyncProc, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {120, E}},
    {Show, PgBranchEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {121, E}},
    {Show, PgCmdView, C, 0, "branch", nullptr, nullptr, nullptr, nullptr, {125, E}},
    {Show, PgJobSpec, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {130, 131, E}},
    {Cancel,
     PgErrorPage,
     0,
     0,
     "Operation cancelled by user.",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {144, E}},
    {Invalid,
     PgErrorPage,
     R | kAlwaysReloc,
     0,
     nullptr,
     nullptr,
     "Q9WFilters",
     nullptr,
     nullptr,
     {150, 187, 188, 189, E}},
    {Show, PgAbout, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {151, E}},
    {Show, PgChangesProcessor, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {156, E}},
    {Show,
     PgMimeContent,
     R | C,
     0,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {160, 161, 201, E}},
    {Show, PgRSS, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {164, E}},
    {Show, PgRSSJobs, C | kBody, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {165, E}},
    {Show, PgRSSJobview, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {166, E}},
    {Show, PgRSSUser, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {167, E}},
    {Show, PgLogoutStart, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {168, E}},
    {Show, PgLogout, C, 1, nullptr, nullptr, nullptr, nullptr, nullptr, {169, E}},
    {Show, PgThumbnail, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {170, 171, E}},
    {Show, PgWorkspaceFile, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {172, 173, E}},
    {Show, PgChangeEdit, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {174, E}},
    {SaveLocal,
     PgEditLocal,
     0,
     0,
     "Unable to save the file: ",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {176, E}},
    {SaveLocal,
     PgUploadLocal,
     0,
     0,
     "Unable to upload the file: ",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {178, E}},
    {ResolveLocal, PgResolveIA, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {179, E}},
    {RelocOnly, PgNoPage, R, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {180, E}},
    {Show, PgDescribeDefault, C, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {181, E}},
    {RelocMessage,
     PgErrorPage,
     R,
     0,
     kInvalidUrl,
     "diff",
     nullptr,
     nullptr,
     nullptr,
     {185, 191, E}},
    {ErrorText,
     PgErrorPage,
     R,
     0,
     "Unable to process request",
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {198, E}},
    {Show, PgAuth, kConnectFirst | R, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {202, E}},
};

const Row &RowFor(int code)
{
    for (const Row &row : kTable)
        for (const int *c = row.codes; *c != E; ++c)
            if (*c == code)
                return row;
    return RowFor(98);
}

// The text of the save failure pages after the failure.
const char kSaveAdvice[] = "<p>Use your browser's Back button to return to your edited file;"
                           "<br>select the entire file, copy the entire file to the clipboard,"
                           "<br>choose Edit Workspace File in Q9Web again,"
                           "<br>when the new form page appears, select the entire file,"
                           "<br>and paste from the clipboard. Then you can continue working "
                           "once the"
                           "<br>problem above is resolved.";

// Shows a save or upload view; 1 with its failure text.
template <class V> int DisplayAndTakeFailure(q9wRequest *request, StrBuf &failure)
{
    V view(request);
    view.Display();
    const char *text = view.FailureText();
    if (text)
        failure.Set(text);
    return text != nullptr;
}

} // namespace

q9wDispatch::q9wDispatch(q9wThread &t) : thread(t), request(t.request) {}

int q9wDispatch::RowCode(int action)
{
    if (action == 13)
        return 74;
    if (action < 0 || action >= kRows)
        return 98;
    return action;
}

int q9wDispatch::RowsNaming(int code)
{
    int n = 0;
    for (const Row &row : kTable)
        for (const int *c = row.codes; *c != E; ++c)
            n += *c == code;
    return n;
}

q9wDispatch::Route q9wDispatch::RouteOf(int action)
{
    const Row &row = RowFor(RowCode(action));
    Route route;
    route.pageClass = row.kind == RelocOnly ? nullptr : PageOf(row.page).name;
    route.connects = (row.flags & (kConnect | kConnectFirst)) != 0;
    route.relocates = (row.flags & kRelocate) != 0;
    if (row.kind == Favicon)
        route = RouteOf(98);
    return route;
}

void q9wDispatch::Run(int action) { RunRow(RowFor(RowCode(action)), RowCode(action)); }

int q9wDispatch::Connect() { return thread.CheckConnection(); }

void q9wDispatch::ShowError(const char *text, const char *help, int bare, int html)
{
    StrBuf message(text);
    q9wErrorView(request, &message, bare, help, nullptr,
                 html ? q9wErrorView::MessageHtml : q9wErrorView::MessageText)
        .Display();
}

int q9wDispatch::Prepare(const Row &row, int action, q9wRelocate *&relocation)
{
    if ((row.flags & kConnectFirst) && !Connect())
        return 0;
    if (row.cookie) {
        // A saved text that is not well formed counts as missing.
        int found = request->action != 20 &&
                    (q9wRelocate::LoadSavedText(request, row.cookie) ||
                     (row.cookie2 && q9wRelocate::LoadSavedText(request, row.cookie2)));
        relocation = new q9wRelocate(request, action);
        if ((found || (row.flags & kAlwaysReloc)) && relocation->Check())
            return 0;
    } else if (row.flags & kRelocate) {
        relocation =
            new q9wRelocate(request, row.number && row.kind == RelocOnly ? row.number : action);
        if (relocation->Check())
            return 0;
    }
    if ((row.flags & kConnect) && !Connect())
        return 0;
    return 1;
}

void q9wDispatch::ShowPage(int page, const Row &row, int action)
{
    ViewPtr view = Make(request, page, action, row.number, row.text);
    if (row.flags & kBody)
        view->Body();
    else
        view->Display();
}

void q9wDispatch::RunRow(const Row &row, int action)
{
    switch (row.kind) {
    case Favicon:
        if (request->url == "/favicon.ico")
            ShowPage(PgMimeContent, row, action);
        else
            RunRow(RowFor(98), action);
        return;
    case IconOrFavicon:
        // When the connection check fails its page is the one answer.
        // A browser that has not logged in gets the built-in icon without
        // the server being asked.
        if (request->url == "/favicon.ico") {
            if ((!request->noAuth && !request->browserSecret) || Connect())
                ShowPage(PgMimeContent, row, action);
        } else {
            ShowPage(PgIcon, row, action);
        }
        return;
    case NotSupported: {
        StrBuf text("Command ");
        if (StrPtr *arg = request->query.GetVar("arg"))
            text << *arg;
        text << " currently not supported.";
        ShowError(text.Text());
        return;
    }
    case Cancel:
        globalCancel = 1;
        ShowError(row.text);
        return;
    case Context:
        ContextCommand(row, action);
        return;
    case CaptureFile:
        Capture(row, action);
        return;
    case SyncFile:
        Sync(row, action);
        return;
    case SaveLocal:
        LocalSave(row, action);
        return;
    case ResolveLocal:
        ResolveInBrowser(action);
        return;
    default:
        break;
    }

    q9wRelocate *relocation = nullptr;
    std::unique_ptr<q9wRelocate> owned;
    int go = Prepare(row, action, relocation);
    owned.reset(relocation);
    if (!go)
        return;
    switch (row.kind) {
    case Show:
        ShowPage(row.page, row, action);
        return;
    case ErrorText:
        ShowError(row.text, row.help);
        return;
    case Invalid:
        InvalidUrl(relocation);
        return;
    case RelocMessage:
        if (relocation->message.Length())
            ShowError(relocation->message.Text(), row.help);
        else if (row.text)
            ShowError(row.text, row.help);
        return;
    case RelocOnly:
        // Every request gets an answer: a relocation with no target has
        // none of its own.
        InvalidUrl(relocation);
        return;
    case MimeOrReloc:
        if (action == 163 && relocation->failed)
            ShowError(relocation->message.Text(), nullptr, 1);
        else if (Connect())
            ShowPage(PgMimeContent, row, action);
        return;
    default:
        return;
    }
}

void q9wDispatch::InvalidUrl(const q9wRelocate *relocation)
{
    q9wStrBuf text;
    text << kInvalidUrl;
    if (relocation->failed) {
        text << "<br>";
        text.HtmlEscape(relocation->message, request->unicode, 0);
    }
    if (relocation->closeWindow || relocation->reloadOpener) {
        text << "\n<script language='JavaScript' type='text/javascript'>\n<!--\n";
        if (relocation->reloadOpener) {
            text << "opener.location = '";
            text.JsString(relocation->target);
            text << "';\n";
        }
        text << "\tself.close();\n// -->\n</script>\n";
    }
    ShowError(text.Text(), "roadmap", 0, 1);
}

void q9wDispatch::ContextCommand(const Row &row, int action)
{
    if (!Connect())
        return;
    if (request->ContextAction() == 22) {
        Make(request, PgCmdProcessor, action)->Display();
        Make(request, PgFileBrowser, action)->Display();
        return;
    }
    // The menu's one-file commands (remove from the workspace, lock,
    // unlock, revert if unchanged) from a folder's file row run as they
    // do on the file page.
    if (!q9wCmdProcessorView::CommandOf(action)) {
        Make(request, PgMenuProcessor, action)->Display();
        return;
    }
    if (action == 4 && !request->query.GetVar("fl"))
        request->query.SetVar("fl", "-a");
    ShowPage(PgCmdView, row, action);
}

void q9wDispatch::Capture(const Row &row, int action)
{
    if ((row.flags & kLocalInteg) && (request->secFlags & kIntegrationsLocalOnly) &&
        !request->IsLocal()) {
        ShowError("Integrations currently are not allowed.");
        return;
    }
    if (!Connect())
        return;
    ViewPtr processor = Make(request, row.page, action);
    if (request->ContextAction() != 22 || (row.skipArg && request->query.GetVar(row.skipArg))) {
        processor->Display();
        return;
    }
    request->capture = 1;
    processor->Body();
    request->capture = 0;
    ViewPtr file = Make(request, PgFileBrowser, action);
    if (row.flags & kPreview)
        file->preview = processor->preview;
    file->Display();
}

void q9wDispatch::Sync(const Row &row, int action)
{
    if (action == 192) {
        StrPtr *rev = request->query.GetVar("rev1");
        if (!rev) {
            ShowError(kInvalidUrl, "roadmap");
            return;
        }
        request->path << "#" << *rev;
    }
    if (!Connect())
        return;
    ViewPtr command = Make(request, PgCmdView, action, 0, row.text);
    if (request->ContextAction() != 22) {
        command->Display();
        return;
    }
    request->capture = 1;
    command->Body();
    request->capture = 0;
    if (action == 192) {
        const char *hash = strrchr(request->path.Text(), '#');
        if (hash)
            request->path.TruncateTo((int)(hash - request->path.Text()));
    }
    Make(request, PgFileBrowser, action)->Display();
}

// The save (176) and the upload (178): the view does the work; its
// failure text goes on an error page, else the file page follows.
void q9wDispatch::LocalSave(const Row &row, int action)
{
    StrBuf failure;
    int failed = 0;
    if (!request->viewerMode && request->noAuth) {
        failure.Set("-a flag incompatible.");
        failed = 1;
    } else if (!Connect()) {
        return;
    } else if (row.page == PgEditLocal) {
        failed = DisplayAndTakeFailure<q9wEditLocalProcessorView>(request, failure);
    } else {
        failed = DisplayAndTakeFailure<q9wUploadLocalProcessorView>(request, failure);
    }
    if (failed) {
        q9wStrBuf text;
        text << row.text;
        text.HtmlEscape(failure, request->unicode, 0);
        if (row.page == PgEditLocal)
            text << kSaveAdvice;
        ShowError(text.Text(), nullptr, 0, 1);
        return;
    }
    if (Connect())
        Make(request, PgFileBrowser, action)->Display();
}

void q9wDispatch::ResolveInBrowser(int action)
{
    if (!Connect())
        return;
    q9wResolveIAProcessorView view(request);
    StrBuf why;
    int failed = 0;
    if (!request->viewerMode && request->noAuth) {
        why.Set("-a flag incompatible.");
        failed = 1;
    } else {
        view.Display();
        if (const char *f = view.FailureHtml()) {
            why.Set(f);
            failed = 1;
        }
    }
    if (!failed) {
        std::unique_ptr<q9wFileBrowserView> file(new q9wFileBrowserView(request, action));
        file->mergeStatus = view.ResultCode();
        file->Display();
        return;
    }
    q9wStrBuf path, text;
    path.HtmlEscape(request->path, request->unicode, 0);
    text << "<span class=\"title\">Resolve Status:</span><br>"
         << "<img src=\"/grayPixelIcon?ac=20\" height=\"1\" width=\"100%\" border=\"0\" alt=\"\" "
            "title=\"\"><br>"
         << "<font color=\"#000000\"><b>&nbsp;" << path << "</b><p>"
         << "<b>Command:</b><br><ul>Resolve " << path
         << "</ul><p><b>Result:</b></font><br><ul><font color=\"#FF0000\">"
         << "Unable to resolve the file: " << why << "</font></ul>";
    ShowError(text.Text(), nullptr, 0, 1);
}

void q9wDispatch::InstallPageParts()
{
    q9wFrameParts parts;
    parts.infoBar = [](q9wView *view, q9wRequest *request) {
        q9wInfoPane(view, request).StatRecord(nullptr);
    };
    parts.menuBar = [](q9wView *view, q9wRequest *request, const char *helpTopic) {
        q9wMenuPane(view, request, helpTopic).StatRecord(nullptr);
    };
    parts.goBar = [](q9wView *view, q9wRequest *request) { q9wGoPane(view, request).ShowBar(); };
    parts.commandBar = [](q9wView *view, q9wRequest *request) {
        q9wQ9CmdPane(view, request).ShowBar();
    };
    parts.updatePane = [](q9wView *view, q9wRequest *request, const StrPtr &path) {
        q9wUpdatePane(view, request, path).Write();
    };
    parts.submittedChangeMenu = [](q9wRequest *request) {
        WriteSubmittedChangeMenu(request, nullptr);
    };
    parts.fileMenu = [](q9wHtml &h, int showMask) { q9wBuiltInMenus(h).FileMenu(showMask); };
    q9wView::InstallFrameParts(parts);
    q9wOrigin::InstallRefusalPage(&q9wErrorView::Forbidden);
}
