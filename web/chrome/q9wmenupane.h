// q9wMenuPane: the menu bar of every page: the row of tabs (Files,
// Pending, Submitted, Branches, Labels, Clients, Users, Jobs, Settings)
// and below it the toolbar with the sub-navigation of the current tab,
// the Cancel and Logout buttons, the bar toggles, Information, Help and,
// on the changes and jobs lists, the feed link.
//
// Before it writes the toolbar the pane runs "info" on the request's
// server connection (connecting first when needed) and leaves the
// client's root and whether the client is unknown in the request
// (clientRoot, unknownClient) for the pages that follow; a failing
// connection or command only skips that.
//
// Every server and request text it writes goes through the escaper of
// its place; links are made by the URL builders.
//
//     q9wMenuPane(view, request, "pathbrowser").StatRecord(nullptr);
#pragma once

#include <memory>

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wHtml;
class q9wStateLinks;

class q9wMenuPane : public q9wPane {
  public:
    // helpTopic names the help page of the toolbar's Help icon.
    q9wMenuPane(q9wView *view, q9wRequest *request, const char *helpTopic);
    q9wMenuPane(const q9wMenuPane &) = delete;
    q9wMenuPane &operator=(const q9wMenuPane &) = delete;
    ~q9wMenuPane() override;

    // Writes the whole menu bar; the record is not used.
    void StatRecord(StrBufDict *record) override;
    // The action of the view-select form: the page's object, cut at its
    // first "...", with action 84.
    virtual void FormAction(StrBuf &out);

    void WriteTabs(int tabCode);
    void WriteToolbar(int tabCode);
    // The tab to highlight: none (0) on an error page, else the tab of the
    // code (1 Files ... 8 Jobs, 9 Settings, 10 the command page).
    int ActiveTab(int tabCode);
    // The code whose tab the bar shows: "lac" when given (0 when it is no
    // number), 0 on the cancel page (144), 124 with "bv", else the
    // request's action.
    int TabCode();

    // The Cancel and Logout buttons, each filling and closing the cell
    // the toolbar opened for it.
    void WriteCancelButton(q9wHtml &h);
    void WriteLogoutButton(q9wHtml &h);

    // The link of a bar toggle: the page itself with the state argument
    // name set to value (removed when value is null), path-escaped, then
    // the query as received. specPage clears the folder part (the object
    // of a spec page is its name).
    void ToggleUrl(StrBuf &out, const q9wStateLinks &links, const char *name, const char *value,
                   int specPage);

    const StrBuf &HelpTopic() const { return helpTopic; }

    // The writer of the view chooser's templates (the usual pages
    // with the usual settings), and the texts it writes whole: the
    // options' address up to its query (that of the page's own view; a
    // folder's other views write their cache token elsewhere in it), the
    // form's action and the object of the Actions button, each escaped
    // for its place.
    static void WriteMarkedFileNavigation(q9wRequest *request);
    static void OptionHead(q9wRequest *request, const q9wStateLinks &links, StrBuf &out);
    static void OtherFolderOptionHead(q9wRequest *request, const q9wStateLinks &links, StrBuf &out);
    static void FormActionText(q9wRequest *request, const q9wStateLinks &links, StrBuf &out);
    static void ActionsObjectText(q9wRequest *request, const q9wStateLinks &links, StrBuf &out);
    // The view chooser as the generic writers write it, or played back
    // from that template (false, with nothing written, when the request's
    // settings differ from its own), into h.
    void WriteGenericFileNavigation(q9wHtml &h, q9wHtml &popup, int tabCode);
    bool WriteUsualFileNavigation(q9wHtml &h, int tabCode) { return UsualFileNavigation(h, tabCode); }

    // The same for the right-hand part of the toolbar (the file buttons
    // and menus, Cancel, Logout, the bar toggles, Information and Help):
    // its template's writers (for a server with and without a login), and
    // the part written by the generic writers or played back.
    static void WriteMarkedBarEnd(q9wRequest *request, int noAuth);
    static void WriteMarkedBarEndWithLogin(q9wRequest *request);
    static void WriteMarkedBarEndWithoutLogin(q9wRequest *request);
    // usualButtons: the file buttons from their own template where it
    // holds, else by the generic writers too.
    void GenericRightHandPart(q9wHtml &h, int tabCode, int active, bool usualButtons = true);
    bool WriteUsualRightHandPart(q9wHtml &h, int tabCode, int active)
    {
        return UsualRightHandPart(h, tabCode, active);
    }

    // The rows of the sub-navigation tables (defined with them).
    struct ViewChoice;
    struct ObjectTab;

  private:
    // Runs "info" and keeps the client root and the unknown-client mark
    // in the request.
    void Probe();
    int HasDisplayOption(char letter);
    void Icon(q9wHtml &h, const char *icon, const char *tooltip, int size = 0);
    // A spacer image: a built-in icon (the clear pixel by default).
    void Pixel(q9wHtml &h, int height, int width, const char *icon = "/clearpixelIcon");
    void NavLink(q9wHtml &h, const char *url, const char *text);
    void SubNavigation(q9wHtml &h, q9wHtml &popup, int tabCode, int active);
    void FilesNavigation(q9wHtml &h, q9wHtml &popup, int scripted);
    // The Actions buttons and the hidden menus are written (no "thx", and
    // a tab whose pages have them).
    int ScriptedMenus(int active);
    void ActionsObject(StrBuf &out);
    // A view select, and with scripts the Actions button, whose hidden
    // menu goes into popup.
    void ViewSelect(q9wHtml &h, q9wHtml &popup, int scripted, const ViewChoice &c);
    void ObjectTabNavigation(q9wHtml &h, q9wHtml &popup, int tabCode, const ObjectTab &t,
                             int scripted);
    // A cell with the hidden menu of a list page, written at once.
    void ListMenu(q9wHtml &h, int tabCode);
    void BarToggles(q9wHtml &h, int tabCode, int active);
    void RightHandPart(q9wHtml &h, int tabCode, int active);
    // The server's level, or the level given to the pane.
    int Level();
    bool UsualRightHandPart(q9wHtml &h, int tabCode, int active);
    void FeedCell(q9wHtml &h);
    void WriteButton(q9wHtml &h, int ac, const char *icon, const char *tooltip);
    // The view chooser of the usual pages with the usual settings,
    // played back from the one made once per process (q9wMenuTemplate):
    // false, with nothing written, when the request's settings differ.
    bool UsualFileNavigation(q9wHtml &h, int tabCode);

    // The state links of the bar, made on first use and shared by all
    // its parts.
    const q9wStateLinks &Links();

    StrBuf helpTopic;
    std::unique_ptr<q9wStateLinks> links;
    // The level the marked request of a template is written for (0: the
    // server's).
    int givenLevel = 0;
};
