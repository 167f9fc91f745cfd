#pragma once
// The projects list's rows, read on demand from the visible projects of a
// TZIPProjectList: the model holds no row data of its own.

#include <QAbstractTableModel>

class TZIPProjectList;
class TZIPProject;

class TProjectsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        pcName,
        pcGroup,
        pcVersion,
        pcSource,
        pcOutput,
        pcZIPName,
        pcPassword,
        pcOverwrite,
        pcCount
    };

    explicit TProjectsModel(TZIPProjectList& Projects, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QStringList mimeTypes() const override;
    // A TDragZIPProject carrying the project of the first index.
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;

    // The visible project at Row, or none.
    TZIPProject* Project(int Row) const;
    // Takes the list's current length and repaints every row; rows keep
    // their place, so the view's selection stays on its row number.
    void Refresh();
    // Repaints one row.
    void RefreshRow(int Row);

    static QString ColumnCaption(int Column);
    static int ColumnWidth(int Column);

private:
    TZIPProjectList& m_projects;
    int m_rows = 0;
};
