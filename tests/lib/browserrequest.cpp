/*
 * Plays the browser's side of one HTTP exchange over loopback TCP, in a single thread. Build
 * parses the options, connects, sends the raw bytes, then lets web read the head and hands it to
 * the new request. Answer destroys both and collects what reached the browser's end, so the
 * request can't be used after it.
 */
#include "tests/lib/browserrequest.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/nettcp.h"
#include "web/dispatch/q9wdispatch.h"
#include "web/dispatch/q9wserver.h"

namespace {

const ErrorId kUsage = {ErrorId::Code(E_FAILED, 0, 0, 0, 0), "usage"};

sockaddr_in Loopback(const std::string &address, int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// A connected pair over TCP: the browser's end bound to `from`, the
// server's end accepted on 127.0.0.1. False when a step fails.
bool ConnectedPair(const std::string &from, int *browser, int *server)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = Loopback("127.0.0.1", 0);
    socklen_t len = sizeof at;
    // Binding to port 0 lets the kernel pick a free port; getsockname writes it back into at,
    // which connect uses below.
    bool ok = listener >= 0 && bind(listener, (sockaddr *)&at, sizeof at) == 0 &&
              listen(listener, 1) == 0 && getsockname(listener, (sockaddr *)&at, &len) == 0;
    int b = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    sockaddr_in source = Loopback(from, 0);
    ok = ok && b >= 0 && bind(b, (sockaddr *)&source, sizeof source) == 0 &&
         connect(b, (sockaddr *)&at, sizeof at) == 0;
    // No second thread is needed: the kernel completes the connect into the listen backlog, where
    // it waits for this accept.
    int s = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (listener >= 0)
        close(listener);
    if (s < 0) {
        if (b >= 0)
            close(b);
        return false;
    }
    *browser = b;
    *server = s;
    return true;
}

} // namespace

BrowserRequest::BrowserRequest(std::string rawBytes, std::vector<std::string> arguments,
                               std::string fromAddress)
    : raw(std::move(rawBytes)), from(std::move(fromAddress)), args(std::move(arguments))
{
}

BrowserRequest::~BrowserRequest()
{
    // The request holds a plain pointer to web, so it goes first.
    request.reset();
    web.reset();
    if (browserFd >= 0)
        close(browserFd);
}

bool BrowserRequest::Build()
{
    // The pages' bars, as the program has them.
    q9wDispatch::InstallPageParts();
    // These pointers lead into the strings of args, which must stay unchanged while argv is in
    // use.
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = (int)args.size();
    char **av = argv.data();
    Error e;
    options.Parse(argc, av, q9wOptionSpec, OPT_NONE, kUsage, &e);
    EXPECT_FALSE(e.Test()) << "options";

    int serverFd = -1;
    if (!ConnectedPair(from, &browserFd, &serverFd)) {
        ADD_FAILURE() << "no loopback connection from " << from;
        return false;
    }
    size_t done = 0;
    // send may take only part of the bytes, so the loop resumes at done. Nothing reads the other
    // end yet, so raw has to fit into the socket buffers.
    while (done < raw.size()) {
        ssize_t n = send(browserFd, raw.data() + done, raw.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            ADD_FAILURE() << "send";
            close(serverFd);
            return false;
        }
        done += (size_t)n;
    }
    // Ends the input for the server's reader, while this end can still receive the answer.
    shutdown(browserFd, SHUT_WR);
    web.reset(new Web822(new NetTcpTransport(serverFd)));
    web->LoadHeader();
    request.reset(new q9wRequest(&api, web.get(), modes.viewerMode, modes.browserKind,
                                 StrRef(""), StrRef(""), modes.noAuth, modes.viewerAuth,
                                 StrRef(modes.defaultHost.c_str()), StrRef("q9web"),
                                 StrRef(modes.group.c_str()), StrRef(modes.tabs.c_str()),
                                 modes.https, modes.log, modes.secFlags, &options));
    return true;
}

std::string BrowserRequest::Answer()
{
    // The read loop below ends at end of stream, which needs the server's end closed first.
    request.reset();
    web.reset();
    std::string all;
    char buf[4096];
    ssize_t n;
    while (browserFd >= 0 && (n = read(browserFd, buf, sizeof buf)) > 0)
        all.append(buf, (size_t)n);
    return all;
}
