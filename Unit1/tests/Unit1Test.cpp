// The window on Qt's offscreen platform: real controls driven by real key
// and mouse events.
#include "Unit1.h"
#include "Application.h"
#include "BoxAnswerer.h"
#include "DesignScale.h"
#include "ErrorBox.h"

#include "Controls.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <iterator>
#include <memory>

namespace {

QColor Pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

} // namespace

class Unit1Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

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
        QStyleOptionSlider opt;
        opt.initFrom(slider());
        opt.orientation = Qt::Horizontal;
        opt.minimum = slider()->minimum();
        opt.maximum = slider()->maximum();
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
        edit()->selectAll();
        QTest::keyClicks(edit(), keys);
    }
    // All at once over the whole text, as a paste does.
    void pasteInto(const QString& text)
    {
        edit()->setFocus(Qt::MouseFocusReason);
        edit()->selectAll();
        edit()->insert(text);
    }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() { form.reset(); }

    void startsAtGrey128WithTheDesignReplaced()
    {
        QCOMPARE(form->level(), 128);
        QCOMPARE(text(), QStringLiteral("128"));
        QCOMPARE(form->fieldColourAsQColor(), QColor(128, 128, 128));
        QCOMPARE(form->Caption(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), qobject_cast<TApplication*>(qApp)->Title());
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        const QImage shot = form->grab().toImage();
        for (QPoint p : {QPoint(0, 0), QPoint(form->width() - 1, form->height() - 1),
                         QPoint(form->width() - 1, 0), QPoint(0, form->height() - 1),
                         QPoint(form->width() / 2, form->height() / 2)}) {
            QCOMPARE(shot.pixelColor(p), QColor(128, 128, 128));
        }
    }

    // The design's rectangles scaled by hand, for the font the tests run
    // with (IPAPGothic: a line of 13 pixels at 12 px, 16 at 15 px). The 120
    // dpi rows run under a second ctest entry with a 120 dpi offscreen screen.
    void layoutIsScaledByTheFontHeight_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<QList<QRect>>("controls");
        QTest::addColumn<QRect>("normal");
        // ScrollBar1, Edit1, Button1..4, CheckBox1..3.
        QTest::newRow("96 dpi, H 13")
            << 96 << 12 << 13
            << QList<QRect>{{9, 9, 235, 17},   {251, 9, 62, 21},  {139, 35, 27, 18},
                            {165, 35, 27, 18}, {191, 35, 27, 18}, {217, 35, 27, 18},
                            {52, 78, 36, 18},  {52, 95, 36, 19},  {52, 113, 36, 18}}
            << QRect(193, 114, 745, 491);
        QTest::newRow("120 dpi, H 16")
            << 120 << 15 << 16
            << QList<QRect>{{11, 11, 289, 21}, {309, 11, 76, 24}, {171, 43, 33, 22},
                            {203, 43, 33, 22}, {235, 43, 33, 22}, {267, 43, 33, 22},
                            {64, 96, 44, 23},  {64, 117, 44, 23}, {64, 139, 44, 22}}
            << QRect(193, 114, 917, 604);
    }
    void layoutIsScaledByTheFontHeight()
    {
        QFETCH(int, dpi);
        QFETCH(int, fontPixels);
        QFETCH(int, lineHeight);
        QFETCH(QList<QRect>, controls);
        QFETCH(QRect, normal);
        if (qRound(form->screen()->logicalDotsPerInchY()) != dpi) {
            QSKIP("runs on a screen of another resolution");
        }
        QCOMPARE(form->font().pixelSize(), fontPixels);
        QCOMPARE(form->fontMetrics().height(), lineHeight);
        const char* names[] = {"ScrollBar1", "Edit1",     "Button1",   "Button2",  "Button3",
                               "Button4",    "CheckBox1", "CheckBox2", "CheckBox3"};
        QCOMPARE(controls.size(), qsizetype(std::size(names)));
        for (qsizetype i = 0; i < controls.size(); ++i) {
            QCOMPARE(control<QWidget>(names[i])->geometry(), controls[i]);
        }
        QCOMPARE(form->NormalGeometry(), normal);
    }

    void scalingRounding()
    {
        QCOMPARE(unit1::ScaledFontHeight(96), -12);
        QCOMPARE(unit1::ScaledFontHeight(120), -15);
        QCOMPARE(unit1::ScaledFontHeight(144), -18);
        QCOMPARE(unit1::ScaledFontHeight(100), -13); // -12.5 goes away from zero
        QCOMPARE(unit1::MulDivRound(8, 13, 12), 9);  // 8.67
        QCOMPARE(unit1::MulDivRound(6, 13, 12), 7);  // 6.5 goes up
        QCOMPARE(unit1::MulDivRound(-6, 13, 12), -7);
        QVERIFY((unit1::ScaleDesignRect({8, 8, 217, 16}, 12) == unit1::DesignRect{8, 8, 217, 16}));
    }

    void sliderKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("level");
        QTest::newRow("Right") << int(Qt::Key_Right) << 129;
        QTest::newRow("Down") << int(Qt::Key_Down) << 129;
        QTest::newRow("Left") << int(Qt::Key_Left) << 127;
        QTest::newRow("Up") << int(Qt::Key_Up) << 127;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 129;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 127;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << 255;
    }
    void sliderKeys()
    {
        QFETCH(int, key);
        QFETCH(int, level);
        // The slider has the focus from the start.
        QTRY_COMPARE(QApplication::focusWidget(), slider());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(form->level(), level);
        QCOMPARE(text(), QString::number(level));
        QCOMPARE(form->fieldColourAsQColor(), QColor(level, level, level));
    }

    void troughClickMovesByOne()
    {
        QSignalSpy changes(slider(), &QScrollBar::valueChanged);
        const QPoint nearRightEnd(slider()->width() - slider()->height() - 3,
                                  slider()->height() / 2);
        QTest::mouseClick(slider(), Qt::LeftButton, {}, nearRightEnd);
        QCOMPARE(form->level(), 129);
        QCOMPARE(changes.count(), 1);
    }

    void thumbDragIsFollowedLive()
    {
        QSignalSpy changes(slider(), &QScrollBar::valueChanged);
        QPoint at = thumbRect().center();
        QTest::mousePress(slider(), Qt::LeftButton, {}, at);
        QList<int> seen;
        for (int i = 0; i < 20; ++i) {
            at.rx() -= 4;
            QTest::mouseMove(slider(), at);
            seen.append(form->level());
            // The text and the field follow every position while dragging.
            QCOMPARE(text(), QString::number(form->level()));
            QCOMPARE(form->fieldColourAsQColor(),
                     QColor(form->level(), form->level(), form->level()));
        }
        QTest::mouseRelease(slider(), Qt::LeftButton, {}, at);
        QVERIFY(form->level() < 128);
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
        QTest::newRow("zero padded at level") << "0128" << 128 << "0128";
    }
    void typedTexts()
    {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QFETCH(QString, shown);
        QSignalSpy textChanges(edit(), &QLineEdit::textChanged);
        pasteInto(typed);
        QCOMPARE(form->level(), level);
        QCOMPARE(text(), shown);
        QCOMPARE(form->fieldColourAsQColor(), QColor(level, level, level));
        QCOMPARE(textChanges.count(), typed == shown ? 1 : 2);
    }

    void keystrokesGoThroughTheChainOneByOne()
    {
        BoxAnswerer answerer;
        typeInto(QStringLiteral("$ff"));
        // "$" is refused, "$f" gives 15 and shows as "15", "15f" is refused.
        QCOMPARE(answerer.texts, (QStringList{QStringLiteral("'$' は整数ではありません."),
                                              QStringLiteral("'15f' は整数ではありません.")}));
        QCOMPARE(form->level(), 15);
        QCOMPARE(text(), QStringLiteral("15f"));
    }

    void refusedKeystrokesEachReportAndTypingGoesOn()
    {
        BoxAnswerer answerer;
        typeInto(QStringLiteral("-7"));
        // "-" alone is refused, "-7" clamps to 0.
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("'-' は整数ではありません.")});
        QCOMPARE(form->level(), 0);
        QCOMPARE(text(), QStringLiteral("0"));

        answerer.texts.clear();
        QTest::keyClicks(edit(), QStringLiteral(".5"));
        QCOMPARE(answerer.texts, (QStringList{QStringLiteral("'0.' は整数ではありません."),
                                              QStringLiteral("'0.5' は整数ではありません.")}));
        QCOMPARE(text(), QStringLiteral("0.5"));
        QCOMPARE(form->level(), 0);
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 0, 0));
    }

    void refusedMarkupIsShownAsTyped()
    {
        BoxAnswerer answerer;
        edit()->setText(QStringLiteral("<b>1</b>"));
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("'<b>1</b>' は整数ではありません.")});
    }

    void emptyTextKeepsTheLevel()
    {
        edit()->clear();
        QCOMPARE(form->level(), 128);
        QCOMPARE(text(), QString());
        QCOMPARE(form->fieldColourAsQColor(), QColor(128, 128, 128));
    }

    void textHasNoLengthLimit()
    {
        // A text that reads as the current level stays as it is.
        const QString padded = QString(100'000, QLatin1Char('0')) + QStringLiteral("128");
        pasteInto(padded);
        QCOMPARE(text(), padded);
        QCOMPARE(form->level(), 128);
        pasteInto(QString(100'000, QLatin1Char('0')) + QStringLiteral("7"));
        QCOMPARE(form->level(), 7);
        QCOMPARE(text(), QStringLiteral("7"));
    }

    void presetsByMouseSpaceAndEnter()
    {
        auto* b1 = control<TButton>("Button1");
        QTest::mouseClick(b1, Qt::LeftButton);
        QCOMPARE(form->level(), 62);
        QCOMPARE(form->fieldColourAsQColor(), QColor(62, 62, 62));

        auto* b3 = control<TButton>("Button3");
        b3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b3, Qt::Key_Space);
        QCOMPARE(form->level(), 192);

        auto* b4 = control<TButton>("Button4");
        b4->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b4, Qt::Key_Return);
        QCOMPARE(form->level(), 193);
        QTest::keyClick(b3, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(form->level(), 192);
    }

    void enterAndEscapePressNothingElsewhere()
    {
        QSignalSpy clicks(control<TButton>("Button1"), &QPushButton::clicked);
        for (QWidget* w : {static_cast<QWidget*>(slider()), static_cast<QWidget*>(edit()),
                           control<QWidget>("CheckBox1")}) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Escape);
        }
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(form->level(), 128);
        QVERIFY(form->isVisible());
    }

    void pressingTheShownPresetChangesNothing()
    {
        auto* b1 = control<TButton>("Button1");
        QTest::mouseClick(b1, Qt::LeftButton);
        edit()->setCursorPosition(1);
        QSignalSpy textChanges(edit(), &QLineEdit::textChanged);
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
        QTest::newRow("Right on a button") << "Button1" << int(Qt::Key_Right) << 0 << "Button2";
        QTest::newRow("Down on a button") << "Button4" << int(Qt::Key_Down) << 0 << "CheckBox1";
        QTest::newRow("Left on a button") << "Button1" << int(Qt::Key_Left) << 0 << "Edit1";
        QTest::newRow("Up on a box") << "CheckBox1" << int(Qt::Key_Up) << 0 << "Button4";
        QTest::newRow("Right round the end")
            << "CheckBox3" << int(Qt::Key_Right) << 0 << "ScrollBar1";
        QTest::newRow("Tab round the end") << "CheckBox3" << int(Qt::Key_Tab) << 0 << "ScrollBar1";
        QTest::newRow("Shift+Tab round the start")
            << "ScrollBar1" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "CheckBox3";
        QTest::newRow("Tab from the slider") << "ScrollBar1" << int(Qt::Key_Tab) << 0 << "Edit1";
    }
    void focusMoves()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, to);
        auto* start = control<QWidget>(from.toLatin1().constData());
        start->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QCOMPARE(form->level(), 128); // moving the focus changes nothing
        if (to == QLatin1String("Edit1")) {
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
        QTest::mousePress(form->windowHandle(), Qt::MouseButton(button), {}, at);
        QCOMPARE(QApplication::focusWidget(), edit());
        QCOMPARE(edit()->hasSelectedText(), selectsAll);
        QTest::mouseRelease(form->windowHandle(), Qt::MouseButton(button), {}, at);
        if (auto* menu = QApplication::activePopupWidget()) {
            menu->close();
        }
    }

    void channelBoxesRecomputeTheFieldOnly()
    {
        BoxAnswerer answerer;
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
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 128, 0));
        QCOMPARE(text(), QStringLiteral("4.2"));
        QCOMPARE(form->level(), 128);
        // Each box's whole rectangle shows the field colour.
        const QImage box = r->grab().toImage();
        QCOMPARE(box.pixelColor(box.width() - 1, 0), QColor(0, 128, 0));
        QCOMPARE(box.pixelColor(0, box.height() - 1), QColor(0, 128, 0));

        QTest::mouseClick(control<TCheckBox>("CheckBox2"), Qt::LeftButton);
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 0, 0));
        QCOMPARE(Pixel(form.get(), QPoint(form->width() - 1, form->height() - 1)), QColor(0, 0, 0));
    }

    void thumbIsDrawnWhereTheStyleHasIt()
    {
        slider()->setValue(0);
        const QPoint low = thumbRect().center();
        const QColor thumb = Pixel(slider(), low);
        slider()->setValue(255);
        const QPoint high = thumbRect().center();
        QVERIFY(high.x() > low.x());
        QCOMPARE(Pixel(slider(), high), thumb);
        QVERIFY(Pixel(slider(), low) != thumb);
    }

    void checkBoxDrawingFollowsItsState()
    {
        auto* box = control<TCheckBox>("CheckBox1");
        const QImage checked = box->grab().toImage();
        box->setChecked(false);
        const QImage unchecked = box->grab().toImage();
        QVERIFY(unchecked != checked);
        // Focus shows once the keyboard has moved it.
        form->setAttribute(Qt::WA_KeyboardFocusChange);
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(box->grab().toImage() != unchecked);
        slider()->setFocus(Qt::TabFocusReason);
        QCOMPARE(box->grab().toImage(), unchecked);
        box->setChecked(true);
        QCOMPARE(box->grab().toImage(), checked);
        // A new colour changes the fill and nothing drawn over it.
        box->setFieldColour(QColor(0, 0, 255));
        const QImage blue = box->grab().toImage();
        QCOMPARE(blue.pixelColor(blue.width() - 1, 0), QColor(0, 0, 255));
        box->setFieldColour(QColor(128, 128, 128));
        QCOMPARE(box->grab().toImage(), checked);

        // Drawn as the style draws a stock check box over the same colour,
        // in the window's font.
        QCheckBox stock(box->text(), form.get());
        stock.setGeometry(box->geometry());
        stock.setChecked(true);
        QImage expected(box->size(), QImage::Format_RGB32);
        expected.fill(QColor(128, 128, 128));
        stock.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(box->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    }

    void controlsOtherThanTheBoxesKeepTheirColours()
    {
        // The focus stays among the boxes, as the clicks below keep it.
        control<TCheckBox>("CheckBox1")->setFocus();
        auto* button = control<QWidget>("Button1");
        const QImage buttonBefore = button->grab().toImage();
        const QImage sliderBefore = slider()->grab().toImage();
        const QImage editBefore = edit()->grab().toImage();
        for (auto* box : form->findChildren<TCheckBox*>()) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QCOMPARE(form->fieldColourAsQColor(), QColor(0, 0, 0));
        QCOMPARE(button->grab().toImage(), buttonBefore);
        QCOMPARE(slider()->grab().toImage(), sliderBefore);
        QCOMPARE(edit()->grab().toImage(), editBefore);
    }

    void doubleClicksOnControlsNeverClose()
    {
        for (QWidget* c : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(c->width() - 2, c->height() - 2));
        }
        QTest::mouseDClick(form.get(), Qt::RightButton, {}, QPoint(400, 300));
        QTest::mouseDClick(form.get(), Qt::MiddleButton, {}, QPoint(400, 300));
        QVERIFY(form->isVisible());
    }

    void leftDoubleClickOnTheFieldCloses()
    {
        QTest::mouseDClick(form.get(), Qt::LeftButton, {}, QPoint(400, 300));
        QTRY_VERIFY(!form->isVisible());
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    Unit1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "Unit1Test.moc"
