/*
 * Turns the extraction service's table into a TRipToc and extracts one audio track as a 44.1 kHz
 * 16-bit stereo WAV, or passes its samples to a callback only. RipTrack opens a TSafeFile and
 * commits it. RipTrackTo and ReadTrack both go through ReadInto, which checks readiness and the
 * stop flag, then calls ExtractToFile and closes the ripper on every path. ExtractToFile derives
 * the sector range from the track's end, the read offset and the bounds of the surrounding audio,
 * then writes the header, leading zeros, the chunks and trailing zeros, and finally patches the
 * RIFF sizes. The stop flag, error counts, completion and write error are state shared across
 * these calls.
 */
#include "cdaccess/cdripper.h"

#include "cdaccess/cddrives.h"
#include "cdaccess/cdimage.h"
#include "cdaccess/disclayout.h"

#include "support/errors.h"
#include "support/safefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// One CD audio sector holds 588 stereo 16-bit samples of 4 bytes each.
constexpr std::int64_t kSectorBytes = 2352;

// Little-endian, as RIFF sizes and fields are stored.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The fmt chunk is 16 bytes, PCM format 1, 2 channels, 44100 Hz, byte rate 176400 (44100 × 4),
// block align 4 and 16 bits per sample. The sizes at offsets 4 and 40 stay zero until WriteSizeAt
// patches them.
std::array<std::uint8_t, 44> WavHeader() {
    std::array<std::uint8_t, 44> h{'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                   'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
    PutU32(&h[24], 44100);
    PutU32(&h[28], 176400);
    h[32] = 4;
    h[34] = 16;
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    return h;
}

void WriteSizeAt(TSafeFile& file, qint64 offset, std::uint32_t value) {
    std::uint8_t b[4];
    PutU32(b, value);
    file.WriteAt(offset, reinterpret_cast<const char*>(b), 4);
}

// The configured device or image, else the kernel's first CD device.
std::string DefaultDevice() {
    if (std::string device = ConfiguredCdDevice(); !device.empty())
        return device;
    const auto devices = ListCdDevices();
    return devices.empty() ? std::string() : devices.front();
}

// The sector where the audio before the table's entry `next` ends (the
// lead-out for next == TrackCount). The data track that opens the disc's
// last session leaves the gap between the sessions before it: the audio
// ends where its own session does, as the disc identifications take it.
std::int64_t AudioEndBefore(const TRipToc& toc, int next) {
    // Any next at or beyond the track count means the audio runs to the lead-out.
    if (next >= toc.TrackCount)
        return MsfToSector(toc.LeadOut);
    const TRipTocEntry& entry = toc.Entries[static_cast<std::size_t>(next)];
    const std::int32_t start = MsfToSector(entry.Start);
    // The plain next-track start holds unless the entry is a data track other than the first that
    // begins the disc's known last session.
    if (entry.Audio || next == 0 || toc.LastSessionStart <= 0 || start != toc.LastSessionStart)
        return start;
    const TDiscLayout audio = AudioSession(DiscLayoutOf(toc));
    // For example, an audio session whose lead-out is 200000 ends the audio at 199850.
    const std::int32_t sessionEnd = audio.LeadOut - 150;
    // Only when nothing but data follows, and never before the track
    // in front of it starts.
    if (audio.Tracks.size() != static_cast<std::size_t>(next) ||
        sessionEnd <= MsfToSector(toc.Entries[static_cast<std::size_t>(next - 1)].Start))
        return start;
    return sessionEnd;
}

} // namespace

std::int64_t SectorsToRip(const TRipToc& toc, int track) {
    // Returns 0 for a position outside the table, a table larger than Entries, or a data track.
    if (track <= 0 || track > toc.TrackCount ||
        toc.TrackCount > static_cast<int>(toc.Entries.size()) ||
        !toc.Entries[static_cast<std::size_t>(track - 1)].Audio)
        return 0;
    // Clamped at 0. For example, a track at sector 0 followed by one at 15000 gives 15000 sectors.
    return std::max<std::int64_t>(
        0, AudioEndBefore(toc, track) -
               MsfToSector(toc.Entries[static_cast<std::size_t>(track - 1)].Start));
}

TCdRipper::TCdRipper(std::unique_ptr<ICdExtractor> extractor)
    : m_extractor(extractor ? std::move(extractor) : MakeCdExtractor(DefaultDevice())) {
    // Events are pumped only when an application exists and this is its thread; a worker thread
    // runs nothing here.
    ProcessEvents = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread())
            QCoreApplication::processEvents();
    };
}

int TCdRipper::ReadToc(TRipToc& toc) {
    // Reset first, so every failure below leaves a table with no tracks, no audio and no session.
    toc.TrackCount = 0;
    toc.DiscType = CdDiscNoAudio;
    toc.LastSessionStart = -1;
    if (!m_extractor->Ready() || !m_extractor->IsMediaLoaded())
        return CdTocNoDisc;
    if (m_extractor->ReadToc() != 0)
        return CdTocFailed;
    const int n = m_extractor->NumTocEntries();
    if (n < 1)
        return CdTocFailed;
    // One entry is kept for the lead-out in the library's own table.
    if (n > static_cast<int>(toc.Entries.size()))
        return CdTocFailed;
    // Index n is the lead-out, one past the last track entry.
    toc.LeadOut = SectorToMsf(m_extractor->GetTocEntry(n).StartSector);
    bool audio = false;
    bool data = false;
    for (int i = n - 1; i >= 0; --i) {
        const TExtractTocEntry e = m_extractor->GetTocEntry(i);
        TRipTocEntry& entry = toc.Entries[static_cast<std::size_t>(i)];
        entry.Track = e.Track;
        // Flag bit 0x04 marks a data track.
        entry.Audio = (e.Flags & 0x04) ? 0 : 1;
        entry.Start = SectorToMsf(e.StartSector);
        (entry.Audio ? audio : data) = true;
    }
    toc.TrackCount = static_cast<std::int16_t>(n);
    toc.FirstTrack = toc.Entries[0].Track;
    toc.LastTrack = toc.Entries[static_cast<std::size_t>(n - 1)].Track;
    toc.DiscType = audio && data ? CdDiscMixed : audio ? CdDiscAudio : CdDiscNoAudio;
    // Only a positive session start is kept; -1 or 0 leaves -1.
    if (const std::int32_t session = m_extractor->LastSessionStart(); session > 0)
        toc.LastSessionStart = session;
    return CdTocRead;
}

bool TCdRipper::HasAudio(const TRipToc& toc) {
    return m_extractor->Ready() && m_extractor->IsMediaLoaded() && toc.DiscType != CdDiscNoAudio;
}

void TCdRipper::RipTrack(const TRipToc& toc, std::uint8_t track, const std::string& path) {
    // Reset before any early return, so LastRipComplete and LastWriteError describe this call
    // alone.
    m_complete = false;
    m_writeError.clear();
    if (!m_extractor->Ready() || !HasAudio(toc))
        return;
    // Kept in an optional so the constructor can throw inside the try while the file outlives it.
    std::optional<TSafeFile> file;
    try {
        file.emplace(QFile::decodeName(path.c_str()));
    } catch (const EWriteError& error) {
        m_writeError = error.cause();
        return;
    }
    // A short rip returns without Commit, so the file is not put in place.
    if (!RipTrackTo(toc, track, *file))
        return;
    try {
        // Commit can throw; completion is then withdrawn, even though the whole track was read.
        file->Commit(TReplace::Allowed);
    } catch (const EWriteError& error) {
        m_complete = false;
        m_writeError = error.cause();
    }
}

bool TCdRipper::RipTrackTo(const TRipToc& toc, std::uint8_t track, TSafeFile& file) {
    return ReadInto(toc, track, &file, OnSamples);
}

bool TCdRipper::ReadTrack(const TRipToc& toc, std::uint8_t track,
                          const std::function<void(std::span<const std::uint8_t>)>& samples) {
    return ReadInto(toc, track, nullptr, samples);
}

bool TCdRipper::ReadInto(const TRipToc& toc, std::uint8_t track, TSafeFile* file,
                         const std::function<void(std::span<const std::uint8_t>)>& samples) {
    m_complete = false;
    m_writeError.clear();
    if (!m_extractor->Ready() || !HasAudio(toc))
        return false;
    // A stop asked for before this read holds: nothing is read.
    if (m_stopRequested)
        return false;
    // Any playback is stopped before the ripper opens.
    m_extractor->StopPlayTrack();
    try {
        ExtractToFile(toc, track, file, samples);
    } catch (const EWriteError& error) {
        m_complete = false;
        m_writeError = error.cause();
    }
    // Closed on every path past the checks, including a caught write error and an OpenRipper that
    // failed.
    m_extractor->CloseRipper();
    m_jitterErrors = m_extractor->JitterErrors();
    // Added rather than assigned, because ExtractToFile has already counted the sectors past the
    // data's end in m_readErrors.
    m_readErrors += m_extractor->ReadErrors();
    return m_complete;
}

void TCdRipper::ExtractToFile(const TRipToc& toc, std::uint8_t track, TSafeFile* file,
                              const std::function<void(std::span<const std::uint8_t>)>& samples) {
    m_jitterErrors = 0;
    m_readErrors = 0;
    if (track == 0 || track > toc.TrackCount ||
        toc.TrackCount > static_cast<int>(toc.Entries.size()))
        return;
    const TRipTocEntry& entry = toc.Entries[track - 1u];
    if (!entry.Audio)
        return;
    const std::int32_t first = MsfToSector(entry.Start);
    // last is inclusive: the sector before the audio end.
    const auto last = static_cast<std::int32_t>(AudioEndBefore(toc, track) - 1);
    // The audio around the track: data tracks bound it as the disc's ends do.
    int before = track - 1;
    // Moves before back to the first audio entry of the run. If the run reaches the disc's first
    // entry, audioFirst is sector 0 rather than that entry's start.
    while (before > 0 && toc.Entries[static_cast<std::size_t>(before - 1)].Audio)
        --before;
    int after = track;
    // after stops at the first data entry following the track, or at the track count.
    while (after < toc.TrackCount && toc.Entries[static_cast<std::size_t>(after)].Audio)
        ++after;
    const std::int64_t audioFirst =
        before == 0 ? 0 : MsfToSector(toc.Entries[static_cast<std::size_t>(before)].Start);
    const std::int64_t audioEnd = AudioEndBefore(toc, after);
    // A track that runs past the end of what can be read (an image shorter
    // than its sheet says) gets silence there, but every such sector is a
    // read error: silence never stands in for audio unannounced.
    m_readErrors = std::max<std::int64_t>(0, std::int64_t{last} + 1 - audioEnd);
    // The read offset moves the range read by whole sectors plus a rest that
    // is dropped from the front; what falls outside the audio reads as zeros.
    const std::int64_t shift = std::int64_t{m_readOffset} * 4;
    const std::int64_t sectorShift =
        shift >= 0 ? shift / kSectorBytes : -((-shift + kSectorBytes - 1) / kSectorBytes);
    std::int64_t skip = shift - sectorShift * kSectorBytes;
    std::int64_t readFirst = first + sectorShift;
    // A nonzero skip takes one extra sector, since dropping skip bytes from the front would
    // otherwise leave the track short.
    const std::int64_t shiftedLast = last + sectorShift + (skip > 0 ? 1 : 0);
    // Sectors cut off at the end of the audio become zerosAfter, written only when the service
    // signals its end.
    const std::int64_t readLast = std::min<std::int64_t>(shiftedLast, audioEnd - 1);
    const std::int64_t zerosAfter = (shiftedLast - readLast) * kSectorBytes;
    std::int64_t zerosBefore = 0;
    if (readFirst < audioFirst) {
        zerosBefore = (audioFirst - readFirst) * kSectorBytes;
        readFirst = audioFirst;
    }
    // left caps the output at exactly the track's bytes, whatever the shifted range holds.
    std::int64_t left = (std::int64_t{last} - first + 1) * kSectorBytes;

    std::int32_t bufferSize = 0;
    // An empty range or a failed open returns before any header is written, leaving m_complete
    // false.
    if (readLast < readFirst ||
        m_extractor->OpenRipper(bufferSize, static_cast<std::int32_t>(readFirst),
                                static_cast<std::int32_t>(readLast)) != 0 ||
        bufferSize <= 0)
        return;

    const auto header = WavHeader();
    if (file)
        file->Write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    std::int64_t size = qint64(header.size());
    // Writes what is left after the dropped front, up to the track's length.
    const auto put = [&](const std::uint8_t* data, std::int64_t n) {
        // skip is consumed across the zeros and the data in stream order, so the dropped front can
        // fall in the zeros.
        const std::int64_t dropped = std::min(skip, n);
        skip -= dropped;
        const auto take = static_cast<std::size_t>(std::min(n - dropped, left));
        if (take == 0)
            return true;
        if (file)
            file->Write(reinterpret_cast<const char*>(data + dropped), qint64(take));
        size += qint64(take);
        left -= static_cast<std::int64_t>(take);
        if (samples)
            samples(std::span<const std::uint8_t>(data + dropped, take));
        return true;
    };
    const auto putZeros = [&](std::int64_t n) {
        // Zeros go out one sector at a time and stop once the track's bytes are all written.
        const std::array<std::uint8_t, kSectorBytes> zeros{};
        for (; n > 0 && left > 0; n -= kSectorBytes)
            if (!put(zeros.data(), std::min<std::int64_t>(n, kSectorBytes)))
                return false;
        return true;
    };
    if (!putZeros(zerosBefore))
        return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
    bool writeFailed = false;
    std::uint16_t percent = 0;
    m_lastPercent = 0; // every extraction reports from its own start
    do {
        std::int32_t bytes = 0;
        const int code = m_extractor->RipChunk(buffer.data(), bytes);
        if (code == RipChunkData) {
            // A data result with no bytes ends the loop short of 100, so the read is incomplete.
            if (bytes <= 0)
                break;
            percent = static_cast<std::uint16_t>(m_extractor->PercentCompleted());
            if (percent != m_lastPercent) {
                m_lastPercent = percent;
                if (OnRipProgress)
                    OnRipProgress(percent);
            }
            // Capped at bufferSize so put never reads past the buffer.
            if (!put(buffer.data(), std::min(bytes, bufferSize))) {
                writeFailed = true;
                break;
            }
        } else if (code == RipChunkEnd) {
            // The end of the disc came before the shifted range's end.
            if (!putZeros(zerosAfter)) {
                writeFailed = true;
                break;
            }
            // Forcing 100 ends the loop and marks the read complete.
            percent = 100;
            m_lastPercent = percent;
            if (OnRipProgress)
                OnRipProgress(percent);
            if (OnRipDone)
                OnRipDone();
        } else if (code != RipChunkJitter) {
            break;
        }
        if (ProcessEvents)
            ProcessEvents();
        // The stop is checked after each chunk, so the chunk in hand is always written.
        if (m_stopRequested)
            break;
    } while (percent != 100);

    // Patched even for a partial read, so the header matches the bytes written. For example, 1000
    // sectors give a size of 2352044: RIFF 2352036 and data 2352000.
    if (file) {
        WriteSizeAt(*file, 4, static_cast<std::uint32_t>(size - 8));
        WriteSizeAt(*file, 40, static_cast<std::uint32_t>(size - 44));
    }
    m_complete = percent == 100 && !writeFailed;
}
