#pragma once
// The rows of a list view, read on demand from the shown items of a filtered
// list (projects, history). The model keeps only which item each announced
// row stands for; refresh() brings the rows in step with the list after it
// has changed, row by row with the model's remove, move and insert signals,
// so a view's selection and current row stay on their item (not on a row
// number) through filters, moves, deletes and merged settings. The first
// column carries the item's check mark (Qt::CheckStateRole), which views,
// the keyboard and screen readers all see and change through the model.

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

// A column's caption and its width at the standard font size.
struct ListColumn {
    const char* caption;
    int width;
};

class ListRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Brings the rows in step with the list's shown items and repaints
    // every row (see above).
    void refresh();
    // Inverts the check mark of Row's item; false when there is no such row.
    bool toggleChecked(int row);

    // The column's width at the standard font size.
    int columnWidth(int column) const { return m_widths.value(column); }

Q_SIGNALS:
    // A check mark was changed through the model (a click, Space).
    void checkMarksChanged();

protected:
    ListRowsModel(std::span<const ListColumn> columns, QObject* parent);

    // The items the list shows now, in their order.
    virtual std::vector<void*> shownItems() const = 0;
    virtual QVariant cellText(const void* item, int column) const = 0;
    virtual bool isChecked(const void* item) const = 0;
    virtual void setChecked(void* item, bool checked) = 0;

    // The item of an announced row, or null.
    void* itemAt(int row) const;
    // The row announced for Item, or -1.
    int rowOf(const void* item) const;
    // Item's row now stands for Fresh, which has taken its place in the list.
    void replaceItem(const void* item, void* fresh);
    // Takes away the rows of Items, then runs Change, which may free them
    // (a row must never stand for a freed item while views can ask for it),
    // then brings the rest in step.
    void removeItems(const std::vector<const void*>& items, const std::function<void()>& change);

private:
    void removeRowRun(int first, int last);

    QStringList m_captions;
    QList<int> m_widths;
    std::vector<void*> m_rows;
    // While refresh() moves rows, an item that another program's settings
    // removed may already be freed: no row is read then.
    bool m_settling = false;
};
