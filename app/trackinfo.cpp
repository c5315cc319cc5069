/*
 * Builds what the tag panel and labels show for a track by choosing a reader from the file's
 * extension: MP3, WMA and Ogg readers of the program's own, or the tag library for any other kind.
 * A std::exception from a reader becomes the Error text, and the fields set before the throw stay.
 * Saving checks the extension and the track number before writing a fresh ID3v1 tag.
 */
#include "app/trackinfo.h"

#include "app/tagreader.h"

#include "media/mediaerror.h"
#include "media/mp3tag.h"
#include "media/mpegaudio.h"
#include "media/oggvorbis.h"
#include "media/wmafile.h"

#include <QFile>
#include <QFileInfo>
#include <string>

namespace {

// The readers open files by their bytes in the file system's encoding.
std::string NativePath(const QString& path) {
    // QFile::encodeName gives the path's bytes in the local file system encoding.
    return QFile::encodeName(path).toStdString();
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The extension as written, dot included ("" when the name has none).
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "/a.b/song.Mp3" gives ".Mp3"; "README" gives ""; "archive.tar.gz" gives ".gz" because the
    // last dot counts.
    return dot < 0 ? QString() : name.mid(dot);
}

QString Kbits(std::int64_t rate) {
    return QString::number(rate) + QStringLiteral(" kBit/s");
}
QString Khz(std::int64_t hertz) {
    // Integer division truncates: 44100 Hz shows as "44 kHz", 22050 Hz as "22 kHz".
    return QString::number(hertz / 1000) + QStringLiteral(" kHz");
}

void ReadMp3(const QString& path, TTrackInfo& info) {
    Tmp3Tag tag;
    tag.LoadFromFile(NativePath(path));
    info.Title = Text(tag.Title());
    info.Artist = Text(tag.Artist());
    info.Year = Text(tag.Year());
    info.Album = Text(tag.Album());
    info.Track = QString::number(tag.Track());
    info.Comment = Text(tag.Comment());
    info.Genre = Text(tag.Genre());

    TAudioInfo stream;
    stream.ReadFile(NativePath(path));
    // A VBR stream shows a label instead of one header's rate.
    info.BitRateText = stream.IsVBR ? QStringLiteral("VBR bitrate") : Kbits(stream.Header.BitRate);
    info.FrequencyText = Khz(stream.Header.SampleRate);
    info.ExtensionText =
        QStringLiteral("(mpeg layer ") + QString::fromUtf8(stream.Header.LayerName()) + u')';
    info.DurationMs = stream.DurationMs;
}

} // namespace

TTrackInfo ReadTrackInfo(const QString& path) {
    TTrackInfo info;
    const QString extension = ExtensionOf(path);
    const QString upper = extension.toUpper();
    // The kind keeps the extension as written, so "x.Ogg" shows "( .Ogg file )".
    const QString kind = QStringLiteral("( ") + extension + QStringLiteral(" file )");
    try {
        // Comparing upper case lets ".mp3" and ".Mp3" take the same reader.
        if (upper == QLatin1String(".MP3")) {
            ReadMp3(path, info);
        } else if (upper == QLatin1String(".WMA")) {
            TWMAfile wma;
            wma.ReadFile(NativePath(path));
            info.Title = Text(wma.Title);
            info.Artist = Text(wma.Artist);
            info.Year = Text(wma.Year);
            info.Album = Text(wma.Album);
            info.Track = QString::number(wma.Track);
            info.Comment = Text(wma.Comment);
            info.Genre = Text(wma.Genre);
            info.BitRateText = Kbits(wma.BitRate);
            info.FrequencyText = Khz(wma.SampleRate);
            info.ExtensionText = kind;
        } else if (upper == QLatin1String(".OGG")) {
            TOggVorbis ogg;
            ogg.ReadFile(NativePath(path));
            info.Title = Text(ogg.Title);
            info.Artist = Text(ogg.Artist);
            info.Album = Text(ogg.Album);
            info.Track = QString::number(ogg.Track);
            info.Comment = Text(ogg.Comment);
            info.Genre = Text(ogg.Genre);
            // The date of an Ogg file is not a year: the field stays empty.
            info.BitRateText = Kbits(ogg.BitRate());
            info.FrequencyText = Khz(ogg.SampleRate);
            info.ExtensionText = kind;
        } else {
            // No reader of our own for this kind: the labels say what it is,
            // with the rates the tag library finds in the stream (zero when
            // it finds none), rather than keep those of the track before.
            info.ExtensionText = extension.isEmpty() ? QStringLiteral("( file )") : kind;
            // The picture is not asked for: only the stream's rates are used here.
            TFileTagsRequest request;
            request.Picture = false;
            const TFileTags stream = ReadTagsOf(NativePath(path), request);
            // A rate of zero keeps the default "0 kBit/s" or "0 kHz" label.
            if (stream.BitRateKbps > 0)
                info.BitRateText = Kbits(stream.BitRateKbps);
            if (stream.SampleRateHz > 0)
                info.FrequencyText = Khz(stream.SampleRateHz);
        }
    } catch (const std::exception& e) {
        // Only std::exception is caught; an exception with empty text gets a message naming the
        // path.
        info.Error = QString::fromUtf8(e.what());
        if (info.Error.isEmpty())
            info.Error = QStringLiteral("Unable to read %1").arg(path);
    }
    return info;
}

TSaveTagResult SaveTrackTag(const QString& path, const TTagFields& fields) {
    if (ExtensionOf(path).toUpper() != QLatin1String(".MP3"))
        return TSaveTagResult::NotMp3;
    // The tag keeps the track in one byte: anything else would be stored
    // as another number.
    bool isNumber = false;
    // Base 10 on trimmed text: " 7 " gives 7, while "", "7a" and "256" are refused.
    const int track = fields.Track.trimmed().toInt(&isNumber, 10);
    if (!isNumber || track < 0 || track > 255)
        return TSaveTagResult::WrongTrack;

    Tmp3Tag tag;
    tag.SetAlbum(fields.Album.toStdString());
    tag.SetArtist(fields.Artist.toStdString());
    tag.SetComment(fields.Comment.toStdString());
    const QString genre = fields.Genre;
    const auto genres = Tmp3Tag::Genres();
    bool listed = false;
    // The genre name is matched case-insensitively, so "rock" selects the listed "Rock" and its
    // index becomes the genre ID.
    for (std::size_t i = 0; i < genres.size(); ++i) {
        const QString name = QString::fromUtf8(genres[i].data(), qsizetype(genres[i].size()));
        if (name.compare(genre, Qt::CaseInsensitive) == 0) {
            tag.SetGenreID(static_cast<std::int32_t>(i));
            listed = true;
            break;
        }
    }
    if (!listed)
        tag.SetGenre(genre.toStdString());
    tag.SetTitle(fields.Title.toStdString());
    tag.SetTrack(track);
    tag.SetYear(fields.Year.toStdString());
    // Errors from writing propagate to the caller; nothing here catches them.
    tag.SaveToFile(NativePath(path));
    return TSaveTagResult::Saved;
}
