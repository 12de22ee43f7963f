// The program on real Wayland compositors (weston and sway, headless,
// software rendering): it runs natively, covers the output, and every pixel
// of the field is exactly the level asked for, before and after real keys
// (sway, through its virtual keyboard). Read back with weston's own
// screenshot client and with grim.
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

#include <unistd.h>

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

// Every pixel of the shot outside the controls' corner is `grey`; else
// what is wrong.
QString WrongInWholeShot(const QImage& shot, int grey)
{
    if (shot.isNull()) {
        return QStringLiteral("no screenshot");
    }
    if (shot.size() != QSize(ScreenWidth, ScreenHeight)) {
        return QStringLiteral("screenshot of %1x%2").arg(shot.width()).arg(shot.height());
    }
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const QRgb expected = qRgb(grey, grey, grey) & 0xFFFFFFu;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) != expected && !ControlsBox.contains(x, y)) {
                return QStringLiteral("pixel (%1,%2) is %3")
                    .arg(x)
                    .arg(y)
                    .arg(line[x] & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
            }
        }
    }
    return {};
}

// The nobody user: sway refuses to run as root.
constexpr uid_t Nobody = 65534;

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

    // sway on its own output in `runtime`, run as nobody when the test is
    // root; the socket's name, or empty.
    static QString StartSway(harness::Child& sway, const harness::RuntimeDir& runtime,
                             QProcessEnvironment env)
    {
        QFile config(runtime.file(QStringLiteral("sway.config")));
        if (!config.open(QIODevice::WriteOnly)) {
            return {};
        }
        config.write(QStringLiteral("output HEADLESS-1 mode %1x%2\ndefault_border none\n")
                         .arg(ScreenWidth)
                         .arg(ScreenHeight)
                         .toUtf8());
        config.close();
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        QString program = harness::Tool("sway");
        QStringList arguments{QStringLiteral("-c"), config.fileName()};
        if (::geteuid() == 0) {
            for (const QString& path : {runtime.path(), config.fileName()}) {
                if (::chown(QFile::encodeName(path).constData(), Nobody, Nobody) != 0) {
                    return {};
                }
            }
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(Nobody),
                                    QStringLiteral("--regid=%1").arg(Nobody),
                                    QStringLiteral("--clear-groups"), program} +
                        arguments;
            program = harness::Tool("setpriv");
        }
        sway->setStandardOutputFile(runtime.file(QStringLiteral("sway.log")));
        sway->setProcessChannelMode(QProcess::MergedChannels);
        sway.start(program, arguments, env);
        QString socket;
        harness::WaitUntil(
            [&] {
                for (const QString& name :
                     QDir(runtime.path())
                         .entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files)) {
                    if (!name.endsWith(QLatin1String(".lock"))) {
                        socket = name;
                    }
                }
                return !socket.isEmpty() || sway->state() == QProcess::NotRunning;
            },
            20000);
        return socket;
    }

    // The whole output of sway, read back by grim.
    static QImage Grim(const QProcessEnvironment& env, const QString& file)
    {
        QFile::remove(file);
        QProcess grim;
        grim.setProcessEnvironment(env);
        grim.start(harness::Tool("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), file});
        if (!grim.waitForFinished(10000) || grim.exitCode() != 0) {
            return {};
        }
        return QImage(file);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!harness::Tool("weston").isEmpty(), "weston is not installed");
        QVERIFY2(!harness::Tool("weston-screenshooter").isEmpty(),
                 "weston-screenshooter is not installed");
        for (const char* tool : {"sway", "grim", "wtype", "setpriv"}) {
            QVERIFY2(!harness::Tool(tool).isEmpty(), tool);
        }
    }

    // Real keys on sway: the field follows each to its new level, exact to
    // every edge.
    static void keysOnSway_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("level");
        QTest::newRow("Right") << QStringList{QStringLiteral("Right")} << 129;
        QTest::newRow("Left Left")
            << QStringList{QStringLiteral("Left"), QStringLiteral("Left")} << 126;
        QTest::newRow("End") << QStringList{QStringLiteral("End")} << 255;
        QTest::newRow("Home") << QStringList{QStringLiteral("Home")} << 0;
        QTest::newRow("Home Right")
            << QStringList{QStringLiteral("Home"), QStringLiteral("Right")} << 1;
        QTest::newRow("End Left") << QStringList{QStringLiteral("End"), QStringLiteral("Left")}
                                  << 254;
    }
    static void keysOnSway()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, level);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = harness::CleanEnvironment(runtime);
        harness::Child sway;
        const QString socket = StartSway(sway, runtime, env);
        QVERIFY2(!socket.isEmpty(), "sway did not come up");
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);

        // A virtual keyboard held for the whole run: the seat has a keyboard
        // before the program binds its own, so that none of the presses
        // below comes before the program can hear it.
        harness::Child keyboard;
        keyboard.start(harness::Tool("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")},
                       env);
        QVERIFY(keyboard->waitForStarted());

        harness::Child fendral;
        QProcessEnvironment appEnv = env;
        appEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        fendral.start(harness::ProgramPath(), {}, appEnv);
        QVERIFY(fendral->waitForStarted());

        const QString shotFile = runtime.file(QStringLiteral("shot.ppm"));
        QString wrong;
        const auto fieldIs = [&](int grey) {
            wrong = WrongInWholeShot(Grim(env, shotFile), grey);
            return wrong.isEmpty();
        };
        QVERIFY2(harness::WaitUntil([&] { return fieldIs(128); }, 30000), qPrintable(wrong));
        for (const QString& key : keys) {
            QProcess press;
            press.setProcessEnvironment(env);
            press.start(harness::Tool("wtype"), {QStringLiteral("-k"), key});
            QVERIFY(press.waitForFinished(10000));
            QCOMPARE(press.exitCode(), 0);
        }
        QVERIFY2(harness::WaitUntil([&] { return fieldIs(level); }, 30000), qPrintable(wrong));
        QCOMPARE(fendral->state(), QProcess::Running);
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
