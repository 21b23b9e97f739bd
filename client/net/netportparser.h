// Port strings: [transport:]host:port, or "rsh:" followed by a command.
// NetPortParser splits one into its transport prefix, host, port and
// the rest, and answers which address families the transport may use.
#pragma once

#include "support/strbuf.h"

// Transport types, in the order of the prefix table.
enum NetPortType {
    NPT_NONE = 0, // no prefix: TCP over IPv4
    NPT_RSH = 1,
    NPT_TCP = 2,
    NPT_TCP4 = 3,
    NPT_TCP6 = 4,
    NPT_TCP46 = 5,
    NPT_TCP64 = 6,
    NPT_SSL = 7,
    NPT_SSL4 = 8,
    NPT_SSL6 = 9,
    NPT_SSL46 = 10,
    NPT_SSL64 = 11,
};

// One entry of the prefix table; the table ends with an entry of empty
// name and type NPT_NONE, which also stands for "no prefix".
struct NetPortPrefix {
    const char *name;
    int type;
};

class NetPortParser {
  public:
    NetPortParser();
    explicit NetPortParser(const char *text);
    explicit NetPortParser(const StrPtr &text);
    NetPortParser(const NetPortParser &other);
    virtual ~NetPortParser() = default;

    virtual NetPortParser &operator=(const NetPortParser &other);
    virtual bool operator==(const NetPortParser &other) const;
    virtual bool operator!=(const NetPortParser &other) const { return !(*this == other); }

    // Replaces the text and parses it again.
    void Set(const StrPtr &text);
    void Parse();

    const StrBuf &Text() const { return text; }
    const StrBuf &Prefix() const { return prefix; }
    const StrBuf &Host() const { return host; }
    const StrBuf &Port() const { return port; }
    // The text after the prefix and its ':'.
    const StrBuf &Rest() const { return rest; }
    const NetPortPrefix *GetPrefix() const { return entry; }
    int Type() const { return entry->type; }

    // The port text as a decimal number; 0 when it has no digits.
    int PortNum() const;

    // Flag 1: the prefix and ':' first (not for no prefix or "tcp");
    // flag 2: ':' and the port after the host.
    StrBuf String(int flags) const;

    static const NetPortPrefix *FindPrefix(const char *text, int length);

    bool IsRsh() const;
    bool IsSsl() const;
    bool MayUseIPv4() const;
    bool MayUseIPv6() const;
    bool PreferIPv4() const;
    bool PreferIPv6() const;
    bool MustIPv4() const;
    bool MustIPv6() const;

  private:
    bool Is(int flag) const;
    void DetectLiteral(int colons);

    StrBuf text;
    StrBuf prefix;
    StrBuf host;
    StrBuf port;
    StrBuf rest;
    const NetPortPrefix *entry;
};
