// Objects kept under a name for work that spans several calls of one
// server connection. An object derives from LastChance; its destructor
// detaches it from the table. The table remembers, per name, whether any
// step of that work failed, so that a later call can learn of it.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class LastChance;

struct HandleEntry {
    StrBuf name;
    int anyErrors = 0;
    LastChance *object = nullptr;

    bool IsFree() const { return !object && !anyErrors; }
};

class LastChance {
  public:
    LastChance() = default;
    LastChance(const LastChance &) = delete;
    LastChance &operator=(const LastChance &) = delete;
    // When installed: the entry keeps this object's failure and loses the
    // object.
    virtual ~LastChance();

    void SetError() { isError = 1; }
    int IsError() const { return isError; }

  protected:
    int isError = 0;

  private:
    friend class HandleTable;
    HandleEntry *handle = nullptr;
};

class HandleTable {
  public:
    static const int kMaxHandles = 10;

    HandleTable() = default;
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;
    // Deletes every object still installed.
    ~HandleTable();

    // Puts obj under name; MsgOs::TooMany when all entries are in use.
    void Install(const StrPtr *name, LastChance *obj, Error *e);
    // The object under name, or null: MsgOs::NoSuch for an unknown name,
    // MsgOs::Deleted (and one more error for the name) when it is gone.
    // e may be null.
    LastChance *Get(const StrPtr *name, Error *e);
    // The object under name, or null; unlike Get it counts nothing.
    LastChance *Object(const StrPtr *name);
    // The name's error count, which is then reset; 0 for an unknown name.
    int AnyErrors(const StrPtr *name);
    // Marks the named work as failed, making an entry when there is none.
    void SetError(const StrPtr *name, Error *e);

    int Count() const { return count; }

  private:
    HandleEntry *Find(const StrPtr *name, Error *e);

    int count = 0;
    HandleEntry entries[kMaxHandles];
};
