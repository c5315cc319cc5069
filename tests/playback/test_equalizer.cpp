// The equalizer: the filter list it gives libmpv, its settings, and what the
// default engine on the real libmpv plays through it, written by libmpv's
// PCM output (raw signed 16-bit stereo) and measured.
#include "common/mediagen.h"
#include "common/testhome.h"
#include "playback/equalizer.h"
#include "playback/mmcplayer.h"
#include "support/configurazione.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(TEqualizer)

namespace {

constexpr int kEndTimeoutMs = 15000;
constexpr int kRate = 44100;
// libmpv's PCM output buffers up to about 1.5 s, and fills that buffer
// while a freshly opened file is still paused: a filter change made after
// the open reaches only the sound behind it. The tones are long enough for
// the measured second to lie beyond that buffer.
constexpr double kToneSeconds = 3.0;
constexpr double kMeasuredFrom = 1.75;
constexpr double kMeasuredTo = 2.75;

TEqualizer Eq(bool enabled, std::array<double, EqBandCount> gains, double preamp = 0) {
    TEqualizer eq;
    eq.Enabled = enabled;
    eq.GainsDb = gains;
    eq.PreampDb = preamp;
    return eq;
}

TEqualizer Band(int band, double db, double preamp = 0) {
    TEqualizer eq = Eq(true, {}, preamp);
    eq.GainsDb.at(band) = db;
    return eq;
}

TEqualizer Preset(const char* key) {
    for (const TEqPreset& preset : EqPresets)
        if (qstrcmp(preset.key, key) == 0)
            return Eq(true, preset.gainsDb);
    return {};
}

constexpr int k1k = 5; // the 1 kHz band

struct TEnded {
    int calls = 0;
    static void Record(void* context) { ++static_cast<TEnded*>(context)->calls; }
    TPlayerNotify Handler() { return {&TEnded::Record, this}; }
};

// Root mean square of the samples of raw s16 stereo between two times.
std::optional<double> Rms(const QByteArray& pcm, double fromSeconds, double toSeconds) {
    const qsizetype frameBytes = 4;
    const qsizetype from = static_cast<qsizetype>(fromSeconds * kRate) * frameBytes;
    const qsizetype to = static_cast<qsizetype>(toSeconds * kRate) * frameBytes;
    if (from < 0 || to > pcm.size() || to <= from)
        return std::nullopt;
    double sum = 0;
    for (qsizetype i = from; i < to; i += 2) {
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint8_t>(pcm.at(i)) | (static_cast<std::uint8_t>(pcm.at(i + 1)) << 8));
        sum += double(sample) * sample;
    }
    return std::sqrt(sum / double((to - from) / 2));
}

} // namespace

class TestEqualizer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString Tone(int hz) const { return m_dir.filePath(QStringLiteral("tone%1.wav").arg(hz)); }

    // Points libmpv's PCM output at a new file and returns its name.
    QString PcmOutput() {
        static int count = 0;
        const QString out = m_dir.filePath(QStringLiteral("out%1.raw").arg(++count));
        qputenv("LORIMEL_MPV_OPTIONS",
                ("vo=null,ao=pcm,ao-pcm-waveheader=no,audio-format=s16,audio-channels=stereo,"
                 "ao-pcm-file=" +
                 out)
                    .toUtf8());
        return out;
    }

    // Opens and plays each file to its end, in turn, on one engine;
    // `between` runs after each file has started. The engine is gone (its
    // output complete) on return.
    bool PlayThrough(TMMCPlayer& player, TEnded& ended, const QStringList& files,
                     const std::function<void()>& between = {}) {
        for (const QString& file : files) {
            const int before = ended.calls;
            const std::optional<TMMFileInfo> info = player.Open(file);
            if (!info || !info->Opened)
                return false;
            player.Play();
            if (between)
                between();
            if (!QTest::qWaitFor([&] { return ended.calls > before; }, kEndTimeoutMs))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (int hz : {100, 1000})
            QVERIFY(WriteToneWav(Tone(hz), hz, kToneSeconds, kRate, 2));
    }

    void cleanup() { qunsetenv("LORIMEL_MPV_OPTIONS"); }

    // The list written out for a preset, in full: the format libmpv parses.
    void presetFilterText() {
        QCOMPARE(EqualizerFilterText(Preset("EQ_PRESET_ROCK")),
                 QStringLiteral("@lorimel-eq1:equalizer=f=31:t=o:w=1:g=5,"
                                "@lorimel-eq2:equalizer=f=62:t=o:w=1:g=4,"
                                "@lorimel-eq3:equalizer=f=125:t=o:w=1:g=3,"
                                "@lorimel-eq4:equalizer=f=250:t=o:w=1:g=1,"
                                "@lorimel-eq5:equalizer=f=500:t=o:w=1:g=-1,"
                                "@lorimel-eq6:equalizer=f=1000:t=o:w=1:g=-1,"
                                "@lorimel-eq7:equalizer=f=2000:t=o:w=1:g=1,"
                                "@lorimel-eq8:equalizer=f=4000:t=o:w=1:g=3,"
                                "@lorimel-eq9:equalizer=f=8000:t=o:w=1:g=4,"
                                "@lorimel-eq10:equalizer=f=16000:t=o:w=1:g=5,"
                                "@lorimel-eqpre:volume=volume=0dB"));
    }

    // No filter unless one is needed; gains always within ±12 dB, numbers
    // in the C locale whatever the user's.
    void filterText_data() {
        QTest::addColumn<TEqualizer>("eq");
        QTest::addColumn<QStringList>("contains"); // empty: no filter at all
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("off, with gains")
            << Eq(false, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 3) << QStringList();
        QTest::newRow("on, flat") << Eq(true, {}) << QStringList();
        QTest::newRow("flat preset") << Preset("EQ_PRESET_FLAT") << QStringList();
        QTest::newRow("-0 is flat") << Band(3, -0.0, -0.0) << QStringList();
        QTest::newRow("pre-amplification alone")
            << Eq(true, {}, -6)
            << QStringList{"@lorimel-eq1:equalizer=f=31:t=o:w=1:g=0,",
                           ",@lorimel-eqpre:volume=volume=-6dB"};
        QTest::newRow("one band, fraction")
            << Band(k1k, -3.5) << QStringList{"@lorimel-eq6:equalizer=f=1000:t=o:w=1:g=-3.5,"};
        QTest::newRow("beyond the range")
            << Eq(true, {40, -99, 0, 0, 0, 0, 0, 0, 0, 12.5}, -30)
            << QStringList{"=f=31:t=o:w=1:g=12,", "=f=62:t=o:w=1:g=-12,", "=f=16000:t=o:w=1:g=12,",
                           "volume=volume=-12dB"};
        QTest::newRow("not a number")
            << Eq(true, {nan, 2, 0, 0, 0, 0, 0, 0, 0, 0}, nan)
            << QStringList{"=f=31:t=o:w=1:g=0,", "=f=62:t=o:w=1:g=2,", "volume=volume=0dB"};
    }
    void filterText() {
        QFETCH(TEqualizer, eq);
        QFETCH(QStringList, contains);
        const QString text = EqualizerFilterText(eq);
        if (contains.isEmpty()) {
            QVERIFY2(text.isEmpty(), qPrintable(text));
            return;
        }
        QCOMPARE(text.count(QLatin1Char('@')), EqBandCount + 1);
        for (const QString& part : contains)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
    }

    // Running filters are told the gains in force, or 0 dB when off.
    void commands() {
        const QList<TEqCommand> on = EqualizerCommands(Band(k1k, -12, 2.5));
        QCOMPARE(on.size(), EqBandCount + 1);
        QCOMPARE(on.at(k1k), (TEqCommand{"lorimel-eq6", "g", "-12"}));
        QCOMPARE(on.at(0), (TEqCommand{"lorimel-eq1", "g", "0"}));
        QCOMPARE(on.last(), (TEqCommand{"lorimel-eqpre", "volume", "2.5dB"}));
        TEqualizer off = Band(k1k, -12, 2.5);
        off.Enabled = false;
        for (const TEqCommand& command : EqualizerCommands(off))
            QVERIFY(command.argument == QLatin1String("0") ||
                    command.argument == QLatin1String("0dB"));
        QCOMPARE(EqualizerFilterLabels().count(QLatin1Char('@')), EqBandCount + 1);
    }

    void matchingPreset() {
        QCOMPARE(MatchingEqPreset(Eq(true, {})), 0);
        QCOMPARE(MatchingEqPreset(Preset("EQ_PRESET_VOCAL")), 7);
        // The switch and the pre-amplification are no part of a preset.
        TEqualizer rock = Preset("EQ_PRESET_ROCK");
        rock.Enabled = false;
        rock.PreampDb = -4;
        QCOMPARE(MatchingEqPreset(rock), 1);
        QCOMPARE(MatchingEqPreset(Band(k1k, -12)), -1);
    }

    // What is written reads back the same; what a hand-edited file holds
    // out of range or unreadable reads as clamped or 0 dB, never as a gain
    // that would blast the speakers.
    void settingsRoundTrip_data() {
        QTest::addColumn<TEqualizer>("eq");
        QTest::newRow("rock, pre-amplified") << Eq(true, EqPresets.at(1).gainsDb, -2.5);
        QTest::newRow("off, fractions") << Eq(false, {0.5, -11.5, 0, 0, 0, 0, 0, 0, 0, 12}, 1.25);
        QTest::newRow("default") << TEqualizer{};
    }
    void settingsRoundTrip() {
        QFETCH(TEqualizer, eq);
        TTestHome home;
        ConfigInit(QStringLiteral("Lorimel"));
        QCOMPARE(ReadEqualizerSettings(), TEqualizer{});
        WriteEqualizerSettings(eq);
        ConfigInit(QStringLiteral("Lorimel"));
        QCOMPARE(ReadEqualizerSettings(), eq);
    }
    void settingsFromAHandEditedFile() {
        TTestHome home;
        home.write(QStringLiteral("Config/Lorimel.ini"),
                   "[Equalizer]\nEnabled=true\nPreamp=loud\nBands=40, -3 ,x,,-99\n");
        ConfigInit(QStringLiteral("Lorimel"));
        QCOMPARE(ReadEqualizerSettings(), Eq(true, {12, -3, 0, 0, -12, 0, 0, 0, 0, 0}, 0));
    }

    // libmpv plays the tones through the equalizer: the 1 kHz band at
    // -12 dB leaves a quarter of a 1 kHz tone and nearly all of a 100 Hz
    // one. The equalizer is set before libmpv starts (as the stored one is
    // at start), or once a file is open (as the window sets it).
    void engineOutput_data() {
        QTest::addColumn<int>("hz");
        QTest::addColumn<TEqualizer>("eq");
        QTest::addColumn<bool>("afterOpen");
        QTest::addColumn<double>("low"); // bounds of the level against flat
        QTest::addColumn<double>("high");
        for (const bool afterOpen : {false, true}) {
            const char* when = afterOpen ? "after open" : "at start";
            QTest::addRow("1 kHz, 1k band -12 dB, %s", when)
                << 1000 << Band(k1k, -12) << afterOpen << 0.22 << 0.28;
            QTest::addRow("100 Hz, 1k band -12 dB, %s", when)
                << 100 << Band(k1k, -12) << afterOpen << 0.9 << 1.05;
        }
        TEqualizer off = Band(k1k, -12, -12);
        off.Enabled = false;
        QTest::newRow("switched off") << 1000 << off << true << 0.97 << 1.03;
        QTest::newRow("pre-amplification -12 dB")
            << 100 << Eq(true, {}, -12) << false << 0.22 << 0.28;
    }
    void engineOutput() {
        QFETCH(int, hz);
        QFETCH(TEqualizer, eq);
        QFETCH(bool, afterOpen);
        QFETCH(double, low);
        QFETCH(double, high);

        auto render = [&](const TEqualizer& applied) -> std::optional<double> {
            const QString out = PcmOutput();
            {
                TEnded ended;
                TMMCPlayer player(nullptr, nullptr, ended.Handler());
                if (!afterOpen)
                    player.SetEqualizer(applied);
                const std::optional<TMMFileInfo> info = player.Open(Tone(hz));
                if (!info || !info->Opened)
                    return std::nullopt;
                if (afterOpen)
                    player.SetEqualizer(applied);
                if (!player.EqualizerError().isEmpty())
                    return std::nullopt;
                player.Play();
                if (!QTest::qWaitFor([&] { return ended.calls > 0; }, kEndTimeoutMs))
                    return std::nullopt;
            }
            QFile file(out);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return Rms(file.readAll(), kMeasuredFrom, kMeasuredTo);
        };
        const std::optional<double> flat = render(TEqualizer{});
        const std::optional<double> equalized = render(eq);
        QVERIFY(flat && equalized);
        QVERIFY(*flat > 1000);
        const double ratio = *equalized / *flat;
        QVERIFY2(ratio >= low && ratio <= high, qPrintable(QString::number(ratio)));
    }

    // A change while a file plays goes to the running filters; the file
    // after it must play with the new gains too, not the ones libmpv's
    // filter list held when the first one started.
    void changeWhilePlayingHoldsForTheNextFile() {
        const QString out = PcmOutput();
        {
            TEnded ended;
            TMMCPlayer player(nullptr, nullptr, ended.Handler());
            player.SetEqualizer(Band(k1k, -12));
            bool changed = false;
            QVERIFY(PlayThrough(player, ended, {Tone(1000)}, [&] {
                TEqualizer eq = Band(k1k, -12);
                eq.Enabled = false;
                player.SetEqualizer(eq);
                changed = true;
            }));
            QVERIFY(changed);
            QVERIFY(PlayThrough(player, ended, {Tone(1000)}));
        }
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pcm = file.readAll();
        // The middle of the last second: the second file, whether libmpv
        // wrote both files into the output or began it afresh.
        const double seconds = double(pcm.size()) / (4.0 * kRate);
        const std::optional<double> last = Rms(pcm, seconds - 0.75, seconds - 0.25);
        QVERIFY(last);
        // The unfiltered tone's level (12000 peak) is about 8485.
        QVERIFY2(*last > 8000, qPrintable(QString::number(*last)));
    }
};

QTEST_MAIN(TestEqualizer)
#include "test_equalizer.moc"
