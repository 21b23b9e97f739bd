// The credential and workspace probe that every request reaching the
// server passes before its page.
//
// q9wPasswdTestView writes no page. Its Display runs, when `checkClient`
// is set and the rules ask for it, the client policy probe on the current
// client ("client -o"), then "groups" for the browser user (with -g in
// multi-user mode) or else "counter change", and leaves flags and a text:
// the client is refused; the user is not in the group; the server wants
// a password (a message naming Q9PASSWD), a ticket login (naming
// "q9 login"); a Unicode server refused us; the address lacks the SSL
// prefix; some error was seen, with the last error text.
//
// The answers are cached in the request (q9wRequest::probeCache) for the
// connection: only a clean probe is cached, and only a passed client
// check, so a refusal is asked again the next time.
//
// q9wPasswdTestPane is its silent receiver, also used alone to learn the
// protocol level or the client root ("info"), and to answer the prompts
// of "passwd" with the view's promptText1 (a prompt holding "old") and
// promptText2.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wview.h"
#include "web/framework/q9wprobepane.h"

class q9wPasswdTestView : public q9wView {
  public:
    explicit q9wPasswdTestView(q9wRequest *request) : q9wView(request) {}

    // Runs the probe; writes nothing.
    void Display() override;

    int checkClient = 0;
    int clientRefused = 0;
    int notInGroup = 0;
    int passwordNeeded = 0;
    int loginNeeded = 0;
    int unicodeServer = 0;
    int sslNeeded = 0;
    int errorSeen = 0;
    StrBuf errorText;

  private:
    // The client check should run for this request.
    bool ClientCheckApplies();
    void CheckClient();
};

class q9wPasswdTestPane : public q9wProbePane {
  public:
    q9wPasswdTestPane(q9wView *view, q9wRequest *request);

    // Runs "info" into a silent probe: the request learns the client's
    // root (when it has none yet); returns the server's level, 0 when it
    // gave none.
    static int RunInfo(q9wView *view, q9wRequest *request);
    // The server's level, running "info" only when the connection does not
    // know it yet.
    static int ServerLevel(q9wView *view, q9wRequest *request);

    void Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e) override;
    void StatRecord(StrDict *record) override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text) override;

    int groupCheck = 0;
    int notInGroup = 0;
    int passwordNeeded = 0;
    int loginNeeded = 0;
    int unicodeServer = 0;
    int sslNeeded = 0;
    int clientUnknown = 0;
    int errorSeen = 0;
    StrBuf errorText;
    StrBuf clientRoot;
    int checkUnknownClient = 0;
};
