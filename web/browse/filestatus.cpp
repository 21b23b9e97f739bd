#include "web/browse/filestatus.h"

#include <string.h>

#include "support/strdict.h"

namespace {

const FileIndicator kNone = {nullptr, "/clearpixelIcon"};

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

const char *Field(StrDict *record, const char *name)
{
    StrPtr *value = record ? record->GetVar(name) : nullptr;
    return value ? value->Text() : nullptr;
}

bool Is(const char *value, const char *text) { return value && !strcmp(value, text); }

// A head type with the exclusive-lock modifier: "+" and an "l" after it.
bool ExclusiveType(const char *headType)
{
    const char *plus = headType ? strchr(headType, '+') : nullptr;
    return plus && strchr(plus, 'l');
}

SyncState Classify(StrDict *record, int deleted, int unsyncedFilter)
{
    const char *action = Field(record, "action");
    const char *have = Field(record, "haveRev");
    const char *head = Field(record, "headRev");
    if (!Field(record, "depotFile") || Is(action, "add") || Is(action, "branch") ||
        Is(action, "import"))
        return NotInDepot;
    if (deleted)
        return DeletedAtHead;
    if (have && !head)
        return NotInView;
    if (!have && action && !head)
        return unsyncedFilter ? NeedsSync : NotInView;
    if (!have)
        return Field(record, "clientFile") ? NotInWorkspace : NotInView;
    if (head && strcmp(have, head))
        return NeedsSync;
    return InSync;
}

// own: this client's action when it counts as another user's open.
FileIndicator OtherOpens(StrDict *record, const char *own)
{
    if (Is(own, "delete"))
        return {"Opened for delete by other user", "/theirdeleteIcon"};
    bool add = Is(own, "add");
    for (int i = 0;; ++i) {
        StrPtr *value = record->GetVar("otherAction", i);
        if (!value)
            break;
        if (!strcmp(value->Text(), "delete"))
            return {"Opened for delete by other user", "/theirdeleteIcon"};
        add = add || !strcmp(value->Text(), "add");
    }
    if (add)
        return {"Opened for add by other user", "/theiraddIcon"};
    return {"Opened for edit by other user", "/theiropenIcon"};
}

} // namespace

FileStatus FileStatus::Of(StrDict *record, int deleted, int viewerMode, int unsyncedFilter)
{
    FileStatus s = {kNone, kNone, kNone, kNone};
    const char *action = Field(record, "action");
    bool ourLock = Field(record, "ourLock") != nullptr;
    bool otherLock = Field(record, "otherLock") != nullptr;
    if (ExclusiveType(Field(record, "headType"))) {
        if (action)
            ourLock = true;
        else if (Field(record, "otherOpen"))
            otherLock = true;
    }
    if (ourLock)
        s.lock = {"Locked by you", "/lockedIcon"};
    else if (otherLock)
        s.lock = {"Locked by others", "/theirlockIcon"};

    if (action && !viewerMode)
        for (const ActionRow &row : kActions)
            if (!strcmp(row.action, action))
                s.action = row.shown;

    SyncState state = Classify(record, deleted, unsyncedFilter);
    if (state > NotInView && !viewerMode && Field(record, "unresolved"))
        state = NeedsResolve;
    s.sync = kSync[state];

    if (Field(record, "otherOpen") || (viewerMode && action))
        s.other = OtherOpens(record, viewerMode ? action : nullptr);
    return s;
}
