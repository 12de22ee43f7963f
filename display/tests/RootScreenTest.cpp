// On a display of two X screens, with DISPLAY=:N.1: every question the
// display layer puts to the X server goes to screen 1, the one the toolkit
// shows its windows on, never to the first screen the server lists. The
// screens differ in what can show the field: screen 0 is of 16 bits, which
// the X server cannot fill exactly, screen 1 of 24. The test starts its own
// Xvfb before the toolkit connects.
#include "FieldSurface.h"
#include "ScreenFacts.h"
#include "X11.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The display number Xvfb chose, set by main().
int DisplayNumber = -1;

// Screen `index` of a connection's setup.
const xcb_screen_t* ScreenOf(xcb_connection_t* c, int index)
{
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; index > 0 && roots.rem > 0; --index) {
        xcb_screen_next(&roots);
    }
    return roots.rem > 0 ? roots.data : nullptr;
}

// A connection of the test's own to the server, apart from the toolkit's.
class Connection {
public:
    Connection()
        : c_(xcb_connect((":" + std::to_string(DisplayNumber)).c_str(), nullptr), &xcb_disconnect)
    {
    }
    [[nodiscard]] bool ok() const { return xcb_connection_has_error(c_.get()) == 0; }
    [[nodiscard]] xcb_connection_t* get() const { return c_.get(); }
    [[nodiscard]] xcb_window_t root(int screen) const { return ScreenOf(get(), screen)->root; }
    // Every request sent so far is done once this returns.
    void sync() const
    {
        x11::TakeReply(xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
    }
    xcb_atom_t atom(const char* name) const
    {
        const auto reply = x11::TakeReply(xcb_intern_atom_reply(
            get(), xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
};

// A window manager's EWMH check window, planted on the roots of the screens
// asked for; gone with this object.
class PlantedWindowManager {
public:
    explicit PlantedWindowManager(const std::vector<int>& screens)
    {
        const xcb_atom_t check = c_.atom("_NET_SUPPORTING_WM_CHECK");
        for (const int screen : screens) {
            const xcb_window_t window = xcb_generate_id(c_.get());
            xcb_create_window(c_.get(), XCB_COPY_FROM_PARENT, window, c_.root(screen), 0, 0, 1, 1,
                              0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            for (const xcb_window_t on : {c_.root(screen), window}) {
                xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, on, check, XCB_ATOM_WINDOW, 32,
                                    1, &window);
            }
            roots_.push_back(c_.root(screen));
        }
        c_.sync();
    }
    ~PlantedWindowManager()
    {
        for (const xcb_window_t root : roots_) {
            xcb_delete_property(c_.get(), root, c_.atom("_NET_SUPPORTING_WM_CHECK"));
        }
        c_.sync();
    }
    PlantedWindowManager(const PlantedWindowManager&) = delete;
    PlantedWindowManager& operator=(const PlantedWindowManager&) = delete;

private:
    Connection c_;
    std::vector<xcb_window_t> roots_;
};

// The pixels of screen `screen`'s root in `area`, as 0xRRGGBB (24-bit
// TrueColor, as Xvfb gives its 24-bit screens).
std::vector<std::uint32_t> ReadBack(const Connection& c, int screen, QRect area)
{
    const auto image = x11::TakeReply(xcb_get_image_reply(
        c.get(),
        xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, c.root(screen),
                      static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                      static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr));
    std::vector<std::uint32_t> pixels;
    if (!image || image->depth != 24) {
        return pixels;
    }
    const auto* data = xcb_get_image_data(image.get());
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
    for (std::size_t i = 0; i + 3 < length; i += 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + i, 4);
        pixels.push_back(pixel & 0xFFFFFFu);
    }
    return pixels;
}

// The mapped windows right under screen `screen`'s root.
std::vector<xcb_window_t> MappedTopLevels(const Connection& c, int screen)
{
    std::vector<xcb_window_t> out;
    const auto tree = x11::TakeReply(
        xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root(screen)), nullptr));
    if (!tree) {
        return out;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = x11::TakeReply(xcb_get_window_attributes_reply(
            c.get(), xcb_get_window_attributes(c.get(), children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            out.push_back(children[i]);
        }
    }
    return out;
}

// Whether every pixel of screen 1 but its top left corner, where the
// controls are, is `rgb`.
bool FieldCoversScreenOne(const Connection& c, std::uint32_t rgb)
{
    const xcb_screen_t* screen = ScreenOf(c.get(), 1);
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    for (const QRect& band :
         {QRect(0, 240, width, height - 240), QRect(480, 0, width - 480, 240)}) {
        const std::vector<std::uint32_t> pixels = ReadBack(c, 1, band);
        if (pixels.size() != static_cast<std::size_t>(band.width() * band.height())) {
            return false;
        }
        for (const std::uint32_t pixel : pixels) {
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
    static void theRootIsTheDisplaysScreen()
    {
        const Connection c;
        QVERIFY(c.ok());
        QCOMPARE(x11::RootScreenNumber(), 1);
        QVERIFY(x11::RootScreen() != nullptr);
        QCOMPARE(x11::RootScreen()->root, c.root(1));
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
        const Connection c;
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        for (const QScreen* screen : screens) {
            const int number = x11::ScreenNumberOf(*screen);
            QCOMPARE(x11::RootScreenOf(*screen)->root, c.root(number));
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
        const Connection c;
        QWidget window;
        auto* control = new QLabel(QStringLiteral("128"), &window);
        control->setGeometry(8, 8, 100, 20);
        window.setGeometry(0, 0, 640, 480);
        auto* surface = new FieldSurface(&window, QColor(62, 63, 192));
        window.show();
        QVERIFY(surface->ServerFilled());
        QTRY_VERIFY(surface->FieldWindow() != 0);
        const auto geometry = x11::TakeReply(xcb_get_geometry_reply(
            c.get(), xcb_get_geometry(c.get(), surface->FieldWindow()), nullptr));
        QVERIFY(geometry);
        QCOMPARE(geometry->root, c.root(1));
        QTRY_COMPARE(ReadBack(c, 1, QRect(window.mapToGlobal(QPoint(320, 240)), QSize(1, 1))),
                     std::vector<std::uint32_t>{0x3E3FC0u});
    }

    // The program itself on :N.1: its field on screen 1, filled by the
    // server, nothing on screen 0.
    static void theProgramShowsTheFieldOnScreenOne()
    {
        const Connection c;
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1.1").arg(DisplayNumber));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(FENDRAL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(FieldCoversScreenOne(c, 0x808080u), 20000);
        QVERIFY(MappedTopLevels(c, 0).empty());
        // The full-screen window holds the field window the server fills.
        const std::vector<xcb_window_t> shown = MappedTopLevels(c, 1);
        QCOMPARE(shown.size(), std::size_t{1});
        const auto tree = x11::TakeReply(
            xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), shown.front()), nullptr));
        QVERIFY(tree);
        QCOMPARE(xcb_query_tree_children_length(tree.get()), 1);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

namespace {

// Xvfb with two screens, on a display number of its own choosing; its pid,
// or -1. Ends with the test, whatever happens to it.
pid_t StartXvfb()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(pipe[1], 3);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x16", "-screen", "1",
                 "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string number;
    pollfd ready{pipe[0], POLLIN, 0};
    char byte = 0;
    while (number.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) > 0 &&
           ::read(pipe[0], &byte, 1) == 1) {
        number += byte;
    }
    ::close(pipe[0]);
    if (pid < 0 || number.find('\n') == std::string::npos) {
        return -1;
    }
    DisplayNumber = std::stoi(number);
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    const pid_t xvfb = StartXvfb();
    if (xvfb < 0) {
        std::fprintf(stderr, "cannot start Xvfb with two screens\n");
        return 1;
    }
    qputenv("DISPLAY", QStringLiteral(":%1.1").arg(DisplayNumber).toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        QApplication application(argc, argv);
        RootScreenTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    return result;
}

#include "RootScreenTest.moc"
