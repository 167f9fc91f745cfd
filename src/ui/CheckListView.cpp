#include "ui/CheckListView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

ProjectDragData::ProjectDragData(Project* project) : m_project(project) {
    // A format of our own, so that no other program takes the drag.
    setData(QString::fromLatin1(kMimeType), QByteArray());
}

namespace {

// Styles draw an unchecked box as a frame a little darker than the window
// colour, which on a dark theme is next to the list's own background and
// cannot be seen. The frame is drawn once more in the text colour, which
// contrasts with the background under any theme.
class CheckMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        if (!(o.features & QStyleOptionViewItem::HasCheckIndicator))
            return;
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, widget);
        QColor frame = o.palette.color(QPalette::Text);
        frame.setAlpha(150);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(frame, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box.adjusted(1, 1, -2, -2));
        painter->restore();
    }
};

} // namespace

CheckListView::CheckListView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new CheckMarkDelegate(this));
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

void CheckListView::setProjectDrops(bool on) {
    m_projectDrops = on;
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
}

void CheckListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton)
        Q_EMIT rowActivated(index.row());
}

void CheckListView::keyPressEvent(QKeyEvent* event) {
    // Space toggles the current row's mark whichever cell is current: the
    // view's own handling would only do so on the checkable first cell.
    const QModelIndex current = currentIndex();
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Space:
            if (current.isValid() && model()) {
                const QModelIndex mark = current.siblingAtColumn(0);
                const bool checked = mark.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                model()->setData(mark, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current.isValid())
                Q_EMIT rowActivated(current.row());
            event->accept();
            return;
        default:
            break;
        }
    }
    QTreeView::keyPressEvent(event);
    // Down, Home or Ctrl+Space on a row that is already current (the only
    // row, say) would otherwise leave it unselected, and the actions that
    // need a selection out of the keyboard's reach.
    selectCurrentRow();
}

void CheckListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    if (model() && selectionModel() && !currentIndex().isValid() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    selectCurrentRow();
}

void CheckListView::selectCurrentRow() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel() && !selectionModel()->isRowSelected(current.row()))
        selectionModel()->select(current,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
