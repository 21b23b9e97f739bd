/*
 * Holds the action table, and the functions that answer questions about an action code, against
 * expectations written out by hand, so that a changed row shows up as a difference between two
 * sources. Number lists go through Codes into sets, and CheckAll walks a range wider than the
 * table, so that codes without a row are asked about too. TableIsWhole works the other way: it
 * compares the parts of a row with one another and with the functions that answer for it. The raw
 * command filter and the base 62 text are tested on their own. The tests share only constant data
 * and may run in any order.
 */
#include "web/server/actioncodes.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A list of codes written as "0, 10, 14-22, ...".
std::set<int> Codes(const std::string &text)
{
    // A set drops repeats, so a code written twice in one text passes unnoticed here; a test that
    // cares has to look for it itself.
    std::set<int> out;
    std::stringstream in(text);
    std::string item;
    // From "10, 14-22" this yields "10" and " 14-22". The blank after the comma does no harm,
    // because std::stoi skips leading white space.
    while (std::getline(in, item, ',')) {
        size_t dash = item.find('-');
        // Without a dash the length is npos and the whole item is taken. A leading dash would
        // leave std::stoi an empty string, for which it throws, so a list cannot name a negative
        // code.
        int lo = std::stoi(item.substr(0, dash));
        // A single code is a range of one: "43" gives lo = hi = 43, while "14-22" gives 14 and 22,
        // which become nine codes.
        int hi = dash == std::string::npos ? lo : std::stoi(item.substr(dash + 1));
        // Both ends belong to the range. A range written backwards adds nothing and raises no
        // error.
        for (int c = lo; c <= hi; ++c)
            out.insert(c);
    }
    return out;
}

// Every code from well below 0 to well above 211 against the lists.
template <class F> void CheckAll(const char *name, const std::set<int> &yes, F fn)
{
    // An expectation that fails does not stop the loop, so one run names every code on which the
    // function and the list disagree. Codes below 0 are in no list that Codes can build, so the
    // function has to answer false for them.
    for (int ac = -300; ac < 600; ++ac)
        EXPECT_EQ(fn(ac), yes.count(ac) == 1) << name << " " << ac;
}

// The lambdas fit each function to the one loop over int. Where the code is cast to unsigned, -1
// arrives as the largest unsigned value, so the negative codes also try those functions far above
// the table. The classes may overlap: 21 stands in the browse-only, the file and the spec list.
TEST(ActionCodes, Classifications)
{
    CheckAll("browse-only",
             Codes("0, 10, 14-22, 30, 43, 61, 62, 64, 69, 71, 72, 77-84, 93, 94, 97, 98, 100, "
                   "102-104, 106, 107, 109, 111, 118, 126, 127, 130, 131, 133, 135, 142-144, "
                   "146, 148, 150-152, 158, 160-172, 181-185, 187-189, 191, 193-195, 199-211"),
             [](int ac) { return IsBrowseOnlyAction((unsigned)ac); });
    CheckAll("folder", Codes("30, 43, 56-63, 71-73, 83, 146-149, 156, 208, 209"),
             [](int ac) { return IsFolderPathAction(ac); });
    CheckAll("file",
             Codes("18, 19, 21, 22, 24-29, 44-55, 64-70, 98, 104-106, 142, 143, 170-172, "
                   "175-178, 185, 190, 193, 194, 196, 197, 203, 205, 207"),
             [](int ac) { return IsFilePathAction((unsigned)ac); });
    CheckAll("spec",
             Codes("5-8, 10-12, 14-17, 20, 21, 23, 75, 76, 102, 108, 110-113, 115-123, 125, "
                   "126, 128-131, 133, 135-139, 145, 153, 154, 160-163, 166, 167, 174, 181, "
                   "184, 199, 201"),
             [](int ac) { return IsSpecAction((unsigned)ac); });
    // This list has to stay clear of the browse-only one: 11-13, for example, fits between the 10
    // and the 14-22 there. The next test demands the same of the functions themselves.
    CheckAll("form page",
             Codes("11-13, 31-42, 44-48, 50, 51, 56-60, 65-68, 74-76, 105, 108, 113-117, 121, "
                   "123, 124, 128, 132, 134, 136-138, 145, 155, 173-175, 177, 186, 190"),
             [](int ac) { return IsFormPageAction((unsigned)ac); });
}

// A page that only shows a form is not browse-only (the same-origin rule
// holds it), and never one of the codes that run their change at once.
TEST(ActionCodes, FormPagesChangeNothingThemselves)
{
    // Asks the two functions about each other instead of a list, so it still holds them apart when
    // both lists above are edited together.
    for (int ac = 0; ac < 212; ++ac)
        EXPECT_FALSE(IsFormPageAction((unsigned)ac) && IsBrowseOnlyAction((unsigned)ac)) << ac;
    // These have to answer false whatever the browse-only answer is. A code that is changed to
    // show a form first must leave this list and join the form page list above.
    for (int ac : {1, 3, 4, 5, 6, 7, 8, 9, 24, 25, 26, 27, 28, 29, 49, 52, 53, 54, 55, 85, 86, 87,
                   88, 89, 90, 91, 92, 95, 96, 110, 112, 119, 120, 122, 125, 129, 176, 178, 179,
                   192, 196})
        EXPECT_FALSE(IsFormPageAction((unsigned)ac)) << ac;
}

TEST(ActionCodes, PageKinds)
{
    // The codes expected to be PageCommand. They share no code with the help list, so the order in
    // which the two are asked below does not matter.
    std::set<int> command =
        Codes("1, 4, 24-26, 29, 32, 54, 61, 85-88, 95, 96, 136-138, 145, 192, 199");
    std::set<int> help = Codes("21, 151");
    // Everything in neither list is expected to be PageBrowse, codes outside the table included:
    // 25 gives PageCommand, 151 gives PageHelp, and -300 gives PageBrowse.
    for (int ac = -300; ac < 600; ++ac) {
        int want = command.count(ac) ? PageCommand : help.count(ac) ? PageHelp : PageBrowse;
        EXPECT_EQ(PageKindOfAction(ac), want) << ac;
    }
}

TEST(ActionCodes, TabsCoverEveryCodeOnce)
{
    // The position in this array is the tab number that TabOfAction must return, so the strings
    // cannot be reordered, and a new tab also needs the loop bound below raised.
    const char *tabs[] = {
        "2, 20, 21, 60, 84, 99, 100, 139-141, 144, 146-149, 151, 152, 157-159, 163-171, 174, "
        "180, 181, 191, 195, 198-200, 202, 204",
        "0, 1, 3, 4, 9, 18, 19, 22, 24-31, 33-42, 44, 46-59, 61-68, 70-73, 83, 85-92, 94-96, "
        "98, 101, 104-106, 142, 143, 145, 160, 161, 172, 173, 175-179, 185, 190, 192-194, 196, "
        "197, 201, 203, 205-209",
        "6, 11-13, 23, 32, 45, 74, 155",
        "5, 10, 43, 69, 93, 132-134, 153, 154, 156",
        "14, 82, 121-126, 138, 187",
        "16, 77, 112-120, 127, 137, 150, 184",
        "7, 15, 75, 80, 102, 103, 182, 183, 186, 188",
        "8, 17, 76, 81, 189",
        "107-111, 128-131, 135, 136, 210",
        "78, 79, 97",
        "162",
    };
    // Turns the lists round, from tab to codes into code to tab, so that gaps and double entries
    // can be seen.
    std::map<int, int> tabOf;
    for (int tab = 0; tab < 11; ++tab)
        for (int ac : Codes(tabs[tab])) {
            // Has to come before the assignment, which would make the count 1 for every code. Only
            // a code in two different tabs is caught; Codes has already merged a repeat within one
            // string.
            EXPECT_EQ(tabOf.count(ac), 0u) << "code " << ac << " in two tabs";
            tabOf[ac] = tab;
        }
    for (int ac = 0; ac <= 210; ++ac) {
        // Stops the test at a gap. Otherwise tabOf[ac] on the next line would insert the missing
        // code with tab 0, and a function that also answers 0 would pass.
        ASSERT_EQ(tabOf.count(ac), 1u) << "code " << ac << " in no tab";
        EXPECT_EQ(TabOfAction((unsigned)ac), tabOf[ac]) << ac;
    }
    // Codes in no list fall back to tab 0. That includes 211, which the browse-only list names but
    // no tab does.
    for (int ac : {211, 212, 1000, -1})
        EXPECT_EQ(TabOfAction((unsigned)ac), 0) << ac;
    // Two tabs pinned by plain numbers, so that reordering the strings and the table alike still
    // fails: 162 is in the eleventh string, index 10, and 79 in the tenth, index 9.
    EXPECT_EQ(TabOfAction(162), 10);
    EXPECT_EQ(TabOfAction(79), 9);
}

// The table holds one row for every code, at its code, and each row's
// facts agree with one another.
TEST(ActionCodes, TableIsWhole)
{
    for (int code = 0; code < Ac::Count; ++code) {
        const ActionRow &row = ActionRowOf(code);
        SCOPED_TRACE("code " + std::to_string(code));
        // Must hold before the rest means anything, since a shifted table would have every later
        // check read another code's row; hence ASSERT. It also shows that the alias has a row of
        // its own and is not handed the row of its target.
        ASSERT_EQ(row.code, code);
        // No bit past the last fact.
        EXPECT_EQ(row.facts & ~((ActionRow::NoSelection << 1) - 1), 0u);
        // The three bounds hold only while the enumerators named here are the highest of their
        // kinds; a value added after one of them has to replace it here.
        EXPECT_LE(row.effect, ActionChanges);
        EXPECT_LE(row.kind, PageHelp);
        EXPECT_LE(row.tab, TabRun);
        // What may run in browse-only mode only shows; the login's end
        // runs there all the same, its start as a confirmation.
        bool browseOnly = row.facts & ActionRow::BrowseOnly;
        // For the remaining codes the equality below works in both directions: a row that only
        // shows but lacks the BrowseOnly fact fails just as a changing row that has it.
        if (code == Ac::StartLogout)
            EXPECT_EQ(row.effect, ActionShowsForm);
        else if (code == Ac::Logout)
            EXPECT_EQ(row.effect, ActionChanges);
        else
            EXPECT_EQ(row.effect == ActionShows, browseOnly);
        // The effect alone does not make a form page: a row with ActionShowsForm that also carries
        // BrowseOnly must answer false. This is what keeps form pages and browse-only codes apart.
        EXPECT_EQ(IsFormPageAction((unsigned)code), !browseOnly && row.effect == ActionShowsForm);
        // An object is a folder or a file, never both; a one-file action
        // names its file.
        EXPECT_FALSE((row.facts & ActionRow::OnFolder) && (row.facts & ActionRow::OnFile));
        if (row.facts & ActionRow::OneFile)
            EXPECT_TRUE(row.facts & ActionRow::OnFile);
        // A code with a menu text has a title, and the title never carries
        // the form mark "..." that a menu text may.
        if (row.menuText)
            EXPECT_NE(row.title, nullptr);
        // A title may stand without a menu text, so it is checked on its own. The guard is needed
        // because strstr must not be given a null pointer.
        if (row.title) {
            EXPECT_NE(row.title[0], 0);
            EXPECT_EQ(strstr(row.title, "..."), nullptr);
        }
        // The relocation alone answers exactly where no page is named.
        EXPECT_EQ(row.route.kind == RouteKind::RelocOnly, row.route.page == PageId::None);
    }
    // A code outside the table is answered as one row of it; the alias of
    // the pending changelists is answered by theirs and repeats its facts.
    const ActionRow &alias = ActionRowOf(Ac::AsPendingChangelists);
    // The row whose facts, tab and route the alias has to repeat; a change to one of the two rows
    // must be made in the other.
    const ActionRow &pending = ActionRowOf(Ac::PendingChangelists);
    EXPECT_EQ(NormalAction(Ac::AsPendingChangelists), Ac::PendingChangelists);
    EXPECT_EQ(alias.effect, pending.effect);
    // The facts of the object and the mode; the pages ask the rest with
    // the code of the request, which stays the alias (its footer carries
    // no permalink of its own).
    const unsigned answered = ActionRow::BrowseOnly | ActionRow::OnFolder | ActionRow::OnFile |
                              ActionRow::OnSpec | ActionRow::OneFile;
    // Only the masked facts are compared, because the row of the pending changelists may carry
    // more, such as the Permalink fact that its list below demands.
    EXPECT_EQ(alias.facts & answered, pending.facts & answered);
    // The alias itself may carry none of those further facts, so a new fact given to the pending
    // changelists must not be copied into its row.
    EXPECT_EQ(alias.facts & ~answered, 0u);
    EXPECT_EQ(alias.tab, pending.tab);
    EXPECT_EQ(alias.route.kind, pending.route.kind);
    EXPECT_EQ(alias.route.page, pending.route.page);
    EXPECT_EQ(alias.route.flags, pending.route.flags);
    // Ac::Count is the first code past the last row, so this catches a bound that is off by one as
    // well as negative codes.
    for (int ac : {-1, -212, Ac::Count, Ac::Count + 1, 100000})
        EXPECT_EQ(NormalAction(ac), Ac::OpenHeadRevisionInBrowser) << ac;
    // Every code but the alias maps to itself; a second alias would have to be exempted here too.
    for (int ac = 0; ac < Ac::Count; ++ac)
        if (ac != Ac::AsPendingChangelists)
            EXPECT_EQ(NormalAction(ac), ac);
}

// Each fact of the rows against the list of codes it was once written
// as: every code from well below 0 to well above the table has the fact
// exactly when the list names it.
struct FactList {
    // A single bit, used both as the question to ActionHas and as a mask when the lists are added
    // up.
    ActionRow::Fact fact;
    // Printed with a failure, to tell which list disagreed.
    const char *what;
    // The order is free, but a code may appear only once.
    std::vector<int> codes;
};

// One entry for each fact beyond the five of object and mode. A code may stand in several lists:
// Ac::SyncToHeadRevisions is in Untagged, StatusPath, Captured, PreviewPath and NoSelection.
// Whoever adds a code or changes its row has to go through all the lists, since a fact set in the
// row but absent here fails, and so does the reverse.
const FactList kFactLists[] = {
    {ActionRow::Untagged,
     "the commands that ask the server for plain text",
     {Ac::SyncToHeadRevisions,
      Ac::RevertUnchangedFiles,
      Ac::SaveSubmittedChangelist,
      Ac::SavePendingChangelist,
      Ac::SyncFileCommand,
      Ac::EditFileCommand,
      Ac::DeleteFileCommand,
      Ac::RevertFileCommand,
      Ac::RemoveFileFromWorkspace,
      Ac::LockFile,
      Ac::UnlockFile,
      Ac::RevertUnchangedFile,
      Ac::RunOpenForAdd,
      Ac::RunSync,
      Ac::RunOpenForEdit,
      Ac::RunOpenForDelete,
      Ac::RunRevert,
      Ac::RunLock,
      Ac::RunUnlock,
      Ac::RunIntegrate,
      Ac::RunChangeFiletype,
      Ac::RunAddReplaceFiles,
      Ac::ConfirmDeletePost,
      Ac::UrlCommandText,
      Ac::SyncToRevision,
      Ac::AnnotateOptionsPost,
      Ac::AddFileCommand,
      Ac::ColumnChooserPost,
      Ac::FileColumnsPost}},
    {ActionRow::StatusPath,
     "the operations whose status shows the path they worked on",
     {Ac::SyncToHeadRevisions,
      Ac::ResolveByUrl,
      Ac::LockCommand,
      Ac::RevertUnchangedFiles,
      Ac::UnlockCommand,
      Ac::SyncFileCommand,
      Ac::EditFileCommand,
      Ac::DeleteFileCommand,
      Ac::LockFileCommand,
      Ac::UnlockFileCommand,
      Ac::RevertFileCommand,
      Ac::RemoveFolderFromWorkspace,
      Ac::RemoveFileFromWorkspace,
      Ac::LockFile,
      Ac::UnlockFile,
      Ac::RevertUnchangedFile,
      Ac::RunOpenForAdd,
      Ac::RunSync,
      Ac::RunOpenForEdit,
      Ac::RunOpenForDelete,
      Ac::RunResolve,
      Ac::RunRevert,
      Ac::RunLock,
      Ac::RunUnlock,
      Ac::RunIntegrate,
      Ac::RunChangeFiletype,
      Ac::ResolveInBrowser,
      Ac::SyncToRevision,
      Ac::AddFileCommand}},
    {ActionRow::Captured,
     "the processors whose output is captured into the file page",
     {Ac::SyncToHeadRevisions,
      Ac::RevertUnchangedFiles,
      Ac::SyncFileCommand,
      Ac::EditFileCommand,
      Ac::DeleteFileCommand,
      Ac::RevertFileCommand,
      Ac::SyncFile,
      Ac::SubmitFile,
      Ac::OpenFileForEdit,
      Ac::OpenFileForDelete,
      Ac::ChangeFileFiletype,
      Ac::RemoveFileFromWorkspace,
      Ac::IntegrateFile,
      Ac::ResolveFile,
      Ac::LockFile,
      Ac::UnlockFile,
      Ac::RevertUnchangedFile,
      Ac::RevertFileNow,
      Ac::RunOpenForAdd,
      Ac::RunSync,
      Ac::RunOpenForEdit,
      Ac::RunOpenForDelete,
      Ac::RunResolve,
      Ac::RunIntegrate,
      Ac::RunChangeFiletype,
      Ac::OpenFileForAdd,
      Ac::SyncToRevision,
      Ac::AddFileCommand}},
    {ActionRow::ProcStatus,
     "the processors whose result the file page shows as its status",
     {Ac::RevertUnchangedFiles, Ac::SyncFileCommand, Ac::EditFileCommand, Ac::DeleteFileCommand,
      Ac::RevertFileCommand, Ac::RemoveFileFromWorkspace, Ac::LockFile, Ac::UnlockFile,
      Ac::RevertUnchangedFile, Ac::RunOpenForAdd, Ac::RunSync, Ac::RunOpenForEdit,
      Ac::RunOpenForDelete, Ac::RunResolve, Ac::RunIntegrate, Ac::RunChangeFiletype,
      Ac::AddFileCommand}},
    {ActionRow::FramedTwice,
     "the pages that frame the spec pane twice",
     {Ac::ViewBranchSpec, Ac::ViewClient, Ac::ViewLabelSpec, Ac::ViewUser, Ac::EditClient,
      Ac::EditUser, Ac::Settings, Ac::EditJob, Ac::ViewJob, Ac::CreateLabelSpec,
      Ac::UseLabelAsTemplate, Ac::EditLabelSpec, Ac::EditBranchSpec, Ac::CreateBranchSpec,
      Ac::CreateJob, Ac::ViewFixesForJob, Ac::RunQ9Command, Ac::ChooseClient, Ac::CreateClient}},
    {ActionRow::PreviewPath,
     "the previews that show the path they work on",
     {Ac::SyncToHeadRevisions, Ac::ResolveByUrl, Ac::RevertUnchangedFiles, Ac::SyncFileCommand,
      Ac::RevertFileCommand, Ac::RemoveFolderFromWorkspace, Ac::RemoveFileFromWorkspace,
      Ac::RevertUnchangedFile, Ac::RunSync, Ac::RunResolve, Ac::RunRevert, Ac::RunIntegrate,
      Ac::SyncToRevision}},
    {ActionRow::Permalink,
     "the pages whose footer always carries the permalink",
     {Ac::EditPendingChangelist, Ac::ViewWorkspaceFileText, Ac::DiffSyncedVsWorkspace,
      Ac::DiffSyncedVsHead, Ac::DiffHeadVsWorkspace, Ac::PendingChangelists, Ac::EditClient,
      Ac::EditUser, Ac::EditChangelist, Ac::EditWorkspaceFile, Ac::DiffFormPost,
      Ac::DiffRevisionVsWorkspace, Ac::DiffTwoFiles}},
    {ActionRow::DiffLink,
     "the diff pages that keep their d-arguments in a permalink",
     {Ac::DiffRevisions, Ac::DiffSyncedVsWorkspace, Ac::DiffSyncedVsHead, Ac::DiffHeadVsWorkspace,
      Ac::DiffFormPost, Ac::DiffRevisionVsWorkspace, Ac::DiffTwoDepotFiles, Ac::DiffTwoFiles,
      Ac::DiffTwoFolders}},
    {ActionRow::NoClientYet,
     "the pages reachable before a client is chosen",
     {Ac::ObjectUrl, Ac::ViewClient, Ac::Help, Ac::EditClient, Ac::Settings, Ac::ViewClients,
      Ac::SettingsPost, Ac::SwitchToClient, Ac::StartLogout, Ac::Logout, Ac::ClientChoicePost,
      Ac::CreateClient, Ac::ClientsFilterPost}},
    {ActionRow::NoClientCheck,
     "the pages reachable with an unusable client",
     {Ac::ViewClient, Ac::Settings, Ac::ViewClients, Ac::SettingsPost, Ac::SwitchToClient,
      Ac::StartLogout, Ac::Logout, Ac::ChooseClient, Ac::ClientChoicePost, Ac::ClientsFilterPost}},
    {ActionRow::NoCancel,
     "the pages that offer no Cancel and no Logout",
     {Ac::Help, Ac::SubmitFolder, Ac::FindFilesForm, Ac::DeleteJob, Ac::DeleteLabelSpec,
      Ac::DeleteBranchSpec, Ac::CancelCommand, Ac::RevertFile}},
    {ActionRow::SpecSave,
     "the spec saves",
     {Ac::SaveSubmittedChangelist, Ac::SavePendingChangelist, Ac::SaveClient, Ac::SaveUser,
      Ac::SaveJob, Ac::SaveLabelSpec, Ac::SaveBranchSpec}},
    {ActionRow::OlderApi,
     "the pages that speak the older command interface",
     {Ac::DiffRevisions, Ac::DiffSyncedVsHead, Ac::CompareBranchedFiles, Ac::DiffFormPost,
      Ac::DiffRevisionVsWorkspace, Ac::DiffVsSelectedRevisionPost, Ac::DiffTwoFiles}},
    {ActionRow::RefererState,
     "the addresses that take their state from the Referer",
     {Ac::ObjectUrl, Ac::OpenHeadRevisionInBrowser, Ac::UrlCommandText, Ac::UrlCommandTagged,
      Ac::UrlCommandXml}},
    {ActionRow::DiffPage,
     "the diff pages of the file page",
     {Ac::DiffRevisions, Ac::DiffSyncedVsWorkspace, Ac::DiffSyncedVsHead, Ac::DiffHeadVsWorkspace,
      Ac::DiffFormPost, Ac::DiffRevisionVsWorkspace, Ac::DiffTwoFiles}},
    {ActionRow::ResultHead,
     "the menu processor pages headed \"Command Result\"",
     {Ac::RemoveFileFromWorkspace, Ac::LockFile, Ac::UnlockFile, Ac::RevertUnchangedFile,
      Ac::RevertFileNow, Ac::RunDeleteLabel, Ac::RunDeleteBranch, Ac::RunDeleteJob}},
    {ActionRow::Comparing,
     "the file pages whose help is the comparing topic",
     {Ac::DiffRevisions, Ac::DiffSyncedVsWorkspace, Ac::DiffSyncedVsHead, Ac::DiffHeadVsWorkspace,
      Ac::DiffRevisionVsWorkspace, Ac::DiffTwoDepotFiles, Ac::DiffTwoFiles,
      Ac::ViewAnnotatedFileText, Ac::AnnotatedWithDeletedLines, Ac::AnnotatedWithDetails,
      Ac::AnnotatedWithDetailsAndDeletedLines}},
    {ActionRow::ViewerList,
     "the folder lists that viewer mode shows",
     {Ac::FilesMatching, Ac::OpenedFilesAllClients, Ac::SwitchToDepotView, Ac::SwitchToClientView,
      Ac::DepotTree}},
    {ActionRow::FilterList,
     "the file filters that say when they found no files",
     {Ac::FilesMatching, Ac::UnsyncedFiles, Ac::UnresolvedFiles, Ac::FilesMissingFromWorkspace,
      Ac::OpenedUnchangedFiles, Ac::ChangedUnopenedFiles, Ac::OpenedFilesAllClients}},
    {ActionRow::NoSelection,
     "the file pages whose file menu selects no item",
     {Ac::SyncToHeadRevisions, Ac::RemoveFileFromWorkspace, Ac::LockFile, Ac::UnlockFile,
      Ac::RevertUnchangedFile}},
};

TEST(ActionCodes, FactsStandInTheirRows)
{
    // Collects the bits of the lists handled so far; it serves to find a fact listed twice and, at
    // the end, a fact listed nowhere.
    unsigned seen = 0;
    for (const FactList &list : kFactLists) {
        std::set<int> yes(list.codes.begin(), list.codes.end());
        // The set is smaller than the vector when a code was written twice, which the comparison
        // below could not show.
        ASSERT_EQ(yes.size(), list.codes.size()) << list.what;
        // ActionHas has to answer for the code as given, not for its normal code. NormalAction
        // turns -1 into Ac::OpenHeadRevisionInBrowser, which has RefererState, yet ActionHas(-1,
        // RefererState) must be false. Likewise the alias of the pending changelists must not be
        // given their Permalink.
        CheckAll(list.what, yes, [&](int ac) { return ActionHas(ac, list.fact); });
        // Comes before the bit is added, as it would otherwise find the list's own fact.
        EXPECT_EQ(seen & list.fact, 0u) << list.what << ": two lists for one fact";
        seen |= list.fact;
    }
    // The five facts of the object and the mode have their own test.
    const unsigned older = ActionRow::BrowseOnly | ActionRow::OnFolder | ActionRow::OnFile |
                           ActionRow::OnSpec | ActionRow::OneFile;
    // Whatever remains after masking out the listed facts and the older five is a bit that some
    // row sets and no list explains, so a new fact used in the table needs its list above.
    for (int code = 0; code < Ac::Count; ++code)
        EXPECT_EQ(ActionRowOf(code).facts & ~(seen | older), 0u) << "a fact of no list: " << code;
}

// A list page's block in the Q9WStates cookie: one bit per kind of list,
// the same for the lists that share a page.
TEST(ActionCodes, StatesBitsOfTheListPages)
{
    // Each value is a single bit, so the kinds can be combined in one number. Ac::FilesMatching
    // and Ac::DepotTree share 128, and the two label lists share 8.
    const std::map<int, int> bits = {
        {Ac::FilesMatching, 128},
        {Ac::DepotTree, 128},
        {Ac::ViewSubmittedChangelists, 32},
        {Ac::PendingChangelists, 64},
        {Ac::ViewLabels, 8},
        {Ac::ViewLabelsInPath, 8},
        {Ac::ViewClients, 4},
        {Ac::ViewUsers, 2},
        {Ac::ViewBranches, 16},
        {Ac::ViewJobs, 1},
    };
    for (int ac = -300; ac < 600; ++ac) {
        auto it = bits.find(ac);
        // A code missing from the map must give 0. That goes for the alias of the pending
        // changelists too, although its target gives 64.
        EXPECT_EQ(ActionStatesBit(ac), it == bits.end() ? 0 : it->second) << ac;
    }
}

TEST(ActionCodes, RawCommands)
{
    // The filter names what it refuses, so an unknown word such as "zap" passes, and letter case
    // does not count. Some words are refused with whatever follows them: "groupx" and "reviewer"
    // fail like "group" and "review", with "groups" and "reviews" as exceptions. Others are
    // refused only as whole words: "set", "login", "trust" and "admin" fail, while "settings",
    // "logins", "trusted" and "admins" pass.
    struct {
        const char *name;
        bool allowed;
    } table[] = {
        {"describe", true},  {"groups", true},      {"reviews", true},     {"fstat", true},
        {"", true},          {"zap", true},         {"admin", false},      {"Admin", false},
        {"ADMIN", false},    {"obliterate", false}, {"Obliterate", false}, {"counter", false},
        {"counters", false}, {"COUNTERS", false},   {"group", false},      {"groupx", false},
        {"Group", false},    {"GROUPS", true},      {"review", false},     {"reviewer", false},
        {"Reviews", true},   {"trust", false},      {"Trust", false},      {"login", false},
        {"LOGIN", false},    {"logout", false},     {"tickets", false},    {"set", false},
        {"Set", false},      {"passwd", false},     {"PassWd", false},     {"protect", false},
        {"triggers", false}, {"typemap", false},    {"verify", false},     {"depots", false},
        {"flush", false},    {"jobspec", false},    {"logger", false},     {"monitor", false},
        {"settings", true},  {"logins", true},      {"trusted", true},     {"admins", true},
    };
    for (auto &row : table)
        EXPECT_EQ(IsRawCommandAllowed(row.name), row.allowed) << row.name;
    // A missing name is refused, unlike an unknown one.
    EXPECT_FALSE(IsRawCommandAllowed(nullptr));
}

TEST(ActionCodes, Base62)
{
    // The digits run 0-9, a-z, A-Z, padded with zeros to the width. 62 is 1 * 62 + 0, hence "010";
    // 3843 is 62 * 62 - 1, hence "0ZZ". Three digits end at 238327; 238328 is 62 to the third
    // power, and its leading 1 is dropped, leaving "000".
    struct {
        int value;
        const char *text;
    } table[] = {
        {0, "000"},  {9, "009"},  {10, "00a"},     {35, "00z"},     {36, "00A"},
        {61, "00Z"}, {62, "010"}, {238327, "ZZZ"}, {238328, "000"}, {3843, "0ZZ"},
    };
    for (auto &row : table) {
        // Filled without a terminator, so the comparison can only succeed when Base62Text writes
        // the closing zero itself. The size of 4 counts that zero, which leaves three digits.
        char buf[4] = {'x', 'x', 'x', 'x'};
        Base62Text(row.value, buf, 4);
        EXPECT_STREQ(buf, row.text) << row.value;
    }
    // A size of 1 has room for the terminator alone, so no digit of the 5 is written.
    char one[1] = {'x'};
    Base62Text(5, one, 1);
    EXPECT_EQ(one[0], 0);
    char guard[2] = {'g', 'g'};
    Base62Text(5, guard, 0); // writes nothing
    EXPECT_EQ(guard[0], 'g');
    // In C++ the remainder keeps the sign of the dividend: -1 % 62 is -1, which would be no valid
    // index into the digits. Only a letter or digit is demanded here, not a particular one.
    for (int v : {-1, -62, -238328, 123456})
        EXPECT_TRUE(isalnum((unsigned char)Base62Digit(v))) << v;
    // Base62Digit reduces its argument itself: 98 leaves 36, the first capital letter.
    EXPECT_EQ(Base62Digit(62 + 36), 'A');
}

} // namespace
