#include "TextBox.h"

#include "DoubleClickRule.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The margins between the frame's inside and the text, as the toolkit's
// line editor has them.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;

// How much of the text around a position is read to find the next
// character or word: enough for any cluster a user types, and grown for a
// longer word up to the last figure, beyond which one move goes that far.
constexpr qsizetype Context = 64;
constexpr qsizetype FirstSpan = 256;
constexpr qsizetype LongestSpan = 65536;

// The surrounding text an input method is given, either side of the caret.
constexpr qsizetype SurroundingText = 512;

// The characters a single line shows as spaces, as the toolkit's line
// editor shows them: control characters and line breaks keep the text on
// one line.
QString DisplayText(const QString& text, qsizetype from, qsizetype length)
{
    QString shown = text.mid(from, length);
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
            c = QChar(u' ');
        }
    }
    return shown;
}

int ToInt(qsizetype n) { return static_cast<int>(std::clamp<qsizetype>(n, 0, INT_MAX)); }

// The start and the end of the character (the cluster a user sees as one)
// that holds `position`, read from the text around it: a part of the text
// laid out on its own begins and ends between characters, so that an
// emoji sequence or an accented letter is shaped as it is in the whole.
qsizetype ClusterEdge(const QString& text, qsizetype position, bool end)
{
    if (position <= 0 || position >= text.size()) {
        return std::clamp<qsizetype>(position, 0, text.size());
    }
    const qsizetype from = std::max<qsizetype>(0, position - Context);
    const qsizetype to = std::min(text.size(), position + Context);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(position - from);
    if (finder.isAtBoundary()) {
        return position;
    }
    if (!end) {
        return from + std::max<qsizetype>(0, finder.toPreviousBoundary());
    }
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? to : from + next;
}

qsizetype ClusterStart(const QString& text, qsizetype position)
{
    return ClusterEdge(text, position, false);
}

qsizetype ClusterEnd(const QString& text, qsizetype position)
{
    return ClusterEdge(text, position, true);
}

// A key that types its text into the box, as the toolkit decides it for its
// own editors: Ctrl and Ctrl+Shift type nothing (AltGr, which comes as
// Ctrl+Alt, does).
bool TypesText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty()) {
        return false;
    }
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) {
        return true;
    }
    if (event->modifiers() == Qt::ControlModifier ||
        event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
        return false;
    }
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) {
        return true;
    }
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// The platform's key bindings: the toolkit's line editor reads a few keys
// by them, and takes KDE's, GNOME's and CDE's for X11's.
int KeyboardScheme()
{
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    const int scheme = theme ? theme->themeHint(QPlatformTheme::KeyboardScheme).toInt()
                             : QPlatformTheme::WindowsKeyboardScheme;
    switch (scheme) {
    case QPlatformTheme::KdeKeyboardScheme:
    case QPlatformTheme::GnomeKeyboardScheme:
    case QPlatformTheme::CdeKeyboardScheme:
        return QPlatformTheme::X11KeyboardScheme;
    default:
        return scheme;
    }
}

} // namespace

TEdit::TEdit(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    DoubleClickRule::KeepPresses(this);
    // The box fills its whole rectangle in the system's colours, whatever
    // the field's: the frame's corners in the window's, the inside in the
    // text's background.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    InstallTextBoxAccessibility();
}

TEdit::~TEdit() = default;

// --- The text and the caret -------------------------------------------------

void TEdit::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    QString old;
    if (QAccessible::isActive()) {
        old = text_;
    }
    // A composition under way is given up, as the input method is told.
    if (!preedit_.isEmpty()) {
        QGuiApplication::inputMethod()->reset();
        DropPreedit();
    }
    text_ = text;
    cursor_ = anchor_ = text_.size();
    scroll_ = 0;
    shift_ = 0;
    undo_.clear();
    redo_.clear();
    joinable_ = false;
    shownValid_ = false;
    Refresh();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, old, text_);
        QAccessible::updateAccessibility(&changed);
    }
    TellChanged(oldCursor, oldCursor != oldAnchor, false);
}

void TEdit::TellChanged(qsizetype oldCursor, bool selectionMoved, bool byUser)
{
    // A handler may write the text again: each signal carries the text it
    // tells of.
    const QString now = text_;
    if (oldCursor != cursor_) {
        emit cursorPositionChanged(oldCursor, cursor_);
    }
    if (selectionMoved) {
        emit selectionChanged();
    }
    if (byUser) {
        emit textEdited(now);
    }
    emit textChanged(now);
}

void TEdit::setCursorPosition(qsizetype position) { MoveCursor(position, false); }

QString TEdit::selectedText() const
{
    return text_.mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
}

qsizetype TEdit::selectionStart() const
{
    return hasSelectedText() ? std::min(anchor_, cursor_) : -1;
}

qsizetype TEdit::selectionLength() const { return std::abs(cursor_ - anchor_); }

void TEdit::setSelection(qsizetype start, qsizetype length)
{
    CommitPreedit();
    start = std::clamp<qsizetype>(start, 0, text_.size());
    PlaceCaret(start, start + length);
}

void TEdit::selectAll()
{
    CommitPreedit();
    PlaceCaret(0, text_.size());
}

void TEdit::deselect()
{
    if (!PlaceCaret(cursor_, cursor_)) {
        StartBlinking();
    }
}

void TEdit::CommitPreedit()
{
    if (preedit_.isEmpty()) {
        return;
    }
    // The input method commits its text with an event of its own; where it
    // does not, the composition is given up.
    QGuiApplication::inputMethod()->commit();
    if (!preedit_.isEmpty()) {
        DropPreedit();
    }
}

void TEdit::DropPreedit()
{
    preedit_.clear();
    preeditFormats_.clear();
    preeditCursor_ = 0;
    preeditCaretShown_ = true;
    shownValid_ = false;
    update();
}

void TEdit::MoveCursor(qsizetype position, bool mark)
{
    // Moving the caret ends a composition, as in the toolkit's editors.
    CommitPreedit();
    position = std::clamp<qsizetype>(position, 0, text_.size());
    if (!PlaceCaret(mark ? anchor_ : position, position)) {
        // A key that moves nothing still shows the caret at once.
        StartBlinking();
    }
}

bool TEdit::PlaceCaret(qsizetype anchor, qsizetype cursor)
{
    const qsizetype size = text_.size();
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    anchor_ = std::clamp<qsizetype>(anchor, 0, size);
    cursor_ = std::clamp<qsizetype>(cursor, 0, size);
    if (oldCursor == cursor_ && oldAnchor == anchor_) {
        return false;
    }
    joinable_ = false;
    CaretMoved(oldCursor, oldAnchor);
    return true;
}

void TEdit::Refresh()
{
    EnsureCaretVisible();
    StartBlinking();
    updateMicroFocus();
}

void TEdit::CaretMoved(qsizetype oldCursor, qsizetype oldAnchor)
{
    Refresh();
    NotifyCaret();
    const bool hadSelection = oldCursor != oldAnchor;
    const bool selectionMoved = hadSelection || hasSelectedText();
    if (oldCursor != cursor_) {
        emit cursorPositionChanged(oldCursor, cursor_);
    }
    if (selectionMoved) {
        emit selectionChanged();
    }
}

// --- Edits ------------------------------------------------------------------

void TEdit::insert(const QString& text)
{
    const qsizetype at = hasSelectedText() ? std::min(anchor_, cursor_) : cursor_;
    Edit(at, selectionLength(), text, Kind::Other, at + text.size());
}

void TEdit::clear()
{
    if (!text_.isEmpty()) {
        Edit(0, text_.size(), QString(), Kind::Other, 0);
    }
}

void TEdit::cut()
{
    if (hasSelectedText()) {
        copy();
        RemoveSelectedText(Kind::Removal);
    }
}

void TEdit::copy() const
{
    if (hasSelectedText()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(selectedText(), QClipboard::Clipboard);
        }
    }
}

void TEdit::CopyToSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection() && hasSelectedText()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

void TEdit::paste(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return;
    }
    QString pasted = clipboard->text(mode);
    if (pasted.isEmpty() && !hasSelectedText()) {
        return;
    }
    const qsizetype at = hasSelectedText() ? std::min(anchor_, cursor_) : cursor_;
    const qsizetype after = at + pasted.size();
    Edit(at, selectionLength(), std::move(pasted), Kind::Other, after);
}

void TEdit::RemoveSelectedText(Kind kind)
{
    if (hasSelectedText()) {
        const qsizetype at = std::min(anchor_, cursor_);
        Edit(at, selectionLength(), QString(), kind, at);
    }
}

void TEdit::Backspace()
{
    if (hasSelectedText()) {
        RemoveSelectedText(Kind::Removal);
        return;
    }
    if (cursor_ == 0) {
        return;
    }
    // One code point back, as the toolkit's editors take it: an accent
    // typed after its letter goes alone.
    qsizetype from = cursor_ - 1;
    if (from > 0 && text_.at(from).isLowSurrogate() && text_.at(from - 1).isHighSurrogate()) {
        --from;
    }
    Edit(from, cursor_ - from, QString(), Kind::Backspace, from);
}

void TEdit::Delete()
{
    if (hasSelectedText()) {
        RemoveSelectedText(Kind::Removal);
        return;
    }
    if (cursor_ < text_.size()) {
        const qsizetype to = NextPosition(cursor_, QTextLayout::SkipCharacters);
        Edit(cursor_, to - cursor_, QString(), Kind::Delete, cursor_);
    }
}

void TEdit::Edit(qsizetype at, qsizetype length, QString replacement, Kind kind,
                 qsizetype cursorAfter)
{
    const qsizetype size = text_.size();
    at = std::clamp<qsizetype>(at, 0, size);
    length = std::clamp<qsizetype>(length, 0, size - at);
    if (length == 0 && replacement.isEmpty()) {
        MoveCursor(cursorAfter, false);
        return;
    }
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    const qsizetype inserted = replacement.size();

    // A run of keystrokes of one kind is one step: typing on at the caret,
    // or Backspace or Delete again where the last one left it. A selection
    // taken away by a key is one step with the run that follows it.
    QString removedText = text_.mid(at, length);
    bool joined = false;
    const bool keystroke = kind == Kind::Typing || kind == Kind::Backspace || kind == Kind::Delete;
    if (joinable_ && keystroke && !undo_.empty() &&
        (undo_.back().kind == kind || undo_.back().kind == Kind::Removal) &&
        oldCursor == oldAnchor) {
        Step& last = undo_.back();
        if (kind == Kind::Typing && length == 0 && last.at + last.insertedLength == at) {
            last.insertedLength += inserted;
            joined = true;
        } else if (kind == Kind::Backspace && inserted == 0 && last.insertedLength == 0 &&
                   at + length == last.at) {
            last.removed.prepend(removedText);
            last.at = at;
            last.removedLength += length;
            joined = true;
        } else if (kind == Kind::Delete && inserted == 0 && last.insertedLength == 0 &&
                   at == last.at) {
            last.removed.append(removedText);
            last.removedLength += length;
            joined = true;
        }
        if (joined) {
            last.kind = kind;
            last.cursorAfter = last.anchorAfter = cursorAfter;
        }
    }
    if (!joined) {
        // Done again, the step before this one leaves the caret and the
        // selection as this one found them, as the toolkit's editors do.
        if (!undo_.empty()) {
            undo_.back().cursorAfter = oldCursor;
            undo_.back().anchorAfter = oldAnchor;
        }
        Step step;
        step.at = at;
        step.removedLength = length;
        step.insertedLength = inserted;
        step.removed = removedText;
        step.cursorBefore = oldCursor;
        step.anchorBefore = oldAnchor;
        step.cursorAfter = step.anchorAfter = cursorAfter;
        step.kind = kind;
        step.separated = !joinable_ || kind == Kind::Other || kind == Kind::Removal ||
                         oldCursor != oldAnchor || (kind == Kind::Typing && length > 0);
        undo_.push_back(std::move(step));
    }
    redo_.clear();

    Replace(at, length, replacement);
    // The box's text is the one copy kept of what was put in.
    replacement = QString();
    cursor_ = anchor_ = std::clamp<qsizetype>(cursorAfter, 0, text_.size());
    joinable_ = kind != Kind::Other;
    Refresh();
    if (length > 0) {
        NotifyRemoved(at, removedText);
    }
    removedText = QString();
    if (inserted > 0) {
        NotifyInserted(at, text_.mid(at, inserted));
    }
    NotifyCaret();

    if (!quiet_) {
        TellChanged(oldCursor, oldCursor != oldAnchor, true);
    }
}

void TEdit::Replace(qsizetype at, qsizetype length, const QString& replacement)
{
    if (at == 0 && length == text_.size()) {
        // The whole text: the new one is shared, not copied.
        text_ = replacement;
    } else {
        text_.replace(at, length, replacement);
        // What a long text left behind when it went is given back.
        if (text_.capacity() > 2 * text_.size() + 4096) {
            text_.squeeze();
        }
    }
    if (scroll_ > at) {
        if (scroll_ >= at + length) {
            scroll_ += replacement.size() - length;
        } else {
            scroll_ = at;
            shift_ = 0;
        }
    }
    scroll_ = std::clamp<qsizetype>(scroll_, 0, text_.size());
    shownValid_ = false;
}

void TEdit::undo()
{
    if (undo_.empty()) {
        return;
    }
    Step step = std::move(undo_.back());
    undo_.pop_back();
    // A keystroke where the undone step began goes on with the step before
    // it, as in the toolkit's editors, unless a move of the caret, a
    // selection or a paste stood between the two.
    joinable_ = !step.separated;
    ApplyStep(step, true);
    redo_.push_back(std::move(step));
}

void TEdit::redo()
{
    if (redo_.empty()) {
        return;
    }
    Step step = std::move(redo_.back());
    redo_.pop_back();
    joinable_ = redo_.empty() || !redo_.back().separated;
    ApplyStep(step, false);
    undo_.push_back(std::move(step));
}

void TEdit::ApplyStep(Step& step, bool undoing)
{
    const qsizetype oldCursor = cursor_;
    const qsizetype oldAnchor = anchor_;
    // What leaves the text now is kept by the step; what comes back, the
    // step gives up.
    const qsizetype gone = undoing ? step.insertedLength : step.removedLength;
    const qsizetype back = undoing ? step.removedLength : step.insertedLength;
    QString& kept = undoing ? step.inserted : step.removed;
    QString& given = undoing ? step.removed : step.inserted;
    kept = text_.mid(step.at, gone);
    NotifyRemoved(step.at, kept);
    Replace(step.at, gone, given);
    given = QString();
    cursor_ = undoing ? step.cursorBefore : step.cursorAfter;
    anchor_ = undoing ? step.anchorBefore : step.anchorAfter;
    cursor_ = std::clamp<qsizetype>(cursor_, 0, text_.size());
    anchor_ = std::clamp<qsizetype>(anchor_, 0, text_.size());
    Refresh();
    if (back > 0) {
        NotifyInserted(step.at, text_.mid(step.at, back));
    }
    NotifyCaret();

    TellChanged(oldCursor, oldCursor != oldAnchor || hasSelectedText(), true);
}

// --- Moving through the text ------------------------------------------------

qsizetype TEdit::NextPosition(qsizetype position, QTextLayout::CursorMode mode) const
{
    const qsizetype size = text_.size();
    if (position >= size) {
        return size;
    }
    for (qsizetype span = FirstSpan;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, position - Context);
        const qsizetype to = std::min(size, position + span);
        QTextLayout layout(DisplayText(text_, from, to - from), font());
        const qsizetype next = from + layout.nextCursorPosition(ToInt(position - from), mode);
        // The end of what was read is no boundary unless the text ends there.
        if (next < to || to == size || span >= LongestSpan) {
            return std::max(next, position + 1);
        }
    }
}

qsizetype TEdit::PreviousPosition(qsizetype position, QTextLayout::CursorMode mode) const
{
    if (position <= 0) {
        return 0;
    }
    const qsizetype size = text_.size();
    for (qsizetype span = FirstSpan;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, position - span);
        const qsizetype to = std::min(size, position + Context);
        QTextLayout layout(DisplayText(text_, from, to - from), font());
        const qsizetype previous =
            from + layout.previousCursorPosition(ToInt(position - from), mode);
        if (previous > from || from == 0 || span >= LongestSpan) {
            return std::min(previous, position - 1);
        }
    }
}

void TEdit::SelectWordAt(qsizetype position)
{
    CommitPreedit();
    const qsizetype size = text_.size();
    qsizetype next = std::min(position + 1, size);
    const qsizetype start = PreviousPosition(next, QTextLayout::SkipWords);
    qsizetype end = NextPosition(start, QTextLayout::SkipWords);
    while (end > position && end > start && text_.at(end - 1).isSpace()) {
        --end;
    }
    PlaceCaret(start, end);
}

// --- What shows -------------------------------------------------------------

namespace {

void InitPanel(const QWidget* box, QStyleOptionFrame& panel)
{
    panel.initFrom(box);
    panel.rect = box->contentsRect();
    panel.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, box);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    panel.features = QStyleOptionFrame::None;
}

std::unique_ptr<QTextLayout> LayOut(const QString& text, const QFont& font,
                                    Qt::LayoutDirection direction)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    return layout;
}

void OneLine(QTextLayout& layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
    }
    layout.endLayout();
}

} // namespace

std::unique_ptr<QTextLayout> TEdit::LayOutPart(qsizetype from, qsizetype length) const
{
    return LayOut(DisplayText(text_, from, length), font(), layoutDirection());
}

QRect TEdit::ContentsRect() const
{
    QStyleOptionFrame panel;
    InitPanel(this, panel);
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

int TEdit::LineWidth() const { return ContentsRect().width() - 2 * HorizontalMargin; }

QRect TEdit::LineRect() const
{
    // Centred as the toolkit's line editor centres its line: by the height
    // of what it shows, where that is taller than the font's line.
    const QRect r = ContentsRect();
    const int height = ShownPart().height;
    return {r.x() + HorizontalMargin, r.y() + (r.height() - height + 1) / 2,
            r.width() - 2 * HorizontalMargin, height};
}

std::pair<qsizetype, qreal> TEdit::PositionBefore(qsizetype end, qreal distance, bool atLeast) const
{
    // No character is narrower than a pixel but the invisible ones: twice
    // the distance in characters, and some, reaches further than it.
    const qsizetype most = 2 * static_cast<qsizetype>(std::ceil(std::max(distance, 0.0))) + 64;
    const qsizetype from = ClusterStart(text_, std::max<qsizetype>(0, end - most));
    // To the end of the character at `end`: a position inside one is
    // measured as the whole text has it.
    auto layout = LayOutPart(from, ClusterEnd(text_, end) - from);
    OneLine(*layout);
    const QTextLine line = layout->lineAt(0);
    const qreal total = line.cursorToX(ToInt(end - from));
    if (total < distance) {
        return {from, total};
    }
    const qreal x = total - distance;
    // Inside a cluster with no base the toolkit may answer a position
    // before the layout's start: there is none.
    int p = std::clamp(line.xToCursor(x, QTextLine::CursorBetweenCharacters), 0, ToInt(end - from));
    if (atLeast) {
        while (p > 0 && line.cursorToX(p) > x) {
            const int previous = layout->previousCursorPosition(p);
            if (previous >= p) {
                break;
            }
            p = previous;
        }
        for (;;) {
            const int next = layout->nextCursorPosition(p);
            if (next <= p || line.cursorToX(next) > x) {
                break;
            }
            p = next;
        }
    }
    return {from + p, total - line.cursorToX(p)};
}

const TEdit::Shown& TEdit::ShownPart() const
{
    if (shownValid_) {
        return shown_;
    }
    // From the first position shown, the part of it left of the box too,
    // to past the box's right edge.
    const int width = std::max(LineWidth(), 1) + shift_;
    const qsizetype size = text_.size();
    const qsizetype start = std::clamp<qsizetype>(scroll_, 0, size);
    const qsizetype most = 2 * static_cast<qsizetype>(width) + 64;
    qsizetype length = std::min<qsizetype>(size - start, 32);
    for (;;) {
        length = ClusterEnd(text_, start + length) - start;
        auto layout = LayOutPart(start, length);
        const bool preeditHere =
            !preedit_.isEmpty() && cursor_ >= start && cursor_ <= start + length;
        if (preeditHere) {
            layout->setPreeditArea(ToInt(cursor_ - start), preedit_);
            QList<QTextLayout::FormatRange> formats = preeditFormats_;
            for (QTextLayout::FormatRange& range : formats) {
                range.start += ToInt(cursor_ - start);
            }
            layout->setFormats(formats);
        }
        OneLine(*layout);
        const qreal used = layout->lineAt(0).naturalTextWidth();
        if (used > width || start + length >= size || length >= most) {
            shown_.start = start;
            shown_.length = length;
            shown_.layout = std::move(layout);
            const QFontMetrics metrics = fontMetrics();
            const QString part =
                preeditHere ? text_.mid(start, length) + preedit_ : text_.mid(start, length);
            shown_.height = std::max(metrics.boundingRect(part).height(), metrics.height());
            break;
        }
        length = std::min({size - start, most, length * 4});
    }
    shownValid_ = true;
    return shown_;
}

void TEdit::Relayout()
{
    shownValid_ = false;
    EnsureCaretVisible();
    update();
}

bool TEdit::Shows(qsizetype position) const
{
    const Shown& shown = ShownPart();
    return position >= shown.start && position <= shown.start + shown.length;
}

QPoint TEdit::TextOrigin() const
{
    const Shown& shown = ShownPart();
    const QRect line = LineRect();
    const int ascent = shown.layout && shown.layout->lineCount() > 0
                           ? qRound(shown.layout->lineAt(0).ascent())
                           : fontMetrics().ascent();
    return {line.left() - shift_, line.top() - (ascent - fontMetrics().ascent())};
}

void TEdit::EnsureCaretVisible()
{
    // The toolkit's line editor's rule, in pixels: a text that fits starts
    // at the left; else the caret stays inside, one pixel short of the right
    // edge at most, and while scrolled the text's end never stands short of
    // that edge. Here the scroll is kept as the first position shown and
    // how far left of the box it starts.
    const int width = LineWidth();
    const qsizetype size = text_.size();
    const qsizetype before = scroll_;
    const int shiftBefore = shift_;
    scroll_ = std::clamp<qsizetype>(scroll_, 0, size);
    if (width <= 2) {
        scroll_ = std::min(scroll_, cursor_);
        shift_ = 0;
    } else if (const auto [first, whole] = PositionBefore(size, width, true);
               first == 0 && qRound(whole) + 1 <= width) {
        scroll_ = 0;
        shift_ = 0;
    } else {
        shownValid_ = shownValid_ && before == scroll_ && shiftBefore == shift_;
        const Shown& shown = ShownPart();
        const QTextLine line = shown.layout->lineAt(0);
        const qsizetype shownEnd = shown.start + shown.length;
        const bool preeditHere =
            !preedit_.isEmpty() && cursor_ >= shown.start && cursor_ <= shownEnd;
        const int caretAt =
            ToInt(cursor_ - shown.start) + (preeditHere ? ToInt(preeditCursor_) : 0);
        const int caret = cursor_ < shown.start ? -1
                          : cursor_ > shownEnd  ? width
                                                : qRound(line.cursorToX(caretAt)) - shift_;
        if (caret >= width) {
            // The caret after the composition's part before it: the text
            // before the caret stands that much further left.
            int composed = 0;
            if (!preedit_.isEmpty()) {
                auto part = LayOut(preedit_, font(), layoutDirection());
                OneLine(*part);
                composed = qRound(part->lineAt(0).cursorToX(ToInt(preeditCursor_)));
            }
            const int room = std::max(width - 1 - composed, 0);
            const auto [p, distance] = PositionBefore(cursor_, room, true);
            scroll_ = p;
            shift_ = qRound(distance) - room;
        } else if (caret < 0) {
            scroll_ = cursor_;
            shift_ = 0;
        } else if (size <= shownEnd) {
            const int endAt =
                ToInt(size - shown.start) + (preeditHere ? ToInt(preedit_.size()) : 0);
            if (qRound(line.cursorToX(endAt)) - shift_ + 1 < width) {
                // The composition stands between the two, as wide as it is.
                int composed = 0;
                if (preeditHere) {
                    auto part = LayOut(preedit_, font(), layoutDirection());
                    OneLine(*part);
                    composed = qRound(part->lineAt(0).naturalTextWidth());
                }
                const int room = std::max(width - 2 - composed, 0);
                const auto [p, distance] = PositionBefore(size, room, true);
                scroll_ = p;
                shift_ = qRound(distance) - room;
            }
        }
    }
    shift_ = std::max(shift_, 0);
    if (scroll_ != before || shift_ != shiftBefore) {
        shownValid_ = false;
    }
    // Whatever a text of both directions makes of the rule above, the caret
    // is in what shows: else the shown part starts at its character.
    if (width > 2 && !Shows(cursor_)) {
        scroll_ = ClusterStart(text_, cursor_);
        shift_ = 0;
        shownValid_ = false;
    }
}

void TEdit::ShowPosition(qsizetype position)
{
    const qsizetype keep = cursor_;
    cursor_ = std::clamp<qsizetype>(position, 0, text_.size());
    EnsureCaretVisible();
    cursor_ = keep;
    update();
}

QRect TEdit::CaretRect(qsizetype position) const
{
    if (!Shows(position)) {
        return {};
    }
    const Shown& shown = ShownPart();
    int local = ToInt(position - shown.start);
    if (!preedit_.isEmpty() && position > cursor_) {
        local += ToInt(preedit_.size());
    } else if (!preedit_.isEmpty() && position == cursor_) {
        local += ToInt(preeditCursor_);
    }
    const qreal x = shown.layout->lineAt(0).cursorToX(local);
    const QRect line = LineRect();
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return {TextOrigin().x() + qRound(x), line.top(), width, line.height()};
}

QRect TEdit::CharacterRect(qsizetype position) const
{
    if (position < 0 || position >= text_.size() || !Shows(position)) {
        return {};
    }
    const Shown& shown = ShownPart();
    // A character of two code units is one rectangle, given for either.
    qsizetype first = position;
    if (first > 0 && text_.at(first).isLowSurrogate() && text_.at(first - 1).isHighSurrogate()) {
        --first;
    }
    qsizetype next = first + 1;
    if (next < text_.size() && text_.at(first).isHighSurrogate() &&
        text_.at(next).isLowSurrogate()) {
        ++next;
    }
    first = std::max(first, shown.start);
    next = std::min(shown.start + shown.length, next);
    const QTextLine line = shown.layout->lineAt(0);
    // Each edge rounded for itself: neighbours share an edge, never overlap.
    const int x1 = qRound(line.cursorToX(ToInt(first - shown.start)));
    const int x2 = qRound(line.cursorToX(ToInt(next - shown.start)));
    const QRect box = LineRect();
    const int left = TextOrigin().x() + std::min(x1, x2);
    return {left, box.top(), std::max(1, std::abs(x2 - x1)), box.height()};
}

qsizetype TEdit::PositionAt(QPoint point) const
{
    const Shown& shown = ShownPart();
    const qreal x = point.x() - TextOrigin().x();
    if (x < 0 && shown.start > 0) {
        // Left of the shown part: the position as far before it.
        return PositionBefore(shown.start, -x, false).first;
    }
    const QTextLine line = shown.layout->lineAt(0);
    const qsizetype shownEnd = shown.start + shown.length;
    if (x > line.naturalTextWidth() && shownEnd < text_.size() && preedit_.isEmpty()) {
        // Right of it: read on as far.
        const qsizetype length =
            ClusterEnd(text_,
                       shown.start + std::min(text_.size() - shown.start,
                                              2 * static_cast<qsizetype>(std::ceil(x)) + 64)) -
            shown.start;
        auto layout = LayOutPart(shown.start, length);
        OneLine(*layout);
        return std::clamp<qsizetype>(
            shown.start + layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters),
            shown.start, text_.size());
    }
    int local = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    if (!preedit_.isEmpty() && shown.start + local > cursor_) {
        local = std::max(ToInt(cursor_ - shown.start), local - ToInt(preedit_.size()));
    }
    return std::clamp<qsizetype>(shown.start + local, 0, text_.size());
}

QSize TEdit::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int h = std::max(fm.height(), std::max(14, iconSize - 2)) + 2 * VerticalMargin;
    const int w = fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * HorizontalMargin;
    QStyleOptionFrame panel;
    InitPanel(this, panel);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, QSize(w, h), this);
}

QSize TEdit::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const int h = fm.height() + std::max(2 * VerticalMargin, fm.leading());
    const int w = fm.maxWidth() + 2 * HorizontalMargin;
    QStyleOptionFrame panel;
    InitPanel(this, panel);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, QSize(w, h), this);
}

void TEdit::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    InitPanel(this, panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    painter.setClipRect(contents);

    const Shown& shown = ShownPart();
    const QPalette& colours = palette();
    QList<QTextLayout::FormatRange> selections;
    const qsizetype shownEnd = shown.start + shown.length;
    const qsizetype from = std::max(std::min(anchor_, cursor_), shown.start);
    const qsizetype to = std::min(std::max(anchor_, cursor_), shownEnd);
    if (hasSelectedText() && from < to) {
        QTextLayout::FormatRange range;
        range.start = ToInt(from - shown.start);
        if (!preedit_.isEmpty() && from > cursor_) {
            range.start += ToInt(preedit_.size());
        }
        range.length = ToInt(to - from);
        range.format.setBackground(colours.brush(QPalette::Highlight));
        range.format.setForeground(colours.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(colours.color(QPalette::Text));
    const QPoint origin = TextOrigin();
    shown.layout->draw(&painter, origin, selections, contents);
    if (shown.start > 0 && preedit_.isEmpty()) {
        // The text before the shown part shows in the margin left of it,
        // as far as the margin reaches.
        const auto [before, width] =
            PositionBefore(shown.start, origin.x() - contents.left() + 1, true);
        auto margin = LayOutPart(before, shown.start - before);
        OneLine(*margin);
        QList<QTextLayout::FormatRange> selected;
        const qsizetype first = std::max(std::min(anchor_, cursor_), before);
        const qsizetype last = std::min(std::max(anchor_, cursor_), shown.start);
        if (hasSelectedText() && first < last) {
            QTextLayout::FormatRange range;
            range.format.setBackground(colours.brush(QPalette::Highlight));
            range.format.setForeground(colours.brush(QPalette::HighlightedText));
            range.start = ToInt(first - before);
            range.length = ToInt(last - first);
            selected.append(range);
        }
        margin->draw(&painter, QPointF(origin.x() - width, origin.y()), selected, contents);
    }

    const int caretWidth =
        std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    if (dropAt_ >= 0 && Shows(dropAt_)) {
        shown.layout->drawCursor(&painter, origin, ToInt(dropAt_ - shown.start), caretWidth);
    } else if (hasFocus() && caretOn_ && (preedit_.isEmpty() || preeditCaretShown_) &&
               Shows(cursor_)) {
        int local = ToInt(cursor_ - shown.start);
        if (!preedit_.isEmpty()) {
            local += ToInt(preeditCursor_);
        }
        shown.layout->drawCursor(&painter, origin, local, caretWidth);
    }
}

// --- Input ------------------------------------------------------------------

bool TEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys the box takes for itself go to it before any shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        using K = QKeySequence;
        for (const K::StandardKey standard : {K::Copy,
                                              K::Paste,
                                              K::Cut,
                                              K::Redo,
                                              K::Undo,
                                              K::DeleteCompleteLine,
                                              K::MoveToNextWord,
                                              K::MoveToPreviousWord,
                                              K::MoveToStartOfLine,
                                              K::MoveToEndOfLine,
                                              K::MoveToStartOfDocument,
                                              K::MoveToEndOfDocument,
                                              K::SelectNextWord,
                                              K::SelectPreviousWord,
                                              K::SelectStartOfLine,
                                              K::SelectEndOfLine,
                                              K::SelectStartOfBlock,
                                              K::SelectEndOfBlock,
                                              K::SelectStartOfDocument,
                                              K::SelectEndOfDocument,
                                              K::SelectAll}) {
            if (key->matches(standard)) {
                key->accept();
                return true;
            }
        }
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
                key->accept();
                return true;
            default:
                if (key->key() < Qt::Key_Escape) {
                    key->accept();
                    return true;
                }
                break;
            }
        }
    }
    return QWidget::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    using K = QKeySequence;
    const qsizetype size = text_.size();
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Left to the window, as the toolkit's editors leave them.
        event->ignore();
        return;
    }
    // With a selection, Left and Right go to its ends, but where the keys
    // are the Windows ones: there they move from the caret.
    const bool fromTheCaret = KeyboardScheme() == QPlatformTheme::WindowsKeyboardScheme;
    bool known = true;
    if (event->matches(K::Undo)) {
        undo();
    } else if (event->matches(K::Redo)) {
        redo();
    } else if (event->matches(K::SelectAll)) {
        selectAll();
    } else if (event->matches(K::Copy)) {
        copy();
    } else if (event->matches(K::Paste)) {
        const bool selection = KeyboardScheme() == QPlatformTheme::X11KeyboardScheme &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               key == Qt::Key_Insert;
        paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (event->matches(K::Cut)) {
        cut();
    } else if (event->matches(K::DeleteEndOfLine)) {
        setSelection(cursor_, size - cursor_);
        copy();
        Delete();
    } else if (event->matches(K::MoveToStartOfLine) || event->matches(K::MoveToStartOfBlock)) {
        MoveCursor(0, false);
    } else if (event->matches(K::MoveToEndOfLine) || event->matches(K::MoveToEndOfBlock)) {
        MoveCursor(size, false);
    } else if (event->matches(K::SelectStartOfLine) || event->matches(K::SelectStartOfBlock)) {
        MoveCursor(0, true);
    } else if (event->matches(K::SelectEndOfLine) || event->matches(K::SelectEndOfBlock)) {
        MoveCursor(size, true);
    } else if (event->matches(K::MoveToNextChar)) {
        MoveCursor(hasSelectedText() && !fromTheCaret
                       ? std::max(anchor_, cursor_)
                       : NextPosition(cursor_, QTextLayout::SkipCharacters),
                   false);
    } else if (event->matches(K::SelectNextChar)) {
        MoveCursor(NextPosition(cursor_, QTextLayout::SkipCharacters), true);
    } else if (event->matches(K::MoveToPreviousChar)) {
        MoveCursor(hasSelectedText() && !fromTheCaret
                       ? std::min(anchor_, cursor_)
                       : PreviousPosition(cursor_, QTextLayout::SkipCharacters),
                   false);
    } else if (event->matches(K::SelectPreviousChar)) {
        MoveCursor(PreviousPosition(cursor_, QTextLayout::SkipCharacters), true);
    } else if (event->matches(K::MoveToNextWord)) {
        MoveCursor(NextPosition(cursor_, QTextLayout::SkipWords), false);
    } else if (event->matches(K::MoveToPreviousWord)) {
        MoveCursor(PreviousPosition(cursor_, QTextLayout::SkipWords), false);
    } else if (event->matches(K::SelectNextWord)) {
        MoveCursor(NextPosition(cursor_, QTextLayout::SkipWords), true);
    } else if (event->matches(K::SelectPreviousWord)) {
        MoveCursor(PreviousPosition(cursor_, QTextLayout::SkipWords), true);
    } else if (event->matches(K::Delete)) {
        Delete();
    } else if (event->matches(K::DeleteEndOfWord)) {
        // The selection is taken on to the word's end, and goes; where the
        // caret moved nowhere and nothing was selected, nothing goes.
        MoveCursor(NextPosition(cursor_, QTextLayout::SkipWords), true);
        RemoveSelectedText(Kind::Removal);
    } else if (event->matches(K::DeleteStartOfWord)) {
        MoveCursor(PreviousPosition(cursor_, QTextLayout::SkipWords), true);
        RemoveSelectedText(Kind::Removal);
    } else if (event->matches(K::DeleteCompleteLine)) {
        setSelection(0, size);
        copy();
        Delete();
    } else if (event->modifiers() & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Backspace:
            // Ctrl with more held: back to the word's start, and what is
            // there goes, or the character after the caret where it moved
            // nowhere.
            MoveCursor(PreviousPosition(cursor_, QTextLayout::SkipWords), true);
            Delete();
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Taken, as the toolkit's editors take them for completion: a
            // line of its own leads nowhere.
            break;
        default:
            known = false;
            break;
        }
    } else if (key == Qt::Key_Backspace) {
        Backspace();
    } else {
        // Up and Down, and the document's start and end among them, lead
        // nowhere in one line: the window may have them.
        known = false;
    }
    if (!known && TypesText(event)) {
        const QString typed = event->text();
        const qsizetype at = hasSelectedText() ? std::min(anchor_, cursor_) : cursor_;
        Edit(at, selectionLength(), typed, Kind::Typing, at + typed.size());
        event->accept();
        return;
    }
    if (known) {
        // What the keys select is the X selection too.
        CopyToSelection();
    }
    event->setAccepted(known);
}

void TEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    const qsizetype start = event->replacementStart();
    const qsizetype replaced = event->replacementLength();
    if (!commit.isEmpty() && start == 0 && replaced == 0) {
        // Typed at the caret, or over the selection.
        const qsizetype at = hasSelectedText() ? std::min(anchor_, cursor_) : cursor_;
        Edit(at, selectionLength(), commit, Kind::Typing, at + commit.size());
    } else if (!commit.isEmpty() || replaced > 0) {
        // The selection goes, then the span counted from the caret is
        // replaced by the commit: one change of the text.
        const qsizetype selectionAt = std::min(anchor_, cursor_);
        const qsizetype selected = selectionLength();
        const qsizetype caret = selected > 0 ? selectionAt : cursor_;
        const qsizetype rest = text_.size() - selected;
        const qsizetype at = std::clamp<qsizetype>(caret + start, 0, rest);
        // A span reaching past the text's end is not taken away.
        const qsizetype length = replaced > 0 && at + replaced <= rest ? replaced : 0;
        // The caret ends after the commit, or where the span's removal
        // leaves the text before it.
        const qsizetype after = !commit.isEmpty() ? at + commit.size()
                                : start <= 0      ? caret - std::min(-start, replaced)
                                                  : caret;
        const Kind kind = commit.isEmpty() ? Kind::Removal : Kind::Typing;
        if (selected > 0 && length > 0) {
            // Two steps for undo, the selection's and the span's, as the
            // toolkit's editors keep them; one change told.
            const qsizetype oldCursor = cursor_;
            const qsizetype oldAnchor = anchor_;
            quiet_ = true;
            RemoveSelectedText(Kind::Removal);
            Edit(at, length, commit, kind, after);
            quiet_ = false;
            TellChanged(oldCursor, oldCursor != oldAnchor, true);
        } else {
            // One step: both ends as one replacement of the text between
            // them. A position after the selection is that much further on
            // in the text as it stands.
            const auto before = [&](qsizetype p) { return p <= selectionAt ? p : p + selected; };
            const qsizetype from = selected > 0 ? std::min(selectionAt, at) : at;
            const qsizetype to =
                selected > 0 ? std::max(selectionAt + selected, before(at + length)) : at + length;
            QString replacement = text_.mid(from, to - from);
            if (selected > 0) {
                replacement.remove(selectionAt - from, selected);
            }
            replacement.replace(at - from, length, commit);
            Edit(from, to - from, std::move(replacement), kind, after);
        }
        if (!undo_.empty() && (selected == 0 || length > 0)) {
            // Undone, the replaced span comes back selected; a commit put
            // away from the caret leaves the caret where it went in.
            undo_.back().cursorBefore = at;
            undo_.back().anchorBefore = at + length;
        }
    } else if (event->preeditString() != preedit_ && hasSelectedText()) {
        // A new preedit takes the selection's place.
        RemoveSelectedText(Kind::Removal);
    }
    preedit_ = event->preeditString();
    preeditFormats_.clear();
    preeditCursor_ = preedit_.size();
    preeditCaretShown_ = true;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        switch (attribute.type) {
        case QInputMethodEvent::TextFormat: {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid()) {
                QTextLayout::FormatRange range;
                range.start = attribute.start;
                range.length = attribute.length;
                range.format = format;
                preeditFormats_.append(range);
            }
            break;
        }
        case QInputMethodEvent::Cursor:
            preeditCursor_ = std::clamp<qsizetype>(attribute.start, 0, preedit_.size());
            preeditCaretShown_ = attribute.length != 0;
            break;
        case QInputMethodEvent::Selection: {
            // The caret at the span's far end, counted before either end is
            // kept inside the text; no span, no selection. The composition
            // stays.
            const qsizetype size = text_.size();
            const qsizetype caret =
                std::clamp<qsizetype>(qsizetype(attribute.start) + attribute.length, 0, size);
            const qsizetype anchor =
                attribute.length != 0 ? std::clamp<qsizetype>(attribute.start, 0, size) : caret;
            PlaceCaret(anchor, caret);
            break;
        }
        default:
            break;
        }
    }
    shownValid_ = false;
    EnsureCaretVisible();
    update();
    updateMicroFocus();
    event->accept();
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const qsizetype from = std::max<qsizetype>(0, cursor_ - SurroundingText);
    const qsizetype to = std::min(text_.size(), cursor_ + SurroundingText);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return CaretRect(cursor_);
    case Qt::ImAnchorRectangle:
        return CaretRect(anchor_);
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return QVariant::fromValue(static_cast<qlonglong>(cursor_));
    case Qt::ImCursorPosition:
        return ToInt(cursor_ - from);
    case Qt::ImAnchorPosition:
        return ToInt(std::clamp(anchor_, from, to) - from);
    case Qt::ImSurroundingText:
        // The text near the caret: an input method reads no further.
        return text_.mid(from, to - from);
    case Qt::ImTextBeforeCursor:
        return text_.mid(from, cursor_ - from);
    case Qt::ImTextAfterCursor:
        return text_.mid(cursor_, to - cursor_);
    case Qt::ImCurrentSelection:
        return selectedText().left(2 * SurroundingText);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImReadOnly:
        return false;
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The menu comes with the context menu event.
        return;
    }
    const QPoint at = event->position().toPoint();
    if (tripleClick_.isActive() &&
        (at - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    MoveCursor(PositionAt(at), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void TEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        MoveCursor(PositionAt(event->position().toPoint()), true);
    }
}

void TEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        CopyToSelection();
    } else if (event->button() == Qt::MiddleButton) {
        // The selection goes in at the caret, which the press put under the
        // pointer.
        deselect();
        insert(clipboard->text(QClipboard::Selection));
    }
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    SelectWordAt(PositionAt(at));
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    tripleClickAt_ = at;
}

void TEdit::focusInEvent(QFocusEvent* event)
{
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
    StartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        deselect();
    }
    StopBlinking();
    update();
    QWidget::focusOutEvent(event);
}

QMenu* TEdit::CreateStandardContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    // The captions and their translations are the toolkit's line editor's.
    const auto caption = [](const char* text, QKeySequence::StandardKey key) {
        QString shown = QCoreApplication::translate("QLineEdit", text);
        const QKeySequence sequence(key);
        if (!sequence.isEmpty() &&
            !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
            QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
            shown += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
        }
        return shown;
    };
    QAction* action = menu->addAction(caption("&Undo", QKeySequence::Undo));
    action->setEnabled(isUndoAvailable());
    connect(action, &QAction::triggered, this, &TEdit::undo);
    action = menu->addAction(caption("&Redo", QKeySequence::Redo));
    action->setEnabled(isRedoAvailable());
    connect(action, &QAction::triggered, this, &TEdit::redo);
    menu->addSeparator();
    action = menu->addAction(caption("Cu&t", QKeySequence::Cut));
    action->setEnabled(hasSelectedText());
    connect(action, &QAction::triggered, this, &TEdit::cut);
    action = menu->addAction(caption("&Copy", QKeySequence::Copy));
    action->setEnabled(hasSelectedText());
    connect(action, &QAction::triggered, this, &TEdit::copy);
    action = menu->addAction(caption("&Paste", QKeySequence::Paste));
    // Only where there is text to paste: an empty one pastes nothing.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    action->setEnabled(clipboard && !clipboard->text().isEmpty());
    connect(action, &QAction::triggered, this, [this] { paste(); });
    action = menu->addAction(QCoreApplication::translate("QLineEdit", "Delete"));
    action->setEnabled(hasSelectedText());
    connect(action, &QAction::triggered, this, [this] { RemoveSelectedText(Kind::Other); });
    menu->addSeparator();
    action = menu->addAction(caption("Select All", QKeySequence::SelectAll));
    action->setEnabled(!text_.isEmpty() && selectionLength() != text_.size());
    connect(action, &QAction::triggered, this, &TEdit::selectAll);
    return menu;
}

void TEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void TEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText()) {
        return;
    }
    event->acceptProposedAction();
    const qsizetype at = PositionAt(event->position().toPoint());
    if (at != dropAt_) {
        dropAt_ = at;
        ShowPosition(at);
    }
}

void TEdit::dragLeaveEvent(QDragLeaveEvent* /*event*/)
{
    dropAt_ = -1;
    update();
}

void TEdit::dropEvent(QDropEvent* event)
{
    dropAt_ = -1;
    if (!event->mimeData()->hasText()) {
        return;
    }
    QString dropped = event->mimeData()->text();
    event->acceptProposedAction();
    const qsizetype at = PositionAt(event->position().toPoint());
    const qsizetype after = at + dropped.size();
    // One step, wherever it came from.
    Edit(at, 0, std::move(dropped), Kind::Other, after);
    update();
}

void TEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretOn_ = !caretOn_;
        if (Shows(cursor_)) {
            update(CaretRect(cursor_).adjusted(-1, 0, 1, 0));
        }
    } else if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void TEdit::resizeEvent(QResizeEvent* event)
{
    Relayout();
    QWidget::resizeEvent(event);
}

void TEdit::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        updateGeometry();
        Relayout();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TEdit::StartBlinking()
{
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
    update();
}

void TEdit::StopBlinking()
{
    blink_.stop();
    caretOn_ = false;
}

// --- What assistive technology is told --------------------------------------

void TEdit::NotifyInserted(qsizetype at, const QString& inserted) const
{
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(const_cast<TEdit*>(this), ToInt(at), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TEdit::NotifyRemoved(qsizetype at, const QString& removed) const
{
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent event(const_cast<TEdit*>(this), ToInt(at), removed);
        QAccessible::updateAccessibility(&event);
    }
}

void TEdit::NotifyCaret() const
{
    if (!QAccessible::isActive()) {
        return;
    }
    auto* self = const_cast<TEdit*>(this);
    if (hasSelectedText()) {
        QAccessibleTextSelectionEvent selection(self, ToInt(std::min(anchor_, cursor_)),
                                                ToInt(std::max(anchor_, cursor_)));
        selection.setCursorPosition(ToInt(cursor_));
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent caret(self, ToInt(cursor_));
        QAccessible::updateAccessibility(&caret);
    }
}
