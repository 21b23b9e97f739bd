/*
 * Turns the record of one file into four indicators, each a text with an icon: its lock, this
 * client's open action, its sync state and other users' opens. FileStatus::Of starts with all four
 * blank and fills them from the tables at the top, using Classify for the sync state and
 * OtherOpens for the last one. Indicators lists the same tables by place, so a new table row shows
 * up there too.
 */
#include "web/browse/filestatus.h"

#include <string.h>

#include "support/strdict.h"
#include "web/framework/filerecord.h"

namespace {

const FileIndicator kNone = {nullptr, "/clearpixelIcon"};
const FileIndicator kLocks[] = {
    {"Locked by you", "/lockedIcon"},
    {"Locked by others", "/theirlockIcon"},
};
const FileIndicator kOthers[] = {
    {"Opened for delete by other user", "/theirdeleteIcon"},
    {"Opened for add by other user", "/theiraddIcon"},
    {"Opened for edit by other user", "/theiropenIcon"},
};

struct ActionRow {
    const char *action;
    FileIndicator shown;
};

const ActionRow kActions[] = {
    {"add", {"Opened for add", "/addIcon"}},
    {"branch", {"Opened for branch", "/branchIcon"}},
    {"import", {"Opened for branch", "/branchIcon"}},
    {"edit", {"Opened for edit", "/editIcon"}},
    {"delete", {"Opened for delete", "/deleteIcon"}},
    {"integrate", {"Opened for integrate", "/integIcon"}},
};

// The order carries meaning: each value is an index into kSync, and Of takes the states after
// NotInView as the ones a pending resolve may replace.
enum SyncState { NotInDepot, DeletedAtHead, NotInWorkspace, NotInView, NeedsResolve, NeedsSync, InSync };

const FileIndicator kSync[] = {
    {"Not in depot", "/notdepotIcon"},
    {"Deleted at head revision", "/headdeletedIcon"},
    {"Not in workspace", "/syncednoneIcon"},
    {"Not in client view", "/unmappedIcon"},
    {"Needs resolve", "/resolveIcon"},
    {"Needs sync", "/syncIcon"},
    {"In sync", "/syncedIcon"},
};

bool Is(const char *value, const char *text) { return value && !strcmp(value, text); }

// A head type with the exclusive-lock modifier: "+" and an "l" after it.
bool ExclusiveType(const char *headType)
{
    // Only an "l" after the plus counts: "text+kl" is exclusive, "xltext" is not.
    const char *plus = headType ? strchr(headType, '+') : nullptr;
    return plus && strchr(plus, 'l');
}

SyncState Classify(const FileRecord &f, int deleted, int unsyncedFilter)
{
    const char *action = f.Text(FileRecord::Action);
    const char *have = f.Text(FileRecord::HaveRev);
    const char *head = f.Text(FileRecord::HeadRev);
    // These actions are tested before deleted, so a file reopened for add over a deleted head is
    // shown as not in the depot.
    if (!f.Has(FileRecord::DepotFile) || Is(action, "add") || Is(action, "branch") ||
        Is(action, "import"))
        return NotInDepot;
    if (deleted)
        return DeletedAtHead;
    if (have && !head)
        return NotInView;
    if (!have && action && !head)
        return unsyncedFilter ? NeedsSync : NotInView;
    if (!have)
        return f.Has(FileRecord::ClientFile) ? NotInWorkspace : NotInView;
    // Revisions are compared as text, so any difference counts, also a have revision above the
    // head.
    if (head && strcmp(have, head))
        return NeedsSync;
    return InSync;
}

// own: this client's action when it counts as another user's open.
FileIndicator OtherOpens(StrDict *record, const char *own)
{
    // Delete outranks add, and add outranks the rest: edit then add gives the add indicator. With
    // neither found, even with no otherAction entry, the result is the edit one.
    if (Is(own, "delete"))
        return kOthers[0];
    bool add = Is(own, "add");
    for (int i = 0;; ++i) {
        StrPtr *value = record->GetVar("otherAction", i);
        if (!value)
            break;
        if (!strcmp(value->Text(), "delete"))
            return kOthers[0];
        add = add || !strcmp(value->Text(), "add");
    }
    return add ? kOthers[1] : kOthers[2];
}

} // namespace

FileStatus FileStatus::Of(StrDict *record, int deleted, int viewerMode, int unsyncedFilter)
{
    return Of(FileRecord(record), record, deleted, viewerMode, unsyncedFilter);
}

FileStatus FileStatus::Of(const FileRecord &f, StrDict *record, int deleted, int viewerMode,
                          int unsyncedFilter)
{
    FileStatus s = {kNone, kNone, kNone, kNone};
    const char *action = f.Text(FileRecord::Action);
    bool ourLock = f.Has(FileRecord::OurLock);
    bool otherLock = f.Has(FileRecord::OtherLock);
    // An exclusive type implies a lock from the open alone, without a lock field in the record;
    // our own open is taken first.
    if (ExclusiveType(f.Text(FileRecord::HeadType))) {
        if (action)
            ourLock = true;
        else if (f.Has(FileRecord::OtherOpen))
            otherLock = true;
    }
    if (ourLock)
        s.lock = kLocks[0];
    else if (otherLock)
        s.lock = kLocks[1];

    // An action missing from kActions leaves the indicator blank.
    if (action && !viewerMode)
        for (const ActionRow &row : kActions)
            if (!strcmp(row.action, action))
                s.action = row.shown;

    SyncState state = Classify(f, deleted, unsyncedFilter);
    if (state > NotInView && !viewerMode && f.Has(FileRecord::Unresolved))
        state = NeedsResolve;
    s.sync = kSync[state];

    // In viewer mode this client's own action is shown here instead of in the action place.
    if (f.Has(FileRecord::OtherOpen) || (viewerMode && action))
        s.other = OtherOpens(record, viewerMode ? action : nullptr);
    return s;
}

// Writes at most room entries but returns the full count: LockPlace with room 2 fills two and
// returns 3, so a larger result means the list was cut.
int FileStatus::Indicators(Place place, FileIndicator *out, int room)
{
    int count = 0;
    auto put = [&](const FileIndicator &shown) {
        if (count < room)
            out[count] = shown;
        ++count;
    };
    put(kNone);
    switch (place) {
    case LockPlace:
        for (const FileIndicator &shown : kLocks)
            put(shown);
        break;
    case ActionPlace:
        for (const ActionRow &row : kActions)
            put(row.shown);
        break;
    case SyncPlace:
        for (const FileIndicator &shown : kSync)
            put(shown);
        break;
    case OtherPlace:
        for (const FileIndicator &shown : kOthers)
            put(shown);
        break;
    }
    return count;
}
