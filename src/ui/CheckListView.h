#pragma once
// The report lists of the main window: a QTreeView over an owner-data model
// whose first column shows a check image, toggled by a press on that image
// with any mouse button (no key toggles it), and, for the projects list,
// re-ordering by dragging one project onto another.

#include <QMimeData>
#include <QPixmap>
#include <QTreeView>

class Project;

// The two state images, 16 by 16: index 0 an empty check box, 1 a ticked one.
// Drawn with the style's own check-box indicator so they match the desktop.
const QPixmap& checkImage(bool checked);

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
    // True when a press at Pos (viewport coordinates) lands on the check image
    // of the row under it: with L the left edge of the row's caption text,
    // the zone runs from (L - 15) / 2 (truncated toward zero) for 16 pixels.
    bool inCheckZone(const QPoint& pos) const;
    // Whether drags of projects are taken (the projects list only).
    void setProjectDrops(bool on);

Q_SIGNALS:
    void checkZonePressed(int row);
    void rowDoubleClicked(int row);
    // A dragged project was dropped on the row TargetRow.
    void projectDropped(Project* project, int targetRow);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_projectDrops = false;
};
