// Display names remembered per file: the names stay those read from the
// files, a changed file is read again (also a tag saved a moment ago), the
// file-name mode never consults the tags, and the memory stays bounded.
// Every format shows the title of its own tags (files made by ffmpeg), the
// ID3v1 tag standing in where nothing else has one.
#include "app/displaynames.h"
#include "app/playercontroller.h"
#include "app/trackinfo.h"
#include "common/testhome.h"
#include "media/mp3tag.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <chrono>

namespace {

constexpr std::int64_t kHourNs = 3600LL * 1'000'000'000;

std::int64_t RealNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A few silent MPEG frames, as a player would find them before the tag.
QByteArray Frames() {
    QByteArray out;
    for (int f = 0; f < 4; ++f) {
        out.append("\xFF\xFB\x90\x64", 4);
        out.append(417 - 4, '\0');
    }
    return out;
}

// An ID3v2.3 tag holding only a title (Latin-1).
QByteArray Id3v2Title(const QByteArray& title) {
    QByteArray frame = "TIT2";
    const qsizetype size = title.size() + 1;
    frame.append(char(0)).append(char(0)).append(char(size >> 8)).append(char(size & 0xFF));
    frame.append(2, '\0').append('\0').append(title);
    QByteArray tag = "ID3";
    tag.append(char(3)).append(2, '\0');
    tag.append(char(0))
        .append(char(0))
        .append(char(frame.size() >> 7))
        .append(char(frame.size() & 0x7F));
    return tag + frame;
}

QByteArray LittleEndian32(quint32 v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

// An APEv2 tag (footer only) holding only a title.
QByteArray ApeTitle(const QByteArray& title) {
    const QByteArray item =
        LittleEndian32(quint32(title.size())) + LittleEndian32(0) + "Title" + '\0' + title;
    QByteArray footer = "APETAGEX" + LittleEndian32(2000) +
                        LittleEndian32(quint32(item.size() + 32)) + LittleEndian32(1) +
                        LittleEndian32(0);
    footer.append(8, '\0');
    return item + footer;
}

void WriteTitle(const QString& path, const QString& title) {
    Tmp3Tag tag;
    tag.SetTitle(title.toStdString());
    tag.SaveToFile(QFile::encodeName(path).toStdString());
}

TTagFields Fields(const QString& title) {
    TTagFields fields;
    fields.Title = title;
    fields.Artist = QStringLiteral("Artista");
    fields.Track = QStringLiteral("1");
    return fields;
}

const QString kUnicodeTitle = QStringLiteral("Canción ☃ 歌");

// Makes a half-second tone with ffmpeg's encoder `codec` (and any further
// output options), tagged with kUnicodeTitle unless `tagged` is false.
bool Encode(const QString& path, const QStringList& codec, bool tagged) {
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"};
    if (tagged)
        args << "-metadata"
             << "title=" + kUnicodeTitle << "-metadata"
             << "artist=Björk";
    else
        args << "-map_metadata"
             << "-1";
    args << codec << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

TFileStamp BaseStamp() {
    TFileStamp s;
    s.Device = 2049;
    s.Inode = 1234;
    s.Size = 4096;
    s.ModifiedNs = 1'000'000'000'000'000'000;
    s.ChangedNs = 1'000'000'000'000'000'000;
    return s;
}

} // namespace

class TestDisplayNames : public QObject {
    Q_OBJECT

private slots:
    void init() {
        DisplayNameCache().Clear();
        DisplayNameCache().Now = RealNowNs;
    }
    void cleanupTestCase() { init(); }

    // Names as read from the files, the same when remembered, and file names
    // whenever they are asked for, remembered or not.
    void sameNamesRemembered_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // "dir" makes a folder; empty: nothing
        QTest::addColumn<QString>("title");      // written as an ID3v1 tag when not empty
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("remembered");
        const QByteArray frames = Frames();
        QTest::newRow("title trimmed") << "a.mp3" << frames << "  Canzone  "
                                       << "Canzone" << true;
        QTest::newRow("upper-case extension") << "b.MP3" << frames << "Titolo"
                                              << "Titolo" << true;
        QTest::newRow("blank title") << "c.mp3" << frames << "   "
                                     << "c.mp3" << true;
        QTest::newRow("no tag") << "d.mp3" << frames << ""
                                << "d.mp3" << true;
        QTest::newRow("short file") << "e.mp3" << QByteArray("xy") << ""
                                    << "e.mp3" << true;
        QTest::newRow("other extension") << "f.wav" << frames << "Titolo"
                                         << "f.wav" << true;
        // Another tag before ID3v1, found where it is and preferred to it.
        QTest::newRow("ID3v2 and a different ID3v1 title")
            << "i.mp3" << Id3v2Title("Nuovo") + frames << "Vecchio"
            << "Nuovo" << true;
        QTest::newRow("ID3v2 after junk, before the first frame")
            << "j.mp3" << QByteArray(300, 'x') + Id3v2Title("Dopo") + frames << "Vecchio"
            << "Dopo" << true;
        QTest::newRow("APE tag before ID3v1") << "k.mp3" << frames + ApeTitle("Ape") << "Vecchio"
                                              << "Ape" << true;
        QTest::newRow("blank ID3v2 title") << "l.mp3" << Id3v2Title("  ") + frames << "Vecchio"
                                           << "Vecchio" << true;
        QTest::newRow("ID3v2 only, short file") << "m.mp3" << Id3v2Title("Breve") << ""
                                                << "Breve" << true;
        QTest::newRow("missing") << "g.mp3" << QByteArray() << ""
                                 << "g.mp3" << false;
        QTest::newRow("folder") << "h.mp3" << QByteArray("dir") << ""
                                << "h.mp3" << false;
    }
    void sameNamesRemembered() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(bool, remembered);
        TTestHome home;
        const QString path = home.file(QStringLiteral("Musica/") + file);
        if (content == "dir")
            QVERIFY(QDir().mkpath(path));
        else if (!content.isEmpty())
            home.write(QStringLiteral("Musica/") + file, content);
        if (!title.isEmpty())
            WriteTitle(path, title);
        // Files of a collection are older than the moment they are read.
        const std::int64_t later = RealNowNs() + kHourNs;
        DisplayNameCache().Now = [later] { return later; };

        QCOMPARE(DisplayNameOf(path, false), shown);
        QCOMPARE(DisplayNameCache().Count(), qsizetype(remembered ? 1 : 0));
        QCOMPARE(DisplayNameOf(path, false), shown);
        QCOMPARE(DisplayNameCache().Hits(), qsizetype(remembered ? 1 : 0));
        QCOMPARE(DisplayNameOf(path, true), file);
        QCOMPARE(DisplayNameCache().Hits(), qsizetype(remembered ? 1 : 0));
    }

    // The title of each format's own tags, whatever the extension's case;
    // ID3v1 where it is the only tag; the file name for a file without
    // tags or whose bytes are damaged or foreign.
    void ownTagsOfEveryFormat_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<bool>("tagged");
        // "v1 <title>" (through Tmp3Tag), "utf8v1" (kUnicodeTitle in an ID3v1
        // block as ffmpeg writes it), "cut <bytes>", "garbage"
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown");
        const QStringList mp3{"-c:a", "libmp3lame", "-id3v2_version", "3", "-write_id3v1", "0"};
        const QString title = kUnicodeTitle;
        QTest::newRow("MP3, ID3v2 only") << "a.mp3" << mp3 << true << "" << title;
        QTest::newRow("MP3, ID3v2 before another ID3v1 title")
            << "b.MP3" << QStringList{"-c:a", "libmp3lame", "-write_id3v1", "1"} << true
            << "v1 Vecchio" << title;
        QTest::newRow("MP3, ID3v1 only") << "c.mp3" << mp3 << false << "utf8v1" << title;
        QTest::newRow("FLAC") << "d.flac" << QStringList{"-c:a", "flac"} << true << "" << title;
        QTest::newRow("Opus") << "e.opus" << QStringList{"-c:a", "libopus"} << true << "" << title;
        QTest::newRow("Ogg Vorbis")
            << "f.ogg" << QStringList{"-c:a", "libvorbis"} << true << "" << title;
        QTest::newRow("M4A (AAC)") << "g.m4a" << QStringList{"-c:a", "aac"} << true << "" << title;
        QTest::newRow("WMA") << "h.wma" << QStringList{"-c:a", "wmav2"} << true << "" << title;
        QTest::newRow("MP3 without tags") << "i.mp3" << mp3 << false << ""
                                          << "i.mp3";
        QTest::newRow("FLAC without tags") << "j.flac" << QStringList{"-c:a", "flac"} << false << ""
                                           << "j.flac";
        QTest::newRow("FLAC cut before its comment")
            << "k.flac" << QStringList{"-c:a", "flac"} << true << "cut 60"
            << "k.flac";
        QTest::newRow("MP3 cut inside its ID3v2 tag") << "l.mp3" << mp3 << true << "cut 16"
                                                      << "l.mp3";
        QTest::newRow("garbage under a tagged format's name")
            << "m.m4a" << QStringList{"-c:a", "aac"} << true << "garbage"
            << "m.m4a";
    }
    void ownTagsOfEveryFormat() {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(bool, tagged);
        QFETCH(QString, change);
        QFETCH(QString, shown);
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed (Debian package ffmpeg)");
        TTestHome home;
        const QString path = home.file(QStringLiteral("Musica/") + file);
        // ffmpeg picks the container by the extension's case-folded name.
        const QString made =
            home.file(QStringLiteral("Musica/made.") + file.section(u'.', -1).toLower());
        QVERIFY(Encode(made, codec, tagged));
        QVERIFY(QFile::rename(made, path));
        if (change.startsWith(QLatin1String("v1 "))) {
            WriteTitle(path, change.mid(3));
        } else if (change == QLatin1String("utf8v1")) {
            QByteArray block = "TAG" + kUnicodeTitle.toUtf8();
            block.resize(127, '\0');
            block.append(char(255));
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(block), qint64(128));
        } else if (change.startsWith(QLatin1String("cut "))) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(change.mid(4).toInt()));
        } else if (change == QLatin1String("garbage")) {
            QByteArray noise(4096, '\0');
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char(i * 7919 % 251);
            home.write(QStringLiteral("Musica/") + file, noise);
        }
        QCOMPARE(DisplayNameOf(path, false), shown);
    }

    // The track panel's rates of the kinds without a reader of our own come
    // from their streams, not a bare "0 kBit/s" and "0 kHz".
    void rateFiguresOfOtherFormats_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QString>("frequency");
        QTest::newRow("FLAC") << "a.flac" << QStringList{"-c:a", "flac"} << "44 kHz";
        QTest::newRow("Opus") << "b.opus" << QStringList{"-c:a", "libopus"} << "48 kHz";
        QTest::newRow("M4A (AAC)") << "c.m4a" << QStringList{"-c:a", "aac", "-ar", "22050"}
                                   << "22 kHz";
    }
    void rateFiguresOfOtherFormats() {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(QString, frequency);
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed (Debian package ffmpeg)");
        TTestHome home;
        const QString path = home.file(QStringLiteral("Musica/") + file);
        QVERIFY(Encode(path, codec, true));
        const TTrackInfo info = ReadTrackInfo(path);
        QVERIFY(!info.Failed());
        QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]* kBit/s$"))
                     .match(info.BitRateText)
                     .hasMatch(),
                 qPrintable(info.BitRateText));
        QCOMPARE(info.FrequencyText, frequency);
        QCOMPARE(info.ExtensionText.value_or(QString()),
                 QStringLiteral("( .") + file.section(u'.', -1) + QStringLiteral(" file )"));
    }

    // A long playlist's names, read on several threads, come back in order
    // and the same again from memory; file names when they are asked for.
    void manyNamesInOrder() {
        TTestHome home;
        const QByteArray frames = Frames();
        QStringList paths;
        QStringList titles;
        QStringList files;
        for (int i = 0; i < 600; ++i) {
            const QString file = QStringLiteral("%1.mp3").arg(i);
            const QString path = home.file(QStringLiteral("Musica/") + file);
            paths << path;
            files << file;
            if (i % 10 == 9) { // missing
                titles << file;
                continue;
            }
            home.write(QStringLiteral("Musica/") + file, frames);
            const QString title = i % 10 == 3 ? QString() : QStringLiteral("Brano %1").arg(i);
            if (!title.isEmpty())
                WriteTitle(path, title);
            titles << (title.isEmpty() ? file : title);
        }
        const std::int64_t later = RealNowNs() + kHourNs;
        DisplayNameCache().Now = [later] { return later; };
        QCOMPARE(DisplayNamesOf(paths, false), titles);
        QCOMPARE(DisplayNameCache().Hits(), qsizetype(0));
        QCOMPARE(DisplayNamesOf(paths, false), titles);
        QCOMPARE(DisplayNameCache().Hits(), qsizetype(540));
        QCOMPARE(DisplayNamesOf(paths, true), files);
    }

    // A remembered file whose tag the tag panel rewrites shows the new title.
    void changedFileReadAgain() {
        TTestHome home;
        home.write(QStringLiteral("old.mp3"), Frames());
        const QString path = home.file(QStringLiteral("old.mp3"));
        WriteTitle(path, QStringLiteral("Prima"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30),
                                 QFileDevice::FileModificationTime));
        file.close();
        const std::int64_t later = RealNowNs() + kHourNs;
        DisplayNameCache().Now = [later] { return later; };
        QCOMPARE(DisplayNameOf(path, false), QStringLiteral("Prima"));
        QCOMPARE(DisplayNameCache().Count(), qsizetype(1));

        QCOMPARE(SaveTrackTag(path, Fields(QStringLiteral("Dopo"))), TSaveTagResult::Saved);
        QCOMPARE(DisplayNameOf(path, false), QStringLiteral("Dopo"));
        QCOMPARE(DisplayNameCache().Hits(), qsizetype(0));
    }

    // Saved twice in quick succession (times may stay in the same tick):
    // each title shows at once, and the file is replaced by a new one under
    // the same name too.
    void freshSavesShowAtOnce() {
        TTestHome home;
        home.write(QStringLiteral("new.mp3"), Frames());
        const QString path = home.file(QStringLiteral("new.mp3"));
        QCOMPARE(DisplayNameOf(path, false), QStringLiteral("new.mp3"));
        for (const char* title : {"Uno", "Due", "Tre"}) {
            QCOMPARE(SaveTrackTag(path, Fields(QLatin1String(title))), TSaveTagResult::Saved);
            QCOMPARE(DisplayNameOf(path, false), QLatin1String(title));
        }
        QVERIFY(QFile::remove(path));
        home.write(QStringLiteral("new.mp3"), Frames());
        QCOMPARE(DisplayNameOf(path, false), QStringLiteral("new.mp3"));
        QCOMPARE(DisplayNameCache().Count(), qsizetype(0));
    }

    // A save the tag panel cannot make says why and leaves the file as it
    // was; the window shows the cause.
    void refusedSaveWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("track");
        QTest::addColumn<TSaveTagResult>("result");
        QTest::newRow("empty track") << "a.mp3" << "" << TSaveTagResult::WrongTrack;
        QTest::newRow("not a number") << "a.mp3" << "3a" << TSaveTagResult::WrongTrack;
        QTest::newRow("beyond one byte") << "a.mp3" << "256" << TSaveTagResult::WrongTrack;
        QTest::newRow("negative") << "a.mp3" << "-1" << TSaveTagResult::WrongTrack;
        QTest::newRow("not an MP3 file") << "a.wav" << "1" << TSaveTagResult::NotMp3;
    }
    void refusedSaveWritesNothing() {
        QFETCH(QString, name);
        QFETCH(QString, track);
        QFETCH(TSaveTagResult, result);
        TTestHome home;
        home.write(name, Frames());
        const QString path = home.file(name);
        TTagFields fields = Fields(QStringLiteral("Mai"));
        fields.Track = track;
        QCOMPARE(SaveTrackTag(path, fields), result);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Frames());
    }

    // Any part of the stamp that moves makes the remembered name void.
    void stampChanges_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("found");
        QTest::newRow("unchanged") << -1 << true;
        QTest::newRow("device") << 0 << false;
        QTest::newRow("inode (replaced file)") << 1 << false;
        QTest::newRow("size") << 2 << false;
        QTest::newRow("modification time") << 3 << false;
        QTest::newRow("status change time") << 4 << false;
    }
    void stampChanges() {
        QFETCH(int, field);
        QFETCH(bool, found);
        TDisplayNameCache cache;
        const TFileStamp stored = BaseStamp();
        cache.Now = [&] { return stored.ChangedNs + kHourNs; };
        cache.Store(QStringLiteral("/m/a.mp3"), stored, QStringLiteral("Nome"));
        TFileStamp now = stored;
        switch (field) {
        case 0:
            ++now.Device;
            break;
        case 1:
            ++now.Inode;
            break;
        case 2:
            ++now.Size;
            break;
        case 3:
            ++now.ModifiedNs;
            break;
        case 4:
            ++now.ChangedNs;
            break;
        default:
            break;
        }
        const std::optional<QString> name = cache.Find(QStringLiteral("/m/a.mp3"), now);
        QCOMPARE(name.has_value(), found);
        if (found)
            QCOMPARE(*name, QStringLiteral("Nome"));
        QVERIFY(!cache.Find(QStringLiteral("/m/b.mp3"), stored));
    }

    // The columns' details are remembered with the name: a later store of
    // the name alone at the same stamp keeps them, one at another stamp (the
    // file changed) drops them.
    void detailsGoWithTheStamp_data() {
        QTest::addColumn<bool>("sameStamp");
        QTest::addColumn<bool>("kept");
        QTest::newRow("name stored again, file unchanged") << true << true;
        QTest::newRow("name stored again, file changed") << false << false;
    }
    void detailsGoWithTheStamp() {
        QFETCH(bool, sameStamp);
        QFETCH(bool, kept);
        TDisplayNameCache cache;
        const TFileStamp stamp = BaseStamp();
        cache.Now = [&] { return stamp.ChangedNs + kHourNs; };
        const QString path = QStringLiteral("/m/a.mp3");
        const TNameDetails details{QStringLiteral("Artista"), QStringLiteral("Album"), 61000};
        QVERIFY(!cache.FindEntry(path, stamp));
        cache.Store(path, stamp, QStringLiteral("Nome"));
        QVERIFY(!cache.FindEntry(path, stamp)->Details);
        cache.StoreDetails(path, stamp, QStringLiteral("Nome"), details);
        QCOMPARE(cache.FindEntry(path, stamp)->Details.value_or(TNameDetails()), details);

        TFileStamp later = stamp;
        if (!sameStamp)
            ++later.Size;
        cache.Store(path, later, QStringLiteral("Nuovo"));
        const std::optional<TRememberedName> found = cache.FindEntry(path, later);
        QVERIFY(found);
        QCOMPARE(found->Name, QStringLiteral("Nuovo"));
        QCOMPARE(found->Details.has_value(), kept);
        QCOMPARE(cache.Find(path, later).value_or(QString()), QStringLiteral("Nuovo"));
    }

    // A file touched within the settling time is not remembered, and storing
    // it drops what was remembered of it before.
    void freshStampsNotRemembered() {
        TDisplayNameCache cache;
        const TFileStamp settled = BaseStamp();
        const std::int64_t now = settled.ChangedNs + kHourNs;
        cache.Now = [now] { return now; };
        const QString path = QStringLiteral("/m/a.mp3");
        cache.Store(path, settled, QStringLiteral("Vecchio"));
        QVERIFY(cache.Find(path, settled));

        TFileStamp fresh = settled;
        fresh.ModifiedNs = now - TDisplayNameCache::SettleNs + 1;
        cache.Store(path, fresh, QStringLiteral("Nuovo"));
        QCOMPARE(cache.Count(), qsizetype(0));
        QVERIFY(!cache.Find(path, fresh));
        QVERIFY(!cache.Find(path, settled));

        fresh.ModifiedNs = settled.ModifiedNs;
        fresh.ChangedNs = now;
        cache.Store(path, fresh, QStringLiteral("Nuovo"));
        QCOMPARE(cache.Count(), qsizetype(0));
    }

    // The memory holds at most its capacity; names in use outlive the rest.
    void boundedCapacity() {
        TDisplayNameCache cache(8);
        const TFileStamp stamp = BaseStamp();
        cache.Now = [&] { return stamp.ChangedNs + kHourNs; };
        const QString kept = QStringLiteral("/m/kept.mp3");
        cache.Store(kept, stamp, QStringLiteral("Tenuto"));
        for (int i = 0; i < 100; ++i) {
            cache.Store(QStringLiteral("/m/%1.mp3").arg(i), stamp, QString::number(i));
            QVERIFY(cache.Count() <= 8);
            QCOMPARE(cache.Find(kept, stamp).value_or(QString()), QStringLiteral("Tenuto"));
        }
        QCOMPARE(cache.Find(QStringLiteral("/m/99.mp3"), stamp).value_or(QString()),
                 QStringLiteral("99"));
        QVERIFY(!cache.Find(QStringLiteral("/m/0.mp3"), stamp));
        cache.Clear();
        QCOMPARE(cache.Count(), qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(TestDisplayNames)
#include "test_displaynames.moc"
