/*
 * Pins the message catalogue: a table gives the expected numbers and text of the ids it lists, and
 * the tests compare the ids' own accessors with it. One walk over the table checks the fields row
 * by row, a second checks that no two rows share a unique code, and a last test spells out the
 * packed code word of one id, so that the layout is fixed apart from the accessors. An id is
 * checked only if it has a row, so a new one needs its row here.
 */
#include "support/msgs.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// One row of the table, filled by position: the order of these members is the order of the
// columns. The five numbers are all plain ints, so swapping two of them in a row still compiles
// and shows only as a failing test. They are written out as literals and not computed from the id,
// since otherwise the comparison would prove nothing.
struct Expected {
    // Points at the catalogue's own object. Taking the address reads no value from it, so the
    // table can be filled whether or not the ids have been initialised yet.
    const ErrorId *id;
    // area and sub together name the message, as sub numbers repeat between areas: Connect has 8
    // and 1, Closed 3 and 1, NoTransVar 1 and 1. Numbers may have gaps and rows may stand in any
    // order, as no test relies on either. args is the declared count and is not worked out here
    // from the names in fmt.
    int area, sub, severity, generic, args;
    // The whole text, with its escapes and double spaces. A long one is split over several
    // literals, which the compiler joins with nothing between them, so a space at a split must
    // stand inside one of the quotes.
    const char *fmt;
};

// Every id with the fields it is declared with.
const Expected kCatalogue[] = {
    {&MsgClient::Connect, 8, 1, 3, 38, 0, "Connect to server failed; check $Q9PORT."},
    {&MsgClient::ZCResolve, 8, 33, 3, 38, 0, "Zeroconf resolved '%name%' to '%port%'."},
    {&MsgClient::Fatal, 8, 2, 4, 34, 0, "Fatal client error; disconnecting!"},
    {&MsgClient::BadFlag, 8, 3, 3, 1, 0, "Unknown flag.  Try ? for help."},
    {&MsgClient::ClobberFile, 8, 4, 3, 34, 1, "Can't clobber writable file %file%"},
    {&MsgClient::MkDir, 8, 5, 3, 34, 1, "can't create directory for %file%"},
    {&MsgClient::Eof, 8, 6, 3, 34, 0, "EOF reading terminal."},
    {&MsgClient::FileOpenError, 8, 40, 3, 34, 0, "Error opening file."},
    {&MsgClient::CantEdit, 8, 7, 3, 34, 1, "%type% - can't edit this type of file!"},
    {&MsgClient::NoMerger, 8, 8, 3, 34, 0, "No merge program specified with $Q9MERGE or $MERGE."},
    {&MsgClient::ResolveManually, 8, 18, 1, 34, 0, "Must resolve manually."},
    {&MsgClient::NonTextFileMerge, 8, 19, 1, 34, 0, "Non-text file merge."},
    {&MsgClient::MergeMsg2, 8, 28, 1, 34, 4,
     "Non-text diff: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting"},
    {&MsgClient::MergeMsg3, 8, 20, 1, 34, 4,
     "Diff chunks: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting"},
    {&MsgClient::MergeMsg32, 8, 21, 1, 34, 1,
     "Diff chunks: %chunks% between yours and theirs (no common base)"},
    {&MsgClient::MergePrompt, 8, 22, 1, 34, 1,
     "Accept(a) Edit(e) Diff(d) Merge (m) Skip(s) Help(?) [%mergeDefault%]: "},
    {&MsgClient::MergePrompt2, 8, 26, 1, 34, 1,
     "Accept (at/ay) Skip (s) Help (?) [%mergeDefault%]: "},
    {&MsgClient::MergePrompt2Edit, 8, 27, 1, 34, 1,
     "Accept (at/ay) Edit (et/ey) Skip (s) Help (?) [%mergeDefault%]: "},
    {&MsgClient::ConfirmMarkers, 8, 23, 1, 34, 0,
     "There are still change markers: confirm accept (y/n)? "},
    {&MsgClient::ConfirmEdit, 8, 24, 1, 34, 0,
     "Use 'ae' to indicate original edits: confirm accept merge (y/n)? "},
    {&MsgClient::Confirm, 8, 25, 1, 34, 0, "This overrides your changes: confirm accept (y/n)? "},
    {&MsgClient::CheckFileAssume, 8, 30, 1, 34, 3, "%file% - %type%, assuming %type2%."},
    {&MsgClient::CheckFileAssumeWild, 8, 41, 1, 34, 4,
     "%file% - %type%, assuming %type2% (%modified%)."},
    {&MsgClient::CheckFileSubst, 8, 31, 1, 34, 3, "%file% - using %type% instead of %type2%"},
    {&MsgClient::CheckFileCant, 8, 32, 1, 34, 2, "%file% - %type% file can't be added."},
    {&MsgClient::FileExists, 8, 34, 3, 34, 1, "%file% - can't overwrite existing file."},
    {&MsgClient::NoSuchFile, 8, 35, 3, 34, 1, "%file% - file does not exist."},
    {&MsgClient::LoginPrintTicket, 8, 36, 1, 0, 1, "%ticket%"},
    {&MsgClient::DigestMisMatch, 8, 37, 3, 34, 3,
     "%clientFile% corrupted during transfer (or bad on the server) %clientDigest% vs "
     "%serverDigest%"},
    {&MsgClient::NotUnderPath, 8, 38, 3, 34, 2,
     "File %clientFile% is not inside permitted filesystem path %clientPath%"},
    {&MsgRpc::Closed, 3, 1, 3, 38, 0, "Partner exited unexpectedly."},
    {&MsgRpc::Listen, 3, 3, 3, 38, 1, "Listen %address% failed."},
    {&MsgRpc::NoPoss, 3, 5, 3, 38, 0, "Required positional parameter missing."},
    {&MsgRpc::NotQ9, 3, 6, 3, 38, 0, "RpcTransport: partner is not a Quorvant client/server."},
    {&MsgRpc::Operat, 3, 7, 3, 38, 1, "Operation '%operation%' failed."},
    {&MsgRpc::Read, 3, 8, 3, 38, 0, "RpcTransport: partial message read"},
    {&MsgRpc::Reconn, 3, 9, 4, 38, 0, "Can't connect an existing connection!"},
    {&MsgRpc::TcpAccept, 3, 11, 3, 38, 0, "TCP connection accept failed."},
    {&MsgRpc::TcpConnect, 3, 12, 3, 38, 1, "TCP connect to %host% failed."},
    {&MsgRpc::TcpListen, 3, 14, 3, 38, 1, "TCP listen on %service% failed."},
    {&MsgRpc::TcpPortInvalid, 3, 22, 3, 38, 1, "TCP port number %service% is out of range."},
    {&MsgRpc::TcpRecv, 3, 15, 3, 38, 0, "TCP receive failed."},
    {&MsgRpc::TcpSend, 3, 16, 3, 38, 0, "TCP send failed."},
    {&MsgRpc::TcpPeerSsl, 3, 31, 3, 38, 0,
     "Failed client SSL connection setup, server not using SSL."},
    {&MsgRpc::TooBig, 3, 18, 4, 38, 0, "Rpc buffer too big to send!"},
    {&MsgRpc::UnReg, 3, 19, 4, 38, 1, "Internal function '%function%' unregistered!"},
    {&MsgRpc::Unconn, 3, 20, 4, 38, 0, "Connection attempt on unopened rpc!"},
    {&MsgRpc::Break, 3, 21, 3, 38, 0, "TCP receive interrupted by client."},
    {&MsgRpc::TooLarge, 3, 60, 3, 38, 2,
     "Message of %size% bytes received is over the limit of %limit% bytes."},
    {&MsgRpc::Deadline, 3, 61, 3, 38, 1,
     "Server did not finish the request within its limit of %seconds% seconds."},
    {&MsgRpc::MaxWait, 3, 39, 3, 38, 2,
     "TCP %operation% exceeded maximum configured duration of %seconds% seconds."},
    {&MsgRpc::NameResolve, 3, 37, 3, 38, 2, "%errortext%"},
    {&MsgRpc::SslAccept, 3, 38, 3, 38, 1,
     "SSL connection accept failed %error%.\n\tClient must add SSL protocol prefix to Q9PORT."},
    {&MsgRpc::SslConnect, 3, 23, 3, 38, 2,
     "SSL connect to %host% failed %error%.\n\tRemove SSL protocol prefix from Q9PORT."},
    {&MsgRpc::SslRecv, 3, 25, 3, 38, 0, "SSL receive failed."},
    {&MsgRpc::SslSend, 3, 26, 3, 38, 0, "SSL send failed."},
    {&MsgRpc::SslInvalid, 3, 28, 3, 38, 1, "Invalid operation for SSL on %service%."},
    {&MsgRpc::SslCtx, 3, 29, 3, 38, 1, "Fail create ctx on %service%."},
    {&MsgRpc::SslInit, 3, 32, 4, 38, 0, "Failed to initialize SSL library."},
    {&MsgRpc::SslCleartext, 3, 33, 3, 38, 0,
     "Failed client connect, server using SSL.\nClient must add SSL protocol prefix to Q9PORT."},
    {&MsgRpc::SslCertGen, 3, 34, 4, 38, 0,
     "Unable to generate certificate or private key for server."},
    {&MsgRpc::SslNoSsl, 3, 35, 4, 38, 0,
     "Trying to use SSL when SSL library has not been compiled into program."},
    {&MsgRpc::SslBadKeyFile, 3, 36, 4, 38, 0,
     "Either privatekey.txt or certificate.txt files do not exist."},
    {&MsgRpc::SslGetPubKey, 3, 40, 4, 38, 0, "Unable to get public key for token generation."},
    {&MsgRpc::SslBadDir, 3, 41, 4, 38, 0,
     "Q9SSLDIR not defined or does not reference a valid directory."},
    {&MsgRpc::SslBadFsSecurity, 3, 42, 4, 38, 0,
     "Q9SSLDIR directory or key and certificate files not secure."},
    {&MsgRpc::SslDirHasCreds, 3, 43, 4, 38, 0,
     "Q9SSLDIR contains credentials, please remove key and certificate files."},
    {&MsgRpc::SslCredsBadOwner, 3, 44, 4, 38, 0,
     "Q9SSLDIR or credentials files not owned by Quorvant process effective user."},
    {&MsgRpc::SslCertBadDates, 3, 45, 4, 38, 0, "Certificate date range invalid."},
    {&MsgRpc::SslNoCredentials, 3, 46, 4, 38, 0, "SSL credentials do not exist."},
    {&MsgRpc::SslFailGetExpire, 3, 47, 3, 38, 0, "Failed to get certificate's expiration date."},
    {&MsgRpc::HostKeyUnknown, 3, 48, 3, 38, 3,
     "The authenticity of '%host%' can't be established,\nthis may be your first attempt to "
     "connect to this Q9PORT.\nThe fingerprint for the key sent to your client is\n%key%[\nTo "
     "allow connection use the '%cmd%' command.]"},
    {&MsgRpc::HostKeyMismatch, 3, 49, 3, 38, 3,
     "******* WARNING Q9PORT IDENTIFICATION HAS CHANGED! *******\nIt is possible that someone is "
     "intercepting your connection\nto the Quorvant Q9PORT '%host%'\nIf this is not a scheduled "
     "key change, then you should contact\nyour Quorvant administrator.\nThe fingerprint for the "
     "mismatched key sent to your client is\n%key%[\nTo allow connection use the '%cmd%' "
     "command.]"},
    {&MsgRpc::SslLibMismatch, 3, 51, 3, 38, 1,
     "SSL library must be at least version %sslversion%."},
    {&MsgRpc::SslCfgExpire, 3, 53, 3, 38, 1,
     "Certificate config.txt: invalid EX value \"%exValue%\", must be number > 0."},
    {&MsgRpc::SslCfgUnits, 3, 54, 3, 38, 0,
     "Certificate config.txt: invalid UNITS value, must be either secs, mins, hours, or days."},
    {&MsgRpc::SslKeyNotRSA, 3, 55, 3, 38, 0, "Fail load key, not of type RSA."},
    {&MsgServer::TriggerOutput, 7, 362, 1, 5, 1, "%result%"},
    {&MsgSupp::NoTransVar, 1, 1, 2, 4, 2, "No Translation for parameter '%arg%' value '%value%'!"},
    {&MsgSupp::InvalidDate, 1, 2, 3, 1, 1, "Invalid date '%date%'."},
    {&MsgSupp::TooMany, 1, 3, 4, 33, 0, "Too many options on command!"},
    {&MsgSupp::Invalid, 1, 4, 3, 1, 1, "Invalid option: -%option%."},
    {&MsgSupp::NeedsArg, 1, 5, 3, 1, 1, "Option: -%option% needs argument."},
    {&MsgSupp::NeedsNonNegArg, 1, 33, 3, 1, 1,
     "Option: -%option% needs a non-negative integer argument."},
    {&MsgSupp::Needs2Arg, 1, 23, 3, 1, 1, "Option: -%option% needs a flag and an argument."},
    {&MsgSupp::ExtraArg, 1, 6, 3, 1, 0, "Unexpected arguments."},
    {&MsgSupp::WrongArg, 1, 7, 3, 1, 0, "Missing/wrong number of arguments."},
    {&MsgSupp::OptionData, 1, 31, 1, 0, 3, "-%flag%%flag2%='%value%'"},
    {&MsgSupp::NoParm, 1, 9, 4, 33, 1, "Required parameter '%arg%' not set!"},
    {&MsgSupp::NoUnixReg, 1, 10, 2, 0, 0, "Can't set registry on UNIX."},
    {&MsgSupp::NoSuchVariable, 1, 34, 2, 0, 1,
     "Unrecognized variable name %varName%. Comment lines should contain '#' in column 1."},
    {&MsgSupp::PartialChar, 1, 13, 1, 4, 0, "Partial character in translation"},
    {&MsgSupp::NoTrans, 1, 14, 2, 4, 2,
     "Translation of file content failed near line %arg%[ file %name%]"},
    {&MsgSupp::BadMangleParams, 1, 22, 4, 33, 0, "Bad parameters passed to mangler!"},
    {&MsgSupp::BadOS, 1, 15, 4, 33, 1, "Don't know how to translate paths for OS '%arg%'!"},
    {&MsgSupp::Deflate, 1, 16, 4, 33, 0, "Deflate failed!"},
    {&MsgSupp::DeflateEnd, 1, 17, 4, 33, 0, "DeflateEnd failed!"},
    {&MsgSupp::DeflateInit, 1, 18, 4, 33, 0, "DeflateInit failed!"},
    {&MsgSupp::Inflate, 1, 19, 4, 33, 0, "Inflate failed!"},
    {&MsgSupp::InflateInit, 1, 20, 4, 33, 0, "InflateInit failed!"},
    {&MsgSupp::MagicHeader, 1, 21, 4, 33, 0, "Gzip magic header wrong!"},
    {&MsgSupp::ZCLoadLibFailed, 1, 24, 2, 35, 0,
     "Quorvant failed to load zeroconf dynamic libraries."},
    {&MsgSupp::ZCInvalidName, 1, 25, 3, 1, 1, "Invalid name '%name%'."},
    {&MsgSupp::ZCRequireName, 1, 26, 3, 1, 0,
     "Quorvant requires IDname '-In' to register with zeroconf."},
    {&MsgSupp::ZCNameConflict, 1, 27, 4, 35, 3,
     "*** WARNING duplicate of '%name%' at '%host%:%port%' ***"},
    {&MsgSupp::ZCRegistryFailed, 1, 28, 2, 35, 1,
     "Quorvant could not register with zeroconf: error is %err%"},
    {&MsgSupp::ZCBrowseFailed, 1, 29, 2, 35, 2,
     "Quorvant could not browse zeroconf/%implementation%: error is %err%"},
    {&MsgDb::ExtraDots, 4, 35, 3, 1, 1, "Only three ... permitted in '%arg%'."},
    {&MsgDb::ExtraStars, 4, 36, 3, 1, 1, "Too many *'s in '%arg%'."},
    {&MsgDb::Duplicate, 4, 37, 3, 1, 1, "Duplicate wildcards in '%arg%'."},
    {&MsgDb::WildMismatch, 4, 38, 3, 1, 2, "Incompatible wildcards '%arg%' <-> '%arg2%'."},
    {&MsgDb::TooWild, 4, 73, 3, 39, 0, "Excessive combinations of wildcard ... in path and maps."},
    {&MsgDb::TooWild2, 4, 79, 3, 39, 0, "Excessive combinations of wildcards in path and maps."},
    {&MsgDb::Juxtaposed, 4, 74, 3, 39, 0, "Senseless juxtaposition of wildcards in '%arg%'."},
    {&MsgDb::Field2Many, 4, 42, 3, 1, 1, "Too many entries for field '%field%'."},
    {&MsgDb::FieldBadVal, 4, 43, 3, 1, 2, "Value for field '%field%' must be one of %text%."},
    {&MsgDb::FieldWords, 4, 44, 3, 1, 1, "Wrong number of words for field '%field%'."},
    {&MsgDb::FieldMissing, 4, 45, 3, 1, 1, "Missing required field '%field%'."},
    {&MsgDb::FieldBadIndex, 4, 46, 3, 1, 0, "Can't find numbered field in spec."},
    {&MsgDb::FieldUnknown, 4, 47, 3, 1, 1, "Unknown field name '%field%'."},
    {&MsgDb::FieldTypeBad, 4, 48, 3, 1, 2, "Unknown type '%type%' for field '%field%'."},
    {&MsgDb::FieldOptBad, 4, 49, 3, 1, 2, "Unknown option '%option%' for field '%field%'."},
    {&MsgDb::NoEndQuote, 4, 63, 3, 1, 1, "No matching end quote in '%value%'."},
    {&MsgDb::Syntax, 4, 50, 3, 1, 1, "Syntax error in '%value%'."},
    {&MsgDb::LineNo, 4, 51, 3, 1, 1, "Error detected at line %line%."},
    {&MsgOs::Sys, 0, 1, 3, 33, 3, "%operation%: %arg%: %errmsg%"},
    {&MsgOs::Sys2, 0, 9, 3, 33, 3, "%operation2%: %arg2%: %errmsg2%"},
    {&MsgOs::TooMany, 0, 5, 4, 33, 1, "%handle%: too many handles!"},
    {&MsgOs::Deleted, 0, 6, 4, 33, 1, "%handle%: deleted handled!"},
    {&MsgOs::NoSuch, 0, 7, 4, 33, 1, "%handle%: no such handle!"},
    {&MsgSupp::BadMarshal, 1, 40, 3, 33, 0, "Malformed error data received."},
};

// Takes each row's id apart through its accessors. The checks are EXPECT and not ASSERT, so one
// run reports the wrong fields of all rows instead of stopping at the first.
TEST(MessageCatalogue, EveryIdDecodesToItsFields)
{
    for (const Expected &e : kCatalogue) {
        // Adds the row's text to a failure message, since the bare numbers would not tell which
        // row failed. The trace ends with the loop body, so it names the current row alone.
        SCOPED_TRACE(e.fmt);
        EXPECT_EQ(e.id->Subsystem(), e.area);
        // The sub code has the ten low bits of the word, so it must stay below 1024. TriggerOutput
        // shows that eight bits would not do: 7 * 1024 + 362 is 7530, and 7530 modulo 1024 gives
        // back 362.
        EXPECT_EQ(e.id->SubCode(), e.sub);
        EXPECT_EQ(e.id->Severity(), e.severity);
        // The generic code has the eight bits from 16 up. Messages of different areas may share
        // one, as Connect and Closed share 38, so it cannot identify a message.
        EXPECT_EQ(e.id->Generic(), e.generic);
        // The count has the four bits from 24 to 27, so 15 is the most it can hold before it would
        // run into the severity. The largest in the table is 4, as for MergeMsg2.
        EXPECT_EQ(e.id->ArgCount(), e.args);
        // Severity, generic code and argument count are left out, so changing those keeps a
        // message's unique code. BadOS, with area 1 and sub 15, gives 1039.
        EXPECT_EQ(e.id->UniqueCode(), e.area * 1024 + e.sub);
        // Compares characters and not pointers, since equal literals in two source files may lie
        // at different addresses.
        EXPECT_STREQ(e.id->fmt, e.fmt);
    }
}

// Guards what the field test cannot see: two ids given the same area and sub would each agree with
// their own rows there. A row pasted twice also fails here. Equal sub codes in different areas are
// fine: Fatal is 8194 and InvalidDate 1026, both with sub 2.
TEST(MessageCatalogue, UniqueCodesAreUnique)
{
    std::set<int> seen;
    // When the code is already in the set, insert changes nothing and returns false in second. The
    // text printed is that of the later row of the pair; the earlier one has to be found by its
    // code.
    for (const Expected &e : kCatalogue)
        EXPECT_TRUE(seen.insert(e.id->UniqueCode()).second) << e.fmt;
}

// Writes the packed word out in full, because the accessors would still agree with the table if
// packing and unpacking were changed together.
TEST(MessageCatalogue, ClobberFileCodeWord)
{
    // From the top: severity 3 at bit 28, one argument at bit 24, generic code 34 at bit 16, area
    // 8 at bit 10 and sub 4 at the bottom. The parts do not overlap, so adding them is the same as
    // or-ing them. The word is 0x31222004, in which 0x22 is 34 and 0x2004 is 8 * 1024 + 4. The u
    // suffix makes the whole sum unsigned.
    EXPECT_EQ(MsgClient::ClobberFile.code,
              3u * (1u << 28) + 1 * (1 << 24) + 34 * (1 << 16) + 8 * 1024 + 4);
    // The low sixteen bits alone, 0x2004, are 8196; the 3, 1 and 34 above them must not show.
    EXPECT_EQ(MsgClient::ClobberFile.UniqueCode(), 8196);
}

} // namespace
