#pragma once
// The MusicBrainz disc id of a disc and the table of contents its web
// service takes: both from the audio session's layout.
#include "cdaccess/disclayout.h"

#include <QString>

// SHA-1 over the first and last track numbers (two hex digits each) and 100
// offsets (eight hex digits each: the lead-out, then tracks 1 to 99, zero
// where there is none), upper-case; base64 with '.', '_' and '-' for '+',
// '/' and '='. Empty when the layout cannot be a disc (no track, numbers
// outside 1..99 or not in a row, starts not rising, lead-out before the
// last start).
QString MusicBrainzDiscId(const TDiscLayout& audio);

// "first+last+lead-out+offset1+...": the value of the look-up's toc
// parameter; empty under the same conditions as the disc id.
QString MusicBrainzTocParameter(const TDiscLayout& audio);
