/*
 * Keeps permitted addresses as dictionary keys and looks up a request's address as given, without
 * normalising it first.
 */
#include "web/server/q9wserverlist.h"

#include <cstring>

#include "client/net/netportparser.h"
#include "support/strtools.h"

q9wServerList q9wAllowedServers;

void q9wServerList::Add(const StrPtr &address)
{
    // Setting a name appends a pair, so this lookup keeps a repeated address to one entry.
    if (address.Length() && !addresses.FindVar(address))
        addresses.SetVar(address, StrRef("1"));
}

void q9wServerList::AddList(const char *list)
{
    StrTools::EachListWord(list, [this](const StrRef &word) { Add(word); });
}

bool q9wServerList::Allows(const StrPtr &address)
{
    if (!address.Length() || NetPortParser(address).Type() == NPT_RSH)
        return false;
    return addresses.FindVar(address) != nullptr;
}
