// The program's start-up against a real X server: how it ends when it cannot
// start (one line, exit 1), a log-off at any moment of it (exit 0), and the
// screen changing its mode while the window is being made.
#include "Harness.h"

#include <QDir>
#include <QTest>

#include <chrono>
#include <thread>

#include <csignal>
#include <sys/types.h>

#include "XDisplay.h"

namespace {

constexpr unsigned FieldGrey = 0x808080u;

// A display name that no X server answers.
QString UnusedDisplay()
{
    for (int n = 4000;; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
            return QStringLiteral(":%1").arg(n);
        }
    }
}

// The signals process `pid` catches, from its status file; none once it is
// gone.
quint64 CaughtSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
        }
    }
    return 0;
}

constexpr quint64 SignalBit(int signal) { return quint64{1} << (signal - 1); }

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private:
    static QString Ending(harness::Child& program)
    {
        if (program->exitStatus() == QProcess::CrashExit) {
            return QStringLiteral("killed by signal %1").arg(program->exitCode());
        }
        return QStringLiteral("exit %1").arg(program->exitCode());
    }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"Xvfb", "xdotool", "openbox"}) {
            QVERIFY2(!harness::Tool(tool).isEmpty(), tool);
        }
    }

    // Whatever keeps the program from starting, it says so in one line and
    // ends with exit code 1: never an abort, never running on without a field.
    void cannotStart_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("screen"); // Xvfb's, or empty for no server
        QTest::addColumn<QString>("cause");
        const QString trueColour = QStringLiteral("1024x768x24");
        QTest::newRow("unknown platform")
            << QStringLiteral("garbage") << trueColour
            << QStringLiteral("Qt's platform plug-in \"garbage\" is not installed");
        QTest::newRow("eglfs without a device")
            << QStringLiteral("eglfs") << trueColour
            << QStringLiteral("Qt's platform plug-in \"eglfs\" failed");
        QTest::newRow("linuxfb without a frame buffer")
            << QStringLiteral("linuxfb") << trueColour
            << QStringLiteral("Qt's platform plug-in \"linuxfb\"");
        QTest::newRow("X display not there")
            << QStringLiteral("xcb") << QString() << QStringLiteral("the X display \":");
        QTest::newRow("8-bit pseudo-colour")
            << QStringLiteral("xcb") << QStringLiteral("1024x768x8")
            << QStringLiteral("8-bit pseudo-colour");
    }
    void cannotStart()
    {
        QFETCH(QString, platform);
        QFETCH(QString, screen);
        QFETCH(QString, cause);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::XServer x;
        if (!screen.isEmpty()) {
            harness::StartX(x, runtime, screen);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QProcessEnvironment env =
            harness::XProgramEnvironment(runtime, screen.isEmpty() ? UnusedDisplay() : x.name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, env);
        QVERIFY(fendral->waitForStarted());
        QVERIFY2(fendral->waitForFinished(15000), "the program runs on");
        const QString said = QString::fromLocal8Bit(fendral->readAllStandardError());
        QVERIFY2(fendral->exitStatus() == QProcess::NormalExit && fendral->exitCode() == 1,
                 qPrintable(Ending(fendral) + QStringLiteral(": ") + said));
        const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1, qPrintable(said));
        QVERIFY2(lines.front().startsWith(QStringLiteral("fendral: ")), qPrintable(said));
        QVERIFY2(lines.front().contains(cause), qPrintable(said));
    }

    // Without a single font, captions and messages cannot be read: the
    // program says so, and shows the field all the same.
    void noFontsSaid()
    {
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::XServer x;
        harness::StartX(x, runtime);
        if (QTest::currentTestFailed()) {
            return;
        }
        QFile config(runtime.file(QStringLiteral("fonts.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
        config.close();
        QProcessEnvironment env = harness::XProgramEnvironment(runtime, x.name);
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, env);
        QVERIFY(fendral->waitForStarted());
        QByteArray said;
        QVERIFY2(harness::WaitUntil(
                     [&] {
                         said += fendral->readAllStandardError();
                         return said.contains('\n') || fendral->state() != QProcess::Running;
                     },
                     20000),
                 "nothing said");
        QVERIFY2(said.startsWith("fendral: no fonts"), said.constData());
        QVERIFY(harness::WaitUntil(
            [&] { return harness::ScreenPixel(x.display.get(), 1000, 700) == FieldGrey; }, 20000));
        fendral->terminate();
        QVERIFY(fendral->waitForFinished(10000));
        QCOMPARE(Ending(fendral), QStringLiteral("exit 0"));
    }

    // A log-off (SIGTERM) or a closed terminal (SIGHUP) ends the program with
    // exit code 0 from its first moment on: the signals are caught before
    // the toolkit connects to the display, and at every moment after.
    void sessionEndAtAnyMoment_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("delay"); // ms after the signal is caught
        for (const int delay : {0, 1, 2, 5, 10, 15, 20, 25, 30, 40, 60, 100, 200}) {
            QTest::addRow("SIGTERM at %d ms", delay) << int{SIGTERM} << delay;
            QTest::addRow("SIGHUP at %d ms", delay) << int{SIGHUP} << delay;
        }
    }
    void sessionEndAtAnyMoment()
    {
        QFETCH(int, signal);
        QFETCH(int, delay);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::XServer x;
        harness::StartX(x, runtime);
        if (QTest::currentTestFailed()) {
            return;
        }
        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, harness::XProgramEnvironment(runtime, x.name));
        QVERIFY(fendral->waitForStarted());
        const qint64 pid = fendral->processId();
        const quint64 both = SignalBit(SIGTERM) | SignalBit(SIGHUP);
        // The display is asked first: a connection it reports was made
        // before the signals are read, so that the signals must be caught
        // by then.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const bool connected = !harness::ClientsOf(x.display.get(), pid).empty();
            const bool caught = (CaughtSignals(pid) & both) == both;
            QVERIFY2(caught || !connected,
                     "connected to the display before the signals are caught");
            if (caught) {
                break;
            }
            QVERIFY2(fendral->state() == QProcess::Running &&
                         std::chrono::steady_clock::now() < deadline,
                     "the signals are never caught");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(static_cast<pid_t>(pid), signal);
        QVERIFY(fendral->waitForFinished(10000));
        QCOMPARE(Ending(fendral), QStringLiteral("exit 0"));
    }

    // The screen changes its mode (3840x2160 to 1920x1080) at moments of the
    // window's making: the program runs on, shows the field, and ends with
    // exit code 0 on a double-click or a log-off.
    void screenModeChangeWhileStarting_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<int>("delay"); // ms after the start
        QTest::addColumn<bool>("byDoubleClick");
        for (const bool wm : {false, true}) {
            bool click = wm;
            for (const int delay : {0, 5, 10, 20, 40, 80}) {
                QTest::addRow("%s, mode changed at %d ms", wm ? "openbox" : "no window manager",
                              delay)
                    << wm << delay << click;
                click = !click;
            }
        }
    }
    void screenModeChangeWhileStarting()
    {
        QFETCH(bool, windowManager);
        QFETCH(int, delay);
        QFETCH(bool, byDoubleClick);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::XServer x;
        harness::StartX(x, runtime, QStringLiteral("3840x2160x24"));
        if (QTest::currentTestFailed()) {
            return;
        }
        Display* display = x.display.get();
        // The half mode is made first, so that setting it later is one change.
        QVERIFY2(harness::AddMode(display, 1920, 1080) != None, "no RandR mode could be added");
        const QProcessEnvironment env = harness::XProgramEnvironment(runtime, x.name);
        harness::Child openbox;
        if (windowManager) {
            openbox.start(harness::Tool("openbox"), {}, env);
            QVERIFY2(
                harness::WaitUntil([&] { return harness::WindowManagerRunning(display); }, 20000),
                "openbox did not come up");
        }

        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, env);
        QVERIFY(fendral->waitForStarted());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        QVERIFY(harness::SetMode(display, 1920, 1080));
        QCOMPARE(harness::RootSize(display).width, 1920);

        const bool shown = harness::WaitUntil(
            [&] {
                return fendral->state() != QProcess::Running ||
                       (harness::ScreenPixel(display, 1900, 1060) == FieldGrey &&
                        harness::ScreenPixel(display, 960, 540) == FieldGrey);
            },
            30000);
        QVERIFY2(fendral->state() == QProcess::Running,
                 qPrintable(QStringLiteral("the program ended, ") + Ending(fendral) +
                            QStringLiteral(": ") +
                            QString::fromLocal8Bit(fendral->readAllStandardError())));
        QVERIFY2(shown, "the field is not shown");

        if (byDoubleClick) {
            QVERIFY(harness::EndByDoubleClick(fendral, env, 1200, 700));
        } else {
            fendral->terminate();
            QVERIFY(fendral->waitForFinished(10000));
        }
        QCOMPARE(Ending(fendral), QStringLiteral("exit 0"));
    }
};

QTEST_GUILESS_MAIN(StartupTest)

#include "StartupTest.moc"
