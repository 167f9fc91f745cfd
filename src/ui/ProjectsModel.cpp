#include "ui/ProjectsModel.h"

#include "store/Project.h"
#include "ui/CheckListView.h"

namespace {

constexpr ListColumn kColumns[ProjectsModel::ColumnCount] = {
    {"Project Name", 130},  {"Project Group", 80}, {"Version", 80},      {"Source Folder", 130},
    {"Output Folder", 130}, {"ZIP Filename", 130}, {"ZIP Password", 80}, {"Overwrite", 70},
};

} // namespace

ProjectsModel::ProjectsModel(ProjectList& projects, QObject* parent)
    : ListRowsModel(kColumns, projects.visibleCount(), parent), m_projects(projects) {}

int ProjectsModel::visibleCount() const {
    return m_projects.visibleCount();
}

Project* ProjectsModel::project(int row) const {
    if (!hasRow(row))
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
