// q9wDispatch: the route of every action code to exactly one page.
//
// The routes are one table of 212 rows (codes 0 to 211); every other code
// is routed like 98. A row says whether the version-control server must
// be reachable first (the connection check writes its own page when it is
// not), whether the form-post relocation gets the first word (when it
// answers the browser, nothing else runs), which page class is built
// with which arguments, and whether a processor's result is captured into
// the file page of the state's current file. Every object of a route
// lives until the route ends.
//
//     q9wDispatch::InstallPageParts();   // once, before serving
//     q9wDispatch(thread).Run(request->action);
#pragma once

class q9wThread;
class q9wRequest;
class q9wRelocate;

class q9wDispatch {
  public:
    explicit q9wDispatch(q9wThread &thread);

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
    // The code whose row answers: 13 becomes 74; codes of 212 and above
    // and negative codes become 98.
    static int RowCode(int action);
    // How many rows of the table name the code (1 for every code of the
    // table but 13, which is routed as 74).
    static int RowsNaming(int code);

    // Gives the lower layers the writers they leave to the layers above:
    // the frame's bars (the chrome's header, menu and go-to bars, the
    // command bar, the recent-activity bar, the submitted changelist's
    // menu) and the origin check's 403 page. Every program that serves
    // requests calls it before the first one (q9wThread does).
    static void InstallPageParts();

    struct Row;

  private:
    void RunRow(const Row &row, int action);
    // The steps before the page: the defaults cookie, the relocation and
    // the connection check, in the row's order. 0 when the route ends.
    int Prepare(const Row &row, int action, q9wRelocate *&relocation);
    void ShowPage(int page, const Row &row, int action);
    void ShowError(const char *text, const char *help = nullptr, int bare = 0, int html = 0);
    int Connect();
    void InvalidUrl(const q9wRelocate *relocation);
    void ContextCommand(const Row &row, int action);
    void Capture(const Row &row, int action);
    void Sync(const Row &row, int action);
    void LocalSave(const Row &row, int action);
    void ResolveInBrowser(int action);

    q9wThread &thread;
    q9wRequest *request;
};
