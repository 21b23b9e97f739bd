/*
 * Joins string literals at compile time into two constant identity records, one for the program
 * and one for the client library, and formats a record as a version banner. The records differ
 * just in their product name; system, architecture, release and date come from the same macros.
 */
#include "support/ident.h"

#include <openssl/crypto.h>

// The platform of this build: the system and the machine architecture.
#if defined(__linux__)
#define Q9_OS "LINUX"
#elif defined(__FreeBSD__)
#define Q9_OS "FREEBSD"
#elif defined(__APPLE__)
#define Q9_OS "DARWIN"
#else
#define Q9_OS "UNIX"
#endif

#if defined(__x86_64__)
#define Q9_ARCH "X86_64"
#elif defined(__i386__)
#define Q9_ARCH "X86"
#elif defined(__aarch64__)
#define Q9_ARCH "ARM64"
#elif defined(__arm__)
#define Q9_ARCH "ARM"
#elif defined(__powerpc64__)
#define Q9_ARCH "PPC64"
#elif defined(__riscv)
#define Q9_ARCH "RISCV"
#else
#define Q9_ARCH "UNKNOWN"
#endif

#define Q9_RELEASE "2012.1/538104"
#define Q9_DATE "2013/03/19"

// Adjacent literals join without a separator, so a 64-bit x86 Linux build reads
// "@(#)Q9Web/LINUXX86_64/2012.1/538104".
const Ident ident = {"@(#)Q9Web/" Q9_OS Q9_ARCH "/" Q9_RELEASE, Q9_DATE};
const Ident q9api_ident = {"@(#)Q9API/" Q9_OS Q9_ARCH "/" Q9_RELEASE, Q9_DATE};

void Ident::GetMessage(StrBuf *out) const
{
    const char *rest = rev + 4; // past "@(#)"
    // The banner's product name ends at the first slash; without one, the whole rest is used.
    const char *slash = strchr(rest, '/');
    out->Clear();
    out->Append(rest, slash ? (int)(slash - rest) : (int)strlen(rest));
    *out << " - the Q9Web web front end and client library for the version-control server\n";
    *out << "Copyright the Q9Web authors. All rights reserved.\n";
    *out << "This product includes software developed by the OpenSSL Project\n";
    *out << "for use in the OpenSSL Toolkit (https://www.openssl.org/)\n";
    *out << "See 'q9 help legal' for full OpenSSL license information\n";
    *out << "Version of OpenSSL Libraries: " << OpenSSL_version(OPENSSL_VERSION) << "\n";
    *out << "Rev. " << rest << " (" << date << ").\n";
}
