// A stand-in for the zeroconf libraries: the entry-point table of ZeroConf
// filled with functions that act on a scripted network. Instances are
// published in the world; resolvers and browsers answer from it, one event
// per poll iteration, as the real libraries answer from their loop. Every
// handle is counted, so that a test sees what was left open or freed
// twice.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "sys/zeroconf.h"

namespace zcfake {

// One scripted service. PollIterate also passes a pointer to it as the AvahiAddress, and
// AddressPrint casts it back.
struct Instance {
    std::string name;
    std::string host;
    std::string address;
    uint16_t port = 0;
    std::vector<std::string> txt;
    bool fails = false; // its resolution fails
};

// What a registrar handed over, copied into strings so that it can be checked after the registrar
// is gone.
struct Registered {
    std::string name, type, domain, subtype;
    int port = 0;
    std::vector<std::string> txt;
};

// The first members are the script, which a test sets before it makes a call; the next record what
// the code did; the rest is the fake's own state between two poll iterations. Install replaces the
// whole object, so nothing passes from one test to the next.
struct World {
    std::vector<Instance> published;
    std::vector<std::string> browsed; // what the browser reports, in order
    bool browserFails = false;        // a failure event after the names
    bool silent = false;              // resolvers and the browser never answer
    bool pollFails = false, clientFails = false, resolverFails = false, browserNewFails = false;
    int clientState = AvahiClientRunning; // told while the client is made
    int groupState = AvahiGroupEstablished;
    int addResult = 0, commitResult = 0;

    // What happened.
    int iterations = 0;
    int longestWait = 0;
    // polls and clients go down again when freed and so show what is open; groups only goes up and
    // counts how many were made.
    int polls = 0, clients = 0, groups = 0;
    std::set<void *> resolvers;
    // Counts frees of a resolver that is not open: freed twice, or after its client.
    int badFrees = 0;
    std::vector<Registered> registered;

    // Waiting to be told, one per iteration.
    struct Pending {
        // The name and type are kept as copies, since the answer comes in a later call, when the
        // caller's strings may be gone.
        AvahiServiceResolverCallback cb;
        void *userdata;
        std::string name, type;
        void *handle;
    };
    std::deque<Pending> resolves;
    AvahiServiceBrowserCallback browserCb = nullptr;
    void *browserUserdata = nullptr;
    size_t browsedNext = 0;
    bool browserDone = false;
    AvahiEntryGroupCallback groupCb = nullptr;
    void *groupUserdata = nullptr;
    bool groupPending = false;
    bool quit = false;
};

// An inline function has one static object for the whole program, so the fake functions and the
// tests see the same world from every source file.
inline World &world()
{
    static World w;
    return w;
}

// Distinct handles.
inline void *Token()
{
    // Only the addresses are used; nothing reads or writes through them. They start over after
    // 4096 calls, so handles are distinct only within that many.
    static char tokens[4096];
    static int next = 0;
    return &tokens[next++ % 4096];
}

inline AvahiStringList *MakeList(const std::vector<std::string> &entries)
{
    AvahiStringList *head = nullptr;
    // Entries are put at the head, so walking backwards leaves the list in the order of the
    // vector.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // Each node holds its text behind the header in the same block; the length is in size and
        // not marked by a terminator.
        AvahiStringList *l = (AvahiStringList *)calloc(1, sizeof(AvahiStringList) + it->size());
        l->next = head;
        l->size = it->size();
        memcpy(l->text, it->data(), it->size());
        head = l;
    }
    return head;
}

inline void FreeList(AvahiStringList *l)
{
    while (l) {
        // The link is read before its node is freed. A null list is accepted and does nothing.
        AvahiStringList *next = l->next;
        free(l);
        l = next;
    }
}

inline std::vector<std::string> ListTexts(AvahiStringList *l)
{
    std::vector<std::string> out;
    for (; l; l = l->next)
        out.push_back(std::string((const char *)l->text, l->size));
    return out;
}

inline AvahiSimplePoll *PollNew()
{
    // A scripted failure comes before the count goes up, so the caller has nothing to free.
    if (world().pollFails)
        return nullptr;
    world().polls++;
    // A quit from an earlier poll must not end the new one at its first iteration.
    world().quit = false;
    return (AvahiSimplePoll *)Token();
}
inline const AvahiPoll *PollGet(AvahiSimplePoll *) { return (const AvahiPoll *)Token(); }
// The loop call would block without a time limit. The code under test has to use the iterate call,
// so a use of this one stops the test program at once.
inline int PollLoop(AvahiSimplePoll *) { abort(); }
// Only sets a flag; PollIterate hands it to the caller through its return value.
inline void PollQuit(AvahiSimplePoll *) { world().quit = true; }
inline void PollFree(AvahiSimplePoll *) { world().polls--; }

inline AvahiStringList *AddPair(AvahiStringList *l, const char *key, const char *value)
{
    // A null value gives the bare key without '=', as in "unicode". The new node goes in front, so
    // the caller has to keep the returned pointer as the list.
    std::string entry = value ? std::string(key) + "=" + value : std::string(key);
    AvahiStringList *n = MakeList({entry});
    n->next = l;
    return n;
}

inline char *AddressPrint(char *out, size_t length, const AvahiAddress *a)
{
    // The cast works only for the pointer that PollIterate gave to the resolver callback, which is
    // really an Instance.
    snprintf(out, length, "%s", ((const Instance *)a)->address.c_str());
    return out;
}

inline AvahiClient *ClientNew(const AvahiPoll *, int, AvahiClientCallback cb, void *userdata,
                              int *error)
{
    if (world().clientFails) {
        *error = -26;
        return nullptr;
    }
    world().clients++;
    AvahiClient *c = (AvahiClient *)Token();
    // The callback runs before this function returns, so the caller has not stored the client
    // pointer yet. A callback has to use the client it is given as an argument.
    cb(c, world().clientState, userdata);
    return c;
}

// The client takes its resolvers with it.
inline void ClientFree(AvahiClient *)
{
    world().clients--;
    // With the set empty, a later ResolverFree of one of these handles counts in badFrees.
    world().resolvers.clear();
}

inline const char *HostFqdn(AvahiClient *) { return "fake.local"; }

inline AvahiEntryGroup *GroupNew(AvahiClient *, AvahiEntryGroupCallback cb, void *userdata)
{
    world().groups++;
    // There is room for one group; a second call replaces the callback of the first. The group's
    // state is not told here but in an iteration after Commit.
    world().groupCb = cb;
    world().groupUserdata = userdata;
    return (AvahiEntryGroup *)Token();
}

inline int AddService(AvahiEntryGroup *, int, int, int, const char *name, const char *type,
                      const char *domain, const char *host, uint16_t port, AvahiStringList *txt)
{
    // A null host means the machine's own name, the only form the fake supports.
    if (host)
        abort();
    // The service is recorded even when addResult is an error, so an entry in registered does not
    // prove that adding succeeded.
    world().registered.push_back({name, type, domain, "", port, ListTexts(txt)});
    return world().addResult;
}

inline int AddSubtype(AvahiEntryGroup *, int, int, int, const char *, const char *, const char *,
                      const char *subtype)
{
    // The subtype goes to the service added last, so AddService has to be called first; back() on
    // an empty vector is undefined.
    world().registered.back().subtype = subtype;
    return 0;
}

inline int Commit(AvahiEntryGroup *)
{
    // Only an accepted commit leads to a state event; after a refused one the return value is all
    // the caller gets.
    world().groupPending = world().commitResult == 0;
    return world().commitResult;
}

inline AvahiServiceResolver *ResolverNew(AvahiClient *, int, int, const char *name,
                                         const char *type, const char *, int, int,
                                         AvahiServiceResolverCallback cb, void *userdata)
{
    if (world().resolverFails)
        return nullptr;
    void *h = Token();
    world().resolvers.insert(h);
    // The handle is now both in the set of open resolvers and in the queue of answers due. An
    // answer takes it from the queue only; it stays open until it is freed.
    world().resolves.push_back({cb, userdata, name, type, h});
    return (AvahiServiceResolver *)h;
}

inline int ResolverFree(AvahiServiceResolver *r)
{
    if (!world().resolvers.erase(r))
        world().badFrees++;
    // An answer still due is dropped, so no callback can reach userdata after the free. The break
    // is needed because erase makes the iterator invalid.
    for (auto it = world().resolves.begin(); it != world().resolves.end(); ++it)
        if (it->handle == r) {
            world().resolves.erase(it);
            break;
        }
    return 0;
}

inline AvahiServiceBrowser *BrowserNew(AvahiClient *, int, int, const char *, const char *, int,
                                       AvahiServiceBrowserCallback cb, void *userdata)
{
    if (world().browserNewFails)
        return nullptr;
    world().browserCb = cb;
    world().browserUserdata = userdata;
    // A new browser starts from the first scripted name again.
    world().browsedNext = 0;
    world().browserDone = false;
    return (AvahiServiceBrowser *)Token();
}

// One event a call: a resolver's answer, else the browser's next report,
// else the entry group's state; 1 once the poll was told to quit.
inline int PollIterate(AvahiSimplePoll *, int sleepMs)
{
    World &w = world();
    w.iterations++;
    // A negative time means a wait without end and is recorded as 1 << 30, above any limit a test
    // checks. The fake itself never sleeps.
    if (sleepMs < 0 || sleepMs > w.longestWait)
        w.longestWait = sleepMs < 0 ? 1 << 30 : sleepMs;
    if (!w.silent && !w.resolves.empty()) {
        // The request is copied and taken off the queue before the callback runs, because the
        // callback may free this resolver or make new ones and so change the queue.
        World::Pending p = w.resolves.front();
        w.resolves.pop_front();
        const Instance *found = nullptr;
        // The last published match wins. An instance marked as failing is passed over and ends in
        // a failure event, just like an unknown name.
        for (const Instance &i : w.published)
            if (i.name == p.name && !i.fails)
                found = &i;
        AvahiStringList *txt = found ? MakeList(found->txt) : nullptr;
        // On failure the host, address and text are null and the port is 0. The text list is freed
        // right after the callback, so the receiver has to copy what it keeps.
        p.cb((AvahiServiceResolver *)p.handle, -1, 0,
             found ? AvahiResolverFound : AvahiResolverFailure, p.name.c_str(), p.type.c_str(),
             "local", found ? found->host.c_str() : nullptr, (const AvahiAddress *)found,
             found ? found->port : 0, txt, 0, p.userdata);
        FreeList(txt);
    } else if (w.browserCb && !w.browserDone && !w.silent) {
        if (w.browsedNext < w.browsed.size()) {
            w.browserCb(nullptr, -1, 0, AvahiBrowserNew, w.browsed[w.browsedNext++].c_str(),
                        "_q9._tcp", "local", 0, w.browserUserdata);
        } else {
            // Set before the callback, so that the closing event is told once per browser.
            w.browserDone = true;
            w.browserCb(nullptr, -1, 0, w.browserFails ? AvahiBrowserFailure : AvahiBrowserAllForNow,
                        nullptr, "_q9._tcp", "local", 0, w.browserUserdata);
        }
    } else if (w.groupPending) {
        // Cleared first, so that a commit made inside the callback is still pending afterwards and
        // gets its own event.
        w.groupPending = false;
        w.groupCb(nullptr, w.groupState, w.groupUserdata);
    }
    // Read after the callback, so a quit made there ends this very iteration.
    return w.quit ? 1 : 0;
}

// Installs the stand-in for the life of the object.
class Install {
  public:
    Install()
    {
        // Starts from an empty world; whatever a test scripted before this point is lost.
        world() = World();
        f_avahi_simple_poll_new = PollNew;
        f_avahi_simple_poll_get = PollGet;
        f_avahi_simple_poll_loop = PollLoop;
        f_avahi_simple_poll_iterate = PollIterate;
        f_avahi_simple_poll_quit = PollQuit;
        f_avahi_simple_poll_free = PollFree;
        f_avahi_string_list_add_pair = AddPair;
        f_avahi_string_list_free = FreeList;
        f_avahi_address_snprint = AddressPrint;
        f_avahi_client_new = ClientNew;
        f_avahi_client_free = ClientFree;
        f_avahi_client_get_host_name_fqdn = HostFqdn;
        f_avahi_entry_group_new = GroupNew;
        f_avahi_entry_group_add_service_strlst = AddService;
        f_avahi_entry_group_add_service_subtype = AddSubtype;
        f_avahi_entry_group_commit = Commit;
        f_avahi_service_resolver_new = ResolverNew;
        f_avahi_service_resolver_free = ResolverFree;
        f_avahi_service_browser_new = BrowserNew;
        // Marks the table as filled, so the functions set above are the ones used.
        ZeroConf::SetLoaded(1);
    }
    ~Install()
    {
        // The fake functions stay in the table; only the loaded state is taken back.
        ZeroConf::SetLoaded(-1);
        ZeroConf::waitLimitMs = savedLimit;
    }
    // A copy would undo the installation when it is destroyed, while the first object is still in
    // use.
    Install(const Install &) = delete;
    Install &operator=(const Install &) = delete;

  private:
    // Initialized before the constructor body runs, so it holds the limit as it was before the
    // test changed it.
    int savedLimit = ZeroConf::waitLimitMs;
};

} // namespace zcfake
