// The server addresses that a request may choose.
//
// A request's state argument "pt" names the version-control server to
// talk to. It is taken only when the operator listed that address at
// start-up: the address the program was started against (-p, else the
// configured Q9PORT) is always on the list, and the setting Q9WEBSERVERS
// (configuration file, else environment) adds addresses, separated by
// blanks or commas. An address with the command-pipe transport ("rsh")
// is never taken from a request, listed or not.
#pragma once

#include "support/strbuf.h"
#include "support/strdict.h"

class q9wServerList {
  public:
    // Adds one address (nothing for an empty one).
    void Add(const StrPtr &address);
    // Adds every address of a list separated by blanks or commas.
    void AddList(const char *list);
    void Clear() { addresses.ClearVars(); }
    // True when a request may switch to the address.
    bool Allows(const StrPtr &address);

  private:
    StrBufDict addresses;
};

// The list of this run, filled at start-up in the listening process.
extern q9wServerList q9wAllowedServers;
