// What a test helper does in a freshly forked child before it runs a
// program: die with the test (never outlive it), start from no blocked
// signals and default handlers, and pass on no descriptor above 2.
#pragma once

#include <sys/types.h>

namespace childprocess {

// In the child, first thing: parent is the test's process id, taken
// before the fork. Ends the child at once when the test is already gone.
void Prepare(pid_t parent);
// Closes every descriptor from 3 up.
void CloseFromThree();

} // namespace childprocess
