#include "cdaccess/cdimage.h"

#include "cdaccess/cdiohandles.h"

#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex g_deviceLock;
std::string g_configuredDevice;

std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file a cue sheet's first FILE line names ("FILE "name" BINARY", or
// the name unquoted), resolved against the sheet's folder; empty when the
// sheet names none.
fs::path SheetFile(const fs::path& sheet) {
    std::ifstream in(sheet, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || LowerAscii(line.substr(at, 5)) != "file ")
            continue;
        at = line.find_first_not_of(" \t", at + 5);
        if (at == std::string::npos)
            return {};
        std::string name;
        if (line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string::npos)
                return {};
            name = line.substr(at + 1, close - at - 1);
        } else {
            // The type is the last word; the name is what comes before it.
            std::string rest = line.substr(at);
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
                rest.pop_back();
            const std::size_t space = rest.find_last_of(" \t");
            name = space == std::string::npos ? rest : rest.substr(0, space);
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
                name.pop_back();
        }
        if (name.empty())
            return {};
        const fs::path file(name);
        return file.is_absolute() ? file : sheet.parent_path() / file;
    }
    return {};
}

// libcdio reads the BIN named after the sheet ("x.cue" reads "x.bin"),
// not the one its FILE line names. A sheet whose BIN has another name is
// read through a copy in a private folder, beside a link named after the
// copy that points to the BIN the sheet names. The folders go when the
// program ends.
class TSheetStandIns {
public:
    ~TSheetStandIns() {
        std::error_code error;
        for (const auto& [key, folder] : m_folders)
            fs::remove_all(folder, error);
    }

    // The sheet libcdio should open for `sheet`: the sheet itself when its
    // BIN is named after it (or it names none), else its stand-in.
    std::string For(const std::string& sheet) {
        std::error_code error;
        const fs::path bin = SheetFile(sheet);
        if (bin.empty())
            return sheet;
        const fs::path named = fs::path(sheet).replace_extension(".bin");
        if (fs::equivalent(bin, named, error) || !fs::exists(bin, error))
            return sheet;
        const fs::path target = fs::absolute(bin, error);
        const std::lock_guard lock(m_lock);
        std::string& folder = m_folders[target.string() + '\n' + sheet];
        if (folder.empty()) {
            std::string pattern =
                (fs::temp_directory_path(error) / "lorimel-sheet-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                return sheet;
            folder = pattern;
            fs::create_symlink(target, fs::path(folder) / "image.bin", error);
        }
        // The sheet is copied afresh at each opening: it may have changed.
        const fs::path copy = fs::path(folder) / "image.cue";
        fs::copy_file(sheet, copy, fs::copy_options::overwrite_existing, error);
        return error ? sheet : copy.string();
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_folders;
};

std::string CdioSource(const std::string& device) {
    const auto dot = device.rfind('.');
    if (dot == std::string::npos || LowerAscii(device.substr(dot + 1)) != "cue")
        return device;
    static TSheetStandIns standIns;
    return standIns.For(device);
}

} // namespace

TCdioHandle OpenCdio(const std::string& device) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });
    if (device.empty())
        return {};
    return TCdioHandle(cdio_open(CdioSource(device).c_str(), DRIVER_UNKNOWN));
}

int cdioReadTOC(const std::string& device, WCDTOC& answer) {
    answer = WCDTOC{};
    const TCdioHandle cdio = OpenCdio(device);
    if (!cdio)
        return -1;
    const track_t first = cdio_get_first_track_num(cdio.Get());
    const track_t count = cdio_get_num_tracks(cdio.Get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return -1;
    const lsn_t leadOut = cdio_get_track_lsn(cdio.Get(), CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LSN)
        return -1;
    std::vector<TCdTocRecord> tracks;
    for (int i = 0; i < count && i < CdMaxTocEntries - 1; ++i) {
        const auto track = static_cast<track_t>(first + i);
        const lsn_t lsn = cdio_get_track_lsn(cdio.Get(), track);
        if (lsn == CDIO_INVALID_LSN)
            return -1;
        // An image whose data ends before its sheet's last tracks start
        // holds nothing of them: the table ends with the tracks it holds,
        // and the lead-out stays after them, where the data ends.
        if (lsn >= leadOut && !tracks.empty())
            break;
        const bool audio = cdio_get_track_format(cdio.Get(), track) == TRACK_FORMAT_AUDIO;
        tracks.push_back(CdRecordFromLsn(track, audio ? 0x0 : 0x4, lsn));
    }
    const auto last = static_cast<std::uint8_t>(first + tracks.size() - 1);
    answer = BuildTocAnswer(first, last, tracks, CdRecordFromLsn(0xAA, 0x0, leadOut));
    return 0;
}

std::string ConfiguredCdDevice() {
    if (const char* env = std::getenv("LORIMEL_CD_DEVICE"); env && *env)
        return env;
    const std::lock_guard lock(g_deviceLock);
    return g_configuredDevice;
}

void SetConfiguredCdDevice(const std::string& device) {
    const std::lock_guard lock(g_deviceLock);
    g_configuredDevice = device;
}

bool IsCdImageName(const std::string& device) {
    const auto dot = device.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = device.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "cue" || ext == "toc" || ext == "nrg" || ext == "bin";
}
