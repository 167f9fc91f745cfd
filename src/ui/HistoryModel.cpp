#include "ui/HistoryModel.h"

#include "store/History.h"
#include "ui/CheckListView.h"

namespace {

struct TColumnInfo {
    const char* caption;
    int width;
};

constexpr TColumnInfo kColumns[TZIPFilesModel::zcCount] = {
    {"Date", 90},          {"Project Name", 120},  {"Version", 80},
    {"ZIP Filename", 220}, {"Output Folder", 220},
};

} // namespace

TZIPFilesModel::TZIPFilesModel(HistoryList& history, QObject* parent)
    : QAbstractTableModel(parent), m_history(history), m_rows(history.visibleCount()) {}

QString TZIPFilesModel::columnCaption(int column) {
    return QString::fromLatin1(kColumns[column].caption);
}
int TZIPFilesModel::columnWidth(int column) {
    return kColumns[column].width;
}

int TZIPFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int TZIPFilesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : zcCount;
}

HistoryEntry* TZIPFilesModel::zipFile(int row) const {
    if (row < 0 || row >= m_rows || row >= m_history.visibleCount())
        return nullptr;
    return m_history.getVisibleFile(row);
}

QVariant TZIPFilesModel::data(const QModelIndex& index, int role) const {
    const HistoryEntry* f = zipFile(index.row());
    if (!f)
        return QVariant();
    if (role == Qt::DecorationRole && index.column() == zcDate)
        return checkImage(f->checked());
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case zcDate:
        return f->fileDate();
    case zcProject:
        return f->projectName();
    case zcVersion:
        return f->version();
    case zcFileName:
        return f->fileName();
    case zcFolder:
        return f->zipFolder();
    default:
        return QVariant();
    }
}

QVariant TZIPFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < zcCount)
        return columnCaption(section);
    return QVariant();
}

Qt::ItemFlags TZIPFilesModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TZIPFilesModel::refresh() {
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
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, zcCount - 1));
}

void TZIPFilesModel::refreshRow(int row) {
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, 0), index(row, zcCount - 1));
}
