// The calls the server makes on the client while a command runs, and the
// handlers of protocol values, errors, messages, output, input, editing,
// pings and acknowledgements.
//
// Every handler follows the same rules: required variables missing give a
// fatal error, which the dispatcher hands to "errorHandler" (ending the
// command); a warning or failure while acting is reported to the current
// user through Client::ReportHandlerError and the dispatch goes on.
// Answers go out through Client::InvokeConfirm to the function the server
// named in a variable, never to a function whose variable is missing.
#pragma once

#include "client/rpc.h"

class Client;
class Error;

// The table the Client adds to its dispatch list. A call that it does not
// name is unregistered: the dispatcher reports it through "errorHandler".
extern const RpcDispatch clientDispatch[];

// After reading its variables a handler stops on a fatal error (left to
// the dispatcher) or on a warning or failure (reported here): 1 when it
// must stop.
int HandlerStopped(Client *client, Error *e);

void clientProtocol(Client *client, Error *e);
void clientErrorHandler(Client *client, Error *e);
void clientMessage(Client *client, Error *e);
void clientHandleError(Client *client, Error *e);
void clientOutputError(Client *client, Error *e);
void clientOutputInfo(Client *client, Error *e);
void clientOutputText(Client *client, Error *e);
void clientOutputBinary(Client *client, Error *e);
void clientFstatInfo(Client *client, Error *e);
void clientErrorPause(Client *client, Error *e);
void clientAck(Client *client, Error *e);
void clientPing(Client *client, Error *e);
void clientInputData(Client *client, Error *e);
void clientEditData(Client *client, Error *e);
