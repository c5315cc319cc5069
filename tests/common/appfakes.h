#pragma once
// Shared by the tests that build whole windows: a volume control that needs
// no sound card, a bounded wait for a condition, and the media they play.
#include "app/volumecontrol.h"
#include "common/mediagen.h"

#include <QTemporaryDir>
#include <QtTest>

inline constexpr int kWaitMs = 15000;

// Keeps the volume it is given, as a mixer would.
class TFakeVolume : public IVolumeControl {
public:
    explicit TFakeVolume(int volume = 0) : m_volume(volume) {}
    int Volume() const override { return m_volume; }
    void SetVolume(int percent) override { m_volume = percent; }

private:
    int m_volume;
};

// Processes events until the condition holds or kWaitMs pass.
template <class F> bool WaitFor(F condition) {
    for (int i = 0; i < kWaitMs / 20 && !condition(); ++i)
        QTest::qWait(20);
    return condition();
}

// Written once per test program: a 0.4 s WAV, a 4-minute MP3 at 8 kbit/s
// and a 1.5 s MP3 at 32 kbit/s, none of them tagged.
struct TWindowMedia {
    QTemporaryDir dir;
    QString wav = dir.filePath(QStringLiteral("tone.wav"));
    QString mp3 = dir.filePath(QStringLiteral("long.mp3"));
    QString mp3b = dir.filePath(QStringLiteral("short.mp3"));

    bool Write() const {
        return dir.isValid() && WriteSineWav(wav, 0.4, 8000, 1) && WriteSineMp3(mp3, 240.0, 8) &&
               WriteSineMp3(mp3b, 1.5, 32);
    }
};
