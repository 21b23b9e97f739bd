// The system calls through which the file classes move bytes. They are
// reached through one process-wide table so that a test can put a failing
// or short call in place of the real one and restore the table afterwards.
#pragma once

#include <sys/types.h>

struct FileSysOs {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buf, size_t len);
    ssize_t (*write)(int fd, const void *buf, size_t len);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);

    // The table in use, and the real system calls.
    static FileSysOs calls;
    static const FileSysOs real;
};
