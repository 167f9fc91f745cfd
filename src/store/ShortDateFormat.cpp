#include "store/ShortDateFormat.h"

#include "platform/Platform.h"

#include <QLocale>

#include <array>
#include <utility>

ShortDateFormat ShortDateFormat::system() {
    return ShortDateFormat(Platform::systemLocale().dateFormat(QLocale::ShortFormat));
}

ShortDateFormat::ShortDateFormat(QString pattern) : m_pattern(std::move(pattern)) {
    // A two-digit year cannot be read back unambiguously (Qt reads "yy" as
    // 19yy, and 29 February 2000 not at all): history dates must read back
    // as the day they were written, so the year is always written whole.
    if (!m_pattern.contains(QStringLiteral("yyyy")))
        m_pattern.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
}

QString ShortDateFormat::format(const QDate& d) const {
    return Platform::systemLocale().toString(d, m_pattern);
}

QDate ShortDateFormat::parse(const QString& text) const {
    return Platform::systemLocale().toDate(text.trimmed(), m_pattern);
}

QDate ShortDateFormat::parseAnyFormat(const QString& text) const {
    if (const QDate d = parse(text); d.isValid())
        return d;
    static constexpr std::array<const char*, 14> kOtherFormats = {
        "d.M.yyyy", "d/M/yyyy", "M/d/yyyy", "d-M-yyyy", "yyyy-M-d", "yyyy/M/d",   "yyyy.M.d",
        "d.M.yy",   "d/M/yy",   "M/d/yy",   "d-M-yy",   "yy-M-d",   "d MMM yyyy", "d. M. yyyy"};
    const QString trimmed = text.trimmed();
    QDate found;
    for (const char* f : kOtherFormats) {
        const QString pattern = QString::fromLatin1(f);
        for (const QLocale& locale : {Platform::systemLocale(), QLocale::c()}) {
            QDate d = locale.toDate(trimmed, pattern);
            if (!d.isValid())
                continue;
            // Qt reads "yy" as 19yy; this program wrote no history then.
            if (!pattern.contains(QStringLiteral("yyyy")))
                d = d.addYears(100);
            if (found.isValid() && d != found)
                return QDate();
            found = d;
        }
    }
    return found;
}
