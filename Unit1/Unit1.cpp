#include "Unit1.h"

#include "Application.h"
#include "DesignScale.h"
#include "DoubleClickRule.h"
#include "FieldSurface.h"

// The generated ui_Unit1.h names setupUi()'s parameter Form1, after the
// design's window, which shadows the global Form1 declared in Unit1.h;
// -Wshadow would fail the build on code we do not write.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#pragma GCC diagnostic pop

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QtEndian>

TForm1* Form1 = nullptr;

namespace {

// How long the pointer may rest over the field before it is hidden.
constexpr int PointerIdleMilliseconds = 2000;

const QString DesignFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
// The design font's twin, shipped by Debian's fonts-ipafont-gothic: the same
// em square and advance widths (see TForm1::TextHeight for its line).
const QString DesignFontSubstitute = QStringLiteral("IPAPGothic");

levelrules::FieldColour FieldColourFromQColor(QColor c)
{
    return static_cast<levelrules::FieldColour>(c.red()) |
           static_cast<levelrules::FieldColour>(c.green()) << 8 |
           static_cast<levelrules::FieldColour>(c.blue()) << 16;
}

QFont DesignFont(int pixelsPerInch)
{
    // The design font where it is installed, else its twin by name: asking
    // for a family that is not there sets off a search for fonts like it.
    QFont font(QFontDatabase::hasFamily(DesignFontFamily) ? DesignFontFamily
                                                          : DesignFontSubstitute);
    font.setPixelSize(-unit1::ScaledFontHeight(pixelsPerInch));
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::TForm1>()),
      fieldColour_(FieldColourFromQColor(palette().color(QPalette::Button)))
{
    Form1 = this;
    // The controls are made in the design font, so that their texts are laid
    // out once, in it. A text box lays its text out first in the
    // application's font, before it takes its own: for as long as the
    // controls are made, that is the design font too, and no other font is
    // loaded.
    const QFont design = DesignFontForScreen();
    setFont(design);
    {
        const QFont applicationFont = QApplication::font();
        QApplication::setFont(design);
        ui_->setupUi(this);
        QApplication::setFont(applicationFont);
    }
    caption_ = windowTitle();
    setWindowTitle(QString());
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
        setWindowTitle(app->Title());
    }
    // The whole area is the field colour, nothing else (FieldSurface).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);

    ScaleToScreen();
    field_ = new FieldSurface(this, fieldColourAsQColor());
    AttachEvents();

    // The pointer covers the pixels being studied: at rest over the field it
    // is hidden. The controls keep their own pointer, never hidden.
    setMouseTracking(true);
    pointerIdle_.setObjectName(QStringLiteral("PointerIdle"));
    pointerIdle_.setParent(this);
    pointerIdle_.setSingleShot(true);
    pointerIdle_.setInterval(PointerIdleMilliseconds);
    connect(&pointerIdle_, &QTimer::timeout, this, &TForm1::HidePointer);
    // A pointer that never moves is hidden too: the window may come up under
    // it, and the box may go from under it. After a change of the screens
    // the pointer is set again, as a compositor may have put its own in
    // its place.
    connect(qApp, &QGuiApplication::screenAdded, this, &TForm1::RestartPointerIdle);
    connect(qApp, &QGuiApplication::screenRemoved, this, &TForm1::RestartPointerIdle);
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        control->setCursor(Qt::ArrowCursor);
    }
    ui_->ScrollBar1->setFocus(Qt::OtherFocusReason);

    // Creation event: an error in it is reported and construction goes on.
    Guarded(this, [this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

QFont TForm1::DesignFontForScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi =
        screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : unit1::DesignPixelsPerInch;
    return DesignFont(ppi);
}

int TForm1::TextHeight(const QFont& font)
{
    // H is the height the design font gives a line: its ascent and descent
    // together, one em (12 pixels at 12 px); where it is installed, H is the
    // toolkit's measure of it. Where it is not, its twin stands in and H is
    // still the design font's: the twin's typographic ascender and descender
    // (OS/2 table) span that same em (1802 + 246 of 2048 units), while its
    // Windows descent, which the toolkit measures by, reaches 155 units below
    // the em (a line of 13 pixels at 12 px). Any other font is a real
    // substitute: it is measured as the toolkit lays it out, and the layout
    // scales to its line.
    const int measured = QFontMetrics(font).height();
    if (QFontInfo(font).family() != DesignFontSubstitute) {
        return measured;
    }
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    constexpr qsizetype TypoAscender = 68;
    constexpr qsizetype TypoDescender = 70;
    const int unitsPerEm = static_cast<int>(raw.unitsPerEm());
    if (!raw.isValid() || os2.size() < TypoDescender + 2 || unitsPerEm <= 0 ||
        font.pixelSize() <= 0) {
        return measured;
    }
    const int ascender = qFromBigEndian<qint16>(os2.constData() + TypoAscender);
    const int descender = qFromBigEndian<qint16>(os2.constData() + TypoDescender);
    return unit1::MulDivRound(ascender - descender, font.pixelSize(), unitsPerEm);
}

void TForm1::ScaleToScreen()
{
    const int textHeight = TextHeight(font());

    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect g = control->geometry();
        const auto r = unit1::ScaleDesignRect({g.x(), g.y(), g.width(), g.height()}, textHeight);
        const int height = control == ui_->Edit1 ? unit1::EditHeightForFont(textHeight) : r.height;
        control->setGeometry(r.left, r.top, r.width, height);
    }
    // The design's client size is scaled; its place on the screen is not.
    // (The generated design code sizes a window but does not place it.)
    const QRect g = geometry();
    const auto client = unit1::ScaleDesignRect({0, 0, g.width(), g.height()}, textHeight);
    normalGeometry_ =
        QRect(unit1::DesignWindowLeft, unit1::DesignWindowTop, client.width, client.height);
    setGeometry(normalGeometry_);
}

void TForm1::AttachEvents()
{
    connect(ui_->ScrollBar1, &QScrollBar::valueChanged, this,
            [this] { Guarded(ui_->ScrollBar1, [this] { ScrollBar1Change(ui_->ScrollBar1); }); });
    connect(ui_->Edit1, &TEdit::textChanged, this,
            [this] { Guarded(ui_->Edit1, [this] { Edit1Change(ui_->Edit1); }); });
    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { Guarded(ui_->Button1, [this] { Button1Click(ui_->Button1); }); });
    connect(ui_->Button2, &QPushButton::clicked, this,
            [this] { Guarded(ui_->Button2, [this] { Button2Click(ui_->Button2); }); });
    connect(ui_->Button3, &QPushButton::clicked, this,
            [this] { Guarded(ui_->Button3, [this] { Button3Click(ui_->Button3); }); });
    connect(ui_->Button4, &QPushButton::clicked, this,
            [this] { Guarded(ui_->Button4, [this] { Button4Click(ui_->Button4); }); });
    for (TCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3}) {
        connect(box, &QCheckBox::clicked, this,
                [this, box] { Guarded(box, [this, box] { CheckBox1Click(box); }); });
    }
}

QColor TForm1::fieldColourAsQColor() const
{
    return {levelrules::RedOf(fieldColour_), levelrules::GreenOf(fieldColour_),
            levelrules::BlueOf(fieldColour_)};
}

levelrules::Level TForm1::level() const { return ui_->ScrollBar1->value(); }

void TForm1::setLevel(levelrules::Level value)
{
    const levelrules::Level clamped = levelrules::ClampLevel(value);
    if (clamped != ui_->ScrollBar1->value()) {
        ui_->ScrollBar1->setValue(clamped);
    }
}

std::string TForm1::levelText() const { return ui_->Edit1->text().toStdString(); }

void TForm1::setLevelText(const std::string& text)
{
    if (text != levelText()) {
        ui_->Edit1->setText(QString::fromStdString(text));
    }
}

levelrules::ChannelSet TForm1::channels() const
{
    return {ui_->CheckBox1->isChecked(), ui_->CheckBox2->isChecked(), ui_->CheckBox3->isChecked()};
}

levelrules::FieldColour TForm1::fieldColour() const { return fieldColour_; }

void TForm1::setFieldColour(levelrules::FieldColour colour)
{
    if (colour == fieldColour_) {
        return;
    }
    fieldColour_ = colour;
    const QColor c = fieldColourAsQColor();
    for (TCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3}) {
        box->setFieldColour(c);
    }
    // The slider, the text box and the buttons fill their own rectangles in
    // the system's colours: only the field around them is repainted.
    QRegion field(rect());
    for (QWidget* control :
         {static_cast<QWidget*>(ui_->ScrollBar1), static_cast<QWidget*>(ui_->Edit1),
          static_cast<QWidget*>(ui_->Button1), static_cast<QWidget*>(ui_->Button2),
          static_cast<QWidget*>(ui_->Button3), static_cast<QWidget*>(ui_->Button4)}) {
        field -= control->geometry();
    }
    field_->SetColour(c, field);
}

void TForm1::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    field_->Paint(painter, event->region());
}

void TForm1::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a double-click the rule lets through reaches the field itself.
    if (DoubleClickRule::EndsTheField(*event)) {
        event->accept();
        Guarded(this, [this] { FormDblClick(this); });
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TForm1::mouseMoveEvent(QMouseEvent* event)
{
    RestartPointerIdle();
    QWidget::mouseMoveEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    // The window follows its screen: a new size is a changed screen.
    if (isVisible()) {
        RestartPointerIdle();
    }
    QWidget::resizeEvent(event);
}

bool TForm1::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowBlocked: // the error box is up
    case QEvent::Leave:
        pointerIdle_.stop();
        ShowPointer();
        break;
    case QEvent::Show:
    case QEvent::Enter:
    case QEvent::WindowUnblocked: // the error box is gone
        RestartPointerIdle();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TForm1::RestartPointerIdle()
{
    if (QApplication::activeModalWidget() != nullptr) {
        return;
    }
    ShowPointer();
    pointerIdle_.start();
}

bool TForm1::PointerOverAControl() const
{
    // The toolkit's own view, and where the pointer is now: the toolkit
    // forgets which control was under the pointer while the box was up.
    // The error box is a child window of the window, not a control.
    const QPoint at = mapFromGlobal(QCursor::pos());
    for (const QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow() || control->isHidden()) {
            continue;
        }
        if (control->underMouse() || control->geometry().contains(at)) {
            return true;
        }
    }
    return false;
}

void TForm1::HidePointer()
{
    // Having left the window, the pointer stopped the timer. The cursor is
    // the window's own: where the pointer is elsewhere, hiding it changes
    // nothing that shows, and the first motion back over the field shows
    // it.
    if (QApplication::activeModalWidget() != nullptr || PointerOverAControl()) {
        return;
    }
    setCursor(Qt::BlankCursor);
}

void TForm1::ShowPointer()
{
    if (testAttribute(Qt::WA_SetCursor)) {
        unsetCursor();
    }
}

void TForm1::FormCreate(QObject* /*Sender*/) { levelrules::FormCreate(*this); }

void TForm1::FormDblClick(QObject* /*Sender*/) { close(); }

void TForm1::ScrollBar1Change(QObject* /*Sender*/) { levelrules::ScrollBar1Change(*this); }

void TForm1::Edit1Change(QObject* /*Sender*/) { levelrules::Edit1Change(*this); }

void TForm1::Button1Click(QObject* /*Sender*/) { levelrules::Button1Click(*this); }

void TForm1::Button2Click(QObject* /*Sender*/) { levelrules::Button2Click(*this); }

void TForm1::Button3Click(QObject* /*Sender*/) { levelrules::Button3Click(*this); }

void TForm1::Button4Click(QObject* /*Sender*/) { levelrules::Button4Click(*this); }

void TForm1::CheckBox1Click(QObject* /*Sender*/) { levelrules::CheckBox1Click(*this); }
