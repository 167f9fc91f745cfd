#include "store/History.h"

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/Project.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 9> kFilterTexts = {
    "dfNone",      "dfToday",         "dfYesterday", "dfThisWeek",    "dfPreviousWeek",
    "dfThisMonth", "dfPreviousMonth", "dfThisYear",  "dfPreviousYear"};

QString boolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// ISO 8601 week together with its week-numbering year, so that the days of
// one Monday-to-Sunday week compare equal across a new year.
struct IsoWeek {
    int year = 0;
    int week = 0;
    bool operator==(const IsoWeek&) const = default;
};

IsoWeek isoWeekOf(const QDate& d) {
    IsoWeek w;
    w.week = d.weekNumber(&w.year);
    return w;
}

} // namespace

QString dateFilterToStr(DateFilter filter) {
    const int i = int(filter);
    if (i < 0 || i >= int(kFilterTexts.size()))
        return QString::fromLatin1(kFilterTexts[0]);
    return QString::fromLatin1(kFilterTexts[size_t(i)]);
}

DateFilter strToDateFilter(const QString& text, DateFilter fallback) {
    for (size_t i = 0; i < kFilterTexts.size(); ++i)
        if (text == QLatin1String(kFilterTexts[i]))
            return DateFilter(i);
    return fallback;
}

DateFilter intToDateFilter(int i, DateFilter fallback) {
    return i >= 0 && i < int(kFilterTexts.size()) ? DateFilter(i) : fallback;
}

// ---- HistoryEntry ---------------------------------------------------------------

std::optional<HistoryEntry> HistoryEntry::loadFromList(NameValueList& lst, const QString& p) {
    const QString name = lst.getValue(p + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return std::nullopt;
    HistoryEntry r;
    r.m_projectName = name;
    r.m_version = lst.getValue(p + QStringLiteral("Version"));
    r.m_fileName = lst.getValue(p + QStringLiteral("FileName"));
    r.m_zipFolder = lst.getValue(p + QStringLiteral("ZIPFolder"));
    r.m_fileDate = lst.getValue(p + QStringLiteral("FileDate"));
    r.m_checked = lst.getValue(p + QStringLiteral("Checked")) == QLatin1String("1");
    r.m_visible = lst.getValue(p + QStringLiteral("Visible")) != QLatin1String("0");
    return r;
}

void HistoryEntry::saveToList(NameValueList& lst, const QString& p) const {
    lst.setValue(p + QStringLiteral("ProjectName"), m_projectName);
    lst.setValue(p + QStringLiteral("Version"), m_version);
    lst.setValue(p + QStringLiteral("FileName"), m_fileName);
    lst.setValue(p + QStringLiteral("ZIPFolder"), m_zipFolder);
    lst.setValue(p + QStringLiteral("FileDate"), m_fileDate);
    lst.setValue(p + QStringLiteral("Checked"), boolText(m_checked));
    lst.setValue(p + QStringLiteral("Visible"), boolText(m_visible));
}

// ---- HistoryList -------------------------------------------------------------

int HistoryList::checkedCount() const {
    return m_items.countIf([](const HistoryEntry& f) { return f.checked(); });
}

int HistoryList::checkedVisibleCount() const {
    return m_items.visibleCountIf([](const HistoryEntry& f) { return f.checked(); });
}

HistoryEntry* HistoryList::getZipFile(int i) const {
    return m_items.at(i);
}

HistoryEntry* HistoryList::getVisibleFile(int i) const {
    return m_items.visibleAt(i);
}

int HistoryList::addFile(std::unique_ptr<HistoryEntry> zipFile) {
    zipFile->m_visible = matchesDateFilter(*zipFile);
    const bool shown = zipFile->m_visible;
    return m_items.add(std::move(zipFile), shown);
}

void HistoryList::removeFile(const HistoryEntry* zipFile) {
    m_items.remove(zipFile);
}

void HistoryList::removeCheckedVisible() {
    m_items.removeVisibleIf([](const HistoryEntry& f) { return f.checked(); });
}

void HistoryList::clear() {
    m_items.clear();
}

void HistoryList::checkAll() {
    m_items.forEachVisible([](HistoryEntry& f) { f.setChecked(true); });
}

void HistoryList::unCheckAll() {
    m_items.forEachVisible([](HistoryEntry& f) { f.setChecked(false); });
}

void HistoryList::setFileVisibility(HistoryEntry* zipFile, bool visible) {
    if (!zipFile || zipFile->m_visible == visible)
        return;
    zipFile->m_visible = visible;
    if (visible) {
        m_items.show(zipFile);
    } else {
        m_items.hide(zipFile);
        zipFile->setChecked(false);
    }
}

void HistoryList::setDateFilter(DateFilter value) {
    if (value == m_dateFilter)
        return;
    m_dateFilter = value;
    m_items.forEach([&](HistoryEntry& f) { setFileVisibility(&f, matchesDateFilter(f)); });
}

void HistoryList::setToday(std::function<QDate()> today) {
    m_today = std::move(today);
}

void HistoryList::setDateFormat(ShortDateFormat format) {
    m_dateFormat = std::move(format);
    m_items.forEach([&](HistoryEntry& f) { setFileVisibility(&f, matchesDateFilter(f)); });
}

bool HistoryList::matchesDateFilter(const HistoryEntry& zipFile) const {
    if (m_dateFilter == DateFilter::None)
        return true;
    const QDate d = m_dateFormat.parse(zipFile.fileDate());
    if (!d.isValid())
        return false;
    const QDate t = m_today ? m_today() : Platform::now().date();
    switch (m_dateFilter) {
    case DateFilter::None:
        return true;
    case DateFilter::Today:
        return d == t;
    case DateFilter::Yesterday:
        return d == t.addDays(-1);
    // The week filters compare ISO weeks with their week-numbering year: a
    // Monday-to-Sunday week that spans New Year is still one week.
    case DateFilter::ThisWeek:
        return isoWeekOf(d) == isoWeekOf(t);
    case DateFilter::PreviousWeek:
        return isoWeekOf(d) == isoWeekOf(t.addDays(-7));
    case DateFilter::ThisMonth:
        return d.year() == t.year() && d.month() == t.month();
    case DateFilter::PreviousMonth:
        if (t.month() == 1)
            return d.year() + 1 == t.year() && d.month() == 12;
        return d.year() == t.year() && d.month() + 1 == t.month();
    case DateFilter::ThisYear:
        return d.year() == t.year();
    case DateFilter::PreviousYear:
        return d.year() + 1 == t.year();
    }
    return false;
}

void HistoryList::loadFromList(NameValueList& lst, const QString& prefix) {
    m_dateFilter =
        strToDateFilter(lst.getValue(prefix + QStringLiteral("DateFilter")), DateFilter::None);
    const int n = readCount(lst, prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        if (auto entry = HistoryEntry::loadFromList(lst, recordPrefix(prefix, i)))
            addFile(std::make_unique<HistoryEntry>(std::move(*entry)));
    }
}

void HistoryList::saveToList(NameValueList& lst, const QString& prefix) const {
    lst.setValue(prefix + QStringLiteral("DateFilter"), dateFilterToStr(m_dateFilter));
    lst.setValue(prefix + u'N', QString::number(count()));
    for (int i = 0; i < count(); ++i)
        m_items.at(i)->saveToList(lst, recordPrefix(prefix, i + 1));
}

bool HistoryList::loadFromFile(const QString& fileName, const QString& prefix) {
    if (!Platform::fileExists(fileName))
        return false;
    NameValueList lst;
    lst.loadFromFile(fileName);
    loadFromList(lst, prefix);
    return true;
}

void HistoryList::saveToFile(const QString& fileName, const QString& prefix) const {
    NameValueList lst;
    saveToList(lst, prefix);
    lst.saveToFile(fileName);
}
