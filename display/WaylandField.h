// The field on a Wayland compositor that scales surfaces (wp_viewporter):
// surfaces of our own, each scaled by the compositor from one pixel of the
// field colour (the centre of a buffer of 3 x 3 in that colour) to one of
// the rectangles of the window around its controls. They are subsurfaces of the window's surface,
// stacked above it, and take no pointer input (an empty input region), so that the pointer and the
// keyboard reach the window exactly as before; the window paints only the box of its controls, and
// Qt never paints the field around it. A change of level is one new buffer of 36 bytes, committed
// at once (desynchronised subsurfaces).
//
// The subsurfaces are made when Qt's surface for the window is there (the
// window's first expose after every show) and go with it. Everything of
// ours is on an event queue of its own, so that Qt's queue never sees it.
#pragma once

#include <QColor>
#include <QObject>
#include <QRect>

#include <memory>
#include <vector>

class QWidget;
class QWindow;

class WaylandField : public QObject {
public:
    // Binds the compositor's globals; nullptr unless the platform is Wayland
    // and the compositor offers all that the field needs.
    static std::unique_ptr<WaylandField> Make(QWidget* window, QColor colour);
    ~WaylandField() override;
    WaylandField(const WaylandField&) = delete;
    WaylandField& operator=(const WaylandField&) = delete;

    // The rectangle of the window its controls stand in, grown to include
    // all of them: the window paints the field colour there itself.
    [[nodiscard]] QRect ControlsBox() const;

    void SetColour(QColor colour);

    // Whether the field's surfaces are on the window's surface now.
    [[nodiscard]] bool Attached() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Globals;
    struct Pixel;

    WaylandField(QWidget* window, QColor colour, std::unique_ptr<Globals> globals);

    // The subsurfaces on Qt's surface of the window, made again if that
    // surface is a new one.
    void AttachToWindowSurface();
    void DestroySurfaces();
    // The field's rectangles: the window less the controls' box.
    void FitToWindow();
    // A new buffer in the colour on every field surface.
    void Fill();
    // Lets our queue's events (buffer releases) through.
    void Dispatch();

    QWidget* window_;
    QWindow* watchedWindow_ = nullptr;
    QColor colour_;
    std::unique_ptr<Globals> globals_;
    struct FieldPart;
    std::vector<std::unique_ptr<FieldPart>> parts_;
    // Qt's surface the parts hang from.
    void* parentSurface_ = nullptr;
    std::vector<std::unique_ptr<Pixel>> pixels_;
};
