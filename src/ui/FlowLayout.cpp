/*
 * Places controls from left to right and wraps them onto further rows. heightForWidth runs arrange
 * without moving anything and setGeometry runs it for real, so the measured height and the placed
 * rows agree. The layout owns its items until takeAt hands them out.
 */
#include "ui/FlowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        // Hidden controls take neither width nor a gap, as in arrange.
        if (item->isEmpty())
            continue;
        if (width > 0)
            width += gap(Qt::Horizontal);
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::gap(Qt::Orientation orientation) const {
    // A negative spacing leaves the choice to the style; 6 stands in when there is no parent or
    // the style names none.
    if (spacing() >= 0)
        return spacing();
    const QWidget* parent = parentWidget();
    if (!parent)
        return 6;
    const int metric = parent->style()->pixelMetric(orientation == Qt::Horizontal
                                                        ? QStyle::PM_LayoutHorizontalSpacing
                                                        : QStyle::PM_LayoutVerticalSpacing,
                                                    nullptr, parent);
    return metric >= 0 ? metric : 6;
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int across = gap(Qt::Horizontal);
    const int down = gap(Qt::Vertical);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // The hint is cut to the row but not below the item's minimum: a hint of 300 in a 200-wide
        // row gives 200, or 250 if that is the minimum.
        size.setWidth(std::min(size.width(), std::max(area.width(), item->minimumSize().width())));
        // The first item of a row never wraps, so an over-wide one leaves no empty row. With
        // 90-wide items, a gap of 6 and 200 to fill, the third would end at 282 and wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + down;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + across;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    // y already includes the top margin: margins of 9 and two 24-high rows 6 apart give 39 + 24 +
    // 9 = 72.
    return y + rowHeight - rect.y() + m.bottom();
}
