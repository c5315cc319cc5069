// The WAV writer: what it writes for each sample layout, the header kept
// current while the file grows, the switch to RF64 past the RIFF limit, and
// a full disk that ends the file cleanly.
#include "media/wavwriter.h"

#include "wavfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Deterministic bytes that are not silence: a ramp that wraps, so that a
// shifted or dropped byte shows.
QByteArray Samples(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

class TestWavWriter : public QObject {
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void headerKeptCurrentWhileWriting();
    void growsIntoRf64();
    void fullDiskKeepsAPlayableFile_data();
    void fullDiskKeepsAPlayableFile();
    void padByteWithoutRoom_data();
    void padByteWithoutRoom();
    void openFailures();

private:
    QTemporaryDir m_dir;
};

void TestWavWriter::layouts_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("piece"); // bytes per Write, not a multiple of the frame
    QTest::newRow("stereo 16-bit") << 2 << 16 << 44100 << 4410 << 1001;
    QTest::newRow("mono 16-bit") << 1 << 16 << 22050 << 2205 << 333;
    QTest::newRow("stereo 8-bit") << 2 << 8 << 11025 << 1103 << 7;
    QTest::newRow("mono 8-bit, odd size: pad byte") << 1 << 8 << 8000 << 801 << 64;
}

void TestWavWriter::layouts() {
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, rate);
    QFETCH(int, frames);
    QFETCH(int, piece);
    const QString path = m_dir.filePath(QStringLiteral("layout.wav"));
    const int align = channels * bits / 8;
    const QByteArray samples = Samples(qsizetype(frames) * align);

    TWavWriter writer;
    QVERIFY2(writer.Open(path.toStdString(),
                         {std::uint16_t(channels), std::uint16_t(bits), std::uint32_t(rate)}),
             writer.Error().c_str());
    for (qsizetype at = 0; at < samples.size(); at += piece)
        QVERIFY2(writer.Write(Bytes(samples.mid(at, piece))), writer.Error().c_str());
    // Half a frame more that never completes is not part of the file.
    if (align > 1)
        QVERIFY(writer.Write(Bytes(QByteArray(1, 'x'))));
    QVERIFY2(writer.Close(), writer.Error().c_str());

    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QVERIFY(!h->rf64);
    QCOMPARE(h->formatTag, 1);
    QCOMPARE(h->channels, channels);
    QCOMPARE(h->bits, bits);
    QCOMPARE(h->rate, rate);
    QCOMPARE(h->blockAlign, align);
    QCOMPARE(h->byteRate, rate * align);
    QCOMPARE(h->dataOffset, std::uint64_t(WavHeaderSize));
    QCOMPARE(h->dataSize, std::uint64_t(samples.size()));
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    QCOMPARE(file.size(), WavHeaderSize + samples.size() + (samples.size() & 1));
    // The size the recorder shows is the file's, pad byte included.
    QCOMPARE(writer.FileBytes(), std::uint64_t(file.size()));
    QVERIFY(file.mid(WavHeaderSize, samples.size()) == samples);
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, bits);
    if (!decoded)
        QSKIP("ffmpeg is not installed or refused the file (Debian package ffmpeg)");
    QVERIFY(*decoded == samples);
}

void TestWavWriter::headerKeptCurrentWhileWriting() {
    // 1.5 s of audio in small pieces, still open as if the program died
    // now: the header already describes at least the first second.
    const QString path = m_dir.filePath(QStringLiteral("open.wav"));
    TWavWriter writer;
    QVERIFY(writer.Open(path.toStdString(), {1, 8, 8000}));
    const QByteArray samples = Samples(12000);
    for (qsizetype at = 0; at < samples.size(); at += 120)
        QVERIFY(writer.Write(Bytes(samples.mid(at, 120))));

    const QByteArray file = ReadAll(path);
    QCOMPARE(file.size(), WavHeaderSize + samples.size());
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QVERIFY2(h->dataSize >= 8000, QByteArray::number(qulonglong(h->dataSize)));
    QCOMPARE(h->riffSize, 72 + h->dataSize);
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, 8);
    if (decoded)
        QVERIFY(decoded->size() >= 8000 && samples.startsWith(*decoded));
}

void TestWavWriter::growsIntoRf64() {
    // The RIFF limit lowered to a few kilobytes stands for 4 GiB.
    const QString path = m_dir.filePath(QStringLiteral("rf64.wav"));
    TWavWriterOptions options;
    options.riffLimit = 4000;
    TWavWriter writer;
    QVERIFY(writer.Open(path.toStdString(), {2, 16, 48000}, options));
    const QByteArray samples = Samples(6000);
    QVERIFY(writer.Write(Bytes(samples.left(3000))));
    QVERIFY(writer.UpdateHeader());
    std::optional<TWavHeader> h = ReadWavHeader(ReadAll(path));
    QVERIFY(h);
    QVERIFY(!h->rf64);
    QCOMPARE(ReadAll(path).mid(12, 4), QByteArray("JUNK"));
    QCOMPARE(h->dataSize, 3000u);

    QVERIFY(writer.Write(Bytes(samples.mid(3000))));
    QVERIFY(writer.IsRf64());
    QVERIFY(writer.Close());
    const QByteArray file = ReadAll(path);
    QCOMPARE(file.left(4), QByteArray("RF64"));
    QCOMPARE(file.mid(12, 4), QByteArray("ds64"));
    QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 4), 0xFFFFFFFFu);
    QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 76), 0xFFFFFFFFu);
    QCOMPARE(qFromLittleEndian<quint64>(file.constData() + 36), 1500u); // sample frames
    h = ReadWavHeader(file);
    QVERIFY(h);
    QVERIFY(h->rf64);
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    QCOMPARE(h->dataSize, 6000u);
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, 16);
    if (!decoded)
        QSKIP("ffmpeg is not installed or refused the file (Debian package ffmpeg)");
    QVERIFY(*decoded == samples);
}

void TestWavWriter::fullDiskKeepsAPlayableFile_data() {
    QTest::addColumn<TFullFolder::TKind>("kind");
    QTest::newRow("small tmpfs") << TFullFolder::TKind::Tmpfs;
    QTest::newRow("file-size limit") << TFullFolder::TKind::FileSizeLimit;
}

void TestWavWriter::fullDiskKeepsAPlayableFile() {
    QFETCH(TFullFolder::TKind, kind);
    TFullFolder full(kind, m_dir.path());
    if (!full.Ready())
        QSKIP(qPrintable(full.Why()));
    const QString path = full.Path() + QStringLiteral("/full.wav");
    TWavWriter writer;
    QVERIFY(writer.Open(path.toStdString(), {2, 16, 48000}));
    // 1 s a piece, one byte short of whole frames so the disk fills mid-frame.
    const QByteArray second = Samples(192000 - 1);
    bool failed = false;
    for (int i = 0; i < 8 && !failed; ++i)
        failed = !writer.Write(Bytes(second));
    QVERIFY(failed);
    QVERIFY(!writer.IsOpen());
    QVERIFY2(QString::fromStdString(writer.Error()).contains(full.Cause()), writer.Error().c_str());
    QCOMPARE(writer.ErrorNumber(), full.ErrorNumber());

    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QVERIFY(h->dataSize > 0);
    QCOMPARE(h->dataSize % 4, 0u);
    QCOMPARE(std::uint64_t(file.size()), WavHeaderSize + h->dataSize);
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    const std::optional<QByteArray> decoded = DecodeWithFfmpeg(path, 16);
    if (!decoded)
        QSKIP("ffmpeg is not installed or refused the file (Debian package ffmpeg)");
    QCOMPARE(std::uint64_t(decoded->size()), h->dataSize);
}

void TestWavWriter::padByteWithoutRoom_data() {
    QTest::addColumn<bool>("rf64");
    QTest::newRow("RIFF") << false;
    QTest::newRow("RF64") << true;
}

void TestWavWriter::padByteWithoutRoom() {
    // An odd amount of 8-bit mono data that fills the room exactly: the pad
    // byte does not fit, and the header then describes the file without it.
    QFETCH(bool, rf64);
    const QByteArray samples = Samples(1001);
    TFullFolder full(TFullFolder::TKind::FileSizeLimit, m_dir.path(),
                     WavHeaderSize + std::uint64_t(samples.size()));
    if (!full.Ready())
        QSKIP(qPrintable(full.Why()));
    const QString path = full.Path() + QStringLiteral("/pad.wav");
    TWavWriterOptions options;
    if (rf64)
        options.riffLimit = 1000;
    TWavWriter writer;
    QVERIFY(writer.Open(path.toStdString(), {1, 8, 8000}, options));
    QVERIFY2(writer.Write(Bytes(samples)), writer.Error().c_str());
    QVERIFY2(writer.Close(), writer.Error().c_str());

    const QByteArray file = ReadAll(path);
    QCOMPARE(file.size(), WavHeaderSize + samples.size());
    QCOMPARE(writer.FileBytes(), std::uint64_t(file.size()));
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QCOMPARE(h->rf64, rf64);
    QCOMPARE(h->dataSize, std::uint64_t(samples.size()));
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
}

void TestWavWriter::openFailures() {
    TWavWriter writer;
    QVERIFY(!writer.Open(m_dir.filePath(QStringLiteral("no/such/folder/x.wav")).toStdString(),
                         {2, 16, 44100}));
    QVERIFY2(writer.Error().find("No such file or directory") != std::string::npos,
             writer.Error().c_str());
    const QString path = m_dir.filePath(QStringLiteral("three.wav"));
    QVERIFY(!writer.Open(path.toStdString(), {3, 16, 44100}));
    QVERIFY(!writer.Error().empty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!writer.Write(Bytes(QByteArray(4, 0))));
    QVERIFY(writer.Close());

    // A pipe nobody reads is refused at once and left alone. Should the
    // open wait for a reader, one turns up after a few seconds to end it.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.wav"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread reader([&] {
        for (int i = 0; i < 50 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            released = true;
            ::close(::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK));
        }
    });
    const bool opened = writer.Open(pipe.toStdString(), {2, 16, 44100});
    done = true;
    reader.join();
    QVERIFY(!opened);
    QVERIFY(!released);
    QVERIFY2(writer.Error().find("not a regular file") != std::string::npos,
             writer.Error().c_str());
    QVERIFY(QFileInfo(pipe).exists());
}

QTEST_GUILESS_MAIN(TestWavWriter)
#include "test_wavwriter.moc"
