#include "web/framework/q9wworkspacepath.h"

#include <string.h>

#include <memory>

#include "sys/files/filesys.h"
#include "web/server/q9wrequest.h"

namespace {

// Where the part of path below root begins (after the separator), or
// null when path does not begin with root followed by "/".
const char *BelowRoot(const StrPtr &root, const StrPtr &path)
{
    int n = root.Length();
    while (n > 1 && root[n - 1] == '/')
        --n;
    if (path.Length() <= n || strncmp(path.Text(), root.Text(), n) || path[n] != '/')
        return nullptr;
    return path.Text() + n + 1;
}

int IsLink(const StrPtr &path)
{
    std::unique_ptr<FileSys> f(FileSys::Create(TypeText));
    f->SetPath(path);
    return (f->Stat() & StatSymlink) != 0;
}

} // namespace

int q9wWorkspacePath::HasParentStep(const StrPtr &path)
{
    const char *p = path.Text();
    const char *end = p + path.Length();
    while (p < end) {
        const char *slash = (const char *)memchr(p, '/', end - p);
        const char *stop = slash ? slash : end;
        if (stop - p == 2 && p[0] == '.' && p[1] == '.')
            return 1;
        p = stop + 1;
    }
    return 0;
}

int q9wWorkspacePath::PassesLink(const StrPtr &root, const StrPtr &path)
{
    const char *below = BelowRoot(root, path);
    StrBuf resolvedPath;
    if (!below) {
        // The root may be named by a link of its own (the path then names
        // it resolved): what lies below it is judged the same way.
        StrBuf resolvedRoot;
        if (!FileSys::ResolvePath(root, resolvedRoot))
            return 1;
        if (!FileSys::ResolvePath(path, resolvedPath))
            return 1;
        below = BelowRoot(resolvedRoot, path);
        if (!below)
            return 1;
    }
    // Every prefix of the path from the first component below the root
    // on, the file itself included.
    for (const char *p = below;; ++p) {
        if (*p == '/' || !*p) {
            StrBuf prefix;
            prefix.Set(path.Text(), (int)(p - path.Text()));
            if (prefix.Length() > (int)(below - path.Text()) && IsLink(prefix))
                return 1;
            if (!*p)
                break;
        }
    }
    return 0;
}

q9wWorkspacePath::Verdict q9wWorkspacePath::Judge(const StrPtr &root, const StrPtr &path,
                                                  int remote, int linksAllowed)
{
    if (!root.Length() || !path.Length() || path[0] != '/' || root[0] != '/')
        return Outside;
    if (HasParentStep(path) || strlen(path.Text()) != (size_t)path.Length())
        return Outside;
    std::unique_ptr<FileSys> f(FileSys::Create(TypeText));
    f->SetPath(path);
    if (!f->IsUnderRoot(root))
        return Outside;
    if (remote && !linksAllowed && PassesLink(root, path))
        return ThroughLink;
    return Inside;
}

q9wWorkspacePath::Escape q9wWorkspacePath::HowOutside(const StrPtr &root, const StrPtr &path)
{
    if (!root.Length() || root[0] != '/' || !BelowRoot(root, path) || HasParentStep(path) ||
        strlen(path.Text()) != (size_t)path.Length())
        return NotUnder;
    if (Judge(root, path, 0, 1) != Outside)
        return NotUnder;
    StrBuf resolved;
    return FileSys::ResolveTarget(path, resolved) ? LeadsOut : Dangling;
}

q9wWorkspacePath::Verdict q9wWorkspacePath::Judge(q9wRequest *request, const StrPtr &root,
                                                  const StrPtr &path)
{
    return Judge(root, path, !request->IsLocal(), request->SecurityOn(Sec::Symlinks));
}

int q9wWorkspacePath::HiddenFromRemote(q9wRequest *request, const StrPtr &root,
                                       const StrPtr &path)
{
    return !request->IsLocal() && Judge(request, root, path) != Inside;
}
