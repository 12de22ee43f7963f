// What assistive technology sees of the window and the error box, read
// through Qt's accessibility interfaces on the offscreen platform.
#include "Application.h"
#include "ErrorBox.h"
#include "TextBox.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What the error box told assistive technology while it was up.
struct BoxReading {
    // Stays false until an error box has been read, and the fields below keep their defaults until
    // then. Tests wait on this flag before they compare the rest.
    bool seen = false;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QAccessible::Role messageRole = QAccessible::NoRole;
    QString messageName;
};

// Reads the first error box that comes up as assistive technology sees it,
// and answers every one with Return.
class BoxReader : public QObject {
public:
    // Polls from a timer because the edit that brings the box up may not return until the box is
    // closed: the timeout is then handled while the box waits, and the Return it sends lets the
    // edit go on. A reader must therefore exist before the edit is made.
    BoxReader()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // The cast gives null both when no modal widget is up and when it is some other kind
            // of widget. Either way this timeout does nothing and the next one looks again.
            auto* box = qobject_cast<TErrorBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            // Later boxes are answered but not read, so the reading stays that of the first. An
            // undo or redo that brings the box up again would otherwise overwrite it, or leave the
            // box waiting.
            if (reading.seen) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            reading.seen = true;
            // The box and its message are read before Return is sent, since the key closes the box
            // and its interfaces go with it.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            reading.role = iface->role();
            reading.name = iface->text(QAccessible::Name);
            reading.description = iface->text(QAccessible::Description);
            // Where the box has no child of this name, the role stays NoRole and the name empty,
            // so the test fails in its comparison and not on a null pointer.
            if (auto* message = box->findChild<QWidget*>(QStringLiteral("ErrorText"))) {
                QAccessibleInterface* m = QAccessible::queryAccessibleInterface(message);
                reading.messageRole = m->role();
                reading.messageName = m->text(QAccessible::Name);
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer_.start(5);
    }
    // Declared before the timer, so it is destroyed after it: no timeout can write into a reading
    // that is gone.
    BoxReading reading;

private:
    QTimer timer_;
};

// TEditAccessible keeps its own enum of these three private, so the tests have theirs. In the
// warning of itemsAreThoseOfTheWholeText they show as 0, 1 and 2.
enum class Side { Before, At, After };

// The text interface's answer for the item of `type` before, at or after
// `offset`: its text and where it starts and ends.
struct Item {
    QString text;
    // The range is half open: "12" in "level 12" is 6 to 8. Where there is no item both ends are
    // -1, so a call that leaves them unwritten shows as 0 and 0 and is told apart from that
    // answer.
    int start = 0;
    int end = 0;
    // QCOMPARE needs this. The place counts as well as the text: the right word with wrong offsets
    // is a failure.
    bool operator==(const Item& other) const
    {
        return text == other.text && start == other.start && end == other.end;
    }
};

// QCOMPARE finds this overload by the argument's type and prints a failed item with it, for
// example '12' [6, 8). The array it returns is freed by QCOMPARE.
char* toString(const Item& item)
{
    return QTest::toString(
        QStringLiteral("'%1' [%2, %3)").arg(item.text).arg(item.start).arg(item.end));
}

// Calls through the interface's virtual functions, so the answer is that of the box's own
// accessible class. WholeTextItemOf is its counterpart and gets Qt's answer from the same object.
Item ItemOf(QAccessibleTextInterface* text, Side side, QAccessible::TextBoundaryType type,
            int offset)
{
    Item item;
    switch (side) {
    case Side::Before:
        item.text = text->textBeforeOffset(offset, type, &item.start, &item.end);
        break;
    case Side::At:
        item.text = text->textAtOffset(offset, type, &item.start, &item.end);
        break;
    case Side::After:
        item.text = text->textAfterOffset(offset, type, &item.start, &item.end);
        break;
    }
    return item;
}

// The same item as Qt's own reading of the whole text finds it.
Item WholeTextItemOf(QAccessibleTextInterface* text, Side side, QAccessible::TextBoundaryType type,
                     int offset)
{
    Item item;
    switch (side) {
    case Side::Before:
        // The qualified name switches virtual dispatch off: Qt's base implementation runs on the
        // box's interface, not the override under test.
        item.text =
            text->QAccessibleTextInterface::textBeforeOffset(offset, type, &item.start, &item.end);
        break;
    case Side::At:
        item.text =
            text->QAccessibleTextInterface::textAtOffset(offset, type, &item.start, &item.end);
        break;
    case Side::After:
        item.text =
            text->QAccessibleTextInterface::textAfterOffset(offset, type, &item.start, &item.end);
        break;
    }
    // Where there is no item before the first one, Qt's reading sets its
    // start alone to -1.
    if (item.start == -1) {
        // Brings the answer to the form the box gives, -1 at both ends, so that the two items can
        // be compared with ==.
        item.end = -1;
    }
    return item;
}

// The process's peak resident memory since the last ResetPeakMemory, in
// bytes; -1 where the system does not tell it.
qint64 PeakMemory()
{
    // A Linux file. Elsewhere it does not open and the answer is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The line gives the number in kB. From "VmHWM:   12345 kB", mid(6) drops the label,
            // trimming leaves "12345 kB", the first part is 12345, and times 1024 that is 12641280
            // bytes.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

// Writing 5 to this file makes the kernel set the process's peak back to what is resident now. The
// byte is written out at the latest when the file closes on return, so a PeakMemory call that
// follows sees the new peak. False where the file cannot be opened for writing.
bool ResetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// Lets addColumn and QFETCH carry the two enums in the test tables. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace, and ahead of the first table that
// uses the types.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

private slots:
    // Runs before each test and each row of a table, so every one starts with a new window, its
    // first level and no undo history. The wait matters for the focus tests: a widget has the
    // focus only while its window is active. If it fails, the test itself is not run.
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Runs after a failed test too. The old window is gone before the next init makes its own, so
    // two windows never share the global Form1.
    void cleanup() { form.reset(); }

    void everyControlIsNamed()
    {
        // One row for each child the window may show to assistive technology. A control added to
        // the window needs a row here, or the child count below no longer agrees.
        const struct {
            const char* object;
            QAccessible::Role role;
            const char* name;
        } table[] = {
            {"ScrollBar1", QAccessible::ScrollBar, "Level"},
            {"Edit1", QAccessible::EditableText, "Level value"},
            {"Button1", QAccessible::Button, "62"},
            {"Button2", QAccessible::Button, "63"},
            {"Button3", QAccessible::Button, "192"},
            {"Button4", QAccessible::Button, "193"},
            {"CheckBox1", QAccessible::CheckBox, "R"},
            {"CheckBox2", QAccessible::CheckBox, "G"},
            {"CheckBox3", QAccessible::CheckBox, "B"},
        };
        // Reached the way a screen reader walks the window: from the window
        // down through its children.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QVERIFY(window);
        // The title is the application's, set by the window's constructor; the design's caption is
        // kept apart in Caption().
        QCOMPARE(window->text(QAccessible::Name), form->windowTitle());
        // The field surface belongs to the window as well but must not be counted: a screen reader
        // is to meet the nine controls and nothing else.
        QCOMPARE(window->childCount(), int(std::size(table)));
        for (const auto& row : table) {
            auto* control = form->findChild<QWidget*>(QString::fromLatin1(row.object));
            QVERIFY2(control, row.object);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(iface && iface->isValid(), row.object);
            // indexOfChild gives -1 for an interface that is not a child. With nine different
            // controls found among nine children, no unnamed child is left over.
            QCOMPARE(window->indexOfChild(iface) >= 0, true);
            QCOMPARE(iface->role(), row.role);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromLatin1(row.name));
            // The wording is left open; a control must only have some description.
            QVERIFY2(!iface->text(QAccessible::Description).isEmpty(), row.object);
        }
    }

    void levelIsReadableFromSliderAndTextBox()
    {
        auto* slider = form->findChild<QWidget*>(QStringLiteral("ScrollBar1"));
        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(slider)->valueInterface();
        QVERIFY(value);
        // The level of a new window, as its creation event leaves it.
        QCOMPARE(value->currentValue().toInt(), 128);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 255);
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Value),
                 QStringLiteral("128"));
        // A change through the interface, as assistive technology makes
        // it, goes through the window's own handlers.
        value->setCurrentValue(200);
        // No events are processed between the call and these checks, so both results must be there
        // when setCurrentValue returns: the slider's valueChanged runs ScrollBar1Change, and the
        // handler writes the text.
        QCOMPARE(form->level(), 200);
        QCOMPARE(edit->text(), QStringLiteral("200"));
    }

    void errorBoxIsAnAlert()
    {
        BoxReader reader;
        const BoxReading& reading = reader.reading;

        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        edit->setFocus(Qt::MouseFocusReason);
        // With all selected, the insert replaces "128". Otherwise the old digits would stay in the
        // text and so appear in the message.
        edit->selectAll();
        edit->insert(QStringLiteral("4.2"));

        // Handles events until the box has been read, or fails after a few seconds.
        QTRY_VERIFY(reading.seen);
        const QString message = QStringLiteral("'4.2' は整数ではありません.");
        QCOMPARE(reading.role, QAccessible::AlertMessage);
        // The box's name is the application's title and its description the message. The message
        // is also a child of its own with the role of static text, so it can be reached by walking
        // the box.
        QCOMPARE(reading.name, qobject_cast<TApplication*>(qApp)->Title());
        QCOMPARE(reading.description, message);
        QCOMPARE(reading.messageRole, QAccessible::StaticText);
        QCOMPARE(reading.messageName, message);
    }

    void textBoxIsEditableTextOnOneLine()
    {
        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(iface->textInterface());
        QVERIFY(iface->editableTextInterface());
        QCOMPARE(iface->text(QAccessible::Description), edit->accessibleDescription());
        // Accessible rectangles are in screen coordinates, so the box's corner is mapped before
        // they are compared.
        QCOMPARE(iface->rect(), QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()));
        edit->setFocus(Qt::TabFocusReason);
        // The state below is a copy taken at the moment of the call, so the focus must have
        // arrived before it is read.
        QTRY_VERIFY(edit->hasFocus());
        const QAccessible::State state = iface->state();
        QVERIFY(state.focusable);
        QVERIFY(state.focused);
        QVERIFY(state.editable);
        QVERIFY(state.selectableText);
        QVERIFY(!state.multiLine);
        QVERIFY(!state.readOnly);
    }

    void textCaretAndSelectionReadAsTheBoxHasThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        // Negative: selected backwards, the caret at the selection's start.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");

        // Where nothing is selected the range reads 0 and 0, not the caret's place twice.
        QTest::newRow("caret at the end") << "128" << 3 << 0 << 3 << 0 << 0;
        QTest::newRow("caret inside") << "128" << 1 << 0 << 1 << 0 << 0;
        QTest::newRow("all selected") << "128" << 0 << 3 << 3 << 0 << 3;
        // Three characters back from 4: the selection is 1 to 4, "ff ", and the caret is at 1. The
        // interface still gives the smaller offset first.
        QTest::newRow("selected backwards") << "$ff 12" << 4 << -3 << 1 << 1 << 4;
        // Offsets count UTF-16 units, so the emoji takes 1 to 3 and the whole text has five
        // positions.
        QTest::newRow("a pair of surrogates")
            << QString::fromUtf8("1\U0001F600 2") << 1 << 2 << 3 << 1 << 3;
        QTest::newRow("empty") << "" << 0 << 0 << 0 << 0 << 0;
    }
    void textCaretAndSelectionReadAsTheBoxHasThem()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(int, caret);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        TEdit edit;
        edit.setText(text);
        edit.setSelection(from, length);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&edit);
        QAccessibleTextInterface* t = iface->textInterface();
        QVERIFY(t);

        QCOMPARE(t->characterCount(), text.size());
        QCOMPARE(t->text(0, t->characterCount()), text);
        QCOMPARE(t->text(0, -1), text);
        // The end is not included: of "128" this gives "28". The end may also lie past the text,
        // as in the empty row, where the answer is empty.
        QCOMPARE(t->text(1, 3), text.mid(1, 2));
        QCOMPARE(iface->text(QAccessible::Value), text);
        if (!text.isEmpty()) {
            // The whole text is the box's own, shared and not copied.
            QCOMPARE(iface->text(QAccessible::Value).constData(), edit.text().constData());
            // The two pointers being equal is the proof; equal characters would also be found in a
            // copy.
            QCOMPARE(t->text(0, t->characterCount()).constData(), edit.text().constData());
        }
        QCOMPARE(t->cursorPosition(), caret);
        QCOMPARE(t->cursorPosition(), int(edit.cursorPosition()));
        QCOMPARE(t->selectionCount(), selectionEnd > selectionStart ? 1 : 0);
        int start = -1;
        int end = -1;
        t->selection(0, &start, &end);
        QCOMPARE(start, selectionStart);
        QCOMPARE(end, selectionEnd);
        QCOMPARE(t->text(start, end), edit.selectedText());
        // The box has one selection at most, with index 0. The variables still hold the first
        // one's range, so the zeros show that the call wrote them.
        t->selection(1, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 0);
    }

    void caretAndSelectionAreSetThroughTheInterface()
    {
        TEdit edit;
        edit.setText(QStringLiteral("$80 is 128"));
        // Watches to the end of the test: moving the caret and selecting must not count as a
        // change of the text, which would run the window's handlers.
        QSignalSpy changed(&edit, &TEdit::textChanged);
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(&edit)->textInterface();

        t->setCursorPosition(2);
        QCOMPARE(edit.cursorPosition(), 2);
        QVERIFY(!edit.hasSelectedText());
        t->setCursorPosition(-1);
        // -1 stands for the end, here 10, the length of the text.
        QCOMPARE(edit.cursorPosition(), 10);

        // Backwards: the caret at the end given last.
        t->setSelection(0, 6, 4);
        // Given as 6 to 4, the selection covers 4 to 6 and the caret stays at 4.
        QCOMPARE(edit.selectedText(), QStringLiteral("is"));
        QCOMPARE(edit.cursorPosition(), 4);
        // One selection only: a second one takes the first one's place.
        t->addSelection(0, 3);
        QCOMPARE(edit.selectedText(), QStringLiteral("$80"));
        QCOMPARE(t->selectionCount(), 1);
        // There is no selection with index 1, so the call is ignored. Had it been taken, "is"
        // would be selected.
        t->setSelection(1, 4, 6);
        QCOMPARE(edit.selectedText(), QStringLiteral("$80"));
        t->removeSelection(0);
        QVERIFY(!edit.hasSelectedText());
        QCOMPARE(t->selectionCount(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void itemAtAnOffset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Side>("side");
        QTest::addColumn<QAccessible::TextBoundaryType>("type");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");

        // 0         1         2
        // 012345678901234567890
        // level 12 of 255. Next
        const QString text = QStringLiteral("level 12 of 255. Next");
        using A = QAccessible;
        QTest::newRow("first character")
            << text << Side::At << A::CharBoundary << 0 << "l" << 0 << 1;
        QTest::newRow("last character")
            << text << Side::At << A::CharBoundary << 20 << "t" << 20 << 21;
        // At the end there is no character to give, though a word asked for at the same offset is
        // found (see "word at the end").
        QTest::newRow("character at the end")
            << text << Side::At << A::CharBoundary << 21 << "" << -1 << -1;
        QTest::newRow("character before")
            << text << Side::Before << A::CharBoundary << 6 << " " << 5 << 6;
        // -1 is taken as 21, so the character before it is the one at 20.
        QTest::newRow("character before the end (-1)")
            << text << Side::Before << A::CharBoundary << -1 << "t" << 20 << 21;
        QTest::newRow("character after")
            << text << Side::After << A::CharBoundary << 6 << "2" << 7 << 8;
        QTest::newRow("character of two surrogates")
            << QString::fromUtf8("a\U0001F600b") << Side::At << A::CharBoundary << 1
            << QString::fromUtf8("\U0001F600") << 1 << 3;
        // An item is what a reader sees as one character: the letter and its accent are two units
        // but come as one, 1 to 3.
        QTest::newRow("combining accent with its letter")
            << QString::fromUtf8("ae\u0301z") << Side::At << A::CharBoundary << 1
            << QString::fromUtf8("e\u0301") << 1 << 3;
        QTest::newRow("word from its middle")
            << text << Side::At << A::WordBoundary << 2 << "level" << 0 << 5;
        QTest::newRow("number as a word")
            << text << Side::At << A::WordBoundary << 13 << "255" << 12 << 15;
        // setText leaves the caret at the end, so -2 stands for 21 here.
        QTest::newRow("word before the caret (-2)")
            << text << Side::Before << A::WordBoundary << -2 << "Next" << 17 << 21;
        // Offset 21 lies past the last letter; the item that ends there is given.
        QTest::newRow("word at the end")
            << text << Side::At << A::WordBoundary << 21 << "Next" << 17 << 21;
        QTest::newRow("full stop at the end")
            << QStringLiteral("Done.") << Side::At << A::WordBoundary << 5 << "." << 4 << 5;
        // Where the text does not begin with a word, the stretch up to the first word is the item:
        // two units of emoji and the space, 0 to 3.
        QTest::newRow("no word at the start")
            << QString::fromUtf8("\U0001F600 ok") << Side::At << A::WordBoundary << 0
            << QString::fromUtf8("\U0001F600 ") << 0 << 3;
        // The word ends exactly at the offset, and so still counts as before it.
        QTest::newRow("word before")
            << text << Side::Before << A::WordBoundary << 8 << "12" << 6 << 8;
        // Offset 8 is the space between two words. The item after it is the next word, not the
        // space.
        QTest::newRow("word after")
            << text << Side::After << A::WordBoundary << 8 << "of" << 9 << 11;
        // A sentence takes the space that follows it, so it ends at 17, where the next begins.
        QTest::newRow("sentence") << text << Side::At << A::SentenceBoundary << 3
                                  << "level 12 of 255. " << 0 << 17;
        QTest::newRow("sentence at the end")
            << text << Side::At << A::SentenceBoundary << -1 << "Next" << 17 << 21;
        QTest::newRow("sentence after")
            << text << Side::After << A::SentenceBoundary << 3 << "Next" << 17 << 21;
        QTest::newRow("the one line")
            << text << Side::At << A::LineBoundary << 4 << text << 0 << 21;
        // The box has one line, so there is nothing before or after it, whatever the offset.
        QTest::newRow("no line before it")
            << text << Side::Before << A::LineBoundary << 4 << "" << -1 << -1;
        QTest::newRow("no line after it")
            << text << Side::After << A::LineBoundary << 4 << "" << -1 << -1;
        QTest::newRow("no boundary") << text << Side::At << A::NoBoundary << 4 << text << 0 << 21;
        // 21 is the last valid offset. Past it the answer is no item, and the offset is not moved
        // back to the end.
        QTest::newRow("offset past the end")
            << text << Side::At << A::WordBoundary << 22 << "" << -1 << -1;
        QTest::newRow("empty text") << "" << Side::At << A::CharBoundary << 0 << "" << -1 << -1;
    }
    void itemAtAnOffset()
    {
        QFETCH(QString, text);
        QFETCH(Side, side);
        QFETCH(QAccessible::TextBoundaryType, type);
        QFETCH(int, offset);
        QFETCH(QString, item);
        QFETCH(int, start);
        QFETCH(int, end);
        TEdit edit;
        edit.setText(text);
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(&edit)->textInterface();
        // The parentheses round the Item keep the macro from taking its commas as separators
        // between arguments.
        QCOMPARE(ItemOf(t, side, type, offset), (Item{item, start, end}));
    }

    // Each item is read from the text around its offset: it is the same as
    // Qt's own reading of the whole text finds, also where the item is
    // longer than the first part read, or ends right at its edge. (Qt's
    // reading of the item at an offset never returns at the text's end
    // where the text ends with a word, nor at its start where it starts with
    // no word: the rows above have those.)
    void itemsAreThoseOfTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words and sentences")
            << QStringLiteral("Set it to 62. Then 63, then $C0 and  193! Done? Yes.");
        // 1816 characters in all, with words of 300, 1000, 255 and 257. The test asks at each
        // offset, so it reaches both edges and the inside of every word.
        QTest::newRow("words longer than the first reading")
            << QString(300, u'x') + u' ' + QString(1000, u'y') + QStringLiteral(". ") +
                   QString(255, u'z') + u' ' + QString(257, u'w');
        // Characters of one, two and four units: the flag at the end is two code points of two
        // units each. The same accented letter comes both as a letter with a combining accent and
        // as a single code point.
        QTest::newRow("emoji and accents")
            << QString::fromUtf8("Go \U0001F600\U0001F600 e\u0301t\u00e9 \U0001F1EF\U0001F1F5 ok.");
    }
    void itemsAreThoseOfTheWholeText()
    {
        QFETCH(QString, text);
        TEdit edit;
        edit.setText(text);
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(&edit)->textInterface();
        // The line and the whole text as items are left to the rows of itemAtAnOffset.
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::SentenceBoundary}) {
            for (const Side side : {Side::Before, Side::At, Side::After}) {
                // The loop includes this offset, so before and after are also asked at the very
                // end of the text.
                const int last = int(side == Side::At ? text.size() - 1 : text.size());
                for (int offset = 0; offset <= last; ++offset) {
                    const Item ours = ItemOf(t, side, type, offset);
                    const Item whole = WholeTextItemOf(t, side, type, offset);
                    // QCOMPARE prints the two items and returns at the first difference, but does
                    // not say where it was asked; this line does.
                    if (!(ours == whole)) {
                        qWarning() << "type" << type << "side" << int(side) << "offset" << offset;
                    }
                    QCOMPARE(ours, whole);
                }
            }
        }
    }

    void charactersShowWhereTheBoxSaysTheyAre()
    {
        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(edit)->textInterface();
        const QRect box(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        int left = box.left();
        // Characters must follow one another from left to right inside the box. right() is the
        // last pixel column within a rectangle, so the next character may begin on it but not
        // before it.
        for (int offset = 0; offset < t->characterCount(); ++offset) {
            const QRect r = t->characterRect(offset);
            QVERIFY2(box.contains(r), qPrintable(QString::number(offset)));
            QVERIFY(r.left() >= left);
            left = r.right();
            QCOMPARE(t->offsetAtPoint(r.center()), offset);
            // The leftmost pixel already belongs to the character itself, not to the one before
            // it.
            QCOMPARE(t->offsetAtPoint(QPoint(r.left(), r.center().y())), offset);
        }
        // The offset just past the last character has no rectangle, so the answer is a null one.
        QCOMPARE(t->characterRect(t->characterCount()), QRect());
        // One pixel beyond each of the four edges. bottomRight() is still inside the box, so
        // adding 1 gives the first point outside.
        for (const QPoint outside :
             {box.topLeft() - QPoint(1, 0), box.topLeft() - QPoint(0, 1),
              box.bottomRight() + QPoint(1, 0), box.bottomRight() + QPoint(0, 1)}) {
            QCOMPARE(t->offsetAtPoint(outside), -1);
        }
    }

    void substringIsScrolledIntoView()
    {
        // A box of its own: the window's holds a level, never a long text.
        TEdit box;
        // Far too narrow for 400 digits, so part of the text is out of sight wherever the box is
        // scrolled to.
        box.resize(120, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setText(QString(400, u'8'));
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(&box)->textInterface();
        const QRect global(box.mapToGlobal(QPoint(0, 0)), box.size());
        // setText puts the caret at the end and the box shows it: the last digit is in view, and
        // the first, scrolled out, has a null rectangle.
        QVERIFY(global.contains(t->characterRect(399)));
        QCOMPARE(t->characterRect(0), QRect());
        t->scrollToSubstring(0, 3);
        QVERIFY(global.contains(t->characterRect(0)));
        // The substring ends before offset 3, so 2 is its last character; both its ends must be in
        // view.
        QVERIFY(global.contains(t->characterRect(2)));
        QCOMPARE(t->characterRect(399), QRect());
        QCOMPARE(t->offsetAtPoint(t->characterRect(1).center()), 1);
        // Scrolling moves neither the caret nor the text.
        QCOMPARE(box.cursorPosition(), 400);
        QCOMPARE(box.text(), QString(400, u'8'));
    }

    // Edits through the interface are the user's: one change the window's
    // handlers take as typed, one step that Ctrl+Z takes back.
    void editsAreTheUsers_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("level");
        // The error box's message, where the text is refused.
        QTest::addColumn<QString>("refused");

        QTest::newRow("insert") << "12"
                                << "insert" << 2 << 2 << "0"
                                << "120" << 3 << 120 << "";
        // The same rules for offsets hold here: -1 is the end, so "12" becomes "125".
        QTest::newRow("insert at the end (-1)") << "12"
                                                << "insert" << -1 << -1 << "5"
                                                << "125" << 3 << 125 << "";
        QTest::newRow("insert at the start") << "28"
                                             << "insert" << 0 << 0 << "1"
                                             << "128" << 1 << 128 << "";
        QTest::newRow("delete") << "128"
                                << "delete" << 2 << 3 << ""
                                << "12" << 2 << 12 << "";
        // The ends may come in either order: 3 and 1 delete "28" and leave "1", with the caret at
        // the lower end.
        QTest::newRow("delete reversed") << "128"
                                         << "delete" << 3 << 1 << ""
                                         << "1" << 1 << 1 << "";
        // An empty text is not refused, and the level stays as it was.
        QTest::newRow("delete all") << "128"
                                    << "delete" << 0 << -1 << ""
                                    << "" << 0 << 128 << "";
        QTest::newRow("replace") << "128"
                                 << "replace" << 0 << 3 << "200"
                                 << "200" << 3 << 200 << "";
        // The caret ends up behind what was inserted: "0" goes in at 1, so it is at 2.
        QTest::newRow("replace inside") << "128"
                                        << "replace" << 1 << 2 << "0"
                                        << "108" << 2 << 108 << "";
        // A refused text stays in the box for the user to correct; the level keeps its last good
        // value, 128.
        QTest::newRow("replace by a refused text")
            << "128"
            << "replace" << 0 << 3 << "4.2"
            << "4.2" << 3 << 128 << QStringLiteral("'4.2' は整数ではありません.");
        QTest::newRow("insert making a refused text")
            << "12"
            << "insert" << 1 << 1 << "x"
            << "1x2" << 2 << 12 << QStringLiteral("'1x2' は整数ではありません.");
    }
    void editsAreTheUsers()
    {
        QFETCH(QString, before);
        QFETCH(QString, edit);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, inserted);
        QFETCH(QString, after);
        QFETCH(int, caret);
        QFETCH(int, level);
        QFETCH(QString, refused);
        auto* box = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        box->setFocus(Qt::MouseFocusReason);
        box->setText(before);
        const int levelBefore = form->level();
        // setText runs the window's handler, so the level follows. This needs a plain number from
        // 0 to 255 as the first text in each row.
        QCOMPARE(QString::number(levelBefore), before);
        // setText leaves no history, so any step found later was made by the edit under test.
        QVERIFY(!box->isUndoAvailable());
        QAccessibleEditableTextInterface* editable =
            QAccessible::queryAccessibleInterface(box)->editableTextInterface();
        QVERIFY(editable);

        BoxReader reader;
        // The spies come after setText and count the edit alone.
        QSignalSpy changed(box, &TEdit::textChanged);
        QSignalSpy edited(box, &TEdit::textEdited);
        if (edit == QLatin1String("insert")) {
            editable->insertText(start, inserted);
        } else if (edit == QLatin1String("delete")) {
            editable->deleteText(start, end);
        } else {
            editable->replaceText(start, end, inserted);
        }
        if (refused.isEmpty()) {
            QVERIFY(!reader.reading.seen);
        } else {
            QTRY_VERIFY(reader.reading.seen);
            QCOMPARE(reader.reading.role, QAccessible::AlertMessage);
            QCOMPARE(reader.reading.description, refused);
        }
        // One signal even for a replacement: done as a deletion and an insertion it would give
        // two, and the handler would see the text in between.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), after);
        // Qt's line edit sends textEdited for the user's edits and not for setText, so this tells
        // the two apart.
        QCOMPARE(edited.count(), 1);
        QCOMPARE(box->text(), after);
        QCOMPARE(box->cursorPosition(), caret);
        QCOMPARE(form->level(), level);

        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        // One undo takes the whole edit back, and the check for further steps shows that it was a
        // single one. The level returns as well, since undoing changes the text and so runs the
        // handler.
        QCOMPARE(box->text(), before);
        QCOMPARE(form->level(), levelBefore);
        QVERIFY(!box->isUndoAvailable());
        // Redo puts a refused text back too, and the error box may come up again. The reader is
        // still there to answer it.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(box->text(), after);
    }

    void emptyEditChangesNothing()
    {
        auto* box = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        // Neither end of the text, so a caret moved by one of the empty edits would show.
        box->setCursorPosition(1);
        QSignalSpy changed(box, &TEdit::textChanged);
        QAccessibleEditableTextInterface* editable =
            QAccessible::queryAccessibleInterface(box)->editableTextInterface();
        editable->deleteText(2, 2);
        editable->insertText(0, QString());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(box->cursorPosition(), 1);
        // An empty edit must not leave a step behind: the user's next Ctrl+Z would seem to do
        // nothing.
        QVERIFY(!box->isUndoAvailable());
    }

    // A text of two million characters: the answers near its end read
    // only the text around the offset, and only what shows is laid out.
    void longTextAnswersNearItsEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::newRow("words") << QStringLiteral("word ").repeated(400000) << "word";
        // The empty second column marks this row, where no word can be given whole.
        QTest::newRow("one word") << QString(2000000, u'7') << "";
    }
    void longTextAnswersNearItsEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        TEdit box;
        box.resize(200, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setText(text);
        text = QString(); // the box's copy alone
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
        QAccessibleTextInterface* t = iface->textInterface();
        // Both rows have this length: 400000 times the five characters of "word ", or 2000000
        // digits.
        const int size = 2000000;
        const QRect global(box.mapToGlobal(QPoint(0, 0)), box.size());
        // Reset once the text has been set, so that the memory used to build it and put it in the
        // box does not count.
        const bool peakKnown = ResetPeakMemory();
        const qint64 peakBefore = PeakMemory();

        QCOMPARE(t->characterCount(), size);
        QCOMPARE(iface->text(QAccessible::Value).constData(), box.text().constData());
        // In the first row this is the "r" of the last word, which runs from size - 5 to size - 1
        // with a space behind it.
        const int offset = size - 3;
        const QChar last = box.text().at(offset);
        QCOMPARE(ItemOf(t, Side::At, QAccessible::CharBoundary, offset),
                 (Item{last, offset, offset + 1}));
        QCOMPARE(ItemOf(t, Side::Before, QAccessible::CharBoundary, -1),
                 (Item{box.text().right(1), size - 1, size}));
        const Item at = ItemOf(t, Side::At, QAccessible::WordBoundary, offset);
        if (!word.isEmpty()) {
            QCOMPARE(at, (Item{word, size - 5, size - 1}));
            // Asked at the word's own start, the item before it is the single space there, not the
            // word beyond.
            QCOMPARE(ItemOf(t, Side::Before, QAccessible::WordBoundary, size - 5),
                     (Item{QStringLiteral(" "), size - 6, size - 5}));
        } else {
            // A word longer than any reading is cut where the reading ends.
            QVERIFY(at.start <= offset && offset < at.end && at.end == size);
            // The cut item stays below 200000 characters, a tenth of the text.
            QVERIFY(at.text.size() < size / 10);
        }
        // The end of the text is in view after setText, so its last character has a rectangle and
        // the first has none.
        const QRect r = t->characterRect(size - 1);
        QVERIFY(global.contains(r));
        QCOMPARE(t->offsetAtPoint(r.center()), size - 1);
        QCOMPARE(t->characterRect(0), QRect());

        if (peakKnown) {
            // Qt's own reading of the whole text for one item takes 2 MB,
            // a copy of the text 4 MB, a layout of it some 70 MB; the
            // readings around the offset take at most some 150 kB.
            const qint64 grown = PeakMemory() - peakBefore;
            // The limit of 1 MB lies between the two: well above what the bounded readings take,
            // and below the smallest of the whole-text costs named above.
            QVERIFY2(grown < 1024 * 1024, qPrintable(QString::number(grown)));
        } else {
            qInfo("The peak memory is not known here: only the answers are checked.");
        }
    }
};

// Written out because the window and the error box take their title from a TApplication, which
// errorBoxIsAnAlert also casts qApp to. It is made before any widget and, declared first, outlives
// the test object. The exit code is zero when all tests pass.
int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityTest.moc"
