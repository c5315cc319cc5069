#include "recorder/recordingcontroller.h"

#include "recorder/recordingformat.h"
#include "support/supportlanguage.h"
#include "toolkit/messages.h"

namespace {

// Stands for the capture when none could be made.
class TNoRecorder : public IAudioRecorder {
public:
    void SetDevice(const QString& device) override { m_device = device; }
    QString Device() const override { return m_device; }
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
    bool Start(const QString&) override {
        m_error = QStringLiteral("No capture device is available");
        return false;
    }
    bool Stop() override {
        m_error.clear();
        return true;
    }
    bool IsRecording() const override { return false; }
    QString LastError() const override { return m_error; }
    TRecordingStatus TakeStatus() override { return {}; }

private:
    QString m_device = QStringLiteral("default");
    TPcmFormat m_format;
    QString m_error;
};

QString ScheduleTime(const QTime& time) {
    return time.toString(QStringLiteral("hh.mm"));
}

} // namespace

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

TRecordingController::TRecordingController(std::unique_ptr<IAudioRecorder> recorder,
                                           IRecordingView& view, std::shared_ptr<IClock> clock,
                                           QObject* parent)
    : QObject(parent), OraInizio(this, clock), OraFine(this, clock),
      m_recorder(recorder ? std::move(recorder) : std::make_unique<TNoRecorder>()), m_view(view) {
    OraInizio.setObjectName(QStringLiteral("OraInizio"));
    OraFine.setObjectName(QStringLiteral("OraFine"));
    connect(&OraInizio, &TAlarm::Alarm, this, &TRecordingController::OraInizioAlarm);
    connect(&OraFine, &TAlarm::Alarm, this, &TRecordingController::OraFineAlarm);
    connect(m_recorder.get(), &IAudioRecorder::Failed, this, &TRecordingController::RecorderFailed,
            Qt::QueuedConnection);
    m_progress.setInterval(ProgressIntervalMs);
    connect(&m_progress, &QTimer::timeout, this, &TRecordingController::PollProgress);
}

TRecordingController::~TRecordingController() {
    // The window is gone: nothing may be shown any more, but the file is
    // still finalised.
    m_progress.stop();
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    m_recorder->disconnect(this);
    m_recorder->Stop();
}

QString TRecordingController::DestinationOrBox() const {
    const QString path = m_view.Choice().destination.trimmed();
    if (path.isEmpty())
        ShowErrorByKeys(QStringLiteral("MSG_FILEDEST"),
                        QStringLiteral("E' necessario specificare il file di destinazione."),
                        QStringLiteral("TTL_FILEDEST"),
                        QStringLiteral("File di destinazione mancante"));
    return path;
}

void TRecordingController::RecClick() {
    if (m_recording) {
        StopRecording();
        return;
    }
    const QString path = DestinationOrBox();
    if (!path.isEmpty())
        StartRecording(path);
}

void TRecordingController::StartRecording(const QString& path) {
    const TRecordingChoice choice = m_view.Choice();
    if (!m_recording && !choice.device.isEmpty())
        m_recorder->SetDevice(choice.device);
    const std::optional<int> index = FormatIndexOfTexts(choice.channels, choice.bits, choice.rate);
    bool started = false;
    QString cause;
    if (!index)
        cause = QStringLiteral("'%1' is not a valid integer value").arg(choice.rate);
    else if (m_recorder->SetFormatIndex(*index) && m_recorder->Start(path))
        started = true;
    else
        cause = m_recorder->LastError();
    // A start refused while recording leaves that recording as it is.
    if (!m_recording)
        m_failed = !started;
    if (!started) {
        m_view.ShowStatus(RecErrorText(), cause);
        return;
    }
    m_recording = true;
    m_view.ShowRecording(true);
    m_view.ShowStatus(RecBusyText(), {});
    m_progress.start();
    ShowScheduleState();
}

void TRecordingController::StopRecording() {
    if (!m_recorder->Stop()) {
        m_view.ShowStatus(ErrorStopRecText(), m_recorder->LastError());
        return;
    }
    const bool was = m_recording;
    m_recording = false;
    m_progress.stop();
    if (was)
        PollProgress();
    m_view.ShowRecording(false);
    m_view.ShowStatus(StopRecText(), {});
}

void TRecordingController::RecorderFailed(const QString& error) {
    if (!m_recording)
        return;
    m_recording = false;
    m_failed = true;
    m_progress.stop();
    PollProgress();
    m_view.ShowRecording(false);
    const QString cause = error.isEmpty() ? m_recorder->LastError() : error;
    m_view.ShowStatus(
        cause.isEmpty() ? RecErrorText() : RecErrorText() + QStringLiteral(": ") + cause, cause);
}

void TRecordingController::PollProgress() {
    m_view.ShowProgress(m_recorder->TakeStatus());
}

void TRecordingController::BtnImpostaTimerClick(QChar separator) {
    if (DestinationOrBox().isEmpty())
        return;
    const TRecordingChoice choice = m_view.Choice();
    const std::optional<QTime> start = ParseTimeOfDay(choice.startTime, separator);
    const std::optional<QTime> end = ParseTimeOfDay(choice.endTime, separator);
    if (!start || !end) {
        ShowErrorByKeys(QStringLiteral("MSG_WRONGFORMAT_TIME"),
                        QStringLiteral("L'ora indicata non sembra essere valida."),
                        QStringLiteral("TTL_FORMATERROR"), QStringLiteral("Errore formato"));
        return;
    }
    OraInizio.SetAlarmTime(AlarmTimeText(*start));
    OraFine.SetAlarmTime(AlarmTimeText(*end));
    OraInizio.SetActive(true);
    OraFine.SetActive(true);
    m_failed = false;
    ShowScheduleState();
}

void TRecordingController::CancelSchedule() {
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    ShowScheduleState();
}

void TRecordingController::OraInizioAlarm() {
    StartRecording(m_view.Choice().destination.trimmed());
    ShowScheduleState();
}

void TRecordingController::OraFineAlarm() {
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    ShowScheduleState();
    // When the scheduled recording was refused or broke off, nothing is
    // left to stop and the status line keeps saying why.
    if (!m_recording && m_failed)
        return;
    StopRecording();
}

void TRecordingController::Close() {
    OraInizio.SetActive(false);
    OraFine.SetActive(false);
    StopRecording();
    ShowScheduleState();
}

void TRecordingController::ShowScheduleState() {
    if (OraInizio.Active() && OraFine.Active())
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
                                .arg(ScheduleTime(OraInizio.Time())));
    else
        m_view.ShowSchedule({});
}
