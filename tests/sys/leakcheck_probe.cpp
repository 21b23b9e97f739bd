// Run by leakcheck_test.cpp under a leak checker that does not scan the
// modules' data itself (as q9web's). argv[1] says where the one block it
// allocates stays: "global" (a global variable of the zeroed data points
// to it), "data" (one of the initialised data, which follow the data that
// are write-protected once relocated) or "lost" (nothing does). argv[2] says whether the program's
// data are roots
// ("roots") or not ("none"), argv[3] when the check runs: "now"
// (LeakCheck::Run, then _exit) or "exit" (the check at a normal exit).
#include <cstddef>
#include <cstring>
#include <unistd.h>

#include "sys/leakcheck.h"

char *volatile kept = nullptr;
char placeholder;
char *volatile keptInData = &placeholder;

namespace {

// Allocates in a frame of its own and, for a lost block, forgets the
// address again; then overwrites the stack below main's frame, so that no
// stale copy of it is left where the check looks.
__attribute__((noinline)) void Allocate(const char *where)
{
    char *volatile &holder = strcmp(where, "data") == 0 ? keptInData : kept;
    holder = new char[64];
    if (strcmp(where, "lost") == 0)
        holder = nullptr;
}

__attribute__((noinline)) void ClearStack()
{
    volatile char stack[16384];
    for (size_t i = 0; i < sizeof stack; ++i)
        stack[i] = 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    if (strcmp(argv[2], "roots") == 0)
        LeakCheck::ProgramDataAsRoots();
    Allocate(argv[1]);
    ClearStack();
    if (strcmp(argv[3], "now") == 0) {
        LeakCheck::Run();
        _exit(0);
    }
    return 0;
}
