// The server's questions about the workspace that move no file content:
// whether a file exists and still has a given content, or which type a new
// file should get (client-CheckFile); which entries a directory holds
// (client-ScanDir); and which files of a tree the server does not know yet
// (client-ReconcileEdit marks the known ones, client-ReconcileAdd reports
// the others, client-ReconcileFlush forgets the marks).
//
// Every path the server names must be one the file-transfer handlers
// would allow (Client::MakeClientFile); a refused path is reported and not
// looked at.
#pragma once

#include "support/handle.h"

class Client;
class Error;
class StrBufArray;

// The paths client-ReconcileEdit found, kept under the name "skipAdd"
// until client-ReconcileFlush (or the end of the connection).
class ReconcileHandle : public LastChance {
  public:
    static const char kName[];

    ReconcileHandle();
    ~ReconcileHandle() override;

    StrBufArray *skipList;
};

// The type a new file gets, by what its content shows and by the server's
// transfer level (xfiles, -1 when the server sent none).
struct CheckFileType {
    // What the check does with a file of that type.
    enum Action {
        UseName = 0,        // answers the name
        AssumeAlt = 1,      // answers the alternative name and says so
        SubstituteAlt = 2,  // answers the alternative name whatever is forced
        UseNameOrLarge = 3, // the large-file name above the size limit
        CannotAdd = 4,      // the file cannot be added
    };
    int type;  // as FileSys::SniffType gives it
    int level; // the lowest xfiles value with the newer action
    int actionBelow;
    int actionFrom;
    const char *name;
    const char *alternative; // null: none
    const char *large;       // null: none

    // The row of a sniffed type (the first row for one not listed).
    static const CheckFileType &Find(int type);
    int ActionAt(int xfiles) const { return xfiles >= level ? actionFrom : actionBelow; }
};

void clientCheckFile(Client *client, Error *e);
void clientReconcileEdit(Client *client, Error *e);
void clientReconcileAdd(Client *client, Error *e);
void clientReconcileFlush(Client *client, Error *e);
void clientScanDir(Client *client, Error *e);
