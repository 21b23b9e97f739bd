#include "tests/lib/devtoolspage.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/lib/childprocess.h"
#include "tests/lib/chromium.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += (char)ch;
        } else if (ch < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", ch);
            out += esc;
        } else {
            out += (char)ch;
        }
    }
    return out + "\"";
}

// The JSON string value after "key": in message, unescaped (\uXXXX below
// 0x80 only; others become '?').
bool StringField(const std::string &message, const std::string &key, std::string &out)
{
    std::string look = "\"" + key + "\":\"";
    size_t at = message.find(look);
    if (at == std::string::npos)
        return false;
    out.clear();
    for (size_t i = at + look.size(); i < message.size(); ++i) {
        char ch = message[i];
        if (ch == '"')
            return true;
        if (ch != '\\' || i + 1 >= message.size()) {
            out += ch;
            continue;
        }
        char e = message[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'u': {
            unsigned code = (unsigned)strtoul(message.substr(i + 1, 4).c_str(), nullptr, 16);
            out += code < 0x80 ? (char)code : '?';
            i += 4;
            break;
        }
        default:
            out += e;
        }
    }
    return false;
}

// The browser's reply to command id: the message's own "id", which comes
// first (an event's parameters may hold an "id" of their own, such as a
// frame's new execution context).
bool IsReply(const std::string &message, int id)
{
    std::string key = "{\"id\":" + std::to_string(id);
    return message.compare(0, key.size(), key) == 0 && key.size() < message.size() &&
           (message[key.size()] == ',' || message[key.size()] == '}');
}

class Pipe {
  public:
    Pipe(int in, int out, Clock::time_point deadline) : in(in), out(out), deadline(deadline) {}

    bool Send(const std::string &json)
    {
        std::string bytes = json + std::string(1, '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(out, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += (size_t)n;
        }
        return true;
    }

    // The next message; false at the end or after the deadline.
    bool Next(std::string &message)
    {
        for (;;) {
            size_t nul = buffer.find('\0');
            if (nul != std::string::npos) {
                message = buffer.substr(0, nul);
                buffer.erase(0, nul + 1);
                return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            struct pollfd p = {in, POLLIN, 0};
            int r = poll(&p, 1, (int)left.count());
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            char chunk[65536];
            ssize_t n = read(in, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer.append(chunk, (size_t)n);
        }
    }

    // Reads until the reply to id (or, with event set, a message naming
    // that event); uncaught errors met on the way are collected.
    bool WaitFor(int id, const char *event, std::string &reply, std::vector<std::string> &errors)
    {
        std::string m;
        while (Next(m)) {
            if (m.find("\"Runtime.exceptionThrown\"") != std::string::npos) {
                std::string text, description;
                StringField(m, "text", text);
                if (StringField(m, "description", description))
                    text += " " + description;
                errors.push_back(text);
            }
            if ((event && m.find(std::string("\"") + event + "\"") != std::string::npos) ||
                (!event && IsReply(m, id))) {
                reply = m;
                return true;
            }
        }
        return false;
    }

  private:
    int in, out;
    Clock::time_point deadline;
    std::string buffer;
};

} // namespace

std::string DevToolsPage::BrokenImagesScript()
{
    return "(() => { const all = Array.from(document.images);"
           " const broken = all.filter(i => !i.complete || i.naturalWidth === 0)"
           ".map(i => i.getAttribute('src'));"
           " return [String(all.length)].concat(broken).join('\\n'); })()";
}

DevToolsPage DevToolsPage::Load(const std::string &url, const std::string &expression, int limitMs,
                                const std::string &referrer)
{
    DevToolsPage page;
    std::string binary = Chromium::Binary();
    if (binary.empty()) {
        page.error = "chromium is not installed";
        return page;
    }
    char dirTemplate[] = "/tmp/q9web-devtools-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        page.error = std::string("no profile directory: ") + strerror(errno);
        return page;
    }
    std::string profile = dirTemplate;
    std::vector<std::string> words = Chromium::HeadlessWords(binary, profile);
    for (const char *w : {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                          "--remote-debugging-pipe", "about:blank"})
        words.push_back(w);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    int toBrowser[2], fromBrowser[2];
    if (pipe2(toBrowser, O_CLOEXEC) < 0 || pipe2(fromBrowser, O_CLOEXEC) < 0) {
        page.error = std::string("no pipes: ") + strerror(errno);
        Chromium::RemoveProfile(profile);
        return page;
    }
    std::vector<std::string> environment = Chromium::ProfileEnvironment(profile);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        childprocess::Prepare(parent);
        setpgid(0, 0);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        int in = dup(toBrowser[0]), out = dup(fromBrowser[1]);
        dup2(in, 3);
        dup2(out, 4);
        for (int fd = 5; fd < 1024; ++fd)
            close(fd);
        for (std::string &line : environment)
            putenv(&line[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(toBrowser[0]);
    close(fromBrowser[1]);
    if (child < 0) {
        page.error = std::string("cannot fork: ") + strerror(errno);
        close(toBrowser[1]);
        close(fromBrowser[0]);
        Chromium::RemoveProfile(profile);
        return page;
    }
    setpgid(child, child);
    signal(SIGPIPE, SIG_IGN);

    Pipe pipe(fromBrowser[0], toBrowser[1], Clock::now() + std::chrono::milliseconds(limitMs));
    std::string reply, target, session, step;
    bool ok =
        (step = "createTarget",
         pipe.Send(R"({"id":1,"method":"Target.createTarget","params":{"url":"about:blank"}})") &&
             pipe.WaitFor(1, nullptr, reply, page.exceptions) &&
             StringField(reply, "targetId", target)) &&
        (step = "attachToTarget",
         pipe.Send(R"({"id":2,"method":"Target.attachToTarget","params":{"targetId":)" +
                   JsonString(target) + R"(,"flatten":true}})") &&
             pipe.WaitFor(2, nullptr, reply, page.exceptions) &&
             StringField(reply, "sessionId", session));
    std::string s = ok ? JsonString(session) : "";
    ok = ok && (step = "enable",
                pipe.Send(R"({"id":3,"sessionId":)" + s + R"(,"method":"Runtime.enable"})") &&
                    pipe.WaitFor(3, nullptr, reply, page.exceptions) &&
                    pipe.Send(R"({"id":4,"sessionId":)" + s + R"(,"method":"Page.enable"})") &&
                    pipe.WaitFor(4, nullptr, reply, page.exceptions));
    ok = ok &&
         (step = "navigate",
          pipe.Send(R"({"id":5,"sessionId":)" + s +
                    R"(,"method":"Page.navigate","params":{"url":)" + JsonString(url) +
                    (referrer.empty() ? "" : R"(,"referrer":)" + JsonString(referrer)) + "}}") &&
              pipe.WaitFor(5, "Page.loadEventFired", reply, page.exceptions));
    ok = ok &&
         (step = "evaluate",
          pipe.Send(R"({"id":6,"sessionId":)" + s +
                    R"(,"method":"Runtime.evaluate","params":{"expression":)" +
                    JsonString(expression) + R"(,"returnByValue":true,"awaitPromise":true}})") &&
              pipe.WaitFor(6, nullptr, reply, page.exceptions) &&
              StringField(reply, "value", page.value));
    if (ok)
        page.loaded = true;
    else
        page.error = "the browser did not answer at step " + step + ": " + reply;
    pipe.Send(R"({"id":7,"method":"Browser.close"})");
    close(toBrowser[1]);
    close(fromBrowser[0]);
    // Browser.close ends the browser (waited for on its pidfd, at most ten
    // seconds); whatever is left of its group goes.
    int status = 0;
    int pidFd = (int)syscall(SYS_pidfd_open, child, 0);
    if (pidFd >= 0) {
        struct pollfd p = {pidFd, POLLIN, 0};
        while (poll(&p, 1, 10000) < 0 && errno == EINTR) {
        }
        close(pidFd);
    }
    kill(-child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Chromium::RemoveProfile(profile);
    return page;
}
