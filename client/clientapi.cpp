/*
 * Creates and deletes the Client, and reads and writes variables in its output dictionary rather
 * than through Client::PutVar.
 */
#include "client/clientapi.h"

ClientApi::ClientApi() : client(new Client) {}

ClientApi::ClientApi(ClientUser *ui) : client(new Client), defaultUser(ui) {}

ClientApi::~ClientApi() { delete client; }

StrPtr *ClientApi::FindVar(const StrPtr &name) { return client->OutputDict()->GetVar(name); }

void ClientApi::PutVar(const StrPtr &name, const StrPtr &value)
{
    client->OutputDict()->SetVar(name, value);
}
