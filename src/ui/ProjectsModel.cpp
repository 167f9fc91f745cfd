#include "ui/ProjectsModel.h"

#include "store/Project.h"
#include "ui/CheckListView.h"

namespace {

struct TColumnInfo {
    const char* caption;
    int width;
};

constexpr TColumnInfo kColumns[TProjectsModel::pcCount] = {
    {"Project Name", 130},  {"Project Group", 80}, {"Version", 80},      {"Source Folder", 130},
    {"Output Folder", 130}, {"ZIP Filename", 130}, {"ZIP Password", 80}, {"Overwrite", 70},
};

} // namespace

TProjectsModel::TProjectsModel(TZIPProjectList& projects, QObject* parent)
    : QAbstractTableModel(parent), m_projects(projects), m_rows(projects.visibleCount()) {}

QString TProjectsModel::columnCaption(int column) {
    return QString::fromLatin1(kColumns[column].caption);
}
int TProjectsModel::columnWidth(int column) {
    return kColumns[column].width;
}

int TProjectsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int TProjectsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : pcCount;
}

TZIPProject* TProjectsModel::project(int row) const {
    if (row < 0 || row >= m_rows || row >= m_projects.visibleCount())
        return nullptr;
    return m_projects.getVisibleProject(row);
}

QVariant TProjectsModel::data(const QModelIndex& index, int role) const {
    const TZIPProject* p = project(index.row());
    if (!p)
        return QVariant();
    if (role == Qt::DecorationRole && index.column() == pcName)
        return checkImage(p->checked());
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case pcName:
        return p->projectName();
    case pcGroup:
        return p->groupName();
    case pcVersion:
        return p->version();
    case pcSource:
        return p->sourceFolder();
    case pcOutput:
        return p->outputFolder();
    case pcZIPName:
        return p->zipFileName();
    case pcPassword:
        return QString(p->zipPassword().toUcs4().size(), u'*');
    case pcOverwrite:
        return p->overwrite() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return QVariant();
    }
}

QVariant TProjectsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < pcCount)
        return columnCaption(section);
    return QVariant();
}

Qt::ItemFlags TProjectsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TProjectsModel::mimeTypes() const {
    return {QString::fromLatin1(TDragZIPProject::kMimeType)};
}

QMimeData* TProjectsModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    TZIPProject* p = project(indexes.first().row());
    return p ? new TDragZIPProject(p) : nullptr;
}

void TProjectsModel::refresh() {
    const int rows = m_projects.visibleCount();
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
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, pcCount - 1));
}

void TProjectsModel::refreshRow(int row) {
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, 0), index(row, pcCount - 1));
}
