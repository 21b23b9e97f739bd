// q9wHistoryPages: what the file page shows below the status block for
// the history actions: the revision history (22 and the codes without a
// page of their own), the diffs of two revisions, of a revision and the
// workspace file and of two files (19, 66, 67, 68, 185, 190, 207), the
// annotated text (142, 143, 193, 194) and the two-file selection form
// (205). It builds each command's arguments from the URL and runs the
// command into its pane.
//
// What the URL may put into a command is checked first: flags come only
// from an allow list ("-i", "-h" for the histories, "-i" for annotate;
// the diff letters b, w, l and the format letters n, c, s, u), "mx" is a
// number, a revision after "#" is a number or head, have, none, and a
// revision specifier after "@" holds no "#", "@", ",", wildcard or
// control byte. No argument taken from the URL begins with "-" unless
// it is an allowed flag. The security flag h (no branching history for
// remote browsers) drops the history flags of both the history and
// annotate. A URL that fails a check gets "Requested URL is invalid in
// this context." and runs nothing.
#pragma once

#include "support/strbuf.h"

class q9wFileBrowserPane;
class q9wRequest;
class q9wView;

class q9wHistoryPages {
  public:
    q9wHistoryPages(q9wView *view, q9wRequest *request, q9wFileBrowserPane &status,
                    int serverLevel);

    // The action code's part of the page.
    void History(int ac);
    void Diff(int ac);
    void Annotate(int ac);
    void Diff2Form();

    // The checks of URL values.
    // A revision after "#": digits, or "head", "have", "none".
    static bool IsRevision(const char *text);
    // A revision specifier after "@": a change number, label or date.
    static bool IsRevSpec(const char *text);
    // A file or folder path given in the URL: not a flag, no control bytes.
    static bool IsPathArg(const char *text);
    // The diff option argument ("-d" and the allowed letters of "dw", in
    // their order, each once) and the context it asks for: -1 whole
    // files, 0 differences only, N lines around each change. Empty when
    // nothing is to be added (no letter, or a server of level 13 or
    // less). dc is the state's "dc" (null when absent).
    static void DiffOptions(const char *dw, const char *dc, int serverLevel, StrBuf &option,
                            int &context);
    // The history flag for filelog: "-h" (level above 23) or "-i", or
    // none; none for a remote browser while the security flag h holds.
    static const char *HistoryFlag(const char *fl, int serverLevel, int noBranchHistory);

  private:
    bool NoBranchHistory();
    // A query value, checked; false (and the invalid-URL message) when
    // present and not valid.
    bool CheckedQuery(const char *name, bool (*check)(const char *), const StrPtr *&out);
    // Without the query's "sr", the state's; false (and the invalid-URL
    // message) when that is not valid.
    bool StateRevSpec(const StrPtr *&sr);
    void Invalid();
    void AddArg(const StrPtr &arg);
    void AddArg(const char *arg);

    q9wView *view;
    q9wRequest *request;
    q9wFileBrowserPane &status;
    int serverLevel;
};
