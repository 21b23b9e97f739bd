#include "sys/files/pathsys.h"

#include "support/msgs.h"
#include "support/strtools.h"

namespace {

// Operating-system names by number (PathSys::Os), looked up exactly.
const char *const osNames[] = {"UNIX", "vms", "NT", "Mac"};
const int osNameCount = sizeof(osNames) / sizeof(osNames[0]);

// A leading step of a local path: ".." or "." followed by '/' or the end.
// Returns the length of the step with its separator, or 0.
int LeadingStep(const char *p, const char *end, const char *step)
{
    int n = (int)strlen(step);
    if (end - p < n || memcmp(p, step, n))
        return 0;
    if (p + n == end)
        return n;
    return p[n] == '/' ? n + 1 : 0;
}

} // namespace

// --- PathSys -------------------------------------------------------------

void PathSys::UnescapeWild()
{
    if (!memchr(Text(), '%', Length()))
        return;
    StrBuf out;
    StrTools::UnescapeWild(*this, &out);
    Set(out);
}

PathSys *PathSys::Create() { return new PathUNIX; }

PathSys *PathSys::Create(int os)
{
    // Only the host's own syntax is carried by this build.
    return os == OsUNIX ? new PathUNIX : nullptr;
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
    StrBuf rest(local);
    if (rest.Length() && rest[0] == '/') {
        Set(rest);
        return;
    }
    if (&root != this)
        Set(root);

    const char *p = rest.Text();
    const char *end = rest.End();
    for (;;) {
        int n = LeadingStep(p, end, "..");
        if (n) {
            ToParent(nullptr);
            p += n;
            continue;
        }
        n = LeadingStep(p, end, ".");
        if (!n)
            break;
        p += n;
    }

    if (p < end && Length() && Text()[Length() - 1] != '/')
        Append("/");
    Append(p, (int)(end - p));
}

int PathUNIX::ToParent(StrBuf *lastComponent)
{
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
