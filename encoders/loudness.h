#pragma once
// ReplayGain 2 figures of ripped audio: the EBU R128 integrated loudness of
// a track's 16-bit stereo 44.1 kHz samples (libebur128) and its sample
// peak, and the album's from all of its tracks' measures together. The
// gain brings the loudness to the -18 LUFS reference.
#include <ebur128.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A gain in dB (absent where the audio has no loudness to measure: it is
// silent or shorter than one 400 ms block) and the sample peak as a ratio
// of full scale (0 for silence, 1.0 for a full-scale sample).
struct TReplayGain {
    std::optional<double> GainDb;
    double Peak = 0.0;
};

inline constexpr double kReplayGainReferenceLufs = -18.0;

class TLoudness {
public:
    // Raises ELorimelError with the cause when the measure cannot be set up.
    TLoudness();
    ~TLoudness();
    TLoudness(TLoudness&& other) noexcept;
    TLoudness& operator=(TLoudness&& other) noexcept;
    TLoudness(const TLoudness&) = delete;
    TLoudness& operator=(const TLoudness&) = delete;

    // Interleaved little-endian 16-bit stereo frames as they come, in runs
    // of any length: a frame cut between two runs is completed by the next.
    // Raises ELorimelError when the library refuses the samples.
    void Feed(std::span<const std::uint8_t> pcm);
    // Starts over, as for a new track.
    void Reset();

    std::uint64_t FramesFed() const { return m_frames; }
    // The integrated loudness in LUFS; absent when no block passed the
    // gates (silence, or no whole block).
    std::optional<double> LoudnessLufs() const;
    // The highest sample of either channel, as a ratio of full scale.
    double Peak() const;
    TReplayGain Gain() const;

    // The album's figures from the measures of its tracks, taken together
    // as one programme (their blocks gated as a whole); the peak is the
    // highest of the tracks'.
    static TReplayGain AlbumGain(std::span<const TLoudness* const> tracks);

private:
    ebur128_state* m_state = nullptr;
    std::uint8_t m_carry[4] = {};
    std::size_t m_carried = 0;
    std::uint64_t m_frames = 0;
    std::vector<short> m_buffer;
};

// The gain that brings a loudness to the reference; absent for none.
std::optional<double> ReplayGainFromLoudness(std::optional<double> lufs);
