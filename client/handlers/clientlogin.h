// The server's questions about credentials while a command runs: a
// prompt for a password or another answer (client-Prompt), the login
// challenge (client-Crypto), a new password or ticket at login and logout
// (client-SetPassword) and single sign-on through a command the user
// configured (client-SSO).
//
// A password never leaves the client in the clear: a prompt is answered
// with the digest or the scrambled form the server asks for, and a
// password prompt that asks for neither is answered (with a digest) only
// over an encrypted connection. The server may add or remove ticket
// entries only for the user of the connection and for the address the
// client connected to (or the address the server named for itself in its
// login challenge).
#pragma once

class Client;
class Error;

void clientPrompt(Client *client, Error *e);
void clientCrypto(Client *client, Error *e);
void clientSetPassword(Client *client, Error *e);
void clientSingleSignOn(Client *client, Error *e);
