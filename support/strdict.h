// Name/value dictionaries of texts. StrDict is the interface; lookups
// scan from the first pair, puts append, and the first match wins.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/strbuf.h"
#include "support/vararray.h"

class Error;

// A numbered variable name on the stack: "name" + x, or "name" + x + "," + y.
class VarNameBuf : public StrRef {
  public:
    VarNameBuf(const StrPtr &name, int x);
    VarNameBuf(const StrPtr &name, int x, int y);

  private:
    void Start(const StrPtr &name, int reserve);
    void AddNumber(int v);
    char buf[64];
};

class StrDict {
  public:
    virtual ~StrDict() = default;

    // The variable's value, or NULL.
    virtual StrPtr *FindVar(const StrPtr &name) = 0;
    virtual void PutVar(const StrPtr &, const StrPtr &) {}
    virtual void DropVar(const StrPtr &) {}
    // Name and value of pair i; 0 when there is no such pair.
    virtual int VarAt(int, StrRef &, StrRef &) { return 0; }
    // Pairs from, from + 1, ... as VarAt gives them, at most max of them
    // into names and values; how many there were.
    virtual int VarsAt(int from, StrRef *names, StrRef *values, int max);
    virtual void VarMissing(const StrPtr &name, Error *e);
    virtual void ClearVars() {}

    StrPtr *GetVar(const char *name);
    StrPtr *GetVar(const char *name, Error *e);
    StrPtr *GetVar(const StrPtr &name) { return FindVar(name); }
    StrPtr *GetVar(const StrPtr &name, Error *e);
    StrPtr *GetVar(const StrPtr &name, int x);
    StrPtr *GetVar(const StrPtr &name, int x, int y);
    StrPtr *GetVar(const char *name, int x) { return GetVar(StrRef(name), x); }

    void SetVar(const char *name, const char *value);
    void SetVar(const char *name, const StrPtr *value);
    void SetVar(const char *name, const StrPtr &value);
    void SetVar(const char *name, int value);
    void SetVar(const char *name);
    void SetVar(const char *name, int x, const StrPtr &value);
    void SetVar(const StrPtr &name, int x, const StrPtr &value);
    void SetVar(const char *name, int x, int y, const StrPtr &value);
    void SetVar(const StrPtr &name, const StrPtr &value) { PutVar(name, value); }
    void SetVarText(const char *arg);

    void RemoveVar(const char *name);
    void RemoveVar(const StrPtr &name) { DropVar(name); }
    void ReplaceVar(const char *name, const char *value);
    void ReplaceVar(const char *name, const StrPtr &value);
    void SetArgv(int argc, char *const *argv);
    void CopyVars(StrDict &other);

    int Save(FILE *out);
    int Load(FILE *in);
};

// The storage of a dictionary's pairs: blocks of entries, the first of 8
// and each next one as large as all before it, listed in the object
// itself, so that only the blocks are allocated.
class StrDictBlocks {
  public:
    StrDictBlocks() = default;
    StrDictBlocks(const StrDictBlocks &) = delete;
    StrDictBlocks &operator=(const StrDictBlocks &) = delete;
    ~StrDictBlocks();
    // Room for one more entry of `entrySize` bytes, `made` entries having
    // been made before it.
    void *Next(size_t entrySize, int made)
    {
        if (!room)
            NewBlock(entrySize, made);
        return (char *)blocks[count - 1] + (size_t)(blockSize - room--) * entrySize;
    }

  private:
    void NewBlock(size_t entrySize, int made);
    // Blocks of 8, 8, 16, 32, ...: enough for more pairs than a
    // dictionary's array can hold.
    static const int kMaxBlocks = 32;
    void *blocks[kMaxBlocks];
    int count = 0;
    int blockSize = 0;
    int room = 0;
};

class StrBufDict : public StrDict {
  public:
    StrBufDict();
    StrBufDict(const StrBufDict &other);
    explicit StrBufDict(StrDict &other);
    StrBufDict &operator=(const StrBufDict &other);
    StrBufDict &operator=(StrDict &other);
    ~StrBufDict() override;

    StrPtr *FindVar(const StrPtr &name) override;
    void PutVar(const StrPtr &name, const StrPtr &value) override;
    void DropVar(const StrPtr &name) override;
    int VarAt(int i, StrRef &name, StrRef &value) override;
    void ClearVars() override;

    StrPtr *FindVarPrefix(const StrPtr &name);
    int Count() const { return used; }

    // The key of a name of `length` bytes (its length up to a NUL): the
    // length and the first two bytes. Names of two keys differ; names of
    // one key are told apart by their texts.
    static constexpr uint32_t NameKey(const char *name, int length)
    {
        return ((uint32_t)length & 0xffff) << 16 | (uint32_t)(unsigned char)name[0] << 8 |
               (length > 1 ? (uint32_t)(unsigned char)name[1] : 0u);
    }
    // Pair i as VarAt gives it, with the key of its name.
    int KeyedVarAt(int i, StrRef &name, StrRef &value, uint32_t &key) const;

  private:
    int Find(const StrPtr &name) const;
    // The entry holds copies of name and value in the text store.
    void FillEntry(void *entry, const StrPtr &name, const StrPtr &value);
    // A large record (a history's numbered fields) is looked up through
    // a hash index of its names instead of a scan of its keys: the index
    // holds the first pair of every name among pairs [0, indexed) and
    // grows to the pairs put since when a lookup needs it.
    static const int kIndexFrom = 48;
    int IndexedFind(const char *name, int length, uint32_t key) const;
    void IndexUpTo(int count) const;
    void IndexInsert(int i) const;
    void ForgetIndex() const
    {
        indexed = 0;
        index.clear();
    }

    VarArray entries;
    // Beside each pair a short key of its name (length and first bytes):
    // a lookup reads these one after another and compares the texts of
    // the pairs whose key matches only. Room is made for 16 at first.
    std::vector<uint32_t> keys;
    // One bit for each key in use (a key picks one of 64): a name whose
    // bit is clear is not here, and its lookup reads no key.
    uint64_t keyBits = 0;
    int allocated = 0;
    int used = 0;
    // Open addressing: pair number + 1 per slot, 0 for an empty one.
    mutable std::vector<int32_t> index;
    mutable int indexed = 0;
    // The pairs' storage: a record of thousands of pairs makes few
    // allocations for them.
    StrDictBlocks blocks;
    void *NewEntry();
    // The pairs' texts, one after another in chunks that never move (each
    // new one as large as all before it): a pair costs no allocation of
    // its own. ClearVars turns to the other of two stores and fills it
    // again from its start, so the texts of the record before stay as
    // they were while the next record is put.
    class TextStore {
      public:
        TextStore() = default;
        TextStore(const TextStore &) = delete;
        TextStore &operator=(const TextStore &) = delete;
        ~TextStore();
        char *Take(size_t n)
        {
            if (chunk < count && chunks[chunk].size - chunkUsed >= n) {
                char *p = chunks[chunk].text + chunkUsed;
                chunkUsed += n;
                return p;
            }
            return TakeNewChunk(n);
        }
        void Restart()
        {
            chunk = 0;
            chunkUsed = 0;
        }
        // Whether the text lies where the store writes next.
        bool InFreePart(const char *text) const
        {
            if (chunk + 1 == count)
                return text >= chunks[chunk].text + chunkUsed &&
                       text < chunks[chunk].text + chunks[chunk].size;
            return InLaterPart(text);
        }

      private:
        char *TakeNewChunk(size_t n);
        bool InLaterPart(const char *text) const;
        struct Chunk {
            char *text;
            size_t size;
        };
        // Each chunk at least doubles the store: far more than any
        // memory holds.
        static const size_t kMaxChunks = 32;
        Chunk chunks[kMaxChunks];
        size_t count = 0;
        size_t chunk = 0;
        size_t chunkUsed = 0;
        size_t size = 0;
    };
    TextStore stores[2];
    int store = 0;
};

class StrPtrDict : public StrDict {
  public:
    StrPtrDict() = default;
    StrPtrDict(const StrPtrDict &) = delete;
    StrPtrDict &operator=(const StrPtrDict &) = delete;
    ~StrPtrDict() override;

    StrPtr *FindVar(const StrPtr &name) override;
    void PutVar(const StrPtr &name, const StrPtr &value) override;
    void DropVar(const StrPtr &name) override;
    int VarAt(int i, StrRef &name, StrRef &value) override;
    int VarsAt(int from, StrRef *names, StrRef *values, int max) override;
    void ClearVars() override { used = 0; }
    int Count() const { return used; }

  private:
    int Find(const StrPtr &name) const;

    VarArray entries;
    int allocated = 0;
    int used = 0;
    // The pairs' storage: a record of thousands of pairs makes few
    // allocations.
    StrDictBlocks blocks;
};

// The fixed-capacity dictionary inside every Error: at most 20 variables,
// all names and values in one buffer.
class BufferDict : public StrDict {
  public:
    static const int kMaxVars = 20;

    BufferDict() = default;
    BufferDict(const BufferDict &other) : StrDict() { *this = other; }
    BufferDict &operator=(const BufferDict &other);

    StrPtr *FindVar(const StrPtr &name) override;
    void PutVar(const StrPtr &name, const StrPtr &value) override;
    void DropVar(const StrPtr &name) override;
    int VarAt(int i, StrRef &name, StrRef &value) override;
    void ClearVars() override
    {
        count = 0;
        buf.Clear();
    }
    int Count() const { return count; }

  private:
    struct Var {
        int nameOffset, nameLength, valueOffset, valueLength;
    };

    StrRef varRef;
    int count = 0;
    Var vars[kMaxVars];
    StrBuf buf;
};
