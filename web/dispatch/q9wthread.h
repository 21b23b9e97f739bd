// q9wThread: one accepted browser connection, serving exactly one HTTP
// request. It is built from the start-up settings (its own ClientApi
// configured from the command line, the modes that decide authentication
// and access (its q9wAccessState), its own copy of the request log) where it runs: in the
// forked child (q9wThreadStart), or inline with -i.
//
// The road of a request: read the head (Web822), start the log entry,
// refuse what breaks the reading limits, build the request context
// (q9wRequest) and its access steps (q9wAccess), serve it, finish the log
// entry.
#pragma once

#include <memory>

#include "client/clientapi.h"
#include "support/errorsink.h"
#include "support/options.h"
#include "sys/threading.h"
#include "web/dispatch/q9waccess.h"
#include "web/server/q9whostcheck.h"
#include "web/server/q9wrequest.h"
#include "web/server/web822.h"

class q9wThread : public Thread, public q9wAccessState {
  public:
    // hosts: the names this server answers to (stays the caller's); null
    // for none but this machine's loopback names and the address the
    // connection reached. first: this is the first connection of the
    // process (q9wProcess::TakeFirstConnection), which -i serves as any
    // other.
    q9wThread(NetTransport *t, Options *options, const StrPtr &hostPort, const StrPtr &programName,
              int https, int secFlags, ErrorSink *requestLog,
              const Web822Limits &limits = Web822Limits(), q9wHostCheck *hosts = nullptr,
              int first = 0);
    q9wThread(const q9wThread &) = delete;
    q9wThread &operator=(const q9wThread &) = delete;
    ~q9wThread() override;

    void Run() override;
    // Writes one request log entry: its text as one info message.
    void LogRequest(const StrBuf &text);

    // The entry's head: the date, the browser's address and the received
    // head lines, without the Authorization lines and without the value
    // of the login cookie.
    void StartLogEntry(StrBuf &entry);
    // The head lines as name, ": ", value and the log's own line end (LF).
    static void AppendLoggedHeaders(StrDict &head, StrBuf &out);
    // A value from the browser as the log shows it: every byte below 0x20
    // (CR too), 0x7F and every byte from 0x80 to 0x9F (the controls a
    // terminal may obey alone or as the second byte of a UTF-8 sequence) as
    // "\x" and two lower-case hexadecimal digits, a backslash as two, so
    // that a terminal showing the log obeys no byte a browser sent, no line
    // ends but the log's own, and every escape reads back one way.
    static void AppendLogged(const StrPtr &value, StrBuf &out);

    // Answers the request with the page of its action code.
    void Dispatch(int action);

    // A complete HTTP/1.0 answer with a short HTML page for the status.
    void SendStatusPage(int status, const char *text);
    // Its bytes (text is markup).
    static void StatusAnswer(int status, const char *text, StrBuf &out);
    static const char *StatusText(int status);

    ClientApi api;
    Web822 web;
    q9wRequest *request = nullptr;
    // The access steps of the request being served.
    std::unique_ptr<q9wAccess> access;
    int firstConnection = 0;
    int browserKind = -1;
    StrBuf customViewLabel;
    StrBuf customViewScript;
    int localOnly = 0;
    StrBuf hostPort;
    int https = 0;
    int secFlags = 0;
    StrBuf programName;
    StrBuf tabs;
    ErrorSink *log = nullptr;
    Options *options;
    q9wHostCheck *hosts = nullptr;

  private:
    StrPtr *Opt(char flag, int n = 0) { return options->GetValue(flag, 0, n); }
    void SetViewerModes();
    void SetBrowserKind();
    // Answers a request the reading limits refused.
    void Refuse(int status);
    // The page that refuses a body over the limit.
    void SendBodyTooLargePage();
    // A new request context over this connection.
    q9wRequest *MakeRequest();
    // The request's Host names this server, or need not: a request that
    // only shows, in a mode that asks for a login, is served whatever
    // its Host (a page of another site gets the login page at most).
    bool HostAccepted();
    // The refusal of a request whose Host names another server.
    void RefuseHost();
    // Serves a request that was read whole; returns its action code. The
    // log entry is written (and entryWritten set) once the request reaches
    // its page.
    int Serve(StrBuf &entry, int &entryWritten);
    // The Q9WStates text of the page blocks: from "swf", else the cookie.
    void ReadBlockStates();
    // An error page with a plain-text message.
    void ShowError(const char *text, const char *helpTopic = nullptr);
    // The access rules of the request road: local-only, the first
    // connection, authentication, a login or logout ("pw"), the connection
    // and the saved defaults. False when the request ends here.
    bool Access(StrBuf &entry, int &skipLogLine);
    // The login page.
    void ShowLoginPage();
    // Before the login: the saved defaults' redirects, and in multi-user
    // mode the client a saved state names for an object URL. False when
    // a page was written.
    bool SavedDefaultsBeforeLogin();
    // Q9WDefaults into the request's defaults-cookie text; false without.
    bool ReadDefaultsCookie();
    bool SavedDefaultsUsable();
    // A URL without a state block (not the login post) is redirected to
    // the saved state. True when a page was written: the redirect, or the
    // connection's error page.
    bool SavedStateRedirect();
    // Saved defaults marked "&D=1" are forced onto a URL that no page of
    // this state sent. True when a page was written.
    bool ForcedDefaultsRedirect();
};

// What the accepting process hands to the threader for one accepted
// connection: the arguments of its q9wThread, which is built only when it
// runs. The accepting process then writes no page of a connection's
// objects between its forks, so its memory stays shared with its children
// instead of being copied after every fork. Owns the transport until the
// q9wThread takes it.
class q9wThreadStart : public Thread {
  public:
    q9wThreadStart(NetTransport *t, Options *options, const StrPtr &hostPort,
                   const StrPtr &programName, int https, int secFlags, ErrorSink *requestLog,
                   const Web822Limits &limits, q9wHostCheck *hosts, int first);
    q9wThreadStart(const q9wThreadStart &) = delete;
    q9wThreadStart &operator=(const q9wThreadStart &) = delete;
    ~q9wThreadStart() override;

    void Run() override;

    // Writes, in the accepting process before its first connection, what
    // every connection's pages share and no request changes, so that each
    // connection's process finds it written instead of writing it again.
    static void PrepareProcess();

  private:
    NetTransport *transport;
    Options *options;
    const StrPtr &hostPort;
    const StrPtr &programName;
    int https;
    int secFlags;
    ErrorSink *requestLog;
    const Web822Limits &limits;
    q9wHostCheck *hosts;
    // This is the first connection of the process.
    int first;
};
