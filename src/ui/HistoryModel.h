#pragma once
// The history list's rows, read on demand from the entries of a
// HistoryList that pass its period filter: no row data of its own.
// Deletions go through the model so that its views follow each entry
// (ListRowsModel).

#include "ui/ListRowsModel.h"

class HistoryList;
class HistoryEntry;

class HistoryModel : public ListRowsModel {
    Q_OBJECT
public:
    enum Column {
        DateColumn,
        ProjectColumn,
        VersionColumn,
        FileNameColumn,
        FolderColumn,
        ColumnCount
    };

    explicit HistoryModel(HistoryList& history, QObject* parent = nullptr);

    // The shown entry at Row, or none.
    HistoryEntry* zipFile(int row) const;

    // HistoryList::removeCheckedVisible and HistoryList::clear.
    void removeCheckedShown();
    void removeAll();

private:
    std::vector<void*> shownItems() const override;
    QVariant cellText(const void* item, int column) const override;
    bool isChecked(const void* item) const override;
    void setChecked(void* item, bool checked) override;

    HistoryList& m_history;
};
