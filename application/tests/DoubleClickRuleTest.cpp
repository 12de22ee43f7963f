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
    // second is a single press, and takes the focus as one.
    void doubleClickNeedsBothPresses_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("modalBetween");
        QTest::addColumn<int>("secondPresses");
        QTest::addColumn<int>("secondDoubleClicks");
        QTest::newRow("one widget") << "a"
                                    << "a" << false << 1 << 1;
        QTest::newRow("one widget, a box between") << "a"
                                                   << "a" << true << 2 << 0;
        QTest::newRow("two widgets") << "a"
                                     << "b" << false << 1 << 0;
        QTest::newRow("two widgets the other way") << "b"
                                                   << "a" << false << 1 << 0;
    }
    void doubleClickNeedsBothPresses()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, modalBetween);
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
        Pointer pointer;
        pointer.click(w1, w1 == &a ? QPoint(98, 50) : QPoint(1, 50));
        if (modalBetween) {
            TErrorBox box(QStringLiteral("Fendral"), QStringLiteral("x"), &window);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            box.hide();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        pointer.click(w2, w2 == &a ? QPoint(98, 50) : QPoint(1, 50));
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
