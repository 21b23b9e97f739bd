#include "tests/lib/chromium.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/lib/childprocess.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *const kCandidates[] = {"/usr/bin/chromium", "/usr/bin/chromium-browser"};

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void RemoveTree(const std::string &dir)
{
    if (!dir.empty())
        nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Reads what one pipe holds; false once it has ended.
bool Drain(int fd, std::string &into)
{
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, (size_t)n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

std::vector<std::string> ConsoleLines(const std::string &log)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        size_t eol = log.find('\n', at);
        std::string line = log.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        at = eol == std::string::npos ? log.size() : eol + 1;
        if (line.find(":CONSOLE") != std::string::npos ||
            line.find("Uncaught") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

} // namespace

bool BrowserPage::ScriptError() const
{
    for (const std::string &line : console)
        if (line.find("Uncaught") != std::string::npos)
            return true;
    return false;
}

std::string BrowserPage::ConsoleText() const
{
    std::string text;
    for (const std::string &line : console)
        text += line + "\n";
    return text;
}

std::vector<std::string> Chromium::HeadlessWords(const std::string &binary,
                                                 const std::string &profile)
{
    return {binary,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-extensions",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-dev-shm-usage",
            // No name lookups: only q9web on the loopback address is
            // reached.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--user-data-dir=" + profile};
}

// Everything the browser keeps per user goes into the fresh profile,
// whatever the environment names (a fresh machine's root may have none of
// these directories, or unwritable ones).
std::vector<std::string> Chromium::ProfileEnvironment(const std::string &profile)
{
    return {"HOME=" + profile, "XDG_CONFIG_HOME=" + profile + "/config",
            "XDG_CACHE_HOME=" + profile + "/cache"};
}

void Chromium::RemoveProfile(const std::string &profile) { RemoveTree(profile); }

std::string Chromium::Binary()
{
    for (const char *path : kCandidates)
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

BrowserPage Chromium::DumpDom(const std::string &url, int limitMs)
{
    BrowserPage page;
    std::string binary = Binary();
    if (binary.empty()) {
        page.error = "chromium is not installed (scripts/install-deps.sh installs it)";
        return page;
    }
    char dirTemplate[] = "/tmp/q9web-chromium-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        page.error = std::string("no profile directory: ") + strerror(errno);
        return page;
    }
    std::string profile = dirTemplate;
    std::vector<std::string> words = HeadlessWords(binary, profile);
    for (const char *w : {"--enable-logging=stderr", "--v=0", "--dump-dom"})
        words.push_back(w);
    words.push_back(url);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0) {
        page.error = std::string("no pipes: ") + strerror(errno);
        RemoveTree(profile);
        return page;
    }
    std::vector<std::string> environment = ProfileEnvironment(profile);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        childprocess::Prepare(parent);
        setpgid(0, 0);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        childprocess::CloseFromThree();
        for (std::string &line : environment)
            putenv(&line[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        page.error = std::string("cannot fork: ") + strerror(errno);
        close(out[0]);
        close(err[0]);
        RemoveTree(profile);
        return page;
    }
    setpgid(child, child);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    int fds[2] = {out[0], err[0]};
    std::string *into[2] = {&page.dom, &page.log};
    bool timedOut = false;
    while (fds[0] >= 0 || fds[1] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int n = poll(p, 2, (int)left.count());
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0 && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                !Drain(fds[i], *into[i])) {
                close(fds[i]);
                fds[i] = -1;
            }
    }
    // The browser itself ends once its output is closed; then whatever is
    // left of its group goes.
    int status = 0;
    bool ended = false;
    int pidFd = (int)syscall(SYS_pidfd_open, child, 0);
    while (!timedOut && !ended) {
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) {
            ended = r == child;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || pidFd < 0) {
            timedOut = left.count() <= 0;
            break;
        }
        struct pollfd p = {pidFd, POLLIN, 0};
        poll(&p, 1, (int)left.count());
    }
    if (pidFd >= 0)
        close(pidFd);
    kill(-child, SIGKILL);
    if (!ended)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    RemoveTree(profile);

    page.console = ConsoleLines(page.log);
    if (timedOut)
        page.error = "chromium did not finish within " + std::to_string(limitMs) + " ms";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        page.error = "chromium ended with status " + std::to_string(status) + ":\n" + page.log;
    else
        page.loaded = true;
    return page;
}
