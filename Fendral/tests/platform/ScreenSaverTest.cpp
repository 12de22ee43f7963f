// Holding off the screen saver and power saving while the field is shown,
// against real servers: the X server's screen saver on Xvfb (read back
// through the X-Resource extension, which lists the suspensions each client
// holds) and a screen saver service on a private session bus (a stand-in,
// served by this test, that records every request).
#include "Harness.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "XDisplay.h"

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// Runs the built program as a child process and judges it from outside, by polling what the
// servers report rather than by asking the program. Each test after the tool check makes its own
// runtime folder and X server, starts the program in an environment pointing there, waits for a
// state with WaitUntil, then ends the program and checks its exit. SuspensionsHeld, SaverOn and
// ClientWindows read the X side; PrivateBus and FakeScreenSaver form the D-Bus side. The fake
// service lives in this process, so its slots run only while the event loop turns, which WaitUntil
// sees to between polls. Servers are declared before the program in each test, so the program is
// destroyed first.
const QString ServiceName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ServicePath = QStringLiteral("/org/freedesktop/ScreenSaver");

// How many screen saver suspensions the X server holds for the clients of
// process `pid`; for every client when `pid` is 0.
int SuspensionsHeld(Display* display, qint64 pid)
{
    // Resource types are reported as atoms, so the type is matched by its name. With False the
    // atom is created if no one has interned it yet; it then matches no resource and the sum stays
    // 0.
    const Atom suspension = XInternAtom(display, "SaverSuspend", False);
    int held = 0;
    for (const XID client : harness::ClientsOf(display, pid)) {
        int types = 0;
        XResType* resources = nullptr;
        // Unlike the query of the clients, this one gives non-zero for
        // success.
        if (XResQueryClientResources(display, client, &types, &resources) != 0) {
            for (int t = 0; t < types; ++t) {
                if (resources[t].resource_type == suspension) {
                    // The server gives one entry per resource type with a count, so the counts are
                    // added up: two clients with one suspension each give 2.
                    held += static_cast<int>(resources[t].count);
                }
            }
            XFree(resources);
        }
    }
    return held;
}

bool SaverOn(Display* display)
{
    // Zeroed first because the query's result is not checked: if it fills in nothing, the state
    // stays 0, which is ScreenSaverOff, and the function returns false.
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
    return info.state == ScreenSaverOn;
}

// The top-level client windows of process `pid` in their window-manager
// state (1 normal, 3 iconic), found below the window manager's frames.
std::vector<std::pair<Window, long>> ClientWindows(Display* display, qint64 pid)
{
    std::vector<std::pair<Window, long>> found;
    std::vector<Window> pending{DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        const auto property = [&](const char* name) -> std::optional<long> {
            const std::vector<unsigned long> items =
                harness::Property32(display, w, name, AnyPropertyType);
            if (items.empty()) {
                return std::nullopt;
            }
            return static_cast<long>(items.front());
        };
        if (property("_NET_WM_PID") == pid) {
            if (const auto state = property("WM_STATE")) {
                found.emplace_back(w, *state);
            }
        }
        const std::vector<Window> children = harness::Children(display, w);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    return found;
}

// The screen saver service's stand-in: records every request with the
// process that made it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Request {
        QString method;
        qint64 pid = 0;
        QString sender;
        QString application;
        QString reason;
        uint cookie = 0;
    };

    // QDBusConnection is a handle to a shared connection, so this copy speaks over the same one
    // the test registers the object on.
    explicit FakeScreenSaver(QDBusConnection bus) : bus_(std::move(bus)) {}

    std::vector<Request> requests;

public slots:
    // Q_SCRIPTABLE is what exports the slot, as the object is registered with
    // ExportScriptableSlots. Qt fills in the trailing QDBusMessage itself; it is not part of the
    // D-Bus signature, so callers pass two strings.
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason,
                              const QDBusMessage& message)
    {
        // Taken before the request is stored, and counted over all requests: the first Inhibit
        // gets 7000, and one following an Inhibit and an UnInhibit would get 7002. As the list
        // only grows, no cookie is given twice.
        const uint cookie = 7000 + static_cast<uint>(requests.size());
        requests.push_back({QStringLiteral("Inhibit"), PidOf(message), message.service(),
                            application, reason, cookie});
        return cookie;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie, const QDBusMessage& message)
    {
        requests.push_back(
            {QStringLiteral("UnInhibit"), PidOf(message), message.service(), {}, {}, cookie});
    }

private:
    qint64 PidOf(const QDBusMessage& message)
    {
        // On a received message, service() is the sender's unique bus name. The bus daemon is
        // asked which process owns it, so the process id does not rest on what the caller says
        // about itself.
        return bus_.interface()->servicePid(message.service()).value();
    }

    QDBusConnection bus_;
};

} // namespace

using harness::PrivateBus;

class ScreenSaverTest : public QObject {
    Q_OBJECT

private:
    // Ends the program with a log-off's SIGTERM and checks it left quietly
    // and with success. The event loop runs while it ends, so that this
    // test's own service answers what the program says on its way out.
    static void EndBySigterm(harness::Child& program)
    {
        program->terminate();
        // A failed check returns from this helper only, so the calling test carries on with its
        // next statement.
        QVERIFY(
            harness::WaitUntil([&] { return program->state() == QProcess::NotRunning; }, 10000));
        CheckQuietSuccess(program);
    }
    static void CheckQuietSuccess(harness::Child& program)
    {
        // Call this only after the process has ended. SIGTERM is at its default action when the
        // program starts, so a normal exit shows that the program handled the signal itself;
        // otherwise it would count as a crash. Standard error is read for the whole run, since
        // nothing reads it earlier.
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(program->readAllStandardError()), QString());
    }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"Xvfb", "dbus-daemon", "xdotool", "openbox"}) {
            QVERIFY2(!harness::Tool(tool).isEmpty(), tool);
        }
    }

    void x11SaverSuspendedWhileShown()
    {
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::XServer x;
        harness::StartX(x, runtime);
        // A failed check inside a helper does not leave the test function, so the failure has to
        // be looked for before the display is used.
        if (QTest::currentTestFailed()) {
            return;
        }
        Display* display = x.display.get();
        // A one-second screen saver: it comes on at once when nothing holds
        // it off (shown here first, so that its staying off means
        // something).
        XSetScreenSaver(display, 1, 0, DontPreferBlanking, AllowExposures);
        XSync(display, False);
        QVERIFY(harness::WaitUntil([&] { return SaverOn(display); }, 10000));
        XForceScreenSaver(display, ScreenSaverReset);
        XSync(display, False);
        // The baseline: with pid 0 every client is counted, so a suspension found later can only
        // have come with the program.
        QCOMPARE(SuspensionsHeld(display, 0), 0);

        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, harness::XProgramEnvironment(runtime, x.name));
        QVERIFY(fendral->waitForStarted());
        QVERIFY2(harness::WaitUntil(
                     [&] { return SuspensionsHeld(display, fendral->processId()) == 1; }, 20000),
                 "the program holds no screen saver suspension");
        // Starting up may take longer than the saver's one second, so the saver may be on already
        // when the suspension arrives. The reset clears it before the observation begins.
        XForceScreenSaver(display, ScreenSaverReset);
        XSync(display, False);
        // An observation, not a wait for something: for three times the
        // saver's time-out the screen stays on.
        QVERIFY(!harness::WaitUntil([&] { return SaverOn(display); }, 3000));

        EndBySigterm(fendral);
        QCOMPARE(SuspensionsHeld(display, 0), 0);
        // The one-second time-out is still set, so the saver's return shows that it was the
        // program that had held it off.
        QVERIFY2(harness::WaitUntil([&] { return SaverOn(display); }, 10000),
                 "the screen saver did not come back after the program ended");
    }

    // Minimised, the field is not on the screen: nothing is held. Under a
    // window manager that minimises for real.
    void x11HeldOnlyWhileNotMinimised()
    {
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        harness::XServer x;
        harness::StartX(x, runtime);
        if (QTest::currentTestFailed()) {
            return;
        }
        Display* display = x.display.get();
        QProcessEnvironment env = harness::XProgramEnvironment(runtime, x.name);
        harness::Child openbox;
        // The window manager has to be up before the program, as it is the one that puts a window
        // started with -iconic into the iconic state.
        openbox.start(harness::Tool("openbox"), {}, env);
        QVERIFY2(harness::WaitUntil([&] { return harness::WindowManagerRunning(display); }, 20000),
                 "openbox did not come up");

        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {QStringLiteral("-iconic")}, env);
        QVERIFY(fendral->waitForStarted());
        const qint64 pid = fendral->processId();
        Window window = 0;
        QVERIFY2(harness::WaitUntil(
                     [&] {
                         const auto windows = ClientWindows(display, pid);
                         // Waits for exactly one client window, already iconic. Its id is kept for
                         // xdotool, and as no window has id 0, a non-zero id doubles as the sign
                         // of success.
                         if (windows.size() == 1 && windows.front().second == IconicState) {
                             window = windows.front().first;
                         }
                         return window != 0;
                     },
                     20000),
                 "no minimised window");
        // An observation, not a wait for something: minimised, the program
        // holds nothing.
        QVERIFY(!harness::WaitUntil([&] { return SuspensionsHeld(display, pid) != 0; }, 1500));

        // Success means only that xdotool ran and exited with 0. The program reacts to the new
        // window state later, so each call is followed by a wait on the suspension count.
        const auto xdotool = [&](const char* command) {
            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.start(harness::Tool("xdotool"),
                       {QString::fromLatin1(command), QString::number(window)});
            return tool.waitForFinished(10000) && tool.exitCode() == 0;
        };
        QVERIFY(xdotool("windowactivate"));
        QVERIFY2(harness::WaitUntil([&] { return SuspensionsHeld(display, pid) == 1; }, 20000),
                 "restored, the program holds no suspension");
        QVERIFY(xdotool("windowminimize"));
        QVERIFY2(harness::WaitUntil([&] { return SuspensionsHeld(display, pid) == 0; }, 20000),
                 "minimised again, the program still holds the suspension");
        EndBySigterm(fendral);
    }

    void busInhibitHeldWhileShown_data()
    {
        QTest::addColumn<QString>("servicePath");
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("ended by SIGTERM") << ServicePath << false;
        QTest::newRow("ended by a double-click") << ServicePath << true;
        // This row offers the service at the shorter path only, so it passes only if the program's
        // request reaches that path.
        QTest::newRow("service at /ScreenSaver") << QStringLiteral("/ScreenSaver") << false;
    }
    void busInhibitHeldWhileShown()
    {
        QFETCH(QString, servicePath);
        QFETCH(bool, byDoubleClick);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        PrivateBus bus(runtime);
        QDBusConnection connection = bus.connect();
        QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
        FakeScreenSaver service(connection);
        // The object is registered before the name, so a program that finds the name on the bus
        // also finds the object behind it.
        QVERIFY(connection.registerObject(servicePath, &service,
                                          QDBusConnection::ExportScriptableSlots));
        QVERIFY(connection.registerService(ServiceName));
        harness::XServer x;
        harness::StartX(x, runtime);
        if (QTest::currentTestFailed()) {
            return;
        }

        QProcessEnvironment env = harness::XProgramEnvironment(runtime, x.name);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, env);
        QVERIFY(fendral->waitForStarted());
        QVERIFY2(harness::WaitUntil([&] { return !service.requests.empty(); }, 20000),
                 "no request reached the screen saver service");
        // A copy, because the UnInhibit recorded later can make the vector reallocate, which would
        // leave a reference dangling.
        const FakeScreenSaver::Request inhibit = service.requests.front();
        QCOMPARE(inhibit.method, QStringLiteral("Inhibit"));
        QCOMPARE(inhibit.pid, fendral->processId());
        QCOMPARE(inhibit.application, QStringLiteral("fendral"));
        QVERIFY(!inhibit.reason.isEmpty());

        if (byDoubleClick) {
            // EndBySigterm checks the exit itself; this branch has to do so separately.
            QVERIFY(harness::EndByDoubleClick(fendral, env, 600, 500));
            CheckQuietSuccess(fendral);
        } else {
            EndBySigterm(fendral);
        }
        // The last request may still be on its way through the bus when the process has gone, so
        // events are let through until it arrives. The exact comparison afterwards also catches a
        // third request.
        QVERIFY(harness::WaitUntil([&] { return service.requests.size() >= 2; }, 5000));
        QCOMPARE(service.requests.size(), std::size_t{2});
        const FakeScreenSaver::Request uninhibit = service.requests.back();
        QCOMPARE(uninhibit.method, QStringLiteral("UnInhibit"));
        // The release must come from the same bus connection and carry the cookie handed out, here
        // 7000, as the Inhibit was the first request.
        QCOMPARE(uninhibit.sender, inhibit.sender);
        QCOMPARE(uninhibit.cookie, inhibit.cookie);
    }

    // No bus, or a bus without the service: the program shows the field,
    // holds off the X saver, and says nothing.
    void quietWithoutTheService_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("no session bus") << false;
        QTest::newRow("bus without the service") << true;
    }
    void quietWithoutTheService()
    {
        QFETCH(bool, withBus);
        harness::RuntimeDir runtime;
        QVERIFY(runtime.isValid());
        std::unique_ptr<PrivateBus> bus;
        if (withBus) {
            // The test makes no connection of its own to this bus, so nothing owns the screen
            // saver's name there.
            bus = std::make_unique<PrivateBus>(runtime);
        }
        harness::XServer x;
        harness::StartX(x, runtime);
        if (QTest::currentTestFailed()) {
            return;
        }
        QProcessEnvironment env = harness::XProgramEnvironment(runtime, x.name);
        if (bus) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        }
        harness::Child fendral;
        fendral.start(harness::ProgramPath(), {}, env);
        QVERIFY(fendral->waitForStarted());
        QVERIFY(harness::WaitUntil(
            [&] { return SuspensionsHeld(x.display.get(), fendral->processId()) == 1; }, 20000));
        // The check for empty standard error in here is what proves that the program stayed quiet
        // about the missing service.
        EndBySigterm(fendral);
    }
};

// Runs without a GUI application, since the test process starts before any of its X servers
// exists; it still has the event loop that QProcess and D-Bus need.
QTEST_GUILESS_MAIN(ScreenSaverTest)

#include "ScreenSaverTest.moc"
