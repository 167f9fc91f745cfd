#include "store/History.h"

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/Project.h"
#include "store/ShortDate.h"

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

HistoryEntry::HistoryEntry() = default;

HistoryEntry::HistoryEntry(const HistoryEntry* zipFile) {
    if (zipFile)
        assign(*zipFile);
}

void HistoryEntry::clear() {
    m_projectName.clear();
    m_version.clear();
    m_fileName.clear();
    m_zipFolder.clear();
    m_fileDate.clear();
    m_checked = false;
    m_visible = true;
}

void HistoryEntry::assign(const HistoryEntry& zipFile) {
    if (&zipFile == this)
        return;
    m_projectName = zipFile.m_projectName;
    m_version = zipFile.m_version;
    m_fileName = zipFile.m_fileName;
    m_zipFolder = zipFile.m_zipFolder;
    m_fileDate = zipFile.m_fileDate;
    m_checked = zipFile.m_checked;
    m_visible = zipFile.m_visible;
}

bool HistoryEntry::loadFromList(NameValueList& lst, const QString& p) {
    const QString name = lst.getValue(p + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return false;
    m_projectName = name;
    m_version = lst.getValue(p + QStringLiteral("Version"));
    m_fileName = lst.getValue(p + QStringLiteral("FileName"));
    m_zipFolder = lst.getValue(p + QStringLiteral("ZIPFolder"));
    m_fileDate = lst.getValue(p + QStringLiteral("FileDate"));
    m_checked = lst.getValue(p + QStringLiteral("Checked")) == QLatin1String("1");
    m_visible = lst.getValue(p + QStringLiteral("Visible")) != QLatin1String("0");
    return true;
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

HistoryList::HistoryList() = default;
HistoryList::~HistoryList() {
    clear();
}

int HistoryList::checkedCount() const {
    return int(
        std::count_if(m_list.begin(), m_list.end(), [](const auto& f) { return f->checked(); }));
}

int HistoryList::checkedVisibleCount() const {
    return int(std::count_if(m_visibleList.begin(), m_visibleList.end(),
                             [](const HistoryEntry* f) { return f->checked(); }));
}

HistoryEntry* HistoryList::getZipFile(int i) const {
    if (i < 0 || i >= count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return m_list[size_t(i)].get();
}

HistoryEntry* HistoryList::getVisibleFile(int i) const {
    if (i < 0 || i >= visibleCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return m_visibleList[size_t(i)];
}

int HistoryList::indexOf(const HistoryEntry* zipFile) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == zipFile)
            return int(i);
    return -1;
}

int HistoryList::visibleIndexOf(const HistoryEntry* zipFile) const {
    const auto it = std::find(m_visibleList.begin(), m_visibleList.end(), zipFile);
    return it == m_visibleList.end() ? -1 : int(it - m_visibleList.begin());
}

int HistoryList::addFile(std::unique_ptr<HistoryEntry> zipFile) {
    HistoryEntry* f = zipFile.get();
    f->m_visible = matchesDateFilter(*f);
    m_list.push_back(std::move(zipFile));
    if (f->m_visible)
        m_visibleList.push_back(f);
    return count() - 1;
}

void HistoryList::removeFile(HistoryEntry* zipFile) {
    const int v = visibleIndexOf(zipFile);
    if (v >= 0)
        m_visibleList.erase(m_visibleList.begin() + v);
    const int i = indexOf(zipFile);
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
}

void HistoryList::removeCheckedVisible() {
    for (int i = count() - 1; i >= 0; --i) {
        HistoryEntry* f = m_list[size_t(i)].get();
        if (f->visible() && f->checked())
            removeFile(f);
    }
}

void HistoryList::clear() {
    m_visibleList.clear();
    m_list.clear();
}

void HistoryList::checkAll() {
    for (HistoryEntry* f : m_visibleList)
        f->setChecked(true);
}

void HistoryList::unCheckAll() {
    for (HistoryEntry* f : m_visibleList)
        f->setChecked(false);
}

void HistoryList::setFileVisibility(HistoryEntry* zipFile, bool visible) {
    if (!zipFile || zipFile->m_visible == visible)
        return;
    zipFile->m_visible = visible;
    if (visible) {
        m_visibleList.push_back(zipFile);
    } else {
        const int v = visibleIndexOf(zipFile);
        if (v >= 0)
            m_visibleList.erase(m_visibleList.begin() + v);
        zipFile->setChecked(false);
    }
}

void HistoryList::setDateFilter(DateFilter value) {
    if (value == m_dateFilter)
        return;
    m_dateFilter = value;
    for (const auto& f : m_list)
        setFileVisibility(f.get(), matchesDateFilter(*f));
}

void HistoryList::setToday(std::function<QDate()> today) {
    m_today = std::move(today);
}

bool HistoryList::matchesDateFilter(const HistoryEntry& zipFile) const {
    if (m_dateFilter == DateFilter::None)
        return true;
    const QDate d = ShortDate::parseDate(zipFile.fileDate());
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
        auto entry = std::make_unique<HistoryEntry>();
        if (entry->loadFromList(lst, recordPrefix(prefix, i)))
            addFile(std::move(entry));
    }
}

void HistoryList::saveToList(NameValueList& lst, const QString& prefix) const {
    lst.setValue(prefix + QStringLiteral("DateFilter"), dateFilterToStr(m_dateFilter));
    lst.setValue(prefix + u'N', QString::number(count()));
    for (int i = 0; i < count(); ++i)
        m_list[size_t(i)]->saveToList(lst, recordPrefix(prefix, i + 1));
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
