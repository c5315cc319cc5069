#pragma once
// The CDDB look-up's view of the drives: the drive list and the tables of
// contents of the CD access layer, in the frames the disc id is computed
// from. The drive list is taken afresh on every refresh, so an image named
// in the settings after the start is found too.
#include "cdaccess/cddrives.h"
#include "cddb/cddb.h"

#include <QString>
#include <QStringList>

class TCdTocSource : public ICddbTocSource {
public:
    bool InterfaceInstalled() override;
    int RefreshDriveCount() override;
    std::optional<TCddbToc> ReadToc(int drive) override;

    // The drives of the last refresh, in slot order.
    const TCdRoms& Drives() const { return m_drives; }
    // The device path (or image) of a slot; empty past the last one.
    QString DevicePath(int drive) const;
    // What the user sees for each drive: its description, else its path.
    QStringList DriveNames() const;

private:
    TCdRoms m_drives;
    bool m_listed = false;
};

// The track starts and the lead-out of a decoded table, in frames counted
// from the start of the disc (the 150 frames of lead-in included, as the
// READ TOC answer gives them). Data tracks count as the disc id wants.
TCddbToc CddbTocFromCdToc(const TCdToc& toc);

// The device the settings name ([Ripper] Device=), handed to the drive
// layer; an empty value leaves the drives the kernel lists. Needs the
// settings store opened.
void ApplyRipperDeviceSetting();
