#include "ErrorBox.h"

#include "ErrorBoxAccessible.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype LongText = 4096;

// The characters that change the order text is drawn in: embeddings,
// overrides, isolates and marks.
bool BidiControl(char16_t c)
{
    return c == u'\u061C' || c == u'\u200E' || c == u'\u200F' ||
           (c >= u'\u202A' && c <= u'\u202E') || (c >= u'\u2066' && c <= u'\u2069');
}

// `text` as drawn: the typed span between a first-strong isolate and its
// end, every bidirectional control in it shown as "<U+XXXX>".
QString DrawnText(const QString& text, TypedSpan typed)
{
    const qsizetype start = std::clamp<qsizetype>(typed.start, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(typed.start + typed.length, start, text.size());
    if (start == end) {
        return text;
    }
    QString drawn;
    drawn.reserve(text.size() + 2);
    drawn.append(QStringView(text).first(start));
    drawn.append(QChar(u'\u2068'));
    for (const QChar c : QStringView(text).sliced(start, end - start)) {
        if (BidiControl(c.unicode())) {
            drawn.append(QStringLiteral("<U+%1>")
                             .arg(static_cast<unsigned>(c.unicode()), 4, 16, QLatin1Char('0'))
                             .toUpper());
        } else {
            drawn.append(c);
        }
    }
    drawn.append(QChar(u'\u2069'));
    drawn.append(QStringView(text).sliced(end));
    return drawn;
}

// The message as plain text, never markup: wrapped at word boundaries, or
// anywhere a single run is too long, and laid out once, so that even a very
// long text shows at once.
class MessageText : public QWidget {
public:
    MessageText(const QString& text, int maxWidth, QWidget* parent)
        : QWidget(parent),
          layout_(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font())
    {
        setObjectName(QStringLiteral("ErrorText"));
        QTextOption option;
        // Looking for a word boundary in a long run costs time in proportion
        // to the run for every line; a very long text wraps anywhere.
        option.setWrapMode(text.size() > LongText ? QTextOption::WrapAnywhere
                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
        const int natural = static_cast<int>(std::ceil(LayOut(maxWidth)));
        width_ = std::clamp(natural, 1, maxWidth);
        if (width_ < maxWidth) {
            LayOut(width_);
        }
        setFixedSize(width_, height_);
    }

    [[nodiscard]] QString plainText() const
    {
        return QString(layout_.text()).replace(QChar::LineSeparator, QLatin1Char('\n'));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout_.draw(&painter, QPointF(0, 0), {}, event->rect());
    }

private:
    // Lays the text out in lines of at most `width`; gives the widest line.
    qreal LayOut(int width)
    {
        const QFontMetrics metrics(font());
        qreal widest = 0;
        qreal y = 0;
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += metrics.lineSpacing();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout_.endLayout();
        height_ = static_cast<int>(std::ceil(y));
        return widest;
    }

    QTextLayout layout_;
    int width_ = 1;
    int height_ = 1;
};

// The text, in a scroll area once it is taller than the room on the screen.
QWidget* MessageView(const QString& text, QWidget* parent, QSize room)
{
    auto* message = new MessageText(text, room.width(), parent);
    if (message->height() <= room.height()) {
        return message;
    }
    auto* scroller = new QScrollArea(parent);
    scroller->setObjectName(QStringLiteral("ErrorScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller->setWidget(message);
    const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    scroller->setFixedSize(message->width() + bar, room.height());
    return scroller;
}

} // namespace

TErrorBox::TErrorBox(const QString& caption, const QString& text, QWidget* parent, TypedSpan typed)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), text_(text),
      drawn_(DrawnText(text, typed))
{
    setObjectName(QStringLiteral("ErrorBox"));
    InstallErrorBoxAccessibility();
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize room(std::max(200, available.width() * 5 / 8),
                     std::max(100, available.height() * 5 / 8));

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(12);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ErrorIcon"));
    const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(extent, extent));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);

    layout->addWidget(MessageView(drawn_, this, room), 0, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setMinimumWidth(ok->fontMetrics().horizontalAdvance(QStringLiteral("OK")) * 5);
    ok->setFocus(Qt::OtherFocusReason);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 1, 0, 1, 2, Qt::AlignHCenter);

    // The blocked window follows its screen; the box follows the window.
    // Without one, a screen that shrinks under the box brings it back.
    if (parent) {
        parent->window()->installEventFilter(this);
    }
    for (QScreen* each : QGuiApplication::screens()) {
        connect(each, &QScreen::geometryChanged, this, [this] { KeepOnScreen(false); });
    }
}

bool TErrorBox::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() &&
        parentWidget() && watched == parentWidget()->window()) {
        KeepOnScreen(true);
    }
    return QDialog::eventFilter(watched, event);
}

void TErrorBox::KeepOnScreen(bool always)
{
    if (!isVisible()) {
        return;
    }
    const QWidget* blocked = parentWidget() ? parentWidget()->window() : nullptr;
    // The screen the window has come to: it may not know it has yet.
    const QScreen* screen =
        blocked ? QGuiApplication::screenAt(blocked->frameGeometry().center()) : this->screen();
    if (screen == nullptr && blocked) {
        screen = blocked->screen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    QRect frame = frameGeometry();
    if (!always && room.contains(frame)) {
        return;
    }
    frame.moveCenter(blocked ? blocked->frameGeometry().center() : room.center());
    // Where the box is larger than the room its top left corner stays on it.
    frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)));
    frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
    if (frame.topLeft() != pos()) {
        move(frame.topLeft());
    }
}

QString TErrorBox::copyText() const
{
    const QString rule = QStringLiteral("---------------------------\n");
    return rule + windowTitle() + QLatin1Char('\n') + rule + text_ + QLatin1Char('\n') + rule +
           QStringLiteral("OK   \n") + rule;
}

void TErrorBox::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(copyText());
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TErrorBox::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) {
        return;
    }
    QTimer::singleShot(0, this, [this] {
        for (QWidget* window :
             {parentWidget() ? parentWidget()->window() : nullptr, static_cast<QWidget*>(this)}) {
            if (window && window->isMinimized()) {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            }
        }
        // Above the window it blocks, which came back first.
        raise();
        activateWindow();
    });
}
