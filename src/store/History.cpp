#include "store/History.h"

#include "platform/Platform.h"
#include "store/VHashedStringList.h"
#include "store/Project.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 9> kFilterTexts = {
    "dfNone",      "dfToday",         "dfYesterday", "dfThisWeek",    "dfPreviousWeek",
    "dfThisMonth", "dfPreviousMonth", "dfThisYear",  "dfPreviousYear"};

QString boolText(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// ISO 8601 week together with its week-numbering year, so that the days of
// one Monday-to-Sunday week compare equal across a new year.
struct IsoWeek {
    int Year = 0;
    int Week = 0;
    bool operator==(const IsoWeek&) const = default;
};

IsoWeek isoWeekOf(const QDate& D) {
    IsoWeek w;
    w.Week = D.weekNumber(&w.Year);
    return w;
}

} // namespace

QString DateFilterToStr(TDateFilter Filter) {
    const int i = int(Filter);
    if (i < 0 || i >= int(kFilterTexts.size()))
        return QString::fromLatin1(kFilterTexts[0]);
    return QString::fromLatin1(kFilterTexts[size_t(i)]);
}

TDateFilter StrToDateFilter(const QString& Text, TDateFilter Default) {
    for (size_t i = 0; i < kFilterTexts.size(); ++i)
        if (Text == QLatin1String(kFilterTexts[i]))
            return TDateFilter(i);
    return Default;
}

TDateFilter IntToDateFilter(int I, TDateFilter Default) {
    return I >= 0 && I < int(kFilterTexts.size()) ? TDateFilter(I) : Default;
}

// ---- HistoryEntry ---------------------------------------------------------------

HistoryEntry::HistoryEntry() = default;

HistoryEntry::HistoryEntry(const HistoryEntry* ZIPFile) {
    if (ZIPFile)
        Assign(*ZIPFile);
}

void HistoryEntry::Clear() {
    m_projectName.clear();
    m_version.clear();
    m_fileName.clear();
    m_zipFolder.clear();
    m_fileDate.clear();
    m_checked = false;
    m_visible = true;
}

void HistoryEntry::Assign(const HistoryEntry& ZIPFile) {
    if (&ZIPFile == this)
        return;
    m_projectName = ZIPFile.m_projectName;
    m_version = ZIPFile.m_version;
    m_fileName = ZIPFile.m_fileName;
    m_zipFolder = ZIPFile.m_zipFolder;
    m_fileDate = ZIPFile.m_fileDate;
    m_checked = ZIPFile.m_checked;
    m_visible = ZIPFile.m_visible;
}

bool HistoryEntry::LoadFromList(StringList& lst, const QString& P) {
    const QString name = lst.GetValue(P + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return false;
    m_projectName = name;
    m_version = lst.GetValue(P + QStringLiteral("Version"));
    m_fileName = lst.GetValue(P + QStringLiteral("FileName"));
    m_zipFolder = lst.GetValue(P + QStringLiteral("ZIPFolder"));
    m_fileDate = lst.GetValue(P + QStringLiteral("FileDate"));
    m_checked = lst.GetValue(P + QStringLiteral("Checked")) == QLatin1String("1");
    m_visible = lst.GetValue(P + QStringLiteral("Visible")) != QLatin1String("0");
    return true;
}

void HistoryEntry::SaveToList(StringList& lst, const QString& P) const {
    lst.SetValue(P + QStringLiteral("ProjectName"), m_projectName);
    lst.SetValue(P + QStringLiteral("Version"), m_version);
    lst.SetValue(P + QStringLiteral("FileName"), m_fileName);
    lst.SetValue(P + QStringLiteral("ZIPFolder"), m_zipFolder);
    lst.SetValue(P + QStringLiteral("FileDate"), m_fileDate);
    lst.SetValue(P + QStringLiteral("Checked"), boolText(m_checked));
    lst.SetValue(P + QStringLiteral("Visible"), boolText(m_visible));
}

// ---- HistoryList -------------------------------------------------------------

HistoryList::HistoryList() = default;
HistoryList::~HistoryList() {
    Clear();
}

int HistoryList::CheckedCount() const {
    return int(
        std::count_if(m_list.begin(), m_list.end(), [](const auto& f) { return f->Checked(); }));
}

int HistoryList::CheckedVisibleCount() const {
    return int(std::count_if(m_visibleList.begin(), m_visibleList.end(),
                             [](const HistoryEntry* f) { return f->Checked(); }));
}

HistoryEntry* HistoryList::GetZIPFile(int I) const {
    if (I < 0 || I >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return m_list[size_t(I)].get();
}

HistoryEntry* HistoryList::GetVisibleFile(int I) const {
    if (I < 0 || I >= VisibleCount())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return m_visibleList[size_t(I)];
}

int HistoryList::IndexOf(const HistoryEntry* ZIPFile) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == ZIPFile)
            return int(i);
    return -1;
}

int HistoryList::VisibleIndexOf(const HistoryEntry* ZIPFile) const {
    const auto it = std::find(m_visibleList.begin(), m_visibleList.end(), ZIPFile);
    return it == m_visibleList.end() ? -1 : int(it - m_visibleList.begin());
}

int HistoryList::AddFile(std::unique_ptr<HistoryEntry> ZIPFile) {
    HistoryEntry* f = ZIPFile.get();
    f->m_visible = MatchesDateFilter(*f);
    m_list.push_back(std::move(ZIPFile));
    if (f->m_visible)
        m_visibleList.push_back(f);
    return Count() - 1;
}

void HistoryList::RemoveFile(HistoryEntry* ZIPFile) {
    const int v = VisibleIndexOf(ZIPFile);
    if (v >= 0)
        m_visibleList.erase(m_visibleList.begin() + v);
    const int i = IndexOf(ZIPFile);
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
}

void HistoryList::RemoveCheckedVisible() {
    for (int i = Count() - 1; i >= 0; --i) {
        HistoryEntry* f = m_list[size_t(i)].get();
        if (f->Visible() && f->Checked())
            RemoveFile(f);
    }
}

void HistoryList::Clear() {
    m_visibleList.clear();
    m_list.clear();
}

void HistoryList::CheckAll() {
    for (HistoryEntry* f : m_visibleList)
        f->SetChecked(true);
}

void HistoryList::UnCheckAll() {
    for (HistoryEntry* f : m_visibleList)
        f->SetChecked(false);
}

void HistoryList::SetFileVisibility(HistoryEntry* ZIPFile, bool Visible) {
    if (!ZIPFile || ZIPFile->m_visible == Visible)
        return;
    ZIPFile->m_visible = Visible;
    if (Visible) {
        m_visibleList.push_back(ZIPFile);
    } else {
        const int v = VisibleIndexOf(ZIPFile);
        if (v >= 0)
            m_visibleList.erase(m_visibleList.begin() + v);
        ZIPFile->SetChecked(false);
    }
}

void HistoryList::SetDateFilter(TDateFilter Value) {
    if (Value == m_dateFilter)
        return;
    m_dateFilter = Value;
    for (const auto& f : m_list)
        SetFileVisibility(f.get(), MatchesDateFilter(*f));
}

void HistoryList::SetToday(std::function<QDate()> Today) {
    m_today = std::move(Today);
}

bool HistoryList::MatchesDateFilter(const HistoryEntry& ZIPFile) const {
    if (m_dateFilter == dfNone)
        return true;
    const QDate d = Platform::ParseShortDate(ZIPFile.FileDate());
    if (!d.isValid())
        return false;
    const QDate t = m_today ? m_today() : Platform::Now().date();
    switch (m_dateFilter) {
    case dfNone:
        return true;
    case dfToday:
        return d == t;
    case dfYesterday:
        return d == t.addDays(-1);
    // The week filters compare ISO weeks with their week-numbering year: a
    // Monday-to-Sunday week that spans New Year is still one week.
    case dfThisWeek:
        return isoWeekOf(d) == isoWeekOf(t);
    case dfPreviousWeek:
        return isoWeekOf(d) == isoWeekOf(t.addDays(-7));
    case dfThisMonth:
        return d.year() == t.year() && d.month() == t.month();
    case dfPreviousMonth:
        if (t.month() == 1)
            return d.year() + 1 == t.year() && d.month() == 12;
        return d.year() == t.year() && d.month() + 1 == t.month();
    case dfThisYear:
        return d.year() == t.year();
    case dfPreviousYear:
        return d.year() + 1 == t.year();
    }
    return false;
}

void HistoryList::LoadFromList(StringList& lst, const QString& Prefix) {
    m_dateFilter = StrToDateFilter(lst.GetValue(Prefix + QStringLiteral("DateFilter")), dfNone);
    const int n = ReadCount(lst, Prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        auto entry = std::make_unique<HistoryEntry>();
        if (entry->LoadFromList(lst, RecordPrefix(Prefix, i)))
            AddFile(std::move(entry));
    }
}

void HistoryList::SaveToList(StringList& lst, const QString& Prefix) const {
    lst.SetValue(Prefix + QStringLiteral("DateFilter"), DateFilterToStr(m_dateFilter));
    lst.SetValue(Prefix + u'N', QString::number(Count()));
    for (int i = 0; i < Count(); ++i)
        m_list[size_t(i)]->SaveToList(lst, RecordPrefix(Prefix, i + 1));
}

bool HistoryList::LoadFromFile(const QString& FileName, const QString& Prefix) {
    if (!Platform::FileExists(FileName))
        return false;
    TVHashedStringList lst(256);
    lst.LoadFromFile(FileName);
    LoadFromList(lst, Prefix);
    return true;
}

void HistoryList::SaveToFile(const QString& FileName, const QString& Prefix) const {
    TVHashedStringList lst(256);
    SaveToList(lst, Prefix);
    lst.SaveToFile(FileName);
}
