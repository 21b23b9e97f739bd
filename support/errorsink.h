// Where reports go when nobody above can show them: standard error (the
// default), standard output, the system log, or a log file that several
// processes append to.
//
// A report of an Error is written as one whole text: when tagged, the
// sink's tag, a blank, the severity text and ":" on a line of their own,
// then every message on its own tab-indented line, newest first.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

// The log file of a file target. The support library does not reach the
// file system itself; the file layer implements this with its append file
// class and installs ErrorSink::fileFactory.
class ErrorSinkFile {
  public:
    virtual ~ErrorSinkFile() = default;
    // The file's path.
    virtual const char *Path() const = 0;
    // Makes the directories above the file and opens it for writing as a
    // test (closing it again).
    virtual void Prepare(Error *e) = 0;
    // Appends text whole, under the file's lock (open, write, close).
    virtual void Append(const StrPtr &text, Error *e) = 0;
    // The file's size; 0 when it cannot be read.
    virtual int64_t Size() = 0;
    // Moves the current log to path (rotation); later appends go to a new
    // file under this object's own path.
    virtual void Rename(const char *path, Error *e) = 0;
};

class ErrorSink {
  public:
    enum Target { TargetFile = 0, TargetStdout = 1, TargetStderr = 2, TargetSyslog = 3 };

    // Makes the file object of a file target (a read-write append file);
    // null until the file layer installs it. The caller owns the result.
    static ErrorSinkFile *(*fileFactory)(const char *path);

    // Writes one system-log entry: the priority, the identity and the
    // text. Defaults to openlog/syslog/closelog; tests replace it.
    static void (*sysLogWriter)(int priority, const char *ident, const char *text);

    ErrorSink() = default;
    // A sink writing where `other` writes, with its own file object.
    explicit ErrorSink(const ErrorSink *other);
    ErrorSink(const ErrorSink &) = delete;
    ErrorSink &operator=(const ErrorSink &) = delete;
    ~ErrorSink();

    void SetTag(const char *t) { tag = t; }
    const char *GetTag() const { return tag; }
    int GetTarget() const { return target; }

    // "syslog", "stdout", "stderr", or the path of a log file.
    void SetLog(const char *where);

    void Report(const Error *e, int tagged = 1);
    // Reports a failure (severity 2 or more) and ends the process with
    // exit status 255; does nothing otherwise.
    void Abort(const Error *e);
    void LogWrite(const StrPtr &text);
    void SysLog(const Error *e, int tagged, const char *ident, const char *text);

    const char *Name() const;
    int64_t Size();
    void Rename(const char *path, Error *e);

  private:
    const char *tag = "Error";
    int target = TargetStderr;
    ErrorSinkFile *file = nullptr;
};

// The process-wide sink and error, and the web layer's request log (null
// until one is configured).
extern ErrorSink AssertLog;
extern Error AssertError;
extern ErrorSink *reportLog;
