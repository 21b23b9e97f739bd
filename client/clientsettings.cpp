// The settings of a Client: each is resolved from its sources the first
// time it is read (explicit value, the environment or configuration file,
// a built-in default) and kept.

#include "client/client.h"

#include "support/strtools.h"
#include "sys/charset/charsetcvt.h"
#include "sys/enviro.h"
#include "sys/files/pathsys.h"
#include "sys/hostinfo.h"
#include "sys/ticketfile.h"

const char Client::kDefaultPort[] = "q9server:1919";

const StrPtr &Client::Resolved(StrBuf &value, const char *name, const char *fallback)
{
    if (!value.Length()) {
        const char *v = enviro->Get(name);
        value.Set(v ? v : fallback);
    }
    return value;
}

const StrPtr &Client::GetCharset() { return Resolved(charset, "Q9CHARSET", ""); }

const StrPtr &Client::GetClientPath() { return Resolved(clientPath, "Q9CLIENTPATH", ""); }

const StrPtr &Client::GetLanguage() { return Resolved(language, "Q9LANGUAGE", ""); }

const StrPtr &Client::GetPort() { return Resolved(port, "Q9PORT", kDefaultPort); }

const StrPtr &Client::GetIgnoreFile() { return Resolved(ignoreFile, "Q9IGNORE", "unset"); }

const StrPtr &Client::GetLoginSSO() { return Resolved(loginSSO, "Q9LOGINSSO", "unset"); }

const StrPtr &Client::GetConfig() { return enviro->GetConfig(); }

// The workspace name defaults to the host name up to its first '.'.
const StrPtr &Client::GetClient()
{
    if (!Resolved(client, "Q9CLIENT", "").Length()) {
        const StrPtr &h = GetHost();
        const char *dot = strchr(h.Text(), '.');
        client.Set(h.Text(), dot ? (int)(dot - h.Text()) : h.Length());
    }
    return client;
}

const StrPtr &Client::GetCwd()
{
    if (!cwd.Length())
        HostInfo().GetCwd(cwd, enviro);
    return cwd;
}

const StrPtr &Client::GetHost()
{
    if (Resolved(host, "Q9HOST", "").Length() || HostInfo().GetHost(host))
        return host;
    host.Set(*GetAddress(NAF_RESOLVE));
    if (!host.Length())
        host.Set("nohost");
    return host;
}

const StrPtr &Client::GetOs()
{
    if (!os.Length())
        os.Set(PathSys::GetOS());
    return os;
}

// Blanks in a user name become '_', also in a name set explicitly.
const StrPtr &Client::GetUser()
{
    if (!Resolved(user, "Q9USER", "").Length() && !HostInfo().GetUser(user, enviro))
        user.Set("nouser");
    StrTools::SubChar(user.Text(), ' ', '_');
    return user;
}

const StrPtr &Client::GetTicketFile()
{
    if (!ticketFile.Length())
        HostInfo().GetTicketFile(ticketFile, enviro);
    return ticketFile;
}

const StrPtr &Client::GetTrustFile()
{
    if (!trustFile.Length())
        HostInfo().GetTrustFile(trustFile, enviro);
    return trustFile;
}

void Client::SetCwd(const StrPtr &v)
{
    cwd.Set(v);
    enviro->Config(cwd);
}

// A new user must not inherit a ticket found for the previous one.
void Client::SetUser(const StrPtr &v)
{
    user.Set(v);
    pipelining = 0;
    if (ticketKey.Length()) {
        password.Clear();
        password2.Clear();
        ticketKey.Clear();
    }
}

void Client::SetPassword(const StrPtr &v)
{
    password.Set(v);
    ticketKey.Clear();
    pipelining = 0;
}

void Client::SetPasswordFrom(const StrPtr &v, const StrPtr &source)
{
    SetPassword(v);
    ticketKey.Set(source);
}

// --- the password --------------------------------------------------------

// A password found in the ticket file belongs to the address it was found
// under: when the server's address is another one, it is dropped and
// looked up afresh, so that no ticket goes to a server it was not made for.
const StrPtr &Client::GetPassword()
{
    // Without an address named by the server, a ticket belongs to the
    // address connected to, as the lookup below takes it.
    const StrPtr &address = serverAddress.Length() ? serverAddress : GetPort();
    if (password.Length() && (!ticketKey.Length() || ticketKey == address))
        return password;
    password.Clear();
    password2.Clear();
    ticketKey.Clear();
    LookupPassword();
    return password;
}

void Client::LookupPassword()
{
    StrBuf name;
    PasswordLookupName(name);
    if (serverAddress.Length() && !NoTicketFile())
        FromTicketFile(serverAddress, name);
    if (!password.Length() && !NoTicketFile())
        FromTicketFile(GetPort(), name);
    if (flags & FLAG_IGNORE_PASSWD)
        return;
    const char *env = enviro->Get("Q9PASSWD");
    if (!env || (protocol.security >= 2 && enviro->FromRegistry("Q9PASSWD")))
        return;
    if (password.Length())
        password2.Set(env);
    else
        password.Set(env);
}

// Tickets are stored under the user name in UTF-8, lower-cased for a
// server that ignores case.
void Client::PasswordLookupName(StrBuf &name)
{
    name.Set(GetUser());
    OutputToUtf8(name);
    if (protocol.nocase)
        StrTools::Lower(name);
}

void Client::OutputToUtf8(StrBuf &text)
{
    if (!outputCharSet)
        return;
    if (CharSetCvt *cvt = CharSetCvt::Create(outputCharSet, 1)) {
        int length = 0;
        if (const char *utf8 = cvt->ConvertOwned(text.Text(), text.Length(), &length))
            text.Set(utf8, length);
        delete cvt;
    }
}

int Client::FromTicketFile(const StrPtr &address, const StrPtr &name)
{
    StrBuf where(address);
    TicketFile tickets(&GetTicketFile());
    const char *ticket = tickets.GetTicket(where, name);
    if (!ticket)
        return 0;
    password.Set(ticket);
    ticketKey.Set(where);
    return 1;
}

// --- persistent setters --------------------------------------------------

void Client::StoreCharset(const char *v, Error *e)
{
    enviro->Set("Q9CHARSET", v, e);
    SetCharset(v);
}

void Client::StoreClient(const char *v, Error *e)
{
    enviro->Set("Q9CLIENT", v, e);
    SetClient(v);
}

void Client::StoreHost(const char *v, Error *e)
{
    enviro->Set("Q9HOST", v, e);
    SetHost(v);
}

void Client::StoreLanguage(const char *v, Error *e)
{
    enviro->Set("Q9LANGUAGE", v, e);
    SetLanguage(v);
}

void Client::StorePassword(const char *v, Error *e)
{
    enviro->Set("Q9PASSWD", v, e);
    SetPassword(v);
}

void Client::StorePort(const char *v, Error *e)
{
    enviro->Set("Q9PORT", v, e);
    SetPort(v);
}

void Client::StoreUser(const char *v, Error *e)
{
    enviro->Set("Q9USER", v, e);
    SetUser(v);
}
