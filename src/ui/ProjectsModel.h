#pragma once
// The projects list's rows, read on demand from the visible projects of a
// ProjectList: the model holds no row data of its own.

#include <QAbstractTableModel>

class ProjectList;
class Project;

class ProjectsModel : public QAbstractTableModel {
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // A ProjectDragData carrying the project of the first index.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The visible project at Row, or none.
    Project* project(int row) const;
    // Takes the list's current length and repaints every row; rows keep
    // their place, so the view's selection stays on its row number.
    void refresh();
    // Repaints one row.
    void refreshRow(int row);

    static QString columnCaption(int column);
    static int columnWidth(int column);

private:
    ProjectList& m_projects;
    int m_rows = 0;
};
