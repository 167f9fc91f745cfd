#include "ui/HistoryModel.h"

#include "store/History.h"

namespace {

constexpr ListColumn kColumns[HistoryModel::ColumnCount] = {
    {"Date", 90},          {"Project Name", 120},  {"Version", 80},
    {"ZIP Filename", 220}, {"Output Folder", 220},
};

} // namespace

HistoryModel::HistoryModel(HistoryList& history, QObject* parent)
    : ListRowsModel(kColumns, parent), m_history(history) {
    refresh();
}

std::vector<void*> HistoryModel::shownItems() const {
    std::vector<void*> items;
    items.reserve(size_t(m_history.visibleCount()));
    for (int i = 0; i < m_history.visibleCount(); ++i)
        items.push_back(m_history.getVisibleFile(i));
    return items;
}

HistoryEntry* HistoryModel::zipFile(int row) const {
    return static_cast<HistoryEntry*>(itemAt(row));
}

bool HistoryModel::isChecked(const void* item) const {
    return static_cast<const HistoryEntry*>(item)->checked();
}

void HistoryModel::setChecked(void* item, bool checked) {
    static_cast<HistoryEntry*>(item)->setChecked(checked);
}

QVariant HistoryModel::cellText(const void* item, int column) const {
    const auto* f = static_cast<const HistoryEntry*>(item);
    switch (column) {
    case DateColumn:
        return f->fileDate();
    case ProjectColumn:
        return f->projectName();
    case VersionColumn:
        return f->version();
    case FileNameColumn:
        return f->fileName();
    case FolderColumn:
        return f->zipFolder();
    default:
        return QVariant();
    }
}

void HistoryModel::removeCheckedShown() {
    std::vector<const void*> gone;
    for (int i = 0; i < m_history.visibleCount(); ++i) {
        if (const HistoryEntry* f = m_history.getVisibleFile(i); f->checked())
            gone.push_back(f);
    }
    removeItems(gone, [this] { m_history.removeCheckedVisible(); });
}

void HistoryModel::removeAll() {
    std::vector<const void*> gone;
    for (int r = 0; r < rowCount(); ++r)
        gone.push_back(zipFile(r));
    removeItems(gone, [this] { m_history.clear(); });
}
