#pragma once
// An alarm at a time of day.
//
//     TAlarm start;
//     if (!start.SetAlarmTime(QStringLiteral("15.00")))   // "hh", "hh.mm", "hh.mm.ss"
//         return BadTime();
//     connect(&start, &TAlarm::Alarm, this, &Window::StartRecording);
//     start.SetActive(true);
//
// When activated it works out the next occurrence of its time (today when
// the time is later than now, else tomorrow) and checks the clock once a
// second; when that moment has come it deactivates itself and raises Alarm
// once. Deactivating drops the pending occurrence. The clock is injectable
// so that tests set the time of day and call Tick() themselves.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <memory>
#include <optional>

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
};

// The system's local time.
std::shared_ptr<IClock> SystemClock();

// A clock that stands still until it is set; for tests.
class TManualClock : public IClock {
public:
    explicit TManualClock(QDateTime now = {}) : m_now(std::move(now)) {}
    QDateTime Now() const override { return m_now; }
    void Set(const QDateTime& now) { m_now = now; }
    void Advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

// A time of day from "hh", "hh.mm" or "hh.mm.ss" (missing parts are 00).
// The parts are separated by "." or by `separator` (the locale's time
// separator, which the window's time fields use); each part has one or two
// digits, surrounding blanks are ignored. Nothing for anything else, for an
// empty part ("  .  ") and for hours past 23 or minutes/seconds past 59.
std::optional<QTime> ParseTimeOfDay(const QString& text, QChar separator = QLatin1Char(':'));
// The separator between hours and minutes in the system locale's short
// time format (":" in most locales).
QChar LocaleTimeSeparator();
// The alarm's own text form of a time, "hh.mm.ss".
QString AlarmTimeText(const QTime& time);

class TAlarm : public QObject {
    Q_OBJECT
public:
    // Without a clock, the system's local time.
    explicit TAlarm(QObject* parent = nullptr, std::shared_ptr<IClock> clock = nullptr);
    ~TAlarm() override;

    // Sets the time from text as ParseTimeOfDay reads it ("." separated);
    // false and the time unchanged for a bad text. An active alarm
    // recomputes its next occurrence.
    bool SetAlarmTime(const QString& text);
    void SetTime(const QTime& time);
    // The time as "hh.mm.ss" (initially "00.00.00").
    QString AlarmTime() const { return AlarmTimeText(m_time); }
    QTime Time() const { return m_time; }

    // Activating computes the next occurrence from the clock and starts the
    // 1-second tick; deactivating stops it and drops the occurrence.
    void SetActive(bool active);
    bool Active() const { return m_active; }
    // The moment the alarm will ring; invalid when inactive.
    QDateTime NextOccurrence() const { return m_due; }

    // One check of the clock (what the 1-second timer calls): when the
    // occurrence has come, deactivates and emits Alarm.
    void Tick();

signals:
    void Alarm();

private:
    std::shared_ptr<IClock> m_clock;
    QTimer m_timer;
    QTime m_time{0, 0, 0};
    bool m_active = false;
    QDateTime m_due;
};
