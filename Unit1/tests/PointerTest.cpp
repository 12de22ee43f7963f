// The pointer over the field, on Qt's offscreen platform: hidden after two
// seconds at rest, shown by any motion, also where it never moved (from the
// start, after the error box); never over a control, nor while the error box
// is up. A program of its own: the mouse state other tests leave
// behind (a double-click's) would hold motion back.
#include "Application.h"
#include "ErrorBox.h"
#include "TextBox.h"
#include "Unit1.h"

#include <QTest>
#include <QTimer>

#include <memory>

class PointerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;

    QTimer* pointerIdle() { return form->findChild<QTimer*>(QStringLiteral("PointerIdle")); }
    Qt::CursorShape pointer() { return form->cursor().shape(); }
    // Motion within w, from one point to another: a move to where the
    // pointer already is would be none.
    static void moveWithin(QWidget* w, QPoint to)
    {
        QTest::mouseMove(w, to + QPoint(1, 1));
        QTest::mouseMove(w, to);
    }
    void restOnTheField()
    {
        moveWithin(form.get(), QPoint(400, 300));
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::BlankCursor, 5000);
    }
    // With the pointer at rest over the field, a refused keystroke brings up
    // the error box, which `answer` is given.
    template <typename Answer> void answerTheBox(Answer answer)
    {
        restOnTheField();
        bool boxUp = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<TErrorBox*>(QApplication::activeModalWidget());
            boxUp = box != nullptr;
            if (box) {
                answer(box);
            }
        });
        auto* edit = form->findChild<TEdit*>(QStringLiteral("Edit1"));
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("x"));
        QVERIFY(boxUp);
    }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY(pointerIdle());
    }
    void cleanup()
    {
        // Off the controls before the window goes, so that the next one is
        // entered afresh.
        moveWithin(form.get(), QPoint(500, 400));
        form.reset();
    }

    void hidesAtRestOverTheField()
    {
        QCOMPARE(pointer(), Qt::ArrowCursor);
        moveWithin(form.get(), QPoint(400, 300));
        QVERIFY(pointerIdle()->isActive());
        QVERIFY(pointerIdle()->isSingleShot());
        QCOMPARE(pointer(), Qt::ArrowCursor);
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::BlankCursor, 5000);
        // Hidden, nothing more runs.
        QVERIFY(!pointerIdle()->isActive());
        QTest::mouseMove(form.get(), QPoint(420, 310));
        QCOMPARE(pointer(), Qt::ArrowCursor);
        QVERIFY(pointerIdle()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::BlankCursor, 5000);
    }

    // No motion at all: the window comes up under the pointer, the error box
    // goes from under it, the window takes a new size as its screen changes.
    void hidesWithoutMotion_data()
    {
        QTest::addColumn<QString>("after");
        for (const char* after : {"start", "error box", "new size"}) {
            QTest::newRow(after) << QString::fromLatin1(after);
        }
    }
    void hidesWithoutMotion()
    {
        QFETCH(QString, after);
        if (after == QLatin1String("error box")) {
            answerTheBox([](TErrorBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        } else if (after == QLatin1String("new size")) {
            restOnTheField();
            form->resize(form->size() - QSize(10, 10));
        }
        QCOMPARE(pointer(), Qt::ArrowCursor);
        QVERIFY(pointerIdle()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(pointer(), Qt::BlankCursor, 5000);
        QVERIFY(!pointerIdle()->isActive());
    }

    void staysOverAControl_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"ScrollBar1", "Edit1", "Button1", "CheckBox2"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void staysOverAControl()
    {
        QFETCH(QString, name);
        auto* c = form->findChild<QWidget*>(name);
        QVERIFY(c);
        moveWithin(form.get(), QPoint(400, 300));
        moveWithin(c, c->rect().center());
        QTRY_VERIFY(c->underMouse());
        QTRY_VERIFY_WITH_TIMEOUT(!pointerIdle()->isActive(), 5000);
        QCOMPARE(pointer(), Qt::ArrowCursor);
        // A control keeps its own pointer even where the field's is hidden.
        QCOMPARE(c->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(c->testAttribute(Qt::WA_SetCursor));
    }

    void shownWhileTheErrorBoxIsUp()
    {
        Qt::CursorShape whileUp = Qt::BlankCursor;
        bool idleWhileUp = true;
        answerTheBox([&](TErrorBox* box) {
            whileUp = pointer();
            idleWhileUp = pointerIdle()->isActive();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(whileUp, Qt::ArrowCursor);
        QVERIFY(!idleWhileUp);
        QCOMPARE(pointer(), Qt::ArrowCursor);
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    PointerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PointerTest.moc"
