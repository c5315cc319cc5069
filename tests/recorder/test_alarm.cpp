// The alarm at a time of day: the times it accepts, when it rings (today or
// tomorrow, across midnight), that it rings once, and a start/end pair as
// the recorder's schedule uses it, all on a clock the test sets.
#include "recorder/alarm.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

namespace {

// A fixed day, so that every expected time in the tables is reproducible.
const QDate Day(2026, 3, 10);

// Builds a local time on Day, moved by dayOffset days: At("15.00", 1) is 15:00 on the day after
// Day.
QDateTime At(const QString& hhmm, int dayOffset = 0) {
    return QDateTime(Day.addDays(dayOffset), QTime::fromString(hhmm, QStringLiteral("hh.mm")));
}

} // namespace

class TestAlarm : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void schedule_data();
    void schedule();
    void ringsOnceThenIsInactive();
    void timeSkippedBySummerTime();
    void theSecondTimerDrivesIt();
};

void TestAlarm::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected"); // "hh.mm.ss", empty for refused
    QTest::newRow("hours") << "15"
                           << ":"
                           << "15.00.00";
    QTest::newRow("hours, minutes") << "15.30"
                                    << ":"
                                    << "15.30.00";
    QTest::newRow("hours, minutes, seconds") << "07.05.09"
                                             << ":"
                                             << "07.05.09";
    QTest::newRow("locale separator") << "23:59"
                                      << ":"
                                      << "23.59.00";
    QTest::newRow("other locale separator") << "8h05"
                                            << "h"
                                            << "08.05.00";
    // A leading blank, as an input mask leaves for a missing digit, is accepted as a one-digit
    // hour.
    QTest::newRow("blank first digit of a mask") << " 9:30"
                                                 << ":"
                                                 << "09.30.00";
    QTest::newRow("midnight") << "00.00"
                              << ":"
                              << "00.00.00";
    // A mask with no digits is refused, whichever separator it shows.
    QTest::newRow("empty mask") << "  .  "
                                << ":"
                                << "";
    QTest::newRow("empty mask, locale separator") << "  :  "
                                                  << ":"
                                                  << "";
    QTest::newRow("empty") << ""
                           << ":"
                           << "";
    QTest::newRow("hour 24") << "24.00"
                             << ":"
                             << "";
    QTest::newRow("minute 60") << "12.60"
                               << ":"
                               << "";
    QTest::newRow("second 60") << "12.00.60"
                               << ":"
                               << "";
    QTest::newRow("three digits") << "120.00"
                                  << ":"
                                  << "";
    QTest::newRow("missing minutes") << "12."
                                     << ":"
                                     << "";
    QTest::newRow("four parts") << "1.2.3.4"
                                << ":"
                                << "";
    QTest::newRow("letters") << "ab.cd"
                             << ":"
                             << "";
    QTest::newRow("sign") << "-1.00"
                          << ":"
                          << "";
}

void TestAlarm::parse() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // Only the first character of the separator column is passed, as the locale's time separator.
    const std::optional<QTime> time = ParseTimeOfDay(text, separator.at(0));
    // A refused text becomes an empty QString, which compares equal to the empty expected column.
    QCOMPARE(time ? AlarmTimeText(*time) : QString(), expected);

    // The alarm takes "." only, and keeps its time on a refused text.
    TAlarm alarm(nullptr, std::make_shared<TManualClock>(At("12.00")));
    // A known time is set first, so the test can tell whether a refused text left it unchanged.
    QVERIFY(alarm.SetAlarmTime(QStringLiteral("06.06.06")));
    // SetAlarmTime accepts only "." between parts. A text with no separator, like "15", is fine
    // for it. "23:59" parses with ":" but is refused by the alarm.
    const bool dotted = !text.contains(separator) || separator == QLatin1String(".");
    QCOMPARE(alarm.SetAlarmTime(text), !expected.isEmpty() && dotted);
    QCOMPARE(alarm.AlarmTime(),
             !expected.isEmpty() && dotted ? expected : QStringLiteral("06.06.06"));
}

void TestAlarm::schedule_data() {
    QTest::addColumn<QDateTime>("setAt");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("15-16 set at 14: today")
        << At("14.00") << "15.00"
        << "16.00"
        << QStringList{"start " + At("15.00").toString(Qt::ISODate),
                       "end " + At("16.00").toString(Qt::ISODate)};
    QTest::newRow("15-16 set at 17: tomorrow")
        << At("17.00") << "15.00"
        << "16.00"
        << QStringList{"start " + At("15.00", 1).toString(Qt::ISODate),
                       "end " + At("16.00", 1).toString(Qt::ISODate)};
    // From 22.00, 01.00 today has already passed, so the end falls on the next day, after the
    // 23.00 start.
    QTest::newRow("23-01 across midnight")
        << At("22.00") << "23.00"
        << "01.00"
        << QStringList{"start " + At("23.00").toString(Qt::ISODate),
                       "end " + At("01.00", 1).toString(Qt::ISODate)};
    // From 14.00 the end at 15.00 comes before the start at 16.00. The end handler deactivates
    // both alarms, so the start never rings.
    QTest::newRow("16-15: the end rings first and drops the start")
        << At("14.00") << "16.00"
        << "15.00" << QStringList{"end " + At("15.00").toString(Qt::ISODate)};
    // A time equal to now is not taken as pending: the start moves to tomorrow, and the end at
    // 16.00 today rings first and cancels it.
    QTest::newRow("set at the start minute itself: tomorrow")
        << At("15.00") << "15.00"
        << "16.00" << QStringList{"end " + At("16.00").toString(Qt::ISODate)};
}

void TestAlarm::schedule() {
    QFETCH(QDateTime, setAt);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, events);
    // Both alarms share one clock, so each Advance moves both of them.
    auto clock = std::make_shared<TManualClock>(setAt);
    TAlarm startAlarm(nullptr, clock);
    TAlarm endAlarm(nullptr, clock);
    QStringList seen;
    // As the recorder window wires them: the end drops both alarms.
    connect(&startAlarm, &TAlarm::Alarm,
            [&] { seen << "start " + clock->Now().toString(Qt::ISODate); });
    // This handler deactivates both alarms, so the loop below stops and a start not yet rung stays
    // silent.
    connect(&endAlarm, &TAlarm::Alarm, [&] {
        seen << "end " + clock->Now().toString(Qt::ISODate);
        startAlarm.SetActive(false);
        endAlarm.SetActive(false);
    });
    QVERIFY(startAlarm.SetAlarmTime(start));
    QVERIFY(endAlarm.SetAlarmTime(end));
    startAlarm.SetActive(true);
    endAlarm.SetActive(true);
    // Two days, a tick a minute (the alarms' times are whole minutes).
    for (int minute = 0; minute < 2 * 24 * 60 && (startAlarm.Active() || endAlarm.Active());
         ++minute) {
        // Two days of minutes cover a start that moved to tomorrow plus an end past the following
        // midnight. The loop stops early once neither alarm is active.
        clock->Advance(60);
        startAlarm.Tick();
        endAlarm.Tick();
    }
    QCOMPARE(seen, events);
    QVERIFY(!startAlarm.Active());
    QVERIFY(!endAlarm.Active());
}

void TestAlarm::ringsOnceThenIsInactive() {
    auto clock = std::make_shared<TManualClock>(At("10.00"));
    TAlarm alarm(nullptr, clock);
    QSignalSpy rung(&alarm, &TAlarm::Alarm);
    QVERIFY(alarm.SetAlarmTime(QStringLiteral("10.00.30")));
    alarm.SetActive(true);
    // Seconds count: "10.00.30" set at 10.00 is 30 seconds ahead today.
    QCOMPARE(alarm.NextOccurrence(), At("10.00").addSecs(30));
    clock->Advance(29);
    alarm.Tick();
    QCOMPARE(rung.count(), 0);
    // The alarm rings on the tick where the clock reaches the occurrence, not before.
    clock->Advance(1);
    alarm.Tick();
    QCOMPARE(rung.count(), 1);
    QVERIFY(!alarm.Active());
    // After ringing, the alarm is inactive and has no next occurrence, so a further day of ticks
    // brings no second ring.
    QVERIFY(!alarm.NextOccurrence().isValid());
    clock->Advance(24 * 3600);
    alarm.Tick();
    QCOMPARE(rung.count(), 1);

    // Deactivated before its time, it never rings; a new time while active
    // counts from now again.
    alarm.SetActive(true);
    // The clock now reads 10.00.30 on the day after Day. That time today equals now and is not
    // ahead, so the alarm moves to the following day.
    QCOMPARE(alarm.NextOccurrence(), QDateTime(Day.addDays(2), QTime(10, 0, 30)));
    QVERIFY(alarm.SetAlarmTime(QStringLiteral("23")));
    // Changing the time while active recomputes from now: 23.00 on the same day is still ahead.
    QCOMPARE(alarm.NextOccurrence(), QDateTime(Day.addDays(1), QTime(23, 0)));
    alarm.SetActive(false);
    clock->Advance(2 * 24 * 3600);
    alarm.Tick();
    // Inactive through two full days, the alarm stays at its single earlier ring.
    QCOMPARE(rung.count(), 1);
}

void TestAlarm::timeSkippedBySummerTime() {
    // In Rome the clocks go from 02.00 to 03.00 on 29 March 2026: an alarm
    // for 02.30 set the evening before rings at 03.30, not at once.
    const QTimeZone rome("Europe/Rome");
    // Without time zone data, Rome's summer-time switch cannot be represented.
    if (!rome.isValid())
        QSKIP("no time zone data (Debian package tzdata)");
    // The clock itself runs in Rome's zone, so the alarm's times of day are taken there.
    auto clock = std::make_shared<TManualClock>(QDateTime(QDate(2026, 3, 28), QTime(22, 0), rome));
    TAlarm alarm(nullptr, clock);
    QSignalSpy rung(&alarm, &TAlarm::Alarm);
    QVERIFY(alarm.SetAlarmTime(QStringLiteral("02.30")));
    alarm.SetActive(true);
    QCOMPARE(alarm.NextOccurrence(), QDateTime(QDate(2026, 3, 29), QTime(3, 30), rome));
    for (int minute = 0; minute < 24 * 60 && rung.isEmpty(); ++minute) {
        clock->Advance(60);
        alarm.Tick();
    }
    QCOMPARE(rung.count(), 1);
    // Stepping a minute at a time, the clock must read exactly 03.30 at the ring. Reaching 03.00
    // right after the skipped hour is not enough to trigger it.
    QCOMPARE(clock->Now(), QDateTime(QDate(2026, 3, 29), QTime(3, 30), rome));
}

void TestAlarm::theSecondTimerDrivesIt() {
    auto clock = std::make_shared<TManualClock>(At("10.00"));
    TAlarm alarm(nullptr, clock);
    QSignalSpy rung(&alarm, &TAlarm::Alarm);
    QVERIFY(alarm.SetAlarmTime(QStringLiteral("10.01")));
    alarm.SetActive(true);
    clock->Advance(60);
    // No Tick is called here: the ring must come from the alarm's own timer while QSignalSpy::wait
    // runs the event loop, for at most 5000 ms.
    QVERIFY(rung.wait(5000));
    QVERIFY(!alarm.Active());
}

QTEST_GUILESS_MAIN(TestAlarm)
#include "test_alarm.moc"
