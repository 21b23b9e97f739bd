// The script block and the style sheet inside every page head.
//
// The script holds the browser-side functions that popup menus, form-field
// hints, the revision-history form, collapsible blocks and the diff pages
// call; the style sheet the classes that the element writers and panes
// use. Both are fixed text with parts chosen per request: by the action
// code, the browser (old Internet Explorer gets its own workarounds), the
// state arguments "pgc" (visited-link colour), "thx" (no popup menus: the
// script keeps only what the page still calls), "thw", "thz" and "thb"
// (thumbnails), the thumbnail columns and the
// Q9WStates cookie (which page blocks are closed).
//
// Nothing of the request is copied into the text: its values only choose
// among fixed pieces, and numbers are written as numbers.
//
// q9wHtml::HeadScriptAndStyle and q9wHtml::ShowHideStyle are the writers
// the pages call; they write through this class.
#pragma once

class q9wHtml;
class q9wRequest;

class q9wPageHead {
  public:
    // Appends the script block (unless noScript; without the popup
    // menus when the state holds "thx") and then the style sheet.
    static void Write(q9wHtml &out, q9wRequest *request, int noScript);
    // The display rules of one collapsible block: closed chooses the
    // closed or the open form; nOpen inline parts shown while open, then
    // nClosed parts shown while closed; block (when not 0) is appended to
    // every id.
    static void ShowHide(q9wHtml &out, int closed, int nOpen, int nClosed, int block);

    // The pages with next/previous diff navigation.
    static bool IsDiffPage(int ac);
    // The base size of a thumbnail cell in pixels: from "thz" (absent
    // 162, "s" 82, any other value 122), plus 2 with "thb".
    static int ThumbnailSize(q9wRequest *request);
};
