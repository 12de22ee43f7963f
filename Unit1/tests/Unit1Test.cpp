// The window on Qt's offscreen platform: real controls driven by real key
// and mouse events.
#include "Unit1.h"
#include "Application.h"
#include "BoxAnswerer.h"
#include "DesignScale.h"
#include "ErrorBox.h"
#include "Pointer.h"

#include "Controls.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <iterator>
#include <memory>

namespace {

// A paste of more characters than a user types.
constexpr int LongPaste = 4096;

// Renders the whole widget anew for each call and reads one pixel of the result. The point counts
// in image pixels, which match widget coordinates at a device pixel ratio of 1.
QColor Pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// Closes every menu that comes up, from inside the menu's own loop.
class MenuCloser : public QObject {
public:
    // A menu run from a click holds up the test until it closes, so nothing after the click could
    // close it. Timers still fire inside such a loop, which is why the closing is done from a
    // timer started beforehand.
    MenuCloser()
    {
        // Passing `this` as the context ties the connection to the object's lifetime. The timer is
        // a member, so polling stops when the test's local goes out of scope.
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                // Counted once per tick that finds a popup. Closing it takes it away as the active
                // popup, so one menu adds one to the count.
                ++closed;
                menu->close();
            }
        });
        timer_.start(5);
    }
    // Read by sliderMouse after its clicks: equal to the number of clicks for the right button, 0
    // for the others.
    int closed = 0;

private:
    QTimer timer_;
};

// A style under which a press in a scroll bar's trough, by the left or the
// middle button, puts the thumb under the pointer.
class JumpingStyle : public QProxyStyle {
public:
    // Answers 1 for the two absolute-position hints and passes the rest to the proxied style, so
    // metrics and drawing stay as they were. The thumb rectangle worked out under this style is
    // therefore still good for aiming a click.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition ||
            hint == SH_ScrollBar_MiddleClickAbsolutePosition) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

// QTest runs the private slots as tests and takes a slot named with `_data` as the row table of
// the test it is named after. init and cleanup run around each row, so no row sees what another
// did to the window. Helpers have to stay out of the slots section, or QTest would run them as
// tests.
class Unit1Test : public QObject {
    Q_OBJECT

private:
    // The window under test, made anew by init and destroyed by cleanup for each row. The tests
    // count on this when they take level 128, the text "128" and three ticked boxes as the
    // starting point.
    std::unique_ptr<TForm1> form;

    // Finds a child by object name at any depth. A wrong name and a type that does not fit both
    // end in qFatal, which aborts the run, so callers use the result without a null check. T may
    // be a base class: control<QWidget>("Edit1") finds the same object as control<TEdit>("Edit1").
    template <typename T> T* control(const char* name)
    {
        auto* c = form->findChild<T*>(QString::fromLatin1(name));
        if (!c) {
            qFatal("no control %s", name);
        }
        return c;
    }
    TScrollBar* slider() { return control<TScrollBar>("ScrollBar1"); }
    // Where the style places the slider's thumb for its present value.
    QRect thumbRect()
    {
        // Built by hand because the scroll bar's own initStyleOption is protected. Whatever the
        // style needs to lay out the thumb has to be copied here, or the rectangle would differ
        // from the one on the screen.
        QStyleOptionSlider opt;
        // Takes over the widget's rectangle, state and direction. The range and the steps are not
        // part of this and follow below.
        opt.initFrom(slider());
        opt.orientation = Qt::Horizontal;
        opt.minimum = slider()->minimum();
        opt.maximum = slider()->maximum();
        // Position and value are set alike, so the rectangle belongs to the settled value. Call
        // this again after a change of value, as an earlier rectangle does not follow.
        opt.sliderPosition = opt.sliderValue = slider()->value();
        opt.pageStep = slider()->pageStep();
        opt.singleStep = slider()->singleStep();
        return slider()->style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                 QStyle::SC_ScrollBarSlider, slider());
    }
    TEdit* edit() { return control<TEdit>("Edit1"); }
    QString text() { return edit()->text(); }

    // Key by key: each keystroke is one change of the text.
    void typeInto(const QString& keys)
    {
        edit()->setFocus(Qt::MouseFocusReason);
        // Selecting after the focus is set makes the first key replace the whole text. The keys
        // after it go in at the caret, wherever the control's reaction to the key before has left
        // it.
        edit()->selectAll();
        QTest::keyClicks(edit(), keys);
    }
    // All at once over the whole text, as a paste does.
    void pasteInto(const QString& text)
    {
        edit()->setFocus(Qt::MouseFocusReason);
        edit()->selectAll();
        // Replaces the selection in a single edit, so the text is judged once and whole: "$ff"
        // arrives as 255. Sent through typeInto, the same text is first judged as "$" alone.
        edit()->insert(text);
    }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        // Focus and key routing work only in an active window, so no test starts before
        // activation. A failure here makes QTest skip the body of the test for this row.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Destroys the window before the next row makes its own, so two windows never compete for the
    // focus or for a modal box.
    void cleanup() { form.reset(); }

    void startsAtGrey128WithTheDesignReplaced()
    {
        QCOMPARE(form->level(), 128);
        QCOMPARE(text(), QStringLiteral("128"));
        QCOMPARE(form->fieldColourAsQColor(), QColor(128, 128, 128));
        QCOMPARE(form->Caption(), QStringLiteral("Form1"));
        // The title on the window is the application's, while Caption keeps the form's own text.
        // The two are checked apart because they come from different places.
        QCOMPARE(form->windowTitle(), qobject_cast<TApplication*>(qApp)->Title());
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        const QImage shot = form->grab().toImage();
        // The four corners and the centre stand for the whole area. A frame or a leftover border
        // would show up in a corner pixel first.
        for (QPoint p : {QPoint(0, 0), QPoint(form->width() - 1, form->height() - 1),
                         QPoint(form->width() - 1, 0), QPoint(0, form->height() - 1),
                         QPoint(form->width() / 2, form->height() / 2)}) {
            QCOMPARE(shot.pixelColor(p), QColor(128, 128, 128));
        }
    }

    // The design's rectangles: as they stand at 96 dpi, where the window
    // font's text height is the design's 12; scaled by hand by 15 / 12 at
    // 120 dpi. The 120 dpi row runs under a second ctest entry with a 120
    // dpi offscreen screen.
    void layoutIsScaledByTheFontHeight_data()
    {
        // Each row carries the resolution it is meant for, and the test skips it on a screen of
        // another one. One run therefore exercises the row that matches its screen.
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<int>("textHeight");
        QTest::addColumn<QList<QRect>>("controls");
        QTest::addColumn<QRect>("normal");
        // ScrollBar1, Edit1, Button1..4, CheckBox1..3.
        QTest::newRow("96 dpi, H 12")
            << 96 << 12 << 12
            << QList<QRect>{{8, 8, 217, 16},   {232, 8, 57, 20},  {128, 32, 25, 17},
                            {152, 32, 25, 17}, {176, 32, 25, 17}, {200, 32, 25, 17},
                            {48, 72, 33, 17},  {48, 88, 33, 17},  {48, 104, 33, 17}}
            << QRect(193, 114, 688, 453);
        // Worked for ScrollBar1: 8 * 15 / 12 = 10, width 217 * 15 / 12 = 271.25, taken as 271, and
        // height 16 gives 20. The window goes from 688 by 453 to 860 by 566 (566.25), while its
        // corner stays at 193, 114. Edit1's height of 23 is not 20 * 15 / 12 = 25, so don't derive
        // that number the same way.
        QTest::newRow("120 dpi, H 15")
            << 120 << 15 << 15
            << QList<QRect>{{10, 10, 271, 20}, {290, 10, 71, 23}, {160, 40, 31, 21},
                            {190, 40, 31, 21}, {220, 40, 31, 21}, {250, 40, 31, 21},
                            {60, 90, 41, 21},  {60, 110, 41, 21}, {60, 130, 41, 21}}
            << QRect(193, 114, 860, 566);
    }
    void layoutIsScaledByTheFontHeight()
    {
        QFETCH(int, dpi);
        QFETCH(int, fontPixels);
        QFETCH(int, textHeight);
        QFETCH(QList<QRect>, controls);
        QFETCH(QRect, normal);
        // The resolution belongs to the screen and is fixed when the process starts, so a row for
        // another one cannot be made to hold here. It is reported as skipped, not as passed.
        if (qRound(form->screen()->logicalDotsPerInchY()) != dpi) {
            QSKIP("runs on a screen of another resolution");
        }
        QCOMPARE(form->font().pixelSize(), fontPixels);
        QCOMPARE(TForm1::TextHeight(form->font()), textHeight);
        const char* names[] = {"ScrollBar1", "Edit1",     "Button1",   "Button2",  "Button3",
                               "Button4",    "CheckBox1", "CheckBox2", "CheckBox3"};
        // The names and the rectangles run in parallel. Comparing their lengths first keeps
        // names[i] in range below and catches a rectangle added without its name.
        QCOMPARE(controls.size(), qsizetype(std::size(names)));
        for (qsizetype i = 0; i < controls.size(); ++i) {
            // Geometry belongs to QWidget, so the base type serves the slider, the text box, the
            // buttons and the check boxes alike.
            QCOMPARE(control<QWidget>(names[i])->geometry(), controls[i]);
        }
        QCOMPARE(form->NormalGeometry(), normal);
    }

    // H for the design font's twin is the design font's line, one em, though
    // the toolkit's line for it is taller; any other font is measured as
    // the toolkit lays it out.
    void textHeightOfTheTwinAndOfOtherFonts_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("twin");
        // Gives eight rows, each family at four pixel sizes. 12, 15 and 18 are also the text
        // heights that ScaledFontHeight gives for 96, 120 and 144 dpi.
        for (int pixels : {12, 15, 18, 24}) {
            QTest::addRow("IPAPGothic %d px", pixels)
                << QStringLiteral("IPAPGothic") << pixels << true;
            QTest::addRow("DejaVu Sans %d px", pixels)
                << QStringLiteral("DejaVu Sans") << pixels << false;
        }
    }
    void textHeightOfTheTwinAndOfOtherFonts()
    {
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, twin);
        QFont font(family);
        font.setPixelSize(pixels);
        // Qt quietly puts another font in place of a missing one, and the measurements below would
        // then belong to that font. Comparing the resolved family makes a missing font fail here,
        // with its name in the message.
        QCOMPARE(QFontInfo(font).family(), family);
        // The toolkit's own line height, kept as the yardstick. For the twin TextHeight must
        // differ from it, and for other fonts it must equal it.
        const int measured = QFontMetrics(font).height();
        if (twin) {
            QCOMPARE(TForm1::TextHeight(font), pixels);
            // Guards the test itself. If the toolkit's line were also one em, an implementation
            // that ignored the twin and returned the measured height would pass the comparison
            // above.
            QVERIFY2(measured > pixels, "the toolkit's line is one em: nothing to tell apart");
        } else {
            QCOMPARE(TForm1::TextHeight(font), measured);
            QVERIFY2(measured != pixels, "the substitute's line is one em: it scales nothing");
        }
    }

    void scalingRounding()
    {
        // The height is 12 pixels for each 96 dpi, given as a negative number: 120 * 12 / 96 = 15
        // becomes -15.
        QCOMPARE(unit1::ScaledFontHeight(96), -12);
        QCOMPARE(unit1::ScaledFontHeight(120), -15);
        QCOMPARE(unit1::ScaledFontHeight(144), -18);
        QCOMPARE(unit1::ScaledFontHeight(100), -13); // -12.5 goes away from zero
        QCOMPARE(unit1::MulDivRound(8, 13, 12), 9);  // 8.67
        QCOMPARE(unit1::MulDivRound(6, 13, 12), 7);  // 6.5 goes up
        // -6.5 goes to -7, away from zero like the positive case above. Adding a half and rounding
        // down would give -6 here, so the sign needs its own handling.
        QCOMPARE(unit1::MulDivRound(-6, 13, 12), -7);
        // The extra parentheses are needed: commas inside braces do not shield a macro argument,
        // and QVERIFY would otherwise see several. The text height of 12 equals the design's, so
        // the rectangle must come back unchanged.
        QVERIFY((unit1::ScaleDesignRect({8, 8, 217, 16}, 12) == unit1::DesignRect{8, 8, 217, 16}));
    }

    void sliderKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("level");
        // Page keys move by one just as arrows do, so the large step equals the small one. Home
        // and End land on 0 and 255, the two ends of the range.
        const struct {
            const char* name;
            Qt::Key key;
            int level;
        } keys[] = {
            {"Right", Qt::Key_Right, 129},       {"Down", Qt::Key_Down, 129},
            {"Left", Qt::Key_Left, 127},         {"Up", Qt::Key_Up, 127},
            {"PageDown", Qt::Key_PageDown, 129}, {"PageUp", Qt::Key_PageUp, 127},
            {"Home", Qt::Key_Home, 0},           {"End", Qt::Key_End, 255},
        };
        // Shift and Ctrl leave a key's meaning as it is; with Alt or Super
        // held the keys are the desktop's, and the slider does nothing.
        const struct {
            const char* name;
            Qt::KeyboardModifiers modifiers;
            bool acts;
        } held[] = {
            {"", {}, true},
            {"Shift+", Qt::ShiftModifier, true},
            {"Ctrl+", Qt::ControlModifier, true},
            {"Ctrl+Shift+", Qt::ControlModifier | Qt::ShiftModifier, true},
            {"Keypad ", Qt::KeypadModifier, true},
            {"Alt+", Qt::AltModifier, false},
            {"Super+", Qt::MetaModifier, false},
            {"Ctrl+Alt+", Qt::ControlModifier | Qt::AltModifier, false},
        };
        // Crosses seven prefixes with eight keys into 56 rows. Where the modifiers switch the keys
        // off, the expected level is the starting 128 and not the key's own result.
        for (const auto& m : held) {
            for (const auto& k : keys) {
                QTest::addRow("%s%s", m.name, k.name)
                    << int(k.key) << int(m.modifiers) << (m.acts ? k.level : 128);
            }
        }
    }
    void sliderKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, level);
        // The slider has the focus from the start.
        QTRY_COMPARE(QApplication::focusWidget(), slider());
        // Sent to the window and not to the slider, so the key takes the full route: the window,
        // the application, then whichever control has the focus. A key that is caught on the way
        // is seen by this test too.
        QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form->level(), level);
        // Level, text and field colour are compared separately because one change of value has to
        // reach all three. A break in the chain shows which of them was left behind.
        QCOMPARE(text(), QString::number(level));
        QCOMPARE(form->fieldColourAsQColor(), QColor(level, level, level));
        // An arrow key the slider leaves alone could still move the focus to another control, as
        // arrows do from the buttons. The focus is therefore checked after the key as well.
        QCOMPARE(QApplication::focusWidget(), slider());
    }

    void sliderMouse_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("jumpingStyle");
        // From 128. A press in the trough or on an arrow moves by one,
        // whatever is held; a double-click is two presses. Other buttons
        // never move the thumb (the right one opens the slider's menu).
        const int left = Qt::LeftButton;
        // Columns in order: place, button, modifiers, number of clicks, expected level, jumping
        // style.
        QTest::newRow("trough right") << "trough right" << left << 0 << 1 << 129 << false;
        QTest::newRow("trough left") << "trough left" << left << 0 << 1 << 127 << false;
        QTest::newRow("Shift trough right")
            << "trough right" << left << int(Qt::ShiftModifier) << 1 << 129 << false;
        QTest::newRow("Shift trough left")
            << "trough left" << left << int(Qt::ShiftModifier) << 1 << 127 << false;
        QTest::newRow("Ctrl trough right")
            << "trough right" << left << int(Qt::ControlModifier) << 1 << 129 << false;
        QTest::newRow("Alt trough left")
            << "trough left" << left << int(Qt::AltModifier) << 1 << 127 << false;
        // Two presses give 128 + 2 = 130. If the second press of a double-click were dropped, the
        // level would stop at 129.
        QTest::newRow("double-click trough right")
            << "trough right" << left << 0 << 2 << 130 << false;
        QTest::newRow("double-click trough left")
            << "trough left" << left << 0 << 2 << 126 << false;
        QTest::newRow("right arrow") << "right arrow" << left << 0 << 1 << 129 << false;
        QTest::newRow("Shift left arrow")
            << "left arrow" << left << int(Qt::ShiftModifier) << 1 << 127 << false;
        QTest::newRow("double-click right arrow")
            << "right arrow" << left << 0 << 2 << 130 << false;
        // Crosses four places with four kinds of press into 16 rows, and all of them expect the
        // level to stay at 128. The thumb is included because a press there could start a drag.
        for (const char* where : {"trough right", "trough left", "right arrow", "thumb"}) {
            QTest::addRow("middle %s", where)
                << where << int(Qt::MiddleButton) << 0 << 1 << 128 << false;
            QTest::addRow("Shift middle %s", where)
                << where << int(Qt::MiddleButton) << int(Qt::ShiftModifier) << 1 << 128 << false;
            QTest::addRow("middle double-click %s", where)
                << where << int(Qt::MiddleButton) << 0 << 2 << 128 << false;
            QTest::addRow("right %s", where)
                << where << int(Qt::RightButton) << 0 << 1 << 128 << false;
        }
        // Under a style that asks for the thumb to jump to the pointer.
        QTest::newRow("jumping style, trough right")
            << "trough right" << left << 0 << 1 << 129 << true;
        QTest::newRow("jumping style, Shift trough left")
            << "trough left" << left << int(Qt::ShiftModifier) << 1 << 127 << true;
        // The jumping style answers yes for the middle button too, so this row shows that the
        // button is ignored whatever the style asks for.
        QTest::newRow("jumping style, middle trough right")
            << "trough right" << int(Qt::MiddleButton) << 0 << 1 << 128 << true;
    }
    void sliderMouse()
    {
        QFETCH(QString, where);
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        QFETCH(int, level);
        QFETCH(bool, jumpingStyle);
        // Declared outside the `if` so that it lives through the clicks. setStyle does not take
        // ownership, and the slider goes back to the application's style at the end of the test,
        // before this object is destroyed.
        JumpingStyle jumping;
        if (jumpingStyle) {
            slider()->setStyle(&jumping);
        }
        // Has to exist before the first click: a right click opens a menu, and the click may not
        // return until that menu is closed.
        MenuCloser menus;
        const int mid = slider()->height() / 2;
        // Measured once, before the clicks, so both presses of a double-click land on the same
        // pixel. The thumb moves two steps out of 255 at most, and the 12 pixels kept from its
        // edge leave the point in the trough.
        const QRect thumb = thumbRect();
        // The arrows are hit 2 or 3 pixels from the ends of the bar, and the trough 12 pixels
        // outside the thumb. Any name not listed falls through to the thumb's centre, so a
        // misspelt place would be tested as "thumb".
        const QPoint at = where == QLatin1String("trough right")  ? QPoint(thumb.right() + 12, mid)
                          : where == QLatin1String("trough left") ? QPoint(thumb.left() - 12, mid)
                          : where == QLatin1String("right arrow")
                              ? QPoint(slider()->width() - 3, mid)
                          : where == QLatin1String("left arrow") ? QPoint(2, mid)
                                                                 : thumb.center();
        // Attached after the style is set and before the clicks, so only changes made by the
        // clicks are counted.
        QSignalSpy changes(slider(), &QScrollBar::valueChanged);
        Pointer pointer;
        for (int i = 0; i < clicks; ++i) {
            pointer.click(slider(), at, Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(form->level(), level);
        // Each step must be a change of its own: level 130 needs two signals. One jump of two
        // would reach the same level and still fail here.
        QCOMPARE(changes.count(), std::abs(level - 128));
        QCOMPARE(text(), QString::number(level));
        QVERIFY(form->isVisible());
        // The right button still opens the slider's menu.
        QCOMPARE(menus.closed, button == Qt::RightButton ? clicks : 0);
        // Detaches the local style before it goes out of scope. Without a style of its own the
        // slider uses the application's again, and in rows that set none this changes nothing.
        slider()->setStyle(nullptr);
    }

    void wheelMovesNothing_data()
    {
        QTest::addColumn<QString>("over");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("modifiers");
        // Crosses five targets with five wheel movements into 25 rows. "field" stands for the bare
        // window, which has no object name to look up here.
        for (const char* over : {"ScrollBar1", "Edit1", "Button2", "CheckBox1", "field"}) {
            // An angle delta of 120 is one notch of an ordinary wheel, enough to move a stock
            // scroll bar.
            QTest::addRow("down over %s", over) << over << QPoint(0, -120) << 0;
            QTest::addRow("up over %s", over) << over << QPoint(0, 120) << 0;
            QTest::addRow("tilt right over %s", over) << over << QPoint(120, 0) << 0;
            QTest::addRow("Ctrl down over %s", over)
                << over << QPoint(0, -120) << int(Qt::ControlModifier);
            QTest::addRow("Shift up over %s", over)
                << over << QPoint(0, 120) << int(Qt::ShiftModifier);
        }
    }
    void wheelMovesNothing()
    {
        QFETCH(QString, over);
        QFETCH(QPoint, delta);
        QFETCH(int, modifiers);
        // The byte array made by toLatin1 lives until the end of the whole statement, so the
        // pointer is still good inside control().
        QWidget* target = over == QLatin1String("field")
                              ? static_cast<QWidget*>(form.get())
                              : control<QWidget>(over.toLatin1().constData());
        const QPoint at =
            over == QLatin1String("field") ? QPoint(400, 300) : target->rect().center();
        // The wheel can give a widget the focus under some of Qt's focus policies, so the holder
        // is remembered and compared at the end.
        QWidget* focus = QApplication::focusWidget();
        QSignalSpy changes(slider(), &QScrollBar::valueChanged);
        QSignalSpy textChanges(edit(), &TEdit::textChanged);
        // The pixel delta is left empty and the angle delta carries the movement, as with a plain
        // mouse wheel. Position and global position must name the same spot.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                          Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        // Goes straight to the target. Qt hands a wheel event that a widget ignores on to its
        // parent, so the window gets its chance to react as well.
        QApplication::sendEvent(target, &wheel);
        QCOMPARE(changes.count(), 0);
        // A text rewritten with the same level would leave the level at 128, so the text box is
        // watched on its own.
        QCOMPARE(textChanges.count(), 0);
        QCOMPARE(form->level(), 128);
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    void troughClickMovesByOne()
    {
        QSignalSpy changes(slider(), &QScrollBar::valueChanged);
        // Takes the arrow to be about as wide as the bar is high and stays 3 pixels left of it. At
        // 96 dpi that is 217 - 16 - 3 = 198, far from the thumb in the middle, so a jump to the
        // pointer would give a level well above 129.
        const QPoint nearRightEnd(slider()->width() - slider()->height() - 3,
                                  slider()->height() / 2);
        QTest::mouseClick(slider(), Qt::LeftButton, {}, nearRightEnd);
        QCOMPARE(form->level(), 129);
        QCOMPARE(changes.count(), 1);
    }

    void thumbDragIsFollowedLive()
    {
        QSignalSpy changes(slider(), &QScrollBar::valueChanged);
        // The press has to land on the thumb itself, or it would count as a press in the trough
        // and start no drag.
        QPoint at = thumbRect().center();
        QTest::mousePress(slider(), Qt::LeftButton, {}, at);
        QList<int> seen;
        for (int i = 0; i < 20; ++i) {
            // Twenty moves of 4 pixels take the thumb 80 pixels to the left. Small moves make many
            // values, which the count of changes below depends on.
            at.rx() -= 4;
            QTest::mouseMove(slider(), at);
            seen.append(form->level());
            // The text and the field follow every position while dragging.
            QCOMPARE(text(), QString::number(form->level()));
            QCOMPARE(form->fieldColourAsQColor(),
                     QColor(form->level(), form->level(), form->level()));
        }
        QTest::mouseRelease(slider(), Qt::LeftButton, {}, at);
        // Only the direction is checked, since how many levels a pixel is worth depends on the
        // style's groove and thumb lengths.
        QVERIFY(form->level() < 128);
        // A slider that reports its value only on release would give a single change. Ten or more
        // from twenty moves show that it reports during the drag.
        QVERIFY(changes.count() >= 10);
    }

    void typedTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces then 42") << "  42" << 42 << "42";
        QTest::newRow("hex") << "$ff" << 255 << "255";
        QTest::newRow("over 255") << "300" << 255 << "255";
        // "0128" reads as 128, the level already set, so nothing is written back and the zero
        // stays. A leading zero does not make the number octal.
        QTest::newRow("zero padded at level") << "0128" << 128 << "0128";
    }
    void typedTexts()
    {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QFETCH(QString, shown);
        QSignalSpy textChanges(edit(), &TEdit::textChanged);
        pasteInto(typed);
        QCOMPARE(form->level(), level);
        QCOMPARE(text(), shown);
        QCOMPARE(form->fieldColourAsQColor(), QColor(level, level, level));
        // One change when the text stays as pasted. Where the level is written back there is a
        // second: "300" goes in, then "255" replaces it.
        QCOMPARE(textChanges.count(), typed == shown ? 1 : 2);
    }

    void keystrokesGoThroughTheChainOneByOne()
    {
        // Made before the keys are sent, because a refused text brings up a box that runs its own
        // loop inside the keystroke. The messages collected in `texts` are in the order in which
        // they came up.
        BoxAnswerer answerer;
        typeInto(QStringLiteral("$ff"));
        // "$" is refused, "$f" gives 15 and shows as "15", "15f" is refused.
        QCOMPARE(answerer.texts, (QStringList{QStringLiteral("'$' は整数ではありません."),
                                              QStringLiteral("'15f' は整数ではありません.")}));
        QCOMPARE(form->level(), 15);
        // After "$f" the box was rewritten to "15", and the last key was added to that. The
        // refused "15f" stays in the box while the level keeps the last accepted value, 15.
        QCOMPARE(text(), QStringLiteral("15f"));
    }

    void refusedKeystrokesEachReportAndTypingGoesOn()
    {
        BoxAnswerer answerer;
        typeInto(QStringLiteral("-7"));
        // "-" alone is refused, "-7" clamps to 0.
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("'-' は整数ではありません.")});
        // "-7" is a valid number below the range, so it is clamped and written back as "0" without
        // a message. Only text that is no number is reported.
        QCOMPARE(form->level(), 0);
        QCOMPARE(text(), QStringLiteral("0"));

        // Emptied so that the next comparison sees only the messages of the second half.
        answerer.texts.clear();
        // Sent without selecting the text first, so the keys go behind the "0" already there. The
        // text becomes "0." and then "0.5", and both are refused.
        QTest::keyClicks(edit(), QStringLiteral(".5"));
        QCOMPARE(answerer.texts, (QStringList{QStringLiteral("'0.' は整数ではありません."),
                                              QStringLiteral("'0.5' は整数ではありません.")}));
        QCOMPARE(text(), QStringLiteral("0.5"));
        // The refused "0.5" leaves the level alone; it is neither rounded nor cut to a number.
        QCOMPARE(form->level(), 0);
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 0, 0));
    }

    void refusedMarkupIsShownAsTyped()
    {
        BoxAnswerer answerer;
        // The message repeats the typed text, and Qt's labels turn text that looks like markup
        // into rich text unless told not to. The tags must come through as plain characters.
        edit()->setText(QStringLiteral("<b>1</b>"));
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("'<b>1</b>' は整数ではありません.")});
    }

    void emptyTextKeepsTheLevel()
    {
        // Empty text is a case of its own. It is not refused like "-" or "x", and the level is not
        // written back over it, so the box can stay empty while a new number is begun.
        edit()->clear();
        QCOMPARE(form->level(), 128);
        QCOMPARE(text(), QString());
        QCOMPARE(form->fieldColourAsQColor(), QColor(128, 128, 128));
    }

    void textHasNoLengthLimit()
    {
        // A text that reads as the current level stays as it is.
        const QString padded = QString(100'000, QLatin1Char('0')) + QStringLiteral("128");
        // 100,003 characters, well beyond the 32,767 a QLineEdit holds by default. A text cut at
        // that length would be all zeros and read as 0, not 128.
        pasteInto(padded);
        QCOMPARE(text(), padded);
        QCOMPARE(form->level(), 128);
        // Reads as 7, which differs from the level 128, so the long text is replaced by "7". With
        // the case above this shows that the level decides whether the text stays, not its length.
        pasteInto(QString(100'000, QLatin1Char('0')) + QStringLiteral("7"));
        QCOMPARE(form->level(), 7);
        QCOMPARE(text(), QStringLiteral("7"));
    }

    // A paste by Ctrl+V, over the selection or at the caret, short or long:
    // the text is the paste exactly, the caret after it, and Ctrl+Z and
    // Ctrl+Shift+Z take it back and bring it again with the selection as it
    // was.
    void pasteUndoesAndRedoesAsOneStep_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("caret"); // -1: the whole text selected
        QTest::newRow("short over the selection") << 3 << -1;
        QTest::newRow("short at the caret") << 3 << 1;
        // One character more than LongPaste, while the short rows use three characters. The
        // expected behaviour is the same for both.
        QTest::newRow("long over the selection") << LongPaste + 1 << -1;
        QTest::newRow("long at the caret") << LongPaste + 1 << 1;
        // Caret 3 is the position behind the last digit of "128", so the paste is appended.
        QTest::newRow("long at the end") << 200'000 << 3;
    }
    void pasteUndoesAndRedoesAsOneStep()
    {
        QFETCH(int, length);
        QFETCH(int, caret);
        BoxAnswerer answerer; // every paste here is refused and stays
        // A run of "x" is no number, so the level stays at 128 and nothing is written back. A
        // write-back would end the undo history that this test is about.
        const QString pasted(length, QLatin1Char('x'));
        QGuiApplication::clipboard()->setText(pasted);
        // Focus by Tab selects the whole text, which is the starting state for caret -1. For the
        // other rows, placing the caret drops that selection.
        edit()->setFocus(Qt::TabFocusReason);
        if (caret >= 0) {
            edit()->setCursorPosition(caret);
        }
        // For caret 1 and length 3 the text becomes "1xxx28" and the caret lands at 1 + 3 = 4.
        // Over the selection the old text is gone and the caret lands at the paste's length.
        const QString expected = caret < 0 ? pasted : QStringLiteral("128").insert(caret, pasted);
        const int after = (caret < 0 ? 0 : caret) + length;

        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), expected);
        QCOMPARE(edit()->cursorPosition(), after);
        QVERIFY(!edit()->hasSelectedText());
        // Exactly one message, so the paste was judged once as a whole. A paste put in piece by
        // piece would be refused several times.
        QCOMPARE(answerer.texts.size(), 1);

        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("128"));
        // Undo has to restore the selection as well as the text, so that the next key replaces
        // what it would have replaced before the paste.
        if (caret < 0) {
            QCOMPARE(edit()->selectedText(), QStringLiteral("128"));
        } else {
            QVERIFY(!edit()->hasSelectedText());
            QCOMPARE(edit()->cursorPosition(), caret);
        }
        QCOMPARE(form->level(), 128);
        // One undo took the whole paste back. A second must find nothing, or the paste would have
        // left more than one step behind.
        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier); // nothing more to undo
        QCOMPARE(text(), QStringLiteral("128"));

        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text(), expected);
        QCOMPARE(edit()->cursorPosition(), after);
        // The same check for redo: it brings the paste back once and has nothing to add after
        // that.
        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text(), expected);
    }

    // Typing after a long paste is undone first, key by key, then the paste.
    void typingAfterALongPasteUndoesBeforeIt()
    {
        BoxAnswerer answerer;
        // 8192 characters, so this is a long paste by a wide margin.
        const QString pasted(LongPaste * 2, QLatin1Char('x'));
        QGuiApplication::clipboard()->setText(pasted);
        edit()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(edit(), QStringLiteral("ab"));
        QCOMPARE(text(), pasted + QStringLiteral("ab"));
        // One undo takes back both typed letters, "a" and "b", and leaves the paste in place. Only
        // the next undo reaches the paste, so typed and pasted steps have to share one order.
        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), pasted);
        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("128"));
        // Typing after that undo ends the redo of the paste.
        QTest::keyClick(edit(), Qt::Key_End);
        QTest::keyClicks(edit(), QStringLiteral("9"));
        // The "9" goes behind "128" and makes "1289", which is clamped to 255 and written back.
        // The redo below must not bring the paste over this text.
        QCOMPARE(text(), QStringLiteral("255"));
        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text(), QStringLiteral("255"));
    }

    // The level written back into the box ends the undo of a paste before
    // it, as it ends QLineEdit's own history: at once, where the paste reads
    // as another level, or later, when the slider moves.
    void levelWrittenBackEndsTheUndoOfALongPaste_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterSlider");
        // 8192 zeros and a 7 read as level 7, which differs from 128, so "7" is written back
        // during the paste itself. The slider then moves on to 8.
        QTest::newRow("at once") << "7"
                                 << "7"
                                 << "8";
        // Here the paste reads as 128, the level already set, and stays in the box. An empty
        // `shown` means just that: the text is still the paste. The write-back comes only when the
        // slider goes to 129.
        QTest::newRow("when the slider moves") << "128"
                                               << ""
                                               << "129";
    }
    void levelWrittenBackEndsTheUndoOfALongPaste()
    {
        QFETCH(QString, last);
        QFETCH(QString, shown);
        QFETCH(QString, afterSlider);
        BoxAnswerer answerer;
        const QString pasted = QString(LongPaste * 2, QLatin1Char('0')) + last;
        QGuiApplication::clipboard()->setText(pasted);
        edit()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), shown.isEmpty() ? pasted : shown);
        if (!shown.isEmpty()) {
            // Tried only where the level has already been written back. In the other row an undo
            // would still be allowed to take the paste out, which would spoil the step that
            // follows.
            QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(text(), shown);
        }
        // Sent to the slider directly, so the text box keeps the focus while its text is replaced
        // from outside.
        QTest::keyClick(slider(), Qt::Key_Right);
        QCOMPARE(text(), afterSlider);
        QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), afterSlider);
        // Both pastes are valid numbers, however long, so no message may come up at any point.
        QCOMPARE(answerer.texts, QStringList());
    }

    // The menu's Paste, Undo and Redo do what the keys do, for a long paste too.
    void menuPasteUndoAndRedo()
    {
        BoxAnswerer answerer;
        const QString pasted(LongPaste + 1, QLatin1Char('x'));
        QGuiApplication::clipboard()->setText(pasted);
        edit()->setFocus(Qt::TabFocusReason);
        // The standard menu's action of that caption, as the toolkit names it.
        const auto choose = [this](const char* caption) {
            // A menu opened as if from the keyboard, at a point inside the box. The global
            // position is derived from the same point so that the two agree.
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                        edit()->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(edit(), &menuEvent);
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* action = nullptr;
            for (QAction* a : menu->actions()) {
                // Qt puts the shortcut behind a tab in the action's text, so only the part before
                // the tab is compared. The caption goes through the "QLineEdit" translation
                // context because the standard menu is built from there.
                if (a->text().section(QLatin1Char('\t'), 0, 0) ==
                    QCoreApplication::translate("QLineEdit", caption)) {
                    action = a;
                }
            }
            QVERIFY2(action && action->isEnabled(), caption);
            // The menu is still open when the action runs, so it is closed by hand afterwards. The
            // next call waits for a popup and must not find this one.
            action->trigger();
            menu->close();
        };
        choose("&Paste");
        QCOMPARE(text(), pasted);
        choose("&Undo");
        QCOMPARE(text(), QStringLiteral("128"));
        choose("&Redo");
        QCOMPARE(text(), pasted);
        // The paste and its redo each put the refused text into the box and bring up one message.
        // The undo restores "128", which needs none.
        QCOMPARE(answerer.texts.size(), 2);
    }

    void presetsByMouseSpaceAndEnter()
    {
        auto* b1 = control<TButton>("Button1");
        QTest::mouseClick(b1, Qt::LeftButton);
        QCOMPARE(form->level(), 62);
        QCOMPARE(form->fieldColourAsQColor(), QColor(62, 62, 62));

        auto* b3 = control<TButton>("Button3");
        // Focus comes first because Space and Return are meant for the focused button. With that,
        // three ways of pressing are covered: mouse, Space and Return.
        b3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b3, Qt::Key_Space);
        QCOMPARE(form->level(), 192);

        auto* b4 = control<TButton>("Button4");
        b4->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b4, Qt::Key_Return);
        QCOMPARE(form->level(), 193);
        // The key goes to Button3 itself although Button4 was given the focus last. The level
        // falls from 193 to 192, so a press that went to the wrong button would be noticed.
        QTest::keyClick(b3, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(form->level(), 192);
    }

    void spaceWithModifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("presses");
        // Gives eight rows: a push button and a check box, each with four modifiers. Both kinds
        // have to follow the same rule.
        for (const char* name : {"Button1", "CheckBox1"}) {
            QTest::addRow("Shift+Space on %s", name) << name << int(Qt::ShiftModifier) << true;
            QTest::addRow("Ctrl+Space on %s", name) << name << int(Qt::ControlModifier) << true;
            QTest::addRow("Alt+Space on %s", name) << name << int(Qt::AltModifier) << false;
            QTest::addRow("Super+Space on %s", name) << name << int(Qt::MetaModifier) << false;
        }
    }
    void spaceWithModifiers()
    {
        QFETCH(QString, name);
        QFETCH(int, modifiers);
        QFETCH(bool, presses);
        // QAbstractButton is the common base of push buttons and check boxes and has the clicked
        // signal that the spy needs.
        auto* button = control<QAbstractButton>(name.toLatin1().constData());
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        // Sent to the window, so the key also passes whatever treats Alt and Super combinations
        // before a control sees them.
        QTest::keyClick(form->windowHandle(), Qt::Key_Space, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicks.count(), presses ? 1 : 0);
    }

    void enterAndEscapePressNothingElsewhere()
    {
        QSignalSpy clicks(control<TButton>("Button1"), &QPushButton::clicked);
        // The casts give the elements of the braced list one type, which the loop needs in order
        // to deduce it.
        for (QWidget* w : {static_cast<QWidget*>(slider()), static_cast<QWidget*>(edit()),
                           control<QWidget>("CheckBox1")}) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Escape);
        }
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(form->level(), 128);
        // In a Qt dialog Escape closes the window and Return presses the default button. Neither
        // may happen in this window.
        QVERIFY(form->isVisible());
    }

    void pressingTheShownPresetChangesNothing()
    {
        auto* b1 = control<TButton>("Button1");
        QTest::mouseClick(b1, Qt::LeftButton);
        // The caret goes to the middle of "62" because setting a line edit's text moves the caret
        // to the end. A rewrite with the same text would show there even without a signal.
        edit()->setCursorPosition(1);
        // Both spies are attached after the first press, so the change from 128 to 62 is not
        // counted.
        QSignalSpy textChanges(edit(), &TEdit::textChanged);
        QSignalSpy levelChanges(slider(), &QScrollBar::valueChanged);
        QTest::mouseClick(b1, Qt::LeftButton);
        QCOMPARE(textChanges.count(), 0);
        QCOMPARE(levelChanges.count(), 0);
        QCOMPARE(edit()->cursorPosition(), 1);
    }

    void focusMoves_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("to");
        // The rows follow one ring: ScrollBar1, Edit1, Button1 to Button4, CheckBox1 to CheckBox3,
        // then ScrollBar1 again. Arrows cross from one kind of control to the next, and Right and
        // Down go forward.
        QTest::newRow("Right on a button") << "Button1" << int(Qt::Key_Right) << 0 << "Button2";
        QTest::newRow("Down on a button") << "Button4" << int(Qt::Key_Down) << 0 << "CheckBox1";
        QTest::newRow("Left on a button") << "Button1" << int(Qt::Key_Left) << 0 << "Edit1";
        QTest::newRow("Up on a box") << "CheckBox1" << int(Qt::Key_Up) << 0 << "Button4";
        QTest::newRow("Right round the end")
            << "CheckBox3" << int(Qt::Key_Right) << 0 << "ScrollBar1";
        QTest::newRow("Tab round the end") << "CheckBox3" << int(Qt::Key_Tab) << 0 << "ScrollBar1";
        // Qt delivers Shift+Tab as Key_Backtab with Shift held, so that is what is sent.
        QTest::newRow("Shift+Tab round the start")
            << "ScrollBar1" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "CheckBox3";
        QTest::newRow("Tab from the slider") << "ScrollBar1" << int(Qt::Key_Tab) << 0 << "Edit1";
        // Shift and Ctrl leave the arrows' meaning as it is; Alt and Super
        // keep the focus where it is.
        QTest::newRow("Ctrl+Right on a button")
            << "Button1" << int(Qt::Key_Right) << int(Qt::ControlModifier) << "Button2";
        QTest::newRow("Shift+Left on a button")
            << "Button1" << int(Qt::Key_Left) << int(Qt::ShiftModifier) << "Edit1";
        QTest::newRow("Ctrl+Up on a box")
            << "CheckBox1" << int(Qt::Key_Up) << int(Qt::ControlModifier) << "Button4";
        QTest::newRow("Alt+Right on a button")
            << "Button1" << int(Qt::Key_Right) << int(Qt::AltModifier) << "Button1";
        QTest::newRow("Super+Down on a box")
            << "CheckBox2" << int(Qt::Key_Down) << int(Qt::MetaModifier) << "CheckBox2";
        QTest::newRow("Alt+Left on a box")
            << "CheckBox1" << int(Qt::Key_Left) << int(Qt::AltModifier) << "CheckBox1";
    }
    void focusMoves()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, to);
        auto* start = control<QWidget>(from.toLatin1().constData());
        start->setFocus(Qt::OtherFocusReason);
        // The focus must have settled before the key goes to the window, since the window passes
        // it to whoever has the focus at that moment.
        QTRY_COMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QCOMPARE(form->level(), 128); // moving the focus changes nothing
        if (to == QLatin1String("Edit1")) {
            // Arriving in the text box by key selects the whole text, so typing replaces it.
            QCOMPARE(edit()->selectedText(), QStringLiteral("128"));
        }
    }

    void pressOnTheTextBox_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("selectsAll");
        QTest::newRow("left press places the caret") << int(Qt::LeftButton) << false;
        QTest::newRow("right press selects all") << int(Qt::RightButton) << true;
    }
    void pressOnTheTextBox()
    {
        QFETCH(int, button);
        QFETCH(bool, selectsAll);
        // Through the window, as the platform delivers a press.
        const QPoint at = edit()->mapTo(form.get(), QPoint(edit()->width() - 4, 8));
        // Pressed 4 pixels from the box's right edge, beyond the three digits. The focus and the
        // selection are checked while the button is still down, because both follow from the
        // press.
        QTest::mousePress(form->windowHandle(), Qt::MouseButton(button), {}, at);
        QCOMPARE(QApplication::focusWidget(), edit());
        QCOMPARE(edit()->hasSelectedText(), selectsAll);
        QTest::mouseRelease(form->windowHandle(), Qt::MouseButton(button), {}, at);
        // A right click can leave the text box's menu open, and a popup takes the input that
        // follows. Closing it here keeps it out of the next row.
        if (auto* menu = QApplication::activePopupWidget()) {
            menu->close();
        }
    }

    void channelBoxesRecomputeTheFieldOnly()
    {
        BoxAnswerer answerer;
        // Puts the text and the level at odds, "4.2" against 128. What the boxes do next shows
        // which of the two the field is computed from.
        pasteInto(QStringLiteral("4.2")); // a refused text stays as it is
        QCOMPARE(answerer.texts.size(), 1);
        auto* r = control<TCheckBox>("CheckBox1");
        auto* b = control<TCheckBox>("CheckBox3");
        // A click beyond the caption, at the rectangle's right edge, is the box's.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(r->width() - 2, r->height() / 2));
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key_Space);
        QVERIFY(!r->isChecked());
        QVERIFY(!b->isChecked());
        // Red and blue are off, and green keeps the level: (0, 128, 0). The colour comes from the
        // level 128, as "4.2" could not have given it.
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 128, 0));
        // Ticking a box must not write the level back, or the refused text would be replaced by
        // "128".
        QCOMPARE(text(), QStringLiteral("4.2"));
        QCOMPARE(form->level(), 128);
        // Each box's whole rectangle shows the field colour.
        const QImage box = r->grab().toImage();
        // Top right and bottom left lie away from the box mark and the caption. They take on the
        // field colour only if the control fills its whole rectangle.
        QCOMPARE(box.pixelColor(box.width() - 1, 0), QColor(0, 128, 0));
        QCOMPARE(box.pixelColor(0, box.height() - 1), QColor(0, 128, 0));

        // The last channel goes off and the field turns black, although the level is still 128.
        // Black here therefore does not mean level 0.
        QTest::mouseClick(control<TCheckBox>("CheckBox2"), Qt::LeftButton);
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 0, 0));
        QCOMPARE(Pixel(form.get(), QPoint(form->width() - 1, form->height() - 1)), QColor(0, 0, 0));
    }

    void thumbIsDrawnWhereTheStyleHasIt()
    {
        slider()->setValue(0);
        const QPoint low = thumbRect().center();
        // The thumb's colour is taken from the drawing itself, so the test fits whatever colours
        // the style uses.
        const QColor thumb = Pixel(slider(), low);
        slider()->setValue(255);
        const QPoint high = thumbRect().center();
        // The two places must differ, or the colour comparisons below would say nothing about
        // movement.
        QVERIFY(high.x() > low.x());
        QCOMPARE(Pixel(slider(), high), thumb);
        // The spot where the thumb stood at 0 must now show something else. Together with the
        // check above it proves that the thumb moved and was not merely drawn in a second place.
        QVERIFY(Pixel(slider(), low) != thumb);
    }

    void checkBoxDrawingFollowsItsState()
    {
        auto* box = control<TCheckBox>("CheckBox1");
        // Kept as the reference picture. Later steps return to the same state and have to match it
        // pixel for pixel.
        const QImage checked = box->grab().toImage();
        box->setChecked(false);
        const QImage unchecked = box->grab().toImage();
        QVERIFY(unchecked != checked);
        // Focus shows once the keyboard has moved it.
        form->setAttribute(Qt::WA_KeyboardFocusChange);
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(box->grab().toImage() != unchecked);
        // Takes the focus away again, after which the drawing must equal the earlier one without
        // focus. This shows that the focus mark leaves nothing behind.
        slider()->setFocus(Qt::TabFocusReason);
        QCOMPARE(box->grab().toImage(), unchecked);
        box->setChecked(true);
        QCOMPARE(box->grab().toImage(), checked);
        // A new colour changes the fill and nothing drawn over it.
        box->setFieldColour(QColor(0, 0, 255));
        const QImage blue = box->grab().toImage();
        QCOMPARE(blue.pixelColor(blue.width() - 1, 0), QColor(0, 0, 255));
        // Back to the starting colour, so the picture can be compared with the first one. Any
        // trace of the blue would make it fail.
        box->setFieldColour(QColor(128, 128, 128));
        QCOMPARE(box->grab().toImage(), checked);

        // Drawn as the style draws a stock check box over the same colour,
        // in the window's font.
        QCheckBox stock(box->text(), form.get());
        // The same size gives the style the same room for mark and caption, and as a child of the
        // window the stock box inherits its font. It is a local, so it leaves the window again
        // before the window is destroyed.
        stock.setGeometry(box->geometry());
        stock.setChecked(true);
        QImage expected(box->size(), QImage::Format_RGB32);
        // Stands in for the field behind the stock box, which is rendered on top of it.
        expected.fill(QColor(128, 128, 128));
        // DrawChildren without the background flag keeps the stock box from painting its own
        // background over the grey fill.
        stock.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        // QImage compares formats as well as pixels, so the grabbed picture is converted to the
        // format of the expected one first.
        QCOMPARE(box->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    }

    void controlsOtherThanTheBoxesKeepTheirColours()
    {
        // The focus stays among the boxes, as the clicks below keep it.
        control<TCheckBox>("CheckBox1")->setFocus();
        auto* button = control<QWidget>("Button1");
        // All three pictures are taken before any box is clicked, with the focus already among the
        // boxes. A focus mark that moved in between would change a picture without any change of
        // colour.
        const QImage buttonBefore = button->grab().toImage();
        const QImage sliderBefore = slider()->grab().toImage();
        const QImage editBefore = edit()->grab().toImage();
        for (auto* box : form->findChildren<TCheckBox*>()) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
        // Shows that the field colour did change from grey to black. Without this the unchanged
        // pictures below would prove nothing.
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 0, 0));
        QCOMPARE(button->grab().toImage(), buttonBefore);
        QCOMPARE(slider()->grab().toImage(), sliderBefore);
        QCOMPARE(edit()->grab().toImage(), editBefore);
    }

    void doubleClicksOnControlsNeverClose()
    {
        Pointer pointer;
        // Direct children only: the controls themselves, without any widgets nested inside them.
        for (QWidget* c : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Two opposite corners, 1 pixel in from the edges. Near an edge a press is most easily
            // taken for one on the field around the control.
            for (const QPoint at : {QPoint(1, 1), QPoint(c->width() - 2, c->height() - 2)}) {
                pointer.click(c, at);
                pointer.click(c, at);
                // The control's name goes into the message, since the loop would otherwise not
                // tell which one closed the window.
                QVERIFY2(form->isVisible(), qPrintable(c->objectName()));
                pointer.wait();
            }
        }
        // Here the presses do go to the field, twice at the same point, but with the other
        // buttons. Only a left pair may close the window.
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            pointer.click(form.get(), QPoint(400, 300), button);
            pointer.click(form.get(), QPoint(400, 300), button);
            QVERIFY(form->isVisible());
        }
    }

    // Two left presses within the double-click time and distance: the
    // window closes only when both went to the field itself, with no box
    // coming up in between. Otherwise the second press does what a single
    // press there does: it presses the preset, takes the focus, places the
    // caret.
    void pressPairs_data()
    {
        // An empty `focus` means the focus is not checked, as in the rows that end with the window
        // closed. `selected` is compared only where the focus is expected in Edit1.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("selected");
        // "X" is a point just inside the control's right edge, "X<" just
        // inside its left edge, "X+" the field just right of it; "OK" is
        // the error box's button and "under OK" the field beneath it;
        // "blocked field" the field while a box is up, which Return then
        // closes. A second spot "twice" is a double-click there.
        QTest::newRow("field, field") << "field"
                                      << "field"
                                      << "" << true << 128 << ""
                                      << "";
        QTest::newRow("field beside a control, twice") << "Button4+"
                                                       << "Button4+"
                                                       << "" << true << 128 << ""
                                                       << "";
        QTest::newRow("preset, field beside it") << "Button4"
                                                 << "Button4+"
                                                 << "" << false << 193 << "Button4"
                                                 << "";
        QTest::newRow("text box, field beside it") << "Edit1"
                                                   << "Edit1+"
                                                   << "" << false << 128 << "Edit1"
                                                   << "";
        QTest::newRow("channel box, field beside it") << "CheckBox2"
                                                      << "CheckBox2+"
                                                      << "" << false << 128 << "CheckBox2"
                                                      << "";
        // The slider is pressed 3 pixels from its right edge, which is its arrow, so this first
        // press alone takes the level from 128 to 129.
        QTest::newRow("slider, field beside it") << "ScrollBar1"
                                                 << "ScrollBar1+"
                                                 << "" << false << 129 << "ScrollBar1"
                                                 << "";
        QTest::newRow("field, preset beside it") << "Button4+"
                                                 << "Button4"
                                                 << "" << false << 193 << "Button4"
                                                 << "";
        QTest::newRow("field, text box beside it") << "Edit1+"
                                                   << "Edit1"
                                                   << "" << false << 128 << "Edit1"
                                                   << "";
        QTest::newRow("slider, text box") << "ScrollBar1"
                                          << "Edit1<"
                                          << "" << false << 129 << "Edit1"
                                          << "";
        QTest::newRow("two presets") << "Button3"
                                     << "Button4<"
                                     << "" << false << 193 << "Button4"
                                     << "";
        QTest::newRow("the same preset") << "Button1"
                                         << "Button1"
                                         << "" << false << 62 << "Button1"
                                         << "";
        QTest::newRow("the same channel box") << "CheckBox1"
                                              << "CheckBox1"
                                              << "" << false << 128 << "CheckBox1"
                                              << "";
        // The one row that expects a selection: two presses at the same spot in the text are a
        // double-click, which selects the word "128".
        QTest::newRow("the same text box") << "Edit1<"
                                           << "Edit1<"
                                           << "" << false << 128 << "Edit1"
                                           << "128";
        QTest::newRow("box's OK, field under it") << "OK"
                                                  << "under OK"
                                                  << "" << false << 128 << ""
                                                  << "";
        QTest::newRow("field, a box comes and goes, field") << "field"
                                                            << "field"
                                                            << "box" << false << 128 << ""
                                                            << "";
        // A press turned back into a single press is the first of the next
        // pair: a double-click right after it closes.
        QTest::newRow("preset, double-click beside it") << "Button4"
                                                        << "Button4+ twice"
                                                        << "" << true << 193 << ""
                                                        << "";
        QTest::newRow("text box, double-click beside it") << "Edit1"
                                                          << "Edit1+ twice"
                                                          << "" << true << 128 << ""
                                                          << "";
        QTest::newRow("channel box, double-click beside it") << "CheckBox2"
                                                             << "CheckBox2+ twice"
                                                             << "" << true << 128 << ""
                                                             << "";
        QTest::newRow("slider, double-click beside it") << "ScrollBar1"
                                                        << "ScrollBar1+ twice"
                                                        << "" << true << 129 << ""
                                                        << "";
        QTest::newRow("box's OK, double-click under it") << "OK"
                                                         << "under OK twice"
                                                         << "" << true << 128 << ""
                                                         << "";
        QTest::newRow("blocked field, double-click on the field") << "blocked field"
                                                                  << "field twice"
                                                                  << "" << true << 128 << ""
                                                                  << "";
        QTest::newRow("field, a box comes and goes, double-click") << "field"
                                                                   << "field twice"
                                                                   << "box" << true << 128 << ""
                                                                   << "";
    }
    void pressPairs()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, between);
        QFETCH(bool, closes);
        QFETCH(int, level);
        QFETCH(QString, focus);
        QFETCH(QString, selected);
        const QLatin1String twice(" twice");
        // "Button4+ twice" becomes the spot "Button4+" with two presses. Other names stay as they
        // are, because chopping 0 characters changes nothing, and get one press.
        const int secondPresses = second.endsWith(twice) ? 2 : 1;
        second.chop(secondPresses == 2 ? twice.size() : 0);
        // Where a spot is: the widget that holds it and the point in it.
        const auto spot = [this](QString name) -> std::pair<QWidget*, QPoint> {
            // "field" is taken first because it names no control, and a lookup by that name would
            // end the run.
            if (name == QLatin1String("field")) {
                return {form.get(), QPoint(400, 300)};
            }
            const QChar mark = name.back();
            if (mark == QLatin1Char('+') || mark == QLatin1Char('<')) {
                name.chop(1);
            }
            QWidget* c = control<QWidget>(name.toLatin1().constData());
            const int y = c->height() / 2;
            if (mark == QLatin1Char('+')) {
                // At 96 dpi Button4 starts at 200 and is 25 wide, so the point is at 200 + 26 =
                // 226, on the bare field. "+" only suits a control with free field to its right:
                // beside Button1 the same sum gives 154, which is inside Button2.
                return {form.get(), c->mapTo(form.get(), QPoint(c->width() + 1, y))};
            }
            return {c, QPoint(mark == QLatin1Char('<') ? 2 : c->width() - 3, y)};
        };
        // Brings the box up with the text "x" and runs `inBox` once from
        // inside the box's own loop; whether it ran.
        const auto fromInsideTheBox = [this](const std::function<void(TErrorBox*)>& inBox) {
            // The timer's function works on this local and on `inBox` by reference. That holds
            // because the timer is a local as well and stops before either of them goes away.
            bool ran = false;
            QTimer poll;
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* box = qobject_cast<TErrorBox*>(QApplication::activeModalWidget());
                // The timer keeps ticking every 5 ms, so it passes over ticks before the box is
                // visible and those after the work has been done.
                if (ran || !box || !box->isVisible()) {
                    return;
                }
                // Set before `inBox` runs: the clicks made there can process events, and a tick
                // arriving then must not start the work again.
                ran = true;
                inBox(box);
            });
            poll.start(5);
            // Comes back only when the box has closed, so everything in `inBox` happens during
            // this call.
            edit()->setText(QStringLiteral("x"));
            return ran;
        };
        Pointer pointer;
        if (first == QLatin1String("OK")) {
            // Both presses from inside the box's own loop: OK closes it, and
            // the second press lands on the field that was under it.
            QVERIFY(fromInsideTheBox([&](TErrorBox* box) {
                auto* ok = box->findChild<QPushButton*>(QStringLiteral("OkButton"));
                const QPoint centre = ok->rect().center();
                // Worked out while the box is still up, since the button's place on the screen is
                // what links the two presses. Both land on the same screen point.
                const QPoint under = form->mapFromGlobal(ok->mapToGlobal(centre));
                // Checks the premise of these rows: the point lies within the window and no
                // control is there. Otherwise the press would go to a control and the row would
                // test something else.
                QVERIFY(form->rect().contains(under) && !form->childAt(under));
                pointer.click(ok, centre);
                QVERIFY(!box->isVisible());
                for (int i = 0; i < secondPresses; ++i) {
                    pointer.click(form.get(), under);
                }
            }));
        } else if (first == QLatin1String("blocked field")) {
            // A press on the field the box blocks, then Return to the box,
            // from inside the box's own loop.
            QVERIFY(fromInsideTheBox([&](TErrorBox* box) {
                // The window is blocked by the modal box, so this press must not count as the
                // first of a pair. The row goes on to show that a double-click afterwards still
                // closes the window.
                pointer.click(form.get(), QPoint(400, 300));
                QTest::keyClick(box, Qt::Key_Return);
            }));
            const auto [w2, p2] = spot(second);
            for (int i = 0; i < secondPresses; ++i) {
                pointer.click(w2, p2);
            }
        } else {
            const auto [w1, p1] = spot(first);
            // Both spots are worked out before the first press, so nothing that press does can
            // shift the second.
            const auto [w2, p2] = spot(second);
            pointer.click(w1, p1);
            if (between == QLatin1String("box")) {
                // Lives only for this block, where the box comes and goes between the two presses.
                // By the time of the second press it is gone.
                BoxAnswerer answerer;
                edit()->setText(QStringLiteral("x"));
                QCOMPARE(answerer.texts.size(), 1);
            }
            for (int i = 0; i < secondPresses; ++i) {
                pointer.click(w2, p2);
            }
        }
        // The window object outlives its closing, so the level and the ticks can still be read in
        // the rows that close it.
        QCOMPARE(form->isVisible(), !closes);
        QCOMPARE(form->level(), level);
        if (!focus.isEmpty()) {
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }
        if (focus == QLatin1String("Edit1")) {
            QCOMPARE(edit()->selectedText(), selected);
        }
        // In the row that presses CheckBox1 twice, the tick goes off and comes back. Had the
        // second press been swallowed, the box would be left unticked and fail here.
        const bool boxes = control<QCheckBox>("CheckBox1")->isChecked() &&
                           control<QCheckBox>("CheckBox3")->isChecked();
        QVERIFY(boxes);
        // In the rows that start on CheckBox2 only that first press reaches it, so it ends
        // unticked. The presses that follow go to the field beside it.
        QCOMPARE(control<QCheckBox>("CheckBox2")->isChecked(), first != QLatin1String("CheckBox2"));
    }
};

int main(int argc, char** argv)
{
    // The application object has to exist before any widget and outlive them. It has to be a
    // TApplication because the start test casts qApp to that type to read its Title. The test
    // object makes its window only in init, so building it below is early enough.
    TApplication app(argc, argv);
    Unit1Test test;
    // The result is 0 when no test failed, so it serves as the exit code that ctest looks at.
    return QTest::qExec(&test, argc, argv);
}

#include "Unit1Test.moc"
