// q9wWorkspacePath: the one rule for reading a file of the client's
// workspace from this host's disk (the text of a workspace file on the
// file page, its download, and the workspace file view).
//
// A path is read only when it names a place under the client's root:
// it is absolute, holds no ".." component, and with every existing
// directory on its way resolved through symbolic links it still lies in
// the root by whole components. For a browser on another host a path
// that passes through a symbolic link below the root (a linked folder or
// a linked file) is refused as well, unless the operator allowed links
// with the security flag L.
//
//     switch (q9wWorkspacePath::Judge(request, root, path)) {
//     case q9wWorkspacePath::Inside: ... read it ...
#pragma once

#include "support/strbuf.h"

class q9wRequest;

class q9wWorkspacePath {
  public:
    enum Verdict {
        Inside,      // under the root: may be read
        Outside,     // not under the root (or no root, or "..")
        ThroughLink, // under the root, but through a link a remote browser may not follow
    };

    // The verdict for a browser of request (local or remote, its
    // security flags).
    static Verdict Judge(q9wRequest *request, const StrPtr &root, const StrPtr &path);
    // 1 when a browser on another host must be told of path only what it
    // would be told of a missing file: the path is not Inside for it.
    static int HiddenFromRemote(q9wRequest *request, const StrPtr &root, const StrPtr &path);
    // The same with the browser's facts given: remote, links allowed.
    static Verdict Judge(const StrPtr &root, const StrPtr &path, int remote, int linksAllowed);

    // What a path that Judge finds Outside is when its text names a place
    // under the root (absolute, root and "/" first, no ".."): a symbolic
    // link on its way leads out of the root (LeadsOut), or nothing is
    // there once its links are followed (Dangling). Any other path, or
    // one that is not Outside: NotUnder.
    enum Escape { NotUnder, LeadsOut, Dangling };
    static Escape HowOutside(const StrPtr &root, const StrPtr &path);

    // 1 when a component of path below root is a symbolic link (path must
    // begin with root, or with root resolved).
    static int PassesLink(const StrPtr &root, const StrPtr &path);
    // 1 when path holds ".." as a whole component.
    static int HasParentStep(const StrPtr &path);
};
