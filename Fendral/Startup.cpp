#include "Startup.h"

#include "Application.h"
#include "DisplayRules.h"
#include "PrintableText.h"
#include "X11.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>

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

// Why the X display cannot show the field on `screen` (the default X
// screen's where none is given), or empty where it can: the window takes
// its X screen's default visual (DisplayRules.h says which).
QString MissingTrueColour(const QScreen* screen)
{
    const auto visual = x11::RootVisual(screen);
    const auto refusal = visual ? displaycheck::StartRefusal(*visual) : std::nullopt;
    return refusal ? QString::fromStdString(*refusal) : QString();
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

namespace {

// How long the window a closed error box gives the input back to holds every
// key: the window manager has settled the focus well within it (it may map
// a box that has already closed, give it the focus and take it away again).
constexpr int KeyboardHoldMs = 500;

// On X11 the window has the keyboard at once, and every key until the
// window manager is done; on Wayland the compositor gives it back by itself.
void HandKeyboardTo(QWidget* window)
{
    if (!x11::OnX11() || !window->isVisible() || window->isMinimized()) {
        return;
    }
    const auto id = static_cast<std::uint32_t>(window->winId());
    x11::GiveInputFocus(id);
    if (!x11::HoldKeyboard(id)) {
        return;
    }
    static QTimer* release = [] {
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setInterval(KeyboardHoldMs);
        QObject::connect(timer, &QTimer::timeout, timer, &x11::ReleaseKeyboard);
        return timer;
    }();
    release->start();
}

} // namespace

std::unique_ptr<TApplication> CreateApplication(int& argc, char** argv)
{
    TErrorBox::SetKeyboardHandOver(&HandKeyboardTo);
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
    return application;
}

void EndUnlessTheFieldCanShow(const QScreen* screen)
{
    if (const QString missing = MissingTrueColour(screen); !missing.isEmpty()) {
        StartupFailure(QStringLiteral("cannot show the field: ") + missing);
    }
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
