// The leak check of a sanitized build (nothing in any other build).
//
// The checker marks as reachable whatever the roots point to: the
// threads' stacks and registers and, by default, the writable data of
// every loaded module. That data includes the sanitizer runtime's own
// tables (its stack-trace store alone is megabytes), which hold no pointer
// into the program's heap, yet the check reads them in full every time, in
// every child of the server. A program that calls ProgramDataAsRoots at
// start (and whose leak checker does not scan the modules' data itself,
// see web/dispatch/main.cpp) gives the checker the writable data of every
// module except the runtime's, and except the part of each that is
// write-protected once the loader has relocated it (which can hold no
// heap address): the same roots less the runtime's tables and such
// constant pointer tables, so a check of it finds every leak it found
// before.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define Q9_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q9_LEAK_CHECKED 1
#endif
#endif

class LeakCheck {
  public:
    // From now on every check of this process and of its children sees
    // the modules' data as roots (registered just before the check, so
    // that a module loaded on the way counts too), also the check at exit.
    static void ProgramDataAsRoots();
    // Checks for leaks now; a leak ends the process as the check at exit
    // would. The modules' data are seen through a copy of the pages the
    // process wrote to, made just before the check (see leakcheck.cpp).
    static void Run();
    // Whether this build checks for leaks at all.
    static bool Enabled();
};
