#include "client/handlers/clientresolve.h"

#include "client/client.h"
#include "client/clientmerge.h"
#include "client/clientresolveaction.h"
#include "client/handlers/clientdispatch.h"
#include "client/handlers/clientfile.h"
#include "client/q9tag.h"
#include "support/msgs.h"
#include "sys/files/filesys.h"

namespace {

// An install that fails after the user's choice is asked again at most
// this often in all; then the merge is declined.
const int kMaxInstallTries = 3;

// Work that failed, or was refused, stays under its handle as this, so
// that later calls for the handle are ignored.
LastChance *FailedWork()
{
    LastChance *w = new LastChance;
    w->SetError();
    return w;
}

// A type without a file class, reported as the file handlers do; 0 then.
int TypesSupported(Client *client, const StrPtr &path, const int *types, int n, Error *e)
{
    for (int i = 0; i < n; ++i) {
        FileSys *f = NewClientFile(client, types[i], path, e);
        if (!f)
            return 0;
        delete f;
    }
    return 1;
}

// The types of a merge's files: yours, result, theirs, base.
void MergeTypes(Client *client, int types[4])
{
    StrPtr *t1 = client->GetVar(Q9Tag::v_type);
    StrPtr *t2 = client->GetVar(Q9Tag::v_type2);
    StrPtr *t3 = client->GetVar(Q9Tag::v_type3);
    StrPtr *t4 = client->GetVar(Q9Tag::v_type4);
    types[0] = DecodeFileType(t1);
    types[1] = DecodeFileType(t2 ? t2 : t1);
    types[2] = DecodeFileType(t3 ? t3 : t2 ? t2 : t1);
    types[3] = DecodeFileType(t4 ? t4 : t1);
}

// The checked workspace path of the merge into path; 0 when it is
// refused (reported).
int CheckedPath(Client *client, StrBuf &path, Error *e)
{
    FileSys *f = client->MakeClientFile(e);
    if (!f)
        return 0;
    int refused = LinkRefused(f, e);
    path.Set(*f->Path());
    delete f;
    if (refused)
        client->ReportHandlerError(e);
    return !refused;
}

} // namespace

void clientOpenMerge(Client *client, Error *e)
{
    client->ClearTransDicts();
    client->FileNameDict()->GetVar(Q9Tag::v_path, e);
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    StrPtr *func = client->GetVar(Q9Tag::v_func, e);
    if (HandlerStopped(client, e))
        return;
    StrBuf handleName(*handle);

    int mode = *func == Q9Tag::c_OpenMerge2 ? 0 : client->GetVar(Q9Tag::v_noBase) ? 2 : 1;
    int types[4];
    MergeTypes(client, types);
    StrBuf path;
    ClientMerge *m = nullptr;
    if (CheckedPath(client, path, e)) {
        if (TypesSupported(client, path, types, 4, e))
            m = ClientMerge::Create(client->CurrentUser(), types[0], types[1], types[2], types[3],
                                    mode);
        client->ReportHandlerError(e);
    }
    if (m) {
        if (client->GetVar(Q9Tag::v_showAll))
            m->SetShowAll();
        m->SetDiffFlags(client->GetVar(Q9Tag::v_diffFlags));
        StrPtr *digest = client->GetVar(Q9Tag::v_digest);
        if (client->Protocol().serverLevel > 15 && digest)
            m->SetBaseDigest(digest);
    }

    // Work the server left under the same name goes first, with its
    // temporary files.
    LastChance *work = m ? m : FailedWork();
    delete client->Handles().Object(&handleName);
    client->Handles().Install(&handleName, work, e);
    if (e->Test()) {
        delete work;
        return;
    }
    if (!m)
        return;

    // The names of a unicode file come untranslated.
    StrDict *names = (types[0] & 0xf) == TypeUnicode ? (StrDict *)client : client->FileNameDict();
    m->SetNames(names->GetVar(Q9Tag::v_baseName), names->GetVar(Q9Tag::v_theirName),
                names->GetVar(Q9Tag::v_yourName));
    m->Open(&path, e, client->ContentCvt(0), client->ContentCharSet());
    if (e->Test())
        m->SetError();
    client->ReportHandlerError(e);
}

void clientWriteMerge(Client *client, Error *e)
{
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    StrPtr *data = client->GetVar(Q9Tag::v_data, e);
    StrPtr *bits = client->GetVar(Q9Tag::v_bits);
    if (e->Test())
        return;
    LastChance *work = client->Handles().Get(handle, e);
    if (!work || work->IsError())
        return;
    ClientMerge *m = dynamic_cast<ClientMerge *>(work);
    if (!m) {
        e->Set(MsgOs::NoSuch) << handle;
        return;
    }
    m->Write(data, bits, e);
    if (e->Test())
        m->SetError();
    client->ReportHandlerError(e);
}

namespace {

// What a close answers: the function and the variables it carries.
struct MergeAnswer {
    const StrBuf *func = nullptr;
    const char *how = nullptr;
    StrPtr *digest = nullptr;
    const char *force = nullptr;
};

// The variables of client-CloseMerge, copied: the user's dialogue may
// outlive the message.
struct CloseVars {
    StrBuf confirm, decline, perms, autoMode;
    int hasConfirm = 0, hasDecline = 0, hasPerms = 0, hasAuto = 0;

    void Read(Client *client)
    {
        Take(client, Q9Tag::v_mergeConfirm, confirm, hasConfirm);
        Take(client, Q9Tag::v_mergeDecline, decline, hasDecline);
        Take(client, Q9Tag::v_mergePerms, perms, hasPerms);
        Take(client, Q9Tag::v_mergeAuto, autoMode, hasAuto);
    }
    static void Take(Client *client, const char *name, StrBuf &value, int &has)
    {
        StrPtr *v = client->GetVar(name);
        has = v != nullptr;
        if (v)
            value.Set(*v);
    }
};

// The choice: automatic when "mergeAuto" names a mode, else the user's.
MergeChoice Decide(Client *client, ClientMerge *m, const CloseVars &v, int *byUser, Error *e)
{
    *byUser = 0;
    if (v.hasAuto) {
        if (v.autoMode == "safe")
            return m->AutoResolve(MA_SAFE);
        if (v.autoMode == "force")
            return m->AutoResolve(MA_FORCE);
        if (v.autoMode == "auto")
            return m->AutoResolve(MA_AUTO);
    }
    *byUser = 1;
    return client->CurrentUser()->Resolve(m, e);
}

// The answer of a choice. An edit goes to servers of level 10 and below
// as merged; a choice that names no outcome is declined.
MergeAnswer AnswerOf(Client *client, ClientMerge *m, MergeChoice &choice, const CloseVars &v)
{
    MergeAnswer a;
    a.func = &v.confirm;
    switch (choice) {
    case CMS_EDIT:
        if (client->Protocol().serverLevel > 10) {
            a.how = "edit";
            break;
        }
        choice = CMS_MERGED;
        // fall through
    case CMS_MERGED:
        a.digest = m->GetMergedDigest();
        a.how = "merged";
        break;
    case CMS_THEIRS:
        a.digest = m->GetTheirDigest();
        a.how = "theirs";
        a.force = m->GetYourChunks() > 0 || m->GetConflictChunks() > 0 ? "yes"
                  : m->GetTheirChunks() <= 0                            ? "no"
                                                                        : "theirs";
        break;
    case CMS_YOURS:
        a.digest = m->GetYourDigest();
        a.how = "yours";
        break;
    default:
        choice = choice == CMS_QUIT ? CMS_QUIT : CMS_SKIP;
        a.func = v.hasDecline ? &v.decline : nullptr;
        break;
    }
    return a;
}

void Send(Client *client, const MergeAnswer &a)
{
    if (a.digest)
        client->SetVar(Q9Tag::v_digest, *a.digest);
    if (a.how)
        client->SetVar(Q9Tag::v_mergeHow, a.how);
    if (a.force)
        client->SetVar(Q9Tag::v_force, a.force);
    client->InvokeConfirm(*a.func);
}

// The merge failed: the decline function (when given) answers, the error
// is reported and the work goes.
void Decline(Client *client, LastChance *work, const CloseVars &v, Error *e)
{
    work->SetError();
    if (v.hasDecline)
        client->InvokeConfirm(v.decline);
    client->ReportHandlerError(e);
    delete work;
}

} // namespace

void clientCloseMerge(Client *client, Error *e)
{
    StrPtr *handle = client->GetVar(Q9Tag::v_handle, e);
    if (e->Test())
        return;
    StrBuf handleName(*handle);
    CloseVars v;
    v.Read(client);
    LastChance *work = client->Handles().Get(&handleName, e);
    if (!work)
        return;
    ClientMerge *m = work->IsError() ? nullptr : dynamic_cast<ClientMerge *>(work);
    if (!work->IsError() && !m) {
        e->Set(MsgOs::NoSuch) << handleName;
        return;
    }
    if (m)
        m->Close(e);
    if (!m || e->Test()) {
        Decline(client, work, v, e);
        return;
    }
    if (!v.hasConfirm) {
        delete m;
        client->ReportHandlerError(e);
        return;
    }

    for (int tries = 1;; ++tries) {
        if (v.hasPerms)
            m->SetPerms("rw", e);
        int byUser = 0;
        MergeChoice choice = e->Test() ? CMS_QUIT : Decide(client, m, v, &byUser, e);
        MergeAnswer a = AnswerOf(client, m, choice, v);
        if (!e->Test())
            m->InstallResult(choice, e);
        if (!e->Test() && v.hasPerms)
            m->SetPermsStatus(v.perms.Text(), e);
        if (!e->Test()) {
            if (a.func)
                Send(client, a);
            delete m;
            return;
        }
        if (!byUser || a.func != &v.confirm || tries >= kMaxInstallTries)
            break;
        client->ReportHandlerError(e);
    }
    Decline(client, m, v, e);
}

// --- action resolve ------------------------------------------------------------------

namespace {

// The server names its recommendation by the option variable that holds
// its word.
MergeChoice AutoResultOf(const StrPtr &name)
{
    if (name == Q9Tag::v_rOptTheirs)
        return CMS_THEIRS;
    if (name == Q9Tag::v_rOptMerge)
        return CMS_MERGED;
    if (name == Q9Tag::v_rOptYours)
        return CMS_YOURS;
    return CMS_SKIP;
}

} // namespace

void clientActionResolve(Client *client, Error *e)
{
    client->GetVar(Q9Tag::v_rActionType, e);
    StrPtr *autoName = client->GetVar(Q9Tag::v_rAutoResult, e);
    int preview = client->GetVar(Q9Tag::v_preview) != nullptr;
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm);
    StrPtr *decline = client->GetVar(Q9Tag::v_decline);
    if (!e->Test() && !preview && (!confirm || !decline))
        e->Set(MsgSupp::NoParm) << "confirm/decline";
    if (e->Test()) {
        client->ReportHandlerError(e);
        return;
    }
    StrBuf confirmName(confirm ? *confirm : StrRef()), declineName(decline ? *decline : StrRef());

    ClientUser *user = client->CurrentUser();
    ClientResolveAction action(user);
    for (int i = 0; i < ClientResolveAction::kMessages; ++i)
        if (StrPtr *packed = client->GetVar(ClientResolveAction::varNames[i]))
            action.Get(i).UnMarshall2(*packed);
    action.SetAutoResult(AutoResultOf(*autoName));

    Error asking;
    MergeChoice result = user->ResolveAction(&action, preview, &asking);
    if (asking.Test()) {
        user->Message(&asking);
        result = CMS_QUIT;
    }
    if (preview)
        return;
    const char *option = result == CMS_THEIRS   ? Q9Tag::v_rOptTheirs
                         : result == CMS_YOURS  ? Q9Tag::v_rOptYours
                         : result == CMS_MERGED ? Q9Tag::v_rOptMerge
                                                : Q9Tag::v_rOptSkip;
    client->SetVar(Q9Tag::v_rUserResult, option);
    client->InvokeConfirm(option == Q9Tag::v_rOptSkip ? declineName : confirmName);
}
