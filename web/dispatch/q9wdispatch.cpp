/*
 * Turns an action code into the answer of one request. The code is normalised, its row in the
 * action table gives a route, and the route's kind picks either a handler of its own or the common
 * path: Prepare makes the connection and the relocation, then a page or an error text is shown.
 * Page ids lead to view classes through one table of makers. A failed connection check or a
 * relocation that takes over ends the run early, with no page from the route. The steps share the
 * request, and some change its path or query before the view is made, so their order matters.
 */
#include "web/dispatch/q9wdispatch.h"

#include <iterator>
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
#include "web/dispatch/q9waccess.h"
#include "web/dispatch/q9wrelocate.h"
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
#include "web/server/actioncodes.h"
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

using ActionTable::kInvalidUrl;
using Kind = RouteKind;

// The constructor arguments after the request.
struct PageArgs {
    // The action reaches the view as the caller gave it, while number and text come from the route
    // or stay 0 and null. The text is a borrowed pointer, so it must outlive the maker's call.
    int action;
    int number;
    const char *text;
};

using ViewPtr = std::unique_ptr<q9wView>;
using Maker = ViewPtr (*)(q9wRequest *, const PageArgs &);

// The four templates give every view constructor the same signature, so a plain function pointer
// in kPages can stand for it. This one drops the arguments, for views that read all they need from
// the request.
template <class V> ViewPtr ByRequest(q9wRequest *r, const PageArgs &) { return ViewPtr(new V(r)); }
template <class V> ViewPtr ByAction(q9wRequest *r, const PageArgs &a)
{
    return ViewPtr(new V(r, a.action));
}
// The number is the route's when the page comes through ShowPage, and 0 when a handler calls Make
// without one.
template <class V> ViewPtr ByNumber(q9wRequest *r, const PageArgs &a)
{
    return ViewPtr(new V(r, a.number));
}
// The text may be null, as it is for a caller of Make that gives none.
template <class V> ViewPtr ByText(q9wRequest *r, const PageArgs &a)
{
    return ViewPtr(new V(r, a.text));
}
// The menu view's page for the client choice, the settings, the column
// chooser and the folder comparison is a view of its own.
ViewPtr MenuOrClientChoice(q9wRequest *r, const PageArgs &a)
{
    // One page id stands for five classes here, so the action decides and not the page.
    // PageClassName and RouteOf still report the one name in the table for all of them.
    switch (a.action) {
    case Ac::ChooseClient:
        return ViewPtr(new q9wClientChoiceView(r));
    case Ac::Settings:
        return ViewPtr(new q9wSettingsView(r));
    case Ac::HideListviewColumns:
        return ViewPtr(new q9wColumnChooserView(r));
    case Ac::DiffTwoFoldersPage:
        return ViewPtr(new q9wDiff2DirsView(r));
    default:
        return ByAction<q9wMenuProcessorView>(r, a);
    }
}

// The class of each page id, in the order of PageId: a new page class
// adds its line here. The routes of a null constructor build their
// classes themselves.
struct PageClass {
    // Repeats the row's own index, so that PagesInOrder can compare the two at compile time.
    PageId page;
    const char *name;
    // Null for the ids whose views are built elsewhere. Make calls it without a test, so such an
    // id must not get there.
    Maker make;
};

using Pg = PageId;
// Indexed directly by the page id, so a row's position counts as much as its content. It is
// constexpr so that a wrong order stops the build and not a request.
constexpr PageClass kPages[] = {
    {Pg::None, nullptr, nullptr},
    {Pg::PathBrowser, "q9wPathBrowserView", ByAction<q9wPathBrowserView>},
    {Pg::FileBrowser, "q9wFileBrowserView", ByAction<q9wFileBrowserView>},
    {Pg::MimeContent, "q9wMimeContentView", ByRequest<q9wMimeContentView>},
    {Pg::Print, "q9wPrintView", ByRequest<q9wPrintView>},
    {Pg::Thumbnail, "q9wThumbnailView", ByRequest<q9wThumbnailView>},
    {Pg::WorkspaceFile, "q9wWorkspaceFileView", ByRequest<q9wWorkspaceFileView>},
    {Pg::AddProcessor, "q9wAddProcessorView", ByRequest<q9wAddProcessorView>},
    {Pg::FTProcessor, "q9wFTProcessorView", ByRequest<q9wFTProcessorView>},
    {Pg::EditProcessor, "q9wEditProcessorView", ByRequest<q9wEditProcessorView>},
    {Pg::DeleteProcessor, "q9wDeleteProcessorView", ByRequest<q9wDeleteProcessorView>},
    {Pg::SyncProcessor, "q9wSyncProcessorView", ByRequest<q9wSyncProcessorView>},
    {Pg::IntegProcessor, "q9wIntegProcessorView", ByRequest<q9wIntegProcessorView>},
    {Pg::CmdView, "q9wCmdView", ByText<q9wCmdView>},
    {Pg::CmdProcessor, "q9wCmdProcessorView", ByAction<q9wCmdProcessorView>},
    {Pg::LabSyncProc, "q9wLabSyncProcView", ByRequest<q9wLabSyncProcView>},
    {Pg::JobCmd, "q9wJobCmdView", ByRequest<q9wJobCmdView>},
    {Pg::LockProcessor, "q9wLockProcessorView", ByRequest<q9wLockProcessorView>},
    {Pg::UnlockProcessor, "q9wUnlockProcessorView", ByRequest<q9wUnlockProcessorView>},
    {Pg::RevertProcessor, "q9wRevertProcessorView", ByRequest<q9wRevertProcessorView>},
    {Pg::AddSelect, "q9wAddSelectView", ByRequest<q9wAddSelectView>},
    {Pg::Submit, "q9wSubmitView", ByRequest<q9wSubmitView>},
    {Pg::MenuProcessor, "q9wMenuProcessorView", MenuOrClientChoice},
    {Pg::ResolveProcessor, "q9wResolveProcessorView", ByNumber<q9wResolveProcessorView>},
    {Pg::ChangePendingEdit, "q9wChangePendingEditView", ByRequest<q9wChangePendingEditView>},
    {Pg::ChangesProcessor, "q9wChangesProcessorView", ByRequest<q9wChangesProcessorView>},
    {Pg::Describe, "q9wDescribeView", ByRequest<q9wDescribeView>},
    {Pg::DescribeDefault, "q9wDescribeDefaultView", ByRequest<q9wDescribeDefaultView>},
    {Pg::ChangeEdit, "q9wChangeEditView", ByRequest<q9wChangeEditView>},
    {Pg::Branch, "q9wBranchView", ByRequest<q9wBranchView>},
    {Pg::Branches, "q9wBranchesView", ByRequest<q9wBranchesView>},
    {Pg::BranchEdit, "q9wBranchEditView", ByRequest<q9wBranchEditView>},
    {Pg::Label, "q9wLabelView", ByRequest<q9wLabelView>},
    {Pg::Labels, "q9wLabelsView", ByRequest<q9wLabelsView>},
    {Pg::LabelEdit, "q9wLabelEditView", ByRequest<q9wLabelEditView>},
    {Pg::User, "q9wUserView", ByRequest<q9wUserView>},
    {Pg::Users, "q9wUsersView", ByRequest<q9wUsersView>},
    {Pg::UserEdit, "q9wUserEditView", ByRequest<q9wUserEditView>},
    {Pg::ClientEdit, "q9wClientEditView", ByRequest<q9wClientEditView>},
    {Pg::Clients, "q9wClientsView", ByRequest<q9wClientsView>},
    {Pg::Client, "q9wClientView", ByNumber<q9wClientView>},
    {Pg::Job, "q9wJobView", ByRequest<q9wJobView>},
    {Pg::Jobs, "q9wJobsView", ByRequest<q9wJobsView>},
    {Pg::JobEdit, "q9wJobEditView", ByRequest<q9wJobEditView>},
    {Pg::JobSpec, "q9wJobSpecView", ByRequest<q9wJobSpecView>},
    {Pg::RSS, "q9wRSSView", ByRequest<q9wRSSView>},
    {Pg::RSSJobs, "q9wRSSJobsView", ByRequest<q9wRSSJobsView>},
    {Pg::RSSJobview, "q9wRSSJobviewView", ByRequest<q9wRSSJobviewView>},
    {Pg::RSSUser, "q9wRSSUserView", ByRequest<q9wRSSUserView>},
    {Pg::Auth, "q9wAuthView", ByRequest<q9wAuthView>},
    {Pg::LogoutStart, "q9wLogoutStartView", ByRequest<q9wLogoutStartView>},
    {Pg::Logout, "q9wLogoutView", ByNumber<q9wLogoutView>},
    {Pg::Help, "q9wHelpView", ByRequest<q9wHelpView>},
    {Pg::About, "q9wAboutView", ByRequest<q9wAboutView>},
    {Pg::Icon, "q9wIconView", ByRequest<q9wIconView>},
    {Pg::Error, "q9wErrorView", nullptr},
    {Pg::EditLocal, "q9wEditLocalProcessorView", nullptr},
    {Pg::UploadLocal, "q9wUploadLocalProcessorView", nullptr},
    {Pg::ResolveIA, "q9wResolveIAProcessorView", nullptr},
};
// Guards the direct indexing in PageOf: with a row too few, the last id would read past the end of
// the table.
static_assert(std::size(kPages) == (size_t)PageId::Count, "one class for every page id");

// The size check alone would pass with two rows exchanged. If Label and Labels changed places, the
// count would still fit, but the row at Label's index would hold Labels, and this returns false
// there.
constexpr bool PagesInOrder()
{
    for (size_t i = 0; i < std::size(kPages); ++i)
        if ((size_t)kPages[i].page != i)
            return false;
    return true;
}
static_assert(PagesInOrder(), "the class of every page id stands at its id");

// Does no range check. Functions that take an id from a caller outside, such as PageClassName and
// HasConstructor, compare it with the table size first.
const PageClass &PageOf(PageId page) { return kPages[(size_t)page]; }

// The page must have a constructor in kPages. The caller owns the view and still has to call
// Display or Body on it; making it is only the first half.
ViewPtr Make(q9wRequest *r, PageId page, int action, int number = 0, const char *text = nullptr)
{
    return PageOf(page).make(r, PageArgs{action, number, text});
}

const ActionRoute &RouteFor(int code) { return ActionRowOf(code).route; }

// Shows a save or upload view; 1 with its failure text.
template <class V> int DisplayAndTakeFailure(q9wRequest *request, StrBuf &failure)
{
    // The view lives only in this function, so its failure text is copied into the caller's buffer
    // before the view goes away.
    V view(request);
    view.Display();
    const char *text = view.FailureText();
    if (text)
        failure.Set(text);
    // A null pointer means success. A text that is empty but not null still counts as a failure.
    return text != nullptr;
}

} // namespace

// The request is taken from the access object, so the access steps and the pages work on the same
// one.
q9wDispatch::q9wDispatch(q9wAccess &a) : access(a), request(a.request) {}

// Describes what Run would do for an action without running it. A favicon route is answered as the
// head revision's, which is the route it takes for any other URL.
q9wDispatch::Route q9wDispatch::RouteOf(int action)
{
    const ActionRoute &route = RouteFor(NormalAction(action));
    if (route.kind == Kind::Favicon)
        return RouteOf(Ac::OpenHeadRevisionInBrowser);
    Route answer;
    answer.pageClass = route.kind == Kind::RelocOnly ? nullptr : PageOf(route.page).name;
    // Either flag counts, as they differ only in whether the connection comes before or after the
    // relocation. Only the flags are read: a handler that connects by itself, such as Sync, shows
    // here only if its row carries one of them.
    answer.connects = (route.flags & (ActionRoute::Connect | ActionRoute::ConnectFirst)) != 0;
    answer.relocates = (route.flags & ActionRoute::Relocate) != 0;
    return answer;
}

// Null for an id outside the table and also for PageId::None, whose row has no name. The cast
// turns a negative id into a huge number, so the one comparison covers both ends.
const char *q9wDispatch::PageClassName(PageId page)
{
    return (size_t)page < std::size(kPages) ? PageOf(page).name : nullptr;
}

int q9wDispatch::HasConstructor(PageId page)
{
    return (size_t)page < std::size(kPages) && PageOf(page).make != nullptr;
}

// The handlers compare the action with single Ac codes, so they are given the normalised code and
// not the one that came in.
void q9wDispatch::Run(int action)
{
    int code = NormalAction(action);
    RunRoute(RouteFor(code), code);
}

// On 0 the error page is already written, so each caller returns at once and writes nothing more.
int q9wDispatch::Connect() { return access.CheckConnection(); }

// With html set the message is taken as markup, so the caller must have escaped whatever came from
// the request, as InvalidUrl does. The view is a temporary that ends with the statement, so the
// local message outlives it.
void q9wDispatch::ShowError(const char *text, const char *help, int bare, int html)
{
    StrBuf message(text);
    q9wErrorView(request, &message, bare, help, nullptr,
                 html ? q9wErrorView::MessageHtml : q9wErrorView::MessageText)
        .Display();
}

// Returns 0 when the request is already answered and the route's page must not follow. The
// relocation is handed out even then, and the caller owns it. It stays null when the route has
// neither a cookie nor the Relocate flag, so kinds that use it afterwards need one of the two in
// their row.
int q9wDispatch::Prepare(const ActionRoute &route, int action, q9wRelocate *&relocation)
{
    // ConnectFirst puts the connection check ahead of the relocation. Plain Connect is tested at
    // the end, so a request that is relocated away returns before that check.
    if ((route.flags & ActionRoute::ConnectFirst) && !Connect())
        return 0;
    // The second cookie is tried only when the first gives no usable text. For the icon action
    // neither is loaded, so found stays 0.
    if (route.cookie) {
        // A saved text that is not well formed counts as missing.
        int found = request->action != Ac::Icon &&
                    (q9wRelocate::LoadSavedText(request, route.cookie) ||
                     (route.cookie2 && q9wRelocate::LoadSavedText(request, route.cookie2)));
        // Made even when Check will not be called, because RunRoute may read its message and flags
        // later.
        relocation = new q9wRelocate(request, action);
        // Without a saved text the check is skipped and the route goes on to its page, unless
        // AlwaysReloc asks for the relocation anyway.
        if ((found || (route.flags & ActionRoute::AlwaysReloc)) && relocation->Check())
            return 0;
    } else if (route.flags & ActionRoute::Relocate) {
        // Only a RelocOnly route uses its number as the action to relocate with, and only when it
        // is not 0. For other kinds the number is an argument of the page, so the request's own
        // action is used.
        relocation =
            new q9wRelocate(request, route.number && route.kind == Kind::RelocOnly ? route.number : action);
        if (relocation->Check())
            return 0;
    }
    if ((route.flags & ActionRoute::Connect) && !Connect())
        return 0;
    return 1;
}

void q9wDispatch::ShowPage(PageId page, const ActionRoute &route, int action)
{
    // The view is made with the action passed in, which can differ from the route's own: a favicon
    // request for another URL shows the head revision's page under its original action.
    ViewPtr view = Make(request, page, action, route.number, route.text);
    if (route.flags & ActionRoute::Body)
        view->Body();
    else
        view->Display();
}

// Works in two stages. The kinds in the first switch skip Prepare and do any connecting in their
// own branch or handler; the rest run Prepare first and are told apart in the second switch. A new
// kind that needs the relocation belongs in the second.
void q9wDispatch::RunRoute(const ActionRoute &route, int action)
{
    switch (route.kind) {
    case Kind::Favicon:
        if (request->url == "/favicon.ico")
            ShowPage(Pg::MimeContent, route, action);
        else
            RunRoute(RouteFor(Ac::OpenHeadRevisionInBrowser), action);
        return;
    case Kind::IconOrFavicon:
        // When the connection check fails its page is the one answer.
        // A browser that has not logged in gets the built-in icon without
        // the server being asked.
        if (request->url == "/favicon.ico") {
            // The connection is checked when noAuth is set or the browser sent a secret. With
            // neither, the left side is true and Connect is not called at all.
            if ((!request->noAuth && !request->browserSecret) || Connect())
                ShowPage(Pg::MimeContent, route, action);
        } else {
            // The icon page needs no connection check, whatever the login state.
            ShowPage(Pg::Icon, route, action);
        }
        return;
    case Kind::NotSupported: {
        StrBuf text("Command ");
        if (StrPtr *arg = request->query.GetVar("arg"))
            text << *arg;
        text << " currently not supported.";
        ShowError(text.Text());
        return;
    }
    case Kind::Cancel:
        request->keepAlive.Cancel();
        ShowError(route.text);
        return;
    case Kind::Context:
        ContextCommand(route, action);
        return;
    case Kind::CaptureFile:
        Capture(route, action);
        return;
    case Kind::SyncFile:
        Sync(route, action);
        return;
    case Kind::SaveLocal:
        LocalSave(route, action);
        return;
    case Kind::ResolveLocal:
        ResolveInBrowser(action);
        return;
    default:
        break;
    }

    q9wRelocate *relocation = nullptr;
    std::unique_ptr<q9wRelocate> owned;
    int go = Prepare(route, action, relocation);
    // Takes ownership before the result is tested, so the relocation is freed on the early return
    // too.
    owned.reset(relocation);
    if (!go)
        return;
    switch (route.kind) {
    case Kind::Show:
        ShowPage(route.page, route, action);
        return;
    case Kind::ErrorText:
        ShowError(route.text, route.help);
        return;
    case Kind::Invalid:
        InvalidUrl(relocation);
        return;
    // The relocation's own message goes first, as it tells of this request; the route's fixed text
    // is the fallback.
    case Kind::RelocMessage:
        if (relocation->message.Length())
            ShowError(relocation->message.Text(), route.help);
        else if (route.text)
            ShowError(route.text, route.help);
        return;
    case Kind::RelocOnly:
        // Every request gets an answer: a relocation with no target has
        // none of its own.
        InvalidUrl(relocation);
        return;
    // Only a command bar post stops at a failed relocation, with its message on a bare page. For
    // any other action the failure flag is not looked at, and the content page follows once the
    // connection stands.
    case Kind::MimeOrReloc:
        if (action == Ac::CommandBarPost && relocation->failed)
            ShowError(relocation->message.Text(), nullptr, 1);
        else if (Connect())
            ShowPage(Pg::MimeContent, route, action);
        return;
    default:
        return;
    }
}

void q9wDispatch::InvalidUrl(const q9wRelocate *relocation)
{
    // The text is built as markup, with a line break and perhaps a script, and so is shown with
    // html set. The relocation must not be null.
    q9wStrBuf text;
    text << kInvalidUrl;
    // The message is plain text going into markup, so it is escaped here; ShowError will not do it
    // for an html message.
    if (relocation->failed) {
        text << "<br>";
        text.HtmlEscape(relocation->message, request->unicode, 0);
    }
    // Either flag closes the window, but only reloadOpener touches the opener. With closeWindow
    // alone the script holds just the close call.
    if (relocation->closeWindow || relocation->reloadOpener) {
        text << "\n<script language='JavaScript' type='text/javascript'>\n<!--\n";
        // The opener is sent to its target before the window closes itself. The target stands
        // inside a quoted script string, so it is written through JsString and not as it is.
        if (relocation->reloadOpener) {
            text << "opener.location = '";
            text.JsString(relocation->target);
            text << "';\n";
        }
        text << "\tself.close();\n// -->\n</script>\n";
    }
    ShowError(text.Text(), "roadmap", 0, 1);
}

void q9wDispatch::ContextCommand(const ActionRoute &route, int action)
{
    if (!Connect())
        return;
    // From the file history two pages are written into one answer: the command's output, then the
    // file page. The file browser is made and displayed only after the command's view is done.
    if (request->ContextAction() == Ac::RevisionHistory) {
        Make(request, Pg::CmdProcessor, action)->Display();
        Make(request, Pg::FileBrowser, action)->Display();
        return;
    }
    // The menu's one-file commands (remove from the workspace, lock,
    // unlock, revert if unchanged) from a folder's file row run as they
    // do on the file page.
    if (!q9wCmdProcessorView::CommandOf(action)) {
        // An action without a one-file command goes to the menu page, where MenuOrClientChoice
        // picks the class by the action.
        Make(request, Pg::MenuProcessor, action)->Display();
        return;
    }
    // Only a missing fl is filled in; one that came with the request is kept. It is set before the
    // view is made, so that the view finds it in the query.
    if (action == Ac::RevertUnchangedFiles && !request->query.GetVar("fl"))
        request->query.SetVar("fl", "-a");
    ShowPage(Pg::CmdView, route, action);
}

void q9wDispatch::Capture(const ActionRoute &route, int action)
{
    // Refuses only when all three hold: the route is marked LocalInteg, NoInteg is on and the
    // browser is not local. A local browser passes even with NoInteg on. This stands before
    // Connect, so a refused request does not reach the server.
    if ((route.flags & ActionRoute::LocalInteg) && request->SecurityOn(Sec::NoInteg) &&
        !request->IsLocal()) {
        ShowError("Integrations currently are not allowed.");
        return;
    }
    if (!Connect())
        return;
    ViewPtr processor = Make(request, route.page, action);
    // The result gets a page of its own outside the file history, or when the request carries the
    // route's skipArg. A route without a skipArg is decided by the context alone.
    if (request->ContextAction() != Ac::RevisionHistory || (route.skipArg && request->query.GetVar(route.skipArg))) {
        processor->Display();
        return;
    }
    // The processor is only lent to the file browser; it stays owned here until the call returns.
    q9wFileBrowserView::ShowAfterCommand(request, *processor, action,
                                         (route.flags & ActionRoute::Preview) != 0, 0);
}

void q9wDispatch::Sync(const ActionRoute &route, int action)
{
    // The revision becomes part of the path: "dir/a.c" with rev1 "5" turns into "dir/a.c#5". This
    // has to happen before the command view is made from the request. Without rev1 the request is
    // refused before any connection.
    if (action == Ac::SyncToRevision) {
        StrPtr *rev = request->query.GetVar("rev1");
        if (!rev) {
            ShowError(kInvalidUrl, "roadmap");
            return;
        }
        request->path << "#" << *rev;
    }
    if (!Connect())
        return;
    ViewPtr command = Make(request, Pg::CmdView, action, 0, route.text);
    if (request->ContextAction() != Ac::RevisionHistory) {
        command->Display();
        return;
    }
    // The last argument is true exactly when a revision was added to the request's path above,
    // since the path keeps it for the rest of the request.
    q9wFileBrowserView::ShowAfterCommand(request, *command, action, 0,
                                         action == Ac::SyncToRevision);
}

// The save and the upload: the view does the work; its
// failure text goes on an error page, else the file page follows.
void q9wDispatch::LocalSave(const ActionRoute &route, int action)
{
    // Every page other than EditLocal is handled as an upload, so a new page id on this route
    // would need a branch of its own.
    int edited = route.page == Pg::EditLocal;
    StrBuf failure;
    int failed = 0;
    // The refusal is asked for before connecting, and its text takes the same way out as a failure
    // of the view. A failed connection returns directly instead, as its page is already written.
    if (const char *refusal = q9wLocalSaveView::Refusal(*request)) {
        failure.Set(refusal);
        failed = 1;
    } else if (!Connect()) {
        return;
    } else if (edited) {
        failed = DisplayAndTakeFailure<q9wEditLocalProcessorView>(request, failure);
    } else {
        failed = DisplayAndTakeFailure<q9wUploadLocalProcessorView>(request, failure);
    }
    if (failed) {
        q9wLocalSaveView::ShowFailure(request, route.text, failure, edited);
        return;
    }
    // Checks the connection again after the save and before the file page; if that fails, its
    // error page is the answer.
    if (Connect())
        Make(request, Pg::FileBrowser, action)->Display();
}

// Follows the pattern of LocalSave in another order: the connection comes first, then the refusal,
// and the view is made before either outcome is known.
void q9wDispatch::ResolveInBrowser(int action)
{
    if (!Connect())
        return;
    // Lives to the end of the function because its result code is read after Display, for the file
    // page.
    q9wResolveIAProcessorView view(request);
    StrBuf why;
    int failed = 0;
    if (const char *refusal = q9wLocalSaveView::Refusal(*request)) {
        why.Set(refusal);
        failed = 1;
    } else {
        view.Display();
        if (const char *f = view.FailureHtml()) {
            why.Set(f);
            failed = 1;
        }
    }
    if (!failed) {
        // Built directly and not through Make, because mergeStatus has to be set on the concrete
        // class between construction and Display.
        std::unique_ptr<q9wFileBrowserView> file(new q9wFileBrowserView(request, action));
        file->mergeStatus = view.ResultCode();
        file->Display();
        return;
    }
    q9wResolveIAProcessorView::ShowFailure(request, why);
}

// Hands the view layer the functions that draw the frame around a page, so that the layer need not
// know the pane classes. The lambdas capture nothing: view and request come with each call, and
// the pane lives only for that call.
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
    // The origin check gets its refusal page in the same way, as a function it can call without
    // knowing the error view.
    q9wOrigin::InstallRefusalPage(&q9wErrorView::Forbidden);
}
