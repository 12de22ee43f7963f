// How the field, the window's area around its controls, reaches the screen.
// Two ways, one per platform; the window calls Paint() from its paintEvent
// and SetColour() on every change, and learns nothing else of them.
//
// Painted (Wayland, the offscreen platform, an X visual that cannot hold an
// 8-bit channel exactly): the window paints the field itself into Qt's
// buffer, and Qt copies the buffer to the screen.
//
// Filled by the X server (X11 with a TrueColor visual of 8 bits a channel,
// the rule of DisplayRules.h):
// the field is the background pixel of an X window of our own, a child of
// the window's native window that covers all of it but the controls (its
// shape has a hole there). The server fills it at once on every change,
// expose and resize; Qt neither paints nor copies a pixel of it, and the
// pages of Qt's buffer under it are never touched. Qt knows nothing of this
// window, so nothing of Qt's own handling changes:
// - the controls stay ordinary widgets, drawn in the window's native window
//   and seen through the hole, where the window still paints the field
//   colour under them;
// - what Qt flushes into the window's native window shows only in the hole;
// - the field window takes no pointer input (an empty input shape), so the
//   pointer moves, enters and leaves over the window exactly as before;
// - it selects no events: the server fills it without asking anyone.
// The X window is made when Qt makes the window's native window, before it
// is mapped, and goes with it.
//
// Scaled by the Wayland compositor (Wayland with wp_viewporter): the field
// is a subsurface below the window, scaled from one pixel to all of it
// (WaylandField.h); the translucent window paints only its controls' box.
#pragma once

#include "DisplayRules.h"

#include <QColor>
#include <QObject>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class QWidget;
class WaylandField;

class FieldSurface : public QObject {
public:
    // `window` is the top-level whose area is the field; its controls are
    // its direct children that are not windows of their own, whenever they
    // come, go, move or resize.
    FieldSurface(QWidget* window, QColor colour);
    ~FieldSurface() override;
    FieldSurface(const FieldSurface&) = delete;
    FieldSurface& operator=(const FieldSurface&) = delete;

    // Paints the part of `region` the window must paint itself.
    void Paint(QPainter& painter, const QRegion& region) const;

    // The field in `colour`; `fieldAroundControls` is what the window would
    // repaint for it when it paints the field itself.
    void SetColour(QColor colour, const QRegion& fieldAroundControls);

    // Whether the X server fills the field (else the window paints it).
    [[nodiscard]] bool ServerFilled() const { return serverFilled_; }
    // The X window the server fills, once made (0 before and in the painted
    // way).
    [[nodiscard]] std::uint32_t FieldWindow() const { return fieldWindow_; }
    // Whether the Wayland compositor scales the field from one pixel now
    // (else, on Wayland, the window paints it).
    [[nodiscard]] bool CompositorScaled() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's controls, where it still paints.
    [[nodiscard]] QRegion UnderControls() const;
    // Makes the field window in the window's native window, or falls back
    // to painting if that one's visual cannot show the colour exactly.
    void MakeFieldWindow();
    // The field window over the whole window but for the controls.
    void FitToWindow();
    void Fill();

    QWidget* window_;
    QColor colour_;
    // The server fills the field (X11, an exact visual).
    bool serverFilled_ = false;
    // The field window, once made (0 before and in the painted way).
    std::uint32_t fieldWindow_ = 0;
    // The visual of the window's native window.
    std::optional<displaycheck::Visual> visual_;
    // On Wayland where the compositor scales surfaces.
    std::unique_ptr<WaylandField> wayland_;
};
