// The URL grammar of the web pages and everything that reads or writes it.
//
//   URL          "/" [state block] object-path ["?" query]
//   state block  "@" (or "%40") name[=value] {"&" name[=value]} "@" (or "%40")
//   query        name[=value] {"&" name[=value]}
//
// The state block carries the view settings from page to page. Builders
// write its values through q9wStrBuf::StateValue, and the parser turns
// them back, so a value holding "&", "@", "=" or "%" keeps its place.
// State dictionaries hold plain (decoded) values.
//
// Links come in two layers: MakeStatePath writes a raw state path, which
// becomes a link only through MakeURL, MakeActionURL or
// q9wStrBuf::AppendUrlEncodedPath. The parser reads either layer: a raw
// state path with keepEscapes set, a link as the browser sends it with
// keepEscapes clear.
//
// Object paths are written into the raw layer through
// q9wStrBuf::PathValue and read back through PathValueDecode, as state
// values are: a file named "a?b" or "a#b" is one object, never a path
// followed by a query or a fragment. A text appended to a raw state path
// as part of its object goes through PathValue first.
//
// Path syntaxes: depot and client paths begin with two slashes; local
// (workspace) paths are names of the host. twoSlashSyntax is non-zero for
// the former.
#pragma once

#include <cstdint>

#include "support/strbuf.h"

class StrBufDict;

// One change of a state link: the state argument name set to value
// (removed when value is null); the name "path" replaces the link's path.
struct q9wStateChange {
    const char *name;
    const char *value;
};

// The state arguments of a page read once (the first of each name
// counting), so that many links can be written from them without reading
// the state again. Holds references into the state: valid while the
// state is unchanged.
class q9wStateArgs {
  public:
    explicit q9wStateArgs(StrBufDict *state);

    // out += "/", the state block and the path, as MakeStatePath writes
    // them, with the changes made one after the other as a chain of links
    // does, each link read back before the next change: a later change
    // of a name wins; the earlier changes stand in the state (an empty
    // value is dropped, the cache token and "pgc" follow random), the
    // last is written as given; only the last change can replace the path
    // (with a null value: the path "/"). random: a fresh cache token, no
    // "pgc".
    void AppendPath(StrBuf &out, const StrPtr *path, const q9wStateChange *changes, int count,
                    int random) const;

    static const int kMax = 64;
    // Changes beyond this many are not made.
    static const int kMaxChanges = 8;

  private:
    StrRef values[kMax];
    bool seen[kMax] = {};
    uint64_t present = 0; // a bit for each argument with a value
    // Each argument with a value as "name=value" (escaped), written once
    // for the links that leave it as it stands, in their order with "&"
    // between them: where it starts in written, and its length.
    StrBuf written;
    int start[kMax];
    int length[kMax];
    // A link to another path (one change, of the path, with a fresh cache
    // token), as AppendPath writes it: the state block before and after
    // the token, made at the first such link.
    void AppendPathLink(StrBuf &out, const char *path) const;
    mutable StrBuf linkHead, linkTail;
    mutable bool linkMade = false;
};

class q9wURL {
  public:
    virtual ~q9wURL() = default;

    // Fills state (the state block, in arrival order) and query (the query
    // arguments and the object path as "path"); both are cleared first.
    // Nothing is stored for a URL that does not begin with "/". Percent
    // escapes of values are decoded unless keepEscapes is set; state values
    // are always turned back from their state-block form.
    static void Parse(const StrPtr &url, StrBufDict *state, StrBufDict *query, int keepEscapes);
    // Where Parse finds the object path of url (a path and query): after
    // the first "/", the state block and one "/" that follows it. Null
    // for a URL that does not begin with "/" or whose state block is not
    // closed.
    static const char *ObjectPathStart(const char *url);
    // out = address (absolute, or a path and query) up to its object
    // path: its scheme and host, "/", the state block and one "/" after
    // it; without a closed state block, up to the "/" after the host.
    static void StateBase(const char *address, StrBuf &out);

    // Two slashes in front in modes 0 and 1 (the empty path becomes "//");
    // a trailing "/" added for a folder action, removed for a file action.
    static void NormalizePath(StrBuf &path, int ac, int mode);
    // Where the last component of path begins.
    static const char *LeafStart(const char *path, int twoSlashSyntax, int ac);
    // out = the path before its last component (the whole path when the
    // last component starts at the beginning).
    static void FolderPart(StrBuf &out, const char *path, int twoSlashSyntax, int ac);

    // out = "/", the state block and the path: each state argument with a
    // non-empty value in the fixed order, replaceName set to replaceValue
    // (left out when replaceValue is null; with update, the change is
    // stored into state), a fresh cache-busting "c" when random is set.
    // replaceName "path" replaces the path instead.
    static void MakeStatePath(StrBuf &out, StrBufDict *state, int update, const StrPtr *path,
                              const char *replaceName, const char *replaceValue, int random);
    // The position of a state argument's name in stateOrder, or -1.
    static int StateIndex(const char *name);
    // base = the absolute address of the page's folder with its state;
    // leaf = the last component of path.
    static void MakeBaseURL(StrBuf &base, StrBuf &leaf, const char *host, const char *path,
                            StrBufDict *state, int twoSlashSyntax, int random, int ac, int https);
    // out = a link to object (AppendObjectLink) running ac, with every carried
    // query argument that args holds (each value escaped as a query value).
    static void MakeURL(StrBuf &out, const char *object, int ac, StrBufDict *args, int keepHigh);
    // The same for a state path (one that begins with "/@"), escaped
    // straight into out.
    static void MakeStateURL(StrBuf &out, const StrPtr &statePath, int ac, StrBufDict *args,
                             int keepHigh);
    // The part of MakeURL's link after the object's: the action and the
    // arguments, appended to out (the links of one object, made once).
    static void AppendQuery(StrBuf &out, int ac, StrBufDict *args, int keepHigh);
    // As MakeURL with only the arguments that action uses. out is expected
    // empty.
    static void MakeActionURL(StrBuf &out, const char *object, int ac, StrBufDict *args,
                              int keepHigh);
    // out += a fresh cache token, as a state link's "c" holds it (digits
    // and letters, which every escaper keeps as they are).
    static void AppendCacheToken(StrBuf &out);
    // From now on every cache token is what source appends (null: fresh
    // random tokens again); the source before is returned. For texts made
    // once with a mark where the token goes, and for comparing the links
    // of two writers.
    using TokenSource = void (*)(StrBuf &out);
    static TokenSource SetCacheTokenSource(TokenSource source);
    // The address of the built-in image icon ("/clearpixelIcon"): the
    // name and the action that serves it, "?ac=" and Ac::Icon.
    static void IconAddress(StrBuf &out, const char *icon);
    // The addresses of the clear and the gray spacer pixels.
    static const char *ClearPixel();
    static const char *GrayPixel();
    // out = the image element of a built-in icon.
    static void IconTag(StrBuf &out, const char *icon, int height, int width, const char *alt,
                        int noBorder, const char *align, const char *id);

    // Whether link is a raw state path (it opens with the state block).
    static bool IsStatePath(const char *link);
    // The link form of the absolute address url: its scheme and (checked)
    // host as they stand, so that the brackets of an IPv6 address stay,
    // and the rest as AppendUrlEncodedPath writes it.
    static void AppendLink(StrBuf &out, const StrPtr &url, int keepHigh);
    // The link form of object: a raw state path as it stands, any other
    // object path through q9wStrBuf::PathValue; then path-escaped.
    static void AppendObjectLink(StrBuf &out, const char *object, int keepHigh);

    // "/", also stored into sepOut when given.
    static const char *Separator(char *sepOut);
    // The path part of an absolute address: url itself when it starts with
    // "/" or is empty, else its third "/", or its end when it has fewer.
    static const char *SkipSchemeHost(const char *url);

    // The state arguments in the order MakeStatePath writes them.
    static const char *const stateOrder[];
    static const int stateCount;
};
