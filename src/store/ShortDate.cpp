#include "store/ShortDate.h"

#include "platform/Platform.h"

#include <QLocale>

namespace ShortDate {

namespace {
QString& formatOverride() {
    static QString format;
    return format;
}
} // namespace

void setFormat(const QString& format) {
    formatOverride() = format;
}

QString format() {
    QString format = formatOverride().isEmpty()
                         ? Platform::systemLocale().dateFormat(QLocale::ShortFormat)
                         : formatOverride();
    // A two-digit year cannot be read back unambiguously (Qt reads "yy" as
    // 19yy, and 29 February 2000 not at all): history dates must read back
    // as the day they were written, so the year is always written whole.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString formatDate(const QDate& d) {
    return Platform::systemLocale().toString(d, format());
}

QDate parseDate(const QString& text) {
    return Platform::systemLocale().toDate(text.trimmed(), format());
}

} // namespace ShortDate
