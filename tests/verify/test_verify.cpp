// The verification of a rip: the AccurateRip ids and address, the checksums
// of a generated image's tracks fed through the extraction against a
// computation here from the samples, the database file's reader, its
// fetch from a server on 127.0.0.1, CRC-32, the CUE sheet (read back by
// libcdio) and the rip log.
#include "cddb/cddbparse.h"
#include "common/discimage.h"
#include "common/httptestserver.h"
#include "common/testhome.h"
#include "support/configurazione.h"
#include "verify/arfetch.h"
#include "verify/crc32.h"
#include "verify/cuesheet.h"
#include "verify/riplog.h"
#include "verify/vectorlevel.h"
#include "verify/verifysettings.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <zlib.h>

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The checksums as published, over a whole track in memory: sample i (from
// 0) weighs i + 1; the first track leaves out its first 2939 samples, the
// last its last 2940.
TArTrackSums Reference(const Bytes& pcm, bool first, bool last) {
    // Each sample is four bytes, read below as one 32-bit word, so any trailing bytes short of a
    // whole sample are never counted.
    const std::size_t n = pcm.size() / 4;
    TArTrackSums sums;
    for (std::size_t i = 0; i < n; ++i) {
        // 5 * 588 - 1 is 2939, so the first track skips indices 0 to 2938; the last skips every
        // index from n - 2940 on. For example, with n = 10000 the last track stops before index
        // 7060.
        if ((first && i < 5 * 588 - 1) || (last && i >= n - 5 * 588))
            continue;
        std::uint32_t sample = 0;
        std::memcpy(&sample, &pcm[4 * i], 4); // little-endian machine
        // The product is kept in 64 bits so its high half survives. V1 adds only the low half,
        // while V2 adds low plus high. For example, sample 0x80000000 at index 3 has weight 4,
        // giving 0x200000000: V1 gains 0 and V2 gains 2.
        const std::uint64_t product = std::uint64_t{sample} * (i + 1);
        sums.V1 += static_cast<std::uint32_t>(product & 0xFFFFFFFFu);
        // Both sums wrap modulo 2^32 through the unsigned 32-bit additions.
        sums.V2 += static_cast<std::uint32_t>(product & 0xFFFFFFFFu) +
                   static_cast<std::uint32_t>(product >> 32);
    }
    return sums;
}

// The vector levels this machine has, plain first.
std::vector<TVectorLevel> Levels() {
    // Plain is always listed. Wide and Widest are added only when they do not exceed the
    // processor's level, which relies on the enum's ordering comparison.
    std::vector<TVectorLevel> levels{TVectorLevel::Plain};
    for (const TVectorLevel l : {TVectorLevel::Wide, TVectorLevel::Widest})
        if (l <= ProcessorVectorLevel())
            levels.push_back(l);
    return levels;
}

// Lowers the vector level for a scope.
struct TLevelLimit {
    // The destructor lifts the limit back to Widest, so a test that lowers the level cannot leave
    // later tests running narrower code. The copy operations are deleted so the restore happens
    // once per scope.
    explicit TLevelLimit(TVectorLevel level) { LimitVectorLevel(level); }
    ~TLevelLimit() { LimitVectorLevel(TVectorLevel::Widest); }
    TLevelLimit(const TLevelLimit&) = delete;
    TLevelLimit& operator=(const TLevelLimit&) = delete;
};

// Writes the low byte first, so 0x0102 becomes the bytes 02 01 00 00.
void PutU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds one database block in the layout the reader parses: a count byte, the three ids, then per
// track a confidence byte, the CRC and a constant third word, all words little-endian. That is 13
// header bytes plus 9 per track, so two tracks make 31 bytes. The count byte is tracks.size(), not
// ids.TrackCount, and both count and confidence are cut to 8 bits.
QByteArray Block(const TArDiscIds& ids, const std::vector<std::pair<int, std::uint32_t>>& tracks) {
    QByteArray out;
    out += static_cast<char>(tracks.size());
    PutU32(out, ids.Id1);
    PutU32(out, ids.Id2);
    PutU32(out, ids.Id3);
    for (const auto& [confidence, crc] : tracks) {
        out += static_cast<char>(confidence);
        PutU32(out, crc);
        PutU32(out, 0x450);
    }
    return out;
}

// Answers each request with Status and Body and records the request target. With Stall set it
// records the target but never replies, so the client has to give up on its own timeout.
class TDatabaseServer : public THttpTestServer {
public:
    int Status = 200;
    QByteArray Body;
    bool Stall = false;
    QList<QByteArray> Targets;

private:
    void Answer(QTcpSocket* socket, const QByteArray& head) override {
        // The request line's second space-separated field is the target, so "GET /a/b.bin
        // HTTP/1.1" records "/a/b.bin". value(1) yields an empty array if the line has no such
        // field.
        Targets << head.split(' ').value(1);
        if (Stall)
            return;
        // Content-Length plus Connection: close and the disconnect let the client see the end of
        // the body without waiting for more.
        socket->write("HTTP/1.1 " + QByteArray::number(Status) +
                      " Canned\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
        socket->disconnectFromHost();
    }
};

// Numbers the tracks from 1 in the order given and marks every one as audio; callers change
// numbers or the audio flag afterwards where they need data tracks.
TDiscLayout Layout(std::vector<int> starts, int leadOut) {
    TDiscLayout l;
    for (std::size_t i = 0; i < starts.size(); ++i)
        l.Tracks.push_back({static_cast<int>(i) + 1, starts[i], true});
    l.LeadOut = leadOut;
    return l;
}

// Seeding with crc32(0, nullptr, 0) gives zlib's initial value, so the result is the standard
// CRC-32 that TCrc32 is compared against.
std::uint32_t Zlib(const Bytes& b) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), b.data(), static_cast<uInt>(b.size())));
}

// Bytes that end where a page that cannot be read starts: a checksum that
// reads past them ends the test.
class TGuardedBytes {
public:
    // Rounds size up to whole pages and adds one more page, then revokes all access to that last
    // page. The data is placed so its final byte sits just before it. With 4096-byte pages and
    // size 5000: 2 pages round up plus 1 gives 12288 bytes, and the data starts at offset 12288 -
    // 4096 - 5000 = 3192.
    explicit TGuardedBytes(std::size_t size) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        m_length = ((size + page - 1) / page + 1) * page;
        void* base =
            ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On either failure m_data stays empty, so Ok() reports false. If only mprotect fails,
        // m_base is already set, so the destructor still unmaps.
        if (base == MAP_FAILED)
            return;
        m_base = static_cast<std::uint8_t*>(base);
        if (::mprotect(m_base + m_length - page, page, PROT_NONE) != 0)
            return;
        m_data = {m_base + m_length - page - size, size};
    }
    ~TGuardedBytes() {
        if (m_base)
            ::munmap(m_base, m_length);
    }
    TGuardedBytes(const TGuardedBytes&) = delete;
    TGuardedBytes& operator=(const TGuardedBytes&) = delete;

    // Tests the pointer, not the size, so a zero-length run still counts as ready: with size 0 the
    // data pointer is the mapping's base.
    bool Ok() const { return m_data.data() != nullptr; }
    std::span<std::uint8_t> Data() const { return m_data; }

private:
    std::uint8_t* m_base = nullptr;
    std::size_t m_length = 0;
    std::span<std::uint8_t> m_data;
};

} // namespace

// Qt runs these slots in the order declared. initTestCase rips the image once, and the later tests
// read its shared results: m_ripped, m_layout and m_disc, including the WAV files that the cue and
// log tests list. cleanupTestCase removes the directory after every test.
class TestVerify : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void idsAndAddress();
    void checksumsOfTheRippedImage();
    void databaseReader();
    void fetchAndResults_data();
    void fetchAndResults();
    void crc32MatchesZlib();
    void checksumsReadOnlyTheirBytes();
    void vectorLevelOfEachProcessor();
    void cueSheetReadByLibcdio();
    void discCodesOnlyWhenValid_data();
    void discCodesOnlyWhenValid();
    void ripLog();
    void settings();

private:
    // Pcm is the WAV file's contents after its 44-byte header. Sums and Crc were accumulated from
    // the samples the ripper handed to OnSamples while it wrote that file.
    struct TRipped {
        fs::path Wav;
        Bytes Pcm; // as written
        TArTrackSums Sums;
        std::uint32_t Crc = 0;
    };
    fs::path m_dir;
    TTestDisc m_disc;
    TDiscLayout m_layout;
    std::vector<TRipped> m_ripped;
};

void TestVerify::initTestCase() {
    // The process id in the name keeps concurrent runs from sharing or deleting each other's
    // directory.
    m_dir = fs::temp_directory_path() / ("lorimel-verify-" + std::to_string(::getpid()));
    // Each track longer than the five frames left out at either end.
    m_disc = WriteTestDisc(m_dir / "image", {40, 25, 60}, 7);
    TCdRipper ripper(MakeCdExtractor(m_disc.Cue.string()));
    ripper.ProcessEvents = nullptr;
    TRipToc toc;
    QCOMPARE(ripper.ReadToc(toc), int(CdTocRead));
    m_layout = DiscLayoutOf(toc);
    // Each track gets a fresh checksum set up for its place on the disc and a fresh CRC. The
    // OnSamples hook is reassigned before every RipTrack, so each run of extracted samples lands
    // in the current track's accumulators.
    for (int t = 1; t <= toc.TrackCount; ++t) {
        TArChecksum sums = ArChecksumForTrack(m_layout, t);
        TCrc32 crc;
        ripper.OnSamples = [&](std::span<const std::uint8_t> pcm) {
            sums.Feed(pcm);
            crc.Feed(pcm);
        };
        TRipped r;
        // Produces names such as "01 - track.wav", which the cue sheet test expects to find on its
        // first FILE line.
        r.Wav = m_dir / ("0" + std::to_string(t) + " - track.wav");
        ripper.RipTrack(toc, std::uint8_t(t), r.Wav.string());
        QFile file(QString::fromStdString(r.Wav.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll().mid(44);
        r.Pcm.assign(bytes.begin(), bytes.end());
        // The count fed must equal the samples in the written file, so the hook saw exactly the
        // audio that was saved, no more and no less.
        QCOMPARE(sums.SamplesFed(), std::uint64_t(r.Pcm.size() / 4));
        r.Sums = {sums.V1(), sums.V2()};
        r.Crc = crc.Value();
        m_ripped.push_back(std::move(r));
    }
}

void TestVerify::cleanupTestCase() {
    fs::remove_all(m_dir);
}

void TestVerify::idsAndAddress() {
    // Sectors 0, 300, 750 and the lead-out at 1350, counted by hand.
    const TDiscLayout audio = Layout({150, 450, 900}, 1500);
    TCddbToc cddb;
    cddb.TrackStarts = {150, 450, 900};
    cddb.LeadOut = 1500;
    const TArDiscIds ids = AccurateRipIds(audio);
    QCOMPARE(ids.TrackCount, 3);
    QCOMPARE(ids.Id1, 2400u); // 0 + 300 + 750 + 1350
    QCOMPARE(ids.Id2, 8251u); // 1*1 + 300*2 + 750*3 + 1350*4
    QCOMPARE(ids.Id3, ComputeDiscId(cddb));
    // Id1 2400 is 0x960 and Id2 8251 is 0x203b. The three directories are the last three hex
    // digits of Id1 taken from the end: 0, 6, 9. "003" is the track count.
    QCOMPARE(AccurateRipUrl("http://127.0.0.1:81/", ids),
             QString("http://127.0.0.1:81/accuraterip/0/6/9/dBAR-003-00000960-0000203b-%1.bin")
                 .arg(ComputeDiscId(cddb), 8, 16, QLatin1Char('0')));

    // Discs with a data track, as the database knows them: the ids count the
    // audio tracks only, numbered among themselves, with the disc's own
    // lead-out (after a closing data track); the third id is the whole disc's.
    const std::vector<int> enhancedAudio = {150,    12767,  40487,  63225,  93410,
                                            118115, 151865, 184340, 215260, 247455};
    const std::vector<int> mixedAudio = {66728,  76502,  85963,  93760,  104048, 116066, 124743,
                                         134206, 142916, 151852, 160720, 169425, 178731, 188459,
                                         196711, 206354, 214845, 223686, 225746, 226384, 232668,
                                         239447, 239931, 244989, 254264, 260066, 261222, 261674};
    // The enhanced disc gets a closing data track numbered 11. The mixed disc has its audio
    // renumbered 2 to 29 behind a data track 1 at sector 150, so FirstAudioEntry is expected to be
    // 1 there and 0 on the enhanced disc.
    TDiscLayout enhanced = Layout(enhancedAudio, 333801);
    enhanced.Tracks.push_back({11, 281735, false});
    TDiscLayout mixed = Layout(mixedAudio, 261976);
    for (TDiscTrack& t : mixed.Tracks)
        ++t.Number;
    mixed.Tracks.insert(mixed.Tracks.begin(), TDiscTrack{1, 150, false});
    struct {
        const char* name;
        TDiscLayout disc;
        int tracks;
        std::uint32_t id1, id2, id3;
        int firstEntry;
    } const dataDiscs[] = {
        {"data track last", enhanced, 10, 0x00164419, 0x00b9f6e2, 0x9e11600b, 0},
        {"data track first", mixed, 28, 0x00517a54, 0x05a845d2, 0xaf0da31d, 1},
    };
    for (const auto& c : dataDiscs) {
        const TArDiscIds d = AccurateRipIds(c.disc);
        QVERIFY2(d.TrackCount == c.tracks, c.name);
        QVERIFY2(d.Id1 == c.id1, qPrintable(QString("%1: %2").arg(c.name).arg(d.Id1, 0, 16)));
        QVERIFY2(d.Id2 == c.id2, qPrintable(QString("%1: %2").arg(c.name).arg(d.Id2, 0, 16)));
        QVERIFY2(d.Id3 == c.id3, qPrintable(QString("%1: %2").arg(c.name).arg(d.Id3, 0, 16)));
        QVERIFY2(d.FirstAudioEntry == c.firstEntry, c.name);
    }

    // Both an empty layout and a disc with no audio track must give ids that are not valid.
    QVERIFY(!AccurateRipIds(TDiscLayout{}).Valid());
    TDiscLayout dataOnly = Layout({150}, 9000);
    dataOnly.Tracks[0].Audio = false;
    QVERIFY(!AccurateRipIds(dataOnly).Valid());

    // The checksums of the enhanced disc's last audio track end with the
    // audio session, not at the data track; the mixed disc's first audio
    // track leaves out its start, as the disc's first track would.
    const Bytes pcm(std::size_t(36000) * 2352, 0x11);
    // Each row pairs ArChecksumForTrack with a checksum built by hand from the stated length and
    // end flags. Both are fed the same 36000-sector buffer, which is longer than any row's length
    // (34280 sectors at most), so only the length each one computes decides the sum. Data tracks
    // must sum to 0.
    struct {
        const char* name;
        const TDiscLayout& disc;
        int track;
        std::uint64_t sectors; // 0: sums over nothing
        bool first, last;
        std::int64_t extracted = -1; // the length the ripper gives, if any
    } const tracks[] = {
        {"enhanced, last audio", enhanced, 10, 281735 - 11400 - 247455, false, true},
        // An image does not tell the sessions: the ripper extracts up to the
        // data track, and the sums take that length.
        {"enhanced image, last audio", enhanced, 10, 281735 - 247455, false, true, 281735 - 247455},
        {"enhanced, data", enhanced, 11, 0, false, false},
        {"mixed, data", mixed, 1, 0, false, false},
        {"mixed, first audio", mixed, 2, 76502 - 66728, true, false},
        {"mixed, last audio", mixed, 29, 261976 - 261674, false, true},
    };
    for (const auto& c : tracks) {
        TArChecksum sums = ArChecksumForTrack(c.disc, c.track, c.extracted);
        sums.Feed(pcm);
        // Sectors times 588 gives samples, since a 2352-byte sector holds 588 four-byte samples.
        TArChecksum byHand(c.sectors * 588, c.first, c.last);
        byHand.Feed(pcm);
        QVERIFY2(sums.V1() == (c.sectors ? byHand.V1() : 0u), c.name);
    }

    // The mixed disc's database blocks keep an entry for the data track: the
    // first audio track's is the second, and the last audio track has none.
    // An entry of confidence 0 (a track too short to check) is no entry.
    const TArDiscIds m = AccurateRipIds(mixed);
    // Entry 0 is the data track's, at confidence 0. Entry 1 holds the first audio track's CRC and
    // entry 27 the CRC for sums[26]. Entry 5 has confidence 0, and every other entry is a wrong
    // CRC at confidence 3.
    std::vector<std::pair<int, std::uint32_t>> entries(28, {3, 0xBAD});
    entries[0] = {0, 0};
    entries[1] = {7, 0xA1};
    entries[5] = {0, 0};
    entries[27] = {7, 0xA28};
    const QByteArray block = Block(m, entries);
    const TArDatabase mixedDb = ParseAccurateRipDatabase(
        {reinterpret_cast<const std::uint8_t*>(block.constData()), std::size_t(block.size())});
    std::vector<TArTrackSums> mixedSums(28, TArTrackSums{5, 5});
    mixedSums[0] = {0xA1, 0xA1};
    mixedSums[26] = {0xA28, 0xA28};
    // Result i is read against entry i + 1. So result 0 matches entry 1 and result 26 matches
    // entry 27. Result 1 meets entry 2's wrong CRC and mismatches. Result 4 meets confidence-0
    // entry 5 and is not in the database. Result 27 would need entry 28, which does not exist.
    const auto mixedResults = MatchAccurateRip(mixedDb, m, mixedSums);
    QCOMPARE(int(mixedResults[0].Status), int(TArStatus::Accurate));
    QCOMPARE(int(mixedResults[1].Status), int(TArStatus::Mismatch));
    QCOMPARE(int(mixedResults[4].Status), int(TArStatus::NotInDatabase));
    QCOMPARE(int(mixedResults[26].Status), int(TArStatus::Accurate));
    QCOMPARE(int(mixedResults[27].Status), int(TArStatus::NotInDatabase));
}

void TestVerify::checksumsOfTheRippedImage() {
    QCOMPARE(m_ripped.size(), std::size_t(3));
    for (std::size_t t = 0; t < m_ripped.size(); ++t) {
        const TRipped& r = m_ripped[t];
        QVERIFY(r.Pcm == m_disc.Tracks[t]);
        const TArTrackSums expected = Reference(r.Pcm, t == 0, t == m_ripped.size() - 1);
        QCOMPARE(r.Sums.V1, expected.V1);
        QCOMPARE(r.Sums.V2, expected.V2);
        // Unequal V1 and V2 show the ripped audio reached high product halves, so the two sums are
        // not trivially alike.
        QVERIFY(r.Sums.V1 != r.Sums.V2);
        // Runs that split samples, short and long, at every alignment give the
        // same sums, with every set of vector instructions the machine has.
        for (const TVectorLevel level : Levels()) {
            const TLevelLimit limit(level);
            TArChecksum split(r.Pcm.size() / 4, t == 0, t == m_ripped.size() - 1);
            std::size_t at = 0;
            // The steps run 1, 8, 57, 400, 775, 361 and onward, always between 1 and 1013 bytes.
            // Most are not multiples of 4, so samples are split across Feed calls at every offset.
            for (std::size_t step = 1; at < r.Pcm.size(); step = step * 7 % 1013 + 1) {
                // The last run is clipped to whatever bytes remain.
                const std::size_t n = std::min(step, r.Pcm.size() - at);
                split.Feed({r.Pcm.data() + at, n});
                at += n;
            }
            QCOMPARE(split.V1(), expected.V1);
            QCOMPARE(split.V2(), expected.V2);
        }
    }
    // One track that is both the first and the last.
    const Bytes& only = m_disc.Tracks[1];
    // Both flags on one track skip 2939 samples at the start and 2940 at the end.
    TArChecksum both(only.size() / 4, true, true);
    both.Feed(only);
    QCOMPARE(both.V1(), Reference(only, true, true).V1);
    // A track shorter than what is left out counts nothing.
    TArChecksum tiny(100, true, true);
    tiny.Feed({only.data(), 400});
    QCOMPARE(tiny.V1(), 0u);
    // Loud samples: large high halves in every product.
    Bytes loud(4 * 40000);
    // Every byte has its top four bits set, so each sample is at least 0xF0F0F0F0. Any weight of 2
    // or more then pushes the product past 32 bits, which exercises V2's high halves on all 40000
    // samples.
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = std::uint8_t(0xF0 | (i * 37 % 16));
    const TArTrackSums loudSums = Reference(loud, false, false);
    for (const TVectorLevel level : Levels()) {
        const TLevelLimit limit(level);
        TArChecksum sums(loud.size() / 4, false, false);
        sums.Feed(loud);
        QCOMPARE(sums.V1(), loudSums.V1);
        QCOMPARE(sums.V2(), loudSums.V2);
    }
}

void TestVerify::databaseReader() {
    const TArDiscIds ids{2, 1, 2, 3};
    // Each block is 31 bytes, so the pair is 62; both carry the same ids.
    const QByteArray two = Block(ids, {{3, 10}, {4, 20}}) + Block(ids, {{1, 11}, {9, 21}});
    struct {
        const char* name;
        QByteArray data;
        bool ok;
        std::size_t blocks;
    } const cases[] = {
        {"two blocks", two, true, 2},
        {"empty", QByteArray(), true, 0},
        {"truncated entry", two.left(two.size() - 1), false, 0},
        {"truncated header", two + QByteArray(5, 1), false, 0},
        {"count 0", QByteArray(13, 0), false, 0},
        {"count past the end", QByteArray(1, char(99)) + QByteArray(12 + 9 * 98, 0), false, 0},
        {"over the cap", QByteArray(int(kArMaxFileBytes) + 1, 0), false, 0},
        {"too many blocks", Block(ids, {{1, 1}}).repeated(int(kArMaxBlocks) + 1), false, 0},
    };
    for (const auto& c : cases) {
        const TArDatabase db =
            ParseAccurateRipDatabase({reinterpret_cast<const std::uint8_t*>(c.data.constData()),
                                      std::size_t(c.data.size())});
        QVERIFY2(db.Ok == c.ok, c.name);
        QVERIFY2(db.Blocks.size() == c.blocks, c.name);
        QVERIFY2(db.Error.isEmpty() == c.ok, c.name);
    }
    const TArDatabase db = ParseAccurateRipDatabase(
        {reinterpret_cast<const std::uint8_t*>(two.constData()), std::size_t(two.size())});
    QCOMPARE(db.Blocks[1].Tracks[1].Confidence, std::uint8_t(9));
    QCOMPARE(db.Blocks[1].Tracks[1].Crc, 21u);
    // The best confidence of the matching entries, v1 or v2; another disc's
    // block does not count.
    const TArTrackSums sums[] = {{10, 99}, {5, 21}};
    const auto results = MatchAccurateRip(db, ids, sums);
    QCOMPARE(int(results[0].Status), int(TArStatus::Accurate));
    QCOMPARE(results[0].Confidence, 3);
    QCOMPARE(results[1].Confidence, 9);
    const auto other = MatchAccurateRip(db, TArDiscIds{2, 1, 2, 4}, sums);
    QCOMPARE(int(other[0].Status), int(TArStatus::NotInDatabase));
}

void TestVerify::fetchAndResults_data() {
    QTest::addColumn<int>("status");
    // Row values: -1 leaves every CRC right. 1 adds one to track 1's CRC. 3 names no track and
    // instead cuts two bytes off the body, so the file no longer parses.
    QTest::addColumn<int>("wrongTrack"); // -1 none, 3 a damaged file
    QTest::addColumn<bool>("useV2");
    QTest::addColumn<QList<int>>("expected");
    const int acc = int(TArStatus::Accurate);
    const int mis = int(TArStatus::Mismatch);
    const int nid = int(TArStatus::NotInDatabase);
    const int unv = int(TArStatus::Unverified);
    QTest::newRow("right checksums") << 200 << -1 << false << QList<int>{acc, acc, acc};
    QTest::newRow("right v2 checksums") << 200 << -1 << true << QList<int>{acc, acc, acc};
    QTest::newRow("one wrong") << 200 << 1 << false << QList<int>{acc, mis, acc};
    QTest::newRow("404") << 404 << -1 << false << QList<int>{nid, nid, nid};
    QTest::newRow("damaged file") << 200 << 3 << false << QList<int>{unv, unv, unv};
    QTest::newRow("500") << 500 << -1 << false << QList<int>{unv, unv, unv};
    // Status 0 sets Stall, so the server never answers and the 300 ms timeout must yield
    // Unverified for every track.
    QTest::newRow("stalled") << 0 << -1 << false << QList<int>{unv, unv, unv};
}

void TestVerify::fetchAndResults() {
    QFETCH(int, status);
    QFETCH(int, wrongTrack);
    QFETCH(bool, useV2);
    QFETCH(QList<int>, expected);
    const TArDiscIds ids = AccurateRipIds(m_layout);
    std::vector<std::pair<int, std::uint32_t>> entries;
    std::vector<TArTrackSums> sums;
    for (std::size_t t = 0; t < m_ripped.size(); ++t) {
        const TArTrackSums& s = m_ripped[t].Sums;
        sums.push_back(s);
        // Confidences are 5, 6 and 7 by track, and the CRC is taken from V1 or V2 as the row asks.
        entries.push_back({int(t) + 5, (useV2 ? s.V2 : s.V1) + (int(t) == wrongTrack ? 1 : 0)});
    }
    TDatabaseServer server;
    QVERIFY(server.Listen());
    server.Status = status;
    server.Stall = status == 0;
    // Another pressing's block comes first: its entries do not match.
    server.Body = Block(ids, {{2, 1}, {2, 2}, {2, 3}}) + Block(ids, entries);
    if (wrongTrack == 3)
        server.Body.chop(2);
    TAccurateRipFetch fetch;
    fetch.ServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    fetch.SetTimeoutMs(300);
    QSignalSpy done(&fetch, &TAccurateRipFetch::FetchDone);
    // Fetch returns 0 once started and -1 while a fetch is running. Exactly one FetchDone and one
    // request must follow. The server saw only the path, so the host given to AccurateRipUrl does
    // not matter for the comparison.
    QCOMPARE(fetch.Fetch(m_layout), 0);
    QCOMPARE(fetch.Fetch(m_layout), -1); // one at a time
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(server.Targets.size(), 1);
    QCOMPARE(QString::fromLatin1(server.Targets[0]), QUrl(AccurateRipUrl("http://x", ids)).path());
    const auto results = fetch.Results(sums);
    QCOMPARE(int(results.size()), expected.size());
    for (int t = 0; t < expected.size(); ++t) {
        QCOMPARE(int(results[std::size_t(t)].Status), expected[t]);
        if (expected[t] == int(TArStatus::Accurate))
            QCOMPARE(results[std::size_t(t)].Confidence, t + 5);
    }
    // A 404 or a parsed file leaves ErrorText empty; only the Unverified outcomes (a damaged file,
    // a 500, a stall) report an error.
    QCOMPARE(fetch.ErrorText().isEmpty(), expected[0] != int(TArStatus::Unverified));
    QCOMPARE(ArResultText(results[0]).isEmpty(), false);
}

void TestVerify::crc32MatchesZlib() {
    Bytes data(100003);
    std::uint32_t x = 1;
    for (auto& b : data) {
        // A fixed recurrence gives the same pseudo-random bytes on every run; each byte takes bits
        // 23 to 30 of the state.
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 23);
    }
    // Runs shorter than a fold, runs that start off every alignment, whole.
    const std::uint32_t expected = Zlib(data);
    for (const TVectorLevel level : Levels()) {
        const TLevelLimit limit(level);
        // 100003 is not a multiple of any step above 1, so every split also ends on a short run.
        for (const std::size_t step : {1, 7, 67, 100, 300, 1000, 4096, 100003}) {
            TCrc32 crc;
            for (std::size_t at = 0; at < data.size(); at += step)
                crc.Feed({data.data() + at, std::min(step, data.size() - at)});
            QCOMPARE(crc.Value(), expected);
        }
    }
    // A CRC of no bytes is 0, the same value zlib gives for empty input.
    QCOMPARE(TCrc32().Value(), 0u);
}

void TestVerify::checksumsReadOnlyTheirBytes() {
    // Runs of every length up to a few vector steps, each ending at an
    // unreadable page, at every level: the sums are right and nothing past
    // the run is read.
    for (const TVectorLevel level : Levels()) {
        const TLevelLimit limit(level);
        // Sizes go 0 to 299 one at a time, then 300, 397 and so on to 1076.
        for (std::size_t size = 0; size <= 1100; size += size < 300 ? 1 : 97) {
            TGuardedBytes bytes(size);
            QVERIFY(bytes.Ok());
            Bytes copy(size);
            for (std::size_t i = 0; i < size; ++i)
                copy[i] = bytes.Data()[i] = std::uint8_t(0x80 | (i * 131 % 127));
            // size / 4 whole samples, matching Reference, which also ignores a trailing partial
            // sample.
            TArChecksum sums(size / 4, false, false);
            sums.Feed(bytes.Data());
            const TArTrackSums expected = Reference(copy, false, false);
            QCOMPARE(sums.V1(), expected.V1);
            QCOMPARE(sums.V2(), expected.V2);
            TCrc32 crc;
            crc.Feed(bytes.Data());
            QCOMPARE(crc.Value(), Zlib(copy));
        }
    }
}

void TestVerify::vectorLevelOfEachProcessor() {
    // The CRC-32 rests on carry-less multiplication, the products on AVX2:
    // a processor with only one of them still uses it where it serves.
    using L = TVectorLevel;
    struct {
        const char* name;
        TVectorFeatures features; // pclmul, sse4.1, avx2, avx512f, vpclmulqdq
        L crc, products;
    } const cases[] = {
        {"none", {}, L::Plain, L::Plain},
        {"PCLMUL only", {true, true, false, false, false}, L::Wide, L::Plain},
        {"AVX2 only", {false, false, true, false, false}, L::Plain, L::Wide},
        {"both", {true, true, true, false, false}, L::Wide, L::Wide},
        {"AVX-512, 128-bit PCLMUL", {true, true, true, true, false}, L::Wide, L::Wide},
        {"all", {true, true, true, true, true}, L::Widest, L::Widest},
    };
    // The table expects a level of Wide or above for the CRC only where pclmul and sse4.1 are set,
    // and for the products only where avx2 is set. Widest needs every feature: avx512f without
    // vpclmulqdq keeps both at Wide.
    for (const auto& c : cases) {
        QVERIFY2(CrcLevelFor(c.features) == c.crc, c.name);
        QVERIFY2(ProductsLevelFor(c.features) == c.products, c.name);
    }
    // The limit lowers both; the processor's level is the higher of its two.
    QCOMPARE(ProcessorVectorLevel(), std::max(CrcVectorLevel(), ProductsVectorLevel()));
    {
        const TLevelLimit limit(TVectorLevel::Plain);
        QCOMPARE(CrcVectorLevel(), TVectorLevel::Plain);
        QCOMPARE(ProductsVectorLevel(), TVectorLevel::Plain);
    }
}

void TestVerify::cueSheetReadByLibcdio() {
    TCueSheet sheet;
    sheet.Performer = "The \"Band\"";
    // The title carries a line break and a FILE command, and other values carry quotes, to check
    // that no value can end its line or its quotes in the written sheet.
    sheet.Title = "Album\r\nFILE \"evil.wav\" WAVE";
    sheet.DiscId = "0200C603";
    sheet.Date = "1999";
    sheet.Genre = "Progressive Rock";
    sheet.Catalog = "8712345678906";
    const char* titles[] = {"One", "Two \"quoted\"", "Three"};
    // The third track is recorded with pre-emphasis; the second has no ISRC.
    const QStringList isrcs{"GBAYE0601498", "", "USRC17607839"};
    for (int t = 1; t <= 3; ++t) {
        const QString file =
            QString::fromStdString(m_ripped[std::size_t(t - 1)].Wav.filename().string());
        // Each track refers to its WAV by file name only. Only track 2 has a performer of its own,
        // and only track 3 has pre-emphasis.
        sheet.Tracks << TCueTrack{
            t, file, QString::fromUtf8(titles[t - 1]), t == 2 ? "Guest" : "", isrcs[t - 1], t == 3};
    }
    const QString cue = QString::fromStdString((m_dir / "disc.cue").string());
    QString error;
    QVERIFY(WriteCueSheet(cue, sheet, &error));

    // Every FILE names a file beside the sheet; no value escaped its quotes.
    QFile file(cue);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QStringList files;
    for (const QString& line : lines) {
        if (line.startsWith("FILE ")) {
            // Exactly two quotes per FILE, TITLE or PERFORMER line shows the value stayed inside
            // its quotes.
            QCOMPARE(line.count('"'), 2);
            files << line.section('"', 1, 1);
            QVERIFY2(fs::exists(m_dir / files.last().toStdString()), qPrintable(line));
        }
        if (line.contains("TITLE") || line.contains("PERFORMER"))
            QCOMPARE(line.count('"'), 2);
    }
    QCOMPARE(files.size(), 3);
    QVERIFY(lines.contains("REM DISCID 0200C603"));
    QVERIFY(lines.contains("REM DATE 1999"));
    QVERIFY(lines.contains("REM GENRE \"Progressive Rock\""));
    QVERIFY(lines.contains("FILE \"01 - track.wav\" WAVE"));

    // libcdio opens a sheet through a companion file of the sheet's name.
    fs::copy_file(m_dir / "image" / "disc.bin", m_dir / "disc.bin");
    // cdio_open_cue returns null when it cannot open the sheet.
    CdIo_t* cdio = cdio_open_cue(cue.toLocal8Bit().constData());
    QVERIFY(cdio != nullptr);
    QCOMPARE(int(cdio_get_num_tracks(cdio)), 3);
    cdtext_t* text = cdio_get_cdtext(cdio);
    QVERIFY(text != nullptr);
    // The expected text shows each CR and LF written as a space and each double quote as a single
    // quote.
    QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0)),
             QString("Album  FILE 'evil.wav' WAVE"));
    QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, 0)),
             QString("The 'Band'"));
    QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 2)),
             QString("Two 'quoted'"));
    QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, 2)),
             QString("Guest"));
    // Track 3 has no performer of its own, so the expected value is the disc's.
    QCOMPARE(QString::fromUtf8(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, 3)),
             QString("The 'Band'"));
    for (track_t t = 1; t <= 3; ++t)
        QCOMPARE(int(cdio_get_track_format(cdio, t)), int(TRACK_FORMAT_AUDIO));
    // The disc's catalogue number, the tracks' ISRCs and pre-emphasis.
    const auto taken = [](char* text) {
        const QString value = text ? QString::fromLatin1(text) : QString();
        cdio_free(text);
        return value;
    };
    QCOMPARE(taken(cdio_get_mcn(cdio)), QStringLiteral("8712345678906"));
    for (track_t t = 1; t <= 3; ++t) {
        QCOMPARE(taken(cdio_get_track_isrc(cdio, t)), isrcs[t - 1]);
        QCOMPARE(int(cdio_get_track_preemphasis(cdio, t)),
                 int(t == 3 ? CDIO_TRACK_FLAG_TRUE : CDIO_TRACK_FLAG_FALSE));
    }
    cdio_destroy(cdio);

    // A sheet in a directory that does not exist cannot be written, and the call must say why.
    QVERIFY(!WriteCueSheet(QString::fromStdString((m_dir / "missing" / "x.cue").string()), sheet,
                           &error));
    QVERIFY(!error.isEmpty());
}

void TestVerify::discCodesOnlyWhenValid_data() {
    QTest::addColumn<QString>("isrc");
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<bool>("isrcKept");
    QTest::addColumn<bool>("catalogKept");
    const auto row = [](const char* name, const char* isrc, const char* catalog, bool isrcKept,
                        bool catalogKept) {
        QTest::newRow(name) << QString(isrc) << QString(catalog) << isrcKept << catalogKept;
    };
    // The rejected rows use hyphens, lower case, a letter O in place of a zero, a code one
    // character short, and a quote or line end inside the code.
    row("both valid", "GBAYE0601498", "8712345678906", true, true);
    row("a valid ISRC beside a short number", "GBAYE0601498", "871234567890", true, false);
    row("printed with hyphens", "GB-AYE-06-01498", "871234567890-6", false, false);
    row("lower case, a letter for a digit", "gbaye0601498", "87123456789O6", false, false);
    row("one character short", "GBAYE060149", "8712345678906", false, true);
    row("a quote and a line end", "GBAYE06014\"\n", "871234567890\n", false, false);
}

void TestVerify::discCodesOnlyWhenValid() {
    // A code that is none (a garbled subchannel, a sheet's typing error)
    // is left out of the sheet and the log alike; it could also end its
    // line.
    QFETCH(QString, isrc);
    QFETCH(QString, catalog);
    QFETCH(bool, isrcKept);
    QFETCH(bool, catalogKept);
    TCueSheet sheet;
    sheet.Performer = "Band";
    sheet.Title = "Album";
    sheet.Catalog = catalog;
    sheet.Tracks << TCueTrack{1, "1.wav", "One", "", isrc, false};
    const QString cue = CueSheetText(sheet);
    const QStringList lines = cue.split("\r\n");
    // A kept code must appear as its own exact line. A dropped one must leave no trace of its
    // keyword anywhere in the text.
    QCOMPARE(lines.contains("CATALOG " + catalog), catalogKept);
    QCOMPARE(cue.contains("CATALOG"), catalogKept);
    QCOMPARE(lines.contains("    ISRC " + isrc), isrcKept);
    QCOMPARE(cue.contains("ISRC"), isrcKept);

    TRipLog log;
    log.Catalog = catalog;
    log.Tracks << TRipLogTrack{1, "1.wav", 0, 0, {}, {}, false, isrc, false};
    const QString text = RipLogText(log);
    QCOMPARE(text.contains("\nNumero di catalogo (MCN): " + catalog + "\n"), catalogKept);
    QCOMPARE(text.contains("Numero di catalogo"), catalogKept);
    QCOMPARE(text.contains("\n  ISRC: " + isrc + "\n"), isrcKept);
    QCOMPARE(text.contains("ISRC"), isrcKept);
}

void TestVerify::ripLog() {
    TRipLog log;
    // A fixed time keeps the log's contents independent of when the test runs.
    log.When = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    log.Device = QString::fromStdString(m_disc.Cue.string());
    log.ReadOffset = 6;
    log.Artist = "Band";
    log.Album = "Album";
    log.Settings = {{"Formato", "Wav"}};
    for (std::size_t t = 0; t < m_ripped.size(); ++t)
        log.Tracks << TRipLogTrack{
            int(t) + 1, QString::fromStdString(m_ripped[t].Wav.string()), m_ripped[t].Crc, long(t),
            TArTrackResult{t == 1 ? TArStatus::Mismatch : TArStatus::Accurate, 4},
            // The track AccurateRip does not vouch for was read twice, the
            // second time otherwise.
            TRipSecondRead{t == 1, t == 1 ? m_ripped[t].Crc ^ 1u : 0u}, false, QString(), false};
    const QString path = QString::fromStdString((m_dir / "rip.log").string());
    QVERIFY(WriteRipLog(path, log));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The CRC-32 of each file's audio, as zlib computes it from the file.
    for (const TRipped& r : m_ripped) {
        QFile wav(QString::fromStdString(r.Wav.string()));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray audio = wav.readAll().mid(44);
        const std::uint32_t crc = Zlib(Bytes(audio.begin(), audio.end()));
        // Formats the CRC as eight zero-padded upper-case hex digits, so 0xab12cd appears as
        // "CRC32: 00AB12CD".
        QVERIFY2(text.contains(QString("CRC32: %1").arg(crc, 8, 16, QLatin1Char('0')).toUpper()),
                 qPrintable(text));
    }
    QVERIFY(text.contains("Correzione di lettura (campioni): 6"));
    QVERIFY(text.contains("Formato: Wav"));
    QVERIFY(text.contains("AccurateRip: accurata (affidabilità 4)"));
    QVERIFY(text.contains("AccurateRip: non corrispondente"));
    // Only track 2 was read twice, so exactly one such line is expected.
    QCOMPARE(text.count("Seconda lettura: "), 1);
    const QString second =
        QString("%1").arg(m_ripped[1].Crc ^ 1u, 8, 16, QLatin1Char('0')).toUpper();
    QVERIFY2(text.contains("AccurateRip: non corrispondente\n  Seconda lettura: letture diverse "
                           "(CRC32 " +
                           second + ")\n"),
             qPrintable(text));
    QVERIFY(text.contains("\nLetture diverse (la copia può non essere esatta): tracce 2\n"));
    QVERIFY(text.trimmed().endsWith("Tracce: 3, accurate: 2, non presenti nel database: 0, "
                                    "non corrispondenti: 1, errori di lettura: 3"));
}

void TestVerify::settings() {
    // Both reads after the write must return the stored values.
    TTestHome home;
    ConfigInit("Lorimel");
    TVerifySettings s = ReadVerifySettings();
    QCOMPARE(s.AccurateRipServer, QString(kAccurateRipDefaultServer));
    QCOMPARE(s.ReadOffset, 0);
    s.ReadOffset = 667;
    s.AccurateRipServer = "http://127.0.0.1:9";
    WriteVerifySettings(s);
    QCOMPARE(ReadVerifySettings().ReadOffset, 667);
    QCOMPARE(ReadVerifySettings().AccurateRipServer, s.AccurateRipServer);
    for (const auto& [stored, read] :
         {std::pair{"-48", -48}, {"abc", 0}, {"999999", kMaxReadOffset}}) {
        ConfigWriteString(Settings::Ripper, Settings::ReadOffset, stored);
        QCOMPARE(ReadVerifySettings().ReadOffset, read);
    }
}

QTEST_GUILESS_MAIN(TestVerify)
#include "test_verify.moc"
