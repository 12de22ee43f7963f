#include "DoubleClickRule.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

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
