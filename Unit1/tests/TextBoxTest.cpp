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
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include "Harness.h"

#include <cstdio>
#include <cstring>

#include <memory>
#include <optional>
#include <random>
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
template <typename Editor> QPoint CharacterPoint(const Editor* e, Target t)
{
    const int y = e->height() / 2;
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

    // Does the step; false where the script cannot be read.
    bool Step(QString step)
    {
        if (step.endsWith(QLatin1Char('~'))) {
            step.chop(1);
        }
        overrideAccepted_ = keyAccepted_ = QStringLiteral("-");
        menu_.clear();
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

    // Where the steps aimed at a character not shown: those steps did
    // nothing. A run given them at its start takes them as hidden instead
    // of reading its own editor, so that two runs do the same steps.
    const std::vector<bool>& Hidden() const { return hidden_; }
    void FollowHidden(std::vector<bool> hidden)
    {
        hidden_ = std::move(hidden);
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
        const QPoint at = CharacterPoint(editor_, t);
        bool hidden = t.beyond == Beyond::None && !editor_->rect().contains(at);
        const std::size_t step = aimed_++;
        if (follow_) {
            hidden = step < hidden_.size() && hidden_[step];
        } else {
            hidden_.resize(step + 1);
            hidden_[step] = hidden;
        }
        if (hidden) {
            return std::nullopt;
        }
        return editor_->mapTo(window_.get(), at);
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
    std::vector<bool> hidden_;
    bool follow_ = false;
    std::size_t aimed_ = 0;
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

// What a redo of the line editor gets wrong: where it leaves the caret.
bool CaretField(const char* field)
{
    for (const char* caret :
         {"cursor", "selection start", "selected text", "caret x", "picture", "input method cursor",
          "input method anchor", "input method selection"}) {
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

// The script on one editor, read after each step. Unless `follow`, the
// steps aimed at a character it does not show are told in `hidden`; with
// it, those of `hidden` are the ones left undone.
template <typename Editor>
QList<Reading> Trace(const Script& script, std::vector<bool>* hidden, bool follow, bool* ok)
{
    QClipboard* board = QGuiApplication::clipboard();
    board->setText(script.clipboard);
    if (board->supportsSelection()) {
        board->setText(QStringLiteral("selected"), QClipboard::Selection);
    }
    Run<Editor> run(script.text, script.cursor, script.selectionStart, script.selectionLength,
                    script.width);
    if (follow) {
        run.FollowHidden(*hidden);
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
        *hidden = run.Hidden();
    }
    return trace;
}

// The script on both editors: where they first part, told as a failure
// is; empty where they agree. `readable` tells whether the line editor did
// every step, with the focus.
QString Divergence(const Script& script, bool savePictures, bool* readable)
{
    std::vector<bool> hidden;
    const QList<Reading> expected = Trace<QLineEdit>(script, &hidden, false, readable);
    bool boxOk = false;
    const QList<Reading> actual = Trace<TEdit>(script, &hidden, true, &boxOk);
    if (!boxOk && *readable) {
        return QStringLiteral("the box has no focus");
    }
    if (actual.size() != expected.size()) {
        return QStringLiteral("the box was read %1 times, the line editor %2")
            .arg(actual.size())
            .arg(expected.size());
    }
    const QStringList& steps = script.steps;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString after = i == 0 ? QStringLiteral("the start")
                                     : QStringLiteral("step %1 (%2)").arg(i).arg(steps[i - 1]);
        const bool lineEditCaretAstray = i > 0 && steps[i - 1].endsWith(QLatin1Char('~'));
        for (qsizetype f = 0; f < expected[i].size(); ++f) {
            const auto& [field, want] = expected[i][f];
            const QString got = actual[i][f].second;
            if (lineEditCaretAstray && CaretField(field)) {
                continue;
            }
            if (qstrcmp(field, "caret x") == 0 && std::abs(got.toInt() - want.toInt()) <= 1) {
                continue;
            }
            if (qstrcmp(field, "picture") == 0 && got != want) {
                return QStringLiteral("after %1 the two look different%2")
                    .arg(after,
                         savePictures ? QStringLiteral(": ") + SavePictures(want, got) : QString());
            }
            if (got != want) {
                return QStringLiteral("after %1, %2: QLineEdit \"%3\", TEdit \"%4\"")
                    .arg(after, QLatin1String(field), want, got);
            }
        }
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
        const QString divergence = Divergence(script, true, &readable);
        QVERIFY2(readable, "the script does not read, or the line editor has no focus");
        if (!divergence.isEmpty()) {
            QFAIL(qPrintable(divergence));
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
    }
    void inputMethodAsTheLineEditor() { runBoth(); }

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
