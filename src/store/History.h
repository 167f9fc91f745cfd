#pragma once
// The history of created archives: one entry per archive written, the whole
// list with its period filter, and their record form (file ziplist.txt).

#include "store/FilteredList.h"
#include "store/NameValueList.h"
#include "store/ShortDateFormat.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Order = the entries of the period box: index and ordinal are the same.
enum class DateFilter {
    None = 0,
    Today,
    Yesterday,
    ThisWeek,
    PreviousWeek,
    ThisMonth,
    PreviousMonth,
    ThisYear,
    PreviousYear
};

QString dateFilterToStr(DateFilter filter);
// Exact text (letter case matters); fallback for any other text.
DateFilter strToDateFilter(const QString& text, DateFilter fallback);
// Ordinal 0 to 8; fallback otherwise.
DateFilter intToDateFilter(int i, DateFilter fallback);

class HistoryEntry {
public:
    // Reads the record under prefix P; nothing when its ProjectName is empty.
    static std::optional<HistoryEntry> loadFromList(NameValueList& lst, const QString& p);
    void saveToList(NameValueList& lst, const QString& p) const;

    const QString& projectName() const { return m_projectName; }
    void setProjectName(const QString& value) { m_projectName = value; }
    const QString& version() const { return m_version; }
    void setVersion(const QString& value) { m_version = value; }
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& value) { m_fileName = value; }
    const QString& zipFolder() const { return m_zipFolder; }
    void setZipFolder(const QString& value) { m_zipFolder = value; }
    // The day of the build in the user's short date format.
    const QString& fileDate() const { return m_fileDate; }
    void setFileDate(const QString& value) { m_fileDate = value; }
    bool checked() const { return m_checked; }
    void setChecked(bool value) { m_checked = value; }
    bool visible() const { return m_visible; }

    // What the build knew, and what a later check found. Records written
    // before these were kept have none of them: each is written only when
    // known, so such a record is saved back as it was read.
    // When the build ended (local time with its offset from UTC); invalid
    // when unknown. Where it is known it, not FileDate, says the day.
    const QDateTime& buildTime() const { return m_buildTime; }
    void setBuildTime(const QDateTime& value) { m_buildTime = value; }
    std::optional<qint64> archiveSize() const { return m_archiveSize; } // bytes
    void setArchiveSize(std::optional<qint64> value) { m_archiveSize = value; }
    std::optional<qint64> entryCount() const { return m_entryCount; }
    void setEntryCount(std::optional<qint64> value) { m_entryCount = value; }
    std::optional<bool> encrypted() const { return m_encrypted; }
    void setEncrypted(std::optional<bool> value) { m_encrypted = value; }
    // What last happened to the archive: kResultCreated, kResultUpdated,
    // kResultTestOk, kResultTestFailed; empty when unknown.
    const QString& result() const { return m_result; }
    void setResult(const QString& value) { m_result = value; }

    static constexpr char kResultCreated[] = "Created";
    static constexpr char kResultUpdated[] = "Updated";
    static constexpr char kResultTestOk[] = "Tested: OK";
    static constexpr char kResultTestFailed[] = "Tested: failed";

    // The day of the build: BuildTime's local date, else FileDate read in
    // Format or, where that fails, in whichever other short format alone
    // reads it (ShortDateFormat::parseAnyFormat). Invalid when unknown.
    QDate day(const ShortDateFormat& format) const;
    // The archive's full path: ZIP Folder and File Name joined.
    QString archivePath() const;

    bool operator==(const HistoryEntry&) const = default;

private:
    friend class HistoryList;

    QString m_projectName;
    QString m_version;
    QString m_fileName;
    QString m_zipFolder;
    QString m_fileDate;
    QDateTime m_buildTime;
    std::optional<qint64> m_archiveSize;
    std::optional<qint64> m_entryCount;
    std::optional<bool> m_encrypted;
    QString m_result;
    bool m_checked = false;
    bool m_visible = true;
};

class HistoryList {
public:
    HistoryList() = default;
    HistoryList(const HistoryList&) = delete;
    HistoryList& operator=(const HistoryList&) = delete;

    int count() const { return m_items.count(); }
    int visibleCount() const { return m_items.visibleCount(); }
    int checkedCount() const;
    int checkedVisibleCount() const;
    HistoryEntry* getZipFile(int i) const;
    HistoryEntry* getVisibleFile(int i) const;

    // Visibility follows the filter and today's date; the list takes ownership.
    int addFile(std::unique_ptr<HistoryEntry> zipFile);
    void removeFile(const HistoryEntry* zipFile);
    // Entries taken out of the list, each with the place it had, so that
    // they can be put back there.
    struct Removed {
        int index = 0;        // in the whole list
        int visibleIndex = 0; // in the view; -1 when it was not shown
        std::unique_ptr<HistoryEntry> entry;
    };
    // Takes out the entries that Taken accepts (it is told whether the entry
    // is shown) and hands them back in list order; the checked shown ones
    // (as removeCheckedVisible), or all (as clear).
    std::vector<Removed> take(const std::function<bool(const HistoryEntry&, bool shown)>& taken);
    std::vector<Removed> takeCheckedVisible();
    std::vector<Removed> takeAll();
    // Puts Entries back at the places they had, as far as the list still
    // reaches; their visibility follows the filter as it is now.
    void restore(std::vector<Removed> entries);
    void removeCheckedVisible();
    void clear(); // the filter stays
    void checkAll();
    void unCheckAll();
    void setFileVisibility(HistoryEntry* zipFile, bool visible);

    DateFilter dateFilter() const { return m_dateFilter; }
    void setDateFilter(DateFilter value);
    bool matchesDateFilter(const HistoryEntry& zipFile) const;

    // Today's date for the filters; tests fix it, the program leaves the
    // default (the local date now).
    void setToday(std::function<QDate()> today);
    // The format the entries' dates are read in for the filters: the one
    // the program's main chose, set before the history is loaded; until then
    // the system's.
    const ShortDateFormat& dateFormat() const { return m_dateFormat; }
    void setDateFormat(ShortDateFormat format);

    void loadFromList(NameValueList& lst, const QString& prefix);
    void saveToList(NameValueList& lst, const QString& prefix) const;
    bool loadFromFile(const QString& fileName, const QString& prefix);
    void saveToFile(const QString& fileName, const QString& prefix) const;

private:
    FilteredList<HistoryEntry> m_items;
    DateFilter m_dateFilter = DateFilter::None;
    std::function<QDate()> m_today;
    ShortDateFormat m_dateFormat = ShortDateFormat::system();
};
