#include "DoubleClickRule.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>

void DoubleClickRule::Track(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (receiver->isWidgetType()) {
            lastPress_ = receiver;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (receiver->isWidgetType()) {
            if (lastPress_ != receiver) {
                singlePress_ = event;
            }
            lastPress_ = receiver;
        }
        break;
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        // The toolkit pairs a press on a blocked window too, though no
        // widget takes it.
        lastPress_ = nullptr;
        break;
    default:
        break;
    }
}

bool DoubleClickRule::DeliverAsPress(QObject* receiver, QEvent* event)
{
    if (event != singlePress_) {
        return false;
    }
    singlePress_ = nullptr;
    const auto* pair = static_cast<const QMouseEvent*>(event);
    QMouseEvent press(QEvent::MouseButtonPress, pair->position(), pair->scenePosition(),
                      pair->globalPosition(), pair->button(), pair->buttons(), pair->modifiers(),
                      pair->pointingDevice());
    press.setTimestamp(pair->timestamp());
    QCoreApplication::sendEvent(receiver, &press);
    event->setAccepted(press.isAccepted());
    // The toolkit takes the press after a double-click for a fresh one and
    // pairs the one after that with it: it would make a third click of a
    // genuine double-click that follows. This press is the first of the
    // next pair: its time and place the toolkit has kept, its button it
    // forgets as it delivers a double-click, and is given back here.
    // (Qt 6.4's private state, as its mouse event handling keeps it.)
    QGuiApplicationPrivate::mousePressButton = pair->button();
    return true;
}

void DoubleClickRule::Delivered(const QEvent* event) noexcept
{
    if (singlePress_ == event) {
        singlePress_ = nullptr;
    }
}

void DoubleClickRule::KeepPresses(QWidget* control)
{
    control->setAttribute(Qt::WA_NoMousePropagation);
}

bool DoubleClickRule::EndsTheField(const QMouseEvent& event)
{
    return event.button() == Qt::LeftButton;
}
