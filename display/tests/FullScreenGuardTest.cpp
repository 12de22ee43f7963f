// The window kept full screen where the platform sets its state, on Qt's
// offscreen platform: the state is taken from the window as a compositor
// takes it (a report of the platform's), with another window active, with a
// box up, or with nothing else; the window asks again once it is active,
// and stops after three asks in a row that the platform does not keep.
#include "FullScreenGuard.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// What the platform reports of the window's state, as it arrives from a
// compositor.
void Report(QWindow* window, Qt::WindowStates states)
{
    QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(
        window, states);
}

// A compositor that takes full screen from the window each time it has
// given it.
class TakesFullScreenAway : public QObject {
public:
    explicit TakesFullScreenAway(QWindow* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            event->spontaneous() && (window_->windowStates() & Qt::WindowFullScreen)) {
            QWindowSystemInterface::handleWindowStateChanged(window_, Qt::WindowNoState);
        }
        return false;
    }

private:
    QWindow* window_;
};

enum class Meanwhile { Nothing, OtherWindow, Box };

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class FullScreenGuardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    std::FILE* said = nullptr;
    // The window's state as it changes.
    std::unique_ptr<QSignalSpy> asks;

    QWindow* handle() { return window->windowHandle(); }
    QTimer* timer(const char* name)
    {
        return window->findChild<QTimer*>(QString::fromLatin1(name));
    }
    bool fullScreen() { return (handle()->windowStates() & Qt::WindowFullScreen) != 0; }
    std::string saidLines()
    {
        std::string text;
        std::fflush(said);
        std::rewind(said);
        for (int c = std::fgetc(said); c != EOF; c = std::fgetc(said)) {
            text += static_cast<char>(c);
        }
        return text;
    }
    // Each time the window went from another state into full screen; the
    // toolkit may tell of one state more than once.
    int fullScreenAsks() const
    {
        int n = 0;
        bool before = true;
        for (const QList<QVariant>& args : *asks) {
            const bool now = (args.at(0).value<Qt::WindowState>() & Qt::WindowFullScreen) != 0;
            n += now && !before ? 1 : 0;
            before = now;
        }
        return n;
    }
    // The guard has looked at what it was told of last.
    void settled() { QTRY_VERIFY(!timer("FullScreenLook")->isActive()); }

private slots:
    void init()
    {
        said = std::tmpfile();
        QVERIFY(said);
        window = std::make_unique<QWidget>();
        window->showFullScreen();
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(fullScreen());
        new FullScreenGuard(*window, said);
        asks = std::make_unique<QSignalSpy>(handle(), &QWindow::windowStateChanged);
    }
    void cleanup()
    {
        asks.reset();
        window.reset();
        std::fclose(said);
        said = nullptr;
    }

    static void askedAgainOnceActive_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::newRow("taken from the active window") << Meanwhile::Nothing;
        QTest::newRow("taken while another window has the focus") << Meanwhile::OtherWindow;
        QTest::newRow("taken while a box is up") << Meanwhile::Box;
    }
    void askedAgainOnceActive()
    {
        QFETCH(Meanwhile, meanwhile);
        QWidget other;
        QDialog box(window.get());
        if (meanwhile == Meanwhile::OtherWindow) {
            other.show();
            other.activateWindow();
            QTRY_VERIFY(other.isActiveWindow());
        } else if (meanwhile == Meanwhile::Box) {
            box.setModal(true);
            box.show();
            QTRY_VERIFY(box.isActiveWindow());
        }
        Report(handle(), Qt::WindowNoState);
        settled();
        if (meanwhile != Meanwhile::Nothing) {
            // The focus stays where the user put it.
            QVERIFY(!fullScreen());
            QCOMPARE(fullScreenAsks(), 0);
            other.hide();
            box.hide();
            window->activateWindow();
        }
        QTRY_VERIFY(fullScreen());
        QTRY_VERIFY(window->isFullScreen());
        QCOMPARE(fullScreenAsks(), 1);
        QCOMPARE(saidLines(), std::string());
    }

    // Each time the platform keeps what was asked the asks start again:
    // taken away time after time, the window is asked back every time.
    void askedAgainEachTimeAfterKept()
    {
        for (int time = 1; time <= FullScreenGuard::MostAsks + 2; ++time) {
            Report(handle(), Qt::WindowNoState);
            QTRY_VERIFY(fullScreen());
            QTRY_VERIFY(!timer("FullScreenKept")->isActive());
        }
        QCOMPARE(fullScreenAsks(), FullScreenGuard::MostAsks + 2);
        QCOMPARE(saidLines(), std::string());
    }

    void givesUpWhereNeverKept()
    {
        new TakesFullScreenAway(handle());
        Report(handle(), Qt::WindowNoState);
        const std::string line = "fendral: the compositor does not keep the window full screen "
                                 "(asked 3 times): the field may not cover the screen\n";
        QTRY_COMPARE(saidLines(), line);
        QCOMPARE(fullScreenAsks(), FullScreenGuard::MostAsks);
        settled();
        QVERIFY(!fullScreen());
        // Given up for good: neither a new activation nor a new report is
        // asked again, nor said again.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        other.hide();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        Report(handle(), Qt::WindowNoState);
        settled();
        QCOMPARE(fullScreenAsks(), FullScreenGuard::MostAsks);
        QCOMPARE(saidLines(), line);
    }

    void minimisedLeftAlone()
    {
        Report(handle(), Qt::WindowMinimized);
        settled();
        QCOMPARE(handle()->windowStates(), Qt::WindowStates(Qt::WindowMinimized));
        QCOMPARE(fullScreenAsks(), 0);
    }
};

QTEST_MAIN(FullScreenGuardTest)

#include "FullScreenGuardTest.moc"
