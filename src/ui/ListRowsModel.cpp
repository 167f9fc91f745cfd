#include "ui/ListRowsModel.h"

ListRowsModel::ListRowsModel(std::span<const ListColumn> columns, int rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows) {
    for (const ListColumn& c : columns) {
        m_captions << QString::fromLatin1(c.caption);
        m_widths << c.width;
    }
}

int ListRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ListRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_captions.size())
        return m_captions[section];
    return QVariant();
}

void ListRowsModel::refresh() {
    const int rows = visibleCount();
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void ListRowsModel::refreshRow(int row) {
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}
