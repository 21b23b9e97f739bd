/*
 * Carries out one Avahi operation per object: resolving, registering or browsing. The New
 * functions make sure the libraries are loaded and hand the caller an object to delete. Each
 * operation starts a poll and a client; Avahi's callbacks get the object as userdata and record
 * what happened in flags, while RunPoll drives the poll until the flags satisfy the caller or time
 * runs out. Resolve and Browse free the Avahi objects before returning, but Register keeps them,
 * since the published entry lives only as long as its client. Library handles and entry points are
 * shared by the whole process.
 */
#include "sys/zeroconf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

#include "support/debug.h"
#include "support/msgs.h"
#include "sys/hostinfo.h"
#include "sys/timer.h"

// Null until LoadFrom fills them or a test sets them. The constructor is private and each New
// function asks LoadLibraries first, so the methods of an object may call them unchecked.
AvahiSimplePoll *(*f_avahi_simple_poll_new)() = nullptr;
const AvahiPoll *(*f_avahi_simple_poll_get)(AvahiSimplePoll *) = nullptr;
int (*f_avahi_simple_poll_loop)(AvahiSimplePoll *) = nullptr;
int (*f_avahi_simple_poll_iterate)(AvahiSimplePoll *, int) = nullptr;
void (*f_avahi_simple_poll_quit)(AvahiSimplePoll *) = nullptr;
void (*f_avahi_simple_poll_free)(AvahiSimplePoll *) = nullptr;
AvahiStringList *(*f_avahi_string_list_add_pair)(AvahiStringList *, const char *,
                                                 const char *) = nullptr;
void (*f_avahi_string_list_free)(AvahiStringList *) = nullptr;
char *(*f_avahi_address_snprint)(char *, size_t, const AvahiAddress *) = nullptr;
AvahiClient *(*f_avahi_client_new)(const AvahiPoll *, int, AvahiClientCallback, void *,
                                   int *) = nullptr;
void (*f_avahi_client_free)(AvahiClient *) = nullptr;
const char *(*f_avahi_client_get_host_name_fqdn)(AvahiClient *) = nullptr;
AvahiEntryGroup *(*f_avahi_entry_group_new)(AvahiClient *, AvahiEntryGroupCallback,
                                            void *) = nullptr;
int (*f_avahi_entry_group_add_service_strlst)(AvahiEntryGroup *, int, int, int, const char *,
                                              const char *, const char *, const char *, uint16_t,
                                              AvahiStringList *) = nullptr;
int (*f_avahi_entry_group_add_service_subtype)(AvahiEntryGroup *, int, int, int, const char *,
                                               const char *, const char *,
                                               const char *) = nullptr;
int (*f_avahi_entry_group_commit)(AvahiEntryGroup *) = nullptr;
AvahiServiceResolver *(*f_avahi_service_resolver_new)(AvahiClient *, int, int, const char *,
                                                      const char *, const char *, int, int,
                                                      AvahiServiceResolverCallback,
                                                      void *) = nullptr;
int (*f_avahi_service_resolver_free)(AvahiServiceResolver *) = nullptr;
AvahiServiceBrowser *(*f_avahi_service_browser_new)(AvahiClient *, int, int, const char *,
                                                    const char *, int,
                                                    AvahiServiceBrowserCallback,
                                                    void *) = nullptr;

int ZeroConf::waitLimitMs = 5000;
const char ZeroConf::kCommonLibrary[] = "libavahi-common.so.3";
const char ZeroConf::kClientLibrary[] = "libavahi-client.so.3";

namespace {

const char kDomain[] = "local";
// Stands for a TXT value the instance did not publish; PrintResults compares against it to leave
// out the target line.
const char kNone[] = "<none>";
const char kNull[] = "<null>";
const char kUnresolved[] = "unresolved";
const int kAddressSize = 40;
const int kResolveStepMs = 100;
const int kRegisterStepMs = 100;
// 30 steps of 100 ms make about 3000 ms, so with waitLimitMs at 5000 a registration runs out of
// steps first. Events that end a step early shorten it further.
const int kRegisterIterations = 30;
const int kBrowseStepMs = 1000;

// The entry points by name, each in its library (0 common, 1 client).
struct EntryPoint {
    // The address of one of the f_ pointers, untyped so that one table can hold all their
    // signatures.
    void *slot;
    const char *name;
    int library;
};

// The size comes from kEntryPoints, so a new row needs the constant raised too. A constant larger
// than the list would leave zeroed rows, and LoadFrom would look up a null name.
const EntryPoint entryPoints[ZeroConf::kEntryPoints] = {
    {&f_avahi_simple_poll_new, "avahi_simple_poll_new", 0},
    {&f_avahi_simple_poll_get, "avahi_simple_poll_get", 0},
    {&f_avahi_simple_poll_loop, "avahi_simple_poll_loop", 0},
    {&f_avahi_simple_poll_iterate, "avahi_simple_poll_iterate", 0},
    {&f_avahi_simple_poll_quit, "avahi_simple_poll_quit", 0},
    {&f_avahi_simple_poll_free, "avahi_simple_poll_free", 0},
    {&f_avahi_string_list_add_pair, "avahi_string_list_add_pair", 0},
    {&f_avahi_string_list_free, "avahi_string_list_free", 0},
    {&f_avahi_address_snprint, "avahi_address_snprint", 0},
    {&f_avahi_client_new, "avahi_client_new", 1},
    {&f_avahi_client_free, "avahi_client_free", 1},
    {&f_avahi_client_get_host_name_fqdn, "avahi_client_get_host_name_fqdn", 1},
    {&f_avahi_entry_group_new, "avahi_entry_group_new", 1},
    {&f_avahi_entry_group_add_service_strlst, "avahi_entry_group_add_service_strlst", 1},
    {&f_avahi_entry_group_add_service_subtype, "avahi_entry_group_add_service_subtype", 1},
    {&f_avahi_entry_group_commit, "avahi_entry_group_commit", 1},
    {&f_avahi_service_resolver_new, "avahi_service_resolver_new", 1},
    {&f_avahi_service_resolver_free, "avahi_service_resolver_free", 1},
    {&f_avahi_service_browser_new, "avahi_service_browser_new", 1},
};

// Indexed by EntryPoint::library. LoadFrom leaves either both open or both null.
void *handles[2] = {nullptr, nullptr};
// -1 not asked yet, 0 missing, 1 usable.
int loadAnswer = -1;

void CloseLibraries()
{
    for (void *&h : handles) {
        if (h)
            dlclose(h);
        h = nullptr;
    }
}

// Debug lines go to standard output at zeroconf level 1 and above.
void Trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char *fmt, ...)
{
    if (q9debug.GetLevel(DT_ZEROCONF) < 1)
        return;
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    fflush(stdout);
}

// The size is tested first because TXT data is counted, not terminated: memcmp must not read past
// a short entry.
int StartsWith(const char *text, size_t size, const char *word)
{
    size_t n = strlen(word);
    return size >= n && !memcmp(text, word, n);
}

// The TXT values of an instance: "description", "version" and "target"
// with "=" and a value, and "unicode" with or without one.
struct TxtValues {
    StrBuf description, version, target;
    int unicode = 0;
};

// Keys that are absent leave v as the caller filled it, which is how BrowseResolveCallback keeps
// its placeholders. A later entry with the same key overwrites an earlier one.
void ReadTxt(AvahiStringList *txt, TxtValues *v)
{
    struct {
        const char *key;
        StrBuf *value;
    } keys[] = {{"description", &v->description}, {"version", &v->version}, {"target", &v->target}};
    for (AvahiStringList *l = txt; l; l = l->next) {
        const char *text = (const char *)l->text;
        const char *eq = (const char *)memchr(text, '=', l->size);
        int known = 0;
        for (auto &k : keys) {
            if (eq && StartsWith(text, l->size, k.key)) {
                // The value is what remains after the '='. For "version=2.1" the size is 11 and
                // '=' stands at offset 7, so 11 - 7 - 1 = 3 characters are copied.
                k.value->Set(eq + 1, (int)(text + l->size - eq - 1));
                known = 1;
                break;
            }
        }
        if (!known && StartsWith(text, l->size, "unicode"))
            v->unicode = 1;
    }
}

// Is the text after p a positive decimal number's start?
int PositiveNumberAt(const char *p)
{
    int digits = 0, value = 0;
    // Nine digits at most keep the value within an int. What follows the digits is not looked at.
    for (; *p >= '0' && *p <= '9' && digits < 9; p++, digits++)
        value = value * 10 + (*p - '0');
    return digits && value > 0;
}

int OnlyDigits(const char *s)
{
    for (; *s; s++)
        if (*s < '0' || *s > '9')
            return 0;
    return 1;
}

// The names that must not stand as instance names: empty, ending in a
// blank, ending in a parenthesised number, all digits, or a port after
// the first ':'.
int BadName(const char *name)
{
    size_t n = strlen(name);
    // The empty test must come first, as it guards name[n - 1].
    if (!n || name[n - 1] == ' ' || name[n - 1] == '\t' || OnlyDigits(name))
        return 1;
    // Tries each '(' from the end until one fits: "depot (2)" is refused, while "depot (beta)" and
    // "depot (0)" pass.
    if (name[n - 1] == ')')
        for (const char *p = name + n - 1; p >= name; p--)
            if (*p == '(' && PositiveNumberAt(p + 1))
                return 1;
    // Only the first ':' counts: "server:1666" is refused, "server:main" passes.
    const char *colon = strchr(name, ':');
    return colon && PositiveNumberAt(colon + 1);
}

} // namespace

// --- the libraries -------------------------------------------------------------

bool ZeroConf::LoadFrom(const char *commonLibrary, const char *clientLibrary)
{
    // Open libraries win over the names passed: nothing is loaded again and the entry points stay
    // as they are.
    if (handles[0] && handles[1])
        return true;
    CloseLibraries();
    handles[0] = dlopen(commonLibrary, RTLD_LAZY);
    handles[1] = dlopen(clientLibrary, RTLD_LAZY);
    if (!handles[0] || !handles[1]) {
        CloseLibraries();
        return false;
    }
    for (const EntryPoint &ep : entryPoints) {
        void *f = dlsym(handles[ep.library], ep.name);
        if (!f) {
            CloseLibraries();
            return false;
        }
        // dlsym gives an object pointer. Copying its bytes avoids a cast to each function type and
        // relies on both kinds of pointer having the same size, as on POSIX systems.
        memcpy(ep.slot, &f, sizeof(f));
    }
    return true;
}

bool ZeroConf::LoadLibraries()
{
    // A failure is remembered like a success: only -1 leads to a load, so the answer stays no
    // until UnloadLibraries or SetLoaded changes it.
    if (loadAnswer < 0)
        loadAnswer = LoadFrom(kCommonLibrary, kClientLibrary) ? 1 : 0;
    return loadAnswer == 1;
}

// The entry points go with the libraries: the next question loads again.
void ZeroConf::UnloadLibraries()
{
    // Objects that still hold a client must be gone first: their Release calls through the entry
    // points, whose code may no longer be mapped after dlclose.
    CloseLibraries();
    loadAnswer = -1;
}

// Touches neither handles nor entry points. After -1 with the libraries still open, LoadFrom says
// yes at once and keeps the pointers as set.
void ZeroConf::SetLoaded(int answer) { loadAnswer = answer; }

// --- names ---------------------------------------------------------------------

void ZeroConf::CheckName(const char *instance, Error *e)
{
    if (!instance) {
        e->Set(MsgSupp::ZCRequireName);
        return;
    }
    // Set before the test and cleared for a good name, so success also wipes whatever e held
    // before.
    e->Set(MsgSupp::ZCInvalidName) << instance;
    if (!BadName(instance))
        e->Clear();
}

// --- resolving -----------------------------------------------------------------

ZeroConf *ZeroConf::NewResolver(const char *instance, const char *serviceType)
{
    Error e;
    CheckName(instance, &e);
    if (e.Test() || !LoadLibraries())
        return nullptr;
    ZeroConf *z = new ZeroConf;
    z->name.Set(instance);
    if (serviceType)
        z->type.Set(serviceType);
    return z;
}

// Returns 0 with poll and client set, or -1 with whatever was made left for Release. Both members
// are overwritten, so an object that still holds a client needs Release before another start.
int ZeroConf::StartClient(AvahiClientCallback callback)
{
    poll = f_avahi_simple_poll_new();
    if (!poll) {
        Trace("f_avahi_simple_poll_new failed\n");
        return -1;
    }
    int error = 0;
    // Avahi may run the callback before this returns, while the member client is still null. The
    // poll is therefore stored first, since callbacks quit it, and RegisterCallback works with the
    // client it is handed.
    client = f_avahi_client_new(f_avahi_simple_poll_get(poll), 0, callback, this, &error);
    if (!client) {
        Trace("f_avahi_client_new failed : %d\n", error);
        return -1;
    }
    return 0;
}

// Gives no reason for stopping: callers read the flags the callbacks left. A negative
// maxIterations leaves only the time limit.
void ZeroConf::RunPoll(int stepMs, int maxIterations, int (*stop)(ZeroConf *z))
{
    Timer clock;
    clock.Start();
    for (int i = 0; maxIterations < 0 || i < maxIterations; i++) {
        // Tested before the first wait, so flags already set during the start cost no time.
        if (stop(this))
            return;
        int left = waitLimitMs - clock.ElapsedMs();
        if (left <= 0)
            return;
        // The wait is cut to the time left: with a step of 1000, a limit of 5000 and 4700 ms gone,
        // it is at most 300. A nonzero answer means that the poll was quit or failed.
        if (f_avahi_simple_poll_iterate(poll, stepMs < left ? stepMs : left) != 0)
            return;
    }
}

int ZeroConf::Resolve()
{
    // Cleared before the client starts, because callbacks may run from inside the Avahi calls
    // below.
    done = 0;
    answered = 0;
    int result = StartClient(ClientCallback);
    if (!result) {
        // Should the callback run inside this call, the assignment afterwards would bring back a
        // pointer already freed; answered is what reveals that.
        resolver = f_avahi_service_resolver_new(client, AvahiIfUnspec, AvahiProtoInet,
                                                name.Text(), type.Text(), kDomain,
                                                AvahiProtoInet, 0, ResolveCallback, this);
        if (!resolver) {
            result = -1;
        } else {
            // An answer frees the resolver; without one in time it goes here.
            if (answered)
                resolver = nullptr;
            RunPoll(kResolveStepMs, -1, [](ZeroConf *z) { return z->answered; });
            if (resolver)
                f_avahi_service_resolver_free(resolver);
            resolver = nullptr;
            // done is set only by a found event, so a resolver that answers with a failure gives
            // 1, just like silence.
            result = done ? 0 : 1;
        }
    }
    // Only Avahi's objects go; the texts copied into this object remain for the caller.
    Release();
    return result;
}

// Only traces: Resolve and Browse take their outcome from the resolver and browser callbacks.
void ZeroConf::ClientCallback(AvahiClient *, int state, void *)
{
    Trace("client_callback state = %d\n", state);
}

void ZeroConf::ResolveCallback(AvahiServiceResolver *r, int, int, int event, const char *,
                               const char *, const char *, const char *hostName,
                               const AvahiAddress *a, uint16_t resolvedPort,
                               AvahiStringList *txtList, int, void *userdata)
{
    ZeroConf *z = (ZeroConf *)userdata;
    Trace("resolve_callback event = %d\n", event);
    if (event == AvahiResolverFound) {
        // Starts zeroed, so a missing address yields an empty text.
        char text[kAddressSize] = {};
        if (a)
            f_avahi_address_snprint(text, sizeof(text), a);
        text[kAddressSize - 1] = 0;
        z->address.Set(text);
        z->port = resolvedPort;
        if (hostName)
            z->host.Set(hostName);
        TxtValues v;
        ReadTxt(txtList, &v);
        z->description.Set(v.description);
        z->version.Set(v.version);
        z->target.Set(v.target);
        z->unicode = v.unicode;
        z->done = 1;
    }
    z->answered = 1;
    // This callback frees the resolver itself, on success and failure alike; the member is nulled
    // so that Resolve does not free it a second time.
    z->resolver = nullptr;
    f_avahi_simple_poll_quit(z->poll);
    f_avahi_service_resolver_free(r);
}

// A bad name, missing libraries and a failed resolve look alike to the caller: 0, with candidate
// untouched.
int ZeroConf::Lookup(const StrPtr &instance, const char *serviceType, StrBuf &candidate)
{
    StrBuf text(instance);
    std::unique_ptr<ZeroConf> z(NewResolver(text.Text(), serviceType));
    if (!z || z->Resolve() != 0)
        return 0;
    candidate.Clear();
    candidate << z->address << ":" << z->port;
    return 1;
}

// --- registering ---------------------------------------------------------------

ZeroConf *ZeroConf::NewRegistrar(const char *instance, const char *typeSpec, int registerPort,
                                 Error *e)
{
    CheckName(instance, e);
    if (e->Test())
        return nullptr;
    if (!LoadLibraries()) {
        e->Set(MsgSupp::ZCLoadLibFailed);
        return nullptr;
    }
    ZeroConf *z = new ZeroConf;
    HostInfo hostInfo;
    // Not finding the host name is no error: RegisterCallback passes Avahi a null host, not this
    // text.
    if (!hostInfo.GetHost(z->host))
        z->host.Clear();
    z->name.Set(instance);
    z->port = registerPort;
    z->SetType(typeSpec ? typeSpec : "");
    return z;
}

void ZeroConf::SetType(const char *typeSpec)
{
    const char *comma = strchr(typeSpec, ',');
    if (!comma) {
        type.Set(typeSpec);
        return;
    }
    // The type must be set first, as the subtype is built from it: "_q9._tcp,_main" gives type
    // "_q9._tcp" and subtype "_main._sub._q9._tcp".
    type.Set(typeSpec, (int)(comma - typeSpec));
    subtype.Clear();
    subtype << (comma + 1) << "._sub." << type;
}

void ZeroConf::AddTxt(const char *key, const char *value)
{
    // Avahi returns the new head of the list, which must replace the old one. Pairs have to be
    // added before Register, whose callback passes the list on.
    if (key)
        txt = f_avahi_string_list_add_pair(txt, key, value);
}

// Does not call Release, because freeing the client would withdraw the instance; that is left to
// the destructor.
int ZeroConf::Register(Error *e)
{
    status = 0;
    done = 0;
    int result = StartClient(RegisterCallback);
    // The client callback may already have failed the registration from inside StartClient; then
    // there is nothing to wait for.
    if (!result && !status)
        RunPoll(kRegisterStepMs, kRegisterIterations,
                [](ZeroConf *z) { return (int)(z->done || z->status); });
    if (!result)
        result = status;
    if (result == kNameConflict)
        Conflict(e);
    else if (result)
        e->Set(MsgSupp::ZCRegistryFailed) << result;
    return result;
}

// Who holds the name: told when it can be found.
void ZeroConf::Conflict(Error *e)
{
    // A second object does the lookup, leaving this one's client and status alone. The type is
    // fixed, whatever type was being registered. When nothing is found e stays as it was, and the
    // return value of Register alone tells of the conflict.
    std::unique_ptr<ZeroConf> other(NewResolver(name.Text(), "_q9._tcp"));
    if (other && other->Resolve() == 0)
        e->Set(MsgSupp::ZCNameConflict) << name << other->host << other->port;
}

void ZeroConf::RegisterCallback(AvahiClient *c, int state, void *userdata)
{
    ZeroConf *z = (ZeroConf *)userdata;
    // One entry group serves every call.
    if (!z->group)
        z->group = f_avahi_entry_group_new(c, GroupCallback, z);
    Trace("register_callback state = %d\n", state);
    if (state == AvahiClientCollision) {
        z->status = kNameConflict;
    } else if (state == AvahiClientFailure) {
        z->status = -1;
    } else if (state == AvahiClientRunning) {
        Trace("register type = [%s]\n", z->type.Text());
        // Nothing is published before the commit. r carries the first failure past the later
        // steps: a missing group gives -1, and subtype and commit run only while r is 0.
        int r = z->group ? f_avahi_entry_group_add_service_strlst(
                               z->group, AvahiIfUnspec, AvahiProtoInet, 0, z->name.Text(),
                               z->type.Text(), kDomain, nullptr, (uint16_t)z->port, z->txt)
                         : -1;
        if (!r && z->subtype.Length()) {
            Trace("register subtype = [%s]\n", z->subtype.Text());
            r = f_avahi_entry_group_add_service_subtype(z->group, AvahiIfUnspec, AvahiProtoInet,
                                                        0, z->name.Text(), z->type.Text(),
                                                        kDomain, z->subtype.Text());
        }
        if (!r)
            r = f_avahi_entry_group_commit(z->group);
        // A clash can arrive as an error code here or as a state; both become kNameConflict, so
        // Register has one value to test.
        if (r)
            z->status = r == AvahiErrCollision ? kNameConflict : r;
    }
    // Success does not quit the poll: the commit only begins the registration, and GroupCallback
    // learns how it ends.
    if (z->status)
        f_avahi_simple_poll_quit(z->poll);
}

void ZeroConf::GroupCallback(AvahiEntryGroup *, int state, void *userdata)
{
    ZeroConf *z = (ZeroConf *)userdata;
    Trace("entry_group_callback state = %d\n", state);
    // States other than these three are steps on the way, so they return without quitting and the
    // wait goes on.
    if (state == AvahiGroupEstablished)
        z->done = 1;
    else if (state == AvahiGroupCollision)
        z->status = kNameConflict;
    else if (state == AvahiGroupFailure)
        z->status = -1;
    else
        return;
    f_avahi_simple_poll_quit(z->poll);
}

// --- browsing --------------------------------------------------------------------

ZeroConf *ZeroConf::NewBrowser(const char *serviceType, Error *e)
{
    if (!LoadLibraries()) {
        e->Set(MsgSupp::ZCLoadLibFailed);
        return nullptr;
    }
    ZeroConf *z = new ZeroConf;
    if (serviceType)
        z->type.Set(serviceType);
    return z;
}

int ZeroConf::Browse(Error *e)
{
    // Each browse starts a fresh table, so pointers got earlier from GetResult must not be used
    // after this.
    delete results;
    results = new ZeroConfResults;
    done = 0;
    status = 0;
    // Resolvers started by BrowseCallback that have not answered yet.
    outstanding = 0;
    int result = StartClient(ClientCallback);
    if (!result) {
        // The browser is not stored: freeing the client in Release frees it, along with resolvers
        // still unanswered.
        if (!f_avahi_service_browser_new(client, AvahiIfUnspec, AvahiProtoInet, type.Text(),
                                         kDomain, 0, BrowseCallback, this)) {
            Trace("f_avahi_service_browser failed\n");
            result = -1;
        } else {
            // Listed and resolved, as far as the wait limit allows.
            RunPoll(kBrowseStepMs, -1,
                    [](ZeroConf *z) { return (int)(z->status || (z->done && z->outstanding <= 0)); });
            // 0 can go with a partial table: the listing ended, but time ran out with resolvers
            // outstanding. 1 means that the listing itself did not end.
            result = status ? status : done ? 0 : 1;
        }
    }
    Release();
    if (result)
        e->Set(MsgSupp::ZCBrowseFailed) << "avahi" << result;
    return result;
}

void ZeroConf::BrowseCallback(AvahiServiceBrowser *, int, int, int event, const char *instance,
                              const char *, const char *, int, void *userdata)
{
    ZeroConf *z = (ZeroConf *)userdata;
    Trace("browse_callback event = %d\n", event);
    if (event == AvahiBrowserNew && instance) {
        // A browse event brings no host, port or TXT values, so each instance gets its own
        // resolver. One that cannot be created is not counted, or the browse would wait for it in
        // vain.
        if (f_avahi_service_resolver_new(z->client, AvahiIfUnspec, AvahiProtoInet, instance,
                                         z->type.Text(), kDomain, AvahiProtoInet, 0,
                                         BrowseResolveCallback, z))
            z->outstanding++;
    } else if (event == AvahiBrowserAllForNow) {
        // The poll is not quit here, as resolvers may still be at work; the stop test in Browse
        // waits for them.
        z->done = 1;
    } else if (event == AvahiBrowserFailure) {
        z->status = -1;
        z->done = 1;
        f_avahi_simple_poll_quit(z->poll);
    }
}

void ZeroConf::BrowseResolveCallback(AvahiServiceResolver *r, int, int, int event,
                                     const char *instance, const char *, const char *,
                                     const char *hostName, const AvahiAddress *,
                                     uint16_t resolvedPort, AvahiStringList *txtList, int,
                                     void *userdata)
{
    ZeroConf *z = (ZeroConf *)userdata;
    Trace("resolve_browse_callback event = %d\n", event);
    if (event == AvahiResolverFound) {
        TxtValues v;
        v.description.Set(kNone);
        v.version.Set(kNone);
        v.target.Set(kNone);
        ReadTxt(txtList, &v);
        StrBuf portText;
        portText << (int)resolvedPort;
        z->AddResult(instance ? instance : "", portText.Text(), hostName ? hostName : "",
                     v.description.Text(), v.version.Text(), v.unicode ? "1" : "0",
                     v.target.Text());
    } else {
        // The placeholder is also the name, and names are unique in the table, so several failures
        // share one row.
        z->AddResult(kUnresolved, kUnresolved, kUnresolved, kUnresolved, kUnresolved,
                     kUnresolved, kUnresolved);
    }
    // Happens once per resolver, since it is freed right after its first answer.
    z->outstanding--;
    f_avahi_service_resolver_free(r);
}

// --- results -----------------------------------------------------------------------

void ZeroConf::AddResult(const char *instance, const char *portText, const char *hostName,
                         const char *desc, const char *ver, const char *uni, const char *tgt)
{
    // The first row for a name stays; the same instance reported again adds nothing.
    if (!NewRow(instance))
        return;
    // All seven lists grow together, so that one index means one instance.
    results->name.Put(StrRef(instance));
    results->port.Put(StrRef(portText));
    results->host.Put(StrRef(hostName));
    results->description.Put(StrRef(desc));
    results->version.Put(StrRef(ver));
    results->unicode.Put(StrRef(uni));
    results->target.Put(StrRef(tgt));
}

void ZeroConf::AddName(const char *instance)
{
    // The other six lists do not grow; GetResult answers "<null>" where a column is shorter than
    // the names.
    if (NewRow(instance))
        results->name.Put(StrRef(instance));
}

// Whether the instance may have a row: a usable name not listed yet.
int ZeroConf::NewRow(const char *instance)
{
    Error e;
    CheckName(instance, &e);
    if (e.Test())
        return 0;
    // Made on demand, so AddName also works without a browse.
    if (!results)
        results = new ZeroConfResults;
    return results->name.Find(StrRef(instance)) < 0;
}

int ZeroConf::ResultCount() const { return results ? results->name.Count() : 0; }

const char *ZeroConf::GetResult(int column, int index) const
{
    if (!results || index < 0 || index >= ResultCount())
        return kNull;
    // This order is the column numbering that PrintResults relies on; reordering it would put
    // values under the wrong labels.
    const StrBufArray *columns[] = {&results->description, &results->host, &results->name,
                                    &results->port,        &results->target, &results->version,
                                    &results->unicode};
    if (column < 0 || column >= (int)(sizeof(columns) / sizeof(columns[0])) ||
        index >= columns[column]->Count())
        return kNull;
    return columns[column]->Get(index)->Text();
}

int ZeroConf::PrintResults() const
{
    for (int i = 0; i < ResultCount(); i++) {
        printf("        name = [%s]\n", GetResult(2, i));
        printf(" description = [%s]\n", GetResult(0, i));
        printf("     version = [%s]\n", GetResult(5, i));
        printf("    hostname = [%s]\n", GetResult(1, i));
        printf("        port = [%s]\n", GetResult(3, i));
        // atoi reads "unresolved" and "<null>" as 0, so these print no line.
        if (atoi(GetResult(6, i)) > 0)
            printf("     unicode = [enabled]\n");
        if (strcmp(GetResult(4, i), kNone))
            printf("      target = [%s]\n", GetResult(4, i));
        printf("\n");
    }
    fflush(stdout);
    return ResultCount();
}

// --- life --------------------------------------------------------------------------

void ZeroConf::Release()
{
    // The client goes before the poll it runs on. group and resolver are only nulled, as they go
    // with the client. Nulling the pointers lets the destructor call this again after Resolve or
    // Browse.
    if (txt)
        f_avahi_string_list_free(txt);
    if (client)
        f_avahi_client_free(client);
    if (poll)
        f_avahi_simple_poll_free(poll);
    txt = nullptr;
    client = nullptr;
    poll = nullptr;
    group = nullptr;
    resolver = nullptr;
}

ZeroConf::~ZeroConf()
{
    Release();
    delete results;
}
