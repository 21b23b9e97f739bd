// Errors: a severity, a generic code and up to eight messages, each a
// static message id with its arguments. Nothing throws; operations take
// an Error* and callers test it.
#pragma once

#include <cstdint>

#include "support/strbuf.h"
#include "support/strdict.h"

enum ErrorSeverity {
    E_EMPTY = 0, // nothing wrong
    E_INFO = 1,  // information only
    E_WARN = 2,  // a warning; counts as failure
    E_FAILED = 3,
    E_FATAL = 4,
};

// Options of Error::Fmt.
enum ErrorFmtOpts {
    EF_PLAIN = 0,
    EF_INDENT = 1,  // each message starts with a tab
    EF_NEWLINE = 2, // a newline after the last message too
    EF_NOXLATE = 4, // ignore localized formats ("lfmt" variables)
    EF_CODE = 8,    // each message starts with its unique code and ":"
};

// A message id: the code word packs sub-code (bits 0-9), area (10-15),
// generic (16-23), argument count (24-27) and severity (28-31).
struct ErrorId {
    uint32_t code;
    const char *fmt;

    int SubCode() const { return code & 0x3ff; }
    int Subsystem() const { return (code >> 10) & 0x3f; }
    int Generic() const { return (code >> 16) & 0xff; }
    int ArgCount() const { return (code >> 24) & 0xf; }
    int Severity() const { return (code >> 28) & 0xf; }
    int UniqueCode() const { return code & 0xffff; }

    static constexpr uint32_t Code(int sev, int args, int generic, int area, int sub)
    {
        return ((uint32_t)sev << 28) | ((uint32_t)args << 24) | ((uint32_t)generic << 16) |
               ((uint32_t)area << 10) | (uint32_t)sub;
    }
};

// One row of an id translation table; the table ends with a row whose
// `from` code has 0 in its low 16 bits.
struct ErrorIdMap {
    ErrorId from;
    ErrorId to;
};

struct ErrorDetail;

class Error {
  public:
    static const char *const severityText[5];

    Error() = default;
    Error(const Error &other) { *this = other; }
    Error &operator=(const Error &other);
    ~Error();

    void Clear() { severity = E_EMPTY; }
    int Test() const { return severity >= E_WARN; }
    int IsInfo() const { return severity == E_INFO; }
    int IsWarning() const { return severity == E_WARN; }
    int IsError() const { return severity >= E_FAILED; }
    int IsFatal() const { return severity == E_FATAL; }
    int GetSeverity() const { return severity; }
    int GetGeneric() const { return generic; }
    const char *FmtSeverity() const
    {
        return severityText[severity < 0 || severity > 4 ? 3 : severity];
    }

    Error &Set(const ErrorId &id);
    Error &operator<<(const StrPtr &arg);
    Error &operator<<(const StrPtr *arg);
    Error &operator<<(const char *arg);
    Error &operator<<(int arg);

    const ErrorId *GetId(int i) const;
    int GetErrorCount() const;
    StrDict *GetDict() const;
    // True when any message has the given unique code.
    int CheckId(const ErrorId &id) const;
    const ErrorId *MapError(const ErrorIdMap *table) const;
    void Snapshot();

    void Fmt(StrBuf *out, int opts = EF_PLAIN) const { Fmt(-1, out, opts); }
    void Fmt(int i, StrBuf *out, int opts) const;
    void Dump(const char *trace) const;

    void MarshallDict(StrDict *out) const;
    void UnMarshallDict(StrDict *in);
    void Marshall2(StrBuf *out) const;
    // The packed and flat readers return 0 for malformed input, which
    // leaves the error holding MsgSupp::BadMarshal instead.
    int UnMarshall2(const StrPtr &in);
    void MarshallFlat(StrBuf *out) const;
    int UnMarshallFlat(const StrPtr &in);

    void Sys(const char *op, const char *arg);
    void Net(const char *op, const char *arg) { Sys(op, arg); }
    void Net2(const char *op, const char *arg);
    static void StrError(StrBuf *out, int err);
    static void StrErrno(StrBuf *out);
    static void StrNetError(StrBuf *out) { StrErrno(out); }
    static void SetErrno(int err);
    static int GetErrno();
    static int IsNetError();

  private:
    ErrorDetail *Detail();
    void Empty();
    void Bind(const StrPtr &value);
    void Malformed();

    int severity = E_EMPTY;
    int generic = 0;
    ErrorDetail *ep = nullptr;
};
