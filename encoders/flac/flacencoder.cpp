/*
 * Encodes a track's WAV into a FLAC file in one pass. The metadata blocks are built first. Then a
 * libFLAC stream encoder is set up and writes through three callbacks into a TEncodeOutput, which
 * replaces the target only after the encoder finishes. Audio goes in chunks, with a stop check and
 * a progress report between them. Any failure raises EEncodeError, and the uncommitted output is
 * removed.
 */
#include "encoders/flac/flacencoder.h"

#include "encoders/encodefiles.h"
#include "encoders/riptagwriter.h"
#include "encoders/taggedoutput.h"
#include "support/supportlanguage.h"

#include <FLAC/format.h>
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Frames read and encoded at a time (about 0.19 s of CD audio): a stop
// request is seen within that.
constexpr std::int64_t kFramesPerChunk = 8192;
// A seek point every ten seconds.
constexpr std::uint32_t kSeekSpacingSeconds = 10;
// Room for tags added later without moving the audio.
constexpr std::uint32_t kPaddingBytes = 8192;

FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                          size_t bytes, uint32_t, uint32_t, void* data) {
    auto* out = static_cast<TEncodeOutput*>(data);
    // A false from the output makes the encoder stop with a fatal error; the cause stays in the
    // output for Fail to raise.
    return out->Write({buffer, bytes}) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                       : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus SeekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    auto* out = static_cast<TEncodeOutput*>(data);
    return out->Seek(offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                             : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<TEncodeOutput*>(data)->Position();
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The owners of a libFLAC encoder and of a metadata block; move-only.
struct TFlacEncoderDelete {
    void operator()(FLAC__StreamEncoder* encoder) const noexcept {
        FLAC__stream_encoder_delete(encoder);
    }
};
struct TFlacMetadataDelete {
    void operator()(FLAC__StreamMetadata* block) const noexcept {
        FLAC__metadata_object_delete(block);
    }
};
using TFlacEncoderHandle = std::unique_ptr<FLAC__StreamEncoder, TFlacEncoderDelete>;
using TFlacMetadataHandle = std::unique_ptr<FLAC__StreamMetadata, TFlacMetadataDelete>;

QString FailedText(const QString& target, const QString& cause) {
    return Translate(QStringLiteral("MSG_ENC_FLAC_FALLITA"),
                     QStringLiteral("Compressione FLAC di %1 non riuscita: %2"))
        .arg(target, cause);
}

// The output's cause when the disk refused, else the encoder's own state
// (a verification mismatch, memory...).
[[noreturn]] void Fail(const TEncodeOutput& out, const FLAC__StreamEncoder* encoder,
                       const QString& target) {
    // The disk's failure is raised first, since it is what made libFLAC fail.
    if (out.Failed())
        out.RaiseFailure();
    throw EEncodeError(FailedText(
        target, QString::fromLatin1(FLAC__stream_encoder_get_resolved_state_string(encoder))));
}

} // namespace

TEncodeStatus TFlacEncoder::Encode(const TEncodeJob& job) {
    // The audio step is handed over as a callback, with FLAC's tag format.
    return EncodeTagged(job, TRipTagFormat::Flac,
                        [this](const TEncodeJob& audio) { return EncodeAudio(audio); });
}

TEncodeStatus TFlacEncoder::EncodeAudio(const TEncodeJob& job) {
    TEncodeInput in(job.WaveFile);
    const QString& target = job.TargetFile;
    const auto outOfMemory = [&] {
        return EEncodeError(FailedText(target, Translate(QStringLiteral("MSG_ENC_MEMORIA"),
                                                         QStringLiteral("memoria esaurita"))));
    };

    // The blocks live until the encoder is done with them: declared first,
    // they go last.
    TFlacMetadataHandle comments =
        TFlacMetadataHandle(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    TFlacMetadataHandle seekTable =
        TFlacMetadataHandle(FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE));
    TFlacMetadataHandle padding =
        TFlacMetadataHandle(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
    if (!comments || !seekTable || !padding)
        throw outOfMemory();
    for (const auto& [name, value] : VorbisCommentPairs(job.Tags)) {
        // Empty values are left out rather than written as empty tags.
        if (value.isEmpty())
            continue;
        FLAC__StreamMetadata_VorbisComment_Entry entry{};
        // A name the format cannot carry (with '=' or outside ASCII 0x20-0x7D)
        // is refused by the library.
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
                &entry, name.toUtf8().constData(), value.toUtf8().constData()))
            throw EEncodeError(
                FailedText(target, Translate(QStringLiteral("MSG_ENC_TAG_NONVALIDO"),
                                             QStringLiteral("etichetta non valida: %1"))
                                       .arg(name)));
        // Appended without a copy, the block takes over the entry only on success; on failure the
        // entry's text is still owned here and is freed.
        if (!FLAC__metadata_object_vorbiscomment_append_comment(comments.get(), entry, false)) {
            std::free(entry.entry);
            throw outOfMemory();
        }
    }
    // Checked before the seek table is sized by it.
    if (!FLAC__format_sample_rate_is_valid(in.SampleRate()))
        throw EEncodeError(FailedText(
            target, Translate(QStringLiteral("MSG_ENC_FREQUENZA"),
                              QStringLiteral("frequenza di campionamento non valida: %1"))
                        .arg(in.SampleRate())));
    const auto totalFrames = static_cast<FLAC__uint64>(in.TotalFrames());
    // Points fall every kSeekSpacingSeconds times the rate in samples, 441000 at 44100 Hz; sorting
    // with compaction drops duplicates. An empty track gets no points.
    if (totalFrames > 0 &&
        (!FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
             seekTable.get(), kSeekSpacingSeconds * in.SampleRate(), totalFrames) ||
         !FLAC__metadata_object_seektable_template_sort(seekTable.get(), true)))
        throw outOfMemory();
    padding.get()->length = kPaddingBytes;
    std::vector<FLAC__StreamMetadata*> blocks{comments.get()};
    // A seek table with no points is left out of the file.
    if (seekTable.get()->data.seek_table.num_points > 0)
        blocks.push_back(seekTable.get());
    blocks.push_back(padding.get());

    TEncodeOutput out(target);
    // Declared after the output: deleted first, its last writes still have
    // a file.
    TFlacEncoderHandle encoder(FLAC__stream_encoder_new());
    if (!encoder)
        throw outOfMemory();
    FLAC__StreamEncoder* enc = encoder.get();
    FLAC__stream_encoder_set_verify(enc, true);
    // Out-of-range levels are clamped: 12 becomes 8 and -1 becomes 0.
    FLAC__stream_encoder_set_compression_level(
        enc, static_cast<uint32_t>(std::clamp(CompressionLevel, 0, 8)));
    FLAC__stream_encoder_set_channels(enc, static_cast<uint32_t>(in.Channels()));
    FLAC__stream_encoder_set_bits_per_sample(enc, 16);
    FLAC__stream_encoder_set_sample_rate(enc, in.SampleRate());
    FLAC__stream_encoder_set_total_samples_estimate(enc, totalFrames);
    FLAC__stream_encoder_set_metadata(enc, blocks.data(), static_cast<uint32_t>(blocks.size()));
    // Because seek and tell callbacks are given, libFLAC goes back at finish to fill in STREAMINFO
    // (sample count, MD5) and the seek table's points; no metadata callback is needed.
    if (FLAC__stream_encoder_init_stream(enc, &WriteBytes, &SeekTo, &Tell, nullptr, &out) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        Fail(out, enc, target);

    // The 16-bit samples are read into pcm and widened into wide, since libFLAC takes 32-bit
    // samples; each holds one chunk of interleaved samples.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kFramesPerChunk * in.Channels()));
    std::vector<FLAC__int32> wide(pcm.size());
    int reported = -1;
    for (;;) {
        // Stopping between chunks returns without committing, so the target is left as it was.
        if (job.Stop.stop_requested())
            return TEncodeStatus::Stopped;
        const std::int64_t frames = in.Read(pcm);
        if (frames == 0)
            break;
        const auto samples = static_cast<std::size_t>(frames * in.Channels());
        // Only the samples read are copied; the last chunk is usually shorter.
        std::copy_n(pcm.begin(), samples, wide.begin());
        if (!FLAC__stream_encoder_process_interleaved(enc, wide.data(),
                                                      static_cast<uint32_t>(frames)))
            Fail(out, enc, target);
        const int percent = in.Percent();
        // Reported only when the whole percent changes.
        if (percent != reported && job.OnProgress) {
            reported = percent;
            job.OnProgress(percent);
        }
    }
    // Finishing encodes the last partial block and rewrites the header; its failure goes through
    // Fail like the others.
    if (!FLAC__stream_encoder_finish(enc))
        Fail(out, enc, target);
    out.Commit();
    // An empty track never reaches the reporting branch inside the loop, so 100 is still sent once
    // here.
    if (reported != 100 && job.OnProgress)
        job.OnProgress(100);
    return TEncodeStatus::Done;
}
