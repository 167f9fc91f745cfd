/*
 * Turns the counters of a RunProgress into display text. progressText joins the long form from
 * formatBytes, secondsLeft and timeLeftText, while progressTitle builds the short form on
 * perMille. The functions share no state, and the current time comes from the caller. A negative
 * file total stands for totals not yet known.
 */
#include "ui/RunProgressText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

QString formatBytes(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = double(bytes);
    int unit = -1;
    // At least one pass runs, since smaller values returned above, so unit is a valid index
    // afterwards. 12,900,000 bytes take two divisions to 12.30 and give "12.3 MiB"; the limit on
    // unit stops at PiB.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    // Three significant digits, as far as they mean something.
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

std::optional<qint64> secondsLeft(const RunProgress& progress,
                                  std::chrono::steady_clock::time_point now) {
    if (!progress.working || !progress.firstByteAt || progress.bytes <= 0 ||
        progress.bytesDone <= 0)
        return std::nullopt;
    const qint64 elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *progress.firstByteAt).count();
    if (elapsedMs < 2000)
        return std::nullopt;
    // Stays at zero when more bytes were done than the total announced.
    const qint64 left = std::max<qint64>(0, progress.bytes - progress.bytesDone);
    // With 30 MB left and 10 MB done in 4000 ms: 30 * 4000 / 10 / 1000 = 12 seconds. Doubles keep
    // the product from overflowing.
    return qint64(
        std::ceil(double(left) * double(elapsedMs) / double(progress.bytesDone) / 1000.0));
}

QString timeLeftText(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(std::max<qint64>(seconds, 1));
    // Minutes round to the nearest: 89 s gives 1, 90 s gives 2. Hours below cut the rest off.
    if (seconds < 3600)
        return QStringLiteral("about %1 min left").arg((seconds + 30) / 60);
    return QStringLiteral("about %1 h %2 min left").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

std::optional<int> perMille(const RunProgress& progress) {
    if (progress.bytes > 0)
        return int(std::min<qint64>(1000, progress.bytesDone * 1000 / progress.bytes));
    if (progress.files > 0)
        return int(std::min<qint64>(1000, progress.filesDone * 1000 / progress.files));
    // Nothing to build counts as complete.
    if (progress.files == 0)
        return 1000;
    return std::nullopt;
}

QString progressText(const RunProgress& progress,
                     std::optional<std::chrono::steady_clock::time_point> now) {
    // Thousands grouped, in the program's own language.
    QLocale c = QLocale::c();
    // The C locale leaves out group separators by default; clearing its options brings them back.
    c.setNumberOptions({});
    QStringList parts;
    if (progress.projects > 0)
        parts << QStringLiteral("Project %1 of %2").arg(progress.project).arg(progress.projects);
    if (progress.files >= 0) {
        parts << QStringLiteral("%1 of %2 files")
                     .arg(c.toString(progress.filesDone), c.toString(progress.files));
        parts << QStringLiteral("%1 of %2")
                     .arg(formatBytes(progress.bytesDone), formatBytes(progress.bytes));
        if (const auto left = now ? secondsLeft(progress, *now) : std::nullopt)
            parts << timeLeftText(*left);
    } else {
        parts << (progress.filesDone == 1
                      ? QStringLiteral("1 file added")
                      : QStringLiteral("%1 files added").arg(c.toString(progress.filesDone)));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString progressTitle(const RunProgress& progress) {
    QStringList parts;
    // The division cuts off, so 999 per mille shows as 99% and 100% appears only at the full 1000.
    if (const auto done = perMille(progress))
        parts << QStringLiteral("%1%").arg(*done / 10);
    if (progress.projects > 1)
        parts << QStringLiteral("project %1 of %2").arg(progress.project).arg(progress.projects);
    return parts.join(QStringLiteral(" \u00B7 "));
}
