// q9wBuiltInMenus: the menu table and its policy. The drop-down menus that
// every page may carry (a revision-history row's, a file's and a folder's),
// which rows each shows for a request, and the Actions button of the
// toolbar. The items are written by the HTML writer's menu writers
// (q9wHtml::MenuItem and its kin) into the writer given.
//
//     q9wHtml h(1);
//     h.request = request;
//     q9wBuiltInMenus(h).FileMenu(mask);
#pragma once

class StrBuf;
class q9wHtml;
class q9wRequest;

class q9wBuiltInMenus {
  public:
    explicit q9wBuiltInMenus(q9wHtml &h) : h(h) {}

    // The built-in menus of a revision-history row, a file (the items of
    // the bits in showMask; nothing for 0) and a folder, for the writer's
    // request.
    q9wHtml &RevisionMenu();
    q9wHtml &FileMenu(int showMask);
    q9wHtml &PathMenu();
    // The revision menu, and the folder page's path and file menus
    // (PathMenu and FileMenu(-1)), as request has them, made once per
    // process: null unless request has the usual settings (not browse-only,
    // menu icons shown, not an old browser; for the folder menus also the
    // depot tree, folder context and no list page).
    static const StrBuf *UsualRevisionMenu(q9wRequest *request);
    // The usual settings of those menus: not browse-only, menu icons
    // shown, not an old browser.
    static bool UsualMenuSettings(q9wRequest *request);
    static const StrBuf *UsualFolderMenus(q9wRequest *request);
    // FileMenu(showMask) of a file (not in folder context) from its rows
    // made once per process, when the request has the usual settings and
    // the page is not compact; false, with nothing written, when not.
    bool UsualFileMenu(int showMask);
    // The rest of the toolbar's Actions button, inside the document.write
    // string its caller opened, with icons of the given size.
    q9wHtml &ActionsMenuButton(int size, int withIcon);

  private:
    q9wHtml &h;
};
