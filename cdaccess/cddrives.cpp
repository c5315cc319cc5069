/*
 * Lists the machine's CD drives and reads the table of contents of a disc, from a real drive or
 * from an image named in a drive's place. GetCdRomDrives fills up to 26 slots, first with the
 * configured device and then with the kernel's devices from ListCdDevices, and asks each real
 * device for its INQUIRY texts over SG_IO. ReadCdTOC picks a source for the device: an image with
 * a cue sheet, a regular file read through cdio, or SCSI READ TOC with the CD-ROM TOC ioctls as
 * the fall-back. Each source fills a raw WCDTOC, which ConvertTOC then turns into the caller's
 * TCdToc.
 */
#include "cdaccess/cddrives.h"

#include "cdaccess/cdimage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr unsigned InquiryTimeoutMs = 2000;
constexpr unsigned ReadTocTimeoutMs = 5000;
constexpr std::size_t InquirySize = 100;
constexpr std::array<std::uint8_t, 6> InquiryCdb{0x12, 0, 0, 0, 0x64, 0};
constexpr std::array<std::uint8_t, 10> ReadTocCdb{0x43, 0x02, 0, 0, 0, 0, 0, 0x03, 0x24, 0};

// The device's descriptor; a drive without a disc or without permission
// fails at once instead of waiting (non-blocking open).
class TDeviceFd {
public:
    // The open does not block, so a drive with no disc or no permission fails at once. A failed
    // open leaves m_fd negative, and the object then tests false.
    explicit TDeviceFd(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~TDeviceFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TDeviceFd(const TDeviceFd&) = delete;
    TDeviceFd& operator=(const TDeviceFd&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Always reads from the device. It succeeds only when the ioctl itself succeeds and the info mask,
// SCSI status, host status and driver status all report success. The sense bytes are collected but
// never looked at.
bool SendScsi(int fd, const std::uint8_t* cdb, std::size_t cdbSize, std::uint8_t* data,
              std::size_t dataSize, unsigned timeoutMs) {
    std::array<std::uint8_t, 24> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = static_cast<unsigned char>(cdbSize);
    io.cmdp = const_cast<unsigned char*>(cdb);
    io.dxferp = data;
    io.dxfer_len = static_cast<unsigned>(dataSize);
    io.sbp = sense.data();
    io.mx_sb_len = sense.size();
    io.timeout = timeoutMs;
    if (::ioctl(fd, SG_IO, &io) < 0)
        return false;
    return (io.info & SG_INFO_OK_MASK) == SG_INFO_OK && io.status == 0 && io.host_status == 0 &&
           io.driver_status == 0;
}

// Returns the bytes [from, to), with the end clipped to size. For example, size 20 with from 16
// and to 32 gives 4 bytes, and any from at or past the end gives an empty string.
std::string Text(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t to) {
    if (from >= size)
        return {};
    to = std::min(to, size);
    return std::string(reinterpret_cast<const char*>(data + from), to - from);
}

// Does nothing on failure, so the slot keeps empty texts. HaId, Target and Lun keep the zeros of
// the freshly reset slot unless SG_GET_SCSI_ID succeeds.
void InquireDrive(TCdRom& drive) {
    TDeviceFd fd(drive.Device);
    if (!fd)
        return;
    std::array<std::uint8_t, InquirySize> data{};
    if (!SendScsi(fd.Get(), InquiryCdb.data(), InquiryCdb.size(), data.data(), data.size(),
                  InquiryTimeoutMs))
        return;
    FillInquiryTexts(data.data(), data.size(), drive);
    sg_scsi_id id{};
    if (::ioctl(fd.Get(), SG_GET_SCSI_ID, &id) == 0) {
        drive.HaId = static_cast<std::uint8_t>(id.host_no);
        drive.Target = static_cast<std::uint8_t>(id.scsi_id);
        drive.Lun = static_cast<std::uint8_t>(id.lun);
    }
}

} // namespace

bool InterfaceInstalled() {
    return true;
}

int getOsVersion() {
    return -1;
}

// Uses fixed offsets on a possibly short answer. With 20 bytes, Vendor gets 8 bytes, ProductId
// gets 4, and the rest stay empty. Description joins the three texts as they are, padding
// included, with no separator.
void FillInquiryTexts(const std::uint8_t* data, std::size_t size, TCdRom& drive) {
    drive.Vendor = Text(data, size, 8, 16);
    drive.ProductId = Text(data, size, 16, 32);
    drive.Revision = Text(data, size, 32, 36);
    drive.VendorSpecific = Text(data, size, 36, 56);
    drive.Description = drive.Vendor + drive.ProductId + drive.Revision;
}

// Reads only the "drive name:" line, splitting its names on whitespace. Collection stops at 26
// entries, the number of slots. The fall-back keeps "sr" plus digits only and sorts the names as
// text, so sr10 comes before sr2. A missing folder sets ec and yields an empty list.
std::vector<std::string> ListCdDevices(const std::string& infoPath, const std::string& devDir) {
    std::vector<std::string> devices;
    std::ifstream info(infoPath);
    std::string line;
    while (std::getline(info, line)) {
        static constexpr std::string_view key = "drive name:";
        if (line.rfind(key, 0) != 0)
            continue;
        std::istringstream names(line.substr(key.size()));
        std::string name;
        while (names >> name && devices.size() < 26)
            devices.push_back(devDir + "/" + name);
    }
    if (!devices.empty()) {
        // The info file lists the newest drive first.
        std::reverse(devices.begin(), devices.end());
        return devices;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 2 && name.rfind("sr", 0) == 0 &&
            std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            devices.push_back(entry.path().string());
    }
    std::sort(devices.begin(), devices.end());
    if (devices.size() > 26)
        devices.resize(26);
    return devices;
}

// Resets every slot but keeps the caller's ActiveDrive. The configured device is skipped if the
// kernel also lists it, and filling stops once all 26 slots are used.
bool GetCdRomDrives(TCdRoms& drives) {
    const std::uint8_t active = drives.ActiveDrive;
    drives = TCdRoms{};
    drives.ActiveDrive = active;
    std::vector<std::string> devices;
    if (const std::string configured = ConfiguredCdDevice(); !configured.empty())
        devices.push_back(configured);
    for (const std::string& d : ListCdDevices())
        if (std::find(devices.begin(), devices.end(), d) == devices.end())
            devices.push_back(d);
    for (const std::string& device : devices) {
        if (drives.DriveCount >= drives.Slots.size())
            break;
        TCdRom& slot = drives.Slots[drives.DriveCount++];
        slot.Device = device;
        if (IsCdImageName(device))
            slot.Description = device;
        else
            InquireDrive(slot);
    }
    return drives.DriveCount > 0;
}

WCDTOC TocFromIoctlEntries(std::uint8_t firstTrack, std::uint8_t lastTrack,
                           const std::vector<TIoctlTocEntry>& entries,
                           const TIoctlTocEntry& leadOut) {
    // The lead-out record always gets track 0xAA, whatever track number the ioctl reported.
    TCdTocRecord lead = leadOut;
    lead.Track = 0xAA;
    return BuildTocAnswer(firstTrack, lastTrack, entries, lead);
}

int sptiReadTOC(const std::string& device, WCDTOC& answer) {
    answer = WCDTOC{};
    TDeviceFd fd(device);
    if (!fd)
        return -1;
    if (!SendScsi(fd.Get(), ReadTocCdb.data(), ReadTocCdb.size(), answer.data(), answer.size(),
                  ReadTocTimeoutMs)) {
        // Zeroes the answer again so that bytes from a partly completed transfer cannot look like
        // a TOC.
        answer = WCDTOC{};
        return -1;
    }
    return 0;
}

int ioctlReadTOC(const std::string& device, WCDTOC& answer) {
    answer = WCDTOC{};
    TDeviceFd fd(device);
    if (!fd)
        return -1;
    cdrom_tochdr header{};
    // A header whose last track comes before its first is refused, and the answer stays zeroed.
    if (::ioctl(fd.Get(), CDROMREADTOCHDR, &header) != 0 || header.cdth_trk1 < header.cdth_trk0)
        return -1;
    auto read = [&fd](std::uint8_t track, TIoctlTocEntry& out) {
        cdrom_tocentry e{};
        e.cdte_track = track;
        e.cdte_format = CDROM_MSF;
        if (::ioctl(fd.Get(), CDROMREADTOCENTRY, &e) != 0)
            return false;
        out = {e.cdte_track,
               static_cast<std::uint8_t>(e.cdte_adr),
               static_cast<std::uint8_t>(e.cdte_ctrl),
               e.cdte_addr.msf.minute,
               e.cdte_addr.msf.second,
               e.cdte_addr.msf.frame};
        return true;
    };
    std::vector<TIoctlTocEntry> entries;
    // Keeps at most 99 entries. If any one entry read fails, the whole read fails.
    for (int t = header.cdth_trk0; t <= header.cdth_trk1 && entries.size() < 99; ++t) {
        TIoctlTocEntry e;
        if (!read(static_cast<std::uint8_t>(t), e))
            return -1;
        entries.push_back(e);
    }
    TIoctlTocEntry leadOut;
    if (!read(CDROM_LEADOUT, leadOut))
        return -1;
    answer = TocFromIoctlEntries(header.cdth_trk0, header.cdth_trk1, entries, leadOut);
    return 0;
}

// The drives argument is taken by value. A slot past DriveCount fails before any device is
// touched.
int ReadCdTOC(TCdRoms drives, int slot, TCdToc& toc) {
    toc = TCdToc{};
    if (slot < 0 || slot >= drives.DriveCount ||
        static_cast<std::size_t>(slot) >= drives.Slots.size())
        return 1;
    const std::string& device = drives.Slots[static_cast<std::size_t>(slot)].Device;
    WCDTOC answer{};
    // A name the file system refuses is no image; the device paths below
    // then fail on their own.
    std::error_code ec;
    if (const std::string sheet = SheetForDevice(device); !sheet.empty()) {
        if (ImageReadTOC(sheet, answer) != 0)
            return 1;
    } else if (IsCdImageName(device)) {
        // Such a device is refused without trying the regular-file or device reads.
        return 1; // an image form without a sheet: the extraction refuses it by name
    } else if (std::filesystem::is_regular_file(device, ec)) {
        if (cdioReadTOC(device, answer) != 0)
            return 1;
    } else if (sptiReadTOC(device, answer) != 0 && ioctlReadTOC(device, answer) != 0) {
        return 1;
    }
    ConvertTOC(answer, toc);
    // A read that succeeds but contains no tracks still returns 1, after toc has already been
    // filled.
    return TocAnswerHasTracks(answer) ? 0 : 1;
}
