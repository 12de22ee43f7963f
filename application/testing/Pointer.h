// Presses and releases as the window system delivers them, on a clock of
// their own: presses closer than the double-click time pair up as they do
// under a real pointer, whichever widget or window each one lands on.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

class Pointer {
public:
    Pointer() : time_(QTest::lastMouseTimestamp + Apart) {}
    ~Pointer() { QTest::lastMouseTimestamp = time_ + Apart; }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // A press and release at `at` (the widget's coordinates), through the
    // window the widget is in.
    void click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {})
    {
        QWindow* window = widget->window()->windowHandle();
        const QPoint local = widget->mapTo(widget->window(), at);
        const QPoint global = widget->mapToGlobal(at);
        Send(window, local, global, button, button, QEvent::MouseButtonPress, modifiers);
        Send(window, local, global, {}, button, QEvent::MouseButtonRelease, modifiers);
    }
    // Lets more than the double-click time pass.
    void wait() { time_ += Apart; }

private:
    static constexpr int Apart = 5000;
    void Send(QWindow* window, QPoint local, QPoint global, Qt::MouseButtons state,
              Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers modifiers)
    {
        time_ += 20;
        qt_handleMouseEvent(window, local, global, state, button, type, modifiers, time_);
        QCoreApplication::processEvents();
    }
    int time_;
};
