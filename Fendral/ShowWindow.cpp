#include "ShowWindow.h"

#include "Unit1.h"
#include "X11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <cstdio>

namespace {

// The show request's minimised start is honoured on X11 only.
bool StartsMinimised(const StartupRequest& request) { return request.minimised && x11::OnX11(); }

// Where a full-screen window goes: the screen asked for, else the primary
// screen. Null without one.
QRect FullScreenGeometry(const QScreen* screen)
{
    screen = screen ? screen : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// A window manager busy with a change of the screen's mode when the window
// asks to be shown may drop the request (openbox 3.6 does, now and then):
// the window is never mapped and the screen stays without the field. A
// window not on the screen a while after it asked is asked for again.
constexpr int ShowRequestPatience = 2000; // ms

// Without a window manager nothing sizes the window: it covers the screen
// itself.
void ShowFullScreen(TForm1& form, QScreen* screen)
{
    if (const QRect area = FullScreenGeometry(screen); !area.isNull()) {
        form.setGeometry(area);
    }
    form.showFullScreen();
    form.activateWindow();
}

// A few asks, then the program ends rather than run on unseen.
constexpr int MostShowRequests = 3;

void ShowAgainIfNeverShown(TForm1& form, QScreen* screen, int asked = 1)
{
    if (!x11::OnX11()) {
        return;
    }
    QTimer::singleShot(
        ShowRequestPatience, &form, [&form, screen = QPointer<QScreen>(screen), asked] {
            const QWindow* window = form.windowHandle();
            if (!window || window->isExposed() || !form.isVisible() || form.isMinimized()) {
                return;
            }
            if (asked >= MostShowRequests) {
                std::fprintf(stderr,
                             "fendral: the window manager did not show the window, asked %d "
                             "times\n",
                             asked);
                std::fflush(stderr);
                QCoreApplication::exit(1);
                return;
            }
            form.hide();
            ShowFullScreen(form, screen);
            ShowAgainIfNeverShown(form, screen, asked + 1);
        });
}

} // namespace

void ShowMainWindow(TForm1& form, const StartupRequest& request, QScreen* screen)
{
    if (screen) {
        form.setScreen(screen);
    }
    // The field's levels reach the screen as they are, whatever a
    // compositor would do to the window's pixels.
    if (x11::OnX11()) {
        x11::AskCompositorsToLeaveAlone(static_cast<std::uint32_t>(form.winId()));
    }
    if (StartsMinimised(request)) {
        // Restoring shows the window in its normal place and size.
        form.setGeometry(form.NormalGeometry());
        form.setWindowState(Qt::WindowMinimized);
        form.show();
        return;
    }
    ShowFullScreen(form, screen);
    ShowAgainIfNeverShown(form, screen);
}
