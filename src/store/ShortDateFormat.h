#pragma once
// The dates of the history file, written in the user's short date format
// and read back in it.

#include <QDate>
#include <QString>

// A short date format: the pattern is chosen once (by each program's main,
// from the system locale; by tests, as they need) and handed to what writes
// and reads history dates.
class ShortDateFormat {
public:
    // The user's short date format as the system locale gives it.
    static ShortDateFormat system();
    // Pattern in QLocale's notation. A two-digit year is widened to four
    // digits, so that every date written reads back as the same day.
    explicit ShortDateFormat(QString pattern);

    const QString& pattern() const { return m_pattern; }
    QString format(const QDate& d) const;
    QDate parse(const QString& text) const; // invalid QDate when it is not a date
    // Text as this format reads it; when it does not, as the other common
    // short formats (day-month-year, month-day-year, year-month-day with
    // '.', '/', '-' or ' ' and two- or four-digit years) read it, provided
    // they all agree on one day. A history file may have been written under
    // another locale; a date that two formats read as two days is not
    // guessed at.
    QDate parseAnyFormat(const QString& text) const;

private:
    QString m_pattern;
};
