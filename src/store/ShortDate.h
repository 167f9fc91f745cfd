#pragma once
// The dates of the history file, written in the user's short date format
// and read back in it.

#include <QDate>
#include <QString>

namespace ShortDate {

// The user's short date format, with a two-digit year widened to four digits
// so that every date written reads back as the same day.
QString format();
QString formatDate(const QDate& d);
QDate parseDate(const QString& text); // invalid QDate when it is not a date
// Test hook: use Format instead of the locale's (empty: the locale's again).
void setFormat(const QString& format);

} // namespace ShortDate
