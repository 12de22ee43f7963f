// The window's text box: a single-line editor of its own drawing.
//
// The box keeps its text once, however long, and lays out only the part of
// it that shows: a paste of millions of characters costs the text itself
// and little more. Caret, selection, keys, mouse, clipboard, undo, input
// method and accessibility are the box's own, and behave as the toolkit's
// line editor does on this platform.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

class QMenu;

// A single-line text box with no length limit that selects its whole text
// when it gets the focus other than by a left-button press on it.
//
// Positions are indices into the text's UTF-16 code units, as everywhere in
// the toolkit. Every change of the text, by the user or the program, emits
// textChanged once, after the box's state is complete; a user's edit emits
// textEdited after it. Writing the text the box already holds does nothing.
class TEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
public:
    explicit TEdit(QWidget* parent = nullptr);
    ~TEdit() override;

    QString text() const { return text_; }
    // Replaces the whole text (when it differs) and ends the undo history;
    // the caret goes to the end.
    void setText(const QString& text);

    qsizetype cursorPosition() const { return cursor_; }
    void setCursorPosition(qsizetype position);
    bool hasSelectedText() const { return anchor_ != cursor_; }
    QString selectedText() const;
    // The selection's first position, or -1 when nothing is selected.
    qsizetype selectionStart() const;
    qsizetype selectionLength() const;
    // A negative length selects backwards from start: the caret at the
    // selection's beginning.
    void setSelection(qsizetype start, qsizetype length);
    void selectAll();
    void deselect();

    // The user's edits: each is one step of the undo history.
    void insert(const QString& text);
    void clear();
    void cut();
    void copy() const;
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);
    void undo();
    void redo();
    // Replaces `length` characters at `at` by `text` as the user's edit, one
    // step of the undo history; the caret then stands after `text`.
    void ReplaceRange(qsizetype at, qsizetype length, const QString& text)
    {
        at = std::clamp<qsizetype>(at, 0, text_.size());
        Edit(at, length, text, Kind::Other, at + text.size());
    }
    bool isUndoAvailable() const { return !undo_.empty(); }
    bool isRedoAvailable() const { return !redo_.empty(); }
    // True while the user's edits since the program last wrote the text are
    // in effect: undoing them all makes it false again.
    bool isModified() const { return !undo_.empty(); }

    // The caret's rectangle before the character at `position`, in the
    // box's coordinates; an empty rectangle where that position is not
    // shown.
    QRect CaretRect(qsizetype position) const;
    // The rectangle of the character at `position`; empty where it is not
    // shown.
    QRect CharacterRect(qsizetype position) const;
    // The position nearest to `point` among those shown.
    qsizetype PositionAt(QPoint point) const;
    // Scrolls the text so that `position` shows.
    void ShowPosition(qsizetype position);
    // The box's standard menu: undo, redo, cut, copy, paste, delete and
    // select all, each enabled as it applies now. The caller owns it.
    QMenu* CreateStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged(const QString& text);
    void textEdited(const QString& text);
    void cursorPositionChanged(qsizetype oldPosition, qsizetype newPosition);
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What an edit step was, for merging a run of keystrokes into one step:
    // Removal is a selection taken away by a key, which the run of typing,
    // Backspace or Delete after it joins.
    enum class Kind { Typing, Backspace, Delete, Removal, Other };
    // One step of the undo history. The text it replaced is held while the
    // step is done, the text it put in while it is undone: the box's text
    // holds the other, so nothing is kept twice.
    struct Step {
        qsizetype at = 0;
        qsizetype removedLength = 0;
        qsizetype insertedLength = 0;
        QString removed;
        QString inserted;
        qsizetype cursorBefore = 0;
        qsizetype anchorBefore = 0;
        qsizetype cursorAfter = 0;
        qsizetype anchorAfter = 0;
        Kind kind = Kind::Other;
        // Begun after a move of the caret, a selection or a step of its own
        // (a paste), not only as another kind of keystroke.
        bool separated = false;
    };
    // The shown part of the text, laid out.
    struct Shown {
        qsizetype start = 0;
        qsizetype length = 0;
        std::unique_ptr<QTextLayout> layout;
        // The height of its line: the font's, or the shown text's where
        // that is taller.
        int height = 0;
    };

    // Replaces `length` characters at `at` by `replacement` as the user's
    // edit, the caret then at `cursorAfter` with nothing selected.
    void Edit(qsizetype at, qsizetype length, QString replacement, Kind kind,
              qsizetype cursorAfter);
    // Puts `replacement` in the place of the text's [at, at + length), and
    // keeps the scroll and the shown part in step.
    void Replace(qsizetype at, qsizetype length, const QString& replacement);
    void RemoveSelectedText(Kind kind);
    void Backspace();
    void Delete();
    // Moves the caret; with `mark` the selection's far end stays where it is.
    void MoveCursor(qsizetype position, bool mark);
    void CaretMoved(qsizetype oldCursor, qsizetype oldAnchor);
    // Puts the selection's far end and the caret (each kept inside the
    // text); true when either moved, which ends a run of keystrokes.
    bool PlaceCaret(qsizetype anchor, qsizetype cursor);
    // After a change of the text or the caret: the caret in sight and on,
    // the box repainted, the input method told.
    void Refresh();
    // Asks the input method to commit the composition shown; where it does
    // not, the composition goes.
    void CommitPreedit();
    void DropPreedit();
    void SelectWordAt(qsizetype position);
    void ApplyStep(Step& step, bool undoing);

    // The position one character or one word after or before `position`,
    // read from the text around it.
    qsizetype NextPosition(qsizetype position, QTextLayout::CursorMode mode) const;
    qsizetype PreviousPosition(qsizetype position, QTextLayout::CursorMode mode) const;

    // The text's [from, from + length) laid out as one line, as it shows.
    std::unique_ptr<QTextLayout> LayOutPart(qsizetype from, qsizetype length) const;
    QRect ContentsRect() const;
    int LineWidth() const;
    QRect LineRect() const;
    // The position `distance` pixels before `end`, read from the text before
    // it: the nearest caret position, or with `atLeast` the last one at least
    // that far; and how far it is. Where the text does not reach so far, its
    // first position read and the distance to it.
    std::pair<qsizetype, qreal> PositionBefore(qsizetype end, qreal distance, bool atLeast) const;
    void EnsureCaretVisible();
    const Shown& ShownPart() const;
    void Relayout();
    QPoint TextOrigin() const;
    bool Shows(qsizetype position) const;

    void StartBlinking();
    void StopBlinking();
    void CopyToSelection() const;
    // The signals of a change of the text, once the box's state is whole.
    void TellChanged(qsizetype oldCursor, bool selectionMoved, bool byUser);
    void NotifyInserted(qsizetype at, const QString& inserted) const;
    void NotifyRemoved(qsizetype at, const QString& removed) const;
    void NotifyCaret() const;

    QString text_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    // The first position shown at the box's leading edge, and how many
    // pixels of the text from it stand left of that edge.
    qsizetype scroll_ = 0;
    int shift_ = 0;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    // Whether the next keystroke may join the last undo step.
    bool joinable_ = false;
    // While an edit of two steps is under way: the change is told once.
    bool quiet_ = false;

    QString preedit_;
    QList<QTextLayout::FormatRange> preeditFormats_;
    qsizetype preeditCursor_ = 0;
    bool preeditCaretShown_ = true;

    // Where a dragged text would go, while a drag is over the box.
    qsizetype dropAt_ = -1;
    bool selecting_ = false;
    QBasicTimer blink_;
    bool caretOn_ = false;
    QBasicTimer tripleClick_;
    QPoint tripleClickAt_;

    mutable Shown shown_;
    mutable bool shownValid_ = false;
};

// Makes every text box known to Qt's accessibility layer (TextBoxAccessible).
// Safe to call more than once.
void InstallTextBoxAccessibility();
