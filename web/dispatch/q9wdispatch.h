// q9wDispatch: the route of every action code to exactly one page.
//
// The routes are the route records of the action table (actioncodes.h),
// one per code of the table; a request is answered by the row of its
// NormalAction. A route says whether the version-control server must be
// reachable first (the connection check writes its own page when it is
// not), whether the form-post relocation gets the first word (when it
// answers the browser, nothing else runs), which page class is built
// with which arguments, and whether a processor's result is captured into
// the file page of the state's current file. The dispatch holds the one
// map from a page id to its class's constructor. Every object of a route
// lives until the route ends.
//
//     q9wDispatch::InstallPageParts();   // once, before serving
//     q9wDispatch(access).Run(request->action);
#pragma once

class q9wAccess;
class q9wRequest;
class q9wRelocate;
struct ActionRoute;
enum class PageId : unsigned char;

class q9wDispatch {
  public:
    // The request is the access steps' request.
    explicit q9wDispatch(q9wAccess &access);

    // Answers the request with the page of the action code.
    void Run(int action);

    // What the table says of a code, for a request without a current
    // file and without query arguments: the page class built (the error
    // page is "q9wErrorView"; null when the relocation alone answers), and
    // whether the dispatch checks the server connection and asks the
    // relocation first.
    struct Route {
        const char *pageClass;
        int connects;
        int relocates;
    };
    static Route RouteOf(int action);
    // The name of the class a page id builds; null for PageId::None and
    // an id beyond the map.
    static const char *PageClassName(PageId page);
    // 1 when the map builds the page id's class (the routes of the error
    // page, the save, the upload and the in-browser resolve build theirs
    // themselves).
    static int HasConstructor(PageId page);

    // Gives the lower layers the writers they leave to the layers above:
    // the frame's bars (the chrome's header, menu and go-to bars, the
    // command bar, the recent-activity bar, the submitted changelist's
    // menu) and the origin check's 403 page. Every program that serves
    // requests calls it before the first one (q9wThread does).
    static void InstallPageParts();

  private:
    void RunRoute(const ActionRoute &route, int action);
    // The steps before the page: the defaults cookie, the relocation and
    // the connection check, in the route's order. 0 when the route ends.
    int Prepare(const ActionRoute &route, int action, q9wRelocate *&relocation);
    void ShowPage(PageId page, const ActionRoute &route, int action);
    void ShowError(const char *text, const char *help = nullptr, int bare = 0, int html = 0);
    int Connect();
    void InvalidUrl(const q9wRelocate *relocation);
    void ContextCommand(const ActionRoute &route, int action);
    void Capture(const ActionRoute &route, int action);
    void Sync(const ActionRoute &route, int action);
    void LocalSave(const ActionRoute &route, int action);
    void ResolveInBrowser(int action);

    q9wAccess &access;
    q9wRequest *request;
};
