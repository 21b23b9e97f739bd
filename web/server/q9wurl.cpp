#include "web/server/q9wurl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "support/memotable.h"
#include "support/strdict.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/charsetsearch.h"
#include "web/server/q9wmarkup.h"
#include "web/server/q9wstrbuf.h"

const char *const q9wURL::stateOrder[] = {
    "md",  "cd",  "cdf",  "cl",  "u",   "pt",  "df", "cf", "ra", "rc",  "rg",  "rt",  "po",  "cn",
    "wr",  "sr",  "rev1", "pc",  "pat", "dw",  "dc", "dl", "rw", "thc", "thz", "thm", "thb", "thx",
    "thw", "thv", "pb",   "pgc", "jf",  "lno", "hd", "bo", "D",  "M",   "X",   "is",  "sho", "c",
};
const int q9wURL::stateCount = sizeof stateOrder / sizeof stateOrder[0];

namespace {

// The state arguments of a base address after md, cd, c and cdf.
const char *const kBaseOrder[] = {
    "cl",  "u",   "pt",  "df",  "cf",  "ra", "rc", "rg", "rt", "thc", "thz", "thm",
    "thb", "thx", "thw", "thv", "po",  "cn", "wr", "sr", "pc", "pat", "dw",  "dc",
    "dl",  "rw",  "pb",  "jf",  "lno", "hd", "bo", "M",  "X",  "is",  "sho",
};

// The query arguments that MakeURL carries, in order.
// At most 64: MakeURL marks them in one word.
const char *const kUrlArgs[] = {
    "fl",   "arg", "rev1", "rev2", "sr",  "sr1", "sr2", "fil1", "fil2", "mx",  "ft",
    "jasc", "jfp", "jin",  "bv",   "uch", "u",   "cl",  "lac",  "al",   "jb",  "bfl",
    "bnm",  "bow", "bdu",  "bda",  "lfl", "lnm", "low", "ldu",  "lda",  "cfl", "cnm",
    "cow",  "cdu", "cda",  "cho",  "unm", "udu", "uda", "pcl",
};

static_assert(std::size(kUrlArgs) <= 64, "MakeURL marks the arguments in one word");

// The arguments of MakeActionURL by action code; nullptr ends a list.
struct ActionArgs {
    int codes[8];
    const char *args[11];
};

const ActionArgs kActionArgs[] = {
    {{Ac::EditPendingChangelist}, {"arg", "bp", "uch"}},
    {{Ac::DiffRevisions, Ac::RevisionHistory, Ac::ViewFileRevisionText, Ac::ViewAnnotatedFileText,
      Ac::AnnotatedWithDeletedLines, Ac::AnnotatedWithDetails,
      Ac::AnnotatedWithDetailsAndDeletedLines},
     {"rev1", "rev2", "sr", "sr2"}},
    {{Ac::FilesMatching}, {"sr"}},
    {{Ac::SyncFolder, Ac::SyncWorkspaceToLabel, Ac::SyncToChangelistOnly, Ac::SyncToChangelist},
     {"uch", "sr"}},
    {{Ac::OpenFolderForEdit, Ac::OpenFolderForDelete, Ac::ChangeFolderFiletype,
      Ac::RemoveFolderFromWorkspace, Ac::ResolveFolder, Ac::LockFolder, Ac::UnlockFolder,
      Ac::RevertFolder},
     {"uch"}},
    {{Ac::ViewSubmittedChangelists, Ac::FileSubmittedChangelists, Ac::AddJobToSubmittedChangelist},
     {"mx", "fl", "rev1", "rev2", "sr", "sr2", "u", "cl", "al", "jb"}},
    {{Ac::ViewLabels, Ac::ViewLabelsInPath}, {"lfl", "lnm", "low", "ldu", "lda"}},
    {{Ac::ViewClients}, {"cfl", "cnm", "cow", "cdu", "cda", "cho"}},
    {{Ac::ViewUsers}, {"unm", "udu", "uda"}},
    {{Ac::ViewBranches}, {"bfl", "bnm", "bow", "bdu", "bda"}},
    {{Ac::DepotTree, Ac::FileFilterPost}, {"sr", "rev1"}},
    {{Ac::ViewJobs, Ac::JobsFeed}, {"mx", "jasc", "jfp", "jin", "sr", "pcl"}},
    {{Ac::IntegrateUsingBranchSpec}, {"bv"}},
    {{Ac::AddJobToPendingChangelist}, {"jb"}},
    {{Ac::ChooseClient}, {"err"}},
    {{Ac::DiffTwoFiles, Ac::DiffTwoFoldersPage},
     {"rev1", "rev2", "sr", "sr1", "sr2", "fil1", "fil2"}},
};

const ActionArgs *ArgsOfAction(int ac)
{
    for (const ActionArgs &row : kActionArgs)
        for (int code : row.codes)
            if (code == ac)
                return &row;
    return nullptr;
}

enum Mode { kState, kPath, kQuery };

bool IsEscapedAt(const char *p, const char *end)
{
    return end - p >= 3 && p[0] == '%' && p[1] == '4' && p[2] == '0';
}

// The state block closes at p: a "@", or a "%40" after which no literal
// "@" stands (lastAt, the URL's last one), which would close it instead.
bool ClosesStateBlock(const char *p, const char *end, const char *lastAt)
{
    return *p == '@' || (IsEscapedAt(p, end) && !(lastAt && lastAt > p));
}

// The settings form's post (its query last in a state block that is not
// closed) ends the block, which then sets nothing.
bool EndsStateWithoutBlock(const char *p, const char *end)
{
    constexpr auto &query = kActionQuery<Ac::SettingsPost>;
    return end - p == (ptrdiff_t)query.length && !memcmp(p, query.text, query.length);
}

// The object path as stored: a path that does not begin with "/" loses
// the slash of its first "\/", or else one "/" of its first "//" after the
// first character.
void StorePath(StrBufDict *query, StrBuf &path)
{
    char *s = path.Text();
    char *cut = nullptr;
    if (s[0] != '/') {
        cut = strstr(s, "\\/");
        if (cut)
            ++cut;
        else if (s[0])
            cut = strstr(s + 1, "//");
    }
    if (cut) {
        memmove(cut, cut + 1, path.Length() - (cut - s));
        path.TruncateTo(path.Length() - 1);
    }
    q9wStrBuf plain;
    plain.PathValueDecode(path);
    query->SetVar("path", plain);
}

// Every pair of the name removed, so that no older one is found later.
void DropAll(StrBufDict *dict, const char *name)
{
    StrRef key(name);
    while (dict->FindVar(key))
        dict->DropVar(key);
}

void StoreQuery(StrBufDict *state, StrBufDict *query, const StrBuf &name, const StrBuf &value,
                int &jsfCount)
{
    if (name == "jsf") {
        query->SetVar("jsf", jsfCount++, value);
        return;
    }
    if (name == "mu" && value.Length()) {
        StrPtr *path = query->FindVar(StrRef("path"));
        if (path)
            state->SetVar("cdf", *path);
    }
    query->SetVar(name, value);
}

// Where the cache tokens come from when not from the generator.
q9wURL::TokenSource tokenSource = nullptr;

// Three base-62 digits of a fresh random number below 62 cubed.
void AppendCacheBuster(StrBuf &out)
{
    if (tokenSource) {
        tokenSource(out);
        return;
    }
    char digits[4];
    Base62Text(Random::Integer(0, 62 * 62 * 62 - 1), digits, sizeof digits);
    out.Append(digits, 3);
}

// "name=value" of a state block, the value escaped.
void AppendNamedStateValue(StrBuf &out, const char *name, const StrPtr &value)
{
    out << name;
    out.Extend('=');
    AppendStateValue(out, value);
}

void AppendStateArg(StrBuf &out, const char *lead, const char *name, const StrPtr &value)
{
    out << lead;
    AppendNamedStateValue(out, name, value);
}

const char *AfterLastSlash(const char *path)
{
    const char *slash = CharsetStrrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The leaf of a local path, by what the named file is.
const char *LocalLeafStart(const char *path)
{
    std::unique_ptr<FileSys> file(FileSys::Create(TypeText));
    file->SetPath(StrRef(path));
    int stat = file->Stat();
    if (!(stat & StatExists))
        return AfterLastSlash(path);
    if (stat & StatDir)
        return path + strlen(path);
    std::unique_ptr<PathSys> parent(PathSys::Create());
    parent->Set(path);
    StrBuf last;
    if (parent->ToParent(&last) && last.Length()) {
        const char *found = strstr(path + parent->Length(), last.Text());
        if (found)
            return found;
    }
    return AfterLastSlash(path);
}

void AppendQueryArg(StrBuf &out, const char *name, const StrPtr &value, int keepHigh)
{
    out << "&" << name << "=";
    AppendUrlEncoded(out, value, keepHigh);
}

// The object, path-escaped, and "?ac=" with the code (not for 98, whose
// link is the object alone). False when no argument may follow.
bool AppendAction(StrBuf &out, const char *object, int ac, StrBufDict *args, int keepHigh)
{
    if (object)
        q9wURL::AppendObjectLink(out, object, keepHigh);
    if (ac == Ac::OpenHeadRevisionInBrowser)
        return false;
    out << "?ac=" << ac;
    return args != nullptr;
}

} // namespace

void q9wURL::Parse(const StrPtr &url, StrBufDict *state, StrBufDict *query, int keepEscapes)
{
    state->ClearVars();
    query->ClearVars();
    const char *p = url.Text(), *end = p + strlen(p);
    if (p == end || *p != '/')
        return;
    // A "%40" in the state block is data when a literal "@" follows it:
    // then the block is closed by that "@".
    const char *lastAt = (const char *)memrchr(p, '@', end - p);
    ++p;
    Mode mode = kPath;
    if (p < end && *p == '@') {
        ++p;
        mode = kState;
    } else if (IsEscapedAt(p, end)) {
        p += 3;
        mode = kState;
    }
    int jsfCount = 0;
    while (p < end) {
        StrBuf name, value;
        if (mode != kPath) {
            const char *n = p;
            while (n < end && *n != '&' && *n != '=' && *n != '@' && !IsEscapedAt(n, end))
                ++n;
            name.Set(p, (int)(n - p));
            p = n < end && *n == '=' ? n + 1 : n;
        }
        Mode next = mode;
        bool store = true;
        while (p < end) {
            char c = *p;
            if (c == '&' && mode != kPath) {
                ++p;
                break;
            }
            if (mode == kState && ClosesStateBlock(p, end, lastAt)) {
                p += c == '@' ? 1 : 3;
                if (p < end && *p == '/')
                    ++p;
                next = kPath;
                break;
            }
            if (c == '?' && mode == kPath) {
                ++p;
                next = kQuery;
                break;
            }
            if (mode == kState && EndsStateWithoutBlock(p, end)) {
                store = false;
                next = kPath;
                break;
            }
            int decoded = keepEscapes ? -1 : q9wStrBuf::PercentEscape(p, end);
            if (decoded >= 0) {
                if (decoded != '\r')
                    value.Extend((char)decoded);
                p += 3;
                continue;
            }
            value.Extend(c);
            ++p;
        }
        if (store) {
            if (mode == kState) {
                // A pair without a name (an empty block, a stray "&") is
                // no state argument.
                q9wStrBuf plain;
                plain.StateValueDecode(value);
                if (name.Length())
                    state->SetVar(name, plain);
            } else if (mode == kPath) {
                StorePath(query, value);
            } else {
                StoreQuery(state, query, name, value, jsfCount);
            }
        }
        mode = next;
    }
}

const char *q9wURL::ObjectPathStart(const char *url)
{
    if (*url != '/')
        return nullptr;
    const char *p = url + 1, *end = p + strlen(p);
    int open = *p == '@' ? 1 : IsEscapedAt(p, end) ? 3 : 0;
    if (!open)
        return p;
    const char *lastAt = (const char *)memrchr(url, '@', end - url);
    for (p += open; p < end; ++p) {
        if (EndsStateWithoutBlock(p, end))
            return p;
        if (!ClosesStateBlock(p, end, lastAt))
            continue;
        p += *p == '@' ? 1 : 3;
        return p < end && *p == '/' ? p + 1 : p;
    }
    return nullptr;
}

void q9wURL::StateBase(const char *address, StrBuf &out)
{
    const char *path = SkipSchemeHost(address);
    const char *object = ObjectPathStart(path);
    if (!object)
        object = *path == '/' ? path + 1 : path;
    out.Set(address, (int)(object - address));
    if (!out.Length() || out[out.Length() - 1] != '/')
        out << "/";
}

void q9wURL::NormalizePath(StrBuf &path, int ac, int mode)
{
    if (path == "//")
        return;
    if (!path.Length()) {
        path.Set("//");
        return;
    }
    if (mode == 0 || mode == 1) {
        int slashes = (int)strspn(path.Text(), "/");
        if (slashes != 2) {
            StrBuf fixed("//");
            fixed.Append(path.Text() + slashes);
            path.Set(fixed);
        }
        // The depot root is a folder whatever the action: a file action
        // must not cut it to one slash.
        if (path == "//")
            return;
    }
    int len = path.Length();
    bool endsInSlash = len && path.Text()[len - 1] == '/';
    if (IsFolderPathAction(ac)) {
        if (!endsInSlash)
            path.Extend('/');
    } else if (IsFilePathAction((unsigned)ac) && endsInSlash) {
        path.TruncateTo(len - 1);
    }
}

const char *q9wURL::LeafStart(const char *path, int twoSlashSyntax, int ac)
{
    if (IsSpecAction((unsigned)ac) && ac != Ac::Icon && ac != Ac::Help)
        return twoSlashSyntax && *path ? path + 1 : path;
    if (twoSlashSyntax) {
        const char *at = strchr(path, '@');
        if (!at)
            return AfterLastSlash(path);
        if (at == path)
            return path + 1;
        const char *slash = (const char *)memrchr(path, '/', at - path);
        return slash ? slash + 1 : path + 1;
    }
    if (!strcmp(path, "//"))
        return path + 2;
    if (ac == Ac::Icon || ac == Ac::Help)
        return AfterLastSlash(path);
    return LocalLeafStart(path);
}

void q9wURL::FolderPart(StrBuf &out, const char *path, int twoSlashSyntax, int ac)
{
    const char *leaf = LeafStart(path, twoSlashSyntax, ac);
    if (leaf > path)
        out.Set(path, (int)(leaf - path));
    else
        out.Set(path);
}

namespace {

// A name of one to four bytes as one number (its bytes from the lowest
// up); 0 for an empty or a longer name.
uint32_t PackedName(const char *name)
{
    uint32_t packed = 0;
    for (int i = 0; name[i]; ++i) {
        if (i == 4)
            return 0;
        packed |= (uint32_t)(unsigned char)name[i] << (8 * i);
    }
    return packed;
}

// The state arguments by their first letter: the first argument with
// each letter, and after each argument the next one with its letter (-1
// ends), so that a name is compared only with the few that share its
// first letter; each name as one number.
struct StateNamesByLetter {
    signed char first[256];
    signed char next[q9wStateArgs::kMax];
    uint32_t packed[q9wStateArgs::kMax];
    StateNamesByLetter()
    {
        memset(first, -1, sizeof first);
        memset(next, -1, sizeof next);
        for (int i = q9wURL::stateCount - 1; i >= 0; --i) {
            unsigned char letter = (unsigned char)q9wURL::stateOrder[i][0];
            next[i] = first[letter];
            first[letter] = (signed char)i;
            packed[i] = PackedName(q9wURL::stateOrder[i]);
        }
    }
};

// Found when the program starts.
const StateNamesByLetter stateNames;

} // namespace

int q9wURL::StateIndex(const char *name)
{
    // Every state argument's name has one to four bytes.
    uint32_t key = PackedName(name);
    if (!key)
        return -1;
    for (int i = stateNames.first[(unsigned char)name[0]]; i >= 0; i = stateNames.next[i])
        if (stateNames.packed[i] == key)
            return i;
    return -1;
}

namespace {

// The end of a state path: the block's close and the object path.
void AppendStatePathEnd(StrBuf &out, const char *lead, const StrPtr *path, bool replacesPath,
                        const char *replaceValue)
{
    if (*lead == '@')
        out << "@"; // no argument at all: an empty block
    out << "@";
    if (replacesPath && !replaceValue) {
        out << "/";
        return;
    }
    const char *object = replacesPath ? replaceValue : path ? path->Text() : "";
    if (strncmp(object, "//", 2))
        out << "/";
    AppendPathValue(out, StrRef(object));
}

} // namespace

static_assert(q9wURL::stateCount <= q9wStateArgs::kMax, "one value per state argument");

q9wStateArgs::q9wStateArgs(StrBufDict *state)
{
    StrRef n, v;
    for (int i = 0; state->VarAt(i, n, v); ++i) {
        int at = q9wURL::StateIndex(n.Text());
        if (at >= 0 && !seen[at]) {
            seen[at] = true;
            values[at] = v;
            if (v.Length())
                present |= (uint64_t)1 << at;
        }
    }
    for (uint64_t left = present; left; left &= left - 1) {
        int i = __builtin_ctzll(left);
        if (left != present)
            written.Extend('&');
        start[i] = written.Length();
        AppendNamedStateValue(written, q9wURL::stateOrder[i], values[i]);
        length[i] = written.Length() - start[i];
    }
}

void q9wStateArgs::AppendPath(StrBuf &out, const StrPtr *path, const q9wStateChange *changes,
                              int count, int random) const
{
    static const int cIndex = q9wURL::StateIndex("c"), pgcIndex = q9wURL::StateIndex("pgc");
    if (count == 1 && random && !strcmp(changes[0].name, "path")) {
        AppendPathLink(out, changes[0].value);
        return;
    }
    int changed[kMaxChanges];
    if (count > kMaxChanges)
        count = kMaxChanges;
    // The arguments that can be written: those with a value, the changed
    // ones and the cache token.
    uint64_t visit = present | (random ? (uint64_t)1 << cIndex : 0);
    bool replacesPath = count && !strcmp(changes[count - 1].name, "path");
    for (int j = 0; j < count; ++j) {
        bool isPath = replacesPath && j == count - 1; // not a state argument
        changed[j] = isPath ? -1 : q9wURL::StateIndex(changes[j].name);
        if (changed[j] >= 0)
            visit |= (uint64_t)1 << changed[j];
    }
    out << "/";
    const char *lead = "@";
    // Arguments that stand as they are and follow one another in written
    // (with their "&" between them) go out as one piece.
    int runStart = -1, runEnd = -1;
    auto flushRun = [&]() {
        if (runStart < 0)
            return;
        out << lead;
        out.Append(written.Text() + runStart, runEnd - runStart);
        lead = "&";
        runStart = -1;
    };
    for (; visit; visit &= visit - 1) {
        int i = __builtin_ctzll(visit);
        const char *name = q9wURL::stateOrder[i];
        bool token = random && (i == cIndex || i == pgcIndex);
        int change = -1;
        for (int j = count - 1; j >= 0 && change < 0 && !token; --j)
            if (changed[j] == i)
                change = j;
        if (change < 0 && !token) {
            // As it stands in the state: written once already.
            if (present & ((uint64_t)1 << i)) {
                // Every argument visited before it that is not in the run
                // has ended the run: it follows the run's last in written.
                if (runStart < 0)
                    runStart = start[i];
                runEnd = start[i] + length[i];
            }
            continue;
        }
        flushRun();
        // The last change is written as given; the earlier ones stand in
        // the state it changes.
        if (count && changed[count - 1] == i) {
            if (const char *value = changes[count - 1].value) {
                AppendStateArg(out, lead, name, StrRef(value));
                lead = "&";
            }
            continue;
        }
        if (random && i == cIndex) {
            out << lead << "c=";
            AppendCacheBuster(out);
            lead = "&";
            continue;
        }
        if (random && i == pgcIndex)
            continue;
        StrRef value(changes[change].value ? changes[change].value : "");
        if (value.Length()) {
            AppendStateArg(out, lead, name, value);
            lead = "&";
        }
    }
    flushRun();
    AppendStatePathEnd(out, lead, path, replacesPath, replacesPath ? changes[count - 1].value
                                                                   : nullptr);
}

void q9wStateArgs::AppendPathLink(StrBuf &out, const char *path) const
{
    static const int cIndex = q9wURL::StateIndex("c"), pgcIndex = q9wURL::StateIndex("pgc");
    if (!linkMade) {
        // The arguments with a value as they stand, the cache token among
        // them in its place, without "pgc".
        StrBuf *part = &linkHead;
        const char *lead = "@";
        linkHead << "/";
        for (uint64_t visit = present | (uint64_t)1 << cIndex; visit; visit &= visit - 1) {
            int i = __builtin_ctzll(visit);
            if (i == cIndex) {
                linkHead << lead << "c=";
                lead = "&";
                part = &linkTail;
            } else if (i != pgcIndex) {
                *part << lead;
                part->Append(written.Text() + start[i], length[i]);
                lead = "&";
            }
        }
        linkMade = true;
    }
    out << linkHead;
    AppendCacheBuster(out);
    out << linkTail;
    AppendStatePathEnd(out, "&", nullptr, true, path);
}

void q9wURL::MakeStatePath(StrBuf &out, StrBufDict *state, int update, const StrPtr *path,
                           const char *replaceName, const char *replaceValue, int random)
{
    out.Reset();
    q9wStateChange change = {replaceName, replaceValue};
    q9wStateArgs(state).AppendPath(out, path, &change, replaceName ? 1 : 0, random);
    if (!update || !replaceName || StateIndex(replaceName) < 0)
        return;
    // The change stands in the state from now on (the value may live in
    // the state itself).
    StrBuf value(replaceValue ? replaceValue : "");
    DropAll(state, replaceName);
    if (replaceValue)
        state->SetVar(replaceName, value);
}

void q9wURL::AppendLink(StrBuf &out, const StrPtr &url, int keepHigh)
{
    const char *text = url.Text();
    const char *path = SkipSchemeHost(text);
    out.Append(text, (int)(path - text));
    q9wStrBuf escaped;
    escaped.AppendUrlEncodedPath(StrBuf(path), keepHigh);
    out << escaped;
}

bool q9wURL::IsStatePath(const char *link)
{
    return !strncmp(link, "/@", 2) || !strncmp(link, "/%40", 4);
}

void q9wURL::AppendObjectLink(StrBuf &out, const char *object, int keepHigh)
{
    if (object >= out.Text() && object < out.Text() + out.Size()) {
        // An object inside out would move as out grows.
        StrBuf copy(object);
        AppendObjectLink(out, copy.Text(), keepHigh);
        return;
    }
    if (IsStatePath(object)) {
        AppendUrlEncodedPath(out, StrRef(object), keepHigh);
        return;
    }
    // The path value a piece at a time, each made in the room a text holds
    // within itself (a listing writes one link a row): both escapes go
    // byte by byte, so the pieces' escapes follow one another as the
    // whole's would.
    const int kPiece = (StrBuf::kLocal - 1) / 3;
    char piece[kPiece + 1];
    StrBuf value;
    for (const char *p = object; *p;) {
        int n = (int)strnlen(p, kPiece);
        memcpy(piece, p, (size_t)n);
        piece[n] = 0;
        value.Clear();
        AppendPathValue(value, StrRef(piece, n));
        AppendUrlEncodedPath(out, value, keepHigh);
        p += n;
    }
}

namespace {

const int kBaseOrderCount = sizeof kBaseOrder / sizeof kBaseOrder[0];

// The places in the state order of the base address's arguments, found
// when the program starts.
struct BaseOrderIndexes {
    int md, cd, cdf;
    int rest[kBaseOrderCount];
    BaseOrderIndexes()
        : md(q9wURL::StateIndex("md")), cd(q9wURL::StateIndex("cd")),
          cdf(q9wURL::StateIndex("cdf"))
    {
        for (int i = 0; i < kBaseOrderCount; ++i)
            rest[i] = q9wURL::StateIndex(kBaseOrder[i]);
    }
};

const BaseOrderIndexes order;

} // namespace

void q9wURL::MakeBaseURL(StrBuf &base, StrBuf &leaf, const char *host, const char *path,
                         StrBufDict *state, int twoSlashSyntax, int random, int ac, int https)
{
    base.Reset();
    leaf.Reset();
    base << (https ? "https://" : "http://") << host;
    // The first value of each state argument, read in one pass.
    StrRef values[q9wStateArgs::kMax];
    bool seen[q9wStateArgs::kMax] = {};
    StrRef n, v;
    for (int i = 0; state->VarAt(i, n, v); ++i) {
        int at = StateIndex(n.Text());
        if (at >= 0 && !seen[at]) {
            seen[at] = true;
            values[at] = v;
        }
    }
    AppendStateArg(base, "/@", "md", values[order.md]);
    AppendStateArg(base, "&", "cd", values[order.cd]);
    if (random) {
        base << "&c=";
        AppendCacheBuster(base);
    }
    if (seen[order.cdf])
        AppendStateArg(base, "&", "cdf", values[order.cdf]);
    for (int i = 0; i < kBaseOrderCount; ++i) {
        int at = order.rest[i];
        if (seen[at])
            AppendStateArg(base, "&", kBaseOrder[i], values[at]);
    }
    base << "@";
    if (!twoSlashSyntax)
        base << "/";
    const char *start = LeafStart(path, twoSlashSyntax, ac);
    StrBuf folder;
    if (*start) {
        folder.Set(path, (int)(start - path));
        leaf.Set(start);
    } else {
        folder.Set(path);
    }
    q9wStrBuf escaped;
    escaped.PathValue(folder);
    base << escaped;
}

void q9wURL::MakeURL(StrBuf &out, const char *object, int ac, StrBufDict *args, int keepHigh)
{
    out.Reset();
    if (object)
        AppendObjectLink(out, object, keepHigh);
    AppendQuery(out, ac, args, keepHigh);
}

void q9wURL::MakeStateURL(StrBuf &out, const StrPtr &statePath, int ac, StrBufDict *args,
                          int keepHigh)
{
    // AppendObjectLink takes a state path as it stands.
    out.Reset();
    AppendUrlEncodedPath(out, statePath, keepHigh);
    AppendQuery(out, ac, args, keepHigh);
}

void q9wURL::AppendQuery(StrBuf &out, int ac, StrBufDict *args, int keepHigh)
{
    if (!AppendAction(out, nullptr, ac, args, keepHigh))
        return;
    // The arguments given mark their places in kUrlArgs (a link's few
    // pairs are read one by one); they are written in its order.
    uint64_t given = 0;
    StrRef pairName, pairValue;
    if (args->Count() <= 8) {
        for (int i = 0; args->VarAt(i, pairName, pairValue); ++i) {
            // The names differ: the first of the same first byte and text.
            const char *n = pairName.Text();
            for (size_t k = 0; k < std::size(kUrlArgs); ++k) {
                if (kUrlArgs[k][0] == n[0] && !strcmp(n, kUrlArgs[k])) {
                    given |= (uint64_t)1 << k;
                    break;
                }
            }
        }
    } else {
        for (size_t k = 0; k < std::size(kUrlArgs); ++k)
            if (args->FindVar(StrRef(kUrlArgs[k])))
                given |= (uint64_t)1 << k;
    }
    for (size_t k = 0; given >> k; ++k) {
        if (!(given >> k & 1))
            continue;
        const char *name = kUrlArgs[k];
        StrPtr *value = args->FindVar(StrRef(name));
        if (!value)
            continue;
        if (strcmp(name, "ft")) {
            AppendQueryArg(out, name, *value, keepHigh);
            continue;
        }
        StrBuf blanks(*value);
        for (char *p = blanks.Text(); *p; ++p)
            if (*p == '&')
                *p = ' ';
        AppendQueryArg(out, name, blanks, keepHigh);
    }
    if (args->FindVar(StrRef("pw")))
        out << "&pw";
}

void q9wURL::MakeActionURL(StrBuf &out, const char *object, int ac, StrBufDict *args, int keepHigh)
{
    if (!AppendAction(out, ac == Ac::FilesMatching ? nullptr : object, ac, args, keepHigh))
        return;
    if (const ActionArgs *row = ArgsOfAction(ac)) {
        for (const char *name : row->args) {
            if (!name)
                break;
            StrPtr *value = args->FindVar(StrRef(name));
            if (value)
                AppendQueryArg(out, name, *value, keepHigh);
        }
    }
    if (ac == Ac::Settings) {
        // After a password change: "pw=1", which has the next page log in
        // again with the new password.
        if (StrPtr *pw = args->FindVar(StrRef("pw"))) {
            if (pw->Length())
                AppendQueryArg(out, "pw", *pw, keepHigh);
            else
                out << "&pw";
        }
    }
    if (ac == Ac::ViewJobs || ac == Ac::JobsFeed) {
        for (int i = 0; StrPtr *value = args->GetVar(StrRef("jsf"), i); ++i)
            AppendQueryArg(out, "jsf", *value, keepHigh);
        StrPtr *ft = args->FindVar(StrRef("ft"));
        if (ft)
            AppendQueryArg(out, "ft", *ft, keepHigh);
    }
}

namespace {

// An icon tag already written: its arguments and its text.
struct IconTagEntry {
    std::string icon, alt, align;
    bool hasAlign;
    int height, width, noBorder;
    StrBuf tag;

    bool Matches(const char *i, int h, int w, const char *a, int nb, const char *al) const
    {
        return height == h && width == w && noBorder == nb && hasAlign == (al != nullptr) &&
               !strcmp(icon.c_str(), i) && !strcmp(alt.c_str(), a) &&
               (!al || !strcmp(align.c_str(), al));
    }
};

// The tags of the icons a page shows again and again (a listing shows the
// same few status icons on every row), each written once per process. Tags
// with an id differ by their id and are not kept. A tag found moves one
// place forward, so the tags of every row come first.
using IconTagTable = MemoTable<IconTagEntry, 64>;
IconTagTable &IconTags()
{
    static IconTagTable tags;
    return tags;
}

constexpr auto kClearPixelAddress = IconAddressOf("/clearpixelIcon");
constexpr auto kGrayPixelAddress = IconAddressOf("/grayPixelIcon");

void WriteIconTag(StrBuf &out, const char *icon, int height, int width, const char *alt,
                  int noBorder, const char *align, const char *id)
{
    StrBuf src, h, w;
    q9wURL::IconAddress(src, icon);
    h << height;
    w << width;
    q9wMarkupWriter img;
    img.Img(src.Text(), h.Text(), w.Text(), alt, noBorder, nullptr, nullptr, align, nullptr, id);
    out.Set(img);
}

} // namespace

void q9wURL::AppendCacheToken(StrBuf &out) { AppendCacheBuster(out); }

void q9wURL::IconAddress(StrBuf &out, const char *icon)
{
    out << icon << kActionQuery<Ac::Icon>.text;
}

const char *q9wURL::ClearPixel() { return kClearPixelAddress.text; }

const char *q9wURL::GrayPixel() { return kGrayPixelAddress.text; }

q9wURL::TokenSource q9wURL::SetCacheTokenSource(TokenSource source)
{
    TokenSource before = tokenSource;
    tokenSource = source;
    return before;
}

void q9wURL::IconTag(StrBuf &out, const char *icon, int height, int width, const char *alt,
                     int noBorder, const char *align, const char *id)
{
    const char *altText = alt ? alt : "";
    IconTagTable &tags = IconTags();
    if (!id) {
        if (const IconTagEntry *kept = tags.FindRaising([&](const IconTagEntry &e) {
                return e.Matches(icon, height, width, altText, noBorder, align);
            })) {
            out.Set(kept->tag);
            return;
        }
    }
    WriteIconTag(out, icon, height, width, alt, noBorder, align, id);
    if (!id && !tags.Full())
        tags.Keep(std::unique_ptr<IconTagEntry>(new IconTagEntry{icon, altText, align ? align : "",
                                                                 align != nullptr, height, width,
                                                                 noBorder, StrBuf()}))
            ->tag.Set(out);
}



const char *q9wURL::Separator(char *sepOut)
{
    if (sepOut)
        *sepOut = '/';
    return "/";
}

const char *q9wURL::SkipSchemeHost(const char *url)
{
    if (!*url || *url == '/')
        return url;
    int slashes = 0;
    for (const char *p = url; *p; ++p)
        if (*p == '/' && ++slashes == 3)
            return p;
    return url + strlen(url);
}
