// The floor of the page benchmark: the least that serving the same page
// needs. It listens on a loopback port (printed as its first line), forks
// a child per connection, and the child reads the request head, opens one
// connection to the same version-control server, runs the same commands
// with tagged output, writes the same bytes q9web answered with (read
// from a file) and closes. No request is parsed and no HTML is built.
// With --once it serves one request from standard input to standard
// output instead (for callgrind: FloorRequest is the request's whole work).
//
//   page_floor [--once] SERVER_ADDRESS PAGE_FILE COMMAND [ARGUMENT...] [";" COMMAND [ARGUMENT...]]...
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "client/clientapi.h"
#include "client/clientuser.h"

namespace {

// Takes the records and the text and says nothing.
class Quiet : public ClientUser {
  public:
    void OutputFstatInfo(StrDict *) override {}
    void OutputText(const char *, int) override {}
    void OutputBinary(const char *, int) override {}
    void OutputInfo(char, const char *) override {}
    void HandleError(Error *) override {}
};

} // namespace

// Reads a request head from `in`, runs the commands and writes the page
// to `out`.
__attribute__((noinline)) void FloorRequest(int in, int out, const char *server, int argc,
                                            char **argv, const std::string &page)
{
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0)
            return;
        head.append(buf, (size_t)n);
    }
    ClientApi api;
    api.SetPort(server);
    api.SetProtocol("tag", "");
    Error e;
    api.Init(&e);
    if (!e.Test()) {
        Quiet quiet;
        // The commands, one after another, separated by ";" words.
        for (int i = 0; i < argc;) {
            int n = 1;
            while (i + n < argc && strcmp(argv[i + n], ";"))
                ++n;
            api.SetArgv(n - 1, argv + i + 1);
            api.Run(argv[i], &quiet);
            i += n + 1;
        }
        api.Release(&e);
    }
    for (size_t done = 0; done < page.size();) {
        ssize_t n = write(out, page.data() + done, page.size() - done);
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

int main(int argc, char **argv)
{
    bool once = argc > 1 && !strcmp(argv[1], "--once");
    if (once) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: page_floor [--once] SERVER_ADDRESS PAGE_FILE COMMAND "
                        "[ARGUMENT...] [\";\" COMMAND [ARGUMENT...]]...\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    signal(SIGPIPE, SIG_IGN);
    if (once) {
        FloorRequest(0, 1, argv[1], argc - 3, argv + 3, page);
        return 0;
    }

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listener, (sockaddr *)&sa, sizeof sa) < 0 || listen(listener, 128) < 0 ||
        getsockname(listener, (sockaddr *)&sa, &len) < 0) {
        perror("page_floor");
        return 1;
    }
    printf("%d\n", ntohs(sa.sin_port));
    fflush(stdout);
    signal(SIGCHLD, SIG_IGN); // children are reaped by the system
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        pid_t child = fork();
        if (child == 0) {
            close(listener);
            FloorRequest(fd, fd, argv[1], argc - 3, argv + 3, page);
            close(fd);
            _exit(0);
        }
        close(fd);
    }
}
