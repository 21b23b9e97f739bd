/*
 * Keeps name/value text pairs and finds them by name in three stores that share StrDict's
 * convenience calls, which come down to the virtual FindVar, PutVar, DropVar, VarAt and ClearVars.
 * StrBufDict copies texts into chunks of its own, StrPtrDict keeps views of the caller's texts,
 * and BufferDict packs a few pairs into one buffer. A put appends without looking for the name, so
 * a name may occur twice and a lookup gives the first. In StrBufDict and StrPtrDict, entries [0,
 * used) are live and [used, allocated) are constructed spares for later puts.
 */
#include "support/strdict.h"

#include <algorithm>

#include <cstring>
#include <new>
#include <utility>

#include "support/error.h"
#include "support/msgs.h"

// --- numbered names -------------------------------------------------

void VarNameBuf::Start(const StrPtr &name, int reserve)
{
    // Longer names are cut so that the numbers and the NUL still fit.
    int n = name.Length();
    if (n > (int)sizeof buf - 1 - reserve)
        n = (int)sizeof buf - 1 - reserve;
    memcpy(buf, name.Text(), n);
    buf[n] = 0;
    Set(buf, n);
}

// Needs Start to have run with enough reserve, as nothing here checks the room. The copy takes the
// NUL along, and Set then lengthens the view over the new digits.
void VarNameBuf::AddNumber(int v)
{
    char num[24];
    const char *p = StrPtr::FormatInt64(v, num + sizeof num);
    int len = (int)strlen(p);
    memcpy(buf + Length(), p, len + 1);
    Set(buf, Length() + len);
}

VarNameBuf::VarNameBuf(const StrPtr &name, int x)
{
    // The longest int, -2147483648, takes 11 bytes, so a name keeps up to 64 - 1 - 11 = 52 bytes.
    Start(name, 11);
    AddNumber(x);
}

VarNameBuf::VarNameBuf(const StrPtr &name, int x, int y)
{
    // Two numbers of 11 bytes and the comma make 23, which leaves 40 bytes for the name.
    Start(name, 23);
    AddNumber(x);
    buf[Length()] = ',';
    buf[Length() + 1] = 0;
    Set(buf, Length() + 1);
    AddNumber(y);
}

// --- the convenience layer ------------------------------------------

void StrDict::VarMissing(const StrPtr &name, Error *e) { e->Set(MsgSupp::NoParm) << name; }

// Stops at the first pair VarAt refuses, so a result below max means the pairs ran out.
int StrDict::VarsAt(int from, StrRef *names, StrRef *values, int max)
{
    int n = 0;
    while (n < max && VarAt(from + n, names[n], values[n]))
        ++n;
    return n;
}

StrPtr *StrDict::GetVar(const char *name) { return FindVar(StrRef(name)); }

StrPtr *StrDict::GetVar(const char *name, Error *e) { return GetVar(StrRef(name), e); }

// A missing name both sets the error and returns null, so the caller may test either.
StrPtr *StrDict::GetVar(const StrPtr &name, Error *e)
{
    StrPtr *v = FindVar(name);
    if (!v)
        VarMissing(name, e);
    return v;
}

StrPtr *StrDict::GetVar(const StrPtr &name, int x) { return FindVar(VarNameBuf(name, x)); }

StrPtr *StrDict::GetVar(const StrPtr &name, int x, int y)
{
    return FindVar(VarNameBuf(name, x, y));
}

void StrDict::SetVar(const char *name, const char *value)
{
    // A null value puts nothing and leaves earlier pairs of the name alone; an empty text does
    // make a pair.
    if (value)
        PutVar(StrRef(name), StrRef(value));
}

void StrDict::SetVar(const char *name, const StrPtr *value)
{
    if (value)
        PutVar(StrRef(name), *value);
}

void StrDict::SetVar(const char *name, const StrPtr &value) { PutVar(StrRef(name), value); }

void StrDict::SetVar(const char *name, int value)
{
    char num[24];
    PutVar(StrRef(name), StrRef(StrPtr::FormatInt64(value, num + sizeof num)));
}

void StrDict::SetVar(const char *name) { PutVar(StrRef(name), StrRef::null); }

void StrDict::SetVar(const char *name, int x, const StrPtr &value)
{
    PutVar(VarNameBuf(StrRef(name), x), value);
}

void StrDict::SetVar(const StrPtr &name, int x, const StrPtr &value)
{
    PutVar(VarNameBuf(name, x), value);
}

void StrDict::SetVar(const char *name, int x, int y, const StrPtr &value)
{
    PutVar(VarNameBuf(StrRef(name), x, y), value);
}

void StrDict::SetVarText(const char *arg)
{
    // Only the first '=' splits: "a=b=c" gives the name "a" and the value "b=c". An argument
    // without one becomes a name with an empty value.
    const char *eq = strchr(arg, '=');
    if (!eq) {
        SetVar(arg);
        return;
    }
    StrBuf name;
    name.Set(arg, (int)(eq - arg));
    PutVar(name, StrRef(eq + 1));
}

void StrDict::RemoveVar(const char *name) { DropVar(StrRef(name)); }

void StrDict::ReplaceVar(const char *name, const char *value)
{
    if (value)
        ReplaceVar(name, StrRef(value));
}

// The new pair goes to the end, not to the place of the one it replaces.
void StrDict::ReplaceVar(const char *name, const StrPtr &value)
{
    StrRef n(name);
    // The value may live in the dictionary itself; keep a copy.
    StrBuf keep(value);
    if (FindVar(n))
        DropVar(n);
    PutVar(n, keep);
}

// The arguments all share the empty name, so they are told apart by position through VarAt; a
// lookup of the empty name gives the first.
void StrDict::SetArgv(int argc, char *const *argv)
{
    for (int i = 0; i < argc; ++i)
        PutVar(StrRef::null, StrRef(argv[i]));
}

void StrDict::CopyVars(StrDict &other)
{
    // The clearing below would otherwise empty the source before it is read.
    if (&other == this)
        return;
    ClearVars();
    StrRef name, value;
    for (int i = 0; other.VarAt(i, name, value); ++i)
        PutVar(name, value);
}

int StrDict::Save(FILE *out)
{
    StrRef name, value;
    for (int i = 0; VarAt(i, name, value); ++i)
        fprintf(out, "%s=%s\n", name.Text(), value.Text());
    return 1;
}

// Adds to the pairs already here; nothing is cleared first. Lines that start with '#' or have no
// '=' are passed over.
int StrDict::Load(FILE *in)
{
    // Lines are read in pieces of at most 4096 bytes.
    char line[4097];
    for (;;) {
        int n = 0, c = 0;
        // c is an int so that a byte of 0xFF is not taken for EOF.
        while (n < 4096 && (c = getc(in)) != EOF && c != '\n')
            line[n++] = (char)c;
        // An empty line also gives n == 0, but with c == '\n', so it does not end the loop.
        if (n == 0 && c == EOF)
            break;
        line[n] = 0;
        char *eq = strchr(line, '=');
        if (line[0] != '#' && eq) {
            *eq = 0;
            PutVar(StrRef(line), StrRef(eq + 1));
        }
        // A last line without a newline has been put by now; this keeps getc from being called
        // again after the end.
        if (c == EOF)
            break;
    }
    return 1;
}

// --- StrBufDict ----------------------------------------------------

namespace {
struct BufEntry {
    // The name and the value, each followed by a NUL, in the dictionary's
    // text store.
    StrRef name, value;
    // strlen of the name: a lookup compares texts of the same length only.
    int nameLength = 0;
};
struct RefEntry {
    StrRef name, value;
};
} // namespace

StrBufDict::StrBufDict() = default;

StrBufDict::StrBufDict(const StrBufDict &other) : StrDict() { *this = other; }

StrBufDict::StrBufDict(StrDict &other) { CopyVars(other); }

StrBufDict &StrBufDict::operator=(const StrBufDict &other)
{
    // VarAt is not a const method, hence the cast; the one of StrBufDict only reads.
    if (this != &other)
        CopyVars(const_cast<StrBufDict &>(other));
    return *this;
}

StrBufDict &StrBufDict::operator=(StrDict &other)
{
    CopyVars(other);
    return *this;
}

// Frees raw memory only. The owning dictionary's destructor body runs before its members are
// destroyed, so the entries have been destructed by then.
StrDictBlocks::~StrDictBlocks()
{
    for (int i = 0; i < count; ++i)
        ::operator delete(blocks[i]);
}

void StrDictBlocks::NewBlock(size_t entrySize, int made)
{
    if (count == kMaxBlocks)
        StrSizeOverflow("StrDict");
    // `made` is the number of entries in all blocks so far, which gives blocks of 8, 8, 16, 32 and
    // so on. Next relies on this count being exact.
    blockSize = count ? made : 8;
    blocks[count++] = ::operator new((size_t)blockSize * entrySize);
    room = blockSize;
}

StrBufDict::~StrBufDict()
{
    // Runs to allocated, not used, because spare entries are constructed objects too.
    for (int i = 0; i < allocated; ++i)
        ((BufEntry *)entries.Get(i))->~BufEntry();
}

void StrBufDict::ClearVars()
{
    // Entries, keys and chunks stay allocated for the next record; only the counts and the store's
    // position go back.
    used = 0;
    keyBits = 0;
    ForgetIndex();
    // Texts of the record just cleared stay readable until puts follow the next clearing, which
    // comes back to their store.
    store ^= 1;
    stores[store].Restart();
}

StrBufDict::TextStore::~TextStore()
{
    for (size_t c = 0; c < count; ++c)
        delete[] chunks[c].text;
}

char *StrBufDict::TextStore::TakeNewChunk(size_t n)
{
    // Chunks kept from an earlier fill are tried before a new one is made. A chunk with too little
    // room is left behind, and its rest stays unused until Restart.
    for (; chunk < count; ++chunk, chunkUsed = 0) {
        if (chunks[chunk].size - chunkUsed >= n) {
            char *p = chunks[chunk].text + chunkUsed;
            chunkUsed += n;
            return p;
        }
    }
    // A new chunk as large as all before it, from 1 KiB.
    if (count == kMaxChunks)
        StrSizeOverflow("StrBufDict");
    // Small texts give chunks of 1024, 1024, 2048, 4096 bytes; a request larger than that gets a
    // chunk of exactly its own size.
    size_t bytes = std::max(n, std::max<size_t>(1024, size));
    chunks[count++] = Chunk{new char[bytes], bytes};
    size += bytes;
    chunk = count - 1;
    chunkUsed = n;
    return chunks[chunk].text;
}

bool StrBufDict::TextStore::InLaterPart(const char *text) const
{
    // In the current chunk only the bytes from chunkUsed on are free, in later chunks all are.
    // With no chunk yet the loop does not run and the answer is false.
    for (size_t c = chunk; c < count; ++c) {
        const char *from = chunks[c].text + (c == chunk ? chunkUsed : 0);
        if (text >= from && text < chunks[c].text + chunks[c].size)
            return true;
    }
    return false;
}

// Passes allocated as the number made so far, so the caller must raise it only afterwards.
void *StrBufDict::NewEntry() { return new (blocks.Next(sizeof(BufEntry), allocated)) BufEntry; }

namespace {

// The 32-bit product shifted by 26 leaves its top six bits, 0 to 63. The name "ab" has key 0x26162
// and gets bit 34. Keys can share a bit, so a set bit only means that the name may be here.
uint64_t KeyBit(uint32_t key) { return (uint64_t)1 << ((key * 0x9E3779B1u) >> 26); }

// The index slot hash of a name (FNV-1a).
uint32_t NameHash(const char *name, int length)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < length; ++i)
        h = (h ^ (unsigned char)name[i]) * 16777619u;
    return h;
}

} // namespace

// The name is read up to its first NUL, whatever its Length, and so must have one. PutVar derives
// the stored keys in the same way, or the two would not match.
int StrBufDict::Find(const StrPtr &name) const
{
    const char *wanted = name.Text();
    int length = (int)strlen(wanted);
    uint32_t key = StrBufDict::NameKey(wanted, length);
    // A clear bit proves the name absent, because each put sets the bit of its key.
    if (!(keyBits & KeyBit(key)))
        return -1;
    if (used >= kIndexFrom)
        return IndexedFind(wanted, length, key);
    const uint32_t *k = keys.data();
    for (int i = 0; i < used; ++i) {
        if (k[i] != key)
            continue;
        const BufEntry *e = (const BufEntry *)entries.Get(i);
        // The key holds only the low 16 bits of the length, so the full lengths are compared
        // first; this also keeps memcmp within the stored name.
        if (e->nameLength == length && !memcmp(e->name.Text(), wanted, length))
            return i;
    }
    return -1;
}

int StrBufDict::IndexedFind(const char *name, int length, uint32_t key) const
{
    // Puts do not touch the index, so the pairs added since the last lookup are entered now. The
    // index is mutable, so a const lookup may write it.
    IndexUpTo(used);
    size_t mask = index.size() - 1;
    // The probe ends because at least half the slots are empty. The mask needs a size that is a
    // power of two.
    for (size_t slot = NameHash(name, length) & mask;; slot = (slot + 1) & mask) {
        int i = index[slot] - 1;
        if (i < 0)
            return -1;
        const BufEntry *e = (const BufEntry *)entries.Get(i);
        if (keys[i] == key && e->nameLength == length && !memcmp(e->name.Text(), name, length))
            return i;
    }
}

void StrBufDict::IndexUpTo(int count) const
{
    if (indexed >= count)
        return;
    // At most half the slots full.
    if (index.size() < (size_t)count * 2) {
        // For 48 pairs the size becomes 128, which serves up to 64 pairs; the 65th makes it 256.
        // Slots depend on the size, so all pairs are entered again from 0.
        size_t size = 64;
        while (size < (size_t)count * 2)
            size *= 2;
        index.assign(size, 0);
        indexed = 0;
    }
    for (; indexed < count; ++indexed)
        IndexInsert(indexed);
}

// Pairs must be entered in ascending order: a later pair of the same name meets the earlier one
// and gets no slot.
void StrBufDict::IndexInsert(int i) const
{
    const BufEntry *e = (const BufEntry *)entries.Get(i);
    size_t mask = index.size() - 1;
    for (size_t slot = NameHash(e->name.Text(), e->nameLength) & mask;;
         slot = (slot + 1) & mask) {
        int j = index[slot] - 1;
        if (j < 0) {
            index[slot] = i + 1;
            return;
        }
        const BufEntry *other = (const BufEntry *)entries.Get(j);
        // The first pair of a name is the one found.
        if (keys[j] == keys[i] && other->nameLength == e->nameLength &&
            !memcmp(other->name.Text(), e->name.Text(), e->nameLength))
            return;
    }
}

StrPtr *StrBufDict::FindVar(const StrPtr &name)
{
    int i = Find(name);
    // The pointer leads to the entry itself, which does not move as more pairs are put. Once the
    // entry is filled again, it shows the new value.
    return i < 0 ? nullptr : &((BufEntry *)entries.Get(i))->value;
}

// Scans the texts in order, since a key contains the whole name's length and so cannot match a
// prefix. An empty prefix finds the first pair.
StrPtr *StrBufDict::FindVarPrefix(const StrPtr &name)
{
    for (int i = 0; i < used; ++i) {
        BufEntry *e = (BufEntry *)entries.Get(i);
        if (e->name.Length() >= name.Length() &&
            !memcmp(e->name.Text(), name.Text(), name.Length()))
            return &e->value;
    }
    return nullptr;
}

void StrBufDict::PutVar(const StrPtr &name, const StrPtr &value)
{
    // A spare entry left by DropVar or ClearVars is used again; only without one are an entry and
    // its key slot added, so that keys and entries stay equally long.
    if (used == allocated) {
        entries.Put(NewEntry());
        if (keys.size() == keys.capacity())
            keys.reserve(keys.capacity() < 16 ? 16 : 2 * keys.capacity());
        keys.push_back(0);
        ++allocated;
    }
    BufEntry *e = (BufEntry *)entries.Get(used);
    // The texts may lie in the store's free part, which this pair's copy
    // overwrites (a caller may hand back a value it found before the
    // dictionary was cleared twice): such texts are copied through
    // temporaries.
    if (stores[store].InFreePart(name.Text()) || stores[store].InFreePart(value.Text())) {
        StrBuf n(name), v(value);
        FillEntry(e, n, v);
    } else {
        FillEntry(e, name, value);
    }
    // Taken from the stored copy with its length up to a NUL, just as Find computes the key it
    // looks for.
    keys[used] = NameKey(e->name.Text(), e->nameLength);
    keyBits |= KeyBit(keys[used]);
    ++used;
}

void StrBufDict::FillEntry(void *entry, const StrPtr &name, const StrPtr &value)
{
    BufEntry *e = (BufEntry *)entry;
    size_t n = (size_t)name.Length(), v = (size_t)value.Length();
    // The two extra bytes are the NULs. Name "ab" and value "xyz" take 7 bytes, with the value
    // starting at offset 3.
    char *text = stores[store].Take(n + v + 2);
    memcpy(text, name.Text(), n);
    text[n] = 0;
    memcpy(text + n + 1, value.Text(), v);
    text[n + 1 + v] = 0;
    e->name.Set(text, (int)n);
    e->value.Set(text + n + 1, (int)v);
    // A name with a NUL inside keeps its full Length in the view, while nameLength ends at that
    // NUL because lookups do too.
    const char *nul = (const char *)memchr(text, 0, n);
    e->nameLength = nul ? (int)(nul - text) : (int)n;
}

void StrBufDict::DropVar(const StrPtr &name)
{
    int i = Find(name);
    if (i < 0)
        return;
    // The last pair takes the dropped one's place: dropping B from A B C D leaves A D C. The
    // dropped entry becomes the first spare.
    entries.Swap(i, --used);
    std::swap(keys[i], keys[used]);
    // The index stores positions, and two of them have just changed or gone; the next indexed
    // lookup builds it anew.
    ForgetIndex();
    // The dropped key's bit cannot simply be cleared, as another key may share it, so the bits are
    // gathered again.
    keyBits = 0;
    for (int k = 0; k < used; ++k)
        keyBits |= KeyBit(keys[k]);
}

// Gives views into the text store, not copies. Out of range it returns 0 and leaves the outputs as
// they were.
int StrBufDict::KeyedVarAt(int i, StrRef &name, StrRef &value, uint32_t &key) const
{
    if (i < 0 || i >= used)
        return 0;
    const BufEntry *e = (const BufEntry *)entries.Get(i);
    name.Set(e->name);
    value.Set(e->value);
    key = keys[i];
    return 1;
}

int StrBufDict::VarAt(int i, StrRef &name, StrRef &value)
{
    if (i < 0 || i >= used)
        return 0;
    BufEntry *e = (BufEntry *)entries.Get(i);
    name.Set(e->name);
    value.Set(e->value);
    return 1;
}

// --- StrPtrDict ----------------------------------------------------

StrPtrDict::~StrPtrDict()
{
    for (int i = 0; i < allocated; ++i)
        ((RefEntry *)entries.Get(i))->~RefEntry();
}

int StrPtrDict::Find(const StrPtr &name) const
{
    // Names whose first bytes differ are not compared further.
    const char *wanted = name.Text();
    // Compares up to the first NUL, in put order, so the first pair of a name wins.
    for (int i = 0; i < used; ++i) {
        const char *n = ((RefEntry *)entries.Get(i))->name.Text();
        if (n[0] == wanted[0] && !strcmp(n, wanted))
            return i;
    }
    return -1;
}

StrPtr *StrPtrDict::FindVar(const StrPtr &name)
{
    int i = Find(name);
    return i < 0 ? nullptr : &((RefEntry *)entries.Get(i))->value;
}

void StrPtrDict::PutVar(const StrPtr &name, const StrPtr &value)
{
    if (used == allocated) {
        entries.Put(new (blocks.Next(sizeof(RefEntry), allocated)) RefEntry);
        ++allocated;
    }
    // Only views are stored: the bytes of both texts must stay in place for as long as the pair is
    // read.
    RefEntry *e = (RefEntry *)entries.Get(used++);
    e->name.Set(name);
    e->value.Set(value);
}

void StrPtrDict::DropVar(const StrPtr &name)
{
    int i = Find(name);
    // As in StrBufDict, the last pair moves into the gap, so positions change.
    if (i >= 0)
        entries.Swap(i, --used);
}

// Fills the whole batch within one virtual call instead of one for each pair. A negative start
// gives 0.
int StrPtrDict::VarsAt(int from, StrRef *names, StrRef *values, int max)
{
    int n = 0;
    for (int i = from; n < max && i >= 0 && i < used; ++i, ++n) {
        const RefEntry *e = (const RefEntry *)entries.Get(i);
        names[n].Set(e->name);
        values[n].Set(e->value);
    }
    return n;
}

int StrPtrDict::VarAt(int i, StrRef &name, StrRef &value)
{
    if (i < 0 || i >= used)
        return 0;
    RefEntry *e = (RefEntry *)entries.Get(i);
    name.Set(e->name);
    value.Set(e->value);
    return 1;
}

// --- BufferDict ----------------------------------------------------

BufferDict &BufferDict::operator=(const BufferDict &other)
{
    if (this == &other)
        return *this;
    // Pairs are held as offsets, so they stay right in the copied buffer. varRef is not copied,
    // since it may view the other object's buffer.
    buf.Set(other.buf);
    count = other.count;
    memcpy(vars, other.vars, count * sizeof(Var));
    return *this;
}

StrPtr *BufferDict::FindVar(const StrPtr &name)
{
    for (int i = 0; i < count; ++i) {
        const Var &v = vars[i];
        if (v.nameLength == name.Length() &&
            !memcmp(buf.Text() + v.nameOffset, name.Text(), name.Length())) {
            // There is one result slot: the next successful lookup changes what an earlier
            // returned pointer shows, and a put may move the buffer it views.
            varRef.Set(buf.Text() + v.valueOffset, v.valueLength);
            return &varRef;
        }
    }
    return nullptr;
}

void BufferDict::PutVar(const StrPtr &name, const StrPtr &value)
{
    // The texts may point into buf, which can move while it grows.
    StrBuf n(name), val(value);
    // When full, the newest pair gives way: a 21st put takes the place of the 20th, whose texts
    // are cut off the buffer's end first.
    if (count == kMaxVars) {
        --count;
        buf.TruncateTo(vars[count].nameOffset);
    }
    // Into an empty buffer, name "a" and value "bc" are laid out with the name at 0, the value at
    // 2 and a length of 5. The NULs are appended as counted bytes, so the next pair starts after
    // them.
    Var &v = vars[count];
    v.nameOffset = buf.Length();
    v.nameLength = n.Length();
    buf.Append(&n);
    buf.Extend(0);
    v.valueOffset = buf.Length();
    v.valueLength = val.Length();
    buf.Append(&val);
    buf.Extend(0);
    buf.Terminate();
    ++count;
}

void BufferDict::DropVar(const StrPtr &name)
{
    if (!count)
        return;
    // Only the last pair can go, because its texts end the buffer and truncation removes them. Any
    // other name leaves the dictionary unchanged.
    const Var &v = vars[count - 1];
    if (v.nameLength == name.Length() &&
        !memcmp(buf.Text() + v.nameOffset, name.Text(), name.Length())) {
        --count;
        buf.TruncateTo(v.nameOffset);
    }
}

// The views point into buf and hold only until it is next changed.
int BufferDict::VarAt(int i, StrRef &name, StrRef &value)
{
    if (i < 0 || i >= count)
        return 0;
    const Var &v = vars[i];
    name.Set(buf.Text() + v.nameOffset, v.nameLength);
    value.Set(buf.Text() + v.valueOffset, v.valueLength);
    return 1;
}
