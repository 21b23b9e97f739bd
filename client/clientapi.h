// ClientApi: the single object through which a caller talks to the
// version-control server. It owns one Client (the connection with its
// settings) and forwards every operation to it. It is also a dictionary:
// variables and positional arguments put into it travel with the next
// command, and variables read from it are those of the message being
// handled.
//
//     ClientApi api;
//     api.SetProtocol("tag", "");
//     api.SetPort("server:1919");
//     api.Init(&e);
//     api.SetArgv(argc, argv);
//     api.Run("fstat", &pane);
//     api.Release(&e);
#pragma once

#include "client/client.h"
#include "support/strdict.h"

class KeepAlive;

class ClientApi : public StrDict {
  public:
    ClientApi();
    explicit ClientApi(ClientUser *ui);
    ClientApi(const ClientApi &) = delete;
    ClientApi &operator=(const ClientApi &) = delete;
    // A connection still open is closed without telling the server.
    ~ClientApi() override;

    StrPtr *FindVar(const StrPtr &name) override;
    void PutVar(const StrPtr &name, const StrPtr &value) override;

    void SetDefaultUser(ClientUser *ui) { defaultUser = ui; }

    // --- connection ---
    void Init(Error *e) { client->Init(e); }
    void SetKeepAlive(KeepAlive *k) { client->SetKeepAlive(k); }
    // A limit of `seconds` from now on all waits of the connection and its
    // commands together (0: none); see Rpc::SetDeadline. A command whose
    // wait passes it ends with MsgRpc::Deadline told to its user.
    void SetDeadline(int seconds) { client->SetDeadline(seconds); }
    int Release(Error *e) { return client->Release(e); }
    int Dropped() { return client->Dropped(); }
    int GetErrors() { return client->GetErrors(); }

    // --- commands ---
    void Run(const char *func, ClientUser *ui) { client->Run(func, ui); }
    // With the default user; a command started without any user is
    // served by a console user of the Client's own.
    void Run(const char *func) { client->Run(func, defaultUser); }
    void StartCommand(const char *func, ClientUser *ui) { client->StartCommand(func, ui); }
    void WaitCommand(ClientUser *ui) { client->WaitCommand(ui); }
    void SetVersion(const char *text) { client->SetVersion(text); }
    void SetProg(const char *text) { client->SetProg(text); }

    // --- protocol ---
    void SetProtocol(const char *name, const char *value) { client->SetProtocol(name, value); }
    void SetProtocolText(const char *text) { client->SetProtocolText(text); }
    const StrPtr *GetProtocol(const char *name) { return client->GetProtocol(StrRef(name)); }

    // --- settings ---
    void SetCharset(const char *v) { client->SetCharset(v); }
    void SetClient(const char *v) { client->SetClient(v); }
    // The workspace roots (';'-separated) whose files the server's file
    // calls may name.
    void SetClientPath(const char *v) { client->SetClientPath(v); }
    void SetCwd(const char *v) { client->SetCwd(v); }
    void SetCwdNoReload(const char *v) { client->SetCwdNoReload(v); }
    void SetHost(const char *v) { client->SetHost(v); }
    void SetLanguage(const char *v) { client->SetLanguage(v); }
    void SetPassword(const char *v) { client->SetPassword(v); }
    void SetPort(const char *v) { client->SetPort(v); }
    void SetTicketFile(const char *v) { client->SetTicketFile(v); }
    void SetUser(const char *v) { client->SetUser(v); }
    void SetCharset(const StrPtr &v) { client->SetCharset(v); }
    void SetClient(const StrPtr &v) { client->SetClient(v); }
    void SetCwd(const StrPtr &v) { client->SetCwd(v); }
    void SetCwdNoReload(const StrPtr &v) { client->SetCwdNoReload(v); }
    void SetHost(const StrPtr &v) { client->SetHost(v); }
    void SetLanguage(const StrPtr &v) { client->SetLanguage(v); }
    void SetPassword(const StrPtr &v) { client->SetPassword(v); }
    void SetPort(const StrPtr &v) { client->SetPort(v); }
    void SetTicketFile(const StrPtr &v) { client->SetTicketFile(v); }
    void SetUser(const StrPtr &v) { client->SetUser(v); }

    const StrPtr &GetClient() { return client->GetClient(); }
    const StrPtr &GetUser() { return client->GetUser(); }
    const StrPtr &GetPassword() { return client->GetPassword(); }
    const StrPtr &GetPort() { return client->GetPort(); }
    const StrPtr &GetHost() { return client->GetHost(); }
    const StrPtr &GetLanguage() { return client->GetLanguage(); }
    const StrPtr &GetCharset() { return client->GetCharset(); }
    const StrPtr &GetCwd() { return client->GetCwd(); }
    const StrPtr &GetOs() { return client->GetOs(); }
    const StrPtr &GetConfig() { return client->GetConfig(); }

    void StoreUser(const char *v, Error *e) { client->StoreUser(v, e); }
    void StorePort(const char *v, Error *e) { client->StorePort(v, e); }
    void StorePassword(const char *v, Error *e) { client->StorePassword(v, e); }
    void StoreLanguage(const char *v, Error *e) { client->StoreLanguage(v, e); }
    void StoreHost(const char *v, Error *e) { client->StoreHost(v, e); }
    void StoreClient(const char *v, Error *e) { client->StoreClient(v, e); }
    void StoreCharset(const char *v, Error *e) { client->StoreCharset(v, e); }

    // --- others ---
    // Character-set ids; -2 for content or dialog means the output set,
    // for file names the content set.
    void SetTranslation(int output, int content, int fnames, int dialog)
    {
        client->SetTranslation(output, content, fnames, dialog);
    }
    void SetIgnorePassword() { client->SetIgnorePassword(); }
    void SetNoTicketFile() { client->SetNoTicketFile(); }
    // Off by default; see Client::SetZeroconfFallback.
    void SetZeroconfFallback(int on) { client->SetZeroconfFallback(on); }
    // The workspace roots the server's file calls may touch; see
    // Client::SetClientPath.
    void SetClientPath(const StrPtr &v) { client->SetClientPath(v); }
    // The library's identification: product, platform, release and change.
    const StrPtr *GetBuild() { return &client->GetBuild(); }

  private:
    Client *client;
    ClientUser *defaultUser = nullptr;
};
