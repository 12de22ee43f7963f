/*
 * Reads a process's CPU time, context switches, threads and peak memory, and the system's load,
 * from /proc and the process's CPU clock. The counters are running totals, so a caller measuring
 * an interval reads them before and after and subtracts. A file that cannot be read comes back as
 * an empty string, which the parsers turn into -1, zero or empty text.
 */
#include "proc_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

long StatusField(const std::string& status, const std::string& name)
{
    // Finds the first match, which for the voluntary switches relies on the kernel listing them
    // before the nonvoluntary ones.
    const auto at = status.find(name + ":");
    if (at == std::string::npos) {
        return -1;
    }
    return std::strtol(status.c_str() + at + name.size() + 1, nullptr, 10);
}

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long CpuTicks(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself hold spaces or a ')', so fields are counted from the last
    // one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

Switches ContextSwitches(pid_t pid)
{
    Switches s;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return s;
    }
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string status = ReadFile(dir + "/" + e->d_name + "/status");
        // Summed over the threads listed now; a missing count comes back as -1 and adds 0.
        s.voluntary += std::max(0L, StatusField(status, "voluntary_ctxt_switches"));
        s.involuntary += std::max(0L, StatusField(status, "nonvoluntary_ctxt_switches"));
        ++s.threads;
    }
    ::closedir(d);
    return s;
}

// Time on a CPU of the whole process so far, in milliseconds: its threads
// that have ended included (the process clock counts nanoseconds, where
// utime and stime count 10 ms ticks).
double CpuMs(pid_t pid)
{
    clockid_t clock{};
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) {
        return NAN;
    }
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long PeakRssKiB(pid_t pid)
{
    return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
}

std::string LoadAverage()
{
    const std::string load = ReadFile("/proc/loadavg");
    // Cuts at the third space: "0.10 0.20 0.30 1/200 345" gives "0.10 0.20 0.30".
    return load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
}

} // namespace bench
