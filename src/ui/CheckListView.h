#pragma once
// The report lists of the main window: a QTreeView over an owner-data model
// whose first column carries each row's check mark (Qt::CheckStateRole), so
// a click on the box, Space on the current row and assistive tools all
// change it through the model; Enter and a double click activate the row;
// and, for the projects list, re-ordering by dragging one project onto
// another.

#include <QMimeData>
#include <QTreeView>

class Project;

// What a drag inside the projects list carries: the project being dragged.
class ProjectDragData : public QMimeData {
    Q_OBJECT
public:
    static constexpr char kMimeType[] = "application/x-quarvex-project";
    explicit ProjectDragData(Project* project);
    Project* project() const { return m_project; }

private:
    Project* m_project;
};

class CheckListView : public QTreeView {
    Q_OBJECT
public:
    explicit CheckListView(QWidget* parent = nullptr);

    // The row selected in the view, or -1.
    int selectedRow() const;
    // Whether drags of projects are taken (the projects list only).
    void setProjectDrops(bool on);

Q_SIGNALS:
    // Enter on the current row, or a double click on a row.
    void rowActivated(int row);
    // A dragged project was dropped on the row TargetRow.
    void projectDropped(Project* project, int targetRow);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The current row is always a selected row: a list that gains the focus
    // with none selects its first.
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void selectCurrentRow();

    bool m_projectDrops = false;
};
