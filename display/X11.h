// The toolkit's own X connection, for the few questions Qt has no API for:
// the one way to it, the owner of the replies xcb hands out, the X screen the
// toolkit shows its windows on, the visuals, and whether a window manager
// runs there. Off X11 every question has its empty answer.
#pragma once

#include "DisplayRules.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

class QRect;
class QScreen;
class QString;
struct xcb_connection_t;
struct xcb_screen_t;
struct _XDisplay;

namespace x11 {

// Whether the toolkit runs on X11 (the xcb platform plug-in).
bool OnX11();

// The toolkit's xcb connection, and the Xlib display over the same
// connection (for the extensions xcb has no binding for here); null off X11.
xcb_connection_t* Connection();
_XDisplay* XlibDisplay();

// The X screen the toolkit puts its windows on: the display's default one,
// the S of DISPLAY=:N.S (0 without it). Null off X11.
int RootScreenNumber();
const xcb_screen_t* RootScreen();

// The X screen a screen of the toolkit is on: a server of several X
// screens (Xvfb -screen 0 ... -screen 1 ...) has the toolkit show each of
// them, with screens of their own. The root screen's number where it cannot
// be told; null off X11.
int ScreenNumberOf(const QScreen& screen);
const xcb_screen_t* RootScreenOf(const QScreen& screen);

// The name the program gives a screen, on the command line and in what it
// prints: the toolkit's (the RandR output's or monitor's name) on X screen
// 0 and off X11, and on X screen S of several that name and ".S"
// ("screen.1"), so that two X screens whose outputs share a name are told
// apart, whichever of them DISPLAY opens on.
QString ScreenName(const QScreen& screen);

// Where the X server has a screen now: the area of the RandR monitor of
// its name, or of the CRTC that drives the output of its name, on its X
// screen; nothing where neither is there. The toolkit's geometry of a
// screen can lag behind the server's: with an output switched off, the one
// beside it may stay where it was in the toolkit's view.
std::optional<QRect> ServerGeometry(const QScreen& screen);

// Whether an xcb event is the news that screens, outputs, CRTCs or RandR
// monitors changed (on any X screen): RandR's own events, and the
// configure notify of a root window that a monitor made or deleted sends.
bool IsScreenChange(const void* xcbEvent);

// Whether the X server offers the extension of that name.
bool HasExtension(const std::string& name);

// What a visual is, from its id, as the display rules read it.
std::optional<displaycheck::Visual> VisualOf(std::uint32_t visualId);
// The visual of the root screen's root window, or of the root of the X
// screen `on` is on: the one the toolkit gives a window without alpha.
std::optional<displaycheck::Visual> RootVisual(const QScreen* on = nullptr);
// The visual `window` was made with.
std::optional<displaycheck::Visual> VisualOfWindow(std::uint32_t window);

// A window manager that says so on the root screen, or on the X screen of
// `on` (the EWMH check window, naming itself).
bool WindowManagerRunning(const QScreen* on = nullptr);

// The atom of `name` on the toolkit's connection, made if there is none
// yet; 0 (None) where it cannot be had or off X11.
std::uint32_t InternAtom(const char* name);

// A compositing manager draws a window's pixels as it likes: dimmed while
// another window is active, faded, shadowed, blurred. Asks compositors to
// leave `window` alone: unredirected where they can
// (_NET_WM_BYPASS_COMPOSITOR 1), and fully opaque where they still draw it
// (_NET_WM_WINDOW_OPACITY at its top, which picom and others put above
// their rule for inactive windows). Set before the window is mapped, where
// a compositor reads them first.
void AskCompositorsToLeaveAlone(std::uint32_t window);

// Whether the window manager has `window` in the full-screen state
// (_NET_WM_STATE_FULLSCREEN in its _NET_WM_STATE).
bool InFullScreenState(std::uint32_t window);

// Asks the window manager to put `window` into the full-screen state, or
// to take it out of it (an EWMH request to the root of the X screen `on` is
// on, the root screen's without it).
void AskFullScreenState(std::uint32_t window, bool fullScreen, const QScreen* on = nullptr);

// Gives `window` the X input focus now, before whatever the toolkit sends
// after it, falling back to its parent should it be unmapped; false off
// X11 or where the server refuses (the window not viewable).
bool GiveInputFocus(std::uint32_t window);

// Sends every key to `window` (a keyboard grab) until ReleaseKeyboard,
// whichever window has the input focus: while a window manager moves the
// focus about, keys would otherwise go to its own windows. False off X11 or
// where the server refuses (another client holds the keyboard, the window
// not viewable).
bool HoldKeyboard(std::uint32_t window);
void ReleaseKeyboard();

// An xcb reply, freed with the owner (xcb replies are malloc'ed).
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> TakeReply(T* reply) { return XcbReply<T>(reply, &std::free); }

} // namespace x11
