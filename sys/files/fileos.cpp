#include "sys/files/fileos.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int RealOpen(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }

} // namespace

// Both tables are constant-initialized, so that file objects built during
// static construction elsewhere already find the real calls.
const FileSysOs FileSysOs::real = {RealOpen, ::read, ::write, ::close, ::fsync, ::rename};
FileSysOs FileSysOs::calls = {RealOpen, ::read, ::write, ::close, ::fsync, ::rename};
