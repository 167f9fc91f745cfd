#include "ui/HistoryModel.h"

#include "store/History.h"
#include "ui/CheckListView.h"

namespace {

struct ColumnInfo {
    const char* caption;
    int width;
};

constexpr ColumnInfo kColumns[HistoryModel::ColumnCount] = {
    {"Date", 90},          {"Project Name", 120},  {"Version", 80},
    {"ZIP Filename", 220}, {"Output Folder", 220},
};

} // namespace

HistoryModel::HistoryModel(HistoryList& history, QObject* parent)
    : QAbstractTableModel(parent), m_history(history), m_rows(history.visibleCount()) {}

QString HistoryModel::columnCaption(int column) {
    return QString::fromLatin1(kColumns[column].caption);
}
int HistoryModel::columnWidth(int column) {
    return kColumns[column].width;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

HistoryEntry* HistoryModel::zipFile(int row) const {
    if (row < 0 || row >= m_rows || row >= m_history.visibleCount())
        return nullptr;
    return m_history.getVisibleFile(row);
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    const HistoryEntry* f = zipFile(index.row());
    if (!f)
        return QVariant();
    if (role == Qt::DecorationRole && index.column() == DateColumn)
        return checkImage(f->checked());
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case DateColumn:
        return f->fileDate();
    case ProjectColumn:
        return f->projectName();
    case VersionColumn:
        return f->version();
    case FileNameColumn:
        return f->fileName();
    case FolderColumn:
        return f->zipFolder();
    default:
        return QVariant();
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return columnCaption(section);
    return QVariant();
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void HistoryModel::refresh() {
    const int rows = m_history.visibleCount();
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
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

void HistoryModel::refreshRow(int row) {
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
