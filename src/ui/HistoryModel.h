#pragma once
// The history list's rows, read on demand from the entries of a
// HistoryList that pass its period filter: no row data of its own.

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

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The shown entry at Row, or none.
    HistoryEntry* zipFile(int row) const;

private:
    int visibleCount() const override;

    HistoryList& m_history;
};
