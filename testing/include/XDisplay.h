// An X server of a test's own (Xvfb) and the test's connection to it.
// Included after Qt's headers: Xlib's macros would clash with theirs.
#pragma once

#include "Harness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <memory>
#include <vector>

namespace harness {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XServer {
    Child server;
    QString name;
    DisplayPtr display;
};

// Starts `x` with one screen of `screen` (width x height x depth).
inline void StartX(XServer& x, const RuntimeDir& runtime,
                   const QString& screen = QStringLiteral("1024x768x24"))
{
    x.name = StartXvfb(x.server, runtime, screen);
    QVERIFY2(!x.name.isEmpty(), "Xvfb did not start");
    x.display.reset(XOpenDisplay(qPrintable(x.name)));
    QVERIFY(x.display);
}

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

// The X server's clients of process `pid`; every client when `pid` is 0.
inline std::vector<XID> ClientsOf(Display* display, qint64 pid)
{
    XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    std::vector<XID> clients;
    if (XResQueryClientIds(display, 1, &all, &count, &ids) != Success) {
        return clients;
    }
    for (long i = 0; i < count; ++i) {
        if (pid == 0 || XResGetClientPid(&ids[i]) == pid) {
            clients.push_back(ids[i].spec.client);
        }
    }
    XResClientIdsDestroy(count, ids);
    return clients;
}

inline bool WindowManagerRunning(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                       &type, &format, &items, &after, &data);
    if (data) {
        XFree(data);
    }
    return items == 1;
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

} // namespace harness
