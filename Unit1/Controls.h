// The window's controls: Qt's standard widgets, adjusted where the window
// relies on a behaviour Qt does not have by default.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSize>
#include <QString>

#include "TextBox.h"

// A horizontal slider that takes the keyboard focus. The arrow keys, the
// page keys, Home and End move it the way they read: Right and Down raise
// the position, Left and Up lower it, with Shift or Ctrl held as without;
// with Alt or Super held they do nothing. Only the left button moves it: a
// press on an arrow or in the trough steps by one towards the pointer,
// whatever modifier is held, and never jumps to it; the right button opens
// the slider's menu, the middle one does nothing, and neither does the
// wheel.
class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Drawn flat, from solid rectangles in the system's colours, over the
    // style's own layout of arrows, trough and thumb: the slider repaints
    // with every level, and a styled one costs as much as the field.
    void paintEvent(QPaintEvent* event) override;
};

// A push button that Enter presses when it has the focus, and from which
// the arrow keys move the focus round the window's tab order.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A two-state check box whose whole rectangle is filled with the colour it
// is given (the window's), caption in the window-text colour. A press
// anywhere on its rectangle is its own: nothing reaches the window below.
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);

    // The field's colour, which the box's background follows.
    void setFieldColour(QColor colour);

protected:
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fieldColour_;
    // The box and caption as the style draws them, over a clear background:
    // a new colour repaints only the fill under them.
    struct ForegroundKey {
        int state = 0;
        QSize size;
        QString text;
        qint64 palette = 0;
        QString font;
        qreal pixelRatio = 0;
        const void* style = nullptr;
        bool operator==(const ForegroundKey&) const = default;
    };
    QPixmap foreground_;
    ForegroundKey foregroundKey_;
};

// Moves the focus to the next (Right, Down) or previous (Left, Up) control
// in the window's tab order, round the ends; Shift and Ctrl change nothing,
// and with Alt or Super held the focus stays. True when the key was one of
// those four arrows.
bool MoveFocusByArrow(QWidget* from, const QKeyEvent* event);
