// A q9wRequest built inside a test from the raw bytes a browser sends.
//
// The bytes travel over a real TCP connection on the loopback: the
// browser's end can be bound to another loopback address (127.0.0.2 is a
// browser on another host), and the request's answer is read back from
// that end. The request gets its own ClientApi (point it at the test
// server before Build) and the command-line options given.
//
//     BrowserRequest b("GET /@md=d@//depot/?ac=83 HTTP/1.0\r\n\r\n");
//     b.api.SetPort(server.Address().c_str());
//     ASSERT_TRUE(b.Build());
//     EXPECT_EQ(b->mode, 1);
//     std::string answer = b.Answer();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/clientapi.h"
#include "support/options.h"
#include "web/server/q9wrequest.h"
#include "web/server/web822.h"

class BrowserRequest {
  public:
    // The constructor arguments of q9wRequest that the connection object
    // decides.
    struct Modes {
        int viewerMode = 0;
        int browserKind = -1;
        int noAuth = 0;
        int viewerAuth = 0;
        int https = 0;
        int secFlags = 0;
        ErrorSink *log = nullptr;
        std::string defaultHost = "webhost:8080";
        std::string group;
        std::string tabs;
    };

    // raw: the request head (and body); args: q9web's command line (the
    // options only); from: the browser's loopback address.
    explicit BrowserRequest(std::string raw, std::vector<std::string> args = {},
                            std::string from = "127.0.0.1");
    ~BrowserRequest();
    BrowserRequest(const BrowserRequest &) = delete;
    BrowserRequest &operator=(const BrowserRequest &) = delete;

    // Connects, sends the bytes, reads the head and builds the request.
    // False (with a test failure) when a socket step fails.
    bool Build();

    q9wRequest *operator->() { return request.get(); }
    q9wRequest &Get() { return *request; }

    // Everything the browser received, once the request and the
    // connection are gone.
    std::string Answer();

    Modes modes;
    ClientApi api;
    Options options;
    std::unique_ptr<Web822> web;
    std::unique_ptr<q9wRequest> request;

  private:
    std::string raw;
    std::string from;
    std::vector<std::string> args;
    std::vector<char *> argv;
    int browserFd = -1;
};
