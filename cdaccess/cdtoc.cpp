/*
 * Reads and writes the READ TOC answer: a 4-byte header (a 2-byte length, then the first and last
 * track) followed by 8-byte descriptors, one per track, then the lead-out. BuildTocAnswer writes
 * ADR/control, track number and MSF. ConvertTOC reads the MSF and the audio flag back into a
 * TCdToc. CdRecordFromLsn turns a sector address into MSF, counting 150 frames before sector 0.
 */
#include "cdaccess/cdtoc.h"

#include "media/bytecursor.h"

#include <algorithm>

namespace {

constexpr std::size_t HeaderSize = 4;
constexpr std::size_t DescriptorSize = 8;

TCdTocEntry ReadDescriptor(TByteCursor& cursor, std::size_t index) {
    cursor.Seek(HeaderSize + index * DescriptorSize);
    cursor.Skip(1);
    // The low nibble is control; the high nibble, the ADR, is dropped.
    const std::uint8_t control = cursor.U8() & 0x0F;
    cursor.Skip(3); // track, reserved, address byte 0
    TCdTocEntry entry;
    entry.Minute = cursor.U8();
    entry.Second = cursor.U8();
    entry.Frame = cursor.U8();
    entry.IsAudio = CdControlIsAudio(control) ? CdTrackAudio : 0;
    return entry;
}

} // namespace

void ConvertTOC(const WCDTOC& answer, TCdToc& toc) {
    toc = TCdToc{};
    TByteCursor cursor(answer);
    cursor.Skip(2);
    const int first = cursor.U8();
    const int last = cursor.U8();
    // For example, first 1 and last 12 give 12 tracks.
    const int count = last - first + 1;
    // The lead-out descriptor follows the last track, so at most 99 tracks fit.
    if (count < 0 || count >= CdMaxTocEntries)
        return;
    toc.TrackCount = static_cast<std::uint8_t>(count);
    for (int k = 0; k < count; ++k)
        toc.Entries[static_cast<std::size_t>(k)] =
            ReadDescriptor(cursor, static_cast<std::size_t>(k));
    // The lead-out descriptor sits at index count, right after the last track.
    const TCdTocEntry leadOut = ReadDescriptor(cursor, static_cast<std::size_t>(count));
    toc.LeadOutMinute = leadOut.Minute;
    toc.LeadOutSecond = leadOut.Second;
    toc.LeadOutFrame = leadOut.Frame;
}

bool TocAnswerHasTracks(const WCDTOC& answer) {
    const int first = answer[2];
    const int last = answer[3];
    const int count = last - first + 1;
    // A first and last that are both zero count as no tracks.
    return (first != 0 || last != 0) && count > 0 && count < CdMaxTocEntries;
}

WCDTOC BuildTocAnswer(std::uint8_t firstTrack, std::uint8_t lastTrack,
                      std::span<const TCdTocRecord> tracks, const TCdTocRecord& leadOut) {
    WCDTOC answer{};
    const std::size_t count = std::min<std::size_t>(tracks.size(), CdMaxTocEntries - 1);
    // The length counts the bytes after its own field: 2 for first and last, plus one descriptor
    // per track and one for the lead-out; 12 tracks give 106.
    const std::size_t length = 2 + (count + 1) * DescriptorSize;
    answer[0] = static_cast<std::uint8_t>(length >> 8);
    answer[1] = static_cast<std::uint8_t>(length & 0xFF);
    answer[2] = firstTrack;
    answer[3] = lastTrack;
    auto put = [&answer](std::size_t index, const TCdTocRecord& r) {
        std::uint8_t* d = answer.data() + HeaderSize + index * DescriptorSize;
        d[1] = static_cast<std::uint8_t>((r.Adr << 4) | (r.Control & 0x0F));
        d[2] = r.Track;
        d[5] = r.Minute;
        d[6] = r.Second;
        d[7] = r.Frame;
    };
    for (std::size_t k = 0; k < count; ++k)
        put(k, tracks[k]);
    put(count, leadOut);
    return answer;
}

TCdTocRecord CdRecordFromLsn(std::uint8_t track, std::uint8_t control, std::int32_t lsn) {
    // Negative addresses clamp to 0. For example, LSN 0 gives 00:02:00, and LSN 30000 is 30150
    // frames, giving 06:42:00.
    const std::int64_t frames = std::max<std::int64_t>(0, static_cast<std::int64_t>(lsn) + 150);
    TCdTocRecord r;
    r.Track = track;
    r.Control = control;
    // Minutes are capped at 255 to fit a byte.
    r.Minute = static_cast<std::uint8_t>(std::min<std::int64_t>(frames / 4500, 255));
    r.Second = static_cast<std::uint8_t>((frames / 75) % 60);
    r.Frame = static_cast<std::uint8_t>(frames % 75);
    return r;
}
