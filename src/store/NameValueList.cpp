/*
 * Holds text lines beside hash indexes that map upper-cased keys to line positions, so a look-up
 * by name or whole line needs no scan. Changes to single lines go through indexLine and
 * unindexLine, which keep the indexes in step with the text. A look-up takes the highest position
 * under its key. Removing a line shifts the positions after it, so a position a caller holds may
 * name another line afterwards.
 */
#include "store/NameValueList.h"

#include "platform/Platform.h"
#include "store/SettingsFile.h"

#include <algorithm>
#include <string>

namespace {

using Positions = QHash<QString, QList<int>>;

// The index key of a line's name, or none when the line has no name.
std::optional<QString> nameKey(const QString& line) {
    const qsizetype pos = line.indexOf(u'=');
    if (pos < 0)
        return std::nullopt;
    return Platform::upperCase(line.left(pos));
}

// Inserts in sorted place, because put can re-enter a line in the middle: 5 entered into {2, 7}
// gives {2, 5, 7}. lastOf relies on this order.
void enter(Positions& index, const QString& key, int pos) {
    QList<int>& positions = index[key];
    const auto at = std::upper_bound(positions.cbegin(), positions.cend(), pos);
    positions.insert(at - positions.cbegin(), pos);
}

// A key whose last position goes is erased with it, since lastOf calls constLast, which needs a
// non-empty list.
void leave(Positions& index, const QString& key, int pos) {
    const auto it = index.find(key);
    if (it == index.end())
        return;
    it->removeOne(pos);
    if (it->isEmpty())
        index.erase(it);
}

// The line at Removed is gone: every later one moves up by one.
void closeGap(Positions& index, int removed) {
    // Visits every key, so a removal costs time in proportion to the whole index. With 4 removed,
    // {1, 6} becomes {1, 5}; the order within a list stays ascending.
    for (QList<int>& positions : index)
        for (int& p : positions)
            if (p > removed)
                --p;
}

int lastOf(const Positions& index, const QString& key) {
    const auto it = index.constFind(key);
    return it == index.cend() ? -1 : it->constLast();
}

} // namespace

void NameValueList::checkIndex(int index) const {
    if (index < 0 || index >= count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

const QString& NameValueList::operator[](int index) const {
    checkIndex(index);
    return m_lines[index];
}

void NameValueList::indexLine(int index) {
    const QString& line = m_lines[index];
    if (const auto key = nameKey(line))
        enter(m_names, *key, index);
    if (m_wholeLines)
        enter(*m_wholeLines, Platform::upperCase(line), index);
}

// Must run while m_lines still holds the old text, as the keys to leave are computed from it.
void NameValueList::unindexLine(int index) {
    const QString& line = m_lines[index];
    if (const auto key = nameKey(line))
        leave(m_names, *key, index);
    if (m_wholeLines)
        leave(*m_wholeLines, Platform::upperCase(line), index);
}

void NameValueList::setStrings(const QStringList& lines) {
    m_lines = lines;
    m_names.clear();
    m_names.reserve(lines.size());
    m_wholeLines.reset();
    for (int i = 0; i < count(); ++i)
        indexLine(i);
}

void NameValueList::add(const QString& line) {
    m_lines.append(line);
    indexLine(count() - 1);
}

void NameValueList::put(int index, const QString& line) {
    checkIndex(index);
    if (m_lines[index] == line)
        return;
    unindexLine(index);
    m_lines[index] = line;
    indexLine(index);
}

void NameValueList::removeAt(int index) {
    checkIndex(index);
    // Unindexing comes first because it needs the line; the gap is closed last, when the removed
    // position is no longer in the index.
    unindexLine(index);
    m_lines.removeAt(index);
    closeGap(m_names, index);
    if (m_wholeLines)
        closeGap(*m_wholeLines, index);
}

void NameValueList::clear() {
    m_lines.clear();
    m_names.clear();
    m_wholeLines.reset();
}

int NameValueList::indexOf(const QString& line) {
    if (!m_wholeLines) {
        m_wholeLines.emplace();
        m_wholeLines->reserve(m_lines.size());
        for (int i = 0; i < count(); ++i)
            enter(*m_wholeLines, Platform::upperCase(m_lines[i]), i);
    }
    return lastOf(*m_wholeLines, Platform::upperCase(line));
}

int NameValueList::indexOfName(const QString& name) const {
    return lastOf(m_names, Platform::upperCase(name));
}

QString NameValueList::nameAt(int index) const {
    const QString& line = (*this)[index];
    const qsizetype pos = line.indexOf(u'=');
    return pos < 0 ? QString() : line.left(pos);
}

QString NameValueList::getValue(const QString& name) const {
    const int i = indexOfName(name);
    if (i < 0)
        return QString();
    const QString& line = m_lines[i];
    // Later equals signs belong to the value: "A=b=c" yields "b=c".
    return line.mid(line.indexOf(u'=') + 1);
}

void NameValueList::setValue(const QString& name, const QString& value) {
    const int i = indexOfName(name);
    if (value.isEmpty()) {
        // With "A=1" and "A=2" present, this removes "A=2", and "A=1" is then the line that
        // counts.
        if (i >= 0)
            removeAt(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i >= 0)
        put(i, line);
    else
        add(line);
}

void NameValueList::loadFromFile(const QString& fileName) {
    setStrings(SettingsFile::loadLines(fileName));
}

void NameValueList::saveToFile(const QString& fileName) const {
    SettingsFile::saveLines(fileName, m_lines);
}
