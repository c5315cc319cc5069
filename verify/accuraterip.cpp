#include "verify/accuraterip.h"

#include "cddb/cddbparse.h"
#include "media/bytecursor.h"
#include "support/supportlanguage.h"
#include "verify/vectorlevel.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

std::uint32_t SampleAt(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The sums, modulo 2^32, of the low and of the high halves of sample x
// weight, for n samples from p weighing k, k + 1, ... (weights are 32-bit).
void ProductsPlain(const std::uint8_t* p, std::uint64_t k, std::size_t n, std::uint32_t& low,
                   std::uint32_t& high) {
    // Sums of their own: the bytes read could alias the caller's.
    std::uint32_t l = 0;
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < n; ++i, p += 4, ++k) {
        const std::uint64_t product = std::uint64_t{SampleAt(p)} * static_cast<std::uint32_t>(k);
        l += static_cast<std::uint32_t>(product);
        h += static_cast<std::uint32_t>(product >> 32);
    }
    low += l;
    high += h;
}

#if defined(__x86_64__)

// The vector forms multiply even and odd samples in 64-bit lanes and add the
// products in 32-bit lanes: the even halves gather the low parts, the odd
// halves the high ones, each modulo 2^32 with no carry between them.
void AddHalves(const std::uint32_t* halves, std::size_t count, std::uint32_t& low,
               std::uint32_t& high) {
    for (std::size_t i = 0; i < count; i += 2) {
        low += halves[i];
        high += halves[i + 1];
    }
}

// Eight samples a step, then the last few one at a time: the AVX2 masked
// load may touch the memory after the samples on some processors (their
// manuals leave faults on the masked-off elements to the implementation).
__attribute__((target("avx2"))) void ProductsWide(const std::uint8_t* p, std::uint64_t k,
                                                  std::size_t n, std::uint32_t& low,
                                                  std::uint32_t& high) {
    // The multiplication takes the low 32 bits of each lane: the weights
    // wrap as they should.
    const __m256i base = _mm256_set1_epi64x(static_cast<long long>(k));
    const __m256i step = _mm256_set1_epi64x(8);
    __m256i even = _mm256_add_epi64(base, _mm256_setr_epi64x(0, 2, 4, 6));
    __m256i odd = _mm256_add_epi64(base, _mm256_setr_epi64x(1, 3, 5, 7));
    __m256i sums = _mm256_setzero_si256();
    const std::size_t whole = n & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8, p += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        sums = _mm256_add_epi32(sums, _mm256_mul_epu32(s, even));
        sums = _mm256_add_epi32(sums, _mm256_mul_epu32(_mm256_srli_epi64(s, 32), odd));
        even = _mm256_add_epi64(even, step);
        odd = _mm256_add_epi64(odd, step);
    }
    alignas(32) std::uint32_t halves[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(halves), sums);
    AddHalves(halves, 8, low, high);
    // The wide registers' upper halves are cleared before the plain code
    // (the compiler leaves it out of a jump to another function), or the
    // 128-bit code run after it would wait on them.
    _mm256_zeroupper();
    ProductsPlain(p, k + whole, n - whole, low, high);
}

// The compiler's own AVX-512 header trips its uninitialised-value warning
// (its "undefined" vectors).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen samples a step; the last step loads only the samples left.
__attribute__((target("avx512f,avx2"))) void ProductsWidest(const std::uint8_t* p, std::uint64_t k,
                                                            std::size_t n, std::uint32_t& low,
                                                            std::uint32_t& high) {
    const __m512i base = _mm512_set1_epi64(static_cast<long long>(k));
    const __m512i step = _mm512_set1_epi64(16);
    __m512i even = _mm512_add_epi64(base, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14));
    __m512i odd = _mm512_add_epi64(base, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15));
    __m512i sums = _mm512_setzero_si512();
    for (std::size_t i = 0; i < n; i += 16, p += 64) {
        const __m512i s =
            i + 16 <= n ? _mm512_loadu_si512(p)
                        : _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << (n - i)) - 1), p);
        sums = _mm512_add_epi32(sums, _mm512_mul_epu32(s, even));
        sums = _mm512_add_epi32(sums, _mm512_mul_epu32(_mm512_srli_epi64(s, 32), odd));
        even = _mm512_add_epi64(even, step);
        odd = _mm512_add_epi64(odd, step);
    }
    alignas(64) std::uint32_t halves[16];
    _mm512_store_si512(halves, sums);
    AddHalves(halves, 16, low, high);
}

#pragma GCC diagnostic pop

#endif

void Products(const std::uint8_t* p, std::uint64_t k, std::size_t n, std::uint32_t& low,
              std::uint32_t& high) {
#if defined(__x86_64__)
    switch (ProductsVectorLevel()) {
    case TVectorLevel::Widest:
        ProductsWidest(p, k, n, low, high);
        return;
    case TVectorLevel::Wide:
        ProductsWide(p, k, n, low, high);
        return;
    case TVectorLevel::Plain:
        break;
    }
#endif
    ProductsPlain(p, k, n, low, high);
}

} // namespace

TArDiscIds AccurateRipIds(const TDiscLayout& disc) {
    // Only audio tracks count, numbered among themselves; the lead-out is the
    // disc's own, after a data track that closes it. Data tracks that open
    // the disc keep their entries in the database's blocks.
    TArDiscIds ids;
    std::uint32_t position = 0;
    int leadingData = 0;
    for (const TDiscTrack& t : disc.Tracks) {
        if (!t.Audio) {
            leadingData += position == 0 ? 1 : 0;
            continue;
        }
        const auto sector = static_cast<std::uint32_t>(std::max(t.Start - 150, 0));
        ++position;
        ids.Id1 += sector;
        ids.Id2 += std::max<std::uint32_t>(sector, 1) * position;
    }
    if (position == 0 || position > 99)
        return ids;
    const auto leadOut = static_cast<std::uint32_t>(std::max(disc.LeadOut - 150, 0));
    ids.Id1 += leadOut;
    ids.Id2 += leadOut * (position + 1);
    TCddbToc toc;
    for (const TDiscTrack& t : disc.Tracks)
        toc.TrackStarts.push_back(t.Start);
    toc.LeadOut = disc.LeadOut;
    ids.Id3 = ComputeDiscId(toc);
    ids.TrackCount = static_cast<int>(position);
    ids.FirstAudioEntry = leadingData;
    return ids;
}

QString AccurateRipUrl(const QString& server, const TArDiscIds& ids) {
    QString base = server.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const auto hex = [](std::uint32_t v) {
        return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
    };
    return base + QStringLiteral("/accuraterip/%1/%2/%3/dBAR-%4-%5-%6-%7.bin")
                      .arg(ids.Id1 & 0xF, 0, 16)
                      .arg((ids.Id1 >> 4) & 0xF, 0, 16)
                      .arg((ids.Id1 >> 8) & 0xF, 0, 16)
                      .arg(ids.TrackCount, 3, 10, QLatin1Char('0'))
                      .arg(hex(ids.Id1), hex(ids.Id2), hex(ids.Id3));
}

TArChecksum::TArChecksum(std::uint64_t trackSamples, bool firstTrack, bool lastTrack)
    : m_from(firstTrack ? kArSkipSamples : 1),
      m_to(lastTrack ? (trackSamples > kArSkipSamples ? trackSamples - kArSkipSamples : 0)
                     : trackSamples) {}

void TArChecksum::Feed(std::span<const std::uint8_t> pcm) {
    // A sample split between two runs is completed first.
    if (m_carried > 0) {
        const std::size_t take = std::min(sizeof m_carry - m_carried, pcm.size());
        std::copy_n(pcm.begin(), take, m_carry + m_carried);
        m_carried += take;
        pcm = pcm.subspan(take);
        if (m_carried < sizeof m_carry)
            return;
        m_carried = 0;
        Feed(std::span<const std::uint8_t>(m_carry, sizeof m_carry));
    }
    if (pcm.empty())
        return;
    const std::size_t samples = pcm.size() / 4;
    // Positions from m_position + 1 to m_position + samples; those that
    // count lie in [m_from, m_to].
    const std::uint64_t first = std::max(m_position + 1, m_from);
    const std::uint64_t last = std::min(m_position + samples, m_to);
    if (first <= last) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        Products(pcm.data() + (first - m_position - 1) * 4, first,
                 static_cast<std::size_t>(last - first + 1), low, high);
        m_v1 += static_cast<std::uint32_t>(low);
        m_v2 += low + high;
    }
    m_position += samples;
    const std::size_t rest = pcm.size() % 4;
    std::copy(pcm.end() - static_cast<std::ptrdiff_t>(rest), pcm.end(), m_carry);
    m_carried = rest;
}

TArChecksum ArChecksumForTrack(const TDiscLayout& disc, int trackNumber, std::int64_t sectors) {
    // The first and last audio tracks leave out their ends, whatever data
    // tracks stand before or after them.
    const TDiscLayout audio = AudioSession(disc);
    const auto isAudio = [](const TDiscTrack& t) { return t.Audio; };
    const auto firstAudio = std::find_if(audio.Tracks.begin(), audio.Tracks.end(), isAudio);
    const auto lastAudio = std::find_if(audio.Tracks.rbegin(), audio.Tracks.rend(), isAudio);
    for (std::size_t i = 0; i < audio.Tracks.size(); ++i) {
        const TDiscTrack& t = audio.Tracks[i];
        if (t.Number != trackNumber || !t.Audio)
            continue;
        const std::int32_t end =
            i + 1 < audio.Tracks.size() ? audio.Tracks[i + 1].Start : audio.LeadOut;
        const std::int64_t length = sectors >= 0 ? sectors : std::max(end - t.Start, 0);
        const auto samples = static_cast<std::uint64_t>(length) * 588;
        return TArChecksum(samples, &t == &*firstAudio, &t == &*lastAudio);
    }
    return TArChecksum(0, false, false);
}

TArDatabase ParseAccurateRipDatabase(std::span<const std::uint8_t> data) {
    TArDatabase db;
    if (data.size() > kArMaxFileBytes) {
        db.Error = Translate("MSG_AR_TROPPOGRANDE", "il file del database supera %1 byte")
                       .arg(kArMaxFileBytes);
        return db;
    }
    TByteCursor cursor(data);
    try {
        while (cursor.Remaining() > 0) {
            if (db.Blocks.size() == kArMaxBlocks)
                throw EMediaReadError();
            TArBlock block;
            block.Ids.TrackCount = cursor.U8();
            block.Ids.Id1 = cursor.U32LE();
            block.Ids.Id2 = cursor.U32LE();
            block.Ids.Id3 = cursor.U32LE();
            if (block.Ids.TrackCount == 0 ||
                !cursor.Has(static_cast<std::size_t>(block.Ids.TrackCount) * 9))
                throw EMediaReadError();
            block.Tracks.reserve(static_cast<std::size_t>(block.Ids.TrackCount));
            for (int i = 0; i < block.Ids.TrackCount; ++i) {
                TArEntry e;
                e.Confidence = cursor.U8();
                e.Crc = cursor.U32LE();
                e.Crc450 = cursor.U32LE();
                block.Tracks.push_back(e);
            }
            db.Blocks.push_back(std::move(block));
        }
    } catch (const EMediaReadError&) {
        db.Blocks.clear();
        db.Error = Translate("MSG_AR_DANNEGGIATO", "il file del database è danneggiato al byte %1")
                       .arg(cursor.Offset());
        return db;
    }
    db.Ok = true;
    return db;
}

std::vector<TArTrackResult> MatchAccurateRip(const TArDatabase& database, const TArDiscIds& ids,
                                             std::span<const TArTrackSums> sums) {
    std::vector<TArTrackResult> results(sums.size());
    if (!database.Ok) {
        return results; // Unverified
    }
    for (std::size_t i = 0; i < sums.size(); ++i) {
        TArTrackResult& r = results[i];
        r.Status = TArStatus::NotInDatabase;
        for (const TArBlock& block : database.Blocks) {
            if (block.Ids.Id1 != ids.Id1 || block.Ids.Id2 != ids.Id2 || block.Ids.Id3 != ids.Id3 ||
                block.Ids.TrackCount != ids.TrackCount)
                continue;
            // A disc opened by data tracks has their entries first, and the
            // block then ends before its last audio tracks'.
            const std::size_t entry =
                i + static_cast<std::size_t>(std::max(ids.FirstAudioEntry, 0));
            if (entry >= block.Tracks.size())
                continue;
            const TArEntry& e = block.Tracks[entry];
            if (e.Confidence == 0)
                continue; // nobody sent a checksum: a data track, a track too short
            if (e.Crc == sums[i].V1 || e.Crc == sums[i].V2) {
                r.Status = TArStatus::Accurate;
                r.Confidence = std::max<int>(r.Confidence, e.Confidence);
            } else if (r.Status != TArStatus::Accurate) {
                r.Status = TArStatus::Mismatch;
            }
        }
    }
    return results;
}

QString ArResultText(const TArTrackResult& result) {
    switch (result.Status) {
    case TArStatus::Accurate:
        return Translate(QStringLiteral("MSG_AR_ACCURATE"),
                         QStringLiteral("accurata (affidabilità %1)"))
            .arg(result.Confidence);
    case TArStatus::NotInDatabase:
        return Translate(QStringLiteral("MSG_AR_NOTINDB"),
                         QStringLiteral("non presente nel database"));
    case TArStatus::Mismatch:
        return Translate(QStringLiteral("MSG_AR_MISMATCH"), QStringLiteral("non corrispondente"));
    case TArStatus::Unverified:
        break;
    }
    return Translate(QStringLiteral("MSG_AR_UNVERIFIED"), QStringLiteral("non verificata"));
}
