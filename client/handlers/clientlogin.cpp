#include "client/handlers/clientlogin.h"

#include "client/client.h"
#include "client/handlers/clientdispatch.h"
#include "client/net/netendpoint.h"
#include "client/q9tag.h"
#include "support/md5.h"
#include "support/msgs.h"
#include "support/passwordscrambler.h"
#include "support/strtools.h"
#include "sys/commandrunner.h"
#include "sys/ticketfile.h"

namespace {

constexpr uint32_t C(int sev, int args, int generic, int area, int sub)
{
    return ErrorId::Code(sev, args, generic, area, sub);
}

const ErrorId ClearPassword = {C(E_FAILED, 0, 34, 8, 52),
                               "The server asked for a password without protecting it, over a "
                               "connection that is not encrypted; no answer was sent."};
const ErrorId TicketNotOwn = {C(E_FAILED, 2, 34, 8, 53),
                              "Password of user %user% not kept: this connection is for user "
                              "%ownUser%."};

const char kUnset[] = "unset";
const char kLogin[] = "login";
const char kLogout[] = "logout";
// The most of a sign-on command's output that is passed on.
const int kSsoMax = 131072;
// What a password prompt's text holds.
const char kPasswordWord[] = "pass";
// The longest answer or password "truncate" keeps.
const int kTruncated = 16;

// MD5 of first followed by second, in upper-case hexadecimal.
StrBuf Md5(const StrPtr &first, const StrPtr &second = StrRef(""))
{
    MD5 md5;
    md5.Update(first);
    md5.Update(second);
    StrBuf out;
    md5.Final(&out);
    return out;
}

StrBuf PeerAddress(Client *client) { return StrBuf(*client->GetPeerAddress(NAF_PORT)); }

int Encrypted(Client *client)
{
    StrBuf label;
    client->GetEncryptionLabel(label);
    return label.Length() > 0;
}

int IsPasswordPrompt(const StrPtr &text)
{
    StrBuf lower(text);
    StrTools::Lower(lower);
    return strstr(lower.Text(), kPasswordWord) != nullptr;
}

// --- client-Prompt -------------------------------------------------------------

// The answer's digest, salted with the value the server sent and, on
// newer servers, with the address of the connection.
void DigestAnswer(Client *client, StrBuf &answer, const StrPtr &salt)
{
    int level = client->Protocol().serverLevel;
    const StrPtr &zeroconf = client->GetZeroconfAddress();
    StrBuf a = Md5(answer);
    if (level >= 20)
        client->PasswordDigest().Set(a);
    if (salt.Length())
        a = Md5(a, salt);
    StrBuf peer = PeerAddress(client);
    if (peer.Length()) {
        client->SetVar(Q9Tag::v_daddr, peer);
        if (level > 28)
            a = Md5(a, peer);
    } else if (zeroconf.Length()) {
        a = Md5(a, zeroconf);
    }
    if (zeroconf.Length())
        client->SetVar(Q9Tag::v_ipaddr, zeroconf);
    answer.Set(a);
}

// The answer scrambled under a key made from the value the server sent,
// the user and the remembered password digest; 0 on failure.
int ScrambleAnswer(Client *client, StrBuf &answer, const StrPtr &mangle, Error *e)
{
    StrBuf keyText(mangle);
    if (StrPtr *user = client->GetVar(Q9Tag::v_user))
        keyText << *user;
    int withDigest = client->Protocol().serverLevel >= 20 && client->PasswordDigest().Length();
    if (withDigest)
        keyText << client->PasswordDigest();
    StrBuf scrambled;
    PasswordScrambler().Encrypt(answer, Md5(keyText), &scrambled, e);
    if (e->Test())
        return 0;
    if (withDigest && client->GetVar(Q9Tag::v_data2))
        client->PasswordDigest().Clear();
    answer.Set(scrambled);
    return 1;
}

} // namespace

void clientPrompt(Client *client, Error *e)
{
    client->ClearTransDicts();
    StrPtr *text = client->OutputDict()->GetVar(Q9Tag::v_data, e);
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return;
    StrBuf prompt(*text);
    StrPtr *noecho = client->GetVar(Q9Tag::v_noecho);
    StrPtr *digest = client->GetVar(Q9Tag::v_digest);
    StrPtr *mangle = client->GetVar(Q9Tag::v_mangle);

    StrBuf answer;
    if (client->GetVar(Q9Tag::v_noprompt))
        answer.Set(client->LastPrompt());
    else
        client->CurrentUser()->Prompt(prompt, answer, noecho != nullptr, e);
    client->LastPrompt().Set(answer);
    if (e->Test())
        return;

    const StrPtr *salt = digest;
    if (!digest && !mangle && client->GetZeroconfAddress().Length())
        salt = &client->GetZeroconfAddress();

    if ((salt || mangle) && answer.Length()) {
        if (client->IsTranslating())
            client->OutputToUtf8(answer);
        if (client->GetVar(Q9Tag::v_truncate))
            answer.TruncateTo(kTruncated);
        if (salt)
            DigestAnswer(client, answer, *salt);
        else if (!ScrambleAnswer(client, answer, *mangle, e))
            return;
        client->SetVar(Q9Tag::v_data, answer);
        client->InvokeConfirm(*confirm);
        return;
    }

    // A password asked for without protection: its digest, and only over
    // an encrypted connection. An earlier answer given again may be one.
    int reused = client->GetVar(Q9Tag::v_noprompt) != nullptr;
    if (answer.Length() && (noecho || reused || IsPasswordPrompt(prompt))) {
        if (!Encrypted(client)) {
            e->Set(ClearPassword);
            return;
        }
        answer = Md5(answer);
    }
    client->ClearTransDicts();
    client->OutputDict()->SetVar(Q9Tag::v_data, answer);
    client->InvokeConfirm(*confirm);
}

// --- client-Crypto -------------------------------------------------------------

namespace {

// The answer to the login challenge for one password (or ticket).
StrBuf CryptoAnswer(Client *client, const StrPtr &token, const StrPtr &password, const StrPtr &peer)
{
    StrBuf value(password);
    if (!StrTools::IsHexDigest(value)) {
        if (client->IsTranslating())
            client->OutputToUtf8(value);
        else if (client->GetVar(Q9Tag::v_truncate))
            value.TruncateTo(kTruncated);
        value = Md5(value);
    }
    StrBuf answer = Md5(token, value);
    int level = client->Protocol().serverLevel;
    const StrPtr &zeroconf = client->GetZeroconfAddress();
    if (level > 28 && peer.Length())
        answer = Md5(answer, peer);
    else if (level <= 28 && zeroconf.Length())
        answer = Md5(answer, zeroconf);
    return answer;
}

} // namespace

void clientCrypto(Client *client, Error *e)
{
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    StrPtr *token = client->GetVar(Q9Tag::v_token, e);
    if (e->Test())
        return;
    StrPtr *serverAddress = client->GetVar(Q9Tag::v_serverAddress);
    client->SetServerAddress(serverAddress ? *serverAddress : StrRef(""));
    StrBuf peer = PeerAddress(client);
    if (peer.Length())
        client->SetVar(Q9Tag::v_daddr, peer);

    StrBuf password(client->GetPassword());
    StrBuf password2(client->GetSecondPassword());
    if (!password.Length()) {
        client->SetVar(Q9Tag::v_token, "");
        client->Invoke(confirm->Text());
        return;
    }
    client->SetVar(Q9Tag::v_token, CryptoAnswer(client, *token, password, peer));
    if (password2.Length())
        client->SetVar(Q9Tag::v_token2, CryptoAnswer(client, *token, password2, peer));
    if (client->GetZeroconfAddress().Length())
        client->SetVar(Q9Tag::v_ipaddr, client->GetZeroconfAddress());
    client->Invoke(confirm->Text());
}

// --- client-SetPassword ----------------------------------------------------------

namespace {

// The value came masked: XOR the challenge scrambled under the user's
// password digest.
void Unmask(Client *client, StrBuf &value, const StrPtr &challenge, int own, Error *e)
{
    StrBuf key;
    if (own && client->PasswordDigest().Length()) {
        key.Set(client->PasswordDigest());
    } else {
        key.Set(client->GetPassword());
        if (!StrTools::IsHexDigest(key))
            key = Md5(key);
    }
    PasswordScrambler s;
    StrBuf mask;
    s.Crypt(challenge, key, &mask, 0, 1, e);
    if (!e->Test())
        s.XorHex(&value, mask, e);
}

// The connection's own user, in UTF-8 as tickets are stored.
StrBuf OwnUser(Client *client)
{
    StrBuf name(client->GetUser());
    client->OutputToUtf8(name);
    return name;
}

// A ticket entry may name the address the client connected to, or the
// one the server named for itself in its login challenge.
int AddressAllowed(Client *client, const StrPtr *named)
{
    const StrPtr &own = client->GetServerAddress();
    return named && (*named == client->GetPort() || (own.Length() && *named == own));
}

// A ticket of another user (a login made for them) is kept in the ticket
// file under that user and is not this connection's password.
void UpdateTickets(Client *client, const StrPtr &ticketUser, const StrPtr &value, int own,
                   Error *e)
{
    StrPtr *data2 = client->GetVar(Q9Tag::v_data2);
    StrPtr *named = client->GetVar(Q9Tag::v_serverAddress);
    if (data2 && *data2 == kLogin) {
        // Any other address the server names falls back to the one the
        // client connected to.
        StrBuf port(AddressAllowed(client, named) ? *named : client->GetPort());
        if (!client->NoTicketFile())
            TicketFile(&client->GetTicketFile()).UpdateTicket(port, ticketUser, value, 0, e);
        if (own)
            client->SetPasswordFrom(value, port);
    } else if (client->NoTicketFile()) {
        return;
    } else if (data2 && *data2 == kLogout) {
        if (AddressAllowed(client, named))
            TicketFile(&client->GetTicketFile()).UpdateTicket(*named, ticketUser, value, 1, e);
        TicketFile(&client->GetTicketFile())
            .UpdateTicket(client->GetPort(), ticketUser, value, 1, e);
    } else if (own) {
        client->StorePassword(value.Text(), e);
        e->Clear();
    } else {
        // Another user's password is no setting of this connection.
        StrPtr *user = client->GetVar(Q9Tag::v_user);
        e->Set(TicketNotOwn) << *user << OwnUser(client);
    }
}

} // namespace

void clientSetPassword(Client *client, Error *e)
{
    client->ClearTransDicts();
    StrPtr *data = client->OutputDict()->GetVar(Q9Tag::v_data, e);
    if (e->Test())
        return;
    StrBuf value(*data);
    StrPtr *user = client->GetVar(Q9Tag::v_user);
    StrBuf ownUser = OwnUser(client);
    int own = !user || !StrPtr::CaseCompare(user->Text(), ownUser.Text());

    if (StrPtr *digest = client->GetVar(Q9Tag::v_digest)) {
        Unmask(client, value, *digest, own, e);
        if (e->Test())
            return;
    }
    client->PasswordDigest().Clear();
    if (client->GetVar(Q9Tag::v_noprompt))
        client->LastPrompt().Clear();

    if (client->GetVar(Q9Tag::v_output)) {
        Error shown;
        shown.Set(MsgClient::LoginPrintTicket) << value;
        client->CurrentUser()->Message(&shown);
        return;
    }
    if (own)
        client->SetPassword(value);
    StrBuf ticketUser(user ? *user : ownUser);
    if (client->Protocol().nocase)
        StrTools::Lower(ticketUser);
    UpdateTickets(client, ticketUser, value, own, e);
}

// --- client-SSO --------------------------------------------------------------------

void clientSingleSignOn(Client *client, Error *e)
{
    StrPtr *confirm = client->GetVar(Q9Tag::v_confirm, e);
    if (HandlerStopped(client, e))
        return;
    StrBuf command(client->GetLoginSSO());
    if (command == kUnset) {
        client->SetVar(Q9Tag::v_status, kUnset);
        client->SetVar(Q9Tag::v_sso, "");
        client->InvokeConfirm(*confirm);
        return;
    }

    // Each word of the configured command is one argument, whatever the
    // values put into it.
    StrBuf store;
    char *words[CommandRunner::kMaxWords];
    int n = StrTools::SplitWordsQuoted(&store, command.Text(), words, CommandRunner::kMaxWords);
    CommandArgv argv;
    for (int i = 0; i < n; ++i) {
        StrBuf arg;
        StrTools::ExpandVars(&arg, words[i], client);
        argv.AddArg(arg);
    }
    CommandRunnerIo runner;
    StrBuf output;
    int status = runner.Run(argv, StrRef(""), output, e);
    client->SetVar(Q9Tag::v_status, status != 0 || e->Test() ? "fail" : "pass");
    output.TruncateTo(kSsoMax);
    client->SetVar(Q9Tag::v_sso, output);
    client->InvokeConfirm(*confirm);
}
