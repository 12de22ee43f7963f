// The program on a real Wayland compositor (weston, headless, software
// rendering): it runs natively, covers the output, and every pixel of the
// field is exactly the level asked for. Read back with weston's own
// screenshot client.
#include "Harness.h"

#include <QDirIterator>
#include <QImage>
#include <QTest>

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

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT

private:
    // One screenshot of the whole output, or a null image.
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
        if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) {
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
        weston->setStandardOutputFile(runtime.file(QStringLiteral("weston.log")));
        weston->setProcessChannelMode(QProcess::MergedChannels);
        weston.start(
            harness::Tool("weston"),
            {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
             QStringLiteral("--debug"), QStringLiteral("--idle-time=0"),
             QStringLiteral("--width=%1").arg(ScreenWidth),
             QStringLiteral("--height=%1").arg(ScreenHeight), QStringLiteral("--socket=") + socket},
            env);
        QVERIFY(weston->waitForStarted());
        QVERIFY2(harness::WaitUntil([&] { return QFile::exists(runtime.file(socket)); }, 20000),
                 "weston did not come up");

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
};

QTEST_GUILESS_MAIN(WaylandTest)

#include "WaylandTest.moc"
