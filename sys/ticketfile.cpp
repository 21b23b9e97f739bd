#include "sys/ticketfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/files/fileos.h"
#include "sys/files/filesys.h"
#include "sys/hostinfo.h"

namespace {

// The user name under which the ticket of an unnamed user is stored.
const char kWildUser[] = "******";

// Attempts to open the file for locking that fail because somebody else
// made it at the same moment. A lock that turns out to be on a file another
// writer has replaced meanwhile is not counted: that writer finished its
// update, so a busy file delays an update but does not make it fail.
const int kLockTries = 100;

const int kTicketType = TypeText | LineEndShare;

int Holds(const StrPtr &s, const char *chars)
{
    for (const char *p = s.Text(); p < s.End(); ++p)
        if (!*p || strchr(chars, *p))
            return 1;
    return 0;
}

// An address without ':' is a port of this host.
void Normalise(const StrPtr &address, StrBuf &out)
{
    out.Clear();
    if (!memchr(address.Text(), ':', address.Length()))
        out.Append("localhost:");
    out.Append(&address);
}

// Splits an entry at its first '=' and the first ':' after it.
void ParseEntry(TicketTable *table, const char *text, const char *end)
{
    const char *eq = (const char *)memchr(text, '=', end - text);
    if (!eq)
        return;
    const char *colon = (const char *)memchr(eq + 1, ':', end - eq - 1);
    if (!colon)
        return;
    table->Add(StrRef(text, (int)(eq - text)), StrRef(eq + 1, (int)(colon - eq - 1)),
               StrRef(colon + 1, (int)(end - colon - 1)));
}

// The reader ends lines at LF (dropping a CR before it); a CR elsewhere
// ends a line too, as in files written with CR line ends. No entry holds a
// CR: updates refuse one.
void ParseLine(TicketTable *table, const StrBuf &line)
{
    const char *p = line.Text(), *end = line.End();
    for (;;) {
        const char *cr = (const char *)memchr(p, '\r', end - p);
        ParseEntry(table, p, cr ? cr : end);
        if (!cr)
            return;
        p = cr + 1;
    }
}

// A descriptor of the file at path, creating an empty one (owner-only,
// never through a link) when there is none; -1 with errno on failure.
int OpenForLock(const char *path)
{
    int fd = FileSysOs::calls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = FileSysOs::calls.open(path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        errno = EAGAIN; // made meanwhile by somebody else: try again
    return fd;
}

// Whether fd still names the file at path (nobody replaced it).
int SameFile(int fd, const char *path)
{
    struct stat held, now;
    return !fstat(fd, &held) && !stat(path, &now) && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

} // namespace

TicketTable::~TicketTable()
{
    for (int i = 0; i < items.Count(); ++i)
        delete Get(i);
}

void TicketTable::Add(const StrPtr &address, const StrPtr &user, const StrPtr &value)
{
    TicketItem *item = new TicketItem;
    item->address.Set(address);
    item->user.Set(user);
    item->value.Set(value);
    items.Put(item);
}

TicketItem *TicketTable::Find(const StrPtr &address, const StrPtr &user) const
{
    for (int i = 0; i < Count(); ++i) {
        TicketItem *item = Get(i);
        if (!item->deleted && !StrPtr::FoldCompare(item->address.Text(), address.Text()) &&
            !StrPtr::CaseCompare(item->user.Text(), user.Text()))
            return item;
    }
    return nullptr;
}

TicketFile::TicketFile(const StrPtr *path) : path(path) {}

TicketFile::~TicketFile()
{
    Unlock();
    delete table;
    delete file;
}

int TicketFile::Init()
{
    if (file)
        return 1;
    if (!table)
        table = new TicketTable;
    if (!path || !path->Length())
        return 1;
    file = FileSys::Create(kTicketType);
    file->SetPath(*path);
    return (file->Stat() & StatDir) ? 1 : 0;
}

void TicketFile::ReadTickets(Error *e)
{
    if (!(file->Stat() & StatExists))
        return;
    file->Open(OpenRead, e);
    if (e->Test())
        return;
    StrBuf line, piece;
    int r;
    while ((r = file->ReadLine(&piece, e)) != 0) {
        line.Append(&piece);
        if (r == 1) {
            ParseLine(table, line);
            line.Clear();
        }
    }
    if (line.Length() && !e->Test())
        ParseLine(table, line);
    Error closing;
    file->Close(e->Test() ? &closing : e);
}

const char *TicketFile::GetTicket(const StrPtr &address, const StrPtr &user)
{
    if (Init())
        return nullptr;
    Error e;
    ReadTickets(&e);
    if (e.Test() || strstr(user.Text(), kWildUser))
        return nullptr;
    StrBuf addr;
    Normalise(address, addr);
    TicketItem *item = table->Find(addr, user);
    return item ? item->value.Text() : nullptr;
}

void TicketFile::UpdateTicket(const StrPtr &address, const StrPtr &user, const StrPtr &value,
                              int remove, Error *e)
{
    if (Init())
        return;
    if (Holds(address, "=\r\n") || Holds(user, ":\r\n") || Holds(value, "\r\n")) {
        errno = EINVAL;
        e->Sys("write", path->Text());
        return;
    }
    if (!Lock(e))
        return;
    ReadTickets(e);
    if (!e->Test()) {
        StrBuf addr;
        Normalise(address, addr);
        TicketItem *item = table->Find(addr, user);
        if (remove) {
            if (item)
                item->deleted = 1;
        } else if (item) {
            item->user.Set(user);
            item->value.Set(value);
        } else {
            table->Add(addr, user, value);
        }
        WriteTickets(e);
    }
    Unlock();
}

// The new content goes to a temporary file beside the file (created
// exclusively, owner-only) and is forced to disk before it is renamed over
// the file; on any failure the temporary file is removed and the file stays
// as it was.
void TicketFile::WriteTickets(Error *e)
{
    StrBuf text;
    for (int i = 0; i < table->Count(); ++i) {
        TicketItem *item = table->Get(i);
        if (!item->deleted)
            text << item->address << "=" << item->user << ":" << item->value << "\n";
    }
    FileSys *temp = FileSys::Create(kTicketType | ModSync);
    temp->isTemp = 1;
    temp->MakeTempBeside(path->Text());
    temp->perms = PermOwnerRead;
    temp->Open(OpenWrite, e);
    if (!e->Test())
        temp->Write(text.Text(), text.Length(), e);
    if (!e->Test())
        temp->Close(e);
    if (!e->Test())
        temp->Rename(file, e);
    delete temp; // removes the file unless it was renamed
}

int TicketFile::Lock(Error *e)
{
    for (int tries = 0; tries < kLockTries;) {
        int fd = OpenForLock(path->Text());
        if (fd < 0) {
            if (errno == EAGAIN) {
                ++tries;
                continue;
            }
            e->Sys("open for read", path->Text());
            return 0;
        }
        if (LockFile(fd, LockExclusive) < 0) {
            int err = errno;
            FileSysOs::calls.close(fd);
            errno = err;
            e->Sys("lock", path->Text());
            return 0;
        }
        if (SameFile(fd, path->Text())) {
            lockFd = fd;
            return 1;
        }
        // Replaced by another writer while we waited (its update is done):
        // lock the new file.
        FileSysOs::calls.close(fd);
    }
    errno = EAGAIN;
    e->Sys("lock", path->Text());
    return 0;
}

void TicketFile::Unlock()
{
    if (lockFd < 0)
        return;
    LockFile(lockFd, LockRelease);
    FileSysOs::calls.close(lockFd);
    lockFd = -1;
}

void TicketFile::ListUser(const StrPtr &user, StrBuf &out)
{
    if (Init())
        return;
    Error e;
    ReadTickets(&e);
    for (int i = 0; i < table->Count(); ++i) {
        TicketItem *item = table->Get(i);
        if (item->user == user)
            out << item->address << " " << item->value << "\n";
    }
}

void TicketFile::List(StrBuf &out)
{
    if (Init())
        return;
    Error e;
    ReadTickets(&e);
    for (int i = 0; i < table->Count(); ++i) {
        TicketItem *item = table->Get(i);
        out << item->address << " (" << item->user << ") " << item->value << "\n";
    }
}
