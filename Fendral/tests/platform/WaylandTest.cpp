// The program on a real Wayland compositor (weston, headless, software
// rendering): it runs natively, covers the output, and every pixel of the
// field is exactly the level asked for. Read back with weston's own
// screenshot client.
#include "Harness.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 800;
// The controls sit in the top left corner, well inside this box at the
// 96 pixels per inch of the headless output.
const QRect ControlsBox(0, 0, 400, 200);

// Where the field must be grey: every pixel of the four edges, and a grid
// over the rest outside the controls' corner.
std::vector<QPoint> FieldPoints()
{
    std::vector<QPoint> points;
    for (int x = 0; x < ScreenWidth; ++x) {
        points.emplace_back(x, 0);
        points.emplace_back(x, ScreenHeight - 1);
    }
    for (int y = 0; y < ScreenHeight; ++y) {
        points.emplace_back(0, y);
        points.emplace_back(ScreenWidth - 1, y);
    }
    for (int y = 0; y < ScreenHeight; y += 16) {
        for (int x = 0; x < ScreenWidth; x += 16) {
            if (!ControlsBox.contains(x, y)) {
                points.emplace_back(x, y);
            }
        }
    }
    return points;
}

// The first point that is not 808080, or none.
std::optional<QPoint> FirstWrongPixel(const QImage& shot)
{
    for (const QPoint p : FieldPoints()) {
        if ((shot.pixel(p) & 0xFFFFFFu) != 0x808080u) {
            return p;
        }
    }
    return std::nullopt;
}

// The desktops' night light services, as they answer on the session bus.
class FakeGnomeColour : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SettingsDaemon.Color")
    Q_PROPERTY(bool NightLightActive READ NightLightActive)
    Q_PROPERTY(uint Temperature READ Temperature)
public:
    FakeGnomeColour(bool active, uint temperature) : active_(active), temperature_(temperature) {}
    [[nodiscard]] bool NightLightActive() const { return active_; }
    [[nodiscard]] uint Temperature() const { return temperature_; }

private:
    bool active_;
    uint temperature_;
};

class FakeKwinNightLight : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.NightLight")
    Q_PROPERTY(bool running READ running)
    Q_PROPERTY(uint currentTemperature READ currentTemperature)
public:
    FakeKwinNightLight(bool running, uint temperature)
        : running_(running), temperature_(temperature)
    {
    }
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] uint currentTemperature() const { return temperature_; }

private:
    bool running_;
    uint temperature_;
};

// An object that takes every call and answers none, as a hung service does.
class SilentObject : public QDBusVirtualObject {
    Q_OBJECT
public:
    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& /*message*/, const QDBusConnection& /*c*/) override
    {
        return true;
    }
};

// Starts weston headless on `socket` in `runtime`; the test fails where it
// does not come up.
void StartWeston(harness::Child& weston, const harness::RuntimeDir& runtime,
                 const QProcessEnvironment& env, const QString& socket)
{
    weston->setStandardOutputFile(runtime.file(QStringLiteral("weston.log")));
    weston->setProcessChannelMode(QProcess::MergedChannels);
    weston.start(harness::Tool("weston"),
                 {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                  QStringLiteral("--debug"), QStringLiteral("--idle-time=0"),
                  QStringLiteral("--width=%1").arg(ScreenWidth),
                  QStringLiteral("--height=%1").arg(ScreenHeight),
                  QStringLiteral("--socket=") + socket},
                 env);
    QVERIFY(weston->waitForStarted());
    QVERIFY2(harness::WaitUntil([&] { return QFile::exists(runtime.file(socket)); }, 20000),
             "weston did not come up");
}

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private:
    // One screenshot of the whole output, or a null image. The test's own
    // services on the bus go on answering meanwhile: the program asks them
    // at start, and takes a service that has not answered in a quarter of
    // a second for none (a screenshot on a loaded machine takes longer).
    static QImage Screenshot(const QProcessEnvironment& env, const QString& folder)
    {
        QDir dir(folder);
        for (const QString& old : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            dir.remove(old);
        }
        QProcess shooter;
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(folder);
        shooter.start(harness::Tool("weston-screenshooter"), {});
        const bool ended =
            harness::WaitUntil([&] { return shooter.state() == QProcess::NotRunning; }, 10000);
        if (!ended || shooter.exitStatus() != QProcess::NormalExit || shooter.exitCode() != 0) {
            return {};
        }
        const QStringList shots = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
        return shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.first()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!harness::Tool("weston").isEmpty(), "weston is not installed");
        QVERIFY2(!harness::Tool("weston-screenshooter").isEmpty(),
                 "weston-screenshooter is not installed");
    }

    void fullScreenExactField_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << QStringList();
        // Starting minimised is the X toolkit's request; on Wayland the
        // program shows the field as always.
        QTest::newRow("-iconic ignored") << QStringList{QStringLiteral("-iconic")};
    }
    void fullScreenExactField()
    {
        QFETCH(QStringList, arguments);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("shots")));
        const QString socket = QStringLiteral("wayland-fendral");

        QProcessEnvironment env = harness::CleanEnvironment(runtime);
        harness::Child weston;
        StartWeston(weston, runtime, env, socket);
        if (QTest::currentTestFailed()) {
            return;
        }

        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        harness::Child fendral;
        QProcessEnvironment appEnv = env;
        appEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        fendral.start(harness::ProgramPath(), arguments, appEnv);
        QVERIFY(fendral->waitForStarted());

        const QString shots = runtime.file(QStringLiteral("shots"));
        QImage shot;
        QString wrong = QStringLiteral("no screenshot");
        const auto fieldShown = [&] {
            shot = Screenshot(env, shots);
            if (shot.isNull()) {
                wrong = QStringLiteral("no screenshot");
                return false;
            }
            if (shot.size() != QSize(ScreenWidth, ScreenHeight)) {
                wrong = QStringLiteral("screenshot of %1x%2").arg(shot.width()).arg(shot.height());
                return false;
            }
            if (const auto p = FirstWrongPixel(shot)) {
                wrong = QStringLiteral("pixel (%1,%2) is %3")
                            .arg(p->x())
                            .arg(p->y())
                            .arg(shot.pixel(*p) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
                return false;
            }
            return true;
        };
        const bool shown = harness::WaitUntil(
            [&] { return fendral->state() != QProcess::Running || fieldShown(); }, 30000);
        QVERIFY2(fendral->state() == QProcess::Running,
                 qPrintable(QStringLiteral("the program ended: ") +
                            QString::fromLocal8Bit(fendral->readAllStandardError())));
        QVERIFY2(shown, qPrintable(wrong));

        // A log-off ends it at once, with success.
        fendral->terminate();
        QVERIFY(fendral->waitForFinished(10000));
        QCOMPARE(fendral->exitStatus(), QProcess::NormalExit);
        QCOMPARE(fendral->exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(fendral->readAllStandardError()), QString());
    }

    // The desktop's night light where its service answers on the session
    // bus: --check-display tells it (exit 1 while it tints), and the program
    // tells it at start; with no service the check says the compositor's
    // colour handling cannot be seen. This test's own event loop answers the
    // program's questions, so it waits on the program without blocking.
    void nightLightTold_data()
    {
        QTest::addColumn<QString>("desktop"); // "gnome", "kde" or none
        QTest::addColumn<bool>("on");
        QTest::addColumn<uint>("temperature");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("finding");
        const QString tints = QStringLiteral(": the compositor lowers blue and green, so the "
                                             "levels do not reach the panel as asked");
        QTest::newRow("GNOME, on")
            << "gnome" << true << 4000u << "GNOME's night light is on (4000 K)" + tints << true;
        QTest::newRow("GNOME, off")
            << "gnome" << false << 6500u << QStringLiteral("GNOME's night light is off") << false;
        QTest::newRow("KDE, on") << "kde" << true << 3400u
                                 << "KDE's night colour is on (3400 K)" + tints << true;
        QTest::newRow("KDE, at neutral")
            << "kde" << true << 6500u
            << QStringLiteral("KDE's night colour is on, at 6500 K: no tint for now") << false;
        // Owned, but never answering: the check goes on without it.
        QTest::newRow("GNOME, silent")
            << "silent" << true << 4000u
            << QStringLiteral("the compositor's colour handling cannot be seen from a Wayland "
                              "client")
            << false;
        QTest::newRow("no service")
            << QString() << false << 0u
            << QStringLiteral("the compositor's colour handling cannot be seen from a Wayland "
                              "client")
            << false;
    }
    void nightLightTold()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, on);
        QFETCH(uint, temperature);
        QFETCH(QString, line);
        QFETCH(bool, finding);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::PrivateBus bus(runtime);
        QDBusConnection connection = bus.connect();
        QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
        FakeGnomeColour gnome(on, temperature);
        FakeKwinNightLight kwin(on, temperature);
        if (desktop == QLatin1String("gnome")) {
            QVERIFY(connection.registerObject(QStringLiteral("/org/gnome/SettingsDaemon/Color"),
                                              &gnome, QDBusConnection::ExportAllProperties));
            QVERIFY(connection.registerService(QStringLiteral("org.gnome.SettingsDaemon.Color")));
        } else if (desktop == QLatin1String("kde")) {
            QVERIFY(connection.registerObject(QStringLiteral("/org/kde/KWin/NightLight"), &kwin,
                                              QDBusConnection::ExportAllProperties));
            QVERIFY(connection.registerService(QStringLiteral("org.kde.KWin")));
        }
        SilentObject silent;
        if (desktop == QLatin1String("silent")) {
            QVERIFY(connection.registerVirtualObject(
                QStringLiteral("/org/gnome/SettingsDaemon/Color"), &silent));
            QVERIFY(connection.registerService(QStringLiteral("org.gnome.SettingsDaemon.Color")));
        }

        const QString socket = QStringLiteral("wayland-fendral");
        QProcessEnvironment env = harness::CleanEnvironment(runtime);
        harness::Child weston;
        StartWeston(weston, runtime, env, socket);
        if (QTest::currentTestFailed()) {
            return;
        }
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        harness::Child check;
        check.start(harness::ProgramPath(), {QStringLiteral("--check-display")}, env);
        QVERIFY(check->waitForStarted());
        // Well short of the bus's own timeout of 25 s: a silent service
        // holds nothing up for long.
        QVERIFY2(harness::WaitUntil([&] { return check->state() == QProcess::NotRunning; }, 10000),
                 "--check-display did not end");
        const QString out = QString::fromLocal8Bit(check->readAllStandardOutput());
        const QStringList lines = out.split(QLatin1Char('\n'));
        const auto said = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(QLatin1String("screen '")) && l.endsWith("': " + line);
        });
        QVERIFY2(said != lines.end(), qPrintable("--check-display does not say it: " + out));
        QCOMPARE(check->exitCode(), finding ? 1 : 0);
        QCOMPARE(QString::fromLocal8Bit(check->readAllStandardError()), QString());

        // The program itself: the field as always, and a finding on standard
        // error.
        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, env);
        QVERIFY(fendral->waitForStarted());
        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("shots")));
        const QString shots = runtime.file(QStringLiteral("shots"));
        QVERIFY2(harness::WaitUntil(
                     [&] {
                         if (fendral->state() != QProcess::Running) {
                             return true;
                         }
                         const QImage shot = Screenshot(env, shots);
                         return shot.size() == QSize(ScreenWidth, ScreenHeight) &&
                                !FirstWrongPixel(shot);
                     },
                     30000),
                 "the grey field is not shown");
        QString err;
        if (finding) {
            QVERIFY2(harness::WaitUntil(
                         [&] {
                             err += QString::fromLocal8Bit(fendral->readAllStandardError());
                             return err.contains("fendral: " + *said + "\n") ||
                                    fendral->state() != QProcess::Running;
                         },
                         30000),
                     qPrintable("no night-light line at start: " + err));
            QVERIFY2(fendral->state() == QProcess::Running, qPrintable(err));
            QCOMPARE(err, "fendral: " + *said + "\n");
        }
        fendral->terminate();
        QVERIFY(
            harness::WaitUntil([&] { return fendral->state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(fendral->exitCode(), 0);
        err += QString::fromLocal8Bit(fendral->readAllStandardError());
        QCOMPARE(err, finding ? "fendral: " + *said + "\n" : QString());
    }
};

QTEST_GUILESS_MAIN(WaylandTest)

#include "WaylandTest.moc"
