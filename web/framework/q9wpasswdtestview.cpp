/*
 * Runs small server commands into silent receivers to learn whether the current client and user
 * are accepted, and leaves the answer as flags and a text. Display checks the client first, then
 * either copies the result kept in the request's probeCache or runs one command, merges the
 * receiver's flags into the view and stores them back. The receiver recognises conditions by
 * searching message texts, so its matches depend on the server's wording.
 */
#include "web/framework/q9wpasswdtestview.h"

#include <cstring>

#include "client/clientapi.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"

namespace {

const char kNoHostText[] = "Clients whose host field is not specified can not be used.";

} // namespace

bool q9wPasswdTestView::ClientCheckApplies()
{
    // Viewer mode, a local or untagged request, the AllClients setting or an action marked
    // NoClientCheck each switch the check off, even with checkClient set.
    if (!checkClient || request->viewerMode || request->SecurityOn(Sec::AllClients))
        return false;
    if (request->IsLocal() || !request->tagged)
        return false;
    return !ActionHas(request->action, ActionRow::NoClientCheck);
}

void q9wPasswdTestView::CheckClient()
{
    q9wProbeCache &cache = request->probeCache;
    if (cache.clientChecked) {
        clientRefused = cache.clientRefused;
        errorText.Set(cache.text);
        return;
    }
    q9wClientRootPane policy(this, request);
    char dashO[] = "-o";
    char *argv[] = {dashO};
    request->CommandRunner("client", 1, argv, &policy);
    request->EndCommand();

    clientRefused = cache.clientRefused = policy.violation;
    // A policy violation ends the check before the owner and host tests; clientChecked stays
    // unset, so the next call runs the command again.
    if (clientRefused) {
        errorText.Set(policy.message);
        cache.text.Set(policy.message);
        return;
    }
    // An empty owner passes only with UnownedClients set; otherwise it is compared like any name
    // and does not match a named user.
    bool ownerless = !policy.owner.Length() && request->SecurityOn(Sec::UnownedClients);
    if (!ownerless && policy.owner != request->api->GetUser())
        clientRefused = cache.clientRefused = 1;
    if (!request->SecurityOn(Sec::HostlessClients) && !policy.host.Length()) {
        clientRefused = cache.clientRefused = 1;
        errorText.Set(kNoHostText);
        cache.text.Set(kNoHostText);
    }
    if (!clientRefused)
        cache.clientChecked = 1;
}

void q9wPasswdTestView::Display()
{
    if (ClientCheckApplies())
        CheckClient();

    q9wProbeCache &cache = request->probeCache;
    bool groupRule =
        (request->userFromBrowser || request->browseOnlyLogin) && request->group.Length();
    // A clean "counter" result says nothing about the group, so while the group rule holds the
    // cache counts only if groupChecked is set too.
    if (cache.cached && (!groupRule || cache.groupChecked)) {
        notInGroup = cache.notInGroup;
        passwordNeeded = cache.passwordNeeded;
        loginNeeded = cache.loginNeeded;
        unicodeServer = cache.unicodeServer;
        sslNeeded = cache.sslNeeded;
        errorSeen = cache.errorSeen;
        errorText.Set(cache.text);
        return;
    }

    q9wPasswdTestPane pane(this, request);
    if (groupRule) {
        // The user counts as outside the group until a matching record or line clears the flag, so
        // empty output means not a member.
        pane.groupCheck = pane.notInGroup = 1;
        const StrPtr &user = request->api->GetUser();
        request->AddArg(user);
        request->CommandRunner("groups", 0, nullptr, &pane);
    } else {
        request->AddArg(StrRef("change"));
        request->CommandRunner("counter", 0, nullptr, &pane);
    }
    request->EndCommand();

    if (pane.stopped)
        errorSeen = 1;
    passwordNeeded |= pane.passwordNeeded;
    loginNeeded |= pane.loginNeeded;
    unicodeServer |= pane.unicodeServer;
    sslNeeded |= pane.sslNeeded;
    if (pane.errorSeen) {
        errorSeen = 1;
        errorText.Set(pane.errorText);
    }
    if (groupRule && pane.notInGroup)
        errorSeen = notInGroup = 1;

    cache.notInGroup = notInGroup;
    cache.groupChecked = groupRule;
    cache.passwordNeeded = passwordNeeded;
    cache.loginNeeded = loginNeeded;
    cache.unicodeServer = unicodeServer;
    cache.sslNeeded = sslNeeded;
    cache.errorSeen = errorSeen;
    cache.text.Set(errorText);
    // clientRefused is not tested here, because CheckClient keeps that answer under its own
    // clientChecked.
    if (!notInGroup && !passwordNeeded && !loginNeeded && !unicodeServer && !sslNeeded &&
        !errorSeen)
        cache.cached = 1;
}

// --- the receiver --------------------------------------------------------

int q9wPasswdTestPane::RunInfo(q9wView *view, q9wRequest *request)
{
    q9wPasswdTestPane probe(view, request);
    request->CommandRunner("info", 0, nullptr, &probe);
    request->EndCommand();
    if (!request->clientRoot.Length())
        request->clientRoot.Set(probe.clientRoot);
    // Read after the command has ended, since ServerLevel comes here when the connection has no
    // level yet.
    const StrPtr *level = request->api->GetProtocol("server2");
    return level ? level->Atoi() : 0;
}

int q9wPasswdTestPane::ServerLevel(q9wView *view, q9wRequest *request)
{
    const StrPtr *level = request->api->GetProtocol("server2");
    return level ? level->Atoi() : RunInfo(view, request);
}

q9wPasswdTestPane::q9wPasswdTestPane(q9wView *v, q9wRequest *r)
    : q9wProbePane(v, r), clientUnknown(r->unknownClient)
{
}

void q9wPasswdTestPane::Prompt(const StrPtr &msg, StrBuf &rsp, int, Error *)
{
    rsp.Set(strstr(msg.Text(), "old") ? view->promptText1 : view->promptText2);
}

void q9wPasswdTestPane::StatRecord(StrDict *record)
{
    if (StrPtr *root = record->GetVar("clientRoot")) {
        clientRoot.Set(*root);
    } else if (checkUnknownClient) {
        StrPtr *name = record->GetVar("clientName");
        // Reached only for a record without clientRoot; a missing clientName counts as unknown
        // too.
        if (!name || *name == "*unknown*")
            clientUnknown = 1;
    }
    if (groupCheck) {
        StrPtr *group = record->GetVar("group");
        StrPtr *user = record->GetVar("user");
        if (group && user && *group == request->group && *user == request->api->GetUser())
            notInGroup = 0;
    }
}

void q9wPasswdTestPane::InfoLine(const char *text, int)
{
    if (groupCheck && request->group == text) {
        notInGroup = 0;
        return;
    }
    // The prefix is 13 characters long, so "Client root: /ws" leaves "/ws".
    if (!strncmp(text, "Client root: ", 13))
        clientRoot.Set(text + 13);
}

void q9wPasswdTestPane::ErrorBox(const char *text)
{
    // The tests are independent: one text can raise several flags, and a text matching none still
    // sets errorSeen.
    if (strstr(text, "Q9PASSWD"))
        passwordNeeded = 1;
    if (strstr(text, "q9 login"))
        loginNeeded = 1;
    if (strstr(text, "Unicode server permits"))
        unicodeServer = 1;
    if (strstr(text, "server using SSL"))
        sslNeeded = 1;
    errorText.Set(text);
    errorSeen = 1;
}
