/*
 * Builds and takes apart path text in four syntaxes, chosen by number or by name through the
 * Create factories. The NT and Mac classes are thin: they pass a SepRules value to shared helpers
 * that step through the text character by character. The UNIX class works on bytes directly, and
 * the VMS class parses the text into a VmsPath, edits the parts and formats them again. Where a
 * local path asks to go up, the UNIX, NT and Mac classes call their own ToParent, so what that
 * method keeps also limits how far such a path can climb. The path text lives in the object
 * itself, so arguments are often copied before it is changed.
 */
#include "sys/files/pathsys.h"

#include <cctype>

#include "support/msgs.h"
#include "support/strtools.h"
#include "support/vararray.h"
#include "sys/charset/charsetapi.h"
#include "sys/charset/charstep.h"

namespace {

// Operating-system names by number (PathSys::Os), looked up exactly.
const char *const osNames[] = {"UNIX", "vms", "NT", "Mac"};
// The index of a matching name goes straight to Create(int), so the names must stay in the order
// of PathSys::Os.
const int osNameCount = sizeof(osNames) / sizeof(osNames[0]);

// --- separators and steps ------------------------------------------------------

int IsNtSep(char c) { return c == '\\' || c == '/'; }
int IsMacSep(char c) { return c == ':'; }

// How a syntax reads its separators: which bytes separate, and the
// character set in which names are stepped through (a multi-byte
// character is never a separator). Names compare without case.
struct SepRules {
    int (*isSep)(char c);
    int charSet;
};

const char *Next(const SepRules &r, const char *p, const char *end)
{
    return CharStep::NextIn(r.charSet, p, end);
}

// The casts matter: tolower is undefined for negative values, which a plain char may hold for
// bytes above 127.
int FoldEqual(char a, char b) { return tolower((unsigned char)a) == tolower((unsigned char)b); }

// Whether the character at p (ending at next) is a separator.
int SepAt(const SepRules &r, const char *p, const char *next)
{
    return next - p == 1 && r.isSep(*p);
}

// Walks from the start because the last byte alone does not tell whether it is a separator or the
// tail of a multi-byte character. An empty string gives 0.
int EndsInSep(const StrPtr &s, const SepRules &r)
{
    const char *last = nullptr;
    for (const char *c = s.Text(); c < s.End(); c = Next(r, c, s.End()))
        last = c;
    return last && SepAt(r, last, Next(r, last, s.End()));
}

// The prefix test by whole components, letter case and the kind of
// separator ignored: the offset of the remainder of path below root, or -1.
int UnderOffsetIn(const StrPtr &path, const StrPtr &root, const SepRules &r)
{
    // An empty root holds nothing; callers that want the whole path must pass offset 0 themselves,
    // as PathNT::ToCanonical does for "null".
    if (!root.Length())
        return -1;
    const char *p = path.Text(), *pe = path.End();
    const char *q = root.Text(), *qe = root.End();
    int rootEndsInSep = 0;
    while (q < qe) {
        if (p >= pe)
            return -1;
        const char *pn = Next(r, p, pe), *qn = Next(r, q, qe);
        // Both sides advance one character at a time; characters of different byte lengths cannot
        // be equal.
        if (pn - p != qn - q)
            return -1;
        // Two separators match even when they differ, so "C:/a" lies under "C:\a". Otherwise
        // single bytes compare without case, and multi-byte characters must be identical.
        int seps = SepAt(r, p, pn) && SepAt(r, q, qn);
        if (!seps && (qn - q == 1 ? !FoldEqual(*p, *q) : memcmp(p, q, qn - q) != 0))
            return -1;
        rootEndsInSep = SepAt(r, q, qn);
        p = pn;
        q = qn;
    }
    // All of root has matched; what remains is to see that it stopped at a component border. With
    // root "C:\a", path "c:/A/b" stops at offset 4 on a separator and gives 5, the offset of "b",
    // while "C:\ab" stops on 'b' and gives -1. A root that ends in a separator has already passed
    // the border.
    int off = (int)(p - path.Text());
    if (rootEndsInSep || p == pe)
        return off;
    return SepAt(r, p, Next(r, p, pe)) ? off + 1 : -1;
}

// Removes the last component after a prefix that stays; a trailing
// separator belongs to the component.
int ParentIn(StrBuf &path, int prefix, StrBuf *last, const SepRules &r)
{
    // With prefix 3, "C:\a\b\" gives back "b\" and leaves "C:\a"; the next call gives back "a" and
    // leaves "C:\"; a third finds only the prefix and returns 0.
    const char *t = path.Text();
    const char *end = path.End();
    if (path.Length() <= prefix) {
        if (last)
            last->Reset();
        return 0;
    }
    const char *slash = nullptr;
    for (const char *c = t + prefix; c < end;) {
        const char *n = Next(r, c, end);
        // A separator that ends the text is not recorded, so it cannot be taken for the one in
        // front of the last component.
        if (n < end && SepAt(r, c, n))
            slash = c;
        c = n;
    }
    const char *comp = slash ? slash + 1 : t + prefix;
    // The component must be copied out before the cut below, since comp points into the text of
    // path.
    if (last)
        last->Set(comp, (int)(end - comp));
    // With a separator found, it goes too; without one the cut falls at the prefix, whose own
    // separator stays.
    path.TruncateTo((int)((slash ? slash : comp) - t));
    return 1;
}

// Appends [p, end) with each separator of the rules written as `to`.
void AppendSeps(StrBuf &out, const char *p, const char *end, const SepRules &r, char to)
{
    while (p < end) {
        const char *n = Next(r, p, end);
        if (SepAt(r, p, n))
            out.Extend(to);
        else
            out.Append(p, (int)(n - p));
        p = n;
    }
}

// This path under root, in canonical form, onto out.
int CanonicalIn(const StrPtr &path, int off, StrBuf &out, const SepRules &r)
{
    // A negative offset is the "not under root" answer of UnderOffsetIn and leaves out as it was.
    if (off < 0)
        return 0;
    const char *rest = path.Text() + off;
    // The offset normally lies behind the separator, so a "/" is put back: remainder "b" becomes
    // "/b". An empty remainder, for a path equal to root, adds nothing.
    if (rest < path.End() && !SepAt(r, rest, Next(r, rest, path.End())))
        out.Append("/");
    AppendSeps(out, rest, path.End(), r, '/');
    return 1;
}

// root, a separator unless it ends in one, and the canonical path with
// its '/' written as sep.
void JoinCanonical(StrBuf &path, const StrPtr &root, const StrPtr &canonical, const SepRules &r,
                   char sep)
{
    // The result is built apart and set last, so path keeps its text until root and canonical have
    // been read.
    StrBuf joined(root);
    if (joined.Length() && !EndsInSep(joined, r))
        joined.Extend(sep);
    // In canonical text only '/' separates, so a '\' or ':' in a name is copied as it stands. The
    // character set stays that of the target syntax.
    SepRules slash = {[](char c) { return (int)(c == '/'); }, r.charSet};
    AppendSeps(joined, canonical.Text(), canonical.End(), slash, sep);
    path.Set(joined);
}

// A local step of ".." or "." followed by a separator or the end: its
// length with the separator, or 0.
int StepIn(const char *p, const char *end, const char *step, const SepRules &r)
{
    int n = (int)strlen(step);
    // The step must be a whole component: "../x" gives 3 and ".." gives 2, but "..x" is an
    // ordinary name and gives 0.
    if (end - p < n || memcmp(p, step, n))
        return 0;
    if (p + n == end)
        return n;
    return r.isSep(p[n]) ? n + 1 : 0;
}

// Consumes the leading ".." and "." steps of a local path: ".." takes the
// path to its parent (which stops at what ToParent keeps), "." is dropped.
void SkipDotSteps(PathSys &path, const char *&p, const char *end, const SepRules &r)
{
    for (;;) {
        int n = StepIn(p, end, "..", r);
        if (n) {
            // The result is ignored: a ".." with nothing left to remove is consumed without
            // effect. From "/a", "../../x" leaves the path at "/" and p at "x".
            path.ToParent(nullptr);
            p += n;
            continue;
        }
        n = StepIn(p, end, ".", r);
        if (!n)
            return;
        p += n;
    }
}

int IsUnixSep(char c) { return c == '/'; }

const StrRef kNoRoot("null");

} // namespace

// --- PathSys -------------------------------------------------------------

void PathSys::UnescapeWild()
{
    if (!memchr(Text(), '%', Length()))
        return;
    // Unescaped into a second buffer because the source is this object's own text.
    StrBuf out;
    StrTools::UnescapeWild(*this, &out);
    Set(out);
}

PathSys *PathSys::Create() { return new PathUNIX; }

PathSys *PathSys::Create(int os)
{
    switch (os) {
    case OsUNIX:
        return new PathUNIX;
    case OsVMS:
        return new PathVMS;
    case OsNT:
        return new PathNT;
    case OsMAC:
        return new PathMAC;
    default:
        return nullptr;
    }
}

PathSys *PathSys::Create(const StrPtr &osName, Error *e)
{
    for (int i = 0; i < osNameCount; i++) {
        if (osName == osNames[i]) {
            PathSys *p = Create(i);
            if (p)
                return p;
            break;
        }
    }
    e->Set(MsgSupp::BadOS) << osName;
    return nullptr;
}

const char *PathSys::GetOS() { return osNames[OsUNIX]; }

// --- PathUNIX ------------------------------------------------------------

int PathUNIX::UnderOffset(const StrPtr &path, const StrPtr &root)
{
    // Bytes are compared exactly, letter case included. Under root "/a", "/a/b" gives 3 and "/ab"
    // gives -1; under root "/", "/b" gives 1.
    int n = root.Length();
    if (n == 0 || path.Length() < n || memcmp(path.Text(), root.Text(), n))
        return -1;
    if (root[n - 1] == '/' || path.Length() == n)
        return n;
    return path[n] == '/' ? n + 1 : -1;
}

int PathUNIX::IsUnder(const StrPtr &root) { return UnderOffset(*this, root) >= 0; }

int PathUNIX::ToCanonical(const StrPtr &root, StrBuf &out)
{
    int off = UnderOffset(*this, root);
    if (off < 0)
        return 0;
    StrRef rest(Text() + off, Length() - off);
    // The offset is already past one '/', so it is added back. In "/a//b" under "/a" the remainder
    // is "/b", whose own slash serves instead.
    if (rest.Length() && rest[0] != '/')
        out.Append("/");
    out.Append(rest);
    return 1;
}

void PathUNIX::SetFromCanonical(const StrPtr &root, const StrPtr &canonical)
{
    StrBuf joined(root);
    if (joined.Length() && joined[joined.Length() - 1] != '/')
        joined.Append("/");
    joined.Append(canonical);
    Set(joined);
}

void PathUNIX::SetFromLocal(const StrPtr &root, const StrPtr &local)
{
    // A copy, so that changing this path below cannot disturb local if both share the same text.
    StrBuf rest(local);
    if (rest.Length() && rest[0] == '/') {
        Set(rest);
        return;
    }
    if (&root != this)
        Set(root);

    const char *p = rest.Text();
    const char *end = rest.End();
    // Only leading steps are resolved; a ".." further in, as in "x/../y", is copied unchanged.
    SkipDotSteps(*this, p, end, {IsUnixSep, 0});

    // No slash is added when the steps used up local ("/a/b" with ".." gives "/a"), nor to an
    // empty path, which would turn a relative result into an absolute one.
    if (p < end && Length() && Text()[Length() - 1] != '/')
        Append("/");
    Append(p, (int)(end - p));
}

int PathUNIX::ToParent(StrBuf *lastComponent)
{
    // The leading '/' of an absolute path is not part of any component, so "/" alone has nothing
    // to remove. "/a/b/" gives back "b/" and leaves "/a".
    int start = (Length() && Text()[0] == '/') ? 1 : 0;
    int len = Length();
    if (len <= start) {
        if (lastComponent)
            lastComponent->Reset();
        return 0;
    }

    // The component starts after the last '/' that is not its own
    // trailing one.
    int slash = -1;
    for (int i = len - 2; i >= start; i--) {
        if (Text()[i] == '/') {
            slash = i;
            break;
        }
    }
    // Without a slash this is 0, which in an absolute path is the leading '/' itself; the test
    // below moves it past that.
    int compStart = slash + 1;
    if (compStart < start)
        compStart = start;
    if (lastComponent)
        lastComponent->Set(Text() + compStart, len - compStart);

    // Drop the component and the '/' in front of it, but keep a leading
    // '/': the parent of /a is /.
    int cut = slash > 0 ? slash : compStart;
    TruncateTo(cut);
    return 1;
}


// --- PathNT ------------------------------------------------------------------

PathNT::PathNT() : charSet(GlobalCharSet::globCharSet) {}

// "C:\x" gives 3, "C:x" gives 2, "\x" gives 1 and "x" gives 0. For "\\srv\share\x" the answer is
// 12, up to and including the separator after the share.
int PathNT::PrefixLength(const StrPtr &p) const
{
    const char *t = p.Text();
    int n = p.Length();
    if (n >= 2 && isalpha((unsigned char)t[0]) && t[1] == ':')
        return n > 2 && IsNtSep(t[2]) ? 3 : 2;
    if (n >= 2 && IsNtSep(t[0]) && IsNtSep(t[1])) {
        // \\server\share and the separator after it.
        SepRules r = {IsNtSep, charSet};
        int seps = 0;
        for (const char *c = t + 2; c < p.End();) {
            const char *next = Next(r, c, p.End());
            if (SepAt(r, c, next) && ++seps == 2)
                return (int)(next - t);
            c = next;
        }
        // A share with no separator after it is all prefix, so ToParent removes nothing from it.
        return n;
    }
    return n >= 1 && IsNtSep(t[0]) ? 1 : 0;
}

int PathNT::IsUnder(const StrPtr &root)
{
    return UnderOffsetIn(*this, root, {IsNtSep, charSet}) >= 0;
}

int PathNT::ToCanonical(const StrPtr &root, StrBuf &out)
{
    SepRules r = {IsNtSep, charSet};
    // Under the root "null" the whole path is the remainder: "C:\a" becomes "/C:/a".
    return CanonicalIn(*this, root == kNoRoot ? 0 : UnderOffsetIn(*this, root, r), out, r);
}

void PathNT::SetFromCanonical(const StrPtr &root, const StrPtr &canonical)
{
    // An empty root makes the join add nothing in front, so "C:/a" under "null" becomes "C:\a".
    JoinCanonical(*this, root == kNoRoot ? StrRef() : StrRef(root), canonical, {IsNtSep, charSet},
                  '\\');
}

int PathNT::ToParent(StrBuf *lastComponent)
{
    return ParentIn(*this, PrefixLength(*this), lastComponent, {IsNtSep, charSet});
}

void PathNT::SetFromLocal(const StrPtr &root, const StrPtr &local)
{
    SepRules r = {IsNtSep, charSet};
    StrBuf rest(local);
    // Root may be this object, so it is copied before any Set.
    StrBuf base(root);
    int drive = rest.Length() >= 2 && isalpha((unsigned char)rest[0]) && rest[1] == ':';
    int share = rest.Length() >= 2 && IsNtSep(rest[0]) && IsNtSep(rest[1]);
    // A drive letter is enough to replace the root, even without a separator after it, as in
    // "C:x".
    if (drive || share) {
        Set(rest);
        return;
    }
    if (rest.Length() && IsNtSep(rest[0])) {
        // Absolute on the root's drive or share.
        int pre = 0;
        // Only the drive or share of the root is kept, without its separator, since rest brings
        // its own. "C:\a" with "\x" gives "C:\x"; for "\\srv\share\a" the prefix of 12 is cut to
        // 11, giving "\\srv\share\x".
        if (base.Length() >= 2 && isalpha((unsigned char)base[0]) && base[1] == ':')
            pre = 2;
        else if (base.Length() >= 2 && IsNtSep(base[0]) && IsNtSep(base[1]))
            pre = PrefixLength(base) - (EndsInSep(StrRef(base.Text(), PrefixLength(base)), r));
        Set(base.Text(), pre);
        Append(rest);
        return;
    }
    Set(base);
    const char *p = rest.Text();
    const char *end = rest.End();
    SkipDotSteps(*this, p, end, r);
    if (p < end && Length() && !EndsInSep(*this, r))
        Append("\\");
    Append(p, (int)(end - p));
}

// --- PathMAC -----------------------------------------------------------------

namespace {
const SepRules kMacRules = {IsMacSep, 0};
} // namespace

// "Vol:a" gives 4, ":a" gives 1 and "a" gives 0, so ToParent stops at "Vol:" or at a lone leading
// ':'.
int PathMAC::PrefixLength(const StrPtr &p)
{
    if (p.Length() && p[0] == ':')
        return 1;
    const char *colon = (const char *)memchr(p.Text(), ':', p.Length());
    return colon ? (int)(colon - p.Text()) + 1 : 0;
}

int PathMAC::IsUnder(const StrPtr &root) { return UnderOffsetIn(*this, root, kMacRules) >= 0; }

int PathMAC::ToCanonical(const StrPtr &root, StrBuf &out)
{
    return CanonicalIn(*this, UnderOffsetIn(*this, root, kMacRules), out, kMacRules);
}

void PathMAC::SetFromCanonical(const StrPtr &root, const StrPtr &canonical)
{
    JoinCanonical(*this, root, canonical, kMacRules, ':');
}

int PathMAC::ToParent(StrBuf *lastComponent)
{
    return ParentIn(*this, PrefixLength(*this), lastComponent, kMacRules);
}

void PathMAC::SetFromLocal(const StrPtr &root, const StrPtr &local)
{
    StrBuf rest(local);
    if (rest.Length() && rest[0] != ':' && memchr(rest.Text(), ':', rest.Length())) {
        Set(rest);
        return;
    }
    if (&root != this)
        Set(root);
    // With root "Vol:a:b", local "::x" skips the first ':', goes up once to "Vol:a" and ends as
    // "Vol:a:x". A bare "x" goes directly below the root.
    const char *p = rest.Text();
    const char *end = rest.End();
    // ":name" is relative to the root; each further ':' goes a level up.
    if (p < end && *p == ':')
        for (++p; p < end && *p == ':'; ++p)
            ToParent(nullptr);
    if (p < end && Length() && Text()[Length() - 1] != ':')
        Append(":");
    Append(p, (int)(end - p));
}

// --- PathVMS -----------------------------------------------------------------

namespace {

// DEVICE:[DIR1.DIR2]NAME.EXT taken apart.
struct VmsPath {
    StrBuf device; // with its ':'
    // Tells "[000000]", a list with no directories, from a path without brackets; Format writes
    // dirs only when this is set.
    int hasList = 0;
    StrBufArray dirs; // empty for [000000]
    StrBuf file;

    void Parse(const StrPtr &text);
    void Format(StrBuf &out) const;
    void AddDirs(const char *p, const char *end);
};

void VmsPath::AddDirs(const char *p, const char *end)
{
    while (p < end) {
        const char *dot = (const char *)memchr(p, '.', end - p);
        const char *stop = dot ? dot : end;
        // Empty names and the top directory's "000000" are dropped, so "000000.A" yields only A,
        // and the leading '.' of a relative list adds nothing.
        if (stop > p && !(stop - p == 6 && !memcmp(p, "000000", 6)))
            dirs.Put(StrRef(p, (int)(stop - p)));
        p = dot ? dot + 1 : end;
    }
}

// Expects a fresh object: directories are added to those present, and device is left alone when
// the text has no ':'.
void VmsPath::Parse(const StrPtr &text)
{
    const char *t = text.Text();
    const char *end = text.End();
    const char *bracket = (const char *)memchr(t, '[', end - t);
    // The ':' is sought only in front of the bracket, so one inside or behind the list does not
    // make a device.
    const char *colon = (const char *)memchr(t, ':', (bracket ? bracket : end) - t);
    const char *p = t;
    if (colon) {
        device.Set(t, (int)(colon + 1 - t));
        p = colon + 1;
    }
    if (p < end && *p == '[') {
        const char *close = (const char *)memchr(p, ']', end - p);
        // A list without its ']' runs to the end of the text and leaves the file empty.
        const char *listEnd = close ? close : end;
        hasList = 1;
        AddDirs(p + 1, listEnd);
        p = close ? close + 1 : end;
    }
    file.Set(p, (int)(end - p));
}

void VmsPath::Format(StrBuf &out) const
{
    out.Set(device);
    if (hasList) {
        out.Append("[");
        if (!dirs.Count())
            out.Append("000000");
        for (int i = 0; i < dirs.Count(); i++) {
            if (i)
                out.Append(".");
            out.Append(*dirs.Get(i));
        }
        out.Append("]");
    }
    out.Append(file);
}

int FoldSame(const StrPtr &a, const StrPtr &b)
{
    if (a.Length() != b.Length())
        return 0;
    for (int i = 0; i < a.Length(); i++)
        if (!FoldEqual(a[i], b[i]))
            return 0;
    return 1;
}

} // namespace

int PathVMS::ToParent(StrBuf *lastComponent)
{
    // The file goes first, then the innermost directory: "D:[A.B]F.T" becomes "D:[A.B]", "D:[A]"
    // and "D:[000000]", after which the answer is 0.
    VmsPath v;
    v.Parse(*this);
    StrBuf last;
    if (v.file.Length()) {
        last.Set(v.file);
        v.file.Clear();
    } else if (v.dirs.Count()) {
        last.Set(*v.dirs.Get(v.dirs.Count() - 1));
        v.dirs.Remove(v.dirs.Count() - 1);
    } else {
        if (lastComponent)
            lastComponent->Reset();
        return 0;
    }
    if (lastComponent)
        lastComponent->Set(last);
    StrBuf out;
    v.Format(out);
    Set(out);
    return 1;
}

void PathVMS::SetFromCanonical(const StrPtr &root, const StrPtr &canonical)
{
    VmsPath v;
    v.Parse(root);
    // The root counts as a directory, so a file name in it is dropped.
    v.file.Clear();
    // Every component but the last is a directory.
    const char *p = canonical.Text();
    const char *end = canonical.End();
    const char *slash = nullptr;
    for (const char *c = p; c < end; c++)
        if (*c == '/')
            slash = c;
    if (slash) {
        for (const char *c = p; c < slash;) {
            const char *s = (const char *)memchr(c, '/', slash - c);
            const char *stop = s ? s : slash;
            // Empty components are skipped: a leading or doubled '/' makes no directory.
            if (stop > c)
                v.dirs.Put(StrRef(c, (int)(stop - c)));
            c = s ? s + 1 : slash;
        }
        // Needed when the root had no brackets, or Format would leave out the directories just
        // added.
        v.hasList = 1;
        p = slash + 1;
    }
    v.file.Set(p, (int)(end - p));
    // A name without an extension gets a closing '.', which ToCanonical takes off again. Root
    // "D:[A]" with "b/f" gives "D:[A.b]f.".
    if (v.file.Length() && !memchr(v.file.Text(), '.', v.file.Length()))
        v.file.Append(".");
    StrBuf out;
    v.Format(out);
    Set(out);
}

int PathVMS::ToCanonical(const StrPtr &root, StrBuf &out)
{
    VmsPath r, v;
    r.Parse(root);
    v.Parse(*this);
    // The device must match without case, and the root's directories must be the first ones of
    // this path. All tests come before the first write, so out is unchanged on failure.
    if (!FoldSame(r.device, v.device) || (r.hasList && !v.hasList) ||
        v.dirs.Count() < r.dirs.Count())
        return 0;
    for (int i = 0; i < r.dirs.Count(); i++)
        if (!FoldSame(*r.dirs.Get(i), *v.dirs.Get(i)))
            return 0;
    for (int i = r.dirs.Count(); i < v.dirs.Count(); i++)
        out << "/" << *v.dirs.Get(i);
    int n = v.file.Length();
    // One closing '.' is dropped: "D:[A.B]F." below "D:[A]" gives "/B/F".
    if (n && v.file[n - 1] == '.')
        n--;
    if (n) {
        out.Append("/");
        out.Append(v.file.Text(), n);
    }
    return 1;
}

void PathVMS::SetFromLocal(const StrPtr &root, const StrPtr &local)
{
    StrBuf rest(local);
    if (memchr(rest.Text(), ':', rest.Length())) {
        Set(rest);
        return;
    }
    VmsPath v;
    v.Parse(root);
    v.file.Clear();
    const char *p = rest.Text();
    const char *end = rest.End();
    if (p < end && *p == '[') {
        const char *close = (const char *)memchr(p, ']', end - p);
        const char *listEnd = close ? close : end;
        const char *q = p + 1;
        // Root "D:[A.B]" with "[-.C]F.T" removes B, then adds C: "D:[A.C]F.T". A '-' with no
        // directory left does nothing.
        if (q < listEnd && (*q == '-' || *q == '.')) {
            // Relative to the root's directory: one '-' a level up.
            for (; q < listEnd && *q == '-'; q++)
                if (v.dirs.Count())
                    v.dirs.Remove(v.dirs.Count() - 1);
        } else {
            // Any other list starts from the top and replaces the root's directories; only the
            // device stays, so "[C]F.T" gives "D:[C]F.T".
            v.dirs.Clear();
        }
        v.AddDirs(q, listEnd);
        v.hasList = 1;
        p = close ? close + 1 : end;
    }
    // Without a list in local, the root's directories stand and just the file is set.
    v.file.Set(p, (int)(end - p));
    StrBuf out;
    v.Format(out);
    Set(out);
}
