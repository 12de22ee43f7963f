// The double-click rule: which presses reach a widget as a double-click.
#include "DoubleClickRule.h"
#include "Application.h"
#include "ErrorBox.h"
#include "Pointer.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace {

// Counts the presses and double-clicks it is given.
class Target : public QWidget {
public:
    explicit Target(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }
    int presses = 0;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        ++doubleClicks;
        event->accept();
    }
};

} // namespace

class DoubleClickRuleTest : public QObject {
    Q_OBJECT
private slots:
    // Two presses close in time and place: a double-click only where one
    // widget took both, with no modal window between them; otherwise the
    // second is a single press, and takes the focus as one. A box between
    // the presses comes and goes by itself ("box"), after a press on the
    // window it blocks ("blocked press") or by a press on its OK over the
    // second widget ("OK").
    // The second widget is clicked once or twice: a press turned back into
    // a single press is the first of the next pair.
    void doubleClickNeedsBothPresses_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("secondClicks");
        QTest::addColumn<int>("secondPresses");
        QTest::addColumn<int>("secondDoubleClicks");
        QTest::newRow("one widget") << "a"
                                    << "a"
                                    << "" << 1 << 1 << 1;
        QTest::newRow("one widget, a box between") << "a"
                                                   << "a"
                                                   << "box" << 1 << 2 << 0;
        QTest::newRow("one widget, a blocked press between") << "a"
                                                             << "a"
                                                             << "blocked press" << 1 << 2 << 0;
        QTest::newRow("one widget, a press on OK between") << "a"
                                                           << "a"
                                                           << "OK" << 1 << 2 << 0;
        QTest::newRow("two widgets") << "a"
                                     << "b"
                                     << "" << 1 << 1 << 0;
        QTest::newRow("two widgets the other way") << "b"
                                                   << "a"
                                                   << "" << 1 << 1 << 0;
        QTest::newRow("two widgets, then a double-click") << "a"
                                                          << "b"
                                                          << "" << 2 << 1 << 1;
        QTest::newRow("one widget, a box between, then a double-click") << "a"
                                                                        << "a"
                                                                        << "box" << 2 << 2 << 1;
        QTest::newRow("a blocked press, then a double-click") << "a"
                                                              << "a"
                                                              << "blocked press" << 2 << 2 << 1;
        QTest::newRow("a press on OK, then a double-click") << "a"
                                                            << "a"
                                                            << "OK" << 2 << 2 << 1;
    }
    void doubleClickNeedsBothPresses()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, between);
        QFETCH(int, secondClicks);
        QFETCH(int, secondPresses);
        QFETCH(int, secondDoubleClicks);
        QWidget window;
        window.setGeometry(100, 100, 200, 100);
        Target a(&window);
        Target b(&window);
        a.setGeometry(0, 0, 100, 100);
        b.setGeometry(100, 0, 100, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        Target* w1 = first == QLatin1String("a") ? &a : &b;
        Target* w2 = second == QLatin1String("a") ? &a : &b;
        // Two pixels either side of the boundary, or the same pixel.
        const QPoint at1 = w1 == &a ? QPoint(98, 50) : QPoint(1, 50);
        const QPoint at2 = w2 == &a ? QPoint(98, 50) : QPoint(1, 50);
        Pointer pointer;
        pointer.click(w1, at1);
        if (!between.isEmpty()) {
            TErrorBox box(QStringLiteral("Fendral"), QStringLiteral("x"), &window);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            // The press during the box is the first of a pair: the one
            // before the box is long past.
            if (between == QLatin1String("blocked press")) {
                pointer.wait();
                pointer.click(w2, at2);
                QCOMPARE(w2->presses + w2->doubleClicks, w1 == w2 ? 1 : 0);
            }
            if (between == QLatin1String("OK")) {
                // OK just over the spot of the second widget's presses.
                auto* ok = box.findChild<QWidget*>(QStringLiteral("OkButton"));
                QVERIFY(ok);
                box.move(box.pos() + w2->mapToGlobal(at2) - ok->mapToGlobal(ok->rect().center()));
                QTRY_COMPARE(ok->mapToGlobal(ok->rect().center()), w2->mapToGlobal(at2));
                pointer.wait();
                pointer.click(ok, ok->rect().center());
                QVERIFY(!box.isVisible());
            }
            box.hide();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        for (int i = 0; i < secondClicks; ++i) {
            pointer.click(w2, at2);
        }
        QCOMPARE(w2->presses, secondPresses);
        QCOMPARE(w2->doubleClicks, secondDoubleClicks);
        QCOMPARE(QApplication::focusWidget(), w2);
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    DoubleClickRuleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DoubleClickRuleTest.moc"
