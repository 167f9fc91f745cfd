/*
 * Keeps a table's rows as a vector of item pointers and brings it in line with what a subclass
 * shows through single removals, moves and insertions, so that views can keep selection and
 * position with the items, which a reset would lose. Subclasses supply the items, texts and check
 * marks. When the shown items have changed, refresh must run; items about to leave go through
 * removeItems, which drops their rows first.
 */
#include "ui/ListRowsModel.h"

#include <algorithm>
#include <unordered_set>

ListRowsModel::ListRowsModel(std::span<const ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent) {
    for (const ListColumn& c : columns) {
        m_captions << QString::fromLatin1(c.caption);
        m_widths << c.width;
    }
}

int ListRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_captions.size())
        return m_captions[section];
    return QVariant();
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const {
    const void* item = itemAt(index.row());
    // While refresh rearranges, a row may still name an item that is already gone, so nothing is
    // read through it.
    if (!item || m_settling)
        return QVariant();
    if (role == Qt::CheckStateRole && index.column() == 0)
        return isChecked(item) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole)
        return cellText(item, index.column());
    return QVariant();
}

bool ListRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    void* item = itemAt(index.row());
    if (!item || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // Signals go out only on a real change, though setting the same state still succeeds. A partly
    // checked value counts as unchecked.
    if (checked != isChecked(item)) {
        setChecked(item, checked);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        Q_EMIT checkMarksChanged();
    }
    return true;
}

Qt::ItemFlags ListRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ListRowsModel::toggleChecked(int row) {
    const void* item = itemAt(row);
    return item && setData(index(row, 0), isChecked(item) ? Qt::Unchecked : Qt::Checked,
                           Qt::CheckStateRole);
}

void* ListRowsModel::itemAt(int row) const {
    // An invalid index has row -1 and so gets null, which data and setData rely on.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int ListRowsModel::rowOf(const void* item) const {
    const auto it = std::find(m_rows.begin(), m_rows.end(), item);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

// Swaps the pointer without a signal, so the row stays. Refresh goes by address and would
// otherwise remove the old item's row and insert a new one.
void ListRowsModel::replaceItem(const void* item, void* fresh) {
    const int row = rowOf(item);
    if (row >= 0)
        m_rows[size_t(row)] = fresh;
}

void ListRowsModel::removeRowRun(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
}

void ListRowsModel::removeItems(const std::vector<const void*>& items,
                                const std::function<void()>& change) {
    const std::unordered_set<const void*> gone(items.begin(), items.end());
    // Back to front, so that removing a run leaves the earlier row numbers valid. With rows A B C
    // D E and B, C, E going, row 4 is removed, then rows 1 to 2 as one run.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
        if (!gone.count(m_rows[size_t(r)]))
            continue;
        int first = r;
        while (first > 0 && gone.count(m_rows[size_t(first - 1)]))
            --first;
        removeRowRun(first, r);
        r = first;
    }
    // The items leave only now that no row points at them; refresh then picks up whatever else the
    // change did to the list.
    change();
    refresh();
}

// Rows A B C D with target B E F D A: C is removed, B moves to the front, E and F are inserted
// together, and D moves before A. An item may occur only once in the target, as the search for a
// present one starts at t and must find it.
void ListRowsModel::refresh() {
    const std::vector<void*> target = shownItems();
    m_settling = true;
    // Rows whose items are no longer shown go, a run of neighbours at a time.
    const std::unordered_set<const void*> wanted(target.begin(), target.end());
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
        if (wanted.count(m_rows[size_t(r)]))
            continue;
        int first = r;
        while (first > 0 && !wanted.count(m_rows[size_t(first - 1)]))
            --first;
        removeRowRun(first, r);
        r = first;
    }
    // Then, front to back, each place gets its item: moved up from further
    // down when the item has a row already, else inserted (a run of new
    // items at once).
    std::unordered_set<const void*> present(m_rows.begin(), m_rows.end());
    for (size_t t = 0; t < target.size();) {
        if (t < m_rows.size() && m_rows[t] == target[t]) {
            ++t;
            continue;
        }
        if (present.count(target[t])) {
            const auto at =
                size_t(std::find(m_rows.begin() + t, m_rows.end(), target[t]) - m_rows.begin());
            // at is greater than t, since place t was just found to differ, so erasing at leaves t
            // where it is.
            beginMoveRows(QModelIndex(), int(at), int(at), QModelIndex(), int(t));
            void* item = m_rows[at];
            m_rows.erase(m_rows.begin() + at);
            m_rows.insert(m_rows.begin() + t, item);
            endMoveRows();
            ++t;
            continue;
        }
        size_t end = t + 1;
        while (end < target.size() && !present.count(target[end]))
            ++end;
        beginInsertRows(QModelIndex(), int(t), int(end - 1));
        m_rows.insert(m_rows.begin() + t, target.begin() + t, target.begin() + end);
        endInsertRows();
        present.insert(target.begin() + t, target.begin() + end);
        t = end;
    }
    m_settling = false;
    // Whoever asked meanwhile got nothing, so every cell is announced again; a sorting proxy can
    // then place the rows by their real values.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1));
}
