/*
 * Builds the READ TOC answer (the bytes a drive returns for its table) either through libcdio on a
 * device or from the sheet reader's disc image, and tells from a name whether it is an image and
 * which sheet to read for it. Both builders walk the tracks in order, keep the first one always,
 * stop at the first later track that starts at or past the lead-out, mark non-audio tracks with
 * control 0x4, and hand the records to BuildTocAnswer with a lead-out record numbered 0xAA. The
 * configured device is a string shared under a mutex, and an environment variable overrides it.
 */
#include "cdaccess/cdimage.h"

#include "cdaccess/cdiohandles.h"
#include "cdaccess/imagefiles.h"

#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

// Guards g_configuredDevice, which SetConfiguredCdDevice may write while ConfiguredCdDevice reads
// it from another thread.
std::mutex g_deviceLock;
std::string g_configuredDevice;

} // namespace

TCdioHandle OpenCdio(const std::string& device) {
    static std::once_flag quiet;
    // Lowers libcdio's default log level to errors once per process, before any open and even for
    // an empty name; call_once keeps two first callers from racing.
    std::call_once(quiet, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });
    // An empty name yields an empty handle, which tests false.
    if (device.empty())
        return {};
    return TCdioHandle(cdio_open(device.c_str(), DRIVER_UNKNOWN));
}

int cdioReadTOC(const std::string& device, WCDTOC& answer) {
    answer = WCDTOC{};
    const TCdioHandle cdio = OpenCdio(device);
    if (!cdio)
        return -1;
    const track_t first = cdio_get_first_track_num(cdio.Get());
    const track_t count = cdio_get_num_tracks(cdio.Get());
    // A disc with zero tracks is refused as well as an invalid one.
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return -1;
    const lsn_t leadOut = cdio_get_track_lsn(cdio.Get(), CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LSN)
        return -1;
    std::vector<TCdTocRecord> tracks;
    // One descriptor slot of the answer is kept for the lead-out, so at most CdMaxTocEntries - 1
    // tracks are taken.
    for (int i = 0; i < count && i < CdMaxTocEntries - 1; ++i) {
        const auto track = static_cast<track_t>(first + i);
        const lsn_t lsn = cdio_get_track_lsn(cdio.Get(), track);
        if (lsn == CDIO_INVALID_LSN)
            return -1;
        // Tracks past the lead-out are none of the disc's.
        if (lsn >= leadOut && !tracks.empty())
            break;
        // Control 0x0 marks audio and 0x4 data. The loop's first pass either returns -1 or pushes
        // a track, so tracks is never empty after it.
        const bool audio = cdio_get_track_format(cdio.Get(), track) == TRACK_FORMAT_AUDIO;
        tracks.push_back(CdRecordFromLsn(track, audio ? 0x0 : 0x4, lsn));
    }
    // The last number counts only the tracks kept; for example, first 1 with 12 kept gives 12,
    // even if the drive reported more.
    const auto last = static_cast<std::uint8_t>(first + tracks.size() - 1);
    answer = BuildTocAnswer(first, last, tracks, CdRecordFromLsn(0xAA, 0x0, leadOut));
    return 0;
}

int ImageReadTOC(const std::string& sheet, WCDTOC& answer, TImageError* refusal) {
    answer = WCDTOC{};
    const TImageResult image = OpenDiscImage(sheet);
    if (!image.Disc) {
        if (refusal)
            *refusal = image.Error;
        return -1;
    }
    const TDiscImage& disc = *image.Disc;
    std::vector<TCdTocRecord> tracks;
    for (const TImageTrack& t : disc.Tracks) {
        // An image whose data ends before its sheet's last tracks start
        // holds nothing of them: the table ends with the tracks it holds,
        // and the lead-out stays where the data ends.
        if (t.Start >= disc.LeadOut && !tracks.empty())
            break;
        const std::uint8_t control = (t.Audio() ? 0x0 : 0x4);
        tracks.push_back(CdRecordFromLsn(static_cast<std::uint8_t>(t.Number), control, t.Start));
    }
    if (tracks.empty())
        return -1;
    // First and last come from the kept tracks' own numbers, not from the sheet's count.
    const auto first = tracks.front().Track;
    const auto last = tracks.back().Track;
    answer = BuildTocAnswer(first, last, tracks, CdRecordFromLsn(0xAA, 0x0, disc.LeadOut));
    return 0;
}

std::string ConfiguredCdDevice() {
    // The environment variable wins and is read without the lock, since it is not the shared
    // string.
    if (const char* env = std::getenv("LORIMEL_CD_DEVICE"); env && *env)
        return env;
    const std::lock_guard lock(g_deviceLock);
    return g_configuredDevice;
}

void SetConfiguredCdDevice(const std::string& device) {
    const std::lock_guard lock(g_deviceLock);
    g_configuredDevice = device;
}

namespace {

// The name's extension in lower case, without the dot; empty when none.
std::string ExtensionOf(const std::string& device) {
    // The last dot decides, so "disc.image.CUE" gives "cue".
    const auto dot = device.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = device.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

// Only these six extensions count as images; SheetForDevice still yields a sheet for just some of
// them.
bool IsCdImageName(const std::string& device) {
    const std::string ext = ExtensionOf(device);
    return ext == "cue" || ext == "toc" || ext == "nrg" || ext == "bin" || ext == "img" ||
           ext == "iso";
}

std::string SheetForDevice(const std::string& device) {
    if (IsSheetName(device))
        return device;
    if (ExtensionOf(device) != "bin")
        return {};
    // The stem drops the last extension: "disc.bin" tries "disc.cue", then "disc.CUE", and the
    // first that exists is used.
    const std::string stem = device.substr(0, device.rfind('.'));
    for (const char* sheetExt : {".cue", ".CUE"}) {
        const std::string sheet = stem + sheetExt;
        // F_OK tests only that the file exists, not that it can be read.
        if (::access(sheet.c_str(), F_OK) == 0)
            return sheet;
    }
    return {};
}
