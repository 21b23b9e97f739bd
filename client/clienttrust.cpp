// Server trust: a TLS server is known by its key fingerprint, kept per
// server address in the trust file. The check runs before the first
// command of every connection; the local "trust" command shows, installs
// and removes the entries.
//
// A fingerprint is only ever taken from the connection's own handshake
// or, with -i, from the caller's own arguments: nothing the server sends
// in its messages can install trust.
#include "client/client.h"

#include "support/debug.h"
#include "support/msgs.h"
#include "support/options.h"
#include "sys/ticketfile.h"

namespace {

using C = ErrorId;

const ErrorId TrustUsage = {
    C::Code(E_EMPTY, 0, 1, 8, 90),
    "q9 [ -p port ] trust [ -y -n -d -l -f -r -i <fingerprint> ]\n"
    "\tOnly one of -y -n -d -l -i is allowed.\n"
    "\tUse q9 trust -h for detailed help.\n"};

const ErrorId TrustHelp = {
    C::Code(E_INFO, 0, 0, 8, 91),
    "trust -- Establish trust of an SSL connection\n"
    "\n"
    "q9 [ -p port ] trust [ -y -n -d -l -f -r -i <fingerprint> ]\n"
    "\n"
    "\tA server reached over SSL is known by the fingerprint of its key.\n"
    "\tThe trust command shows that fingerprint and, when asked to, records\n"
    "\tit in the trust file, so that later connections to the server run\n"
    "\ttheir commands without a question.\n"
    "\n"
    "\tThe -y flag answers yes to the question, the -n flag no.\n"
    "\tThe -d flag removes the trust entry of the server.\n"
    "\tThe -l flag lists the trust entries.\n"
    "\tThe -f flag forces replacing the key of a server whose key changed.\n"
    "\tThe -r flag works on the replacement key, which becomes the trusted\n"
    "\tkey when the server first presents it.\n"
    "\tThe -i flag installs the given fingerprint.\n"
    "\n"
    "\tOnly one of -y -n -d -l -i is allowed.\n"};

const ErrorId OnlySsl = {C::Code(E_INFO, 0, 0, 8, 92), "Only SSL connections require trust"};

const char kQuestion[] = "Are you sure you want to establish trust (yes/no)? ";
// The options of which only one may be given.
const char kExclusive[] = "hyndli";

// The value of the entry (address, user) into value; false without one.
bool Lookup(const StrPtr &file, const StrPtr &address, const StrPtr &user, StrBuf &value)
{
    TicketFile tickets(&file);
    const char *found = tickets.GetTicket(address, user);
    value.Set(found ? found : "");
    return found != nullptr;
}

// Whether a message with the given id is among e's.
bool Is(const Error &e, const ErrorId &id) { return e.Test() && e.CheckId(id); }

} // namespace

const char Client::kTrustedKeyUser[] = "**++**";
const char Client::kReplacementKeyUser[] = "++++++";

void Client::InstallTrust(const StrPtr &address, const StrPtr &user, const StrPtr &fingerprint,
                          Error *e)
{
    TicketFile(&GetTrustFile()).UpdateTicket(address, user, fingerprint, 0, e);
}

void Client::RemoveTrust(const StrPtr &address, const StrPtr &user, Error *e)
{
    TicketFile(&GetTrustFile()).UpdateTicket(address, user, StrRef(""), 1, e);
}

void Client::ShowFingerprint(const StrPtr &desc, const StrPtr &fingerprint)
{
    StrBuf text;
    text << "The fingerprint of the server of your Q9PORT setting\n"
         << desc << " is not known.\n"
         << "That fingerprint is " << fingerprint << "\n";
    ClientUser *ui = trustUser ? trustUser : &defaultUser;
    ui->OutputTextStatus(text.Text(), text.Length());
}

void Client::CheckHostKey(Error *e, const StrPtr &trustFileName)
{
    StrBuf fingerprint;
    GetPeerFingerprint(fingerprint);
    if (!fingerprint.Length())
        return;
    StrBuf address(*GetPeerAddress(NAF_PORT));
    Q9DEBUG(DT_RPC, 1)
    q9debug.Printf("Checking host %s pubkey %s\n", address.Text(), fingerprint.Text());

    StrRef trustedUser(kTrustedKeyUser), replacementUser(kReplacementKeyUser);
    StrBuf trusted, replacement;
    bool hadTrusted = Lookup(trustFileName, address, trustedUser, trusted);
    if (hadTrusted && fingerprint == trusted)
        return;
    if (Lookup(trustFileName, address, replacementUser, replacement) && fingerprint == replacement) {
        // The key announced in advance has arrived: it is the trusted one.
        TicketFile(&trustFileName).UpdateTicket(address, trustedUser, fingerprint, 0, e);
        if (!e->Test())
            TicketFile(&trustFileName).UpdateTicket(address, replacementUser, StrRef(""), 1, e);
        return;
    }
    e->Set(hadTrusted ? MsgRpc::HostKeyMismatch : MsgRpc::HostKeyUnknown) << address
                                                                          << fingerprint;
}

// The local trust command: its options are what the caller put into the
// send buffer; nothing is sent to the server and the ring does not move.
void Client::RunTrustCommand(ClientUser *ui)
{
    Error e;
    ReadBackSendBuffer(&e);
    e.Clear();
    trustUser = ui;
    TrustCommand(&e);
    trustUser = nullptr;
    if (e.Test())
        ui->Message(&e);
}

void Client::TrustCommand(Error *e)
{
    ClientUser *ui = trustUser ? trustUser : &defaultUser;
    int argc = GetArgc();
    StrPtr *argv = GetArgv();
    Options opts;
    opts.Parse(argc, argv, "hyndflri:", OPT_NONE, TrustUsage, e);
    if (e->Test())
        return;
    int exclusive = 0;
    for (const char *f = kExclusive; *f; ++f)
        if (opts.GetValue(*f, 0, 0))
            ++exclusive;
    if (exclusive > 1) {
        e->Set(MsgSupp::TooMany);
        e->Set(TrustUsage);
        return;
    }
    auto has = [&opts](char flag) { return opts.GetValue(flag, 0, 0) != nullptr; };
    if (has('h')) {
        Error help;
        help.Set(TrustHelp);
        ui->Message(&help);
        return;
    }

    StrBuf address(*GetPeerAddress(NAF_PORT));
    StrBuf desc;
    desc << "'" << GetPort() << "' (" << address << ")";
    StrBuf fingerprint;
    GetPeerFingerprint(fingerprint);
    StrRef user(has('r') ? kReplacementKeyUser : kTrustedKeyUser);
    auto say = [ui](const StrPtr &text) { ui->OutputTextStatus(text.Text(), text.Length()); };

    if (!fingerprint.Length()) {
        Error info;
        info.Set(OnlySsl);
        ui->Message(&info);
        return;
    }
    if (has('l')) {
        StrBuf list;
        TicketFile(&GetTrustFile()).ListUser(user, list);
        if (list.Length())
            say(list);
        return;
    }

    Error check;
    CheckHostKey(&check, GetTrustFile());
    bool mismatch = Is(check, MsgRpc::HostKeyMismatch);
    bool unknown = Is(check, MsgRpc::HostKeyUnknown);
    if (check.Test()) {
        if (unknown)
            ShowFingerprint(desc, fingerprint);
        else
            ui->Message(&check);
    }
    StrBuf added, removed;
    added << "Added trust for Q9PORT " << desc << "\n";
    removed << "Removed trust for Q9PORT " << desc << "\n";

    if (StrPtr *given = opts.GetValue('i', 0, 0)) {
        InstallTrust(address, user, *given, e);
        if (!e->Test())
            say(added);
        return;
    }
    if (has('d')) {
        RemoveTrust(address, user, e);
        if (!e->Test())
            say(removed);
        return;
    }
    if (!check.Test()) {
        say(StrRef("Trust already established.\n"));
        return;
    }
    if (has('n')) {
        ++errors;
        return;
    }
    if (mismatch && !has('f')) {
        say(StrRef("Can't trust mismatched Q9PORT key without the '-f' force option.\n"));
        ++errors;
        return;
    }
    if (!has('y')) {
        StrBuf answer;
        Error asked;
        ui->Prompt(StrRef(kQuestion), answer, 0, &asked);
        if (asked.Test() || (answer != "y" && answer != "yes")) {
            ++errors;
            return;
        }
    }
    InstallTrust(address, user, fingerprint, e);
    if (e->Test())
        ++errors;
    else
        say(added);
}
