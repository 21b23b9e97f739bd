// q9wClientRootPane: the client policy probe. It receives the record of
// "client -o" (the current client, or one named), keeps the fields the
// callers decide on, and applies the root and host rules that the
// security letters of -s switch; it writes no HTML.
//
//     q9wClientRootPane policy(view, request);
//     request->CommandRunner("client", 2, argv /* "-o" [name] */, &policy);
//     request->EndCommand();
//     if (policy.violation) ... policy.message (HTML, "<p>" per paragraph)
//
// It fails closed: until a record has passed the rules the client counts
// as unusable (`violation` and `locked` set), and a server error sets both
// again, so a caller that reads only the flags never takes a client the
// server did not describe.
//
// Every text of the server in `message` is HTML-escaped.
//
// Roots are compared as paths: both sides are normalised (repeated and
// trailing "/", "." components and ".." components resolved without
// leaving the top), and a prefix admits a root only on a whole component,
// so "/home/ab" admits "/home/ab" and "/home/ab/x" but not "/home/abc".
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wprobepane.h"

class q9wClientRootPane : public q9wProbePane {
  public:
    q9wClientRootPane(q9wView *view, q9wRequest *request);

    void StatRecord(StrDict *record) override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text) override;

    // The path text normalised: one "/" between components, no "." and
    // no trailing "/", ".." taking away the component before it.
    static void NormalisePath(const StrPtr &path, StrBuf &out);
    // path lies at or under prefix, on whole components.
    static bool PathUnder(const StrPtr &path, const StrPtr &prefix);
    // Both name the same path once normalised.
    static bool SamePath(const StrPtr &a, const StrPtr &b);
    // True for a client name that may go to the server as an argument.
    static bool ValidClientName(const StrPtr &name);

    StrBuf client;
    StrBuf owner;
    StrBuf host;
    StrBuf root;
    StrBuf altRoots;
    int locked = 1;
    int violation = 1;
    int recordSeen = 0;
    StrBuf message;

  private:
    // The root rules; returns false when one failed.
    bool CheckRoot(const StrPtr &value, int existing);
    void Refuse(const char *text, int lock);
};
