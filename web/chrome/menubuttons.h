// The file and folder buttons of the Files tab's toolbar and their two
// option menus. The buttons: up or to the tree view, the display choices,
// and the one-click operations on the current folder or file. The menus
// change how listings and diffs are shown through state arguments only,
// so the choice travels with every later link:
//   Display  "rt" list kind, "thv" details, "thz" thumbnail size, "thc"
//            columns (4 is written as absent), "thw" autowrap, "thm"
//            magnify, "thb" borders;
//   Diffs    "dw" format letter (first of "ncsuO") and whitespace letter
//            (first of "wbl"), "dc" context lines (absent: 15), "dl" line
//            wrapping.
// "thx" in the state turns both popups off. Everything is written to the
// request's output (its capture buffer while it captures).
#pragma once

#include "support/strbuf.h"

class StrBufDict;
class q9wRequest;
class q9wHtml;
class q9wStateLinks;

// The context is 83 for a folder, 22 for a file. links: the page's state
// links (made here when not given).
void WriteActionButtons(q9wRequest *request, int context);
void WriteActionButtons(q9wRequest *request, int context, const q9wStateLinks &links);
// The same written by the generic writers for a server of the protocol
// level given (0: unknown).
void WriteGenericActionButtons(q9wRequest *request, int context, const q9wStateLinks &links,
                               int level);
// The same for the usual pages (q9wMenuTemplate::UsualSlot) with the
// usual settings, played back from the buttons made once per process
// (q9wMenuTemplate): false, with nothing written, for a request they do
// not hold for.
bool WriteUsualFileButtons(q9wRequest *request, int context, const q9wStateLinks &links,
                           int level);
// Whether the made-once buttons could be made, and whether the request's
// settings beyond its state and path are the ones they were made for (a
// file or a folder in the depot view).
bool UsualFileButtonsMade();
bool UsualFileButtonsHold(q9wRequest *request, int context, int level);
// out += the link of the up or tree button, escaped as a link attribute:
// the text the templates of the buttons write whole.
void AppendTreeLink(q9wRequest *request, const q9wStateLinks &links, StrBuf &out);
// WriteActionButtons for a server of the level given.
void WriteActionButtons(q9wRequest *request, int context, const q9wStateLinks &links, int level);
void WriteDisplayMenu(q9wRequest *request, int context);
void WriteDiffsMenu(q9wRequest *request);

// The toolbar's spacer between two buttons: a cell with a clear pixel two
// wide.
void SpacerCell(q9wHtml &h);


// The numbers the context-lines submenu offers.
extern const int ContextLinesTable[10];

// The icon size that the state argument "X" chooses: the first of the
// digits 3, 4, 6 and 8 found, in that order, gives 37, 50, 75 or 100;
// else 25.
int MenuIconSize(q9wRequest *request);
