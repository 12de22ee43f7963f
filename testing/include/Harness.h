// Helpers for tests that run the real program against real servers (a
// Wayland compositor, an X server, a message bus), each test with its own
// private runtime folder so that they can run side by side. These tests
// keep their own launchers rather than the Python realdisplay package: they
// query the servers directly (X screen saver and XRes state, the bus's
// names, the compositor's idle) from C++ within the same test process.
#pragma once
// XDisplay.h adds an X server of the test's own where this header came first.
#define FENDRAL_TEST_HARNESS_H

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace harness {

// The program under test, as built.
inline QString ProgramPath() { return QStringLiteral(FENDRAL_PROGRAM); }

// A private folder, mode 0700, removed with everything in it at the end.
class RuntimeDir {
public:
    RuntimeDir() : dir_(QDir::tempPath() + QStringLiteral("/fendral-test-XXXXXX"))
    {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Made, and private to this user.
    [[nodiscard]] bool isValid() const
    {
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions mode = QFile::permissions(dir_.path());
        return dir_.isValid() && (mode & owner) == owner && !(mode & others);
    }
    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The environment a test program starts from: nothing of the desktop the
// tests happen to run in reaches it.
inline QProcessEnvironment CleanEnvironment(const RuntimeDir& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
          "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), runtime.path());
    // No session bus: a connection attempt fails at once, quietly.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + runtime.file(QStringLiteral("no-bus")));
    return env;
}

// A child process that is ended (SIGTERM, then SIGKILL) when the test lets
// go of it, whatever the test's outcome.
class Child {
public:
    Child() : process_(std::make_unique<QProcess>()) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    QProcess& operator*() { return *process_; }
    QProcess* operator->() { return process_.get(); }

    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               const QString& workingDirectory = QString())
    {
        process_->setProcessEnvironment(env);
        process_->setChildProcessModifier([] {
            // Should the test itself die, its servers and the program go too.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The test library catches these; a child reporting them caught
            // between fork and the end of exec would be reporting ours.
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
        });
        if (!workingDirectory.isEmpty()) {
            process_->setWorkingDirectory(workingDirectory);
        }
        process_->start(program, arguments);
    }

    void stop()
    {
        if (process_->state() == QProcess::NotRunning) {
            return;
        }
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }

private:
    std::unique_ptr<QProcess> process_;
};

// Tries `ready` until it holds or `milliseconds` have passed, letting events
// through in between. Unlike QTRY_, the time spent in `ready` itself (a
// screenshot, a query to a server) counts against the deadline.
template <typename Ready> bool WaitUntil(Ready&& ready, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        if (ready()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(50);
    }
}

// The full path of a tool, or empty.
inline QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Xvfb started with `server`, its arguments past the display (its screens,
// extensions), on a display number of its own choosing, so that tests side
// by side never meet. Gives the display's name, or empty.
inline QString StartXvfbWith(Child& xvfb, const RuntimeDir& runtime, const QStringList& server)
{
    xvfb.start(Tool("Xvfb"),
               QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                   server,
               CleanEnvironment(runtime));
    QByteArray number;
    WaitUntil(
        [&] {
            xvfb->waitForReadyRead(10);
            number += xvfb->readAllStandardOutput();
            return number.contains('\n') || xvfb->state() == QProcess::NotRunning;
        },
        20000);
    number = number.trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

// Xvfb with one screen of `screen` (width x height x depth).
inline QString StartXvfb(Child& xvfb, const RuntimeDir& runtime,
                         const QString& screen = QStringLiteral("1024x768x24"))
{
    return StartXvfbWith(xvfb, runtime, {QStringLiteral("-screen"), QStringLiteral("0"), screen});
}

// Runs this same test program again on an Xvfb of its own started with
// `server`, on its X screen `screen`, with the arguments it was given and
// `marker` set to `value`, by which that run knows it is the one on Xvfb.
// Gives the run's exit code; 1 with a line on stderr where it cannot run.
inline int RunSelfOnXvfb(int argc, char** argv, const QStringList& server, int screen,
                         const char* marker, const QString& value);

// The program's environment on X display `display` (none when empty).
inline QProcessEnvironment XProgramEnvironment(const RuntimeDir& runtime, const QString& display)
{
    QProcessEnvironment env = CleanEnvironment(runtime);
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Double-clicks at (x, y) until the program ends: the first double-click may
// come before the window is on the screen. False if it never ends.
inline bool EndByDoubleClick(Child& program, const QProcessEnvironment& env, int x, int y)
{
    return WaitUntil(
        [&] {
            QProcess xdotool;
            xdotool.setProcessEnvironment(env);
            xdotool.start(Tool("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                           QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            xdotool.waitForFinished(5000);
            return WaitUntil([&] { return program->state() == QProcess::NotRunning; }, 500);
        },
        20000);
}

inline int RunSelfOnXvfb(int argc, char** argv, const QStringList& server, int screen,
                         const char* marker, const QString& value)
{
    const QCoreApplication launcher(argc, argv);
    const RuntimeDir runtime;
    if (!runtime.isValid()) {
        std::fprintf(stderr, "cannot make a private runtime folder\n");
        return 1;
    }
    Child xvfb;
    const QString name = StartXvfbWith(xvfb, runtime, server);
    if (name.isEmpty()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    QProcessEnvironment env = XProgramEnvironment(
        runtime, screen == 0 ? name : name + QLatin1Char('.') + QString::number(screen));
    env.insert(QString::fromLatin1(marker), value);
    Child run;
    run->setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1), env);
    if (!run->waitForFinished(-1) || run->exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "the test run on Xvfb did not end by itself\n");
        return 1;
    }
    return run->exitCode();
}

} // namespace harness
