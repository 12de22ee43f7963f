// The double-click rule: which two presses make a double-click, and which
// double-click ends the field.
//
// The toolkit pairs any two presses of one button close enough in time and
// place, whatever took each of them. Here a double-click reaches a widget
// only when that widget took the first press too, with no modal window
// coming or going since; otherwise the second press is delivered as the
// single press it is, and it is the first press of the next pair. A control
// keeps its presses to itself, so that no press on it reaches the window
// under it. The window closes on a double-click of the left button on its
// own area, the field.
#pragma once

#include <QPointer>

class QEvent;
class QMouseEvent;
class QObject;
class QWidget;

class DoubleClickRule {
public:
    // Every event the application delivers, before its delivery.
    void Track(QObject* receiver, QEvent* event);
    // From an application event filter, which runs once the toolkit has
    // given the focus for a press, as for any other: a double-click that is
    // not one is delivered here as a press. True when the event was such a
    // double-click, and is delivered.
    bool DeliverAsPress(QObject* receiver, QEvent* event);
    // The event's delivery is over: a double-click held for a single press
    // is forgotten with it.
    void Delivered(const QEvent* event) noexcept;

    // The control's presses and double-clicks (its whole mouse input) stay
    // with it: none goes on to the window under it.
    static void KeepPresses(QWidget* control);
    // The double-click that ends the field: the left button's.
    [[nodiscard]] static bool EndsTheField(const QMouseEvent& event);

private:
    // The widget that took the last press (a double-click counts as one).
    QPointer<QObject> lastPress_;
    // A double-click that is to reach its widget as a single press.
    const QEvent* singlePress_ = nullptr;
};
