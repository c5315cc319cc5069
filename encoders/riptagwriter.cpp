/*
 * Rewrites the tags of an already encoded file in place and then flushes it to the disk.
 * WriteRipTags checks first that the file can be read and written, then hands it to one writer per
 * format: MP3 gets ID3v2 frames, FLAC gets a Xiph comment and a picture block, and Ogg Vorbis and
 * Opus get a Xiph comment carrying the picture. VorbisCommentPairs builds the ordered name/value
 * list that the FLAC and Ogg writers share and that the Opus encoder also passes to its library.
 * Every failure throws EEncodeError, with the path and the cause.
 */
#include "encoders/riptagwriter.h"

#include "support/disccodes.h"
#include "support/safefile.h"
#include "support/supportlanguage.h"
#include "support/systemerrortext.h"

#include <QFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include <unistd.h>

namespace {

// The names the values are known by in Vorbis comments, and as TXXX
// descriptions in ID3v2 where there is no frame of their own.
constexpr const char* kIsrc = "ISRC";
constexpr const char* kMbAlbumId = "MUSICBRAINZ_ALBUMID";
constexpr const char* kMbTrackId = "MUSICBRAINZ_TRACKID";
constexpr const char* kTrackGain = "REPLAYGAIN_TRACK_GAIN";
constexpr const char* kTrackPeak = "REPLAYGAIN_TRACK_PEAK";
constexpr const char* kAlbumGain = "REPLAYGAIN_ALBUM_GAIN";
constexpr const char* kAlbumPeak = "REPLAYGAIN_ALBUM_PEAK";
// Opus players read the gains as R128 values: whole 1/256 dB against the
// -23 LUFS reference, 5 dB below ReplayGain's -18 LUFS.
constexpr const char* kR128TrackGain = "R128_TRACK_GAIN";
constexpr const char* kR128AlbumGain = "R128_ALBUM_GAIN";
constexpr double kR128BelowReplayGain = 5.0;
// Where the MusicBrainz tags of MP3 files keep the ids.
constexpr const char* kId3MbAlbumId = "MusicBrainz Album Id";
// The UFID frame's owner identifier, under which the recording id is stored in MP3 files.
constexpr const char* kId3MbOwner = "http://musicbrainz.org";

// Goes through std::string, which QString fills with UTF-8, and marks the result as UTF-8 so
// TagLib does not read the bytes as Latin-1.
TagLib::String Utf8(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

TagLib::ByteVector Bytes(const QByteArray& bytes) {
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

// Two decimals with the unit, as ReplayGain tags write it: -7.456 gives "-7.46 dB".
QString GainText(double gain) {
    return QString::asprintf("%.2f dB", gain);
}

// Six decimals: a peak of 0.98 gives "0.980000".
QString PeakText(double peak) {
    return QString::asprintf("%.6f", peak);
}

// Moves the gain to the -23 LUFS reference and counts it in 1/256 dB, clamped to a signed 16-bit
// value. A ReplayGain of -7.0 dB gives (-7 - 5) * 256 = "-3072"; a gain of +200 dB gives 49920,
// which becomes 32767.
QString R128Text(double replayGain) {
    const double q78 = std::round((replayGain - kR128BelowReplayGain) * 256.0);
    return QString::number(static_cast<int>(std::clamp(q78, -32768.0, 32767.0)));
}

// Zero or negative gives an empty text, which the callers then leave out.
QString Number(int n) {
    return n > 0 ? QString::number(n) : QString();
}

// "n" or "n/total" as ID3v2 numbers its track and disc; empty without n.
QString NumberOfTotal(int n, int total) {
    // (3, 12) gives "3/12", (3, 0) gives "3", and (0, 12) gives "" because a total is never
    // written without its number.
    if (n <= 0)
        return {};
    return total > 0 ? QStringLiteral("%1/%2").arg(n).arg(total) : QString::number(n);
}

[[noreturn]] void Fail(const QString& path, const QString& cause) {
    throw EEncodeError(Translate(QStringLiteral("MSG_ENC_TAG_SCRITTURA"),
                                 QStringLiteral("Impossibile scrivere i tag di %1: %2"))
                           .arg(path, cause));
}

QString NotReadable(const QString& format) {
    return Translate(QStringLiteral("MSG_ENC_TAG_FORMATO"),
                     QStringLiteral("non è un file %1 leggibile"))
        .arg(format);
}

QString SaveFailed() {
    return Translate(QStringLiteral("MSG_ENC_TAG_SALVA"),
                     QStringLiteral("la libreria dei tag non ha potuto salvarli"));
}

// TagLib writes through its own buffers and tells only whether it could:
// the bytes are flushed to the disk here, with the result checked, before
// the file is put in place.
void SyncFile(const QString& path) {
    // It is opened only to get a descriptor for fsync. Qt's error text explains a failed open.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        Fail(path, file.errorString());
    if (::fsync(file.handle()) != 0)
        Fail(path, SystemErrorText(errno));
}

void SetText(TagLib::ID3v2::Tag& tag, const char* id, const QString& value) {
    // Every frame with this id goes first, so there is never a duplicate and an empty value clears
    // the field.
    tag.removeFrames(id);
    if (value.isEmpty())
        return;
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id),
                                                                          TagLib::String::UTF8);
    frame->setText(Utf8(value));
    tag.addFrame(frame.release());
}

void SetUserText(TagLib::ID3v2::Tag& tag, const char* description, const QString& value) {
    // find returns one frame at a time, and a file may hold several TXXX frames with the same
    // description, so the loop runs until none is left.
    while (TagLib::ID3v2::UserTextIdentificationFrame* old =
               TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description))
        tag.removeFrame(old);
    if (value.isEmpty())
        return;
    auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF8);
    frame->setDescription(description);
    frame->setText(Utf8(value));
    tag.addFrame(frame.release());
}

void WriteMp3(const QString& path, const QByteArray& local, const TRipTagFields& f) {
    // false: the audio properties are not read, only the tags.
    TagLib::MPEG::File file(local.constData(), false);
    if (!file.isValid())
        Fail(path, NotReadable(QStringLiteral("MP3")));
    // true creates the tag when the file has none, so the pointer is not null.
    TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
    SetText(tag, "TIT2", f.Title);
    SetText(tag, "TPE1", f.Artist);
    SetText(tag, "TALB", f.Album);
    SetText(tag, "TPE2", f.AlbumArtist);
    SetText(tag, "TRCK", NumberOfTotal(f.TrackNumber, f.TrackTotal));
    SetText(tag, "TPOS", NumberOfTotal(f.DiscNumber, f.DiscTotal));
    SetText(tag, "TDRC", f.Year);
    SetText(tag, "TCON", f.Genre);
    SetText(tag, "TSRC", ValidIsrc(f.Isrc));
    SetUserText(tag, kId3MbAlbumId, f.MbReleaseId);
    // Every UFID frame is removed, whatever its owner. The recording id is then stored as Latin-1
    // bytes.
    tag.removeFrames("UFID");
    if (!f.MbRecordingId.isEmpty())
        tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(
            kId3MbOwner, Bytes(f.MbRecordingId.toLatin1())));
    // An unset value becomes an empty text, so SetUserText removes the frame instead of writing
    // one.
    const auto optional = [](const std::optional<double>& v, QString (*text)(double)) {
        return v ? text(*v) : QString();
    };
    SetUserText(tag, kTrackGain, optional(f.TrackGain, GainText));
    SetUserText(tag, kTrackPeak, optional(f.TrackPeak, PeakText));
    SetUserText(tag, kAlbumGain, optional(f.AlbumGain, GainText));
    SetUserText(tag, kAlbumPeak, optional(f.AlbumPeak, PeakText));
    // Every attached picture is dropped; at most the one front cover is written back.
    tag.removeFrames("APIC");
    if (!f.CoverData.isEmpty()) {
        auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        picture->setTextEncoding(TagLib::String::UTF8);
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setMimeType(Utf8(f.CoverMime));
        picture->setPicture(Bytes(f.CoverData));
        tag.addFrame(picture.release());
    }
    // Only the ID3v2 tag is written: the ID3v1 tag at the file's end stays
    // byte for byte as it was.
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                   TagLib::File::DoNotDuplicate))
        Fail(path, SaveFailed());
}

// Both the FLAC picture block and the Ogg comment's picture use this. The caller hands ownership
// to TagLib through release().
std::unique_ptr<TagLib::FLAC::Picture> Cover(const TRipTagFields& f) {
    auto picture = std::make_unique<TagLib::FLAC::Picture>();
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(Utf8(f.CoverMime));
    picture->setData(Bytes(f.CoverData));
    picture->setWidth(f.CoverWidth);
    picture->setHeight(f.CoverHeight);
    picture->setColorDepth(f.CoverDepth);
    picture->setNumColors(f.CoverColours);
    return picture;
}

// opus adds the R128 gains alongside the ReplayGain fields; FLAC and Vorbis get only the
// ReplayGain fields.
void SetComments(TagLib::Ogg::XiphComment& comment, const TRipTagFields& f, bool opus) {
    const TEncodeTags pairs = VorbisCommentPairs(f);
    // Every name this writer knows goes first, so that an empty field
    // leaves none of the encoder's behind.
    for (const char* name :
         {"TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "TRACKNUMBER", "TRACKTOTAL", "DISCNUMBER",
          "DISCTOTAL", "DATE", "GENRE", kIsrc, kMbAlbumId, kMbTrackId, kTrackGain, kTrackPeak,
          kAlbumGain, kAlbumPeak, kR128TrackGain, kR128AlbumGain})
        comment.removeFields(name);
    // false appends instead of replacing, so a name that comes twice (two artists) keeps both
    // values.
    for (const auto& [name, value] : pairs)
        comment.addField(Utf8(name), Utf8(value), false);
    // Only the gains have R128 fields; the peaks stay as ReplayGain text.
    if (opus) {
        if (f.TrackGain)
            comment.addField(kR128TrackGain, Utf8(R128Text(*f.TrackGain)));
        if (f.AlbumGain)
            comment.addField(kR128AlbumGain, Utf8(R128Text(*f.AlbumGain)));
    }
}

// Used for both Ogg file classes: each one's tag() is a Xiph comment.
template <typename TOggFile>
void WriteOgg(const QString& path, const QByteArray& local, const TRipTagFields& f, bool opus,
              const QString& formatName) {
    TOggFile file(local.constData(), false);
    // A file without a comment header is reported as not readable, the same as an invalid one.
    if (!file.isValid() || !file.tag())
        Fail(path, NotReadable(formatName));
    TagLib::Ogg::XiphComment& comment = *file.tag();
    SetComments(comment, f, opus);
    // The old pictures are removed before the new cover is added, so the file holds at most one.
    comment.removeAllPictures();
    if (!f.CoverData.isEmpty())
        comment.addPicture(Cover(f).release());
    if (!file.save())
        Fail(path, SaveFailed());
}

// A FLAC metadata block's length has 24 bits; a picture block spends 32
// bytes of it on its fields, besides the MIME type and the picture (there
// is no description). TagLib writes a longer one as it is, which leaves a
// file no reader takes: it is refused before anything is written.
constexpr qint64 kFlacBlockMax = 0xFFFFFF;
constexpr qint64 kFlacPictureFields = 32;

// With "image/jpeg" (10 bytes), the largest cover is 16777215 - 32 - 10 = 16777173 bytes; one byte
// more is refused.
void CheckFlacPicture(const QString& path, const TRipTagFields& f) {
    if (f.CoverData.isEmpty())
        return;
    const qint64 block =
        kFlacPictureFields + f.CoverMime.toUtf8().size() + qint64(f.CoverData.size());
    if (block > kFlacBlockMax)
        Fail(path, Translate(QStringLiteral("MSG_ENC_TAG_COPERTINA_GRANDE"),
                             QStringLiteral("la copertina (%1 byte) supera quanto un file FLAC "
                                            "può contenere (%2 byte)"))
                       .arg(qulonglong(f.CoverData.size()))
                       .arg(qulonglong(kFlacBlockMax - kFlacPictureFields -
                                       f.CoverMime.toUtf8().size())));
}

void WriteFlac(const QString& path, const QByteArray& local, const TRipTagFields& f) {
    // The check runs before the file is opened, so a cover that is too large leaves the file
    // untouched.
    CheckFlacPicture(path, f);
    TagLib::FLAC::File file(local.constData(), false);
    if (!file.isValid())
        Fail(path, NotReadable(QStringLiteral("FLAC")));
    // true creates the comment block when the file has none.
    SetComments(*file.xiphComment(true), f, false);
    file.removePictures();
    if (!f.CoverData.isEmpty())
        file.addPicture(Cover(f).release());
    if (!file.save())
        Fail(path, SaveFailed());
}

} // namespace

// The order here is the order the fields are written. Empty texts and zero numbers are skipped
// through add, and ISRC passes ValidIsrc first, while the MusicBrainz ids are written as given.
TEncodeTags VorbisCommentPairs(const TRipTagFields& f) {
    TEncodeTags pairs;
    const auto add = [&pairs](const char* name, const QString& value) {
        if (!value.isEmpty())
            pairs.emplace_back(QString::fromLatin1(name), value);
    };
    add("TITLE", f.Title);
    add("ARTIST", f.Artist);
    add("ALBUM", f.Album);
    add("ALBUMARTIST", f.AlbumArtist);
    add("TRACKNUMBER", Number(f.TrackNumber));
    // A total is written only with its number: number 0 with total 12 writes neither field.
    if (f.TrackNumber > 0)
        add("TRACKTOTAL", Number(f.TrackTotal));
    add("DISCNUMBER", Number(f.DiscNumber));
    if (f.DiscNumber > 0)
        add("DISCTOTAL", Number(f.DiscTotal));
    add("DATE", f.Year);
    add("GENRE", f.Genre);
    add(kIsrc, ValidIsrc(f.Isrc));
    add(kMbAlbumId, f.MbReleaseId);
    add(kMbTrackId, f.MbRecordingId);
    if (f.TrackGain)
        add(kTrackGain, GainText(*f.TrackGain));
    if (f.TrackPeak)
        add(kTrackPeak, PeakText(*f.TrackPeak));
    if (f.AlbumGain)
        add(kAlbumGain, GainText(*f.AlbumGain));
    if (f.AlbumPeak)
        add(kAlbumPeak, PeakText(*f.AlbumPeak));
    return pairs;
}

void WriteRipTags(const QString& path, TRipTagFormat format, const TRipTagFields& fields) {
    // TagLib's constructors take a char path, so the name is converted to the file system's local
    // encoding.
    const QByteArray local = QFile::encodeName(path);
    // TagLib opens a file it cannot write read-only and then only says that
    // saving failed: the cause is looked up first.
    if (::access(local.constData(), R_OK | W_OK) != 0)
        Fail(path, SystemErrorText(errno));
    switch (format) {
    case TRipTagFormat::Mp3:
        WriteMp3(path, local, fields);
        break;
    case TRipTagFormat::Flac:
        WriteFlac(path, local, fields);
        break;
    case TRipTagFormat::OggVorbis:
        WriteOgg<TagLib::Ogg::Vorbis::File>(path, local, fields, false,
                                            QStringLiteral("Ogg Vorbis"));
        break;
    case TRipTagFormat::Opus:
        WriteOgg<TagLib::Ogg::Opus::File>(path, local, fields, true, QStringLiteral("Opus"));
        break;
    }
    // Runs after each format's save, so every written file is flushed before its caller moves it
    // into place.
    SyncFile(path);
}
