#include "client/client.h"

#include <cstring>

#include "client/handlers/clientdispatch.h"
#include "client/net/netendpoint.h"
#include "client/q9tag.h"
#include "support/debug.h"
#include "support/ident.h"
#include "support/msgs.h"
#include "sys/charset/charsetcvt.h"
#include "sys/charset/transdict.h"
#include "sys/processmemory.h"
#include "sys/enviro.h"
#include "sys/zeroconf.h"

int (*Client::zeroconfLookup)(const StrPtr &name, const char *service, StrBuf &candidate) = nullptr;

namespace {

// The service type under which servers announce themselves.
const char kZeroconfService[] = "_q9._tcp";

int FirstIdIs(const Error *e, const ErrorId &id)
{
    const ErrorId *first = e->GetId(0);
    return first && first->UniqueCode() == id.UniqueCode();
}

} // namespace

// --- construction --------------------------------------------------------

Client::Client()
    : Rpc(&service), outputDict(this), fnameDict(this), enviro(new Enviro), ignore(new IgnoreRules)
{
    enviro->Config(GetCwd());
    service.AddDispatchTable(clientDispatch);
    service.SetProtocol(Q9Tag::v_cmpfile, "");
    service.SetProtocol(Q9Tag::v_client, Q9Tag::l_client);
    build.Set(q9api_ident.rev + 4);
}

Client::~Client()
{
    ClearTranslation();
    delete enviro;
    delete ignore;
}

void Client::PutVar(const StrPtr &name, const StrPtr &value)
{
    if (outputDict != this)
        outputDict->RemoveVar(name);
    Rpc::PutVar(name, value);
}

// --- connecting ----------------------------------------------------------

void Client::Init(Error *e)
{
    // The zeroconf address is that of the connection found through it.
    if (!IsConnected())
        zeroconfAddress.Clear();
    if (!e->Test()) {
        service.SetEndpoint(GetPort().Text(), e);
        if (!e->Test())
            Connect(e);
        if (!e->Test()) {
            Connected(e);
            return;
        }
    }
    ConnectFailed(e);
}

// A new connection: its server key is checked before its first command.
void Client::Connected(Error *e)
{
    trustChecked = 0;
    DoHandshake(e);
}

void Client::ConnectFailed(Error *e)
{
    NetPortParser pp(GetPort());
    if (pp.IsSsl()) {
        e->Set(MsgClient::Connect);
        return;
    }
    if (pp.MustIPv6() || !FirstIdIs(e, MsgRpc::NameResolve))
        return;
    TryZeroconf(pp, e);
}

// A port name that does not resolve may name a server that announces
// itself through zeroconf; only looked up when enabled.
void Client::TryZeroconf(const NetPortParser &pp, Error *e)
{
    StrBuf candidate;
    auto lookup = zeroconfLookup ? zeroconfLookup : ZeroConf::Lookup;
    if (!zeroconfFallback || !lookup(pp.Rest(), kZeroconfService, candidate)) {
        e->Set(MsgClient::Connect);
        return;
    }
    e->Clear();
    StrBuf newPort;
    if (pp.Prefix().Length())
        newPort << pp.Prefix() << ":";
    newPort << candidate;
    service.SetEndpoint(newPort.Text(), e);
    if (!e->Test())
        Connect(e);
    if (!e->Test()) {
        zeroconfAddress.Set(*GetPeerAddress(NAF_PORT));
        Connected(e);
        return;
    }
    e->Set(MsgClient::ZCResolve) << GetPort() << candidate;
    e->Set(MsgClient::Connect);
}

int Client::Dropped()
{
    return GetRecvError()->Test() || (GetSendError()->Test() && Unacknowledged() == 0);
}

int Client::Release(Error *e)
{
    // Every command sent is seen through to its CommandDone first.
    WaitCommand(nullptr);
    Invoke(Q9Tag::p_release2);
    Disconnect();
    if (e->Test())
        return 1;
    *e = GetSendError()->Test() ? *GetSendError() : *GetRecvError();
    return e->Test() || errors ? 1 : 0;
}

// --- commands ------------------------------------------------------------

void Client::StartCommand(const char *func, ClientUser *ui)
{
    if (!ui)
        ui = &defaultUser;
    ui->SetClient(this, enviro);
    if (outputCharSet)
        ui->SetOutputCharsetId(outputCharSet);
    if (func && !strcmp(func, Q9Tag::u_trust)) {
        RunTrustCommand(ui);
        return;
    }
    if (!trustChecked) {
        Error e;
        CheckHostKey(&e, GetTrustFile());
        if (e.Test()) {
            e << "q9 trust";
            ClearVars(); // the refused command's arguments
            ui->Message(&e);
            ++errors;
            return;
        }
        trustChecked = 1;
    }
    StrBuf name;
    name << "user-" << (func ? func : "help");
    SetCommandVars();
    Invoke(name.Text());
    // The command joins the ring before any wait, so that a command
    // started from a CommandDone during that wait takes a slot of its own.
    const int slots = kRingSize + 1;
    ring[(head + count) % slots] = ui;
    ++count;
    if (count >= kRingSize)
        WaitCommand(ring[head]);
    if (!pipelining)
        WaitCommand(nullptr);
}

// The command leaves the ring before its user hears CommandDone, so that
// a user may start the next command from there: that command then takes
// a free slot and is served to its own user.
void Client::WaitCommand(ClientUser *ui)
{
    while (count) {
        int fatalsBefore = fatals;
        Dispatch(0);
        pipelining = 1;
        ClientUser *u = ring[head];
        ReportConnectionError(u);
        if (fatals != fatalsBefore)
            EndAfterFatal();
        head = (head + 1) % (kRingSize + 1);
        --count;
        ReportRecords();
        u->CommandDone();
        if (u == ui)
            break;
    }
}

void Client::Run(const char *func, ClientUser *ui)
{
    StartCommand(func, ui);
    WaitCommand(nullptr);
}

void Client::ReportRecords()
{
    Q9DEBUG(DT_RPC, 1)
    q9debug.Printf("Rpc records taken/dropped %d/%d values read %lld peak %ld kB\n",
                   recordCounts.taken, recordCounts.dropped,
                   (long long)(ValuesRead() - recordCounts.valuesBefore), ProcessMemory::PeakKb());
    recordCounts = RecordCounts();
    recordCounts.valuesBefore = ValuesRead();
}

// A connection failure goes to every command still in the ring, each in
// its turn; a wait the caller cancelled is not reported.
void Client::ReportConnectionError(ClientUser *u)
{
    Error *send = GetSendError();
    Error *recv = GetRecvError();
    Error *chosen = nullptr;
    if (send->Test() && (recv->Test() || Unacknowledged() == 0))
        chosen = send;
    else if (recv->Test())
        chosen = recv;
    if (!chosen || FirstIdIs(chosen, MsgRpc::Break))
        return;
    Error copy = *chosen;
    u->Message(&copy);
}

// After a fatal handler failure the rest of the failed command's calls
// are still on their way; read as answers to the next command they would
// be served to the wrong user. The connection is closed instead, and
// every command still in the ring learns why. The server is told with
// "release2" first: the server waits for the client's next call, so a
// close right after a read would otherwise wait for the server to close.
void Client::EndAfterFatal()
{
    ClearVars();
    InvokeOne(Q9Tag::p_release2);
    Error *recv = GetRecvError();
    if (!recv->Test())
        recv->Set(MsgClient::Fatal);
    Disconnect();
}

void Client::SetCommandVars()
{
    outputDict->SetVar(Q9Tag::v_client, GetClient());
    outputDict->SetVar(Q9Tag::v_cwd, GetCwd());
    SetVar(Q9Tag::v_host, GetHost());
    if (GetLanguage().Length())
        outputDict->SetVar(Q9Tag::v_language, GetLanguage());
    SetVar(Q9Tag::v_os, GetOs());
    outputDict->SetVar(Q9Tag::v_user, GetUser());
    if (translating)
        SetVar(Q9Tag::v_unicode, "");
}

void Client::InvokeConfirm(const StrPtr &func)
{
    StrBuf name(func);
    if (protocol.serverLevel <= 5)
        SetCommandVars();
    StrRef n, v;
    for (int i = 0; VarAt(i, n, v); ++i)
        if (n != Q9Tag::v_data && n != Q9Tag::v_func)
            Rpc::PutVar(n, v);
    Invoke(name.Text());
}

void Client::SetVersion(const char *text) { SetVar(Q9Tag::v_version, text); }

void Client::SetProg(const char *text) { SetVar(Q9Tag::v_prog, text); }

void Client::SetArgv(int argc, char *const *argv) { outputDict->SetArgv(argc, argv); }

ClientUser *Client::CurrentUser() { return count ? ring[head] : &defaultUser; }

void Client::ReportHandlerError(Error *e)
{
    if (!e->Test())
        return;
    ++errors;
    CurrentUser()->HandleError(e);
    e->Clear();
    lastPrompt.Clear();
}

// --- protocol ------------------------------------------------------------

void Client::SetProtocol(const char *name, const char *value) { service.SetProtocol(name, value); }

void Client::SetProtocolText(const char *text) { service.SetProtocolText(text); }

namespace {

struct ProtocolRow {
    const char *name;
    int ClientProtocolValues::*value;
};

const ProtocolRow protocolRows[] = {
    {Q9Tag::v_server2, &ClientProtocolValues::serverLevel},
    {Q9Tag::v_server, &ClientProtocolValues::serverLevel},
    {Q9Tag::v_security, &ClientProtocolValues::security},
    {Q9Tag::v_unicode, &ClientProtocolValues::unicode},
    {Q9Tag::v_nocase, &ClientProtocolValues::nocase},
};

} // namespace

const StrPtr *Client::GetProtocol(const StrPtr &name)
{
    for (const ProtocolRow &row : protocolRows) {
        if (name != row.name)
            continue;
        int v = protocol.*row.value;
        if (row.value == &ClientProtocolValues::nocase && !v)
            return nullptr;
        protocolNumber.Clear();
        protocolNumber << v;
        return &protocolNumber;
    }
    return nullptr;
}

// --- translation ---------------------------------------------------------

void Client::SetTranslation(int output, int content, int fnames, int dialog)
{
    if (dialog == -2)
        dialog = output;
    if (content == -2)
        content = output;
    if (fnames == -2)
        fnames = content;
    ClearTranslation();
    GlobalCharSet::globCharSet = 0;
    if (!output && !content && !fnames && !dialog)
        return;

    translating = 1;
    enviro->SetCharSet(output);
    contentCharSet = content;
    outputCharSet = output;
    GlobalCharSet::globCharSet = fnames;
    cwd.Clear();
    enviro->Config(GetCwd());

    CharSetCvt *cvt = output ? CharSetCvt::Create(1, output) : nullptr;
    if (cvt) {
        if (content == output) {
            contentCvt[0] = cvt->Clone();
            contentCvt[1] = cvt->Reverse();
            if (dialog == output) {
                dialogCvt[0] = contentCvt[0];
                dialogCvt[1] = contentCvt[1];
            }
        }
        if (TransDict *d = MakeTransDict(cvt)) {
            outputDict = d;
            outputCvt = d->Converter();
        }
        if (fnames == output)
            fnameDict = outputDict;
    }
    cvt = content && content != output ? CharSetCvt::Create(1, content) : nullptr;
    if (cvt) {
        contentCvt[0] = cvt;
        contentCvt[1] = cvt->Reverse();
        if (dialog == content) {
            dialogCvt[0] = contentCvt[0];
            dialogCvt[1] = contentCvt[1];
        }
        if (fnames == content)
            if (StrDict *d = MakeTransDict(cvt->Clone()))
                fnameDict = d;
    }
    cvt = dialog && dialog != content ? CharSetCvt::Create(1, dialog) : nullptr;
    if (cvt) {
        dialogCvt[0] = cvt;
        dialogCvt[1] = cvt->Reverse();
        if (fnames == dialog) {
            if (StrDict *d = MakeTransDict(cvt->Clone()))
                fnameDict = d;
            return;
        }
    }
    if (fnames && fnames != dialog && fnames != content && fnames != output)
        if (StrDict *d = MakeTransDict(CharSetCvt::Create(1, fnames)))
            fnameDict = d;
}

// A view of the received message in another character set; a role
// without a converter stays untranslated (null).
TransDict *Client::MakeTransDict(CharSetCvt *cvt)
{
    return cvt ? new TransDict(this, cvt) : nullptr;
}

void Client::ClearTranslation()
{
    if (fnameDict != this && fnameDict != outputDict)
        delete fnameDict;
    if (outputDict != this)
        delete outputDict;
    fnameDict = outputDict = this;
    outputCvt = nullptr;
    if (dialogCvt[0] != contentCvt[0]) {
        delete dialogCvt[0];
        delete dialogCvt[1];
    }
    delete contentCvt[0];
    delete contentCvt[1];
    contentCvt[0] = contentCvt[1] = dialogCvt[0] = dialogCvt[1] = nullptr;
    contentCharSet = outputCharSet = translating = 0;
}

void Client::ClearTransDicts()
{
    if (outputDict != this)
        outputDict->ClearVars();
    if (fnameDict != this && fnameDict != outputDict)
        fnameDict->ClearVars();
}

