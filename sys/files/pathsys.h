// Paths: a path held as text (the object is a StrBuf) with the operations
// that depend on the path syntax: joining a root with a canonical or a
// local path, the canonical form of a local path below a root, the parent
// and the test whether a path lies below a root.
//
// The canonical syntax names a file relative to a root with '/' between
// components; on this host the local syntax is the UNIX one (PathUNIX).
// The NT, VMS and Mac syntaxes are reached through the factories that take
// an operating-system number or name.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class PathSys : public StrBuf {
  public:
    // Operating-system numbers of Create(int).
    enum Os { OsUNIX = 0, OsVMS = 1, OsNT = 2, OsMAC = 3 };

    PathSys() = default;
    PathSys(const PathSys &) = delete;
    PathSys &operator=(const PathSys &) = delete;
    virtual ~PathSys() = default;

    // This path becomes root joined with a canonical path.
    virtual void SetFromCanonical(const StrPtr &root, const StrPtr &canonical) = 0;
    // This path becomes local resolved against root. Root may be this
    // object itself (the path is then extended in place).
    virtual void SetFromLocal(const StrPtr &root, const StrPtr &local) = 0;
    // Appends to out the part of this path below root in canonical form;
    // 0 (out unchanged) when this path is not under root.
    virtual int ToCanonical(const StrPtr &root, StrBuf &out) = 0;
    // Removes the last component (given back in lastComponent when that is
    // not null); 0 when there is none to remove.
    virtual int ToParent(StrBuf *lastComponent) = 0;
    // This path equals root or lies below it.
    virtual int IsUnder(const StrPtr &root) = 0;
    // The character set used to step through names; nothing by default.
    virtual void SetCharSet(int charSet) { (void)charSet; }

    // Turns the escapes of the wildcard and revision characters back into
    // the characters.
    void UnescapeWild();

    // A path in this host's syntax; the caller deletes it.
    static PathSys *Create();
    // A path in the syntax of an operating-system number (Os); null for
    // any other number.
    static PathSys *Create(int os);
    // A path in the syntax of an operating-system name ("UNIX", "vms",
    // "NT", "Mac", exactly); null and MsgSupp::BadOS for any other name.
    static PathSys *Create(const StrPtr &osName, Error *e);
    // The operating-system name the client reports: "UNIX".
    static const char *GetOS();
};

class PathUNIX : public PathSys {
  public:
    void SetFromCanonical(const StrPtr &root, const StrPtr &canonical) override;
    void SetFromLocal(const StrPtr &root, const StrPtr &local) override;
    int ToCanonical(const StrPtr &root, StrBuf &out) override;
    int ToParent(StrBuf *lastComponent) override;
    int IsUnder(const StrPtr &root) override;

    // The prefix test by whole components: the offset of the remainder of
    // path below root, or -1 when path is not under root (or root is
    // empty). A root ending in '/' matches only what lies below it.
    static int UnderOffset(const StrPtr &path, const StrPtr &root);
};

// Windows paths: '\\' and '/' both separate, names compare without case,
// a drive ("C:") or network share ("\\\\server\\share") prefix stays
// through ToParent and SetFromLocal, and the root "null" stands for no
// root. Names are stepped through in charSet, so that the second byte of a
// double-byte character is never taken for a separator.
class PathNT : public PathSys {
  public:
    PathNT();

    void SetFromCanonical(const StrPtr &root, const StrPtr &canonical) override;
    void SetFromLocal(const StrPtr &root, const StrPtr &local) override;
    int ToCanonical(const StrPtr &root, StrBuf &out) override;
    int ToParent(StrBuf *lastComponent) override;
    int IsUnder(const StrPtr &root) override;
    void SetCharSet(int set) override { charSet = set; }

    // The length of the drive or share prefix of p, with the separator
    // after it; a lone leading separator counts as one.
    int PrefixLength(const StrPtr &p) const;

    int charSet;
};

// Macintosh paths: ':' separates; a path that holds ':' but does not start
// with it is absolute (its volume is the part up to the first ':'); a
// leading ':' marks a relative path, each further one a level up.
class PathMAC : public PathSys {
  public:
    void SetFromCanonical(const StrPtr &root, const StrPtr &canonical) override;
    void SetFromLocal(const StrPtr &root, const StrPtr &local) override;
    int ToCanonical(const StrPtr &root, StrBuf &out) override;
    int ToParent(StrBuf *lastComponent) override;
    int IsUnder(const StrPtr &root) override;

    // The length of the volume or relative-path prefix that ToParent keeps.
    static int PrefixLength(const StrPtr &p);
};

// VMS paths: device, ':', the directories in square brackets separated by
// '.' ("[000000]" is the top), then name and extension. Nothing counts as
// under a root.
class PathVMS : public PathSys {
  public:
    void SetFromCanonical(const StrPtr &root, const StrPtr &canonical) override;
    void SetFromLocal(const StrPtr &root, const StrPtr &local) override;
    int ToCanonical(const StrPtr &root, StrBuf &out) override;
    int ToParent(StrBuf *lastComponent) override;
    int IsUnder(const StrPtr &) override { return 0; }
};
