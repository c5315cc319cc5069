#include "verify/cuesheet.h"

#include "support/disccodes.h"
#include "verify/savetext.h"

namespace {

QString Clean(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('\'');
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                 c == QChar::ParagraphSeparator)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out.trimmed();
}

QString Quoted(const QString& value) {
    return QLatin1Char('"') + Clean(value) + QLatin1Char('"');
}

// REM values are single words or quoted.
QString RemValue(const QString& value) {
    const QString clean = Clean(value);
    return clean.contains(QLatin1Char(' ')) ? Quoted(clean) : clean;
}

} // namespace

QString CueSheetText(const TCueSheet& sheet) {
    const QString eol = QStringLiteral("\r\n");
    QString text;
    if (!Clean(sheet.Genre).isEmpty())
        text += QStringLiteral("REM GENRE ") + RemValue(sheet.Genre) + eol;
    if (!Clean(sheet.Date).isEmpty())
        text += QStringLiteral("REM DATE ") + RemValue(sheet.Date) + eol;
    if (!Clean(sheet.DiscId).isEmpty())
        text += QStringLiteral("REM DISCID ") + RemValue(sheet.DiscId) + eol;
    if (!Clean(sheet.DiscNumber).isEmpty())
        text += QStringLiteral("REM DISCNUMBER ") + RemValue(sheet.DiscNumber) + eol;
    if (IsCatalogNumber(sheet.Catalog))
        text += QStringLiteral("CATALOG ") + sheet.Catalog + eol;
    text += QStringLiteral("PERFORMER ") + Quoted(sheet.Performer) + eol;
    text += QStringLiteral("TITLE ") + Quoted(sheet.Title) + eol;
    for (const TCueTrack& track : sheet.Tracks) {
        const bool mp3 = track.File.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
        text += QStringLiteral("FILE ") + Quoted(track.File) +
                (mp3 ? QStringLiteral(" MP3") : QStringLiteral(" WAVE")) + eol;
        text += QStringLiteral("  TRACK %1 AUDIO").arg(track.Number, 2, 10, QLatin1Char('0')) + eol;
        text += QStringLiteral("    TITLE ") + Quoted(track.Title) + eol;
        text += QStringLiteral("    PERFORMER ") +
                Quoted(track.Performer.isEmpty() ? sheet.Performer : track.Performer) + eol;
        if (track.PreEmphasis)
            text += QStringLiteral("    FLAGS PRE") + eol;
        if (IsIsrc(track.Isrc))
            text += QStringLiteral("    ISRC ") + track.Isrc + eol;
        text += QStringLiteral("    INDEX 01 00:00:00") + eol;
    }
    return text;
}

bool WriteCueSheet(const QString& path, const TCueSheet& sheet, QString* error, TReplace replace) {
    return SaveTextFile(path, CueSheetText(sheet), error, replace);
}
