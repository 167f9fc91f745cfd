#pragma once
// The report lists of the main window: a QTreeView over an owner-data model
// whose first column shows a check image, toggled by a press on that image
// with any mouse button (no key toggles it), and, for the projects list,
// re-ordering by dragging one project onto another.

#include <QMimeData>
#include <QPixmap>
#include <QTreeView>

class TZIPProject;

// The two state images, 16 by 16: index 0 an empty check box, 1 a ticked one.
// Drawn with the style's own check-box indicator so they match the desktop.
const QPixmap& CheckImage(bool Checked);

// What a drag inside the projects list carries: the project being dragged.
class TDragZIPProject : public QMimeData {
    Q_OBJECT
public:
    static constexpr char MimeType[] = "application/x-quarvex-project";
    explicit TDragZIPProject(TZIPProject* AProject);
    TZIPProject* Project() const { return m_project; }

private:
    TZIPProject* m_project;
};

class TCheckListView : public QTreeView {
    Q_OBJECT
public:
    explicit TCheckListView(QWidget* Parent = nullptr);

    // The row selected in the view, or -1.
    int SelectedRow() const;
    // True when a press at Pos (viewport coordinates) lands on the check image
    // of the row under it: with L the left edge of the row's caption text,
    // the zone runs from (L - 15) / 2 (truncated toward zero) for 16 pixels.
    bool InCheckZone(const QPoint& Pos) const;
    // Whether drags of projects are taken (the projects list only).
    void SetProjectDrops(bool On);

Q_SIGNALS:
    void CheckZonePressed(int Row);
    void RowDoubleClicked(int Row);
    // A dragged project was dropped on the row TargetRow.
    void ProjectDropped(TZIPProject* Project, int TargetRow);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool m_projectDrops = false;
};
