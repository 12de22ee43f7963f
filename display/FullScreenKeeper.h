// Keeps the field's window full screen under a window manager. Some take a
// full-screen window out of that state when another window or the error
// box has been up (i3), some leave it at the old size when the screen
// changes (icewm), some never read the state the window asked for when it
// was mapped (evilwm). After any of these, once the window is active again
// with no box up, it looks whether it still covers its screen in the
// full-screen state and asks the window manager again where not. A few
// asks in a row that change nothing are the last: one line on standard
// error says so, and the window is left as the window manager has it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

class QScreen;
class QWidget;

class FullScreenKeeper : public QObject {
public:
    // How many asks in a row, each without effect, before it gives up.
    static constexpr int MostAsks = 3;

    // `window` has just been shown full screen. Does nothing off X11 and
    // without a window manager, where the program sizes the window itself.
    explicit FullScreenKeeper(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QScreen* screen);
    void LookSoon(int milliseconds);
    void Look();
    [[nodiscard]] bool InFullScreenState() const;
    void AskFullScreen(bool again);

    QWidget& window_;
    QTimer look_;
    QMetaObject::Connection geometry_;
    int asks_ = 0;
    bool gaveUp_ = false;
};
