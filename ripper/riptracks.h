#pragma once
// The ripper's track list: one display line per track, each with the tag
// values of its track (NAME=VALUE lines). The scan fills it with numbered
// lines and empty values, the CDDB answer with titles and the disc's
// values; the tag edits read and write one track's values.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TCDInfo;
struct TDiscExtras;

// Names of the per-track values.
namespace TrackKey {
inline constexpr const char* TrackNumber = "TRACKNUMBER";
inline constexpr const char* CdArtist = "CDARTIST";
inline constexpr const char* CdTitle = "CDTITLE";
inline constexpr const char* CdGenre = "CDGENRE";
inline constexpr const char* CdYear = "CDYEAR";
inline constexpr const char* TrackTitle = "TRACKTITLE";
// The album's artist, where the disc data gives one apart from the track's
// (a release of several artists); absent after a CDDB answer.
inline constexpr const char* AlbumArtist = "ALBUMARTIST";
// The disc's number and the number of discs, for a release of several
// (absent for a single disc and after a CDDB answer).
inline constexpr const char* DiscNumber = "DISCNUMBER";
inline constexpr const char* DiscTotal = "DISCTOTAL";
// The MusicBrainz ids of the release and of the track's recording, when the
// disc's data came from there.
inline constexpr const char* MbReleaseId = "MBRELEASEID";
inline constexpr const char* MbRecordingId = "MBRECORDINGID";
// The track's ISRC as the disc itself gives it (its subchannel or its
// sheet); only a valid code is kept, and no look-up replaces it.
inline constexpr const char* Isrc = "ISRC";
} // namespace TrackKey

// One track's values: NAME=VALUE lines; names are compared without regard to
// letter case.
class TTrackValues {
public:
    QString Value(const QString& name) const;
    // Replaces the value, or adds a line for it.
    void SetValue(const QString& name, const QString& value);
    // The same by one of the TrackKey names.
    QString Value(const char* name) const { return Value(QString::fromLatin1(name)); }
    void SetValue(const char* name, const QString& value) {
        SetValue(QString::fromLatin1(name), value);
    }
    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// What the six tag edits show of a track.
struct TTagFields {
    QString Title;
    QString Artist;
    QString Album;
    QString Track;
    QString Genre;
    QString Year;
    bool operator==(const TTagFields&) const = default;
};

class TRipTracks {
public:
    int Count() const { return int(m_lines.size()); }
    const QStringList& Lines() const { return m_lines; }
    const TTrackValues& Values(int index) const { return m_values.at(std::size_t(index)); }
    TTrackValues& Values(int index) { return m_values.at(std::size_t(index)); }

    // One line per track number from first to last inclusive: the prefix, a
    // blank and the number; every track with its number as its only value.
    // The tracks in dataTracks hold no audio: they are never ripped (the
    // window shows them as data).
    // The tracks in unreadableTracks start where the disc's data has ended
    // (an image shorter than its sheet): never ripped either, and shown so.
    void FillFromScan(int firstTrack, int lastTrack, const QString& prefix,
                      const QList<int>& dataTracks = {}, const QList<int>& unreadableTracks = {});
    // Whether the track at the index holds no audio to rip: a data track or
    // an unreadable one.
    bool IsData(int index) const {
        return index >= 0 && std::size_t(index) < m_data.size() && m_data[std::size_t(index)];
    }
    // Whether the track at the index is one the disc holds nothing of.
    bool IsUnreadable(int index) const {
        return index >= 0 && std::size_t(index) < m_unreadable.size() &&
               m_unreadable[std::size_t(index)];
    }
    // Rebuilds the list from a CDDB record, at most as many lines as there
    // were (a look-up before a scan adds none), stopping at a title that is
    // "0". Values typed before are lost; each track keeps the ISRC its disc
    // gave it.
    void FillFromDisc(const TCDInfo& info);
    // After a scan: what the disc tells of itself (one entry per track of
    // the list, in its order). Its CD-TEXT, and a sheet's genre and date,
    // fill the lines and values as a CDDB answer would; a track whose
    // performer is not the disc's has that performer as its artist and the
    // disc's as its album artist. Every track takes its valid ISRC. A disc
    // without text leaves the lines and values as the scan made them.
    void FillFromDiscText(const TDiscExtras& extras);

    // The tag fields of a track; nothing for an index out of the list.
    std::optional<TTagFields> Tags(int index) const;
    // Stores the fields into that track's values only. A track whose artist
    // was the album's before its first edit keeps the two together: its
    // album artist follows every edit of the artist; a guest's track keeps
    // the album's, whatever its artist is edited to.
    void SetTags(int index, const TTagFields& fields);

private:
    QStringList m_lines;
    std::vector<TTrackValues> m_values;
    std::vector<bool> m_data;
    std::vector<bool> m_unreadable;
    // Per track, once its tags are first edited: whether its artist is the
    // album's. Decided on the values as filled, not on what the edits pass
    // through letter by letter (a guest's name may pass the album's).
    std::vector<std::optional<bool>> m_artistIsAlbums;
};
