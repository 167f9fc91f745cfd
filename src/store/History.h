#pragma once
// The history of created archives: one entry per archive written, the whole
// list with its period filter, and their record form (file ziplist.txt).

#include "store/StringList.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Order = the entries of the period box: index and ordinal are the same.
enum TDateFilter {
    dfNone = 0,
    dfToday,
    dfYesterday,
    dfThisWeek,
    dfPreviousWeek,
    dfThisMonth,
    dfPreviousMonth,
    dfThisYear,
    dfPreviousYear
};

QString DateFilterToStr(TDateFilter Filter);
// Exact text (letter case matters); Default for any other text.
TDateFilter StrToDateFilter(const QString& Text, TDateFilter Default);
// Ordinal 0 to 8; Default otherwise.
TDateFilter IntToDateFilter(int I, TDateFilter Default);

class HistoryEntry {
public:
    HistoryEntry();
    explicit HistoryEntry(const HistoryEntry* ZIPFile); // copy, or defaults for null
    HistoryEntry(const HistoryEntry&) = delete;
    HistoryEntry& operator=(const HistoryEntry&) = delete;

    void Clear();
    void Assign(const HistoryEntry& ZIPFile);
    bool LoadFromList(StringList& lst, const QString& P);
    void SaveToList(StringList& lst, const QString& P) const;

    const QString& ProjectName() const { return FProjectName; }
    void SetProjectName(const QString& Value) { FProjectName = Value; }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& Value) { FVersion = Value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    const QString& ZIPFolder() const { return FZIPFolder; }
    void SetZIPFolder(const QString& Value) { FZIPFolder = Value; }
    // The day of the build in the user's short date format.
    const QString& FileDate() const { return FFileDate; }
    void SetFileDate(const QString& Value) { FFileDate = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    bool Visible() const { return FVisible; }

private:
    friend class HistoryList;

    QString FProjectName;
    QString FVersion;
    QString FFileName;
    QString FZIPFolder;
    QString FFileDate;
    bool FChecked = false;
    bool FVisible = true;
};

class HistoryList {
public:
    HistoryList();
    ~HistoryList();
    HistoryList(const HistoryList&) = delete;
    HistoryList& operator=(const HistoryList&) = delete;

    int Count() const { return int(FList.size()); }
    int VisibleCount() const { return int(FVisibleList.size()); }
    int CheckedCount() const;
    int CheckedVisibleCount() const;
    HistoryEntry* GetZIPFile(int I) const;
    HistoryEntry* GetVisibleFile(int I) const;

    // Visibility follows the filter and today's date; the list takes ownership.
    int AddFile(std::unique_ptr<HistoryEntry> ZIPFile);
    void RemoveFile(HistoryEntry* ZIPFile);
    void RemoveCheckedVisible();
    void Clear(); // the filter stays
    void CheckAll();
    void UnCheckAll();
    void SetFileVisibility(HistoryEntry* ZIPFile, bool Visible);

    TDateFilter DateFilter() const { return FDateFilter; }
    void SetDateFilter(TDateFilter Value);
    bool MatchesDateFilter(const HistoryEntry& ZIPFile) const;

    // Today's date for the filters; tests fix it, the program leaves the
    // default (the local date now).
    void SetToday(std::function<QDate()> Today);

    void LoadFromList(StringList& lst, const QString& Prefix);
    void SaveToList(StringList& lst, const QString& Prefix) const;
    bool LoadFromFile(const QString& FileName, const QString& Prefix);
    void SaveToFile(const QString& FileName, const QString& Prefix) const;

private:
    int IndexOf(const HistoryEntry* ZIPFile) const;
    int VisibleIndexOf(const HistoryEntry* ZIPFile) const;

    std::vector<std::unique_ptr<HistoryEntry>> FList;
    std::vector<HistoryEntry*> FVisibleList; // not owning
    TDateFilter FDateFilter = dfNone;
    std::function<QDate()> FToday;
};
