#pragma once
// The machine's CD drives and the table of contents of the disc in one of
// them: the kernel's CD devices, SCSI pass-through (INQUIRY, READ TOC) with
// the CD-ROM TOC ioctls as the fall-back, or a disc image named as the drive.
#include "cdaccess/cdtoc.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TCdRom {
    std::uint8_t HaId = 0;
    std::uint8_t Target = 0;
    std::uint8_t Lun = 0;
    std::string Vendor;
    std::string ProductId;
    std::string Revision;
    std::string VendorSpecific;
    std::string Description;
    std::string Device; // device path or disc image
};

struct TCdRoms {
    std::uint8_t ActiveDrive = 0;
    std::uint8_t DriveCount = 0;
    std::array<TCdRom, 26> Slots{};
};

// Always true here: the kernel's interfaces are there.
bool InterfaceInstalled();
// Not one of the systems the codes name.
int getOsVersion();

// Fills the slots from slot 0: the configured image or device first, then
// the kernel's CD devices. True when at least one drive was found.
bool GetCdRomDrives(TCdRoms& drives);
// 0 read, 1 failed (no disc, no drive, cannot be opened).
int ReadCdTOC(TCdRoms drives, int slot, TCdToc& toc);

// The kernel's CD device paths: the names in the cdrom info file, else the
// sr devices in the device folder.
std::vector<std::string> ListCdDevices(const std::string& infoPath = "/proc/sys/dev/cdrom/info",
                                       const std::string& devDir = "/dev");

// The INQUIRY texts of a 100-byte (or shorter) answer, taken verbatim.
void FillInquiryTexts(const std::uint8_t* data, std::size_t size, TCdRom& drive);

// The READ TOC answer built from the CD-ROM ioctls' header and entries (MSF),
// which are the drive's TOC records.
using TIoctlTocEntry = TCdTocRecord;
WCDTOC TocFromIoctlEntries(std::uint8_t firstTrack, std::uint8_t lastTrack,
                           const std::vector<TIoctlTocEntry>& entries,
                           const TIoctlTocEntry& leadOut);

// The three device paths on a path: 0 on success, -1 on failure.
int sptiReadTOC(const std::string& device, WCDTOC& answer);
int ioctlReadTOC(const std::string& device, WCDTOC& answer);
