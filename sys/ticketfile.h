// The ticket and trust files: text files of lines address=user:value, one
// entry per server address and user. The ticket file keeps the login
// tickets the server handed out, the trust file the key fingerprints the
// user trusts (under pseudo-users).
#pragma once

#include "support/error.h"
#include "support/strbuf.h"
#include "support/vararray.h"

class FileSys;

struct TicketItem {
    StrBuf address;
    StrBuf user;
    StrBuf value;
    int deleted = 0; // removed: not written back
};

// The entries of a file, in file order; owns them.
class TicketTable {
  public:
    TicketTable() = default;
    TicketTable(const TicketTable &) = delete;
    TicketTable &operator=(const TicketTable &) = delete;
    ~TicketTable();

    void Add(const StrPtr &address, const StrPtr &user, const StrPtr &value);
    int Count() const { return items.Count(); }
    TicketItem *Get(int i) const { return (TicketItem *)items.Get(i); }
    // The first entry that is not removed and matches: the address equal
    // ignoring ASCII case, the user by the process-wide case rule.
    TicketItem *Find(const StrPtr &address, const StrPtr &user) const;

  private:
    VarArray items;
};

// One TicketFile serves one operation and is then deleted; a second
// operation on the same object does nothing.
class TicketFile {
  public:
    explicit TicketFile(const StrPtr *path);
    TicketFile(const TicketFile &) = delete;
    TicketFile &operator=(const TicketFile &) = delete;
    ~TicketFile();

    // The value of the first entry for address and user (valid while this
    // object lives), or null. An address without ':' stands for
    // "localhost:" and the address. Users match only by name: "******",
    // the name under which a ticket of an unnamed user is stored, is no
    // wildcard, and a lookup with a user name holding it finds nothing.
    const char *GetTicket(const StrPtr &address, const StrPtr &user);
    // Sets (or with remove, removes) the entry for address and user and
    // writes the file back. The whole read-modify-write holds an exclusive
    // lock on the file, so concurrent updates from other processes are not
    // lost; the new content goes to a temporary file beside it that
    // replaces it only when completely written, readable by the owner only.
    // An address holding '=', a user holding ':' or any of the three
    // holding a line end or NUL is refused, since it would change other
    // entries of the file.
    void UpdateTicket(const StrPtr &address, const StrPtr &user, const StrPtr &value, int remove,
                      Error *e);
    // Appends address, " ", value and a newline for each entry of user
    // (compared byte for byte).
    void ListUser(const StrPtr &user, StrBuf &out);
    // Appends address, " (", user, ") ", value and a newline for each entry.
    void List(StrBuf &out);

  private:
    int Init();
    void ReadTickets(Error *e);
    void WriteTickets(Error *e);
    int Lock(Error *e);
    void Unlock();

    TicketTable *table = nullptr;
    FileSys *file = nullptr;
    const StrPtr *path;
    int lockFd = -1;
};
