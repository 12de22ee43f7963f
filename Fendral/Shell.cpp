#include "Shell.h"

#include "Application.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Qt messages while the toolkit connects to the display are held back: if
// it cannot connect, one clear line is printed instead of Qt's abort.
bool Connecting = false;
QtMessageHandler PreviousHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (Connecting && type == QtFatalMsg) {
        std::fputs("fendral: cannot open the display: no X11 or Wayland display is reachable "
                   "(is DISPLAY or WAYLAND_DISPLAY set?)\n",
                   stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (Connecting && type != QtCriticalMsg) {
        return;
    }
    if (PreviousHandler) {
        PreviousHandler(type, context, text);
    }
}

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The show request's minimised start is honoured on X11 only.
bool StartsMinimised(const StartupRequest& request) { return request.minimised && OnX11(); }

// Where a full-screen window goes: the screen asked for, else the primary
// screen. Null without one.
QRect FullScreenGeometry(const QScreen* screen)
{
    screen = screen ? screen : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

int SessionEndPipe[2] = {-1, -1};

extern "C" void OnSessionEnd(int /*signal*/)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(SessionEndPipe[1], &byte, 1);
}

} // namespace

void PrepareToolkit()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

std::thread ReadFontConfigurationMeanwhile()
{
    return std::thread([] {
        // No privilege is needed to lower one's own policy; where it fails
        // the thread just runs at normal priority.
        sched_param priority{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &priority);
        // Loaded once per process; the toolkit finds it loaded.
        FcInit();
    });
}

std::unique_ptr<TApplication> CreateApplication(int& argc, char** argv)
{
    PreviousHandler = qInstallMessageHandler(StartupMessageHandler);
    Connecting = true;
    auto application = std::make_unique<TApplication>(argc, argv);
    Connecting = false;
    qInstallMessageHandler(PreviousHandler);
    return application;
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
    struct sigaction action {};
    action.sa_handler = OnSessionEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void ShowMainWindow(TForm1& form, const StartupRequest& request, QScreen* screen)
{
    if (screen) {
        form.setScreen(screen);
    }
    if (StartsMinimised(request)) {
        // Restoring shows the window in its normal place and size.
        form.setGeometry(form.NormalGeometry());
        form.setWindowState(Qt::WindowMinimized);
        form.show();
        return;
    }
    // Without a window manager nothing sizes the window: it covers the
    // screen itself.
    if (const QRect area = FullScreenGeometry(screen); !area.isNull()) {
        form.setGeometry(area);
    }
    form.showFullScreen();
    form.activateWindow();
}
