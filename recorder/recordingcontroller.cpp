/*
 * Drives the recorder window's recording: the record button, a start and an end alarm, and the
 * status, schedule and progress texts shown through IRecordingView. Every start goes through
 * StartRecording, which turns the window's choice into a format index and a file name
 * (RecordingPath, then FreeFileName unless the user confirmed a replace) before the recorder is
 * set and started. m_recording, m_file and m_failed hold the state that later stops, alarms and
 * recorder signals read. Failures arrive as queued Failed signals and progress as Progressed; both
 * are ignored unless m_recording is true. After changing the alarms, the public calls refresh the
 * schedule sentence through ShowScheduleState.
 */
#include "recorder/recordingcontroller.h"

#include "recorder/recordingformat.h"
#include "support/freefilename.h"
#include "support/supportlanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Stands for the capture when none could be made.
class TNoRecorder : public IAudioRecorder {
public:
    void SetDevice(const QString& device) override { m_device = device; }
    QString Device() const override { return m_device; }
    // Keeps only one of the twenty formats; any other leaves the kept format as it was and sets an
    // error, which the next accepted format clears.
    bool SetFormat(const TPcmFormat& format) override {
        if (!IsPcmFormat(format)) {
            m_error = QStringLiteral("No PCM format");
            return false;
        }
        m_format = format;
        m_error.clear();
        return true;
    }
    TPcmFormat Format() const override { return m_format; }
    // Every start fails with the translated no-device text, which the controller's StartRefused
    // then shows as the cause.
    bool Start(const QString&, bool) override {
        m_error = Translate(QStringLiteral("MSG_RECNODEVICE"),
                            QStringLiteral("Nessun dispositivo di acquisizione disponibile"));
        return false;
    }
    // Stopping nothing succeeds, so StopRecording and the destructor take their normal path.
    bool Stop() override {
        m_error.clear();
        return true;
    }
    bool IsRecording() const override { return false; }
    QString LastError() const override { return m_error; }
    // An empty status, since nothing is ever recorded.
    TRecordingStatus TakeStatus() override { return {}; }

private:
    QString m_device = QStringLiteral("default");
    TPcmFormat m_format;
    QString m_error;
};

// Schedule times use a dot between hours and minutes, e.g. 07.05.
QString ScheduleTime(const QTime& time) {
    return time.toString(QStringLiteral("hh.mm"));
}

QString ScheduleDate(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// Date, one space, then time; used for a start on a later day and in the end-before-start refusal.
QString ScheduleMoment(const QDateTime& at) {
    return ScheduleDate(at.date()) + QLatin1Char(' ') + ScheduleTime(at.time());
}

} // namespace

// Falls back to the home folder when Qt reports no music location; the trailing slash lets callers
// append a file name directly.
QString MusicFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString RecordingPath(const QString& typed) {
    QString path = typed.trimmed();
    if (path.isEmpty())
        return {};
    // Only "~" alone or a leading "~/" is expanded; "~name" stays as typed and so counts as a
    // relative path.
    if (path == QLatin1String("~"))
        path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // The file is never hidden: ".." or ".take" names a file "__" or
    // "_take" in that folder, not the folder above or a hidden file.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash lastIndexOf gives -1, so the folder part is empty and the whole text is the
    // name; only this last segment goes through VisibleName, folder names stay as typed.
    path = path.left(slash + 1) + VisibleName(path.mid(slash + 1));
    // A relative path, e.g. "song", becomes the music folder plus "song".
    if (QDir::isRelativePath(path))
        path = MusicFolder() + path;
    // The suffix of the last name decides: "song.mp3" keeps its extension, "song" becomes
    // "song.wav".
    if (!path.endsWith(QLatin1Char('/')) && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".wav");
    // cleanPath folds "//", "./" and "x/../", so the comparison with m_replace (also made here) in
    // StartRecording matches paths spelled differently.
    return QDir::cleanPath(path);
}

// The moment fills %1 of the translated name as year-month-day then hours.minutes.seconds, so
// names made a second apart differ.
QString DefaultRecordingPath(const QDateTime& now) {
    return MusicFolder() +
           Translate(QStringLiteral("LBL_RECFILENAME"), QStringLiteral("Registrazione %1"))
               .arg(now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))) +
           QStringLiteral(".wav");
}

// Each status text pairs a translation key with its default text.
QString RecErrorText() {
    return Translate(QStringLiteral("MSG_RECERROR"),
                     QStringLiteral("Errore in fase di registrazione"));
}

QString RecBusyText() {
    return Translate(QStringLiteral("MSG_RECBUSY"), QStringLiteral("Registrazione in corso..."));
}

QString ErrorStopRecText() {
    return Translate(QStringLiteral("MSG_ERRORSTOPREC"),
                     QStringLiteral("Errore nell'arresto della registrazione"));
}

QString StopRecText() {
    return Translate(QStringLiteral("MSG_STOPREC"), QStringLiteral("Registrazione interrotta"));
}

QString RecDoneText() {
    return Translate(QStringLiteral("MSG_RECDONE"), QStringLiteral("Registrazione terminata"));
}

// A null recorder is replaced by TNoRecorder and a null clock by SystemClock, so m_recorder and
// m_clock are never null afterwards; the alarms get the clock argument as it was passed.
TRecordingController::TRecordingController(std::unique_ptr<IAudioRecorder> recorder,
                                           IRecordingView& view, std::shared_ptr<IClock> clock,
                                           QObject* parent)
    : QObject(parent), OraInizio(this, clock), OraFine(this, clock),
      m_recorder(recorder ? std::move(recorder) : std::make_unique<TNoRecorder>()), m_view(view),
      m_clock(clock ? clock : SystemClock()) {
    OraInizio.setObjectName(QStringLiteral("OraInizio"));
    OraFine.setObjectName(QStringLiteral("OraFine"));
    connect(&OraInizio, &TAlarm::Alarm, this, &TRecordingController::OraInizioAlarm);
    connect(&OraFine, &TAlarm::Alarm, this, &TRecordingController::OraFineAlarm);
    // Queued, so a failure raised inside a recorder call reaches RecorderFailed only after that
    // call has returned to the controller.
    connect(m_recorder.get(), &IAudioRecorder::Failed, this, &TRecordingController::RecorderFailed,
            Qt::QueuedConnection);
    connect(m_recorder.get(), &IAudioRecorder::Progressed, this, [this] {
        // A second written just before a stop is shown by the stop.
        if (m_recording)
            PollProgress();
    });
}

// Stop is called directly, not StopRecording, so the view is never touched here.
TRecordingController::~TRecordingController() {
    // The window is gone: nothing may be shown any more, but the file is
    // still finalised.
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    // Disconnecting before Stop keeps any signal Stop raises from reaching this controller's
    // slots.
    m_recorder->disconnect(this);
    m_recorder->Stop();
}

// Reads the destination from the view each time; on empty the refusal box is shown here, so
// callers only check for an empty result.
QString TRecordingController::DestinationOrRefusal() const {
    const QString path = m_view.Choice().destination.trimmed();
    if (path.isEmpty())
        m_view.ShowRefusal(
            Translate(QStringLiteral("MSG_FILEDEST"),
                      QStringLiteral("E' necessario specificare il file di destinazione.")),
            Translate(QStringLiteral("TTL_FILEDEST"),
                      QStringLiteral("File di destinazione mancante")));
    return path;
}

void TRecordingController::RecClick() {
    if (m_recording) {
        StopRecording();
        // The scheduled recording stopped by hand: its end has nothing
        // left to stop, and the schedule is over. A start still to come
        // stays.
        if (!OraInizio.Active() && OraFine.Active()) {
            OraFine.SetActive(false);
            ShowScheduleState();
        }
        return;
    }
    // An empty destination was already refused inside DestinationOrRefusal.
    const QString path = DestinationOrRefusal();
    if (!path.isEmpty())
        StartRecording(path);
}

void TRecordingController::StartRecording(const QString& destination) {
    const TRecordingChoice choice = m_view.Choice();
    // The device is changed only when idle, so an alarm start during a recording by hand cannot
    // switch the device under it; an empty choice keeps the recorder's own.
    if (!m_recording && !choice.device.isEmpty())
        m_recorder->SetDevice(choice.device);
    // No value only when the rate text is not a number; index 0 (a text not listed) goes on to
    // SetFormatIndex.
    const std::optional<int> index = FormatIndexOfTexts(choice.channels, choice.bits, choice.rate);
    if (!index) {
        StartRefused(Translate(QStringLiteral("MSG_RECBADRATE"),
                               QStringLiteral("\"%1\" non è una frequenza di campionamento"))
                         .arg(choice.rate));
        return;
    }
    if (m_recording) {
        // A start while recording (the start alarm during a recording by
        // hand) is the recorder's to refuse; the recording goes on.
        if (!m_recorder->SetFormatIndex(*index) || !m_recorder->Start(m_file, false))
            StartRefused(m_recorder->LastError());
        return;
    }
    const QString path = RecordingPath(destination);
    // An existing file is replaced only when the user chose that; else the
    // recording gets a free name beside it.
    const bool replace = !m_replace.isEmpty() && path == m_replace;
    // FreeFileName may give an empty name, which is refused just below.
    const QString file = replace ? path : FreeFileName(path);
    if (file.isEmpty()) {
        StartRefused(Translate(QStringLiteral("MSG_RECNOFREENAME"),
                               QStringLiteral("Nessun nome libero accanto a \"%1\""))
                         .arg(path));
        return;
    }
    // The music folder is made when the recording goes there: a relative
    // destination, or the name the window offers (a new account may have no
    // music folder yet).
    if (QDir::isRelativePath(destination.trimmed()) ||
        QFileInfo(file).path() == QDir::cleanPath(MusicFolder()))
        QDir().mkpath(QFileInfo(file).path());
    // Format first, then start on the chosen file; the LastError of whichever step failed becomes
    // the shown cause.
    if (!m_recorder->SetFormatIndex(*index) || !m_recorder->Start(file, replace)) {
        StartRefused(m_recorder->LastError());
        return;
    }
    // A confirmation serves one recording only: a later start to the same path gets a free name
    // again.
    if (replace)
        m_replace.clear();
    // State changes only after the recorder started, so a refused start leaves m_file and
    // m_recording as they were.
    m_file = file;
    m_failed = false;
    m_recording = true;
    m_view.ShowRecording(true);
    // file differs from path only when FreeFileName picked another name, and then the status names
    // that file.
    if (file == path)
        m_view.ShowStatus(RecBusyText(), file);
    else
        m_view.ShowStatus(Translate(QStringLiteral("MSG_RECBUSYNEWNAME"),
                                    QStringLiteral("Registrazione in corso in \"%1\" (il file "
                                                   "indicato esiste già)..."))
                              .arg(QFileInfo(file).fileName()),
                          file);
    ShowScheduleState();
}

void TRecordingController::StartRefused(const QString& cause) {
    // A start refused while recording leaves that recording as it is.
    if (m_recording) {
        m_view.ShowStatus(RecErrorText() + QStringLiteral(": ") + cause, cause);
        return;
    }
    // m_failed tells OraFineAlarm that nothing is left to stop and that this error must stay on
    // the status line.
    m_failed = true;
    m_view.ClearProgress();
    // An empty cause shows the bare error text, without a trailing colon.
    m_view.ShowStatus(
        cause.isEmpty() ? RecErrorText() : RecErrorText() + QStringLiteral(": ") + cause, cause);
}

void TRecordingController::StopRecording(bool finished) {
    // A failed stop leaves m_recording and the view as they were, so a later stop can be tried.
    if (!m_recorder->Stop()) {
        m_view.ShowStatus(ErrorStopRecText() + QStringLiteral(": ") + m_recorder->LastError(),
                          m_recorder->LastError());
        return;
    }
    // Stop also succeeds when nothing was recording; `was` picks between a text naming the file
    // and a bare stop text.
    const bool was = m_recording;
    m_recording = false;
    // m_recording is cleared first, so the last figures are shown once here and a later Progressed
    // no longer polls.
    if (was)
        PollProgress();
    m_view.ShowRecording(false);
    // The done text needs both the scheduled end and a recording that ran; e.g. Close while idle
    // says stopped.
    const QString text = finished && was ? RecDoneText() : StopRecText();
    // The file written is named whole: the name typed may have been made
    // visible, free or absolute.
    if (was)
        m_view.ShowStatus(text + QStringLiteral(": ") + m_file, m_file);
    else
        m_view.ShowStatus(text, {});
}

void TRecordingController::RecorderFailed(const QString& error) {
    // Being queued, a failure can arrive after StopRecording already ran; it is then ignored.
    if (!m_recording)
        return;
    m_recording = false;
    m_failed = true;
    PollProgress();
    m_view.ShowRecording(false);
    // The signal's text comes first, then the recorder's LastError, then the bare error text.
    const QString cause = error.isEmpty() ? m_recorder->LastError() : error;
    m_view.ShowStatus(
        cause.isEmpty() ? RecErrorText() : RecErrorText() + QStringLiteral(": ") + cause, cause);
}

void TRecordingController::PollProgress() {
    const TRecordingStatus status = m_recorder->TakeStatus();
    m_view.ShowProgress(status);
}

void TRecordingController::BtnImpostaTimerClick(QChar separator) {
    if (DestinationOrRefusal().isEmpty())
        return;
    const TRecordingChoice choice = m_view.Choice();
    const std::optional<QTime> start = ParseTimeOfDay(choice.startTime, separator);
    const std::optional<QTime> end = ParseTimeOfDay(choice.endTime, separator);
    if (!start || !end) {
        m_view.ShowRefusal(
            Translate(QStringLiteral("MSG_WRONGFORMAT_TIME"),
                      QStringLiteral("L'ora indicata non sembra essere valida.")),
            Translate(QStringLiteral("TTL_FORMATERROR"), QStringLiteral("Errore formato")));
        return;
    }
    // Both alarms are set and activated before their next occurrences are compared below.
    OraInizio.SetAlarmTime(AlarmTimeText(*start));
    OraFine.SetAlarmTime(AlarmTimeText(*end));
    OraInizio.SetActive(true);
    OraFine.SetActive(true);
    // Each alarm rings at the next occurrence of its time: an end that
    // would come first (an end before the start, or a start already past
    // today and so moved to tomorrow) would record nothing.
    const QDateTime from = OraInizio.NextOccurrence();
    const QDateTime to = OraFine.NextOccurrence();
    // Example: set at 22.00, start 23.00 and end 01.00 give today 23.00 and tomorrow 01.00,
    // accepted; end 22.30 rings today before 23.00 and is refused, as is an equal end.
    if (to <= from) {
        OraInizio.SetActive(false);
        OraFine.SetActive(false);
        ShowScheduleState();
        m_view.ShowRefusal(Translate(QStringLiteral("MSG_RECENDBEFORESTART"),
                                     QStringLiteral("La registrazione non è stata programmata: la "
                                                    "fine (%2) non viene dopo l'inizio (%1)."))
                               .arg(ScheduleMoment(from), ScheduleMoment(to)),
                           Translate(QStringLiteral("TTL_RECSCHEDULE"),
                                     QStringLiteral("Programmazione non valida")));
        return;
    }
    // Cleared so that this schedule's end stops its recording instead of keeping an older error.
    m_failed = false;
    // What the last recording showed (its figures, its error) is not about
    // the recording now set.
    m_view.ClearProgress();
    m_view.ShowStatus({}, {});
    ShowScheduleState();
}

void TRecordingController::CancelSchedule() {
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    ShowScheduleState();
}

void TRecordingController::OraInizioAlarm() {
    // The destination is read when the alarm rings, not when the schedule was set.
    StartRecording(m_view.Choice().destination.trimmed());
    ShowScheduleState();
}

void TRecordingController::OraFineAlarm() {
    // Both alarms go off first, so the schedule ends even when there is nothing to stop.
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    ShowScheduleState();
    // When the scheduled recording was refused or broke off, nothing is
    // left to stop and the status line keeps saying why.
    if (!m_recording && m_failed)
        return;
    // finished = true gives the done text when the recording ran.
    StopRecording(true);
}

void TRecordingController::Close() {
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    // Runs even when idle, so the status line ends on the stopped text.
    StopRecording();
    ShowScheduleState();
}

void TRecordingController::ShowScheduleState() {
    // laterDay: the start's next ring is not today by the controller's clock; e.g. at 22.00 a
    // start of 07.00 rings tomorrow and the sentence names that date.
    const bool laterDay =
        OraInizio.Active() && OraInizio.NextOccurrence().date() != m_clock->Now().date();
    // The branches follow which alarms are active: both (with the date when later), the end only,
    // the start only, or none, which clears the sentence.
    if (OraInizio.Active() && OraFine.Active() && laterDay)
        m_view.ShowSchedule(
            Translate(QStringLiteral("MSG_RECSCHEDULEDDAY"),
                      QStringLiteral("Registrazione programmata il %3 dalle %1 alle %2"))
                .arg(ScheduleTime(OraInizio.Time()), ScheduleTime(OraFine.Time()),
                     ScheduleDate(OraInizio.NextOccurrence().date())));
    else if (OraInizio.Active() && OraFine.Active())
        m_view.ShowSchedule(Translate(QStringLiteral("MSG_RECSCHEDULED"),
                                      QStringLiteral("Registrazione programmata dalle %1 alle %2"))
                                .arg(ScheduleTime(OraInizio.Time()), ScheduleTime(OraFine.Time())));
    else if (OraFine.Active())
        m_view.ShowSchedule(Translate(QStringLiteral("MSG_RECSCHEDULEDEND"),
                                      QStringLiteral("Registrazione programmata fino alle %1"))
                                .arg(ScheduleTime(OraFine.Time())));
    else if (OraInizio.Active())
        m_view.ShowSchedule(Translate(QStringLiteral("MSG_RECSCHEDULEDSTART"),
                                      QStringLiteral("Registrazione programmata alle %1"))
                                .arg(laterDay ? ScheduleMoment(OraInizio.NextOccurrence())
                                              : ScheduleTime(OraInizio.Time())));
    else
        m_view.ShowSchedule({});
}
