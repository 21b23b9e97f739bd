#include "support/errorsink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include "support/msgs.h"

ErrorSink AssertLog;
Error AssertError;
ErrorSink *reportLog = nullptr;

namespace {

void SystemLog(int priority, const char *ident, const char *text)
{
    openlog(ident, LOG_PID, LOG_DAEMON);
    syslog(priority, "%s", text);
    closelog();
}

// Writes text whole to a standard stream under an exclusive lock of its
// descriptor, so that the reports of several processes do not mix.
//
// Forked processes share the stream's open file, and with it the lock, so
// the lock alone does not keep them apart: the text goes to the descriptor
// in one write (after what the stream still buffers), instead of in pieces
// of the stream's buffer size that other processes' writes could separate.
void StreamWrite(FILE *stream, const StrPtr &text)
{
    int fd = fileno(stream);
    int locked = flock(fd, LOCK_EX) == 0;
    fflush(stream);
    const char *p = text.Text();
    int left = text.Length();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= (int)n;
    }
    if (locked)
        flock(fd, LOCK_UN);
}

} // namespace

ErrorSinkFile *(*ErrorSink::fileFactory)(const char *path) = nullptr;
void (*ErrorSink::sysLogWriter)(int, const char *, const char *) = SystemLog;

ErrorSink::ErrorSink(const ErrorSink *other) : tag(other->tag), target(other->target)
{
    if (other->target == TargetFile && other->file && fileFactory)
        file = fileFactory(other->file->Path());
    if (target == TargetFile && !file)
        target = TargetStderr;
}

ErrorSink::~ErrorSink() { delete file; }

void ErrorSink::SetLog(const char *where)
{
    static const struct {
        const char *name;
        int target;
    } streams[] = {{"syslog", TargetSyslog}, {"stdout", TargetStdout}, {"stderr", TargetStderr}};
    if (!where)
        return;
    for (auto &s : streams) {
        if (!strcmp(where, s.name)) {
            target = s.target;
            return;
        }
    }

    Error e;
    ErrorSinkFile *f = fileFactory ? fileFactory(where) : nullptr;
    if (!f)
        e.Set(MsgOs::Sys) << "open for write" << where << "no log file support in this program";
    else
        f->Prepare(&e);
    if (e.Test()) {
        // Reports keep going where they went before.
        AssertLog.Report(&e, 1);
        delete f;
        return;
    }
    delete file;
    file = f;
    target = TargetFile;
}

void ErrorSink::Report(const Error *e, int tagged)
{
    if (!e || e->GetSeverity() == E_EMPTY)
        return;
    StrBuf text;
    e->Fmt(&text, tagged ? EF_INDENT | EF_NEWLINE : EF_NEWLINE);
    if (target == TargetSyslog) {
        SysLog(e, tagged, nullptr, text.Text());
        return;
    }
    if (!tagged) {
        LogWrite(text);
        return;
    }
    StrBuf out;
    out << tag << " " << e->FmtSeverity() << ":\n" << text;
    LogWrite(out);
}

void ErrorSink::Abort(const Error *e)
{
    if (!e || !e->Test())
        return;
    Report(e, 1);
    exit(-1);
}

void ErrorSink::LogWrite(const StrPtr &text)
{
    if (target == TargetSyslog) {
        SysLog(nullptr, 0, nullptr, text.Text());
    } else if (target == TargetFile && file) {
        Error dropped;
        file->Append(text, &dropped);
    } else if (target == TargetStdout) {
        StreamWrite(stdout, text);
    } else if (target == TargetStderr) {
        StreamWrite(stderr, text);
    }
}

void ErrorSink::SysLog(const Error *e, int tagged, const char *ident, const char *text)
{
    if (!ident)
        ident = tag;
    if (tagged && e) {
        StrBuf line;
        line << e->FmtSeverity() << ": " << text;
        sysLogWriter(e->IsFatal() ? LOG_ERR : LOG_WARNING, ident, line.Text());
    } else {
        sysLogWriter(LOG_WARNING, ident, text);
    }
}

const char *ErrorSink::Name() const { return file ? file->Path() : nullptr; }

int64_t ErrorSink::Size() { return file ? file->Size() : 0; }

void ErrorSink::Rename(const char *path, Error *e)
{
    if (file)
        file->Rename(path, e);
}
