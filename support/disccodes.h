#pragma once
// The codes a disc carries beside its audio: the ISRC of a track and the
// media catalogue number of the disc. A value that is not one is never
// written anywhere (tags, sheet, log): a drive's garbled subchannel or a
// sheet's typing error would otherwise pass for a code.
#include <QString>

// 12 characters, upper-case letters and digits: country, registrant, year
// and designation, without the hyphens of their printed form.
inline bool IsIsrc(const QString& code) {
    if (code.size() != 12)
        return false;
    for (const QChar c : code)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return true;
}

// 13 digits (the disc's EAN/UPC barcode).
inline bool IsCatalogNumber(const QString& code) {
    if (code.size() != 13)
        return false;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The code when it is one, else nothing.
inline QString ValidIsrc(const QString& code) {
    return IsIsrc(code) ? code : QString();
}
inline QString ValidCatalogNumber(const QString& code) {
    return IsCatalogNumber(code) ? code : QString();
}
