/*
 * Turns a page request about one depot file into server commands and streams their results into
 * panes: filelog for history, diff or diff2 for comparisons, annotate for line-by-line origins.
 * Each of these page methods first checks the query values it uses, and a bad one puts an error
 * box on the status pane and ends the method before a command runs. Accepted values are then
 * joined to the path as "#revision" or "@spec", arguments are queued with AddArg, and
 * CommandRunner and EndCommand run them. The page methods read head and have revisions, the local
 * path and the client root from the status pane, so it must be filled before they are called.
 */
#include "web/browse/q9whistorypages.h"

#include <cstdlib>
#include <cstring>

#include "client/clientapi.h"
#include "support/strdict.h"
#include "support/strtools.h"
#include "web/browse/q9wannotatepane.h"
#include "web/browse/q9wdiff2pane.h"
#include "web/browse/q9wdiffpane.h"
#include "web/browse/q9wfilebrowserpane.h"
#include "web/browse/q9wfilelogpane.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

namespace {

const char kInvalid[] = "&nbsp; Requested URL is invalid in this context.";

// True when the text holds no ASCII control byte; an empty text passes. The caller must rule out
// null first.
bool NoControl(const char *text)
{
    for (const char *p = text; *p; ++p)
        if ((unsigned char)*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

// The second "fstat" of a history with thumbnails: it only keeps each
// revision's preview in the request.
class ThumbnailCache : public q9wPane {
  public:
    using q9wPane::q9wPane;
    void StatRecord(StrBufDict *record) override
    {
        StrPtr *rev = record->GetVar("headRev");
        StrPtr *thumb = record->GetVar("attr-thumb");
        int64_t revision;
        // A record without a thumbnail, or whose headRev is not a number, is skipped, so the
        // request only gets previews filed under a numeric revision.
        if (rev && thumb && StrTools::DigitsValue(rev->Text(), revision))
            request->StoreThumbnail(revision, *thumb);
    }
    // Errors of this extra command are dropped; the history itself still follows from filelog.
    void ErrorBox(const char *, int) override {}
};

} // namespace

q9wHistoryPages::q9wHistoryPages(q9wView *v, q9wRequest *r, q9wFileBrowserPane &s, int level)
    : view(v), request(r), status(s), serverLevel(level)
{
}

bool q9wHistoryPages::IsRevision(const char *text)
{
    return StrTools::AllDigits(text) ||
           (text && (!strcmp(text, "head") || !strcmp(text, "have") || !strcmp(text, "none")));
}

// Accepts what may follow "@" in a file argument. The refused characters would start a second
// revision, a range or a wildcard: "1234" passes, "1234,@1300" does not. Null and empty text are
// refused too.
bool q9wHistoryPages::IsRevSpec(const char *text)
{
    if (!text || !*text || *text == '-' || !NoControl(text))
        return false;
    return !strpbrk(text, "#@,*%") && !strstr(text, "...");
}

// A leading "-" is refused because the server would read the argument as an option. "#" and "@"
// are let through here, so a caller that appends its own revision has to test for them, as
// RevisionValue does.
bool q9wHistoryPages::IsPathArg(const char *text)
{
    return text && *text && *text != '-' && NoControl(text);
}

// Splits the stored diff letters (dw) and context count (dc) into a "-d" option for the server and
// a line count for the pane. A context of -1 means that no count was chosen; an empty option means
// that no "-d" is sent.
void q9wHistoryPages::DiffOptions(const char *dw, const char *dc, int serverLevel,
                                  StrBuf &option, int &context)
{
    option.Clear();
    context = -1;
    if (!dw || serverLevel <= 13)
        return;
    // The letters that may reach the server, in the order given, each once.
    const char *allowed = serverLevel > 16 ? "bwlncsu" : "bwncsu";
    StrBuf letters;
    int differencesOnly = 0;
    for (const char *p = dw; *p; ++p) {
        // "O" is never sent to the server; it only sets the context to 0 below.
        if (*p == 'O') {
            differencesOnly = 1;
            continue;
        }
        if (strchr(allowed, *p) && !strchr(letters.Text(), *p))
            letters.Extend(*p);
        // strchr reads the buffer as a C string on the next round, so it has to be terminated
        // after each letter.
        letters.Terminate();
    }
    if (!letters.Length() && !differencesOnly)
        return;
    // With a positive count the "c" is taken out and the count goes to the pane instead: "bcw"
    // with dc "5" leaves "-dbw" and context 5. A missing dc counts as 15. With a dc of "0" or no
    // number, the "c" stays among the letters.
    if (char *c = strchr(letters.Text(), 'c')) {
        int n = dc ? atoi(dc) : 15;
        if (n > 0) {
            // strlen(c) bytes from c + 1 cover the rest of the text and its terminator; the
            // buffer's own length is then brought back in line by TruncateTo.
            memmove(c, c + 1, strlen(c));
            letters.TruncateTo((int)strlen(letters.Text()));
            context = n;
        }
    }
    // This comes last so that "O" wins over a count taken from "c".
    if (differencesOnly)
        context = 0;
    if (letters.Length())
        option << "-d" << letters;
}

// Maps the requested flag to one the server level knows: "-h" becomes "-i" up to level 23. Any
// other text gives null, so query text is never passed on as an option.
const char *q9wHistoryPages::HistoryFlag(const char *fl, int serverLevel, int noBranchHistory)
{
    if (!fl || noBranchHistory)
        return nullptr;
    if (!strcmp(fl, "-h"))
        return serverLevel > 23 ? "-h" : "-i";
    if (!strcmp(fl, "-i"))
        return "-i";
    return nullptr;
}

bool q9wHistoryPages::NoBranchHistory() { return request->BranchHistoryHidden(); }

void q9wHistoryPages::Invalid() { status.ErrorBox(kInvalid, 0); }

// A missing value is fine: out is null and the result true. On false the error box has already
// been shown, so the caller only has to return.
bool q9wHistoryPages::CheckedQuery(const char *name, bool (*check)(const char *),
                                   const StrPtr *&out)
{
    out = request->query.GetVar(name);
    if (out && !check(out->Text())) {
        Invalid();
        return false;
    }
    return true;
}

// A spec from the query wins; only without one is the stored state asked, under the same check.
// Call it after CheckedQuery has set sr.
bool q9wHistoryPages::StateRevSpec(const StrPtr *&sr)
{
    if (sr)
        return true;
    sr = request->state.GetVar("sr");
    if (sr && !IsRevSpec(sr->Text())) {
        Invalid();
        return false;
    }
    return true;
}

void q9wHistoryPages::AddArg(const StrPtr &arg) { request->AddArg(arg); }

void q9wHistoryPages::AddArg(const char *arg) { AddArg(StrRef(arg)); }

void q9wHistoryPages::History(int ac)
{
    const StrPtr *rev1, *mx, *sr;
    if (!CheckedQuery("rev1", IsRevision, rev1) || !CheckedQuery("mx", StrTools::AllDigits, mx) ||
        !CheckedQuery("sr", IsRevSpec, sr))
        return;
    if (!StateRevSpec(sr))
        return;
    q9wFilelogPane pane(view, request);
    pane.headRevNumber = status.headRevNumber;
    pane.haveRevNumber = status.haveRevNumber;
    pane.thumbDigestSeen = status.thumbDigestSeen;
    pane.openedOnly.Set(status.openedOnly);
    StrBuf path(request->path);
    if (ac == Ac::RevisionHistory) {
        // The previews are fetched first so that they are already in the request when the filelog
        // pane receives its revisions.
        if (status.thumbDigestSeen) {
            AddArg("-Oaef");
            AddArg("-A");
            AddArg("thumb");
            AddArg(request->path);
            ThumbnailCache cache(view, request);
            request->CommandRunner("fstat", 0, nullptr, &cache);
            request->EndCommand();
            if (request->Ended())
                return;
        }
        // An explicit revision beats the spec, so the path gets at most one suffix.
        if (rev1)
            path << "#" << *rev1;
        else if (sr)
            path << "@" << *sr;
        if (mx) {
            AddArg("-m");
            AddArg(*mx);
        }
        AddArg("-l");
        StrPtr *fl = request->query.GetVar("fl");
        if (const char *flag = HistoryFlag(fl ? fl->Text() : nullptr, serverLevel,
                                           NoBranchHistory()))
            AddArg(flag);
    } else {
        if (sr)
            path << "@" << *sr;
        AddArg("-l");
    }
    // The file goes last, since the server expects options before file arguments.
    AddArg(path);
    request->CommandRunner("filelog", 0, nullptr, &pane);
    request->EndCommand();
}

namespace {

// A revision value of the two-revision diff: a revision of this file, or
// "-" followed by a revision number and another file's depot path.
bool RevisionValue(const char *value, const StrBuf &path, StrBuf &out)
{
    if (*value != '-') {
        if (!q9wHistoryPages::IsRevision(value))
            return false;
        out << path << "#" << value;
        return true;
    }
    const char *p = value + 1;
    while (*p >= '0' && *p <= '9')
        ++p;
    StrBuf digits(StrRef(value + 1, (int)(p - value - 1)));
    // A "#" or "@" inside the other path would clash with the revision appended below.
    if (strncmp(p, "//", 2) || !q9wHistoryPages::IsPathArg(p) || strpbrk(p, "#@"))
        return false;
    out << p;
    if (digits.Length())
        out << "#" << digits;
    return true;
}

// Whether two revision values of the two-revision diff name the same
// revision: two numbers by their values, whatever their digits, any other
// value by its text.
bool SameRevision(const char *a, const char *b)
{
    int64_t x, y;
    if (StrTools::DigitsValue(a, x) && StrTools::DigitsValue(b, y))
        return x == y;
    return !strcmp(a, b);
}

} // namespace

void q9wHistoryPages::Diff(int ac)
{
    const StrPtr *rev1, *rev2, *sr, *sr1, *sr2, *fil1, *fil2;
    if (!CheckedQuery("sr", IsRevSpec, sr) || !CheckedQuery("sr1", IsRevSpec, sr1) ||
        !CheckedQuery("sr2", IsRevSpec, sr2) || !CheckedQuery("fil1", IsPathArg, fil1) ||
        !CheckedQuery("fil2", IsPathArg, fil2))
        return;
    rev1 = request->query.GetVar("rev1");
    rev2 = request->query.GetVar("rev2");
    // The revisions of DiffRevisions are left out here because they may have the "-" form with
    // another path, which RevisionValue checks later.
    for (const StrPtr *rev : {rev1, rev2}) {
        if (ac == Ac::DiffRevisions || !rev || IsRevision(rev->Text()))
            continue;
        // The two-file form's revisions are typed: say what one may be.
        if (ac == Ac::DiffTwoFiles) {
            StrBuf text("Invalid revision '");
            text << *rev << "': a revision is a number, head, have or none.";
            status.ErrorBox(text.Text(), 1);
        } else {
            Invalid();
        }
        return;
    }
    if (!StateRevSpec(sr))
        return;
    StrBuf path(request->path);
    StrBuf bare(path);
    StrBuf left, right;
    const char *command = "diff2";
    switch (ac) {
    case Ac::DiffSyncedVsWorkspace:
        left << path << "#have";
        // The right side is a local file here, used by the pane; the diff command itself is only
        // given the left side.
        right.Set(status.localPath);
        command = "diff";
        break;
    case Ac::DiffSyncedVsHead:
        left << path << "#have";
        right << path;
        if (sr)
            right << "@" << *sr;
        else
            right << "#head";
        break;
    case Ac::DiffHeadVsWorkspace:
    case Ac::DiffRevisionVsWorkspace:
        if (ac == Ac::DiffRevisionVsWorkspace && !rev1) {
            status.ErrorBox("Requested URL is invalid in this context.", 1);
            return;
        }
        left << path;
        if (ac == Ac::DiffRevisionVsWorkspace)
            left << "#" << *rev1;
        else if (sr)
            left << "@" << *sr;
        else
            left << "#head";
        right.Set(status.localPath);
        command = "diff";
        break;
    case Ac::DiffRevisions:
        if (!rev1 || !rev2) {
            Invalid();
            return;
        }
        // Tested before the arguments are built, so that picking one revision twice gets its own
        // explanation.
        if (SameRevision(rev1->Text(), rev2->Text())) {
            status.ErrorBox("&nbsp; You attempted to compare a file with itself. Before choosing "
                            "the \"Diff vs. Selected Revision\" option, you must select one of "
                            "the other revisions by clicking its radio button.",
                            0);
            return;
        }
        if (!RevisionValue(rev1->Text(), bare, left) || !RevisionValue(rev2->Text(), path, right)) {
            Invalid();
            return;
        }
        break;
    // Compares a revision with the one before it: rev1 "5" gives "#4" on the left and "#5" on the
    // right. Words such as "head" are refused because one must be subtracted.
    case Ac::DiffFormPost: {
        int64_t number;
        if (!rev1 || !StrTools::DigitsValue(rev1->Text(), number)) {
            Invalid();
            return;
        }
        left << bare << "#" << number - 1;
        right << path << "#" << *rev1;
        break;
    }
    // Each side falls back to the page's own file when no path is given, and its revision beats
    // its spec. With neither, the path goes out bare.
    default: // Ac::DiffTwoFiles
        left << (fil1 ? *fil1 : bare);
        if (rev1)
            left << "#" << *rev1;
        else if (sr1)
            left << "@" << *sr1;
        right << (fil2 ? *fil2 : path);
        if (rev2)
            right << "#" << *rev2;
        else if (sr2)
            right << "@" << *sr2;
        break;
    }

    // The pane is given the addresses of left and right, so both must stay alive and unchanged
    // until the last command has run.
    q9wDiffPane pane(view, request, &left, &right);
    StrPtr *dw = request->state.GetVar("dw");
    StrPtr *dc = request->state.GetVar("dc");
    StrBuf option;
    int context = -1;
    DiffOptions(dw ? dw->Text() : nullptr, dc ? dc->Text() : nullptr, serverLevel, option,
                context);
    pane.diffContext = context;
    if (option.Length())
        AddArg(option);
    if (!strcmp(command, "diff")) {
        // The workspace file is read only under the client's root.
        if (status.clientRoot.Length())
            request->api->SetClientPath(status.clientRoot);
        // Makes the server compare the file even when it is not opened for edit.
        AddArg("-f");
        AddArg(left);
    } else {
        AddArg(left);
        AddArg(right);
    }
    request->CommandRunner(command, 0, nullptr, &pane);
    request->EndCommand();
    // A pane that has set collectMode during the diff needs the left file's whole text as well, so
    // print runs into the same pane. Mode 2 is set before that command starts.
    if (!pane.collectMode || request->Ended())
        return;
    pane.collectMode = 2;
    AddArg("-q");
    AddArg(left);
    request->CommandRunner("print", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wHistoryPages::Annotate(int ac)
{
    const StrPtr *rev1, *rev2, *sr, *sr2;
    if (!CheckedQuery("rev1", IsRevision, rev1) || !CheckedQuery("rev2", IsRevision, rev2) ||
        !CheckedQuery("sr2", IsRevSpec, sr2) || !CheckedQuery("sr", IsRevSpec, sr))
        return;
    if (!StateRevSpec(sr))
        return;
    // Only "-i" (follow the file's branch history) reaches the commands.
    StrPtr *fl = request->query.GetVar("fl");
    // Unlike the history page, "-h" is not accepted here.
    const char *follow = fl && *fl == "-i" && !NoBranchHistory() ? "-i" : nullptr;
    int detailed = ac == Ac::AnnotatedWithDetails || ac == Ac::AnnotatedWithDetailsAndDeletedLines;
    StrBuf path(request->path);
    StrBuf table;
    int changeWidth = 0, userWidth = 0;
    q9wHtml popups;
    // The filelog runs before annotate because its pane fills the table and column widths that the
    // annotate pane uses.
    if (detailed) {
        q9wAnnFilelogPane history(view, request, &table, &changeWidth, &userWidth, &popups);
        if (serverLevel > 18)
            AddArg("-L");
        if (follow)
            AddArg(follow);
        // The history starts at the upper end of the range: with rev1 3 and rev2 7, filelog gets
        // "#7" while annotate gets "#3,#7".
        StrBuf top(path);
        if (rev2)
            top << "#" << *rev2;
        else if (rev1)
            top << "#" << *rev1;
        else if (sr2)
            top << "@" << *sr2;
        else if (sr)
            top << "@" << *sr;
        AddArg(top);
        request->CommandRunner("filelog", 0, nullptr, &history);
        request->EndCommand();
        if (request->Ended())
            return;
    }
    if (rev1) {
        path << "#" << *rev1;
        if (rev2)
            path << ",#" << *rev2;
    } else if (sr) {
        path << "@" << *sr;
        if (sr2)
            path << ",@" << *sr2;
    }
    q9wAnnotatePane pane(view, request, status.headRevText, status.headChangeText);
    if (detailed) {
        // Only the address is handed over, so table must outlive the annotate command.
        pane.historyTable = &table;
        pane.columnWidth = changeWidth;
        pane.userWidth = userWidth;
    }
    AddArg("-q");
    if (ac == Ac::AnnotatedWithDeletedLines || ac == Ac::AnnotatedWithDetailsAndDeletedLines)
        AddArg("-a");
    if (detailed) {
        // Lines are then labelled with change numbers instead of revision numbers.
        AddArg("-c");
        if (follow)
            AddArg(follow);
    }
    AddArg(path);
    request->CommandRunner("annotate", 0, nullptr, &pane);
    request->EndCommand();
    // The popups gathered during filelog are held back until the annotate output is complete.
    if (detailed && popups.Length())
        q9wAnnFilelogPane::WritePopups(request, popups);
}

// Only writes the form for choosing two files; no server command runs here.
void q9wHistoryPages::Diff2Form()
{
    q9wDiff2FilesPane form(view, request);
    form.BeginPane();
    form.WriteForm();
    form.EndPane();
}
