// Start-up of the web server and its accept loop: the command line and
// its refusals, the web port, the listener, giving up root, the request
// log, the client defaults, the banner, then one forked child per
// accepted connection (or, with -i, the one connection on standard input
// served in this process).
//
// Settings that bound what browsers can make the server do (from the
// configuration file named by Q9CONFIG, else the environment):
//   Q9WEBMAXCHILDREN  connections served at once (default 64); further
//                     connections wait in the listen queue. Children are
//                     shared out by browser address (an IPv6 one by its
//                     /64 network: q9wProcess::ShareKey), so that a few
//                     addresses cannot keep the others waiting,
//                     whatever they send or read, fast or slow: one
//                     address is served by at most half of the children
//                     at once (q9wProcess::PerAddress), and the last
//                     quarter of them (q9wProcess::KeptFree) go only to
//                     addresses that hold none. An address's further
//                     connections wait for a child they may have (as
//                     many as there are children; past those, the
//                     address with the most waiting has its newest
//                     answered 503 at once). While every child is busy, a
//                     connection that has sent no byte ends after a
//                     fifth of Q9WEBHEADTIMEOUT
//   Q9WEBMAXBODY      bytes of a request body (default 8388608)
//   Q9WEBHEADTIMEOUT  seconds for a request's head to arrive, from the
//                     connection's start (default 5); a connection that
//                     sends nothing or part of a head holds a child no
//                     longer
//   Q9WEBTIMEOUT      seconds for a request's body to arrive, from the
//                     head's end (default 60)
//   Q9WEBIDLETIMEOUT  seconds a connection may move no byte while its
//                     body arrives or its answer goes out (default 20);
//                     past them it ends, and its child with it
//   Q9WEBMINRATE      bytes a second that a head, a body or an answer
//   Q9WEBRATEGRACE    must keep up once the browser was waited on for
//                     Q9WEBRATEGRACE seconds (defaults 500 and 10),
//                     counting every byte the browser took since it
//                     began over the time it was waited on
//                     (Web822Rate); a connection that falls short ends,
//                     and its child with it
//   Q9WEBDEADLINE     seconds that all waits on the version-control
//                     server of one request may take together (default
//                     300); past them the request ends with an error page
//   Q9WEBSERVERS      server addresses, separated by blanks or commas,
//                     that a request's "pt" state argument may switch to
//                     (the -p address, else Q9PORT, is always allowed; a
//                     command-pipe "rsh" address never)
//   Q9WEBHOSTS        names (or addresses) besides this machine's under
//                     which browsers reach this server, separated by
//                     blanks or commas: the name of a proxy in front of
//                     it, an outside name of this machine
//                     (q9wHostCheck)
//
// The key that seals login cookies is drawn once at start-up, before any
// child is forked; a restart logs every browser out.
#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "client/net/netendpoint.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "sys/sharedword.h"
#include "sys/threading.h"
#include "web/server/q9woptionspec.h"
#include "web/server/securityletters.h"

// The start time as decimal text, every character made odd.
extern StrBuf szInitTime;

// The process hook of the accept loop: closes the listening socket in
// every child, and on shutdown or restart so that the loop comes back.
// It keeps the browser address that each child serves (an IPv6 address
// by its /64 network, which one machine may hold whole: ShareKey), and
// shares the children out by address with one rule: an address holding
// no child may have any free child; one holding some may have another
// while it holds fewer than half of the children (PerAddress) and more
// than the last quarter of them (KeptFree) are free. Every child beyond
// the three quarters is then held by an address that holds no other
// beyond them, so an address that holds none is served at once whenever
// fewer other addresses than the kept-free children hold any, whatever
// those hold and however slowly they send or read. The connections that
// may not have a child yet wait, unread, until one they may have ends,
// the oldest first, so that a browser's few connections at once are all
// served. At most as many wait as there are children; when one more may
// not have a child, the newest waiting connection of the address with the
// most waiting is answered 503 at once (this one, when its own address
// has as many waiting). While every child is busy
// the children are told so (Crowded), and a connection that has sent no
// byte gives its child up early (Web822Limits::crowded).
class q9wProcess : public Process {
  public:
    // The endpoint stays the caller's.
    q9wProcess(NetEndPoint *listener, int maxChildren)
        : endPoint(listener), maxChildren(maxChildren)
    {
    }
    q9wProcess(const q9wProcess &) = delete;
    q9wProcess &operator=(const q9wProcess &) = delete;
    ~q9wProcess() override;
    void Child() override;
    void Cancel() override;
    void SetEndPoint(NetEndPoint *listener) { endPoint = listener; }

    // An accepted connection (owned from now on): false when it is to be
    // served now (its address is the next child's); true when it waits
    // or was refused.
    bool Hold(NetTransport *t);
    // Connections wait.
    bool Waiting() const { return !waiting.empty(); }
    // The oldest waiting connection whose address is below its share
    // again (its address the next child's), given back; null when none.
    NetTransport *NextWaiting();

    void Started(pid_t pid) override;
    void Ended(pid_t pid) override;
    // The children now serving connections from the address.
    int Serving(const StrPtr &address) const;
    // Non-zero while every child is busy; the children read it.
    const SharedWord *Crowded() const { return &crowded; }
    // 1 for the first connection handed to a child since the process
    // started (it gets the login page: see q9wThread's firstConnection),
    // 0 for every later one, also after a new listener.
    int TakeFirstConnection();
    // The most children of maxChildren that serve one address at once:
    // half, rounded up.
    static int PerAddress(int maxChildren) { return (maxChildren + 1) / 2; }
    // The children of maxChildren kept for addresses that hold none: a
    // quarter, rounded down.
    static int KeptFree(int maxChildren) { return maxChildren / 4; }
    // What a browser address (as the connection gives it, without a
    // port) counts as for the share: an IPv4 address, also one mapped
    // into IPv6, as itself; another IPv6 address as its /64 network
    // ("2001:db8:1:2::/64"); any other text as it is.
    static void ShareKey(const StrPtr &address, StrBuf &key);

  private:
    // The address (its share key) may have a child now.
    bool MayStart(const StrPtr &address) const;
    // The children are busy all at once, or not any more.
    void TellCrowded() { crowded.Set((int)serving.size() >= maxChildren); }

    struct Connection {
        NetTransport *transport;
        StrBuf address;
    };
    // The connections of the address that wait.
    int WaitingFrom(const StrPtr &address) const;
    // The newest waiting connection of the address with the most waiting
    // (the queue is not empty).
    std::deque<Connection>::iterator MostWaiting();
    NetEndPoint *endPoint;
    int maxChildren;
    int firstPending = 1;
    // The browser address of the connection whose child starts next.
    StrBuf next;
    std::vector<std::pair<pid_t, StrBuf>> serving;
    std::deque<Connection> waiting;
    SharedWord crowded;
};

// Runs the program; returns its exit status.
int q9wMain(int argc, char **argv);

// The user-specific web port: from the user id when the password
// database knows it, else from the user name; 0 when neither is known.
int DefaultWebPort();
// The two rules behind it; both always give a port from 5000 to 29999.
int WebPortForUid(int uid);
int WebPortForName(const StrPtr &name);

// Makes the process run as the user (its groups, group and user ids, and
// HOME, LOGNAME, USER and SHELL); 0 with e set when it cannot.
int SwitchUser(const char *user, Error *e);
// Gives up root as the -U argument (null: none given) asks: as root
// without -U, or with -U without root, e is set.
void DropPrivileges(const StrPtr *user, Error *e);

// The usage text, its "%s" filled in with the security letters and its
// list of them written from their table.
void UsageText(StrBuf &out);
