// The server's calls that resolve a file: a merge opened under a handle
// (client-OpenMerge2 for a two-way merge, client-OpenMerge3 for a
// three-way one), fed chunk by chunk (client-WriteMerge) and closed
// (client-CloseMerge), when the choice is made, the result installed and
// the answer sent; and an action resolve (client-ActionResolve).
//
// The workspace file of a merge must be one the file-transfer handlers
// would allow (Client::MakeClientFile); the versions are written to
// temporary files beside it. A merge that cannot be made, opened or fed
// stays under its handle as failed work: later writes are ignored and the
// close answers with the decline function.
#pragma once

class Client;
class Error;

void clientOpenMerge(Client *client, Error *e);
void clientWriteMerge(Client *client, Error *e);
void clientCloseMerge(Client *client, Error *e);
void clientActionResolve(Client *client, Error *e);
