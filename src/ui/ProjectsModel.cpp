/*
 * Feeds the project table from the visible projects of m_projects. shownItems hands the base class
 * untyped pointers in view order, and the cell, check mark and row functions cast such a pointer
 * back to Project and ask it directly. The functions that change the list do so through m_projects
 * and then bring the rows back in step with it.
 */
#include "ui/ProjectsModel.h"

#include "store/Project.h"
#include "ui/CheckListView.h"

namespace {

// Indexed by Column, so the entries must keep the order of that enum.
constexpr ListColumn kColumns[ProjectsModel::ColumnCount] = {
    {"Project Name", 130},  {"Project Group", 80}, {"Version", 80},      {"Source Folder", 130},
    {"Output Folder", 130}, {"ZIP Filename", 130}, {"ZIP Password", 80}, {"Overwrite", 70},
};

} // namespace

ProjectsModel::ProjectsModel(ProjectList& projects, QObject* parent)
    : ListRowsModel(kColumns, parent), m_projects(projects) {
    // Must wait for this constructor's body: during the base constructor a virtual call does not
    // reach the overrides here.
    refresh();
}

std::vector<void*> ProjectsModel::shownItems() const {
    std::vector<void*> items;
    items.reserve(size_t(m_projects.visibleCount()));
    // Each pointer goes in as a Project*, which is what makes the static_casts from void* in the
    // other functions valid.
    for (int i = 0; i < m_projects.visibleCount(); ++i)
        items.push_back(m_projects.getVisibleProject(i));
    return items;
}

Project* ProjectsModel::project(int row) const {
    return static_cast<Project*>(itemAt(row));
}

bool ProjectsModel::isChecked(const void* item) const {
    return static_cast<const Project*>(item)->checked();
}

void ProjectsModel::setChecked(void* item, bool checked) {
    static_cast<Project*>(item)->setChecked(checked);
}

QVariant ProjectsModel::cellText(const void* item, int column) const {
    const auto* p = static_cast<const Project*>(item);
    switch (column) {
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
        // One star per code point, not per UTF-16 unit: an emoji followed by "ab" takes four units
        // but shows three stars.
        return QString(p->zipPassword().toUcs4().size(), u'*');
    case OverwriteColumn:
        return p->overwrite() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return QVariant();
    }
}

void ProjectsModel::removeProject(const Project* project) {
    // The lambda captures by reference, so it may run only during this call.
    removeItems({project}, [&] { m_projects.removeProject(project); });
}

Project* ProjectsModel::replaceProject(const Project* project, Project fresh) {
    Project* p = m_projects.replaceProject(project, std::move(fresh));
    if (p)
        replaceItem(project, p);
    refresh();
    return p;
}

void ProjectsModel::showGroup(const QString& group) {
    // Walks the whole list, not only the visible part, or a hidden project could never come back.
    // Group names compare case-sensitively.
    for (int i = 0; i < m_projects.count(); ++i) {
        Project* p = m_projects.getProject(i);
        m_projects.setProjectVisibility(p, group.isEmpty() || p->groupName() == group);
    }
    // A project shown again joins the end of the list's view; handing the
    // list its own projects back puts the view in list order.
    m_projects.setAll(m_projects.releaseAll(), {});
    refresh();
}

Qt::ItemFlags ProjectsModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags f = ListRowsModel::flags(index);
    return index.isValid() ? f | Qt::ItemIsDragEnabled : f;
}

QStringList ProjectsModel::mimeTypes() const {
    return {QString::fromLatin1(ProjectDragData::kMimeType)};
}

QMimeData* ProjectsModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    // Only the first index counts, so a selection of several rows drags one project.
    Project* p = project(indexes.first().row());
    return p ? new ProjectDragData(p) : nullptr;
}
