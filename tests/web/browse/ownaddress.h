// This host's own network address (IPv4, not a loopback address), or the
// empty text when it has none: a browser connecting from it is on this
// machine but not local.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>

inline std::string OwnNetworkAddress()
{
    std::string own;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return own;
    for (ifaddrs *i = list; i && own.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &((sockaddr_in *)i->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0)
            own = text;
    }
    freeifaddrs(list);
    return own;
}
