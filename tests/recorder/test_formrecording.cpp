// The recorder window on a mixer and a recorder of the test's own: the
// mixer's handlers, starting and stopping with the status texts, the
// format lists, the schedule driven by a clock the test sets, and presets.
#include "common/environment.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "recorder/formrecording.h"
#include "recorder/levelbar.h"
#include "recorder/recordingformat.h"
#include "recorder/recordingpresets.h"
#include "support/inifile.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/glyphs.h"

#include "wavfile.h"

#include <QDir>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Two destinations with lines of their own, each line with its volume and
// mute flag.
class TFakeMixer : public IAudioMixer {
public:
    // One line of a fake card: its name as the window lists it, the volume the bars set through
    // SetVolume, and the mute flag the check box sets through SetMute.
    struct TLine {
        QString name;
        int volume = 0;
        bool mute = false;
    };
    // Each pair is a destination's name and its lines, in the order the window lists them, so a
    // combo index is also an index here. The tests read these exact values back: "Capture" at 40,
    // "Mic" at 75 and muted, "Line" at 10, "CD" at 90.
    QList<QPair<QString, QList<TLine>>> cards{
        {"Scheda A", {{"Capture", 40, false}, {"Mic", 75, true}}},
        {"Scheda B", {{"Line", 10, false}, {"CD", 90, false}, {"Mic", 55, true}}},
    };
    // Stays -1 until a SelectDestination call succeeds; Lines, SelectLine and Selected all look at
    // it first.
    int destination = -1;
    // Set again by each successful SelectDestination: 0 for a card with lines, -1 for one without.
    int line = -1;
    // Counts every call, refused ones included, so presetRoundTrip can show that loading a preset
    // never asks the mixer to change card.
    int selectDestinationCalls = 0;
    QString refusal; // when set, changes fail with it (the line went away)

    // Names follow the order of `cards`, so the window's first item is the first card.
    QStringList Destinations() const override {
        QStringList names;
        for (const auto& card : cards)
            names << card.first;
        return names;
    }
    // Gives "hw:" plus the index for a valid index and an empty string for any other, e.g. index 0
    // gives "hw:0", the device formatListsReachTheRecorder expects on its second take.
    QString DestinationDevice(int index) const override {
        return index >= 0 && index < cards.size() ? QStringLiteral("hw:%1").arg(index) : QString();
    }
    // The counter goes up before the range check, so a refused index is still counted.
    bool SelectDestination(int index) override {
        ++selectDestinationCalls;
        if (index < 0 || index >= cards.size())
            return false;
        destination = index;
        // A newly chosen card always starts at its first line; mixerHandlers expects this after
        // switching to "Scheda B".
        line = cards.at(index).second.isEmpty() ? -1 : 0;
        return true;
    }
    int Destination() const override { return destination; }
    // Empty until a destination is chosen, as a card's lines cannot be listed before one is.
    QStringList Lines() const override {
        QStringList names;
        if (destination >= 0)
            for (const TLine& l : cards.at(destination).second)
                names << l.name;
        return names;
    }
    // Refused with no destination or with an index outside the card's lines; `line` then keeps its
    // old value.
    bool SelectLine(int index) override {
        if (destination < 0 || index < 0 || index >= cards.at(destination).second.size())
            return false;
        line = index;
        return true;
    }
    int Line() const override { return line; }
    // Returns a pointer into `cards` itself, so SetVolume and SetMute change the values the tests
    // later read from `cards`; null while no destination or no line is chosen.
    TLine* Selected() {
        return destination >= 0 && line >= 0 ? &cards[destination].second[line] : nullptr;
    }
    const TLine* Selected() const {
        return destination >= 0 && line >= 0 ? &cards.at(destination).second.at(line) : nullptr;
    }
    // A volume of 0 with nothing selected.
    int Volume() const override { return Selected() ? Selected()->volume : 0; }
    // The refusal is checked first, so a line that refuses keeps its stored volume; otherwise
    // success means only that a line was selected to take the value.
    bool SetVolume(int percent) override {
        if (!refusal.isEmpty())
            return false;
        if (TLine* l = Selected())
            l->volume = percent;
        return Selected() != nullptr;
    }
    // False whenever no line is selected.
    bool Mute() const override { return Selected() && Selected()->mute; }
    // Same order as SetVolume: a refusal leaves the flag as it was, and without a selected line
    // the call reports failure.
    bool SetMute(bool mute) override {
        if (!refusal.isEmpty())
            return false;
        if (TLine* l = Selected())
            l->mute = mute;
        return Selected() != nullptr;
    }
    // The refusal text doubles as the last error, so an empty refusal also means no error.
    QString LastError() const override { return refusal; }
};

// Remembers what it was asked, and when by the test's clock; starts and
// stops fail when told to.
class TFakeRecorder : public IAudioRecorder {
public:
    // Without a clock (the default) every take is stamped with an invalid QDateTime;
    // lineBecomesTheCaptureSource builds one this way.
    explicit TFakeRecorder(std::shared_ptr<IClock> clock = nullptr) : m_clock(std::move(clock)) {}
    // One entry per start that succeeded; `stopped` stays invalid until a Stop ends that take.
    struct TTake {
        QString path;
        // The format as its index, taken when the start happens, so later format changes do not
        // alter an earlier take.
        int format = 0;
        QString device;
        QDateTime started, stopped;
        bool replace = false;
    };
    // The tests count these to learn how many starts got through.
    QList<TTake> takes;
    // When non-empty, Start or Stop fails and its text becomes LastError.
    QString startError, stopError;
    // Handed out unchanged by every TakeStatus; tests set it before calling Progress so the window
    // reads these figures.
    TRecordingStatus status;

    void SetDevice(const QString& device) override { m_device = device; }
    QString Device() const override { return m_device; }
    // Refused while recording ("busy") and for a format IsPcmFormat rejects ("no PCM format"); in
    // both cases the stored format is unchanged.
    bool SetFormat(const TPcmFormat& format) override {
        if (m_recording || !IsPcmFormat(format)) {
            m_error = m_recording ? QStringLiteral("busy") : QStringLiteral("no PCM format");
            return false;
        }
        m_format = format;
        return true;
    }
    TPcmFormat Format() const override { return m_format; }
    // A second start while recording fails as "busy" and adds no take, whatever startError holds;
    // startError only matters while idle.
    bool Start(const QString& path, bool replace) override {
        if (m_recording || !startError.isEmpty()) {
            m_error = m_recording ? QStringLiteral("busy") : startError;
            return false;
        }
        m_recording = true;
        takes.append({path, PcmFormatIndex(m_format), m_device, Now(), {}, replace});
        return true;
    }
    // stopError is checked before anything else, so a failing stop leaves the recording running;
    // startAndStop's "stop fails" row depends on this. A stop while idle succeeds and changes
    // nothing.
    bool Stop() override {
        if (!stopError.isEmpty()) {
            m_error = stopError;
            return false;
        }
        // Only the last take is stamped, and only if it was still running.
        if (m_recording)
            takes.last().stopped = Now();
        m_recording = false;
        return true;
    }
    bool IsRecording() const override { return m_recording; }
    QString LastError() const override { return m_error; }
    TRecordingStatus TakeStatus() override { return status; }
    // Another second went to the file.
    void Progress() { emit Progressed(); }
    // The capture ends by itself, as on a full disk.
    void Fail(const QString& error) {
        // Recording is cleared before the signal goes out, so any handler that asks IsRecording
        // sees the capture already ended, and LastError matches the signal's text.
        m_recording = false;
        m_error = error;
        emit Failed(error);
    }

private:
    // An invalid time when no clock was given.
    QDateTime Now() const { return m_clock ? m_clock->Now() : QDateTime(); }
    std::shared_ptr<IClock> m_clock;
    // "default" until told otherwise; withoutSoundCard expects its take to use this device.
    QString m_device = QStringLiteral("default");
    TPcmFormat m_format;
    QString m_error;
    // Set by a successful Start, cleared by Stop and by Fail.
    bool m_recording = false;
};

// The day the manual clock starts on in init; every At() time is counted from it.
const QDate Day(2026, 6, 10);

// A local time `dayOffset` days after Day at the given hour and minute with zero seconds; At(1,
// 15) is the next day at 15:00.
QDateTime At(int dayOffset, int hour, int minute = 0) {
    return QDateTime(Day.addDays(dayOffset), QTime(hour, minute));
}

// The controller's window reduced to a record of what it was told.
class TRecordingViewLog : public IRecordingView {
public:
    // Returned as is by Choice; refusalsReachTheView fills it directly instead of typing into
    // widgets.
    TRecordingChoice choice;
    // Only refusals are kept, because refusalsReachTheView checks nothing else the controller
    // tells its view.
    QList<std::pair<QString, QString>> refusals; // text, title

    TRecordingChoice Choice() const override { return choice; }
    // Status, recording state, schedule and progress outputs are dropped on purpose.
    void ShowStatus(const QString&, const QString&) override {}
    void ShowRecording(bool) override {}
    void ShowSchedule(const QString&) override {}
    void ShowProgress(const TRecordingStatus&) override {}
    void ClearProgress() override {}
    void ShowRefusal(const QString& text, const QString& title) override {
        refusals.append({text, title});
    }
};

// Renders the icon at 16×16, so two icons compare pixel by pixel; startAndStop uses it to tell the
// record glyph from the stop glyph.
QImage Picture(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

} // namespace

// Each slot runs between init and cleanup, which give it a fresh home folder, dialog scope and
// manual clock.
class TestFormRecording : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mixerHandlers();
    void withoutSoundCard();
    void destinationFileDialog();
    void formatIndex_data();
    void formatIndex();
    void formatListsReachTheRecorder();
    void startAndStop_data();
    void startAndStop();
    void captureFailureEndsTheRecording();
    void progressAfterTheEndIsIgnored_data();
    void progressAfterTheEndIsIgnored();
    void refreshRepaintsOnlyWhatChanged_data();
    void refreshRepaintsOnlyWhatChanged();
    void levelBarRepaintsTheChangedStrip_data();
    void levelBarRepaintsTheChangedStrip();
    void schedule_data();
    void schedule();
    void badSchedule_data();
    void badSchedule();
    // Uses badSchedule's rows, so each refused schedule is checked both through the window and
    // through the bare controller.
    void refusalsReachTheView_data() { badSchedule_data(); }
    void refusalsReachTheView();
    void failureOutlivesTheScheduledEnd_data();
    void failureOutlivesTheScheduledEnd();
    void scheduleLineFollowsTheRecording();
    void closingStopsAndDropsTheSchedule();
    void closingFinalisesTheRealRecording();
    void presetRoundTrip();
    void presetNames_data();
    void presetNames();
    void presetAfterTheProgramFolderMoved();
    void presetDelete();
    void refusedStartShowsTheWholeCause();
    void takesToTheSameNameAreKept();
    void destinationInTheMusicFolder_data();
    void destinationInTheMusicFolder();
    void progressFollowsTheCapture();
    void defaultDeviceWithoutMixerRecords();
    void lineBecomesTheCaptureSource();

private:
    // The capture of the machine becomes ALSA's file plug-in reading one
    // byte over and over (and the control device "vanish" of the test's
    // plug-in), until the returned guard goes.
    std::unique_ptr<TEnvironment> FileCapture() {
        // 8000 bytes of one value, so any recorded data can be checked without knowing where in
        // the input the capture started.
        m_home->write("in.raw", QByteArray(8000, '\x93'));
        m_home->write("asound.conf", AlsaConfig(m_home->file("in.raw")) +
                                         QStringLiteral("ctl_type.vanish { lib \"%1\" }\n"
                                                        "ctl.vanish { type vanish }\n")
                                             .arg(QStringLiteral(LORIMEL_VANISHING_CTL))
                                             .toUtf8());
        auto env = std::make_unique<TEnvironment>();
        env->Set("ALSA_CONFIG_PATH", QFile::encodeName(m_home->file("asound.conf")));
        return env;
    }
    // Records with the window until the file has some audio, then stops.
    static bool RecordAWhile(TFormRecording* w, const QString& file) {
        // The first click starts; if the controller is not recording afterwards, the function
        // gives up without a second click.
        w->RecClick();
        if (!w->Controller->Recording())
            return false;
        // Waits up to 10 s for the file to pass 20000 bytes; the second click follows even when
        // the wait failed, so a recording is never left running.
        const bool grew = QTest::qWaitFor([&] { return QFileInfo(file).size() > 20000; }, 10000);
        w->RecClick();
        // True only when the file grew and the stop actually ended the recording.
        return grew && !w->Controller->Recording();
    }
    // A window on fakes; the fakes stay reachable through the pointers.
    TFormRecording* Window(bool soundCard = true) {
        // Both fakes are always made; without a sound card the mixer is dropped at the end of this
        // function and the window gets none.
        auto mixer = std::make_unique<TFakeMixer>();
        auto recorder = std::make_unique<TFakeRecorder>(m_clock);
        // Null when there is no sound card, matching what the window was given.
        m_mixer = soundCard ? mixer.get() : nullptr;
        m_recorder = recorder.get();
        auto* w = new TFormRecording(soundCard ? std::move(mixer) : nullptr, std::move(recorder),
                                     m_clock);
        // Kept in a QPointer, so cleanup deletes only a window that still exists.
        m_window = w;
        return w;
    }

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
    // Shared with the fakes and the window, so setting or advancing it moves every time they stamp
    // or compare.
    std::shared_ptr<TManualClock> m_clock;
    // Turns null once the window is deleted; tests that close the window wait for that.
    QPointer<TFormRecording> m_window;
    TFakeMixer* m_mixer = nullptr;
    // Points into the window's recorder and is valid only while that window lives.
    TFakeRecorder* m_recorder = nullptr;
};

// Every test starts with the clock at 14:00 on Day.
void TestFormRecording::init() {
    m_home = std::make_unique<TTestHome>();
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    m_clock = std::make_shared<TManualClock>(At(0, 14));
    // Language and message table are reset so each test compares captions from the same starting
    // state.
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestFormRecording::cleanup() {
    // Deleting a null pointer does nothing, so tests that already closed their window are covered.
    delete m_window.data();
    // The window goes before the dialog scope and the home folder, so nothing it does while being
    // destroyed outlives them.
    m_dialogs.reset();
    m_home.reset();
}

void TestFormRecording::mixerHandlers() {
    TFormRecording* w = Window();
    // The first destination is chosen, its lines listed, its first line's
    // volume and mute shown.
    QCOMPARE(w->ComboDestinazione->Items(), (QStringList{"Scheda A", "Scheda B"}));
    // The first destination is current right after the window opens.
    QCOMPARE(w->ComboDestinazione->currentIndex(), 0);
    QCOMPARE(w->ComboSorgente->Items(), (QStringList{"Capture", "Mic"}));
    QCOMPARE(w->ComboSorgente->currentIndex(), 0);
    QCOMPARE(w->LVolume->Position(), 40);
    QCOMPARE(w->RVolume->Position(), 40);
    QVERIFY(!w->CbMute->Checked());

    // Another source shows its own mute and volume.
    w->ComboSorgente->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the test emits it to run the window's handler.
    emit w->ComboSorgente->activated(1);
    // Index 1 of "Scheda A" is "Mic": volume 75 and muted.
    QCOMPARE(m_mixer->line, 1);
    QCOMPARE(w->LVolume->Position(), 75);
    QVERIFY(w->CbMute->Checked());

    // Another destination refills the lines and starts again at the first.
    w->ComboDestinazione->setCurrentIndex(1);
    // Same by-hand signal for the destination list.
    emit w->ComboDestinazione->activated(1);
    QCOMPARE(m_mixer->destination, 1);
    // The mixer starts again at the first line; for "Scheda B" that is "Line" at volume 10,
    // unmuted.
    QCOMPARE(m_mixer->line, 0);
    QCOMPARE(w->ComboSorgente->Items(), (QStringList{"Line", "CD", "Mic"}));
    QCOMPARE(w->ComboSorgente->currentIndex(), 0);
    QCOMPARE(w->LVolume->Position(), 10);
    QVERIFY(!w->CbMute->Checked());

    // A click on a bar sets both bars and the line's volume; the check box
    // sets its mute flag.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A fifth of the height below the top of a vertical bar; with the bar filling from the bottom,
    // that is about 80%, hence the range 70 to 90 checked below.
    const QPoint nearTop(w->RVolume->width() / 2, w->RVolume->height() / 5);
    QTest::mouseClick(w->RVolume, Qt::LeftButton, {}, nearTop);
    // Read from the left bar although the right one was clicked: one click moves both.
    const int set = w->LVolume->Position();
    QVERIFY2(set > 70 && set < 90, qPrintable(QString::number(set)));
    QCOMPARE(w->RVolume->Position(), set);
    // Stored on "Scheda B"'s first line, the one selected after the switch.
    QCOMPARE(m_mixer->cards.at(1).second.at(0).volume, set);
    w->CbMute->click();
    QVERIFY(m_mixer->cards.at(1).second.at(0).mute);
    // Other lines keep theirs.
    QCOMPARE(m_mixer->cards.at(1).second.at(1).volume, 90);

    // A line that refuses (its controls went away) says why, and the
    // controls show it as it is.
    m_mixer->refusal = QStringLiteral("The line \"Line\" is no longer there");
    // The line was muted by the previous click; this click tries to unmute, is refused, and the
    // box stays checked because it shows the mixer's state.
    w->CbMute->click();
    QVERIFY(w->CbMute->Checked());
    // The caption is the program's own text followed by ": " and the mixer's reason; the hint
    // holds the reason alone.
    QVERIFY(w->LblErrore->Caption().endsWith(": " + m_mixer->refusal));
    QVERIFY(!w->LblErrore->Caption().startsWith(m_mixer->refusal)); // a text of the program's
    QCOMPARE(w->LblErrore->Hint(), m_mixer->refusal);
    // A click near the bottom would set a low volume; refused, both bars stay where they were.
    QTest::mouseClick(w->RVolume, Qt::LeftButton, {},
                      QPoint(w->RVolume->width() / 2, w->RVolume->height() - 2));
    QCOMPARE(w->LVolume->Position(), set);
    QCOMPARE(w->RVolume->Position(), set);
    // The line is back: a change that takes clears the refusal.
    m_mixer->refusal.clear();
    // With the refusal gone the unmute succeeds, and the error caption is cleared by that success.
    w->CbMute->click();
    QVERIFY(!w->CbMute->Checked());
    QCOMPARE(w->LblErrore->Caption(), QString());
}

void TestFormRecording::withoutSoundCard() {
    // No mixer at all: both lists stay empty and the source and volume groups are disabled.
    TFormRecording* w = Window(false);
    QCOMPARE(w->ComboDestinazione->count(), 0);
    QCOMPARE(w->ComboSorgente->count(), 0);
    QCOMPARE(w->LblErrore->Caption(), QStringLiteral("Nessuna scheda audio trovata"));
    QVERIFY(!w->GrpSorgente->isEnabled());
    QVERIFY(!w->GrpVolume->isEnabled());
    // The capture's default device may still record.
    w->EditFileDestinazione->setText(m_home->file("a.wav"));
    // The recorder still starts on its own default device, since no mixer chose a card.
    w->RecClick();
    QCOMPARE(m_recorder->takes.size(), 1);
    QCOMPARE(m_recorder->takes.at(0).device, QStringLiteral("default"));
    w->RecClick();
    // After the stop the groups remain disabled, so their state comes from the missing mixer, not
    // from the recording.
    QVERIFY(!w->GrpSorgente->isEnabled());
    // Recording without a card opens no message box.
    QVERIFY((*m_dialogs)->Messages().isEmpty());
}

void TestFormRecording::destinationFileDialog() {
    TFormRecording* w = Window();
    // The field's text is what the dialog is offered as its starting name.
    w->EditFileDestinazione->setText(QStringLiteral("/musica/prima.wav"));
    (*m_dialogs)->QueueSaveAnswer(QString());
    (*m_dialogs)->QueueSaveAnswer(QStringLiteral("/musica/seconda.wav"));
    // The first queued answer is empty, as for a cancelled dialog, and the field keeps its text.
    w->BtnFileDestinazione->click();
    QCOMPARE(w->EditFileDestinazione->Text(), QStringLiteral("/musica/prima.wav"));
    w->BtnFileDestinazione->click();
    QCOMPARE(w->EditFileDestinazione->Text(), QStringLiteral("/musica/seconda.wav"));
    // Both clicks are recorded, and the first request carries the field's text at that moment.
    const QList<TSaveDialogRequest>& asked = (*m_dialogs)->SaveRequests();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).fileName, QStringLiteral("/musica/prima.wav"));
    QCOMPARE(asked.at(0).defaultExtension, QStringLiteral("wav"));
    QCOMPARE(asked.at(0).filters.size(), 1);
    // A single filter for WAV files, with "wav" as the extension added to a bare name.
    QCOMPARE(asked.at(0).filters.at(0).pattern, QStringLiteral("*.WAV"));
}

void TestFormRecording::formatIndex_data() {
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("rate");
    // 0 means texts that parse but name no listed format; -1 means no index at all, as
    // FormatIndexOfTexts returns nothing.
    QTest::addColumn<int>("index"); // -1: the start fails
    // clang-format off
    QTest::newRow("mono 8 11025") << "Mono" << "8" << "11025" << 5;
    QTest::newRow("stereo 16 22050") << "Stereo" << "16" << "22050" << 12;
    // The same index the recorder starts with, as refusals() checks.
    QTest::newRow("stereo 16 44100") << "Stereo" << "16" << "44100" << 16;
    QTest::newRow("stereo 16 48000") << "Stereo" << "16" << "48000" << 20;
    QTest::newRow("mono 8 8000") << "Mono" << "8" << "8000" << 1;
    // Channel names match whatever their case.
    QTest::newRow("channels in any case") << "sTEREO" << "8" << "48000" << 18;
    QTest::newRow("unknown channels") << "Quad" << "16" << "44100" << 0;
    QTest::newRow("unknown size") << "Stereo" << "24" << "44100" << 0;
    // A rate that is a number but not in the list gives 0, not -1.
    QTest::newRow("unlisted rate") << "Stereo" << "16" << "96000" << 0;
    // A rate that is not a number, or empty, gives no index.
    QTest::newRow("rate not a number") << "Stereo" << "16" << "alto" << -1;
    QTest::newRow("no rate") << "Stereo" << "16" << "" << -1;
    // clang-format on
}

void TestFormRecording::formatIndex() {
    QFETCH(QString, channels);
    QFETCH(QString, bits);
    QFETCH(QString, rate);
    QFETCH(int, index);
    const std::optional<int> got = FormatIndexOfTexts(channels, bits, rate);
    // value_or(-1) turns an empty result into the -1 of the data rows.
    QCOMPARE(got.value_or(-1), index);
}

void TestFormRecording::formatListsReachTheRecorder() {
    TFormRecording* w = Window();
    w->EditFileDestinazione->setText(m_home->file("a.wav"));
    // First take with the window's defaults, then stopped.
    w->RecClick();
    w->RecClick();
    // Index 1, 1 and 3 of channels, bits and rate read as "Mono", "8" and "11025" (the texts
    // presetRoundTrip saves for the same indexes), which is format 5.
    w->ComboCanali->setCurrentIndex(1);
    w->ComboBits->setCurrentIndex(1);
    w->ComboFrequenza->setCurrentIndex(3);
    w->RecClick();
    w->RecClick();
    QCOMPARE(m_recorder->takes.size(), 2);
    QCOMPARE(m_recorder->takes.at(0).format, 16);
    QCOMPARE(m_recorder->takes.at(1).format, 5);
    // The first card of the fake mixer, chosen when the window opened.
    QCOMPARE(m_recorder->takes.at(1).device, QStringLiteral("hw:0"));
    // A rate that is no number (a preset's list left without a choice)
    // fails the start.
    w->ComboFrequenza->setCurrentIndex(-1);
    w->RecClick();
    QCOMPARE(m_recorder->takes.size(), 2);
    QCOMPARE(w->LblErrore->Caption(),
             QStringLiteral("Errore in fase di registrazione: \"\" non è una frequenza di "
                            "campionamento"));
    QVERIFY(!w->Controller->Recording());
}

// "%1" in a row stands for the take's path, put in by the test.
void TestFormRecording::startAndStop_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("startError");
    QTest::addColumn<QString>("stopError");
    QTest::addColumn<QString>("afterStart");
    QTest::addColumn<QString>("startHint");
    QTest::addColumn<QString>("afterStop");
    QTest::addColumn<QString>("stopHint");
    const QString busy = "Registrazione in corso...";
    const QString stopped = "Registrazione interrotta";
    // clang-format off
    QTest::newRow("records") << "  %1  " << "" << "" << busy << "%1" << stopped + ": %1" << "%1";
    QTest::newRow("refused") << "%1" << "device busy" << ""
                             << "Errore in fase di registrazione: device busy" << "device busy"
                             << stopped << "";
    QTest::newRow("stop fails") << "%1" << "" << "cannot finalise" << busy << "%1"
                                << "Errore nell'arresto della registrazione: cannot finalise"
                                << "cannot finalise";
    // A blank field gives a box instead of a start; the stop texts of this row are never reached.
    QTest::newRow("no destination") << "   " << "" << "" << "" << "" << stopped << "";
    // clang-format on
}

void TestFormRecording::startAndStop() {
    QFETCH(QString, destination);
    QFETCH(QString, startError);
    QFETCH(QString, stopError);
    QFETCH(QString, afterStart);
    QFETCH(QString, startHint);
    QFETCH(QString, afterStop);
    QFETCH(QString, stopHint);
    TFormRecording* w = Window();
    const QString path = m_home->file("take.wav");
    // Rows without "%1" use their text as it is, such as the blank destination.
    w->EditFileDestinazione->setText(destination.contains("%1") ? destination.arg(path)
                                                                : destination);
    m_recorder->startError = startError;
    // Captured before the start, so after the stop the icon can be compared with the record glyph
    // it began with.
    const QImage recordImage = Picture(w->ButtonRec->icon());

    w->RecClick();
    // Whether a start was expected is read from the row's status text.
    const bool started = afterStart == QLatin1String("Registrazione in corso...");
    // Read after the click: a blank field must leave the duration as it was, while a refused start
    // must clear it.
    const QString durata = w->LblDurata->Caption();
    QCOMPARE(w->LblErrore->Caption(), afterStart);
    // replace changes startHint in place, which is fine as it is not used again.
    QCOMPARE(w->LblErrore->Hint(), startHint.replace("%1", path));
    QCOMPARE(w->Controller->Recording(), started);
    QCOMPARE(m_recorder->takes.size(), started ? 1 : 0);
    // A refused start shows nothing of an earlier recording.
    if (!started && !destination.trimmed().isEmpty())
        QCOMPARE(w->LblDurata->Caption(), QString());
    else if (!started)
        QCOMPARE(w->LblDurata->Caption(), durata);
    if (started)
        QCOMPARE(m_recorder->takes.at(0).path, path);
    // The icon is the stop glyph exactly while recording.
    QCOMPARE(Picture(w->ButtonRec->icon()) == Picture(GlyphIcon(TGlyph::Stop)), started);
    // The source, format, volume and destination controls are locked while recording and unlocked
    // otherwise.
    for (QWidget* locked : std::initializer_list<QWidget*>{w->GrpSorgente, w->GrpFormato,
                                                           w->GrpVolume, w->EditFileDestinazione,
                                                           w->BtnFileDestinazione, w->FlatPanel2})
        QCOMPARE(locked->isEnabled(), !started);
    // This panel stays enabled in every case.
    QVERIFY(w->FlatPanel3->isEnabled());
    // The test ends here for a blank destination, after exactly one box with its text and title.
    if (destination.trimmed().isEmpty()) {
        QCOMPARE((*m_dialogs)->Messages().size(), 1);
        QCOMPARE((*m_dialogs)->Messages().at(0).text,
                 QStringLiteral("E' necessario specificare il file di destinazione."));
        QCOMPARE((*m_dialogs)->Messages().at(0).title,
                 QStringLiteral("File di destinazione mancante"));
        return;
    }
    // Any other row opens no box, whether the start worked or was refused.
    QVERIFY((*m_dialogs)->Messages().isEmpty());
    if (!started)
        return;

    // Set only now, so the start was not affected by it.
    m_recorder->stopError = stopError;
    w->RecClick();
    QCOMPARE(w->LblErrore->Caption(), afterStop.replace("%1", path));
    QCOMPARE(w->LblErrore->Hint(), stopHint.replace("%1", path));
    // A failing stop keeps the recording running, as the fake does.
    QCOMPARE(w->Controller->Recording(), !stopError.isEmpty());
    if (stopError.isEmpty()) {
        QCOMPARE(Picture(w->ButtonRec->icon()), recordImage);
        QVERIFY(w->GrpFormato->isEnabled());
    }
    // Cleared so any later stop, such as when cleanup deletes the window, succeeds.
    m_recorder->stopError.clear();
}

void TestFormRecording::captureFailureEndsTheRecording() {
    TFormRecording* w = Window();
    w->EditFileDestinazione->setText(m_home->file("full.wav"));
    // 61500 ms shows as "0:01:01", the half second dropped; 10584044 bytes shows as "10.6 MB",
    // megabytes of a million bytes.
    m_recorder->status.elapsedMs = 61500;
    m_recorder->status.fileBytes = 10584044;
    // 1.0 fills the right meter; 0.5 must show above 80, so the meter is not linear in amplitude.
    m_recorder->status.peak = {0.5f, 1.0f};
    w->RecClick();
    m_recorder->Progress();
    QCOMPARE(w->LivelloDestro->Position(), 100);
    QVERIFY(w->LivelloSinistro->Position() > 80 && w->LivelloSinistro->Position() < 100);
    QCOMPARE(w->LblDurata->Caption(), QStringLiteral("0:01:01  10.6 MB"));
    // Fail emits Failed; QTRY lets the window handle it if the handling is queued.
    m_recorder->Fail(QStringLiteral("No space left on device"));
    QTRY_VERIFY(!w->Controller->Recording());
    QCOMPARE(w->LblErrore->Caption(),
             QStringLiteral("Errore in fase di registrazione: No space left on device"));
    QCOMPARE(w->LblErrore->Hint(), QStringLiteral("No space left on device"));
    QVERIFY(w->GrpFormato->isEnabled());
    // The meters drop to zero while the duration keeps the last figures.
    QCOMPARE(w->LivelloDestro->Position(), 0);
    QCOMPARE(w->LblDurata->Caption(), QStringLiteral("0:01:01  10.6 MB"));
}

void TestFormRecording::progressAfterTheEndIsIgnored_data() {
    QTest::addColumn<QString>("end");
    // A stop by the record button.
    QTest::newRow("stopped by hand") << "stop";
    QTest::newRow("capture failed") << "fail";
    // A stop by hand followed by a start the recorder refuses.
    QTest::newRow("next start refused") << "refused";
}

// A report the capture sent just before its recording ended arrives after
// the end: the window keeps the final figures (or the cleared ones).
void TestFormRecording::progressAfterTheEndIsIgnored() {
    QFETCH(QString, end);
    TFormRecording* w = Window();
    w->EditFileDestinazione->setText(m_home->file("fine.wav"));
    // Figures shown by the one report sent while recording.
    m_recorder->status.elapsedMs = 3000;
    m_recorder->status.fileBytes = 529244;
    m_recorder->status.peak = {0.5f, 0.5f};
    w->RecClick();
    m_recorder->Progress();
    // Each row ends the recording its own way before the late report arrives.
    if (end == QLatin1String("fail")) {
        m_recorder->Fail(QStringLiteral("No space left on device"));
        QTRY_VERIFY(!w->Controller->Recording());
    } else {
        w->RecClick();
    }
    if (end == QLatin1String("refused")) {
        m_recorder->startError = QStringLiteral("Device or resource busy");
        w->RecClick();
    }
    QVERIFY(!w->Controller->Recording());
    // Whatever the end left on the label: the last figures, or nothing after a refused start.
    const QString shown = w->LblDurata->Caption();
    // The late report carries new figures and full peaks, so any change it made would show.
    m_recorder->status.elapsedMs = 9000;
    m_recorder->status.peak = {1.0f, 1.0f};
    m_recorder->Progress();
    QCOMPARE(w->LblDurata->Caption(), shown);
    QCOMPARE(w->LivelloSinistro->Position(), 0);
    QCOMPARE(w->LivelloDestro->Position(), 0);
}

// The widgets of the window that received a paint event while `step` ran
// and the repaints it asked for were carried out.
QSet<QString> PaintedBy(QWidget* window, const std::function<void()>& step) {
    // An application-wide event filter records the object name of every widget, the window itself
    // or a descendant, that receives a paint event.
    class TPaintSpy : public QObject {
    public:
        QWidget* window = nullptr;
        QSet<QString> painted;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            // Widgets without an object name all count as the empty name.
            if (e->type() == QEvent::Paint && w && (w == window || window->isAncestorOf(w)))
                painted.insert(w->objectName());
            // Returning false lets each paint happen as usual.
            return false;
        }
    } spy;
    spy.window = window;
    // Pending paints are flushed before the filter goes in, so only those the step causes are
    // counted.
    QCoreApplication::processEvents();
    qApp->installEventFilter(&spy);
    step();
    // Several rounds, so repaints posted while handling earlier ones also arrive.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&spy);
    return spy.painted;
}

void TestFormRecording::refreshRepaintsOnlyWhatChanged_data() {
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<float>("peak");
    QTest::addColumn<QString>("durata");
    QTest::addColumn<QStringList>("painted");
    const QString before = QStringLiteral("0:01:01  10.6 MB");
    // The refresh before showed 61.5 s, 10.6 MB and both levels at half
    // scale. A level that comes back the same repaints nothing; a new level
    // repaints the meters alone; the time and size move on with the second.
    // clang-format off
    QTest::newRow("nothing new") << qint64(61500) << 0.5f << before << QStringList{};
    // At 61900 ms the formula below gives 10654604 bytes, yet the caption and its repaint stay as
    // they were: the label changes only when the whole second does.
    QTest::newRow("same second, more bytes") << qint64(61900) << 0.5f << before << QStringList{};
    // Only the two meters repaint; the duration label is left alone.
    QTest::newRow("new level") << qint64(61600) << 0.9f << before
        << QStringList{"LivelloSinistro", "LivelloDestro"};
    // 62000 ms gives 10672244 bytes, shown as "10.7 MB" with the next second.
    QTest::newRow("next second") << qint64(62000) << 0.5f
        << QStringLiteral("0:01:02  10.7 MB") << QStringList{"LblDurata"};
    // clang-format on
}

void TestFormRecording::refreshRepaintsOnlyWhatChanged() {
    QFETCH(qint64, elapsedMs);
    QFETCH(float, peak);
    QFETCH(QString, durata);
    QFETCH(QStringList, painted);
    TFormRecording* w = Window();
    w->EditFileDestinazione->setText(m_home->file("meter.wav"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The window's own refreshes, should one come in between, show the
    // same status as the test.
    TRecordingStatus& status = m_recorder->status;
    // Same figures as in captureFailureEndsTheRecording, so the baseline caption is "0:01:01  10.6
    // MB".
    status.elapsedMs = 61500;
    status.fileBytes = 10584044;
    status.peak = {0.5f, 0.5f};
    w->RecClick();
    QVERIFY(w->Controller->Recording());
    // The baseline is shown directly, and the events after it are flushed so its repaints are not
    // counted later.
    w->ShowProgress(status);
    QCoreApplication::processEvents();

    status.elapsedMs = elapsedMs;
    // 44100 × 4 bytes a second (stereo, 16-bit, 44100 Hz) divided by 1000 per millisecond; at
    // 62000 ms that adds 500 × 176.4 = 88200 bytes.
    status.fileBytes = 10584044 + (elapsedMs - 61500) * 44100 * 4 / 1000;
    status.peak = {peak, peak};
    const QSet<QString> seen = PaintedBy(w, [&] { w->ShowProgress(status); });
    QCOMPARE(w->LblDurata->Caption(), durata);
    // The label is not opaque: the window and the panel behind it are
    // painted with it (within its rectangle).
    QSet<QString> expected(painted.begin(), painted.end());
    if (expected.contains(QStringLiteral("LblDurata")))
        expected += {QStringLiteral("PannelloRegistratore"), QStringLiteral("FormRecording")};
    // Equality of the whole set: an extra repaint fails the test as much as a missing one.
    QCOMPARE(seen, expected);
}

void TestFormRecording::levelBarRepaintsTheChangedStrip_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QSize>("size");
    // A horizontal meter 203 pixels long and a vertical volume bar 96 pixels high.
    QTest::newRow("meter") << false << QSize(203, 8);
    QTest::newRow("volume") << true << QSize(16, 96);
}

void TestFormRecording::levelBarRepaintsTheChangedStrip() {
    QFETCH(bool, vertical);
    QFETCH(QSize, size);
    QWidget window;
    // 20 pixels larger, so the bar sits at (10, 10) with a margin all round.
    window.resize(size + QSize(20, 20));
    auto* bar = new TLevelBar(&window);
    bar->setVertical(vertical);
    bar->setGeometry(QRect(QPoint(10, 10), size));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Adds up every region the bar is asked to paint during one step.
    class TPaintSpy : public QObject {
    public:
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    bar->installEventFilter(&spy);
    // The filled part's length inside the one-pixel frame, as the bar
    // draws it; the strip between two lengths is all that changes.
    const int inner = (vertical ? size.height() : size.width()) - 2;
    // Integer division: on the meter position 60 gives 120, 20 gives 40 and 21 gives 42.
    auto length = [inner](int position) { return inner * position / 100; };
    // The rectangle between the two lengths; the vertical bar fills from the bottom, so its strip
    // is measured up from the lower edge. Volume bar from 0 to 60: lengths 0 and 56, so y = 1 + 94
    // - 0 - 56 = 39 with a height of 56.
    auto strip = [&](int from, int to) {
        const int near = std::min(length(from), length(to));
        const int span = std::abs(length(from) - length(to));
        return vertical ? QRect(1, 1 + inner - near - span, size.width() - 2, span)
                        : QRect(1 + near, 1, span, size.height() - 2);
    };
    int shown = 0;
    // Includes a one-step change (20 to 21: two pixels on the meter, one on the volume bar) and a
    // repeated 37, whose strip is empty so nothing may be painted.
    for (const int position : {60, 20, 21, 100, 0, 37, 37}) {
        spy.painted = QRegion();
        bar->setPosition(position);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString step = QStringLiteral("%1 to %2").arg(shown).arg(position);
        // The painted region must equal the strip exactly, neither more nor less.
        QVERIFY2(spy.painted == QRegion(strip(shown, position)), qPrintable(step));
        // What the window shows is the bar painted whole at its position:
        // no part of the earlier level is left behind.
        const QImage onScreen =
            window.screen()->grabWindow(window.winId()).toImage().copy(bar->geometry());
        const QImage whole = bar->grab().toImage();
        // Fails plainly when the platform cannot read the window back.
        QVERIFY2(!onScreen.isNull(), "the window's contents cannot be read back");
        QVERIFY2(onScreen.convertToFormat(QImage::Format_RGB32) ==
                     whole.convertToFormat(QImage::Format_RGB32),
                 qPrintable(step));
        // The next step's strip starts from this position.
        shown = position;
    }
}

void TestFormRecording::schedule_data() {
    QTest::addColumn<QDateTime>("setAt");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    // Existing comment aside, every row here expects a recording.
    QTest::addColumn<QDateTime>("recordFrom"); // invalid: nothing is recorded
    QTest::addColumn<QDateTime>("recordTo");
    // clang-format off
    QTest::newRow("later today") << At(0, 14) << "15:00" << "16:00" << At(0, 15) << At(0, 16);
    // At 17:00 today's 15:00 has passed, so both times move to the next day.
    QTest::newRow("tomorrow") << At(0, 17) << "15:00" << "16:00" << At(1, 15) << At(1, 16);
    // The end is earlier on the clock than the start, so it falls on the following day.
    QTest::newRow("across midnight") << At(0, 22) << "23:00" << "01:00" << At(0, 23) << At(1, 1);
    // A leading blank and a one-digit hour are accepted.
    QTest::newRow("single-digit hour") << At(0, 8) << " 9:30" << "10:15" << At(0, 9, 30)
                                       << At(0, 10, 15);
    // clang-format on
}

void TestFormRecording::schedule() {
    QFETCH(QDateTime, setAt);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QDateTime, recordFrom);
    QFETCH(QDateTime, recordTo);
    // Set before the window is built, so it sees this moment from the start.
    m_clock->Set(setAt);
    TFormRecording* w = Window();
    // Fields are read as hours and minutes split by ':'.
    w->TimeSeparator = QLatin1Char(':');
    w->EditFileDestinazione->setText(m_home->file("radio.wav"));
    w->EditOraInizio->setText(start);
    w->EditOraFine->setText(end);
    w->BtnImpostaTimerClick();
    QVERIFY((*m_dialogs)->Messages().isEmpty());
    QVERIFY(w->Controller->OraInizio.Active() && w->Controller->OraFine.Active());
    auto dotted = [](const QString& t) {
        // Trimmed and padded to five characters with zeros, " 9:30" becomes "09:30" and is shown
        // as "09.30".
        return QTime::fromString(t.trimmed().rightJustified(5, '0'), "hh:mm").toString("hh.mm");
    };
    // A start on a later day says which.
    const QString scheduled =
        recordFrom.date() == setAt.date()
            ? QStringLiteral("Registrazione programmata dalle %1 alle %2")
                  .arg(dotted(start), dotted(end))
            : QStringLiteral("Registrazione programmata il %3 dalle %1 alle %2")
                  .arg(dotted(start), dotted(end), recordFrom.date().toString("dd/MM/yyyy"));
    QCOMPARE(w->LblProgrammazione->Caption(), scheduled);
    QVERIFY(w->BtnAnnullaTimer->isEnabled());

    // Two days, minute by minute, each alarm checking the clock.
    for (int minute = 0; minute < 2 * 24 * 60; ++minute) {
        m_clock->Advance(60);
        w->Controller->OraInizio.Tick();
        w->Controller->OraFine.Tick();
    }
    // Both alarms have fired and are cleared.
    QVERIFY(!w->Controller->OraInizio.Active() && !w->Controller->OraFine.Active());
    QVERIFY(!w->Controller->Recording());
    // The scheduled end is the recording's normal end.
    QCOMPARE(w->LblErrore->Caption(), "Registrazione terminata: " + m_home->file("radio.wav"));
    QCOMPARE(w->LblProgrammazione->Caption(), QString());
    // Two days of ticks made exactly one take.
    QCOMPARE(m_recorder->takes.size(), 1);
    QCOMPARE(m_recorder->takes.at(0).started, recordFrom);
    QCOMPARE(m_recorder->takes.at(0).stopped, recordTo);
    QCOMPARE(m_recorder->takes.at(0).path, m_home->file("radio.wav"));
}

void TestFormRecording::badSchedule_data() {
    QTest::addColumn<QDateTime>("setAt");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    const QString badTime = "L'ora indicata non sembra essere valida.";
    const QString order =
        "La registrazione non è stata programmata: la fine (%2) non viene dopo l'inizio (%1).";
    // clang-format off
    QTest::newRow("empty fields") << At(0, 14) << "x.wav" << "  .  " << "  .  " << badTime;
    QTest::newRow("empty end") << At(0, 14) << "x.wav" << "15.00" << "  .  " << badTime;
    // Hour 24 and minute 60 are rejected as times, not merely as an order.
    QTest::newRow("hour 24") << At(0, 14) << "x.wav" << "24.00" << "01.00" << badTime;
    QTest::newRow("minute 60") << At(0, 14) << "x.wav" << "15.00" << "15.60" << badTime;
    // A blank destination is refused with the same box as the record button.
    QTest::newRow("no destination") << At(0, 14)
        << " " << "15.00" << "16.00" << "E' necessario specificare il file di destinazione.";
    // The end would ring first and record nothing.
    QTest::newRow("end before start") << At(0, 14) << "x.wav" << "16.00" << "15.00"
        << order.arg("10/06/2026 16.00", "10/06/2026 15.00");
    // Set at 15:30, a 15:00 start moves to the next day while 16:00 is still today, so the end
    // comes first.
    QTest::newRow("start already past") << At(0, 15, 30) << "x.wav" << "15.00" << "16.00"
        << order.arg("11/06/2026 15.00", "10/06/2026 16.00");
    // Equal times are refused too: the end must come strictly after the start.
    QTest::newRow("same time") << At(0, 14) << "x.wav" << "15.00" << "15.00"
        << order.arg("10/06/2026 15.00", "10/06/2026 15.00");
    // clang-format on
}

void TestFormRecording::badSchedule() {
    QFETCH(QDateTime, setAt);
    QFETCH(QString, destination);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    m_clock->Set(setAt);
    TFormRecording* w = Window();
    // Fields as the locale with "." between hours and minutes shows them.
    w->TimeSeparator = QLatin1Char('.');
    for (TEdit* e : {w->EditOraInizio, w->EditOraFine})
        e->setInputMask(QString());
    w->EditFileDestinazione->setText(destination);
    w->EditOraInizio->setText(start);
    w->EditOraFine->setText(end);
    w->BtnImpostaTimerClick();
    // Exactly one box, and neither alarm left active.
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QCOMPARE((*m_dialogs)->Messages().at(0).text, message);
    QVERIFY(!w->Controller->OraInizio.Active());
    QVERIFY(!w->Controller->OraFine.Active());
    QCOMPARE(w->LblProgrammazione->Caption(), QString());
}

// The controller alone: each refusal goes to its window with the title
// the box shows, and no box is opened by the controller itself.
void TestFormRecording::refusalsReachTheView() {
    QFETCH(QDateTime, setAt);
    QFETCH(QString, destination);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    // The title each refusal is expected with, chosen by the start of its text.
    const QString title = message.startsWith(QStringLiteral("L'ora"))
                              ? QStringLiteral("Errore formato")
                          : message.startsWith(QStringLiteral("E' necessario"))
                              ? QStringLiteral("File di destinazione mancante")
                              : QStringLiteral("Programmazione non valida");
    m_clock->Set(setAt);
    TRecordingViewLog view;
    view.choice = {"Stereo", "16", "44100", destination, {}, start, end};
    auto recorder = std::make_unique<TFakeRecorder>(m_clock);
    TFakeRecorder* takes = recorder.get();
    // The controller built on the log alone, with no window and no mixer.
    TRecordingController controller(std::move(recorder), view, m_clock);
    // The separator is passed in, as the window would pass its TimeSeparator.
    controller.BtnImpostaTimerClick(QLatin1Char('.'));
    QCOMPARE(view.refusals, (QList<std::pair<QString, QString>>{{message, title}}));
    QVERIFY(!controller.Scheduled());
    // Without a destination the record button is refused the same way.
    if (destination.trimmed().isEmpty()) {
        controller.RecClick();
        QCOMPARE(view.refusals.size(), 2);
        QCOMPARE(view.refusals.last(), view.refusals.first());
        QVERIFY(!controller.Recording());
        QVERIFY(takes->takes.isEmpty());
    }
    // The dialog scope saw no call at all, so the controller itself showed nothing.
    QVERIFY((*m_dialogs)->Calls().isEmpty());
}

// A scheduled recording that failed (the start refused, or the capture
// ending on a full disk) still says so after the end time: the end finds
// nothing to stop and must not report a recording that was stopped.
void TestFormRecording::failureOutlivesTheScheduledEnd_data() {
    QTest::addColumn<QString>("startError");
    // At 15:30 in the "disk full" row.
    QTest::addColumn<QString>("captureError"); // the capture fails at 15.30
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("hint");
    const QString recError = "Errore in fase di registrazione";
    // clang-format off
    QTest::newRow("start refused") << "device busy" << "" << recError + ": device busy"
                                   << "device busy";
    QTest::newRow("disk full") << "" << "No space left on device"
                               << recError + ": No space left on device"
                               << "No space left on device";
    // clang-format on
}

void TestFormRecording::failureOutlivesTheScheduledEnd() {
    QFETCH(QString, startError);
    QFETCH(QString, captureError);
    QFETCH(QString, status);
    QFETCH(QString, hint);
    TFormRecording* w = Window();
    w->TimeSeparator = QLatin1Char(':');
    w->EditFileDestinazione->setText(m_home->file("radio.wav"));
    w->EditOraInizio->setText("15:00");
    w->EditOraFine->setText("16:00");
    // A non-empty error makes the start alarm's start fail.
    m_recorder->startError = startError;
    w->BtnImpostaTimerClick();
    // The clock is set and the alarm ticked by hand, so the start happens at exactly 15:00.
    m_clock->Set(At(0, 15));
    w->Controller->OraInizio.Tick();
    if (!captureError.isEmpty()) {
        QVERIFY(w->Controller->Recording());
        m_clock->Set(At(0, 15, 30));
        m_recorder->Fail(captureError);
        QTRY_VERIFY(!w->Controller->Recording());
    }
    // Either failure shows the same kind of status before the end time.
    QCOMPARE(w->LblErrore->Caption(), status);
    m_clock->Set(At(0, 16));
    // The end alarm finds nothing to stop: both alarms and the schedule line are cleared while the
    // error text stays.
    w->Controller->OraFine.Tick();
    QVERIFY(!w->Controller->OraInizio.Active() && !w->Controller->OraFine.Active());
    QCOMPARE(w->LblProgrammazione->Caption(), QString());
    QCOMPARE(w->LblErrore->Caption(), status);
    QCOMPARE(w->LblErrore->Hint(), hint);
    QVERIFY(w->GrpFormato->isEnabled());

    // A later schedule that records ends as usual.
    m_recorder->startError.clear();
    // The clock now reads 16:00, so 15:00 and 16:00 are scheduled on the next day; hence At(1, 15)
    // and At(1, 16).
    w->BtnImpostaTimerClick();
    m_clock->Set(At(1, 15));
    w->Controller->OraInizio.Tick();
    m_clock->Set(At(1, 16));
    w->Controller->OraFine.Tick();
    QCOMPARE(w->LblErrore->Caption(), "Registrazione terminata: " + m_home->file("radio.wav"));
    // The second take is stopped by the end alarm at 16:00 of that day.
    QCOMPARE(m_recorder->takes.last().stopped, At(1, 16));
}

// A new schedule shows nothing of the last recording, and a scheduled
// recording stopped by hand leaves no schedule behind.
void TestFormRecording::scheduleLineFollowsTheRecording() {
    TFormRecording* w = Window();
    w->TimeSeparator = QLatin1Char(':');
    w->EditFileDestinazione->setText(m_home->file("radio.wav"));
    // 17000 ms and 3100000 bytes show as "0:00:17  3.1 MB".
    m_recorder->status.elapsedMs = 17000;
    m_recorder->status.fileBytes = 3100000;
    w->RecClick();
    m_recorder->Progress();
    QCOMPARE(w->LblDurata->Caption(), QStringLiteral("0:00:17  3.1 MB"));
    m_recorder->Fail(QStringLiteral("No space left on device"));
    QTRY_VERIFY(!w->Controller->Recording());
    w->EditOraInizio->setText("15:00");
    w->EditOraFine->setText("16:00");
    // Setting a schedule clears the status, its hint and the duration left by the failed take.
    w->BtnImpostaTimerClick();
    QCOMPARE(w->LblErrore->Caption(), QString());
    QCOMPARE(w->LblErrore->Hint(), QString());
    QCOMPARE(w->LblDurata->Caption(), QString());

    m_clock->Set(At(0, 15));
    w->Controller->OraInizio.Tick();
    QVERIFY(w->Controller->Recording());
    m_clock->Set(At(0, 15, 20));
    // Stopped by hand at 15:20, which also drops the schedule and disables its cancel button.
    w->RecClick();
    QVERIFY(!w->Controller->Scheduled());
    QCOMPARE(w->LblProgrammazione->Caption(), QString());
    QVERIFY(!w->BtnAnnullaTimer->isEnabled());
    QCOMPARE(w->LblErrore->Caption(), "Registrazione interrotta: " + m_home->file("radio.wav"));
    m_clock->Set(At(0, 16));
    // The end alarm is no longer set, so its tick changes nothing.
    w->Controller->OraFine.Tick();
    QCOMPARE(w->LblErrore->Caption(), "Registrazione interrotta: " + m_home->file("radio.wav"));
    // The failed take by hand and the scheduled one.
    QCOMPARE(m_recorder->takes.size(), 2);
    QCOMPARE(m_recorder->takes.at(1).stopped, At(0, 15, 20));

    // A recording by hand while a start is still to come leaves it set.
    w->EditOraInizio->setText("17:00");
    w->EditOraFine->setText("18:00");
    w->BtnImpostaTimerClick();
    w->RecClick();
    QVERIFY(w->Controller->Recording());
    w->RecClick();
    // Both alarms survive the take by hand, and the schedule line shows them again.
    QVERIFY(w->Controller->OraInizio.Active() && w->Controller->OraFine.Active());
    QCOMPARE(w->LblProgrammazione->Caption(),
             QStringLiteral("Registrazione programmata dalle 17.00 alle 18.00"));
}

void TestFormRecording::closingStopsAndDropsTheSchedule() {
    TFormRecording* w = Window();
    w->TimeSeparator = QLatin1Char(':');
    w->EditFileDestinazione->setText(m_home->file("radio.wav"));
    w->EditOraInizio->setText("15:00");
    w->EditOraFine->setText("16:00");
    w->BtnImpostaTimerClick();
    m_clock->Set(At(0, 15, 0));
    w->Controller->OraInizio.Tick();
    QVERIFY(w->Controller->Recording());
    // Once recording, the schedule line shows only the end.
    QCOMPARE(w->LblProgrammazione->Caption(),
             QStringLiteral("Registrazione programmata fino alle 16.00"));
    // The alarms are objects of the controller; these pointers turn null when they are destroyed
    // with the window.
    QPointer<TAlarm> start(&w->Controller->OraInizio);
    QPointer<TAlarm> end(&w->Controller->OraFine);
    m_clock->Set(At(0, 15, 20));
    w->show();
    // Closing is accepted while recording and stops the take at the current clock.
    QVERIFY(w->close());
    // Stopped (the file finalised) before the window went.
    QCOMPARE(m_recorder->takes.size(), 1);
    QCOMPARE(m_recorder->takes.at(0).stopped, At(0, 15, 20));
    // The end alarm is off at once, before the window itself goes.
    QVERIFY(!end->Active());
    // The window is deleted some time after close returns, hence the wait.
    QTRY_VERIFY(!m_window);
    // The alarms went with the window.
    QVERIFY(!start && !end);
}

// The real capture, from an ALSA configuration whose default device is the
// file plug-in reading a known byte over and over: the window's format
// reaches the file, and closing the window mid-recording leaves a finished
// WAV file whose sizes cover every byte.
void TestFormRecording::closingFinalisesTheRealRecording() {
    const QString infile = m_home->file("in.raw");
    m_home->write("in.raw", QByteArray(8000, '\x93'));
    m_home->write("asound.conf", AlsaConfig(infile));
    // The variable is saved and put back by the scope guard, so later tests keep their own
    // configuration.
    const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(m_home->file("asound.conf")));
    const auto restore = qScopeGuard([&] { qputenv("ALSA_CONFIG_PATH", saved); });

    // No mixer, the real ALSA recorder, and the test's clock.
    auto* w = new TFormRecording(nullptr, CreateAlsaRecorder(), m_clock);
    m_window = w;
    const QString path = m_home->file("live.wav");
    w->EditFileDestinazione->setText(path);
    // The header checks below show these choices give mono, 8-bit, 8000 Hz.
    w->ComboCanali->setCurrentIndex(1);
    w->ComboBits->setCurrentIndex(1);
    w->ComboFrequenza->setCurrentIndex(4);
    w->RecClick();
    QVERIFY2(w->Controller->Recording(), qPrintable(w->LblErrore->Hint()));
    // Waits up to 10 s for audio to reach the file before closing mid-recording.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 20000, 10000);
    QVERIFY(w->close());
    QTRY_VERIFY(!m_window);

    const QByteArray file = ReadAll(path);
    const std::optional<TWavHeader> h = ReadWavHeader(file);
    QVERIFY(h);
    QCOMPARE(h->formatTag, 1);
    QCOMPARE(h->channels, 1);
    QCOMPARE(h->bits, 8);
    QCOMPARE(h->rate, 8000);
    QCOMPARE(h->riffSize, std::uint64_t(file.size() - 8));
    // The header's sizes cover the file exactly.
    QCOMPARE(h->dataOffset + h->dataSize, std::uint64_t(file.size()));
    QVERIFY(h->dataSize > 20000);
    const QByteArray data = file.mid(qsizetype(h->dataOffset));
    // Every byte after the header is the input byte, so the data holds only captured audio.
    QCOMPARE(data.count('\x93'), data.size());
}

void TestFormRecording::presetRoundTrip() {
    TFormRecording* w = Window();
    // "Scheda B" is selected through its handler; the source is set by index only, and the saved
    // value is the list's text, "CD".
    w->ComboDestinazione->setCurrentIndex(1);
    emit w->ComboDestinazione->activated(1);
    w->ComboSorgente->setCurrentIndex(1);
    w->ComboCanali->setCurrentIndex(1);
    w->ComboBits->setCurrentIndex(1);
    w->ComboFrequenza->setCurrentIndex(3);
    w->EditFileDestinazione->setText("/musica/radio.wav");
    w->EditOraInizio->setText("15:00");
    w->EditOraFine->setText("16:30");
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("Radio"));
    // The name is asked for in an input dialog, whose queued answer is "Radio".
    w->BtnCombinazioneClick();
    QCOMPARE((*m_dialogs)->InputRequests().size(), 1);
    QCOMPARE((*m_dialogs)->InputRequests().at(0).title,
             QStringLiteral("Inseririre identificativo combinazione"));
    QCOMPARE((*m_dialogs)->InputRequests().at(0).prompt,
             QStringLiteral("Identificativo combinazione"));

    // One section, named by the file's full path, with the eight texts.
    const QString file = m_home->path() + QStringLiteral("Presets/Radio.rcf");
    QVERIFY(QFileInfo(file).isFile());
    const QList<TIniSection> sections =
        ParseIni(QString::fromUtf8(m_home->read("Presets/Radio.rcf")));
    QCOMPARE(sections.size(), 1);
    QCOMPARE(sections.at(0).name, file);
    QMap<QString, QString> stored;
    for (const TIniEntry& e : sections.at(0).entries)
        stored.insert(e.key, e.value);
    // The eight texts of the window, stored as shown.
    const QMap<QString, QString> expected{
        {"Sorgente", "CD"},     {"Destinazione", "Scheda B"},
        {"Canali", "Mono"},     {"Bits", "8"},
        {"Frequenza", "11025"}, {"FileDestinazione", "/musica/radio.wav"},
        {"OraInizio", "15:00"}, {"OraFine", "16:30"}};
    QCOMPARE(stored, expected);
    // The preset list offers the saved name right away.
    QCOMPARE(w->EditCombinazione->Items(), QStringList{"Radio"});

    // Loading puts the texts back without touching the mixer.
    w->ComboDestinazione->setCurrentIndex(0);
    emit w->ComboDestinazione->activated(0);
    for (QComboBox* c :
         {static_cast<QComboBox*>(w->ComboCanali), static_cast<QComboBox*>(w->ComboBits),
          static_cast<QComboBox*>(w->ComboFrequenza)})
        c->setCurrentIndex(0);
    w->EditFileDestinazione->clear();
    w->EditOraInizio->clear();
    w->EditOraFine->clear();
    // Remembered so the load can be shown to select no card.
    const int selections = m_mixer->selectDestinationCalls;
    w->EditCombinazione->setCurrentIndex(0);
    // Loading runs from the preset list's activated handler.
    emit w->EditCombinazione->activated(0);
    QCOMPARE(w->ComboDestinazione->currentText(), QStringLiteral("Scheda B"));
    // Scheda A's lines are still listed; it has a "Mic" but no "CD".
    QCOMPARE(w->ComboSorgente->currentIndex(), -1);
    QCOMPARE(w->ComboCanali->currentText(), QStringLiteral("Mono"));
    QCOMPARE(w->ComboBits->currentText(), QStringLiteral("8"));
    QCOMPARE(w->ComboFrequenza->currentText(), QStringLiteral("11025"));
    QCOMPARE(w->EditFileDestinazione->Text(), QStringLiteral("/musica/radio.wav"));
    QCOMPARE(w->EditOraInizio->Text(), QStringLiteral("15:00"));
    QCOMPARE(w->EditOraFine->Text(), QStringLiteral("16:30"));
    QCOMPARE(m_mixer->selectDestinationCalls, selections);
    // The list shows "Scheda B" but the mixer stays on the first card.
    QCOMPARE(m_mixer->destination, 0);

    // A second save under the same name replaces the values.
    w->ComboCanali->setCurrentIndex(0);
    (*m_dialogs)->QueueInputAnswer(QStringLiteral("Radio"));
    w->BtnCombinazioneClick();
    QCOMPARE(ReadPreset("Radio").canali, QStringLiteral("Stereo"));
    // Still a single section: the save replaced the values instead of adding a second one.
    QCOMPARE(ParseIni(QString::fromUtf8(m_home->read("Presets/Radio.rcf"))).size(), 1);
}

void TestFormRecording::presetNames_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");    // what the program folder then holds; empty for none
    QTest::addColumn<QString>("message"); // the box that refuses the name; empty for none
    // 251 + 4 = 255 bytes.
    const QString longest(251, 'x');      // with ".rcf", the longest file name
    // clang-format off
    QTest::newRow("cancelled") << false << "" << "" << "";
    QTest::newRow("empty") << true << "" << "" << "";
    QTest::newRow("blanks") << true << "   " << "" << "";
    // Blanks inside and around the name are kept, and the file is named with them.
    QTest::newRow("kept as typed") << true << " Notte " << "Presets/ Notte .rcf" << "";
    // A leading dot is allowed, which makes the file hidden.
    QTest::newRow("leading dot") << true << ".notte" << "Presets/.notte.rcf" << "";
    QTest::newRow("longest") << true << longest << "Presets/" + longest + ".rcf" << "";
    // A name with "/" that would leave the Presets folder is refused.
    QTest::newRow("outside the folder") << true << "../Config/Lorimel" << ""
        << "Il nome della combinazione non può contenere \"/\".";
    QTest::newRow("parent folder") << true << ".." << ""
        << "Il nome della combinazione non può essere \".\" o \"..\".";
    QTest::newRow("control character") << true << "Notte\tFonda" << ""
        << "Il nome della combinazione non può contenere caratteri di controllo.";
    // 252 characters, one over the limit.
    QTest::newRow("too long") << true << longest + "x" << ""
        << "Il nome della combinazione è troppo lungo (al massimo 251 byte).";
    // clang-format on
}

void TestFormRecording::presetNames() {
    QFETCH(bool, answered);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, message);
    TFormRecording* w = Window();
    (*m_dialogs)->QueueInputAnswer(answered ? std::optional<QString>(name) : std::nullopt);
    w->BtnCombinazioneClick();
    // QDir::Hidden is needed so the ".notte.rcf" row is counted.
    const QStringList presets =
        QDir(m_home->path() + "Presets").entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(presets.size(), file.isEmpty() ? 0 : 1);
    if (!file.isEmpty()) {
        QVERIFY(QFileInfo(m_home->path() + file).isFile());
        // The list offers what was saved, selected.
        QCOMPARE(w->EditCombinazione->Items(), QStringList{name});
        QCOMPARE(w->EditCombinazione->currentIndex(), 0);
    }
    // No refused name ever wrote a file outside the Presets folder.
    QVERIFY(!QFileInfo(m_home->path() + "Config/Lorimel.rcf").exists());
    QCOMPARE((*m_dialogs)->Messages().size(), message.isEmpty() ? 0 : 1);
    // The refusing box's text, word for word.
    if (!message.isEmpty())
        QCOMPARE((*m_dialogs)->Messages().at(0).text, message);
}

void TestFormRecording::presetAfterTheProgramFolderMoved() {
    TRecordingPreset radio;
    radio.canali = "Mono";
    radio.frequenza = "8000";
    radio.fileDestinazione = "/musica/radio.wav";
    WritePreset("Radio", radio);
    // What is written reads back equal.
    QCOMPARE(ReadPreset("Radio"), radio);
    const QByteArray bytes = m_home->read("Presets/Radio.rcf");
    // The same file in a program folder elsewhere reads as defaults.
    TTestHome moved;
    moved.write("Presets/Radio.rcf", bytes);
    QCOMPARE(PresetNames(), QStringList{"Radio"});
    // The name is listed, but the values read back as defaults.
    QCOMPARE(ReadPreset("Radio"), TRecordingPreset{});
}

void TestFormRecording::presetDelete() {
    WritePreset("Radio", TRecordingPreset{});
    WritePreset("Notte", TRecordingPreset{});
    TFormRecording* w = Window();
    // Names are listed in sorted order.
    QCOMPARE(w->EditCombinazione->Items(), (QStringList{"Notte", "Radio"}));
    // Nothing chosen: nothing to delete, nothing asked.
    w->EditCombinazione->setCurrentIndex(-1);
    w->BtnEliminaCombinazione->click();
    QVERIFY((*m_dialogs)->Messages().isEmpty());
    // Asked first; "No" keeps it.
    w->EditCombinazione->setCurrentIndex(1);
    // No answer is queued, so the question is answered with something other than yes and the
    // preset stays.
    w->BtnEliminaCombinazione->click();
    QCOMPARE((*m_dialogs)->Messages().size(), 1);
    QCOMPARE((*m_dialogs)->Messages().at(0).text,
             QStringLiteral("Eliminare la combinazione \"Radio\"?"));
    QCOMPARE(PresetNames(), (QStringList{"Notte", "Radio"}));
    (*m_dialogs)->QueueMessageAnswer(mrYes);
    // This time the queued yes deletes it.
    w->BtnEliminaCombinazione->click();
    QCOMPARE(PresetNames(), QStringList{"Notte"});
    QVERIFY(!QFileInfo::exists(m_home->path() + "Presets/Radio.rcf"));
    QCOMPARE(w->EditCombinazione->Items(), QStringList{"Notte"});
    // After the deletion nothing in the list is selected.
    QCOMPARE(w->EditCombinazione->currentIndex(), -1);
    // Each delete click asked once; the click with nothing selected asked nothing.
    QCOMPARE((*m_dialogs)->Messages().size(), 2);
}

// A start the system refuses says why, whole and in the program's words,
// on the status line (which is wide enough to show it), and clears what the
// last recording showed.
void TestFormRecording::refusedStartShowsTheWholeCause() {
    const auto capture = FileCapture();
    auto* w = new TFormRecording(nullptr, CreateAlsaRecorder(), m_clock);
    m_window = w;
    const QString first = m_home->file("prima.wav");
    w->EditFileDestinazione->setText(first);
    // A first take leaves a duration on the window for the refused start to clear.
    QVERIFY2(RecordAWhile(w, first), qPrintable(w->LblErrore->Caption()));
    QVERIFY(!w->LblDurata->Caption().isEmpty());

    // The folder does not exist, so creating the file fails.
    const QString missing = m_home->path() + "cartella assente/seconda.wav";
    w->EditFileDestinazione->setText(missing);
    w->RecClick();
    QVERIFY(!w->Controller->Recording());
    const QString cause =
        QStringLiteral("Impossibile creare il file \"%1\": file o cartella inesistente")
            .arg(missing);
    QCOMPARE(w->LblErrore->Caption(), "Errore in fase di registrazione: " + cause);
    QCOMPARE(w->LblErrore->Hint(), cause);
    QCOMPARE(w->LblDurata->Caption(), QString());
    QCOMPARE(w->LivelloSinistro->Position(), 0);
    // The height the caption needs when wrapped at the label's width; it must fit the label whole.
    const QRect needed = QFontMetrics(w->LblErrore->font())
                             .boundingRect(QRect(0, 0, w->LblErrore->width(), 10000),
                                           Qt::TextWordWrap, w->LblErrore->Caption());
    QVERIFY2(needed.width() <= w->LblErrore->width() && needed.height() <= w->LblErrore->height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(w->LblErrore->width())
                            .arg(w->LblErrore->height())));
    QVERIFY(!w->LblErrore->Elided());
    // The refused start created no file.
    QVERIFY(!QFileInfo::exists(missing));

    // A cause too long for the window's three lines (a name of 300
    // characters) is cut within them, and whole in the tooltip.
    const QString longName = m_home->path() + QString(300, 'L') + "/presa.wav";
    w->EditFileDestinazione->setText(longName);
    w->RecClick();
    QVERIFY(w->LblErrore->Caption().contains(QString(300, 'L') + "/presa.wav"));
    // The caption still holds the whole cause; only what is shown is cut.
    QVERIFY(w->LblErrore->Elided());
    const QStringList shown = w->LblErrore->ShownText().split('\n');
    const QFontMetrics metrics(w->LblErrore->font());
    // The shown lines fit the label's height, and each fits its width.
    QVERIFY(int(shown.size()) * metrics.lineSpacing() <= w->LblErrore->height());
    for (const QString& line : shown)
        QVERIFY2(metrics.horizontalAdvance(line) <= w->LblErrore->width(), qPrintable(line));
    // The last shown line ends with the mark that shows text was cut.
    QVERIFY(shown.last().endsWith(QChar(0x2026)));
    QVERIFY(w->LblErrore->geometry().bottom() < w->height());
    // The tooltip carries the whole caption.
    QCOMPARE(w->LblErrore->ToolTipText(), w->LblErrore->Caption());
}

// Recording again to a name that exists keeps the earlier take and records
// beside it; only a file the save dialog confirmed is replaced, once.
void TestFormRecording::takesToTheSameNameAreKept() {
    const auto capture = FileCapture();
    auto* w = new TFormRecording(nullptr, CreateAlsaRecorder(), m_clock);
    m_window = w;
    const QString take = m_home->file("presa.wav");
    // The names tried when "presa.wav" exists, then when "presa (2).wav" exists too.
    const QString second = m_home->path() + "presa (2).wav";
    const QString third = m_home->path() + "presa (3).wav";
    w->EditFileDestinazione->setText(take);
    QVERIFY(RecordAWhile(w, take));
    const QByteArray first = ReadAll(take);

    // Recording again to the same field writes beside the first take.
    w->RecClick();
    QVERIFY(w->Controller->Recording());
    QCOMPARE(w->Controller->RecordingFile(), second);
    // The status names the file actually used and says why; the hint gives its full path.
    QCOMPARE(w->LblErrore->Caption(),
             QStringLiteral("Registrazione in corso in \"presa (2).wav\" (il file indicato "
                            "esiste già)..."));
    QCOMPARE(w->LblErrore->Hint(), second);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(second).size() > 20000; }, 10000));
    w->RecClick();
    // The first take is untouched, byte for byte.
    QCOMPARE(ReadAll(take), first);
    QVERIFY(ReadWavHeader(ReadAll(second)));

    // Chosen again in the save dialog, which asked: that take replaces it.
    (*m_dialogs)->QueueSaveAnswer(take);
    w->BtnFileDestinazione->click();
    // Mono this time, so a channel count of 1 shows that the replacing take was written.
    w->ComboCanali->setCurrentIndex(1);
    QVERIFY(RecordAWhile(w, take));
    QCOMPARE(w->Controller->RecordingFile(), take);
    QCOMPARE(ReadWavHeader(ReadAll(take))->channels, 1);
    // The replacement went to the confirmed name, not to a new one beside it.
    QVERIFY(!QFileInfo::exists(third));
    // The confirmation served that take only.
    QVERIFY(RecordAWhile(w, third));
    QCOMPARE(ReadWavHeader(ReadAll(take))->channels, 1);
}

void TestFormRecording::destinationInTheMusicFolder_data() {
    QTest::addColumn<QString>("typed"); // empty: the name the window offers
    QTest::addColumn<QString>("recorded"); // under the test's folder
    // clang-format off
    QTest::newRow("the one offered") << "" << "Musica/Registrazione 2026-06-10 14.00.00.wav";
    // A bare name goes into the music folder with ".wav" added.
    QTest::newRow("a name") << "concerto" << "Musica/concerto.wav";
    // Blanks around the text are dropped, a subfolder is kept, and an extension in any case is
    // left alone.
    QTest::newRow("a folder of its own") << " dal vivo/primo.WAV " << "Musica/dal vivo/primo.WAV";
    QTest::newRow("other extension") << "nota.raw" << "Musica/nota.raw";
    // An absolute path keeps its folder and only gains ".wav".
    QTest::newRow("absolute, no extension") << "%1assoluto" << "assoluto.wav";
    // A recording is never hidden, nor put in the folder above.
    QTest::newRow("two dots") << ".." << "Musica/__.wav";
    QTest::newRow("one dot") << " . " << "Musica/_.wav";
    QTest::newRow("leading dot") << ".segreta.wav" << "Musica/_segreta.wav";
    // The rule holds for the last part of a path too.
    QTest::newRow("dots after a folder") << "prove/.." << "Musica/prove/__.wav";
    QTest::newRow("absolute, leading dot") << "%1.nascosta" << "_nascosta.wav";
    // clang-format on
}

// A destination without a folder is recorded into the user's music folder
// (never the working folder) with the WAV extension; the window offers one
// there, named after the moment.
void TestFormRecording::destinationInTheMusicFolder() {
    QFETCH(QString, typed);
    QFETCH(QString, recorded);
    // A user-dirs file naming the test home's "Musica" folder as the music folder.
    m_home->write(".xdg-config/user-dirs.dirs",
                  QStringLiteral("XDG_MUSIC_DIR=\"%1Musica\"\n").arg(m_home->path()).toUtf8());
    TFormRecording* w = Window();
    // The offered name is built from the clock's moment, 14:00:00 as set in init.
    QCOMPARE(w->EditFileDestinazione->Text(),
             m_home->path() + "Musica/Registrazione 2026-06-10 14.00.00.wav");
    if (!typed.isEmpty())
        w->EditFileDestinazione->setText(typed.contains("%1") ? typed.arg(m_home->path())
                                                              : typed);
    w->RecClick();
    QCOMPARE(m_recorder->takes.size(), 1);
    QCOMPARE(m_recorder->takes.at(0).path, m_home->path() + recorded);
    // The destination's folder exists once the start succeeds, a new subfolder included.
    QVERIFY(QFileInfo(QFileInfo(m_home->path() + recorded).path()).isDir());
    // The end names the file written, whole.
    w->RecClick();
    // The stop names the file written, with its full path.
    QCOMPARE(w->LblErrore->Caption(), "Registrazione interrotta: " + m_home->path() + recorded);
    QCOMPARE(w->LblErrore->Hint(), m_home->path() + recorded);
}

// While recording the window follows the capture by itself: each second
// the recorder writes moves the time shown on, with no timer of the
// window's own.
void TestFormRecording::progressFollowsTheCapture() {
    const auto capture = FileCapture();
    auto* w = new TFormRecording(nullptr, CreateAlsaRecorder(), m_clock);
    m_window = w;
    w->EditFileDestinazione->setText(m_home->file("avanti.wav"));
    // Spies on the controller's own recorder, the source of the reports.
    QSignalSpy progressed(&w->Controller->Recorder(), &IAudioRecorder::Progressed);
    w->RecClick();
    QVERIFY2(w->Controller->Recording(), qPrintable(w->LblErrore->Caption()));
    // Two reports within 10 s, which the real capture sends as seconds are written.
    QTRY_VERIFY_WITH_TIMEOUT(progressed.count() >= 2, 10000);
    const QString shown = w->LblDurata->Caption();
    // The time shown moved on from zero with those reports alone.
    QVERIFY2(!shown.startsWith(QLatin1String("0:00:00")), qPrintable(shown));
    w->RecClick();
    QVERIFY(!w->Controller->Recording());
}

// No card the kernel lists (a sound server's machine): the default device
// is still offered and records; what is missing is only the mixer.
void TestFormRecording::defaultDeviceWithoutMixerRecords() {
    const auto capture = FileCapture();
    // The real mixer and recorder over the test's configuration.
    auto* w = new TFormRecording(CreateAlsaMixer(), CreateAlsaRecorder(), m_clock);
    m_window = w;
    // "default" is listed first and chosen, although no card is.
    QVERIFY(w->ComboDestinazione->count() >= 1);
    QCOMPARE(w->ComboDestinazione->itemText(0), QStringLiteral("default"));
    QCOMPARE(w->ComboDestinazione->currentIndex(), 0);
    // The caption explains that there is no mixer for that device.
    QCOMPARE(w->LblErrore->Caption(),
             QStringLiteral("Nessun mixer per \"default\": si registra senza scegliere la linea "
                            "né il volume"));
    // Source and volume are disabled while the destination list stays usable.
    QVERIFY(!w->ComboSorgente->isEnabled());
    QVERIFY(!w->GrpVolume->isEnabled());
    QVERIFY(w->ComboDestinazione->isEnabled());
    const QString path = m_home->file("senza mixer.wav");
    w->EditFileDestinazione->setText(path);
    QVERIFY2(RecordAWhile(w, path), qPrintable(w->LblErrore->Caption()));
    // The source list stays disabled after recording.
    QVERIFY(!w->ComboSorgente->isEnabled());
    QVERIFY(ReadWavHeader(ReadAll(path)));
}

// Choosing a line makes the card record from it: on a card whose capture
// source is a list ("Capture Source"), the list takes the line's item. The
// window opens on the line the card records from.
void TestFormRecording::lineBecomesTheCaptureSource() {
    const auto capture = FileCapture();
    // This variable, for the test's control plug-in, is set only while `sources` lives.
    TEnvironment sources;
    sources.Set("LORIMEL_TEST_CTL_SOURCES", "1");
    // A real mixer on the "vanish" control device; the recorder is a fake with no clock, as
    // nothing is recorded.
    auto* w = new TFormRecording(CreateAlsaMixer(QStringLiteral("vanish")),
                                 std::make_unique<TFakeRecorder>(), m_clock);
    m_window = w;
    const QStringList lines = w->ComboSorgente->Items();
    QVERIFY2(lines.contains("CD") && lines.contains("Line") && lines.contains("Mic"),
             qPrintable(lines.join(',')));
    // What the card records from, as another look at the card reads it.
    auto cardSource = [] {
        std::unique_ptr<IAudioMixer> other = CreateAlsaMixer(QStringLiteral("vanish"));
        other->SelectDestination(0);
        return other->Lines().value(other->Source());
    };
    const QString before = cardSource();
    // The window opens on the line the card records from.
    QVERIFY(before == "Line" || before == "CD");
    QCOMPARE(w->ComboSorgente->currentText(), before);
    // The other of the two lines the card's list offers.
    const QString other = before == "Line" ? "CD" : "Line";

    const int index = int(lines.indexOf(other));
    w->ComboSorgente->setCurrentIndex(index);
    emit w->ComboSorgente->activated(index);
    // The choice reached the card, with no error shown.
    QCOMPARE(cardSource(), other);
    QCOMPARE(w->LblErrore->Caption(), QString());
    // A line outside the card's list leaves the choice alone.
    const int mic = int(lines.indexOf("Mic"));
    w->ComboSorgente->setCurrentIndex(mic);
    emit w->ComboSorgente->activated(mic);
    // "Mic" is not in the card's list: the card keeps its source and no error is shown.
    QCOMPARE(cardSource(), other);
    QCOMPARE(w->LblErrore->Caption(), QString());
}

// A full application, since these tests show windows and read them back from the screen.
QTEST_MAIN(TestFormRecording)
#include "test_formrecording.moc"
