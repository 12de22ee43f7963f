// The application object: captions, the error report and its box.
#include "Application.h"
#include "BoxAnswerer.h"
#include "ErrorBox.h"

#include "LevelRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <QTimer>
#include <algorithm>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string>

namespace {

// Throws out of event delivery when sent a QEvent::User, which puts the exception where no Guarded
// call surrounds it. The last test posts it such an event to see what the application object does;
// other events are handled as in any QObject.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            throw std::runtime_error("escaped");
        }
        return QObject::event(e);
    }
};

// What the keyboard hand-over was given, and whether the box was still up.
struct HandOverCall {
    QWidget* window = nullptr;
    bool boxShown = false;
};
// The hand-over is a plain function pointer and cannot capture anything, so what it records lives
// at file scope. It outlasts a test row, which is why the test clears it before each use.
std::vector<HandOverCall> HandOverCalls;
// The box whose visibility RecordHandOver looks at; null outside the keyboard test, and boxShown
// is then false. It has to be reset before that box is destroyed.
const TErrorBox* HandOverBox = nullptr;

// Reads the box's visibility at the moment of the call, since looking afterwards could not tell
// whether the box was hidden before or after the hand-over.
void RecordHandOver(QWidget* window)
{
    HandOverCalls.push_back({window, HandOverBox && HandOverBox->isVisible()});
}

} // namespace

// Qt Test runs each private slot, and one with a _data partner once per row of it. Boxes come up
// in two ways here: those a test builds itself are driven by its own key clicks, those Guarded
// raises are answered by a BoxAnswerer. The two must not overlap, as the answerer would press
// Enter in the test's own box too.
class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the order of the steps: take what follows the last slash, cut it at its first
    // dot, keep the first character as it is and lower-case the rest. "/a/My.Tool.exe" gives
    // "My.Tool.exe", then "My".
    void titleFromProgramPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("capitals with extension") << "/opt/x/FENDRAL.BIN"
                                                 << "Fendral";
        QTest::newRow("first letter kept as found") << "/usr/bin/fendral"
                                                    << "fendral";
        QTest::newRow("cut at the first dot") << "/a/My.Tool.exe"
                                              << "My";
        QTest::newRow("dots in folders ignored") << "/a.b/c.d/TOOL"
                                                 << "Tool";
        QTest::newRow("non-ASCII lower-cased") << "/x/ÉCRAN.BIN"
                                               << "Écran";
        QTest::newRow("multi-byte first character") << "/x/表示TEST"
                                                    << "表示test";
        // U+1D400 takes two QChars, so keeping only the first QChar apart would split it. The
        // whole character is kept and only "BC" is lower-cased.
        QTest::newRow("astral first character") << "/x/\U0001D400BC"
                                                << "\U0001D400bc";
        // The first dot is at position 0, so nothing is left before it and the title is empty.
        QTest::newRow("name starting with a dot") << "/x/.hidden"
                                                  << "";
    }
    void titleFromProgramPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleFromPath(path), title);
    }

    void titleIsTheRunningProgramsName()
    {
        // The cast gives null unless main built a TApplication, so this test depends on the main
        // below.
        QCOMPARE(qobject_cast<TApplication*>(qApp)->Title(),
                 ApplicationTitleFromPath(QCoreApplication::applicationFilePath()));
        QVERIFY(!qApp->windowIcon().isNull());
        // value(0) gives an invalid size when the icon lists none, so an empty list fails the
        // comparison instead of being read past its end.
        QCOMPARE(qApp->windowIcon().availableSizes().value(0), QSize(32, 32));
    }

    // A stop is added after a letter or digit of any script, and not after a stop, comma, hyphen,
    // closing parenthesis or space. The slash shows that not all punctuation counts as an ending:
    // "a/" still gets its stop. An empty message stays empty.
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "abc"
                                << "abc.";
        QTest::newRow("digit") << "abc1"
                               << "abc1.";
        QTest::newRow("Japanese") << "ません"
                                  << "ません.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("parenthesis") << "(a)"
                                     << "(a)";
        QTest::newRow("space") << "a "
                               << "a ";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void boxShowsMarkupAsPlainText()
    {
        const QString text =
            QStringLiteral("'<b>1</b><img src=\"/etc/passwd\">' は整数ではありません.");
        TErrorBox box(QStringLiteral("Fendral"), text);
        // Nothing in the box renders markup: no rich-text label, no text
        // document, just the plain characters.
        QVERIFY(box.findChild<QWidget*>(QStringLiteral("ErrorText")));
        // The message is drawn by the ErrorText widget. A label holding text could guess that it
        // is rich text and render the tags, so every label in the box must have none.
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            QVERIFY(label->text().isEmpty());
        }
        QCOMPARE(box.text(), text);
        QCOMPARE(box.windowTitle(), QStringLiteral("Fendral"));
        QVERIFY(box.isModal());
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("ErrorIcon"))->pixmap().width() > 0);
    }

    // No typed span is given, so nothing is shortened: the box has to keep within the screen with
    // all 100,000 digits in its text.
    void longTextStillFitsAndCloses()
    {
        const QString text = QStringLiteral("'") + QString(100'000, QLatin1Char('9')) +
                             QStringLiteral("x' は整数ではありません.");
        TErrorBox box(QStringLiteral("Fendral"), text);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect screen = box.screen()->availableGeometry();
        QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        QSignalSpy accepted(&box, &QDialog::accepted);
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
    }

    // The window the box blocks moves or changes size, as the field does when
    // its screen changes: the box comes back centred on it, whole on the
    // screen, where it can be half off it.
    void boxFollowsTheWindowItBlocks_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::newRow("smaller") << QRect(0, 0, 400, 300);
        QTest::newRow("moved") << QRect(300, 200, 400, 300);
        // The centre of this window is (799, 649). On a screen of 800 by 600, for example, that is
        // at the right edge and below the bottom, so a box centred there has to be pushed back
        // both ways.
        QTest::newRow("half off the screen") << QRect(500, 400, 600, 500);
    }
    void boxFollowsTheWindowItBlocks()
    {
        QFETCH(QRect, window);
        QWidget blocked;
        // The blocked window starts as large as the screen, so that each row's geometry is a real
        // change for the box to follow.
        blocked.setGeometry(QGuiApplication::primaryScreen()->geometry());
        blocked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&blocked));
        TErrorBox box(QStringLiteral("Fendral"), QStringLiteral("'x' は整数ではありません."),
                      &blocked);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        blocked.setGeometry(window);
        const QRect screen = box.screen()->availableGeometry();
        // The expected place is worked out from the box's own frame: centred first, then pulled in
        // at the right and bottom. Left and top need no such step while the box is small enough:
        // the "smaller" window has its centre at (199, 149), and a box too large to fit around
        // that would fail the last check.
        QRect want = box.frameGeometry();
        want.moveCenter(window.center());
        want.moveRight(std::min(want.right(), screen.right()));
        want.moveBottom(std::min(want.bottom(), screen.bottom()));
        // The move may reach the frame geometry only after some events have run, so the comparison
        // is retried while the event loop turns.
        QTRY_COMPARE(box.frameGeometry(), want);
        QVERIFY(screen.contains(box.frameGeometry()));
    }

    // When the box closes the window it gives the input back to gets the
    // keyboard straight away, once the box is hidden: the one it blocked, or
    // the shown window where it blocked none. A box never shown gives
    // nothing.
    void keyboardGoesBackAsTheBoxCloses_data()
    {
        QTest::addColumn<bool>("onTheWindow");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("on the window it blocks") << true << true << true;
        QTest::newRow("shown while no window was active") << false << true << true;
        QTest::newRow("never shown") << true << false << false;
    }
    void keyboardGoesBackAsTheBoxCloses()
    {
        QFETCH(bool, onTheWindow);
        QFETCH(bool, shown);
        QFETCH(bool, handedOver);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TErrorBox box(QStringLiteral("Fendral"), QStringLiteral("'x' は整数ではありません."),
                      onTheWindow ? &window : nullptr);
        // Calls recorded for the row before are still in the list and would be counted with this
        // one's.
        HandOverCalls.clear();
        HandOverBox = &box;
        TErrorBox::SetKeyboardHandOver(&RecordHandOver);
        // Declared after the box, so it runs before the box is destroyed, also when a failed check
        // returns early. No later box then calls into this test's recorder, and HandOverBox never
        // points to a destroyed box.
        const auto reset = qScopeGuard([] {
            TErrorBox::SetKeyboardHandOver(nullptr);
            HandOverBox = nullptr;
        });
        if (shown) {
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
        }
        // Showing the box must not hand anything over; a call at this point would also be mistaken
        // for the one made on closing.
        QVERIFY(HandOverCalls.empty());
        // QDialog's accept() ends in done(), which the box overrides; the hand-over is expected
        // before this call returns, with no event loop in between.
        box.accept();
        QCOMPARE(HandOverCalls.size(), handedOver ? 1U : 0U);
        if (handedOver) {
            QCOMPARE(HandOverCalls.front().window, &window);
            QVERIFY(!HandOverCalls.front().boxShown);
        }
    }

    void ctrlCCopiesCaptionAndText()
    {
        TErrorBox box(QStringLiteral("Fendral"), QStringLiteral("'x' は整数ではありません."));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        // The three spaces after OK belong to the copied format, and the text ends with a line
        // break after the last rule.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("---------------------------\nFendral\n"
                                "---------------------------\n'x' は整数ではありません.\n"
                                "---------------------------\nOK   \n"
                                "---------------------------\n"));
        // Copying does not answer the box: it stays up until it is closed.
        QVERIFY(box.isVisible());
    }

    // A long typed text is shown as its first and last 200 characters with
    // the count of those left out between them, counted in code points; the
    // message's own characters stay. The box copies what it shows, and the
    // report gives the same from the refused text's UTF-8.
    void longTypedTextIsShownShortened_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qsizetype>("leftOut"); // -1: shown whole
        const auto repeat = [](const QString& unit, qsizetype times) {
            QString text;
            for (qsizetype i = 0; i < times; ++i) {
                text += unit;
            }
            return text;
        };
        // Ten digits a hundred times are 1,000 characters, the most that is still shown whole. One
        // more gives 1,001, of which 400 are shown and 601 left out.
        QTest::newRow("at the limit") << repeat(QStringLiteral("0123456789"), 100) << qsizetype{-1};
        QTest::newRow("one over the limit")
            << repeat(QStringLiteral("0123456789"), 100) + QStringLiteral("x") << qsizetype{601};
        QTest::newRow("digits") << repeat(QStringLiteral("0123456789"), 10'000)
                                << qsizetype{99'600};
        // Each unit is three code points but four QChars, as the emoji takes two. 2,000 units make
        // 6,000 characters, less 400 shown leaves 5,600; counting QChars would give 7,600.
        QTest::newRow("Japanese and emoji")
            << repeat(QStringLiteral("a\U0001F600あ"), 2'000) << qsizetype{5'600};
        // The 200th character from either end is an emoji next to 199 digits. A cut after 200
        // QChars would fall inside its surrogate pair. The count is 199 + 2,000 + 199 - 400 =
        // 1,998.
        QTest::newRow("emoji pair at the cut")
            << QString(199, QLatin1Char('1')) + repeat(QStringLiteral("\U0001F600"), 2'000) +
                   QString(199, QLatin1Char('2'))
            << qsizetype{1'998};
        // The override is the first of 5,001 characters, so it is among those shown, and the text
        // as shown keeps it unchanged.
        QTest::newRow("right-to-left override inside")
            << QStringLiteral("\u202E") + QString(5'000, QLatin1Char('7')) << qsizetype{4'601};
    }
    void longTypedTextIsShownShortened()
    {
        QFETCH(QString, typed);
        QFETCH(qsizetype, leftOut);
        // In UTF-32 one element is one code point, so the expected ends can be cut by index
        // without splitting a pair.
        const std::u32string points = typed.toStdU32String();
        QString shownTyped = typed;
        if (leftOut >= 0) {
            // Checks the row's own figure against its text, so a wrong count in the table is not
            // taken for a fault of the box.
            QCOMPARE(qsizetype(points.size()) - 400, leftOut);
            shownTyped = QString::fromStdU32String(points.substr(0, 200)) +
                         QStringLiteral("…（%1 文字省略）…").arg(leftOut) +
                         QString::fromStdU32String(points.substr(points.size() - 200));
        }
        const QString head = QStringLiteral("'");
        const QString tail = QStringLiteral("' は整数ではありません.");
        const QString shown = head + shownTyped + tail;

        {
            // Answers the report's box only: gone before the box below shows.
            BoxAnswerer answerer;
            // Held outside the lambda, so the bytes the exception's view refers to outlive the
            // throw and the box that reports it.
            const QByteArray utf8 = typed.toUtf8();
            Guarded(nullptr, [&] {
                throw levelrules::EConvertError(
                    std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
            });
            QCOMPARE(answerer.texts, QStringList{shown});
            // Only the ends are compared, because the typed part is drawn with isolation around it
            // and its controls spelled out, and so differs from the shown text.
            QVERIFY(answerer.drawn.front().startsWith(head));
            QVERIFY(answerer.drawn.front().endsWith(tail));
        }
        // The second way in: the message is already built, and the constructor shortens the span
        // itself. The span starts at 1, after the quote, and its length is in QChars, not
        // characters: 8,000 for the 6,000 characters of the mixed row.
        TErrorBox box(QStringLiteral("Fendral"), head + typed + tail, nullptr, {1, typed.size()});
        QCOMPARE(box.text(), shown);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        const QString rule = QStringLiteral("---------------------------\n");
        const QString copied = rule + QStringLiteral("Fendral\n") + rule + shown +
                               QStringLiteral("\n") + rule + QStringLiteral("OK   \n") + rule;
        QCOMPARE(box.copyText(), copied);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // Whatever is typed, the message around it reads as it does for plain
    // digits: its own characters in their order from left to right, the
    // typed text between the quotes. Ctrl+C still gives the text as it is.
    void typedTextCannotReorderTheMessage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202E42");
        QTest::newRow("right-to-left embedding") << QStringLiteral("\u202B42");
        // U+2069 ends an isolate. If it reached the drawn text as typed, it would close the
        // isolation around the typed text early and let the override after it act on the message.
        QTest::newRow("isolate closed, then override") << QStringLiteral("\u2069\u202E42");
        QTest::newRow("right-to-left isolate") << QStringLiteral("\u206742");
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200F42");
        // No control character here: letters that run right to left can pull neighbouring digits
        // and punctuation along by themselves, so spelling out the controls would not be enough
        // without the isolation.
        QTest::newRow("Hebrew letters and digits") << QStringLiteral("\u05D0\u05D1 42");
        QTest::newRow("Arabic letters and digits") << QStringLiteral("\u0627\u0644 42");
    }
    void typedTextCannotReorderTheMessage()
    {
        QFETCH(QString, typed);
        BoxAnswerer answerer;
        Guarded(nullptr, [&] { throw levelrules::EConvertError(typed.toStdString()); });
        QCOMPARE(answerer.texts.size(), 1);
        const QString head = QStringLiteral("'");
        const QString tail = QStringLiteral("' は整数ではありません.");
        // The text as shown keeps the typed characters exactly; only the drawn form is changed.
        QCOMPARE(answerer.texts.front(), head + typed + tail);

        const QString drawn = answerer.drawn.front();
        QVERIFY(drawn.startsWith(head) && drawn.endsWith(tail));
        QTextLayout layout(drawn, QApplication::font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough to keep the message on one line, as positions from different lines could not
        // be compared.
        line.setLineWidth(100000);
        layout.endLayout();
        // The message's own characters: the quote before the typed text,
        // then the tail, each to the right of the one before.
        std::vector<qsizetype> own{0};
        // The tail is found by counting back from the end, since the drawn typed part can be
        // longer than what was typed.
        for (qsizetype i = drawn.size() - tail.size(); i < drawn.size(); ++i) {
            own.push_back(i);
        }
        // Compares neighbours in reading order: each character's position must be strictly to the
        // right of the one before. An override that leaked out would make the positions in the
        // tail fall instead of rise.
        for (std::size_t k = 1; k < own.size(); ++k) {
            const qreal before = line.cursorToX(static_cast<int>(own[k - 1]));
            const qreal at = line.cursorToX(static_cast<int>(own[k]));
            QVERIFY2(before < at, qPrintable(QStringLiteral("character %1 of the message is drawn "
                                                            "at %2, left of the one before (%3)")
                                                 .arg(own[k])
                                                 .arg(at)
                                                 .arg(before)));
        }
        // The typed text stays between the quotes.
        const qreal open = line.cursorToX(1);
        const qreal close = line.cursorToX(static_cast<int>(drawn.size() - tail.size()));
        // Goes through every position of the drawn typed part, controls included; half a pixel of
        // slack allows for rounding in the fractional positions.
        for (qsizetype i = 1; i < drawn.size() - tail.size(); ++i) {
            const qreal x = line.cursorToX(static_cast<int>(i));
            QVERIFY2(x >= open - 0.5 && x <= close + 0.5, qPrintable(QString::number(i)));
        }

        TErrorBox box(QStringLiteral("Fendral"), answerer.texts.front(), nullptr,
                      {1, typed.size()});
        QVERIFY(box.copyText().contains(head + typed + tail));
    }

    void largeBlockGoesBackToTheSystemAsItIsFreed()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizers' allocator has its own rules for large blocks");
#endif
        // glibc's own rule raises its threshold for mapping a block to the
        // size of the largest mapped block freed: the next one of that size
        // comes from the heap, where it stays once freed. Each must be
        // mapped for itself, as the first is.
        constexpr std::size_t Size = std::size_t{4} << 20;
        // The first round would pass under the allocator's default rule as well. It is freeing
        // that first block that could raise the threshold, so the later rounds are the ones that
        // show it stays put.
        for (int round = 1; round <= 3; ++round) {
            // hblkhd is the number of bytes now held in mapped blocks, so its growth across the
            // allocation shows whether this block was mapped.
            const std::size_t before = ::mallinfo2().hblkhd;
            // The volatile pointer keeps the compiler from dropping an allocation whose contents
            // are never read.
            void* volatile block = std::malloc(Size);
            QVERIFY(block != nullptr);
            std::memset(block, 1, Size);
            // Read before the block is freed, as freeing takes its bytes off the count again. A
            // mapping is rounded up to whole pages, so it may exceed the size asked for.
            const std::size_t mapped = ::mallinfo2().hblkhd - before;
            std::free(block);
            QVERIFY2(mapped >= Size,
                     qPrintable(QStringLiteral("block %1 of 4 MiB: %2 bytes mapped for it")
                                    .arg(round)
                                    .arg(mapped)));
        }
    }

    // One answerer serves all the steps, so its list grows with them: one text after the first
    // error, still one after EAbort, then two, then three.
    void reportShowsOneBoxPerErrorAndAbortIsSilent()
    {
        BoxAnswerer answerer;
        Guarded(nullptr, [] { throw levelrules::EConvertError("4.2"); });
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("'4.2' は整数ではありません.")});

        Guarded(nullptr, [] { throw EAbort(); });
        QCOMPARE(answerer.texts.size(), 1);

        Guarded(nullptr, [] { throw std::runtime_error("Ends with a stop."); });
        QCOMPARE(answerer.texts.back(), QStringLiteral("Ends with a stop."));

        // An exception that escaped every handler's guard stops at the
        // application object: reported, and the loop goes on.
        Thrower thrower;
        // The event queue takes ownership of the event. Nothing is thrown here: it is delivered
        // while the next line runs the event loop, and the box comes up and is answered there too.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_COMPARE(answerer.texts.size(), 3);
        // The exception said "escaped", so this report also goes through the full stop rule.
        QCOMPARE(answerer.texts.back(), QStringLiteral("escaped."));
    }
};

// Written out because the tests need a TApplication, where Qt Test's own main macro would create a
// plain QApplication. It must exist before any widget does. The exit code is the number of failed
// tests, zero when all pass.
int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
