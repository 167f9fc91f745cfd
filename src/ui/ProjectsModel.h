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

    explicit TProjectsModel(TZIPProjectList& projects, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // A TDragZIPProject carrying the project of the first index.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The visible project at Row, or none.
    TZIPProject* project(int row) const;
    // Takes the list's current length and repaints every row; rows keep
    // their place, so the view's selection stays on its row number.
    void refresh();
    // Repaints one row.
    void refreshRow(int row);

    static QString columnCaption(int column);
    static int columnWidth(int column);

private:
    TZIPProjectList& m_projects;
    int m_rows = 0;
};
