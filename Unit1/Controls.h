// The window's controls: Qt's standard widgets, adjusted where the window
// relies on a behaviour Qt does not have by default.
#pragma once

#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSize>
#include <QString>

#include <optional>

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

// A single-line text box with no length limit that selects its whole text
// when it gets the focus other than by a mouse press on it.
//
// A long paste (Ctrl+V, Shift+Insert, the middle button, the menu's Paste)
// goes in as one step: QLineEdit records a paste one undo command per
// character, some twenty bytes each, kept as long as the text is there. Its
// undo and redo are this box's own, one step below Qt's history of the
// typing that follows.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    // A paste longer than this many characters goes in as one step.
    static constexpr qsizetype LongPaste = 4096;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct EditState {
        QString text;
        qsizetype cursor = 0;
        qsizetype selectionStart = -1;
        qsizetype selectionLength = 0;
    };
    EditState State() const;
    void Restore(const EditState& state);
    // True when the text came from the clipboard's mode and went in as one
    // step; false leaves a short paste (or none) to QLineEdit.
    bool PasteLong(QClipboard::Mode mode, bool replaceSelection);
    bool CanUndoLongPaste() const;
    bool CanRedoLongPaste() const;
    void UndoLongPaste();
    void RedoLongPaste();

    std::optional<EditState> undo_;
    std::optional<EditState> redo_;
    bool restoring_ = false;
    quint64 textChanges_ = 0;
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
