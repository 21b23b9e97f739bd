// The catalogue of message ids the system raises, grouped by area.
#pragma once

#include "support/error.h"

// Area 8.
class MsgClient {
  public:
    // Each member here is a declaration without a value, so an id added to a class must also be
    // defined once in a source file before code that uses it will link.
    static const ErrorId Connect;
    static const ErrorId ZCResolve;
    static const ErrorId Fatal;
    static const ErrorId BadFlag;
    static const ErrorId ClobberFile;
    static const ErrorId MkDir;
    static const ErrorId Eof;
    static const ErrorId FileOpenError;
    static const ErrorId CantEdit;
    static const ErrorId NoMerger;
    static const ErrorId ResolveManually;
    static const ErrorId NonTextFileMerge;
    static const ErrorId MergeMsg2;
    static const ErrorId MergeMsg3;
    static const ErrorId MergeMsg32;
    static const ErrorId MergePrompt;
    static const ErrorId MergePrompt2;
    static const ErrorId MergePrompt2Edit;
    static const ErrorId ConfirmMarkers;
    static const ErrorId ConfirmEdit;
    static const ErrorId Confirm;
    static const ErrorId CheckFileAssume;
    static const ErrorId CheckFileAssumeWild;
    static const ErrorId CheckFileSubst;
    static const ErrorId CheckFileCant;
    static const ErrorId FileExists;
    static const ErrorId NoSuchFile;
    static const ErrorId LoginPrintTicket;
    static const ErrorId DigestMisMatch;
    static const ErrorId NotUnderPath;
};

// Area 3.
class MsgRpc {
  public:
    static const ErrorId Closed;
    static const ErrorId Listen;
    static const ErrorId NoPoss;
    static const ErrorId NotQ9;
    static const ErrorId Operat;
    static const ErrorId Read;
    static const ErrorId Reconn;
    static const ErrorId TcpAccept;
    static const ErrorId TcpConnect;
    static const ErrorId TcpListen;
    static const ErrorId TcpPortInvalid;
    static const ErrorId TcpRecv;
    static const ErrorId TcpSend;
    static const ErrorId TcpPeerSsl;
    static const ErrorId TooBig;
    static const ErrorId UnReg;
    static const ErrorId Unconn;
    static const ErrorId Break;
    static const ErrorId MaxWait;
    static const ErrorId TooLarge;
    static const ErrorId Deadline;
    static const ErrorId NameResolve;
    static const ErrorId SslAccept;
    static const ErrorId SslConnect;
    static const ErrorId SslRecv;
    static const ErrorId SslSend;
    static const ErrorId SslInvalid;
    static const ErrorId SslCtx;
    static const ErrorId SslInit;
    static const ErrorId SslCleartext;
    static const ErrorId SslCertGen;
    static const ErrorId SslNoSsl;
    static const ErrorId SslBadKeyFile;
    static const ErrorId SslGetPubKey;
    static const ErrorId SslBadDir;
    static const ErrorId SslBadFsSecurity;
    static const ErrorId SslDirHasCreds;
    static const ErrorId SslCredsBadOwner;
    static const ErrorId SslCertBadDates;
    static const ErrorId SslNoCredentials;
    static const ErrorId SslFailGetExpire;
    static const ErrorId HostKeyUnknown;
    static const ErrorId HostKeyMismatch;
    static const ErrorId SslLibMismatch;
    static const ErrorId SslCfgExpire;
    static const ErrorId SslCfgUnits;
    static const ErrorId SslKeyNotRSA;
};

// Area 7.
class MsgServer {
  public:
    static const ErrorId TriggerOutput;
};

// Area 1.
class MsgSupp {
  public:
    static const ErrorId NoTransVar;
    static const ErrorId InvalidDate;
    // Raised when an option letter turns up with all kMaxOptions slots taken. The usage message is
    // not added after it, unlike the other errors of option parsing.
    static const ErrorId TooMany;
    // Takes the rest of the argument from the unknown letter on, not just the letter: if x is
    // unknown, "-xyz" reports "xyz".
    static const ErrorId Invalid;
    // Raised when an option needing a value ends its argument and no argument follows. It takes
    // the option's letter as the spec has it.
    static const ErrorId NeedsArg;
    // Covers both text that is not a number and a number below zero, for an option marked '#' in
    // the spec: "-n0" passes, "-n-3" and "-nx" do not.
    static const ErrorId NeedsNonNegArg;
    // Raised for an option marked '+' when its second letter is missing. That letter must stand in
    // the same argument, so with "a+" the pair "-a" "b" fails here, while "-ab" goes on to look
    // for a value.
    static const ErrorId Needs2Arg;
    // Chosen when the count of remaining arguments is not allowed but OPT_NONE is among the flags,
    // so there must be at least one argument left over.
    static const ErrorId ExtraArg;
    // The counterpart without OPT_NONE: it covers too few arguments as well as too many, such as
    // none or two where only OPT_ONE is allowed.
    static const ErrorId WrongArg;
    // Takes three arguments in this order: flag letter, second letter, value. The second is passed
    // as empty text when the option has none, so the value stays third.
    static const ErrorId OptionData;
    static const ErrorId NoParm;
    static const ErrorId NoUnixReg;
    static const ErrorId NoSuchVariable;
    static const ErrorId PartialChar;
    static const ErrorId NoTrans;
    static const ErrorId BadMangleParams;
    static const ErrorId BadOS;
    static const ErrorId Deflate;
    static const ErrorId DeflateEnd;
    static const ErrorId DeflateInit;
    static const ErrorId Inflate;
    static const ErrorId InflateInit;
    static const ErrorId MagicHeader;
    static const ErrorId ZCLoadLibFailed;
    static const ErrorId ZCInvalidName;
    static const ErrorId ZCRequireName;
    static const ErrorId ZCNameConflict;
    static const ErrorId ZCRegistryFailed;
    static const ErrorId ZCBrowseFailed;
    static const ErrorId BadMarshal;
};

// Area 4.
class MsgDb {
  public:
    static const ErrorId ExtraDots;
    static const ErrorId ExtraStars;
    static const ErrorId Duplicate;
    static const ErrorId WildMismatch;
    static const ErrorId TooWild;
    static const ErrorId TooWild2;
    static const ErrorId Juxtaposed;
    static const ErrorId Field2Many;
    static const ErrorId FieldBadVal;
    static const ErrorId FieldWords;
    static const ErrorId FieldMissing;
    static const ErrorId FieldBadIndex;
    static const ErrorId FieldUnknown;
    static const ErrorId FieldTypeBad;
    static const ErrorId FieldOptBad;
    static const ErrorId NoEndQuote;
    static const ErrorId Syntax;
    static const ErrorId LineNo;
};

// Area 0.
class MsgOs {
  public:
    static const ErrorId Sys;
    static const ErrorId Sys2;
    // A separate id from the TooMany of MsgSupp, which is the one option parsing raises; the class
    // name must be given to pick between them.
    static const ErrorId TooMany;
    static const ErrorId Deleted;
    static const ErrorId NoSuch;
};
