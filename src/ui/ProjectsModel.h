#pragma once
// The projects list's rows, read on demand from the visible projects of a
// ProjectList: the model holds no row data of its own. Changes that free a
// project, and the group filter, go through the model so that its views
// follow each project (ListRowsModel).

#include "ui/ListRowsModel.h"

#include <memory>

class ProjectList;
class Project;

class ProjectsModel : public ListRowsModel {
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        GroupColumn,
        VersionColumn,
        SourceColumn,
        OutputColumn,
        ZipNameColumn,
        PasswordColumn,
        OverwriteColumn,
        ColumnCount
    };

    explicit ProjectsModel(ProjectList& projects, QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // A ProjectDragData carrying the project of the first index.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The visible project at Row, or none.
    Project* project(int row) const;
    // The row showing Project, or -1.
    int row(const Project* project) const { return rowOf(project); }

    void removeProject(const Project* project);
    // Fresh takes Project's place (ProjectList::replaceProject), in its row
    // when both are shown; null when Project is gone from the list.
    Project* replaceProject(const Project* project, Project fresh);
    // Shows the projects of Group (every project when it is empty) and hides
    // the others, which lose their check marks: the stored settings keep no
    // check mark on a hidden project. The shown projects keep the list's
    // order, whatever was shown before.
    void showGroup(const QString& group);

private:
    std::vector<void*> shownItems() const override;
    QVariant cellText(const void* item, int column) const override;
    bool isChecked(const void* item) const override;
    void setChecked(void* item, bool checked) override;

    ProjectList& m_projects;
};
