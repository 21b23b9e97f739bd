// The server's calls that move file contents between the server and the
// workspace: a file opened under a handle, written in pieces and closed
// (client-OpenFile, -WriteFile, -CloseFile), the same for a temporary copy
// compared with the workspace file (client-OpenDiff, -WriteDiff,
// -CloseDiff), a workspace file read back to the server (client-SendFile),
// and deleting, moving and changing the mode of workspace files.
//
// Every path the server names must lie in one of the workspace roots of
// the client path (Client::SetClientPath), with its directories resolved
// through their links and without "..": while no root is set, no path is
// allowed. The ticket and trust files are refused whatever the path that
// names them. New content goes to a fresh temporary file beside the
// target and replaces the target only when the server commits it with a
// matching digest; anything else leaves the target as it was.
#pragma once

#include "support/handle.h"
#include "support/strbuf.h"

class Client;
class Error;
class FileSys;
class MD5;

// The file-type word of the server's type code (variable "type"): up to
// three characters, the first giving the kind, the second the line-end
// field and the third the high byte of the kind. A missing or empty code
// is text; a kind this client does not know is binary.
int DecodeFileType(const StrPtr *type);

// A file object of the type for path, in the client's content character
// set; null (with the error set) for a type without a file class. A
// symbolic link the server makes may lead only where a file may be.
FileSys *NewClientFile(Client *client, int type, const StrPtr &path, Error *e);

// Reading or changing the mode goes through a symbolic link at the last
// component only for the symlink type: 1 (with the error set) when a link
// stands in place of a file of another type.
int LinkRefused(FileSys *f, Error *e);

// A file being written under a handle, from client-OpenFile (or
// client-OpenDiff) to client-CloseFile. Its end deletes both file objects
// (a temporary file still marked so goes with its object) and passes its
// failure to the handle, for the client-Ack that follows.
class ClientFile : public LastChance {
  public:
    ClientFile() = default;
    ~ClientFile() override;

    FileSys *file = nullptr;   // what is being written
    FileSys *target = nullptr; // the workspace file it replaces at commit
    int isDiff = 0;
    StrBuf diffPath;     // a diff: the workspace file to compare with
    StrBuf diffFlags;    // a diff: the flags of ClientUser::Diff
    StrBuf serverDigest; // the digest the content must have; empty: none
    MD5 *checksum = nullptr;
};

void clientOpenFile(Client *client, Error *e);
void clientWriteFile(Client *client, Error *e);
void clientCloseFile(Client *client, Error *e);
void clientSendFile(Client *client, Error *e);
void clientDeleteFile(Client *client, Error *e);
void clientChmodFile(Client *client, Error *e);
void clientMoveFile(Client *client, Error *e);
