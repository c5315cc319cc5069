#pragma once
// The extraction service the ripper drives: readiness, disc present, the
// table of contents with start sectors (lead-out included), and chunked
// reading of a sector range with a percentage and an end-of-track signal.
#include "cdaccess/discimage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TExtractTocEntry {
    std::int32_t StartSector = 0;
    std::uint8_t Flags = 0; // bit 2: data track
    std::uint8_t Track = 0;
};

enum ERipChunkResult : int {
    RipChunkData = 0,
    RipChunkJitter = 3,
    RipChunkEnd = 4,
    RipChunkFailed = 5
};

class ICdExtractor {
public:
    virtual ~ICdExtractor() = default;
    virtual bool Ready() const = 0;
    virtual bool IsMediaLoaded() = 0;
    virtual int ReadToc() = 0; // 0 read
    virtual int NumTocEntries() = 0;
    virtual TExtractTocEntry GetTocEntry(int index) = 0; // index N is the lead-out
    // The first sector of the disc's last session; -1 when the drive or the
    // image does not tell (disc images through libcdio never do).
    virtual std::int32_t LastSessionStart() { return -1; }
    virtual void StopPlayTrack() = 0;
    // 0 opened; bufferSize is the chunk buffer the caller allocates.
    virtual int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) = 0;
    virtual int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) = 0;
    virtual int PercentCompleted() = 0;
    virtual void CloseRipper() = 0;
    // What the last extraction met: jitter corrected and errors left uncorrected.
    virtual long JitterErrors() const { return 0; }
    virtual long ReadErrors() const { return 0; }
    // Whether the source is a disc image rather than a drive.
    virtual bool IsImage() const { return false; }
    // Opens the drive's tray. A disc image has none: false, and nothing
    // happens. Afterwards the extractor holds nothing of the drive.
    virtual bool Eject() { return false; }
    // What the disc tells beyond its table (CD-TEXT, catalogue number,
    // ISRCs, flags, indexes), one track entry per table entry; valid after
    // ReadToc.
    virtual TDiscExtras Extras() { return {}; }
    // Why an image cannot be read: its sheet, line and cause. Empty for a
    // drive, and for an image that opened.
    virtual TImageError Refusal() const { return {}; }
    // The sheet of an image and the files it reads, by full path; empty for
    // a drive.
    virtual std::string SheetPath() const { return {}; }
    virtual std::vector<std::string> ImageFiles() const { return {}; }
};

// libcdio and paranoia on a drive; ready when it opens.
std::unique_ptr<ICdExtractor> MakeParanoiaExtractor(const std::string& device);
// Our own reader on a CUE sheet or cdrdao table; not ready, with its
// refusal, when the sheet cannot be used.
std::unique_ptr<ICdExtractor> MakeImageExtractor(const std::string& sheet);
// The one or the other, by what the name is.
std::unique_ptr<ICdExtractor> MakeCdExtractor(const std::string& device);
