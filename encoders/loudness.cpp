/*
 * Measures a track's integrated loudness and sample peak with libebur128 and turns them into
 * ReplayGain values. Feed takes raw 16-bit little-endian stereo bytes split in any way, carrying
 * an incomplete frame over to the next call. The album figure is measured jointly over every
 * track's state.
 */
#include "encoders/loudness.h"

#include "support/errors.h"
#include "support/supportlanguage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr unsigned kChannels = 2;
constexpr unsigned long kRate = 44100;
// One frame is two channels of two bytes each.
constexpr std::size_t kFrameBytes = 4;
// Frames handed to the library at a time.
constexpr std::size_t kBatchFrames = 4096;

ebur128_state* NewState() {
    ebur128_state* state =
        ebur128_init(kChannels, kRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!state)
        throw ELorimelError(Translate("MSG_RG_INIT", "misura del volume non disponibile"));
    return state;
}

short Sample(const std::uint8_t* p) {
    // A little-endian byte pair read as a signed sample: 0x00 then 0x80 give -32768.
    return static_cast<short>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// A library result that is no success is the measure's failure.
void Check(int result) {
    if (result != EBUR128_SUCCESS)
        throw ELorimelError(
            Translate("MSG_RG_ERRORE", "misura del volume non riuscita (codice %1)").arg(result));
}

} // namespace

std::optional<double> ReplayGainFromLoudness(std::optional<double> lufs) {
    if (!lufs || !std::isfinite(*lufs))
        return std::nullopt;
    // A track 4 LU louder than the reference gets -4 dB; a missing or infinite loudness (silence)
    // gives no gain.
    return kReplayGainReferenceLufs - *lufs;
}

TLoudness::TLoudness() : m_state(NewState()) {}

TLoudness::~TLoudness() {
    if (m_state)
        ebur128_destroy(&m_state);
}

TLoudness::TLoudness(TLoudness&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)), m_carried(std::exchange(other.m_carried, 0)),
      m_frames(std::exchange(other.m_frames, 0)) {
    std::copy(std::begin(other.m_carry), std::end(other.m_carry), m_carry);
}

TLoudness& TLoudness::operator=(TLoudness&& other) noexcept {
    if (this != &other) {
        if (m_state)
            ebur128_destroy(&m_state);
        m_state = std::exchange(other.m_state, nullptr);
        m_carried = std::exchange(other.m_carried, 0);
        m_frames = std::exchange(other.m_frames, 0);
        std::copy(std::begin(other.m_carry), std::end(other.m_carry), m_carry);
    }
    return *this;
}

void TLoudness::Reset() {
    // The new state is made first, so a failure leaves the old measure intact.
    ebur128_state* fresh = NewState();
    if (m_state)
        ebur128_destroy(&m_state);
    m_state = fresh;
    m_carried = 0;
    m_frames = 0;
}

void TLoudness::Feed(std::span<const std::uint8_t> pcm) {
    if (!m_state)
        m_state = NewState(); // a measure moved from is usable again
    m_buffer.clear();
    const auto flush = [this] {
        if (m_buffer.empty())
            return;
        const std::size_t frames = m_buffer.size() / kChannels;
        Check(ebur128_add_frames_short(m_state, m_buffer.data(), frames));
        m_frames += frames;
        m_buffer.clear();
    };
    std::size_t at = 0;
    // Bytes left from the last call are completed first: with 2 carried and 3 new bytes, 2 finish
    // the frame and 1 is carried again.
    if (m_carried > 0) {
        const std::size_t take = std::min(kFrameBytes - m_carried, pcm.size());
        std::copy_n(pcm.begin(), take, m_carry + m_carried);
        m_carried += take;
        at = take;
        // Still short of a frame: every new byte went into the carry.
        if (m_carried < kFrameBytes)
            return;
        m_buffer.push_back(Sample(m_carry));
        m_buffer.push_back(Sample(m_carry + 2));
        m_carried = 0;
    }
    for (; pcm.size() - at >= kFrameBytes; at += kFrameBytes) {
        m_buffer.push_back(Sample(pcm.data() + at));
        m_buffer.push_back(Sample(pcm.data() + at + 2));
        // Frames are handed over every kBatchFrames frames, so the buffer stays small however big
        // the call is.
        if (m_buffer.size() >= kBatchFrames * kChannels)
            flush();
    }
    flush();
    // At most three bytes remain, and they are kept for the next call.
    m_carried = pcm.size() - at;
    std::copy_n(pcm.begin() + std::ptrdiff_t(at), m_carried, m_carry);
}

std::optional<double> TLoudness::LoudnessLufs() const {
    if (!m_state)
        return std::nullopt;
    double lufs = 0.0;
    // No frames yet, or audio below the gate, give no loudness instead of a number.
    if (ebur128_loudness_global(m_state, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double TLoudness::Peak() const {
    double peak = 0.0;
    // Takes the larger of the two channels' peaks; the result is 0 without a state or when both
    // queries fail.
    for (unsigned c = 0; m_state && c < kChannels; ++c) {
        double channel = 0.0;
        if (ebur128_sample_peak(m_state, c, &channel) == EBUR128_SUCCESS)
            peak = std::max(peak, channel);
    }
    return peak;
}

TReplayGain TLoudness::Gain() const {
    return {ReplayGainFromLoudness(LoudnessLufs()), Peak()};
}

TReplayGain TLoudness::AlbumGain(std::span<const TLoudness* const> tracks) {
    std::vector<ebur128_state*> states;
    TReplayGain album;
    for (const TLoudness* track : tracks) {
        // Null and moved-from measures are skipped.
        if (!track || !track->m_state)
            continue;
        states.push_back(track->m_state);
        album.Peak = std::max(album.Peak, track->Peak());
    }
    double lufs = 0.0;
    // Loudness is gated over all the tracks' blocks together, not averaged from the track gains;
    // GainDb is set only on success.
    if (!states.empty() &&
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) == EBUR128_SUCCESS)
        album.GainDb = ReplayGainFromLoudness(lufs);
    return album;
}
