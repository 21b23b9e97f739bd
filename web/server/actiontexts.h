// The words of the action codes: the nine ordered groups of the codes a
// menu offers, each code with a menu text (sentence case; "..." marks an
// action that first shows a form) and a title (title case), and the words
// of any code from its row of the action table (actioncodes.h). A code's
// position in its group, counted from 0, orders the toolbar's select
// lists and the popup menus and is the bit number of its popup-menu item.
// Everything here is constant data and pure functions; the texts returned
// are shared and must be copied before they are changed.
#pragma once

// The groups, in table order. The client and current-client groups are
// addressed only by position; their words are not the words of a code's
// row.
enum ActionGroupId {
    GroupJob,
    GroupClient,
    GroupLabel,
    GroupBranch,
    GroupChangelist, // submitted changelists
    GroupFolder,
    GroupFile,
    GroupCurrentClient, // the client of this request
    GroupPage,          // whole pages that no object menu offers
    ActionGroupCount
};

// One code with its two texts, so that a code and its words never part.
struct ActionEntry {
    int code;
    const char *menuText;
    const char *title;
};

struct ActionGroup {
    const char *name; // "job", "client", ..., "current client", "page"
    const ActionEntry *entries;
    int count;
};

// Indexed by ActionGroupId.
extern const ActionGroup ActionCodeTable[ActionGroupCount];

// The position of ac in the group, or -1 when the group does not hold it
// (or the group id is out of range).
int ActionPosition(int group, int ac);

// The menu text of ac's row (the words of the groups folder, file,
// changelist, branch, label, job and page); "Unknown command" when it has
// none, and for a code outside the table.
const char *ActionMenuText(int ac);

// The title of ac's row: the title of its group's entry, or of a code
// that only a processor page runs; "Unknown command" when it has none, and
// for a code outside the table.
const char *ActionTitle(int ac);

// True for the actions that work on one file.
bool IsFileAction(int ac);

// The show masks of the popup menus "subchg", "branch" and "label" for an
// object the user may not change: the bits of the items that only read or
// use the object, and the bit of the separator those list menus carry.
int SubmittedChangeMenuMask();
int BranchMenuMask();
int LabelMenuMask();
