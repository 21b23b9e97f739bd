/*
 * Checks the action table and the lookups over it against expected values written out as literal
 * numbers and strings, so a moved, renumbered or reworded entry shows up as a failing row. The
 * table is read directly for the order and shape of its groups, while the position, text,
 * file-action and mask functions are called and compared with the same numbers. An entry's index
 * within its group ties these together: it is the result of the position lookup and also the bit
 * number in a popup mask. The tests only read the table and share no changing state, so they can
 * run in any order.
 */
#include "web/server/actiontexts.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "web/server/actioncodes.h"

namespace {

// Copies a group's codes in table order, so that a whole group can be compared as one vector. The
// index is not checked here: group must be from 0 to ActionGroupCount - 1.
std::vector<int> CodesOf(int group)
{
    std::vector<int> codes;
    const ActionGroup &g = ActionCodeTable[group];
    for (int i = 0; i < g.count; ++i)
        codes.push_back(g.entries[i].code);
    return codes;
}

// The order of each group is what the popup-menu item ids and the show
// masks that list pages send to the browser are made of. The page group
// is never shown as a menu: only what it holds counts.
TEST(ActionTexts, GroupsInOrder)
{
    // A new entry inserted in the middle of a group shifts every later position, so both the row
    // here and any mask value for that group change with it.
    struct {
        ActionGroupId id;
        const char *name;
        std::vector<int> codes;
    } table[] = {
        {GroupJob, "job", {107, 128, 111, 108, 136, 155, 156, 135, 130}},
        {GroupClient, "client", {15, 75, 102}},
        {GroupLabel, "label", {77, 115, 16, 117, 137, 116, 118, 184, 113, 114}},
        {GroupBranch, "branch", {82, 123, 14, 121, 138, 124, 126}},
        {GroupChangelist, "changelist", {43, 10, 174, 159, 134}},
        {GroupFolder, "folder", {83, 208, 1, 31, 37, 33, 34, 35, 4, 42, 38, 39, 36, 40, 41}},
        {GroupFile, "file", {22, 98, 44,  49, 46,  105, 47, 54, 145, 65, 64,  142, 66,
                             67, 68, 205, 70, 175, 50,  51, 48, 52,  53, 197, 177}},
        {GroupCurrentClient, "current client", {75, 182}},
        {GroupPage,
         "page",
         {69, 74, 79, 104, 127, 19, 185, 207, 162, 182, 143, 193, 194, 199, 209}},
    };
    // A group added to the table without a row here stops the test at once, instead of going
    // unchecked.
    ASSERT_EQ(std::size(table), (size_t)ActionGroupCount);
    // The reference is not const because the page row's expected codes are sorted in place.
    for (auto &row : table) {
        EXPECT_STREQ(ActionCodeTable[row.id].name, row.name);
        std::vector<int> codes = CodesOf(row.id);
        if (row.id == GroupPage) {
            // Sorting both sides drops the order but keeps repeats, so a missing, extra or doubled
            // page code still fails.
            std::sort(codes.begin(), codes.end());
            std::sort(row.codes.begin(), row.codes.end());
            EXPECT_EQ(codes, row.codes);
            continue;
        }
        // Vector equality covers length and order together. The loop after it then asks
        // ActionPosition for the same indexes: in the client group, for example, code 102 must
        // give 2.
        EXPECT_EQ(codes, row.codes) << row.name;
        for (size_t p = 0; p < row.codes.size(); ++p)
            EXPECT_EQ(ActionPosition(row.id, row.codes[p]), (int)p) << row.name;
    }
}

// Every entry has both texts; a title never carries the form mark "...",
// which popup items add from the menu text; every code is a real one.
TEST(ActionTexts, EntriesAreWellFormed)
{
    for (int g = 0; g < ActionGroupCount; ++g) {
        // The set starts afresh for each group because a code may stand in two groups, as 75 does
        // in client and current client. Within one group a repeat would leave the code with two
        // possible positions.
        std::set<int> seen;
        const ActionGroup &group = ActionCodeTable[g];
        for (int i = 0; i < group.count; ++i) {
            const ActionEntry &e = group.entries[i];
            SCOPED_TRACE(std::string(group.name) + " " + std::to_string(e.code));
            EXPECT_TRUE(seen.insert(e.code).second) << "twice in one group";
            EXPECT_GE(e.code, 0);
            EXPECT_LE(e.code, 211);
            // This one is an ASSERT because the lines below read through both pointers; a null
            // ends the test here.
            ASSERT_TRUE(e.menuText && e.title);
            EXPECT_NE(e.menuText[0], 0);
            EXPECT_NE(e.title[0], 0);
            EXPECT_EQ(strstr(e.title, "..."), nullptr);
        }
    }
}

// A position belongs to a group and not to the code alone: 75 is at 1 in the client group and at 0
// in the current client group. The result is -1 when the group lacks the code and when the group
// number is negative or at least ActionGroupCount.
TEST(ActionTexts, PositionOutsideTheTable)
{
    struct {
        // The group is a plain int so that rows can hold numbers that are no group at all.
        int group, code, position;
    } table[] = {
        {GroupClient, 75, 1},         {GroupCurrentClient, 75, 0},
        {GroupCurrentClient, 182, 1}, {GroupFile, 177, 24},
        {GroupFolder, 22, -1},        {GroupFile, 83, -1},
        {GroupJob, -1, -1},           {-1, 107, -1},
        {ActionGroupCount, 107, -1},  {ActionGroupCount + 5, 0, -1},
    };
    for (auto &row : table)
        EXPECT_EQ(ActionPosition(row.group, row.code), row.position)
            << row.group << " " << row.code;
}

// Runs each code through both lookups, since the two can answer differently: a code may have a
// title and still get "Unknown command" as its menu text.
TEST(ActionTexts, Lookups)
{
    struct {
        int code;
        const char *menuText;
        const char *title;
    } table[] = {
        // the first group that holds a code decides
        {43, "View submitted changelists", "View Submitted Changelists"},
        {1, "Sync to head revisions", "Sync to Head Revisions"},
        {4, "Revert unchanged files", "Revert Unchanged Files"},
        {115, "Create label spec...", "Create Label Spec"},
        {156, "Add job to a submitted changelist...", "Add Job to a Submitted Changelist"},
        {31, "Sync...", "Sync"},
        {44, "Sync...", "Sync"},
        {37, "Remove from workspace...", "Remove from Workspace"},
        {49, "Remove from workspace", "Remove from Workspace"},
        {177, "Upload file to workspace", "Upload File to Workspace"},
        {130, "View field descriptions", "View Field Descriptions"},
        // menu text and title differ in more than case
        {64, "View head revision text", "View File Revision Text"},
        {83, "Display tree view", "Depot Tree"},
        {70, "Edit workspace file in default editor", "Open Workspace File in Editor"},
        // the page group
        {182, "Choose client", "Choose Client"},
        {162, "Run Q9 Command", "Run Q9 Command"},
        {209, "Diff two folders", "Diff Two Folders"},
        {19, "Diff - ", "Diff "},
        {185, "Diff - ", "Diff "},
        {207, "Diff - ", "Diff "},
        // the client groups are not searched
        {75, "Unknown command", "Unknown command"},
        {15, "Unknown command", "Unknown command"},
        {102, "Unknown command", "Unknown command"},
        // fallback titles have no menu text
        {190, "Unknown command", "Diff - Revision vs. Workspace File"},
        {168, "Unknown command", "Logout"},
        {169, "Unknown command", "Logout"},
        {24, "Unknown command", "Sync"},
        {86, "Unknown command", "Sync"},
        {192, "Unknown command", "Sync"},
        {3, "Unknown command", "Lock"},
        {92, "Unknown command", "Unlock"},
        {55, "Unknown command", "Revert"},
        {5, "Unknown command", "Submitted Changelist"},
        {45, "Unknown command", "Pending Changelist"},
        {7, "Unknown command", "Edit Client"},
        {8, "Unknown command", "Edit User"},
        {87, "Unknown command", "Open for Edit"},
        {88, "Unknown command", "Open for Delete"},
        {196, "Unknown command", "Open for Add"},
        {89, "Unknown command", "Resolve"},
        {95, "Unknown command", "Integrate"},
        {96, "Unknown command", "Change File Type"},
        {112, "Unknown command", "Delete Label"},
        {119, "Unknown command", "Label"},
        {120, "Unknown command", "Add/Replace Files"},
        {122, "Unknown command", "Delete Branch"},
        {125, "Unknown command", "Branch"},
        {129, "Unknown command", "Delete Job"},
        {132, "Unknown command", "Sync to Changelist"},
        {179, "Unknown command", "Resolve Status"},
        // codes with no words at all
        {0, "Unknown command", "Unknown command"},
        {2, "Unknown command", "Unknown command"},
        {11, "Unknown command", "Unknown command"},
        {200, "Unknown command", "Unknown command"},
        {211, "Unknown command", "Unknown command"},
        {-1, "Unknown command", "Unknown command"},
        {1000, "Unknown command", "Unknown command"},
    };
    for (auto &row : table) {
        EXPECT_STREQ(ActionMenuText(row.code), row.menuText) << row.code;
        EXPECT_STREQ(ActionTitle(row.code), row.title) << row.code;
    }
}

// Every int gets a text, and a code with a menu text gets its title from
// the same entry.
TEST(ActionTexts, EveryCodeHasWords)
{
    // The range runs well past both ends of the codes in use, so negative and too large numbers
    // are covered too.
    for (int ac = -300; ac < 600; ++ac) {
        const char *menu = ActionMenuText(ac);
        const char *title = ActionTitle(ac);
        ASSERT_TRUE(menu && title) << ac;
        // The check goes one way only. Code 190 has a title but no menu text, so the reverse would
        // fail.
        if (strcmp(menu, "Unknown command") != 0) {
            EXPECT_STRNE(title, "Unknown command") << ac;
        }
    }
}

// Being a file action is not the same as standing in the file group: 22 and 145 are in that group
// but outside these ranges, while 190 is inside them and not in the group.
TEST(ActionTexts, FileActions)
{
    // Holds the expected codes, filled from ranges that include both ends; a pair such as 98, 98
    // adds a single code.
    std::set<int> yes;
    for (auto r : {std::pair<int, int>{44, 55},
                   {64, 70},
                   {98, 98},
                   {105, 105},
                   {142, 143},
                   {175, 178},
                   {190, 190},
                   {193, 194},
                   {197, 197},
                   {203, 203},
                   {205, 205}})
        for (int ac = r.first; ac <= r.second; ++ac)
            yes.insert(ac);
    // Codes outside the set must give false, so a range that grows by even one code fails here.
    for (int ac = -300; ac < 600; ++ac)
        EXPECT_EQ(IsFileAction(ac), yes.count(ac) == 1) << ac;
    // every single-file action names a file as its object
    for (int ac : yes)
        EXPECT_TRUE(IsFilePathAction((unsigned)ac)) << ac;
}

// A restricted mask shows the items that only read or use the object and
// the list menu's separator, which sits on the first bit past the group.
TEST(ActionTexts, PopupMasks)
{
    // Each value is the sum of the shown items' bits and the separator's. For "subchg", codes 10,
    // 159 and 134 are at positions 1, 3 and 4, giving 2 + 8 + 16 = 26; the group has five entries,
    // so the separator adds 32 and makes 58.
    struct {
        const char *name;
        int mask;
        int value;
        ActionGroupId group;
        std::vector<int> shown;
    } table[] = {
        {"subchg", SubmittedChangeMenuMask(), 58, GroupChangelist, {10, 159, 134}},
        {"branch", BranchMenuMask(), 228, GroupBranch, {14, 124, 126}},
        {"label", LabelMenuMask(), 1252, GroupLabel, {16, 116, 118, 184}},
    };
    for (auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.mask, row.value);
        const ActionGroup &g = ActionCodeTable[row.group];
        // Comparing the whole shifted value with 1 also proves that no bit above the separator is
        // set.
        EXPECT_EQ(row.mask >> g.count, 1) << "the separator bit";
        for (int p = 0; p < g.count; ++p) {
            int code = g.entries[p].code;
            // Hidden items are checked as well as shown ones: a code absent from the row must have
            // a 0 bit.
            bool shown = std::find(row.shown.begin(), row.shown.end(), code) != row.shown.end();
            EXPECT_EQ((row.mask >> p) & 1, shown ? 1 : 0) << code;
        }
    }
}

} // namespace
