#include "tests/lib/fifowatch.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoWatch::FifoWatch(const std::string &p) : path(p)
{
    made = mkfifo(path.c_str(), 0644) == 0;
    if (made)
        watcher = std::thread([this] { Watch(); });
}

FifoWatch::~FifoWatch()
{
    stop = true;
    if (watcher.joinable())
        watcher.join();
}

// A write end opens without waiting only while a reader has the pipe open
// (or waits in its open); closing it at once gives that reader an end of
// file.
void FifoWatch::Watch()
{
    while (!stop) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ++opened;
            close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
