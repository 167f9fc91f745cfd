#include "ui/ProjectsModel.h"

#include "store/Project.h"
#include "ui/CheckListView.h"

namespace {

struct ColumnInfo {
    const char* caption;
    int width;
};

constexpr ColumnInfo kColumns[ProjectsModel::ColumnCount] = {
    {"Project Name", 130},  {"Project Group", 80}, {"Version", 80},      {"Source Folder", 130},
    {"Output Folder", 130}, {"ZIP Filename", 130}, {"ZIP Password", 80}, {"Overwrite", 70},
};

} // namespace

ProjectsModel::ProjectsModel(ProjectList& projects, QObject* parent)
    : QAbstractTableModel(parent), m_projects(projects), m_rows(projects.visibleCount()) {}

QString ProjectsModel::columnCaption(int column) {
    return QString::fromLatin1(kColumns[column].caption);
}
int ProjectsModel::columnWidth(int column) {
    return kColumns[column].width;
}

int ProjectsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int ProjectsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

Project* ProjectsModel::project(int row) const {
    if (row < 0 || row >= m_rows || row >= m_projects.visibleCount())
        return nullptr;
    return m_projects.getVisibleProject(row);
}

QVariant ProjectsModel::data(const QModelIndex& index, int role) const {
    const Project* p = project(index.row());
    if (!p)
        return QVariant();
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return checkImage(p->checked());
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return p->projectName();
    case GroupColumn:
        return p->groupName();
    case VersionColumn:
        return p->version();
    case SourceColumn:
        return p->sourceFolder();
    case OutputColumn:
        return p->outputFolder();
    case ZipNameColumn:
        return p->zipFileName();
    case PasswordColumn:
        return QString(p->zipPassword().toUcs4().size(), u'*');
    case OverwriteColumn:
        return p->overwrite() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return QVariant();
    }
}

QVariant ProjectsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return columnCaption(section);
    return QVariant();
}

Qt::ItemFlags ProjectsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ProjectsModel::mimeTypes() const {
    return {QString::fromLatin1(ProjectDragData::kMimeType)};
}

QMimeData* ProjectsModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    Project* p = project(indexes.first().row());
    return p ? new ProjectDragData(p) : nullptr;
}

void ProjectsModel::refresh() {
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
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

void ProjectsModel::refreshRow(int row) {
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
