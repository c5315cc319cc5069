// The equalizer window on the main window and its real default engine: the
// stored equalizer reaches the engine at start without loading libmpv, the
// window's controls set the engine and the settings, and every slider has
// a name for screen readers.
#include "app/formequalizer.h"
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "playback/mmcplayer.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QSlider>
#include <QtTest>
#include <functional>

#include <dlfcn.h>

// Registers TEqualizer with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(TEqualizer)

namespace {

using TAction = std::function<void(TFormEqualizer&)>;

// Builds an expected equalizer; preamp defaults to 0, so rows that give only gains expect a
// neutral pre-amplification, and Eq(true, {}, -12) means ten flat bands with the pre-amplification
// at -12.
TEqualizer Eq(bool enabled, std::array<double, EqBandCount> gains, double preamp = 0) {
    TEqualizer eq;
    eq.Enabled = enabled;
    eq.GainsDb = gains;
    eq.PreampDb = preamp;
    return eq;
}

// RTLD_NOLOAD makes dlopen return a handle only if the library is already mapped into this
// process, so the check never loads libmpv itself; dlclose drops the reference that the successful
// dlopen took.
bool LibmpvLoaded() {
    for (const char* name : {"libmpv.so.2", "libmpv.so.1", "libmpv.so"}) {
        if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return true;
        }
    }
    return false;
}

// Null when the controller's engine is not a TMMCPlayer, which each caller checks with QVERIFY.
TMMCPlayer* DefaultEngine(TFormLorimel& form) {
    return dynamic_cast<TMMCPlayer*>(form.Controller.Engine());
}

} // namespace

class TestFormEqualizer : public QObject {
    Q_OBJECT

private:
    // Made afresh for every test function in init and released in cleanup, so no settings file or
    // recorded dialog carries over between rows.
    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;

private slots:
    // Set once, before any test builds a form, so the engine is given mpv's null audio and video
    // outputs.
    void initTestCase() { qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null"); }
    void init() {
        m_home = std::make_unique<TTestHome>();
        m_dialogs = std::make_unique<TRecordingDialogsScope>();
    }
    // Released in the reverse order of init.
    void cleanup() {
        m_dialogs.reset();
        m_home.reset();
    }

    // First, while this process has not loaded libmpv: the stored equalizer
    // is the engine's once the window is up, and libmpv is still not
    // loaded for it.
    void storedEqualizerReachesTheEngineAtStart() {
        // The precondition that gives this test its point: if libmpv were already mapped, the
        // final check could not show that the window's start left it unloaded.
        QVERIFY(!LibmpvLoaded());
        // These band gains and the enabled flag are expected to read back as preset 1's gains with
        // -2 dB of pre-amplification.
        m_home->write(QStringLiteral("Config/Lorimel.ini"),
                      "[Equalizer]\nEnabled=True\nPreamp=-2\nBands=5,4,3,1,-1,-1,1,3,4,5\n");
        TFormLorimel form({}, std::make_unique<TFakeVolume>(50));
        form.show();
        QVERIFY(WaitFor([&form] { return form.EngineCreated; }));
        TMMCPlayer* engine = DefaultEngine(form);
        QVERIFY(engine);
        QCOMPARE(engine->Equalizer(), Eq(true, EqPresets.at(1).gainsDb, -2));
        QVERIFY(!LibmpvLoaded());
        QCOMPARE((*m_dialogs)->Exceptions(), QStringList());
    }

    // What the user does in the window is what the engine plays with, and
    // what the next start reads.
    void controlsSetTheEngine_data() {
        QTest::addColumn<TAction>("action");
        QTest::addColumn<TEqualizer>("expected");
        // From the flat start, one PageDown on slider index 5 is expected to give -3 dB on that
        // band alone and to switch the equalizer on.
        QTest::newRow("1 kHz band a page down") << TAction([](TFormEqualizer& w) {
            QTest::keyClick(w.SliderBands.at(5), Qt::Key_PageDown);
        }) << Eq(true, {0, 0, 0, 0, 0, -3, 0, 0, 0, 0});
        // Each arrow step is expected to add 1 dB, so two steps give 2.
        QTest::newRow("31 Hz band up a step, twice") << TAction([](TFormEqualizer& w) {
            QTest::keyClick(w.SliderBands.at(0), Qt::Key_Up);
            QTest::keyClick(w.SliderBands.at(0), Qt::Key_Up);
        }) << Eq(true, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // Home takes the slider to its minimum, expected to be -12 dB, and leaves the bands flat.
        QTest::newRow("pre-amplification to its bottom")
            << TAction([](TFormEqualizer& w) { QTest::keyClick(w.SliderPreamp, Qt::Key_Home); })
            << Eq(true, {}, -12);
        QTest::newRow("second preset")
            << TAction([](TFormEqualizer& w) { QTest::keyClick(w.ComboPreset, Qt::Key_Down); })
            << Eq(true, EqPresets.at(1).gainsDb);
        // Space on the check box switches the equalizer off but keeps the preset's gains.
        QTest::newRow("preset, then switched off") << TAction([](TFormEqualizer& w) {
            QTest::keyClick(w.ComboPreset, Qt::Key_Down);
            QTest::keyClick(w.CheckAttivo, Qt::Key_Space);
        }) << Eq(false, EqPresets.at(1).gainsDb);
    }
    void controlsSetTheEngine() {
        QFETCH(TAction, action);
        QFETCH(TEqualizer, expected);
        TFormLorimel form({}, std::make_unique<TFakeVolume>(50));
        form.show();
        QVERIFY(WaitFor([&form] { return form.EngineCreated; }));
        TMMCPlayer* engine = DefaultEngine(form);
        QVERIFY(engine);
        // Opened by its key in the main window.
        QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
        QVERIFY(form.FormEqualizer);
        TFormEqualizer& window = *form.FormEqualizer;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.LabelIgnorato->isHidden());
        QCOMPARE(window.ComboPreset->currentIndex(), 0); // flat at first

        action(window);
        QCOMPARE(window.Equalizer(), expected);
        QCOMPARE(engine->Equalizer(), expected);
        QCOMPARE(window.CheckAttivo->isChecked(), expected.Enabled);
        // The combo must follow the gains: it shows whatever preset index MatchingEqPreset finds
        // for the expected values.
        QCOMPARE(window.ComboPreset->currentIndex(), MatchingEqPreset(expected));
        // Closing the window is expected to clear form.FormEqualizer; QTRY_VERIFY keeps processing
        // events until it does.
        window.close();
        QTRY_VERIFY(!form.FormEqualizer);
        // Re-reads the configuration so ReadEqualizerSettings sees what the closed window wrote,
        // as the next start would.
        ConfigInit(QStringLiteral("Lorimel"));
        QCOMPARE(ReadEqualizerSettings(), expected);
        QCOMPARE((*m_dialogs)->Exceptions(), QStringList());
    }

    // Nothing in the window overlaps another control, runs out of the window
    // or is cut, in either language and with a large font, the note of a
    // refused equalizer (long, as libmpv's texts are) included.
    void layoutFitsItsTexts_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<int>("pointSize"); // 0: the default font
        // Four rows: each language with the default font and with 16 pt.
        for (const char* language : {"Italiano", "English"})
            for (int size : {0, 16})
                QTest::addRow("%s, %s", language, size ? "16 pt" : "default font")
                    << QByteArray(language) << size;
    }
    void layoutFitsItsTexts() {
        QFETCH(QByteArray, language);
        QFETCH(int, pointSize);
        // Copies the English language file from the source tree into the test home so that the
        // English rows can load it.
        QFile lng(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
        QVERIFY(lng.open(QIODevice::ReadOnly));
        m_home->write("Langs/English.lng", lng.readAll());
        m_home->write("Config/Lorimel.ini", "[General]\nLanguage=" + language + "\n");
        const QFont font = QApplication::font();
        // Restores the font, language and message table even when a failed check returns early, so
        // later tests start from the defaults.
        const auto restore = qScopeGuard([&font] {
            QApplication::setFont(font);
            SetCurrentLanguage(QString());
            ResetMessageTable();
        });
        if (pointSize) {
            QFont large = font;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        TFormLorimel form({}, std::make_unique<TFakeVolume>(50));
        form.PopupEqualizzatoreClick();
        QVERIFY(form.FormEqualizer);
        TFormEqualizer& window = *form.FormEqualizer;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A long error text plus a forced LabelIgnorato puts both notes on screen at once, the
        // most crowded layout.
        window.ShowEngineError(
            QStringLiteral("Cannot set the equalizer: the filter \"equalizer\" is not known to "
                           "this build of the playback library (option not found)"));
        window.LabelIgnorato->show();
        QTRY_VERIFY(window.LabelErrore->isVisible());

        QStringList problems;
        QList<QWidget*> shown;
        // Only direct, visible children are checked; hidden ones take no room.
        for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                shown << w;
        // Guards against an empty pass: the bands and preamp give more than 2 × EqBandCount
        // visible widgets, so fewer means the controls were not found.
        QVERIFY(shown.size() > 2 * EqBandCount);
        for (QWidget* w : shown) {
            const QString name = w->objectName();
            if (!window.rect().contains(w->geometry()))
                problems << name + QStringLiteral(" runs out of the window");
            // Comparing object names reports each overlapping pair once instead of twice.
            for (QWidget* other : shown)
                if (other != w && name < other->objectName() &&
                    w->geometry().intersects(other->geometry()))
                    problems << name + QStringLiteral(" overlaps ") + other->objectName();
            if (auto* label = qobject_cast<QLabel*>(w)) {
                const int room = label->contentsRect().width();
                // A wrapped label is cut when it needs more height than it has for its width; a
                // single-line label is cut when its text is wider than its contents.
                const bool cut = label->wordWrap()
                                     ? label->heightForWidth(room) > label->contentsRect().height()
                                     : label->fontMetrics().horizontalAdvance(label->text()) > room;
                if (cut)
                    problems << name + QStringLiteral(" is cut: ") + label->text();
            } else if (w->width() < w->sizeHint().width() ||
                       w->height() < w->minimumSizeHint().height()) {
                problems << name + QStringLiteral(" is smaller than its text");
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Every slider says which band it is (or the pre-amplification).
    void slidersHaveAccessibleNames() {
        TFormLorimel form({}, std::make_unique<TFakeVolume>(50));
        form.PopupEqualizzatoreClick();
        QVERIFY(form.FormEqualizer);
        const TFormEqualizer& window = *form.FormEqualizer;
        // A set merges equal names, so a size of EqBandCount + 1 proves every slider's name is
        // distinct.
        QSet<QString> names{window.SliderPreamp->accessibleName()};
        for (const QSlider* slider : window.SliderBands)
            names.insert(slider->accessibleName());
        QCOMPARE(names.size(), EqBandCount + 1);
        QVERIFY(!names.contains(QString()));
        // With no language configured, the names are the Italian ones.
        QVERIFY(names.contains(QStringLiteral("Banda 1 kHz")));
        QVERIFY(names.contains(QStringLiteral("Banda 31 Hz")));
    }
};

// QTEST_MAIN creates a full QApplication, which these widget tests need.
QTEST_MAIN(TestFormEqualizer)
#include "test_formequalizer.moc"
