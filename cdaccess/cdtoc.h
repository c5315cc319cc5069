#pragma once
// The table of contents of a disc: the 804-byte READ TOC answer (format 0,
// MSF addresses) that every access path produces, and the decoded form the
// disc identification works on.
#include <array>
#include <cstdint>
#include <span>

inline constexpr std::size_t CdTocAnswerSize = 804;
inline constexpr int CdMaxTocEntries = 100;

// The READ TOC answer: data length (big-endian), first and last track, then
// 100 descriptors of 8 bytes (reserved, ADR/CONTROL, track, reserved, 0, M,
// S, F). The descriptor after the last track is the lead-out.
using WCDTOC = std::array<std::uint8_t, CdTocAnswerSize>;

inline constexpr std::uint32_t CdTrackAudio = 0xFFFFFFFFu;

struct TCdTocEntry {
    std::uint8_t Minute = 0;
    std::uint8_t Second = 0;
    std::uint8_t Frame = 0;
    std::uint32_t IsAudio = 0; // CdTrackAudio or 0
};

struct TCdToc {
    std::uint8_t TrackCount = 0;
    std::uint8_t LeadOutMinute = 0;
    std::uint8_t LeadOutSecond = 0;
    std::uint8_t LeadOutFrame = 0;
    std::array<TCdTocEntry, CdMaxTocEntries> Entries{};
};

// A track is audio when its data bit is clear (the copy bit ignored).
constexpr bool CdControlIsAudio(std::uint8_t control) {
    const std::uint8_t c = control & 0x0D;
    return c == 0 || c == 1 || c == 8 || c == 9;
}

// Decodes an answer. The track count is last - first + 1; a count that runs
// past the descriptors (last below first, more than 99 tracks) gives an
// empty table instead of reading beyond the answer.
void ConvertTOC(const WCDTOC& answer, TCdToc& toc);

// Whether an answer lists at least one track that ConvertTOC decodes: a
// header of zeros, last below first or more than 99 tracks is a failed read.
bool TocAnswerHasTracks(const WCDTOC& answer);

// One track as a drive's TOC records describe it (the CD-ROM ioctls, libcdio).
struct TCdTocRecord {
    std::uint8_t Track = 0;
    std::uint8_t Adr = 1;
    std::uint8_t Control = 0;
    std::uint8_t Minute = 0;
    std::uint8_t Second = 0;
    std::uint8_t Frame = 0;
};

// Builds the READ TOC answer from per-track records and the lead-out record,
// as a drive would give it. At most 99 tracks are taken.
WCDTOC BuildTocAnswer(std::uint8_t firstTrack, std::uint8_t lastTrack,
                      std::span<const TCdTocRecord> tracks, const TCdTocRecord& leadOut);

// MSF of a logical sector (150 frames of lead-in before sector 0).
TCdTocRecord CdRecordFromLsn(std::uint8_t track, std::uint8_t control, std::int32_t lsn);
