/*
 * Builds the tables of action codes with their menu texts and titles, grouped by menu, and answers
 * lookups over them. Words are copied from a code's row while the program is built, except where
 * an entry holds its own. Lookups run two ways: text, title and file questions go straight to the
 * row by code, while position questions search one group's entries. The popup masks rest on those
 * positions, so the order of entries within a group decides which bits are set.
 */
#include "web/server/actiontexts.h"

#include <cstddef>

#include "web/server/actioncodes.h"

namespace {

const char kUnknown[] = "Unknown command";

// A code with the words of its row, or with a menu text of its own and
// the row's title.
constexpr ActionEntry Words(int code, const char *menuText = nullptr)
{
    // A null menuText means the row's own text; the title comes from the row either way.
    const ActionRow &row = ActionRowOf(code);
    return {code, menuText ? menuText : row.menuText, row.title};
}

// The groups list every code the menus offer, in menu order. Their
// entries take the words of the code's row; the client groups, which the
// name lookups do not see, hold words of their own.
constexpr ActionEntry kJob[] = {
    Words(Ac::ViewJobs),
    Words(Ac::CreateJob),
    Words(Ac::ViewJob),
    Words(Ac::EditJob),
    Words(Ac::DeleteJob),
    Words(Ac::AddJobToPendingChangelist),
    Words(Ac::AddJobToSubmittedChangelist),
    Words(Ac::ViewFixesForJob),
    Words(Ac::ViewFieldDescriptions),
};

// Ac::EditClient stands here and in kCurrentClient with different words, so its text depends on
// the group it is read from. ActionMenuText returns the row's words instead.
constexpr ActionEntry kClient[] = {
    {Ac::ViewClient, "View client", "View Client"},
    {Ac::EditClient, "Edit client...", "Edit Client"},
    {Ac::SwitchToClient, "Switch to Client", "Switch to Client"},
};

constexpr ActionEntry kLabel[] = {
    Words(Ac::ViewLabels),       Words(Ac::CreateLabelSpec),
    Words(Ac::ViewLabelSpec),    Words(Ac::EditLabelSpec),
    Words(Ac::DeleteLabelSpec),  Words(Ac::UseLabelAsTemplate),
    Words(Ac::ViewFilesInLabel), Words(Ac::ViewFilesInLabelAsText),
    Words(Ac::AddReplaceFiles),  Words(Ac::SyncWorkspaceToLabel),
};

constexpr ActionEntry kBranch[] = {
    Words(Ac::ViewBranches),         Words(Ac::CreateBranchSpec),
    Words(Ac::ViewBranchSpec),       Words(Ac::EditBranchSpec),
    Words(Ac::DeleteBranchSpec),     Words(Ac::IntegrateUsingBranchSpec),
    Words(Ac::CompareBranchedFiles),
};

// Positions here feed kSubmittedChangeMask: a new entry before Ac::SyncToChangelist moves the bits
// of those after it, and a sixth entry would take bit 5, which the mask uses for its separator.
constexpr ActionEntry kChangelist[] = {
    Words(Ac::ViewSubmittedChangelists), Words(Ac::ViewChangelist),   Words(Ac::EditChangelist),
    Words(Ac::AddJobToChangelist),       Words(Ac::SyncToChangelist),
};

constexpr ActionEntry kFolder[] = {
    Words(Ac::DepotTree),
    Words(Ac::DiffTwoFolders),
    Words(Ac::SyncToHeadRevisions),
    Words(Ac::SyncFolder),
    Words(Ac::RemoveFolderFromWorkspace),
    Words(Ac::OpenFolderForEdit),
    Words(Ac::OpenFolderForAdd),
    Words(Ac::OpenFolderForDelete),
    Words(Ac::RevertUnchangedFiles),
    Words(Ac::RevertFolder),
    Words(Ac::IntegrateFolder),
    Words(Ac::ResolveFolder),
    Words(Ac::ChangeFolderFiletype),
    Words(Ac::LockFolder),
    Words(Ac::UnlockFolder),
};

constexpr ActionEntry kFile[] = {
    Words(Ac::RevisionHistory),
    Words(Ac::OpenHeadRevisionInBrowser),
    Words(Ac::SyncFile),
    Words(Ac::RemoveFileFromWorkspace),
    Words(Ac::OpenFileForEdit),
    Words(Ac::OpenFileForAdd),
    Words(Ac::OpenFileForDelete),
    Words(Ac::RevertUnchangedFile),
    Words(Ac::RevertFile),
    Words(Ac::ViewWorkspaceFileText),
    Words(Ac::ViewFileRevisionText),
    Words(Ac::ViewAnnotatedFileText),
    Words(Ac::DiffSyncedVsWorkspace),
    Words(Ac::DiffSyncedVsHead),
    Words(Ac::DiffHeadVsWorkspace),
    Words(Ac::DiffTwoDepotFiles),
    Words(Ac::OpenWorkspaceFileInEditor),
    Words(Ac::EditWorkspaceFile),
    Words(Ac::IntegrateFile),
    Words(Ac::ResolveFile),
    Words(Ac::ChangeFileFiletype),
    Words(Ac::LockFile),
    Words(Ac::UnlockFile),
    Words(Ac::DownloadFileFromWorkspace),
    Words(Ac::UploadFileToWorkspace),
};

constexpr ActionEntry kCurrentClient[] = {
    {Ac::EditClient, "Edit current client...", "Edit Current Client"},
    Words(Ac::ChooseClient, "Choose client..."),
};

// The diff pages (Ac::DiffRevisions, Ac::DiffFormPost, Ac::DiffTwoFiles)
// complete their texts, which end in a blank, with the names of what they
// compare.
constexpr ActionEntry kPage[] = {
    Words(Ac::FileSubmittedChangelists),
    Words(Ac::PendingChangelists),
    Words(Ac::Settings),
    Words(Ac::FileState),
    Words(Ac::ViewLabelsInPath),
    Words(Ac::DiffRevisions),
    Words(Ac::DiffFormPost),
    Words(Ac::DiffTwoFiles),
    Words(Ac::RunQ9Command),
    Words(Ac::ChooseClient),
    Words(Ac::AnnotatedWithDeletedLines),
    Words(Ac::AnnotatedWithDetails),
    Words(Ac::AnnotatedWithDetailsAndDeletedLines),
    Words(Ac::HideListviewColumns),
    Words(Ac::DiffTwoFoldersPage),
};

// N is deduced from the array, so the count follows the entries. The group keeps a pointer to
// them, so the array must outlive it.
template <size_t N> constexpr ActionGroup Group(const char *name, const ActionEntry (&entries)[N])
{
    return {name, entries, (int)N};
}

// A restricted popup mask: the items of these codes and one separator bit.
struct Mask {
    ActionGroupId group;
    int codes[4]; // 0 ends a shorter list
    // A ready bit value, not a position. In each of the three masks below it is the bit just past
    // the group's last entry, such as 1024 for the ten label entries, and must be changed by hand
    // when the group grows.
    int separator;
};
const Mask kSubmittedChangeMask = {
    GroupChangelist, {Ac::ViewChangelist, Ac::AddJobToChangelist, Ac::SyncToChangelist}, 32};
const Mask kBranchMask = {
    GroupBranch, {Ac::ViewBranchSpec, Ac::IntegrateUsingBranchSpec, Ac::CompareBranchedFiles}, 128};
const Mask kLabelMask = {
    GroupLabel,
    {Ac::ViewLabelSpec, Ac::UseLabelAsTemplate, Ac::ViewFilesInLabel, Ac::ViewFilesInLabelAsText},
    1024};

// For the changelist mask, the codes stand at positions 1, 3 and 4, so 32 | 2 | 8 | 16 gives 58.
int MaskOf(const Mask &m)
{
    int mask = m.separator;
    for (int code : m.codes) {
        // Unfilled slots of codes are zero and are skipped here, as is a code the group lacks;
        // shifting by -1 would be undefined.
        int pos = code ? ActionPosition(m.group, code) : -1;
        if (pos >= 0)
            mask |= 1 << pos;
    }
    return mask;
}

const char *OrUnknown(const char *text) { return text ? text : kUnknown; }

} // namespace

// Indexed by group id, so the rows must stay in the order of the ActionGroupId values.
const ActionGroup ActionCodeTable[ActionGroupCount] = {
    Group("job", kJob),
    Group("client", kClient),
    Group("label", kLabel),
    Group("branch", kBranch),
    Group("changelist", kChangelist),
    Group("folder", kFolder),
    Group("file", kFile),
    Group("current client", kCurrentClient),
    Group("page", kPage),
};

// Returns the zero-based place of the first entry with this code, or -1 for a group out of range
// or a code not in it.
int ActionPosition(int group, int ac)
{
    if (group < 0 || group >= ActionGroupCount)
        return -1;
    const ActionGroup &g = ActionCodeTable[group];
    for (int i = 0; i < g.count; ++i)
        if (g.entries[i].code == ac)
            return i;
    return -1;
}

const char *ActionMenuText(int ac)
{
    // The range is tested before the row is read; a code outside it, or a row with a null text,
    // yields kUnknown, so callers never get null.
    return OrUnknown(ac >= 0 && ac < Ac::Count ? ActionRowOf(ac).menuText : nullptr);
}

const char *ActionTitle(int ac)
{
    return OrUnknown(ac >= 0 && ac < Ac::Count ? ActionRowOf(ac).title : nullptr);
}

bool IsFileAction(int ac)
{
    // A code out of range counts as no file action.
    return ac >= 0 && ac < Ac::Count && (ActionRowOf(ac).facts & ActionRow::OneFile);
}

int SubmittedChangeMenuMask() { return MaskOf(kSubmittedChangeMask); }

// Positions 2, 5 and 6 with the separator: 4 + 32 + 64 + 128 = 228.
int BranchMenuMask() { return MaskOf(kBranchMask); }

// Positions 2, 5, 6 and 7 with the separator: 4 + 32 + 64 + 128 + 1024 = 1252.
int LabelMenuMask() { return MaskOf(kLabelMask); }
