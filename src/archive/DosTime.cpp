#include "archive/DosTime.h"

uint32_t dateTimeToDos(const QDateTime& local) {
    QDate d = local.date();
    QTime t = local.time();
    if (!local.isValid() || !d.isValid() || d.year() < 1980) {
        d = QDate(1980, 1, 1);
        t = QTime(0, 0);
    } else if (d.year() > 2107) {
        d = QDate(2107, 12, 31);
        t = QTime(23, 59, 58);
    }
    const uint32_t dosTime =
        uint32_t(t.second() / 2) | (uint32_t(t.minute()) << 5) | (uint32_t(t.hour()) << 11);
    const uint32_t dosDate =
        uint32_t(d.day()) | (uint32_t(d.month()) << 5) | (uint32_t(d.year() - 1980) << 9);
    return (dosDate << 16) | dosTime;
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
    const qint64 seconds = ns / kNs - (ns % kNs < 0 ? 1 : 0);
    return dateTimeToDos(QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime));
}
