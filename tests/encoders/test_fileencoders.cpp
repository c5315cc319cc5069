// The FLAC and Opus encoders through their common interface, on the real
// libraries: a WAV made here or by sox is encoded and read back with the
// formats' own tools (flac, metaflac, opusinfo, ffprobe); a stop or a
// failure leaves no file and a failure names its cause.
#include "encoders/flac/flacencoder.h"
#include "encoders/opus/opusencoder.h"
#include "encoders/riptagwriter.h"
#include "encoders/wavebytes.h"
#include "recorder/wavfile.h"
#include "support/safefile.h"
#include "support/systemerrortext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kRate = 44100;

// Tones with noise (so that FLAC's predictors have work to do), frames of
// the given channel count, as the little-endian bytes of a WAV's data.
wavebytes::Bytes Samples(int frames, int channels) {
    wavebytes::Bytes out;
    std::uint32_t noise = 7;
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / kRate;
        const double v = 9000 * std::sin(2 * M_PI * 440 * t) + int(noise >> 22) - 512;
        for (int c = 0; c < channels; ++c)
            wavebytes::Put16(
                out, static_cast<std::uint16_t>(static_cast<std::int16_t>(c == 0 ? v : -0.7 * v)));
    }
    return out;
}

bool WriteBytes(const QString& path, const wavebytes::Bytes& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(bytes.data()),
                                                   qint64(bytes.size())) == qint64(bytes.size());
}

// A generated 16-bit WAV; its samples are returned for comparing.
QByteArray MakeWave(const QString& path, int frames, int channels) {
    const wavebytes::Bytes samples = Samples(frames, channels);
    if (!WriteBytes(path, wavebytes::Wave(wavebytes::Format(1, channels, kRate, 16),
                                          std::uint32_t(samples.size()), samples)))
        return {};
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size()));
}

struct TRun {
    int exitCode = -1;
    QByteArray out;
};

TRun Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardOutput()};
}

std::unique_ptr<TRipFileEncoder> MakeEncoder(const QString& format) {
    if (format == QLatin1String("flac"))
        return std::make_unique<TFlacEncoder>();
    return std::make_unique<TOpusEncoder>();
}

// Texts longer than an ID3v1 field, outside Latin-1, and an empty genre,
// which no file carries.
const TRipTagFields kTags = [] {
    TRipTagFields tags;
    tags.Title = QStringLiteral("Für Élise — 東京の夜、そして長いタイトルの続き");
    tags.Artist = QStringLiteral("Орке́стр of a name longer than thirty characters");
    tags.Album = QStringLiteral("Album");
    tags.AlbumArtist = QStringLiteral("Various");
    tags.TrackNumber = 3;
    tags.TrackTotal = 12;
    tags.Year = QStringLiteral("1999");
    return tags;
}();

// The tags as NAME=value lines in the order of their names: the tag library
// keeps its comments by name.
QStringList TagLines(const TRipTagFields& tags) {
    QStringList lines;
    for (const auto& [name, value] : VorbisCommentPairs(tags))
        lines << name + QLatin1Char('=') + value;
    lines.sort();
    return lines;
}

// The files in the folder other than the input.
QStringList Leftovers(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("in.wav"));
    names.removeAll(QStringLiteral("plain"));
    return names;
}

} // namespace

class TestFileEncoders : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void stopLeavesNoFile_data();
    void stopLeavesNoFile();
    void failureNamesCause_data();
    void failureNamesCause();
};

void TestFileEncoders::roundTrip_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("channels");
    // Not a multiple of any block or frame size.
    const int frames = 3 * kRate + 1237;
    QTest::addColumn<int>("frames");
    for (const char* format : {"flac", "opus"}) {
        QTest::addRow("%s stereo", format) << format << "made" << 2 << frames;
        QTest::addRow("%s mono", format) << format << "made" << 1 << frames;
        QTest::addRow("%s sox", format) << format << "sox" << 2 << frames;
    }
    // No samples at all: a file that decodes to nothing. (Opus refuses, see
    // below.)
    QTest::addRow("flac empty") << "flac"
                                << "made" << 2 << 0;
}

void TestFileEncoders::roundTrip() {
    QFETCH(QString, format);
    QFETCH(QString, source);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("in.wav"));
    QByteArray pcm;
    if (source == QLatin1String("made")) {
        pcm = MakeWave(wav, frames, channels);
    } else {
        QCOMPARE(Run(QStringLiteral("sox"),
                     {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(kRate),
                      QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                      QStringLiteral("16"), wav, QStringLiteral("synth"),
                      QString::number(frames) + QLatin1Char('s'), QStringLiteral("pinknoise"),
                      QStringLiteral("vol"), QStringLiteral("0.5")})
                     .exitCode,
                 0);
        const auto decoded = DecodeWithFfmpeg(wav, 16);
        QVERIFY(decoded);
        pcm = *decoded;
        // sox's own count of the length is what the file holds.
        QVERIFY(pcm.size() > 2 * kRate * channels);
        frames = int(pcm.size() / (2 * channels));
    }
    QCOMPARE(pcm.size(), qsizetype(frames) * channels * 2);

    auto encoder = MakeEncoder(format);
    const QString target = dir.filePath(QStringLiteral("out.") + encoder->Extension());
    QList<int> progress;
    TEncodeJob job{wav, target, kTags, [&](int percent) { progress << percent; }, {}, {}};
    QCOMPARE(encoder->Encode(job), TEncodeStatus::Done);
    QCOMPARE(Leftovers(dir.path()), QStringList{QFileInfo(target).fileName()});
    // Readable as any other new file of the user's (the umask decides).
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("plain")), {}));
    QCOMPARE(QFileInfo(target).permissions(),
             QFileInfo(dir.filePath(QStringLiteral("plain"))).permissions());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    if (format == QLatin1String("flac")) {
        // Decoding checks the stored MD5 too; the samples are the input's.
        const QString raw = dir.filePath(QStringLiteral("back.raw"));
        QCOMPARE(Run(QStringLiteral("flac"),
                     {QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("-f"),
                      QStringLiteral("--force-raw-format"), QStringLiteral("--endian=little"),
                      QStringLiteral("--sign=signed"), QStringLiteral("-o"), raw, target})
                     .exitCode,
                 0);
        QFile back(raw);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll() == pcm);
        const TRun tags =
            Run(QStringLiteral("metaflac"), {QStringLiteral("--export-tags-to=-"), target});
        QCOMPARE(tags.exitCode, 0);
        QStringList lines =
            QString::fromUtf8(tags.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, TagLines(kTags));
        const TRun info =
            Run(QStringLiteral("metaflac"),
                {QStringLiteral("--show-total-samples"), QStringLiteral("--show-sample-rate"),
                 QStringLiteral("--show-channels"), target});
        QCOMPARE(QString::fromUtf8(info.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QString::number(frames), QString::number(kRate),
                              QString::number(channels)}));
    } else {
        // Opus runs at 48 kHz: the decoded length is the input's at that
        // rate, within one 20 ms frame.
        const TRun probe =
            Run(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,channels,duration_ts"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1"), target});
        QCOMPARE(probe.exitCode, 0);
        const QStringList fields =
            QString::fromUtf8(probe.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(fields.contains(QStringLiteral("codec_name=opus")), probe.out.constData());
        QVERIFY(fields.contains(QStringLiteral("channels=%1").arg(channels)));
        const QStringList duration = fields.filter(QStringLiteral("duration_ts="));
        QCOMPARE(duration.size(), 1);
        const qint64 got = duration.first().section(QLatin1Char('='), 1).toLongLong();
        const qint64 expected = qint64(frames) * 48000 / kRate;
        QVERIFY2(std::abs(got - expected) <= 960,
                 qPrintable(QStringLiteral("%1 against %2").arg(got).arg(expected)));
        // opusinfo lists the comments as they are stored.
        const TRun info = Run(QStringLiteral("opusinfo"), {target});
        QCOMPARE(info.exitCode, 0);
        QStringList comments;
        for (const QString& line : QString::fromUtf8(info.out).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('\t')) && line.contains(QLatin1Char('=')))
                comments << line.mid(1);
        comments.removeIf([](const QString& c) { return c.startsWith(QLatin1String("ENCODER")); });
        comments.sort();
        QCOMPARE(comments, TagLines(kTags));
    }
}

void TestFileEncoders::stopLeavesNoFile_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("stopAt");
    for (const char* format : {"flac", "opus"}) {
        QTest::addRow("%s before the start", format) << format << -1;
        QTest::addRow("%s mid-file", format) << format << 40;
    }
}

// A stop ends the encoding soon after it is asked for; the file that was
// at the target stays as it was and no temporary file is left.
void TestFileEncoders::stopLeavesNoFile() {
    QFETCH(QString, format);
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("in.wav"));
    QVERIFY(!MakeWave(wav, 10 * kRate, 2).isEmpty());
    auto encoder = MakeEncoder(format);
    const QString target = dir.filePath(QStringLiteral("out.") + encoder->Extension());
    QVERIFY(WriteBytes(target, {'o', 'l', 'd'}));
    std::stop_source stop;
    if (stopAt < 0)
        stop.request_stop();
    int last = -1;
    TEncodeJob job{wav,
                   target,
                   kTags,
                   [&](int percent) {
                       last = percent;
                       if (percent >= stopAt)
                           stop.request_stop();
                   },
                   stop.get_token(),
                   {}};
    QCOMPARE(encoder->Encode(job), TEncodeStatus::Stopped);
    QVERIFY(last < 100);
    QCOMPARE(Leftovers(dir.path()), QStringList{QFileInfo(target).fileName()});
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

void TestFileEncoders::failureNamesCause_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("failure");
    for (const char* format : {"flac", "opus"})
        for (const char* failure :
             {"missing folder", "full disk", "file size limit", "8-bit input"})
            QTest::addRow("%s %s", format, failure) << format << failure;
    // The library cannot end a stream it never began (it aborts).
    QTest::addRow("opus empty input") << "opus"
                                      << "empty input";
    // A header's rate sizes nothing before it is checked.
    QTest::addRow("flac huge rate") << "flac"
                                    << "huge rate";
    QTest::addRow("opus huge rate") << "opus"
                                    << "huge rate";
}

void TestFileEncoders::failureNamesCause() {
    QFETCH(QString, format);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("in.wav"));
    // Fifteen seconds: more than the full folder's room in either format.
    QVERIFY(!MakeWave(wav, 15 * kRate, 2).isEmpty());
    auto encoder = MakeEncoder(format);
    QString folder = dir.path();
    QString cause;
    std::unique_ptr<TFullFolder> full;
    if (failure == QLatin1String("missing folder")) {
        folder = dir.filePath(QStringLiteral("missing"));
        cause = SystemErrorText(ENOENT);
    } else if (failure == QLatin1String("8-bit input")) {
        const wavebytes::Bytes bytes(1000, 0x80);
        QVERIFY(WriteBytes(wav, wavebytes::Wave(wavebytes::Format(1, 2, kRate, 8),
                                                std::uint32_t(bytes.size()), bytes)));
        cause = QStringLiteral("16 bit");
    } else if (failure == QLatin1String("huge rate")) {
        const wavebytes::Bytes bytes = Samples(kRate, 2);
        QVERIFY(WriteBytes(wav, wavebytes::Wave(wavebytes::Format(1, 2, 0x7FFFFFF0u, 16),
                                                std::uint32_t(bytes.size()), bytes)));
        cause = QStringLiteral("frequenza");
    } else if (failure == QLatin1String("empty input")) {
        QVERIFY(WriteBytes(wav, wavebytes::Wave(wavebytes::Format(1, 2, kRate, 16), 0, {})));
        cause = QStringLiteral("nessun campione");
    } else {
        full = std::make_unique<TFullFolder>(failure == QLatin1String("full disk")
                                                 ? TFullFolder::TKind::Tmpfs
                                                 : TFullFolder::TKind::FileSizeLimit,
                                             dir.path());
        if (!full->Ready())
            QSKIP(qPrintable(full->Why()));
        folder = full->Path();
        cause = SystemErrorText(full->ErrorNumber());
    }
    const QString target = folder + QStringLiteral("/out.") + encoder->Extension();
    TEncodeJob job{wav, target, kTags, {}, {}, {}};
    QString message;
    try {
        encoder->Encode(job);
    } catch (const EEncodeError& error) {
        message = error.message();
    }
    full.reset();
    QVERIFY2(message.contains(cause), qPrintable(message));
    QVERIFY(!QFile::exists(target));
    if (QDir(folder).exists())
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".lorimel-")),
            QStringList());
}

QTEST_GUILESS_MAIN(TestFileEncoders)
#include "test_fileencoders.moc"
