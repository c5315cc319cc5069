#pragma once
// The widget that shows the default engine's picture, as the engine sees
// it. It lives in libLorimelVideo.so with everything that needs OpenGL
// (videosurface.h), which the engine opens when the first video is to be
// shown: a session of sound alone never loads Qt's OpenGL libraries.
//
// The widget is a child of its display and goes with it; whoever keeps the
// view watches Widget() (a QPointer) to know that it is still there. The
// library is built with the program: the classes cross as they are, and
// kVideoAbi tells a library of another build apart. No exception crosses.
#include <QString>

#include <mpv/client.h>

class QImage;
class QWidget;
struct TMpvApi;

class IVideoView {
public:
    virtual ~IVideoView() = default;

    virtual QWidget* Widget() noexcept = 0;
    // Shows the pictures of `mpv` (initialised, with vo=libmpv) from now
    // on, replacing the renderer of another handle. Empty when done, else
    // why not (no OpenGL context can be made, libmpv refuses).
    virtual QString Attach(mpv_handle* mpv) = 0;
    // Frees the renderer when it belongs to `mpv` (any when null).
    virtual void Detach(mpv_handle* mpv = nullptr) noexcept = 0;
    // The handle whose pictures are shown, or null.
    virtual mpv_handle* AttachedHandle() const noexcept = 0;
    // A picture that libmpv handed over has been drawn since the renderer
    // was made.
    virtual bool ShowedFrame() const noexcept = 0;
    // Draws the current picture again (the display changed).
    virtual void Redraw() = 0;
    // Draws a picture libmpv announced that waits for its turn in the
    // event loop (see TVideoSurface::DrawIfPending).
    virtual void DrawIfPending() = 0;
    // What the widget shows now, as drawn.
    virtual QImage GrabFrame() = 0;
};

inline constexpr const char* kVideoLibraryFileName = "libLorimelVideo.so";
// Changes whenever IVideoView or an entry point changes.
inline constexpr int kVideoAbi = 1;
inline constexpr const char* kVideoAbiSymbol = "LorimelVideoAbi";
inline constexpr const char* kVideoViewForDisplaySymbol = "LorimelVideoViewForDisplay";

extern "C" {
using TVideoAbiFn = int (*)();
// The view inside display, made there (hidden) when it has none; null for
// no display. `api` is the engine's libmpv, valid for the whole run.
using TVideoViewForDisplayFn = IVideoView* (*)(QWidget* display, const TMpvApi* api);
}

// The engine's side: VideoViewForDisplay of the library, opened at the
// first call. Null with the cause in *error when the library cannot be used
// or there is no display.
IVideoView* VideoViewForDisplay(QWidget* display, const TMpvApi& api, QString* error);
