#include "Shell.h"

#include "Application.h"
#include "PrintableText.h"
#include "ToolkitX11.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <fontconfig/fontconfig.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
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
// it cannot connect, one clear line is printed instead of Qt's abort. What
// Qt said on the way names the cause.
bool Connecting = false;
QtMessageHandler PreviousHandler = nullptr;
QString ConnectingMessages;

[[noreturn]] void StartupFailure(const QString& line)
{
    // The line may hold the environment's values (DISPLAY, QT_QPA_PLATFORM).
    std::fputs(("fendral: " + PrintableText(line.toStdString()) + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// The platform plug-in that Qt's message `pattern` (with %1 for the name
// in quotes) names, or empty.
QString NamedPlatform(const QString& messages, const QString& pattern)
{
    const QString head = pattern.section(QStringLiteral("%1"), 0, 0);
    const qsizetype at = messages.indexOf(head);
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + head.size();
    const qsizetype end = messages.indexOf(QLatin1Char('"'), start);
    return end < 0 ? QString() : messages.mid(start, end - start);
}

// Why the X display cannot show the field, or empty where it can: the
// window takes the screen's default visual, and exact levels need true
// colour of at least 15 bits.
QString MissingTrueColour()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        return {};
    }
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (visual->c_class == TrueColor && depth >= 15) {
        return {};
    }
    static const char* const Classes[] = {"static grey",   "grey-scale",  "static colour",
                                          "pseudo-colour", "true-colour", "direct-colour"};
    const int kind = visual->c_class;
    return QStringLiteral("the X display's visual is %1-bit %2, not true colour of 15 bits or more")
        .arg(depth)
        .arg(QLatin1String(kind >= 0 && kind < 6 ? Classes[kind] : "unknown"));
}

QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

} // namespace

QString ConnectionFailure(const QString& qtWarnings, const QString& qtFatal)
{
    const QString qtMessages = qtWarnings + QLatin1Char('\n') + qtFatal;
    const QString asked = Environment("QT_QPA_PLATFORM");
    const QString how =
        asked.isEmpty() ? QString() : QStringLiteral(" (QT_QPA_PLATFORM=%1)").arg(asked);
    const QString missing =
        NamedPlatform(qtMessages, QStringLiteral("Could not find the Qt platform plugin \"%1\""));
    if (!missing.isEmpty()) {
        return QStringLiteral("cannot start: Qt's platform plug-in \"%1\" is not installed%2")
            .arg(missing, how);
    }
    const QString failed =
        NamedPlatform(qtMessages, QStringLiteral("Could not load the Qt platform plugin \"%1\""));
    const auto isDisplay = [](const QString& name) {
        return name == QLatin1String("xcb") || name == QLatin1String("wayland");
    };
    const QStringList platforms = asked.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!std::all_of(platforms.begin(), platforms.end(), isDisplay)) {
        // A plug-in that gave up by itself says why.
        return QStringLiteral("cannot start: Qt's platform plug-in \"%1\" failed%2: %3")
            .arg(failed.isEmpty() ? asked : failed, how,
                 qtFatal.section(QLatin1Char('\n'), 0, 0).trimmed());
    }
    const QString display = Environment("DISPLAY");
    const QString wayland = Environment("WAYLAND_DISPLAY");
    if (failed == QLatin1String("xcb") && !display.isEmpty()) {
        return QStringLiteral("cannot open the display: the X display \"%1\" is not reachable")
            .arg(display);
    }
    if (failed == QLatin1String("wayland") && !wayland.isEmpty()) {
        return QStringLiteral(
                   "cannot open the display: the Wayland display \"%1\" is not reachable")
            .arg(wayland);
    }
    return QStringLiteral("cannot open the display: no X11 or Wayland display is reachable "
                          "(is DISPLAY or WAYLAND_DISPLAY set?)");
}

namespace {

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (Connecting && type == QtFatalMsg) {
        StartupFailure(ConnectionFailure(ConnectingMessages, text));
    }
    if (Connecting && type != QtCriticalMsg) {
        ConnectingMessages += text + QLatin1Char('\n');
        return;
    }
    if (PreviousHandler) {
        PreviousHandler(type, context, text);
    }
}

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
    ConnectingMessages.clear();
    qInstallMessageHandler(PreviousHandler);
    if (!QGuiApplication::primaryScreen()) {
        StartupFailure(QStringLiteral("cannot start: Qt's platform plug-in \"%1\" offers no screen")
                           .arg(QGuiApplication::platformName()));
    }
    if (const QString missing = MissingTrueColour(); !missing.isEmpty()) {
        StartupFailure(QStringLiteral("cannot show the field: ") + missing);
    }
    return application;
}

void SayWhenNoFonts()
{
    const FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
    if (!fonts || fonts->nfont == 0) {
        std::fputs("fendral: no fonts are found (is fontconfig set up?): captions and messages "
                   "show as empty boxes\n",
                   stderr);
    }
}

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

namespace {

// A window manager busy with a change of the screen's mode when the window
// asks to be shown may drop the request (openbox 3.6 does, now and then):
// the window is never mapped and the screen stays without the field. A
// window not on the screen a while after it asked is asked for again.
constexpr int ShowRequestPatience = 2000; // ms

// Without a window manager nothing sizes the window: it covers the screen
// itself.
void ShowFullScreen(TForm1& form, QScreen* screen)
{
    if (const QRect area = FullScreenGeometry(screen); !area.isNull()) {
        form.setGeometry(area);
    }
    form.showFullScreen();
    form.activateWindow();
}

void ShowAgainIfNeverShown(TForm1& form, QScreen* screen)
{
    if (!OnX11()) {
        return;
    }
    QTimer::singleShot(ShowRequestPatience, &form, [&form, screen = QPointer<QScreen>(screen)] {
        const QWindow* window = form.windowHandle();
        if (!window || window->isExposed() || !form.isVisible() || form.isMinimized()) {
            return;
        }
        form.hide();
        ShowFullScreen(form, screen);
    });
}

} // namespace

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
    ShowFullScreen(form, screen);
    ShowAgainIfNeverShown(form, screen);
}
