/*
 * Adapts the CD access layer to the CDDB look-up. It lists the drives on request, reads a drive's
 * table of contents, and turns its minute, second and frame positions into the frame counts the
 * disc id is computed from. The drive list is kept in m_drives; ReadToc lists the drives first if
 * no refresh has happened yet.
 */
#include "ripper/cdtocsource.h"

#include "cdaccess/cdimage.h"
#include "support/configurazione.h"

#include <algorithm>

namespace {

int Frames(std::uint8_t minute, std::uint8_t second, std::uint8_t frame) {
    // Example: 2:03.10 gives (2*60+3) seconds of kCddbFramesPerSecond frames each, plus 10.
    return (minute * 60 + second) * kCddbFramesPerSecond + frame;
}

} // namespace

bool TCdTocSource::InterfaceInstalled() {
    return ::InterfaceInstalled();
}

int TCdTocSource::RefreshDriveCount() {
    GetCdRomDrives(m_drives);
    m_listed = true;
    return m_drives.DriveCount;
}

std::optional<TCddbToc> TCdTocSource::ReadToc(int drive) {
    if (!m_listed)
        RefreshDriveCount();
    TCdToc toc;
    // A failed read and a disc without tracks both give no table, so the look-up treats them
    // alike.
    if (ReadCdTOC(m_drives, drive, toc) != 0 || toc.TrackCount == 0)
        return std::nullopt;
    return CddbTocFromCdToc(toc);
}

QString TCdTocSource::DevicePath(int drive) const {
    // Out-of-range indexes give an empty path instead of reading past the listed slots.
    if (drive < 0 || drive >= m_drives.DriveCount)
        return {};
    return QString::fromStdString(m_drives.Slots[static_cast<std::size_t>(drive)].Device);
}

QStringList TCdTocSource::DriveNames() const {
    QStringList names;
    for (int i = 0; i < m_drives.DriveCount; ++i) {
        const TCdRom& slot = m_drives.Slots[static_cast<std::size_t>(i)];
        QString text = QString::fromStdString(slot.Description).trimmed();
        // A slot without a description falls back to its vendor and product. The path is added in
        // brackets unless the text is empty or equals it, as in "Vendor Drive (/dev/sr0)".
        if (text.isEmpty())
            text = QString::fromStdString(slot.Vendor + " " + slot.ProductId).trimmed();
        const QString device = QString::fromStdString(slot.Device);
        names << (text.isEmpty() || text == device
                      ? device
                      : text + QStringLiteral(" (") + device + QLatin1Char(')'));
    }
    return names;
}

TCddbToc CddbTocFromCdToc(const TCdToc& toc) {
    TCddbToc out;
    // The count is clamped so Entries is never read past CdMaxTocEntries.
    const int count = std::min<int>(toc.TrackCount, CdMaxTocEntries);
    for (int i = 0; i < count; ++i) {
        const TCdTocEntry& e = toc.Entries[static_cast<std::size_t>(i)];
        out.TrackStarts.push_back(Frames(e.Minute, e.Second, e.Frame));
    }
    out.LeadOut = Frames(toc.LeadOutMinute, toc.LeadOutSecond, toc.LeadOutFrame);
    return out;
}

void ApplyRipperDeviceSetting() {
    const QString device = ConfigReadString(QString::fromLatin1(Settings::Ripper),
                                            QString::fromLatin1(Settings::Device), QString());
    // Blanks around the value are dropped, so a value of spaces only counts as empty.
    SetConfiguredCdDevice(device.trimmed().toStdString());
}
