// The options window: what it shows from the settings and the main window's
// lists, shortcut capture, the extension list, the label clicks, what a
// confirmation applies and stores (also when the associations fail), what
// cancelling leaves alone, and the confirmation on the real main window.
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "options/formnomeestensione.h"
#include "options/formopzioni.h"
#include "platform/shellcommand.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

namespace {

// The main window as the options window sees it; records what it is asked
// to do, and fails where a test tells it to.
class TFakeHost : public IOptionsHost {
public:
    // The form gets this list by reference through OptionsHotKeyList, so a captured shortcut lands
    // here at once; shortcutCapture reads it straight after the key goes up, and
    // cancelAppliesNothing finds it still changed after a cancel.
    QStringList HotKeys;
    // Also handed out by reference, but the tests show it changes only on confirmation, and stays
    // as it was when unregistering fails.
    QStringList Associations;
    // The last list passed to SetAssociationRecords; it stays empty when every extension has been
    // removed before confirming.
    QStringList Records;
    // Ordered log of the host calls: the association steps by bare name, the others as
    // "Name:value", so a test can check both what was applied and in which order.
    QStringList Calls;
    // An empty FailAt never equals any step name, so by default no step throws.
    QString FailAt; // "Unregister", "SetRecords" or "Register"
    // What unregistering says of a record it had to drop unread.
    QString DroppedRecord;

    // Returning references lets the form edit the host's lists in place rather than copies.
    QStringList& OptionsHotKeyList() override { return HotKeys; }
    QStringList& OptionsAssociationList() override { return Associations; }
    // Step runs first, so with FailAt set to "Unregister" the exception leaves before
    // DroppedRecord is returned.
    QString UnregisterAssociations() override {
        Step(QStringLiteral("Unregister"));
        return DroppedRecord;
    }
    // The records are replaced only after Step, so a failure at "SetRecords" keeps the previous
    // ones.
    void SetAssociationRecords(const QStringList& records) override {
        Step(QStringLiteral("SetRecords"));
        Records = records;
    }
    void RegisterAssociations() override { Step(QStringLiteral("Register")); }
    // Logged as "Translate:" plus the language; builtInLanguageChosenBack looks for a bare
    // "Translate:", the call made for the built-in texts.
    void TranslateMainWindows(const QString& language) override {
        Calls << QStringLiteral("Translate:") + language;
    }
    void ApplyPlayer(const QString& playerName) override {
        Calls << QStringLiteral("Player:") + playerName;
    }
    // int(enabled) makes the log read "Hints:0" or "Hints:1", the strings the tests compare.
    void SetHintsEnabled(bool enabled) override {
        Calls << QStringLiteral("Hints:%1").arg(int(enabled));
    }
    void SetHideOnVideo(bool hide) override {
        Calls << QStringLiteral("HideOnVideo:%1").arg(int(hide));
    }
    // One entry per ApplyReplayGain call; replayGainRoundTrip expects exactly one per
    // confirmation.
    QList<TReplayGain> Gains;
    void ApplyReplayGain(const TReplayGain& gain) override { Gains << gain; }

private:
    // The step is logged before any throw, so a failed step still shows in Calls; the exception is
    // what the form must catch and turn into its error box.
    void Step(const QString& name) {
        Calls << name;
        if (name == FailAt)
            throw std::runtime_error("permission denied");
    }
};

// The visible top-level window of the class, if any.
template <class T> T* OpenWindow() {
    // Only visible windows count, so a hidden window of the same class left over from an earlier
    // step is passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<T*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// Acts on the modal window of the class as soon as its loop runs; a window
// the action leaves open is closed, so the caller never waits for ever.
template <class T> void WhenModal(std::function<void(T*)> act, bool* found) {
    // A zero-delay single shot runs only once the event loop turns again, which is inside the
    // modal loop that the caller's next call starts; so WhenModal must be set up before the click
    // or call that opens the window, and the bool behind found must live until that call returns.
    QTimer::singleShot(0, [act, found] {
        T* form = OpenWindow<T>();
        *found = form != nullptr;
        if (!form)
            return;
        act(form);
        // Closing a window the action left open ends its modal loop and lets the caller's blocking
        // call return.
        if (form->isVisible())
            form->close();
    });
}

// The "(none)" default lets a test tell a key that was never written from one stored with a value.
QString General(const char* key, const QString& def = QStringLiteral("(none)")) {
    return ConfigReadString(QLatin1String(Settings::General), QLatin1String(key), def);
}

} // namespace

// Each private slot runs as one test, between init and cleanup; the "_data" slots feed rows to the
// slot of the same name.
class TestFormOpzioni : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void languageList_data();
    void languageList();
    void playerList_data();
    void playerList();
    void checkBoxesFromSettingsAndTheirLabels();
    void replayGainRoundTrip_data();
    void replayGainRoundTrip();
    void shortcutCapture_data();
    void shortcutCapture();
    void storedRefusedShortcutIsExplained();
    void replayGainFollowsTheSwitches_data();
    void replayGainFollowsTheSwitches();
    void addAndRemoveExtensions();
    void confirmAppliesAndStoresEverything();
    void languageFromTheLocaleIsNotStored();
    void builtInLanguageChosenBack_data();
    void builtInLanguageChosenBack();
    void removingAllExtensionsRegistersNone();
    void associationErrorShowsTheBoxAndGoesOn_data();
    void associationErrorShowsTheBoxAndGoesOn();
    void droppedAssociationRecordIsSaidOnce();
    void unwritableSettingsSayItOnce();
    void cancelAppliesNothing_data();
    void cancelAppliesNothing();
    void enterConfirmsOutsideTheLists();
    void confirmOnTheMainWindow();
    void builtInLanguageOnTheMainWindow();

private:
    // Shown at once so focus, key events and geometry behave as on screen; the unique_ptr deletes
    // the window when the test's scope ends.
    std::unique_ptr<TFormOpzioni> MakeForm() {
        auto form = std::make_unique<TFormOpzioni>(m_host);
        form->show();
        return form;
    }

    // A fresh test home for each test, dropped in cleanup.
    std::unique_ptr<TTestHome> m_home;
    // Non-owning: the recorder it points to is handed to SetDialogs in init, so the pointer is
    // only meant to be used between init and cleanup.
    TRecordingDialogs* m_dialogs = nullptr;
    // One fake host shared by every form a test makes; init resets it.
    TFakeHost m_host;
};

// ConfigInit runs once the fresh home exists; tests that then write their own settings file call
// ConfigInit again so it is read.
void TestFormOpzioni::init() {
    m_home = std::make_unique<TTestHome>();
    ConfigInit(QStringLiteral("Lorimel"));
    auto dialogs = std::make_unique<TRecordingDialogs>();
    m_dialogs = dialogs.get();
    SetDialogs(std::move(dialogs));
    // No language in force: the captions and messages the tests expect are the built-in Italian
    // ones.
    SetCurrentLanguage(QString());
    ResetMessageTable();
    // Assigning a new fake clears the lists, the call log, FailAt and DroppedRecord left by the
    // previous test.
    m_host = TFakeHost();
}

// Undoes init so the next test starts with no dialog recorder and no language in force.
void TestFormOpzioni::cleanup() {
    SetDialogs(nullptr);
    SetCurrentLanguage(QString());
    m_home.reset();
}

// Each row writes the given files into Langs, sets the current language, and expects the combo's
// lines and its selection.
void TestFormOpzioni::languageList_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    const QStringList two{QStringLiteral("English.lng"), QStringLiteral("Deutsch.lng")};
    // The built-in Italian texts come first, under their own name.
    const QStringList names{"Italiano", "Deutsch", "English"};
    // "English.lng" is written before "Deutsch.lng", yet Deutsch is listed first: the files come
    // sorted after the built-in line, and the current language matches regardless of case.
    QTest::newRow("active, other case") << two << "ENGLISH" << names << "English";
    // A language with no file selects the first line, the built-in texts.
    QTest::newRow("unknown: first line") << two << "Klingon" << names << "Italiano";
    QTest::newRow("none in force: the built-in texts") << two << "" << names << "Italiano";
    // Only names ending exactly in ".lng" count, so "notes.txt" and "Old.lng.bak" are left out.
    QTest::newRow("other files left out")
        << QStringList{QStringLiteral("English.lng"), QStringLiteral("notes.txt"),
                       QStringLiteral("Old.lng.bak")}
        << "English" << QStringList{"Italiano", "English"} << "English";
    QTest::newRow("a file named like the built-in texts is not listed twice")
        << QStringList{QStringLiteral("italiano.lng"), QStringLiteral("English.lng")} << ""
        << QStringList{"Italiano", "English"} << "Italiano";
    QTest::newRow("no language file")
        << QStringList{} << "" << QStringList{"Italiano"} << "Italiano";
}

void TestFormOpzioni::languageList() {
    QFETCH(QStringList, files);
    QFETCH(QString, current);
    // Every file gets the same small content, enough for it to be counted as a language file.
    for (const QString& f : files)
        m_home->write(QStringLiteral("Langs/") + f, "*MSG_X=x\n");
    SetCurrentLanguage(current);
    auto form = MakeForm();
    QTEST(form->ComboLingue->Items(), "items");
    QTEST(form->ComboLingue->currentText(), "selected");
}

// Each row stores a player setting, or none, and expects the player combo's selection.
void TestFormOpzioni::playerList_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("selected");
    // The stored "BETA" selects the "beta" plug-in: the match ignores case.
    QTest::newRow("stored, other case") << QByteArray("[General]\nPlayer=BETA\n") << "beta";
    // A stored player with no plug-in file falls back to "Default".
    QTest::newRow("missing plug-in") << QByteArray("[General]\nPlayer=Gone\n") << "Default";
    QTest::newRow("not set") << QByteArray() << "Default";
}

void TestFormOpzioni::playerList() {
    QFETCH(QByteArray, ini);
    m_home->write(QStringLiteral("Config/Lorimel.ini"), ini);
    ConfigInit(QStringLiteral("Lorimel"));
    // Only files ending exactly in ".so" become players, listed without the extension, sorted,
    // after "Default"; "readme.txt" and "gamma.so.1" are dropped.
    for (const char* f : {"beta.so", "alpha.so", "readme.txt", "gamma.so.1"})
        m_home->write(QStringLiteral("Players/") + QLatin1String(f), "x");
    auto form = MakeForm();
    QCOMPARE(
        form->ComboPlayers->Items(),
        (QStringList{QStringLiteral("Default"), QStringLiteral("alpha"), QStringLiteral("beta")}));
    QTEST(form->ComboPlayers->currentText(), "selected");
}

// Only Hints is stored, as False; HideOnVideo is not stored and shows unchecked, while elsewhere
// an unstored Hints shows checked and applies as "Hints:1".
void TestFormOpzioni::checkBoxesFromSettingsAndTheirLabels() {
    m_home->write(QStringLiteral("Config/Lorimel.ini"), "[General]\nHints=False\n");
    ConfigInit(QStringLiteral("Lorimel"));
    auto form = MakeForm();
    // Both folders exist once the window has looked into them.
    QVERIFY(QDir(m_home->path() + QStringLiteral("Langs")).exists());
    QVERIFY(QDir(m_home->path() + QStringLiteral("Players")).exists());
    QVERIFY(!form->CheckAiuti->Checked());
    QVERIFY(!form->CheckHideOnVideo->Checked());
    // Each label turns over its own check box only.
    QTest::mouseClick(form->LblHideOnVideo, Qt::LeftButton);
    QVERIFY(form->CheckHideOnVideo->Checked());
    QVERIFY(!form->CheckAiuti->Checked());
    QTest::mouseClick(form->LblSuggerimenti, Qt::LeftButton);
    QVERIFY(form->CheckAiuti->Checked());
    QVERIFY(form->CheckHideOnVideo->Checked());
    QTest::mouseClick(form->LblHideOnVideo, Qt::LeftButton);
    QVERIFY(!form->CheckHideOnVideo->Checked());
}

// Each row stores lines in [ReplayGain], or nothing, and gives what the controls must show.
void TestFormOpzioni::replayGainRoundTrip_data() {
    QTest::addColumn<QByteArray>("stored"); // the [ReplayGain] section's lines
    QTest::addColumn<int>("mode");          // shown: TReplayGainMode
    QTest::addColumn<double>("preamp");
    QTest::addColumn<bool>("clip");
    const int off = int(TReplayGainMode::Off);
    // With nothing stored: mode Off, no pre-amplification, clipping prevented.
    QTest::newRow("nothing stored: off, 0 dB, clipping prevented")
        << QByteArray() << off << 0.0 << true;
    QTest::newRow("album, -3 dB, clipping allowed")
        << QByteArray("Mode=Album\nPreampDb=-3\nPreventClipping=False\n")
        << int(TReplayGainMode::Album) << -3.0 << false;
    // An unknown mode name falls back to Off, and 40 dB is held to 15 dB, the top of the range.
    QTest::newRow("unknown mode, pre-amplification beyond the range")
        << QByteArray("Mode=loud\nPreampDb=40\n") << off << 15.0 << true;
    // The mode name matches regardless of case ("track" gives Track); a pre-amplification that is
    // not a number reads as 0 dB.
    QTest::newRow("unreadable pre-amplification")
        << QByteArray("Mode=track\nPreampDb=much\n") << int(TReplayGainMode::Track) << 0.0 << true;
}

// The ReplayGain controls show what is stored; a confirmation applies the
// choice to the engine at once and stores it, and the next window shows it.
void TestFormOpzioni::replayGainRoundTrip() {
    QFETCH(QByteArray, stored);
    QFETCH(int, mode);
    QFETCH(double, preamp);
    QFETCH(bool, clip);
    // With no stored lines no settings file is written, so the defaults are what show.
    if (!stored.isEmpty()) {
        m_home->write(QStringLiteral("Config/Lorimel.ini"), "[ReplayGain]\n" + stored);
        ConfigInit(QStringLiteral("Lorimel"));
    }
    TReplayGain chosen;
    {
        auto form = MakeForm();
        const TReplayGain shown = form->ReplayGainChoice();
        QCOMPARE(int(shown.Mode), mode);
        QCOMPARE(shown.PreampDb, preamp);
        QCOMPARE(shown.PreventClipping, clip);
        // The mode names come in the order of TReplayGainMode, Off, Track, Album, so a mode's
        // number is its combo index, which the index arithmetic below relies on.
        QCOMPARE(form->ComboReplayGain->Items(), (QStringList{"Spento", "Traccia", "Album"}));
        // Positive values get a plus sign: 15 shows "+15 dB", -3 shows "-3 dB", 0 shows "0 dB".
        QCOMPARE(form->ComboPreamp->currentText(),
                 (preamp > 0 ? QStringLiteral("+%1 dB") : QStringLiteral("%1 dB")).arg(preamp));
        // Another choice: the next mode, one step up, the switch turned over
        // through its label.
        form->ComboReplayGain->setCurrentIndex((mode + 1) % 3);
        // At 15 dB there is no step above, so the choice goes one step down instead; otherwise it
        // goes one step up.
        form->ComboPreamp->setCurrentIndex(form->ComboPreamp->currentIndex() +
                                           (preamp < 15 ? 1 : -1));
        QTest::mouseClick(form->LblClip, Qt::LeftButton);
        // Read back from the form after the changes, so what is compared is what the controls now
        // hold.
        chosen = form->ReplayGainChoice();
        QCOMPARE(chosen.PreventClipping, !clip);
        QTest::mouseClick(form->BtnConferma, Qt::LeftButton);
        // The form is destroyed at the end of this block, so the checks below see only what was
        // applied and stored.
        QCOMPARE(form->ModalResult(), int(mrOk));
    }
    // Exactly one ApplyReplayGain, with the new choice, per confirmation.
    QCOMPARE(m_host.Gains, QList<TReplayGain>{chosen});
    QCOMPARE(ReadReplayGainSettings(), chosen);
    // Re-reading the settings file shows the choice was written to disk, not just kept in memory.
    ConfigInit(QStringLiteral("Lorimel"));
    QCOMPARE(ReadReplayGainSettings(), chosen);
    auto again = MakeForm();
    QCOMPARE(again->ReplayGainChoice(), chosen);
}

// Each row selects a line (-1 for none), presses a key with modifiers, and expects the lines
// afterwards and whether the refusal text shows.
void TestFormOpzioni::shortcutCapture_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The modifiers still held when the key goes up; -1: the same as above.
    QTest::addColumn<int>("releaseModifiers");
    QTest::addColumn<QStringList>("lines");
    // The refusal is shown: the key would be taken from every program.
    QTest::addColumn<bool>("refused");
    const int none = Qt::NoModifier;
    const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // The lines after a refused or ignored key: only Pause holds a shortcut, as before.
    const QStringList unchanged{"Play=", "Pause=Ctrl+Alt+U", "Stop="};
    // Row 1 is Pause: its old "Ctrl+Alt+U" is replaced by the new chord, written as "Name=Key".
    QTest::newRow("ctrl alt") << 1 << int(Qt::Key_S) << ctrlAlt << -1
                              << QStringList{"Play=", "Pause=Ctrl+Alt+S", "Stop="} << false;
    // Ctrl and Alt let go a moment before the key: the chord still counts.
    QTest::newRow("quick chord") << 0 << int(Qt::Key_P) << ctrlAlt << none
                                 << QStringList{"Play=Ctrl+Alt+P", "Pause=Ctrl+Alt+U", "Stop="}
                                 << false;
    QTest::newRow("logo key") << 2 << int(Qt::Key_N) << int(Qt::MetaModifier) << -1
                              << QStringList{"Play=", "Pause=Ctrl+Alt+U", "Stop=Meta+N"} << false;
    QTest::newRow("alt digit") << 2 << int(Qt::Key_5) << int(Qt::AltModifier) << -1
                               << QStringList{"Play=", "Pause=Ctrl+Alt+U", "Stop=Alt+5"} << false;
    QTest::newRow("function key") << 0 << int(Qt::Key_F5) << none << -1
                                  << QStringList{"Play=F5", "Pause=Ctrl+Alt+U", "Stop="} << false;
    QTest::newRow("shift function key")
        << 0 << int(Qt::Key_F5) << int(Qt::ShiftModifier) << -1
        << QStringList{"Play=Shift+F5", "Pause=Ctrl+Alt+U", "Stop="} << false;
    QTest::newRow("media key") << 0 << int(Qt::Key_MediaPlay) << none << -1
                               << QStringList{"Play=Media Play", "Pause=Ctrl+Alt+U", "Stop="}
                               << false;
    // Delete is accepted with Ctrl and shown as "Del"; alone it is refused, below.
    QTest::newRow("delete") << 2 << int(Qt::Key_Delete) << int(Qt::ControlModifier) << -1
                            << QStringList{"Play=", "Pause=Ctrl+Alt+U", "Stop=Ctrl+Del"} << false;
    QTest::newRow("ctrl alt arrow")
        << 0 << int(Qt::Key_Right) << ctrlAlt << -1
        << QStringList{"Play=Ctrl+Alt+Right", "Pause=Ctrl+Alt+U", "Stop="} << false;
    // Keys without Ctrl, Alt or the logo key would be grabbed from every
    // program: refused, with the reason shown.
    QTest::newRow("letter") << 0 << int(Qt::Key_P) << none << -1 << unchanged << true;
    QTest::newRow("shift letter") << 0 << int(Qt::Key_P) << int(Qt::ShiftModifier) << -1
                                  << unchanged << true;
    QTest::newRow("digit") << 2 << int(Qt::Key_5) << none << -1 << unchanged << true;
    QTest::newRow("space") << 2 << int(Qt::Key_Space) << none << -1 << unchanged << true;
    QTest::newRow("delete alone") << 2 << int(Qt::Key_Delete) << none << -1 << unchanged << true;
    // The letter goes to the selected line, not to the line it begins.
    QTest::newRow("letter of another line")
        << 2 << int(Qt::Key_P) << ctrlAlt << -1
        << QStringList{"Play=", "Pause=Ctrl+Alt+U", "Stop=Ctrl+Alt+P"} << false;
    // Alone, an arrow moves to the next line and sets nothing.
    QTest::newRow("arrow alone") << 0 << int(Qt::Key_Down) << none << -1 << unchanged << false;
    // Punctuation and keypad keys change nothing and show no refusal, even with a modifier.
    QTest::newRow("punctuation ignored")
        << 0 << int(Qt::Key_Comma) << int(Qt::ControlModifier) << -1 << unchanged << false;
    QTest::newRow("keypad ignored")
        << 0 << int(Qt::Key_5) << int(Qt::KeypadModifier) << -1 << unchanged << false;
    // With no current line the chord has nowhere to go and nothing changes.
    QTest::newRow("no line selected")
        << -1 << int(Qt::Key_P) << ctrlAlt << -1 << unchanged << false;
}

void TestFormOpzioni::shortcutCapture() {
    QFETCH(int, row);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, releaseModifiers);
    QFETCH(bool, refused);
    // Three lines, only Pause set, so each row's change is easy to see.
    m_host.HotKeys = QStringList{"Play=", "Pause=Ctrl+Alt+U", "Stop="};
    auto form = MakeForm();
    // The list shows the host's lines exactly as given.
    QCOMPARE(form->ListBoxScorciatoie->Items(), m_host.HotKeys);
    QVERIFY(form->LblAvvisoScorciatoie->Caption().isEmpty());
    // Focus first, so the key events reach the list; setCurrentRow(-1) clears the current line for
    // the "no line selected" row.
    form->ListBoxScorciatoie->setFocus();
    form->ListBoxScorciatoie->setCurrentRow(row);
    // Press and release are sent apart because the release may carry other modifiers; the "quick
    // chord" row shows the modifiers held at the press are the ones that count.
    QTest::keyPress(form->ListBoxScorciatoie, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyRelease(form->ListBoxScorciatoie, Qt::Key(key),
                      Qt::KeyboardModifiers(releaseModifiers < 0 ? modifiers : releaseModifiers));
    // The host's list already holds the change, before any confirmation.
    QTEST(m_host.HotKeys, "lines");
    QTEST(form->ListBoxScorciatoie->Items(), "lines");
    QCOMPARE(form->LblAvvisoScorciatoie->Caption(),
             refused ? QStringLiteral("Un tasto senza Ctrl, Alt o il tasto logo verrebbe tolto a "
                                      "tutti gli altri programmi: da soli vanno bene solo i tasti "
                                      "funzione e multimediali.")
                     : QString());
    // Keys typed into the list never close the window.
    QVERIFY(form->isVisible());
    if (refused) {
        // A usable key afterwards takes the line and clears the reason.
        QTest::keyClick(form->ListBoxScorciatoie, Qt::Key_F9);
        QVERIFY(form->LblAvvisoScorciatoie->Caption().isEmpty());
        QVERIFY(m_host.HotKeys.contains(form->ListBoxScorciatoie->currentItem()->text()));
        QVERIFY(form->ListBoxScorciatoie->currentItem()->text().endsWith(QLatin1String("=F9")));
    }
}

// A shortcut stored by hand or by an older version that every program would
// lose is named as such when the window opens.
void TestFormOpzioni::storedRefusedShortcutIsExplained() {
    // A stored lone letter, "Play=P", is refused and so explained as soon as the window opens.
    m_host.HotKeys = QStringList{"Play=P", "Stop=Ctrl+Alt+S"};
    auto form = MakeForm();
    QVERIFY(!form->LblAvvisoScorciatoie->Caption().isEmpty());
    // A lone function key is fine, so no warning shows.
    m_host.HotKeys = QStringList{"Play=F7", "Stop=Ctrl+Alt+S"};
    auto good = MakeForm();
    QVERIFY(good->LblAvvisoScorciatoie->Caption().isEmpty());
}

// Both layouts are checked: without the warning and with it showing.
void TestFormOpzioni::replayGainFollowsTheSwitches_data() {
    QTest::addColumn<QStringList>("hotKeys");
    QTest::newRow("no warning") << QStringList{"Play=F7"};
    QTest::newRow("a refused shortcut explained") << QStringList{"Play=P"};
}

// The ReplayGain controls come right under the switches, with no empty band
// between; the shortcut warning, when there is one, has a place of its own
// that hides no control and holds its whole text.
void TestFormOpzioni::replayGainFollowsTheSwitches() {
    QFETCH(QStringList, hotKeys);
    m_host.HotKeys = hotKeys;
    auto form = MakeForm();
    // Both corners are mapped into the form's coordinates, so widgets with different parents can
    // be compared.
    const auto bottom = [&](QWidget* w) { return w->mapTo(form.get(), QPoint(0, w->height())).y(); };
    const auto top = [&](QWidget* w) { return w->mapTo(form.get(), QPoint(0, 0)).y(); };
    // For example a label at y = 210 under a check box ending at y = 204 leaves 6 px and passes; a
    // negative gap means they overlap.
    const int gap = top(form->LblReplayGain) - bottom(form->CheckHideOnVideo);
    QVERIFY2(gap >= 0 && gap <= 10, qPrintable(QStringLiteral("%1 px").arg(gap)));

    TLabel* warning = form->LblAvvisoScorciatoie;
    const QRect place = warning->geometry();
    // Direct children only: the warning's own siblings.
    const QList<QWidget*> controls =
        warning->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* other : controls) {
        // Hidden siblings take no room, so only visible ones must stay clear of the warning.
        if (other != warning && other->isVisible())
            QVERIFY2(!other->geometry().intersects(place), qPrintable(other->objectName()));
    }
    // Wrapped at the label's width with 1000 px of room, the rectangle is as tall as the whole
    // caption needs; it must fit within the label's height.
    const QRect text = warning->fontMetrics().boundingRect(
        QRect(0, 0, place.width(), 1000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
        warning->Caption());
    QVERIFY(text.height() <= place.height());
}

void TestFormOpzioni::addAndRemoveExtensions() {
    m_host.Associations = QStringList{"mp3"};
    auto form = MakeForm();
    QCOMPARE(form->ListBoxAssociazioni->Items(), QStringList{"mp3"});

    // One flag for all three dialogs; each WhenModal sets it again.
    bool found = false;
    // Set up before the click, since the click runs the dialog modally and returns only once it
    // closes.
    WhenModal<TFormNomeEstensione>(
        [](TFormNomeEstensione* dialog) {
            QTest::keyClicks(dialog->EditEstensione, QStringLiteral(" .Ogg"));
            QTest::keyClick(dialog->EditEstensione, Qt::Key_Return);
        },
        &found);
    // The button click and the direct handler call below open the same dialog.
    QTest::mouseClick(form->BtnAggiungiAssociazione, Qt::LeftButton);
    QVERIFY(found);
    // Taken as typed.
    QCOMPARE(form->ListBoxAssociazioni->Items(), (QStringList{"mp3", " .Ogg"}));

    WhenModal<TFormNomeEstensione>(
        [](TFormNomeEstensione* dialog) {
            QTest::keyClicks(dialog->EditEstensione, QStringLiteral("wav"));
            // Cancelling drops what was typed: the list is unchanged.
            QTest::mouseClick(dialog->BtnAnnulla, Qt::LeftButton);
        },
        &found);
    form->BtnAggiungiAssociazioneClick();
    QVERIFY(found);
    QCOMPARE(form->ListBoxAssociazioni->Items(), (QStringList{"mp3", " .Ogg"}));

    // Confirming an empty field still adds a line, an empty one.
    WhenModal<TFormNomeEstensione>(
        [](TFormNomeEstensione* dialog) { QTest::mouseClick(dialog->BtnConferma, Qt::LeftButton); },
        &found);
    form->BtnAggiungiAssociazioneClick();
    QVERIFY(found);
    QCOMPARE(form->ListBoxAssociazioni->Items(), (QStringList{"mp3", " .Ogg", ""}));

    // Delete removes every selected line; "-" the same.
    form->ListBoxAssociazioni->item(0)->setSelected(true);
    form->ListBoxAssociazioni->item(2)->setSelected(true);
    form->ListBoxAssociazioni->setFocus();
    QTest::keyClick(form->ListBoxAssociazioni, Qt::Key_Delete);
    QCOMPARE(form->ListBoxAssociazioni->Items(), QStringList{" .Ogg"});
    form->ListBoxAssociazioni->item(0)->setSelected(true);
    QTest::mouseClick(form->BtnTogliAssociazione, Qt::LeftButton);
    // The "-" button acts on the selection just as Delete does.
    QVERIFY(form->ListBoxAssociazioni->Items().isEmpty());
    // The main window's list changes only on confirmation.
    QCOMPARE(m_host.Associations, QStringList{"mp3"});
    QVERIFY(m_host.Calls.isEmpty());
}

// Changes every option, then confirms with a real click.
void TestFormOpzioni::confirmAppliesAndStoresEverything() {
    m_home->write(QStringLiteral("Langs/English.lng"), "*MSG_X=x\n");
    m_home->write(QStringLiteral("Langs/Deutsch.lng"), "*MSG_X=x\n");
    m_home->write(QStringLiteral("Players/mine.so"), "x");
    m_host.Associations = QStringList{"mp3"};
    m_host.HotKeys = QStringList{"Play=Ctrl+P", "Stop="};
    auto form = MakeForm();
    form->ListBoxAssociazioni->addItem(QStringLiteral("ogg"));
    // Index 2 is English because the list reads Italiano, Deutsch, English.
    form->ComboLingue->setCurrentIndex(2); // English
    // Index 1 is "mine", the only plug-in, after "Default".
    form->ComboPlayers->setCurrentIndex(1);
    // Hints start checked and HideOnVideo unchecked, so the two label clicks turn them to
    // "Hints:0" and "HideOnVideo:1".
    QTest::mouseClick(form->LblSuggerimenti, Qt::LeftButton);
    QTest::mouseClick(form->LblHideOnVideo, Qt::LeftButton);
    QTest::mouseClick(form->BtnConferma, Qt::LeftButton);

    QCOMPARE(form->ModalResult(), int(mrOk));
    QVERIFY(!form->isVisible());
    QVERIFY(m_dialogs->Messages().isEmpty());
    // The association steps come first, in their fixed order, then language, player, hints and
    // video hiding.
    QCOMPARE(m_host.Calls, (QStringList{"Unregister", "SetRecords", "Register", "Translate:English",
                                        "Player:mine", "Hints:0", "HideOnVideo:1"}));
    QCOMPARE(m_host.Associations, (QStringList{"mp3", "ogg"}));
    // The records handed to the host are the ones BuildAssociationRecords makes for the new list.
    QCOMPARE(m_host.Records, BuildAssociationRecords({"mp3", "ogg"}));
    // The list file holds one extension per line, each ending in CR LF.
    QCOMPARE(m_home->read(QStringLiteral("Associations.cfg")), QByteArray("mp3\r\nogg\r\n"));
    QCOMPARE(CurrentLanguage(), QStringLiteral("English"));
    QCOMPARE(General(Settings::Language), QStringLiteral("English"));
    QCOMPARE(General(Settings::Player), QStringLiteral("mine"));
    QCOMPARE(General(Settings::Hints), QStringLiteral("False"));
    QCOMPARE(General(Settings::HideOnVideo), QStringLiteral("True"));
    // Stop is listed in the section but, stored empty, reads back as the default passed in, so
    // "Bogus" comes back.
    const QString hotKeys = QLatin1String(Settings::HotKeys);
    QCOMPARE(ConfigReadSection(hotKeys), (QStringList{"Play", "Stop"}));
    QCOMPARE(ConfigReadString(hotKeys, QStringLiteral("Play"), QString()),
             QStringLiteral("Ctrl+P"));
    QCOMPARE(ConfigReadString(hotKeys, QStringLiteral("Stop"), QStringLiteral("Bogus")),
             QStringLiteral("Bogus"));
}

void TestFormOpzioni::languageFromTheLocaleIsNotStored() {
    // A first start speaks the locale's language without storing it: a
    // confirmation that leaves the language as it was stores none, so a
    // later locale still decides; a language picked is stored.
    m_home->write(QStringLiteral("Langs/English.lng"), "*MSG_X=x\n");
    SetCurrentLanguage(QStringLiteral("English"));
    {
        auto form = MakeForm();
        QCOMPARE(form->ComboLingue->currentText(), QStringLiteral("English"));
        // The handler is called directly; no click is needed.
        form->BtnConfermaClick();
        // "(none)" means the key was never written.
        QCOMPARE(General(Settings::Language), QStringLiteral("(none)"));
        QCOMPARE(CurrentLanguage(), QStringLiteral("English"));
    }
    auto form = MakeForm();
    form->ComboLingue->setCurrentIndex(form->ComboLingue->findText(QStringLiteral("Italiano")));
    form->BtnConfermaClick();
    QCOMPARE(General(Settings::Language), QStringLiteral("Italiano"));
}

// Each row stores a language other than the built-in one, optionally with a settings template,
// before Italiano is chosen back.
void TestFormOpzioni::builtInLanguageChosenBack_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("tpl"); // Settings.tpl, "" for none
    QTest::newRow("after English") << QByteArray("[General]\nLanguage=English\n") << QByteArray();
    QTest::newRow("language file gone")
        << QByteArray("[General]\nLanguage=Deutsch\n") << QByteArray();
    // The template gives English as the language's default value.
    QTest::newRow("a template that names another language")
        << QByteArray("[General]\nLanguage=English\n")
        << QByteArray("[General]\nLanguage=DefaultValue=English\n");
}

void TestFormOpzioni::builtInLanguageChosenBack() {
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, tpl);
    m_home->write(QStringLiteral("Langs/English.lng"), "*MSG_X=x\n");
    m_home->write(QStringLiteral("Config/Lorimel.ini"), ini);
    if (!tpl.isEmpty())
        m_home->write(QStringLiteral("Config/Settings.tpl"), tpl);
    ConfigInit(QStringLiteral("Lorimel"));
    // Sets the language in force from the stored setting, as a start would; for Deutsch the file
    // does not exist.
    SetCurrentLanguage(LanguageOfSetting(General(Settings::Language, QString())));
    auto form = MakeForm();
    // Counted after opening so only boxes raised by the confirmation would show in the comparison
    // below.
    const qsizetype boxes = m_dialogs->Messages().size(); // a missing file says so on opening
    form->ComboLingue->setCurrentIndex(form->ComboLingue->findText(QStringLiteral("Italiano")));
    form->BtnConfermaClick();
    // At once: no language in force, and the windows put back their texts.
    QVERIFY(CurrentLanguage().isEmpty());
    // "Translate:" with nothing after it is the call for the built-in texts.
    QVERIFY(m_host.Calls.contains(QStringLiteral("Translate:")));
    // Stored under its name, so that neither an empty value nor a template
    // brings another language back at the next start.
    QCOMPARE(General(Settings::Language), QStringLiteral("Italiano"));
    // The stored name "Italiano" maps back to no language file, that is the built-in texts.
    QVERIFY(LanguageOfSetting(General(Settings::Language)).isEmpty());
    QCOMPARE(m_dialogs->Messages().size(), boxes);
}

void TestFormOpzioni::removingAllExtensionsRegistersNone() {
    m_home->write(QStringLiteral("Associations.cfg"), "mp3\r\nogg\r\n");
    m_host.Associations = QStringList{"mp3", "ogg"};
    auto form = MakeForm();
    // Every line selected, then removed in one go.
    form->ListBoxAssociazioni->selectAll();
    form->BtnTogliAssociazioneClick();
    form->BtnConfermaClick();
    // Only the first two steps: with no extension left, Register is never called.
    QCOMPARE(m_host.Calls.mid(0, 2), (QStringList{"Unregister", "SetRecords"}));
    QVERIFY(!m_host.Calls.contains(QStringLiteral("Register")));
    QVERIFY(m_host.Records.isEmpty());
    QVERIFY(m_host.Associations.isEmpty());
    // The list file is kept but written empty.
    QVERIFY(QFile::exists(m_home->file(QStringLiteral("Associations.cfg"))));
    QCOMPARE(m_home->read(QStringLiteral("Associations.cfg")), QByteArray());
}

// Each row fails one association step, or the writing of the list, and gives what the host's list
// and the file must hold afterwards.
void TestFormOpzioni::associationErrorShowsTheBoxAndGoesOn_data() {
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("associations"); // the main window's list afterwards
    QTest::addColumn<QByteArray>("file");          // Associations.cfg afterwards
    const QStringList before{"mp3"};
    const QStringList after{"mp3", "ogg"};
    // Unregistering fails: the host's list and the file stay as before.
    QTest::newRow("unregistering") << "Unregister" << before << QByteArray("mp3\r\n");
    // Registering fails after SetRecords: the host's list is already the new one, but the file
    // keeps the old list.
    QTest::newRow("registering") << "Register" << after << QByteArray("mp3\r\n");
    // An empty failAt lets every host step succeed; only writing the list file fails.
    QTest::newRow("writing the list") << "" << after << QByteArray();
}

void TestFormOpzioni::associationErrorShowsTheBoxAndGoesOn() {
    QFETCH(QString, failAt);
    m_home->write(QStringLiteral("Associations.cfg"), "mp3\r\n");
    if (failAt.isEmpty()) {
        // A folder where the list belongs: the file cannot be replaced.
        QFile::remove(m_home->file(QStringLiteral("Associations.cfg")));
        // The list file's path is now a folder, so writing the list must fail.
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("Associations.cfg")));
    }
    m_host.FailAt = failAt;
    m_host.Associations = QStringList{"mp3"};
    auto form = MakeForm();
    form->ListBoxAssociazioni->addItem(QStringLiteral("ogg"));
    form->BtnConfermaClick();

    // Exactly one box, whichever step failed.
    QCOMPARE(m_dialogs->Messages().size(), 1);
    const TMessageBoxCall box = m_dialogs->Messages().first();
    QCOMPARE(box.kind, TMsgKind::Error);
    QCOMPARE(box.text, QStringLiteral("Non è stato possibile impostare le associazioni file. "
                                      "L'utente potrebbe essere privo delle autorizzazioni "
                                      "necessarie."));
    QCOMPARE(box.title, QStringLiteral("Errore"));
    QTEST(m_host.Associations, "associations");
    // Where the path is a folder there is no file to read, so the file is compared only in the
    // other rows.
    if (!failAt.isEmpty())
        QTEST(m_home->read(QStringLiteral("Associations.cfg")), "file");
    // The other options are applied and stored all the same.
    QVERIFY(m_host.Calls.contains(QStringLiteral("Player:Default")));
    QVERIFY(m_host.Calls.contains(QStringLiteral("Hints:1")));
    QCOMPARE(General(Settings::Player), QStringLiteral("Default"));
    QCOMPARE(General(Settings::Hints), QStringLiteral("True"));
    // The confirmation still ends with mrOk.
    QCOMPARE(form->ModalResult(), int(mrOk));
}

void TestFormOpzioni::droppedAssociationRecordIsSaidOnce() {
    m_host.Associations = QStringList{"mp3"};
    // A text from unregistering: the form must pass it on to the user.
    m_host.DroppedRecord = QStringLiteral("Unable to read /x/associations.state: not a record");
    auto form = MakeForm();
    form->BtnConfermaClick();
    // One box, a warning rather than an error.
    QCOMPARE(m_dialogs->Messages().size(), 1);
    const TMessageBoxCall box = m_dialogs->Messages().first();
    QCOMPARE(box.kind, TMsgKind::Warning);
    // The form's own text comes first, then a blank line, then the text from unregistering word
    // for word.
    QVERIFY(box.text.endsWith(QLatin1String("\n\nUnable to read /x/associations.state: not a "
                                            "record")));
    QCOMPARE(box.title, QStringLiteral("Attenzione"));
    // The registration goes on as if there had been no record.
    QCOMPARE(m_host.Calls.mid(0, 3), (QStringList{"Unregister", "SetRecords", "Register"}));
    // The list file is written as after a normal confirmation.
    QCOMPARE(m_home->read(QStringLiteral("Associations.cfg")), QByteArray("mp3\r\n"));
}

void TestFormOpzioni::unwritableSettingsSayItOnce() {
    // A folder where the settings file belongs: no write can succeed. Every
    // step of the confirmation and the window's placement would report it.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("Config/Lorimel.ini")));
    ConfigInit(QStringLiteral("Lorimel"));
    m_home->write(QStringLiteral("Langs/English.lng"), "*MSG_X=x\n");
    m_host.HotKeys = QStringList{"Play=Ctrl+Alt+P"};
    auto form = MakeForm();
    form->ComboLingue->setCurrentIndex(form->ComboLingue->findText(QStringLiteral("English")));
    QTest::mouseClick(form->BtnConferma, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->ModalResult(), int(mrOk));
    // Nothing shows as a message box; the failure is recorded once as an exception.
    QVERIFY(m_dialogs->Messages().isEmpty());
    QCOMPARE(m_dialogs->Exceptions().size(), 1);
    QCOMPARE(m_dialogs->Exceptions().first(),
             QStringLiteral("Unable to write to ") + ConfigFileName());
    // What needs no file is applied all the same.
    QCOMPARE(m_host.Calls, (QStringList{"Unregister", "SetRecords", "Translate:English",
                                        "Player:Default", "Hints:1", "HideOnVideo:0"}));
}

// The three ways to leave without confirming.
void TestFormOpzioni::cancelAppliesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Annulla") << "Annulla";
    QTest::newRow("title bar") << "close";
    QTest::newRow("Esc") << "Esc";
}

void TestFormOpzioni::cancelAppliesNothing() {
    QFETCH(QString, how);
    m_home->write(QStringLiteral("Langs/English.lng"), "*MSG_X=x\n");
    m_host.HotKeys = QStringList{"Play="};
    m_host.Associations = QStringList{"mp3"};
    auto form = MakeForm();
    form->ListBoxAssociazioni->addItem(QStringLiteral("ogg"));
    // Three changes made before leaving: an extension, the hints switch and a shortcut.
    QTest::mouseClick(form->LblSuggerimenti, Qt::LeftButton);
    form->ListBoxScorciatoie->setFocus();
    form->ListBoxScorciatoie->setCurrentRow(0);
    // Ctrl with a letter is accepted, so the Play line changes.
    QTest::keyClick(form->ListBoxScorciatoie, Qt::Key_P, Qt::ControlModifier);

    // Leaves through the button, the title bar's close button, or Esc pressed in the shortcut
    // list.
    if (how == QLatin1String("Annulla"))
        QTest::mouseClick(form->BtnAnnulla, Qt::LeftButton);
    else if (how == QLatin1String("close"))
        QTest::mouseClick(form->ButtonClose, Qt::LeftButton);
    else
        QTest::keyClick(form->ListBoxScorciatoie, Qt::Key_Escape);

    QVERIFY(!form->isVisible());
    QCOMPARE(form->ModalResult(), int(mrCancel));
    QVERIFY(m_host.Calls.isEmpty());
    QCOMPARE(m_host.Associations, QStringList{"mp3"});
    // No list file is written at all.
    QVERIFY(!QFile::exists(m_home->file(QStringLiteral("Associations.cfg"))));
    QVERIFY(CurrentLanguage().isEmpty());
    // Nothing is stored in either section.
    QVERIFY(ConfigReadSection(QLatin1String(Settings::General)).isEmpty());
    QVERIFY(ConfigReadSection(QLatin1String(Settings::HotKeys)).isEmpty());
    // The shortcut set here stays in the main window's list.
    QCOMPARE(m_host.HotKeys, QStringList{"Play=Ctrl+P"});
}

// Return in the two lists keeps the window open; in the player combo it confirms.
void TestFormOpzioni::enterConfirmsOutsideTheLists() {
    m_host.HotKeys = QStringList{"Play="};
    auto form = MakeForm();
    for (QWidget* list : {static_cast<QWidget*>(form->ListBoxScorciatoie),
                          static_cast<QWidget*>(form->ListBoxAssociazioni)}) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(form->isVisible());
    }
    QVERIFY(m_host.Calls.isEmpty());
    form->ComboPlayers->setFocus();
    QTest::keyClick(form->ComboPlayers, Qt::Key_Return);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->ModalResult(), int(mrOk));
    QVERIFY(m_host.Calls.contains(QStringLiteral("Player:Default")));
}

void TestFormOpzioni::confirmOnTheMainWindow() {
    // Null audio and video outputs let the real engine play with no devices.
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QTemporaryDir media;
    QVERIFY(media.isValid());
    const QString wav = media.filePath(QStringLiteral("tone.wav"));
    // A generated tone file for the main window to play.
    QVERIFY(WriteSineWav(wav, 20.0, 8000, 1));
    TFormLorimel main(QStringList{wav}, std::make_unique<TFakeVolume>(50));
    main.show();
    // Waits until an engine exists and reports it is playing.
    QVERIFY(WaitFor([&] {
        return main.Controller.Engine() && main.Controller.Engine()->GetMode() == TMPMode::Playing;
    }));
    // Kept to check that confirming with the same player keeps this very engine.
    TBasePlayer* before = main.Controller.Engine();
    // Switched in the playlist window since the start, not stored yet.
    main.Controller.RepeatMode = false;
    main.Controller.ShuffleMode = true;

    bool found = false;
    // Set up before PopupOpzioniClick, which runs the options window modally.
    WhenModal<TFormOpzioni>(
        [](TFormOpzioni* options) { QTest::mouseClick(options->BtnConferma, Qt::LeftButton); },
        &found);
    main.PopupOpzioniClick();
    QVERIFY(found);
    // The options window is closed once the menu call returns.
    QVERIFY(!OpenWindow<TFormOpzioni>());

    // The player did not change: the same engine plays on.
    QCOMPARE(main.Controller.Engine(), before);
    QVERIFY(main.Controller.EnginePlaying());
    QCOMPARE(General(Settings::Player), QStringLiteral("Default"));
    // Re-reading the settings keeps the play modes the user chose.
    QVERIFY(!main.Controller.RepeatMode);
    QVERIFY(main.Controller.ShuffleMode);
    // Repeat and shuffle are stored from the controller's current values.
    QCOMPARE(General(Settings::Repeat), QStringLiteral("False"));
    QCOMPARE(General(Settings::Shuffle), QStringLiteral("True"));
    // The main window had no extensions, so the list written is empty.
    QCOMPARE(m_home->read(QStringLiteral("Associations.cfg")), QByteArray());
}

void TestFormOpzioni::builtInLanguageOnTheMainWindow() {
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    // The English language file from the sources is copied into the test home, so real translated
    // texts are shown.
    QFile lng(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"));
    QVERIFY(lng.open(QIODevice::ReadOnly));
    m_home->write(QStringLiteral("Langs/English.lng"), lng.readAll());
    m_home->write(QStringLiteral("Config/Lorimel.ini"), "[General]\nLanguage=English\n");
    ConfigInit(QStringLiteral("Lorimel"));
    // Finds the title label by its object name in the main window and returns its caption.
    auto title = [](TFormLorimel& form) {
        return qobject_cast<TLabel*>(form.FindComponent(QStringLiteral("LabelTitolo")))->Caption();
    };
    {
        TFormLorimel main({}, std::make_unique<TFakeVolume>(50));
        main.show();
        main.ToggleTagPanel();
        // The playlist and video windows are opened so the test can see them translated back while
        // they stay open.
        main.ButtonPlaylistClick();
        QVERIFY(main.FormPlaylist);
        QCOMPARE(title(main), QStringLiteral("Title"));
        QCOMPARE(main.FormPlaylist->BtnAggiungiTraccia->Hint(), QStringLiteral("Add tracks"));
        main.VideoWindow().show();
        QCOMPARE(main.FormVideo->BtnPrev->Hint(), QStringLiteral("Previous track"));
        QCOMPARE(Translate(QStringLiteral("TTL_ERROR"), QStringLiteral("Errore")),
                 QStringLiteral("Error"));

        bool found = false;
        WhenModal<TFormOpzioni>(
            [](TFormOpzioni* options) {
                // Index 0 is always the built-in Italian line.
                options->ComboLingue->setCurrentIndex(0);
                QTest::mouseClick(options->BtnConferma, Qt::LeftButton);
            },
            &found);
        main.PopupOpzioniClick();
        QVERIFY(found);
        // At once, in the windows that stay open and in the messages.
        QCOMPARE(title(main), QStringLiteral("Titolo"));
        QCOMPARE(main.ButtonRec->Hint(), QStringLiteral("Registratore"));
        QCOMPARE(main.FormPlaylist->BtnAggiungiTraccia->Hint(), QStringLiteral("Aggiungi tracce"));
        // The track count label is rewritten in Italian as well, not just fixed captions.
        QCOMPARE(main.FormPlaylist->LblNumeroTracce->Caption(), QStringLiteral("0 tracce"));
        QCOMPARE(main.FormVideo->BtnPrev->Hint(), QStringLiteral("Traccia precedente"));
        QCOMPARE(Translate(QStringLiteral("TTL_ERROR"), QStringLiteral("Errore")),
                 QStringLiteral("Errore"));
        // Stored under its name, as in builtInLanguageChosenBack.
        QCOMPARE(General(Settings::Language), QStringLiteral("Italiano"));
    }
    // And at the next start.
    TFormLorimel main({}, std::make_unique<TFakeVolume>(50));
    QVERIFY(CurrentLanguage().isEmpty());
    main.ToggleTagPanel();
    QCOMPARE(title(main), QStringLiteral("Titolo"));
    // A stored built-in language raises no box at start.
    QVERIFY(m_dialogs->Messages().isEmpty());
}

// QTEST_MAIN makes the application object and runs each test slot between init and cleanup.
QTEST_MAIN(TestFormOpzioni)
#include "test_formopzioni.moc"
