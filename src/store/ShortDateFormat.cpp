#include "store/ShortDateFormat.h"

#include "platform/Platform.h"

#include <QLocale>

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
