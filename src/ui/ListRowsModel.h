#pragma once
// The rows of a list view, read on demand from the visible items of a
// filtered list (projects, history). The model keeps only how many rows it
// has announced to its views; refresh() brings that count in step with the
// list after the list has changed.

#include <QAbstractTableModel>
#include <QStringList>

#include <span>

// A column's caption and its width at the standard font size.
struct ListColumn {
    const char* caption;
    int width;
};

class ListRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Takes the list's current length and repaints every row; rows keep
    // their place, so a view's selection stays on its row number.
    void refresh();
    // Repaints one row.
    void refreshRow(int row);

    // The column's width at the standard font size.
    int columnWidth(int column) const { return m_widths.value(column); }

protected:
    ListRowsModel(std::span<const ListColumn> columns, int rows, QObject* parent);

    // How many items the list shows now.
    virtual int visibleCount() const = 0;
    // True when Row is announced and the list still has it.
    bool hasRow(int row) const { return row >= 0 && row < m_rows && row < visibleCount(); }

private:
    QStringList m_captions;
    QList<int> m_widths;
    int m_rows = 0;
};
