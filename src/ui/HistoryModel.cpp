#include "ui/HistoryModel.h"

#include "store/History.h"
#include "ui/CheckListView.h"

namespace {

struct TColumnInfo {
    const char* Caption;
    int Width;
};

constexpr TColumnInfo kColumns[TZIPFilesModel::zcCount] = {
    {"Date", 90},          {"Project Name", 120},  {"Version", 80},
    {"ZIP Filename", 220}, {"Output Folder", 220},
};

} // namespace

TZIPFilesModel::TZIPFilesModel(HistoryList& History, QObject* Parent)
    : QAbstractTableModel(Parent), m_history(History), m_rows(History.VisibleCount()) {}

QString TZIPFilesModel::ColumnCaption(int Column) {
    return QString::fromLatin1(kColumns[Column].Caption);
}
int TZIPFilesModel::ColumnWidth(int Column) {
    return kColumns[Column].Width;
}

int TZIPFilesModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : m_rows;
}
int TZIPFilesModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : zcCount;
}

HistoryEntry* TZIPFilesModel::ZIPFile(int Row) const {
    if (Row < 0 || Row >= m_rows || Row >= m_history.VisibleCount())
        return nullptr;
    return m_history.GetVisibleFile(Row);
}

QVariant TZIPFilesModel::data(const QModelIndex& Index, int Role) const {
    const HistoryEntry* F = ZIPFile(Index.row());
    if (!F)
        return QVariant();
    if (Role == Qt::DecorationRole && Index.column() == zcDate)
        return CheckImage(F->Checked());
    if (Role != Qt::DisplayRole)
        return QVariant();
    switch (Index.column()) {
    case zcDate:
        return F->FileDate();
    case zcProject:
        return F->ProjectName();
    case zcVersion:
        return F->Version();
    case zcFileName:
        return F->FileName();
    case zcFolder:
        return F->ZIPFolder();
    default:
        return QVariant();
    }
}

QVariant TZIPFilesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < zcCount)
        return ColumnCaption(Section);
    return QVariant();
}

Qt::ItemFlags TZIPFilesModel::flags(const QModelIndex& Index) const {
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TZIPFilesModel::Refresh() {
    const int Rows = m_history.VisibleCount();
    if (Rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, Rows - 1);
        m_rows = Rows;
        endInsertRows();
    } else if (Rows < m_rows) {
        beginRemoveRows(QModelIndex(), Rows, m_rows - 1);
        m_rows = Rows;
        endRemoveRows();
    }
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, zcCount - 1));
}

void TZIPFilesModel::RefreshRow(int Row) {
    if (Row >= 0 && Row < m_rows)
        Q_EMIT dataChanged(index(Row, 0), index(Row, zcCount - 1));
}
