// libLorimelVideo.so: the video surface and everything of it that needs
// OpenGL, behind the entry points of videoview.h.
#include "playback/videosurface.h"
#include "playback/videoview.h"

#include <exception>

#define LORIMEL_EXPORT extern "C" __attribute__((visibility("default")))

LORIMEL_EXPORT int LorimelVideoAbi() {
    return kVideoAbi;
}

LORIMEL_EXPORT IVideoView* LorimelVideoViewForDisplay(QWidget* display, const TMpvApi* api) {
    if (!display || !api)
        return nullptr;
    try {
        return TVideoSurface::ForDisplay(display, *api);
    } catch (const std::exception&) {
        return nullptr;
    }
}
