// Extraction through libcdio-paranoia in full paranoia mode, a few sectors
// per chunk; the percentage follows the sectors read and reaches 100 only
// with the end-of-track signal.
#include "cdaccess/cdextractor.h"
#include "cdaccess/cdiohandles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Sectors handed on a chunk at a time: under a second of sound, so that a
// stop takes effect soon, and enough that the writes and the checksums fed
// from them work on large runs.
constexpr std::int32_t SectorsPerChunk = 64;
constexpr int ReadRetries = 20;

struct TErrorCounts {
    long Jitter = 0;
    long Read = 0;
};

// paranoia's callback carries no context; one extraction runs per thread.
thread_local TErrorCounts* t_counts = nullptr;

void CountEvent(long, paranoia_cb_mode_t mode) {
    if (!t_counts)
        return;
    switch (mode) {
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
    case PARANOIA_CB_DRIFT:
        ++t_counts->Jitter;
        break;
    case PARANOIA_CB_READERR:
    case PARANOIA_CB_SKIP:
        ++t_counts->Read;
        break;
    default:
        break;
    }
}

class TParanoiaExtractor final : public ICdExtractor {
public:
    explicit TParanoiaExtractor(const std::string& device)
        : m_device(device), m_cdio(OpenCdio(device)) {}

    bool Ready() const override { return static_cast<bool>(m_cdio); }

    bool IsMediaLoaded() override {
        if (!m_cdio)
            return false;
        const track_t n = cdio_get_num_tracks(m_cdio.Get());
        return n != CDIO_INVALID_TRACK && n > 0;
    }

    int ReadToc() override {
        if (!IsMediaLoaded())
            return 1;
        m_first = cdio_get_first_track_num(m_cdio.Get());
        m_count = cdio_get_num_tracks(m_cdio.Get());
        return m_first == CDIO_INVALID_TRACK ? 1 : 0;
    }

    int NumTocEntries() override { return m_count; }

    TExtractTocEntry GetTocEntry(int index) override {
        TExtractTocEntry e;
        if (!m_cdio || index < 0 || index > m_count)
            return e;
        const auto track = index == m_count ? static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK)
                                            : static_cast<track_t>(m_first + index);
        e.StartSector = cdio_get_track_lsn(m_cdio.Get(), track);
        e.Track = index == m_count ? 0xAA : track;
        if (index < m_count && cdio_get_track_format(m_cdio.Get(), track) != TRACK_FORMAT_AUDIO)
            e.Flags = 0x04;
        return e;
    }

    std::int32_t LastSessionStart() override {
        lsn_t start = CDIO_INVALID_LSN;
        if (!m_cdio || cdio_get_last_session(m_cdio.Get(), &start) != DRIVER_OP_SUCCESS ||
            start == CDIO_INVALID_LSN)
            return -1;
        return start;
    }

    void StopPlayTrack() override {}

    int OpenRipper(std::int32_t& bufferSize, std::int32_t first, std::int32_t last) override {
        CloseRipper();
        if (!m_cdio || last < first || first < 0)
            return 1;
        TCddaDrive drive(cdio_cddap_identify_cdio(m_cdio.Get(), CDDA_MESSAGE_FORGETIT, nullptr));
        if (!drive || cdio_cddap_open(drive.Get()) != 0)
            return 1;
        TParanoiaHandle paranoia(cdio_paranoia_init(drive.Get()));
        if (!paranoia)
            return 1;
        cdio_paranoia_modeset(paranoia.Get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        cdio_paranoia_seek(paranoia.Get(), first, SEEK_SET);
        m_drive = std::move(drive);
        m_paranoia = std::move(paranoia);
        m_image = IsImage();
        m_firstSector = first;
        m_lastSector = last;
        m_next = first;
        m_counts = {};
        bufferSize = SectorsPerChunk * CDIO_CD_FRAMESIZE_RAW;
        return 0;
    }

    int RipChunk(std::uint8_t* buffer, std::int32_t& bytes) override {
        bytes = 0;
        if (!m_paranoia)
            return RipChunkFailed;
        if (m_next > m_lastSector)
            return RipChunkEnd;
        const std::int32_t sectors = std::min(SectorsPerChunk, m_lastSector - m_next + 1);
        t_counts = &m_counts;
        for (std::int32_t i = 0; i < sectors; ++i) {
            const std::int16_t* data =
                cdio_paranoia_read_limited(m_paranoia.Get(), CountEvent, ReadRetries);
            if (!data) {
                t_counts = nullptr;
                return RipChunkFailed;
            }
            std::uint8_t* sector = buffer + static_cast<std::size_t>(i) * CDIO_CD_FRAMESIZE_RAW;
            std::memcpy(sector, data, CDIO_CD_FRAMESIZE_RAW);
            // A sector the image does not hold comes back as silence without
            // a word from the reading layers: it is a read error all the same.
            if (m_image && !ImageHolds(m_next + i)) {
                ++m_counts.Read;
                std::memset(sector, 0, CDIO_CD_FRAMESIZE_RAW);
            }
        }
        t_counts = nullptr;
        m_next += sectors;
        bytes = sectors * CDIO_CD_FRAMESIZE_RAW;
        return RipChunkData;
    }

    int PercentCompleted() override {
        const std::int64_t total = std::int64_t{m_lastSector} - m_firstSector + 1;
        if (total <= 0)
            return 0;
        const auto done = static_cast<int>((std::int64_t{m_next} - m_firstSector) * 100 / total);
        return std::clamp(done, 0, 99);
    }

    void CloseRipper() override {
        m_paranoia.Reset();
        m_drive.Reset();
    }

    long JitterErrors() const override { return m_counts.Jitter; }
    long ReadErrors() const override { return m_counts.Read; }

    // Whether the device is a disc image: reading one is exact and cheap, so
    // each sector can be checked against it.
    bool IsImage() const override {
        if (!m_cdio)
            return false;
        switch (cdio_get_driver_id(m_cdio.Get())) {
        case DRIVER_BINCUE:
        case DRIVER_CDRDAO:
        case DRIVER_NRG:
            return true;
        default:
            return false;
        }
    }

    bool Eject() override {
        if (!m_cdio || IsImage())
            return false;
        // The kernel opens the tray only for its one user: our handles go
        // first.
        CloseRipper();
        m_cdio.Reset();
        return cdio_eject_media_drive(m_device.c_str()) == DRIVER_OP_SUCCESS;
    }

private:
    bool ImageHolds(std::int32_t sector) {
        std::array<std::uint8_t, CDIO_CD_FRAMESIZE_RAW> probe{};
        return cdio_read_audio_sector(m_cdio.Get(), probe.data(), sector) == DRIVER_OP_SUCCESS;
    }

    std::string m_device;
    TCdioHandle m_cdio;
    TCddaDrive m_drive;
    TParanoiaHandle m_paranoia;
    int m_first = 0;
    int m_count = 0;
    std::int32_t m_firstSector = 0;
    std::int32_t m_lastSector = -1;
    std::int32_t m_next = 0;
    TErrorCounts m_counts;
    bool m_image = false;
};

} // namespace

std::unique_ptr<ICdExtractor> MakeParanoiaExtractor(const std::string& device) {
    return std::make_unique<TParanoiaExtractor>(device);
}
