#include "musicbrainz/mbdiscid.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <array>

namespace {

bool Plausible(const TDiscLayout& audio) {
    if (audio.Tracks.empty() || audio.Tracks.size() > 99)
        return false;
    if (audio.FirstTrack() < 1 || audio.LastTrack() > 99 ||
        audio.LastTrack() - audio.FirstTrack() + 1 != static_cast<int>(audio.Tracks.size()))
        return false;
    std::int32_t previous = -1;
    for (std::size_t i = 0; i < audio.Tracks.size(); ++i) {
        const TDiscTrack& t = audio.Tracks[i];
        if (t.Number != audio.FirstTrack() + static_cast<int>(i) || t.Start <= previous)
            return false;
        previous = t.Start;
    }
    return audio.LeadOut > previous;
}

QByteArray Hex(std::uint32_t value, int digits) {
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

} // namespace

QString MusicBrainzDiscId(const TDiscLayout& audio) {
    if (!Plausible(audio))
        return {};
    QByteArray text = Hex(static_cast<std::uint32_t>(audio.FirstTrack()), 2) +
                      Hex(static_cast<std::uint32_t>(audio.LastTrack()), 2);
    std::array<std::uint32_t, 100> offsets{};
    offsets[0] = static_cast<std::uint32_t>(audio.LeadOut);
    for (const TDiscTrack& t : audio.Tracks)
        offsets[static_cast<std::size_t>(t.Number)] = static_cast<std::uint32_t>(t.Start);
    for (const std::uint32_t offset : offsets)
        text += Hex(offset, 8);
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
    QByteArray id = digest.toBase64();
    id.replace('+', '.').replace('/', '_').replace('=', '-');
    return QString::fromLatin1(id);
}

QString MusicBrainzTocParameter(const TDiscLayout& audio) {
    if (!Plausible(audio))
        return {};
    QStringList parts{QString::number(audio.FirstTrack()), QString::number(audio.LastTrack()),
                      QString::number(audio.LeadOut)};
    for (const TDiscTrack& t : audio.Tracks)
        parts << QString::number(t.Start);
    return parts.join(QLatin1Char('+'));
}
