#include "FieldSurface.h"

#include "WaylandField.h"
#include "X11.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace {

std::optional<std::uint32_t> PixelFor(QColor colour,
                                      const std::optional<displaycheck::Visual>& visual)
{
    return visual ? displaycheck::ExactPixel(*visual, colour.red(), colour.green(), colour.blue())
                  : std::nullopt;
}

// A rectangle in the window's coordinates in the X server's pixels, grown
// to whole pixels.
XRectangle DevicePixels(const QRect& r, qreal ratio)
{
    const int left = static_cast<int>(std::floor(r.left() * ratio));
    const int top = static_cast<int>(std::floor(r.top() * ratio));
    const int right = static_cast<int>(std::ceil((r.right() + 1) * ratio));
    const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) * ratio));
    return {static_cast<short>(left), static_cast<short>(top),
            static_cast<unsigned short>(right - left), static_cast<unsigned short>(bottom - top)};
}

} // namespace

FieldSurface::FieldSurface(QWidget* window, QColor colour)
    : QObject(window), window_(window), colour_(colour)
{
    if (!x11::OnX11()) {
        wayland_ = WaylandField::Make(window, colour);
        return;
    }
    // The window takes the root screen's visual; its native window is
    // checked again once made.
    if (!PixelFor(colour, x11::RootVisual())) {
        return;
    }
    serverFilled_ = true;
    window->installEventFilter(this);
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow()) {
            control->installEventFilter(this);
        }
    }
    if (window->internalWinId() != 0) {
        MakeFieldWindow();
    }
}

FieldSurface::~FieldSurface() = default;

bool FieldSurface::CompositorScaled() const { return wayland_ && wayland_->Attached(); }

bool FieldSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (!serverFilled_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::WinIdChange:
        if (watched == window_) {
            // Made (or made again) and not yet mapped; the old field window
            // went with the old native window.
            fieldWindow_ = 0;
            if (window_->internalWinId() != 0) {
                MakeFieldWindow();
            }
        }
        break;
    case QEvent::ChildPolished:
        // A control that came after the field window: its place is cut out
        // as the others' are. A window of its own (the error box) is never
        // a control.
        if (watched == window_) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (auto* control = qobject_cast<QWidget*>(child);
                control != nullptr && !control->isWindow()) {
                control->removeEventFilter(this);
                control->installEventFilter(this);
                if (fieldWindow_ != 0) {
                    FitToWindow();
                }
            }
        }
        break;
    case QEvent::ChildRemoved:
        if (watched == window_ && fieldWindow_ != 0) {
            FitToWindow();
        }
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // The window's size and the controls' places shape the field.
        if (fieldWindow_ != 0) {
            FitToWindow();
        }
        break;
    default:
        break;
    }
    return false;
}

void FieldSurface::MakeFieldWindow()
{
    xcb_connection_t* connection = x11::Connection();
    const auto parent = static_cast<xcb_window_t>(window_->internalWinId());
    // The field window takes its parent's visual.
    visual_ = x11::VisualOfWindow(parent);
    const auto pixel = PixelFor(colour_, visual_);
    if (!pixel) {
        serverFilled_ = false;
        window_->update();
        return;
    }
    fieldWindow_ = xcb_generate_id(connection);
    const std::uint32_t values[] = {*pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, fieldWindow_, parent, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      values);
    xcb_flush(connection);
    // No pointer input: it goes through to the window beneath.
    Display* display = x11::XlibDisplay();
    XShapeCombineRectangles(display, fieldWindow_, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                            Unsorted);
    XFlush(display);
    FitToWindow();
    xcb_map_window(connection, fieldWindow_);
    xcb_flush(connection);
}

void FieldSurface::FitToWindow()
{
    xcb_connection_t* connection = x11::Connection();
    const qreal ratio = window_->devicePixelRatioF();
    XRectangle whole = DevicePixels(window_->rect(), ratio);
    const std::uint32_t size[] = {whole.width, whole.height};
    xcb_configure_window(connection, fieldWindow_,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
    // The shape: the window less the controls' rectangles, grown to whole
    // pixels so that no pixel of a control is covered.
    std::vector<XRectangle> holes;
    for (const QRect& r : UnderControls()) {
        holes.push_back(DevicePixels(r, ratio));
    }
    Display* display = x11::XlibDisplay();
    XShapeCombineRectangles(display, fieldWindow_, ShapeBounding, 0, 0, &whole, 1, ShapeSet,
                            Unsorted);
    if (!holes.empty()) {
        XShapeCombineRectangles(display, fieldWindow_, ShapeBounding, 0, 0, holes.data(),
                                static_cast<int>(holes.size()), ShapeSubtract, Unsorted);
    }
    XFlush(display);
}

QRegion FieldSurface::UnderControls() const
{
    QRegion under;
    for (const QWidget* control :
         window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A window of its own (the error box, a child of the window as its
        // parent, kept hidden between boxes) is not drawn in the window's
        // native window: the field shows under it.
        if (!control->isWindow() && !control->isHidden()) {
            under += control->geometry();
        }
    }
    return under;
}

void FieldSurface::Paint(QPainter& painter, const QRegion& region) const
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Where the server fills the field, only under the controls; where the
    // compositor scales it, only in the controls' box.
    const QRegion painted = serverFilled_        ? region.intersected(UnderControls())
                            : CompositorScaled() ? region.intersected(wayland_->ControlsBox())
                                                 : region;
    for (const QRect& r : painted) {
        painter.fillRect(r, colour_);
    }
}

void FieldSurface::SetColour(QColor colour, const QRegion& fieldAroundControls)
{
    colour_ = colour;
    if (wayland_) {
        wayland_->SetColour(colour);
        window_->update(CompositorScaled() ? fieldAroundControls & wayland_->ControlsBox()
                                           : fieldAroundControls);
        return;
    }
    if (!serverFilled_) {
        window_->update(fieldAroundControls);
        return;
    }
    if (fieldWindow_ != 0) {
        Fill();
    }
    // Under the controls that let the window show through.
    window_->update(fieldAroundControls & UnderControls());
}

void FieldSurface::Fill()
{
    const auto pixel = PixelFor(colour_, visual_);
    xcb_connection_t* connection = x11::Connection();
    const std::uint32_t values[] = {*pixel};
    xcb_change_window_attributes(connection, fieldWindow_, XCB_CW_BACK_PIXEL, values);
    xcb_clear_area(connection, 0, fieldWindow_, 0, 0, 0, 0);
    xcb_flush(connection);
}
