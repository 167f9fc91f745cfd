#include "ui/CheckListView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

QPixmap drawCheckImage(bool checked) {
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionButton option;
    option.rect = QRect(1, 1, 14, 14);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return image;
}

} // namespace

const QPixmap& checkImage(bool checked) {
    static const QPixmap images[2] = {drawCheckImage(false), drawCheckImage(true)};
    return images[checked ? 1 : 0];
}

ProjectDragData::ProjectDragData(Project* project) : m_project(project) {
    // A format of our own, so that no other program takes the drag.
    setData(QString::fromLatin1(kMimeType), QByteArray());
}

CheckListView::CheckListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
}

int CheckListView::selectedRow() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CheckListView::inCheckZone(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    const QModelIndex caption = index.siblingAtColumn(0);
    const QRect cell = visualRect(caption);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = cell;
    option.index = caption;
    option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    option.decorationSize = iconSize();
    option.text = caption.data(Qt::DisplayRole).toString();
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int l = text.left() - cell.left();
    const int x0 = (l - 15) / 2; // C++ division truncates toward zero
    const int x = pos.x() - cell.left();
    return x >= x0 && x <= x0 + 15;
}

void CheckListView::setProjectDrops(bool on) {
    m_projectDrops = on;
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
}

void CheckListView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    QTreeView::mousePressEvent(event);
    if (index.isValid() && inCheckZone(pos))
        Q_EMIT checkZonePressed(index.row());
}

void CheckListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton)
        Q_EMIT rowDoubleClicked(index.row());
}

void CheckListView::keyPressEvent(QKeyEvent* event) {
    // Checks change only by the mouse or the check-all actions; the space bar
    // would otherwise reach the view's own handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CheckListView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_projectDrops && qobject_cast<const ProjectDragData*>(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CheckListView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_projectDrops && qobject_cast<const ProjectDragData*>(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CheckListView::dropEvent(QDropEvent* event) {
    const auto* drag = qobject_cast<const ProjectDragData*>(event->mimeData());
    if (!m_projectDrops || !drag) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QModelIndex target = indexAt(event->position().toPoint());
    if (target.isValid())
        Q_EMIT projectDropped(drag->project(), target.row());
}
