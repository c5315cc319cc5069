// The tags of a ripped file, written through TagLib on files ffmpeg makes
// in each format and read back with TagLib itself, ffprobe, metaflac and
// opusinfo: every field arrives whole (UTF-8, longer than an ID3v1 field),
// the cover as the format's own picture, the MP3's ID3v1 tag untouched; a
// file that is not of its format, or cannot be written, is refused with the
// cause.
#include "encoders/riptagwriter.h"
#include "media/mp3tag.h"
#include "support/safefile.h"
#include "support/systemerrortext.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

const QString kTitle = QStringLiteral("Canción ñ 日本 — a title well past thirty characters");
const QString kArtist = QStringLiteral("Ñandú Ensemble");
const QString kReleaseId = QStringLiteral("6a2b9a8c-1f3e-4c7d-9b1a-0e5f4d3c2b1a");
const QString kRecordingId = QStringLiteral("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");

struct TRun {
    int exitCode = -1;
    QByteArray out;
};

TRun Run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardOutput()};
}

// One second of a tone in the format, without tags of ffmpeg's own.
bool MakeAudio(const QString& path, const QString& codec) {
    return Run(QStringLiteral("ffmpeg"), {"-v",
                                          "error",
                                          "-y",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:duration=1",
                                          "-ac",
                                          "2",
                                          "-c:a",
                                          codec,
                                          "-map_metadata",
                                          "-1",
                                          "-fflags",
                                          "+bitexact",
                                          "-id3v2_version",
                                          "0",
                                          "-write_xing",
                                          "0",
                                          path})
               .exitCode == 0;
}

QByteArray MakeCover(const QString& path) {
    if (Run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                       "color=red:size=8x8", "-frames:v", "1", path})
            .exitCode != 0)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TRipTagFields AllFields(const QByteArray& cover) {
    TRipTagFields f;
    f.Title = kTitle;
    f.Artist = kArtist;
    f.Album = QStringLiteral("Best of 日本");
    f.AlbumArtist = QStringLiteral("Various Artists");
    f.TrackNumber = 2;
    f.TrackTotal = 12;
    f.DiscNumber = 1;
    f.DiscTotal = 2;
    f.Year = QStringLiteral("1999");
    f.Genre = QStringLiteral("Jazz");
    f.MbReleaseId = kReleaseId;
    f.MbRecordingId = kRecordingId;
    f.Isrc = QStringLiteral("GBAYE0601498");
    f.TrackGain = -3.21;
    f.TrackPeak = 0.988831;
    f.AlbumGain = 1.5;
    f.AlbumPeak = 1.0;
    f.CoverData = cover;
    f.CoverMime = QStringLiteral("image/png");
    f.CoverWidth = 8;
    f.CoverHeight = 8;
    f.CoverDepth = 24;
    return f;
}

QString Q(const TagLib::String& s) {
    return QString::fromStdString(s.to8Bit(true));
}

QByteArray B(const TagLib::ByteVector& v) {
    return QByteArray(v.data(), v.size());
}

// TagLib's unified view of the file's tags: NAME -> first value.
QMap<QString, QString> Properties(const QString& path) {
    QMap<QString, QString> out;
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull())
        return out;
    const TagLib::PropertyMap map = ref.file()->properties();
    for (const auto& [key, values] : map)
        if (!values.isEmpty())
            out.insert(Q(key), Q(values.front()));
    return out;
}

// The front covers as TagLib reads them from the format's own blocks.
QList<QPair<QString, QByteArray>> Covers(const QString& path, TRipTagFormat format) {
    const QByteArray local = QFile::encodeName(path);
    QList<QPair<QString, QByteArray>> out;
    const auto xiph = [&out](const TagLib::List<TagLib::FLAC::Picture*>& list) {
        for (TagLib::FLAC::Picture* p : list)
            if (p->type() == TagLib::FLAC::Picture::FrontCover)
                out.append({Q(p->mimeType()), B(p->data())});
    };
    switch (format) {
    case TRipTagFormat::Mp3: {
        TagLib::MPEG::File file(local.constData());
        if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag())
            for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
                if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
                    p && p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                    out.append({Q(p->mimeType()), B(p->picture())});
        break;
    }
    case TRipTagFormat::Flac: {
        TagLib::FLAC::File file(local.constData());
        xiph(file.pictureList());
        break;
    }
    case TRipTagFormat::OggVorbis: {
        TagLib::Ogg::Vorbis::File file(local.constData());
        xiph(file.tag()->pictureList());
        break;
    }
    case TRipTagFormat::Opus: {
        TagLib::Ogg::Opus::File file(local.constData());
        xiph(file.tag()->pictureList());
        break;
    }
    }
    return out;
}

// The sides, bits per pixel and palette entries of the pictures in the
// Xiph formats' picture blocks, as TagLib reads them.
QList<QList<int>> CoverSizes(const QString& path, TRipTagFormat format) {
    const QByteArray local = QFile::encodeName(path);
    QList<QList<int>> out;
    const auto xiph = [&out](const TagLib::List<TagLib::FLAC::Picture*>& list) {
        for (TagLib::FLAC::Picture* p : list)
            out.append({p->width(), p->height(), p->colorDepth(), p->numColors()});
    };
    if (format == TRipTagFormat::Flac) {
        TagLib::FLAC::File file(local.constData());
        xiph(file.pictureList());
    } else if (format == TRipTagFormat::OggVorbis) {
        TagLib::Ogg::Vorbis::File file(local.constData());
        xiph(file.tag()->pictureList());
    } else if (format == TRipTagFormat::Opus) {
        TagLib::Ogg::Opus::File file(local.constData());
        xiph(file.tag()->pictureList());
    }
    return out;
}

// ffprobe's tags of the file and its streams, names in lower case, and
// whether a stream is an attached picture.
struct TProbe {
    QMap<QString, QString> Tags;
    bool AttachedPicture = false;
    double Duration = 0;
};

TProbe Probe(const QString& path) {
    const TRun run = Run(QStringLiteral("ffprobe"),
                         {"-v", "error", "-show_format", "-show_streams", "-of", "json", path});
    TProbe probe;
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    const auto take = [&probe](const QJsonObject& tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it)
            probe.Tags.insert(it.key().toLower(), it.value().toString());
    };
    const QJsonObject format = root.value("format").toObject();
    take(format.value("tags").toObject());
    probe.Duration = format.value("duration").toString().toDouble();
    for (const QJsonValue& s : root.value("streams").toArray()) {
        take(s.toObject().value("tags").toObject());
        if (s.toObject().value("disposition").toObject().value("attached_pic").toInt() == 1)
            probe.AttachedPicture = true;
    }
    return probe;
}

struct TFormatCase {
    TRipTagFormat Format;
    QString Extension;
    QString Codec;
};

} // namespace

Q_DECLARE_METATYPE(TRipTagFormat)

class TestRipTagWriter : public QObject {
    Q_OBJECT

private slots:
    void everyFieldInEveryFormat_data();
    void everyFieldInEveryFormat();
    void emptyFieldsAreLeftOut();
    void flacCoverUpToItsBlocksLength_data();
    void flacCoverUpToItsBlocksLength();
    void refusedFilesTellTheCause_data();
    void refusedFilesTellTheCause();
};

void TestRipTagWriter::everyFieldInEveryFormat_data() {
    QTest::addColumn<TRipTagFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");
    // TagLib's names for the track and disc numbers: ID3v2 keeps "n/total"
    // in one frame, Vorbis comments have the total apart.
    QTest::addColumn<QString>("trackNumber");
    QTest::newRow("mp3") << TRipTagFormat::Mp3 << "mp3"
                         << "libmp3lame"
                         << "2/12";
    QTest::newRow("ogg") << TRipTagFormat::OggVorbis << "ogg"
                         << "libvorbis"
                         << "2";
    QTest::newRow("flac") << TRipTagFormat::Flac << "flac"
                          << "flac"
                          << "2";
    QTest::newRow("opus") << TRipTagFormat::Opus << "opus"
                          << "libopus"
                          << "2";
}

void TestRipTagWriter::everyFieldInEveryFormat() {
    QFETCH(TRipTagFormat, format);
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    QFETCH(QString, trackNumber);
    QTemporaryDir dir;
    // A temporary name has no extension: the format is the caller's word.
    const QString path = dir.filePath(".lorimel-abc123");
    const QString made = dir.filePath("in." + extension);
    QVERIFY(MakeAudio(made, codec));
    QVERIFY(QFile::rename(made, path));
    const QByteArray cover = MakeCover(dir.filePath("cover.png"));
    QVERIFY(!cover.isEmpty());

    // The MP3's ID3v1 tag is written first, as the run does; it stays as
    // it was, byte for byte.
    QByteArray id3v1;
    if (format == TRipTagFormat::Mp3) {
        Tmp3Tag v1;
        v1.SetTitle(kTitle.toStdString());
        v1.SetArtist(kArtist.toStdString());
        v1.SetTrack(2);
        v1.SaveToFile(QFile::encodeName(path).toStdString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        id3v1 = f.readAll().right(128);
        QVERIFY(id3v1.startsWith("TAG"));
    }

    WriteRipTags(path, format, AllFields(cover));

    const QMap<QString, QString> props = Properties(path);
    const QMap<QString, QString> expected{
        {"TITLE", kTitle},
        {"ARTIST", kArtist},
        {"ALBUM", QStringLiteral("Best of 日本")},
        {"ALBUMARTIST", QStringLiteral("Various Artists")},
        {"TRACKNUMBER", trackNumber},
        {"DATE", QStringLiteral("1999")},
        {"GENRE", QStringLiteral("Jazz")},
        {"MUSICBRAINZ_ALBUMID", kReleaseId},
        {"MUSICBRAINZ_TRACKID", kRecordingId},
        // TSRC in ID3v2, ISRC among Vorbis comments.
        {"ISRC", QStringLiteral("GBAYE0601498")},
        {"REPLAYGAIN_TRACK_GAIN", QStringLiteral("-3.21 dB")},
        {"REPLAYGAIN_TRACK_PEAK", QStringLiteral("0.988831")},
        {"REPLAYGAIN_ALBUM_GAIN", QStringLiteral("1.50 dB")},
        {"REPLAYGAIN_ALBUM_PEAK", QStringLiteral("1.000000")},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(props.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + props.value(it.key())));
    if (format == TRipTagFormat::Mp3) {
        QCOMPARE(props.value("DISCNUMBER"), QStringLiteral("1/2"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.right(128), id3v1);
        // The ID3v2 tag is of version 2.4 and holds UTF-8 text.
        QVERIFY(bytes.startsWith(QByteArray("ID3\x04", 4)));
        QVERIFY(bytes.contains(kTitle.toUtf8()));
    } else {
        QCOMPARE(props.value("TRACKTOTAL"), QStringLiteral("12"));
        QCOMPARE(props.value("DISCNUMBER"), QStringLiteral("1"));
        QCOMPARE(props.value("DISCTOTAL"), QStringLiteral("2"));
    }
    // Opus players read the gains against -23 LUFS, in 1/256 dB.
    QCOMPARE(props.value("R128_TRACK_GAIN"),
             format == TRipTagFormat::Opus ? QStringLiteral("-2102") : QString());
    QCOMPARE(props.value("R128_ALBUM_GAIN"),
             format == TRipTagFormat::Opus ? QStringLiteral("-896") : QString());
    QCOMPARE(Covers(path, format), (QList<QPair<QString, QByteArray>>{{"image/png", cover}}));
    // The picture blocks of FLAC, Vorbis and Opus record the picture's
    // sides and depth.
    if (format != TRipTagFormat::Mp3) {
        QCOMPARE(CoverSizes(path, format), (QList<QList<int>>{{8, 8, 24, 0}}));
    }

    // The formats' own readers agree.
    const TProbe probe = Probe(path);
    QCOMPARE(probe.Tags.value("title"), kTitle);
    QCOMPARE(probe.Tags.value("artist"), kArtist);
    QCOMPARE(probe.Tags.value("album"), QStringLiteral("Best of 日本"));
    QCOMPARE(probe.Tags.value("album_artist", probe.Tags.value("albumartist")),
             QStringLiteral("Various Artists"));
    QVERIFY2(probe.Tags.value("track").startsWith("2"), qPrintable(probe.Tags.value("track")));
    QCOMPARE(probe.Tags.value("date"), QStringLiteral("1999"));
    QVERIFY(probe.AttachedPicture);
    QVERIFY2(qAbs(probe.Duration - 1.0) < 0.1, qPrintable(QString::number(probe.Duration)));
    if (format == TRipTagFormat::Flac) {
        const TRun list = Run(QStringLiteral("metaflac"), {"--list", path});
        QCOMPARE(list.exitCode, 0);
        const QString text = QString::fromUtf8(list.out);
        QVERIFY(text.contains("type: 6 (PICTURE)"));
        QVERIFY(text.contains("MIME type: image/png"));
        QVERIFY2(text.contains("width: 8\n") && text.contains("height: 8\n") &&
                     text.contains("depth: 24\n"),
                 qPrintable(text));
        QVERIFY(text.contains("TITLE=" + kTitle));
        QVERIFY(text.contains("MUSICBRAINZ_TRACKID=" + kRecordingId));
        QVERIFY(text.contains("REPLAYGAIN_TRACK_GAIN=-3.21 dB"));
    }
    if (format == TRipTagFormat::Opus) {
        const TRun info = Run(QStringLiteral("opusinfo"), {path});
        QCOMPARE(info.exitCode, 0);
        const QString text = QString::fromUtf8(info.out);
        QVERIFY(text.contains("TITLE=" + kTitle));
        QVERIFY(text.contains("METADATA_BLOCK_PICTURE="));
        QVERIFY(!text.contains("WARNING"));
    }
}

void TestRipTagWriter::emptyFieldsAreLeftOut() {
    // A rip without a look-up: a number and nothing else. No empty frame or
    // comment, no total without its number, no gains of 0 dB.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.flac");
    QVERIFY(MakeAudio(path, "flac"));
    TRipTagFields f;
    f.TrackNumber = 3;
    f.DiscTotal = 2;                            // without its disc number
    f.Isrc = QStringLiteral("GB-AYE-06-01498"); // printed, no ISRC
    WriteRipTags(path, TRipTagFormat::Flac, f);
    QCOMPARE(Properties(path), (QMap<QString, QString>{{"TRACKNUMBER", "3"}}));
    QVERIFY(Covers(path, TRipTagFormat::Flac).isEmpty());
}

void TestRipTagWriter::flacCoverUpToItsBlocksLength_data() {
    QTest::addColumn<int>("overBy"); // bytes past the largest picture a block holds
    // A FLAC block's length has 24 bits; the picture block's fields take 32
    // bytes of it, and its MIME type ("image/png") 9.
    QTest::newRow("the largest picture") << 0;
    QTest::newRow("one byte more") << 1;
}

void TestRipTagWriter::flacCoverUpToItsBlocksLength() {
    // The largest cover goes in whole and the file stays readable; one byte
    // more is refused with the cause and leaves the file as it was, not a
    // FLAC no reader takes.
    QFETCH(int, overBy);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.flac");
    QVERIFY(MakeAudio(path, "flac"));
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();
    const QByteArray cover(0xFFFFFF - 32 - 9 + overBy, '\x5a');
    TRipTagFields f = AllFields(cover);
    if (overBy > 0) {
        try {
            WriteRipTags(path, TRipTagFormat::Flac, f);
            QFAIL("no error");
        } catch (const EEncodeError& error) {
            QVERIFY2(error.message().contains(path) && error.message().contains("16777174"),
                     qPrintable(error.message()));
        }
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), original);
        return;
    }
    WriteRipTags(path, TRipTagFormat::Flac, f);
    const QList<QPair<QString, QByteArray>> covers = Covers(path, TRipTagFormat::Flac);
    QCOMPARE(covers.size(), 1);
    QVERIFY(covers.first().second == cover);
    QCOMPARE(Properties(path).value("TITLE"), kTitle);
    const TRun probe = Run("ffprobe", {"-v", "error", "-show_format", path});
    QCOMPARE(probe.exitCode, 0);
}

void TestRipTagWriter::refusedFilesTellTheCause_data() {
    QTest::addColumn<TRipTagFormat>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("cause");
    QTest::newRow("text as flac") << TRipTagFormat::Flac << QByteArray("not audio at all\n")
                                  << "non è un file FLAC leggibile";
    QTest::newRow("text as opus") << TRipTagFormat::Opus << QByteArray("OggS but not really")
                                  << "non è un file Opus leggibile";
    QTest::newRow("missing file") << TRipTagFormat::Mp3 << QByteArray() << SystemErrorText(ENOENT);
}

void TestRipTagWriter::refusedFilesTellTheCause() {
    QFETCH(TRipTagFormat, format);
    QFETCH(QByteArray, content);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        WriteRipTags(path, format, AllFields({}));
        QFAIL("no error");
    } catch (const EEncodeError& error) {
        QVERIFY2(error.message().contains(path) && error.message().contains(cause),
                 qPrintable(error.message()));
    }
    // The file is as it was.
    QFile after(path);
    QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), content);
}

QTEST_GUILESS_MAIN(TestRipTagWriter)
#include "test_riptagwriter.moc"
