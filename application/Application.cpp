#include "Application.h"

#include "LevelRules.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <climits>
#include <string_view>
#include <unistd.h>

namespace {

// Qt sees the program name and nothing else of the command line.
int QtArgumentCount = 1;

} // namespace

TApplication::TApplication(int& /*argc*/, char** argv) : QApplication(QtArgumentCount, argv)
{
    title_ = ApplicationTitleFromPath(RunningProgramPath());
    setApplicationName(QStringLiteral("fendral"));
    Q_INIT_RESOURCE(fendral);
    // Read as the PNG it is: a reader that may look for the format itself
    // loads every image format plug-in to ask it first.
    QImageReader icon(QStringLiteral(":/MAINICON.png"), "png");
    icon.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
}

TApplication::~TApplication() = default;

void TApplication::HandleException(QObject* /*sender*/) noexcept
{
    try {
        try {
            throw;
        } catch (const EAbort&) {
            // The silent kind.
        } catch (const levelrules::EConvertError& e) {
            const std::string_view message = e.message();
            const QString head = QString::fromUtf8(message.substr(0, e.typedStart()));
            const QString typed =
                QString::fromUtf8(message.substr(e.typedStart(), e.typedLength()));
            ShowException(QString::fromStdString(e.message()), {head.size(), typed.size()});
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
    const QPointer<QWidget> active = activeWindow();
    {
        TErrorBox box(title_, ErrorBoxText(message), active, typed);
        box.exec();
    }
    // The window that was active before takes the input again.
    if (active && active->isVisible()) {
        active->activateWindow();
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(receiver);
        return false;
    }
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
