#include "ErrorBox.h"

#include "ErrorBoxAccessible.h"

#include <QApplication>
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
#include <cstddef>

namespace {

// Counted in UTF-16 units, as QString::size() gives them: a text of 4096 still wraps at words, one
// of 4097 anywhere.
constexpr qsizetype LongText = 4096;

TErrorBox::KeyboardHandOver HandOver = nullptr;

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
    // Both ends are clamped into the text, the end no lower than the start, as first() and
    // sliced() below require. In a text of 10, start 8 with length 5 gives 8 to 10; start 12 gives
    // 10 to 10, which counts as no span.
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
        // U+202E comes out as the eight characters <U+202E>. The end-of-isolate character U+2069
        // is replaced too, so typed text cannot close the isolate opened above before its end.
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
    // Newlines become line separators because a QTextLayout holds a single paragraph and breaks
    // its lines at those. plainText() turns them back.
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
        // Keeps the shaped text after endLayout(), so that painting does not have to shape it
        // again.
        layout_.setCacheEnabled(true);
        const int natural = static_cast<int>(std::ceil(LayOut(maxWidth)));
        // Rounded up, so that lines which fitted in the first pass still fit in the second: a
        // widest line of 120.3 in 400 gives 121. The second pass then sets the lines to the width
        // the widget really has.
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
        // The exposed rectangle is passed as the clip, so lines scrolled out of view need not be
        // drawn.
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
        // createLine() gives an invalid line once the text is used up. The width has to be set
        // before naturalTextWidth() is read, as it decides how much text the line takes.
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
    // The bar is shown from the start because the fixed width below reserves its room; the message
    // keeps its full width beside it.
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The message was made as a child of the box; this hands it over to the scroller, which owns
    // it from here on.
    scroller->setWidget(message);
    const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    scroller->setFixedSize(message->width() + bar, room.height());
    return scroller;
}

// The place `count` code points on from `i`, at most `end`.
qsizetype ForwardCodePoints(QStringView text, qsizetype i, qsizetype end, qsizetype count)
{
    for (; count > 0 && i < end; --count) {
        i += text[i].isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate() ? 2 : 1;
    }
    return i;
}

// The place `count` code points back from `i`, at least `begin`.
qsizetype BackwardCodePoints(QStringView text, qsizetype begin, qsizetype i, qsizetype count)
{
    for (; count > 0 && i > begin; --count) {
        i -= text[i - 1].isLowSurrogate() && i - 1 > begin && text[i - 2].isHighSurrogate() ? 2 : 1;
    }
    return i;
}

qsizetype CodePoints(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i = ForwardCodePoints(text, i, text.size(), 1)) {
        ++count;
    }
    return count;
}

// In UTF-8 every code point starts with a byte that does not continue one.
bool StartsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }

std::size_t ForwardUtf8(std::string_view text, std::size_t i, std::size_t end, qsizetype count)
{
    for (; count > 0 && i < end; --count) {
        ++i;
        while (i < end && !StartsCodePoint(text[i])) {
            ++i;
        }
    }
    return i;
}

std::size_t BackwardUtf8(std::string_view text, std::size_t begin, std::size_t i, qsizetype count)
{
    for (; count > 0 && i > begin; --count) {
        --i;
        while (i > begin && !StartsCodePoint(text[i])) {
            --i;
        }
    }
    return i;
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString LeftOutMarker(qsizetype count) { return QStringLiteral("…（%1 文字省略）…").arg(count); }

QString ShortenTyped(QStringView text, TypedSpan& typed)
{
    const qsizetype start = std::clamp<qsizetype>(typed.start, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(typed.start + typed.length, start, text.size());
    typed = {start, end - start};
    const qsizetype count = CodePoints(text.sliced(start, end - start));
    if (count <= LongTypedText) {
        return text.toString();
    }
    const qsizetype headEnd = ForwardCodePoints(text, start, end, ShownTypedEnd);
    const qsizetype tailStart = BackwardCodePoints(text, headEnd, end, ShownTypedEnd);
    QString shown = text.first(headEnd).toString();
    shown += LeftOutMarker(count - 2 * ShownTypedEnd);
    shown += text.sliced(tailStart, end - tailStart);
    typed.length = shown.size() - start;
    shown += text.sliced(end);
    return shown;
}

QString ShortenTyped(std::string_view utf8, TypedSpan& typed)
{
    const auto size = static_cast<qsizetype>(utf8.size());
    const auto start = static_cast<std::size_t>(std::clamp<qsizetype>(typed.start, 0, size));
    const auto end = static_cast<std::size_t>(
        std::clamp<qsizetype>(typed.start + typed.length, static_cast<qsizetype>(start), size));
    const auto count = static_cast<qsizetype>(
        std::count_if(utf8.begin() + static_cast<std::ptrdiff_t>(start),
                      utf8.begin() + static_cast<std::ptrdiff_t>(end), StartsCodePoint));
    const qsizetype shownStart = FromUtf8(utf8.substr(0, start)).size();
    if (count <= LongTypedText) {
        const QString text = FromUtf8(utf8);
        typed = {shownStart, text.size() - shownStart - FromUtf8(utf8.substr(end)).size()};
        return text;
    }
    const std::size_t headEnd = ForwardUtf8(utf8, start, end, ShownTypedEnd);
    const std::size_t tailStart = BackwardUtf8(utf8, headEnd, end, ShownTypedEnd);
    QString shown = FromUtf8(utf8.substr(0, headEnd));
    shown += LeftOutMarker(count - 2 * ShownTypedEnd);
    shown += FromUtf8(utf8.substr(tailStart, end - tailStart));
    typed = {shownStart, shown.size() - shownStart};
    shown += FromUtf8(utf8.substr(end));
    return shown;
}

TErrorBox::TErrorBox(const QString& caption, QStringView text, QWidget* parent, TypedSpan typed)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      text_(ShortenTyped(text, typed)), drawn_(DrawnText(text_, typed))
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

QWidget* TErrorBox::ShownWindow(QWidget* widget)
{
    // A box that has closed may still be the active window for a moment.
    for (QWidget* window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

QWidget* TErrorBox::ownerWindow() const
{
    if (QWidget* owner = ShownWindow(parentWidget())) {
        return owner;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !qobject_cast<TErrorBox*>(top)) {
            return top;
        }
    }
    return nullptr;
}

void TErrorBox::SetKeyboardHandOver(KeyboardHandOver handOver) { HandOver = handOver; }

void TErrorBox::HandKeyboardBack() const
{
    if (QWidget* owner = ownerWindow(); owner && HandOver) {
        HandOver(owner);
    }
}

void TErrorBox::done(int result)
{
    setResult(result);
    const bool shown = isVisible();
    hide(); // ends exec's loop
    // At once, not once the window manager has noticed the box went (it
    // gives the keyboard back to a box still there): keys typed from now on
    // reach that window.
    if (shown) {
        HandKeyboardBack();
    }
    if (result == QDialog::Accepted) {
        emit accepted();
    } else if (result == QDialog::Rejected) {
        emit rejected();
    }
    emit finished(result);
}

// Takes the text as it was passed in, not as drawn, so the isolate marks and the spelled-out code
// points stay off the clipboard.
QString TErrorBox::copyText() const
{
    const QString rule = QStringLiteral("---------------------------\n");
    return rule + windowTitle() + QLatin1Char('\n') + rule + text_ + QLatin1Char('\n') + rule +
           QStringLiteral("OK   \n") + rule;
}

void TErrorBox::keyPressEvent(QKeyEvent* event)
{
    // Returns before the base class sees the key, and the box stays open. Other keys go on to
    // QDialog, which answers Enter and Escape.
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
    // Put off to the event loop, so the state is not changed again while its own change is still
    // being delivered. With `this` as the context, the call is dropped if the box is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* window :
             {parentWidget() ? parentWidget()->window() : nullptr, static_cast<QWidget*>(this)}) {
            if (window && window->isMinimized()) {
                // Clears the one bit, so a window that was maximised before comes back maximised.
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            }
        }
        // Above the window it blocks, which came back first.
        raise();
        activateWindow();
    });
}
