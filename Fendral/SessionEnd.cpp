#include "SessionEnd.h"

#include "Application.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SessionEndPipe[2] = {-1, -1};
// Set once the event loop is told of a log-off through the pipe; until
// then there is nothing to let go of, and the signal ends the program at
// once.
volatile std::sig_atomic_t Watched = 0;

extern "C" void OnSessionEnd(int /*signal*/)
{
    if (!Watched) {
        ::_exit(0);
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(SessionEndPipe[1], &byte, 1);
}

} // namespace

void EndOnSessionSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSessionEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void WatchEndOfSession(TApplication& application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SessionEndPipe) != 0) {
        return;
    }
    ::fcntl(SessionEndPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(SessionEndPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(SessionEndPipe[0], &byte, 1);
        // Leaves every event loop, an error box's included.
        QCoreApplication::exit(0);
    });
    Watched = 1;
}

void StopWatchingEndOfSession() { Watched = 0; }

void EndWithinAMoment(int code)
{
    static constexpr auto Moment = std::chrono::milliseconds(500);
    std::thread([code] {
        std::this_thread::sleep_for(Moment);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    }).detach();
}
