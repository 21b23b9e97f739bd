/*
 * Checks where an ErrorSink sends reports and ready lines, and in what form: standard error,
 * standard output, syslog or a log file. The fixture swaps in a file class that writes to memory
 * and a syslog function that records its calls, while Capture turns a real stream into a temporary
 * file for a while. A test picks a target with SetLog, writes through the sink and compares what
 * arrived. The last two tests fork several writers onto one stream to see that reports are not
 * mixed.
 */
#include "support/errorsink.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "support/msgs.h"

namespace {

// Sends a standard stream's descriptor to a temporary file until Take.
class Capture {
  public:
    explicit Capture(FILE *s) : stream(s), fd(fileno(s))
    {
        // Text already buffered must go to the old destination first, or it would be counted as
        // captured output.
        fflush(stream);
        char path[] = "/tmp/q9sinkXXXXXX";
        tmp = mkstemp(path);
        // The file stays usable through its descriptor after the name is gone, so nothing is left
        // behind in /tmp.
        unlink(path);
        saved = dup(fd);
        dup2(tmp, fd);
    }
    // Puts the stream back when a test leaves before Take, for instance through a failed ASSERT.
    ~Capture() { Restore(); }
    // Ends the capture before reading, so later output goes to the original destination again.
    std::string Take()
    {
        Restore();
        std::string out;
        char buf[4096];
        ssize_t n;
        // The redirected descriptor shares its file position with tmp, which therefore stands
        // behind the written text; without the rewind the read would find nothing.
        lseek(tmp, 0, SEEK_SET);
        while ((n = read(tmp, buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }

  private:
    void Restore()
    {
        // A negative saved means the stream is already back, so the destructor does nothing after
        // Take.
        if (saved < 0)
            return;
        // The flush must come before dup2, while the descriptor still leads to the temporary file;
        // afterwards the buffered rest would miss the capture.
        fflush(stream);
        dup2(saved, fd);
        close(saved);
        saved = -1;
    }
    FILE *stream;
    int fd;
    int tmp;
    int saved = -1;
};

// An in-memory log file; paths containing "unwritable" fail to prepare.
struct MemFiles {
    std::map<std::string, std::string> content;
    std::vector<std::string> made;
    std::vector<std::string> renames;
};
// The factory is a plain function without a context argument, so the file objects reach the
// current test's records through this pointer. It is set only between SetUp and TearDown.
MemFiles *files;

class MemFile : public ErrorSinkFile {
  public:
    // The path is recorded on construction, so objects whose Prepare fails later are listed in
    // made as well.
    explicit MemFile(const char *p) : path(p) { files->made.push_back(p); }
    const char *Path() const override { return path.c_str(); }
    // On success the bare index expression creates an empty entry for the path. On failure no
    // entry appears, which lets a test tell that the file was never opened.
    void Prepare(Error *e) override
    {
        if (path.find("unwritable") != std::string::npos)
            e->Set(MsgOs::Sys) << "open for write" << path.c_str() << "Permission denied";
        else
            files->content[path];
    }
    void Append(const StrPtr &text, Error *) override
    {
        files->content[path].append(text.Text(), text.Length());
    }
    int64_t Size() override { return files->content[path].size(); }
    // The content moves to the new name, but path stays the same and its entry is emptied, so
    // later appends start a new log under the old name.
    void Rename(const char *to, Error *) override
    {
        files->renames.push_back(path + " -> " + to);
        files->content[to] = files->content[path];
        files->content[path].clear();
    }

  private:
    std::string path;
};

ErrorSinkFile *MakeMemFile(const char *path) { return new MemFile(path); }

struct SysLogEntry {
    int priority;
    std::string ident, text;
};
std::vector<SysLogEntry> sysLogged;
// The strings are copied into the entry, so it stays valid after the caller's buffers are gone.
void RecordSysLog(int priority, const char *ident, const char *text)
{
    sysLogged.push_back({priority, ident, text});
}

const ErrorId kInfo = {ErrorId::Code(E_INFO, 1, 0, 1, 900), "note %what%"};
const ErrorId kWarn = {ErrorId::Code(E_WARN, 0, 0, 1, 901), "careful"};
const ErrorId kFailA = {ErrorId::Code(E_FAILED, 1, 0, 1, 902), "A %x%"};
const ErrorId kFailB = {ErrorId::Code(E_FAILED, 1, 0, 1, 903), "B %y%"};
const ErrorId kFatal = {ErrorId::Code(E_FATAL, 0, 0, 1, 904), "it broke"};

// GoogleTest builds a new fixture for each test, so mem starts empty, while the global sysLogged
// has to be cleared by hand. The sinks are locals of the test bodies and are gone before TearDown
// resets files.
class ErrorSinkTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        files = &mem;
        ErrorSink::fileFactory = MakeMemFile;
        ErrorSink::sysLogWriter = RecordSysLog;
        sysLogged.clear();
    }
    void TearDown() override
    {
        ErrorSink::fileFactory = nullptr;
        files = nullptr;
    }
    MemFiles mem;
};

TEST_F(ErrorSinkTest, TaggedReportFormat)
{
    Error e;
    e.Set(kFailA) << "1";
    e.Set(kFailB) << "2";
    ErrorSink sink;
    Capture err(stderr);
    sink.Report(&e, 1);
    // A tagged report has a header of tag and severity word, then the indented messages, newest
    // first.
    EXPECT_EQ(err.Take(), "Error error:\n\tB 2\n\tA 1\n");
}

TEST_F(ErrorSinkTest, ReportFormsByTagTargetAndSeverity)
{
    Error info, warn, empty;
    info.Set(kInfo) << "x";
    warn.Set(kWarn);
    struct {
        const Error *e;
        int tagged;
        const char *where;
        const char *tag;
        const char *out, *err;
    } table[] = {
        {&info, 0, "stderr", "Error", "", "note x\n"},
        {&info, 1, "stderr", "Error", "", "Error info:\n\tnote x\n"},
        {&warn, 1, "stdout", "Q9Web", "Q9Web warning:\n\tcareful\n", ""},
        {&warn, 0, "stdout", "Q9Web", "careful\n", ""},
        {&empty, 1, "stderr", "Error", "", ""},
        {&empty, 0, "stdout", "Error", "", ""},
    };
    for (auto &row : table) {
        ErrorSink sink;
        sink.SetTag(row.tag);
        sink.SetLog(row.where);
        // Both streams are captured in every row, so text on the wrong one is noticed too.
        Capture out(stdout), err(stderr);
        sink.Report(row.e, row.tagged);
        // Both captures end before the checks, because GoogleTest prints its failures to standard
        // output and they would vanish into the file.
        std::string o = out.Take(), r = err.Take();
        EXPECT_EQ(o, row.out) << row.where << " tagged " << row.tagged;
        EXPECT_EQ(r, row.err) << row.where << " tagged " << row.tagged;
    }
}

TEST_F(ErrorSinkTest, SysLogEntries)
{
    ErrorSink sink;
    sink.SetLog("syslog");
    EXPECT_EQ(sink.GetTarget(), ErrorSink::TargetSyslog);
    Error fatal, warn;
    fatal.Set(kFatal);
    warn.Set(kWarn);
    Capture err(stderr);
    sink.Report(&fatal, 1);
    sink.Report(&warn, 1);
    sink.Report(&warn, 0);
    sink.LogWrite(StrRef("a ready line\n"));
    // This call names its own ident and text: "trust" replaces the tag, and "own ident" replaces
    // the message behind the severity word.
    sink.SysLog(&warn, 1, "trust", "own ident");
    EXPECT_EQ(err.Take(), "") << "nothing reaches standard error";

    // Stops the test on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ(sysLogged.size(), 5u);
    EXPECT_EQ(sysLogged[0].priority, LOG_ERR);
    EXPECT_EQ(sysLogged[0].ident, "Error");
    // The tag goes out as the ident, so the header in the text has only the severity word, and no
    // newline follows it. An untagged report drops that word too but keeps its priority.
    EXPECT_EQ(sysLogged[0].text, "error: \tit broke\n");
    EXPECT_EQ(sysLogged[1].priority, LOG_WARNING);
    EXPECT_EQ(sysLogged[1].text, "warning: \tcareful\n");
    EXPECT_EQ(sysLogged[2].priority, LOG_WARNING);
    EXPECT_EQ(sysLogged[2].text, "careful\n");
    // A ready line has no severity of its own and is logged as a warning.
    EXPECT_EQ(sysLogged[3].priority, LOG_WARNING);
    EXPECT_EQ(sysLogged[3].text, "a ready line\n");
    EXPECT_EQ(sysLogged[4].ident, "trust");
    EXPECT_EQ(sysLogged[4].text, "warning: own ident");
}

TEST_F(ErrorSinkTest, FileTarget)
{
    ErrorSink sink;
    sink.SetTag("Q9Web");
    EXPECT_EQ(sink.Name(), nullptr);
    EXPECT_EQ(sink.Size(), 0);
    sink.SetLog("/logs/q9web.log");
    EXPECT_EQ(sink.GetTarget(), ErrorSink::TargetFile);
    ASSERT_NE(sink.Name(), nullptr);
    EXPECT_STREQ(sink.Name(), "/logs/q9web.log");

    Error e;
    e.Set(kInfo) << "GET /";
    Capture err(stderr);
    sink.Report(&e, 1);
    sink.LogWrite(StrRef("plain\n"));
    EXPECT_EQ(err.Take(), "");
    EXPECT_EQ(mem.content["/logs/q9web.log"], "Q9Web info:\n\tnote GET /\nplain\n");
    EXPECT_EQ(sink.Size(), 30);

    Error re;
    sink.Rename("/logs/q9web.old", &re);
    ASSERT_EQ(mem.renames.size(), 1u);
    EXPECT_EQ(mem.renames[0], "/logs/q9web.log -> /logs/q9web.old");
    // After the rename the sink still writes to its original path, and the old lines are found
    // under the new name only.
    sink.LogWrite(StrRef("after\n"));
    EXPECT_EQ(mem.content["/logs/q9web.log"], "after\n");
    EXPECT_EQ(mem.content["/logs/q9web.old"], "Q9Web info:\n\tnote GET /\nplain\n");
}

TEST_F(ErrorSinkTest, UnwritableLogKeepsThePreviousTarget)
{
    ErrorSink sink;
    sink.SetLog("/logs/first.log");
    Capture err(stderr);
    // Prepare fails for this path, so SetLog reports the error to standard error, although the
    // sink's target is a file, and keeps the first log in use.
    sink.SetLog("/unwritable/second.log");
    std::string reported = err.Take();
    EXPECT_EQ(reported,
              "Error error:\n\topen for write: /unwritable/second.log: Permission denied\n");
    EXPECT_STREQ(sink.Name(), "/logs/first.log");
    sink.LogWrite(StrRef("still here\n"));
    EXPECT_EQ(mem.content["/logs/first.log"], "still here\n");
    // count is used here because indexing the map would create the very entry that must not exist.
    EXPECT_EQ(mem.content.count("/unwritable/second.log"), 0u);
}

TEST_F(ErrorSinkTest, NoFileSupportIsReportedAndChangesNothing)
{
    // Without a factory a sink cannot open log files. Naming one then gives a report on standard
    // error and leaves the earlier choice of standard output in force.
    ErrorSink::fileFactory = nullptr;
    ErrorSink sink;
    sink.SetLog("stdout");
    Capture err(stderr);
    sink.SetLog("/tmp/some.log");
    std::string reported = err.Take();
    EXPECT_EQ(reported, "Error error:\n\topen for write: /tmp/some.log: no log file support "
                        "in this program\n");
    EXPECT_EQ(sink.GetTarget(), ErrorSink::TargetStdout);
    EXPECT_EQ(sink.Name(), nullptr);
    Capture out(stdout);
    sink.LogWrite(StrRef("to stdout\n"));
    EXPECT_EQ(out.Take(), "to stdout\n");
}

TEST_F(ErrorSinkTest, StreamChosenAfterAFileWins)
{
    ErrorSink sink;
    sink.SetLog("/logs/a.log");
    sink.SetLog("stdout");
    // Name follows the file object and not the target, so a name does not mean that lines go to
    // that file.
    EXPECT_STREQ(sink.Name(), "/logs/a.log") << "the file object stays";
    Capture out(stdout);
    sink.LogWrite(StrRef("line\n"));
    EXPECT_EQ(out.Take(), "line\n");
    EXPECT_EQ(mem.content["/logs/a.log"], "");
}

TEST_F(ErrorSinkTest, CopyWritesWhereTheOriginalWrites)
{
    ErrorSink log;
    log.SetTag("Q9Web");
    log.SetLog("/logs/req.log");
    // The copy takes over tag and target and gets a second file object for the same path. Lines
    // from both sinks land in one log in the order of the calls.
    ErrorSink copy(&log);
    EXPECT_STREQ(copy.GetTag(), "Q9Web");
    EXPECT_EQ(copy.GetTarget(), ErrorSink::TargetFile);
    EXPECT_EQ(mem.made.size(), 2u) << "the copy has its own file object";
    copy.LogWrite(StrRef("from the copy\n"));
    log.LogWrite(StrRef("from the log\n"));
    EXPECT_EQ(mem.content["/logs/req.log"], "from the copy\nfrom the log\n");

    ErrorSink out;
    out.SetLog("stdout");
    ErrorSink outCopy(&out);
    EXPECT_EQ(outCopy.GetTarget(), ErrorSink::TargetStdout);
    EXPECT_EQ(outCopy.Name(), nullptr);
}

TEST_F(ErrorSinkTest, AbortEndsOnFailureOnly)
{
    ErrorSink sink;
    Error info;
    info.Set(kInfo) << "x";
    Capture err(stderr);
    sink.Abort(&info);
    // Take also puts standard error back before the exit checks below, which read the child's
    // standard error themselves.
    EXPECT_EQ(err.Take(), "") << "an info error neither reports nor ends";

    Error warn;
    warn.Set(kWarn);
    // EXPECT_EXIT runs the call in a child process, so the test itself goes on. A warning is
    // already enough to end the program, with status 255 after the report.
    EXPECT_EXIT(sink.Abort(&warn), ::testing::ExitedWithCode(255), "Error warning:\n\tcareful\n");
    Error fatal;
    fatal.Set(kFatal);
    EXPECT_EXIT(AssertLog.Abort(&fatal), ::testing::ExitedWithCode(255), "Error error:");
}

// These are the values before a program sets anything up. The Abort on AssertLog in the test above
// ran in a child process and so cannot have changed them here.
TEST_F(ErrorSinkTest, GlobalsStartEmpty)
{
    EXPECT_STREQ(AssertLog.GetTag(), "Error");
    EXPECT_EQ(AssertLog.GetTarget(), ErrorSink::TargetStderr);
    EXPECT_EQ(AssertError.GetSeverity(), E_EMPTY);
    EXPECT_EQ(reportLog, nullptr);
}

TEST_F(ErrorSinkTest, ReportsOfManyProcessesStayWhole)
{
    // Several processes report to one standard error; every report must
    // arrive in one piece.
    Error e;
    std::string longText(3000, 'x');
    e.Set(kFailA) << longText.c_str();
    const int kProcs = 4, kEach = 25;
    // The children inherit the redirected descriptor and with it one shared file position, so
    // their writes follow each other instead of overwriting.
    Capture err(stderr);
    std::vector<pid_t> kids;
    for (int i = 0; i < kProcs; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            ErrorSink sink;
            for (int j = 0; j < kEach; ++j)
                sink.Report(&e, 1);
            // Leaves without running exit handlers or the rest of the test program in the child.
            _exit(0);
        }
        kids.push_back(pid);
    }
    // All children must have ended before the file is read, or reports would be missing.
    for (pid_t pid : kids)
        waitpid(pid, nullptr, 0);
    std::string all = err.Take();
    std::string one = "Error error:\n\tA " + longText + "\n";
    // One report is 13 + 3 + 3000 + 1 = 3017 bytes, and 100 of them make 301700. A lost or partly
    // overwritten report shows up here.
    ASSERT_EQ(all.size(), one.size() * kProcs * kEach);
    // The reports are identical, so the order of the processes does not matter; a mixed one fails
    // at its own offset.
    for (size_t at = 0; at < all.size(); at += one.size())
        ASSERT_EQ(all.compare(at, one.size(), one), 0) << "report at " << at;
}

TEST_F(ErrorSinkTest, LongReportsOfManyProcessesToStandardOutputStayWhole)
{
    // Standard output is buffered, and a report longer than its buffer
    // must still reach the stream in one piece while other processes
    // (which share the stream and its lock) report too.
    Error e;
    std::string longText(20000, 'y');
    e.Set(kFailA) << longText.c_str();
    const int kProcs = 4, kEach = 20;
    // Capture flushes standard output before the forks, so the children do not inherit pending
    // text and write it again.
    Capture out(stdout);
    std::vector<pid_t> kids;
    for (int i = 0; i < kProcs; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            ErrorSink sink;
            sink.SetLog("stdout");
            for (int j = 0; j < kEach; ++j)
                sink.Report(&e, 1);
            // _exit does not flush the stream, so a report still sitting in the buffer would be
            // lost and the total size too small. Report itself has to get the text out.
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids)
        waitpid(pid, nullptr, 0);
    std::string all = out.Take();
    std::string one = "Error error:\n\tA " + longText + "\n";
    ASSERT_EQ(all.size(), one.size() * kProcs * kEach);
    for (size_t at = 0; at < all.size(); at += one.size())
        ASSERT_EQ(all.compare(at, one.size(), one), 0) << "report at " << at;
}

} // namespace
