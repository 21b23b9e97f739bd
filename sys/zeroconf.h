// Zeroconf name resolution: service discovery over multicast DNS in the
// domain "local", through the Avahi client libraries, which are loaded at
// run time and need not be present. One ZeroConf object carries out one
// operation: resolve a named instance of a service type, register an
// instance for as long as the object lives, or browse the instances of a
// type. Every wait is bounded by ZeroConf::waitLimitMs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"
#include "support/vararray.h"

// The parts of the Avahi client interface that are used here, declared for
// calls through pointers found at run time.
struct AvahiSimplePoll;
struct AvahiPoll;
struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiServiceResolver;
struct AvahiServiceBrowser;
struct AvahiAddress;
struct AvahiStringList {
    AvahiStringList *next;
    size_t size;
    uint8_t text[1];
};

typedef void (*AvahiClientCallback)(AvahiClient *client, int state, void *userdata);
typedef void (*AvahiEntryGroupCallback)(AvahiEntryGroup *group, int state, void *userdata);
typedef void (*AvahiServiceResolverCallback)(AvahiServiceResolver *resolver, int interface,
                                             int protocol, int event, const char *name,
                                             const char *type, const char *domain,
                                             const char *hostName, const AvahiAddress *address,
                                             uint16_t port, AvahiStringList *txt, int flags,
                                             void *userdata);
typedef void (*AvahiServiceBrowserCallback)(AvahiServiceBrowser *browser, int interface,
                                            int protocol, int event, const char *name,
                                            const char *type, const char *domain, int flags,
                                            void *userdata);

// The entry points, found by name when the libraries are loaded; tests put
// their own functions here.
extern AvahiSimplePoll *(*f_avahi_simple_poll_new)();
extern const AvahiPoll *(*f_avahi_simple_poll_get)(AvahiSimplePoll *poll);
extern int (*f_avahi_simple_poll_loop)(AvahiSimplePoll *poll);
extern int (*f_avahi_simple_poll_iterate)(AvahiSimplePoll *poll, int sleepMs);
extern void (*f_avahi_simple_poll_quit)(AvahiSimplePoll *poll);
extern void (*f_avahi_simple_poll_free)(AvahiSimplePoll *poll);
extern AvahiStringList *(*f_avahi_string_list_add_pair)(AvahiStringList *list, const char *key,
                                                        const char *value);
extern void (*f_avahi_string_list_free)(AvahiStringList *list);
extern char *(*f_avahi_address_snprint)(char *out, size_t length, const AvahiAddress *address);
extern AvahiClient *(*f_avahi_client_new)(const AvahiPoll *api, int flags,
                                          AvahiClientCallback callback, void *userdata,
                                          int *error);
extern void (*f_avahi_client_free)(AvahiClient *client);
extern const char *(*f_avahi_client_get_host_name_fqdn)(AvahiClient *client);
extern AvahiEntryGroup *(*f_avahi_entry_group_new)(AvahiClient *client,
                                                   AvahiEntryGroupCallback callback,
                                                   void *userdata);
extern int (*f_avahi_entry_group_add_service_strlst)(AvahiEntryGroup *group, int interface,
                                                     int protocol, int flags, const char *name,
                                                     const char *type, const char *domain,
                                                     const char *host, uint16_t port,
                                                     AvahiStringList *txt);
extern int (*f_avahi_entry_group_add_service_subtype)(AvahiEntryGroup *group, int interface,
                                                      int protocol, int flags, const char *name,
                                                      const char *type, const char *domain,
                                                      const char *subtype);
extern int (*f_avahi_entry_group_commit)(AvahiEntryGroup *group);
extern AvahiServiceResolver *(*f_avahi_service_resolver_new)(
    AvahiClient *client, int interface, int protocol, const char *name, const char *type,
    const char *domain, int addressProtocol, int flags, AvahiServiceResolverCallback callback,
    void *userdata);
extern int (*f_avahi_service_resolver_free)(AvahiServiceResolver *resolver);
extern AvahiServiceBrowser *(*f_avahi_service_browser_new)(AvahiClient *client, int interface,
                                                           int protocol, const char *type,
                                                           const char *domain, int flags,
                                                           AvahiServiceBrowserCallback callback,
                                                           void *userdata);

// The codes of the Avahi interface that are relied on.
enum AvahiCodes {
    AvahiClientRunning = 2,
    AvahiClientCollision = 3,
    AvahiClientFailure = 100,
    AvahiGroupEstablished = 2,
    AvahiGroupCollision = 3,
    AvahiGroupFailure = 4,
    AvahiResolverFound = 0,
    AvahiResolverFailure = 1,
    AvahiBrowserNew = 0,
    AvahiBrowserAllForNow = 3,
    AvahiBrowserFailure = 4,
    AvahiErrCollision = -8,
    AvahiIfUnspec = -1,
    AvahiProtoInet = 0,
};

// One row per instance found by a browse: seven parallel lists of texts.
class ZeroConfResults {
  public:
    StrBufArray name, port, host, description, version, unicode, target;
};

class ZeroConf {
  public:
    // The status of a registration whose name another host publishes.
    static const int kNameConflict = -65548;
    // The longest a resolve or a browse waits for its answers.
    static int waitLimitMs;
    // The library names, and the number of entry points looked up.
    static const char kCommonLibrary[];
    static const char kClientLibrary[];
    static const int kEntryPoints = 19;

    ~ZeroConf();
    ZeroConf(const ZeroConf &) = delete;
    ZeroConf &operator=(const ZeroConf &) = delete;

    // Loads the libraries once per process; later calls give the first
    // answer.
    static bool LoadLibraries();
    static void UnloadLibraries();
    // The loading itself, from the two libraries named: false when one is
    // missing or lacks an entry point (nothing stays open then).
    static bool LoadFrom(const char *commonLibrary, const char *clientLibrary);
    // Replaces the once-only answer: 1 takes the entry points as they are
    // set, 0 counts the libraries as missing, -1 loads again at the next
    // question.
    static void SetLoaded(int answer);

    // Clears the error when the text is usable as a service instance name.
    static void CheckName(const char *name, Error *e);

    // Null when the name is not usable or the libraries are missing;
    // nothing is reported then.
    static ZeroConf *NewResolver(const char *name, const char *type);
    // 0 resolved (address and port hold where it is), 1 not found within
    // the wait limit, -1 the Avahi calls failed.
    int Resolve();

    static ZeroConf *NewRegistrar(const char *name, const char *typeSpec, int port, Error *e);
    void AddTxt(const char *key, const char *value);
    // Publishes the instance while the object lives; the status.
    int Register(Error *e);

    static ZeroConf *NewBrowser(const char *type, Error *e);
    // Fills the results; 0 when the browse finished.
    int Browse(Error *e);

    // The results: columns 0 description, 1 host, 2 name, 3 port, 4 target,
    // 5 version, 6 unicode; "<null>" outside the table.
    int ResultCount() const;
    const char *GetResult(int column, int index) const;
    int PrintResults() const;
    void AddName(const char *instance);

    void Release();

    // The client's lookup: the address and port ("address:port") of the
    // instance called name, 1 when one was found.
    static int Lookup(const StrPtr &instance, const char *serviceType, StrBuf &candidate);

    StrBuf type;
    StrBuf subtype;
    StrBuf host;
    StrBuf name;
    StrBuf description;
    StrBuf version;
    StrBuf target;
    StrBuf address;
    int port = 0;
    int unicode = 0;
    int status = 0;
    int done = 0;

  private:
    ZeroConf() = default;

    void SetType(const char *typeSpec);
    int StartClient(AvahiClientCallback callback);
    // Iterates the poll in steps of at most stepMs until stop() holds, the
    // poll quits or fails, the iterations are used or the wait limit has
    // passed.
    void RunPoll(int stepMs, int maxIterations, int (*stop)(ZeroConf *z));
    void AddResult(const char *instance, const char *portText, const char *hostName,
                   const char *desc, const char *ver, const char *uni, const char *tgt);
    int NewRow(const char *instance);
    void Conflict(Error *e);

    static void ClientCallback(AvahiClient *client, int state, void *userdata);
    static void RegisterCallback(AvahiClient *client, int state, void *userdata);
    static void GroupCallback(AvahiEntryGroup *group, int state, void *userdata);
    static void ResolveCallback(AvahiServiceResolver *resolver, int interface, int protocol,
                                int event, const char *name, const char *type,
                                const char *domain, const char *hostName,
                                const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                                int flags, void *userdata);
    static void BrowseCallback(AvahiServiceBrowser *browser, int interface, int protocol,
                               int event, const char *name, const char *type, const char *domain,
                               int flags, void *userdata);
    static void BrowseResolveCallback(AvahiServiceResolver *resolver, int interface,
                                      int protocol, int event, const char *name,
                                      const char *type, const char *domain,
                                      const char *hostName, const AvahiAddress *address,
                                      uint16_t port, AvahiStringList *txt, int flags,
                                      void *userdata);

    ZeroConfResults *results = nullptr;
    AvahiSimplePoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiStringList *txt = nullptr;
    AvahiEntryGroup *group = nullptr;
    AvahiServiceResolver *resolver = nullptr;
    int outstanding = 0;
    int answered = 0; // the resolver has answered (and is gone)
};
