#include "recorder/alarm.h"

#include <QLocale>

namespace {

class TSystemClock : public IClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

// One part of a time: one or two digits, blanks around them ignored.
std::optional<int> TimePart(QStringView part) {
    part = part.trimmed();
    if (part.isEmpty() || part.size() > 2)
        return std::nullopt;
    int value = 0;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The time of day on a day, in the time zone of `like`. A time that the
// clocks skip (the hour lost when summer time begins) is taken as that long
// after midnight, so 02.30 rings at 03.30 that night instead of never or at
// once.
QDateTime OnDay(const QDate& day, const QTime& time, const QDateTime& like) {
    QDateTime at = like;
    at.setDate(day);
    at.setTime(time);
    if (!at.isValid()) {
        at.setTime(QTime(0, 0));
        at = at.addSecs(time.msecsSinceStartOfDay() / 1000);
    }
    return at;
}

} // namespace

std::shared_ptr<IClock> SystemClock() {
    static const auto clock = std::make_shared<TSystemClock>();
    return clock;
}

std::optional<QTime> ParseTimeOfDay(const QString& text, QChar separator) {
    QString normalised = text;
    normalised.replace(separator, QLatin1Char('.'));
    const QStringList parts = normalised.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    std::array<int, 3> values{0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<int> value = TimePart(parts.at(i));
        if (!value)
            return std::nullopt;
        values[std::size_t(i)] = *value;
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59)
        return std::nullopt;
    return QTime(values[0], values[1], values[2]);
}

QChar LocaleTimeSeparator() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // The first character after the hours that is not a format letter.
    for (qsizetype i = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
         i >= 0 && i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

QString AlarmTimeText(const QTime& time) {
    return time.toString(QStringLiteral("hh.mm.ss"));
}

TAlarm::TAlarm(QObject* parent, std::shared_ptr<IClock> clock)
    : QObject(parent), m_clock(clock ? std::move(clock) : SystemClock()) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TAlarm::Tick);
}

TAlarm::~TAlarm() = default;

bool TAlarm::SetAlarmTime(const QString& text) {
    const std::optional<QTime> time = ParseTimeOfDay(text, QLatin1Char('.'));
    if (!time)
        return false;
    SetTime(*time);
    return true;
}

void TAlarm::SetTime(const QTime& time) {
    m_time = time;
    if (m_active) {
        SetActive(false);
        SetActive(true);
    }
}

void TAlarm::SetActive(bool active) {
    if (!active) {
        m_active = false;
        m_due = QDateTime();
        m_timer.stop();
        return;
    }
    const QDateTime now = m_clock->Now();
    QDateTime due = OnDay(now.date(), m_time, now);
    if (due <= now)
        due = OnDay(now.date().addDays(1), m_time, now);
    m_due = due;
    m_active = true;
    m_timer.start();
}

void TAlarm::Tick() {
    if (!m_active || m_clock->Now() < m_due)
        return;
    SetActive(false);
    emit Alarm();
}
