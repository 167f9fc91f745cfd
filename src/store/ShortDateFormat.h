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

private:
    QString m_pattern;
};
