#include "sys/ignore.h"

#include <memory>

#include "support/debug.h"
#include "support/map/mapengine.h"
#include "support/vararray.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"

const char IgnoreRules::kSenseless[] = "### SENSELESS JUXTAPOSITION ";

namespace {

// The name of the file a level's rules came from, for the trace.
const char kFileMarker[] = "#FILE ";
const int kFileMarkerLength = sizeof(kFileMarker) - 1;

// Text read with CR LF handling.
const int kIgnoreFileType = TypeText | LineEndWin;

int StarCount(const char *s)
{
    int n = 0;
    for (; *s; s++)
        n += *s == '*';
    return n;
}

int IsMarker(const StrPtr &entry)
{
    return entry.Length() >= kFileMarkerLength && !memcmp(entry.Text(), kFileMarker, kFileMarkerLength);
}

} // namespace

IgnoreRules::~IgnoreRules() { delete rules; }

int IgnoreRules::Reject(const StrPtr &path, const StrPtr &ignoreName)
{
    if (ignoreName == "unset")
        return 0;
    std::unique_ptr<PathSys> dir(PathSys::Create());
    dir->Set(path);
    dir->ToParent(nullptr);
    if (!rules || !cachedDir.Length() || StrPtr::CaseCompare(cachedDir.Text(), dir->Text()))
        Build(*dir, ignoreName);
    return Match(path);
}

// The rules of every level from dir up to the root, nearest first.
void IgnoreRules::Build(const StrPtr &dir, const StrPtr &ignoreName)
{
    cachedDir.Set(dir);
    delete rules;
    rules = new StrBufArray;

    std::unique_ptr<PathSys> level(PathSys::Create());
    level->Set(dir);
    do {
        StrBufArray list;
        ReadLevel(*level, ignoreName, &list);
        for (int i = list.Count() - 1; i >= 0; i--)
            rules->Put(*list.Get(i));
    } while (level->ToParent(nullptr));

    Q9DEBUG(DT_MAP, 4)
    {
        q9debug.Printf("\n\tIgnore list:\n\n");
        for (int i = 0; i < rules->Count(); i++)
            q9debug.Printf("\t%s\n", rules->Get(i)->Text());
        q9debug.Printf("\n");
    }
}

// The rule lines of one level's ignore file; a file that cannot be opened
// gives none.
void IgnoreRules::ReadLevel(const StrPtr &level, const StrPtr &ignoreName, StrBufArray *list)
{
    std::unique_ptr<PathSys> name(PathSys::Create());
    name->SetFromLocal(level, ignoreName);
    std::unique_ptr<FileSys> f(FileSys::Create(kIgnoreFileType));
    f->SetPath(*name);
    Error e;
    f->Open(OpenRead, &e);
    if (e.Test())
        return;
    StrBuf line;
    while (f->ReadLine(&line, &e) != 0 && !e.Test()) {
        line.TrimBlanks();
        if (!line.Length() || line[0] == '#')
            continue;
        AddRule(list, line.Text(), level.Text());
    }
    f->Close(&e);

    Q9DEBUG(DT_MAP, 3)
    {
        StrBuf marker(kFileMarker);
        marker.Append(*name);
        list->Put(marker);
    }
}

void IgnoreRules::AddRule(StrBufArray *list, const char *line, const char *dir)
{
    // Such patterns can never match a path: the line has no effect.
    StrBuf prefix;
    if (strstr(line, "*****") || strstr(line, "...") || StarCount(line) > kMaxStars)
        prefix.Append(kSenseless);
    if (*line == '!') {
        prefix.Append("!");
        line++;
    }
    // The root (or an empty, relative start) is joined without a second
    // separator.
    prefix.Append(dir);
    if (*dir && dir[strlen(dir) - 1] != '/')
        prefix.Append("/");

    StrBuf p;
    if (strchr(line, '*') && *line == '*') {
        // '*.o' in /ws: '/ws/....o', any file below /ws ending in '.o'.
        p << prefix << "..." << (line + 1);
        list->Put(p);
        return;
    }
    p << prefix << line;
    list->Put(p);
    p.Clear();
    p << prefix << ".../" << line;
    list->Put(p);
    if (strchr(line, '*'))
        return;
    // Everything inside a directory of that name.
    p.Clear();
    p << prefix << line << "/...";
    list->Put(p);
    p.Clear();
    p << prefix << ".../" << line << "/...";
    list->Put(p);
}

int IgnoreRules::Match(const StrPtr &path)
{
    if (!rules)
        return 0;
    const char *file = "";
    for (int i = 0; i < rules->Count(); i++) {
        StrBuf *entry = rules->Get(i);
        if (IsMarker(*entry)) {
            file = entry->Text() + kFileMarkerLength;
            continue;
        }
        int keep = (*entry)[0] == '!';
        StrRef pattern(entry->Text() + keep, entry->Length() - keep);
        if (!MapEngine::Match(pattern, path))
            continue;
        Q9DEBUG(DT_MAP, 3)
        q9debug.Printf("\n\tfile[%s]\n\tmatch[%s%s]%s\n\tignore[%s]\n\n", path.Text(),
                       keep ? "+" : "-", pattern.Text(), keep ? "KEEP" : "REJECT", file);
        return !keep;
    }
    return 0;
}
