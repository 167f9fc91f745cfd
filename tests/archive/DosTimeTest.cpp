/*
 * Checks how dates are packed into 32-bit DOS stamps by two routes: straight from a QDateTime, and
 * from Unix nanoseconds, including those read back from a real file. Both routes must clamp early
 * dates to the start of 1980.
 */
#include "archive/DosTime.h"
#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DosTime, KnownValuesAndClamping) {
    // PKWARE APPNOTE 4.4.6: date = day | month << 5 | (year - 1980) << 9,
    // time = seconds / 2 | minute << 5 | hour << 11.
    struct Case {
        QDateTime when;
        // Date word in the high 16 bits, time word in the low 16.
        uint32_t dos;
    };
    // For 2024-05-03 13:45:31 the date is 3 | 5 << 5 | 44 << 9 = 0x58A3 and the time 15 | 45 << 5
    // | 13 << 11 = 0x6DAF, losing the odd second.
    const Case cases[] = {
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u},
        {QDateTime(QDate(2024, 5, 3), QTime(13, 45, 31)), 0x58A36DAFu},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)), 0xFF9FBF7Du},
        {QDateTime(QDate(1970, 6, 1), QTime(12, 0, 0)), 0x00210000u},
        {QDateTime(QDate(2200, 1, 1), QTime(0, 0, 0)), 0xFF9FBF7Du},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dateTimeToDos(c.when), c.dos) << c.when.toString().toStdString();
}

TEST(DosTime, FileStampIsTheLocalModificationTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto p = [&](const char* rel) { return dir.filePath(QString::fromUtf8(rel)); };
    ASSERT_TRUE(qxtest::writeBytes(p("dated"), "x"));
    QFile f(p("dated"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Built without a zone, so this is local time and the expected stamp doesn't depend on the
    // machine's zone.
    const QDateTime when(QDate(2021, 7, 14), QTime(8, 30, 10));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    // 14 | 7 << 5 | 41 << 9 = 0x52EE; 5 | 30 << 5 | 8 << 11 = 0x43C5.
    EXPECT_EQ(unixNsToDos(Platform::getFileStamp(p("dated")).modifiedNs), 0x52EE43C5u);
    // A second's fraction is dropped, before 1970 too (which then clamps).
    const qint64 dated = QDateTime(QDate(2021, 7, 14), QTime(8, 30, 13)).toMSecsSinceEpoch();
    // 13.999999999 s must give 13 / 2 = 6; rounding up to 14 would give 7.
    EXPECT_EQ(unixNsToDos(dated * 1'000'000 + 999'999'999), 0x52EE43C6u);
    EXPECT_EQ(unixNsToDos(-1), 0x00210000u);
}

} // namespace
