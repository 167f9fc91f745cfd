/*
 * Checks that ShortDateFormat writes dates as expected under four fixed patterns and reads its own
 * text back, then repeats the round trip with the system's pattern.
 */
#include "store/ShortDateFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortDateFormat, DatesReadBackInTheFormatThatWroteThem) {
    struct Case {
        const char* format;
        QDate date;
        const char* text;
    };
    const Case cases[] = {
        {"dd.MM.yyyy", QDate(2024, 4, 28), "28.04.2024"},
        {"yyyy-MM-dd", QDate(2026, 1, 1), "2026-01-01"},
        {"M/d/yy", QDate(2024, 3, 5), "3/5/2024"}, // the year is always written whole
        {"d/M/yy", QDate(2000, 2, 29), "29/2/2000"},
    };
    for (const Case& c : cases) {
        const ShortDateFormat format(QString::fromLatin1(c.format));
        EXPECT_EQ(format.format(c.date), QString::fromLatin1(c.text)) << c.format;
        EXPECT_EQ(format.parse(QString::fromLatin1(c.text)), c.date) << c.format;
        // Text that does not fit the pattern must give an invalid QDate, not some default date.
        EXPECT_FALSE(format.parse(QStringLiteral("not a date")).isValid());
    }
    const ShortDateFormat system = ShortDateFormat::system();
    EXPECT_FALSE(system.pattern().isEmpty());
    const QDate today = QDate::currentDate();
    // The system's pattern is not known here, so just the round trip is compared.
    EXPECT_EQ(system.parse(system.format(today)), today);
}

} // namespace
