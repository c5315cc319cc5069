#pragma once
// What an engine offers beyond TBasePlayer to join files without a pause:
// the file to play next is handed over while the current one still plays,
// and the engine moves on to it by itself the moment the current one ends,
// keeping its sound output open, so that the two join sample to sample. The
// owner hears of the move through the advance handler instead of the
// end-of-media handler. An engine without it (the plug-in engine) simply
// does not implement this interface; its files follow one another as
// before, through the end-of-media handler.
#include "playback/baseplayer.h"

#include <QString>

class IGaplessEngine {
public:
    virtual ~IGaplessEngine() = default;

    // Lines fileName up to follow the open file, in place of any file lined
    // up before. False when nothing is lined up: no file is playing or
    // paused, the open file has a picture, or fileName is no regular file.
    virtual bool QueueNext(const QString& fileName) = 0;
    // Forgets the file lined up, if any.
    virtual void DropQueued() = 0;
    // The file lined up, else empty.
    virtual QString QueuedFile() const = 0;
    // Called on the user-interface thread once the lined-up file has taken
    // the open file's place and plays: GetFileName, GetLength and HasVideo
    // speak of it then. A lined-up file that cannot be read ends like any
    // other file, through the end-of-media handler, with its position equal
    // to its length.
    virtual void SetAdvanceHandler(TPlayerNotify handler) = 0;
};
