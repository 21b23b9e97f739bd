/*
 * Decides from a client's record whether the user may use that client, and gathers the reasons as
 * HTML. StatRecord starts each record as locked, unlocks it for its owner or by its options, then
 * lets the root rules in CheckRoot and the host test refuse it. Those refusals go through Refuse,
 * which adds to message, sets violation and, where the rule asks, locks again. Paths are compared
 * as text after NormalisePath, without asking the file system.
 */
#include "web/framework/q9wclientrootpane.h"

#include <cstdio>
#include <cstring>

#include "client/clientapi.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"

namespace {

const char kCwdText[] = "You are not allowed to create new clients and<br>you may not use a client "
                        "whose root is the same as Q9Web's current working directory.";
const char kNullText[] = "You are not allowed to use a client whose root is null.";
const char kDotsText[] = "You are not allowed to use a client whose root contains \"..\"";
const char kPrefixText[] = "You are only allowed to use a client whose root begins with ";

} // namespace

q9wClientRootPane::q9wClientRootPane(q9wView *v, q9wRequest *r) : q9wProbePane(v, r) {}

// Rebuilds the path component by component: "/a/./b//../c" grows to "/a/b", falls back to "/a" at
// the "..", and ends as "/a/c".
void q9wClientRootPane::NormalisePath(const StrPtr &path, StrBuf &out)
{
    out.Clear();
    const char *p = path.Text(), *end = path.End();
    bool absolute = p < end && *p == '/';
    while (p < end) {
        while (p < end && *p == '/')
            ++p;
        const char *start = p;
        while (p < end && *p != '/')
            ++p;
        int n = (int)(p - start);
        if (!n || (n == 1 && *start == '.'))
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            const char *slash = strrchr(out.Text(), '/');
            out.TruncateTo(slash ? (int)(slash - out.Text()) : 0);
            // The next ".." searches out as a C string, so the shortened text needs its NUL here.
            out.Terminate();
            continue;
        }
        if (absolute || out.Length())
            out.Extend('/');
        out.Append(start, n);
    }
    // A slash is written only before a component, so "/" and "/a/.." both arrive here empty.
    if (absolute && !out.Length())
        out.Set("/");
    out.Terminate();
}

bool q9wClientRootPane::SamePath(const StrPtr &a, const StrPtr &b)
{
    StrBuf na, nb;
    NormalisePath(a, na);
    NormalisePath(b, nb);
    return na == nb;
}

bool q9wClientRootPane::PathUnder(const StrPtr &path, const StrPtr &prefix)
{
    StrBuf p, x;
    NormalisePath(path, p);
    NormalisePath(prefix, x);
    if (!x.Length())
        return false;
    // The test at the end would look for a second slash after the root's own, so "/" is handled
    // apart.
    if (x == "/")
        return p.Length() && p[0] == '/';
    if (p.Length() < x.Length() || strncmp(p.Text(), x.Text(), x.Length()))
        return false;
    // For the prefix "/a/b", "/a/bc" has 'c' at index 4 and fails, while "/a/b/c" has a slash
    // there and passes.
    return p.Length() == x.Length() || p[x.Length()] == '/';
}

// text is added as markup, so callers escape the values they put into it. A zero lock leaves
// locked as it was.
void q9wClientRootPane::Refuse(const char *text, int lock)
{
    violation = 1;
    if (lock)
        locked = 1;
    message << "<p>" << text;
}

// The first broken rule gives the message. The three switchable rules lock the client, while the
// prefix rule only marks a violation. A new client that passes gets the prefix, if one is set, as
// its root instead of value.
bool q9wClientRootPane::CheckRoot(const StrPtr &value, int existing)
{
    int action = request->action;
    const StrPtr &prefix = request->clientRootPrefix;
    bool prefixRule =
        prefix.Length() && !request->newClient && existing && action != Ac::SaveClient;

    const char *failed = nullptr;
    if (!request->SecurityOn(Sec::CreateClients) && SamePath(value, request->api->GetCwd()))
        failed = kCwdText;
    else if (!request->SecurityOn(Sec::NullRoots) && !StrPtr::FoldCompare(value.Text(), "null"))
        failed = kNullText;
    else if (!request->SecurityOn(Sec::DotsInRoots) && strstr(value.Text(), ".."))
        failed = kDotsText;
    if (failed) {
        root.Set("Invalid Root");
        Refuse(failed, 1);
        return false;
    }
    if (prefixRule && !PathUnder(value, prefix)) {
        root.Set("Invalid Root");
        q9wStrBuf text;
        text << kPrefixText;
        text.HtmlEscape(prefix, request->unicode, 0);
        Refuse(text.Text(), 0);
        return false;
    }
    if (prefix.Length() && request->newClient)
        root.Set(prefix);
    else
        root.Set(value);
    return true;
}

void q9wClientRootPane::StatRecord(StrDict *record)
{
    recordSeen = 1;
    violation = 0;
    locked = 1;
    message.Clear();
    if (StrPtr *v = record->GetVar("Client"))
        client.Set(*v);
    if (StrPtr *v = record->GetVar("Owner"))
        owner.Set(*v);
    if (StrPtr *v = record->GetVar("Host"))
        host.Set(*v);

    // Must come before the root and host checks, whose refusals may lock the client again.
    StrPtr *ownerField = record->GetVar("Owner");
    StrPtr *options = record->GetVar("Options");
    if (ownerField && *ownerField == request->api->GetUser())
        locked = 0;
    else if (options && strstr(options->Text(), "unlocked"))
        locked = 0;

    if (StrPtr *r = record->GetVar("Root")) {
        if (request->action == Ac::ClientsFilterPost) {
            root.Set(*r);
        } else {
            StrPtr *access = record->GetVar("Access");
            if (!access)
                access = record->GetVar("Accessed");
            StrPtr *update = record->GetVar("Update");
            if (!update)
                update = record->GetVar("Updated");
            CheckRoot(*r, access && update);
        }
    }

    altRoots.Clear();
    StrPtr *alt = record->GetVar("AltRoots0");
    // Reads the numbered fields up to the first gap: AltRoots0 and AltRoots1 without AltRoots2
    // give two lines.
    for (int i = 1; alt; ++i) {
        if (altRoots.Length())
            altRoots.Extend('\n');
        altRoots.Append(alt);
        char name[32];
        snprintf(name, sizeof name, "AltRoots%d", i);
        alt = record->GetVar(name);
    }
    altRoots.Terminate();

    // An empty Host field binds the client to no host machine.
    StrPtr *h = record->GetVar("Host");
    if (h && h->Length() && *h != request->api->GetHost()) {
        q9wStrBuf text;
        text << "Client '";
        text.HtmlEscape(client, request->unicode, 0);
        text << "' can only be used on host machine '";
        text.HtmlEscape(*h, request->unicode, 0);
        text << "'";
        Refuse(text.Text(), 1);
    }
}

void q9wClientRootPane::InfoLine(const char *text, int)
{
    if (strstr(text, "TRIGGER START") || request->inetd)
        return;
    printf("%s\n", text);
    fflush(stdout);
}

// Escapes text because message is markup. A later StatRecord clears the message and the violation.
void q9wClientRootPane::ErrorBox(const char *text)
{
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), request->unicode, 0);
    message << "<p>" << escaped;
    violation = 1;
    locked = 1;
}

bool q9wClientRootPane::ValidClientName(const StrPtr &name)
{
    if (!name.Length() || name.Length() > 1024 || name[0] == '-' || StrPtr::IsNumber(name.Text()))
        return false;
    for (int i = 0; i < name.Length(); ++i) {
        unsigned char c = (unsigned char)name[i];
        // The first test also catches NUL, which strchr would otherwise find as the list's
        // terminator. Bytes from 0x80 up pass.
        if (c <= 0x20 || c == 0x7f || strchr("@#%*,/\\\"'<>&;", c))
            return false;
    }
    return strstr(name.Text(), "...") == nullptr;
}
