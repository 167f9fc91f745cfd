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

    const QString& ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& Value) { m_projectName = Value; }
    const QString& Version() const { return m_version; }
    void SetVersion(const QString& Value) { m_version = Value; }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& Value) { m_fileName = Value; }
    const QString& ZIPFolder() const { return m_zipFolder; }
    void SetZIPFolder(const QString& Value) { m_zipFolder = Value; }
    // The day of the build in the user's short date format.
    const QString& FileDate() const { return m_fileDate; }
    void SetFileDate(const QString& Value) { m_fileDate = Value; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool Value) { m_checked = Value; }
    bool Visible() const { return m_visible; }

private:
    friend class HistoryList;

    QString m_projectName;
    QString m_version;
    QString m_fileName;
    QString m_zipFolder;
    QString m_fileDate;
    bool m_checked = false;
    bool m_visible = true;
};

class HistoryList {
public:
    HistoryList();
    ~HistoryList();
    HistoryList(const HistoryList&) = delete;
    HistoryList& operator=(const HistoryList&) = delete;

    int Count() const { return int(m_list.size()); }
    int VisibleCount() const { return int(m_visibleList.size()); }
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

    TDateFilter DateFilter() const { return m_dateFilter; }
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

    std::vector<std::unique_ptr<HistoryEntry>> m_list;
    std::vector<HistoryEntry*> m_visibleList; // not owning
    TDateFilter m_dateFilter = dfNone;
    std::function<QDate()> m_today;
};
