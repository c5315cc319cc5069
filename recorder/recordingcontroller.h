#pragma once
// The recorder window's recording logic: starting and stopping by hand,
// the schedule of two alarms, the status texts and the progress shown while
// recording. It talks to the window through IRecordingView and to the
// capture through IAudioRecorder, so tests drive it with either side
// replaced. What the user must be told before anything starts goes to the
// window (IRecordingView::ShowRefusal), which shows it in a box.
#include "recorder/alarm.h"
#include "recorder/audiorecorder.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// What the window's controls hold at the moment of a start.
struct TRecordingChoice {
    QString channels;
    QString bits;
    QString rate;
    // The destination field as typed (trimmed by the controller).
    QString destination;
    // The capture device of the chosen mixer destination; empty for the
    // recorder's own default.
    QString device;
    QString startTime;
    QString endTime;
};

class IRecordingView {
public:
    virtual ~IRecordingView() = default;
    virtual TRecordingChoice Choice() const = 0;
    // The status line and its hint.
    virtual void ShowStatus(const QString& text, const QString& hint) = 0;
    // Recording: the stop image and the choices locked; else the record
    // image and the choices free.
    virtual void ShowRecording(bool recording) = 0;
    // The schedule in force as a sentence; empty when none.
    virtual void ShowSchedule(const QString& text) = 0;
    // Elapsed time, file size and levels; called while recording and once
    // more after it ends.
    virtual void ShowProgress(const TRecordingStatus& status) = 0;
    // No recording to show (a start was refused): time, size and levels go.
    virtual void ClearProgress() = 0;
    // A click refused before anything was tried (no destination, a time
    // that does not read, an end not after the start): the translated
    // text and title the user is to read in an error box.
    virtual void ShowRefusal(const QString& text, const QString& title) = 0;
};

// The file a destination typed by the user names: blanks trimmed, "~/" the
// home folder, a relative path taken inside the user's music folder, a
// name that would be hidden made visible (a leading "." becomes "_") and
// ".wav" added to a name without an extension. Empty for an empty text.
QString RecordingPath(const QString& typed);
// The user's music folder (XDG_MUSIC_DIR), else the home folder; with a
// trailing "/".
QString MusicFolder();
// A destination in the music folder named after the moment given.
QString DefaultRecordingPath(const QDateTime& now);

class TRecordingController : public QObject {
    Q_OBJECT
public:
    // How often the level meter, the elapsed time and the size are brought
    // up to date: at each second the recorder writes (IAudioRecorder::
    // Progressed), so the time shown moves on by one second at each showing,
    // and once a second while the device delivers nothing.
    // The meter then shows the loudest sample of each second, so no clipped
    // peak goes unseen, and the window wakes up once a second while
    // recording, together with the capture instead of on a timer of its own:
    // each wake-up and repaint costs as much as the capture of a tenth of a
    // second, and the recorder's whole process stays close to what the
    // capture alone costs.
    static constexpr int ProgressIntervalMs = 1000;

    // Without a recorder (none could be made) every start fails with the
    // cause in the status line's hint. Without a clock the alarms use the
    // system's time.
    TRecordingController(std::unique_ptr<IAudioRecorder> recorder, IRecordingView& view,
                         std::shared_ptr<IClock> clock = nullptr, QObject* parent = nullptr);
    ~TRecordingController() override;

    bool Recording() const { return m_recording; }
    // Either alarm is waiting.
    bool Scheduled() const { return OraInizio.Active() || OraFine.Active(); }
    // The file of the running (or last) recording; it differs from the
    // destination typed when that file existed.
    QString RecordingFile() const { return m_file; }
    // The user chose to replace the file at `path` (the save dialog asked):
    // the next recording to that file replaces it. Any other start to an
    // existing file records to a free name next to it instead.
    void ConfirmReplace(const QString& path) { m_replace = RecordingPath(path); }
    IAudioRecorder& Recorder() const { return *m_recorder; }

    // The record button: stops a recording, else starts one to the trimmed
    // destination (refused, through the window, when there is none).
    void RecClick();
    // The schedule button: the destination must be given and both times
    // must read as times of day (`separator` between hours and minutes);
    // then the start and the end alarm are set and activated.
    void BtnImpostaTimerClick(QChar separator);
    // Drops a pending schedule.
    void CancelSchedule();
    void OraInizioAlarm();
    void OraFineAlarm();

    // Records to the file the typed destination names (RecordingPath).
    void StartRecording(const QString& destination);
    // `finished`: the scheduled end, which says the recording is complete.
    void StopRecording(bool finished = false);
    // The window closes: the recording stops (the file is finalised) and
    // no alarm stays active.
    void Close();

    TAlarm OraInizio;
    TAlarm OraFine;

private:
    // The trimmed destination; empty, after the refusal was shown, when
    // there is none.
    QString DestinationOrRefusal() const;
    void StartRefused(const QString& cause);
    void RecorderFailed(const QString& error);
    void PollProgress();
    void ShowScheduleState();

    std::unique_ptr<IAudioRecorder> m_recorder;
    IRecordingView& m_view;
    std::shared_ptr<IClock> m_clock;
    QString m_replace; // the file the user chose to replace
    QString m_file;
    bool m_recording = false;
    // The last start since the schedule was set was refused, or the
    // recording it made ended on an error.
    bool m_failed = false;
};

// The status texts, translated.
QString RecErrorText();
QString RecBusyText();
QString ErrorStopRecText();
QString StopRecText();
QString RecDoneText();
