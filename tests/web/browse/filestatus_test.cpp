// The status indicators of a file row, from fstat records: one table of
// records and the titles each indicator must carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strdict.h"
#include "web/browse/filestatus.h"

namespace {

// Runs fstat-like records through FileStatus::Of and checks the lock, action, sync and other
// indicators it returns. Each table row holds the record's fields, the three flags passed beside
// it and the four expected titles, where "" stands for an indicator without a title. Every
// indicator is then looked up in what FileStatus::Indicators lists for its place, so a result
// missing from that list fails even when its title is right. A separate single record pins the
// icon names, which the table does not compare.
struct Case {
    const char *name;
    std::vector<std::pair<const char *, const char *>> fields;
    int deleted, viewer, unsynced;
    const char *lock, *action, *sync, *other;
};

// A null title becomes "", since building a std::string from a null pointer is undefined. This
// also lets the table write "" for no title, but it hides the difference between null and empty.
std::string Title(const FileIndicator &i) { return i.title ? i.title : ""; }

// The indicator is among those listed for its place, as the same texts
// (the listing's cells made ahead are found by them).
bool Listed(const FileIndicator &shown, FileStatus::Place place)
{
    // Room for 32 entries; the same number is passed to Indicators as the limit and bounds the
    // loop below.
    FileIndicator all[32];
    int count = FileStatus::Indicators(place, all, 32);
    // The second bound keeps the loop inside the array even if count is larger than 32. Icon and
    // title are compared as pointers, so an equal text stored elsewhere does not match, while two
    // null titles do.
    for (int i = 0; i < count && i < 32; ++i)
        if (all[i].icon == shown.icon && all[i].title == shown.title)
            return true;
    return false;
}

const char kDepot[] = "//depot/a.c";

TEST(FileStatus, TitlesByRecord)
{
    // The rows are mostly near pairs that differ in one input. With haveRev 1 and headRev 2 the
    // sync title is "Needs sync"; the deleted flag turns it into "Deleted at head revision", and
    // an unresolved field into "Needs resolve", unless the viewer flag is 1. Actions of others are
    // numbered from 0: otherOpen 3 with edit, add and delete yields only the delete title.
    const Case cases[] = {
        {"in sync", {{"depotFile", kDepot}, {"clientFile", "/w/a.c"}, {"haveRev", "2"},
                     {"headRev", "2"}}, 0, 0, 0, "", "", "In sync", ""},
        {"behind head", {{"depotFile", kDepot}, {"haveRev", "1"}, {"headRev", "2"}}, 0, 0, 0,
         "", "", "Needs sync", ""},
        {"add with a depot file", {{"depotFile", kDepot}, {"action", "add"}}, 0, 0, 0, "",
         "Opened for add", "Not in depot", ""},
        {"no depot file", {{"clientFile", "/w/new.c"}}, 0, 0, 0, "", "", "Not in depot", ""},
        {"deleted at head, still had", {{"depotFile", kDepot}, {"haveRev", "1"},
                                        {"headRev", "2"}}, 1, 0, 0, "", "", "Deleted at head revision", ""},
        {"have without head", {{"depotFile", kDepot}, {"haveRev", "1"}}, 0, 0, 0, "", "",
         "Not in client view", ""},
        {"opened, no have, no head", {{"depotFile", kDepot}, {"action", "edit"}}, 0, 0, 0, "",
         "Opened for edit", "Not in client view", ""},
        {"same under the unsynced filter", {{"depotFile", kDepot}, {"action", "edit"}}, 0, 0, 1,
         "", "Opened for edit", "Needs sync", ""},
        {"mapped, not synced", {{"depotFile", kDepot}, {"clientFile", "/w/a.c"},
                                {"headRev", "3"}}, 0, 0, 0, "", "", "Not in workspace", ""},
        {"not mapped", {{"depotFile", kDepot}, {"headRev", "3"}}, 0, 0, 0, "", "",
         "Not in client view", ""},
        {"unresolved beats needs sync", {{"depotFile", kDepot}, {"haveRev", "1"},
                                         {"headRev", "2"}, {"unresolved", ""},
                                         {"action", "integrate"}}, 0, 0, 0, "",
         "Opened for integrate", "Needs resolve", ""},
        {"unresolved ignored in viewer mode", {{"depotFile", kDepot}, {"haveRev", "1"},
                                               {"headRev", "2"}, {"unresolved", ""}}, 0, 1, 0,
         "", "", "Needs sync", ""},
        {"exclusive type opened here", {{"depotFile", kDepot}, {"haveRev", "1"}, {"headRev", "1"},
                                        {"headType", "text+l"}, {"action", "edit"}}, 0, 0, 0,
         "Locked by you", "Opened for edit", "In sync", ""},
        {"exclusive type opened elsewhere", {{"depotFile", kDepot}, {"haveRev", "1"},
                                             {"headRev", "1"}, {"headType", "binary+Fl"},
                                             {"otherOpen", "1"}, {"otherOpen0", "bob@ws"},
                                             {"otherAction0", "edit"}}, 0, 0, 0,
         "Locked by others", "", "In sync", "Opened for edit by other user"},
        {"other lock", {{"depotFile", kDepot}, {"haveRev", "1"}, {"headRev", "1"},
                        {"otherLock", ""}}, 0, 0, 0, "Locked by others", "", "In sync", ""},
        {"others: delete wins", {{"depotFile", kDepot}, {"haveRev", "1"}, {"headRev", "1"},
                                 {"otherOpen", "3"}, {"otherAction0", "edit"},
                                 {"otherAction1", "add"}, {"otherAction2", "delete"}}, 0, 0, 0,
         "", "", "In sync", "Opened for delete by other user"},
        {"others: add over edit", {{"depotFile", kDepot}, {"haveRev", "1"}, {"headRev", "1"},
                                   {"otherOpen", "2"}, {"otherAction0", "edit"},
                                   {"otherAction1", "add"}}, 0, 0, 0, "", "", "In sync",
         "Opened for add by other user"},
        {"viewer mode: own open counts as another's", {{"depotFile", kDepot}, {"haveRev", "1"},
                                                       {"headRev", "1"}, {"action", "delete"}},
         0, 1, 0, "", "", "In sync", "Opened for delete by other user"},
        {"unknown action shows no icon", {{"depotFile", kDepot}, {"haveRev", "1"},
                                          {"headRev", "1"}, {"action", "move/add"}}, 0, 0, 0,
         "", "", "In sync", ""},
    };
    for (const Case &c : cases) {
        // A new dictionary for each row, so that no field of an earlier record leaks into the
        // next.
        StrBufDict record;
        for (const auto &f : c.fields)
            record.SetVar(f.first, f.second);
        // The flags go in the order deleted, viewer, unsynced; all are ints, so a swap would
        // compile unnoticed.
        FileStatus s = FileStatus::Of(&record, c.deleted, c.viewer, c.unsynced);
        EXPECT_EQ(Title(s.lock), c.lock) << c.name;
        EXPECT_EQ(Title(s.action), c.action) << c.name;
        EXPECT_EQ(Title(s.sync), c.sync) << c.name;
        EXPECT_EQ(Title(s.other), c.other) << c.name;
        // Indicators without a title must be listed too, as these checks run for every row.
        EXPECT_TRUE(Listed(s.lock, FileStatus::LockPlace)) << c.name;
        EXPECT_TRUE(Listed(s.action, FileStatus::ActionPlace)) << c.name;
        EXPECT_TRUE(Listed(s.sync, FileStatus::SyncPlace)) << c.name;
        EXPECT_TRUE(Listed(s.other, FileStatus::OtherPlace)) << c.name;
    }
}

TEST(FileStatus, IconsFollowTheTitles)
{
    StrBufDict record;
    record.SetVar("depotFile", kDepot);
    record.SetVar("haveRev", "1");
    record.SetVar("headRev", "2");
    // The table has no ourLock; without a headType here, the lock has to come from this field.
    record.SetVar("ourLock", "");
    record.SetVar("action", "edit");
    FileStatus s = FileStatus::Of(&record, 0, 0, 0);
    EXPECT_STREQ(s.lock.icon, "/lockedIcon");
    EXPECT_STREQ(s.action.icon, "/editIcon");
    EXPECT_STREQ(s.sync.icon, "/syncIcon");
    // Nothing in the record tells of other users, yet the indicator still carries an icon.
    EXPECT_STREQ(s.other.icon, "/clearpixelIcon");
    // Checked directly, because Title would let an empty string pass for null.
    EXPECT_EQ(s.other.title, nullptr);
}

} // namespace
