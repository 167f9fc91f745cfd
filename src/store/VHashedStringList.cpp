/*
 * Speeds up line and name lookups with two chained hash tables that map a comparison key to a line
 * position. Each table is built on the first lookup that needs it and marked invalid when the list
 * changes. With m_autoUpdateHash set, appending, replacing or removing one line patches a valid
 * table instead of leaving it to be rebuilt. The list can also own the attached objects and then
 * deletes them when their lines go or their slots are refilled.
 */
#include "store/VHashedStringList.h"

#include <QHashFunctions>

#include <stdexcept>

// ---- StringHash ---------------------------------------------------------

StringHash::StringHash(uint32_t size) {
    // bucketOf divides by the bucket count, so zero must never get in.
    if (size < 1)
        throw std::invalid_argument("TVStringHash: the bucket count must be at least 1");
    m_buckets.assign(size, nullptr);
}

StringHash::~StringHash() {
    clear();
}

// Rotates the hash left by two bits and mixes in each UTF-16 unit: for "ab", 97 becomes 388 after
// the rotation, and 388 xor 98 gives 486.
uint32_t StringHash::hashKey(const QString& key) const {
    uint32_t h = 0;
    for (const QChar c : key)
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    return h;
}

// Depends on the current number of buckets, so a result is worthless after grow(). The full hash
// stored in each item stays valid, which lets grow() place items without reading their keys again.
std::size_t StringHash::bucketOf(uint32_t hash) const {
    // A finaliser in the style of MurmurHash3's fmix32.
    uint32_t h = hash;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h % m_buckets.size();
}

// Doubles the buckets and relinks the existing items without copying them. Both vectors are
// allocated before anything is changed, so a failed allocation leaves the table as it was.
void StringHash::grow() {
    std::vector<PVHashItem> buckets(m_buckets.size() * 2, nullptr);
    // Each entry points at the link where the next item of that new chain goes. The pointers
    // survive the swap below, because swapping vectors does not move their elements.
    std::vector<PVHashItem*> tails(buckets.size());
    for (std::size_t i = 0; i < buckets.size(); ++i)
        tails[i] = &buckets[i];
    // Must come before the loop: bucketOf uses m_buckets.size(), which has to be the new size by
    // then.
    m_buckets.swap(buckets);
    // Walking each old chain front to back and appending keeps equal keys
    // (always in one chain) in their order.
    for (PVHashItem head : buckets) {
        while (head) {
            PVHashItem next = head->next;
            const std::size_t b = bucketOf(head->hash);
            head->next = nullptr;
            *tails[b] = head;
            tails[b] = &head->next;
            head = next;
        }
    }
}

// Keeps items with equal keys in descending order of value: adding 5 to a chain with 7 and 3 gives
// 7, 5, 3. A lookup, which stops at the first match, therefore finds the highest value.
void StringHash::add(const QString& key, int32_t value) {
    // Grows at an average of two items per bucket: with 4 buckets, the ninth add doubles them to
    // 8. This has to precede the bucket choice, since growing moves the chains.
    if (m_count >= m_buckets.size() * 2 && m_buckets.size() < (std::size_t(1) << 28))
        grow();
    const uint32_t hash = hashKey(key);
    PVHashItem* link = &m_buckets[bucketOf(hash)];
    PVHashItem* insertAt = link;
    for (PVHashItem item = *link; item; item = item->next) {
        if (item->hash == hash && item->key == key) {
            if (item->value > value)
                insertAt = &item->next;
            else
                break;
        }
    }
    auto* item = new HashItem{*insertAt, key, value, hash}; // owned by the chain
    *insertAt = item;
    ++m_count;
}

// Returns the link that leads to the item rather than the item itself; when the key is absent, it
// is the null link at the chain's end. Comparing hashes first avoids most string comparisons.
PVHashItem* StringHash::findLink(const QString& key) {
    const uint32_t hash = hashKey(key);
    PVHashItem* link = &m_buckets[bucketOf(hash)];
    while (*link && !((*link)->hash == hash && (*link)->key == key))
        link = &(*link)->next;
    return link;
}

int32_t StringHash::valueOf(const QString& key) {
    const PVHashItem item = *findLink(key);
    return item ? item->value : -1;
}

// Needs the value as well as the key, because repeated lines share a key and differ only in
// position.
bool StringHash::remove(const QString& key, int32_t value) {
    const uint32_t hash = hashKey(key);
    for (PVHashItem* link = &m_buckets[bucketOf(hash)]; *link; link = &(*link)->next) {
        PVHashItem item = *link;
        if (item->hash == hash && item->value == value && item->key == key) {
            *link = item->next;
            delete item;
            --m_count;
            return true;
        }
    }
    return false;
}

void StringHash::decValues(int32_t value) {
    for (PVHashItem head : m_buckets)
        for (PVHashItem item = head; item; item = item->next)
            if (item->value > value)
                --item->value;
}

void StringHash::incValues(int32_t value) {
    for (PVHashItem head : m_buckets)
        for (PVHashItem item = head; item; item = item->next)
            if (item->value > value)
                ++item->value;
}

// Deletes the items but keeps the bucket array, so refilling a table that has grown does not have
// to grow it again.
void StringHash::clear() {
    for (PVHashItem& head : m_buckets) {
        while (head) {
            PVHashItem next = head->next;
            delete head;
            head = next;
        }
    }
    m_count = 0;
}

uint32_t MixedStringHash::hashKey(const QString& key) const {
    // The fixed seed gives equal keys equal hashes in both tables; the upper half is folded in so
    // that it still counts after the cut to 32 bits.
    const size_t h = qHash(key, size_t(0));
    return uint32_t(h ^ (h >> 32));
}

// ---- HashedStringList -----------------------------------------------------

HashedStringList::HashedStringList(uint32_t bucketsSize) : m_bucketsSize(bucketsSize) {
    // Checked here because the tables are created only at the first lookup, where the error would
    // surface far from its cause.
    if (bucketsSize < 1)
        throw std::invalid_argument("TVHashedStringList: the bucket count must be at least 1");
}

HashedStringList::~HashedStringList() {
    if (m_ownsObjects)
        freeObjects();
}

// The list still holds the deleted pointers afterwards, so callers must drop the lines at once or
// be in the destructor. An owned object may be attached to one line only, or it would be deleted
// twice.
void HashedStringList::freeObjects() {
    std::vector<Object*> objects;
    takeObjects(objects);
    for (Object* object : objects)
        delete object;
}

// Clears only the flags and leaves the contents of the tables alone, which is what lets
// insertItem, put and removeAt patch a table and mark it valid again.
void HashedStringList::changed() {
    StringList::changed();
    m_valueHashValid = false;
    m_nameHashValid = false;
}

void HashedStringList::updateValueHash() {
    if (m_valueHashValid)
        return;
    if (m_valueHash)
        m_valueHash->clear();
    else
        m_valueHash = std::make_unique<MixedStringHash>(m_bucketsSize);
    for (int p = 0; p < count(); ++p)
        m_valueHash->add(keyOf(strings(p)), p);
    m_valueHashValid = true;
}

void HashedStringList::updateNameHash() {
    if (m_nameHashValid)
        return;
    if (m_nameHash)
        m_nameHash->clear();
    else
        m_nameHash = std::make_unique<MixedStringHash>(m_bucketsSize);
    for (int p = 0; p < count(); ++p) {
        const QString& line = strings(p);
        const qsizetype pos = nameSeparatorPos(line);
        // Lines without "=" get no entry, so a name lookup cannot return them.
        if (pos >= 0)
            m_nameHash->add(keyOf(line.left(pos)), p);
    }
    m_nameHashValid = true;
}

void HashedStringList::insertItem(int index, const QString& s, Object* object) {
    // Only an append can be patched by adding one entry; an insertion further up shifts the lines
    // behind it, so the tables are left invalid. The comparison must be made before the base class
    // enlarges the list.
    const bool append = m_autoUpdateHash && index == count();
    const bool valueValid = append && m_valueHashValid;
    const bool nameValid = append && m_nameHashValid;
    StringList::insertItem(index, s, object);
    // A change handler may have rebuilt an index already; it then holds the
    // new line and must not get it twice.
    if (valueValid && !m_valueHashValid) {
        m_valueHash->add(keyOf(s), index);
        m_valueHashValid = true;
    }
    if (nameValid && !m_nameHashValid) {
        const qsizetype pos = nameSeparatorPos(s);
        if (pos >= 0)
            m_nameHash->add(keyOf(s.left(pos)), index);
        m_nameHashValid = true;
    }
}

void HashedStringList::put(int index, const QString& s) {
    // A copy, since the old text is overwritten below but is still needed to find its entries in
    // the tables.
    const QString old = strings(index);
    // An unchanged text sends no notification and leaves both tables valid.
    if (old == s)
        return;
    const bool valueValid = m_autoUpdateHash && m_valueHashValid;
    const bool nameValid = m_autoUpdateHash && m_nameHashValid;
    StringList::put(index, s);
    if (valueValid && !m_valueHashValid) {
        m_valueHash->remove(keyOf(old), index);
        m_valueHash->add(keyOf(s), index);
        m_valueHashValid = true;
    }
    if (nameValid && !m_nameHashValid) {
        // Either side may lack a name: going from "a=1" to "b" only removes an entry, and from "b"
        // to "a=1" only adds one.
        const qsizetype oldPos = nameSeparatorPos(old);
        if (oldPos >= 0)
            m_nameHash->remove(keyOf(old.left(oldPos)), index);
        const qsizetype newPos = nameSeparatorPos(s);
        if (newPos >= 0)
            m_nameHash->add(keyOf(s.left(newPos)), index);
        m_nameHashValid = true;
    }
}

void HashedStringList::putObject(int index, Object* object) {
    Object* old = objects(index);
    // Object slots do not touch either index: keep their validity.
    const bool valueValid = m_valueHashValid;
    const bool nameValid = m_nameHashValid;
    StringList::putObject(index, object);
    // The old object is deleted only once its slot holds the new pointer, and not when the same
    // object is set again.
    if (m_ownsObjects && old && old != object)
        delete old;
    m_valueHashValid = valueValid || m_valueHashValid;
    m_nameHashValid = nameValid || m_nameHashValid;
}

void HashedStringList::removeAt(int index) {
    const QString text = strings(index);
    // Clearing the slot deletes the owned object and sends a notification of its own before the
    // one for the removal. putObject restores the table flags, so reading them afterwards is still
    // correct.
    if (m_ownsObjects && objects(index))
        putObject(index, nullptr);
    const bool valueValid = m_autoUpdateHash && m_valueHashValid;
    const bool nameValid = m_autoUpdateHash && m_nameHashValid;
    StringList::removeAt(index);
    if (valueValid && !m_valueHashValid) {
        m_valueHash->remove(keyOf(text), index);
        m_valueHash->decValues(index);
        m_valueHashValid = true;
    }
    if (nameValid && !m_nameHashValid) {
        const qsizetype pos = nameSeparatorPos(text);
        if (pos >= 0)
            m_nameHash->remove(keyOf(text.left(pos)), index);
        // Runs even when the removed line had no name, because the named lines after it move up
        // all the same.
        m_nameHash->decValues(index);
        m_nameHashValid = true;
    }
}

void HashedStringList::clear() {
    if (m_ownsObjects)
        freeObjects();
    StringList::clear();
}

// Owned objects go first, as the base class overwrites the slots without freeing them.
void HashedStringList::setStrings(const QStringList& lines) {
    if (m_ownsObjects)
        freeObjects();
    StringList::setStrings(lines);
}

// For repeated lines this gives the last position: with a, b, a, a search for a returns 2.
int HashedStringList::indexOf(const QString& s) {
    updateValueHash();
    return m_valueHash->valueOf(keyOf(s));
}

int HashedStringList::indexOfName(const QString& name) {
    updateNameHash();
    return m_nameHash->valueOf(keyOf(name));
}

// With m_keepEmptyValues set, an empty value is stored as "name=" instead of deleting the line, so
// indexOfName still finds it.
void HashedStringList::setValue(const QString& name, const QString& value) {
    if (!value.isEmpty() || !m_keepEmptyValues) {
        StringList::setValue(name, value);
        return;
    }
    const int i = indexOfName(name);
    const QString line = name + u'=';
    if (i >= 0)
        put(i, line);
    else
        add(line);
}

// Here name is matched against the whole line, not against the part before "=".
Object* HashedStringList::getValueObject(const QString& name) {
    const int i = indexOf(name);
    return i < 0 ? nullptr : objects(i);
}

void HashedStringList::setValueObject(const QString& name, Object* object) {
    const int i = indexOf(name);
    if (object) {
        if (i >= 0)
            putObject(i, object);
        else
            addObject(name, object);
    } else if (i >= 0) {
        // A null object removes the line itself, not just its object.
        removeAt(i);
    }
}
