#pragma once
// The history list's rows, read on demand from the entries of a
// HistoryList that pass its period filter: no row data of its own.

#include <QAbstractTableModel>

class HistoryList;
class HistoryEntry;

class HistoryModel : public QAbstractTableModel {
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The shown entry at Row, or none.
    HistoryEntry* zipFile(int row) const;
    // Takes the list's current length and repaints every row.
    void refresh();
    void refreshRow(int row);

    static QString columnCaption(int column);
    static int columnWidth(int column);

private:
    HistoryList& m_history;
    int m_rows = 0;
};
