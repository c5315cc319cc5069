// MusicBrainz answers come from a server on the network: any bytes must be
// read or refused without reading past anything, and every list stays
// within its cap.
#include "musicbrainz/mbparse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int trackCount = size > 0 ? data[0] % 100 : 0;
    const TMbParseResult result =
        ParseMusicBrainzAnswer(bytes, QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"), trackCount);
    if (result.Ok != result.Error.isEmpty() || result.Releases.size() > kMbMaxReleases)
        __builtin_trap();
    for (const TMbRelease& release : result.Releases) {
        if (release.Tracks.size() > kMbMaxTracks || release.Title.size() > kMbMaxTextLength ||
            release.Artist.size() > kMbMaxTextLength || release.TrackCount < 0)
            __builtin_trap();
        for (const TMbTrack& track : release.Tracks)
            if (track.Title.size() > kMbMaxTextLength || track.Artist.size() > kMbMaxTextLength)
                __builtin_trap();
    }
    return 0;
}
