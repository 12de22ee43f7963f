// The field on a real Wayland compositor that scales surfaces: every pixel
// of the window outside its control is exactly the level asked for, to
// every edge of the output, on each channel set. The compositor scales the
// field from one pixel; one that sampled past it or filtered it against
// anything at the edges would show here (wlroots' software renderer, given
// a buffer of one pixel and nothing around it, leaves the last 22 columns
// of a surface 1792 pixels wide black). The test starts its own
// compositor, headless with software rendering, before the toolkit
// connects:
//   wayland_field_tests weston|sway WIDTHxHEIGHT SCALE [test options]
// weston is read back with its screenshooter, sway with grim. sway refuses
// to run as root: as root the test runs it as nobody.
#include "FieldSurface.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Compositor { Weston, Sway };

struct Output {
    Compositor compositor = Compositor::Weston;
    QSize pixels;
    int scale = 1;
};

// Set by main().
Output TheOutput;
QString RuntimeFolder;

// The nobody user, for sway when the test runs as root.
constexpr uid_t Nobody = 65534;

QString Tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Runs `argv` in a child that ends with the test.
pid_t Spawn(const std::vector<std::string>& argv, bool asNobody)
{
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string log = RuntimeFolder.toStdString() + "/compositor.log";
    if (FILE* out = std::freopen(log.c_str(), "w", stdout)) {
        ::dup2(::fileno(out), STDERR_FILENO);
    }
    if (asNobody && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
        ::_exit(127);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// The compositor on a socket of its own in the runtime folder; its pid.
pid_t StartCompositor()
{
    const std::string size =
        std::to_string(TheOutput.pixels.width()) + "x" + std::to_string(TheOutput.pixels.height());
    ::setenv("XDG_RUNTIME_DIR", RuntimeFolder.toLocal8Bit().constData(), 1);
    ::unsetenv("DISPLAY");
    if (TheOutput.compositor == Compositor::Weston) {
        // weston takes the output's size in its own units, of `scale`
        // pixels each.
        return Spawn({"weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                      "--idle-time=0",
                      "--width=" + std::to_string(TheOutput.pixels.width() / TheOutput.scale),
                      "--height=" + std::to_string(TheOutput.pixels.height() / TheOutput.scale),
                      "--scale=" + std::to_string(TheOutput.scale), "--socket=wayland-field"},
                     false);
    }
    const QString config = RuntimeFolder + QStringLiteral("/sway.config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return -1;
    }
    file.write(QStringLiteral("output HEADLESS-1 mode %1 scale %2\ndefault_border none\n")
                   .arg(QString::fromStdString(size))
                   .arg(TheOutput.scale)
                   .toUtf8());
    file.close();
    const bool root = ::geteuid() == 0;
    if (root && (::chown(RuntimeFolder.toLocal8Bit().constData(), Nobody, Nobody) != 0 ||
                 ::chown(config.toLocal8Bit().constData(), Nobody, Nobody) != 0)) {
        return -1;
    }
    ::setenv("WLR_BACKENDS", "headless", 1);
    ::setenv("WLR_RENDERER", "pixman", 1);
    ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    ::setenv("HOME", RuntimeFolder.toLocal8Bit().constData(), 1);
    return Spawn({"sway", "-c", config.toStdString()}, root);
}

// The socket sway or weston made, once there.
QString SocketName()
{
    const QStringList sockets =
        QDir(RuntimeFolder).entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files);
    for (const QString& name : sockets) {
        if (!name.endsWith(QLatin1String(".lock"))) {
            return name;
        }
    }
    return {};
}

// The whole output as the compositor has it, or a null image.
QImage Screenshot()
{
    QDir dir(RuntimeFolder + QStringLiteral("/shots"));
    dir.removeRecursively();
    if (!dir.mkpath(QStringLiteral("."))) {
        return {};
    }
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    if (TheOutput.compositor == Compositor::Weston) {
        shooter.start(Tool("weston-screenshooter"), {});
    } else {
        shooter.start(Tool("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"),
                                     dir.filePath(QStringLiteral("shot.ppm"))});
    }
    if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0) {
        return {};
    }
    const QStringList shots = dir.entryList(QDir::Files);
    return shots.isEmpty() ? QImage() : QImage(dir.filePath(shots.first()));
}

// A window the way the program's is: frameless, full screen, one control in
// the top left corner, the rest the field.
class FieldWindow : public QWidget {
public:
    explicit FieldWindow(QColor colour) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        control_ = new QPushButton(QStringLiteral("62"), this);
        control_->setGeometry(8, 8, 120, 40);
        field_ = new FieldSurface(this, colour);
    }
    [[nodiscard]] FieldSurface& Field() const { return *field_; }
    [[nodiscard]] QRect ControlRect() const { return control_->geometry(); }
    void SetColour(QColor colour) { field_->SetColour(colour, QRegion(rect()) - ControlRect()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        field_->Paint(painter, event->region());
    }

private:
    QPushButton* control_;
    FieldSurface* field_;
};

// The first pixel of the shot outside `control` (in the window's units)
// that is not `expected`.
std::optional<QPoint> FirstWrongPixel(const QImage& shot, const QRect& control, QRgb expected)
{
    const QRect skip(control.topLeft() * TheOutput.scale, control.size() * TheOutput.scale);
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) != (expected & 0xFFFFFFu) && !skip.contains(x, y)) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

} // namespace

class WaylandFieldTest : public QObject {
    Q_OBJECT

private slots:
    static void exactToEveryEdge_data()
    {
        QTest::addColumn<QColor>("colour");
        const struct {
            const char* name;
            bool red, green, blue;
        } channelSets[] = {{"R", true, false, false}, {"G", false, true, false},
                           {"B", false, false, true}, {"RG", true, true, false},
                           {"RB", true, false, true}, {"GB", false, true, true},
                           {"RGB", true, true, true}};
        for (const auto& set : channelSets) {
            for (const int level : {0, 1, 62, 63, 128, 254, 255}) {
                QTest::addRow("%s %d", set.name, level)
                    << QColor(set.red ? level : 0, set.green ? level : 0, set.blue ? level : 0);
            }
        }
    }
    static void exactToEveryEdge()
    {
        QFETCH(QColor, colour);
        // The window starts grey; the level is a change, as a key makes it.
        FieldWindow window(QColor(128, 128, 128));
        window.showFullScreen();
        QTRY_VERIFY(window.Field().CompositorScaled());
        const QSize expectedShot = TheOutput.pixels;
        QTRY_COMPARE(window.size() * TheOutput.scale, expectedShot);
        window.SetColour(colour);

        QString wrong = QStringLiteral("no screenshot");
        const QDeadlineTimer deadline(30000);
        bool exact = false;
        while (!exact && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            const QImage shot = Screenshot();
            if (shot.isNull()) {
                wrong = QStringLiteral("no screenshot");
            } else if (shot.size() != expectedShot) {
                wrong = QStringLiteral("screenshot of %1x%2").arg(shot.width()).arg(shot.height());
            } else if (const auto p = FirstWrongPixel(shot, window.ControlRect(), colour.rgb())) {
                wrong = QStringLiteral("pixel (%1,%2) is %3")
                            .arg(p->x())
                            .arg(p->y())
                            .arg(shot.pixel(*p) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
            } else {
                exact = true;
            }
        }
        QVERIFY2(exact, qPrintable(wrong));
    }
};

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s weston|sway WIDTHxHEIGHT SCALE [test options]\n", argv[0]);
        return 2;
    }
    const QString compositor = QString::fromLocal8Bit(argv[1]);
    const QStringList size = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
    TheOutput.compositor =
        compositor == QLatin1String("sway") ? Compositor::Sway : Compositor::Weston;
    TheOutput.pixels = QSize(size.value(0).toInt(), size.value(1).toInt());
    TheOutput.scale = QString::fromLocal8Bit(argv[3]).toInt();
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/fendral-wayland-XXXXXX"));
    if (!runtime.isValid()) {
        return 1;
    }
    RuntimeFolder = runtime.path();
    ::chmod(RuntimeFolder.toLocal8Bit().constData(), 0700);
    const pid_t server = StartCompositor();
    if (server < 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    QString socket;
    for (int i = 0; i < 400 && socket.isEmpty(); ++i) {
        ::usleep(50000);
        socket = SocketName();
    }
    if (socket.isEmpty()) {
        std::fprintf(stderr, "%s did not come up\n", argv[1]);
        ::kill(server, SIGTERM);
        return 1;
    }
    qputenv("WAYLAND_DISPLAY", socket.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    int result = 1;
    {
        QApplication application(argc, argv);
        WaylandFieldTest test;
        std::vector<char*> testArgs{argv[0]};
        for (int i = 4; i < argc; ++i) {
            testArgs.push_back(argv[i]);
        }
        result = QTest::qExec(&test, static_cast<int>(testArgs.size()), testArgs.data());
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return result;
}

#include "WaylandFieldTest.moc"
