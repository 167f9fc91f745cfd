#include "archive/DosTime.h"

#include <algorithm>
#include <ctime>

namespace {

// The clamping of dateTimeToDos for a date and time already valid.
uint32_t dosFromFields(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980)
        return uint32_t(1 | 1 << 5) << 16;
    if (year > 2107)
        return (uint32_t(31 | 12 << 5 | (2107 - 1980) << 9) << 16) |
               uint32_t(29 | 59 << 5 | 23 << 11);
    const uint32_t dosTime =
        uint32_t(second / 2) | (uint32_t(minute) << 5) | (uint32_t(hour) << 11);
    const uint32_t dosDate = uint32_t(day) | (uint32_t(month) << 5) | (uint32_t(year - 1980) << 9);
    return (dosDate << 16) | dosTime;
}

} // namespace

uint32_t dateTimeToDos(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    if (!local.isValid() || !d.isValid())
        return dosFromFields(1979, 1, 1, 0, 0, 0);
    return dosFromFields(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QDateTime dosToDateTime(uint32_t dos) {
    const uint32_t dosTime = dos & 0xFFFF;
    const uint32_t dosDate = dos >> 16;
    const QDate d(int(dosDate >> 9) + 1980, int(dosDate >> 5 & 15), int(dosDate & 31));
    const QTime t(int(dosTime >> 11), int(dosTime >> 5 & 63), int(dosTime & 31) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::LocalTime);
}

uint32_t unixNsToDos(qint64 ns) {
    // Whole seconds, rounded down also before 1970.
    constexpr qint64 kNs = 1'000'000'000;
    const time_t seconds = time_t(ns / kNs - (ns % kNs < 0 ? 1 : 0));
    // localtime_r, unlike Qt's local time and localtime(), does not stat the
    // zone's file on every call.
    static const bool zoneRead = (readTimeZone(), true);
    (void)zoneRead;
    tm local{};
    if (!localtime_r(&seconds, &local))
        return dosFromFields(1979, 1, 1, 0, 0, 0);
    // A leap second (60) stays in its minute.
    return dosFromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, std::min(local.tm_sec, 59));
}

uint32_t currentDosTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return unixNsToDos(qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
}

void readTimeZone() {
    tzset();
}
