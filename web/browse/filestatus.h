// The four status indicators of a file in a folder listing, read from
// its tagged "fstat" record: lock, open action, synchronisation and the
// opens of other users. Each is an icon name ("/lockedIcon", ...) and a
// title; an indicator that does not apply has the clear pixel and no
// title.
//
//     FileStatus s = FileStatus::Of(&record, deletedAtHead, viewerMode, unsyncedFilter);
//     ... s.sync.icon, s.sync.title ...
#pragma once

class FileRecord;
class StrDict;

struct FileIndicator {
    const char *title; // null: none
    const char *icon;
};

struct FileStatus {
    FileIndicator lock;
    FileIndicator action;
    FileIndicator sync;
    FileIndicator other;

    // deletedAtHead: the record's head action is a delete; viewerMode:
    // this client's opens count as another user's and "unresolved" is
    // ignored; unsyncedFilter: the listing shows the files to sync.
    static FileStatus Of(StrDict *record, int deletedAtHead, int viewerMode, int unsyncedFilter);
    // The same from the record's fields read already (record is still
    // asked for the numbered fields of other users' opens).
    static FileStatus Of(const FileRecord &fields, StrDict *record, int deletedAtHead,
                         int viewerMode, int unsyncedFilter);

    // Every indicator Of may answer at a place (the clear pixel first),
    // the same texts Of answers, put into out up to room; answers how
    // many there are.
    enum Place { LockPlace, ActionPlace, SyncPlace, OtherPlace };
    static int Indicators(Place place, FileIndicator *out, int room);
};
