// Fixed questions about an action code (the "ac" URL argument, 0 to 211):
// may it run in browse-only mode, what kind of object and page it has,
// which tab it belongs to; the deny rules for raw server commands given in
// a URL; and the base-62 digits of the cache-busting link value. Every
// function answers for any int.
#pragma once

bool IsBrowseOnlyAction(unsigned ac);
// A code outside the browse-only table whose page only shows a form, a
// chooser or a confirmation (or reads the workspace): what it changes is
// sent from that page. The other codes outside the table run a change
// as they are asked for.
bool IsFormPageAction(unsigned ac);
bool IsFolderPathAction(int ac);
bool IsFilePathAction(unsigned ac);
// The object is a spec name or a command text, not a depot or local path.
bool IsSpecAction(unsigned ac);

enum PageKind {
    PageCommand = 0, // a command or result page
    PageBrowse = 1,
    PageHelp = 2, // a help or about page
};
int PageKindOfAction(int ac);

// 0 no tab; 1 to 8 the tabs of the letters "fpsblcuj"; 9 settings; 10 the
// run-command tab.
int TabOfAction(unsigned ac);

// False for the server commands that a URL may not run: administration,
// the web host's own credentials and settings, and the commands that act
// on the host running the web server. Names compare without regard to
// case.
bool IsRawCommandAllowed(const char *name);

// v modulo 62 as "0"-"9", "a"-"z", "A"-"Z"; a negative v is taken as
// unsigned.
char Base62Digit(int v);
// Writes length - 1 base-62 digits of v, most significant first, and a
// NUL at buf[length - 1]; nothing when length is below 1.
void Base62Text(int v, char *buf, int length);
