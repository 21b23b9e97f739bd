/*
 * Splits a port string into transport prefix, host and port, and answers which address families
 * the transport may, should first or must use. Set stores the text and Parse derives the other
 * fields from it, so they change together. The entry found points into a static table and is never
 * null; its type selects the row of typeFlags that the family questions read.
 */
#include "client/net/netportparser.h"

#include <cctype>

namespace {

// Searched in this order; a prefix of the right length that matches no
// name stays part of the host.
const NetPortPrefix prefixTable[] = {
    {"rsh", NPT_RSH},     {"tcp", NPT_TCP},     {"tcp4", NPT_TCP4},   {"tcp6", NPT_TCP6},
    {"tcp46", NPT_TCP46}, {"tcp64", NPT_TCP64}, {"ssl", NPT_SSL},     {"ssl4", NPT_SSL4},
    {"ssl6", NPT_SSL6},   {"ssl46", NPT_SSL46}, {"ssl64", NPT_SSL64}, {"", NPT_NONE},
};

// The last row is both the end mark of the search and the value for "no prefix", so new names must
// go in before it.
const NetPortPrefix *const noPrefix = &prefixTable[sizeof prefixTable / sizeof *prefixTable - 1];

enum TypeFlag {
    F_RSH = 1,
    F_SSL = 2,
    F_MAY4 = 4,
    F_MAY6 = 8,
    F_PREFER4 = 16,
    F_PREFER6 = 32,
    F_MUST4 = 64,
    F_MUST6 = 128,
};

// The "only" sets carry the may, prefer and must bits of one family. The "both" sets have no must
// bit, so MustIPv4 and MustIPv6 are both false for them.
const int v4Only = F_MAY4 | F_PREFER4 | F_MUST4;
const int v6Only = F_MAY6 | F_PREFER6 | F_MUST6;
const int both4First = F_MAY4 | F_MAY6 | F_PREFER4;
const int both6First = F_MAY4 | F_MAY6 | F_PREFER6;

// The address-family rules of each transport type, by type number.
const int typeFlags[] = {
    v4Only,             // none
    F_RSH,              // rsh
    v4Only,             // tcp
    v4Only,             // tcp4
    v6Only,             // tcp6
    both4First,         // tcp46
    both6First,         // tcp64
    F_SSL | v4Only,     // ssl
    F_SSL | v4Only,     // ssl4
    F_SSL | v6Only,     // ssl6
    F_SSL | both4First, // ssl46
    F_SSL | both6First, // ssl64
};

bool IsDecimal(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsHex(unsigned char c)
{
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only decimal digits and exactly three dots.
bool IsIPv4Literal(const StrPtr &h)
{
    int dots = 0;
    for (int i = 0; i < h.Length(); ++i) {
        unsigned char c = h.UText()[i];
        if (c == '.')
            ++dots;
        else if (!IsDecimal(c))
            return false;
    }
    return dots == 3;
}

// Hexadecimal digits, ':' and '.', optionally followed by '%' and a zone
// of letters and digits.
bool IsIPv6Literal(const StrPtr &h)
{
    int i = 0;
    const unsigned char *p = h.UText();
    // The test for 128 and above comes first, so the locale has no say in which bytes count as
    // letters or digits.
    for (; i < h.Length() && p[i] != '%'; ++i)
        if (p[i] >= 128 || !(IsHex(p[i]) || p[i] == ':' || p[i] == '.'))
            return false;
    if (i < h.Length())
        for (++i; i < h.Length(); ++i)
            if (p[i] >= 128 || !isalnum(p[i]))
                return false;
    return true;
}

} // namespace

NetPortParser::NetPortParser() : entry(noPrefix) {}

NetPortParser::NetPortParser(const char *t) : entry(noPrefix) { Set(StrRef(t)); }

NetPortParser::NetPortParser(const StrPtr &t) : entry(noPrefix) { Set(t); }

NetPortParser::NetPortParser(const NetPortParser &other) : entry(noPrefix) { *this = other; }

NetPortParser &NetPortParser::operator=(const NetPortParser &other)
{
    if (this == &other)
        return *this;
    text = other.text;
    prefix = other.prefix;
    host = other.host;
    port = other.port;
    rest = other.rest;
    entry = other.entry;
    return *this;
}

bool NetPortParser::operator==(const NetPortParser &other) const
{
    if (this == &other)
        return true;
    // The original text is compared too, so "1666" and "tcp:1666" differ although host and port
    // are the same.
    return text == other.text && prefix == other.prefix && host == other.host &&
           port == other.port && rest == other.rest && Type() == other.Type();
}

void NetPortParser::Set(const StrPtr &t)
{
    text.Set(t);
    Parse();
}

const NetPortPrefix *NetPortParser::FindPrefix(const char *t, int length)
{
    if (length < 3 || length > 5)
        return noPrefix;
    for (const NetPortPrefix *p = prefixTable; p != noPrefix; ++p)
        if (!strncmp(p->name, t, length))
            return p;
    return noPrefix;
}

void NetPortParser::Parse()
{
    entry = noPrefix;
    StrRef remainder(text);
    const char *colon = (const char *)memchr(text.Text(), ':', text.Length());
    // The first ':' may end a prefix. In "ssl:host:1666" it does, leaving "host:1666"; in
    // "foo:1666" no name matches, so the whole text remains and foo becomes the host.
    if (colon) {
        const NetPortPrefix *found = FindPrefix(text.Text(), (int)(colon - text.Text()));
        if (found != noPrefix) {
            entry = found;
            remainder.Set(colon + 1, (int)(text.End() - colon - 1));
        }
    } else if (text == StrRef("rsh")) {
        entry = &prefixTable[0];
    }

    // What follows rsh is not split: host and rest both take all of it, colons included, and port
    // stays empty.
    if (entry->type == NPT_RSH) {
        host.Set(remainder);
        rest.Set(remainder);
        port.Set("", 0);
        prefix.Set(entry->name);
        return;
    }

    // The last ':' separates host and port; without one all is port.
    int last = -1, colons = 0;
    for (int i = 0; i < remainder.Length(); ++i)
        if (remainder[i] == ':')
            last = i;
    for (int i = 0; i < last; ++i)
        if (remainder[i] == ':')
            ++colons;
    if (last < 0) {
        host.Set("", 0);
        port.Set(remainder);
    } else {
        host.Set(remainder.Text(), last);
        port.Set(remainder.Text() + last + 1, remainder.Length() - last - 1);
    }
    rest.Set(remainder);

    // A prefix that was written out stands; only a text without one has its type taken from the
    // host.
    if (entry->type == NPT_NONE)
        DetectLiteral(colons);
    // Comes last because DetectLiteral may have changed entry: for "::1:1666" the prefix becomes
    // "tcp6" although the text has none.
    prefix.Set(entry->name);
}

void NetPortParser::DetectLiteral(int colons)
{
    if (colons <= 1 && IsIPv4Literal(host))
        entry = FindPrefix("tcp4", 4);
    else if (colons >= 2 && IsIPv6Literal(host))
        entry = FindPrefix("tcp6", 4);
}

int NetPortParser::PortNum() const { return port.Atoi(); }

// Bit 1 adds the prefix and bit 2 the port. A plain "tcp" is left out, so "tcp:host:1666" with
// flags 3 gives "host:1666", while "::1:1666" gives "tcp6:::1:1666", which parses to the same host
// and port. An empty host with bit 2 gives ":1666".
StrBuf NetPortParser::String(int flags) const
{
    StrBuf out;
    if ((flags & 1) && prefix.Length() && prefix != StrRef("tcp"))
        out << prefix << ":";
    if (host.Length())
        out << host;
    if (flags & 2)
        out << ":" << port;
    return out;
}

// The type is used as an index without a check, so typeFlags needs a row for each type in
// prefixTable, in the order of the type numbers.
bool NetPortParser::Is(int flag) const { return (typeFlags[entry->type] & flag) != 0; }

bool NetPortParser::IsRsh() const { return Is(F_RSH); }
bool NetPortParser::IsSsl() const { return Is(F_SSL); }
bool NetPortParser::MayUseIPv4() const { return Is(F_MAY4); }
bool NetPortParser::MayUseIPv6() const { return Is(F_MAY6); }
bool NetPortParser::PreferIPv4() const { return Is(F_PREFER4); }
bool NetPortParser::PreferIPv6() const { return Is(F_PREFER6); }
bool NetPortParser::MustIPv4() const { return Is(F_MUST4); }
bool NetPortParser::MustIPv6() const { return Is(F_MUST6); }
