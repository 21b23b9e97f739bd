/*
 * Collects messages under one severity, fills their named arguments, and turns the result into
 * text or into one of three transfer forms and back. Set opens a message, and the << calls after
 * it bind values to the format's %name% marks from left to right, with walk keeping the place
 * between calls. The dictionary, packed and flat readers empty the error before they refill it.
 * Formats are held as pointers into static text, the error's own fmtBuf or the caller's input, and
 * fmtState tells which. An error read from a dictionary or packed buffer therefore needs that
 * source alive until Snapshot, or until a copy has been taken.
 */
#include "support/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/msgs.h"
#include "support/strtools.h"

const char *const Error::severityText[5] = {"empty", "info", "warning", "error", "error"};

namespace {
const int kMaxMessages = 8;
const char kWalkVar[] = "errorMarshall2WalkOffset";
} // namespace

// The part of an error that is allocated on demand. argDict points at args except after
// UnMarshallDict, when it points at the caller's dictionary. walk is either null, meaning no
// argument is awaited, or a place inside the format of the newest message.
struct ErrorDetail {
    StrDict *argDict;
    BufferDict args;
    int count = 0;
    ErrorId ids[kMaxMessages];
    StrBuf fmtBuf;
    int fmtState = 0; // 0 static formats, 1 in fmtBuf, 2 borrowed
    const char *walk = nullptr;

    ErrorDetail() : argDict(&args) {}
    void Copy(const ErrorDetail &src, bool copyStatic);
    void Add(const ErrorId &id)
    {
        // A full table keeps its first seven messages and replaces the last. On the ninth Add,
        // count drops from 8 to 7, ids[7] is overwritten and count is 8 again.
        if (count == kMaxMessages)
            count = kMaxMessages - 1;
        ids[count++] = id;
    }
};

// Makes this detail independent of a borrowed source: variables end up in args, and formats are
// copied into fmtBuf unless they are static and copyStatic is false. Snapshot calls it with src
// being this same object, so whatever is needed from src must be read before it is overwritten.
void ErrorDetail::Copy(const ErrorDetail &src, bool copyStatic)
{
    // Kept as an offset because the newest format may move into fmtBuf below, which would leave
    // the old pointer outside it. -1 stands for no walk.
    int walkOffset = src.walk && src.count ? (int)(src.walk - src.ids[src.count - 1].fmt) : -1;
    count = src.count;
    if (src.argDict == &src.args)
        args = src.args;
    else
        args.CopyVars(*src.argDict);
    argDict = &args;
    if (&src != this)
        memcpy(ids, src.ids, count * sizeof(ErrorId));
    fmtState = src.fmtState;
    if (fmtState != 0 || copyStatic) {
        // Collect the formats first: the sources may live in fmtBuf.
        StrBuf texts;
        // Offsets rather than pointers, since texts can move while it grows and its content ends
        // up in fmtBuf anyway. Formats "ab" and "c" get offsets 0 and 3, the zero byte after each
        // one included.
        int offsets[kMaxMessages];
        for (int p = 0; p < count; ++p) {
            offsets[p] = texts.Length();
            texts.Append(ids[p].fmt);
            texts.Extend(0);
        }
        fmtBuf.Set(texts);
        for (int p = 0; p < count; ++p)
            ids[p].fmt = fmtBuf.Text() + offsets[p];
        fmtState = 1;
    }
    walk = walkOffset >= 0 ? ids[count - 1].fmt + walkOffset : nullptr;
}

Error::~Error() { delete ep; }

// Readers test ep for null because an error that was never set has no detail. Once made, it is
// reused until the destructor deletes it.
ErrorDetail *Error::Detail()
{
    if (!ep)
        ep = new ErrorDetail;
    return ep;
}

// Clears args, not argDict, so a dictionary borrowed from a caller keeps its variables. It also
// guarantees that ep exists, which the readers rely on when they use ep without a test.
void Error::Empty()
{
    severity = E_EMPTY;
    generic = 0;
    ErrorDetail *d = Detail();
    d->count = 0;
    d->args.ClearVars();
    d->argDict = &d->args;
    d->fmtState = 0;
    d->walk = nullptr;
}

Error &Error::operator=(const Error &other)
{
    if (this == &other)
        return *this;
    severity = other.severity;
    // An empty source passes on its severity alone. The old messages stay in the detail until the
    // next Set, which drops them because the severity is empty.
    if (severity == E_EMPTY || !other.ep)
        return *this;
    generic = other.generic;
    Detail()->Copy(*other.ep, false);
    return *this;
}

void Error::Snapshot()
{
    if (ep)
        ep->Copy(*ep, true);
}

namespace {
int Clamp(int sev) { return sev > E_FATAL ? E_FATAL : sev; }
} // namespace

Error &Error::Set(const ErrorId &id)
{
    ErrorDetail *d = Detail();
    // Clear only zeroes the severity, so leftovers of an earlier error are dropped here, when the
    // first new message arrives.
    if (severity == E_EMPTY) {
        d->count = 0;
        d->args.ClearVars();
        d->fmtState = 0;
        d->walk = nullptr;
        d->argDict = &d->args;
    }
    // The worst severity wins, and on a tie the newer message supplies the generic code. A warning
    // added to a failed error leaves both fields as they were.
    if (Clamp(id.Severity()) >= severity) {
        severity = Clamp(id.Severity());
        generic = id.Generic();
    }
    d->Add(id);
    d->walk = id.fmt;
    return *this;
}

// Gives value to the next %name% mark at or after walk, stepping over "%%". For "%a% is 5%% of
// %b%" the first call stores a and leaves walk after its closing percent; the second skips "%%"
// and stores b. Without a complete mark walk becomes null, and further values are ignored until
// the next Set.
void Error::Bind(const StrPtr &value)
{
    if (!ep || !ep->walk)
        return;
    const char *p = ep->walk;
    for (;;) {
        p = strchr(p, '%');
        if (!p || p[1] != '%')
            break;
        p += 2;
    }
    const char *q = p ? strchr(p + 1, '%') : nullptr;
    if (!q) {
        ep->walk = nullptr;
        return;
    }
    // A name starting with "!" uses up its argument without storing it, so the values after it
    // still meet their own marks.
    if (p[1] != '!') {
        StrBuf name;
        name.Set(p + 1, (int)(q - p - 1));
        ep->argDict->PutVar(name, value);
    }
    ep->walk = q + 1;
}

Error &Error::operator<<(const StrPtr &arg)
{
    Bind(arg);
    return *this;
}

Error &Error::operator<<(const StrPtr *arg)
{
    Bind(arg ? *arg : StrRef::null);
    return *this;
}

Error &Error::operator<<(const char *arg)
{
    Bind(StrRef(arg ? arg : ""));
    return *this;
}

Error &Error::operator<<(int arg)
{
    StrBuf b;
    b << arg;
    Bind(b);
    return *this;
}

const ErrorId *Error::GetId(int i) const
{
    if (!ep || i < 0 || i >= ep->count)
        return nullptr;
    return &ep->ids[i];
}

int Error::GetErrorCount() const { return ep ? ep->count : 0; }

StrDict *Error::GetDict() const { return ep ? ep->argDict : nullptr; }

int Error::CheckId(const ErrorId &id) const
{
    // Severity is tested as well because Clear leaves the old ids in place.
    for (int p = 0; severity && ep && p < ep->count; ++p)
        if (ep->ids[p].UniqueCode() == id.UniqueCode())
            return 1;
    return 0;
}

const ErrorId *Error::MapError(const ErrorIdMap *table) const
{
    if (!ep)
        return nullptr;
    // Table order decides, not message order: the first row matching any message wins. The whole
    // code word is compared, so a row differing only in severity or argument count does not match.
    for (; table->from.code & 0xffff; ++table)
        for (int p = 0; p < ep->count; ++p)
            if (ep->ids[p].code == table->from.code)
                return &table->to;
    return nullptr;
}

void Error::Fmt(int i, StrBuf *out, int opts) const
{
    if (severity == E_EMPTY || !ep)
        return;
    // Warnings and worse replace what out held, while information is appended to it.
    if (severity >= E_WARN)
        out->Clear();
    // The messages together are bounded like one: past the bound the text
    // ends with the cut marker.
    int start = out->Length();
    // Runs from the newest message to the oldest. A caller's i counts from 1 in the order of
    // adding, and -1 selects all messages.
    for (int p = ep->count - 1; p >= 0; --p) {
        if (i != -1 && i != p + 1)
            continue;
        if (opts & EF_CODE)
            *out << ep->ids[p].UniqueCode() << ":";
        if (opts & EF_INDENT)
            out->Extend('\t');
        // A variable "lfmt" with the message's index, counted from 0 at the oldest, takes the
        // place of the built-in format.
        StrPtr *local = (opts & EF_NOXLATE) ? nullptr : ep->argDict->GetVar(StrRef("lfmt"), p);
        int left = StrTools::ExpandLimit() - (out->Length() - start);
        if (!StrTools::Expand(out, local ? *local : StrRef(ep->ids[p].fmt), *ep->argDict, left)) {
            if (i == -1 && (opts & EF_NEWLINE))
                out->Extend('\n');
            break;
        }
        if (i == -1 && (p > 0 || (opts & EF_NEWLINE)))
            out->Extend('\n');
    }
    out->Terminate();
}

void Error::Dump(const char *trace) const
{
    printf("Error %s %p\n", trace, (const void *)this);
    printf("\tSeverity %d (%s)\n", severity, FmtSeverity());
    if (severity == E_EMPTY)
        return;
    printf("\tGeneric %d\n", generic);
    printf("\tCount %d\n", GetErrorCount());
    for (int p = 0; p < GetErrorCount(); ++p) {
        const ErrorId &id = ep->ids[p];
        printf("\t\t%d: %d (sub %d sys %d gen %d args %d sev %d code %d)\n", p, (int)id.code,
               id.SubCode(), id.Subsystem(), id.Generic(), id.ArgCount(), id.Severity(),
               id.UniqueCode());
        printf("\t\t%d: %s\n", p, id.fmt);
    }
    StrRef name, value;
    for (int i = 0; ep && ep->argDict->VarAt(i, name, value); ++i)
        printf("\t\t%s = %s\n", name.Text(), value.Text());
}

// --- the dictionary form -------------------------------------------

void Error::MarshallDict(StrDict *out) const
{
    if (severity == E_EMPTY || !ep)
        return;
    for (int p = 0; p < ep->count; ++p) {
        StrBuf code;
        code << (int)(int32_t)ep->ids[p].code;
        out->SetVar("code", p, code);
        out->SetVar("fmt", p, StrRef(ep->ids[p].fmt));
    }
    StrRef name, value;
    for (int i = 0; ep->argDict->VarAt(i, name, value); ++i)
        out->PutVar(name, value);
}

// Borrows in instead of copying it: the formats point at its values and argDict is in itself.
// Arguments bound by a later Set and << on the still non-empty error are thus written into the
// caller's dictionary.
void Error::UnMarshallDict(StrDict *in)
{
    Empty();
    ep->argDict = in;
    ep->fmtState = 2;
    for (int p = 0;; ++p) {
        StrPtr *code = in->GetVar(StrRef("code"), p);
        StrPtr *fmt = in->GetVar(StrRef("fmt"), p);
        if (!code || !fmt)
            break;
        ErrorId id = {(uint32_t)code->Atoi64(), fmt->Text()};
        ep->Add(id);
        if (Clamp(id.Severity()) >= severity) {
            severity = Clamp(id.Severity());
            generic = id.Generic();
        }
    }
}

// --- the packed form -----------------------------------------------

void Error::Marshall2(StrBuf *out) const
{
    StrTools::PackInt(out, severity);
    if (severity == E_EMPTY || !ep)
        return;
    StrTools::PackInt(out, generic);
    StrTools::PackInt(out, ep->count);
    for (int p = 0; p < ep->count; ++p) {
        StrTools::PackInt(out, (int)ep->ids[p].code);
        StrTools::PackString(out, StrRef(ep->ids[p].fmt));
        // This zero byte is not part of the packed length. It lets UnMarshall2 use the format as a
        // C string right inside the input.
        out->Extend(0);
    }
    StrRef name, value;
    for (int i = 0; ep->argDict->VarAt(i, name, value); ++i) {
        StrTools::PackString(out, name);
        StrTools::PackString(out, value);
    }
    // The binding position travels as one more variable, so that arguments can still be added on
    // the other side. UnMarshall2 removes it from args again.
    if (ep->walk && ep->count) {
        StrBuf offset;
        offset << (int)(ep->walk - ep->ids[ep->count - 1].fmt);
        StrTools::PackString(out, StrRef(kWalkVar));
        StrTools::PackString(out, offset);
    }
    out->Terminate();
}

void Error::Malformed()
{
    Empty();
    Set(MsgSupp::BadMarshal);
}

namespace {
// A length-prefixed string that must lie wholly inside the input.
bool TakeString(StrRef &cur, StrRef &s)
{
    // Works on a probe, so cur moves only on success. With 10 bytes left and a length of 7, only 6
    // follow the prefix and the string is refused.
    if (cur.Length() < 4)
        return false;
    StrRef probe = cur;
    int len = StrTools::UnpackInt(probe);
    if (len < 0 || len > probe.Length())
        return false;
    s.Set(probe.Text(), len);
    probe += len;
    cur = probe;
    return true;
}
} // namespace

int Error::UnMarshall2(const StrPtr &in)
{
    Empty();
    ep->fmtState = 2;
    StrRef cur(in);
    if (cur.Length() == 0)
        return 1;
    if (cur.Length() < 4)
        return Malformed(), 0;
    int sev = StrTools::UnpackInt(cur);
    if (sev == E_EMPTY)
        return 1;
    if (cur.Length() < 8)
        return Malformed(), 0;
    int gen = StrTools::UnpackInt(cur);
    int count = StrTools::UnpackInt(cur);
    if (sev < E_INFO || sev > E_FATAL || count < 0)
        return Malformed(), 0;
    for (int p = 0; p < count && cur.Length(); ++p) {
        StrRef fmt;
        if (cur.Length() < 4)
            return Malformed(), 0;
        uint32_t code = (uint32_t)StrTools::UnpackInt(cur);
        if (!TakeString(cur, fmt) || cur.Length() < 1 || cur[0] != 0)
            return Malformed(), 0;
        cur += 1;
        ep->Add(ErrorId{code, fmt.Text()});
    }
    while (cur.Length()) {
        StrRef name, value;
        if (!TakeString(cur, name) || !TakeString(cur, value))
            return Malformed(), 0;
        ep->args.PutVar(name, value);
    }
    severity = sev;
    generic = gen;
    StrPtr *walk = ep->args.GetVar(kWalkVar);
    if (walk) {
        int64_t w = walk->Atoi64();
        const char *newest = ep->count ? ep->ids[ep->count - 1].fmt : nullptr;
        // An offset at the very end is dropped too, which loses nothing, as Bind would find no
        // mark there.
        if (newest && w >= 0 && w < (int64_t)strlen(newest))
            ep->walk = newest + w;
        ep->args.RemoveVar(kWalkVar);
    }
    return 1;
}

// --- the flat form -------------------------------------------------

void Error::MarshallFlat(StrBuf *out) const
{
    StrTools::PackIntText(out, severity);
    if (severity == E_EMPTY || !ep)
        return;
    StrTools::PackIntText(out, generic);
    StrTools::PackIntText(out, ep->count);
    StrBuf block;
    for (int p = 0; p < ep->count; ++p) {
        // The argument count bits are masked out because the text is sent already expanded.
        StrTools::PackIntText(out, (int)(ep->ids[p].code & ~0x0f000000u));
        StrTools::PackIntText(out, block.Length());
        StrBuf text, doubled;
        StrTools::Expand(&text, StrRef(ep->ids[p].fmt), *ep->argDict);
        // Percent signs are doubled so that the text expands to itself: "50% done" travels as
        // "50%% done". FlatText thus finds no "%x" in it to replace.
        StrTools::ReplaceAll(&doubled, text.Text(), StrRef("%"), "%%");
        block.Append(&doubled);
        block.Extend(0);
    }
    StrTools::PackStringText(out, block);
}

namespace {
// Rebuilds one message text of a flat block: "%%" becomes "%", another
// "%x" takes the next extra string after the text, and the result has
// every "%" doubled so that it serves as a format expanding to itself.
bool FlatText(const char *s, const char *extra, const char *blockEnd, StrBuf *out)
{
    StrBuf t;
    const char *p = s;
    while (const char *pc = strchr(p, '%')) {
        // A "%" at the end of the text, or one with no extra string left, stays as a literal. With
        // "open" as the extra string, "%s at 5%%" becomes "open at 5%", and doubling then gives
        // "open at 5%%".
        if (pc[1] == '%' || pc[1] == 0 || extra >= blockEnd) {
            t.Append(p, (int)(pc - p) + 1);
            p = pc + (pc[1] == '%' ? 2 : 1);
            continue;
        }
        const char *xe = (const char *)memchr(extra, 0, blockEnd - extra);
        if (!xe)
            return false;
        t.Append(p, (int)(pc - p));
        t.Append(extra, (int)(xe - extra));
        extra = xe + 1;
        p = pc + 2;
    }
    t.Append(p);
    StrTools::ReplaceAll(out, t.Text(), StrRef("%"), "%%");
    return true;
}
} // namespace

int Error::UnMarshallFlat(const StrPtr &in)
{
    Empty();
    ep->fmtBuf.Clear();
    ep->fmtState = 1;
    StrRef cur(in);
    if (!cur.Length())
        return 1;
    int sev = StrTools::UnpackIntText(cur);
    if (sev == E_EMPTY)
        return 1;
    // A severity must be followed by the generic code and the count.
    if (!cur.Length())
        return Malformed(), 0;
    int gen = StrTools::UnpackIntText(cur);
    if (!cur.Length())
        return Malformed(), 0;
    int count = StrTools::UnpackIntText(cur);
    if (sev < E_INFO || sev > E_FATAL || count < 0 || gen < 0 || gen > 255)
        return Malformed(), 0;
    int offsets[kMaxMessages], n = 0;
    for (int p = 0; p < count && cur.Length(); ++p) {
        // The transmitted code is read only to get past it; the codes are rebuilt below from the
        // severity and generic code.
        StrTools::UnpackIntText(cur);
        if (n == kMaxMessages)
            n = kMaxMessages - 1;
        offsets[n++] = StrTools::UnpackIntText(cur);
    }
    // No message means no error; messages announced and not there mean
    // the input was cut short.
    if (!count)
        return 1;
    if (!n)
        return Malformed(), 0;
    if (!cur.Length())
        return Malformed(), 0;
    int len = StrTools::UnpackIntText(cur);
    if (len < 0 || len > cur.Length())
        return Malformed(), 0;
    StrRef block(cur.Text(), len);
    StrBuf texts;
    int starts[kMaxMessages];
    for (int p = 0; p < n; ++p) {
        if (offsets[p] < 0 || offsets[p] >= block.Length())
            return Malformed(), 0;
        const char *s = block.Text() + offsets[p];
        // The terminator has to lie within the block, since FlatText scans the text as a C string.
        const char *nul = (const char *)memchr(s, 0, block.End() - s);
        StrBuf text;
        if (!nul || !FlatText(s, nul + 1, block.End(), &text))
            return Malformed(), 0;
        starts[p] = texts.Length();
        texts.Append(&text);
        texts.Extend(0);
    }
    ep->fmtBuf.Set(texts);
    // The range checks above keep both values inside their bit fields. Severity 3 with generic 17
    // gives 0x30110000, so each message has unique code 0.
    uint32_t code = ((uint32_t)sev << 28) | ((uint32_t)gen << 16);
    for (int p = 0; p < n; ++p)
        Set(ErrorId{code, ep->fmtBuf.Text() + starts[p]});
    // The first Set found an empty severity and put fmtState back to 0. Without this line a copy
    // would share pointers into this error's fmtBuf.
    ep->fmtState = 1;
    ep->walk = nullptr;
    return 1;
}

// --- system errors -------------------------------------------------

void Error::StrError(StrBuf *out, int err) { out->Set(strerror(err)); }

void Error::StrErrno(StrBuf *out) { StrError(out, errno); }

void Error::SetErrno(int err) { errno = err; }

int Error::GetErrno() { return errno; }

// Successful library calls do not reset errno, so the answer is meaningful only if errno was
// zeroed beforehand, for instance with SetErrno(0).
int Error::IsNetError() { return errno != 0; }

void Error::Sys(const char *op, const char *arg)
{
    StrBuf msg;
    // The text is fetched before Set, whose allocations could change errno.
    StrErrno(&msg);
    Set(MsgOs::Sys) << op << arg << msg;
}

void Error::Net2(const char *op, const char *arg)
{
    StrBuf msg;
    StrErrno(&msg);
    Set(MsgOs::Sys2) << op << arg << msg;
}
