// The text box TEdit against the toolkit's own line editor: the same
// scripts of keys, mouse and input method events run on a QLineEdit and on
// a TEdit of the same size, font and start, and after each step the two
// must agree on what a user sees and gets. Then what only TEdit does: texts
// of a million characters.
//
// The program runs on Qt's offscreen platform, and again on an X server of
// its own (Xvfb), where the X selection is: copy on select, the middle
// button's paste, Ctrl+Shift+Insert's paste. Every script runs with the
// platform's keys (offscreen has Windows' bindings, Xvfb X11's) and with
// those of X11, GNOME and KDE (Ctrl+K, Ctrl+U, Left and Right from a
// selection); input comes as the window system's (QWindowSystemInterface)
// for the mouse, as events to the editor for the keys.
//
// Kept apart on purpose, as the window asks it of the box:
// - The box selects its whole text when it gets the focus other than by a
//   left press (QLineEdit only on Tab, Backtab and shortcuts): every script
//   starts once the box has the focus, with the start state set after it.
// - A paste is one undo step in the box, whatever comes after it; the line
//   editor lets typing after the middle button's paste join it. No script
//   types after that paste.
// - The line editor holds at most 32767 characters, the box any number:
//   the scripts stay short, the long texts are the box's own tests.
// - The window's double-click rule (which presses pair) is the
//   application's, not the box's: these tests run on a plain QApplication.
//
// And the line editor's own, where it is not compared:
// - A redo puts its caret where its record of the next step says, and that
//   record is taken after the first character of typing or Backspace has
//   moved the caret: one position astray. The box puts it where the next
//   step began. A step marked "~" compares all but the caret there.
// - Its caret's x is rounded from the text's start, the box's from the
//   first character it shows: they may differ by a pixel. Scrolled, the
//   glyphs stand at other fractions of a pixel too: the two are drawn
//   alike, pixel for pixel, only while the text starts at the left.
#include "TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include "Harness.h"

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace {

// The key bindings of an X11 desktop, the program's own platform, on the
// offscreen one: its theme as it is, but for the key scheme.
class DesktopKeys : public QPlatformTheme {
public:
    DesktopKeys(QPlatformTheme* own, KeyboardSchemes scheme) : own_(own), scheme_(scheme) {}
    QVariant themeHint(ThemeHint hint) const override
    {
        return hint == KeyboardScheme ? QVariant(int(scheme_)) : own_->themeHint(hint);
    }
    const QFont* font(Font type) const override { return own_->font(type); }
    const QPalette* palette(Palette type) const override { return own_->palette(type); }

private:
    QPlatformTheme* own_;
    KeyboardSchemes scheme_;
};

// The box's font at 96 dpi, and a width that shows some twenty characters.
QFont BoxFont()
{
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    return font;
}

// Where a script's mouse step points: into a character, a quarter of its
// width from its left (its centre would be as near the caret position after
// it as before it), or beyond either end of the box.
// "left" and "right" are a few pixels beyond the box, "left+" and
// "right+" one further: the toolkit drops a motion to where the pointer
// already is, and so does the window system.
enum class Beyond { None, Left, Right };

struct Target {
    qsizetype character = 0;
    Beyond beyond = Beyond::None;
    int further = 0;
    // "@N": the character N after the one at the box's left edge.
    bool fromShown = false;
};

Target ParseTarget(const QString& s)
{
    const int further = s.endsWith(QLatin1Char('+')) ? 1 : 0;
    if (s.startsWith(QLatin1String("left"))) {
        return {0, Beyond::Left, further};
    }
    if (s.startsWith(QLatin1String("right"))) {
        return {0, Beyond::Right, further};
    }
    if (s.startsWith(QLatin1Char('@'))) {
        return {s.mid(1).toLongLong(), Beyond::None, 0, true};
    }
    return {s.toLongLong(), Beyond::None, 0};
}

// What the two editors are asked in the same words.
// The line editor's caret rectangle (cursorRect(), which it gives input
// methods) reaches five pixels left of its caret.
int CaretX(const QLineEdit* e)
{
    return e->inputMethodQuery(Qt::ImCursorRectangle).toRect().x() + 5;
}
int CaretX(const TEdit* e) { return e->CaretRect(e->cursorPosition()).x(); }

// The x of the caret before `position`, read from the line editor itself:
// its caret and the text's advances from it.
int LineEditX(const QLineEdit* e, qsizetype position)
{
    const QFontMetrics metrics(e->font());
    const QString text = e->text();
    return CaretX(e) + metrics.horizontalAdvance(text.left(position)) -
           metrics.horizontalAdvance(text.left(e->cursorPosition()));
}

// Where a character's left and right edges stand, and the caret after the
// text's end, in each editor's own reading; -1000 where it is not shown.
std::pair<int, int> CharacterEdges(const QLineEdit* e, qsizetype character)
{
    return {LineEditX(e, character), LineEditX(e, character + 1)};
}
std::pair<int, int> CharacterEdges(const TEdit* e, qsizetype character)
{
    const QRect r = e->CharacterRect(character);
    return r.isEmpty() ? std::pair{-1000, -1000} : std::pair{r.left(), r.left() + r.width()};
}
int EndX(const QLineEdit* e) { return LineEditX(e, e->text().size()); }
int EndX(const TEdit* e)
{
    const QRect caret = e->CaretRect(e->text().size());
    return caret.isEmpty() ? -1003 : caret.x();
}

// The point a script's target names: a quarter of a character in from its
// left edge (its centre may round either way), just past the end, or beyond
// the box on either side.
qsizetype FirstShown(const QLineEdit* e, int y)
{
    return const_cast<QLineEdit*>(e)->cursorPositionAt({0, y});
}
qsizetype FirstShown(const TEdit* e, int y) { return e->PositionAt({0, y}); }

template <typename Editor> QPoint CharacterPoint(const Editor* e, Target t)
{
    const int y = e->height() / 2;
    if (t.fromShown) {
        t.character += FirstShown(e, y);
    }
    if (t.beyond == Beyond::Left) {
        return {-8 - t.further, y};
    }
    if (t.beyond == Beyond::Right) {
        return {e->width() + 20 + t.further, y};
    }
    if (t.character >= e->text().size()) {
        return {EndX(e) + 3, y};
    }
    const auto [left, right] = CharacterEdges(e, t.character);
    return {left + (right - left) / 4, y};
}

// The text a key of the keyboard gives with these modifiers, as X11 gives
// it: the letter, upper case with Shift; a control character with Ctrl.
QString KeyText(QKeyCombination combination)
{
    const int key = combination.key();
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    switch (key) {
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    default:
        break;
    }
    if (key < 0x20 || key > 0x7e) {
        return {};
    }
    QChar c(static_cast<char16_t>(key));
    if (c.isLetter()) {
        if (mods & Qt::ControlModifier) {
            return QString(QChar(static_cast<char16_t>(key & 0x1f)));
        }
        c = (mods & Qt::ShiftModifier) ? c.toUpper() : c.toLower();
    }
    return QString(c);
}

// The key code a typed character comes with.
int KeyFor(char32_t c)
{
    if (c < 0x80) {
        return static_cast<int>(QChar::toUpper(c));
    }
    return c <= 0xffff ? static_cast<int>(QChar::toUpper(c)) : 0;
}

// What a step tells of an editor: each line a name and a value, for a
// comparison field by field.
using Reading = QList<std::pair<const char*, QString>>;

// Set while random scripts run: a press of the mouse on a scrolled text is
// not done (see LaidOutApart).
bool PointOnlyWhereItFits = false;

// Where the steps of the mouse pointed in the editor, by the step's index,
// and which of them aimed at a character not shown: those did nothing.
struct Aims {
    std::vector<bool> hidden;
    std::vector<QPoint> points;
};

// One editor driven by a script in its own window.
template <typename Editor> class Run {
public:
    Run(const QString& text, int cursor, int selectionStart, int selectionLength, int width)
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(width + 60, 40);
        editor_ = new Editor(window_.get());
        editor_->setFont(BoxFont());
        editor_->setGeometry(10, 8, width, 24);
        window_->show();
        window_->activateWindow();
        ready_ = QTest::qWaitForWindowActive(window_.get());
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->setText(text);
        // Shown before the caret is placed, as a text the program writes
        // is: the line editor scrolls only as it paints.
        editor_->repaint();
        if (selectionLength != 0) {
            editor_->setSelection(selectionStart, selectionLength);
        } else {
            editor_->setCursorPosition(cursor);
        }
        changed_ = std::make_unique<QSignalSpy>(editor_, &Editor::textChanged);
        edited_ = std::make_unique<QSignalSpy>(editor_, &Editor::textEdited);
    }
    ~Run()
    {
        if (held_) {
            QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, heldAt_);
        }
        Apart();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    bool ready() const { return ready_ && editor_->hasFocus(); }
    Editor* editor() const { return editor_; }

    // Does the step; false where the script cannot be read.
    bool Step(QString step)
    {
        if (step.endsWith(QLatin1Char('~'))) {
            step.chop(1);
        }
        overrideAccepted_ = keyAccepted_ = QStringLiteral("-");
        menu_.clear();
        step_ = steps_++;
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        const QString verb = colon > 0 ? step.left(colon) : QString();
        const QString arg = colon > 0 ? step.mid(colon + 1) : QString();
        static const QStringList pointing = {
            QStringLiteral("click"),  QStringLiteral("shiftclick"),  QStringLiteral("down"),
            QStringLiteral("move"),   QStringLiteral("up"),          QStringLiteral("dblclick"),
            QStringLiteral("middle"), QStringLiteral("tripleclick"), QStringLiteral("right"),
            QStringLiteral("menu")};
        if (pointing.contains(verb)) {
            // character|the entry's caption: the menu's entry chosen
            const QStringList parts = arg.split(QLatin1Char('|'));
            if ((verb == QLatin1String("menu")) != (parts.size() == 2) || parts.size() > 2) {
                return false;
            }
            const std::optional<QPoint> aimed = At(ParseTarget(parts[0]));
            if (!aimed) {
                return false;
            }
            Point(verb, *aimed, parts.value(1));
        } else if (verb == QLatin1String("type")) {
            for (const char32_t c : arg.toUcs4()) {
                Key(KeyFor(c), Qt::NoModifier, QString::fromUcs4(&c, 1));
            }
        } else if (verb == QLatin1String("clip") || verb == QLatin1String("xsel")) {
            // Another program's copy: to the clipboard, or the X selection.
            QClipboard* board = QGuiApplication::clipboard();
            const bool selection = verb == QLatin1String("xsel");
            if (!selection || board->supportsSelection()) {
                board->setText(arg, selection ? QClipboard::Selection : QClipboard::Clipboard);
            }
        } else if (verb == QLatin1String("set")) {
            // The program writes the text; see WritesAnother for the same text.
            if (arg != editor_->text()) {
                editor_->setText(arg);
            }
        } else if (verb == QLatin1String("font")) {
            QFont font = BoxFont();
            font.setPixelSize(arg.toInt());
            editor_->setFont(font);
        } else if (verb == QLatin1String("width")) {
            editor_->resize(arg.toInt(), editor_->height());
        } else if (verb == QLatin1String("blur")) {
            editor_->clearFocus();
        } else if (verb == QLatin1String("focus")) {
            // The ways in that both editors take alike (a left press aside).
            const Qt::FocusReason reason =
                arg == QLatin1String("tab")        ? Qt::TabFocusReason
                : arg == QLatin1String("backtab")  ? Qt::BacktabFocusReason
                : arg == QLatin1String("shortcut") ? Qt::ShortcutFocusReason
                                                   : Qt::NoFocusReason;
            if (reason == Qt::NoFocusReason) {
                return false;
            }
            editor_->setFocus(reason);
        } else if (verb == QLatin1String("im")) {
            // preedit|commit|replacement start|replacement length
            const QStringList parts = arg.split(QLatin1Char('|'));
            if (parts.size() != 4) {
                return false;
            }
            // A replaced span reaching past the text's end is the line
            // editor's own fault: it pads the text with spaces up to it, or
            // leaves it selected. Such a step is not done.
            const qsizetype selected = editor_->selectedText().size();
            const qsizetype caret =
                selected > 0 ? editor_->selectionStart() : editor_->cursorPosition();
            const qsizetype rest = editor_->text().size() - selected;
            const qsizetype at = std::max<qsizetype>(0, caret + parts[2].toInt());
            if (Skipped(at > rest || at + parts[3].toInt() > rest)) {
                return false;
            }
            QList<QInputMethodEvent::Attribute> attributes;
            attributes.append({QInputMethodEvent::Cursor, int(parts[0].size()), 1});
            QInputMethodEvent event(parts[0], attributes);
            event.setCommitString(parts[1], parts[2].toInt(), parts[3].toInt());
            QApplication::sendEvent(editor_, &event);
        } else if (verb == QLatin1String("imselect")) {
            // start|length, with no preedit
            const QStringList parts = arg.split(QLatin1Char('|'));
            if (parts.size() != 2) {
                return false;
            }
            QList<QInputMethodEvent::Attribute> attributes;
            attributes.append(
                {QInputMethodEvent::Selection, parts[0].toInt(), parts[1].toInt(), QVariant()});
            QInputMethodEvent event(QString(), attributes);
            QApplication::sendEvent(editor_, &event);
        } else {
            // A key: "Ctrl+Shift+Left", or with the text it types, "Ctrl+Alt+E|€".
            const qsizetype bar = step.indexOf(QLatin1Char('|'), 1);
            const QKeySequence sequence = QKeySequence::fromString(bar > 0 ? step.left(bar) : step);
            if (sequence.count() != 1) {
                return false;
            }
            const QKeyCombination combination = sequence[0];
            Key(combination.key(), combination.keyboardModifiers(),
                bar > 0 ? step.mid(bar + 1) : KeyText(combination));
        }
        return true;
    }

    // A run given another's aims follows them, so that the two get the
    // same input: the same steps, at the same pixels.
    const Aims& Aimed() const { return aims_; }
    void Follow(Aims aims)
    {
        aims_ = std::move(aims);
        follow_ = true;
    }

    Reading Read() const
    {
        // The line editor scrolls as it paints.
        editor_->repaint();
        const auto query = [this](Qt::InputMethodQuery q) {
            return editor_->inputMethodQuery(q).toString();
        };
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return {
            {"text", editor_->text()},
            {"cursor", QString::number(editor_->cursorPosition())},
            {"selection start", QString::number(editor_->selectionStart())},
            {"selected text", editor_->selectedText()},
            {"shortcut override accepted", overrideAccepted_},
            {"key accepted", keyAccepted_},
            {"clipboard", clipboard->text(QClipboard::Clipboard)},
            {"X selection", clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection)
                                                           : QStringLiteral("none")},
            {"undo available", QString::number(editor_->isUndoAvailable())},
            {"redo available", QString::number(editor_->isRedoAvailable())},
            {"modified", QString::number(editor_->isModified())},
            {"textChanged", QString::number(changed_->count())},
            {"textEdited", QString::number(edited_->count())},
            {"caret x", QString::number(CaretX(editor_))},
            {"picture", Picture()},
            {"menu", menu_},
            {"input method cursor", query(Qt::ImCursorPosition)},
            {"input method anchor", query(Qt::ImAnchorPosition)},
            {"input method text", query(Qt::ImSurroundingText)},
            {"input method selection", query(Qt::ImCurrentSelection)},
            // Last: the room inside the margins, which the caret x needs.
            {"room", QString::number(editor_->width() - 8)},
        };
    }

private:
    QWindow* window() const { return window_->windowHandle(); }
    // The editor as drawn, where its text starts at its left: scrolled, the
    // two place their glyphs at other fractions of a pixel.
    QString Picture() const
    {
        const int advance = QFontMetrics(editor_->font()).horizontalAdvance(editor_->text());
        if (advance + 32 > editor_->width()) {
            return QStringLiteral("scrolled");
        }
        const QImage image = editor_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()),
                                image.sizeInBytes());
        return QStringLiteral("%1x%2:").arg(image.width()).arg(image.height()) +
               QString::fromLatin1(pixels.toBase64());
    }
    // A character aimed at must show: else the step is not done, and the
    // script cannot be read as a row of its own.
    std::optional<QPoint> At(Target t)
    {
        editor_->repaint();
        QPoint at = CharacterPoint(editor_, t);
        const bool scrolled = PointOnlyWhereItFits && Picture() == QLatin1String("scrolled");
        if (Skipped(scrolled || (t.beyond == Beyond::None && !editor_->rect().contains(at)), at)) {
            return std::nullopt;
        }
        if (follow_) {
            at = aims_.points[step_];
        }
        return editor_->mapTo(window_.get(), at);
    }
    // Whether this step is left undone: where this run follows another, as
    // that one did; else as `skip` says, which is kept with the point.
    bool Skipped(bool skip, QPoint at = {})
    {
        if (follow_) {
            return step_ >= aims_.hidden.size() || aims_.hidden[step_];
        }
        aims_.hidden.resize(steps_);
        aims_.points.resize(steps_);
        aims_.hidden[step_] = skip;
        aims_.points[step_] = at;
        return skip;
    }
    // The steps of the mouse at a point of the window.
    void Point(const QString& verb, QPoint at, const QString& choose)
    {
        if (verb == QLatin1String("click")) {
            Click(Qt::LeftButton, Qt::NoModifier, at);
        } else if (verb == QLatin1String("shiftclick")) {
            Click(Qt::LeftButton, Qt::ShiftModifier, at);
        } else if (verb == QLatin1String("down")) {
            QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, at);
            held_ = true;
            heldAt_ = at;
        } else if (verb == QLatin1String("move")) {
            QTest::mouseMove(window(), at);
        } else if (verb == QLatin1String("up")) {
            QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, at);
            held_ = false;
            Apart();
        } else if (verb == QLatin1String("dblclick")) {
            QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, at);
        } else if (verb == QLatin1String("tripleclick")) {
            QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
            Apart();
        } else if (verb == QLatin1String("middle")) {
            Click(Qt::MiddleButton, Qt::NoModifier, at);
        } else {
            RightPress(at, choose);
        }
    }
    // Clicks apart in time are never taken for a double-click.
    static void Apart() { QTest::lastMouseTimestamp += 60000; }

    void Key(int key, Qt::KeyboardModifiers mods, const QString& text)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, mods, text);
        override.setAccepted(false);
        QApplication::sendEvent(editor_, &override);
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(editor_, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(editor_, &release);
        overrideAccepted_ = QString::number(override.isAccepted());
        keyAccepted_ = QString::number(press.isAccepted());
    }

    void Click(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at)
    {
        QTest::mouseClick(window(), button, mods, at);
        Apart();
    }

    // The right button's press brings the standard menu: its entries are
    // read, the one with the caption `choose` is chosen, and the menu is
    // closed before the button comes up.
    void RightPress(QPoint at, const QString& choose)
    {
        QTest::mousePress(window(), Qt::RightButton, Qt::NoModifier, at);
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions()) {
                menu_ += action->isSeparator()
                             ? QStringLiteral("--")
                             : action->text() + (action->isEnabled() ? QStringLiteral("+")
                                                                     : QStringLiteral("-"));
                menu_ += QLatin1Char(' ');
            }
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (!choose.isEmpty() && action->text().startsWith(choose)) {
                    chosen = action;
                }
            }
            menu->close();
            if (chosen) {
                chosen->trigger();
            }
        } else {
            menu_ = QStringLiteral("no menu");
        }
        QTest::mouseRelease(window(), Qt::RightButton, Qt::NoModifier, at);
        Apart();
    }

    std::unique_ptr<QWidget> window_;
    Editor* editor_ = nullptr;
    bool ready_ = false;
    std::unique_ptr<QSignalSpy> changed_;
    std::unique_ptr<QSignalSpy> edited_;
    QString overrideAccepted_;
    QString keyAccepted_;
    QString menu_;
    Aims aims_;
    bool follow_ = false;
    // The step being done, counted from 0, and how many were begun.
    std::size_t step_ = 0;
    std::size_t steps_ = 0;
    // A press whose release a script left out is let go at the run's end.
    bool held_ = false;
    QPoint heldAt_;
};

// Both pictures saved beside the test, for a look: their names.
QString SavePictures(const QString& lineEdit, const QString& box)
{
    static int failure = 0;
    ++failure;
    QStringList names;
    for (const auto& [name, picture] :
         {std::pair{"QLineEdit", lineEdit}, std::pair{"TEdit", box}}) {
        const QString file =
            QStringLiteral("text-box-%1-%2.png").arg(failure).arg(QLatin1String(name));
        const qsizetype colon = picture.indexOf(QLatin1Char(':'));
        const QStringList size = picture.left(colon).split(QLatin1Char('x'));
        const QByteArray pixels = QByteArray::fromBase64(picture.mid(colon + 1).toLatin1());
        QImage image(size.value(0).toInt(), size.value(1).toInt(), QImage::Format_RGB32);
        if (image.sizeInBytes() == pixels.size()) {
            std::memcpy(image.bits(), pixels.constData(), static_cast<std::size_t>(pixels.size()));
        }
        image.save(file);
        names.append(QDir::current().filePath(file));
    }
    return names.join(QStringLiteral(", "));
}

// What a redo of the line editor gets wrong: where it leaves the caret,
// and so the selection the X selection gets.
bool CaretField(const char* field)
{
    for (const char* caret :
         {"cursor", "selection start", "selected text", "caret x", "picture", "input method cursor",
          "input method anchor", "input method selection", "X selection"}) {
        if (qstrcmp(field, caret) == 0) {
            return true;
        }
    }
    return false;
}

// A script: the editor's start, and its steps.
struct Script {
    QString text;
    int cursor = 0;
    int selectionStart = 0;
    int selectionLength = 0;
    QString clipboard;
    int width = 160;
    QStringList steps;
};

// The script on one editor, read after each step. Unless `follow`, where
// its steps of the mouse pointed is told in `aims`; with it, they point
// there.
template <typename Editor>
QList<Reading> Trace(const Script& script, Aims* aims, bool follow, bool* ok)
{
    QClipboard* board = QGuiApplication::clipboard();
    board->setText(script.clipboard);
    if (board->supportsSelection()) {
        board->setText(QStringLiteral("selected"), QClipboard::Selection);
    }
    Run<Editor> run(script.text, script.cursor, script.selectionStart, script.selectionLength,
                    script.width);
    if (follow) {
        run.Follow(*aims);
    }
    QList<Reading> trace;
    *ok = run.ready();
    trace.append(run.Read());
    for (const QString& step : script.steps) {
        const bool done = run.Step(step);
        *ok = *ok && done;
        trace.append(run.Read());
    }
    if (!follow) {
        *aims = run.Aimed();
    }
    return trace;
}

// Whether the line editor's reading is of a text the box lays out in
// another way, not yet mended (the random scripts compare up to it). And
// while a text is scrolled, they neither press the mouse on it nor compare
// where its caret shows: the box keeps its scroll as the first character
// shown, the line editor as pixels, and after an edit before or around
// that character the two may show the caret, and so the characters under
// a point, at other places. Not mended: one that begins with a combining mark; one
// that begins right to left (the line
// editor then lays out right to left from the box's right edge); one with
// any right-to-left character that is scrolled (the box keeps its scroll
// as a position in the text's order, not in the order shown); or one with
// a tab that is scrolled (the box's part that shows reaches its tab stops
// from its own start, the line editor's from the text's).
bool LaidOutApart(const Reading& reading)
{
    const QString& text = reading[0].second;
    if (text.isRightToLeft()) {
        return true;
    }
    // A text that begins with a combining mark is one long cluster with no
    // base: each editor puts positions inside it where its own layout has
    // them.
    if (!text.isEmpty() && text.at(0).isMark()) {
        return true;
    }
    const auto picture = std::find_if(reading.begin(), reading.end(), [](const auto& field) {
        return qstrcmp(field.first, "picture") == 0;
    });
    if (picture == reading.end() || picture->second != QLatin1String("scrolled")) {
        return false;
    }
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\t') || c.direction() == QChar::DirR ||
               c.direction() == QChar::DirAL;
    });
}

// Where two editors first part: told as a failure is, and after how many
// steps; an empty message where they agree.
struct Parting {
    QString message;
    qsizetype steps = 0;
    // Where the comparison stopped short, at a text the line editor lays
    // out right to left: the readings compared.
    qsizetype compared = -1;
};

// The script on both editors. `readable` tells whether the line editor did
// every step, with the focus; `hidden`, where given, which steps it could
// not do.
Parting Divergence(const Script& script, bool savePictures, bool* readable,
                   std::vector<bool>* hiddenSteps = nullptr, bool leftToRightOnly = false)
{
    Aims aims;
    const QList<Reading> expected = Trace<QLineEdit>(script, &aims, false, readable);
    if (hiddenSteps) {
        *hiddenSteps = aims.hidden;
    }
    bool boxOk = false;
    const QList<Reading> actual = Trace<TEdit>(script, &aims, true, &boxOk);
    if (!boxOk && *readable) {
        return {QStringLiteral("the box has no focus"), 0};
    }
    if (actual.size() != expected.size()) {
        return {QStringLiteral("the box was read %1 times, the line editor %2")
                    .arg(actual.size())
                    .arg(expected.size()),
                0};
    }
    const QStringList& steps = script.steps;
    qsizetype pictureField = 0;
    while (pictureField + 1 < expected[0].size() &&
           qstrcmp(expected[0][pictureField].first, "picture") != 0) {
        ++pictureField;
    }
    qsizetype readings = expected.size();
    if (leftToRightOnly) {
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (LaidOutApart(expected[i])) {
                readings = i;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < readings; ++i) {
        const QString after = i == 0 ? QStringLiteral("the start")
                                     : QStringLiteral("step %1 (%2)").arg(i).arg(steps[i - 1]);
        const bool lineEditCaretAstray = i > 0 && steps[i - 1].endsWith(QLatin1Char('~'));
        for (qsizetype f = 0; f < expected[i].size(); ++f) {
            const auto& [field, want] = expected[i][f];
            const QString got = actual[i][f].second;
            if (lineEditCaretAstray && CaretField(field)) {
                continue;
            }
            if (leftToRightOnly && qstrcmp(field, "caret x") == 0 &&
                expected[i][pictureField].second == QLatin1String("scrolled")) {
                continue;
            }
            if (qstrcmp(field, "caret x") == 0 && std::abs(got.toInt() - want.toInt()) <= 1) {
                continue;
            }
            // A box with no room inside its margins shows no text: where its
            // caret would stand is its own.
            if (qstrcmp(field, "caret x") == 0 && expected[i].back().second.toInt() <= 2) {
                continue;
            }
            if (qstrcmp(field, "picture") == 0 && got != want) {
                const QString pictures =
                    savePictures ? QStringLiteral(": ") + SavePictures(want, got) : QString();
                return {QStringLiteral("after %1 the two look different%2").arg(after, pictures),
                        i};
            }
            if (got != want) {
                return {QStringLiteral("after %1, %2: QLineEdit \"%3\", TEdit \"%4\"")
                            .arg(after, QLatin1String(field), want, got),
                        i};
            }
        }
    }
    return {QString(), 0, readings < expected.size() ? readings : -1};
}

// --- Random scripts ----------------------------------------------------------

// Whether a key step types text: a printable character, as the key brings
// it, and no Ctrl alone.
bool TypingKey(const QString& step)
{
    const qsizetype bar = step.indexOf(QLatin1Char('|'), 1);
    if (bar > 0) {
        return true;
    }
    const QKeySequence sequence = QKeySequence::fromString(step);
    if (sequence.count() != 1) {
        return false;
    }
    const QString text = KeyText(sequence[0]);
    return !text.isEmpty() && text.at(0).isPrint();
}

// Whether a step may redo: the keys of every scheme and the menu's entry.
bool MayRedo(const QString& step)
{
    QString s = step;
    if (s.endsWith(QLatin1Char('~'))) {
        s.chop(1);
    }
    return s == QLatin1String("Ctrl+Shift+Z") || s == QLatin1String("Ctrl+Y") ||
           s == QLatin1String("Alt+Shift+Backspace") || s.endsWith(QLatin1String("|&Redo"));
}

// The steps with which both editors stand alike again after a redo: all
// selected, then the caret at the end.
const QStringList AfterRedo = {QStringLiteral("Ctrl+A"), QStringLiteral("End")};

// Whether a script keeps clear of what the two editors do apart on
// purpose (see the top of this file): no typing after the middle button's
// paste, no undo after the input method's move of the caret; no press of the mouse while the editor
// has no focus (the box selects all where the press is not the left one); and each redo marked
// "~" and followed by AfterRedo, so that the caret the line editor puts
// astray does not carry on into the steps after it.
bool KeepsClear(const QStringList& steps)
{
    bool pasted = false;
    bool moved = false;
    bool focused = true;
    bool composing = false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        const QString verb = colon > 0 ? step.left(colon) : QString();
        const bool typing =
            verb == QLatin1String("type") ||
            (verb == QLatin1String("im") && !step.section(QLatin1Char('|'), 1, 1).isEmpty()) ||
            (verb.isEmpty() && TypingKey(step));
        const bool pointing =
            verb == QLatin1String("click") || verb == QLatin1String("shiftclick") ||
            verb == QLatin1String("down") || verb == QLatin1String("move") ||
            verb == QLatin1String("up") || verb == QLatin1String("dblclick") ||
            verb == QLatin1String("tripleclick") || verb == QLatin1String("middle") ||
            verb == QLatin1String("right") || verb == QLatin1String("menu");
        // The input method's move of the caret (its selection) does not end
        // the line editor's undo step: an edit after it joins the one
        // before it, however far apart. No undo or redo after one.
        const bool undoing = step == QLatin1String("Ctrl+Z") ||
                             step.endsWith(QLatin1String("|&Undo")) || MayRedo(step);
        if ((pasted && typing) || (moved && undoing) || (!focused && pointing)) {
            return false;
        }
        moved = moved || verb == QLatin1String("imselect");
        // While a composition shows, the line editor counts positions in
        // the text with the composition in it: a press's (its caret then
        // past the text's end) and the next character's or word's (its
        // caret inside a character); and it keeps the composition where it
        // began while keys edit the text around it. So no press, no edit
        // and no move by a key but to either end, which ends it in both,
        // as Ctrl+A does.
        static const QRegularExpression ending(QStringLiteral("^(Shift\\+|Num\\+|Shift\\+Num\\+)?"
                                                              "(Home|End)$|^Ctrl\\+A$"));
        // The program's write of the text asks the input method to give the
        // composition up; where none answers (offscreen), the line editor
        // shows it on over the new text, the box gives it up: no write.
        const bool kept = verb == QLatin1String("im") || verb == QLatin1String("imselect") ||
                          verb == QLatin1String("clip") || verb == QLatin1String("xsel") ||
                          verb == QLatin1String("font") || verb == QLatin1String("width") ||
                          verb == QLatin1String("blur") || verb == QLatin1String("focus") ||
                          ending.match(step).hasMatch();
        if (composing && !kept) {
            return false;
        }
        // An event of the input method without a composition may be left
        // undone (see the step "im"): it ends none here.
        if (verb == QLatin1String("im")) {
            composing = composing || !step.mid(colon + 1).section(QLatin1Char('|'), 0, 0).isEmpty();
        } else if (ending.match(step).hasMatch()) {
            composing = false;
        }
        if (verb == QLatin1String("middle")) {
            pasted = true;
        } else if (verb == QLatin1String("blur")) {
            focused = false;
        } else if (verb == QLatin1String("focus")) {
            focused = true;
        }
        if (MayRedo(step)) {
            if (!step.endsWith(QLatin1Char('~'))) {
                return false;
            }
            // A script cut short may end inside them.
            const QStringList after = steps.mid(i + 1, AfterRedo.size());
            if (AfterRedo.mid(0, after.size()) != after) {
                return false;
            }
        }
    }
    return true;
}

// Random scripts in the words of the table, from a seed: the same seed
// gives the same script on every machine.
class ScriptMaker {
public:
    explicit ScriptMaker(std::uint32_t seed) : random_(seed) {}

    // With `start`, a script from that text, its targets counted from the
    // first character shown.
    Script Make(qsizetype steps, const std::optional<QString>& start = std::nullopt)
    {
        Script script;
        script.text = start ? *start : StartText();
        fromShown_ = start.has_value();
        const int size = int(script.text.size());
        script.cursor = Below(size + 1);
        if (OneIn(4) && size > 0) {
            script.selectionStart = Below(size + 1);
            script.selectionLength = OneIn(2) ? Below(size - script.selectionStart + 1)
                                              : -Below(script.selectionStart + 1);
        }
        script.clipboard = Any(Clipboards());
        script.width = OneIn(4) ? Any<int>({60, 90, 200}) : 160;
        reach_ = size + 6;
        while (script.steps.size() < steps) {
            const QStringList more = Steps();
            QStringList tried = script.steps + more;
            if (KeepsClear(tried)) {
                script.steps = std::move(tried);
            }
        }
        return script;
    }

    // A start text long enough to scroll far: of one of the table's kinds.
    QString LongText(qsizetype length)
    {
        const QStringList kinds = {QStringLiteral("0123456789"), QStringLiteral("one two, three. "),
                                   QStringLiteral("\u0301"), QStringLiteral("ae\u0301😀👩\u200d💻 "),
                                   QStringLiteral("مرحبا שלום abc ")};
        QString text = Any(kinds).repeated(length);
        text.truncate(length);
        if (text.endsWith(QChar(0xd83d))) {
            text.chop(1);
        }
        return text;
    }

    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }
    template <typename T> T Any(const QList<T>& list) { return list.at(Below(int(list.size()))); }
    QString Any(const QStringList& list) { return list.at(Below(int(list.size()))); }

private:
    static QStringList Pieces()
    {
        return {QStringLiteral("a"),         QStringLiteral("xyz"),
                QStringLiteral("7"),         QStringLiteral("128"),
                QStringLiteral(" "),         QStringLiteral("  "),
                QStringLiteral(","),         QStringLiteral(". "),
                QStringLiteral("-"),         QStringLiteral("$ff"),
                QStringLiteral("é"),         QStringLiteral("e\u0301"),
                QStringLiteral("\u0301"),    QStringLiteral("\u0301\u0308"),
                QStringLiteral("😀"),         QStringLiteral("👩\u200d💻"),
                QStringLiteral("👍🏽"),  QStringLiteral("🇯🇵"),
                QStringLiteral("مرحبا"),     QStringLiteral(" بالعالم"),
                QStringLiteral("שלום"),      QStringLiteral("漢字"),
                QStringLiteral("かな"),      QStringLiteral("one two"),
                QStringLiteral("three.four")};
    }
    static QStringList Clipboards()
    {
        return {QStringLiteral("clip"),
                QString(),
                QStringLiteral("a\nb\tc"),
                QStringLiteral("😀x"),
                QStringLiteral("e\u0301"),
                QStringLiteral("مرحبا"),
                QStringLiteral("a rather longer text than the box shows")};
    }
    // Right-to-left words come now and then: a text that holds one and
    // scrolls is not compared (see LaidOutApart).
    QString Piece()
    {
        const QStringList pieces = Pieces();
        QString piece = Any(pieces);
        while (piece.isRightToLeft() && !OneIn(4)) {
            piece = Any(pieces);
        }
        return piece;
    }
    QString StartText()
    {
        switch (Below(7)) {
        case 0:
            return {};
        case 1:
            return Any(QStringList{QStringLiteral("128"),
                                   QStringLiteral("one two, three.four  five"),
                                   QStringLiteral("ae\u0301😀👩\u200d💻z"),
                                   QStringLiteral("abc مرحبا بالعالم שלום עולם xyz"),
                                   QStringLiteral("\u0301\u0301\u0301")});
        case 2:
            return LongText(40 + Below(60));
        default: {
            QString text;
            for (int n = 1 + Below(12); n > 0; --n) {
                text += Piece();
            }
            return text;
        }
        }
    }
    QString Target()
    {
        if (OneIn(8)) {
            return Any(QStringList{QStringLiteral("left"), QStringLiteral("right"),
                                   QStringLiteral("left+"), QStringLiteral("right+")});
        }
        if (fromShown_) {
            return QLatin1Char('@') + QString::number(Below(40));
        }
        return QString::number(Below(reach_));
    }
    QStringList Keys(const QStringList& keys, const QStringList& modifiers)
    {
        return {Any(modifiers) + Any(keys)};
    }
    QStringList Redo(const QString& step)
    {
        QStringList steps = {step + QLatin1Char('~')};
        steps += AfterRedo;
        return steps;
    }
    // The next steps: one, or a few that go together.
    QStringList Steps()
    {
        const int pick = Below(100);
        if (pick < 26) {
            return Keys({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Home"),
                         QStringLiteral("End"), QStringLiteral("Up"), QStringLiteral("Down"),
                         QStringLiteral("PgUp"), QStringLiteral("PgDown")},
                        {QString(), QString(), QStringLiteral("Shift+"), QStringLiteral("Ctrl+"),
                         QStringLiteral("Ctrl+Shift+"), QStringLiteral("Alt+"),
                         QStringLiteral("Meta+"), QStringLiteral("Num+"),
                         QStringLiteral("Shift+Num+")});
        }
        if (pick < 36) {
            return {Any(QStringList{QStringLiteral("Backspace"),
                                    QStringLiteral("Backspace"),
                                    QStringLiteral("Del"),
                                    QStringLiteral("Ctrl+Backspace"),
                                    QStringLiteral("Ctrl+Del"),
                                    QStringLiteral("Shift+Backspace"),
                                    QStringLiteral("Shift+Del"),
                                    QStringLiteral("Ctrl+Shift+Backspace"),
                                    QStringLiteral("Ctrl+Shift+Del"),
                                    QStringLiteral("Ctrl+K"),
                                    QStringLiteral("Ctrl+U"),
                                    QStringLiteral("Ctrl+W"),
                                    QStringLiteral("Ctrl+H"),
                                    QStringLiteral("Ctrl+D"),
                                    QStringLiteral("Ctrl+E"),
                                    QStringLiteral("Ctrl+B"),
                                    QStringLiteral("Ctrl+F"),
                                    QStringLiteral("Ins"),
                                    QStringLiteral("Return"),
                                    QStringLiteral("Enter"),
                                    QStringLiteral("Esc"),
                                    QStringLiteral("F1"),
                                    QStringLiteral("Menu"),
                                    QStringLiteral("Ctrl+Return"),
                                    QStringLiteral("Num+Del"),
                                    QStringLiteral("Num+Backspace")})};
        }
        if (pick < 44) {
            return {Any(QStringList{QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+C"),
                                    QStringLiteral("Ctrl+V"), QStringLiteral("Ctrl+X"),
                                    QStringLiteral("Ctrl+Ins"), QStringLiteral("Shift+Ins"),
                                    QStringLiteral("Ctrl+Shift+Ins"), QStringLiteral("Alt+Ins"),
                                    QStringLiteral("Ctrl+Shift+A")})};
        }
        if (pick < 52) {
            if (OneIn(2)) {
                return {QStringLiteral("Ctrl+Z")};
            }
            return Redo(Any(QStringList{QStringLiteral("Ctrl+Shift+Z"), QStringLiteral("Ctrl+Y"),
                                        QStringLiteral("Alt+Shift+Backspace")}));
        }
        if (pick < 66) {
            return {QStringLiteral("type:") + Piece()};
        }
        if (pick < 70) {
            return {Any(QStringList{QStringLiteral("Shift+B"), QStringLiteral("Alt+C"),
                                    QStringLiteral("Alt+Shift+D"), QStringLiteral("Meta+E"),
                                    QStringLiteral("Ctrl+Alt+E|€"), QStringLiteral("Ctrl+F|f"),
                                    QStringLiteral("Num+5|5"), QStringLiteral("Num++|+"),
                                    QStringLiteral("Ctrl+Shift+G|G")})};
        }
        if (pick < 86) {
            return Pointing();
        }
        if (pick < 92) {
            if (OneIn(3)) {
                return {
                    QStringLiteral("imselect:%1|%2").arg(Below(reach_ + 2) - 2).arg(Below(9) - 4)};
            }
            const QStringList preedits = {QString(), QString(), QStringLiteral("か"),
                                          QStringLiteral("かん"), QStringLiteral("e\u0301")};
            const QStringList commits = {QString(), QStringLiteral("漢"), QStringLiteral("x"),
                                         QStringLiteral("😀"), QStringLiteral("ab")};
            // A commit away from the caret that replaces nothing joins, in
            // the line editor, the typing before it into one undo step,
            // however far apart the two stand; each of the box's steps is
            // one stretch of the text. Such a commit is left out.
            const int length = Below(4);
            return {QStringLiteral("im:%1|%2|%3|%4")
                        .arg(Any(preedits), Any(commits))
                        .arg(length == 0 ? 0 : Below(7) - 3)
                        .arg(length)};
        }
        if (pick < 94) {
            return {(OneIn(2) ? QStringLiteral("clip:") : QStringLiteral("xsel:")) +
                    Any(Clipboards() + Pieces())};
        }
        if (pick < 96) {
            QString text;
            for (int n = Below(6); n > 0; --n) {
                text += Piece();
            }
            return {QStringLiteral("set:") + text};
        }
        if (pick < 97) {
            return {QStringLiteral("font:%1").arg(Any<int>({9, 12, 16, 20}))};
        }
        if (pick < 98) {
            const int width = Any<int>({0, 1, 3, 30, 90});
            return {QStringLiteral("width:%1").arg(width), Any(Steps()),
                    QStringLiteral("width:160")};
        }
        return {QStringLiteral("blur"),
                Any(QStringList{QStringLiteral("Left"), QStringLiteral("type:q"),
                                QStringLiteral("Ctrl+Z"), QStringLiteral("im:|q|0|0")}),
                QStringLiteral("focus:") +
                    Any(QStringList{QStringLiteral("tab"), QStringLiteral("backtab"),
                                    QStringLiteral("shortcut")})};
    }
    QStringList Pointing()
    {
        const int pick = Below(20);
        if (pick < 5) {
            return {QStringLiteral("click:") + Target()};
        }
        if (pick < 7) {
            return {QStringLiteral("shiftclick:") + Target()};
        }
        if (pick < 10) {
            return {QStringLiteral("dblclick:") + Target()};
        }
        if (pick < 11) {
            return {QStringLiteral("tripleclick:") + Target()};
        }
        if (pick < 15) {
            QStringList drag = {QStringLiteral("down:") + Target()};
            for (int n = 1 + Below(3); n > 0; --n) {
                drag += QStringLiteral("move:") + Target();
            }
            drag += QStringLiteral("up:") + Target();
            return drag;
        }
        if (pick < 16) {
            return {QStringLiteral("middle:") + Target()};
        }
        if (pick < 17) {
            return {QStringLiteral("right:") + Target()};
        }
        const QString entry = Any(QStringList{QStringLiteral("&Undo"), QStringLiteral("&Redo"),
                                              QStringLiteral("Cu&t"), QStringLiteral("&Copy"),
                                              QStringLiteral("&Paste"), QStringLiteral("Delete"),
                                              QStringLiteral("Select All")});
        const QString step = QStringLiteral("menu:") + Target() + QLatin1Char('|') + entry;
        return entry == QLatin1String("&Redo") ? Redo(step) : QStringList{step};
    }

    std::mt19937 random_;
    // How far into the text the targets reach.
    int reach_ = 10;
    bool fromShown_ = false;
};

// A text as a C++ string literal, for a row of the table.
QString Literal(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const char32_t c : text.toUcs4()) {
        if (c == U'"' || c == U'\\') {
            out += QLatin1Char('\\') + QChar(char16_t(c));
        } else if (c == U'\n') {
            out += QLatin1String("\\n");
        } else if (c == U'\t') {
            out += QLatin1String("\\t");
        } else if (c < 0x20 || c == 0x7f) {
            out += QStringLiteral("\\%1").arg(uint(c), 3, 8, QLatin1Char('0'));
        } else if (c < 0x80) {
            out += QChar(char16_t(c));
        } else {
            const QChar::Category category = QChar::category(c);
            const bool plain =
                QChar::isPrint(c) && category != QChar::Mark_NonSpacing &&
                category != QChar::Mark_Enclosing && category != QChar::Mark_SpacingCombining &&
                category != QChar::Other_Format && category != QChar::Separator_Space;
            if (plain) {
                out += QString::fromUcs4(&c, 1);
            } else if (c <= 0xffff) {
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            } else {
                out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
            }
        }
    }
    return out + QLatin1Char('"');
}

// The script as a row of the table.
QString Row(const QString& name, const Script& s)
{
    QStringList steps;
    for (const QString& step : s.steps) {
        steps += Literal(step);
    }
    return QStringLiteral("row(%1, QStringLiteral(%2), %3, {%4}, %5, %6, %7, QStringLiteral(%8));")
        .arg(Literal(name), Literal(s.text))
        .arg(s.cursor)
        .arg(steps.join(QStringLiteral(", ")))
        .arg(s.selectionStart)
        .arg(s.selectionLength)
        .arg(s.width)
        .arg(Literal(s.clipboard));
}

// The shortest script found that still parts the editors: the steps up to
// the first parting, without those that did nothing, then without each
// run of steps that is not needed, and with a plainer start where that
// still fails. Every script tried keeps clear of the differences on
// purpose, and is one the line editor can do whole: a row of the table.
Script Shrink(Script script, qsizetype failingSteps, const std::vector<bool>& hidden)
{
    const auto fails = [](const Script& s) {
        if (!KeepsClear(s.steps)) {
            return false;
        }
        bool readable = false;
        return !Divergence(s, false, &readable, nullptr, true).message.isEmpty() && readable;
    };
    Script tried = script;
    tried.steps = script.steps.mid(0, failingSteps);
    for (qsizetype i = tried.steps.size() - 1; i >= 0; --i) {
        if (std::size_t(i) < hidden.size() && hidden[std::size_t(i)]) {
            tried.steps.removeAt(i);
        }
    }
    if (fails(tried)) {
        script = tried;
    }
    for (qsizetype chunk = std::max<qsizetype>(1, script.steps.size() / 2); chunk >= 1;
         chunk /= 2) {
        for (qsizetype at = 0; at < script.steps.size();) {
            tried = script;
            tried.steps.remove(at, std::min(chunk, script.steps.size() - at));
            if (fails(tried)) {
                script = tried;
            } else {
                at += chunk;
            }
        }
    }
    const auto plainer = [&](auto change) {
        Script s = script;
        change(s);
        if (fails(s)) {
            script = s;
        }
    };
    plainer([](Script& s) { s.selectionStart = s.selectionLength = 0; });
    plainer([](Script& s) { s.cursor = 0; });
    plainer([](Script& s) { s.width = 160; });
    plainer([](Script& s) { s.clipboard = QStringLiteral("clip"); });
    return script;
}

// The seeds to run: FENDRAL_TEXT_BOX_SEEDS="N" for 1 to N, "A-B" for A to
// B; `first` to `last` where it is not set.
std::pair<std::uint32_t, std::uint32_t> Seeds(std::uint32_t first, std::uint32_t last)
{
    const QString seeds = qEnvironmentVariable("FENDRAL_TEXT_BOX_SEEDS");
    if (seeds.isEmpty()) {
        return {first, last};
    }
    const QStringList range = seeds.split(QLatin1Char('-'));
    if (range.size() == 2) {
        return {range[0].toUInt(), range[1].toUInt()};
    }
    return {1, seeds.toUInt()};
}

// What is wrong with the box's state, or an empty text: its positions stay
// in its text, its caret shows (where `caretShown`) when the box has room
// for it, and a point anywhere reads as a position of the text.
QString Unsound(const TEdit* box, bool caretShown)
{
    const QString text = box->text();
    const qsizetype size = text.size();
    const qsizetype cursor = box->cursorPosition();
    if (cursor < 0 || cursor > size) {
        return QStringLiteral("the caret at %1 of %2").arg(cursor).arg(size);
    }
    if (box->hasSelectedText() &&
        (box->selectionStart() < 0 || box->selectionStart() + box->selectionLength() > size)) {
        return QStringLiteral("the selection %1+%2 of %3")
            .arg(box->selectionStart())
            .arg(box->selectionLength())
            .arg(size);
    }
    // Not looked for in a text that begins with a combining mark (one
    // cluster with no base as far as the marks go) or right to left (the
    // box lays out every text left to right; its caret may then stand out of
    // sight): see LaidOutApart.
    // Nor at a combining mark: in a run of them the box reads the text
    // around the caret only so far.
    const bool apart = size > 0 && (text.at(0).isMark() || text.isRightToLeft() ||
                                    (cursor > 0 && text.at(cursor - 1).isMark()) ||
                                    (cursor < size && text.at(cursor).isMark()));
    if (caretShown && !apart && box->width() >= 40 && box->hasFocus()) {
        const QRect caret = box->CaretRect(cursor);
        if (caret.isEmpty() || !box->rect().contains(caret.topLeft())) {
            return QStringLiteral("the caret at %1 shows at (%2, %3) %4x%5")
                .arg(cursor)
                .arg(caret.x())
                .arg(caret.y())
                .arg(caret.width())
                .arg(caret.height());
        }
    }
    for (const int x : {-500, -1, 0, box->width() / 2, box->width(), box->width() + 500}) {
        const qsizetype at = box->PositionAt({x, box->height() / 2});
        if (at < 0 || at > size) {
            return QStringLiteral("x %1 read as position %2 of %3").arg(x).arg(at).arg(size);
        }
    }
    const int imCursor = box->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int imAnchor = box->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    const qsizetype around = box->inputMethodQuery(Qt::ImSurroundingText).toString().size();
    if (imCursor < 0 || imCursor > around || imAnchor < 0 || imAnchor > around) {
        return QStringLiteral("the input method's caret %1 and anchor %2 in %3")
            .arg(imCursor)
            .arg(imAnchor)
            .arg(around);
    }
    return {};
}

// Whether the pixels of `r` in `image` hold ink: any pixel far from the
// background's colour.
bool HasInk(const QImage& image, const QRect& r, QColor background)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                192) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TextBoxTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    TEdit* box = nullptr;
    QPlatformTheme* offscreenTheme = nullptr;
    std::unique_ptr<DesktopKeys> desktopKeys;

    // The differential run: the rows' columns are the same for the keys,
    // the mouse and the input method.
    static void scriptColumns()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("steps");
    }
    static void row(const char* name, const QString& text, int cursor, const QStringList& steps,
                    int selectionStart = 0, int selectionLength = 0, int width = 160,
                    const QString& clipboard = QStringLiteral("clip"))
    {
        QTest::newRow(name) << text << cursor << selectionStart << selectionLength << clipboard
                            << width << steps;
    }
    static void runBoth()
    {
        Script script;
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, clipboard);
        QFETCH(int, width);
        QFETCH(QStringList, steps);
        script = {text, cursor, selectionStart, selectionLength, clipboard, width, steps};
        bool readable = false;
        const Parting parting = Divergence(script, true, &readable);
        QVERIFY2(readable, "the script does not read, or the line editor has no focus");
        if (!parting.message.isEmpty()) {
            QFAIL(qPrintable(parting.message));
        }
    }

    // A fresh box alone in its window, focused.
    void makeBox(int width = 160)
    {
        window = std::make_unique<QWidget>();
        window->resize(width + 20, 40);
        box = new TEdit(window.get());
        box->setFont(BoxFont());
        box->setGeometry(10, 8, width, 24);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        box->setFocus(Qt::OtherFocusReason);
        QVERIFY(box->hasFocus());
    }
    QRect inside() const { return box->rect().adjusted(2, 2, -2, -2); }
    // The caret shows inside the box.
    bool caretInside() const
    {
        const QRect caret = box->CaretRect(box->cursorPosition());
        return !caret.isEmpty() && inside().contains(caret.topLeft());
    }
    bool drawn(qsizetype position) const
    {
        const QRect r = box->CharacterRect(position);
        if (r.isEmpty() || !inside().contains(r.center())) {
            return false;
        }
        const QImage image = box->grab().toImage();
        return HasInk(image, r, box->palette().color(QPalette::Base));
    }
    static QString longDigits(qsizetype n)
    {
        QString s(n, QLatin1Char('0'));
        for (qsizetype i = 0; i < n; ++i) {
            s[i] = QLatin1Char(static_cast<char>('0' + i % 10));
        }
        return s;
    }

private slots:
    // Every test with the offscreen platform's own keys (Windows' bindings)
    // and again with those of X11, GNOME and KDE.
    void initTestCase_data()
    {
        QTest::addColumn<int>("keys");
        QTest::newRow("the platform's keys") << -1;
        QTest::newRow("X11 keys") << int(QPlatformTheme::X11KeyboardScheme);
        QTest::newRow("GNOME keys") << int(QPlatformTheme::GnomeKeyboardScheme);
        QTest::newRow("KDE keys") << int(QPlatformTheme::KdeKeyboardScheme);
    }
    void init()
    {
        QFETCH_GLOBAL(int, keys);
        desktopKeys.reset();
        QGuiApplicationPrivate::platform_theme = offscreenTheme;
        if (keys >= 0) {
            desktopKeys = std::make_unique<DesktopKeys>(
                offscreenTheme, static_cast<QPlatformTheme::KeyboardSchemes>(keys));
            QGuiApplicationPrivate::platform_theme = desktopKeys.get();
        }
        if (keys >= 0) {
            QVERIFY(!QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty());
        }
    }
    void cleanupTestCase() { QGuiApplicationPrivate::platform_theme = offscreenTheme; }
    void initTestCase()
    {
        offscreenTheme = QGuiApplicationPrivate::platform_theme;
        QVERIFY(offscreenTheme);
        // A triple click is one within the double-click time of the last,
        // in the time of the clock: long enough for a loaded machine.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(5000);
        // The caret shows for good, in both: their pictures are compared.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void cleanup()
    {
        window.reset();
        box = nullptr;
    }

    void keysAsTheLineEditor_data()
    {
        scriptColumns();
        const QString words = QStringLiteral("one two, three.four  five");
        const QStringList arrows = {"Left", "Right", "Home", "End", "Up", "Down", "PgUp", "PgDown"};
        // Each moving key with and without Shift and Ctrl, from the middle
        // of a word, and again from a selection of each direction.
        for (const QString& arrow : arrows) {
            for (const char* mods : {"", "Shift+", "Ctrl+", "Ctrl+Shift+"}) {
                const QString k = QLatin1String(mods) + arrow;
                const QByteArray name = k.toUtf8();
                row(QByteArray(name + " in a word").constData(), words, 9, {k, k, k});
                row(QByteArray(name + " from a forward selection").constData(), words, 0, {k, k}, 4,
                    5);
                row(QByteArray(name + " from a backward selection").constData(), words, 0, {k, k},
                    9, -5);
            }
        }
        row("word moves through spaces and punctuation", words, 0,
            {"Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right",
             "Ctrl+Right", "Ctrl+Right", "Ctrl+Left", "Ctrl+Left", "Ctrl+Left", "Ctrl+Left",
             "Ctrl+Left", "Ctrl+Left", "Ctrl+Left", "Ctrl+Left"});
        for (const char* k : {"Backspace", "Del", "Ctrl+Backspace", "Ctrl+Del", "Shift+Backspace",
                              "Shift+Del", "Ctrl+Shift+Backspace", "Ctrl+Shift+Del"}) {
            row(QByteArray(QByteArray(k) + " in a word").constData(), words, 10, {k, k, k});
            row(QByteArray(QByteArray(k) + " at the ends").constData(), words, 0,
                {k, "End", k, "Home", k});
            row(QByteArray(QByteArray(k) + " on a selection").constData(), words, 0, {k, k}, 8, 6);
        }
        row("Ctrl+A, copy and paste", words, 3,
            {"Ctrl+A", "Ctrl+C", "End", "Ctrl+V", "Ctrl+V", "Ctrl+A", "Ctrl+X", "Ctrl+V"});
        row("the Insert keys", words, 3,
            {"Shift+Right", "Shift+Right", "Ctrl+Ins", "End", "Shift+Ins", "Shift+Left",
             "Shift+Del", "Ins", "Ctrl+Shift+Ins", "Alt+Ins", "Shift+Ins"});
        row("paste over a selection, and nothing to paste", words, 0, {"Ctrl+V", "Ctrl+Z"}, 4, 3);
        row("a paste of line breaks, tabs and control characters", words, 3,
            {"Ctrl+V", "End", "Home", "Ctrl+Right", "Ctrl+Right", "Shift+End", "Ctrl+C"}, 0, 0, 160,
            QStringLiteral("a\nb\tc\u2028d\u2029e\x01f\ufffcg\rh"));
        row("an empty clipboard", words, 2, {"Ctrl+V", "Shift+Right", "Ctrl+V", "Ctrl+Z"}, 0, 0,
            160, QString());
        row("X11's Ctrl+K and Ctrl+U, and other Ctrl letters", words, 8,
            {"Ctrl+K", "Ctrl+U", "Ctrl+E", "Ctrl+B", "Ctrl+F", "Ctrl+D", "Ctrl+H", "Ctrl+W",
             "Ctrl+Q", "Ctrl+Shift+A"});
        row("undo and redo a run of typing", QStringLiteral("128"), 3,
            {"type:45", "Left", "type:6", "Backspace", "Backspace", "Ctrl+Z", "Ctrl+Z", "Ctrl+Z",
             "Ctrl+Z", "Ctrl+Shift+Z~"});
        row("redo by each key", QStringLiteral("128"), 3,
            {"type:45", "Left", "Del", "Ctrl+Z", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+Z",
             "Ctrl+Z", "Alt+Shift+Backspace", "Ctrl+Y", "Ctrl+Shift+Z"});
        row("undo typing over a selection", QStringLiteral("abcdef"), 0,
            {"type:xy", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Z"}, 1, 3);
        row("undo a run of Delete, then Backspace", QStringLiteral("abcdef"), 2,
            {"Del", "Del", "Backspace", "Ctrl+Z", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Shift+Z"});
        row("undo a paste", QStringLiteral("abc"), 1,
            {"type:x", "Ctrl+V", "type:y", "Ctrl+Z", "Ctrl+Z", "Ctrl+Z", "Ctrl+Y~", "Ctrl+Y~"});
        row("undo a cut and a word delete", QStringLiteral("one two three"), 4,
            {"Ctrl+Shift+Right", "Ctrl+X", "Ctrl+Del", "Ctrl+Backspace", "Ctrl+Z", "Ctrl+Z",
             "Ctrl+Z", "Ctrl+Y"});
        row("undo after Ctrl+A", QStringLiteral("128"), 3, {"type:4", "Ctrl+A", "Ctrl+Z"});
        // A selection taken away by a key, and the run after it: one step.
        for (const char* first :
             {"Backspace", "Del", "Ctrl+X", "Shift+Del", "Ctrl+Backspace", "Ctrl+Del"}) {
            row(QByteArray(QByteArray("undo a selection's removal by ") + first).constData(),
                QStringLiteral("one two three"), 0,
                {first, "Backspace", "Backspace", "Ctrl+Z", "Ctrl+Z", "Ctrl+Y", first, "Del",
                 "Ctrl+Z", first, "type:xy", "Ctrl+Z", "Ctrl+Z", "Ctrl+Y"},
                4, 5);
        }
        row("typing after an undo", QStringLiteral("ab"), 2,
            {"type:cd", "Backspace", "Ctrl+Z", "type:e", "Ctrl+Z", "Ctrl+V", "Ctrl+Z",
             "type:f",  "Ctrl+Z",    "Left",   "type:g", "Ctrl+Z", "type:h", "Ctrl+Z",
             "Ctrl+Z",  "Ctrl+Y",    "Ctrl+Y", "type:i", "Ctrl+Z", "Ctrl+Z"});
        row("keypad keys", QStringLiteral("one two three"), 5,
            {"Num+Left", "Num+Right", "Num+Home", "Shift+Num+End", "Num+Del", "Ctrl+Z",
             "Ctrl+Num+Left", "Num+Backspace", "Num+5|5", "Num++|+", "Num+Up"});
        row("Return, Enter, Escape and Tab-less keys", QStringLiteral("128"), 1,
            {"Return", "Enter", "Esc", "F1", "Menu", "Shift+Return", "Ctrl+Return"});
        row("printable text with modifiers", QStringLiteral(""), 0,
            {"type:a1 ;", "Shift+B", "Alt+C", "Alt+Shift+D", "Meta+E", "Ctrl+Alt+E|€",
             "Ctrl+Alt+Q|@", "Ctrl+F|f", "Ctrl+Shift+G|G", "Meta+Shift+H", "Alt+Meta+I"});
        row("accents and emoji", QStringLiteral(""), 0,
            {"type:é", "type:e\u0301", "type:😀", "type:👩\u200d💻", "Left", "Left", "Left", "Left",
             "Right", "Shift+Left", "Backspace", "Backspace", "Backspace", "Home", "Del", "Del",
             "Del", "Ctrl+Z"});
        row("moving over emoji and combining marks", QStringLiteral("ae\u0301😀👩\u200d💻z"), 0,
            {"Right", "Right", "Right", "Right", "Right", "End", "Left", "Left", "Left", "Left",
             "Shift+End", "Ctrl+Left", "Ctrl+Right", "Home", "Ctrl+Right"});
        row("Arabic and Hebrew words", QStringLiteral("abc مرحبا بالعالم שלום עולם xyz"), 0,
            {"Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right",
             "Right", "Right", "Backspace", "Del", "Ctrl+Backspace", "End", "Ctrl+Left",
             "Shift+Ctrl+Left"});
        row("a text longer than the box", QStringLiteral("0123456789").repeated(8), 0,
            {"End", "Home", "Ctrl+Right", "End", "Backspace", "Backspace", "Backspace", "Home",
             "Del", "Right", "Right", "End", "Left", "Left", "Left", "Left", "Left", "Left"},
            0, 0, 90);
        row("typing past the box's end", QString(), 0,
            {"type:abcdefghijklmnopqrstuvwxyz", "type:0123456789", "Home", "End", "Ctrl+Z"}, 0, 0,
            60);
    }
    void keysAsTheLineEditor() { runBoth(); }

    void mouseAsTheLineEditor_data()
    {
        scriptColumns();
        const QString words = QStringLiteral("one two, three.four");
        row("a click on each part", words, 0,
            {"click:0", "click:2", "click:5", "click:18", "click:40", "click:right"});
        row("Shift and a click", words, 2, {"shiftclick:10", "shiftclick:0", "click:4"});
        row("a drag either way", words, 2,
            {"down:1", "move:4", "move:9", "up:9", "down:12", "move:3", "up:3"});
        row("a drag past either end", words, 6,
            {"down:6", "move:right", "move:left", "move:right", "move:right+", "up:right+"});
        row("double-clicks on words, spaces and punctuation", words, 0,
            {"dblclick:1", "dblclick:3", "dblclick:4", "dblclick:7", "dblclick:8", "dblclick:12",
             "dblclick:14", "dblclick:18", "dblclick:40"});
        row("a triple click", words, 0, {"tripleclick:5", "click:2"});
        row("typing over what the mouse selected", words, 0,
            {"dblclick:5", "type:X", "Ctrl+Z", "tripleclick:1", "Backspace", "type:y", "Ctrl+Z",
             "Ctrl+Z", "down:2", "move:6", "up:6", "Del", "Ctrl+Z"});
        row("the middle button's paste", words, 3,
            {"middle:10", "Ctrl+Z", "middle:1", "Ctrl+Z", "Ctrl+Y", "Shift+Right", "middle:5",
             "Ctrl+Shift+Ins", "Ctrl+Z"});
        row("what a selection copies to the X selection", words, 3,
            {"Shift+Right", "Shift+Ctrl+Right", "Ctrl+A", "Right", "dblclick:5", "tripleclick:2",
             "down:1", "move:4", "up:4", "shiftclick:9", "Ctrl+C"});
        row("right press on a selection", words, 0, {"right:5", "Ctrl+C", "right:1"}, 4, 3);
        row("right press with nothing selected", words, 0,
            {"type:x", "right:2", "Ctrl+A", "right:2"});
        row("the menu's entries chosen", words, 0,
            {"menu:2|&Paste", "menu:2|Select All", "menu:2|Cu&t", "menu:2|&Undo", "menu:2|&Redo",
             "menu:2|&Undo", "shiftclick:6", "menu:2|Delete", "type:q", "menu:2|&Undo",
             "menu:2|&Copy", "End", "menu:2|&Paste", "menu:38|&Undo"});
        row("the focus going and coming", words, 2,
            {"shiftclick:6", "blur", "focus:tab", "Right", "blur", "focus:backtab", "Left", "blur",
             "focus:shortcut", "type:x", "blur", "Ctrl+Z"});
        row("right press on an empty box", QString(), 0, {"right:0"}, 0, 0, 160, QString());
        row("a drag past the end of a long text", QStringLiteral("abcdefghij").repeated(6), 0,
            {"down:2", "move:right", "move:right+", "move:right", "move:right+", "up:right+",
             "down:right", "move:left", "move:left+", "move:left", "up:left"},
            0, 0, 90);
    }
    void mouseAsTheLineEditor() { runBoth(); }

    void inputMethodAsTheLineEditor_data()
    {
        scriptColumns();
        row("a preedit then its commit", QStringLiteral("12"), 1,
            {"im:か||0|0", "im:かん||0|0", "im:|漢|0|0", "End", "Ctrl+Z"});
        row("a commit replacing text before the caret", QStringLiteral("abcdef"), 4,
            {"im:|XY|-2|2", "im:|Z|-1|0", "im:|W|1|1", "Ctrl+Z"});
        row("a replacement with no commit", QStringLiteral("abcdef"), 4,
            {"im:||-3|1", "im:||0|1", "im:||-1|1"});
        row("a preedit over a selection", QStringLiteral("abcdef"), 0,
            {"im:x||0|0", "im:|y|0|0", "Ctrl+Z"}, 1, 3);
        row("a commit over a selection", QStringLiteral("abcdef"), 0, {"im:|y|0|0", "Ctrl+Z"}, 1,
            3);
        row("the input method's selection", QStringLiteral("abcdef"), 2,
            {"imselect:1|3", "imselect:5|-2", "imselect:3|0", "type:q"});
        row("a preedit with the input method's selection", QStringLiteral("abcdef"), 1,
            {"im:k||0|0", "imselect:0|2", "im:|K|0|0", "Ctrl+Z"});
        row("a commit between typed keys", QStringLiteral(""), 0,
            {"type:a", "im:|b|0|0", "type:c", "Ctrl+Z", "Ctrl+Y"});
        // Found by the random scripts below.
        row("a commit beside a selection is one change and one step",
            QStringLiteral("one two three"), 0, {"dblclick:5", "im:|X|-2|1", "Ctrl+Z"});
        row("a commit over a selection and a span after it", QStringLiteral("one two three"), 0,
            {"im:|X|1|2", "Ctrl+Z", "Ctrl+Shift+Z~"}, 2, 3);
        row("a commit away from the caret, undone", QStringLiteral("one two three"), 0,
            {"im:|X|3|0", "Ctrl+Z", "Ctrl+Y~"});
        row("the input method's selection from before the text", QStringLiteral("three.four a"), 0,
            {"imselect:-2|4", "imselect:-1|4", "imselect:3|-9", "type:q"});
        row("a move of the caret to an end ends the composition", QStringLiteral("one two"), 3,
            {"im:か||0|0", "End", "im:か||0|0", "Shift+Home", "im:か||0|0", "Ctrl+A", "type:q"});
    }
    void inputMethodAsTheLineEditor() { runBoth(); }

    // Random scripts of the table's words on both editors: a few hundred
    // from fixed seeds, others by FENDRAL_TEXT_BOX_SEEDS. Where the two
    // part, the script is shrunk and told as a row for the tables above.
    void randomScriptsAsTheLineEditor()
    {
        const auto [first, last] = Seeds(1, 100);
        PointOnlyWhereItFits = true;
        QStringList failures;
        qsizetype steps = 0;
        qsizetype scripts = 0;
        qsizetype cut = 0;
        for (std::uint32_t seed = first; seed <= last && failures.size() < 10; ++seed) {
            const Script script = ScriptMaker(seed).Make(30);
            bool readable = false;
            std::vector<bool> hidden;
            const Parting parting = Divergence(script, false, &readable, &hidden, true);
            steps += script.steps.size();
            ++scripts;
            cut += parting.compared >= 0 ? 1 : 0;
            if (parting.message.isEmpty()) {
                continue;
            }
            const Script shrunk = Shrink(script, parting.steps, hidden);
            const Parting again = Divergence(shrunk, true, &readable, nullptr, true);
            failures += QStringLiteral("seed %1: %2\n    %3")
                            .arg(QString::number(seed),
                                 again.message.isEmpty() ? parting.message : again.message,
                                 Row(QStringLiteral("seed %1").arg(seed), shrunk));
        }
        PointOnlyWhereItFits = false;
        qInfo("%lld steps in %lld scripts; %lld cut short at a text laid out apart",
              static_cast<long long>(steps), static_cast<long long>(scripts),
              static_cast<long long>(cut));
        if (!failures.isEmpty()) {
            QFAIL(qPrintable(failures.join(QLatin1Char('\n'))));
        }
    }

    // The box alone, where the line editor cannot go: texts of 100,000
    // characters (digits, words, only combining marks, emoji, mixed
    // directions) under random scripts aimed at what shows, with the font
    // and the width changed on the way, and the box's positions asked in
    // and out of the text between the steps. Its state stays whole.
    void randomScriptsOnALongText()
    {
        const auto [first, last] = Seeds(1, 5);
        std::vector<std::uint32_t> seeds;
        for (std::uint32_t seed = first; seed <= last; ++seed) {
            seeds.push_back(seed);
        }
        if (qEnvironmentVariableIsEmpty("FENDRAL_TEXT_BOX_SEEDS")) {
            // Scripts that once left the caret out of the part shown, after
            // right-to-left text typed into a long one.
            seeds.insert(seeds.end(), {13, 16, 19});
        }
        for (const std::uint32_t seed : seeds) {
            ScriptMaker maker(seed);
            const Script script = maker.Make(40, maker.LongText(100'000));
            Run<TEdit> run(script.text, maker.Below(100'001), 0, 0, script.width);
            QVERIFY(run.ready());
            TEdit* edit = run.editor();
            // Whether the caret is to show: not after ShowPosition put it out
            // of sight, until the caret or the text moves again.
            bool shown = true;
            for (qsizetype i = 0; i < script.steps.size(); ++i) {
                const auto state = [edit] {
                    return std::tuple{edit->cursorPosition(), edit->selectionStart(),
                                      edit->text().size(), edit->width()};
                };
                const auto before = state();
                run.Step(script.steps[i]);
                shown = shown || state() != before;
                const int size = int(edit->text().size());
                const auto anywhere = [&] { return qsizetype(maker.Below(size + 41)) - 20; };
                const int call = maker.Below(6);
                const qsizetype p1 = anywhere();
                const qsizetype p2 = anywhere();
                switch (call) {
                case 0:
                    edit->setCursorPosition(p1);
                    shown = true;
                    break;
                case 1:
                    edit->setSelection(p1, p2);
                    shown = true;
                    break;
                case 2:
                    // The caret may go out of sight: no step shows it again.
                    edit->ShowPosition(p1);
                    shown = false;
                    break;
                case 3:
                    shown = true;
                    edit->ReplaceRange(p1, p2,
                                       maker.OneIn(2) ? QString() : QStringLiteral("\u0301x"));
                    break;
                default:
                    break;
                }
                for (int n = 0; n < 4; ++n) {
                    const qsizetype at = anywhere();
                    const QRect character = edit->CharacterRect(at);
                    const QRect caret = edit->CaretRect(at);
                    QVERIFY(character.isEmpty() || character.width() > 0);
                    QVERIFY(caret.isEmpty() || caret.height() > 0);
                }
                edit->grab();
                const QString unsound = Unsound(edit, shown);
                QVERIFY2(
                    unsound.isEmpty(),
                    qPrintable(QStringLiteral("seed %1, step %2 (%3, after %4): %5")
                                   .arg(seed)
                                   .arg(i + 1)
                                   .arg(script.steps[i],
                                        script.steps.mid(0, i).join(QLatin1String(", ")) +
                                            QStringLiteral(" on ") + Literal(edit->text().left(12)),
                                        unsound)));
            }
        }
    }

    // --- What only the box does: texts of a million characters --------------

    void pasteOfAMillionShowsItsEnd()
    {
        makeBox();
        const QString pasted = longDigits(1'000'000);
        box->setText(QStringLiteral("128"));
        box->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text().size(), pasted.size());
        QCOMPARE(box->cursorPosition(), pasted.size());
        QVERIFY(caretInside());
        for (qsizetype i = pasted.size() - 5; i < pasted.size(); ++i) {
            QVERIFY2(drawn(i), qPrintable(QString::number(i)));
        }
        // The end stands at the box's right edge: a pixel or two short of
        // it, past the margin.
        const int endX = box->CaretRect(pasted.size()).x();
        QVERIFY2(endX >= inside().right() - 5 && endX <= inside().right(),
                 qPrintable(QString::number(endX)));
        QVERIFY(box->CharacterRect(0).isEmpty());

        QTest::keyClick(box, Qt::Key_Home);
        QCOMPARE(box->cursorPosition(), 0);
        QVERIFY(caretInside());
        QVERIFY(drawn(0));
        QVERIFY(drawn(1));
        QVERIFY(box->CharacterRect(pasted.size() - 1).isEmpty());

        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, QStringLiteral("x"));
        QCOMPARE(box->text().size(), pasted.size() + 1);
        QVERIFY(box->text().endsWith(QLatin1String("789x")));
        QVERIFY(drawn(pasted.size()));
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), pasted);
        QVERIFY(caretInside());

        // Undo: the Backspace, the typing, then the paste; and back again.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), pasted);
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("128"));
        QCOMPARE(box->selectedText(), QStringLiteral("128"));
        QVERIFY(drawn(0));
        QTest::keyClick(box, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(box->text(), pasted);
        QCOMPARE(box->cursorPosition(), pasted.size());
        QVERIFY(!box->hasSelectedText());
        QVERIFY(drawn(pasted.size() - 1));
    }

    void scrolledTheEndNeverStandsShort()
    {
        makeBox(90);
        const QString text = longDigits(1'000'000);
        box->setText(text);
        const int right = inside().right();
        // Backspace from the end while scrolled: the text comes back from
        // the left and its end stays at the box's right edge.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(box, Qt::Key_Backspace);
            QVERIFY(caretInside());
            const int end = box->CaretRect(box->text().size()).x();
            QVERIFY2(end >= right - 5 && end <= right, qPrintable(QString::number(end)));
        }
        // Left to the start and on: the caret never leaves the box.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(box, Qt::Key_Right);
            QVERIFY(caretInside());
        }
        QCOMPARE(box->cursorPosition(), 40);
    }

    void wordMovesOverAMillionDigits()
    {
        makeBox();
        const QString digits = QString(1'000'000, QLatin1Char('7'));
        box->setText(QStringLiteral("a ") + digits + QStringLiteral(" b"));
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(box->cursorPosition(), 2);
        // Each move goes forward, a long way at a time: the run's end is
        // reached in a few dozen moves, not a million.
        int moves = 0;
        while (box->cursorPosition() < digits.size() + 2 && moves < 100) {
            const qsizetype before = box->cursorPosition();
            QTest::keyClick(box, Qt::Key_Right, Qt::ControlModifier);
            QVERIFY(box->cursorPosition() > before);
            QVERIFY(caretInside());
            ++moves;
        }
        QVERIFY2(moves < 100, qPrintable(QString::number(moves)));
        QCOMPARE(box->cursorPosition(), digits.size() + 3);
        // And back, to the run's start.
        moves = 0;
        while (box->cursorPosition() > 2 && moves < 100) {
            const qsizetype before = box->cursorPosition();
            QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier);
            QVERIFY(box->cursorPosition() < before);
            ++moves;
        }
        QCOMPARE(box->cursorPosition(), 2);
    }

    void dragPastTheRightEdgeScrolls()
    {
        makeBox(90);
        const QString text = longDigits(2000);
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Home);
        QWindow* w = window->windowHandle();
        const QPoint start = box->mapTo(window.get(), box->CharacterRect(1).center());
        const QPoint past = box->mapTo(window.get(), QPoint(box->width() + 5, box->height() / 2));
        // The toolkit drops a motion to where the pointer already is.
        const QPoint further = past + QPoint(1, 0);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
        QCOMPARE(box->cursorPosition(), 1);
        qsizetype last = box->cursorPosition();
        for (int i = 0; i < 30; ++i) {
            QTest::mouseMove(w, i % 2 == 0 ? past : further);
            QVERIFY(box->cursorPosition() > last);
            last = box->cursorPosition();
            QVERIFY(caretInside());
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, further);
        QTest::lastMouseTimestamp += 60000;
        QVERIFY(box->CharacterRect(0).isEmpty());
        QCOMPARE(box->selectionStart(), 1);
        QCOMPARE(box->selectedText(), text.mid(1, last - 1));
    }
};

namespace {

// Set to "start": the program starts an X server of its own and runs itself
// on it, there "run".
const char* const OnXvfb = "FENDRAL_TEXT_BOX_ON_XVFB";

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariable(OnXvfb) == QLatin1String("start")) {
        return harness::RunSelfOnXvfb(
            argc, argv,
            {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")}, 0,
            OnXvfb, QStringLiteral("run"));
    }
    QApplication application(argc, argv);
    TextBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TextBoxTest.moc"
