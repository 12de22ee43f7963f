// Starting, watching and ending the programs the driver runs (the X server,
// the window manager and the programs measured).
#pragma once

#include "common.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// Starts argv[0] with the environment given; keepFd stays open in the child,
// output goes to logPath (or nowhere), standard output alone to outPath
// where one is given.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int keepFd = -1, const std::string& logPath = {}, const std::string& outPath = {});

// Waits for the process to end, at most until the deadline; false if it
// is still running then.
bool Reap(pid_t pid, TimePoint deadline);

// How a started program ended (reaping it), or nothing while it still runs.
std::optional<std::string> Ended(pid_t pid);

// SIGTERM, then SIGKILL if it has not ended within 5 s.
void Stop(pid_t pid);

// The driver's environment with the display replaced by `display` and Qt
// on X11.
std::vector<std::string> ChildEnvironment(const std::string& display);

} // namespace bench
