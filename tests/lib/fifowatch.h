// A named pipe where a file is expected, and a watcher that notices every
// time the code under test opens it for reading. Such an open waits for a
// writer; the watcher is that writer, so the open goes on at once (the
// reader sees an empty file) and a client that should have refused the
// pipe fails its test instead of waiting for good.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class FifoWatch {
  public:
    // Makes the pipe at path; Made() tells whether that worked.
    explicit FifoWatch(const std::string &path);
    ~FifoWatch();
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    bool Made() const { return made; }
    // How often a reader had the pipe open so far.
    int Opened() const { return opened; }

  private:
    void Watch();

    std::string path;
    bool made = false;
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread watcher;
};
