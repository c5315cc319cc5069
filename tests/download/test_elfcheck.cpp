// Which files may stand for the encoder library: the real one, and a table
// of near misses made from it and from other libraries.
#include "download/elfcheck.h"
#include "encoderfile.h"

#include <QtTest>

#include <cstring>

namespace {

// Runs the encoder check on raw bytes. An empty string means the bytes pass; otherwise the text
// describes a problem, and the tests match it by fragment.
std::string Problem(const QByteArray& bytes) {
    return EncoderLibraryProblem(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

// Overwrites with.size() bytes at offset without changing the length. The bytes are taken by
// value, so the test's copy of the library stays intact; patching offset 4 with 0x01 sets the ELF
// class byte to the 32-bit value.
QByteArray Patched(QByteArray bytes, int offset, QByteArray with) {
    bytes.replace(offset, with.size(), with);
    return bytes;
}

// Reads a field in host byte order through memcpy, which needs no alignment. In the ELF64 file
// header, offset 40 holds the section table's file offset and offset 60 its entry count.
template <class T> T Get(const QByteArray& bytes, qsizetype offset) {
    T value{};
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

template <class T> void Put(QByteArray& bytes, qsizetype offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A 64-bit section header.
QByteArray SectionHeader(std::uint32_t type, std::uint64_t offset, std::uint64_t size,
                         std::uint32_t link, std::uint64_t entrySize) {
    // The fields sit at the ELF64 section header offsets: type at 4, file offset at 24, size at
    // 32, link at 40 and entry size at 56. Name, flags, address, info and alignment stay zero.
    QByteArray h(64, '\0');
    Put(h, 4, type);
    Put(h, 24, offset);
    Put(h, 32, size);
    Put(h, 40, link);
    Put(h, 56, entrySize);
    return h;
}

// The library with a new section table at its end: the old headers, then
// `extra`; the header points at the new table.
QByteArray WithSectionTable(QByteArray lib, const QByteArray& extra, bool keepOld = true) {
    // The new table is appended at the end, so the old table's bytes stay in the file but the
    // header no longer points at them.
    const auto oldOffset = Get<std::uint64_t>(lib, 40);
    const auto count = Get<std::uint16_t>(lib, 60);
    QByteArray table =
        keepOld ? lib.mid(qsizetype(oldOffset), qsizetype(count) * 64) : QByteArray(64, '\0');
    table += extra;
    Put(lib, 40, std::uint64_t(lib.size()));
    // The count is the table's size in 64-byte entries: if the old table had 27 headers and two
    // are added, the header then says 29.
    Put(lib, 60, std::uint16_t(table.size() / 64));
    lib += table;
    return lib;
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
    void repeatedOrHugeTablesStayBounded();
    void everyEncoderCallOfTheRipperIsRequired();

private:
    QByteArray m_lame;
};

// nearMisses_data patches m_lame, and QtTest runs initTestCase before any data function, so the
// library is loaded first.
void TestElfCheck::initTestCase() {
    const QString path = SystemEncoderPath();
    QVERIFY2(!path.isEmpty(), "libmp3lame.so.0 is not installed");
    m_lame = ReadAll(path);
    // A file this large is longer than the fixed cut sizes 16 through 1000 tried in
    // cutAnywhereIsRefused.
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
    // Each row changes one header field: byte 4 is the class, byte 5 the byte order, bytes 16 and
    // 18 the file type (2 is an executable) and the machine, and bytes 40 to 47 the section table
    // offset, here set far past the end.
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
        << "lacks get_lame_version_numerical";
}

void TestElfCheck::nearMisses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    // These two rows read files built beside the tests; an empty read would fail only with a
    // confusing problem text, so it is caught first.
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

void TestElfCheck::repeatedOrHugeTablesStayBounded() {
    const auto span = [](const QByteArray& b) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                             size_t(b.size()));
    };
    // The symbol count of the untouched library is the baseline that the repeated table must
    // reproduce exactly.
    const std::size_t symbols = ReadElfSharedLibrary(span(m_lame)).DefinedSymbols.size();
    // The section table names the dynamic symbol table and the dynamic
    // section thousands of times: each is read once.
    const auto oldOffset = Get<std::uint64_t>(m_lame, 40);
    const auto count = Get<std::uint16_t>(m_lame, 60);
    QByteArray repeats;
    for (int i = 0; i < count; ++i) {
        const QByteArray header = m_lame.mid(qsizetype(oldOffset) + i * 64, 64);
        const auto type = Get<std::uint32_t>(header, 4);
        // In the ELF standard, section type 11 is the dynamic symbol table and type 6 the dynamic
        // section.
        if (type == 11 || type == 6)
            repeats += header;
    }
    QVERIFY(!repeats.isEmpty());
    // Each chosen header appears 2000 more times after the kept old table; the symbol count and
    // soname must stay the same as in the plain library.
    const QByteArray repeated = WithSectionTable(m_lame, repeats.repeated(2000));
    const TElfLibraryInfo info = ReadElfSharedLibrary(span(repeated));
    QCOMPARE(info.DefinedSymbols.size(), symbols);
    QCOMPARE(info.SoName, std::string("libmp3lame.so.0"));

    // A symbol table whose thousands of symbols all use one name of the
    // longest length: refused before the names fill the memory.
    QByteArray huge = m_lame;
    // The string table is 4096 'A's and a terminator appended at the old end. A symbol whose name
    // field is zero points at its start, so every symbol has the same 4096-byte name.
    const auto strings = std::uint64_t(huge.size());
    huge += QByteArray(4096, 'A') + QByteArray(1, '\0');
    const auto table = std::uint64_t(huge.size());
    QByteArray symbol(24, '\0');
    Put(symbol, 4, std::uint8_t(0x12)); // global function
    Put(symbol, 6, std::uint16_t(1));
    const int entries = 20000;
    huge += symbol.repeated(entries);
    // Section 1 is the symbol table, with 20000 entries of 24 bytes, linked to section 2, the
    // string table of 4097 bytes. Read in full, the names would take 20000 × 4096 = 81,920,000
    // bytes.
    huge = WithSectionTable(huge,
                            SectionHeader(11, table, std::uint64_t(entries) * 24, 2, 24) +
                                SectionHeader(3, strings, 4097, 0, 0),
                            false);
    const std::string problem = EncoderLibraryProblem(span(huge));
    QVERIFY2(problem.find("too large") != std::string::npos, problem.c_str());
}

void TestElfCheck::everyEncoderCallOfTheRipperIsRequired() {
    // The ripper library as built: each encoder function it imports is one
    // a downloaded library must have.
    const QByteArray ripper = ReadAll(QStringLiteral(LORIMEL_BINARY_DIR "/bin/libSolcaro.so"));
    QVERIFY(!ripper.isEmpty());
    const auto span = [](const QByteArray& b) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                             size_t(b.size()));
    };
    const TElfLibraryInfo imports = ReadElfSharedLibrary(span(ripper));
    const TElfLibraryInfo lame = ReadElfSharedLibrary(span(m_lame));
    int fromEncoder = 0;
    // Only the ripper's imports that the real encoder defines are counted; every other undefined
    // symbol is skipped.
    for (const std::string& symbol : imports.UndefinedSymbols) {
        if (std::find(lame.DefinedSymbols.begin(), lame.DefinedSymbols.end(), symbol) ==
            lame.DefinedSymbols.end())
            continue;
        ++fromEncoder;
        const auto& required = EncoderRequiredSymbols;
        QVERIFY2(std::find_if(std::begin(required), std::end(required),
                              [&](const char* name) { return symbol == name; }) !=
                     std::end(required),
                 symbol.c_str());
    }
    // At least one import must match, or the loop would pass with nothing checked.
    QVERIFY(fromEncoder > 0);
}

QTEST_MAIN(TestElfCheck)
#include "test_elfcheck.moc"
