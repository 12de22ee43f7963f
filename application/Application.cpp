#include "Application.h"

#include "LevelRules.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface_p.h>

#include <climits>
#include <malloc.h>
#include <string_view>
#include <unistd.h>

namespace {

// The box that has closed and is kept, if `window` is its window.
const TErrorBox* HiddenBox(const QWindow* window)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const auto* box = qobject_cast<TErrorBox*>(top);
        if (box && !box->isVisible() && box->windowHandle() == window) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

// Keys that come while an error box is up but are meant for the window it
// blocks go to the box, as if typed into it: keys typed ahead of the box,
// queued before it was shown, and keys that come before the box has the
// keyboard (without a window manager the X server sends them to the old
// window until then). The toolkit would drop them at the blocked window: a
// Return pressed the instant the box appears would be lost, and the box
// would stay.
//
// Keys typed just after the box has closed go the other way: the X server
// sends them to the box's window until the window that had the input before
// has it again, and the toolkit may still take the box for the focus
// window. They go to the window the box gave the input back to. The box that
// closed last is kept, hidden with its native window, until the next one
// has closed: the toolkit drops any key for a window it no longer has. Keys
// the X server sends to windows that are not the program's (where the focus
// goes for a moment when the box's window goes, and the window manager's
// own) the box's keyboard hand-over keeps from being lost.
class TApplication::TypeAhead : public QWindowSystemEventHandler {
public:
    ~TypeAhead() override { delete closed_.data(); }

    void KeepClosed(TErrorBox* box)
    {
        if (box != closed_) {
            delete closed_.data();
            closed_ = box;
        }
    }

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key) {
            auto* key = static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(event);
            if (QWindow* target = KeyTarget(key->window)) {
                key->window = target;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    // Where a key for `window` goes instead; null for where it is.
    static QWindow* KeyTarget(QWindow* window)
    {
        if (!window) {
            return nullptr;
        }
        const auto* up = qobject_cast<TErrorBox*>(QApplication::activeModalWidget());
        if (QWindow* upWindow = up ? up->windowHandle() : nullptr) {
            return window != upWindow ? upWindow : nullptr;
        }
        if (const TErrorBox* box = HiddenBox(window)) {
            QWidget* owner = box->ownerWindow();
            return owner ? owner->windowHandle() : nullptr;
        }
        return nullptr;
    }

    QPointer<TErrorBox> closed_;
};

namespace {

// Qt sees the program name and nothing else of the command line.
int QtArgumentCount = 1;

} // namespace

TApplication::TApplication(int& /*argc*/, char** argv) : QApplication(QtArgumentCount, argv)
{
    // A large block (a long paste's text, its copies on the way in) is
    // mapped for itself and goes back to the system as it is freed. glibc's
    // own rule would raise the threshold to the largest such block freed
    // and take the next ones from the heap, where part of them stays
    // resident after every trim (a thread's heap is never trimmed whole).
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    title_ = ApplicationTitleFromPath(RunningProgramPath());
    setApplicationName(QStringLiteral("fendral"));
    Q_INIT_RESOURCE(fendral);
    // Read as the PNG it is: a reader that may look for the format itself
    // loads every image format plug-in to ask it first.
    QImageReader icon(QStringLiteral(":/MAINICON.png"), "png");
    icon.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    installEventFilter(this);
    typeAhead_ = std::make_unique<TypeAhead>();
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(typeAhead_.get());
    // A window manager may map a box that has closed, before the toolkit's
    // request to withdraw it reaches it, and give it the keyboard.
    connect(this, &QGuiApplication::focusWindowChanged, this, [](QWindow* window) {
        if (const TErrorBox* box = window ? HiddenBox(window) : nullptr) {
            box->HandKeyboardBack();
        }
    });
}

TApplication::~TApplication()
{
    QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(typeAhead_.get());
}

void TApplication::HandleException(QObject* /*sender*/) noexcept
{
    try {
        try {
            throw;
        } catch (const EAbort&) {
            // The silent kind.
        } catch (const levelrules::EConvertError& e) {
            // The typed text may be megabytes long: only what the box shows
            // of it is converted.
            TypedSpan typed{static_cast<qsizetype>(e.typedStart()),
                            static_cast<qsizetype>(e.typedLength())};
            const QString text = ShortenTyped(std::string_view(e.message()), typed);
            ShowException(text, typed);
        } catch (const std::exception& e) {
            ShowException(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowException(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // Showing the box failed too (out of memory): nothing more to do.
    }
}

void TApplication::ShowException(const QString& message, TypedSpan typed)
{
    // A drag in progress ends before the box takes the input.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    const QPointer<QWidget> active = TErrorBox::ShownWindow(activeWindow());
    const QPointer<TErrorBox> box = new TErrorBox(title_, ErrorBoxText(message), active, typed);
    box->exec();
    // Null if the window it blocked went while it was up, and the box with it.
    typeAhead_->KeepClosed(box);
    // What the refused text's handling took goes back to the system rather
    // than staying with the heap, once it is free: the error that carried
    // the text ends with the event that raised it.
    QTimer::singleShot(0, this, [] { ::malloc_trim(0); });
    // The window that was active before takes the input again.
    if (active && active->isVisible()) {
        active->activateWindow();
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    const auto delivered = qScopeGuard([&] { doubleClicks_.Delivered(event); });
    try {
        doubleClicks_.Track(receiver, event);
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(receiver);
        return false;
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    return doubleClicks_.DeliverAsPress(watched, event);
}

QString ApplicationTitleFromPath(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    // The first character, a surrogate pair if it is one, keeps its case.
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString RunningProgramPath()
{
    QByteArray buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n =
            ::readlink("/proc/self/exe", buffer.data(), static_cast<std::size_t>(buffer.size()));
        if (n < 0) {
            return QCoreApplication::applicationFilePath();
        }
        if (n < buffer.size()) {
            buffer.truncate(n);
            return QFile::decodeName(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + QLatin1Char('.');
    }
    return message;
}
