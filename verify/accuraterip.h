#pragma once
// Verification of a rip against the AccurateRip database: the disc's three
// ids and the address of its database file, the two checksums of each
// track computed on the sample stream as it is extracted, the reader of a
// database file, and the result per track.
#include "cdaccess/disclayout.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

struct TArDiscIds {
    int TrackCount = 0;    // audio tracks
    std::uint32_t Id1 = 0; // sum of the audio tracks' sectors and the lead-out's
    std::uint32_t Id2 = 0; // the same, each weighted by its position
    std::uint32_t Id3 = 0; // the CDDB disc id of the whole disc
    // Entries of a database block before the first audio track's: the data
    // tracks that open a disc keep theirs.
    int FirstAudioEntry = 0;

    bool Valid() const { return TrackCount > 0; }
};

// The ids of a disc: its audio tracks numbered among themselves and the
// disc's lead-out (the end of a data track that closes it, not of the audio
// session); TrackCount 0 when it has no audio track (or more than 99).
TArDiscIds AccurateRipIds(const TDiscLayout& disc);
// "<server>/accuraterip/a/b/c/dBAR-nnn-id1-id2-id3.bin", a b c being the
// three low hex digits of id1; server like "http://host[:port]".
QString AccurateRipUrl(const QString& server, const TArDiscIds& ids);

// Frames the first track's checksum leaves out at its start (less one
// sample) and the last track's at its end.
inline constexpr std::uint32_t kArSkipSamples = 5 * 588;

// Both checksums of one track, fed the track's 16-bit stereo samples (four
// bytes each, little-endian) in order, in runs of any length. Sample k
// (from 1) counts with weight k; the disc's first audio track counts from
// sample 2940 on, its last up to length - 2940. v1 adds the low 32 bits of
// each product, v2 the low and the high ones.
class TArChecksum {
public:
    TArChecksum() = default;
    TArChecksum(std::uint64_t trackSamples, bool firstTrack, bool lastTrack);

    void Feed(std::span<const std::uint8_t> pcm);

    std::uint32_t V1() const { return m_v1; }
    std::uint32_t V2() const { return m_v2; }
    std::uint64_t SamplesFed() const { return m_position; }

private:
    std::uint64_t m_from = 1;
    std::uint64_t m_to = 0;
    std::uint64_t m_position = 0; // samples fed so far
    std::uint32_t m_v1 = 0;
    std::uint32_t m_v2 = 0;
    std::uint8_t m_carry[4] = {};
    std::size_t m_carried = 0;
};

// The checksums of a track of the disc (its number as the table gives it):
// its length runs to the next track or the audio session's end, or is
// `sectors` when given (as the ripper extracts it: a disc image does not
// tell where a session ends), and the disc's first and last audio tracks
// leave out their ends. A data track or an unknown number gives sums over
// nothing.
TArChecksum ArChecksumForTrack(const TDiscLayout& disc, int trackNumber, std::int64_t sectors = -1);

// One database file: blocks of a header (track count, id1, id2, id3) and
// per track its confidence, checksum and the checksum of frame 450.
struct TArEntry {
    std::uint8_t Confidence = 0;
    std::uint32_t Crc = 0;
    std::uint32_t Crc450 = 0;
};
struct TArBlock {
    TArDiscIds Ids;
    std::vector<TArEntry> Tracks;
};

inline constexpr std::size_t kArMaxBlocks = 1000;
inline constexpr std::size_t kArMaxFileBytes = 1024 * 1024;

struct TArDatabase {
    bool Ok = false;
    QString Error; // why the file could not be read
    std::vector<TArBlock> Blocks;
};

// Reads a database file; a block that runs past the end, a track count of
// 0, more blocks than the cap or a file over the size cap is an error.
TArDatabase ParseAccurateRipDatabase(std::span<const std::uint8_t> data);

enum class TArStatus {
    NotInDatabase, // the disc, or this track, has no entry
    Accurate,      // a checksum equals an entry's
    Mismatch,      // the disc has entries, none equal
    Unverified     // the database could not be asked
};

struct TArTrackResult {
    TArStatus Status = TArStatus::Unverified;
    int Confidence = 0; // of the best matching entry when Accurate
};

struct TArTrackSums {
    std::uint32_t V1 = 0;
    std::uint32_t V2 = 0;
};

// The result of each audio track (sums[i] is the disc's i-th audio track)
// from the blocks whose ids and track count are the disc's; an entry of
// confidence 0 holds no checksum and counts as none.
std::vector<TArTrackResult> MatchAccurateRip(const TArDatabase& database, const TArDiscIds& ids,
                                             std::span<const TArTrackSums> sums);

// "accurata (affidabilità N)", "non presente nel database", "non
// corrispondente", "non verificata", under message keys.
QString ArResultText(const TArTrackResult& result);
