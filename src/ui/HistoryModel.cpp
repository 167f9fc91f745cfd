/*
 * Turns history entries into table rows: cell texts in the user's locale, and separate sort values
 * so that sizes, counts and dates order by magnitude and not by text. The base class holds the row
 * pointers and reaches the entries through the overrides here. Removals pass through removeWhere,
 * which takes the rows away before the entries leave the history; restore puts the entries back
 * first and lets refresh insert their rows.
 */
#include "ui/HistoryModel.h"

#include "platform/Platform.h"

#include <QLocale>

namespace {

// In the order of the Column enum, since a caption's position is its column number.
constexpr ListColumn kColumns[HistoryModel::ColumnCount] = {
    {"Date", 150},         {"Project Name", 120},  {"Version", 80},
    {"ZIP Filename", 220}, {"Output Folder", 220}, {"Size", 80},
    {"Entries", 60},       {"Result", 100},        {"Encrypted", 70},
};

} // namespace

HistoryModel::HistoryModel(HistoryList& history, QObject* parent)
    : ListRowsModel(kColumns, parent), m_history(history) {
    // Called here and not in the base constructor: refresh needs this class's shownItems, which
    // needs m_history.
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

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (role == kSortRole) {
        // Asked through the base, which answers nothing while rows settle.
        if (!ListRowsModel::data(index, Qt::DisplayRole).isValid())
            return QVariant();
        // A valid answer above proves that the row has an entry. An unknown size passes too: its
        // cell is an empty string, which is still a valid QVariant.
        return sortValue(*zipFile(index.row()), index.column());
    }
    if (role == Qt::TextAlignmentRole &&
        (index.column() == SizeColumn || index.column() == EntriesColumn))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return ListRowsModel::data(index, role);
}

QVariant HistoryModel::sortValue(const HistoryEntry& f, int column) const {
    switch (column) {
    // The build time where it is known, else the start of the written day, so an entry without a
    // time comes before that day's later builds; a text that is no date gets the lowest value.
    case DateColumn: {
        if (f.buildTime().isValid())
            return f.buildTime().toMSecsSinceEpoch();
        const QDate day = f.day(m_history.dateFormat());
        return day.isValid() ? day.startOfDay().toMSecsSinceEpoch()
                             : std::numeric_limits<qint64>::min();
    }
    case SizeColumn:
        // -1 puts an unknown size before an archive of 0 bytes.
        return f.archiveSize().value_or(-1);
    case EntriesColumn:
        return f.entryCount().value_or(-1);
    default:
        return cellText(&f, column);
    }
}

QVariant HistoryModel::cellText(const void* item, int column) const {
    const auto* f = static_cast<const HistoryEntry*>(item);
    switch (column) {
    case DateColumn: {
        // Every day in the user's own short format, whatever format wrote
        // it (another locale, an older version), and the time where it is
        // known; a text that is no date shows as it was written.
        const ShortDateFormat& format = m_history.dateFormat();
        if (f->buildTime().isValid()) {
            const QDateTime local = f->buildTime().toLocalTime();
            return format.format(local.date()) + u' ' +
                   Platform::systemLocale().toString(local.time(), QLocale::ShortFormat);
        }
        const QDate day = f->day(format);
        return day.isValid() ? format.format(day) : f->fileDate();
    }
    case ProjectColumn:
        return f->projectName();
    case VersionColumn:
        return f->version();
    case FileNameColumn:
        return f->fileName();
    case FolderColumn:
        return f->zipFolder();
    case SizeColumn:
        return f->archiveSize() ? Platform::systemLocale().formattedDataSize(*f->archiveSize())
                                : QString();
    case EntriesColumn:
        return f->entryCount() ? Platform::systemLocale().toString(*f->entryCount()) : QString();
    case ResultColumn:
        return f->result();
    case EncryptedColumn:
        // Blank when unknown, so that it is not taken for No.
        if (!f->encrypted())
            return QString();
        return *f->encrypted() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return QVariant();
    }
}

// The predicate is asked in two rounds: here of the shown rows, to find those that must leave the
// views, then through the history's own take, which is told whether each entry is shown. It must
// answer the same both times.
std::vector<HistoryList::Removed>
HistoryModel::removeWhere(const std::function<bool(const HistoryEntry&, bool shown)>& taken) {
    std::vector<const void*> gone;
    for (int r = 0; r < rowCount(); ++r) {
        if (const HistoryEntry* f = zipFile(r); taken(*f, true))
            gone.push_back(f);
    }
    std::vector<HistoryList::Removed> removed;
    // removeItems calls this after the rows are gone and before it returns, so capturing the local
    // by reference holds.
    removeItems(gone, [&] { removed = m_history.take(taken); });
    return removed;
}

std::vector<HistoryList::Removed> HistoryModel::removeCheckedShown() {
    return removeWhere([](const HistoryEntry& f, bool shown) { return shown && f.checked(); });
}

std::vector<HistoryList::Removed> HistoryModel::removeAll() {
    return removeWhere([](const HistoryEntry&, bool) { return true; });
}

// Compares addresses, so another entry with the same contents stays.
std::vector<HistoryList::Removed> HistoryModel::removeEntry(const HistoryEntry* entry) {
    return removeWhere([entry](const HistoryEntry& f, bool) { return &f == entry; });
}

void HistoryModel::restore(std::vector<HistoryList::Removed> entries) {
    m_history.restore(std::move(entries));
    refresh();
}
