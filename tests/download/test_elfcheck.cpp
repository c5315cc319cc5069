// Which files may stand for the encoder library: the real one, and a table
// of near misses made from it and from other libraries.
#include "download/elfcheck.h"
#include "encoderfile.h"

#include <QtTest>

namespace {

std::string Problem(const QByteArray& bytes) {
    return EncoderLibraryProblem(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

QByteArray Patched(QByteArray bytes, int offset, QByteArray with) {
    bytes.replace(offset, with.size(), with);
    return bytes;
}

} // namespace

class TestElfCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void realEncoderPasses();
    void nearMisses_data();
    void nearMisses();
    void cutAnywhereIsRefused();

private:
    QByteArray m_lame;
};

void TestElfCheck::initTestCase() {
    const QString path = SystemEncoderPath();
    QVERIFY2(!path.isEmpty(), "libmp3lame.so.0 is not installed");
    m_lame = ReadAll(path);
    QVERIFY(m_lame.size() > 4096);
}

void TestElfCheck::realEncoderPasses() {
    QCOMPARE(Problem(m_lame), std::string());
    const TElfLibraryInfo info = ReadElfSharedLibrary(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(m_lame.constData()), size_t(m_lame.size())));
    QCOMPARE(info.SoName, std::string("libmp3lame.so.0"));
    QVERIFY(std::find(info.DefinedSymbols.begin(), info.DefinedSymbols.end(), "get_lame_version") !=
            info.DefinedSymbols.end());
}

void TestElfCheck::nearMisses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QTest::newRow("text") << QByteArray("<html>Not found</html>\n").repeated(10)
                          << "not an ELF file";
    QTest::newRow("empty") << QByteArray() << "cut short";
    QTest::newRow("32-bit class") << Patched(m_lame, 4, QByteArray(1, '\x01')) << "class";
    QTest::newRow("big endian") << Patched(m_lame, 5, QByteArray(1, '\x02')) << "byte order";
    QTest::newRow("executable") << Patched(m_lame, 16, QByteArray("\x02\x00", 2))
                                << "not a shared library";
    QTest::newRow("other machine")
        << Patched(m_lame, 18, QByteArray("\xB7\x00", 2)) << "another architecture";
    QTest::newRow("section table past the end")
        << Patched(m_lame, 40, QByteArray("\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 8)) << "cut short";
    QTest::newRow("other library")
        << ReadAll(QStringLiteral(LORIMEL_BINARY_DIR "/bin/libSolcaro.so")) << "not libmp3lame";
    QTest::newRow("missing entry point")
        << ReadAll(QStringLiteral(LORIMEL_BINARY_DIR "/tests/fakelame/libfakelame.so"))
        << "lacks lame_encode_buffer_interleaved";
}

void TestElfCheck::nearMisses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    if (QTest::currentDataTag() == QStringLiteral("other library") ||
        QTest::currentDataTag() == QStringLiteral("missing entry point"))
        QVERIFY(!bytes.isEmpty());
    const QString found = QString::fromStdString(Problem(bytes));
    QVERIFY2(found.contains(problem), qPrintable(found));
}

void TestElfCheck::cutAnywhereIsRefused() {
    // A download that stopped early is never taken for the library.
    for (int size : {16, 63, 64, 1000, int(m_lame.size() / 2), int(m_lame.size() - 1)})
        QVERIFY2(!Problem(m_lame.left(size)).empty(), qPrintable(QString::number(size)));
}

QTEST_MAIN(TestElfCheck)
#include "test_elfcheck.moc"
