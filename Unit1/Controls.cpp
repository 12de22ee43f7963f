#include "Controls.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include <limits>

namespace {

// Controls own their mouse input: a press or double-click on one never
// reaches the window, which closes on a double-click of its own area.
void OwnMouseInput(QWidget* control) { control->setAttribute(Qt::WA_NoMousePropagation); }

// A control drawn in the system's colours whatever the field: it fills its
// whole rectangle itself, so a change of the field's colour leaves it alone
// (the window repaints around it, not under it).
void KeepSystemColours(QWidget* control, QPalette::ColorRole role)
{
    control->setBackgroundRole(role);
    control->setAutoFillBackground(true);
}

} // namespace

bool MoveFocusByArrow(QWidget* from, const QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    bool next = false;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = true;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        break;
    default:
        return false;
    }
    // The window's chain of tab stops is circular.
    QWidget* target = from;
    do {
        target = next ? target->nextInFocusChain() : target->previousInFocusChain();
    } while (target != from && !(target->isVisibleTo(from->window()) && target->isEnabled() &&
                                 (target->focusPolicy() & Qt::TabFocus) &&
                                 target->window() == from->window() && target != from->window()));
    if (target != from) {
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    OwnMouseInput(this);
    KeepSystemColours(this, QPalette::Window);
}

void TScrollBar::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    OwnMouseInput(this);
    KeepSystemColours(this, QPalette::Window);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        // A left press places the caret itself; any other button's press
        // selects all, as the keyboard does.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            selectAll();
        }
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        // Coming back to the window keeps the selection as it was.
        break;
    default:
        selectAll();
        break;
    }
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    OwnMouseInput(this);
    KeepSystemColours(this, QPalette::Window);
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusByArrow(this, event)) {
        event->accept();
        return;
    }
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent), color_(palette().color(QPalette::Button))
{
    setTristate(false);
    OwnMouseInput(this);
}

void TCheckBox::setColor(QColor color)
{
    if (color != color_) {
        color_ = color;
        update();
    }
}

bool TCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TCheckBox::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusByArrow(this, event)) {
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void TCheckBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), color_);
    }
    QCheckBox::paintEvent(event);
}
