// Client: one connection of the client library to a version-control
// server together with everything a command needs: the settings, the
// protocol values the server announced, character-set translation, the
// ring of commands in flight and the state that the handlers of the
// server's calls share.
//
// A command runs like this: the caller puts the command's variables and
// arguments into the send buffer, StartCommand adds the per-command
// variables and invokes "user-" followed by the command name, and
// WaitCommand dispatches the calls the server makes back into the
// command's ClientUser until the server releases the command.
//
// Settings are resolved lazily (explicit value, then the environment or
// the configuration file, then a built-in default) and kept; an empty
// value is resolved again at the next read.
#pragma once

#include "client/clientuser.h"
#include "client/rpc.h"
#include "support/handle.h"
#include "sys/ignore.h"

class CharSetCvt;
class Enviro;
class FileSys;
class StrBufArray;
class TransDict;
class ViewMap;

// The values the server announces in its "protocol" call.
struct ClientProtocolValues {
    int xfiles = -1;
    int serverLevel = 0;
    int nocase = 0;
    int security = 0;
    int unicode = 0;
};

class Client : public Rpc {
  public:
    // At most this many commands are in flight on one connection.
    static constexpr int kRingSize = 4;
    // The server address used when neither a setting nor Q9PORT names one.
    static const char kDefaultPort[];
    // Flag bits.
    enum { FLAG_IGNORE_PASSWD = 8, FLAG_NO_TICKET_FILE = 16 };

    // Finds a server of the service type under name through zeroconf: the
    // answer's address and port ("address:port") into candidate, 1 when
    // one was found. Null uses ZeroConf::Lookup.
    static int (*zeroconfLookup)(const StrPtr &name, const char *service, StrBuf &candidate);

    Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    ~Client() override;

    // A variable set on the Client is always sent as given.
    void PutVar(const StrPtr &name, const StrPtr &value) override;

    // --- connection and commands ---
    void Init(Error *e);
    void StartCommand(const char *func, ClientUser *ui);
    // Waits until ui's command has completed; null waits for all.
    void WaitCommand(ClientUser *ui);
    void Run(const char *func, ClientUser *ui);
    // Ends the connection; non-zero when it failed or any command
    // reported an error.
    int Release(Error *e);
    int Dropped();
    int GetErrors() const { return errors; }
    int GetFatals() const { return fatals; }

    void SetCommandVars();
    // Answers the server: the variables received (except "data" and
    // "func") go back with the call of func.
    void InvokeConfirm(const StrPtr &func);
    void ClearTransDicts();
    const StrPtr *GetProtocol(const StrPtr &name);
    void SetProtocol(const char *name, const char *value);
    void SetProtocolText(const char *text);
    void SetTranslation(int output, int content, int fnames, int dialog);
    void SetArgv(int argc, char *const *argv);
    void SetVersion(const char *text);
    void SetProg(const char *text);
    // Off by default: a port name that does not resolve is then not looked
    // up through zeroconf, which would hand the connection (and the
    // credentials sent on it) to any host announcing the service.
    void SetZeroconfFallback(int on) { zeroconfFallback = on; }
    int GetZeroconfFallback() const { return zeroconfFallback; }
    // The peer address of a connection found through zeroconf.
    const StrPtr &GetZeroconfAddress() const { return zeroconfAddress; }

    // --- settings ---
    const StrPtr &GetCharset();
    const StrPtr &GetClient();
    const StrPtr &GetClientPath();
    const StrPtr &GetCwd();
    const StrPtr &GetHost();
    const StrPtr &GetOs();
    const StrPtr &GetPort();
    const StrPtr &GetUser();
    const StrPtr &GetPassword();
    const StrPtr &GetSecondPassword() const { return password2; }
    const StrPtr &GetLanguage();
    const StrPtr &GetTicketFile();
    const StrPtr &GetTrustFile();
    const StrPtr &GetIgnoreFile();
    const StrPtr &GetLoginSSO();
    const StrPtr &GetConfig();
    const StrPtr &GetBuild() const { return build; }

    void SetCharset(const char *v) { SetCharset(StrRef(v)); }
    void SetClient(const char *v) { SetClient(StrRef(v)); }
    void SetClientPath(const char *v) { SetClientPath(StrRef(v)); }
    void SetCwd(const char *v) { SetCwd(StrRef(v)); }
    void SetCwdNoReload(const char *v) { SetCwdNoReload(StrRef(v)); }
    void SetHost(const char *v) { SetHost(StrRef(v)); }
    void SetLanguage(const char *v) { SetLanguage(StrRef(v)); }
    void SetPassword(const char *v) { SetPassword(StrRef(v)); }
    void SetPort(const char *v) { SetPort(StrRef(v)); }
    void SetTicketFile(const char *v) { SetTicketFile(StrRef(v)); }
    void SetUser(const char *v) { SetUser(StrRef(v)); }
    void SetCharset(const StrPtr &v) { charset.Set(v); }
    void SetClient(const StrPtr &v) { client.Set(v); }
    // The workspace roots (';' between them) that the server's file calls
    // may touch; while none is set they may touch nothing.
    void SetClientPath(const StrPtr &v) { clientPath.Set(v); }
    void SetCwd(const StrPtr &v);
    void SetCwdNoReload(const StrPtr &v) { cwd.Set(v); }
    void SetHost(const StrPtr &v) { host.Set(v); }
    void SetLanguage(const StrPtr &v) { language.Set(v); }
    void SetPassword(const StrPtr &v);
    void SetPort(const StrPtr &v) { port.Set(v); }
    void SetTicketFile(const StrPtr &v) { ticketFile.Set(v); }
    void SetUser(const StrPtr &v);
    void SetIgnorePassword() { flags |= FLAG_IGNORE_PASSWD; }
    // Tickets are neither looked up in nor written to the ticket file: a
    // login's ticket stays on this connection only (a front end that
    // serves many users keeps each user's ticket itself).
    void SetNoTicketFile() { flags |= FLAG_NO_TICKET_FILE; }
    int NoTicketFile() const { return (flags & FLAG_NO_TICKET_FILE) != 0; }
    // A password (a ticket) that came from the ticket file entry of the
    // server address source, and belongs to that address only.
    void SetPasswordFrom(const StrPtr &v, const StrPtr &source);

    // Persistent setters: the value is tried as a persistent setting
    // (reported in e), then set as by the setter whatever that gave.
    void StoreCharset(const char *v, Error *e);
    void StoreClient(const char *v, Error *e);
    void StoreHost(const char *v, Error *e);
    void StoreLanguage(const char *v, Error *e);
    void StorePassword(const char *v, Error *e);
    void StorePort(const char *v, Error *e);
    void StoreUser(const char *v, Error *e);

    // --- server trust ---
    // The pseudo-users of the trust file: the trusted key of an address,
    // and a replacement key announced in advance.
    static const char kTrustedKeyUser[];
    static const char kReplacementKeyUser[];
    // Leaves e untouched when the connection has no key (plain TCP) or its
    // key is the trusted one; a matching replacement key becomes trusted.
    void CheckHostKey(Error *e, const StrPtr &trustFile);
    // The local "trust" command, with the options the caller set.
    void TrustCommand(Error *e);
    void InstallTrust(const StrPtr &address, const StrPtr &user, const StrPtr &fingerprint,
                      Error *e);
    void RemoveTrust(const StrPtr &address, const StrPtr &user, Error *e);
    void ShowFingerprint(const StrPtr &desc, const StrPtr &fingerprint);

    // --- state shared with the handlers of the server's calls ---
    // The user of the oldest command in flight (a default user when none).
    ClientUser *CurrentUser();
    // Counts a tagged record as taken (wanted) or dropped unread; answers
    // wanted. The counts of a command go to the rpc debug lines (level 1)
    // when it ends, with the values of the messages read meanwhile and the
    // most memory the process has held so far.
    int CountRecord(int wanted)
    {
        ++(wanted ? recordCounts.taken : recordCounts.dropped);
        return wanted;
    }
    // A warning or failure is counted, goes to the current user's
    // HandleError and is cleared; below a warning nothing happens.
    void ReportHandlerError(Error *e);
    void CountError() { ++errors; }
    void CountFatal() { ++fatals; }
    HandleTable &Handles() { return handles; }
    // The ignore rules of the files this client checks and adds.
    IgnoreRules *GetIgnore() { return ignore; }
    ClientProtocolValues &Protocol() { return protocol; }
    Enviro *GetEnviro() { return enviro; }
    StrDict *OutputDict() { return outputDict; }
    StrDict *FileNameDict() { return fnameDict; }
    // The converter of the output dictionary (UTF-8 to the output
    // character set; owned by that dictionary), null without one.
    CharSetCvt *OutputCvt() { return outputCvt; }
    CharSetCvt *ContentCvt(int reverse) { return contentCvt[reverse ? 1 : 0]; }
    CharSetCvt *DialogCvt(int reverse) { return dialogCvt[reverse ? 1 : 0]; }
    int ContentCharSet() const { return contentCharSet; }
    int OutputCharSet() const { return outputCharSet; }
    int IsTranslating() const { return translating; }
    // Text in the output character set becomes UTF-8 (unchanged when there
    // is none, or it cannot be converted).
    void OutputToUtf8(StrBuf &text);
    // The server's own address (client-Crypto), the remembered password
    // digest and the last prompt answer, kept for the login handlers.
    const StrPtr &GetServerAddress() const { return serverAddress; }
    void SetServerAddress(const StrPtr &v) { serverAddress.Set(v); }
    StrBuf &PasswordDigest() { return passwordDigest; }
    StrBuf &LastPrompt() { return lastPrompt; }
    // A file object for the workspace file the server names in the
    // variable pathVar (in the file-name character set), of the type the
    // variable "type" gives. Null when the path is refused: outside the
    // workspace roots, or the ticket or trust file; the refusal has been
    // reported to the current user. Defined with the file handlers.
    FileSys *MakeClientFile(const char *pathVar, Error *e);
    FileSys *MakeClientFile(Error *e);
    // The files of the tree at dir that a reconcile may add, onto found in
    // the order of a walk sorted ignoring case: with traverse through its
    // folders; the ignore rules apply unless skipIgnore; entries must match
    // the filter (a link to a folder with a trailing "/"). Defined with the
    // check handlers.
    void ReconcileAddDir(const char *dir, int traverse, int skipIgnore, ViewMap *filter,
                         StrBufArray *found, Error *e);

  private:
    void ClearTranslation();
    TransDict *MakeTransDict(CharSetCvt *cvt);
    void ReportConnectionError(ClientUser *u);
    void EndAfterFatal();
    void Connected(Error *e);
    void ConnectFailed(Error *e);
    void TryZeroconf(const NetPortParser &pp, Error *e);
    void RunTrustCommand(ClientUser *ui);
    void LookupPassword();
    void PasswordLookupName(StrBuf &name);
    int FromTicketFile(const StrPtr &address, const StrPtr &name);
    const StrPtr &Resolved(StrBuf &value, const char *name, const char *fallback);

    RpcService service;
    HandleTable handles;
    CharSetCvt *contentCvt[2] = {nullptr, nullptr};
    CharSetCvt *dialogCvt[2] = {nullptr, nullptr};
    StrDict *outputDict;
    StrDict *fnameDict;
    CharSetCvt *outputCvt = nullptr;
    int contentCharSet = 0;
    int outputCharSet = 0;
    ClientProtocolValues protocol;

    // The commands in flight, oldest at head. A command started from a
    // callback while the ring is full still finds a slot: it waits for
    // the oldest after it was sent, as the fourth does.
    ClientUser *ring[kRingSize + 1] = {};
    // The user of the running trust command.
    ClientUser *trustUser = nullptr;
    int head = 0;
    int count = 0;
    int pipelining = 0;
    int trustChecked = 0;
    int errors = 0;
    int fatals = 0;
    struct RecordCounts {
        int taken = 0;
        int dropped = 0;
        int64_t valuesBefore = 0;
    } recordCounts;
    void ReportRecords();

    StrBuf charset;
    StrBuf client;
    StrBuf clientPath;
    StrBuf cwd;
    StrBuf host;
    StrBuf os;
    StrBuf serverAddress;
    StrBuf port;
    StrBuf user;
    StrBuf password;
    StrBuf password2;
    StrBuf ticketKey;
    StrBuf language;
    StrBuf ticketFile;
    StrBuf trustFile;
    StrBuf passwordDigest;
    StrBuf lastPrompt;
    StrBuf loginSSO;
    StrBuf ignoreFile;
    StrRef build;

    Enviro *enviro;
    IgnoreRules *ignore;
    int flags = 0;
    int translating = 0;
    int zeroconfFallback = 0;
    StrBuf zeroconfAddress;
    StrBuf protocolNumber;
    // Serves commands started without a user of their own.
    ClientUser defaultUser;
};
