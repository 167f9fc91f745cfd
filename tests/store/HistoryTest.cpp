/*
 * Checks the list of built archives: which entries a date filter shows, how the list is saved and
 * reloaded, and how removed or concurrently saved entries find their places. The tests set the
 * date format and a function giving today's date wherever a result depends on them, so neither the
 * clock nor the system locale matters. The filter decides visibility as entries are added or the
 * filter changes, and ticking all, taking and deleting ticked entries work on the visible ones.
 * Tables of cases drive the calendar, locale and merge checks.
 */
#include "store/History.h"
#include "platform/Platform.h"
#include "store/SettingsMerge.h"
#include "store/ShortDateFormat.h"

#include "QxTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HistoryTest : public ::testing::Test {
protected:
    // An explicit pattern, so that the dates in these tests read the same under every system
    // locale.
    const ShortDateFormat m_isoDates{QStringLiteral("yyyy-MM-dd")};
};

// Builds an entry with just a name and a date. The date is kept as text, which lets cases pass
// unreadable ones; the caller owns the result until it moves it into a list.
std::unique_ptr<HistoryEntry> entry(const QString& name, const QString& date) {
    auto f = std::make_unique<HistoryEntry>();
    f->setProjectName(name);
    f->setFileDate(date);
    return f;
}

// One question: with this today, does the filter accept this date? Periods are calendar units, not
// spans of days. On 2026-01-15, PreviousMonth takes 1 to 31 December 2025 but neither 2025-11-30
// nor December 2024. An unreadable or empty date falls into no period, and only DateFilter::None
// lets it through.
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

// Combines the fixture, for its m_isoDates, with access to the table row; the test body below runs
// once for each row.
class DateFilterTest : public HistoryTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DateFilterTest, Matches) {
    const FilterCase& c = GetParam();
    HistoryList list;
    list.setDateFormat(m_isoDates);
    const QDate today = QDate::fromString(QString::fromLatin1(c.today), Qt::ISODate);
    // The function captures the date by value, so the list can call it at any later time without
    // depending on this local variable.
    list.setToday([today] { return today; });
    list.setDateFilter(c.filter);
    // The entry is judged directly and never added to the list. The temporary that owns it lives
    // until the end of the full expression, so the reference stays valid during the call.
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
    // The position in texts must equal the numeric value of the enumerator, as DateFilter(i)
    // relies on it. A new filter needs its text at the matching place and a higher bound here.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(dateFilterToStr(DateFilter(i)), QString::fromLatin1(texts[i]));
        EXPECT_EQ(strToDateFilter(QString::fromLatin1(texts[i]), DateFilter::None), DateFilter(i));
        EXPECT_EQ(intToDateFilter(i, DateFilter::Today), DateFilter(i));
    }
    EXPECT_EQ(strToDateFilter(QStringLiteral("dfLastDecade"), DateFilter::None), DateFilter::None);
    EXPECT_EQ(strToDateFilter(QStringLiteral("dftoday"), DateFilter::None), DateFilter::None);
    EXPECT_EQ(intToDateFilter(9, DateFilter::None), DateFilter::None);
    // A fallback other than None shows that the caller's own choice comes back, not a fixed
    // default. The values 9 and -1 lie just outside the valid range 0 to 8.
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
    // The visible order is not the list order: "new" was already shown and stays in front, while
    // "old", first in the full list, comes into view only now and goes behind it.
    EXPECT_EQ(list.getVisibleFile(0)->projectName(), QStringLiteral("new"));
    EXPECT_EQ(list.getVisibleFile(1)->projectName(), QStringLiteral("old"));

    list.setDateFilter(DateFilter::Yesterday); // hides the ticked "new"
    EXPECT_FALSE(list.getZipFile(1)->checked());
    // Ticks visible entries only. "old" is the one shown under Yesterday, so the count is 1 and
    // the hidden "new" stays unticked.
    list.checkAll();
    EXPECT_EQ(list.checkedCount(), 1);
    list.setDateFilter(DateFilter::None);
    list.getZipFile(1)->setChecked(true);
    // Hides "old" and so removes the tick checkAll gave it, while "new" remains visible and
    // ticked. The next line must therefore come after this one to get an entry that is hidden and
    // ticked.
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
    // With today at 10 May, the entry of 28 April is hidden and the one of 3 May is shown, which
    // gives the file one record with Visible=0 and one with Visible=1.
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
    // The comparison is byte for byte, so the byte order mark, the CRLF line ends, the order of
    // the fields and the numbering from 1 are all part of the format. The second argument of
    // saveToFile supplies the prefix of each key.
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
    // Only the filter line changes and ZIPList[1].Visible=0 stays in the file, so a visible count
    // of 2 means the filter outweighs the stored flag.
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
    // The input just written has no byte order mark, bare line feeds and few fields, and must
    // still load. Record 1 has a version but no name; record 2 survives and becomes index 0.
    HistoryList third;
    third.setDateFormat(dates);
    ASSERT_TRUE(third.loadFromFile(path, QStringLiteral("ZIPList")));
    EXPECT_EQ(third.dateFilter(), DateFilter::None);
    ASSERT_EQ(third.count(), 1);
    EXPECT_EQ(third.getZipFile(0)->projectName(), QStringLiteral("P"));
}

// A history file written under one locale and read under another: a date
// that only one common format reads as a valid day falls into the filters;
// one that two formats read as two days follows the current format; the
// build time, where there is one, decides.
struct LocaleDateCase {
    const char* current; // the format the program runs with now
    const char* fileDate;
    const char* buildTime; // local time; empty: none recorded
    bool today;            // shown under "Today" (today is 2026-04-13)
};

// A row is true only if the date comes out as 13 April 2026. For "4/13/2026" under d/M/yyyy the
// current format fails, as there is no month 13, and month-first is the reading left. "03/04/2026"
// under dd.MM.yyyy keeps two readings and so matches no period.
const LocaleDateCase kLocaleDateCases[] = {
    {"M/d/yyyy", "13.04.2026", "", true},                    // German, under US English
    {"M/d/yyyy", "13/04/2026", "", true},                    // British: month 13 is no month
    {"dd.MM.yyyy", "4/13/2026", "", true},                   // US, under German
    {"dd.MM.yyyy", "2026-04-13", "", true},                  // ISO
    {"M/d/yyyy", "13.04.26", "", true},                      // a two-digit year
    {"dd/MM/yyyy", "26-04-13", "", false},                   // yy-M-d or d-M-yy: two days
    {"dd.MM.yyyy", "04/13/26", "", true},                    // US with a two-digit year
    {"d MMM yyyy", "13 Apr 2026", "", true},                 // the C locale's own
    {"M/d/yyyy", "04/13/2026", "", true},                    // the current format itself
    {"d/M/yyyy", "4/13/2026", "", true},                     // not the current one, but one day
    {"dd.MM.yyyy", "03/04/2026", "", false},                 // 3 April or 4 March: not guessed
    {"d/M/yyyy", "13/4/2026", "2026-04-12T12:00:00", false}, // the time wins
    {"d/M/yyyy", "garbage", "2026-04-13T12:00:00", true},
    {"d/M/yyyy", "", "", false},
};

class LocaleDateTest : public HistoryTest, public ::testing::WithParamInterface<LocaleDateCase> {};

TEST_P(LocaleDateTest, DatesOfAnotherLocaleFallIntoThePeriods) {
    const LocaleDateCase& c = GetParam();
    HistoryList list;
    list.setDateFormat(ShortDateFormat(QString::fromLatin1(c.current)));
    list.setToday([] { return QDate(2026, 4, 13); });
    list.setDateFilter(DateFilter::Today);
    auto e = entry(QStringLiteral("p"), QString::fromLatin1(c.fileDate));
    // An empty text parses to an invalid QDateTime, which stands for "no build time recorded" and
    // leaves the decision to the date text.
    e->setBuildTime(QDateTime::fromString(QString::fromLatin1(c.buildTime), Qt::ISODate));
    list.addFile(std::move(e));
    EXPECT_EQ(list.visibleCount(), c.today ? 1 : 0) << c.current << " " << c.fileDate;
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleDateTest, ::testing::ValuesIn(kLocaleDateCases));

TEST_F(HistoryTest, BuildFactsAreWrittenWhenKnownAndOldRecordsSaveBackAsTheyWere) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ziplist.txt"));
    const QByteArray old = "\xEF\xBB\xBF"
                           "ZIPListDateFilter=dfNone\r\n"
                           "ZIPListN=1\r\n"
                           "ZIPList[1].ProjectName=Old\r\n"
                           "ZIPList[1].Version=1.0\r\n"
                           "ZIPList[1].FileName=old.zip\r\n"
                           "ZIPList[1].ZIPFolder=/a\r\n"
                           "ZIPList[1].FileDate=13.04.2026\r\n"
                           "ZIPList[1].Checked=0\r\n"
                           "ZIPList[1].Visible=1\r\n";
    ASSERT_TRUE(qxtest::writeBytes(path, old));
    HistoryList list;
    // The list works with yyyy-MM-dd while the file holds 13.04.2026. The byte comparison after
    // saving requires the date text to be written back as it was read, not converted to the
    // current format.
    list.setDateFormat(m_isoDates);
    ASSERT_TRUE(list.loadFromFile(path, QStringLiteral("ZIPList")));
    const HistoryEntry& read = *list.getZipFile(0);
    EXPECT_FALSE(read.buildTime().isValid());
    EXPECT_FALSE(read.archiveSize() || read.entryCount() || read.encrypted());
    EXPECT_TRUE(read.result().isEmpty());
    list.saveToFile(path, QStringLiteral("ZIPList"));
    EXPECT_EQ(qxtest::readBytes(path), old);

    auto built = entry(QStringLiteral("New"), QStringLiteral("2026-04-13"));
    // A fixed offset of 7200 seconds makes the saved text end in +02:00 whatever time zone the
    // machine is in.
    const QDateTime at(QDate(2026, 4, 13), QTime(21, 5, 7), Qt::OffsetFromUTC, 2 * 3600);
    built->setBuildTime(at);
    // The size is above 4,294,967,295 and the entry count below is above 65,535, so storing either
    // in 32 or 16 bits respectively would spoil the saved lines.
    built->setArchiveSize(5'000'000'000);
    built->setEntryCount(70'000);
    built->setEncrypted(true);
    built->setResult(QString::fromLatin1(HistoryEntry::kResultUpdated));
    list.addFile(std::move(built));
    list.saveToFile(path, QStringLiteral("ZIPList"));
    const QByteArray written = qxtest::readBytes(path);
    for (const char* line :
         {"ZIPList[2].FileDate=2026-04-13\r\n",
          "ZIPList[2].BuildTime=2026-04-13T21:05:07+02:00\r\n",
          "ZIPList[2].ArchiveSize=5000000000\r\n", "ZIPList[2].EntryCount=70000\r\n",
          "ZIPList[2].Encrypted=1\r\n", "ZIPList[2].Result=Updated\r\n"})
        EXPECT_TRUE(written.contains(line)) << line;
    // The old record must still gain no build lines now that it is saved next to one that has
    // them.
    EXPECT_FALSE(written.contains("ZIPList[1].BuildTime"));

    HistoryList again;
    // No date format or today is set here: the stored filter is dfNone, so visibility does not
    // depend on either.
    ASSERT_TRUE(again.loadFromFile(path, QStringLiteral("ZIPList")));
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(*again.getZipFile(1), *list.getZipFile(1));
    EXPECT_EQ(again.getZipFile(1)->buildTime(), at);
}

TEST_F(HistoryTest, TakenEntriesGoBackToTheirPlaces) {
    HistoryList list;
    list.setDateFormat(m_isoDates);
    list.setToday([] { return QDate(2026, 3, 1); });
    for (const char* name : {"a", "b", "c", "d", "e"})
        list.addFile(entry(QString::fromLatin1(name), QStringLiteral("2026-03-01")));
    // Gives the full order, a bar, then the visible order, so that one comparison checks both.
    auto names = [&list] {
        QString s;
        for (int i = 0; i < list.count(); ++i)
            s += list.getZipFile(i)->projectName();
        s += u'|';
        for (int i = 0; i < list.visibleCount(); ++i)
            s += list.getVisibleFile(i)->projectName();
        return s;
    };
    list.getZipFile(1)->setChecked(true);
    list.getZipFile(3)->setChecked(true);
    // Takes b and d out of both orders. The result has to carry their former places, because
    // restore must put b between a and c and d between c and e instead of appending them.
    auto taken = list.takeCheckedVisible();
    EXPECT_EQ(names(), QStringLiteral("ace|ace"));
    list.restore(std::move(taken));
    EXPECT_EQ(names(), QStringLiteral("abcde|abcde"));

    // Takes everything, ticked or not, so restore has to rebuild the whole order from what was
    // taken, with no neighbours left in the list.
    auto all = list.takeAll();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(list.count(), 0);
    list.restore(std::move(all));
    EXPECT_EQ(names(), QStringLiteral("abcde|abcde"));
}

// Another program saved meanwhile: what this one restored goes back after
// the entry it followed (not to the end), and a test result given here
// stays.
TEST_F(HistoryTest, MergeKeepsRestoredPlacesAndResultsGivenHere) {
    auto listOf = [](const QString& names) {
        auto list = std::make_unique<HistoryList>();
        for (const QChar c : names)
            list->addFile(entry(QString(c), QStringLiteral("2026-03-01")));
        return list;
    };
    auto names = [](const HistoryList& list) {
        QString s;
        for (int i = 0; i < list.count(); ++i)
            s += list.getZipFile(i)->projectName();
        return s;
    };
    // Each letter is one entry. base is the state both sides started from, current is this
    // program's list and disk is what the other program saved. Only base can tell a deletion from
    // an addition: in the last case c and d are both on disk and not in current, but c is in base,
    // so it was deleted here and stays out, while d is new and comes in.
    struct Case {
        const char* base;
        const char* current;
        const char* disk;
        const char* merged;
    };
    const Case cases[] = {
        {"ac", "abc", "acd", "abcd"}, // b restored here, d built elsewhere
        {"ac", "ac", "acd", "acd"},   // nothing done here
        {"ac", "acb", "acd", "acdb"}, // b new here: appended
        {"abc", "ab", "abcd", "abd"}, // c deleted here
    };
    for (const Case& c : cases) {
        auto current = listOf(QString::fromLatin1(c.current));
        // The merge changes its first argument in place. The other two lists are temporaries that
        // last until the call returns.
        mergeHistory(*current, *listOf(QString::fromLatin1(c.base)),
                     *listOf(QString::fromLatin1(c.disk)));
        EXPECT_EQ(names(*current), QString::fromLatin1(c.merged)) << c.current;
    }

    auto current = listOf(QStringLiteral("ab"));
    // The result is set on b here only; base and disk have b without one. It makes the lists
    // differ for sameHistory, and the merge must keep it while taking over e from disk.
    current->getZipFile(1)->setResult(QString::fromLatin1(HistoryEntry::kResultTestFailed));
    EXPECT_FALSE(sameHistory(*current, *listOf(QStringLiteral("ab"))));
    mergeHistory(*current, *listOf(QStringLiteral("ab")), *listOf(QStringLiteral("abe")));
    ASSERT_EQ(names(*current), QStringLiteral("abe"));
    EXPECT_EQ(current->getZipFile(1)->result(), QStringLiteral("Tested: failed"));
}

} // namespace
