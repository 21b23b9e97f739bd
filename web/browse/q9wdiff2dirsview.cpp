/*
 * Turns the two sides named in the query into arguments for "diff2" and lets a q9wDiff2DirsPane
 * write the result. The query values are checked piece by piece, joined into two file arguments,
 * and the first is checked again as a whole before the command is started.
 */
#include "web/browse/q9wdiff2dirsview.h"

#include "client/clientapi.h"
#include "web/browse/q9wdiff2pane.h"
#include "web/browse/q9whistorypages.h"
#include "web/framework/q9wpasswdtestview.h"
#include "web/server/actioncodes.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"

q9wDiff2DirsView::q9wDiff2DirsView(q9wRequest *r) : q9wView(r)
{
    heading.Set(ActionTitle(Ac::DiffTwoFoldersPage));
    windowTitle.Set(ActionTitle(Ac::DiffTwoFoldersPage));
}

void q9wDiff2DirsView::Body()
{
    StrBuf sides[2];
    const char *files[] = {"fil1", "fil2"}, *revs[] = {"rev1", "rev2"}, *srs[] = {"sr1", "sr2"};
    for (int i = 0; i < 2; ++i) {
        StrPtr *fil = request->query.GetVar(files[i]);
        StrPtr *rev = request->query.GetVar(revs[i]);
        StrPtr *sr = request->query.GetVar(srs[i]);
        if ((fil && fil->Length() && !q9wHistoryPages::IsPathArg(fil->Text())) ||
            (rev && !q9wHistoryPages::IsRevision(rev->Text())) ||
            (sr && !q9wHistoryPages::IsRevSpec(sr->Text()))) {
            ShowError("Requested URL is invalid in this context.");
            return;
        }
        // A missing second folder falls back to the page's path; the first has no such fallback. A
        // revision wins over the other specifier: rev1=3 with sr1=rel gives "#3".
        if (fil)
            sides[i].Set(*fil);
        else if (i == 1)
            sides[i].Set(request->path);
        if (rev)
            sides[i] << "#" << *rev;
        else if (sr)
            sides[i] << "@" << *sr;
    }
    // Catches a missing or empty first folder, which the loop lets through.
    if (!sides[0].Length() || !q9wHistoryPages::IsPathArg(sides[0].Text())) {
        ShowError("Requested URL is invalid in this context.");
        return;
    }

    int serverLevel = q9wPasswdTestPane::ServerLevel(this, request);

    q9wDiff2DirsPane pane(this, request);
    StrPtr *dw = request->state.GetVar("dw");
    StrPtr *dc = request->state.GetVar("dc");
    StrBuf option;
    int context = -1;
    q9wHistoryPages::DiffOptions(dw ? dw->Text() : nullptr, dc ? dc->Text() : nullptr,
                                 serverLevel, option, context);
    // Options go in before the two paths, the order in which diff2 reads its command line.
    request->AddArg(StrRef("-q"));
    if (option.Length())
        request->AddArg(option);
    request->AddArg(sides[0]);
    request->AddArg(sides[1]);
    request->CommandRunner("diff2", 0, nullptr, &pane);
    request->EndCommand();
}
