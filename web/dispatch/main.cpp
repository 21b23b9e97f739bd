// The q9web program.
#include "sys/leakcheck.h"
#include "web/dispatch/q9wserver.h"

int main(int argc, char **argv)
{
    LeakCheck::ProgramDataAsRoots();
    return q9wMain(argc, argv);
}

#if Q9_LEAK_CHECKED
// The leak checker leaves the modules' data to LeakCheck, which gives it
// all of them but the sanitizer runtime's own tables: the check that ends
// every child reads about a quarter of what it read before.
extern "C" const char *__lsan_default_options() { return "use_globals=0"; }
#endif
