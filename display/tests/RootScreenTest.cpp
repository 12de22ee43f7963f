// On a display of two X screens, with DISPLAY=:N.1: every question the
// display layer puts to the X server goes to screen 1, the one the toolkit
// shows its windows on, never to the first screen the server lists. The
// screens differ in what can show the field: screen 0 is of 16 bits, which
// the X server cannot fill exactly, screen 1 of 24. The toolkit connects as
// the application object is made, so the test program starts its own Xvfb
// first and then runs itself on it.
#include "FieldSurface.h"
#include "ScreenFacts.h"
#include "X11.h"

#include "Harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <optional>
#include <vector>

// Xlib's macros after Qt's headers.
#include "XDisplay.h"

namespace {

// Set for the test run itself, on the display its launcher started.
const char* const OnTwoScreens = "FENDRAL_ROOT_SCREEN_TEST";

// A connection of the test's own, apart from the toolkit's. It goes to
// DISPLAY, :N.1, so its default screen is screen 1.
harness::DisplayPtr OpenDisplay() { return harness::DisplayPtr(XOpenDisplay(nullptr)); }

// A window manager's EWMH check window, planted on the roots of the screens
// asked for; gone with this object.
class PlantedWindowManager {
public:
    explicit PlantedWindowManager(const std::vector<int>& screens) : display_(OpenDisplay())
    {
        Display* display = display_.get();
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (const int screen : screens) {
            const Window root = XRootWindow(display, screen);
            XSetWindowAttributes attributes{};
            const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, CopyFromParent,
                                                InputOnly, CopyFromParent, 0, &attributes);
            for (const Window on : {root, window}) {
                XChangeProperty(display, on, check, XA_WINDOW, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&window), 1);
            }
            roots_.push_back(root);
        }
        XSync(display, False);
    }
    ~PlantedWindowManager()
    {
        Display* display = display_.get();
        for (const Window root : roots_) {
            XDeleteProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
        }
        XSync(display, False);
    }
    PlantedWindowManager(const PlantedWindowManager&) = delete;
    PlantedWindowManager& operator=(const PlantedWindowManager&) = delete;

private:
    harness::DisplayPtr display_;
    std::vector<Window> roots_;
};

// The mapped windows right under screen `screen`'s root.
std::vector<Window> MappedTopLevels(Display* display, int screen)
{
    std::vector<Window> out;
    for (const Window child : harness::Children(display, XRootWindow(display, screen))) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, child, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            out.push_back(child);
        }
    }
    return out;
}

// Whether every pixel of screen 1 but its top left corner, where the
// controls are, is `rgb`.
bool FieldCoversScreenOne(Display* display, unsigned rgb)
{
    const harness::ScreenSize screen = harness::RootSize(display);
    for (const QRect& band : {QRect(0, 240, screen.width, screen.height - 240),
                              QRect(480, 0, screen.width - 480, 240)}) {
        const std::vector<unsigned char> pixels =
            harness::ReadPixels(display, band.x(), band.y(), band.width(), band.height());
        if (pixels.size() != static_cast<std::size_t>(band.width() * band.height()) * 3) {
            return false;
        }
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            const unsigned pixel = (unsigned{pixels[i]} << 16) | (unsigned{pixels[i + 1]} << 8) |
                                   unsigned{pixels[i + 2]};
            if (pixel != rgb) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class RootScreenTest : public QObject {
    Q_OBJECT
private slots:
    static void initTestCase()
    {
        const harness::DisplayPtr display = OpenDisplay();
        QVERIFY(display);
        QCOMPARE(XScreenCount(display.get()), 2);
        QCOMPARE(XDefaultScreen(display.get()), 1);
    }

    static void theRootIsTheDisplaysScreen()
    {
        const harness::DisplayPtr display = OpenDisplay();
        QVERIFY(display);
        QCOMPARE(x11::RootScreenNumber(), 1);
        QVERIFY(x11::RootScreen() != nullptr);
        QCOMPARE(Window{x11::RootScreen()->root}, XRootWindow(display.get(), 1));
        QCOMPARE(x11::RootVisual()->depth, 24);
        // The toolkit agrees: its primary screen is screen 1, of 24 bits.
        QCOMPARE(QGuiApplication::primaryScreen()->depth(), 24);
    }

    static void theFactsAreScreenOnes()
    {
        displaycheck::Unknown unknown;
        const displaycheck::ScreenFacts facts =
            displaycheck::ReadScreenFacts(*QGuiApplication::primaryScreen(), nullptr, &unknown);
        QVERIFY2(facts.visual, unknown.visual.c_str());
        QCOMPARE(facts.visual->depth, 24);
        QCOMPARE(displaycheck::BitsOf(facts.visual->green), 8);
        QVERIFY(displaycheck::Findings(facts).empty());
    }

    // Each X screen is the toolkit's screen of its own, checked for its own
    // pixel format and named apart: X screen 0 by its output's name alone,
    // X screen 1 with ".1".
    static void eachXScreenHasItsOwnFactsAndName()
    {
        const harness::DisplayPtr display = OpenDisplay();
        QVERIFY(display);
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        for (const QScreen* screen : screens) {
            const int number = x11::ScreenNumberOf(*screen);
            QCOMPARE(Window{x11::RootScreenOf(*screen)->root}, XRootWindow(display.get(), number));
            const displaycheck::ScreenFacts facts = displaycheck::ReadScreenFacts(*screen, nullptr);
            QVERIFY(facts.visual);
            QCOMPARE(facts.visual->depth, screen->depth());
            QCOMPARE(facts.visual->depth, number == 0 ? 16 : 24);
            const QString name = x11::ScreenName(*screen);
            QCOMPARE(name, number == 0 ? screen->name() : screen->name() + QStringLiteral(".1"));
            QCOMPARE(QString::fromStdString(facts.name), name);
            QCOMPARE(displaycheck::Findings(facts).empty(), number == 1);
        }
        QCOMPARE(x11::ScreenNumberOf(*QGuiApplication::primaryScreen()), 1);
    }

    static void theWindowManagerCheckLooksAtScreenOne_data()
    {
        QTest::addColumn<std::vector<int>>("plantedOn");
        QTest::addColumn<bool>("found");
        QTest::newRow("none") << std::vector<int>{} << false;
        QTest::newRow("on screen 0 only") << std::vector<int>{0} << false;
        QTest::newRow("on screen 1 only") << std::vector<int>{1} << true;
        QTest::newRow("on both") << std::vector<int>{0, 1} << true;
    }
    static void theWindowManagerCheckLooksAtScreenOne()
    {
        QFETCH(std::vector<int>, plantedOn);
        QFETCH(bool, found);
        const PlantedWindowManager planted(plantedOn);
        QCOMPARE(x11::WindowManagerRunning(), found);
    }

    // Screen 0's 16 bits would have the window paint the field; screen 1's
    // 24 have the X server fill it.
    static void theServerFillsTheFieldOnScreenOne()
    {
        const harness::DisplayPtr display = OpenDisplay();
        QVERIFY(display);
        QWidget window;
        auto* control = new QLabel(QStringLiteral("128"), &window);
        control->setGeometry(8, 8, 100, 20);
        window.setGeometry(0, 0, 640, 480);
        auto* surface = new FieldSurface(&window, QColor(62, 63, 192));
        window.show();
        QVERIFY(surface->ServerFilled());
        QTRY_VERIFY(surface->FieldWindow() != 0);
        const std::optional<harness::Geometry> geometry =
            harness::GeometryOf(display.get(), surface->FieldWindow());
        QVERIFY(geometry);
        QCOMPARE(geometry->root, XRootWindow(display.get(), 1));
        const QPoint centre = window.mapToGlobal(QPoint(320, 240));
        QTRY_COMPARE(harness::ScreenPixel(display.get(), centre.x(), centre.y()),
                     std::optional<unsigned>(0x3E3FC0u));
    }

    // The program itself on :N.1: its field on screen 1, filled by the
    // server, nothing on screen 0.
    static void theProgramShowsTheFieldOnScreenOne()
    {
        const harness::DisplayPtr display = OpenDisplay();
        QVERIFY(display);
        const harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::Child program;
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(harness::ProgramPath(), {},
                      harness::XProgramEnvironment(runtime, qEnvironmentVariable("DISPLAY")));
        QVERIFY(program->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(FieldCoversScreenOne(display.get(), 0x808080u), 20000);
        QVERIFY(MappedTopLevels(display.get(), 0).empty());
        // The full-screen window holds the field window the server fills.
        const std::vector<Window> shown = MappedTopLevels(display.get(), 1);
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(harness::Children(display.get(), shown.front()).size(), std::size_t{1});
        program->terminate();
        QVERIFY(program->waitForFinished(10000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty(OnTwoScreens)) {
        // Xvfb with two screens, this same program run on its screen 1.
        return harness::RunSelfOnXvfb(argc, argv,
                                      {QStringLiteral("-screen"), QStringLiteral("0"),
                                       QStringLiteral("800x600x16"), QStringLiteral("-screen"),
                                       QStringLiteral("1"), QStringLiteral("1024x768x24")},
                                      1, OnTwoScreens, QStringLiteral("1"));
    }
    QApplication application(argc, argv);
    RootScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RootScreenTest.moc"
