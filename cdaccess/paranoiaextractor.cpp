// Extraction through libcdio-paranoia in full paranoia mode, a few sectors
// per chunk; the percentage follows the sectors read and reaches 100 only
// with the end-of-track signal.
#include "cdaccess/cdextractor.h"
#include "cdaccess/cdiohandles.h"

#include <cdio/cdtext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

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

// A string libcdio hands over for the caller to free.
std::string TakeCdioString(char* text) {
    if (!text)
        return {};
    std::string out(text);
    cdio_free(text);
    return out;
}

// A drive that finds no number on the disc may answer zeros: that is no
// number.
std::string UnlessZeros(std::string code) {
    if (std::all_of(code.begin(), code.end(), [](char c) { return c == '0'; }))
        code.clear();
    return code;
}

// Trailing blanks and NULs, as some drives pad the codes.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

TCdText CdTextOf(const cdtext_t* text, track_t track) {
    const auto field = [text, track](cdtext_field_t key) {
        const char* value = cdtext_get_const(text, key, track);
        return value ? std::string(value) : std::string();
    };
    return {field(CDTEXT_FIELD_TITLE), field(CDTEXT_FIELD_PERFORMER),
            field(CDTEXT_FIELD_SONGWRITER)};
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
        const int first = cdio_get_first_track_num(m_cdio.Get());
        const int count = cdio_get_num_tracks(m_cdio.Get());
        // Another table is another disc: what was read of the last one is
        // dropped. The same table keeps it, so that a run that reads the
        // table at each track does not ask the drive's subchannel again.
        const lsn_t leadOut = cdio_get_track_lsn(m_cdio.Get(), CDIO_CDROM_LEADOUT_TRACK);
        if (first != m_first || count != m_count || leadOut != m_leadOut)
            m_extras.reset();
        m_first = first;
        m_count = count;
        m_leadOut = leadOut;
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
        // Audio comes little-endian from every drive made since the 1990s.
        // Left to guess, paranoia judges the byte order from the first
        // sectors it reads, and a quiet or unusual passage can make it
        // swap every sample of the rip.
        drive.Get()->bigendianp = 0;
        TParanoiaHandle paranoia(cdio_paranoia_init(drive.Get()));
        if (!paranoia)
            return 1;
        cdio_paranoia_modeset(paranoia.Get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        cdio_paranoia_seek(paranoia.Get(), first, SEEK_SET);
        m_drive = std::move(drive);
        m_paranoia = std::move(paranoia);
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
            std::memcpy(buffer + static_cast<std::size_t>(i) * CDIO_CD_FRAMESIZE_RAW, data,
                        CDIO_CD_FRAMESIZE_RAW);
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

    bool Eject() override {
        if (!m_cdio)
            return false;
        // The kernel opens the tray only for its one user: our handles go
        // first.
        CloseRipper();
        m_cdio.Reset();
        m_extras.reset();
        return cdio_eject_media_drive(m_device.c_str()) == DRIVER_OP_SUCCESS;
    }

    // Asked of the drive once per disc: the catalogue number and the ISRCs
    // come from the subchannel, a read of its own for each track. What the
    // drive does not answer stays empty.
    TDiscExtras Extras() override {
        if (!m_cdio || m_count <= 0 || m_first == CDIO_INVALID_TRACK)
            return {};
        if (!m_extras)
            m_extras = ReadExtras();
        return *m_extras;
    }

private:
    TDiscExtras ReadExtras() {
        CdIo_t* cdio = m_cdio.Get();
        TDiscExtras extras;
        extras.Catalog = UnlessZeros(Trimmed(TakeCdioString(cdio_get_mcn(cdio))));
        // The first language block, whichever language it is in.
        cdtext_t* text = cdio_get_cdtext(cdio);
        if (text) {
            cdtext_set_language_index(text, 0);
            extras.Text = CdTextOf(text, 0);
        }
        for (int i = 0; i < m_count; ++i) {
            const auto track = static_cast<track_t>(m_first + i);
            TTrackExtras t;
            t.Number = track;
            if (text)
                t.Text = CdTextOf(text, track);
            if (cdio_get_track_format(cdio, track) == TRACK_FORMAT_AUDIO) {
                t.Isrc = UnlessZeros(Trimmed(TakeCdioString(cdio_get_track_isrc(cdio, track))));
                t.PreEmphasis = cdio_get_track_preemphasis(cdio, track) == CDIO_TRACK_FLAG_TRUE;
                t.CopyPermitted = cdio_get_track_copy_permit(cdio, track) == CDIO_TRACK_FLAG_TRUE;
                t.FourChannel = cdio_get_track_channels(cdio, track) == 4;
            }
            const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, track);
            const lsn_t start = cdio_get_track_lsn(cdio, track);
            t.Index00 = pregap != CDIO_INVALID_LSN && start != CDIO_INVALID_LSN && pregap <= start
                            ? pregap
                            : -1;
            extras.Tracks.push_back(std::move(t));
        }
        return extras;
    }

    std::string m_device;
    TCdioHandle m_cdio;
    TCddaDrive m_drive;
    TParanoiaHandle m_paranoia;
    int m_first = 0;
    int m_count = 0;
    lsn_t m_leadOut = CDIO_INVALID_LSN;
    // What the disc told beyond its table, once asked.
    std::optional<TDiscExtras> m_extras;
    std::int32_t m_firstSector = 0;
    std::int32_t m_lastSector = -1;
    std::int32_t m_next = 0;
    TErrorCounts m_counts;
};

} // namespace

std::unique_ptr<ICdExtractor> MakeParanoiaExtractor(const std::string& device) {
    return std::make_unique<TParanoiaExtractor>(device);
}
