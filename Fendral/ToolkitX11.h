// The toolkit's own X connection, for the few questions Qt has no API for,
// and the owner of the replies xcb hands out.
#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Whether the toolkit runs on X11 (the xcb platform plug-in).
inline bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The toolkit's xcb connection; null off X11.
inline xcb_connection_t* ToolkitXcbConnection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// An xcb reply, freed with the owner (xcb replies are malloc'ed).
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> TakeReply(T* reply) { return XcbReply<T>(reply, &std::free); }
