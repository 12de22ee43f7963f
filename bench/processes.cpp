/*
 * Starts, watches and ends the driver's child processes. Spawn returns at once with a pid; Ended
 * and Reap poll it without blocking, and Stop uses Reap to wait between signals. A child's exit
 * status can be collected only once, so whichever of them sees the end first takes it.
 */
#include "processes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bench {

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd,
            const std::string& logPath, const std::string& outPath)
{
    // Built before the fork, so the child has only system calls left to make. The pointers refer
    // to the caller's strings, and the null at the end is what execve requires.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const int log = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int output =
        outPath.empty() ? -1
                        : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork failed");
    }
    if (pid == 0) {
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        // After the log, so standard output goes to this file while errors stay in the log.
        if (output >= 0) {
            ::dup2(output, 1);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
        }
        // Cleared in the child only; the parent's copy stays close-on-exec and does not leak into
        // later children. A failed execve below shows up as exit code 127.
        if (keepFd >= 0) {
            ::fcntl(keepFd, F_SETFD, 0);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (log >= 0) {
        ::close(log);
    }
    if (output >= 0) {
        ::close(output);
    }
    return pid;
}

bool Reap(pid_t pid, TimePoint deadline)
{
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was already collected, for instance by Ended, which counts as
        // gone.
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
}

std::optional<std::string> Ended(pid_t pid)
{
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == 0) {
        return std::nullopt;
    }
    if (got != pid) {
        return "ended, how unknown";
    }
    if (WIFEXITED(status)) {
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "stopped";
}

void Stop(pid_t pid)
{
    // kill treats 0 and negative pids as groups of processes, and -1, the value of a pid not yet
    // spawned, as every process it may signal.
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    // Five seconds to leave in good order, then SIGKILL, which cannot be caught.
    if (!Reap(pid, Clock::now() + 5s)) {
        ::kill(pid, SIGKILL);
        Reap(pid, Clock::now() + 5s);
    }
}

std::vector<std::string> ChildEnvironment(const std::string& display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        // Dropped so that the child cannot find the user's own session; DISPLAY and
        // QT_QPA_PLATFORM are then added once, without duplicates.
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
            name == "XDG_SESSION_TYPE" || name == "XAUTHORITY") {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
}

} // namespace bench
