// The ripper's formats through their registry: every name the window shows
// finds its format (the empty choice and an unknown name the WAV), every
// format's encoder writes its file with its tags (completed after the
// audio) where the job says, keeps nothing after a stop, and a setting that
// is no number is refused before anything is encoded.
#include "common/formattexts.h"
#include "encoders/formatregistry.h"
#include "encoders/wavebytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <cmath>

using namespace wavebytes;

namespace {

// Two seconds of a 440 Hz tone in CD audio.
Bytes ToneWave() {
    constexpr int kRate = 44100;
    Bytes samples;
    for (int i = 0; i < 2 * kRate; ++i)
        for (int c = 0; c < 2; ++c)
            Put16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                               8000 * std::sin(2 * M_PI * 440 * i / kRate))));
    return Wave(Format(1, 2, kRate, 16), static_cast<std::uint32_t>(samples.size()), samples);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


} // namespace

class TestFormatRegistry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wave;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_wave = m_dir.filePath("in.wav");
        QFile file(m_wave);
        const Bytes wave = ToneWave();
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reinterpret_cast<const char*>(wave.data()), qint64(wave.size())),
                 qint64(wave.size()));
    }

    void namesFindTheirFormat_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::newRow("as shown") << "Flac"
                                  << "Flac";
        QTest::newRow("upper case, blanks") << " OPUS "
                                            << "Opus";
        QTest::newRow("lower case") << "ogg"
                                    << "Ogg";
        QTest::newRow("empty choice") << ""
                                      << "Wav";
        QTest::newRow("no format's") << "Aiff"
                                     << "Wav";
    }
    void namesFindTheirFormat() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QCOMPARE(RipFormatOf(name).Name, format);
    }

    // The window offers them in this order; each format's encoder makes
    // the files the registry names, and only the WAV's keeps the WAV.
    void everyFormatOnce() {
        QStringList names;
        for (const TRipFormat& format : RipFormats()) {
            names << format.Name;
            QCOMPARE(format.Configure(WindowFormatTexts())()->Extension(), format.Extension);
            QCOMPARE(format.Encodes, format.Tags.has_value());
        }
        QCOMPARE(names, (QStringList{"Mp3", "Ogg", "Flac", "Opus", "Wav"}));
    }

    void encodesWithItsTags_data() {
        QTest::addColumn<QString>("format");
        for (const TRipFormat& format : RipFormats())
            QTest::newRow(qPrintable(format.Name)) << format.Name;
    }
    void encodesWithItsTags() {
        QFETCH(QString, format);
        const TRipFormat& entry = RipFormatOf(format);
        const std::unique_ptr<TRipFileEncoder> encoder = entry.Configure(WindowFormatTexts())();
        const QString target = m_dir.filePath("out." + entry.Extension);
        TEncodeJob job;
        job.WaveFile = m_wave;
        job.TargetFile = target;
        job.Tags.Title = "Titolo";
        job.Tags.Artist = "Artista";
        job.Tags.TrackNumber = 4;
        QList<int> progress;
        job.OnProgress = [&](int percent) { progress << percent; };
        bool completed = false;
        job.CompleteTags = [&](TRipTagFields& tags) {
            // The audio is there by now, under its temporary name.
            QVERIFY(!QFile::exists(target));
            completed = true;
            tags.TrackGain = -6.5;
            tags.TrackPeak = 0.25;
        };
        QCOMPARE(encoder->Encode(job), TEncodeStatus::Done);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        const QByteArray bytes = ReadAll(target);
        QVERIFY(bytes.size() > 1000);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"in.wav", "out." + entry.Extension}));
        // An ID3v1 block at the end belongs to an MP3 only: after the last
        // Ogg page it would make the stream invalid.
        QCOMPARE(bytes.right(128).startsWith("TAG"), format == "Mp3");
        if (!entry.Tags) {
            // The disc's audio as it is, untagged.
            QVERIFY(!completed);
            QVERIFY(bytes == ReadAll(m_wave));
            QVERIFY(QFile::remove(target));
            return;
        }
        QVERIFY(completed);
        TagLib::FileRef file(QFile::encodeName(target).constData());
        QVERIFY(!file.isNull() && file.tag());
        QCOMPARE(QString::fromStdString(file.tag()->title().to8Bit(true)),
                 QStringLiteral("Titolo"));
        QCOMPARE(QString::fromStdString(file.tag()->artist().to8Bit(true)),
                 QStringLiteral("Artista"));
        QCOMPARE(file.tag()->track(), 4u);
        const TagLib::PropertyMap properties = file.file()->properties();
        QVERIFY2(properties.contains("REPLAYGAIN_TRACK_GAIN"),
                 properties.toString().to8Bit(true).c_str());
        QVERIFY(QFile::remove(target));
    }

    // A stop before the first chunk, or while the tags are completed:
    // nothing at the target, no temporary file left.
    void stopLeavesNothing_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("whileTagging");
        for (const TRipFormat& format : RipFormats()) {
            QTest::newRow(qPrintable(format.Name + ", at once")) << format.Name << false;
            if (format.Tags)
                QTest::newRow(qPrintable(format.Name + ", while tagging")) << format.Name << true;
        }
    }
    void stopLeavesNothing() {
        QFETCH(QString, format);
        QFETCH(bool, whileTagging);
        const TRipFormat& entry = RipFormatOf(format);
        const std::unique_ptr<TRipFileEncoder> encoder = entry.Configure(WindowFormatTexts())();
        std::stop_source stop;
        if (!whileTagging)
            stop.request_stop();
        TEncodeJob job;
        job.WaveFile = m_wave;
        job.TargetFile = m_dir.filePath("stopped." + entry.Extension);
        job.Stop = stop.get_token();
        job.CompleteTags = [&](TRipTagFields&) { stop.request_stop(); };
        QCOMPARE(encoder->Encode(job), TEncodeStatus::Stopped);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"in.wav"});
    }

    void settingsThatAreNoNumber_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("refused");
        QTest::newRow("mp3") << "Mp3" << true;
        QTest::newRow("flac") << "Flac" << true;
        QTest::newRow("opus") << "Opus" << true;
        // The plug-in's rate and bit rate fall back to their defaults.
        QTest::newRow("ogg") << "Ogg" << false;
        QTest::newRow("wav") << "Wav" << false;
    }
    void settingsThatAreNoNumber() {
        QFETCH(QString, format);
        QFETCH(bool, refused);
        TRipFormatTexts texts = WindowFormatTexts();
        texts.BitRate = texts.SampleRate = texts.FlacLevel = texts.OpusBitRate = "Auto";
        if (refused)
            QVERIFY_THROWS_EXCEPTION(EConvertError, RipFormatOf(format).Configure(texts));
        else
            QVERIFY(RipFormatOf(format).Configure(texts)());
    }
};

QTEST_MAIN(TestFormatRegistry)
#include "test_formatregistry.moc"
