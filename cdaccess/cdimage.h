#pragma once
// Disc access through libcdio: the READ TOC answer of a device or image, and
// the device that stands for the drive when the user names one.
#include "cdaccess/cdtoc.h"

#include <string>

// The READ TOC answer for a device or disc image read through libcdio;
// 0 when read, -1 when it cannot be opened or has no tracks.
int cdioReadTOC(const std::string& device, WCDTOC& answer);

// The device or image named by LORIMEL_CD_DEVICE, else the one the caller
// set from the settings ([Ripper] Device=); empty when neither names one.
std::string ConfiguredCdDevice();
void SetConfiguredCdDevice(const std::string& device);

// True when the name is a disc image rather than a device.
bool IsCdImageName(const std::string& device);
