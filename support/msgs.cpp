/*
 * Defines the constant messages of six classes, each an ErrorId that pairs a packed code with a
 * text in which %name% marks stand for values. The helper C makes the code from five numbers. Each
 * class keeps to one area number (8, 3, 7, 1, 4 and 0, in the order the classes appear), and no
 * sub number occurs twice within an area. A new entry needs a free sub to keep that pair unique;
 * the entries need not stand in order of sub.
 */
#include "support/msgs.h"

namespace {
// Hands its five numbers to ErrorId::Code in the same order. All are plain integers, so the
// compiler cannot notice two that are swapped. The code of MkDir, C(3, 1, 34, 8, 5), reads as sev
// 3, args 1, generic 34, area 8 and sub 5.
constexpr uint32_t C(int sev, int args, int generic, int area, int sub)
{
    return ErrorId::Code(sev, args, generic, area, sub);
}
} // namespace

const ErrorId MsgClient::Connect = {C(3, 0, 38, 8, 1), "Connect to server failed; check $Q9PORT."};
const ErrorId MsgClient::ZCResolve = {C(3, 0, 38, 8, 33),
                                      "Zeroconf resolved '%name%' to '%port%'."};
// The one client entry with sev 4; the others have 1 or 3.
const ErrorId MsgClient::Fatal = {C(4, 0, 34, 8, 2), "Fatal client error; disconnecting!"};
const ErrorId MsgClient::BadFlag = {C(3, 0, 1, 8, 3), "Unknown flag.  Try ? for help."};
// The text has one mark, %file%, and args is 1 to match. A change to the marks of such a text
// needs the same change in the number.
const ErrorId MsgClient::ClobberFile = {C(3, 1, 34, 8, 4), "Can't clobber writable file %file%"};
const ErrorId MsgClient::MkDir = {C(3, 1, 34, 8, 5), "can't create directory for %file%"};
const ErrorId MsgClient::Eof = {C(3, 0, 34, 8, 6), "EOF reading terminal."};
const ErrorId MsgClient::FileOpenError = {C(3, 0, 34, 8, 40), "Error opening file."};
const ErrorId MsgClient::CantEdit = {C(3, 1, 34, 8, 7), "%type% - can't edit this type of file!"};
const ErrorId MsgClient::NoMerger = {C(3, 0, 34, 8, 8),
                                     "No merge program specified with $Q9MERGE or $MERGE."};
const ErrorId MsgClient::ResolveManually = {C(1, 0, 34, 8, 18), "Must resolve manually."};
const ErrorId MsgClient::NonTextFileMerge = {C(1, 0, 34, 8, 19), "Non-text file merge."};
// Has the same four marks in the same order as MergeMsg3, so one set of counts fits either text;
// only the opening words and the sub differ.
const ErrorId MsgClient::MergeMsg2 = {
    C(1, 4, 34, 8, 28),
    "Non-text diff: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting"};
const ErrorId MsgClient::MergeMsg3 = {
    C(1, 4, 34, 8, 20),
    "Diff chunks: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting"};
// Without a common base a difference cannot be credited to one side, so a single count replaces
// the four of MergeMsg3.
const ErrorId MsgClient::MergeMsg32 = {
    C(1, 1, 34, 8, 21), "Diff chunks: %chunks% between yours and theirs (no common base)"};
// The prompts end in a colon and a space without a newline, which leaves the cursor on the same
// line for the reply. The letters in parentheses are what the user is told to type, so they have
// to agree with the code that reads the answer.
const ErrorId MsgClient::MergePrompt = {
    C(1, 1, 34, 8, 22), "Accept(a) Edit(e) Diff(d) Merge (m) Skip(s) Help(?) [%mergeDefault%]: "};
// Accepting here means naming a side, at or ay, where MergePrompt takes a plain a. This text
// offers no edit; MergePrompt2Edit is the same prompt with et and ey added.
const ErrorId MsgClient::MergePrompt2 = {C(1, 1, 34, 8, 26),
                                         "Accept (at/ay) Skip (s) Help (?) [%mergeDefault%]: "};
const ErrorId MsgClient::MergePrompt2Edit = {
    C(1, 1, 34, 8, 27), "Accept (at/ay) Edit (et/ey) Skip (s) Help (?) [%mergeDefault%]: "};
// The three confirmations take no values and want the same y or n. They are separate entries
// because each states a different reason for asking.
const ErrorId MsgClient::ConfirmMarkers = {
    C(1, 0, 34, 8, 23), "There are still change markers: confirm accept (y/n)? "};
const ErrorId MsgClient::ConfirmEdit = {
    C(1, 0, 34, 8, 24), "Use 'ae' to indicate original edits: confirm accept merge (y/n)? "};
const ErrorId MsgClient::Confirm = {C(1, 0, 34, 8, 25),
                                    "This overrides your changes: confirm accept (y/n)? "};
// Here type2 is the type that gets used, whereas in CheckFileSubst it is the one set aside and
// type is used. The two texts therefore cannot be filled with the same values in the same roles.
const ErrorId MsgClient::CheckFileAssume = {C(1, 3, 34, 8, 30),
                                            "%file% - %type%, assuming %type2%."};
const ErrorId MsgClient::CheckFileAssumeWild = {C(1, 4, 34, 8, 41),
                                                "%file% - %type%, assuming %type2% (%modified%)."};
const ErrorId MsgClient::CheckFileSubst = {C(1, 3, 34, 8, 31),
                                           "%file% - using %type% instead of %type2%"};
const ErrorId MsgClient::CheckFileCant = {C(1, 2, 34, 8, 32),
                                          "%file% - %type% file can't be added."};
const ErrorId MsgClient::FileExists = {C(3, 1, 34, 8, 34),
                                       "%file% - can't overwrite existing file."};
const ErrorId MsgClient::NoSuchFile = {C(3, 1, 34, 8, 35), "%file% - file does not exist."};
// The text is nothing but the value, so no words surround the ticket when it is printed. It is
// also the only client entry with generic 0.
const ErrorId MsgClient::LoginPrintTicket = {C(1, 1, 0, 8, 36), "%ticket%"};
// The compiler joins adjacent literals into one, so the space before the first closing quote is
// what separates "the" from "server".
const ErrorId MsgClient::DigestMisMatch = {C(3, 3, 34, 8, 37),
                                           "%clientFile% corrupted during transfer (or bad on the "
                                           "server) %clientDigest% vs %serverDigest%"};
const ErrorId MsgClient::NotUnderPath = {
    C(3, 2, 34, 8, 38), "File %clientFile% is not inside permitted filesystem path %clientPath%"};

// All entries of this class have generic 38 as well as area 3, so within the class only sev, args
// and sub tell the codes apart.
const ErrorId MsgRpc::Closed = {C(3, 0, 38, 3, 1), "Partner exited unexpectedly."};
const ErrorId MsgRpc::Listen = {C(3, 1, 38, 3, 3), "Listen %address% failed."};
const ErrorId MsgRpc::NoPoss = {C(3, 0, 38, 3, 5), "Required positional parameter missing."};
const ErrorId MsgRpc::NotQ9 = {C(3, 0, 38, 3, 6),
                               "RpcTransport: partner is not a Quorvant client/server."};
const ErrorId MsgRpc::Operat = {C(3, 1, 38, 3, 7), "Operation '%operation%' failed."};
const ErrorId MsgRpc::Read = {C(3, 0, 38, 3, 8), "RpcTransport: partial message read"};
const ErrorId MsgRpc::Reconn = {C(4, 0, 38, 3, 9), "Can't connect an existing connection!"};
const ErrorId MsgRpc::TcpAccept = {C(3, 0, 38, 3, 11), "TCP connection accept failed."};
const ErrorId MsgRpc::TcpConnect = {C(3, 1, 38, 3, 12), "TCP connect to %host% failed."};
const ErrorId MsgRpc::TcpListen = {C(3, 1, 38, 3, 14), "TCP listen on %service% failed."};
const ErrorId MsgRpc::TcpPortInvalid = {C(3, 1, 38, 3, 22),
                                        "TCP port number %service% is out of range."};
const ErrorId MsgRpc::TcpRecv = {C(3, 0, 38, 3, 15), "TCP receive failed."};
const ErrorId MsgRpc::TcpSend = {C(3, 0, 38, 3, 16), "TCP send failed."};
// The counterpart of SslCleartext: here the client uses SSL and the server does not, there the
// server uses it and the client does not.
const ErrorId MsgRpc::TcpPeerSsl = {C(3, 0, 38, 3, 31),
                                    "Failed client SSL connection setup, server not using SSL."};
const ErrorId MsgRpc::TooBig = {C(4, 0, 38, 3, 18), "Rpc buffer too big to send!"};
const ErrorId MsgRpc::UnReg = {C(4, 1, 38, 3, 19), "Internal function '%function%' unregistered!"};
const ErrorId MsgRpc::Unconn = {C(4, 0, 38, 3, 20), "Connection attempt on unopened rpc!"};
const ErrorId MsgRpc::Break = {C(3, 0, 38, 3, 21), "TCP receive interrupted by client."};
// Concerns a single TCP operation, which it names, while Deadline concerns a whole request. Both
// give their limit in seconds.
const ErrorId MsgRpc::MaxWait = {
    C(3, 2, 38, 3, 39),
    "TCP %operation% exceeded maximum configured duration of %seconds% seconds."};
// For incoming messages, with both the size and the limit shown. TooBig covers the sending side
// and takes no values.
const ErrorId MsgRpc::TooLarge = {
    C(3, 2, 38, 3, 60), "Message of %size% bytes received is over the limit of %limit% bytes."};
const ErrorId MsgRpc::Deadline = {
    C(3, 1, 38, 3, 61), "Server did not finish the request within its limit of %seconds% seconds."};
const ErrorId MsgRpc::NameResolve = {C(3, 2, 38, 3, 37), "%errortext%"};
// The newline and tab set the remedy on an indented second line. It is the reverse of the advice
// in SslConnect: a failed accept points to a client lacking the prefix, a failed connect to one
// that has it needlessly.
const ErrorId MsgRpc::SslAccept = {
    C(3, 1, 38, 3, 38),
    "SSL connection accept failed %error%.\n\tClient must add SSL protocol prefix to Q9PORT."};
const ErrorId MsgRpc::SslConnect = {
    C(3, 2, 38, 3, 23),
    "SSL connect to %host% failed %error%.\n\tRemove SSL protocol prefix from Q9PORT."};
const ErrorId MsgRpc::SslRecv = {C(3, 0, 38, 3, 25), "SSL receive failed."};
const ErrorId MsgRpc::SslSend = {C(3, 0, 38, 3, 26), "SSL send failed."};
const ErrorId MsgRpc::SslInvalid = {C(3, 1, 38, 3, 28), "Invalid operation for SSL on %service%."};
const ErrorId MsgRpc::SslCtx = {C(3, 1, 38, 3, 29), "Fail create ctx on %service%."};
const ErrorId MsgRpc::SslInit = {C(4, 0, 38, 3, 32), "Failed to initialize SSL library."};
const ErrorId MsgRpc::SslCleartext = {
    C(3, 0, 38, 3, 33),
    "Failed client connect, server using SSL.\nClient must add SSL protocol prefix to Q9PORT."};
const ErrorId MsgRpc::SslCertGen = {C(4, 0, 38, 3, 34),
                                    "Unable to generate certificate or private key for server."};
// For a program built without the library; SslInit is for one that has the library but cannot
// start it.
const ErrorId MsgRpc::SslNoSsl = {
    C(4, 0, 38, 3, 35), "Trying to use SSL when SSL library has not been compiled into program."};
const ErrorId MsgRpc::SslBadKeyFile = {
    C(4, 0, 38, 3, 36), "Either privatekey.txt or certificate.txt files do not exist."};
const ErrorId MsgRpc::SslGetPubKey = {C(4, 0, 38, 3, 40),
                                      "Unable to get public key for token generation."};
// This and the next three entries split the complaints about Q9SSLDIR by cause: no valid
// directory, insecure access, credentials already present, wrong owner. The cause shows only in
// the choice of entry, as none of them takes a value.
const ErrorId MsgRpc::SslBadDir = {C(4, 0, 38, 3, 41),
                                   "Q9SSLDIR not defined or does not reference a valid directory."};
const ErrorId MsgRpc::SslBadFsSecurity = {
    C(4, 0, 38, 3, 42), "Q9SSLDIR directory or key and certificate files not secure."};
const ErrorId MsgRpc::SslDirHasCreds = {
    C(4, 0, 38, 3, 43), "Q9SSLDIR contains credentials, please remove key and certificate files."};
const ErrorId MsgRpc::SslCredsBadOwner = {
    C(4, 0, 38, 3, 44),
    "Q9SSLDIR or credentials files not owned by Quorvant process effective user."};
const ErrorId MsgRpc::SslCertBadDates = {C(4, 0, 38, 3, 45), "Certificate date range invalid."};
const ErrorId MsgRpc::SslNoCredentials = {C(4, 0, 38, 3, 46), "SSL credentials do not exist."};
const ErrorId MsgRpc::SslFailGetExpire = {C(3, 0, 38, 3, 47),
                                          "Failed to get certificate's expiration date."};
// Uses the same three marks as HostKeyMismatch, host, key and cmd, so the same values fill either
// text. The line breaks belong to the message and start the fingerprint on a fresh line.
const ErrorId MsgRpc::HostKeyUnknown = {
    C(3, 3, 38, 3, 48),
    "The authenticity of '%host%' can't be established,\nthis may be your first attempt to connect "
    "to this Q9PORT.\nThe fingerprint for the key sent to your client is\n%key%[\nTo allow "
    "connection use the '%cmd%' command.]"};
const ErrorId MsgRpc::HostKeyMismatch = {
    C(3, 3, 38, 3, 49),
    "******* WARNING Q9PORT IDENTIFICATION HAS CHANGED! *******\nIt is possible that someone is "
    "intercepting your connection\nto the Quorvant Q9PORT '%host%'\nIf this is not a scheduled key "
    "change, then you should contact\nyour Quorvant administrator.\nThe fingerprint for the "
    "mismatched key sent to your client is\n%key%[\nTo allow connection use the '%cmd%' command.]"};
const ErrorId MsgRpc::SslLibMismatch = {C(3, 1, 38, 3, 51),
                                        "SSL library must be at least version %sslversion%."};
// The escaped quotes are printed around the value, so an empty or blank EX setting remains visible
// in the message.
const ErrorId MsgRpc::SslCfgExpire = {
    C(3, 1, 38, 3, 53),
    "Certificate config.txt: invalid EX value \"%exValue%\", must be number > 0."};
// The accepted units are spelled out in the text rather than passed as a value, so a change to
// that set means a change here.
const ErrorId MsgRpc::SslCfgUnits = {
    C(3, 0, 38, 3, 54),
    "Certificate config.txt: invalid UNITS value, must be either secs, mins, hours, or days."};
const ErrorId MsgRpc::SslKeyNotRSA = {C(3, 0, 38, 3, 55), "Fail load key, not of type RSA."};

// The only entry with area 7. Its text is a single mark, so the result is shown with no words
// added.
const ErrorId MsgServer::TriggerOutput = {C(1, 1, 5, 7, 362), "%result%"};

// Generic 4 is shared by the three character translation messages: this one, PartialChar and
// NoTrans.
const ErrorId MsgSupp::NoTransVar = {C(2, 2, 4, 1, 1),
                                     "No Translation for parameter '%arg%' value '%value%'!"};
const ErrorId MsgSupp::InvalidDate = {C(3, 1, 1, 1, 2), "Invalid date '%date%'."};
const ErrorId MsgSupp::TooMany = {C(4, 0, 33, 1, 3), "Too many options on command!"};
// The dash is part of the text, so the option is passed without one: x gives "Invalid option: -x."
const ErrorId MsgSupp::Invalid = {C(3, 1, 1, 1, 4), "Invalid option: -%option%."};
const ErrorId MsgSupp::NeedsArg = {C(3, 1, 1, 1, 5), "Option: -%option% needs argument."};
const ErrorId MsgSupp::NeedsNonNegArg = {
    C(3, 1, 1, 1, 33), "Option: -%option% needs a non-negative integer argument."};
const ErrorId MsgSupp::Needs2Arg = {C(3, 1, 1, 1, 23),
                                    "Option: -%option% needs a flag and an argument."};
const ErrorId MsgSupp::ExtraArg = {C(3, 0, 1, 1, 6), "Unexpected arguments."};
const ErrorId MsgSupp::WrongArg = {C(3, 0, 1, 1, 7), "Missing/wrong number of arguments."};
// The doubled percent sign closes one mark and opens the next. With flag v, flag2 x and value 3
// the text becomes -vx='3'.
const ErrorId MsgSupp::OptionData = {C(1, 3, 0, 1, 31), "-%flag%%flag2%='%value%'"};
const ErrorId MsgSupp::NoParm = {C(4, 1, 33, 1, 9), "Required parameter '%arg%' not set!"};
const ErrorId MsgSupp::NoUnixReg = {C(2, 0, 0, 1, 10), "Can't set registry on UNIX."};
const ErrorId MsgSupp::NoSuchVariable = {
    C(2, 1, 0, 1, 34),
    "Unrecognized variable name %varName%. Comment lines should contain '#' in column 1."};
const ErrorId MsgSupp::PartialChar = {C(1, 0, 4, 1, 13), "Partial character in translation"};
const ErrorId MsgSupp::NoTrans = {
    C(2, 2, 4, 1, 14), "Translation of file content failed near line %arg%[ file %name%]"};
const ErrorId MsgSupp::BadMangleParams = {C(4, 0, 33, 1, 22), "Bad parameters passed to mangler!"};
const ErrorId MsgSupp::BadOS = {C(4, 1, 33, 1, 15),
                                "Don't know how to translate paths for OS '%arg%'!"};
// The six compression entries from here to MagicHeader all have sev 4 and take no values, so the
// entry chosen is the only sign of which step failed.
const ErrorId MsgSupp::Deflate = {C(4, 0, 33, 1, 16), "Deflate failed!"};
const ErrorId MsgSupp::DeflateEnd = {C(4, 0, 33, 1, 17), "DeflateEnd failed!"};
const ErrorId MsgSupp::DeflateInit = {C(4, 0, 33, 1, 18), "DeflateInit failed!"};
const ErrorId MsgSupp::Inflate = {C(4, 0, 33, 1, 19), "Inflate failed!"};
const ErrorId MsgSupp::InflateInit = {C(4, 0, 33, 1, 20), "InflateInit failed!"};
const ErrorId MsgSupp::MagicHeader = {C(4, 0, 33, 1, 21), "Gzip magic header wrong!"};
// Zeroconf failures have generic 35. ZCInvalidName and ZCRequireName are about the name supplied
// and use 1, as the option errors above do.
const ErrorId MsgSupp::ZCLoadLibFailed = {C(2, 0, 35, 1, 24),
                                          "Quorvant failed to load zeroconf dynamic libraries."};
const ErrorId MsgSupp::ZCInvalidName = {C(3, 1, 1, 1, 25), "Invalid name '%name%'."};
const ErrorId MsgSupp::ZCRequireName = {
    C(3, 0, 1, 1, 26), "Quorvant requires IDname '-In' to register with zeroconf."};
const ErrorId MsgSupp::ZCNameConflict = {
    C(4, 3, 35, 1, 27), "*** WARNING duplicate of '%name%' at '%host%:%port%' ***"};
const ErrorId MsgSupp::ZCRegistryFailed = {
    C(2, 1, 35, 1, 28), "Quorvant could not register with zeroconf: error is %err%"};
const ErrorId MsgSupp::ZCBrowseFailed = {
    C(2, 2, 35, 1, 29), "Quorvant could not browse zeroconf/%implementation%: error is %err%"};
const ErrorId MsgSupp::BadMarshal = {C(3, 0, 33, 1, 40), "Malformed error data received."};

// The three dots in this text are the wildcard itself, not an omission; TooWild uses them in the
// same way.
const ErrorId MsgDb::ExtraDots = {C(3, 1, 1, 4, 35), "Only three ... permitted in '%arg%'."};
const ErrorId MsgDb::ExtraStars = {C(3, 1, 1, 4, 36), "Too many *'s in '%arg%'."};
const ErrorId MsgDb::Duplicate = {C(3, 1, 1, 4, 37), "Duplicate wildcards in '%arg%'."};
// The two sides of the mismatch need separate marks, arg and arg2, or one value would have to
// stand for both.
const ErrorId MsgDb::WildMismatch = {C(3, 2, 1, 4, 38),
                                     "Incompatible wildcards '%arg%' <-> '%arg2%'."};
const ErrorId MsgDb::TooWild = {C(3, 0, 39, 4, 73),
                                "Excessive combinations of wildcard ... in path and maps."};
// The broader form of TooWild: it speaks of wildcards in general instead of the ... wildcard
// alone.
const ErrorId MsgDb::TooWild2 = {C(3, 0, 39, 4, 79),
                                 "Excessive combinations of wildcards in path and maps."};
const ErrorId MsgDb::Juxtaposed = {C(3, 0, 39, 4, 74),
                                   "Senseless juxtaposition of wildcards in '%arg%'."};
const ErrorId MsgDb::Field2Many = {C(3, 1, 1, 4, 42), "Too many entries for field '%field%'."};
// The list of permitted values comes in through text, so one entry serves every field whatever its
// choices.
const ErrorId MsgDb::FieldBadVal = {C(3, 2, 1, 4, 43),
                                    "Value for field '%field%' must be one of %text%."};
const ErrorId MsgDb::FieldWords = {C(3, 1, 1, 4, 44), "Wrong number of words for field '%field%'."};
const ErrorId MsgDb::FieldMissing = {C(3, 1, 1, 4, 45), "Missing required field '%field%'."};
const ErrorId MsgDb::FieldBadIndex = {C(3, 0, 1, 4, 46), "Can't find numbered field in spec."};
const ErrorId MsgDb::FieldUnknown = {C(3, 1, 1, 4, 47), "Unknown field name '%field%'."};
const ErrorId MsgDb::FieldTypeBad = {C(3, 2, 1, 4, 48),
                                     "Unknown type '%type%' for field '%field%'."};
const ErrorId MsgDb::FieldOptBad = {C(3, 2, 1, 4, 49),
                                    "Unknown option '%option%' for field '%field%'."};
const ErrorId MsgDb::NoEndQuote = {C(3, 1, 1, 4, 63), "No matching end quote in '%value%'."};
const ErrorId MsgDb::Syntax = {C(3, 1, 1, 4, 50), "Syntax error in '%value%'."};
// Gives a place but no cause, so the cause has to come from another message.
const ErrorId MsgDb::LineNo = {C(3, 1, 1, 4, 51), "Error detected at line %line%."};

const ErrorId MsgOs::Sys = {C(3, 3, 33, 0, 1), "%operation%: %arg%: %errmsg%"};
// Repeats the layout of Sys under mark names ending in 2, so no name is common to both and each
// keeps its own values.
const ErrorId MsgOs::Sys2 = {C(3, 3, 33, 0, 9), "%operation2%: %arg2%: %errmsg2%"};
// The three handle entries have sev 4, unlike the two system call reports above with 3. TooMany is
// also a name in MsgSupp, but there it is about options and has another code.
const ErrorId MsgOs::TooMany = {C(4, 1, 33, 0, 5), "%handle%: too many handles!"};
const ErrorId MsgOs::Deleted = {C(4, 1, 33, 0, 6), "%handle%: deleted handled!"};
const ErrorId MsgOs::NoSuch = {C(4, 1, 33, 0, 7), "%handle%: no such handle!"};
