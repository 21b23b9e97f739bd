// q9wMenuHtml: the drop-down menus of a page, written into its q9wHtml:
// hidden blocks "menu_" + name that the page script showMenu opens,
// showing the items whose bit is in its mask. An item of an action that
// browse-only mode refuses is not written there (in viewer mode, or while
// browsing at a past revision); a separator waiting for such an item
// (q9wHtml::separatorPending) goes to the next item written.
//
// Item links are script calls inside href attributes: every text from a
// path, a name or the server is a script string escaped for its place
// (q9wStrBuf::JsString), and the whole call is kept through the browser's
// percent decoding of script links (q9wHtml::KeepThroughLinkDecoding).
//
//     q9wMenuHtml menu(h);
//     menu.Start(request, "menu_m");
//     menu.Item("m", 22, "History", 8);
//     menu.End();
//
// The writer keeps nothing of its own: what a menu waits for stays in the
// q9wHtml, so writers made one after the other write one menu.
#pragma once

#include <initializer_list>
#include <vector>

#include "support/strbuf.h"
#include "web/framework/q9whtml.h"

class q9wRequest;

class q9wMenuHtml {
  public:
    explicit q9wMenuHtml(q9wHtml &out) : h(out) {}

    // Opens the menu id (the whole "menu_" + name) for request.
    q9wHtml &Start(q9wRequest *request, const char *id);
    // The menu container without touching the request.
    q9wHtml &Open(const char *id);
    q9wHtml &End();
    // One item numbered itemNumber; a null label writes only a pending
    // separator line. icon, formName and validator may be null: the item
    // then runs actionCode on the clicked object (runcmd), or submits the
    // form, after the validator when one is given.
    q9wHtml &Item(const char *menu, int actionCode, const char *label, int itemNumber,
                  const char *icon = nullptr, const char *formName = nullptr,
                  const char *validator = nullptr);
    // One item numbered 2 to the power bitIndex that goes to url (one pair
    // of surrounding double quotes is dropped). mode 0: the url itself; 1:
    // the url with the clicked object in place of its object path; other:
    // the url with the clicked object appended.
    q9wHtml &UrlItem(const char *menu, int bitIndex, int actionCode, const char *url,
                     const char *label, int ellipsis, const char *icon, int iconMayHide, int mode);
    // The same in mode 0 for a url that neither begins nor ends with a
    // double quote, given in the form AppendMenuUrl makes of it.
    q9wHtml &UrlItemForm(const char *menu, int bitIndex, int actionCode, const StrPtr &urlForm,
                         const char *label, int ellipsis, const char *icon, int iconMayHide);
    // out += such a url as a mode-0 item's link holds it: blanks escaped,
    // in a script string, kept through link decoding, in an attribute,
    // written in one pass over url.
    static void AppendMenuUrl(StrBuf &out, const StrPtr &url);

    // The arrow at a row of a list (files, histories, specs) that opens
    // the row's menu: a script whose document.write writes
    //     BEFORE<span class='muaro'><a href='javascript:showMenu(OBJECT,
    //     ID,MENU,MASK,EXTRA)' title='Menu' id='id_ID'>&nbsp;...</a></span>
    // Its strings are given as they stand in the call (a script string
    // kept through link decoding: the caller's escaper of its object);
    // they reach the string of document.write through the script-string
    // escaper (AppendJsString).
    struct RowButton {
        enum Form {
            // One document.write of the markup as it stands, the call's
            // strings quoted \" (folder and list rows).
            kInline,
            // The markup escaped whole as a script string, the link's
            // title first and the call's strings quoted &quot; (history
            // rows).
            kEscaped,
        };
        Form form = kInline;
        // Markup before the arrow, written as the arrow's markup is.
        const char *before = "";
        StrRef object, id;
        const char *menu = "";
        int mask = -1;
        StrRef extra;
        // The script of the link's onClick; none when empty.
        StrRef onClick;
        // The non-breaking blanks the arrow's link holds.
        int spaces = 6;
    };
    static void WriteRowButton(StrBuf &out, const RowButton &button);
    // The button's bytes around holes: written with a mark (a text every
    // escaper keeps) in each hole, cut at the marks in the order they
    // stand in the bytes (a mark may stand more than once). pieces gets
    // one more piece than marks; false (pieces empty) when the bytes'
    // marks are not those of the order, one after the other.
    static bool RowButtonPieces(const RowButton &marked, std::initializer_list<const char *> marks,
                                std::vector<StrBuf> &pieces);

    // Whether a menu item of actionCode may be written for the request.
    bool Allows(int actionCode) const;
    // Whether the request's browser gets its menus without icons.
    bool HidesIcons() const;

  private:
    q9wHtml &h;

    // The gray line of a pending separator, which is then cleared.
    void PendingSeparator();
    // The id of a menu's item ("id_mu", the menu, the number) and its
    // forms in attributes.
    struct ItemId;
    ItemId MenuItemId(const char *menu, int number);
    // An item's div (with the highlight handlers when it has an icon) and
    // its pending separator.
    void ItemOpen(const ItemId &id, const char *icon);
    // The item's link running code, with its icons (when withIcons: the
    // icon and its highlighted form, or a clear pixel for none) and the
    // label.
    void ItemLink(const StrPtr &code, const ItemId &id, const char *icon, int height, int width,
                  int withIcons, const char *label, int ellipsis);
    // The link's content after its start tag, and its end.
    void ItemContent(const ItemId &id, const char *icon, int height, int width, int withIcons,
                     const char *label, int ellipsis);
};
