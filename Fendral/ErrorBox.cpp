#include "ErrorBox.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

// Past this length a message wraps anywhere, word boundaries or not: Qt's
// line breaking looks for the end of a run before it breaks it, which takes
// time in the square of the run's length (a megabyte of digits took minutes).
// A message that long is a wall of text either way.
constexpr qsizetype WordWrapLimit = 4096;

// The message is shown in a read-only text view: plain text, never markup,
// wrapped at word boundaries or anywhere a single run is too long, with a
// scroll bar once it is taller than the room on the screen.
QTextEdit* MessageView(const QString& text, QWidget* parent, QSize room)
{
    auto* view = new QTextEdit(parent);
    view->setObjectName(QStringLiteral("ErrorText"));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setPlainText(text);
    view->setFrameShape(QFrame::NoFrame);
    view->setFocusPolicy(Qt::NoFocus);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setWordWrapMode(text.size() > WordWrapLimit ? QTextOption::WrapAnywhere
                                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));

    QTextDocument* doc = view->document();
    doc->setDocumentMargin(0);
    doc->setTextWidth(-1);
    const int natural = static_cast<int>(doc->idealWidth()) + 2;
    const int width = std::clamp(natural, 1, room.width());
    doc->setTextWidth(width);
    const int height = static_cast<int>(doc->size().height()) + 2;
    if (height > room.height()) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        view->setFixedSize(width + bar, room.height());
    } else {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFixedSize(width, height);
    }
    return view;
}

} // namespace

TErrorBox::TErrorBox(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), text_(text)
{
    setObjectName(QStringLiteral("ErrorBox"));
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

    layout->addWidget(MessageView(text, this, room), 0, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setMinimumWidth(ok->fontMetrics().horizontalAdvance(QStringLiteral("OK")) * 5);
    ok->setFocus(Qt::OtherFocusReason);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 1, 0, 1, 2, Qt::AlignHCenter);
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
