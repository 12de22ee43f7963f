/*
 * Keeps an X window filled with the field's colour fitted around a top-level's controls, or paints
 * the colour through Qt where that cannot be done. The constructor makes a first choice from the
 * platform and the root visual; MakeFieldWindow() checks the native window's own visual and can
 * still turn to painting. From then on the event filter drives the work: a new native window gets
 * a new field window, and a change of size, place or visibility reshapes it. colour_ is shared by
 * both ways, while masks_ and fieldWindow_ belong to the native window of the moment.
 */
#include "FieldSurface.h"

#include <QEvent>
#include <QGuiApplication>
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

// Null on any platform but xcb. The constructor tests for that; the other callers run only once it
// has found X11, so they use the result untested.
QNativeInterface::QX11Application* X11()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

// The result points into the connection's own setup data: it is not to be freed, and it lasts as
// long as the connection.
const xcb_visualtype_t* FindVisual(xcb_connection_t* connection, xcb_visualid_t id)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id) {
                    return visuals.data;
                }
            }
        }
    }
    return nullptr;
}

// Red, green and blue masks of a TrueColor visual; zeros for any other.
std::array<std::uint32_t, 3> MasksOf(const xcb_visualtype_t* visual)
{
    // Zero masks are refused by ExactPixel(), so a visual that was not found leads to painting, as
    // an unsuitable one does.
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        return {};
    }
    return {visual->red_mask, visual->green_mask, visual->blue_mask};
}

// The default screen's root visual: the one Qt gives a window without alpha.
std::array<std::uint32_t, 3> RootMasks(xcb_connection_t* connection)
{
    // Answered from the setup data without asking the server, so it works before the window has a
    // native window.
    const auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem != 0 ? MasksOf(FindVisual(connection, screens.data->root_visual))
                            : std::array<std::uint32_t, 3>{};
}

// Waits for the server's reply, which the caller must free. Without a reply the masks are zeros.
std::array<std::uint32_t, 3> MasksOfWindow(xcb_connection_t* connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    return attributes ? MasksOf(FindVisual(connection, attributes->visual))
                      : std::array<std::uint32_t, 3>{};
}

std::optional<std::uint32_t> PixelFor(QColor colour, const std::array<std::uint32_t, 3>& masks)
{
    return FieldSurface::ExactPixel(colour, masks[0], masks[1], masks[2]);
}

// A rectangle in the window's coordinates in the X server's pixels, grown
// to whole pixels.
XRectangle DevicePixels(const QRect& r, qreal ratio)
{
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. At ratio 1.5, left 3
    // and width 5 give floor(4.5) = 4 and ceil(8 * 1.5) = 12, so 8 pixels.
    const int left = static_cast<int>(std::floor(r.left() * ratio));
    const int top = static_cast<int>(std::floor(r.top() * ratio));
    const int right = static_cast<int>(std::ceil((r.right() + 1) * ratio));
    const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) * ratio));
    return {static_cast<short>(left), static_cast<short>(top),
            static_cast<unsigned short>(right - left), static_cast<unsigned short>(bottom - top)};
}

} // namespace

std::optional<std::uint32_t> FieldSurface::ExactPixel(QColor colour, std::uint32_t redMask,
                                                      std::uint32_t greenMask,
                                                      std::uint32_t blueMask)
{
    std::uint32_t pixel = 0;
    for (const auto& [mask, value] : {std::pair{redMask, colour.red()},
                                      {greenMask, colour.green()},
                                      {blueMask, colour.blue()}}) {
        const int shift = std::countr_zero(mask);
        // Zero is tested first: its shift would be 32, which is undefined for a 32-bit value. Mask
        // 0xFF0000 gives shift 16 and passes; the 5-bit mask 0xF800 gives shift 11 and leaves
        // 0x1F, so it is refused.
        if (mask == 0 || mask >> shift != 0xFFu) {
            return std::nullopt;
        }
        pixel |= static_cast<std::uint32_t>(value) << shift;
    }
    return pixel;
}

FieldSurface::FieldSurface(QWidget* window, QColor colour)
    : QObject(window), window_(window), colour_(colour)
{
    const auto* x11 = X11();
    if (x11 == nullptr || !PixelFor(colour, RootMasks(x11->connection()))) {
        return;
    }
    serverFilled_ = true;
    window->installEventFilter(this);
    // A control that moves, resizes, shows or hides changes the holes, so the controls are watched
    // too.
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        control->installEventFilter(this);
    }
    // No WinIdChange will announce a native window that exists already. internalWinId() only
    // looks; winId() would create one.
    if (window->internalWinId() != 0) {
        MakeFieldWindow();
    }
}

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
    // Events are only observed; the window and the controls still handle them.
    return false;
}

void FieldSurface::MakeFieldWindow()
{
    const auto* x11 = X11();
    xcb_connection_t* connection = x11->connection();
    const auto parent = static_cast<xcb_window_t>(window_->internalWinId());
    // The field window takes its parent's visual.
    masks_ = MasksOfWindow(connection, parent);
    const auto pixel = PixelFor(colour_, masks_);
    if (!pixel) {
        // Nothing sets this again, so the object paints from here on, and the whole window needs a
        // repaint by Qt.
        serverFilled_ = false;
        window_->update();
        return;
    }
    fieldWindow_ = xcb_generate_id(connection);
    const std::uint32_t values[] = {*pixel};
    // X allows no window of zero width or height, so it starts as 1 by 1 until FitToWindow() sizes
    // it.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, fieldWindow_, parent, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      values);
    xcb_flush(connection);
    // No pointer input: it goes through to the window beneath.
    XShapeCombineRectangles(x11->display(), fieldWindow_, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                            Unsorted);
    XFlush(x11->display());
    FitToWindow();
    // Mapped last, with its shape already set, so that it never shows over a control.
    xcb_map_window(connection, fieldWindow_);
    xcb_flush(connection);
}

void FieldSurface::FitToWindow()
{
    const auto* x11 = X11();
    const qreal ratio = window_->devicePixelRatioF();
    XRectangle whole = DevicePixels(window_->rect(), ratio);
    // The values must follow the order of the mask's bits: width, then height.
    const std::uint32_t size[] = {whole.width, whole.height};
    xcb_configure_window(x11->connection(), fieldWindow_,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(x11->connection());
    // The shape: the window less the controls' rectangles, grown to whole
    // pixels so that no pixel of a control is covered.
    std::vector<XRectangle> holes;
    for (const QRect& r : UnderControls()) {
        holes.push_back(DevicePixels(r, ratio));
    }
    Display* display = x11->display();
    // Setting the whole rectangle first discards the holes of the previous call; only then are the
    // present ones cut out.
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
        // isHidden() is true only for a control that is itself hidden. isVisible() would be false
        // for every control until the window is shown, and the holes are needed before that.
        if (!control->isHidden()) {
            under += control->geometry();
        }
    }
    return under;
}

void FieldSurface::Paint(QPainter& painter, const QRegion& region) const
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : serverFilled_ ? region& UnderControls() : region) {
        painter.fillRect(r, colour_);
    }
}

void FieldSurface::SetColour(QColor colour, const QRegion& fieldAroundControls)
{
    // Stored before anything else: a field window not made yet takes its first colour from here.
    colour_ = colour;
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
    // Has a value whenever a field window exists: success depends on the masks alone, and
    // MakeFieldWindow() has already tested these.
    const auto pixel = PixelFor(colour_, masks_);
    xcb_connection_t* connection = X11()->connection();
    const std::uint32_t values[] = {*pixel};
    xcb_change_window_attributes(connection, fieldWindow_, XCB_CW_BACK_PIXEL, values);
    // A new background pixel does not change what is already on the screen; clearing does. Zero
    // width and height mean up to the window's far edges.
    xcb_clear_area(connection, 0, fieldWindow_, 0, 0, 0, 0);
    xcb_flush(connection);
}
