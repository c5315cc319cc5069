// The extraction service on a disc image: the sheet's own disc, its
// samples read from the files in the byte order the sheet states. Reading
// an image is exact: there is no jitter, and no read that could differ.
#include "cdaccess/cdextractor.h"
#include "cdaccess/cdimage.h"
#include "cdaccess/imagefiles.h"

#include <algorithm>
#include <optional>


namespace {

// Sectors handed on per chunk, as the drive's extraction does.
constexpr std::int32_t kSectorsPerChunk = 64;

// Serves the ripper from a disc image. OpenRipper fixes an inclusive sector range, and RipChunk
// hands it out in chunks of at most 64 sectors until RipChunkEnd. A sheet that would not open
// leaves no reader, so every call then reports no disc or fails.
class TImageExtractor final : public ICdExtractor {
public:
    explicit TImageExtractor(const std::string& sheet) : m_sheet(sheet) {
        // On failure the parse error is kept for Refusal rather than thrown, and m_reader stays
        // empty.
        TImageResult result = OpenDiscImage(sheet);
        if (result.Disc)
            m_reader.emplace(std::move(*result.Disc));
        else
            m_refusal = result.Error;
    }

    bool Ready() const override { return m_reader.has_value(); }
    bool IsMediaLoaded() override { return m_reader && !m_reader->Disc().Tracks.empty(); }
    int ReadToc() override { return IsMediaLoaded() ? 0 : 1; }
    int NumTocEntries() override {
        return m_reader ? static_cast<int>(m_reader->Disc().Tracks.size()) : 0;
    }

    TExtractTocEntry GetTocEntry(int index) override {
        TExtractTocEntry e;
        // Index NumTocEntries() is one past the last track and stands for the lead-out, so 12
        // tracks accept indices 0 to 12. Anything else yields a default entry.
        if (!m_reader || index < 0 || index > NumTocEntries())
            return e;
        const TDiscImage& disc = m_reader->Disc();
        if (index == NumTocEntries()) {
            e.StartSector = disc.LeadOut;
            e.Track = 0xAA;
            return e;
        }
        const TImageTrack& t = disc.Tracks[static_cast<std::size_t>(index)];
        e.StartSector = t.Start;
        e.Track = static_cast<std::uint8_t>(t.Number);
        e.Flags = t.Audio() ? 0x00 : 0x04;
        return e;
    }

    std::int32_t LastSessionStart() override {
        return m_reader ? m_reader->Disc().LastSessionStart : -1;
    }

    void StopPlayTrack() override {}

    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        // Closing first drops any earlier range. A reversed or negative range is refused and
        // leaves the ripper closed.
        CloseRipper();
        if (!m_reader || last < first || first < 0)
            return 1;
        m_first = first;
        m_last = last;
        m_next = first;
        m_open = true;
        m_readErrors = 0;
        // This is the largest chunk RipChunk writes, so the caller's buffer must hold at least
        // this many bytes.
        bufferSize = kSectorsPerChunk * kImageSectorBytes;
        return 0;
    }

    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        bytes = 0;
        if (!m_open || !m_reader)
            return RipChunkFailed;
        if (m_next > m_last)
            return RipChunkEnd;
        // The last chunk may be short: the range 0 to 99 gives 64 sectors, then 36.
        const std::int32_t sectors = std::min(kSectorsPerChunk, m_last - m_next + 1);
        std::string error;
        if (!m_reader->Read(m_next, sectors, buffer, m_readErrors, error))
            return RipChunkFailed;
        m_next += sectors;
        bytes = sectors * kImageSectorBytes;
        return RipChunkData;
    }

    int PercentCompleted() override {
        const std::int64_t total = std::int64_t{m_last} - m_first + 1;
        if (total <= 0)
            return 0;
        const auto done = static_cast<int>((std::int64_t{m_next} - m_first) * 100 / total);
        // Held below 100: after the last chunk, m_next is last + 1 and the raw figure of 100 still
        // reads 99.
        return std::clamp(done, 0, 99);
    }

    void CloseRipper() override { m_open = false; }

    long ReadErrors() const override { return m_readErrors; }
    bool IsImage() const override { return true; }
    TDiscExtras Extras() override { return m_reader ? m_reader->Disc().Extras : TDiscExtras{}; }
    TImageError Refusal() const override { return m_refusal; }
    std::string SheetPath() const override { return m_sheet; }
    std::vector<std::string> ImageFiles() const override {
        std::vector<std::string> files;
        if (m_reader)
            for (const TImageFile& f : m_reader->Disc().Files)
                files.push_back(f.Info.Path);
        return files;
    }

private:
    std::string m_sheet;
    std::optional<TImageReader> m_reader;
    TImageError m_refusal;
    std::int32_t m_first = 0;
    std::int32_t m_last = -1;
    std::int32_t m_next = 0;
    bool m_open = false;
    long m_readErrors = 0;
};

} // namespace

std::unique_ptr<ICdExtractor> MakeImageExtractor(const std::string& sheet) {
    return std::make_unique<TImageExtractor>(sheet);
}

std::unique_ptr<ICdExtractor> MakeCdExtractor(const std::string& device) {
    // A sheet found for the device name is read as an image. Only names that have no sheet and are
    // not in image form reach the drive extractor.
    if (const std::string sheet = SheetForDevice(device); !sheet.empty())
        return MakeImageExtractor(sheet);
    // An image form without a sheet is refused by name, not read as a drive.
    if (IsCdImageName(device))
        return MakeImageExtractor(device);
    return MakeParanoiaExtractor(device);
}
