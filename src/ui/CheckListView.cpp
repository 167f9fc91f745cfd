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

QPixmap DrawCheckImage(bool Checked) {
    QPixmap Image(16, 16);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    QStyleOptionButton Option;
    Option.rect = QRect(1, 1, 14, 14);
    Option.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &Option, &Painter);
    return Image;
}

} // namespace

const QPixmap& CheckImage(bool Checked) {
    static const QPixmap Images[2] = {DrawCheckImage(false), DrawCheckImage(true)};
    return Images[Checked ? 1 : 0];
}

TDragZIPProject::TDragZIPProject(TZIPProject* AProject) : m_project(AProject) {
    // A format of our own, so that no other program takes the drag.
    setData(QString::fromLatin1(MimeType), QByteArray());
}

TCheckListView::TCheckListView(QWidget* Parent) : QTreeView(Parent) {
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

int TCheckListView::SelectedRow() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList Rows = selectionModel()->selectedRows();
    return Rows.isEmpty() ? -1 : Rows.first().row();
}

bool TCheckListView::InCheckZone(const QPoint& Pos) const {
    const QModelIndex Index = indexAt(Pos);
    if (!Index.isValid())
        return false;
    const QModelIndex Caption = Index.siblingAtColumn(0);
    const QRect Cell = visualRect(Caption);
    QStyleOptionViewItem Option;
    initViewItemOption(&Option);
    Option.rect = Cell;
    Option.index = Caption;
    Option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    Option.decorationSize = iconSize();
    Option.text = Caption.data(Qt::DisplayRole).toString();
    const QRect Text = style()->subElementRect(QStyle::SE_ItemViewItemText, &Option, this);
    const int L = Text.left() - Cell.left();
    const int X0 = (L - 15) / 2; // C++ division truncates toward zero
    const int X = Pos.x() - Cell.left();
    return X >= X0 && X <= X0 + 15;
}

void TCheckListView::SetProjectDrops(bool On) {
    m_projectDrops = On;
    setDragEnabled(On);
    setAcceptDrops(On);
    viewport()->setAcceptDrops(On);
    setDragDropMode(On ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
}

void TCheckListView::mousePressEvent(QMouseEvent* Event) {
    const QPoint Pos = Event->position().toPoint();
    const QModelIndex Index = indexAt(Pos);
    QTreeView::mousePressEvent(Event);
    if (Index.isValid() && InCheckZone(Pos))
        Q_EMIT CheckZonePressed(Index.row());
}

void TCheckListView::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QModelIndex Index = indexAt(Event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(Event);
    if (Index.isValid() && Event->button() == Qt::LeftButton)
        Q_EMIT RowDoubleClicked(Index.row());
}

void TCheckListView::keyPressEvent(QKeyEvent* Event) {
    // Checks change only by the mouse or the check-all actions; the space bar
    // would otherwise reach the view's own handling.
    if (Event->key() == Qt::Key_Space && Event->modifiers() == Qt::NoModifier) {
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TCheckListView::dragEnterEvent(QDragEnterEvent* Event) {
    if (m_projectDrops && qobject_cast<const TDragZIPProject*>(Event->mimeData()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TCheckListView::dragMoveEvent(QDragMoveEvent* Event) {
    if (m_projectDrops && qobject_cast<const TDragZIPProject*>(Event->mimeData()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TCheckListView::dropEvent(QDropEvent* Event) {
    const auto* Drag = qobject_cast<const TDragZIPProject*>(Event->mimeData());
    if (!m_projectDrops || !Drag) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    const QModelIndex Target = indexAt(Event->position().toPoint());
    if (Target.isValid())
        Q_EMIT ProjectDropped(Drag->Project(), Target.row());
}
