/*
 * Runs a Python test server for tests and turns what it recorded into records a test can query. A
 * start makes a temporary directory, passes the scenario path and options to an interpreter, and
 * waits for the port on its output. By default the interpreter comes from a pool shared by the
 * whole program and goes back there after the run; otherwise the server gets a process of its own.
 * Stop ends the run first, then reads the log, the model state and the JSON transcript, and
 * deletes the directory last, so records are complete only after Stop.
 */
#include "tests/lib/testserver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "support/strtools.h"
#include "tests/lib/childprocess.h"
#include "tests/lib/jsonvalue.h"

// Seconds to wait for the port line; it also bounds the one query for the real interpreter's path.
double TestServer::startLimit = 20.0;
// Seconds a server gets to stop before it is killed. At program exit the same limit covers all
// idle interpreters together, not each one.
double TestServer::stopLimit = 10.0;

namespace {

// ---------------------------------------------------------------------------
// A small JSON reader for the transcript lines (objects, arrays, strings,
// numbers, true, false, null).

struct Json {
    // A default-made value is Null with empty text, while a null that was read has the text
    // "null".
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    std::string text; // String: the bytes; Number and Bool: the literal
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // With duplicate names the first one wins. The pointer leads into members, so it holds only
    // while this value is neither changed nor destroyed.
    const Json *Member(const char *name) const
    {
        for (auto &m : members)
            if (m.first == name)
                return &m.second;
        return nullptr;
    }
};

// Recursive descent over one text, with p as the next byte to read. Each method leaves p after
// what it took. After a false result neither p nor the output means anything, so the caller drops
// both. The text is held by reference and must outlive the reader.
class JsonReader {
  public:
    explicit JsonReader(const std::string &text) : s(text) {}

    bool Read(Json *out)
    {
        Skip();
        if (!Value(out, 0))
            return false;
        Skip();
        // Anything but blanks after the value fails, so a line holding two values is refused.
        return p == s.size();
    }

  private:
    void Skip()
    {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n'))
            p++;
    }

    bool Literal(const char *word, Json::Type type, Json *out)
    {
        size_t n = strlen(word);
        // Value has checked that p is inside the text, which compare needs in order not to throw.
        // A text that ends early simply compares unequal.
        if (s.compare(p, n, word) != 0)
            return false;
        p += n;
        out->type = type;
        out->text = word;
        return true;
    }

    bool Value(Json *out, int depth)
    {
        // The outermost value has depth 0, so depth 32 is still read and 33 is refused. This
        // bounds the recursion on deeply nested input.
        if (depth > 32 || p >= s.size())
            return false;
        char c = s[p];
        if (c == '{')
            return ObjectValue(out, depth);
        if (c == '[')
            return ArrayValue(out, depth);
        if (c == '"') {
            out->type = Json::String;
            return StringValue(&out->text);
        }
        if (c == 't')
            return Literal("true", Json::Bool, out);
        if (c == 'f')
            return Literal("false", Json::Bool, out);
        if (c == 'n')
            return Literal("null", Json::Null, out);
        // Whatever starts no other kind of value lands here. The literal is kept as text and
        // callers convert it where they need a number. If not one character fits, p stays at start
        // and the result is false, which is also how a stray "]" or "," is refused.
        size_t start = p;
        while (p < s.size() && strchr("+-0123456789.eE", s[p]))
            p++;
        out->type = Json::Number;
        out->text = s.substr(start, p - start);
        return p > start;
    }

    bool ObjectValue(Json *out, int depth)
    {
        out->type = Json::Object;
        p++;
        Skip();
        if (p < s.size() && s[p] == '}') {
            p++;
            return true;
        }
        // Each pass reads one name, colon and value. After a comma the loop demands another name,
        // so {"a":1,} fails at the closing brace.
        for (;;) {
            Skip();
            std::string name;
            if (p >= s.size() || s[p] != '"' || !StringValue(&name))
                return false;
            Skip();
            if (p >= s.size() || s[p++] != ':')
                return false;
            Skip();
            Json v;
            if (!Value(&v, depth + 1))
                return false;
            // Duplicate names are all kept, in the order of the text.
            out->members.emplace_back(name, std::move(v));
            Skip();
            if (p >= s.size())
                return false;
            if (s[p] == '}') {
                p++;
                return true;
            }
            if (s[p++] != ',')
                return false;
        }
    }

    bool ArrayValue(Json *out, int depth)
    {
        out->type = Json::Array;
        p++;
        Skip();
        if (p < s.size() && s[p] == ']') {
            p++;
            return true;
        }
        // After a comma a value must follow: in [1,] the "]" reaches Value, which finds no number
        // there and fails.
        for (;;) {
            Skip();
            Json v;
            if (!Value(&v, depth + 1))
                return false;
            out->items.push_back(std::move(v));
            Skip();
            if (p >= s.size())
                return false;
            if (s[p] == ']') {
                p++;
                return true;
            }
            if (s[p++] != ',')
                return false;
        }
    }

    bool Hex4(unsigned *u)
    {
        // The length is checked once for all four digits, so the loop can index without further
        // tests.
        if (p + 4 > s.size())
            return false;
        *u = 0;
        for (int i = 0; i < 4; i++) {
            int d = StrTools::HexValue(s[p++]);
            if (d < 0)
                return false;
            *u = *u * 16 + d;
        }
        return true;
    }

    // Appends cp in one to four bytes, the first byte's high bits telling the length. For example
    // 0x20AC takes the third branch and gives E2 82 AC. Escape has already ruled out lone
    // surrogates.
    static void Utf8(unsigned cp, std::string *out)
    {
        if (cp < 0x80) {
            out->push_back((char)cp);
        } else if (cp < 0x800) {
            out->push_back((char)(0xC0 | (cp >> 6)));
            out->push_back((char)(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back((char)(0xE0 | (cp >> 12)));
            out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back((char)(0x80 | (cp & 0x3F)));
        } else {
            out->push_back((char)(0xF0 | (cp >> 18)));
            out->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back((char)(0x80 | (cp & 0x3F)));
        }
    }

    bool Escape(std::string *out)
    {
        if (p >= s.size())
            return false;
        char e = s[p++];
        // The two tables run in parallel: "n" is at index 5 of from, and index 5 of to is the
        // newline.
        static const char from[] = "\"\\/bfnrt";
        static const char to[] = "\"\\/\b\f\n\r\t";
        // strchr also finds the terminating zero, so a zero byte after the backslash has to be
        // kept away from it or it would count as a known escape.
        if (const char *k = e ? strchr(from, e) : nullptr) {
            out->push_back(to[k - from]);
            return true;
        }
        unsigned u;
        if (e != 'u' || !Hex4(&u))
            return false;
        // A high surrogate must be followed at once by an escaped low one, and the pair makes one
        // code point. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00) {
            unsigned lo;
            if (s.compare(p, 2, "\\u") != 0)
                return false;
            p += 2;
            if (!Hex4(&lo) || lo < 0xDC00 || lo >= 0xE000)
                return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        } else if (u >= 0xDC00 && u < 0xE000) {
            return false;
        }
        Utf8(u, out);
        return true;
    }

    // Expects p on the opening quote and appends to out without clearing it, so callers pass an
    // empty string. Bytes from 0x80 up are copied unchanged; raw control characters must be
    // escaped and fail here. Running out of text before the closing quote fails too.
    bool StringValue(std::string *out)
    {
        p++; // the opening quote
        while (p < s.size()) {
            char c = s[p++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (!Escape(out))
                    return false;
            } else if ((unsigned char)c < 0x20) {
                return false;
            } else {
                out->push_back(c);
            }
        }
        return false;
    }

    const std::string &s;
    size_t p = 0;
};

// Two digits make one byte: "0aff" gives 0A FF. The input must be hex digits throughout, since
// stoi throws on a pair that starts with anything else; Bytes checks this before calling.
std::string Unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A transcript value: text, or {"hex": "..."} for bytes that are not UTF-8.
bool Bytes(const Json &v, std::string *out)
{
    if (v.type == Json::String) {
        *out = v.text;
        return true;
    }
    const Json *hex = v.type == Json::Object ? v.Member("hex") : nullptr;
    // An odd count of digits or a capital digit is refused, so "4A" fails where "4a" passes.
    // TestServerHex writes the same lowercase form.
    if (!hex || hex->type != Json::String || hex->text.size() % 2 ||
        hex->text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    *out = Unhex(hex->text);
    return true;
}

// Fills r from a line about a message. The vars array is required, while func, size and compressed
// may be absent. On false r may be half filled, and LoadTranscript then drops it.
bool MessageRecord(const Json &j, TestServerRecord *r)
{
    const Json *func = j.Member("func");
    const Json *vars = j.Member("vars");
    if (!vars || vars->type != Json::Array)
        return false;
    // An absent func and a null one both count as none, which differs from a func that is an empty
    // string.
    r->hasFunc = func && func->type != Json::Null;
    if (r->hasFunc && !Bytes(*func, &r->func))
        return false;
    // Each entry is a [name, value] pair. A list keeps order, repeated names and empty names, and
    // Args relies on the last of these.
    for (auto &pair : vars->items) {
        std::string name, value;
        if (pair.type != Json::Array || pair.items.size() != 2 || !Bytes(pair.items[0], &name) ||
            !Bytes(pair.items[1], &value))
            return false;
        r->vars.emplace_back(name, value);
    }
    if (const Json *size = j.Member("size"))
        r->size = atoi(size->text.c_str());
    if (const Json *c = j.Member("compressed"))
        r->compressed = c->text == "true";
    return true;
}

// Picks the kind of record: a line with a string dir is a message, or "raw" when it also has raw
// bytes; any other line needs a string event, whose text becomes the kind.
bool ToRecord(const Json &j, TestServerRecord *r)
{
    if (j.type != Json::Object)
        return false;
    if (const Json *conn = j.Member("conn"))
        r->conn = atoi(conn->text.c_str());
    const Json *dir = j.Member("dir");
    const Json *event = j.Member("event");
    if (dir && dir->type == Json::String) {
        if (const Json *raw = j.Member("raw")) {
            r->kind = "raw";
            // The raw member is bare hex text. Wrapping it in an object with a hex member lets
            // Bytes apply its usual checks.
            Json wrapped;
            wrapped.type = Json::Object;
            wrapped.members.emplace_back("hex", *raw);
            return Bytes(wrapped, &r->raw);
        }
        r->kind = dir->text;
        return MessageRecord(j, r);
    }
    if (!event || event->type != Json::String)
        return false;
    r->kind = event->text;
    // Values are kept as text, so a number 0 is found as "0", the form Stop compares with. Only
    // the value's own text is taken: an array or object leaves an empty string.
    for (auto &m : j.members)
        if (m.first != "conn" && m.first != "event")
            r->fields[m.first] = m.second.text;
    return true;
}

// ---------------------------------------------------------------------------
// Files

bool ReadFile(const std::string &path, std::string *out)
{
    // A file that cannot be opened leaves out untouched, so the log stays empty when there was no
    // standard error file.
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // The flush brings a failed write to light here; the destructor would close the file without
    // telling anyone.
    return bool(f.flush());
}

std::string MakeTempDir()
{
    const char *tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/q9testserver.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy that ends in a zero
    // byte.
    std::vector<char> name(t.begin(), t.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// The files a run may leave in its directory. RemoveFiles deletes these names and then the
// directory, which must be empty by then, so a new kind of run file has to be added here.
const char *const runFiles[] = {"scenario.txt", "transcript.jsonl", "stderr.txt", "state.txt"};

// Closes every descriptor above 2 in the child, so that the server holds
// no socket or pipe of the test (a client connection it inherited would
// never see its end).

// Runs argv with standard output to a pipe and returns that output
// (at most a line's worth), or "" when it fails or takes too long.
std::string Capture(const char *const *argv, double seconds);

// The first "python3" on the PATH that is a program itself, not a
// wrapper script; "" when there is none.
std::string NativePython()
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The test is <= so that an empty last entry is seen too: for "/a:" start becomes 3, the size,
    // and the entry is empty. An empty entry in PATH means the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string exe = (dir.empty() ? "." : dir) + "/python3";
        char magic[4] = {};
        std::ifstream f(exe, std::ios::binary);
        // An ELF file starts with 7F and "ELF", whereas a script starts with its own text. The
        // literal is in two pieces because the E would otherwise be read as another hex digit of
        // the escape. A file of under four bytes fails the read.
        if (f.read(magic, 4) &&
            memcmp(magic,
                   "\x7f"
                   "ELF",
                   4) == 0 &&
            access(exe.c_str(), X_OK) == 0)
            return exe;
        start = end + 1;
    }
    return "";
}

// The Python interpreter: $Q9_PYTHON; else the first native python3 on
// the PATH; else the real executable behind "python3", asked once per
// process (a wrapper script may take a second to pick an interpreter on
// every start).
const std::string &Python()
{
    // A function's static is set once, even with several threads, so later changes to the
    // environment have no effect and the returned reference stays valid.
    static const std::string python = [] {
        const char *env = getenv("Q9_PYTHON");
        if (env && *env)
            return std::string(env);
        std::string native = NativePython();
        if (!native.empty())
            return native;
        const char *const argv[] = {"python3", "-c", "import sys; sys.stdout.write(sys.executable)",
                                    nullptr};
        std::string exe = Capture(argv, TestServer::startLimit);
        // Only an absolute path to an executable is accepted, as the output could be cut short or
        // come from something else. Otherwise the bare name is left for execvp to look up.
        if (!exe.empty() && exe[0] == '/' && access(exe.c_str(), X_OK) == 0)
            return exe;
        return std::string("python3");
    }();
    return python;
}

// Seconds on the steady clock, which setting the system time does not move. Only differences
// between two calls mean anything.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Capture(const char *const *argv, double seconds)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return "";
    pid_t child = fork();
    if (child == 0) {
        // The copy made by dup2 does not inherit the close-on-exec flag, so standard output
        // survives the exec while the pipe's own descriptors do not.
        dup2(fds[1], 1);
        childprocess::CloseFromThree();
        execvp(argv[0], const_cast<char *const *>(argv));
        // _exit skips exit handlers and stream flushing, which in this forked copy would act on
        // the test program's state.
        _exit(127);
    }
    // While the parent held a write end of its own, the read below would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    double deadline = Now() + seconds;
    while (child > 0 && out.size() < 4096) {
        // The time left is worked out anew in each pass, so interrupted polls cannot stretch the
        // limit.
        int ms = (int)((deadline - Now()) * 1000);
        struct pollfd pfd = {fds[0], POLLIN, 0};
        if (ms <= 0)
            break;
        int ready = poll(&pfd, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) // the time is up: a read now would wait without limit
            break;
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
        if (n > 0)
            out.append(buf, n);
    }
    close(fds[0]);
    if (child > 0) {
        // The child may still be running when the loop ends at the limit. If it has already
        // exited, its pid stays reserved until waitpid, so the signal cannot hit another process.
        kill(child, SIGKILL);
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return out;
}

std::string CurrentDirectory()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// Ended stands for the end of the stream and for a read error alike. With TimedOut or Ended the
// line may hold the part that had arrived.
enum class LineRead { Line, TimedOut, Ended };

// One line (without its end) from fd within seconds, read a byte at a
// time so that nothing after it is taken.
LineRead ReadLine(int fd, double seconds, std::string *line)
{
    line->clear();
    double deadline = Now() + seconds;
    for (;;) {
        // The cast cuts off fractions, so less than one millisecond left counts as timed out, as
        // does a limit of zero or below.
        int ms = (int)((deadline - Now()) * 1000);
        if (ms <= 0)
            return LineRead::TimedOut;
        struct pollfd pfd = {fd, POLLIN, 0};
        int r = poll(&pfd, 1, ms);
        if (r <= 0)
            continue; // EINTR, or the time is up (checked above)
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return LineRead::Ended;
        if (c == '\n')
            return LineRead::Line;
        line->push_back(c);
    }
}

// send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false result; the default would be a SIGPIPE that ends the test program. send works on sockets
// only, so the control channel cannot be a plain pipe.
bool SendAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// The interpreters of this program that serve runs (q9testserver.py
// --runs) and wait for their next one. Each reads its runs from a socket
// (its standard input) and answers on a pipe (its standard output); it
// ends when the socket closes, which the program's exit does.
// Forks python3 with args (the interpreter first) on the given standard
// input, output and error; the child's pid, or -1 with errno set.
pid_t ForkPython(std::vector<std::string> args, int in, int out, int err)
{
    // The pointers lead into args, which is this function's own copy and stays unchanged until the
    // exec.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Taken before the fork, since in the child getpid gives the child's own pid.
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        childprocess::Prepare(parent);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        childprocess::CloseFromThree();
        execvp(argv[0], argv.data());
        // Standard error already points at err here, so the message ends up where the server's own
        // errors go.
        static const char msg[] = "q9testserver: cannot run python3\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        _exit(127);
    }
    return child;
}

// Keeps interpreters between runs. Take removes one from the idle list and hands it to a single
// TestServer, which must either return it with GiveBack or kill it. The mutex guards idle, owner
// and starts.
class RunsPool {
  public:
    // Plain numbers with no destructor: copying one duplicates no descriptor, and whoever holds
    // the process must close both and reap the pid.
    struct Process {
        pid_t pid = -1;
        int control = -1;
        int out = -1;
        std::string script; // the test server it runs
    };

    // Made on first use and destroyed at normal program exit, when the destructor ends the idle
    // interpreters.
    static RunsPool &Get()
    {
        static RunsPool pool;
        return pool;
    }

    // False sends the run to a process of its own, either because the variable is exactly "1" or
    // because the --stdio option is present. The variable is read at each launch, so a test may
    // change it between runs.
    static bool Usable(const std::vector<std::string> &options)
    {
        const char *fresh = getenv("Q9_TESTSERVER_FRESH");
        if (fresh && strcmp(fresh, "1") == 0)
            return false;
        for (const std::string &o : options)
            if (o == "--stdio")
                return false;
        return true;
    }

    // A free interpreter of script (or a new one, whose own standard
    // error goes to errPath) that took the run line; false with the
    // reason in why.
    bool Take(const std::string &script, const std::string &errPath, const std::string &line,
              Process *p, std::string *why)
    {
        std::lock_guard<std::mutex> hold(mutex);
        Adopt();
        // Goes from the end, so the interpreter returned last is tried first. Going down also
        // makes the erase harmless to the loop, as the entries it shifts have been looked at
        // already.
        for (size_t i = idle.size(); i-- > 0;) {
            if (idle[i].script != script)
                continue;
            *p = idle[i];
            idle.erase(idle.begin() + i);
            // waitpid gives 0 while the child is still running. One that died while idle, or whose
            // socket takes no more, is cleaned up and the search goes on.
            if (waitpid(p->pid, nullptr, WNOHANG) == 0 && SendAll(p->control, line))
                return true;
            End(*p);
        }
        if (!Spawn(script, errPath, p, why))
            return false;
        if (SendAll(p->control, line))
            return true;
        End(*p);
        *why = "the test server took no run";
        return false;
    }

    // To be called only after the run's "exit" line was read. ReadLine takes nothing beyond that
    // line, so the next run's first answer is the next thing in the pipe. The caller must then
    // forget the pid and descriptors.
    void GiveBack(const Process &p)
    {
        std::lock_guard<std::mutex> hold(mutex);
        Adopt();
        idle.push_back(p);
    }

    // For processes started outside the pool. Spawn raises the counter directly because it runs
    // with the mutex held, and locking it again here would deadlock.
    void CountStart()
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++starts;
    }

    int Starts()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return starts;
    }

  private:
    RunsPool() = default;
    ~RunsPool()
    {
        // The interpreters end when their input does; one that has not
        // ended within the stop limit is killed.
        if (owner != getpid())
            return;
        // All inputs are closed before any waiting, so the interpreters shut down side by side
        // within the one deadline.
        for (const Process &p : idle)
            close(p.control);
        double deadline = Now() + TestServer::stopLimit;
        for (const Process &p : idle) {
            // Its output ends when it does.
            std::string rest;
            while (ReadLine(p.out, deadline - Now(), &rest) == LineRead::Line) {
            }
            if (Now() >= deadline)
                kill(p.pid, SIGKILL);
            while (waitpid(p.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            close(p.out);
        }
    }

    // In a forked copy of the program the interpreters are the
    // original's: the copy leaves them alone and starts its own.
    void Adopt()
    {
        if (owner == getpid())
            return;
        // Closing the copied descriptors matters: a socket end left open here would keep the
        // original's interpreters from seeing their input end. There is no kill or waitpid, since
        // they are not this process's children.
        for (const Process &p : idle) {
            close(p.control);
            close(p.out);
        }
        idle.clear();
        owner = getpid();
    }

    // The process must already be out of the idle list. Waiting after the kill keeps it from
    // lingering as a zombie.
    static void End(const Process &p)
    {
        close(p.control);
        close(p.out);
        kill(p.pid, SIGKILL);
        while (waitpid(p.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    bool Spawn(const std::string &script, const std::string &errPath, Process *p,
               std::string *why)
    {
        int control[2], out[2] = {-1, -1};
        int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errFd < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) < 0) {
            *why = std::string("cannot set up the test server: ") + strerror(errno);
            if (errFd >= 0)
                close(errFd);
            return false;
        }
        if (pipe2(out, O_CLOEXEC) < 0) {
            *why = std::string("cannot set up the test server: ") + strerror(errno);
            for (int fd : {errFd, control[0], control[1]})
                close(fd);
            return false;
        }
        // -B keeps Python from writing bytecode files beside the script.
        pid_t child = ForkPython({Python(), "-B", script, "--runs"}, control[1], out[1], errFd);
        // The close calls below may change errno, so the fork's value is saved for the message.
        int forkErrno = errno;
        // These ends now belong to the child. A copy of out[1] kept here would hide the end of its
        // output, and one of control[1] would let a send to a dead interpreter succeed.
        for (int fd : {errFd, control[1], out[1]})
            close(fd);
        if (child < 0) {
            close(control[0]);
            close(out[0]);
            *why = std::string("cannot fork the test server: ") + strerror(forkErrno);
            return false;
        }
        ++starts;
        *p = {child, control[0], out[0], script};
        return true;
    }

    std::mutex mutex;
    // The process whose children the idle interpreters are; -1 until the first Adopt. The
    // destructor does nothing in any other process.
    pid_t owner = -1;
    std::vector<Process> idle;
    int starts = 0;
};

} // namespace

const std::string &TestServerPython() { return Python(); }

// Counts processes, not runs: three runs in a row on one pooled interpreter add 1.
int TestServer::ProcessStarts() { return RunsPool::Get().Starts(); }

// ---------------------------------------------------------------------------
// TestServerRecord

const std::string *TestServerRecord::Find(const std::string &name) const
{
    // With a repeated name the first value is returned; the pointer leads into this record.
    for (auto &v : vars)
        if (v.first == name)
            return &v.second;
    return nullptr;
}

// A missing variable and an empty one look the same here; Find tells them apart.
std::string TestServerRecord::Get(const std::string &name) const
{
    const std::string *v = Find(name);
    return v ? *v : std::string();
}

// Variables with an empty name are the positional arguments, returned in message order.
std::vector<std::string> TestServerRecord::Args() const
{
    std::vector<std::string> out;
    for (auto &v : vars)
        if (v.first.empty())
            out.push_back(v.second);
    return out;
}

// Looks in the extra members of an event line, not in a message's variables; a missing one gives
// an empty string.
std::string TestServerRecord::Field(const std::string &name) const
{
    auto i = fields.find(name);
    return i == fields.end() ? std::string() : i->second;
}

std::string TestServerHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps the shift within 0 to 15 for bytes from 0x80 up; a signed char could
    // give a negative index.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Puts text in double quotes, with a backslash before quotes, backslashes and dollar signs, and
// escapes for newline, return, tab and zero. So a$b becomes "a\$b". Other bytes pass unchanged.
std::string TestServerQuoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        case '"':
        case '\\':
        case '$':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// ---------------------------------------------------------------------------
// TestServer

TestServer::TestServer(std::string root) : sourceDir(std::move(root)) {}

TestServer::~TestServer()
{
    if (Running())
        Stop();
    RemoveFiles();
}

std::string TestServer::Script() const { return sourceDir + "/tests/server/q9testserver.py"; }

std::string TestServer::Address() const { return "127.0.0.1:" + std::to_string(port); }

bool TestServer::Start(const std::string &scenarioText, std::string *error)
{
    return StartText(scenarioText, error, false);
}

// The text is written into the run's directory first, because the server is given a path. A failed
// write removes the directory again.
bool TestServer::StartText(const std::string &text, std::string *error, bool model)
{
    if (!PrepareRun(error))
        return false;
    std::string path = dir + "/scenario.txt";
    if (!WriteFile(path, text)) {
        RemoveFiles();
        return Report(error, "cannot write " + path);
    }
    return Launch(path, error, model);
}

// The file is used where it lies. Cleaning up touches only the run's own directory, so the file
// stays.
bool TestServer::StartFile(const std::string &path, std::string *error)
{
    return PrepareRun(error) && Launch(path, error);
}

bool TestServer::StartModel(const std::string &fixtureText, std::string *error)
{
    return StartText(fixtureText, error, true);
}

bool TestServer::StartModelFile(const std::string &path, std::string *error)
{
    return PrepareRun(error) && Launch(path, error, true);
}

bool TestServer::PrepareRun(std::string *error)
{
    if (Running())
        return Report(error, "the test server is already running");
    // Clears what an earlier run left behind; the new directory's name would otherwise replace the
    // only note of the old one.
    RemoveFiles();
    dir = MakeTempDir();
    if (dir.empty())
        return Report(error, std::string("cannot make a temporary directory: ") + strerror(errno));
    return true;
}

// Returns false in every case, so callers can return its result directly. Without an error string
// the reason becomes a test failure, so it is not lost.
bool TestServer::Report(std::string *error, const std::string &why)
{
    if (error)
        *error = why;
    else
        ADD_FAILURE() << why;
    return false;
}

bool TestServer::Launch(const std::string &scenarioPath, std::string *error, bool model)
{
    // The results of the last run stay readable until this point; pointers from Messages,
    // Received, Sent and Events end here.
    records.clear();
    log.clear();
    modelState.clear();
    modelMode = model;
    exitStatus = -1;
    port = 0;
    std::vector<std::string> args = {"--transcript", dir + "/transcript.jsonl"};
    if (model)
        args.insert(args.end(), {"--model", "--save", dir + "/state.txt"});
    // The caller's options come after the built-in ones, and the scenario path must be the last
    // argument.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(scenarioPath);
    std::string why;
    bool started = RunsPool::Usable(options) ? LaunchRun(args, &why) : LaunchProcess(args, &why);
    if (started)
        return true;
    // why already holds the server's log by now, so the files can go.
    RemoveFiles();
    return Report(error, why);
}

bool TestServer::LaunchProcess(std::vector<std::string> args, std::string *why)
{
    args.insert(args.begin(), {Python(), "-B", Script()});
    int fds[2];
    int logFd = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The pipe comes last in the chain, so on any failure there are no pipe ends to close, only
    // the two files.
    if (logFd < 0 || nullFd < 0 || pipe2(fds, O_CLOEXEC) < 0) {
        *why = std::string("cannot set up the test server's output: ") + strerror(errno);
        if (logFd >= 0)
            close(logFd);
        if (nullFd >= 0)
            close(nullFd);
        return false;
    }
    pid_t child = ForkPython(args, nullFd, fds[1], logFd);
    int forkErrno = errno;
    close(fds[1]);
    close(logFd);
    close(nullFd);
    if (child < 0) {
        close(fds[0]);
        *why = std::string("cannot fork the test server: ") + strerror(forkErrno);
        return false;
    }
    RunsPool::Get().CountStart();
    pid = child;
    outFd = fds[0];
    if (ReadPort(why))
        return true;
    // Kill comes before reading the log, so the server can add nothing more. It also closes the
    // output pipe.
    Kill();
    ReadFile(dir + "/stderr.txt", &log);
    *why = "the test server did not start: " + *why + (log.empty() ? "" : "\n" + log);
    return false;
}

bool TestServer::LaunchRun(const std::vector<std::string> &args, std::string *why)
{
    // Builds the request as one line of JSON with argv, cwd, env and stderr. The newline at its
    // end marks the end of the request.
    std::string line = "{\"argv\":[";
    for (size_t i = 0; i < args.size(); ++i)
        line += (i ? "," : "") + JsonValue::Quote(args[i]);
    line += "],\"cwd\":" + JsonValue::Quote(CurrentDirectory()) + ",\"env\":{";
    bool first = true;
    // An idle interpreter still has the environment and directory from its own start, so the
    // current ones travel with each run. Entries without "=" or with an empty name are skipped.
    for (char **e = environ; *e; ++e) {
        const char *eq = strchr(*e, '=');
        if (!eq || eq == *e)
            continue;
        line += (first ? "" : ",") + JsonValue::Quote(std::string(*e, eq - *e)) + ":" +
                JsonValue::Quote(eq + 1);
        first = false;
    }
    line += "},\"stderr\":" + JsonValue::Quote(dir + "/stderr.txt") + "}\n";
    RunsPool::Process p;
    if (!RunsPool::Get().Take(Script(), dir + "/stderr.txt", line, &p, why))
        return false;
    pid = p.pid;
    outFd = p.out;
    controlFd = p.control;
    std::string answer;
    // The first answer is either the port or "exit" with a status, the latter when the run ended
    // before serving.
    LineRead got = ReadLine(outFd, startLimit, &answer);
    if (got == LineRead::Line && answer.compare(0, 5, "exit ") == 0) {
        // The run ended before it served: the interpreter waits for the
        // next one.
        exitStatus = atoi(answer.c_str() + 5);
        RunsPool::Get().GiveBack({pid, controlFd, outFd, Script()});
        // Forgetting the process makes the Kill below do nothing; otherwise it would kill an
        // interpreter that is already back in the pool.
        pid = -1;
        outFd = controlFd = -1;
        *why = "it exited before printing its port";
    } else if (got == LineRead::Line) {
        if (ParsePort(answer, why))
            return true;
    } else {
        *why = got == LineRead::Ended ? "it exited before printing its port"
                                      : "no port within " + std::to_string((int)startLimit) + "s";
    }
    // After a timeout, a closed pipe or a bad port line the interpreter's state is unknown, so it
    // is killed and not returned.
    Kill();
    ReadFile(dir + "/stderr.txt", &log);
    *why = "the test server did not start: " + *why + (log.empty() ? "" : "\n" + log);
    return false;
}

bool TestServer::ReadPort(std::string *why)
{
    std::string line;
    LineRead got = ReadLine(outFd, startLimit, &line);
    if (got != LineRead::Line) {
        *why = got == LineRead::Ended ? "it exited before printing its port"
                                      : "no port within " + std::to_string((int)startLimit) + "s";
        return false;
    }
    return ParsePort(line, why);
}

bool TestServer::ParsePort(const std::string &line, std::string *why)
{
    char *end = nullptr;
    long n = strtol(line.c_str(), &end, 10);
    // The whole line must be a number from 1 to 65535: "8080" passes, while "8080x", "0" and
    // "65536" fail.
    if (line.empty() || *end || n <= 0 || n > 65535) {
        *why = "bad port line '" + line + "'";
        return false;
    }
    port = (int)n;
    return true;
}

// Asks the interpreter to end its run and keeps it for the next one if it answers "exit" with a
// status in time. With any other outcome it is killed and a problem is added.
bool TestServer::StopRun(std::string *problems)
{
    std::string answer;
    if (SendAll(controlFd, "stop\n") && ReadLine(outFd, stopLimit, &answer) == LineRead::Line &&
        answer.compare(0, 5, "exit ") == 0) {
        exitStatus = atoi(answer.c_str() + 5);
        RunsPool::Get().GiveBack({pid, controlFd, outFd, Script()});
        pid = -1;
        outFd = controlFd = -1;
        return true;
    }
    *problems += "the test server did not stop within " + std::to_string((int)stopLimit) +
                 "s and was killed\n";
    Kill();
    return false;
}

// Can be called in any state, as each part is skipped when already done. After WaitExit has reaped
// the process pid is -1, so the exit status it found is kept and only the output is closed.
void TestServer::Kill()
{
    if (controlFd >= 0) {
        close(controlFd);
        controlFd = -1;
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        exitStatus = -1;
    }
    if (outFd >= 0) {
        close(outFd);
        outFd = -1;
    }
}

// Checks every 5 ms, and at least once even with a limit of zero. On true exitStatus is the exit
// code, -1 after a signal, or -2 when the status could not be had; on false the process still
// runs.
bool TestServer::WaitExit(double seconds)
{
    double deadline = Now() + seconds;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid = -1;
            return true;
        }
        if (r < 0 && errno != EINTR) {
            // Someone else reaped it: the transcript's last line tells.
            exitStatus = -2;
            pid = -1;
            return true;
        }
        if (Now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool TestServer::LoadTranscript(std::string *why)
{
    std::string text;
    if (!ReadFile(dir + "/transcript.jsonl", &text)) {
        *why = "the test server wrote no transcript";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    // Counts from 1 for the message. Records read before a bad line stay in the list.
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        Json j;
        TestServerRecord r;
        if (!JsonReader(line).Read(&j) || !ToRecord(j, &r)) {
            *why = "transcript line " + std::to_string(number) + " is not understood: " + line;
            return false;
        }
        records.push_back(std::move(r));
    }
    return true;
}

// The order matters: the server must have ended before its files are read, and they must be read
// before RemoveFiles. Problems are collected along the way, so one report can name several. When
// nothing is running it succeeds at once.
bool TestServer::Stop(std::string *failures)
{
    if (!Running()) {
        if (failures)
            failures->clear();
        return true;
    }
    std::string problems;
    if (controlFd >= 0) {
        StopRun(&problems);
    } else {
        kill(pid, SIGTERM);
        if (!WaitExit(stopLimit))
            problems += "the test server did not stop within " + std::to_string((int)stopLimit) +
                        "s and was killed\n";
        Kill(); // kills it when it did not stop, and closes its output
    }
    ReadFile(dir + "/stderr.txt", &log);
    if (modelMode && !ReadFile(dir + "/state.txt", &modelState))
        problems += "the model server wrote no state\n";
    std::string why;
    if (!LoadTranscript(&why))
        problems += why + "\n";
    // A complete transcript ends with a "stop" record. It stands in for the exit status when that
    // is unknown (-2): its failures field must then be "0".
    bool stopped = !records.empty() && records.back().kind == "stop";
    if (exitStatus == -2 && !(stopped && records.back().Field("failures") == "0"))
        problems += "the test server's exit status is unknown and its transcript is not clean\n";
    else if (exitStatus > 0)
        problems += "the test server exited with status " + std::to_string(exitStatus) + "\n";
    else if (exitStatus == -1 && problems.empty())
        problems += "the test server was ended by a signal\n";
    // Output on standard error is no failure in itself; it is only added to explain a problem
    // found above.
    if (!problems.empty() && !log.empty())
        problems += log;
    RemoveFiles();
    if (problems.empty()) {
        if (failures)
            failures->clear();
        return true;
    }
    return Report(failures, problems);
}

void TestServer::RemoveFiles()
{
    // An empty name means there is no directory. Without this test the paths below would start at
    // the root, as in "/scenario.txt".
    if (dir.empty())
        return;
    for (const char *f : runFiles)
        unlink((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    dir.clear();
}

// An empty func matches every record of the kind, including those with no function. The pointers
// lead into records and hold until the next launch clears it.
std::vector<const TestServerRecord *> TestServer::Messages(const char *kind,
                                                           const std::string &func) const
{
    std::vector<const TestServerRecord *> out;
    for (auto &r : records)
        if (r.kind == kind && (func.empty() || (r.hasFunc && r.func == func)))
            out.push_back(&r);
    return out;
}

std::vector<const TestServerRecord *> TestServer::Received(const std::string &func) const
{
    return Messages("in", func);
}

std::vector<const TestServerRecord *> TestServer::Sent(const std::string &func) const
{
    return Messages("out", func);
}

std::vector<const TestServerRecord *> TestServer::Events(const std::string &kind) const
{
    // Kinds share one namespace, so "raw", "in" and "out" can be asked for here as well as event
    // names.
    return Messages(kind.c_str(), "");
}
