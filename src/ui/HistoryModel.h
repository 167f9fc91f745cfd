#pragma once
// The history list's rows, read on demand from the entries of a
// HistoryList that pass its period filter: no row data of its own.

#include <QAbstractTableModel>

class HistoryList;
class HistoryEntry;

class TZIPFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { zcDate, zcProject, zcVersion, zcFileName, zcFolder, zcCount };

    explicit TZIPFilesModel(HistoryList& History, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // The shown entry at Row, or none.
    HistoryEntry* ZIPFile(int Row) const;
    // Takes the list's current length and repaints every row.
    void Refresh();
    void RefreshRow(int Row);

    static QString ColumnCaption(int Column);
    static int ColumnWidth(int Column);

private:
    HistoryList& m_history;
    int m_rows = 0;
};
