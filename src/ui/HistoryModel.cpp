#include "ui/HistoryModel.h"

#include "store/History.h"
#include "ui/CheckListView.h"

namespace {

constexpr ListColumn kColumns[HistoryModel::ColumnCount] = {
    {"Date", 90},          {"Project Name", 120},  {"Version", 80},
    {"ZIP Filename", 220}, {"Output Folder", 220},
};

} // namespace

HistoryModel::HistoryModel(HistoryList& history, QObject* parent)
    : ListRowsModel(kColumns, history.visibleCount(), parent), m_history(history) {}

int HistoryModel::visibleCount() const {
    return m_history.visibleCount();
}

HistoryEntry* HistoryModel::zipFile(int row) const {
    if (!hasRow(row))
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

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
