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
    FProjectName.clear();
    FVersion.clear();
    FFileName.clear();
    FZIPFolder.clear();
    FFileDate.clear();
    FChecked = false;
    FVisible = true;
}

void HistoryEntry::Assign(const HistoryEntry& ZIPFile) {
    if (&ZIPFile == this)
        return;
    FProjectName = ZIPFile.FProjectName;
    FVersion = ZIPFile.FVersion;
    FFileName = ZIPFile.FFileName;
    FZIPFolder = ZIPFile.FZIPFolder;
    FFileDate = ZIPFile.FFileDate;
    FChecked = ZIPFile.FChecked;
    FVisible = ZIPFile.FVisible;
}

bool HistoryEntry::LoadFromList(StringList& lst, const QString& P) {
    const QString name = lst.GetValue(P + QStringLiteral("ProjectName"));
    if (name.isEmpty())
        return false;
    FProjectName = name;
    FVersion = lst.GetValue(P + QStringLiteral("Version"));
    FFileName = lst.GetValue(P + QStringLiteral("FileName"));
    FZIPFolder = lst.GetValue(P + QStringLiteral("ZIPFolder"));
    FFileDate = lst.GetValue(P + QStringLiteral("FileDate"));
    FChecked = lst.GetValue(P + QStringLiteral("Checked")) == QLatin1String("1");
    FVisible = lst.GetValue(P + QStringLiteral("Visible")) != QLatin1String("0");
    return true;
}

void HistoryEntry::SaveToList(StringList& lst, const QString& P) const {
    lst.SetValue(P + QStringLiteral("ProjectName"), FProjectName);
    lst.SetValue(P + QStringLiteral("Version"), FVersion);
    lst.SetValue(P + QStringLiteral("FileName"), FFileName);
    lst.SetValue(P + QStringLiteral("ZIPFolder"), FZIPFolder);
    lst.SetValue(P + QStringLiteral("FileDate"), FFileDate);
    lst.SetValue(P + QStringLiteral("Checked"), boolText(FChecked));
    lst.SetValue(P + QStringLiteral("Visible"), boolText(FVisible));
}

// ---- HistoryList -------------------------------------------------------------

HistoryList::HistoryList() = default;
HistoryList::~HistoryList() {
    Clear();
}

int HistoryList::CheckedCount() const {
    return int(
        std::count_if(FList.begin(), FList.end(), [](const auto& f) { return f->Checked(); }));
}

int HistoryList::CheckedVisibleCount() const {
    return int(std::count_if(FVisibleList.begin(), FVisibleList.end(),
                             [](const HistoryEntry* f) { return f->Checked(); }));
}

HistoryEntry* HistoryList::GetZIPFile(int I) const {
    if (I < 0 || I >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return FList[size_t(I)].get();
}

HistoryEntry* HistoryList::GetVisibleFile(int I) const {
    if (I < 0 || I >= VisibleCount())
        throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
    return FVisibleList[size_t(I)];
}

int HistoryList::IndexOf(const HistoryEntry* ZIPFile) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == ZIPFile)
            return int(i);
    return -1;
}

int HistoryList::VisibleIndexOf(const HistoryEntry* ZIPFile) const {
    const auto it = std::find(FVisibleList.begin(), FVisibleList.end(), ZIPFile);
    return it == FVisibleList.end() ? -1 : int(it - FVisibleList.begin());
}

int HistoryList::AddFile(std::unique_ptr<HistoryEntry> ZIPFile) {
    HistoryEntry* f = ZIPFile.get();
    f->FVisible = MatchesDateFilter(*f);
    FList.push_back(std::move(ZIPFile));
    if (f->FVisible)
        FVisibleList.push_back(f);
    return Count() - 1;
}

void HistoryList::RemoveFile(HistoryEntry* ZIPFile) {
    const int v = VisibleIndexOf(ZIPFile);
    if (v >= 0)
        FVisibleList.erase(FVisibleList.begin() + v);
    const int i = IndexOf(ZIPFile);
    if (i >= 0)
        FList.erase(FList.begin() + i);
}

void HistoryList::RemoveCheckedVisible() {
    for (int i = Count() - 1; i >= 0; --i) {
        HistoryEntry* f = FList[size_t(i)].get();
        if (f->Visible() && f->Checked())
            RemoveFile(f);
    }
}

void HistoryList::Clear() {
    FVisibleList.clear();
    FList.clear();
}

void HistoryList::CheckAll() {
    for (HistoryEntry* f : FVisibleList)
        f->SetChecked(true);
}

void HistoryList::UnCheckAll() {
    for (HistoryEntry* f : FVisibleList)
        f->SetChecked(false);
}

void HistoryList::SetFileVisibility(HistoryEntry* ZIPFile, bool Visible) {
    if (!ZIPFile || ZIPFile->FVisible == Visible)
        return;
    ZIPFile->FVisible = Visible;
    if (Visible) {
        FVisibleList.push_back(ZIPFile);
    } else {
        const int v = VisibleIndexOf(ZIPFile);
        if (v >= 0)
            FVisibleList.erase(FVisibleList.begin() + v);
        ZIPFile->SetChecked(false);
    }
}

void HistoryList::SetDateFilter(TDateFilter Value) {
    if (Value == FDateFilter)
        return;
    FDateFilter = Value;
    for (const auto& f : FList)
        SetFileVisibility(f.get(), MatchesDateFilter(*f));
}

void HistoryList::SetToday(std::function<QDate()> Today) {
    FToday = std::move(Today);
}

bool HistoryList::MatchesDateFilter(const HistoryEntry& ZIPFile) const {
    if (FDateFilter == dfNone)
        return true;
    const QDate d = Platform::ParseShortDate(ZIPFile.FileDate());
    if (!d.isValid())
        return false;
    const QDate t = FToday ? FToday() : Platform::Now().date();
    switch (FDateFilter) {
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
    FDateFilter = StrToDateFilter(lst.GetValue(Prefix + QStringLiteral("DateFilter")), dfNone);
    const int n = ReadCount(lst, Prefix + u'N');
    for (int i = 1; i <= n; ++i) {
        auto entry = std::make_unique<HistoryEntry>();
        if (entry->LoadFromList(lst, RecordPrefix(Prefix, i)))
            AddFile(std::move(entry));
    }
}

void HistoryList::SaveToList(StringList& lst, const QString& Prefix) const {
    lst.SetValue(Prefix + QStringLiteral("DateFilter"), DateFilterToStr(FDateFilter));
    lst.SetValue(Prefix + u'N', QString::number(Count()));
    for (int i = 0; i < Count(); ++i)
        FList[size_t(i)]->SaveToList(lst, RecordPrefix(Prefix, i + 1));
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
