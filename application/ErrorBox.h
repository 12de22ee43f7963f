// The error box: a modal box with the critical icon, the message as plain
// text and one OK button. It fits on the screen whatever the message's
// length, and Ctrl+C copies its caption and the text it shows. It stays
// whole on the screen of the window it blocks: when that window moves or
// changes size (its screen changed, or it went to another one), the box
// comes back centred on it.
//
// Text the user typed, quoted in the message, is drawn isolated from the
// message around it, its bidirectional controls shown as their code points:
// no typed text changes how the rest of the message reads.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringView>

#include <string_view>

// Where in a message the text the user typed stands; empty for none.
struct TypedSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

// A typed text of more than LongTypedText characters (code points) is shown
// shortened: its first and its last ShownTypedEnd characters, and between
// them LeftOutMarker of how many are left out. The message's own characters
// stay as they are. A paste of megabytes so costs the box no more than a
// short text.
inline constexpr qsizetype LongTypedText = 1000;
inline constexpr qsizetype ShownTypedEnd = 200;
QString LeftOutMarker(qsizetype count);
// `text` with its typed span shortened; `typed` becomes the shortened span.
QString ShortenTyped(QStringView text, TypedSpan& typed);
// The same from UTF-8, converting no more of it than is shown.
QString ShortenTyped(std::string_view utf8, TypedSpan& typed);

class TErrorBox : public QDialog {
    Q_OBJECT
public:
    // `typed`: the span of `text` that was typed, if any; a long one is
    // shortened (ShortenTyped).
    TErrorBox(const QString& caption, QStringView text, QWidget* parent = nullptr,
              TypedSpan typed = {});

    // The text as shown, a long typed text shortened.
    [[nodiscard]] QString text() const { return text_; }
    // The text as drawn.
    [[nodiscard]] QString drawnText() const { return drawn_; }
    // What Ctrl+C puts on the clipboard: the caption and the text as shown.
    [[nodiscard]] QString copyText() const;

    // The window the box gives the input back to when it closes: the
    // nearest one it stands on that is still shown, or, for a box shown
    // while no window was active, the first shown window that is not a box.
    [[nodiscard]] QWidget* ownerWindow() const;
    static QWidget* ShownWindow(QWidget* widget);

    // Hides the box, keeping its native window (closing it would destroy
    // that): the X server may have sent keys there already.
    void done(int result) override;

    // What gives the keyboard to the window the box gives the input back
    // to, as the box hides. Left to the toolkit, the window has it
    // again only once the window manager has moved it there, or, without
    // one, once the toolkit asks for it after the box's loop ends; keys
    // typed in between go to a window that is not the program's and are
    // lost. Set once at start; null, the default, gives nothing.
    using KeyboardHandOver = void (*)(QWidget* window);
    static void SetKeyboardHandOver(KeyboardHandOver handOver);
    // Gives the keyboard to ownerWindow() through the hand-over: when the
    // box closes, and when the window system gives the keyboard to the box
    // after it has closed (a window manager that maps it late).
    void HandKeyboardBack() const;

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
