// Keeps the field's window full screen where the window's state is what
// the platform says it is: a Wayland compositor sets it by its configure
// events. Sway takes full screen from a window when another one gets the
// focus and, once that one has gone, gives the window the whole output
// back as a plain tiled window. Whenever the platform reports the window
// out of the full-screen state (not minimised), and whenever the window is
// active again, it asks for full screen again: once the window is active
// with no box up, never while another window has the focus. A few asks in
// a row that the platform does not keep are the last: one line on
// standard error says so, and the window is left as the platform has it.
//
// On X11 it does nothing: a window manager may also keep the state set at
// a size that is not the screen's, which the window's state does not show.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdio>

class QWidget;
class QWindow;

class FullScreenGuard : public QObject {
public:
    // How many asks in a row, none kept, before it gives up.
    static constexpr int MostAsks = 3;
    // How long the platform must keep full screen for an ask to count as
    // kept.
    static constexpr int KeptMilliseconds = 1000;
    // How long after a report or an activation it looks: the platform's
    // events of one change are all in by then.
    static constexpr int SettleMilliseconds = 100;

    // `window` has just been shown full screen; owned by it. Its one line
    // goes to `say`.
    explicit FullScreenGuard(QWidget& window, std::FILE* say = stderr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach();
    void Reported(Qt::WindowStates states);
    void Look();

    QWidget& window_;
    std::FILE* say_;
    QPointer<QWindow> handle_;
    // Single-shot (object name "FullScreenLook"): started by a report out
    // of full screen and by an activation.
    QTimer look_;
    // Single-shot (object name "FullScreenKept"): started by a report of
    // full screen; when it runs, the asks in a row start again from none.
    QTimer kept_;
    int asks_ = 0;
    bool gaveUp_ = false;
};
