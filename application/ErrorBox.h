// The error box: a modal box with the critical icon, the message as plain
// text and one OK button. It fits on the screen whatever the message's
// length, and Ctrl+C copies its caption and text. It stays whole on the
// screen of the window it blocks: when that window moves or changes size (its
// screen changed, or it went to another one), the box comes back centred on it.
//
// Text the user typed, quoted in the message, is drawn isolated from the
// message around it, its bidirectional controls shown as their code points:
// no typed text changes how the rest of the message reads.
#pragma once

#include <QDialog>
#include <QString>

// Where in a message the text the user typed stands; empty for none.
struct TypedSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

class TErrorBox : public QDialog {
    Q_OBJECT
public:
    // `typed`: the span of `text` that was typed, if any.
    TErrorBox(const QString& caption, const QString& text, QWidget* parent = nullptr,
              TypedSpan typed = {});

    [[nodiscard]] QString text() const { return text_; }
    // The text as drawn.
    [[nodiscard]] QString drawnText() const { return drawn_; }
    // What Ctrl+C puts on the clipboard.
    [[nodiscard]] QString copyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The box is not minimised: it blocks the field's window, and a window
    // manager that minimises the two together (openbox) would leave the
    // screen without the field. Both come back at once.
    void changeEvent(QEvent* event) override;
    // The blocked window's moves and resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Centred on the blocked window (on its screen where there is none),
    // then moved as little as keeps it whole on that screen; `always`
    // false: only where it is not whole on it now.
    void KeepOnScreen(bool always);

    QString text_;
    QString drawn_;
};
