// Random schemes: what rnd draws, in which order the generators draw, and
// which colour each role gets.
#include "appearance/schemegenerators.h"

#include <QList>
#include <QtTest>

#include <utility>

namespace {

constexpr TColor grey(int n) {
    return TColor(n | n << 8 | n << 16);
}

// Hands out the given numbers in order and counts what was drawn; an
// exhausted script draws 0 and is reported by the test.
class TScriptedSource {
public:
    explicit TScriptedSource(QList<std::uint32_t> values) : m_values(std::move(values)) {}
    TSchemeRandomSource source() {
        return [this] {
            ++m_drawn;
            return m_drawn <= m_values.size() ? m_values[m_drawn - 1] : 0u;
        };
    }
    qsizetype drawn() const { return m_drawn; }

private:
    QList<std::uint32_t> m_values;
    qsizetype m_drawn = 0;
};

// The calls a generator made, in order.
struct TRecordedRoles {
    QList<int> roles;
    TColorScheme scheme{};
    TSetRoleColour setter() {
        return [this](int role, TColor colour) {
            roles << role;
            scheme[size_t(role)] = colour;
        };
    }
};

const QList<int> AllRolesInOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

} // namespace

class TestSchemeGenerators : public QObject {
    Q_OBJECT
private slots:
    void rnd_data();
    void rnd();
    void defaultSourceIs31Bit();
    void guided_data();
    void guided();
    void fullRandomDrawsElevenInOrder();
};

void TestSchemeGenerators::rnd_data() {
    QTest::addColumn<std::uint32_t>("drawn");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("n 0 is 0") << std::uint32_t(12345) << 0 << 0;
    QTest::newRow("below n") << std::uint32_t(29) << 30 << 29;
    QTest::newRow("modulo n") << std::uint32_t(35) << 30 << 5;
    QTest::newRow("largest 31-bit value")
        << std::uint32_t(0x7FFFFFFF) << 16777215 << int(0x7FFFFFFFu % 16777215u);
}

void TestSchemeGenerators::rnd() {
    QFETCH(std::uint32_t, drawn);
    QFETCH(int, n);
    QFETCH(int, expected);
    TScriptedSource script({drawn});
    QCOMPARE(Rnd(script.source(), n), expected);
}

void TestSchemeGenerators::defaultSourceIs31Bit() {
    const TSchemeRandomSource source = DefaultSchemeRandomSource();
    bool varied = false;
    const std::uint32_t first = source();
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t v = source();
        QVERIFY(v <= 0x7FFFFFFFu);
        varied = varied || v != first;
    }
    QVERIFY(varied);
}

void TestSchemeGenerators::guided_data() {
    QTest::addColumn<QList<std::uint32_t>>("draws");
    QTest::addColumn<QList<TColor>>("expected");
    // Base grey 128 (drawn beyond the range, so taken modulo), d1 15, d2 45,
    // d3 25, a and b true.
    const std::uint32_t base128 = grey(128) + 16777215u;
    QTest::newRow("grey 128, darker")
        << QList<std::uint32_t>{base128, 35, 20, 5, 0, 2}
        << QList<TColor>{grey(113), grey(83), grey(128), grey(103), grey(83), grey(128),
                         grey(83),  grey(83), grey(83),  grey(173), grey(128)};
    // a and b false: face, focus and text move up from the base instead.
    QTest::newRow("grey 128, lighter")
        << QList<std::uint32_t>{grey(128), 5, 20, 5, 1, 3}
        << QList<TColor>{grey(143), grey(83), grey(128), grey(153), grey(83), grey(128),
                         grey(83),  grey(83), grey(173), grey(173), grey(128)};
    // Each byte clamps on its own: a dark red base.
    QTest::newRow("clamped bytes")
        << QList<std::uint32_t>{0x000010F0u, 29, 29, 19, 0, 1}
        << QList<TColor>{0x000000C9u, 0x000000A2u, 0x000010F0u, 0x002737FFu,
                         0x000000A2u, 0x000010F0u, 0x000000A2u, 0x000000A2u,
                         0x000000A2u, 0x004E5EFFu, 0x000010F0u};
}

void TestSchemeGenerators::guided() {
    QFETCH(QList<std::uint32_t>, draws);
    QFETCH(QList<TColor>, expected);
    TScriptedSource script(draws);
    TRecordedRoles recorded;
    GenerateGuidedScheme(script.source(), recorded.setter());
    QCOMPARE(script.drawn(), qsizetype(6));
    QCOMPARE(recorded.roles, AllRolesInOrder);
    QCOMPARE(QList<TColor>(recorded.scheme.begin(), recorded.scheme.end()), expected);
}

void TestSchemeGenerators::fullRandomDrawsElevenInOrder() {
    QList<std::uint32_t> draws;
    QList<TColor> expected;
    for (std::uint32_t i = 0; i < 11; ++i) {
        // Every other draw lies beyond the range and wraps round.
        const std::uint32_t colour = 0x010203u * (i + 1);
        draws << (i % 2 ? colour + 16777215u : colour);
        expected << colour;
    }
    draws << 0x7Fu; // one more than needed: must stay undrawn
    TScriptedSource script(draws);
    TRecordedRoles recorded;
    GenerateFullRandomScheme(script.source(), recorded.setter());
    QCOMPARE(script.drawn(), qsizetype(11));
    QCOMPARE(recorded.roles, AllRolesInOrder);
    QCOMPARE(QList<TColor>(recorded.scheme.begin(), recorded.scheme.end()), expected);
}

QTEST_APPLESS_MAIN(TestSchemeGenerators)
#include "test_schemegenerators.moc"
