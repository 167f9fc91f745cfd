#pragma once
// MS-DOS date and time (PKWARE APPNOTE 4.4.6), the form of a ZIP entry's
// last-modification stamp: the time in the low word (seconds / 2 |
// minute << 5 | hour << 11), the date in the high word (day | month << 5 |
// (year - 1980) << 9).

#include <QDateTime>
#include <QString>

#include <cstdint>

// Local date and time as MS-DOS time and date. The form covers 1980-01-01
// to 2107-12-31 in two-second steps: earlier times and an invalid QDateTime
// become 1980-01-01 00:00:00, later ones the last DOS second.
uint32_t dateTimeToDos(const QDateTime& local);
// An invalid QDateTime when the word holds no real date (month 0, 31 February).
QDateTime dosToDateTime(uint32_t dos);

// A time given in nanoseconds since 1970-01-01 UTC as MS-DOS time and date
// in local time, whole seconds rounded down. The time zone is the one read
// by the last readTimeZone() (or first use): converting thousands of entry
// times must not read the zone's file again for each.
uint32_t unixNsToDos(qint64 ns);
// The same for now.
uint32_t currentDosTime();
// Reads the system's time zone again, once per build: a desktop session
// that lasts for days sees the zone change.
void readTimeZone();
