#pragma once
// The capture format the recorder window's three lists choose. A plain
// function, no widgets.
#include <QString>

#include <array>
#include <optional>

// The texts of the lists, in their order. The window opens on "Stereo",
// "16" and 44100 Hz.
inline constexpr std::array<const char*, 2> ChannelTexts{"Stereo", "Mono"};
inline constexpr std::array<const char*, 2> SampleSizeTexts{"16", "8"};
inline constexpr std::array<const char*, 5> SampleRateTexts{"48000", "44100", "22050", "11025",
                                                            "8000"};
inline constexpr const char* InitialSampleRate = "44100";

// The recorder's format index for the lists' texts: 4 * r + 1, plus 2 for
// 16-bit samples, plus 1 for stereo, with r = 0..4 for 8000, 11025, 22050,
// 44100 and 48000 Hz. The channels compare without regard to case. 0 (no
// format) when the channels or the sample size are none of the listed
// texts, or the rate is a number that is not listed; no value when the rate
// is not a number at all (the start then fails).
std::optional<int> FormatIndexOfTexts(const QString& channels, const QString& bits,
                                      const QString& rate);

// The time recorded as "h:mm:ss".
QString ElapsedText(qint64 milliseconds);
// A file size in bytes, kB, MB or GB with one decimal (1000-based).
QString FileSizeText(qint64 bytes);
// The level meter's position 0-100 for a peak 0-1 of full scale: 60 dB
// across the bar, 0 for silence.
int MeterPosition(float peak);
