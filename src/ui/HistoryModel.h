#pragma once
// The history list's rows, read on demand from the entries of a
// HistoryList that pass its period filter: no row data of its own.
// Deletions go through the model so that its views follow each entry
// (ListRowsModel); they hand the entries back, with their places, so that
// they can be restored.

#include "store/History.h"
#include "ui/ListRowsModel.h"

class HistoryModel : public ListRowsModel {
    Q_OBJECT
public:
    enum Column {
        DateColumn,
        ProjectColumn,
        VersionColumn,
        FileNameColumn,
        FolderColumn,
        SizeColumn,
        EntriesColumn,
        ResultColumn,
        EncryptedColumn,
        ColumnCount
    };
    // What a column sorts by: times, bytes and counts as numbers (an
    // unknown one first), the rest as its text.
    static constexpr int kSortRole = Qt::UserRole;

    explicit HistoryModel(HistoryList& history, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The shown entry at Row, or none.
    HistoryEntry* zipFile(int row) const;
    // The row of a shown entry, or -1.
    int row(const HistoryEntry* entry) const { return rowOf(entry); }

    // HistoryList::takeCheckedVisible, takeAll, and the one shown Entry.
    std::vector<HistoryList::Removed> removeCheckedShown();
    std::vector<HistoryList::Removed> removeAll();
    std::vector<HistoryList::Removed> removeEntry(const HistoryEntry* entry);
    // Puts entries removed above back (HistoryList::restore).
    void restore(std::vector<HistoryList::Removed> entries);

private:
    std::vector<HistoryList::Removed>
    removeWhere(const std::function<bool(const HistoryEntry&, bool shown)>& taken);
    std::vector<void*> shownItems() const override;
    QVariant cellText(const void* item, int column) const override;
    QVariant sortValue(const HistoryEntry& entry, int column) const;
    bool isChecked(const void* item) const override;
    void setChecked(void* item, bool checked) override;

    HistoryList& m_history;
};
