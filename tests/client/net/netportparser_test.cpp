/*
 * Checks how NetPortParser splits a port string into prefix, host, port and rest, and which
 * address family rules follow from the type it finds. Two tables carry the bulk: portCases runs as
 * one parameterized test per string, and familyCases is walked in a loop that gets a sample string
 * for each type from PortOfType. The remaining tests cover prefix lookup, rebuilding the string,
 * reading the port as a number, copying and setting again, and termination of the texts. The tests
 * build their own parsers and share only constant tables.
 */
#include "client/net/netportparser.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Copies by length, so a missing terminator would not show up in a comparison made through this;
// TextsAreNulEnded tests that separately.
std::string S(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

struct PortCase {
    const char *text;
    const char *prefix;
    const char *host;
    const char *port;
    const char *rest;
    int type;
};

// The forms of port strings: plain, prefixed, literal addresses and the
// command pipe, with the parts each one gives.
const PortCase portCases[] = {
    {"1919", "", "", "1919", "1919", NPT_NONE},
    {"server:1919", "", "server", "1919", "server:1919", NPT_NONE},
    {":1919", "", "", "1919", ":1919", NPT_NONE},
    {"10.0.0.5:1919", "tcp4", "10.0.0.5", "1919", "10.0.0.5:1919", NPT_TCP4},
    {"::1:1919", "tcp6", "::1", "1919", "::1:1919", NPT_TCP6},
    {"[::1]:1919", "", "[::1]", "1919", "[::1]:1919", NPT_NONE},
    {"fe80::1%em0:1919", "tcp6", "fe80::1%em0", "1919", "fe80::1%em0:1919", NPT_TCP6},
    {"ssl64:server:1919", "ssl64", "server", "1919", "server:1919", NPT_SSL64},
    {"foo:server:1919", "", "foo:server", "1919", "foo:server:1919", NPT_NONE},
    {"rsh:start-server -i", "rsh", "start-server -i", "", "start-server -i", NPT_RSH},
    {"rsh:cmd -p host:1", "rsh", "cmd -p host:1", "", "cmd -p host:1", NPT_RSH},
    {"", "", "", "", "", NPT_NONE},
    {"tcp:", "tcp", "", "", "", NPT_TCP},
    {"tcp5:x:1", "", "tcp5:x", "1", "tcp5:x:1", NPT_NONE},
    {"rsh", "rsh", "rsh", "", "rsh", NPT_RSH},
    {"rshx:1", "", "rshx", "1", "rshx:1", NPT_NONE},
    {"1.2.3:1919", "", "1.2.3", "1919", "1.2.3:1919", NPT_NONE},
    {"1.2.3.4.5:1919", "", "1.2.3.4.5", "1919", "1.2.3.4.5:1919", NPT_NONE},
    {"1..2.3:1919", "tcp4", "1..2.3", "1919", "1..2.3:1919", NPT_TCP4},
    {"abc::def:1919", "tcp6", "abc::def", "1919", "abc::def:1919", NPT_TCP6},
    {"ghi::1:1919", "", "ghi::1", "1919", "ghi::1:1919", NPT_NONE},
    {"tcp:::1:1919", "tcp", "::1", "1919", "::1:1919", NPT_TCP},
    {"fe80::1%:1919", "tcp6", "fe80::1%", "1919", "fe80::1%:1919", NPT_TCP6},
    {"fe80::1%e-0:1919", "", "fe80::1%e-0", "1919", "fe80::1%e-0:1919", NPT_NONE},
    {"::\xc3\xa9:1919", "", "::\xc3\xa9", "1919", "::\xc3\xa9:1919", NPT_NONE},
    {"10.0.0.5", "", "", "10.0.0.5", "10.0.0.5", NPT_NONE},
    {"tcp4:host:1", "tcp4", "host", "1", "host:1", NPT_TCP4},
    {"tcp6:host:1", "tcp6", "host", "1", "host:1", NPT_TCP6},
    {"tcp46:host:1", "tcp46", "host", "1", "host:1", NPT_TCP46},
    {"tcp64:host:1", "tcp64", "host", "1", "host:1", NPT_TCP64},
    {"ssl:host:1", "ssl", "host", "1", "host:1", NPT_SSL},
    {"ssl4:host:1", "ssl4", "host", "1", "host:1", NPT_SSL4},
    {"ssl6:host:1", "ssl6", "host", "1", "host:1", NPT_SSL6},
    {"ssl46:host:1", "ssl46", "host", "1", "host:1", NPT_SSL46},
    {"ssl:1919", "ssl", "", "1919", "1919", NPT_SSL},
};

// Shown in test names and failure messages.
void PrintTo(const PortCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class PortStrings : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortStrings, Parts)
{
    const PortCase &c = GetParam();
    NetPortParser p(c.text);
    EXPECT_EQ(S(p.Text()), c.text);
    EXPECT_EQ(S(p.Prefix()), c.prefix);
    EXPECT_EQ(S(p.Host()), c.host);
    EXPECT_EQ(S(p.Port()), c.port);
    EXPECT_EQ(S(p.Rest()), c.rest);
    EXPECT_EQ(p.Type(), c.type);
    // The table entry must agree with the Prefix() text, also for detected literals. With no
    // prefix the entry is still dereferenced, so it has to exist and carry an empty name.
    EXPECT_STREQ(p.GetPrefix()->name, c.prefix);
}

// ValuesIn copies the rows; their pointers stay good because they refer to string literals.
INSTANTIATE_TEST_SUITE_P(Table, PortStrings, ::testing::ValuesIn(portCases));

// Expected answers for one type. In the rows below, a must flag is set exactly when that family is
// the sole one allowed, and prefer picks one family wherever any is allowed. With both allowed,
// NPT_TCP46 prefers IPv4 and NPT_TCP64 prefers IPv6, and neither has a must flag.
struct FamilyCase {
    int type;
    bool rsh, ssl, may4, may6, prefer4, prefer6, must4, must6;
};

const FamilyCase familyCases[] = {
    {NPT_NONE, 0, 0, 1, 0, 1, 0, 1, 0},  {NPT_RSH, 1, 0, 0, 0, 0, 0, 0, 0},
    {NPT_TCP, 0, 0, 1, 0, 1, 0, 1, 0},   {NPT_TCP4, 0, 0, 1, 0, 1, 0, 1, 0},
    {NPT_TCP6, 0, 0, 0, 1, 0, 1, 0, 1},  {NPT_TCP46, 0, 0, 1, 1, 1, 0, 0, 0},
    {NPT_TCP64, 0, 0, 1, 1, 0, 1, 0, 0}, {NPT_SSL, 0, 1, 1, 0, 1, 0, 1, 0},
    {NPT_SSL4, 0, 1, 1, 0, 1, 0, 1, 0},  {NPT_SSL6, 0, 1, 0, 1, 0, 1, 0, 1},
    {NPT_SSL46, 0, 1, 1, 1, 1, 0, 0, 0}, {NPT_SSL64, 0, 1, 1, 1, 0, 1, 0, 0},
};

// The type value itself is the index, with no range check, so the texts have to stand in the
// numeric order of the NPT_ constants. A new type needs its text at the matching place.
const char *PortOfType(int type)
{
    static const char *const texts[] = {
        "h:1",       "rsh:cmd", "tcp:h:1",  "tcp4:h:1", "tcp6:h:1",  "tcp46:h:1",
        "tcp64:h:1", "ssl:h:1", "ssl4:h:1", "ssl6:h:1", "ssl46:h:1", "ssl64:h:1",
    };
    return texts[type];
}

TEST(NetPortParser, FamilyRulesOfEveryType)
{
    for (const FamilyCase &c : familyCases) {
        NetPortParser p(PortOfType(c.type));
        SCOPED_TRACE(PortOfType(c.type));
        // Stops the whole test on a mismatch, since flags compared against the wrong type's row
        // would mean nothing. It also catches a text out of order in PortOfType.
        ASSERT_EQ(p.Type(), c.type);
        EXPECT_EQ(p.IsRsh(), c.rsh);
        EXPECT_EQ(p.IsSsl(), c.ssl);
        EXPECT_EQ(p.MayUseIPv4(), c.may4);
        EXPECT_EQ(p.MayUseIPv6(), c.may6);
        EXPECT_EQ(p.PreferIPv4(), c.prefer4);
        EXPECT_EQ(p.PreferIPv6(), c.prefer6);
        EXPECT_EQ(p.MustIPv4(), c.must4);
        EXPECT_EQ(p.MustIPv6(), c.must6);
    }
}

TEST(NetPortParser, FindPrefixNeedsTheWholeNameAndALengthOfThreeToFive)
{
    EXPECT_EQ(NetPortParser::FindPrefix("tcp46:x", 5)->type, NPT_TCP46);
    EXPECT_EQ(NetPortParser::FindPrefix("tcp4", 4)->type, NPT_TCP4);
    // The length decides, not the terminator: three characters of "tcp4" are just "tcp".
    EXPECT_EQ(NetPortParser::FindPrefix("tcp4", 3)->type, NPT_TCP);
    EXPECT_EQ(NetPortParser::FindPrefix("tc", 2)->type, NPT_NONE);
    EXPECT_EQ(NetPortParser::FindPrefix("ssl466", 6)->type, NPT_NONE);
    EXPECT_EQ(NetPortParser::FindPrefix("tcp7", 4)->type, NPT_NONE);
    // An unknown name yields an entry with an empty name rather than null, so callers can read
    // through the result directly.
    EXPECT_STREQ(NetPortParser::FindPrefix("xyz", 3)->name, "");
}

TEST(NetPortParser, StringRebuildsThePortString)
{
    // The argument works as two bits: 1 adds the prefix, 2 adds the port, and the host is there in
    // each case.
    NetPortParser p("tcp6:host:1919");
    EXPECT_EQ(S(p.String(0)), "host");
    EXPECT_EQ(S(p.String(1)), "tcp6:host");
    EXPECT_EQ(S(p.String(2)), "host:1919");
    EXPECT_EQ(S(p.String(3)), "tcp6:host:1919");
    // No prefix and "tcp" are left out; an empty host still gets ":".
    EXPECT_EQ(S(NetPortParser("tcp:h:1").String(3)), "h:1");
    EXPECT_EQ(S(NetPortParser("1919").String(3)), ":1919");
    // A detected literal shows its prefix.
    EXPECT_EQ(S(NetPortParser("10.0.0.5:1").String(3)), "tcp4:10.0.0.5:1");
}

TEST(NetPortParser, PortNumReadsLeadingDigits)
{
    EXPECT_EQ(NetPortParser("h:1919").PortNum(), 1919);
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // " 42x" gives 42.
    EXPECT_EQ(NetPortParser("h: 42x").PortNum(), 42);
    EXPECT_EQ(NetPortParser("h:-5").PortNum(), -5);
    EXPECT_EQ(NetPortParser("h:service").PortNum(), 0);
    // An empty port gives 0 just as a service name does, so 0 alone does not tell the two apart.
    EXPECT_EQ(NetPortParser("h:").PortNum(), 0);
}

TEST(NetPortParser, CopyCompareAndSet)
{
    NetPortParser a("ssl:server:2468");
    NetPortParser b(a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a == a);
    EXPECT_EQ(b.Type(), NPT_SSL);
    EXPECT_EQ(S(b.Host()), "server");

    NetPortParser c;
    EXPECT_EQ(c.Type(), NPT_NONE);
    EXPECT_TRUE(c != a);
    c = a;
    EXPECT_TRUE(c == a);
    NetPortParser &same = c;
    // Self-assignment through a reference: an assignment that cleared its target before copying
    // would lose the texts here.
    c = same;
    EXPECT_TRUE(c == a);

    // Same texts, different prefix: unequal.
    EXPECT_TRUE(NetPortParser("tcp:h:1") != NetPortParser("h:1"));

    c.Set(StrRef("tcp6:other:2"));
    EXPECT_EQ(c.Type(), NPT_TCP6);
    EXPECT_EQ(S(c.Host()), "other");
    EXPECT_EQ(S(c.Port()), "2");
    EXPECT_TRUE(c != a);

    // A parser set again from a prefixed text forgets the old prefix.
    c.Set(StrRef("h:3"));
    EXPECT_EQ(c.Type(), NPT_NONE);
    EXPECT_EQ(S(c.Prefix()), "");
}

// EXPECT_STREQ reads up to the terminator, so "host" has to end by itself; a bare pointer into the
// full text would read on into ":1919".
TEST(NetPortParser, TextsAreNulEnded)
{
    NetPortParser p("tcp:host:1919");
    EXPECT_STREQ(p.Host().Text(), "host");
    EXPECT_STREQ(p.Port().Text(), "1919");
    EXPECT_STREQ(p.Rest().Text(), "host:1919");
    EXPECT_STREQ(p.Prefix().Text(), "tcp");
}

} // namespace
