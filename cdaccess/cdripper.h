#pragma once
// Reads a disc's table of contents and extracts one audio track into a
// 44.1 kHz 16-bit stereo PCM WAV file, chunk by chunk, through an
// extraction service.
#include "cdaccess/cdextractor.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Packed MSF: (minutes << 16) | (seconds << 8) | frames; positions carry the
// 150 frames of lead-in.
constexpr std::uint32_t PackMsf(std::uint32_t frames) {
    return ((frames / 4500) << 16) | (((frames / 75) % 60) << 8) | (frames % 75);
}
constexpr std::uint32_t SectorToMsf(std::int32_t sector) {
    return PackMsf(static_cast<std::uint32_t>(sector + 150));
}
constexpr std::int32_t MsfToSector(std::uint32_t msf) {
    return static_cast<std::int32_t>((msf >> 16) * 4500 + ((msf >> 8) & 0xFF) * 75 + (msf & 0xFF)) -
           150;
}

enum ECdDiscType : std::int16_t { CdDiscNoAudio = 0, CdDiscAudio = 1, CdDiscMixed = 2 };
enum ECdReadTocResult : int { CdTocRead = 0, CdTocFailed = 1, CdTocNoDisc = 6 };

struct TRipTocEntry {
    std::uint8_t Track = 0;
    std::uint8_t Audio = 0;  // 1 audio, 0 data
    std::uint32_t Start = 0; // packed MSF
};

struct TRipToc {
    std::int16_t DiscType = CdDiscNoAudio;
    std::int16_t FirstTrack = 0;
    std::int16_t LastTrack = 0;
    std::int16_t TrackCount = 0;
    std::uint32_t LeadOut = 0; // packed MSF
    std::array<TRipTocEntry, 100> Entries{};
    // The first sector of the disc's last session when the disc has more
    // than one (an audio session and a data session after it); -1 when it
    // has one or the drive or image does not tell.
    std::int32_t LastSessionStart = -1;
};

// Whether the entry at 0-based `index` starts at or after the lead-out: an
// image shorter than its sheet, which holds nothing of that track.
inline bool StartsPastEnd(const TRipToc& toc, int index) {
    return index >= 0 && index < toc.TrackCount && index < static_cast<int>(toc.Entries.size()) &&
           MsfToSector(toc.Entries[static_cast<std::size_t>(index)].Start) >=
               MsfToSector(toc.LeadOut);
}

// Sectors RipTrack extracts for the track at 1-based position `track` in
// the table: to the next track, or to where its session ends; 0 for a data
// track or a position outside the table.
std::int64_t SectorsToRip(const TRipToc& toc, int track);

class TSafeFile;

// One thread at a time uses a ripper (and its extraction service); only
// Stop may come from another.
class TCdRipper {
public:
    // Without a service: libcdio-paranoia on the configured device or image,
    // else on the kernel's first CD device.
    explicit TCdRipper(std::unique_ptr<ICdExtractor> extractor = nullptr);

    int ReadToc(TRipToc& toc);
    bool HasAudio(const TRipToc& toc);
    // track is the 1-based position in the table. The WAV file is written
    // under a temporary name and put in place (replacing a file there) only
    // when the whole track is in it; a track cut short leaves nothing.
    void RipTrack(const TRipToc& toc, std::uint8_t track, const std::string& path);
    // The same into a file the caller commits (or discards) itself; true
    // when the whole track was written.
    bool RipTrackTo(const TRipToc& toc, std::uint8_t track, TSafeFile& file);
    // Reads the track once more, as RipTrackTo does, into no file: its
    // samples go to `samples` (not to OnSamples); true when all were read.
    bool ReadTrack(const TRipToc& toc, std::uint8_t track,
                   const std::function<void(std::span<const std::uint8_t>)>& samples);

    // Ends the running extraction after the chunk in hand; the file keeps a
    // header that matches the bytes written. Callable from any thread. The
    // stop holds for every later read until the next BeginRun: one that
    // comes between two reads of a run is not lost.
    void Stop() { m_stopRequested = true; }
    // A run of reads begins: a stop of an earlier run is forgotten.
    void BeginRun() { m_stopRequested = false; }

    std::function<void(std::uint16_t)> OnRipProgress;
    std::function<void()> OnRipDone;
    // Runs between chunks; by default the application's pending events when
    // the extraction runs on the application's thread, else nothing.
    std::function<void()> ProcessEvents;
    // Sees every run of samples as it goes to the file, in order, in the
    // extraction's own buffer (valid only during the call).
    std::function<void(std::span<const std::uint8_t>)> OnSamples;

    // The drive's read offset in samples: the track's sample k is read at
    // k + offset on the disc. Samples that fall outside the disc are zeros.
    void SetReadOffset(int samples) { m_readOffset = samples; }
    int ReadOffset() const { return m_readOffset; }

    // Whether the disc is read from an image rather than a drive.
    bool IsImage() const { return m_extractor->IsImage(); }
    // CD-TEXT, catalogue number, ISRCs, flags and indexes of the disc last
    // read by ReadToc (one track entry per table entry).
    TDiscExtras Extras() const { return m_extractor->Extras(); }
    // Why an image cannot be read (empty for a drive and an image that
    // opened); ImageRefusalText words it.
    TImageError Refusal() const { return m_extractor->Refusal(); }
    // An image's sheet and the files it reads; empty for a drive.
    std::string SheetPath() const { return m_extractor->SheetPath(); }
    std::vector<std::string> ImageFiles() const { return m_extractor->ImageFiles(); }
    // Opens the drive's tray once the disc is done with; an image is never
    // asked to (false). The ripper reads nothing more afterwards.
    bool Eject() { return !m_extractor->IsImage() && m_extractor->Eject(); }

    long LastJitterErrors() const { return m_jitterErrors; }
    long LastReadErrors() const { return m_readErrors; }
    // Whether the last RipTrack wrote the whole track: false when the
    // extraction did not start or ended early (a read failure, a full disk,
    // a stop), leaving no file or a partial one.
    bool LastRipComplete() const { return m_complete; }
    // Why the last RipTrack did not complete, when a file could not be
    // made or written: the file system's reason ("spazio su disco
    // esaurito"...); empty when the cause was the reading, or none.
    const QString& LastWriteError() const { return m_writeError; }

private:
    // file: null when the samples go to `samples` only.
    // One read of a track, to the file when there is one, its samples to
    // `samples`; what RipTrackTo and ReadTrack share.
    bool ReadInto(const TRipToc& toc, std::uint8_t track, TSafeFile* file,
                  const std::function<void(std::span<const std::uint8_t>)>& samples);
    void ExtractToFile(const TRipToc& toc, std::uint8_t track, TSafeFile* file,
                       const std::function<void(std::span<const std::uint8_t>)>& samples);

    std::unique_ptr<ICdExtractor> m_extractor;
    std::uint16_t m_lastPercent = 0;
    std::atomic<bool> m_stopRequested{false};
    int m_readOffset = 0;
    long m_jitterErrors = 0;
    long m_readErrors = 0;
    bool m_complete = false;
    QString m_writeError;
};
