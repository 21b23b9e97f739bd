#include "client/handlers/clientcheck.h"

#include <memory>
#include <set>
#include <string>

#include "client/client.h"
#include "client/handlers/clientdispatch.h"
#include "client/handlers/clientfile.h"
#include "client/q9tag.h"
#include "support/map/viewmap.h"
#include "support/msgs.h"
#include "support/vararray.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"
#include "sys/ignore.h"

const char ReconcileHandle::kName[] = "skipAdd";

ReconcileHandle::ReconcileHandle() : skipList(new StrBufArray) {}

ReconcileHandle::~ReconcileHandle() { delete skipList; }

namespace {

using A = CheckFileType;

const CheckFileType typeTable[] = {
    {0x0001, 0, A::UseName, A::UseNameOrLarge, "text", "text", "ctext"},
    {0x0101, 0, A::SubstituteAlt, A::UseNameOrLarge, "xtext", "text", "text+Cx"},
    {0x0002, 0, A::UseName, A::UseName, "binary", "binary", nullptr},
    {0x0102, 0, A::SubstituteAlt, A::UseName, "xbinary", "binary", nullptr},
    {0x0202, 4, A::SubstituteAlt, A::UseName, "apple", "binary", nullptr},
    {0x0302, 4, A::SubstituteAlt, A::UseName, "apple+x", "binary", nullptr},
    {0x0402, 3, A::SubstituteAlt, A::UseName, "ubinary", "binary", nullptr},
    {0x0006, 1, A::CannotAdd, A::UseName, "symlink", nullptr, nullptr},
    {0x0007, 2, A::CannotAdd, A::UseName, "resource", nullptr, nullptr},
    {0x0008, -1, A::CannotAdd, A::CannotAdd, "special", nullptr, nullptr},
    {0x0005, -1, A::CannotAdd, A::CannotAdd, "directory", nullptr, nullptr},
    {0x0009, -1, A::AssumeAlt, A::AssumeAlt, "missing", "text", nullptr},
    {0x000A, -1, A::AssumeAlt, A::AssumeAlt, "unreadable", "text", nullptr},
    {0x000B, -1, A::AssumeAlt, A::AssumeAlt, "empty", "text", nullptr},
    {0x000C, 5, A::SubstituteAlt, A::UseNameOrLarge, "unicode", "text", "unicode+C"},
    {0x010C, 5, A::SubstituteAlt, A::UseNameOrLarge, "xunicode", "text", "xunicode+C"},
    {0x000E, 6, A::SubstituteAlt, A::UseNameOrLarge, "utf16", "binary", "utf16+C"},
    {0x010E, 6, A::SubstituteAlt, A::UseNameOrLarge, "xutf16", "binary", "xutf16+C"},
};

// --- shared steps ----------------------------------------------------------------

// A file the user cannot add: said, and counted as an error.
void CannotAdd(Client *client, const StrPtr &path, const char *why)
{
    Error msg;
    msg.Set(MsgClient::CheckFileCant) << path << why;
    client->CurrentUser()->Message(&msg);
    client->CountError();
}

void Tell(Client *client, Error &msg) { client->CurrentUser()->Message(&msg); }

// A symbolic link stands where a file of a link type is expected, and only
// there.
int LinkMatches(FileSys *f, int stat)
{
    return ((f->type & TypeMask) == TypeSymlink) == ((stat & StatSymlink) != 0);
}

// The file's content still has the server's digest. A size that differs
// from the one the server knows answers no without reading the file; a
// file that cannot be read is not the same either.
int SameContent(Client *client, FileSys *f, const StrPtr &digest, int64_t fileSize)
{
    if (fileSize && fileSize != f->GetSize())
        return 0;
    f->SetContentCvt(client->ContentCvt(1));
    StrBuf mine;
    Error ignored;
    f->Digest(&mine, &ignored);
    return !ignored.Test() && mine == digest;
}

// A pipe, device or socket where a file is expected: reported and never
// opened; its content is not the server's.
int NotRegular(Client *client, FileSys *f, int stat)
{
    if (!(stat & StatSpecial) || (stat & (StatDir | StatSymlink)))
        return 0;
    Error e;
    e.Set(FileSys::NotRegular) << *f->Path();
    client->ReportHandlerError(&e);
    return 1;
}

int64_t FileSizeVar(Client *client)
{
    StrPtr *v = client->GetVar(Q9Tag::v_fileSize);
    return v ? StrPtr::ParseInt64(v->Text()) : 0;
}

// A file of the binary class, for sniffing or listing, named path.
FileSys *PlainFile(Client *client, const StrPtr &path)
{
    Error ignored;
    return NewClientFile(client, TypeBinary, path, &ignored);
}

// --- client-CheckFile ------------------------------------------------------------

// The existence and content check of a file of a known type.
const char *ExistingStatus(Client *client, FileSys *f)
{
    int stat = f->Stat();
    if (!(stat & (StatExists | StatSymlink)))
        return "missing";
    StrPtr *digest = client->GetVar(Q9Tag::v_digest);
    if (NotRegular(client, f, stat))
        return "exists";
    if (digest && LinkMatches(f, stat) && SameContent(client, f, *digest, FileSizeVar(client)))
        return "same";
    return "exists";
}

// The type a new file gets; null when it cannot be added (said).
const char *NewFileType(Client *client, const StrPtr &path, StrBuf &chosen)
{
    StrPtr *scan = client->GetVar(Q9Tag::v_scanSize);
    StrPtr *forced = client->GetVar(Q9Tag::v_forceType);
    StrPtr *type2 = client->GetVar(Q9Tag::v_type2);
    StrPtr *limit = client->GetVar(Q9Tag::v_fileSize);
    std::unique_ptr<FileSys> f(PlainFile(client, path));
    if (!f)
        return nullptr;
    int sniffed = f->SniffType(scan ? scan->Atoi() : -1);
    int64_t size = f->GetSize();
    const CheckFileType &row = CheckFileType::Find(sniffed);
    Error msg;
    switch (row.ActionAt(client->Protocol().xfiles)) {
    case A::UseName:
        chosen.Set(forced ? forced->Text() : row.name);
        break;
    case A::AssumeAlt:
        chosen.Set(forced ? forced->Text() : row.alternative);
        if (type2)
            msg.Set(MsgClient::CheckFileAssumeWild) << path << row.name << chosen << *type2;
        else
            msg.Set(MsgClient::CheckFileAssume) << path << row.name << chosen;
        Tell(client, msg);
        break;
    case A::SubstituteAlt:
        chosen.Set(row.alternative);
        msg.Set(MsgClient::CheckFileSubst) << path << row.alternative << row.name;
        Tell(client, msg);
        break;
    case A::UseNameOrLarge:
        if (forced)
            chosen.Set(*forced);
        else if (limit && size > StrPtr::ParseInt64(limit->Text()))
            chosen.Set(row.large);
        else
            chosen.Set(row.name);
        break;
    default:
        CannotAdd(client, path, row.name);
        return nullptr;
    }
    return "exists";
}

// The answer about a file the client may not look at (its path was
// refused and reported): the server waits for it, and gets "exists"
// without "same", as after a digest that failed, so it takes nothing for
// unchanged.
void AnswerUnchecked(Client *client, const StrPtr &typeName, const StrPtr &confirm)
{
    client->SetVar(Q9Tag::v_type, typeName);
    client->SetVar(Q9Tag::v_status, "exists");
    client->InvokeConfirm(confirm);
}

} // namespace

const CheckFileType &CheckFileType::Find(int type)
{
    for (const CheckFileType &row : typeTable)
        if (row.type == type)
            return row;
    return typeTable[0];
}

void clientCheckFile(Client *client, Error *e)
{
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return;
    std::unique_ptr<FileSys> f(client->MakeClientFile(e));
    if (!f) {
        // The refusal is reported; an existence and content check still
        // gets its answer. A new file's type is not answered: it cannot
        // be added.
        if (StrPtr *type = client->GetVar(Q9Tag::v_type))
            AnswerUnchecked(client, StrBuf(*type), *confirm);
        return;
    }
    StrBuf path(*f->Path());

    if (StrPtr *ignore = client->GetVar(Q9Tag::v_ignore)) {
        if (client->GetIgnore()->Reject(path, client->GetIgnoreFile())) {
            CannotAdd(client, path, "ignored");
            return;
        }
        if (*ignore == Q9Tag::c_Ack) {
            if (confirm->Length())
                client->InvokeConfirm(*confirm);
            return;
        }
    }

    StrPtr *type = client->GetVar(Q9Tag::v_type);
    StrBuf typeName(type ? type->Text() : "text");
    const char *status = type ? ExistingStatus(client, f.get()) : NewFileType(client, path, typeName);
    if (!status)
        return;
    client->SetVar(Q9Tag::v_type, typeName);
    client->SetVar(Q9Tag::v_status, status);
    client->InvokeConfirm(*confirm);
}

// --- reconcile -------------------------------------------------------------------

namespace {

ReconcileHandle *FindReconcile(Client *client)
{
    StrRef name(ReconcileHandle::kName);
    return dynamic_cast<ReconcileHandle *>(client->Handles().Object(&name));
}

// The string comparisons of a reconcile follow the server's case rule;
// the rule before it comes back on every way out.
class CaseRule {
  public:
    explicit CaseRule(int nocase) : use(StrPtr::caseUse), folding(StrPtr::foldingSet)
    {
        StrPtr::caseUse = nocase;
        StrPtr::foldingSet = 1;
    }
    ~CaseRule()
    {
        StrPtr::caseUse = use;
        StrPtr::foldingSet = folding;
    }
    CaseRule(const CaseRule &) = delete;
    CaseRule &operator=(const CaseRule &) = delete;

  private:
    int use;
    unsigned char folding;
};

// A path as the set of known files holds it: folded on a server that
// ignores case.
std::string Key(const StrPtr &path, int nocase)
{
    std::string key(path.Text(), path.Length());
    if (nocase)
        for (char &c : key)
            c = StrPtr::Fold(c);
    return key;
}

// One entry of a directory, dir joined with name.
void JoinEntry(const StrPtr &dir, const StrPtr &name, int charSet, StrBuf &out)
{
    std::unique_ptr<PathSys> p(PathSys::Create());
    p->SetCharSet(charSet);
    p->SetFromLocal(dir, name);
    out.Set(*p);
}

// The variables of a call about a folder: "dir" (a file name) and
// "confirm" (copied); 0 when the call must stop.
int ReadFolderCall(Client *client, StrBuf &confirmName, Error *e)
{
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_dir, e);
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return 0;
    confirmName.Set(*confirm);
    return 1;
}

// The entries of the folder f names, sorted ignoring case, each with its
// joined path and status; f ends naming the last entry. 0 when the folder
// cannot be read (e says why).
template <class Visit> int ForEachEntry(FileSys *f, Error *e, Visit visit)
{
    StrBuf dir(*f->Path());
    std::unique_ptr<StrBufArray> entries(f->ScanDir(e));
    if (!entries || e->Test())
        return 0;
    entries->Sort(0);
    for (int i = 0; i < entries->Count(); ++i) {
        StrBuf path;
        JoinEntry(dir, *entries->Get(i), f->nameCharSet, path);
        f->SetPath(path);
        visit(*entries->Get(i), path, f->Stat());
    }
    return 1;
}

int Filtered(ViewMap *filter, const StrPtr &path, int asDir)
{
    if (!filter)
        return 1;
    StrBuf probe(path), to;
    if (asDir)
        probe.Append("/");
    return filter->Translate(probe, &to);
}

} // namespace

void clientReconcileEdit(Client *client, Error *e)
{
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return;
    StrBuf confirmName(*confirm);
    StrPtr *type = client->GetVar(Q9Tag::v_type);
    StrBuf typeName(type ? type->Text() : "text");
    StrPtr *digest = client->GetVar(Q9Tag::v_digest);
    StrBuf digestText(digest ? *digest : StrRef());
    int64_t fileSize = FileSizeVar(client);

    std::unique_ptr<FileSys> f(client->MakeClientFile(e));
    if (!f) {
        AnswerUnchecked(client, typeName, confirmName);
        return;
    }
    ReconcileHandle *known = FindReconcile(client);
    if (!known) {
        known = new ReconcileHandle;
        StrRef name(ReconcileHandle::kName);
        client->Handles().Install(&name, known, e);
        if (e->Test()) {
            delete known;
            client->ReportHandlerError(e);
            return;
        }
    }

    const char *status = "missing";
    int stat = f->Stat();
    if (stat & (StatExists | StatSymlink)) {
        status = "exists";
        int matches = LinkMatches(f.get(), stat);
        if (!matches || digest)
            known->skipList->Put(*f->Path());
        if (NotRegular(client, f.get(), stat))
            matches = 0;
        if (matches && digest && SameContent(client, f.get(), digestText, fileSize))
            status = "same";
    }
    client->SetVar(Q9Tag::v_type, typeName);
    client->SetVar(Q9Tag::v_status, status);
    client->InvokeConfirm(confirmName);
    client->ReportHandlerError(e);
}

void clientReconcileAdd(Client *client, Error *e)
{
    StrBuf confirmName;
    if (!ReadFolderCall(client, confirmName, e))
        return;
    int traverse = client->GetVar(Q9Tag::v_traverse) != nullptr;
    int skipIgnore = client->GetVar(Q9Tag::v_skipIgnore) != nullptr;

    ViewMap filter;
    for (int i = 0;; ++i) {
        StrBuf name(Q9Tag::v_mapTable);
        name << i;
        StrPtr *line = client->GetVar(name.Text());
        if (!line)
            break;
        int kind = MapInclude;
        StrRef rest(*line);
        if (rest.Length() && (rest[0] == '+' || rest[0] == '-')) {
            kind = rest[0] == '+' ? MapOverlay : MapExclude;
            rest.Set(rest.Text() + 1, rest.Length() - 1);
        }
        filter.Insert(rest, kind);
    }

    std::unique_ptr<FileSys> top(client->MakeClientFile(Q9Tag::v_dir, e));
    StrBufArray found;
    if (top) {
        StrBuf dir(*top->Path());
        top.reset();
        client->ReconcileAddDir(dir.Text(), traverse, skipIgnore, &filter, &found, e);
    }

    // Known files are left out by set membership, so the order of the walk
    // and of the marks cannot hide a file.
    int nocase = client->Protocol().nocase;
    std::set<std::string> skip;
    if (ReconcileHandle *known = FindReconcile(client))
        for (int i = 0; i < known->skipList->Count(); ++i)
            skip.insert(Key(*known->skipList->Get(i), nocase));
    int n = 0;
    for (int i = 0; i < found.Count(); ++i) {
        if (skip.count(Key(*found.Get(i), nocase)))
            continue;
        StrBuf name(Q9Tag::v_file);
        name << n++;
        client->SetVar(name.Text(), *found.Get(i));
    }
    client->InvokeConfirm(confirmName);
    client->ReportHandlerError(e);
}

void clientReconcileFlush(Client *client, Error *)
{
    delete FindReconcile(client);
}

void Client::ReconcileAddDir(const char *dir, int traverse, int skipIgnore, ViewMap *filter,
                             StrBufArray *found, Error *e)
{
    CaseRule rule(Protocol().nocase);
    StrRef dirPath(dir);
    std::unique_ptr<FileSys> f(PlainFile(this, dirPath));
    if (!f)
        return;
    int stat = f->Stat();
    auto accepted = [&](const StrPtr &path) {
        return skipIgnore || !GetIgnore()->Reject(path, GetIgnoreFile());
    };

    if ((stat & StatDir) && (stat & StatSymlink)) {
        if (accepted(dirPath))
            found->Put(dirPath);
        return;
    }
    if (!(stat & StatDir)) {
        if ((stat & (StatExists | StatSymlink)) && accepted(dirPath))
            found->Put(dirPath);
        return;
    }

    Error scanning;
    int read = ForEachEntry(f.get(), &scanning, [&](const StrPtr &, const StrBuf &path, int s) {
        if ((s & StatDir) && !(s & StatSymlink)) {
            if (traverse)
                ReconcileAddDir(path.Text(), traverse, skipIgnore, filter, found, e);
        } else if (s & StatDir) {
            if (Filtered(filter, path, 1) && accepted(path))
                found->Put(path);
        } else if ((s & (StatExists | StatSymlink)) && Filtered(filter, path, 0) &&
                   accepted(path)) {
            found->Put(path);
        }
    });
    if (!read)
        ReportHandlerError(&scanning);
}

// --- client-ScanDir --------------------------------------------------------------

void clientScanDir(Client *client, Error *e)
{
    StrBuf confirmName;
    if (!ReadFolderCall(client, confirmName, e))
        return;
    std::unique_ptr<FileSys> top(client->MakeClientFile(Q9Tag::v_dir, e));
    std::unique_ptr<FileSys> f(top ? PlainFile(client, *top->Path()) : nullptr);
    if (f) {
        ForEachEntry(f.get(), e, [&](const StrPtr &name, const StrBuf &, int s) {
            if (s & StatDir)
                client->SetVar(Q9Tag::v_dir, name);
            else if (s & StatExists)
                client->SetVar(Q9Tag::v_file, name);
        });
        client->ReportHandlerError(e);
    }
    client->InvokeConfirm(confirmName);
}
