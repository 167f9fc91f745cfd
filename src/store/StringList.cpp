/*
 * Keeps lines with optional object pointers in one vector and gives them index access, searching,
 * sorting and "name=value" editing. Content changes finish in changed(), which calls onChange and
 * which a derived list can extend to drop whatever it has cached. Comparisons go through keyOf, so
 * letter case is handled in one place for searches and ordering alike. A sorted list takes its
 * positions from the binary search in find, which needs the lines to be in compareStrings order.
 * Attached objects are only referenced here, not freed.
 */
#include "store/StringList.h"

#include "platform/Platform.h"
#include "store/SettingsFile.h"

#include <algorithm>

StringList::StringList() = default;
StringList::~StringList() = default;

// allowCount admits index == count(), the position just past the last line, which is valid for
// inserting but not for reading. The size_t casts elsewhere rely on this check having ruled out
// negative values.
void StringList::checkIndex(int index, bool allowCount) const {
    if (index < 0 || index > count() || (index == count() && !allowCount))
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// The reference points into the vector, so a caller that needs the text after an insertion or
// removal must copy it first.
const QString& StringList::strings(int index) const {
    checkIndex(index);
    return m_items[size_t(index)].text;
}

Object* StringList::objects(int index) const {
    checkIndex(index);
    return m_items[size_t(index)].object;
}

// Refused on a sorted list because a new text could belong at another position, and find would
// then miss lines.
void StringList::put(int index, const QString& s) {
    if (m_sorted)
        throw EStringListError("Operation not allowed on sorted list");
    checkIndex(index);
    m_items[size_t(index)].text = s;
    changed();
}

void StringList::putObject(int index, Object* object) {
    checkIndex(index);
    m_items[size_t(index)].object = object;
    changed();
}

// Appends to an unsorted list; in a sorted one find supplies the position. When Ignore meets an
// existing line, that line keeps its own object and the one passed in is not attached.
int StringList::addObject(const QString& s, Object* object) {
    int index = count();
    if (m_sorted) {
        if (find(s, index)) {
            if (m_duplicates == Duplicates::Ignore)
                return index;
            if (m_duplicates == Duplicates::Error)
                throw EStringListError("String list does not allow duplicates");
        }
    }
    insertItem(index, s, object);
    return index;
}

void StringList::insertObject(int index, const QString& s, Object* object) {
    if (m_sorted)
        throw EStringListError("Operation not allowed on sorted list");
    checkIndex(index, true);
    insertItem(index, s, object);
}

void StringList::insertItem(int index, const QString& s, Object* object) {
    m_items.insert(m_items.begin() + index, Item{s, object});
    changed();
}

void StringList::removeAt(int index) {
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
    changed();
}

void StringList::clear() {
    m_items.clear();
    changed();
}

void StringList::exchange(int index1, int index2) {
    checkIndex(index1);
    checkIndex(index2);
    std::swap(m_items[size_t(index1)], m_items[size_t(index2)]);
    changed();
}

// Stable, so lines with equal keys, such as "A" and "a" when case is ignored, keep their relative
// order.
void StringList::sort() {
    std::stable_sort(m_items.begin(), m_items.end(), [this](const Item& a, const Item& b) {
        return compareStrings(a.text, b.text) < 0;
    });
    changed();
}

void StringList::setSorted(bool value) {
    if (m_sorted == value)
        return;
    // Sorting comes before the flag is set, so the lines are already in order when searches switch
    // to find. Turning the flag off leaves the order as it is.
    if (value)
        sort();
    m_sorted = value;
}

void StringList::setCaseSensitive(bool value) {
    if (m_caseSensitive == value)
        return;
    m_caseSensitive = value;
    // The old order may not hold under the new keys, so a sorted list is sorted again; sort() also
    // sends the notification.
    if (m_sorted)
        sort();
    else
        changed(); // comparisons, and so any index, change meaning
}

QString StringList::keyOf(const QString& s) const {
    return m_caseSensitive ? s : Platform::upperCase(s);
}

bool StringList::sameText(const QString& a, const QString& b) const {
    if (m_caseSensitive)
        return a == b;
    return Platform::upperCase(a) == Platform::upperCase(b);
}

// An ordinal comparison of the keys, independent of the locale's collation, so 0 means exactly
// that the keys are equal.
int StringList::compareStrings(const QString& a, const QString& b) const {
    return QString::compare(keyOf(a), keyOf(b), Qt::CaseSensitive);
}

// On a match the search goes on to the left when duplicates are accepted, so index is the first of
// several: in a, b, b, c a search for b hits 1, sets hi to 0, passes a and ends with lo = 1.
// Without a match lo is the insertion position, 0 for an empty list.
bool StringList::find(const QString& s, int& index) const {
    int lo = 0, hi = count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compareStrings(m_items[size_t(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // With hi already at mid - 1, this ends the loop and makes mid the result.
                if (m_duplicates != Duplicates::Accept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int StringList::indexOf(const QString& s) {
    if (m_sorted) {
        int index = 0;
        return find(s, index) ? index : -1;
    }
    const QString key = keyOf(s);
    for (int i = 0; i < count(); ++i)
        if (keyOf(m_items[size_t(i)].text) == key)
            return i;
    return -1;
}

// Scans from the front even in a sorted list, because the order is that of whole lines, not of
// names.
int StringList::indexOfName(const QString& name) {
    const QString key = keyOf(name);
    for (int i = 0; i < count(); ++i) {
        const QString& line = m_items[size_t(i)].text;
        const qsizetype pos = nameSeparatorPos(line);
        if (pos >= 0 && keyOf(line.left(pos)) == key)
            return i;
    }
    return -1;
}

QString StringList::names(int index) const {
    const QString& line = strings(index);
    const qsizetype pos = nameSeparatorPos(line);
    return pos < 0 ? QString() : line.left(pos);
}

// Splits at the first "=" only: "a=b=c" has the value "b=c". A line without "=" gives an empty
// value, the same as "a=".
QString StringList::valueFromIndex(int index) const {
    const QString& line = strings(index);
    const qsizetype pos = nameSeparatorPos(line);
    return pos < 0 ? QString() : line.mid(pos + 1);
}

QString StringList::getValue(const QString& name) {
    const int i = indexOfName(name);
    return i < 0 ? QString() : valueFromIndex(i);
}

// The name must not contain "=", or the line written would be read back under a shorter name.
void StringList::setValue(const QString& name, const QString& value) {
    const int i = indexOfName(name);
    if (value.isEmpty()) {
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

QStringList StringList::toStringList() const {
    QStringList out;
    out.reserve(count());
    for (const Item& item : m_items)
        out << item.text;
    return out;
}

// Fills the vector directly rather than through add, so there is one notification and the
// duplicates setting is not applied. Earlier object pointers are dropped without being freed.
void StringList::setStrings(const QStringList& lines) {
    m_items.clear();
    m_items.reserve(size_t(lines.size()));
    for (const QString& line : lines)
        m_items.push_back(Item{line, nullptr});
    if (m_sorted)
        std::stable_sort(m_items.begin(), m_items.end(), [this](const Item& a, const Item& b) {
            return compareStrings(a.text, b.text) < 0;
        });
    changed();
}

QString StringList::text() const {
    QString out;
    for (const Item& item : m_items) {
        out += item.text;
        out += QStringLiteral("\r\n");
    }
    return out;
}

void StringList::assign(const StringList& source) {
    if (&source == this)
        return;
    m_items.clear();
    m_items.reserve(source.m_items.size());
    for (const Item& item : source.m_items)
        m_items.push_back(item);
    changed();
}

// Goes through the virtual setStrings, so a list that owns its objects releases them before the
// new lines arrive.
void StringList::loadFromFile(const QString& fileName) {
    setStrings(SettingsFile::loadLines(fileName));
}

void StringList::saveToFile(const QString& fileName) const {
    SettingsFile::saveLines(fileName, toStringList());
}

void StringList::changed() {
    if (onChange)
        onChange();
}

// Copies the non-null pointers but leaves them in the list; a caller that deletes them must then
// empty or replace the lines.
void StringList::takeObjects(std::vector<Object*>& out) const {
    for (const Item& item : m_items)
        if (item.object)
            out.push_back(item.object);
}
