// What the running process holds in memory, as the system counts it.
#pragma once

class ProcessMemory {
  public:
    // The most memory the process has held resident so far, in KiB; 0
    // when the system does not say.
    static long PeakKb();
};
