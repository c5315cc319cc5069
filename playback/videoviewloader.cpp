/*
 * Loads the video library on first use and forwards each request for a view to its entry point,
 * after checking that the library comes from the same build.
 */
#include "playback/videoview.h"

#include "playback/programlibrary.h"

namespace {

struct TVideoEntries {
    TVideoViewForDisplayFn ForDisplay = nullptr;
    QString Error;
};

const TVideoEntries& Entries() {
    static TProgramLibrary library(kVideoLibraryFileName);
    // Initialised once, thread-safely as any function-local static; a failed check or lookup is
    // kept, with its cause, for the rest of the run.
    static const TVideoEntries entries = [] {
        TVideoEntries found;
        if (!library.CheckBuild(kVideoAbiSymbol, kVideoAbi) ||
            !library.Resolve(kVideoViewForDisplaySymbol, found.ForDisplay)) {
            found.ForDisplay = nullptr;
            found.Error = library.Error();
        }
        return found;
    }();
    return entries;
}

} // namespace

IVideoView* VideoViewForDisplay(QWidget* display, const TMpvApi& api, QString* error) {
    if (!display) {
        if (error)
            *error = QStringLiteral("No display to draw the picture into");
        return nullptr;
    }
    const TVideoEntries& entries = Entries();
    if (!entries.ForDisplay) {
        if (error)
            *error = QStringLiteral("Cannot draw the picture: %1").arg(entries.Error);
        return nullptr;
    }
    return entries.ForDisplay(display, &api);
}
