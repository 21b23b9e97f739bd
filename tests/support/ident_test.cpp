/*
 * Checks two version records: their raw strings, the banner GetMessage builds from them, and that
 * the raw strings can be found in the program's own file. The banner test splits its text with
 * Lines and compares it line by line.
 */
#include "support/ident.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <openssl/crypto.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Text after the last newline isn't returned but fails the check, so a banner without its final
// newline is noticed.
std::vector<std::string> Lines(const StrBuf &b)
{
    std::vector<std::string> lines;
    std::string s = b.Text();
    size_t at = 0, nl;
    while ((nl = s.find('\n', at)) != std::string::npos) {
        lines.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    EXPECT_EQ(at, s.size()) << "every line ends in a newline";
    return lines;
}

TEST(Ident, Records)
{
    std::string web = ident.rev, api = q9api_ident.rev;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(web.rfind("@(#)Q9Web/", 0), 0u) << web;
    EXPECT_EQ(api.rfind("@(#)Q9API/", 0), 0u) << api;
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(web, "@(#)Q9Web/LINUXX86_64/2012.1/538104");
    EXPECT_EQ(api, "@(#)Q9API/LINUXX86_64/2012.1/538104");
#endif
#if defined(__linux__)
    EXPECT_EQ(web.find("FREEBSD"), std::string::npos) << "names this build's platform";
    EXPECT_EQ(web.rfind("@(#)Q9Web/LINUX", 0), 0u);
#endif
    EXPECT_STREQ(ident.date, "2013/03/19");
    EXPECT_STREQ(q9api_ident.date, "2013/03/19");
    // Four "/"-separated fields after the marker.
    EXPECT_EQ(std::count(web.begin(), web.end(), '/'), 3);
}

TEST(Ident, Banner)
{
    // The text already in the buffer must be replaced: were it kept, there would be eight lines.
    StrBuf out("left over\n");
    ident.GetMessage(&out);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 7u) << out.Text();
    EXPECT_EQ(lines[0].rfind("Q9Web", 0), 0u);
    EXPECT_EQ(lines[2], "This product includes software developed by the OpenSSL Project");
    EXPECT_NE(lines[3].find("OpenSSL Toolkit"), std::string::npos);
    EXPECT_NE(lines[3].find("www.openssl.org"), std::string::npos);
    EXPECT_EQ(lines[4], "See 'q9 help legal' for full OpenSSL license information");
    // The library actually linked, asked at run time.
    EXPECT_EQ(lines[5],
              std::string("Version of OpenSSL Libraries: ") + OpenSSL_version(OPENSSL_VERSION));
    EXPECT_EQ(lines[5].rfind("Version of OpenSSL Libraries: OpenSSL ", 0), 0u);
    // Adding 4 skips the marker @(#) at the front of rev.
    EXPECT_EQ(lines[6], "Rev. " + std::string(ident.rev + 4) + " (2013/03/19).");

    q9api_ident.GetMessage(&out);
    lines = Lines(out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("Q9API", 0), 0u);
    EXPECT_EQ(lines[6], "Rev. " + std::string(q9api_ident.rev + 4) + " (2013/03/19).");
}

TEST(Ident, MarkerIsInTheExecutable)
{
    // On Linux this path leads to the running program's own file.
    std::ifstream exe("/proc/self/exe", std::ios::binary);
    ASSERT_TRUE(exe.good());
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(exe)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(ident.rev), std::string::npos);
    EXPECT_NE(bytes.find(q9api_ident.rev), std::string::npos);
}

} // namespace
