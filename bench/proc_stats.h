// What /proc tells of a running program: its CPU time, its wakeups, its
// threads and its peak memory.
#pragma once

#include <string>
#include <sys/types.h>

namespace bench {

std::string ReadFile(const std::string& path);

// utime + stime of the whole process, in clock ticks.
long CpuTicks(pid_t pid);

struct Switches {
    long voluntary = 0;
    long involuntary = 0;
    int threads = 0;
};

// Context switches summed over every thread of the process: each voluntary
// one is the thread going to sleep and then being woken again.
Switches ContextSwitches(pid_t pid);

// Time on a CPU of the whole process so far, in milliseconds: its threads
// that have ended included (the process clock counts nanoseconds, where
// utime and stime count 10 ms ticks).
double CpuMs(pid_t pid);

// VmHWM.
long PeakRssKiB(pid_t pid);

// The first three fields of /proc/loadavg.
std::string LoadAverage();

} // namespace bench
