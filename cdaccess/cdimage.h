#pragma once
// Disc access by name: the READ TOC answer of a device (through libcdio) or
// of a disc image (through our own sheet reader), and the device that
// stands for the drive when the user names one.
#include "cdaccess/cdtoc.h"
#include "cdaccess/discimage.h"

#include <string>

// The READ TOC answer for a device read through libcdio; 0 when read, -1
// when it cannot be opened or has no tracks.
int cdioReadTOC(const std::string& device, WCDTOC& answer);

// The READ TOC answer for a CUE sheet or cdrdao table, as a drive would
// give it for the disc the sheet describes; 0 when read, -1 with the
// refusal (when asked for) when the sheet cannot be used.
int ImageReadTOC(const std::string& sheet, WCDTOC& answer, TImageError* refusal = nullptr);

// The device or image named by LORIMEL_CD_DEVICE, else the one the caller
// set from the settings ([Ripper] Device=); empty when neither names one.
std::string ConfiguredCdDevice();
void SetConfiguredCdDevice(const std::string& device);

// True when the name is a disc image rather than a device.
bool IsCdImageName(const std::string& device);
// The sheet our reader reads for a name: a .cue or .toc itself, the .cue
// beside a .bin named as the drive; empty for any other name (a device, or
// an image form without a sheet, which is refused).
std::string SheetForDevice(const std::string& device);
