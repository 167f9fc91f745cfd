#pragma once
// The projects list's rows, read on demand from the visible projects of a
// ProjectList: the model holds no row data of its own.

#include "ui/ListRowsModel.h"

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

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // A ProjectDragData carrying the project of the first index.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The visible project at Row, or none.
    Project* project(int row) const;

private:
    int visibleCount() const override;

    ProjectList& m_projects;
};
