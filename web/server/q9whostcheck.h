// q9wHostCheck: the names under which this server answers.
//
// A page of another site whose name is made to point at this machine
// (DNS rebinding) sends its requests here with that site's name in Host,
// and with the same name in Origin, so that the same-origin rule, which
// compares the two, lets it pass. The request road therefore refuses a
// request whose Host names neither this machine nor a name the operator
// gave: for every request where no login is asked (-a, -b), and in every
// mode for a request that would change data.
//
// This machine's names: "localhost", the loopback addresses (127.0.0.0/8,
// ::1, and 127.0.0.0/8 mapped into IPv6), its host name with the canonical
// name and the addresses that one lookup at start-up gave (bounded in
// time: a resolver that does not answer holds the start up no longer),
// the host of the web port or the client host (the host that links name
// when a request has no usable Host), and the address on which the
// connection was accepted. The operator adds names (a proxy's, an outside
// name of this machine) with the setting Q9WEBHOSTS: names or addresses
// separated by blanks or commas. Ports are not part of a name; names
// compare without regard to case and to one dot at their end, addresses
// by their bytes. No name is looked up while a request is served.
#pragma once

#include "support/strbuf.h"
#include "support/strdict.h"

class q9wHostCheck {
  public:
    // How long the start-up lookup of the host name may take.
    static const int kLookupMs = 2000;

    // Adds one name or address (nothing for an empty one), also one
    // written as in a Host value: an IPv6 address in brackets, or with a
    // port, which is left out.
    void Add(const StrPtr &name);
    // Adds every name of a list separated by blanks or commas.
    void AddList(const char *list);
    // Adds the host name, and what a lookup of it gives within limitMs:
    // its canonical name and its addresses.
    void AddMachine(int limitMs = kLookupMs);

    // True when the Host value (a name or an address, in brackets for
    // IPv6, and an optional port) names this machine or a name added;
    // localAddress is the address the connection was accepted on, as
    // the connection gives it.
    bool Accepts(const StrPtr &host, const StrPtr &localAddress);

    // The host of a Host value: without the brackets of an IPv6 address
    // and without the port.
    static void HostPart(const StrPtr &value, StrBuf &out);
    // The form in which names are compared, without one dot at the end:
    // an address as its IPv6 text (IPv4 addresses mapped), a name
    // lower-cased. Empty for an empty name.
    static void Key(const StrPtr &name, StrBuf &out);
    // True for "localhost" and the loopback addresses.
    static bool IsLoopback(const StrPtr &name);

  private:
    StrBufDict names; // keys
};
