#include "TextBoxAccessible.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {

// How much of the text either side of an offset is read to find the item
// around it: grown for a longer item up to the last figure, beyond which
// the item is cut where the reading ends.
constexpr qsizetype FirstSpan = 256;
constexpr qsizetype LongestSpan = 65536;

int ToInt(qsizetype n) { return static_cast<int>(std::clamp<qsizetype>(n, INT_MIN, INT_MAX)); }

bool StartsOrEndsItem(const QTextBoundaryFinder& finder)
{
    return (finder.boundaryReasons() &
            (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) != 0;
}

// The next boundary after the finder's position that starts or ends an
// item; the end of what it reads is one.
qsizetype NextItemBoundary(QTextBoundaryFinder& finder, qsizetype length)
{
    while (finder.position() >= 0 && finder.position() < length) {
        const qsizetype at = finder.toNextBoundary();
        if (at < 0 || at >= length) {
            return length;
        }
        if (StartsOrEndsItem(finder)) {
            return at;
        }
    }
    return length;
}

// The boundary before the finder's position that starts or ends an item;
// the start of what it reads is one.
qsizetype PreviousItemBoundary(QTextBoundaryFinder& finder)
{
    while (finder.position() > 0) {
        const qsizetype at = finder.toPreviousBoundary();
        if (at <= 0) {
            return 0;
        }
        if (StartsOrEndsItem(finder)) {
            return at;
        }
    }
    return 0;
}

} // namespace

TEditAccessible::TEditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
{
}

TEdit* TEditAccessible::Edit() const { return static_cast<TEdit*>(widget()); }

QString TEditAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value) {
        // The box's own string, shared.
        return Edit()->text();
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State TEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    state.multiLine = false;
    return state;
}

void* TEditAccessible::interface_cast(QAccessible::InterfaceType t)
{
    switch (t) {
    case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface*>(this);
    case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface*>(this);
    default:
        return QAccessibleWidget::interface_cast(t);
    }
}

// --- The caret and the selection --------------------------------------------

void TEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const TEdit* edit = Edit();
    if (selectionIndex == 0 && edit->hasSelectedText()) {
        *startOffset = ToInt(edit->selectionStart());
        *endOffset = ToInt(edit->selectionStart() + edit->selectionLength());
    }
}

int TEditAccessible::selectionCount() const { return Edit()->hasSelectedText() ? 1 : 0; }

// The box has one selection: a new one takes its place.
void TEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0) {
        Edit()->deselect();
    }
}

void TEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0) {
        return;
    }
    const qsizetype size = Edit()->text().size();
    const qsizetype start = startOffset == -1 ? size : std::clamp<qsizetype>(startOffset, 0, size);
    const qsizetype end = endOffset == -1 ? size : std::clamp<qsizetype>(endOffset, 0, size);
    // The caret goes to the end given last, as a selection made backwards
    // has it.
    Edit()->setSelection(start, end - start);
}

int TEditAccessible::cursorPosition() const { return ToInt(Edit()->cursorPosition()); }

void TEditAccessible::setCursorPosition(int position)
{
    TEdit* edit = Edit();
    edit->setCursorPosition(position == -1 ? edit->text().size() : position);
}

// --- The text -----------------------------------------------------------------

int TEditAccessible::characterCount() const { return ToInt(Edit()->text().size()); }

QString TEditAccessible::text(int startOffset, int endOffset) const
{
    const QString& whole = Edit()->text();
    const qsizetype size = whole.size();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, size);
    const qsizetype end = endOffset < 0 ? size : std::clamp<qsizetype>(endOffset, start, size);
    if (start == 0 && end == size) {
        return whole;
    }
    return whole.mid(start, end - start);
}

QString TEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const
{
    return Item(offset, boundaryType, Side::Before, startOffset, endOffset);
}

QString TEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    return Item(offset, boundaryType, Side::After, startOffset, endOffset);
}

QString TEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int* startOffset, int* endOffset) const
{
    return Item(offset, boundaryType, Side::At, startOffset, endOffset);
}

QString TEditAccessible::Item(int offset, QAccessible::TextBoundaryType boundaryType, Side side,
                              int* startOffset, int* endOffset) const
{
    const TEdit* edit = Edit();
    const QString& whole = edit->text();
    const qsizetype size = whole.size();
    qsizetype at = offset;
    if (offset == -2) {
        at = edit->cursorPosition();
    } else if (offset == -1) {
        at = size;
    }
    *startOffset = *endOffset = -1;
    if (whole.isEmpty() || at < 0 || at > size) {
        return {};
    }

    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        type = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        // The box shows its text on one line: there is no line before it
        // or after it.
        if (side != Side::At) {
            return {};
        }
        [[fallthrough]];
    case QAccessible::NoBoundary:
        *startOffset = 0;
        *endOffset = ToInt(size);
        return whole;
    }

    // No item before the text's start or after its end, and no character
    // at its end; the word or sentence at the end is the one it ends.
    if ((side == Side::Before && at == 0) || (side == Side::After && at == size) ||
        (side == Side::At && at == size && type == QTextBoundaryFinder::Grapheme)) {
        return {};
    }

    // The boundaries are read from the text around the offset. One found
    // where the reading was cut may not be one in the whole text: the
    // reading grows until the item lies inside it.
    for (qsizetype span = FirstSpan;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, at - span);
        const qsizetype to = std::min(size, at + span);
        const qsizetype length = to - from;
        QTextBoundaryFinder finder(type, QStringView(whole).mid(from, length));
        const qsizetype local = at - from;
        finder.setPosition(local);
        qsizetype start = 0;
        qsizetype end = 0;
        switch (side) {
        case Side::Before:
            end = StartsOrEndsItem(finder) ? local : PreviousItemBoundary(finder);
            finder.setPosition(end);
            start = PreviousItemBoundary(finder);
            break;
        case Side::At:
            if (at == size) {
                // The word or sentence that the text ends with.
                start = PreviousItemBoundary(finder);
                end = length;
                break;
            }
            start = StartsOrEndsItem(finder) ? local : PreviousItemBoundary(finder);
            finder.setPosition(start);
            end = NextItemBoundary(finder, length);
            break;
        case Side::After:
            start = NextItemBoundary(finder, length);
            finder.setPosition(start);
            end = NextItemBoundary(finder, length);
            break;
        }
        const bool cutBefore = start == 0 && from > 0;
        const bool cutAfter = end == length && to < size;
        if ((!cutBefore && !cutAfter) || span >= LongestSpan) {
            if (end <= start) {
                return {};
            }
            *startOffset = ToInt(from + start);
            *endOffset = ToInt(from + end);
            return whole.mid(from + start, end - start);
        }
    }
}

// --- Where the text shows -----------------------------------------------------

QRect TEditAccessible::characterRect(int offset) const
{
    const TEdit* edit = Edit();
    const QRect r = edit->CharacterRect(offset);
    if (r.isEmpty()) {
        return {};
    }
    return {edit->mapToGlobal(r.topLeft()), r.size()};
}

int TEditAccessible::offsetAtPoint(const QPoint& point) const
{
    const TEdit* edit = Edit();
    const QPoint local = edit->mapFromGlobal(point);
    if (!edit->rect().contains(local)) {
        return -1;
    }
    // The nearest position between two characters: the character under
    // the point is the one after it or the one before it.
    const qsizetype between = edit->PositionAt(local);
    for (const qsizetype candidate : {between, between - 1}) {
        const QRect r = edit->CharacterRect(candidate);
        if (!r.isEmpty() && local.x() >= r.left() && local.x() <= r.right()) {
            return ToInt(candidate);
        }
    }
    return ToInt(between);
}

void TEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The end first, then the start: where the substring is wider than the
    // box, its start shows.
    TEdit* edit = Edit();
    edit->ShowPosition(endIndex);
    edit->ShowPosition(startIndex);
}

QString TEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One plain text: no attributes anywhere.
    *startOffset = *endOffset = offset;
    return {};
}

// --- Edits ----------------------------------------------------------------------

void TEditAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TEditAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TEditAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    TEdit* edit = Edit();
    const qsizetype size = edit->text().size();
    const qsizetype start = startOffset == -1 ? size : std::clamp<qsizetype>(startOffset, 0, size);
    const qsizetype end = endOffset == -1 ? size : std::clamp<qsizetype>(endOffset, 0, size);
    const qsizetype from = std::min(start, end);
    const qsizetype length = std::max(start, end) - from;
    if (length == 0 && text.isEmpty()) {
        return;
    }
    edit->ReplaceRange(from, length, text);
}

// --- Installation ---------------------------------------------------------------

namespace {

QAccessibleInterface* TextBoxFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("TEdit")) {
        if (auto* edit = qobject_cast<TEdit*>(object)) {
            return new TEditAccessible(edit);
        }
    }
    return nullptr;
}

} // namespace

void InstallTextBoxAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(TextBoxFactory);
        return true;
    }();
    (void)installed;
}
