#include "platform/Platform.h"
#include "store/History.h"
#include "store/VHashedStringList.h"

#include "QxTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::SetShortDateFormat(QStringLiteral("yyyy-MM-dd")); }
    void TearDown() override { Platform::SetShortDateFormat(QString()); }
};

std::unique_ptr<HistoryEntry> Entry(const QString& Name, const QString& Date) {
    auto f = std::make_unique<HistoryEntry>();
    f->SetProjectName(Name);
    f->SetFileDate(Date);
    return f;
}

struct FilterCase {
    const char* Today;
    TDateFilter Filter;
    const char* Date;
    bool Matches;
};

// Calendar facts used below: 1 Jan 2026 is a Thursday, so ISO week 1 of 2026
// runs Mon 29 Dec 2025 - Sun 4 Jan 2026 and week 52 of 2025 runs 22-28 Dec
// 2025. 4 Jan 2027 is a Monday; ISO week 53 of 2026 runs Mon 28 Dec 2026 -
// Sun 3 Jan 2027.
const FilterCase kFilterCases[] = {
    {"2026-03-01", dfToday, "2026-03-01", true},
    {"2026-03-01", dfToday, "2026-02-28", false},
    {"2026-03-01", dfYesterday, "2026-02-28", true},
    {"2024-03-01", dfYesterday, "2024-02-29", true},
    {"2024-03-01", dfYesterday, "2024-03-01", false},
    {"2026-01-01", dfThisWeek, "2025-12-29", true},
    {"2026-01-01", dfThisWeek, "2026-01-04", true},
    {"2026-01-01", dfThisWeek, "2025-12-28", false},
    {"2026-01-01", dfThisWeek, "2025-01-01", false},
    {"2026-01-01", dfPreviousWeek, "2025-12-22", true},
    {"2026-01-01", dfPreviousWeek, "2025-12-28", true},
    {"2026-01-01", dfPreviousWeek, "2025-12-21", false},
    {"2026-01-01", dfPreviousWeek, "2025-12-29", false},
    {"2027-01-04", dfPreviousWeek, "2026-12-28", true},
    {"2027-01-04", dfPreviousWeek, "2026-12-31", true},
    {"2027-01-04", dfPreviousWeek, "2027-01-01", true},
    {"2027-01-04", dfPreviousWeek, "2027-01-03", true},
    {"2027-01-04", dfPreviousWeek, "2026-12-27", false},
    {"2027-01-04", dfPreviousWeek, "2027-01-04", false},
    {"2026-03-12", dfPreviousWeek, "2026-03-02", true},
    {"2026-03-12", dfPreviousWeek, "2026-03-09", false},
    {"2026-03-10", dfThisMonth, "2026-03-01", true},
    {"2026-03-10", dfThisMonth, "2025-03-10", false},
    {"2026-01-15", dfPreviousMonth, "2025-12-01", true},
    {"2026-01-15", dfPreviousMonth, "2025-12-31", true},
    {"2026-01-15", dfPreviousMonth, "2024-12-15", false},
    {"2026-01-15", dfPreviousMonth, "2025-11-30", false},
    {"2026-01-15", dfPreviousMonth, "2026-01-01", false},
    {"2026-05-15", dfPreviousMonth, "2026-04-30", true},
    {"2026-05-15", dfPreviousMonth, "2025-04-30", false},
    {"2026-05-15", dfThisYear, "2026-01-01", true},
    {"2026-05-15", dfThisYear, "2025-12-31", false},
    {"2026-05-15", dfPreviousYear, "2025-01-01", true},
    {"2026-05-15", dfPreviousYear, "2024-12-31", false},
    {"2026-05-15", dfNone, "not a date", true},
    {"2026-05-15", dfToday, "not a date", false},
    {"2026-05-15", dfThisYear, "", false},
};

class DateFilterTest : public HistoryTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DateFilterTest, Matches) {
    const FilterCase& c = GetParam();
    HistoryList list;
    const QDate today = QDate::fromString(QString::fromLatin1(c.Today), Qt::ISODate);
    list.SetToday([today] { return today; });
    list.SetDateFilter(c.Filter);
    EXPECT_EQ(list.MatchesDateFilter(*Entry(QStringLiteral("p"), QString::fromLatin1(c.Date))),
              c.Matches)
        << "today " << c.Today << ", filter " << DateFilterToStr(c.Filter).toStdString()
        << ", entry " << c.Date;
}

INSTANTIATE_TEST_SUITE_P(Calendar, DateFilterTest, ::testing::ValuesIn(kFilterCases));

TEST(DateFilterText, ConversionsRoundTripAndFallBack) {
    const char* texts[] = {"dfNone",          "dfToday",        "dfYesterday",
                           "dfThisWeek",      "dfPreviousWeek", "dfThisMonth",
                           "dfPreviousMonth", "dfThisYear",     "dfPreviousYear"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(DateFilterToStr(TDateFilter(i)), QString::fromLatin1(texts[i]));
        EXPECT_EQ(StrToDateFilter(QString::fromLatin1(texts[i]), dfNone), TDateFilter(i));
        EXPECT_EQ(IntToDateFilter(i, dfToday), TDateFilter(i));
    }
    EXPECT_EQ(StrToDateFilter(QStringLiteral("dfLastDecade"), dfNone), dfNone);
    EXPECT_EQ(StrToDateFilter(QStringLiteral("dftoday"), dfNone), dfNone);
    EXPECT_EQ(IntToDateFilter(9, dfNone), dfNone);
    EXPECT_EQ(IntToDateFilter(-1, dfThisYear), dfThisYear);
}

TEST_F(HistoryTest, FilterChangesShowHideAndUntick) {
    HistoryList list;
    const QDate today(2026, 3, 1);
    list.SetToday([today] { return today; });
    list.SetDateFilter(dfToday);
    list.AddFile(Entry(QStringLiteral("old"), QStringLiteral("2026-02-28")));
    list.AddFile(Entry(QStringLiteral("new"), QStringLiteral("2026-03-01")));
    ASSERT_EQ(list.VisibleCount(), 1);
    list.GetVisibleFile(0)->SetChecked(true);
    list.SetDateFilter(dfNone);
    ASSERT_EQ(list.VisibleCount(), 2);
    EXPECT_EQ(list.GetVisibleFile(0)->ProjectName(), QStringLiteral("new"));
    EXPECT_EQ(list.GetVisibleFile(1)->ProjectName(), QStringLiteral("old"));

    list.SetDateFilter(dfYesterday); // hides the ticked "new"
    EXPECT_FALSE(list.GetZIPFile(1)->Checked());
    list.CheckAll();
    EXPECT_EQ(list.CheckedCount(), 1);
    list.SetDateFilter(dfNone);
    list.GetZIPFile(1)->SetChecked(true);
    list.SetDateFilter(dfToday);
    list.GetZIPFile(0)->SetChecked(true); // hidden and ticked: survives the delete
    list.RemoveCheckedVisible();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetZIPFile(0)->ProjectName(), QStringLiteral("old"));
    list.Clear();
    EXPECT_EQ(list.DateFilter(), dfToday);
}

TEST_F(HistoryTest, HistoryFileHasTheDocumentedLinesAndReloads) {
    Platform::SetShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    HistoryList list;
    const QDate today(2024, 5, 10);
    list.SetToday([today] { return today; });
    list.SetDateFilter(dfThisMonth);
    auto a = Entry(QStringLiteral("Website"), QStringLiteral("28.04.2024"));
    a->SetVersion(QStringLiteral("2.0.6"));
    a->SetFileName(QStringLiteral("Website-2.0.6.zip"));
    a->SetZIPFolder(QStringLiteral("D:\\Archives"));
    auto b = Entry(QStringLiteral("Website"), QStringLiteral("03.05.2024"));
    b->SetVersion(QStringLiteral("2.0.7"));
    b->SetFileName(QStringLiteral("Website-2.0.7.zip"));
    b->SetZIPFolder(QStringLiteral("D:\\Archives"));
    b->SetChecked(true);
    list.AddFile(std::move(a));
    list.AddFile(std::move(b));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ziplist.txt"));
    list.SaveToFile(path, QStringLiteral("ZIPList"));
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
    EXPECT_EQ(qxtest::ReadBytes(path), expected);

    // Stored filter dfNone: the entry saved as hidden is visible again.
    QByteArray none = expected;
    none.replace("dfThisMonth", "dfNone");
    ASSERT_TRUE(qxtest::WriteBytes(path, none));
    HistoryList again;
    again.SetToday([today] { return today; });
    ASSERT_TRUE(again.LoadFromFile(path, QStringLiteral("ZIPList")));
    EXPECT_EQ(again.DateFilter(), dfNone);
    EXPECT_EQ(again.VisibleCount(), 2);

    // An unknown filter reads as dfNone; a nameless entry is dropped.
    ASSERT_TRUE(qxtest::WriteBytes(path, "ZIPListDateFilter=dfLastDecade\nZIPListN=2\n"
                                         "ZIPList[1].Version=1\nZIPList[2].ProjectName=P\n"));
    HistoryList third;
    ASSERT_TRUE(third.LoadFromFile(path, QStringLiteral("ZIPList")));
    EXPECT_EQ(third.DateFilter(), dfNone);
    ASSERT_EQ(third.Count(), 1);
    EXPECT_EQ(third.GetZIPFile(0)->ProjectName(), QStringLiteral("P"));
}

TEST_F(HistoryTest, EntriesInAnOldDateFormatShowOnlyUnderAllData) {
    Platform::SetShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    const QDate today(2024, 5, 10);
    const QString written = Platform::FormatShortDate(today);
    Platform::SetShortDateFormat(QStringLiteral("M/d/yy"));
    HistoryList list;
    list.SetToday([today] { return today; });
    list.SetDateFilter(dfThisYear);
    list.AddFile(Entry(QStringLiteral("p"), written));
    list.AddFile(Entry(QStringLiteral("q"), Platform::FormatShortDate(today)));
    EXPECT_EQ(list.VisibleCount(), 1);
    EXPECT_EQ(list.GetVisibleFile(0)->ProjectName(), QStringLiteral("q"));
    list.SetDateFilter(dfNone);
    EXPECT_EQ(list.VisibleCount(), 2);
}

} // namespace
