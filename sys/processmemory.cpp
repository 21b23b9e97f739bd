/*
 * Reads the peak resident size from getrusage, which Linux reports in KiB.
 */
#include "sys/processmemory.h"

#include <sys/resource.h>

long ProcessMemory::PeakKb()
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) < 0)
        return 0;
    return usage.ru_maxrss;
}
