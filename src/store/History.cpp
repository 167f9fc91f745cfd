/*
 * Keeps a list of archive records with a view filtered by date, and reads and writes both the
 * records and the filter as name/value text. Each entry carries a visible flag that must agree
 * with its place in the FilteredList view, so adding, filtering and restoring set the two
 * together. The filter compares an entry's day with today, taken from a replaceable source.
 * Loading sets the filter before it adds entries, because adding tests each one. Entries can be
 * taken out with their positions and later put back in place.
 */
#include "store/History.h"

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/Project.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

// The position of a text is the numeric value of its DateFilter, so 3 stands for "dfThisWeek". The
// conversions below index and cast by it; reordering the texts would change what saved filters
// mean.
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
    // The year written here can differ from the calendar year: 30 December 2024 falls in week 1 of
    // 2025.
    w.week = d.weekNumber(&w.year);
    return w;
}

// Empty, malformed, negative or too large text gives no value, so a missing size stays distinct
// from a size of 0.
std::optional<qint64> numberValue(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

QString dateFilterToStr(DateFilter filter) {
    const int i = int(filter);
    if (i < 0 || i >= int(kFilterTexts.size()))
        return QString::fromLatin1(kFilterTexts[0]);
    return QString::fromLatin1(kFilterTexts[size_t(i)]);
}

// The match is exact and case-sensitive; empty or unknown text gives the fallback.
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
    // The project name is the one required field. Without it the record counts as absent.
    const QString name = lst.getValue(p + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return std::nullopt;
    HistoryEntry r;
    r.m_projectName = name;
    r.m_version = lst.getValue(p + QStringLiteral("Version"));
    r.m_fileName = lst.getValue(p + QStringLiteral("FileName"));
    r.m_zipFolder = lst.getValue(p + QStringLiteral("ZIPFolder"));
    r.m_fileDate = lst.getValue(p + QStringLiteral("FileDate"));
    // Missing or unreadable text leaves an invalid time, and day() then turns to the file date.
    r.m_buildTime =
        QDateTime::fromString(lst.getValue(p + QStringLiteral("BuildTime")), Qt::ISODate);
    r.m_archiveSize = numberValue(lst.getValue(p + QStringLiteral("ArchiveSize")));
    r.m_entryCount = numberValue(lst.getValue(p + QStringLiteral("EntryCount")));
    // Three outcomes: a missing value stays unset, "1" is true and other text is false.
    if (const QString e = lst.getValue(p + QStringLiteral("Encrypted")); !e.isEmpty())
        r.m_encrypted = e == QLatin1String("1");
    r.m_result = lst.getValue(p + QStringLiteral("Result"));
    r.m_checked = lst.getValue(p + QStringLiteral("Checked")) == QLatin1String("1");
    // Checked needs an explicit "1", while Visible holds unless the text is "0". addFile replaces
    // this flag with the filter's answer.
    r.m_visible = lst.getValue(p + QStringLiteral("Visible")) != QLatin1String("0");
    return r;
}

void HistoryEntry::saveToList(NameValueList& lst, const QString& p) const {
    lst.setValue(p + QStringLiteral("ProjectName"), m_projectName);
    lst.setValue(p + QStringLiteral("Version"), m_version);
    lst.setValue(p + QStringLiteral("FileName"), m_fileName);
    lst.setValue(p + QStringLiteral("ZIPFolder"), m_zipFolder);
    lst.setValue(p + QStringLiteral("FileDate"), m_fileDate);
    // ISO 8601 with the offset from UTC: one reading under every locale.
    if (m_buildTime.isValid())
        lst.setValue(
            p + QStringLiteral("BuildTime"),
            m_buildTime.toOffsetFromUtc(m_buildTime.offsetFromUtc()).toString(Qt::ISODate));
    // Unset optionals are not written, so that loading finds them missing and leaves them unset
    // rather than 0 or false.
    if (m_archiveSize)
        lst.setValue(p + QStringLiteral("ArchiveSize"), QString::number(*m_archiveSize));
    if (m_entryCount)
        lst.setValue(p + QStringLiteral("EntryCount"), QString::number(*m_entryCount));
    if (m_encrypted)
        lst.setValue(p + QStringLiteral("Encrypted"), boolText(*m_encrypted));
    if (!m_result.isEmpty())
        lst.setValue(p + QStringLiteral("Result"), m_result);
    lst.setValue(p + QStringLiteral("Checked"), boolText(m_checked));
    lst.setValue(p + QStringLiteral("Visible"), boolText(m_visible));
}

// The day is the local one: a build at 23:30 UTC belongs to the next day where local time is two
// hours ahead. Without a valid build time the file date text decides, and the result may be
// invalid.
QDate HistoryEntry::day(const ShortDateFormat& format) const {
    if (m_buildTime.isValid())
        return m_buildTime.toLocalTime().date();
    return format.parseAnyFormat(m_fileDate);
}

QString HistoryEntry::archivePath() const {
    // True when no delimiter has to be added: an empty folder gives the bare file name, and either
    // kind of slash at the end is accepted on every platform.
    const bool joined =
        m_zipFolder.isEmpty() || m_zipFolder.endsWith(u'/') || m_zipFolder.endsWith(u'\\');
    return joined ? m_zipFolder + m_fileName : m_zipFolder + Platform::pathDelim() + m_fileName;
}

// ---- HistoryList -------------------------------------------------------------

int HistoryList::checkedCount() const {
    // Hidden entries count too, and addFile can leave one checked, so this may exceed
    // checkedVisibleCount.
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
    // Read before the call, since the move into the parameter could otherwise empty zipFile before
    // its flag is read.
    const bool shown = zipFile->m_visible;
    return m_items.add(std::move(zipFile), shown);
}

void HistoryList::removeFile(const HistoryEntry* zipFile) {
    m_items.remove(zipFile);
}

void HistoryList::removeCheckedVisible() {
    m_items.removeVisibleIf([](const HistoryEntry& f) { return f.checked(); });
}

// Moves the accepted entries to the caller with their places in the list and the view, both
// numbered as before anything was taken; -1 means not shown. Taking A and C from A, B, C gives
// indexes 0 and 2, which is the numbering restore expects.
std::vector<HistoryList::Removed>
HistoryList::take(const std::function<bool(const HistoryEntry&, bool shown)>& taken) {
    FilteredList<HistoryEntry>& items = m_items;
    std::vector<const HistoryEntry*> viewOrder;
    // Must precede releaseAll, which empties the view. The pointers stay usable because moving a
    // unique_ptr does not move its entry.
    items.forEachVisible([&](const HistoryEntry& e) { viewOrder.push_back(&e); });
    std::vector<HistoryList::Removed> out;
    std::vector<std::unique_ptr<HistoryEntry>> kept;
    auto all = items.releaseAll();
    for (size_t i = 0; i < all.size(); ++i) {
        const auto v = std::find(viewOrder.begin(), viewOrder.end(), all[i].get());
        const int visibleIndex = v == viewOrder.end() ? -1 : int(v - viewOrder.begin());
        if (taken(*all[i], visibleIndex >= 0))
            out.push_back({int(i), visibleIndex, std::move(all[i])});
        else
            kept.push_back(std::move(all[i]));
    }
    // viewOrder still names the taken entries; setAll looks each pointer up among the kept items
    // before using it, so those drop out and the rest keep their order.
    items.setAll(std::move(kept), viewOrder, [](const HistoryEntry& e) { return e.visible(); });
    return out;
}

std::vector<HistoryList::Removed> HistoryList::takeCheckedVisible() {
    return take([](const HistoryEntry& e, bool shown) { return shown && e.checked(); });
}

std::vector<HistoryList::Removed> HistoryList::takeAll() {
    return take([](const HistoryEntry&, bool) { return true; });
}

void HistoryList::restore(std::vector<Removed> entries) {
    // Ascending order makes each index right when its turn comes: with only B left, A goes in at 0
    // and then C at 2, giving A, B, C again.
    std::sort(entries.begin(), entries.end(),
              [](const Removed& a, const Removed& b) { return a.index < b.index; });
    std::vector<const HistoryEntry*> view;
    m_items.forEachVisible([&](const HistoryEntry& e) { view.push_back(&e); });
    auto items = m_items.releaseAll();
    // Visible places in ascending order too, each counted in the view as it
    // stood with the entries before it back.
    std::vector<const Removed*> byView;
    for (Removed& r : entries) {
        // The filter may have changed since the entry was taken, so visibility is worked out anew.
        r.entry->m_visible = matchesDateFilter(*r.entry);
        if (r.entry->m_visible)
            byView.push_back(&r);
    }
    // Entries that were hidden when taken have no place in the view. INT_MAX sorts them last, and
    // the stable sort keeps them in list order.
    std::stable_sort(byView.begin(), byView.end(), [](const Removed* a, const Removed* b) {
        return (a->visibleIndex < 0 ? INT_MAX : a->visibleIndex) <
               (b->visibleIndex < 0 ? INT_MAX : b->visibleIndex);
    });
    for (const Removed* r : byView) {
        const size_t at =
            r->visibleIndex < 0 ? view.size() : std::min(size_t(r->visibleIndex), view.size());
        view.insert(view.begin() + qsizetype(at), r->entry.get());
    }
    // Has to follow the view loop, which still reads the entry pointers that are moved away here.
    // An index beyond a list that has since shrunk becomes an append.
    for (Removed& r : entries) {
        const size_t at = std::min(size_t(r.index), items.size());
        items.insert(items.begin() + qsizetype(at), std::move(r.entry));
    }
    m_items.setAll(std::move(items), view, [](const HistoryEntry& e) { return e.visible(); });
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

// The entry must belong to this list, as show() adds the pointer without looking it up. Hiding
// also clears the check mark; an unchanged state returns early and leaves the mark alone.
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
    // Showing and hiding alter only the view, not the items being walked, so the loop is
    // undisturbed. Newly shown entries go to the end of the view in list order.
    m_items.forEach([&](HistoryEntry& f) { setFileVisibility(&f, matchesDateFilter(f)); });
}

// Entries already in the list are not tested again here; the new source counts from the next match
// on.
void HistoryList::setToday(std::function<QDate()> today) {
    m_today = std::move(today);
}

void HistoryList::setDateFormat(ShortDateFormat format) {
    m_dateFormat = std::move(format);
    // A new format can change the day of entries that have no valid build time, so all are tested
    // again.
    m_items.forEach([&](HistoryEntry& f) { setFileVisibility(&f, matchesDateFilter(f)); });
}

bool HistoryList::matchesDateFilter(const HistoryEntry& zipFile) const {
    if (m_dateFilter == DateFilter::None)
        return true;
    const QDate d = zipFile.day(m_dateFormat);
    // An entry without a readable day passes only when no filter is set.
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
        // Seven days back always lands in the preceding ISO week, even over New Year: from 3
        // January 2025, in week 1, to 27 December 2024, in week 52 of 2024.
        return isoWeekOf(d) == isoWeekOf(t.addDays(-7));
    case DateFilter::ThisMonth:
        return d.year() == t.year() && d.month() == t.month();
    case DateFilter::PreviousMonth:
        // In January the preceding month is December of the year before, which the plain month + 1
        // comparison below cannot match.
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
    // Set before the entries are read, because addFile tests each against it. Entries already in
    // the list stay, and loaded ones follow them.
    m_dateFilter =
        strToDateFilter(lst.getValue(prefix + QStringLiteral("DateFilter")), DateFilter::None);
    const int n = readCount(lst, prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        // A record without a project name is skipped and the numbering goes on, so a gap loses
        // only that record.
        if (auto entry = HistoryEntry::loadFromList(lst, recordPrefix(prefix, i)))
            addFile(std::make_unique<HistoryEntry>(std::move(*entry)));
    }
}

void HistoryList::saveToList(NameValueList& lst, const QString& prefix) const {
    lst.setValue(prefix + QStringLiteral("DateFilter"), dateFilterToStr(m_dateFilter));
    lst.setValue(prefix + u'N', QString::number(count()));
    // Hidden entries are saved too, numbered from 1 as loadFromList reads them. The order of the
    // view is not saved; after loading into an empty list it follows list order.
    for (int i = 0; i < count(); ++i)
        m_items.at(i)->saveToList(lst, recordPrefix(prefix, i + 1));
}

// False means the file does not exist and the list is unchanged. True does not promise that any
// record was found.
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
