#include "store/History.h"
#include "platform/Platform.h"
#include "store/ShortDateFormat.h"

#include "QxTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HistoryTest : public ::testing::Test {
protected:
    const ShortDateFormat m_isoDates{QStringLiteral("yyyy-MM-dd")};
};

std::unique_ptr<HistoryEntry> entry(const QString& name, const QString& date) {
    auto f = std::make_unique<HistoryEntry>();
    f->setProjectName(name);
    f->setFileDate(date);
    return f;
}

struct FilterCase {
    const char* today;
    DateFilter filter;
    const char* date;
    bool matches;
};

// Calendar facts used below: 1 Jan 2026 is a Thursday, so ISO week 1 of 2026
// runs Mon 29 Dec 2025 - Sun 4 Jan 2026 and week 52 of 2025 runs 22-28 Dec
// 2025. 4 Jan 2027 is a Monday; ISO week 53 of 2026 runs Mon 28 Dec 2026 -
// Sun 3 Jan 2027.
const FilterCase kFilterCases[] = {
    {"2026-03-01", DateFilter::Today, "2026-03-01", true},
    {"2026-03-01", DateFilter::Today, "2026-02-28", false},
    {"2026-03-01", DateFilter::Yesterday, "2026-02-28", true},
    {"2024-03-01", DateFilter::Yesterday, "2024-02-29", true},
    {"2024-03-01", DateFilter::Yesterday, "2024-03-01", false},
    {"2026-01-01", DateFilter::ThisWeek, "2025-12-29", true},
    {"2026-01-01", DateFilter::ThisWeek, "2026-01-04", true},
    {"2026-01-01", DateFilter::ThisWeek, "2025-12-28", false},
    {"2026-01-01", DateFilter::ThisWeek, "2025-01-01", false},
    {"2026-01-01", DateFilter::PreviousWeek, "2025-12-22", true},
    {"2026-01-01", DateFilter::PreviousWeek, "2025-12-28", true},
    {"2026-01-01", DateFilter::PreviousWeek, "2025-12-21", false},
    {"2026-01-01", DateFilter::PreviousWeek, "2025-12-29", false},
    {"2027-01-04", DateFilter::PreviousWeek, "2026-12-28", true},
    {"2027-01-04", DateFilter::PreviousWeek, "2026-12-31", true},
    {"2027-01-04", DateFilter::PreviousWeek, "2027-01-01", true},
    {"2027-01-04", DateFilter::PreviousWeek, "2027-01-03", true},
    {"2027-01-04", DateFilter::PreviousWeek, "2026-12-27", false},
    {"2027-01-04", DateFilter::PreviousWeek, "2027-01-04", false},
    {"2026-03-12", DateFilter::PreviousWeek, "2026-03-02", true},
    {"2026-03-12", DateFilter::PreviousWeek, "2026-03-09", false},
    {"2026-03-10", DateFilter::ThisMonth, "2026-03-01", true},
    {"2026-03-10", DateFilter::ThisMonth, "2025-03-10", false},
    {"2026-01-15", DateFilter::PreviousMonth, "2025-12-01", true},
    {"2026-01-15", DateFilter::PreviousMonth, "2025-12-31", true},
    {"2026-01-15", DateFilter::PreviousMonth, "2024-12-15", false},
    {"2026-01-15", DateFilter::PreviousMonth, "2025-11-30", false},
    {"2026-01-15", DateFilter::PreviousMonth, "2026-01-01", false},
    {"2026-05-15", DateFilter::PreviousMonth, "2026-04-30", true},
    {"2026-05-15", DateFilter::PreviousMonth, "2025-04-30", false},
    {"2026-05-15", DateFilter::ThisYear, "2026-01-01", true},
    {"2026-05-15", DateFilter::ThisYear, "2025-12-31", false},
    {"2026-05-15", DateFilter::PreviousYear, "2025-01-01", true},
    {"2026-05-15", DateFilter::PreviousYear, "2024-12-31", false},
    {"2026-05-15", DateFilter::None, "not a date", true},
    {"2026-05-15", DateFilter::Today, "not a date", false},
    {"2026-05-15", DateFilter::ThisYear, "", false},
};

class DateFilterTest : public HistoryTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DateFilterTest, Matches) {
    const FilterCase& c = GetParam();
    HistoryList list;
    list.setDateFormat(m_isoDates);
    const QDate today = QDate::fromString(QString::fromLatin1(c.today), Qt::ISODate);
    list.setToday([today] { return today; });
    list.setDateFilter(c.filter);
    EXPECT_EQ(list.matchesDateFilter(*entry(QStringLiteral("p"), QString::fromLatin1(c.date))),
              c.matches)
        << "today " << c.today << ", filter " << dateFilterToStr(c.filter).toStdString()
        << ", entry " << c.date;
}

INSTANTIATE_TEST_SUITE_P(Calendar, DateFilterTest, ::testing::ValuesIn(kFilterCases));

TEST(DateFilterText, ConversionsRoundTripAndFallBack) {
    const char* texts[] = {"dfNone",          "dfToday",        "dfYesterday",
                           "dfThisWeek",      "dfPreviousWeek", "dfThisMonth",
                           "dfPreviousMonth", "dfThisYear",     "dfPreviousYear"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(dateFilterToStr(DateFilter(i)), QString::fromLatin1(texts[i]));
        EXPECT_EQ(strToDateFilter(QString::fromLatin1(texts[i]), DateFilter::None), DateFilter(i));
        EXPECT_EQ(intToDateFilter(i, DateFilter::Today), DateFilter(i));
    }
    EXPECT_EQ(strToDateFilter(QStringLiteral("dfLastDecade"), DateFilter::None), DateFilter::None);
    EXPECT_EQ(strToDateFilter(QStringLiteral("dftoday"), DateFilter::None), DateFilter::None);
    EXPECT_EQ(intToDateFilter(9, DateFilter::None), DateFilter::None);
    EXPECT_EQ(intToDateFilter(-1, DateFilter::ThisYear), DateFilter::ThisYear);
}

TEST_F(HistoryTest, FilterChangesShowHideAndUntick) {
    HistoryList list;
    list.setDateFormat(m_isoDates);
    const QDate today(2026, 3, 1);
    list.setToday([today] { return today; });
    list.setDateFilter(DateFilter::Today);
    list.addFile(entry(QStringLiteral("old"), QStringLiteral("2026-02-28")));
    list.addFile(entry(QStringLiteral("new"), QStringLiteral("2026-03-01")));
    ASSERT_EQ(list.visibleCount(), 1);
    list.getVisibleFile(0)->setChecked(true);
    list.setDateFilter(DateFilter::None);
    ASSERT_EQ(list.visibleCount(), 2);
    EXPECT_EQ(list.getVisibleFile(0)->projectName(), QStringLiteral("new"));
    EXPECT_EQ(list.getVisibleFile(1)->projectName(), QStringLiteral("old"));

    list.setDateFilter(DateFilter::Yesterday); // hides the ticked "new"
    EXPECT_FALSE(list.getZipFile(1)->checked());
    list.checkAll();
    EXPECT_EQ(list.checkedCount(), 1);
    list.setDateFilter(DateFilter::None);
    list.getZipFile(1)->setChecked(true);
    list.setDateFilter(DateFilter::Today);
    list.getZipFile(0)->setChecked(true); // hidden and ticked: survives the delete
    list.removeCheckedVisible();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.getZipFile(0)->projectName(), QStringLiteral("old"));
    list.clear();
    EXPECT_EQ(list.dateFilter(), DateFilter::Today);
}

TEST_F(HistoryTest, HistoryFileHasTheDocumentedLinesAndReloads) {
    const ShortDateFormat dates(QStringLiteral("dd.MM.yyyy"));
    HistoryList list;
    list.setDateFormat(dates);
    const QDate today(2024, 5, 10);
    list.setToday([today] { return today; });
    list.setDateFilter(DateFilter::ThisMonth);
    auto a = entry(QStringLiteral("Website"), QStringLiteral("28.04.2024"));
    a->setVersion(QStringLiteral("2.0.6"));
    a->setFileName(QStringLiteral("Website-2.0.6.zip"));
    a->setZipFolder(QStringLiteral("D:\\Archives"));
    auto b = entry(QStringLiteral("Website"), QStringLiteral("03.05.2024"));
    b->setVersion(QStringLiteral("2.0.7"));
    b->setFileName(QStringLiteral("Website-2.0.7.zip"));
    b->setZipFolder(QStringLiteral("D:\\Archives"));
    b->setChecked(true);
    list.addFile(std::move(a));
    list.addFile(std::move(b));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ziplist.txt"));
    list.saveToFile(path, QStringLiteral("ZIPList"));
    const QByteArray expected = "\xEF\xBB\xBF"
                                "ZIPListDateFilter=dfThisMonth\r\n"
                                "ZIPListN=2\r\n"
                                "ZIPList[1].ProjectName=Website\r\n"
                                "ZIPList[1].Version=2.0.6\r\n"
                                "ZIPList[1].FileName=Website-2.0.6.zip\r\n"
                                "ZIPList[1].ZIPFolder=D:\\Archives\r\n"
                                "ZIPList[1].FileDate=28.04.2024\r\n"
                                "ZIPList[1].Checked=0\r\n"
                                "ZIPList[1].Visible=0\r\n"
                                "ZIPList[2].ProjectName=Website\r\n"
                                "ZIPList[2].Version=2.0.7\r\n"
                                "ZIPList[2].FileName=Website-2.0.7.zip\r\n"
                                "ZIPList[2].ZIPFolder=D:\\Archives\r\n"
                                "ZIPList[2].FileDate=03.05.2024\r\n"
                                "ZIPList[2].Checked=1\r\n"
                                "ZIPList[2].Visible=1\r\n";
    EXPECT_EQ(qxtest::readBytes(path), expected);

    // Stored filter DateFilter::None: the entry saved as hidden is visible again.
    QByteArray none = expected;
    none.replace("dfThisMonth", "dfNone");
    ASSERT_TRUE(qxtest::writeBytes(path, none));
    HistoryList again;
    again.setDateFormat(dates);
    again.setToday([today] { return today; });
    ASSERT_TRUE(again.loadFromFile(path, QStringLiteral("ZIPList")));
    EXPECT_EQ(again.dateFilter(), DateFilter::None);
    EXPECT_EQ(again.visibleCount(), 2);

    // An unknown filter reads as DateFilter::None; a nameless entry is dropped.
    ASSERT_TRUE(qxtest::writeBytes(path, "ZIPListDateFilter=dfLastDecade\nZIPListN=2\n"
                                         "ZIPList[1].Version=1\nZIPList[2].ProjectName=P\n"));
    HistoryList third;
    third.setDateFormat(dates);
    ASSERT_TRUE(third.loadFromFile(path, QStringLiteral("ZIPList")));
    EXPECT_EQ(third.dateFilter(), DateFilter::None);
    ASSERT_EQ(third.count(), 1);
    EXPECT_EQ(third.getZipFile(0)->projectName(), QStringLiteral("P"));
}

TEST_F(HistoryTest, EntriesInAnOldDateFormatShowOnlyUnderAllData) {
    const ShortDateFormat old(QStringLiteral("dd.MM.yyyy"));
    const ShortDateFormat current(QStringLiteral("M/d/yy"));
    const QDate today(2024, 5, 10);
    HistoryList list;
    list.setDateFormat(current);
    list.setToday([today] { return today; });
    list.setDateFilter(DateFilter::ThisYear);
    list.addFile(entry(QStringLiteral("p"), old.format(today)));
    list.addFile(entry(QStringLiteral("q"), current.format(today)));
    EXPECT_EQ(list.visibleCount(), 1);
    EXPECT_EQ(list.getVisibleFile(0)->projectName(), QStringLiteral("q"));
    // Another format filters the entries already there anew.
    list.setDateFormat(old);
    ASSERT_EQ(list.visibleCount(), 1);
    EXPECT_EQ(list.getVisibleFile(0)->projectName(), QStringLiteral("p"));
    list.setDateFilter(DateFilter::None);
    EXPECT_EQ(list.visibleCount(), 2);
}

} // namespace
