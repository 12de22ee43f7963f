// The screen the field is on. The full-screen window is kept covering it,
// exact to its edges, whatever happens to the screens: a mode change, the
// primary screen changing, a monitor unplugged or added, an output switched
// off or moved, the window manager moving the window to another monitor.
// Without a window manager nothing else would resize or move the window: it
// is put where the X server has its screen, read again at each change the
// server tells of, as the toolkit's own view of a screen's place can lag
// behind (an output switched off moves the one beside it, which the toolkit
// may keep where it was). Each screen the field comes to is checked for
// what keeps it from showing the levels exactly (DisplayRules.h), and what
// is found is told on standard error, once.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QScreen;
class QWidget;

class ScreenFollower : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `pinned`: the name of the screen asked for on the command line, which
    // the window goes back to when it is plugged in again; empty, the
    // window follows the primary screen. Call once the window is shown.
    ScreenFollower(QWidget& window, QString pinned);
    ~ScreenFollower() override;
    ScreenFollower(const ScreenFollower&) = delete;
    ScreenFollower& operator=(const ScreenFollower&) = delete;

    // Sees the server's news of changed screens before the toolkit acts on
    // it; lets every event on.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void MoveTo(QScreen* screen);
    void Follow(QScreen* screen);
    void Cover();
    void Check();

    QWidget& window_;
    QString pinned_;
    QPointer<QScreen> screen_;
    QPointer<QScreen> primary_;
    QMetaObject::Connection geometry_;
    std::vector<std::string> told_;
    bool coverQueued_ = false;
    bool placing_ = false;
};
