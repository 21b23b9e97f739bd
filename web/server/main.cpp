// The q9web program.
#include "web/server/q9wserver.h"

int main(int argc, char **argv) { return q9wMain(argc, argv); }
