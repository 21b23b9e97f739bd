/*
 * Keeps settings as cached items, each holding a name, a value and the source that supplied it.
 * Reads and writes of a value go through Lookup, which makes the item on first use and asks the
 * process environment once. Update and the configuration reader then overwrite that item, so the
 * latest writer wins. Config needs Q9CONFIG to be set before it runs, and it lets a file name
 * programs only when the file's owner and mode allow it. The listing calls work from the same
 * items and pick their wording by the source number.
 */
#include "sys/enviro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "support/debug.h"
#include "support/msgs.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"

// Callers address names by position, so reordering changes what an index means. The 47 names and
// the closing null fill the array exactly; adding a name means raising knownCount too.
const char *const Enviro::knownNames[Enviro::knownCount + 1] = {
    "Q9AUDIT",       "Q9AUTH",           "Q9BROKEROPTIONS",
    "Q9CHANGE",      "Q9CHARSET",        "Q9CLIENT",
    "Q9CLIENTPATH",  "Q9COMMANDCHARSET", "Q9CONFIG",
    "Q9DEBUG",       "Q9DESCRIPTION",    "Q9DIFF",
    "Q9DIFFUNICODE", "Q9EDITOR",         "Q9FTPCHANGE",
    "Q9FTPDEBUG",    "Q9FTPLOG",         "Q9FTPOPTIONS",
    "Q9FTPPORT",     "Q9FTPPREFIX",      "Q9FTPSYSLOG",
    "Q9FTPTEMPLATE", "Q9HOST",           "Q9IGNORE",
    "Q9JOURNAL",     "Q9LANGUAGE",       "Q9LOG",
    "Q9LOGINSSO",    "Q9MERGE",          "Q9MERGEUNICODE",
    "Q9NAME",        "Q9PAGER",          "Q9PASSWD",
    "Q9PCACHE",      "Q9PFSIZE",         "Q9POPTIONS",
    "Q9PORT",        "Q9ROOT",           "Q9SSLDIR",
    "Q9TARGET",      "Q9TICKETS",        "Q9TRUST",
    "Q9USER",        "Q9WEBPORT",        "Q9WEBSERVICEFLAGS",
    "Q9WEBVIEWER",   "Q9ZEROCONF",       nullptr,
};

const StrPtr *Enviro::sServiceNameStrP = nullptr;

Enviro enviro;

namespace {

// Listing suffixes by source.
const char *const kSourceSuffix[] = {"",          "",          "",       "",
                                     " (config)", " (set -S)", " (set)", " (set -s)"};

// Settings whose value is a program (or a command) that the system runs.
const char *const kProgramNames[] = {
    "Q9EDITOR", "EDITOR",         "Q9DIFF",  "DIFF",  "Q9DIFFUNICODE", "Q9MERGE",
    "MERGE",    "Q9MERGEUNICODE", "Q9PAGER", "PAGER", "Q9LOGINSSO",    nullptr,
};

// Names are matched with the same comparison Lookup uses, so a spelling that reaches a setting
// there is also recognised here. For Q9PORT the value decides: "rsh:cmd" and a bare "rsh" give 1,
// while "1666" gives 0.
int IsProgramSetting(const char *name, const char *value)
{
    for (const char *const *p = kProgramNames; *p; ++p)
        if (!StrPtr::CaseCompare(name, *p))
            return 1;
    // A server address of the command-pipe transport names a command.
    if (!StrPtr::CaseCompare(name, "Q9PORT"))
        return !strncmp(value, "rsh:", 4) || !strcmp(value, "rsh");
    return 0;
}

// The opened file may name programs to run: it is a regular file of the
// process user or of root (a program that left root for another user
// still reads the files root set up) that neither the group nor others
// may write.
int TrustedFile(const struct stat &st)
{
    // Mode 0644 passes for the right owner; 0664 fails on the group write bit and 0646 on the one
    // for others.
    return (st.st_uid == geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens the configuration file at path; null when it cannot be read or is
// not a regular file. *trusted tells whether it may name programs. The
// type is checked before the open: opening a FIFO would wait for a writer.
FileSys *OpenConfig(const StrPtr &path, int *trusted)
{
    FileSys *f = FileSys::Create(TypeText | LineEndWin);
    f->SetPath(path);
    int kind = f->Stat();
    if (!(kind & StatExists) || (kind & StatSpecial)) {
        delete f;
        return nullptr;
    }
    Error e;
    f->Open(OpenRead, &e);
    // The checks are repeated on the open descriptor because the path may have come to name
    // another file since Stat. Owner and mode then belong to the very file that will be read.
    struct stat st;
    if (e.Test() || f->GetFd() < 0 || fstat(f->GetFd(), &st) || !S_ISREG(st.st_mode)) {
        delete f;
        return nullptr;
    }
    *trusted = TrustedFile(st);
    // The caller owns the open file and has to close and delete it.
    return f;
}

} // namespace

Enviro::~Enviro()
{
    // The list is made by the first Lookup, so it is still null if no setting was ever asked for.
    if (!items)
        return;
    for (int i = 0; i < items->Count(); ++i)
        delete (EnviroItem *)items->Get(i);
    delete items;
}

// Does not return null: an unknown name gets a new item. Items stay in the list until the
// destructor runs, so the pointer lasts as long as this object.
EnviroItem *Enviro::Lookup(const char *name)
{
    if (!items)
        items = new VarArray;
    EnviroItem *item = nullptr;
    for (int i = 0; i < items->Count() && !item; ++i) {
        EnviroItem *it = (EnviroItem *)items->Get(i);
        if (!StrPtr::CaseCompare(it->name.Text(), name))
            item = it;
    }
    if (!item) {
        item = new EnviroItem;
        item->name.Set(name);
        items->Put(item);
    }
    // A new item starts as EnvNotLooked, and each path that fills it sets another source. Later
    // changes to the process environment are therefore not seen for a name already looked up.
    if (item->source == EnvNotLooked) {
        // The settings stores would be asked first and after the
        // environment; this host has none.
        const char *v = getenv(name);
        // A variable that is present but empty becomes EnvEnviron with an empty value. Get returns
        // null for it as for an unset one; only the source tells them apart.
        item->source = v ? EnvEnviron : EnvUnset;
        if (v)
            item->value.Set(v);
    }
    return item;
}

const char *Enviro::Get(const char *name)
{
    EnviroItem *item = Lookup(name);
    if (item->source == EnvUnset || !item->value.Length())
        return nullptr;
    return item->value.Text();
}

void Enviro::Update(const char *name, const char *value)
{
    EnviroItem *item = Lookup(name);
    item->value.Set(value);
    item->source = EnvMemory;
}

void Enviro::Set(const char *name, const char *value, Error *e)
{
    (void)name;
    (void)value;
    e->Set(MsgSupp::NoUnixReg);
}

// An error already in e on entry means no name is tried. A name without a value is passed on as an
// empty string.
void Enviro::SaveList(const char **names, Error *e)
{
    for (; *names && !e->Test(); ++names) {
        const char *v = Get(*names);
        Set(*names, v ? v : "", e);
    }
}

// Asking for the source performs the lookup, so the answer is not EnvNotLooked.
EnviroSource Enviro::GetSource(const char *name) { return (EnviroSource)Lookup(name)->source; }

int Enviro::FromRegistry(const char *name)
{
    int s = Lookup(name)->source;
    return s == EnvMachine || s == EnvUser || s == EnvService;
}

void Enviro::Config(const StrPtr &cwd)
{
    const char *name = Get("Q9CONFIG");
    if (!name)
        return;
    StrBuf configName(name); // the lookups below may move the value
    PathSys *dir = PathSys::Create();
    PathSys *candidate = PathSys::Create();
    dir->Set(cwd);
    FileSys *f = nullptr;
    int trusted = 0;
    for (;;) {
        candidate->SetFromLocal(*dir, configName);
        // The open is tried before dir moves up. With cwd /a/b and Q9CONFIG set to conf, the tries
        // are /a/b/conf, /a/conf and /conf. A file that cannot be opened counts as absent and the
        // walk goes on.
        if ((f = OpenConfig(*candidate, &trusted)) || !dir->ToParent(nullptr))
            break;
    }
    if (f) {
        configFile.Set(*candidate);
        StrBuf line, piece;
        Error e;
        int r;
        // A result of 1 completes a line; another nonzero result brings a piece of a longer one,
        // so pieces are gathered in line until then.
        while ((r = f->ReadLine(&piece, &e)) != 0) {
            line.Append(&piece);
            if (r == 1) {
                ReadConfigLine(line, trusted);
                line.Clear();
            }
        }
        // A last line without a line end is still waiting here. After a read error it may be cut
        // short, so it is dropped.
        if (line.Length() && !e.Test())
            ReadConfigLine(line, trusted);
        f->Close(&e);
        delete f;
    }
    delete candidate;
    delete dir;
}

// Splits at the first '=', so "A=b=c" sets A to "b=c"; a line without one is ignored. Trimming
// comes first because eq points into the buffer of line.
void Enviro::ReadConfigLine(StrBuf &line, int trusted)
{
    line.TrimTrailingBlanks();
    const char *eq = strchr(line.Text(), '=');
    if (!eq)
        return;
    StrBuf name;
    name.Set(line.Text(), (int)(eq - line.Text()));
    if (!trusted && IsProgramSetting(name.Text(), eq + 1))
        return;
    q9debug.SetLevel(line.Text());
    EnviroItem *item = Lookup(name.Text());
    item->value.Set(eq + 1);
    item->source = EnvConfig;
}

const StrPtr &Enviro::GetConfig()
{
    if (!configFile.Length())
        configFile.Set("noconfig");
    return configFile;
}

void Enviro::Format(const char *name, StrBuf &out)
{
    out.Clear();
    out.Terminate();
    EnviroItem *item = Lookup(name);
    // Unset and in-memory values leave out empty. The range check also keeps the source a valid
    // index into the suffix table.
    if (item->source < EnvEnviron || item->source > EnvService)
        return;
    out << name << "=" << item->value << kSourceSuffix[item->source];
    // With Q9CONFIG=conf from the environment and /a/conf read, the result is "Q9CONFIG=conf
    // (config '/a/conf')".
    if (!strcmp(name, "Q9CONFIG"))
        out << " (config '" << GetConfig() << "')";
}

void Enviro::Print(const char *name)
{
    StrBuf out;
    Format(name, out);
    if (out.Length())
        printf("%s\n", out.Text());
}

void Enviro::List()
{
    for (int i = 0; i < knownCount; ++i)
        Print(knownNames[i]);
}

int Enviro::IsKnownName(const char *name)
{
    for (int i = 0; i < knownCount; ++i)
        if (!StrPtr::CaseCompare(name, knownNames[i]))
            return 1;
    return 0;
}

int Enviro::GetKnownName(int index, StrBuf &out)
{
    if (index < 0 || index >= knownCount)
        return 0;
    out.Set(knownNames[index]);
    return 1;
}

// An unset variable also gives 1, with out empty; the result speaks only for the index.
int Enviro::GetKnownValue(int index, StrBuf &out)
{
    if (index < 0 || index >= knownCount)
        return 0;
    out.Set(Lookup(knownNames[index])->value);
    return 1;
}

int Enviro::FormatKnown(int index, StrBuf &out)
{
    if (index < 0 || index >= knownCount)
        return 0;
    Format(knownNames[index], out);
    return 1;
}
