// The field on a Wayland compositor that scales surfaces (wp_viewporter):
// a surface of our own, scaled by the compositor from one pixel of the
// field colour (the centre of a buffer of 3 x 3 in that colour; a
// compositor that samples a little past a lone pixel at the far edges, as
// wlroots' software renderer does, finds the same colour there) to the
// whole window. It is a subsurface of the window's surface, stacked below
// it, and takes no input: the pointer and the keyboard reach the window
// exactly as before. The window is translucent and paints only the box of
// its controls; everywhere else its pixels are fully transparent (Qt
// clears what it repaints), so the compositor shows the field there
// unchanged. A change of level is one new buffer of 36 bytes, committed at
// once (a desynchronised subsurface).
//
// The subsurface is made when Qt's surface for the window is there (the
// window's first expose after every show) and goes with it. Everything of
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

    // Whether the field's surface is on the window's surface now.
    [[nodiscard]] bool Attached() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Globals;
    struct Pixel;

    WaylandField(QWidget* window, QColor colour, std::unique_ptr<Globals> globals);

    // The field's subsurface on Qt's surface of the window, made again if
    // that surface is a new one.
    void AttachToWindowSurface();
    void Detach();
    // The field over the whole window.
    void FitToWindow();
    // A new buffer in the colour on the field's surface.
    void Fill();
    // Lets our queue's events (buffer releases) through.
    void Dispatch();

    QWidget* window_;
    QWindow* watchedWindow_ = nullptr;
    QColor colour_;
    std::unique_ptr<Globals> globals_;
    struct Surface;
    std::unique_ptr<Surface> field_;
    // Qt's surface the field hangs from.
    void* parentSurface_ = nullptr;
    std::vector<std::unique_ptr<Pixel>> pixels_;
};
