/*
 * Runs one Chromium process over a pair of pipes and loads pages in it, one after the other. Open
 * makes sure that a live browser started by this same process is there, and Visit sends the
 * commands for one page. Call, WaitForLoad and Next turn the byte stream into replies and events,
 * and Event files the page's events in the BrowserVisit being filled. Two kinds of failure are
 * kept apart: a page that fails leaves its reason in v.error and the browser stays, while a
 * browser that stops answering is ended, so that the next Open starts another.
 */
#include "tests/lib/devtoolsbrowser.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/lib/childprocess.h"
#include "tests/lib/chromium.h"
#include "tests/lib/jsonvalue.h"

namespace {

using Clock = std::chrono::steady_clock;

// The descriptors the browser reads its commands from and writes its
// answers to.
const int kPipeIn = 3, kPipeOut = 4;
// How long the browser gets to close by itself before it is killed.
const int kCloseMs = 10000;

// Never negative, because poll takes a negative timeout as no limit at all: a deadline 5 ms in the
// past gives 0. Next takes 0 as time being up.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : (int)left.count();
}

// "<url> (<line>)" of an event's source, as the browser's own log has it.
std::string Source(const JsonValue &url, const JsonValue &line)
{
    if (url.Text().empty())
        return "";
    std::string at = ", source: " + url.Text();
    // The protocol counts lines from 0, so a lineNumber of 11 is written as "(12)".
    if (line.kind == JsonValue::Number)
        at += " (" + std::to_string((long)line.number + 1) + ")";
    return at;
}

// A console call's arguments, joined by blanks.
std::string ConsoleArgs(const JsonValue &args)
{
    std::string text;
    for (const JsonValue &a : args.items) {
        if (!text.empty())
            text += ' ';
        // Plain values such as strings and numbers come with a value; objects such as an Error
        // usually have only a description.
        const JsonValue &shown = a.Has("value") ? a["value"] : a["description"];
        text += shown.Text();
    }
    return text;
}

// An uncaught error's line: "Uncaught" and the error's description.
std::string ExceptionLine(const JsonValue &details)
{
    std::string text = details["text"].Text();
    std::string description = details["exception"]["description"].Text();
    if (!description.empty())
        text += " " + description;
    return text;
}

// "http://host:port" of an http address; empty for any other.
std::string OriginOf(const std::string &url)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return "";
    // The search starts behind the scheme, whose own slashes would match first. Without a further
    // slash, end is npos and the whole address is the origin.
    size_t end = url.find('/', scheme.size());
    return url.substr(0, end);
}

} // namespace

DevToolsBrowser &DevToolsBrowser::Shared()
{
    // Ended by the program's exit (the destructor closes the browser).
    static DevToolsBrowser browser;
    return browser;
}

DevToolsBrowser::~DevToolsBrowser() { Stop(true); }

// Forgetting the address is enough: the next Visit finds no match, disposes of the context still
// named in keptContext and makes a new one.
void DevToolsBrowser::NewServer() { Shared().keptOrigin.clear(); }

// Makes the pipes and the profile directory, forks, and returns true once the new browser has
// answered a first command. Until the fork has succeeded each failure gives back by hand what was
// made so far; after it, Stop does that.
bool DevToolsBrowser::Start(Clock::time_point deadline, std::string &error)
{
    std::string binary = Chromium::Binary();
    if (binary.empty()) {
        error = "chromium is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of other programs the test starts. A stray copy of a
    // write end would hide the end of file that tells one side the other is gone.
    if (pipe2(in, O_CLOEXEC) < 0) {
        error = std::string("no pipes: ") + strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) < 0) {
        error = std::string("no pipes: ") + strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    char dirTemplate[] = "/tmp/q9web-devtools-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        error = std::string("no profile directory: ") + strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        return false;
    }
    profile = dirTemplate;
    std::vector<std::string> words = Chromium::HeadlessWords(binary, profile);
    words.push_back("--remote-debugging-pipe");
    words.push_back("about:blank");
    // The pointers lead into the strings of words, so words must not grow or change from here
    // until execv.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::vector<std::string> environment = Chromium::ProfileEnvironment(profile);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        childprocess::Prepare(parent);
        // A process group of its own lets Stop end the browser together with its helper processes
        // by one kill of -pid. Parent and child both set it, so the group is there whichever of
        // them runs first.
        setpgid(0, 0);
        // The pipe ends go above the places they are moved to first.
        int readFrom = fcntl(in[0], F_DUPFD, 10), writeTo = fcntl(out[1], F_DUPFD, 10);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        // Copies made by dup2 do not carry close-on-exec, so 3 and 4 stay open in the browser. Had
        // the source of the second copy been 3, the first dup2 would have overwritten it.
        dup2(readFrom, kPipeIn);
        dup2(writeTo, kPipeOut);
#ifdef SYS_close_range
        // Closes everything from 5 up: the copies made at 10 or above, and whatever the test
        // program had open without close-on-exec.
        syscall(SYS_close_range, kPipeOut + 1U, ~0U, 0U);
#else
        for (int fd = kPipeOut + 1; fd < 1024; ++fd)
            close(fd);
#endif
        // putenv keeps the pointer and makes no copy, so the strings must stay in place until
        // execv.
        for (std::string &line : environment)
            putenv(&line[0]);
        execv(argv[0], argv.data());
        // Unlike exit, this skips the exit handlers and static destructors inherited from the test
        // program. The parent notices the failed start when its first Call gets no reply.
        _exit(127);
    }
    // The child has its own copies of these ends. If the parent kept out[1] open, its reads would
    // never see an end of file after the browser died.
    close(in[0]);
    close(out[1]);
    if (child < 0) {
        error = std::string("cannot fork: ") + strerror(errno);
        close(in[1]);
        close(out[0]);
        Chromium::RemoveProfile(profile);
        return false;
    }
    setpgid(child, child);
    // A browser that went away fails its page instead of the program.
    signal(SIGPIPE, SIG_IGN);
    pid = child;
    owner = parent;
    toBrowser = in[1];
    fromBrowser = out[0];
    // Bytes left over from an earlier browser must not be read as messages of this one.
    buffer.clear();
    // Visit compares this count with keptStart, so a context id from an earlier browser no longer
    // counts as kept.
    ++starts;
    // The browser answers once it is up.
    JsonValue reply;
    if (!Call("Browser.getVersion", "{}", "", deadline, reply)) {
        error = "the browser did not start within the limit";
        Stop(false);
        return false;
    }
    return true;
}

// Ends the browser, collects its exit status and removes its profile; pid is -1 afterwards, which
// makes a second call do nothing. When polite, the browser first gets up to kCloseMs to close by
// itself.
void DevToolsBrowser::Stop(bool polite)
{
    // A forked copy of the program inherits pid, but the browser and its profile still belong to
    // the parent and must be left alone.
    if (pid < 0 || owner != getpid())
        return;
    // Call numbers its commands from 1, so 0 is not used by any of them. The reply is not read.
    if (polite)
        Send(R"({"id":0,"method":"Browser.close"})");
    close(toBrowser);
    close(fromBrowser);
    toBrowser = fromBrowser = -1;
    // Browser.close ends the browser, waited for on its pidfd; whatever is
    // left of its group goes.
    int pidFd = polite ? (int)syscall(SYS_pidfd_open, pid, 0) : -1;
    // The pidfd turns readable when the process ends, without collecting its status. Where the
    // call fails, the wait is left out and the kill follows at once.
    if (pidFd >= 0) {
        struct pollfd p = {pidFd, POLLIN, 0};
        while (poll(&p, 1, kCloseMs) < 0 && errno == EINTR) {
        }
        close(pidFd);
    }
    // This comes before waitpid because a process not yet collected keeps its number from being
    // given to another one.
    kill(-pid, SIGKILL);
    int status;
    // When Open has already collected the status, waitpid fails with ECHILD and the loop ends at
    // once.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    // Only after the browser is gone, as it could otherwise still write into the directory.
    Chromium::RemoveProfile(profile);
    profile.clear();
}

bool DevToolsBrowser::Send(const std::string &json)
{
    // A zero byte ends each message. It is added as a counted string, since the literal "\0" would
    // be taken as empty.
    std::string bytes = json + std::string(1, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of a long message, so the rest is offered again from done on.
        ssize_t n = write(toBrowser, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Gives the next complete message, and false at the deadline, at the end of file or on a read
// error. The time is checked only when more bytes are needed, so messages already in the buffer
// are still handed out after the deadline. Texts that do not parse are skipped.
bool DevToolsBrowser::Next(Clock::time_point deadline, JsonValue &message)
{
    for (;;) {
        // One read may bring several messages or a piece of one. With {"id":1}, a zero byte and
        // {"me in the buffer, the first is returned and {"me waits for its rest.
        size_t nul = buffer.find('\0');
        if (nul != std::string::npos) {
            bool ok = JsonValue::Parse(buffer.substr(0, nul), message);
            buffer.erase(0, nul + 1);
            if (ok)
                return true;
            continue;
        }
        int left = MsLeft(deadline);
        if (left == 0)
            return false;
        struct pollfd p = {fromBrowser, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char chunk[65536];
        ssize_t n = read(fromBrowser, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer.append(chunk, (size_t)n);
    }
}

// params goes into the command as it is, so it must be valid JSON with its strings quoted by the
// caller. An empty session addresses the browser itself. The result is also false when the reply
// reports an error, and reply then holds that message.
bool DevToolsBrowser::Call(const std::string &method, const std::string &params,
                           const std::string &on, Clock::time_point deadline, JsonValue &reply)
{
    // The numbers go on across browser restarts, so each command of this object has its own.
    int id = nextId++;
    std::string command = "{\"id\":" + std::to_string(id) +
                          (on.empty() ? "" : ",\"sessionId\":" + JsonValue::Quote(on)) +
                          ",\"method\":" + JsonValue::Quote(method) + ",\"params\":" + params + "}";
    if (!Send(command))
        return false;
    JsonValue m;
    while (Next(deadline, m)) {
        if (m["id"].kind == JsonValue::Number && (int)m["id"].number == id) {
            reply = m;
            return !m.Has("error");
        }
        // Events may arrive between a command and its reply; they would be lost if they were not
        // filed here.
        Event(m);
    }
    return false;
}

void DevToolsBrowser::Event(const JsonValue &m)
{
    // Nothing is recorded before Visit has attached to the page or after it has cleared session,
    // and messages of other sessions are dropped.
    if (!visit || session.empty() || m["sessionId"].Text() != session)
        return;
    const std::string method = m["method"].Text();
    const JsonValue &params = m["params"];
    if (method == "Runtime.exceptionThrown") {
        const JsonValue &details = params["exceptionDetails"];
        std::string line = ExceptionLine(details);
        // exceptions gets the bare text, while console gets the same text followed by its source.
        visit->exceptions.push_back(line);
        visit->console.push_back(line + Source(details["url"], details["lineNumber"]));
    } else if (method == "Runtime.consoleAPICalled") {
        // The first frame is the innermost one, where the page called the console.
        const JsonValue &frame = params["stackTrace"]["callFrames"][0];
        visit->console.push_back("CONSOLE(" + params["type"].Text() + ") \"" +
                                 ConsoleArgs(params["args"]) + "\"" +
                                 Source(frame["url"], frame["lineNumber"]));
    } else if (method == "Log.entryAdded") {
        const JsonValue &entry = params["entry"];
        visit->console.push_back("LOG(" + entry["level"].Text() + ") \"" + entry["text"].Text() +
                                 "\"" + Source(entry["url"], entry["lineNumber"]));
    }
}

// The new tab's about:blank can report a load of its own, so the event counts only when its
// loaderId is the one Page.navigate returned.
bool DevToolsBrowser::WaitForLoad(const std::string &loader, Clock::time_point deadline)
{
    JsonValue m;
    while (Next(deadline, m)) {
        const std::string method = m["method"].Text();
        if (m["sessionId"].Text() == session) {
            const JsonValue &params = m["params"];
            if (method == "Page.lifecycleEvent" && params["name"].Text() == "load" &&
                params["loaderId"].Text() == loader)
                return true;
            // A crashed page sends no load event, so giving up here saves waiting out the limit.
            if (method == "Inspector.targetCrashed")
                return false;
        }
        Event(m);
    }
    return false;
}

bool DevToolsBrowser::Visit(BrowserVisit &v, Clock::time_point deadline)
{
    JsonValue reply;
    // answering: every command so far had its answer; v.error: the page
    // failed although the browser answered.
    bool answering = true;
    std::string step;
    // Does nothing once a step has failed, so the steps below can follow each other without
    // checks, and step keeps naming the last one tried. All steps share reply, so what is needed
    // from it must be taken before the next call.
    auto call = [&](const char *what, const char *method, const std::string &params,
                    const std::string &on) {
        if (answering && v.error.empty()) {
            step = what;
            answering = Call(method, params, on, deadline, reply);
        }
        return answering && v.error.empty();
    };
    std::string context, target;
    const std::string origin = OriginOf(v.url);
    // A context id means something only to the browser that made it: with keptStart 1 and starts
    // 2, the context went with the first browser.
    bool kept = keptStart == starts && !keptContext.empty();
    const bool reused = kept && !origin.empty() && origin == keptOrigin;
    if (reused) {
        context = keptContext;
    } else {
        if (kept)
            call("closing the last server's context", "Target.disposeBrowserContext",
                 R"({"browserContextId":)" + JsonValue::Quote(keptContext) + "}", "");
        // Cleared before the new context is asked for, so that a failure there leaves no outdated
        // id behind.
        keptContext.clear();
        keptOrigin.clear();
        if (call("a new browser context", "Target.createBrowserContext", "{}", ""))
            context = reply["result"]["browserContextId"].Text();
        // Only http addresses have an origin here. The context of any other address is not kept
        // and is disposed of at the end of this visit.
        if (!origin.empty() && !context.empty()) {
            keptContext = context;
            keptOrigin = origin;
            keptStart = starts;
        }
    }
    // The tab opens blank so that its events can be enabled before the real address is loaded.
    if (call("a new page", "Target.createTarget",
             R"({"url":"about:blank","browserContextId":)" + JsonValue::Quote(context) + "}", ""))
        target = reply["result"]["targetId"].Text();
    // With flatten, the page's messages travel over the same pipe and carry a sessionId, which
    // Call sends and Event checks.
    if (call("attaching to the page", "Target.attachToTarget",
             R"({"targetId":)" + JsonValue::Quote(target) + R"(,"flatten":true})", ""))
        session = reply["result"]["sessionId"].Text();
    // What the server's last page stored (cookies, local storage and the
    // like) goes; the cache of what it allowed to be kept stays.
    if (reused &&
        call("clearing what the last page stored", "Storage.clearDataForOrigin",
             R"({"origin":)" + JsonValue::Quote(origin) + R"(,"storageTypes":"all"})", session) &&
        reply.Has("error"))
        v.error = "what the last page stored was not cleared: " + reply["error"]["message"].Text();
    // These must come before Page.navigate, or errors and the load event of a quick page could
    // pass unreported.
    call("enabling its events", "Runtime.enable", "{}", session);
    call("enabling its events", "Page.enable", "{}", session);
    call("enabling its events", "Log.enable", "{}", session);
    call("enabling its events", "Page.setLifecycleEventsEnabled", R"({"enabled":true})", session);
    // The browser answers this command even when the address cannot be reached and puts the reason
    // in errorText. That is the page's failure, so the browser is kept.
    if (call("opening the address", "Page.navigate",
             R"({"url":)" + JsonValue::Quote(v.url) +
                 (v.referrer.empty() ? "" : ",\"referrer\":" + JsonValue::Quote(v.referrer)) +
                 "}",
             session) &&
        reply["result"].Has("errorText"))
        v.error = "the page did not load: " + reply["result"]["errorText"].Text();
    // reply still holds the answer to Page.navigate, whose loaderId names the document to wait
    // for.
    if (answering && v.error.empty()) {
        step = "waiting for the load event";
        answering = WaitForLoad(reply["result"]["loaderId"].Text(), deadline);
    }
    // returnByValue asks for the value itself instead of a handle to it. awaitPromise holds the
    // reply back until a promise settles, still within the page's deadline.
    if (call("evaluating the expression", "Runtime.evaluate",
             R"({"expression":)" + JsonValue::Quote(v.expression) + R"(,"returnByValue":true,"awaitPromise":true})",
             session)) {
        // An expression that throws still gets a regular reply, with exceptionDetails in it.
        if (reply["result"].Has("exceptionDetails"))
            v.error = "the expression failed: " +
                      ExceptionLine(reply["result"]["exceptionDetails"]);
        else
            v.value = reply["result"]["result"]["value"].Text();
    }
    v.loaded = answering && v.error.empty();
    if (!answering)
        v.error = "the browser did not answer within " + std::to_string(v.limitMs) + " ms, at " +
                  step;
    // From here on Event drops what the closing page reports.
    session.clear();
    // The page goes, and its context unless it is kept for the server's
    // next page; a browser that does not answer to that is ended by the
    // caller.
    Clock::time_point closeBy = Clock::now() + std::chrono::milliseconds(kCloseMs);
    // Closing has a limit of its own, as the page may have used up its deadline. It goes through
    // Call and not the call above, because a page that failed must be closed too.
    if (answering && !target.empty())
        answering = Call("Target.closeTarget", R"({"targetId":)" + JsonValue::Quote(target) + "}",
                         "", closeBy, reply);
    if (answering && !context.empty() && context != keptContext)
        answering = Call("Target.disposeBrowserContext",
                         R"({"browserContextId":)" + JsonValue::Quote(context) + "}", "", closeBy,
                         reply);
    // This can be false although v.loaded is true: the page's results stand, and only the browser
    // is replaced.
    return answering;
}

void DevToolsBrowser::Open(BrowserVisit &v)
{
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(v.limitMs);
    if (pid >= 0 && owner != getpid()) {
        // A forked copy of the program starts a browser of its own.
        close(toBrowser);
        // Only this process's copies of the pipe ends are closed; the browser goes on serving the
        // parent.
        close(fromBrowser);
        pid = -1;
    }
    // A browser that went away since the last page is cleared away.
    if (pid >= 0 && waitpid(pid, nullptr, WNOHANG) != 0)
        Stop(false);
    // The start counts against the page's own limit. If it fails, v.error says why and Visit is
    // not run.
    if (pid < 0 && !Start(deadline, v.error))
        return;
    // Event writes through this pointer, which is valid only during Visit since v belongs to the
    // caller.
    visit = &v;
    bool answering = Visit(v, deadline);
    visit = nullptr;
    // Whatever state it is in, the next page gets a fresh browser.
    if (!answering)
        Stop(false);
}
