// ReplayGain figures of ripped audio: a disc image whose tracks sox makes at
// known levels is ripped through the real extraction, each track's samples
// measured as they go to the file, and the gains and peaks compared with
// ffmpeg's EBU R128 filter on the same samples, track by track and for the
// album (all its tracks as one programme, against ffmpeg on the tracks one
// after the other).
#include "cdaccess/cdextractor.h"
#include "cdaccess/cdripper.h"
#include "encoders/loudness.h"
#include "support/safefile.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kSectorBytes = 2352;

struct TReference {
    double Lufs = 0.0; // ffmpeg's floor for no loudness is -70
    double PeakDbfs = 0.0;
};

// ffmpeg's integrated loudness (to a thousandth, as its filter's frame
// metadata gives it; the last frame's is the whole stream's) and sample
// peak (its summary's) of raw CD samples.
std::optional<TReference> FfmpegLoudness(const QString& raw) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"),
            {"-nostdin", "-hide_banner", "-nostats", "-f", "s16le", "-ar", "44100", "-ac", "2",
             "-i", raw, "-af",
             "ebur128=peak=sample:metadata=1,ametadata=mode=print:key=lavfi.r128.I", "-f", "null",
             "-"});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(p.readAll());
    const qsizetype last = out.lastIndexOf(QStringLiteral("lavfi.r128.I="));
    const qsizetype summary = out.lastIndexOf(QStringLiteral("Summary:"));
    if (last < 0 || summary < 0)
        return std::nullopt;
    const auto i =
        QRegularExpression(QStringLiteral(R"(lavfi\.r128\.I=(-?[0-9.]+))")).match(out, last);
    const auto peak =
        QRegularExpression(QStringLiteral(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)")).match(out, summary);
    if (!i.hasMatch() || !peak.hasMatch())
        return std::nullopt;
    const QString p0 = peak.captured(1);
    return TReference{i.captured(1).toDouble(),
                      p0 == QLatin1String("-inf") ? -HUGE_VAL : p0.toDouble()};
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::span<const std::uint8_t> Bytes(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), std::size_t(a.size())};
}

double Dbfs(double ratio) {
    return ratio > 0 ? 20.0 * std::log10(ratio) : -HUGE_VAL;
}

} // namespace

class TestLoudness : public QObject {
    Q_OBJECT
private slots:
    void ripGainsMatchFfmpeg();
    void emptyAndShort();
};

void TestLoudness::ripGainsMatchFfmpeg() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    struct TTrack {
        const char* Name;
        QStringList Synth; // sox's effects after "synth"; empty: digital silence
        double Seconds;
    };
    // The album's loud tracks first: a block that straddles two tracks
    // counts in one measure of the whole disc (ffmpeg's) but in neither
    // track's, which shifts the album's figure where a loud track meets
    // one the gates leave out; here that happens once.
    const std::vector<TTrack> tracks = {
        {"1 kHz sine at -6 dBFS", {"sine", "1000", "gain", "-6"}, 12},
        {"100 Hz left, 3 kHz right, at -12 dBFS",
         {"sine", "100", "sine", "3000", "gain", "-12"},
         12},
        {"pink noise at -6 dBFS", {"pinknoise", "gain", "-6"}, 12},
        {"pink noise at -20 dBFS", {"pinknoise", "gain", "-20"}, 5},
        {"digital silence", {}, 4},
        {"white noise at -30 dBFS", {"whitenoise", "gain", "-30"}, 5},
    };
    // Each track whole sectors of sox's samples, one after the other.
    QByteArray bin;
    QString cue = QStringLiteral("FILE \"disc.bin\" BINARY\n");
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        QByteArray pcm;
        if (tracks[t].Synth.isEmpty()) {
            pcm = QByteArray(qsizetype(tracks[t].Seconds * 44100 * 4), '\0');
        } else {
            const QString raw = dir.filePath(QStringLiteral("sox%1.raw").arg(t));
            QProcess sox;
            sox.start(QStringLiteral("sox"),
                      QStringList{"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e",
                                  "signed-integer", "-L", "-t", "raw", raw, "synth",
                                  QString::number(tracks[t].Seconds)} +
                          tracks[t].Synth);
            QVERIFY2(sox.waitForFinished(60000) && sox.exitCode() == 0,
                     "sox (Debian package sox) made no samples");
            pcm = ReadAll(raw);
        }
        pcm.append(QByteArray((kSectorBytes - pcm.size() % kSectorBytes) % kSectorBytes, '\0'));
        const int start = int(bin.size() / kSectorBytes);
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:%4\n")
                   .arg(t + 1, 2, 10, QLatin1Char('0'))
                   .arg(start / 4500, 2, 10, QLatin1Char('0'))
                   .arg(start / 75 % 60, 2, 10, QLatin1Char('0'))
                   .arg(start % 75, 2, 10, QLatin1Char('0'));
        bin += pcm;
    }
    QVERIFY(WriteAll(dir.filePath("disc.bin"), bin));
    QVERIFY(WriteAll(dir.filePath("disc.cue"), cue.toUtf8()));

    TCdRipper ripper(MakeCdExtractor(dir.filePath("disc.cue").toStdString()));
    ripper.ProcessEvents = nullptr;
    TRipToc toc;
    QCOMPARE(ripper.ReadToc(toc), int(CdTocRead));
    QCOMPARE(toc.TrackCount, int(tracks.size()));
    // The measures live in a vector that moves them as it grows.
    std::vector<TLoudness> measures;
    QByteArray album;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        measures.emplace_back();
        TLoudness& measure = measures.back();
        QByteArray ripped;
        ripper.OnSamples = [&](std::span<const std::uint8_t> pcm) {
            measure.Feed(pcm);
            ripped.append(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size()));
        };
        TSafeFile wav(dir.filePath(QStringLiteral("track%1.wav").arg(t + 1)));
        QVERIFY(ripper.RipTrackTo(toc, std::uint8_t(t + 1), wav));
        QCOMPARE(measure.FramesFed(), std::uint64_t(ripped.size() / 4));

        // The same samples in runs that cut frames anywhere give the same figures.
        TLoudness pieces;
        const std::span<const std::uint8_t> all = Bytes(ripped);
        const std::size_t runs[] = {1, 3, 4099, 2, 6, 65537};
        for (std::size_t at = 0, r = 0; at < all.size(); ++r) {
            const std::size_t n = std::min(runs[r % std::size(runs)], all.size() - at);
            pieces.Feed(all.subspan(at, n));
            at += n;
        }
        QCOMPARE(pieces.FramesFed(), measure.FramesFed());
        QCOMPARE(pieces.LoudnessLufs().has_value(), measure.LoudnessLufs().has_value());
        if (measure.LoudnessLufs())
            QVERIFY(std::abs(*pieces.LoudnessLufs() - *measure.LoudnessLufs()) < 1e-9);
        QCOMPARE(pieces.Peak(), measure.Peak());

        const QString raw = dir.filePath(QStringLiteral("ripped%1.raw").arg(t + 1));
        QVERIFY(WriteAll(raw, ripped));
        album += ripped;
        const std::optional<TReference> ref = FfmpegLoudness(raw);
        QVERIFY2(ref, "ffmpeg (Debian package ffmpeg) gave no loudness summary");
        const TReplayGain gain = measure.Gain();
        const QByteArray what = QByteArray(tracks[t].Name) + ": ffmpeg I " +
                                QByteArray::number(ref->Lufs) + " LUFS, peak " +
                                QByteArray::number(ref->PeakDbfs) + " dBFS; gain " +
                                (gain.GainDb ? QByteArray::number(*gain.GainDb) : "none") +
                                ", peak " + QByteArray::number(Dbfs(gain.Peak)) + " dBFS";
        if (tracks[t].Synth.isEmpty()) {
            // Nothing to measure: no gain rather than an endless one.
            QVERIFY2(!gain.GainDb && gain.Peak == 0.0, what.constData());
            QVERIFY2(ref->Lufs <= -70.0, what.constData());
            continue;
        }
        QVERIFY2(gain.GainDb, what.constData());
        QVERIFY2(std::abs(*gain.GainDb - (-18.0 - ref->Lufs)) <= 0.1, what.constData());
        QVERIFY2(std::abs(Dbfs(gain.Peak) - ref->PeakDbfs) <= 0.1, what.constData());
    }
    // The sine's level as sox was asked for it.
    QVERIFY(std::abs(Dbfs(measures[0].Peak()) - -6.0) <= 0.05);

    std::vector<const TLoudness*> all;
    for (const TLoudness& m : measures)
        all.push_back(&m);
    const TReplayGain albumGain = TLoudness::AlbumGain(all);
    const QString raw = dir.filePath(QStringLiteral("album.raw"));
    QVERIFY(WriteAll(raw, album));
    const std::optional<TReference> ref = FfmpegLoudness(raw);
    QVERIFY(ref);
    QVERIFY(albumGain.GainDb);
    QVERIFY2(
        std::abs(*albumGain.GainDb - (-18.0 - ref->Lufs)) <= 0.1,
        qPrintable(
            QStringLiteral("album gain %1, ffmpeg I %2").arg(*albumGain.GainDb).arg(ref->Lufs)));
    QVERIFY(std::abs(Dbfs(albumGain.Peak) - ref->PeakDbfs) <= 0.1);
    double highest = 0;
    for (const TLoudness& m : measures)
        highest = std::max(highest, m.Peak());
    QCOMPARE(albumGain.Peak, highest);
}

void TestLoudness::emptyAndShort() {
    // Nothing fed, a fraction of a frame, less than one 400 ms block:
    // no gain and no fault; an album of such tracks has none either.
    TLoudness none;
    TLoudness fraction;
    const std::uint8_t half[] = {0xff, 0x7f};
    fraction.Feed(half);
    TLoudness shortTone;
    QByteArray pcm;
    for (int i = 0; i < 44100 / 4; ++i) {
        const auto v = static_cast<std::int16_t>(16000 * std::sin(i * 0.1));
        for (int c = 0; c < 2; ++c) {
            pcm.append(char(v & 0xff));
            pcm.append(char((v >> 8) & 0xff));
        }
    }
    shortTone.Feed(Bytes(pcm));
    for (const TLoudness* m : {&none, &fraction, &shortTone})
        QVERIFY(!m->Gain().GainDb);
    QCOMPARE(fraction.FramesFed(), std::uint64_t(0));
    QVERIFY(std::abs(shortTone.Peak() - 16000.0 / 32768.0) < 1e-3);
    const TLoudness* tracks[] = {&none, &fraction, &shortTone};
    const TReplayGain album = TLoudness::AlbumGain(tracks);
    QVERIFY(!album.GainDb);
    QCOMPARE(album.Peak, shortTone.Peak());

    // A measure started over forgets what it saw.
    shortTone.Reset();
    QCOMPARE(shortTone.FramesFed(), std::uint64_t(0));
    QCOMPARE(shortTone.Peak(), 0.0);
}

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
