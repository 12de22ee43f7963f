#include "Controls.h"

#include "DoubleClickRule.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

#include <limits>

namespace {

// A control drawn in the system's colours whatever the field: it fills its
// whole rectangle itself, so a change of the field's colour leaves it alone
// (the window repaints around it, not under it).
void KeepSystemColours(QWidget* control, QPalette::ColorRole role)
{
    control->setBackgroundRole(role);
    control->setAutoFillBackground(true);
}

// A one-pixel frame just inside the rectangle.
void DrawFrame(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

// A button face, raised or pressed in.
void DrawBox(QPainter& painter, const QRect& r, const QPalette& palette, bool sunken)
{
    if (r.width() < 2 || r.height() < 2) {
        return;
    }
    painter.fillRect(r, palette.color(QPalette::Button));
    if (sunken) {
        DrawFrame(painter, r, palette.color(QPalette::Dark), palette.color(QPalette::Dark));
        return;
    }
    DrawFrame(painter, r, palette.color(QPalette::Light), palette.color(QPalette::Shadow));
    DrawFrame(painter, r.adjusted(1, 1, -1, -1), palette.color(QPalette::Button),
              palette.color(QPalette::Dark));
}

// A solid triangle pointing left or right, centred in the rectangle, built
// from one-pixel columns.
void DrawArrow(QPainter& painter, const QRect& r, bool left, const QColor& colour)
{
    const int half = std::max(1, std::min(r.width(), r.height()) / 4);
    const int top = r.top() + (r.height() - 1) / 2;
    const int x0 = r.left() + (r.width() - half - 1) / 2;
    for (int k = 0; k <= half; ++k) {
        const int x = left ? x0 + k : x0 + half - k;
        painter.fillRect(QRect(x, top - k, 1, 2 * k + 1), colour);
    }
}

// Keys with Alt or Super held are the desktop's: the controls leave them.
bool HeldForTheDesktop(const QKeyEvent* event)
{
    return (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) != 0;
}

// Space with Alt or Super held presses no button and toggles no box.
bool LeftToTheDesktop(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space && HeldForTheDesktop(event);
}

} // namespace

bool MoveFocusByArrow(QWidget* from, const QKeyEvent* event)
{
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
    if (HeldForTheDesktop(event)) {
        return true;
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
    DoubleClickRule::KeepPresses(this);
    KeepSystemColours(this, QPalette::Window);
}

void TScrollBar::keyPressEvent(QKeyEvent* event)
{
    // Qt's own handling of these keys runs the horizontal ones backwards:
    // none of them reaches it, whatever is held.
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
    if (!HeldForTheDesktop(event)) {
        triggerAction(action);
    }
    event->accept();
}

void TScrollBar::mousePressEvent(QMouseEvent* event)
{
    // The right button's menu comes with the context menu event, not here.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl hit = style()->hitTestComplexControl(
        QStyle::CC_ScrollBar, &option, event->position().toPoint(), this);
    const bool trough = hit == QStyle::SC_ScrollBarAddPage || hit == QStyle::SC_ScrollBarSubPage;
    if (trough &&
        style()->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition, &option, this)) {
        // A style that would put the thumb under the pointer: one step
        // towards it instead.
        triggerAction(hit == QStyle::SC_ScrollBarAddPage ? SliderPageStepAdd : SliderPageStepSub);
        event->accept();
        return;
    }
    // A modifier changes nothing about a press.
    QMouseEvent plain(event->type(), event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), Qt::NoModifier,
                      event->pointingDevice());
    plain.setTimestamp(event->timestamp());
    QScrollBar::mousePressEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void TScrollBar::wheelEvent(QWheelEvent* event) { event->accept(); }

void TScrollBar::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const auto part = [&](QStyle::SubControl control) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    const auto pressed = [&](QStyle::SubControl control) {
        return (option.state & QStyle::State_Sunken) && (option.activeSubControls & control);
    };
    const QPalette& colours = palette();
    QPainter painter(this);

    painter.fillRect(part(QStyle::SC_ScrollBarGroove), colours.color(QPalette::Window).darker(104));
    for (const QStyle::SubControl page :
         {QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage}) {
        if (pressed(page)) {
            painter.fillRect(part(page), colours.color(QPalette::Dark));
        }
    }
    const QColor arrow =
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    for (const QStyle::SubControl line :
         {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect r = part(line);
        const bool down = pressed(line);
        DrawBox(painter, r, colours, down);
        DrawArrow(painter, down ? r.translated(1, 1) : r, line == QStyle::SC_ScrollBarSubLine,
                  arrow);
    }
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    DrawBox(painter, thumb, colours, false);
    if (hasFocus() && thumb.width() > 6 && thumb.height() > 6) {
        const QColor focus = colours.color(QPalette::Highlight);
        DrawFrame(painter, thumb.adjusted(2, 2, -2, -2), focus, focus);
    }
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    DoubleClickRule::KeepPresses(this);
    KeepSystemColours(this, QPalette::Window);
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusByArrow(this, event) || LeftToTheDesktop(event)) {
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

TCheckBox::TCheckBox(QWidget* parent)
    : QCheckBox(parent), fieldColour_(palette().color(QPalette::Button))
{
    setTristate(false);
    DoubleClickRule::KeepPresses(this);
}

void TCheckBox::setFieldColour(QColor colour)
{
    if (colour != fieldColour_) {
        fieldColour_ = colour;
        update();
    }
}

bool TCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TCheckBox::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusByArrow(this, event) || LeftToTheDesktop(event)) {
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void TCheckBox::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // Everything the style's drawing depends on.
    const ForegroundKey key{static_cast<int>(option.state),
                            option.rect.size(),
                            option.text,
                            option.palette.cacheKey(),
                            font().key(),
                            devicePixelRatio(),
                            style()};
    if (!(key == foregroundKey_)) {
        foreground_ = QPixmap(size() * devicePixelRatio());
        foreground_.setDevicePixelRatio(devicePixelRatio());
        foreground_.fill(Qt::transparent);
        QPainter painter(&foreground_);
        // As a painter on the box itself would start. The box's font is
        // inherited, so taken whole: a painter fills in what a font does
        // not set from its device's.
        QFont caption = font();
        caption.setResolveMask(QFont::AllPropertiesResolved);
        painter.setFont(caption);
        painter.setPen(palette().color(foregroundRole()));
        painter.setBackground(palette().brush(backgroundRole()));
        painter.setLayoutDirection(layoutDirection());
        style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
        foregroundKey_ = key;
    }
    QPainter painter(this);
    painter.fillRect(rect(), fieldColour_);
    painter.drawPixmap(0, 0, foreground_);
}
