#include "web/server/actiontexts.h"

#include <cstddef>

namespace {

const char kUnknown[] = "Unknown command";

const ActionEntry kJob[] = {
    {107, "View jobs", "View Jobs"},
    {128, "Create job...", "Create Job"},
    {111, "View job", "View Job"},
    {108, "Edit job...", "Edit Job"},
    {136, "Delete job", "Delete Job"},
    {155, "Add job to a pending changelist...", "Add Job to a Pending Changelist"},
    {156, "Add job to a submitted changelist...", "Add Job to a Submitted Changelist"},
    {135, "View fixes for job", "View Fixes for Job"},
    {130, "View field descriptions", "View Field Descriptions"},
};

const ActionEntry kClient[] = {
    {15, "View client", "View Client"},
    {75, "Edit client...", "Edit Client"},
    {102, "Switch to Client", "Switch to Client"},
};

const ActionEntry kLabel[] = {
    {77, "View labels", "View Labels"},
    {115, "Create label spec...", "Create Label Spec"},
    {16, "View label spec", "View Label Spec"},
    {117, "Edit label spec...", "Edit Label Spec"},
    {137, "Delete label spec", "Delete Label Spec"},
    {116, "Use label as template...", "Use Label as Template"},
    {118, "View files in label", "View Files in Label"},
    {184, "View files in label as text", "View Files in Label as Text"},
    {113, "Add/Replace files...", "Add/Replace Files"},
    {114, "Sync workspace to label...", "Sync Workspace to Label"},
};

const ActionEntry kBranch[] = {
    {82, "View branches", "View Branches"},
    {123, "Create branch spec...", "Create Branch Spec"},
    {14, "View branch spec", "View Branch Spec"},
    {121, "Edit branch spec...", "Edit Branch Spec"},
    {138, "Delete branch spec", "Delete Branch Spec"},
    {124, "Integrate using branch spec...", "Integrate Using Branch Spec"},
    {126, "Compare branched files", "Compare Branched Files"},
};

const ActionEntry kChangelist[] = {
    {43, "View submitted changelists", "View Submitted Changelists"},
    {10, "View changelist", "View Changelist"},
    {174, "Edit changelist...", "Edit Changelist"},
    {159, "Add job to changelist...", "Add Job to Changelist"},
    {134, "Sync to changelist...", "Sync to Changelist"},
};

const ActionEntry kFolder[] = {
    {83, "Display tree view", "Depot Tree"},
    {208, "Diff two folders...", "Diff Two Folders"},
    {1, "Sync to head revisions", "Sync to Head Revisions"},
    {31, "Sync...", "Sync"},
    {37, "Remove from workspace...", "Remove from Workspace"},
    {33, "Open for edit...", "Open for Edit"},
    {34, "Open for add...", "Open for Add"},
    {35, "Open for delete...", "Open for Delete"},
    {4, "Revert unchanged files", "Revert Unchanged Files"},
    {42, "Revert...", "Revert"},
    {38, "Integrate...", "Integrate"},
    {39, "Resolve...", "Resolve"},
    {36, "Change filetype...", "Change Filetype"},
    {40, "Lock...", "Lock"},
    {41, "Unlock...", "Unlock"},
};

const ActionEntry kFile[] = {
    {22, "Revision history", "Revision History"},
    {98, "Open head revision in browser", "Open Head Revision in Browser"},
    {44, "Sync...", "Sync"},
    {49, "Remove from workspace", "Remove from Workspace"},
    {46, "Open for edit...", "Open for Edit"},
    {105, "Open for add...", "Open for Add"},
    {47, "Open for delete...", "Open for Delete"},
    {54, "Revert unchanged", "Revert Unchanged"},
    {145, "Revert...", "Revert"},
    {65, "View workspace file text", "View Workspace File Text"},
    {64, "View head revision text", "View File Revision Text"},
    {142, "View annotated file text", "View Annotated File Text"},
    {66, "Diff synced rev vs. workspace file", "Diff Synced Revision vs. Workspace File"},
    {67, "Diff synced rev vs. head rev", "Diff Synced Revision vs. Head Revision"},
    {68, "Diff head rev vs. workspace file", "Diff Head Revision vs. Workspace File"},
    {205, "Diff two depot files...", "Diff Two Depot Files"},
    {70, "Edit workspace file in default editor", "Open Workspace File in Editor"},
    {175, "Edit workspace file in Q9Web", "Edit Workspace File"},
    {50, "Integrate...", "Integrate"},
    {51, "Resolve...", "Resolve"},
    {48, "Change filetype...", "Change Filetype"},
    {52, "Lock", "Lock"},
    {53, "Unlock", "Unlock"},
    {197, "Download file from workspace", "Download File from Workspace"},
    {177, "Upload file to workspace", "Upload File to Workspace"},
};

const ActionEntry kCurrentClient[] = {
    {75, "Edit current client...", "Edit Current Client"},
    {182, "Choose client...", "Choose Client"},
};

// The diff pages (19, 185, 207) complete their texts, which end in a
// blank, with the names of what they compare.
const ActionEntry kPage[] = {
    {69, "Submitted changelists", "Submitted Changelists"},
    {74, "Pending changelists", "Pending Changelists"},
    {79, "Settings", "Settings"},
    {104, "File state", "File State"},
    {127, "View labels", "View Labels"},
    {19, "Diff - ", "Diff "},
    {185, "Diff - ", "Diff "},
    {207, "Diff - ", "Diff "},
    {162, "Run Q9 Command", "Run Q9 Command"},
    {182, "Choose client", "Choose Client"},
    {143, "View annotated file text", "View Annotated File Text"},
    {193, "View annotated file text", "View Annotated File Text"},
    {194, "View annotated file text", "View Annotated File Text"},
    {199, "Hide listview columns", "Hide Listview Columns"},
    {209, "Diff two folders", "Diff Two Folders"},
};

template <size_t N> constexpr ActionGroup Group(const char *name, const ActionEntry (&entries)[N])
{
    return {name, entries, (int)N};
}

// Where the name lookups search, first hit wins.
const ActionGroupId kSearchOrder[] = {
    GroupFolder, GroupFile, GroupChangelist, GroupBranch, GroupLabel, GroupJob, GroupPage,
};

// Titles of the processor codes that no menu offers.
struct Fallback {
    int code;
    const char *title;
};
const Fallback kFallbackTitles[] = {
    {24, "Sync"},
    {86, "Sync"},
    {192, "Sync"},
    {3, "Lock"},
    {27, "Lock"},
    {91, "Lock"},
    {9, "Unlock"},
    {28, "Unlock"},
    {92, "Unlock"},
    {29, "Revert"},
    {55, "Revert"},
    {90, "Revert"},
    {5, "Submitted Changelist"},
    {6, "Pending Changelist"},
    {32, "Pending Changelist"},
    {45, "Pending Changelist"},
    {7, "Edit Client"},
    {8, "Edit User"},
    {25, "Open for Edit"},
    {87, "Open for Edit"},
    {26, "Open for Delete"},
    {88, "Open for Delete"},
    {85, "Open for Add"},
    {196, "Open for Add"},
    {89, "Resolve"},
    {95, "Integrate"},
    {96, "Change File Type"},
    {112, "Delete Label"},
    {119, "Label"},
    {120, "Add/Replace Files"},
    {122, "Delete Branch"},
    {125, "Branch"},
    {129, "Delete Job"},
    {132, "Sync to Changelist"},
    {168, "Logout"},
    {169, "Logout"},
    {179, "Resolve Status"},
    {190, "Diff - Revision vs. Workspace File"},
};

struct Range {
    int lo, hi;
};
const Range kFileActions[] = {
    {44, 55},   {64, 70},   {98, 98},   {105, 105}, {142, 143}, {175, 178},
    {190, 190}, {193, 194}, {197, 197}, {203, 203}, {205, 205},
};

// A restricted popup mask: the items of these codes and one separator bit.
struct Mask {
    ActionGroupId group;
    int codes[4]; // 0 ends a shorter list
    int separator;
};
const Mask kSubmittedChangeMask = {GroupChangelist, {10, 159, 134}, 32};
const Mask kBranchMask = {GroupBranch, {14, 124, 126}, 128};
const Mask kLabelMask = {GroupLabel, {16, 116, 118, 184}, 1024};

const ActionEntry *Find(int ac)
{
    for (ActionGroupId g : kSearchOrder) {
        int pos = ActionPosition(g, ac);
        if (pos >= 0)
            return &ActionCodeTable[g].entries[pos];
    }
    return nullptr;
}

int MaskOf(const Mask &m)
{
    int mask = m.separator;
    for (int code : m.codes) {
        int pos = code ? ActionPosition(m.group, code) : -1;
        if (pos >= 0)
            mask |= 1 << pos;
    }
    return mask;
}

} // namespace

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
    const ActionEntry *e = Find(ac);
    return e ? e->menuText : kUnknown;
}

const char *ActionTitle(int ac)
{
    if (const ActionEntry *e = Find(ac))
        return e->title;
    for (const Fallback &f : kFallbackTitles)
        if (f.code == ac)
            return f.title;
    return kUnknown;
}

bool IsFileAction(int ac)
{
    for (const Range &r : kFileActions)
        if (ac >= r.lo && ac <= r.hi)
            return true;
    return false;
}

int SubmittedChangeMenuMask() { return MaskOf(kSubmittedChangeMask); }

int BranchMenuMask() { return MaskOf(kBranchMask); }

int LabelMenuMask() { return MaskOf(kLabelMask); }
