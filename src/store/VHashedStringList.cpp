#include "store/VHashedStringList.h"

#include <QHashFunctions>

#include <stdexcept>

// ---- TVStringHash ---------------------------------------------------------

TVStringHash::TVStringHash(uint32_t Size) {
    if (Size < 1)
        throw std::invalid_argument("TVStringHash: the bucket count must be at least 1");
    m_buckets.assign(Size, nullptr);
}

TVStringHash::~TVStringHash() {
    Clear();
}

uint32_t TVStringHash::HashKey(const QString& Key) const {
    uint32_t h = 0;
    for (const QChar c : Key)
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    return h;
}

std::size_t TVStringHash::BucketOf(uint32_t Hash) const {
    // A finaliser in the style of MurmurHash3's fmix32.
    uint32_t h = Hash;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h % m_buckets.size();
}

void TVStringHash::Grow() {
    std::vector<PVHashItem> buckets(m_buckets.size() * 2, nullptr);
    std::vector<PVHashItem*> tails(buckets.size());
    for (std::size_t i = 0; i < buckets.size(); ++i)
        tails[i] = &buckets[i];
    m_buckets.swap(buckets);
    // Walking each old chain front to back and appending keeps equal keys
    // (always in one chain) in their order.
    for (PVHashItem head : buckets) {
        while (head) {
            PVHashItem next = head->Next;
            const std::size_t b = BucketOf(head->Hash);
            head->Next = nullptr;
            *tails[b] = head;
            tails[b] = &head->Next;
            head = next;
        }
    }
}

void TVStringHash::Add(const QString& Key, int32_t Value) {
    if (m_count >= m_buckets.size() * 2 && m_buckets.size() < (std::size_t(1) << 28))
        Grow();
    const uint32_t hash = HashKey(Key);
    PVHashItem* link = &m_buckets[BucketOf(hash)];
    PVHashItem* insertAt = link;
    for (PVHashItem item = *link; item; item = item->Next) {
        if (item->Hash == hash && item->Key == Key) {
            if (item->Value > Value)
                insertAt = &item->Next;
            else
                break;
        }
    }
    auto* item = new TVHashItem{*insertAt, Key, Value, hash}; // owned by the chain
    *insertAt = item;
    ++m_count;
}

PVHashItem* TVStringHash::FindLink(const QString& Key) {
    const uint32_t hash = HashKey(Key);
    PVHashItem* link = &m_buckets[BucketOf(hash)];
    while (*link && !((*link)->Hash == hash && (*link)->Key == Key))
        link = &(*link)->Next;
    return link;
}

int32_t TVStringHash::ValueOf(const QString& Key) {
    const PVHashItem item = *FindLink(Key);
    return item ? item->Value : -1;
}

bool TVStringHash::Delete(const QString& Key, int32_t Value) {
    const uint32_t hash = HashKey(Key);
    for (PVHashItem* link = &m_buckets[BucketOf(hash)]; *link; link = &(*link)->Next) {
        PVHashItem item = *link;
        if (item->Hash == hash && item->Value == Value && item->Key == Key) {
            *link = item->Next;
            delete item;
            --m_count;
            return true;
        }
    }
    return false;
}

void TVStringHash::DecValues(int32_t Value) {
    for (PVHashItem head : m_buckets)
        for (PVHashItem item = head; item; item = item->Next)
            if (item->Value > Value)
                --item->Value;
}

void TVStringHash::IncValues(int32_t Value) {
    for (PVHashItem head : m_buckets)
        for (PVHashItem item = head; item; item = item->Next)
            if (item->Value > Value)
                ++item->Value;
}

void TVStringHash::Clear() {
    for (PVHashItem& head : m_buckets) {
        while (head) {
            PVHashItem next = head->Next;
            delete head;
            head = next;
        }
    }
    m_count = 0;
}

uint32_t TVMixedStringHash::HashKey(const QString& Key) const {
    const size_t h = qHash(Key, size_t(0));
    return uint32_t(h ^ (h >> 32));
}

// ---- TVHashedStringList -----------------------------------------------------

TVHashedStringList::TVHashedStringList(uint32_t BucketsSize) : m_bucketsSize(BucketsSize) {
    if (BucketsSize < 1)
        throw std::invalid_argument("TVHashedStringList: the bucket count must be at least 1");
}

TVHashedStringList::~TVHashedStringList() {
    if (m_ownsObjects)
        FreeObjects();
}

void TVHashedStringList::FreeObjects() {
    std::vector<TObject*> objects;
    TakeObjects(objects);
    for (TObject* object : objects)
        delete object;
}

void TVHashedStringList::Changed() {
    StringList::Changed();
    m_valueHashValid = false;
    m_nameHashValid = false;
}

void TVHashedStringList::UpdateValueHash() {
    if (m_valueHashValid)
        return;
    if (m_valueHash)
        m_valueHash->Clear();
    else
        m_valueHash = std::make_unique<TVMixedStringHash>(m_bucketsSize);
    for (int p = 0; p < Count(); ++p)
        m_valueHash->Add(KeyOf(Strings(p)), p);
    m_valueHashValid = true;
}

void TVHashedStringList::UpdateNameHash() {
    if (m_nameHashValid)
        return;
    if (m_nameHash)
        m_nameHash->Clear();
    else
        m_nameHash = std::make_unique<TVMixedStringHash>(m_bucketsSize);
    for (int p = 0; p < Count(); ++p) {
        const QString& line = Strings(p);
        const qsizetype pos = NameSeparatorPos(line);
        if (pos >= 0)
            m_nameHash->Add(KeyOf(line.left(pos)), p);
    }
    m_nameHashValid = true;
}

void TVHashedStringList::InsertItem(int Index, const QString& S, TObject* Object) {
    const bool append = m_autoUpdateHash && Index == Count();
    const bool valueValid = append && m_valueHashValid;
    const bool nameValid = append && m_nameHashValid;
    StringList::InsertItem(Index, S, Object);
    // A change handler may have rebuilt an index already; it then holds the
    // new line and must not get it twice.
    if (valueValid && !m_valueHashValid) {
        m_valueHash->Add(KeyOf(S), Index);
        m_valueHashValid = true;
    }
    if (nameValid && !m_nameHashValid) {
        const qsizetype pos = NameSeparatorPos(S);
        if (pos >= 0)
            m_nameHash->Add(KeyOf(S.left(pos)), Index);
        m_nameHashValid = true;
    }
}

void TVHashedStringList::Put(int Index, const QString& S) {
    const QString old = Strings(Index);
    if (old == S)
        return;
    const bool valueValid = m_autoUpdateHash && m_valueHashValid;
    const bool nameValid = m_autoUpdateHash && m_nameHashValid;
    StringList::Put(Index, S);
    if (valueValid && !m_valueHashValid) {
        m_valueHash->Delete(KeyOf(old), Index);
        m_valueHash->Add(KeyOf(S), Index);
        m_valueHashValid = true;
    }
    if (nameValid && !m_nameHashValid) {
        const qsizetype oldPos = NameSeparatorPos(old);
        if (oldPos >= 0)
            m_nameHash->Delete(KeyOf(old.left(oldPos)), Index);
        const qsizetype newPos = NameSeparatorPos(S);
        if (newPos >= 0)
            m_nameHash->Add(KeyOf(S.left(newPos)), Index);
        m_nameHashValid = true;
    }
}

void TVHashedStringList::PutObject(int Index, TObject* Object) {
    TObject* old = Objects(Index);
    // Object slots do not touch either index: keep their validity.
    const bool valueValid = m_valueHashValid;
    const bool nameValid = m_nameHashValid;
    StringList::PutObject(Index, Object);
    if (m_ownsObjects && old && old != Object)
        delete old;
    m_valueHashValid = valueValid || m_valueHashValid;
    m_nameHashValid = nameValid || m_nameHashValid;
}

void TVHashedStringList::Delete(int Index) {
    const QString text = Strings(Index);
    if (m_ownsObjects && Objects(Index))
        PutObject(Index, nullptr);
    const bool valueValid = m_autoUpdateHash && m_valueHashValid;
    const bool nameValid = m_autoUpdateHash && m_nameHashValid;
    StringList::Delete(Index);
    if (valueValid && !m_valueHashValid) {
        m_valueHash->Delete(KeyOf(text), Index);
        m_valueHash->DecValues(Index);
        m_valueHashValid = true;
    }
    if (nameValid && !m_nameHashValid) {
        const qsizetype pos = NameSeparatorPos(text);
        if (pos >= 0)
            m_nameHash->Delete(KeyOf(text.left(pos)), Index);
        m_nameHash->DecValues(Index);
        m_nameHashValid = true;
    }
}

void TVHashedStringList::Clear() {
    if (m_ownsObjects)
        FreeObjects();
    StringList::Clear();
}

void TVHashedStringList::SetStrings(const QStringList& Lines) {
    if (m_ownsObjects)
        FreeObjects();
    StringList::SetStrings(Lines);
}

int TVHashedStringList::IndexOf(const QString& S) {
    UpdateValueHash();
    return m_valueHash->ValueOf(KeyOf(S));
}

int TVHashedStringList::IndexOfName(const QString& Name) {
    UpdateNameHash();
    return m_nameHash->ValueOf(KeyOf(Name));
}

void TVHashedStringList::SetValue(const QString& Name, const QString& Value) {
    if (!Value.isEmpty() || !m_keepEmptyValues) {
        StringList::SetValue(Name, Value);
        return;
    }
    const int i = IndexOfName(Name);
    const QString line = Name + u'=';
    if (i >= 0)
        Put(i, line);
    else
        Add(line);
}

TObject* TVHashedStringList::GetValueObject(const QString& Name) {
    const int i = IndexOf(Name);
    return i < 0 ? nullptr : Objects(i);
}

void TVHashedStringList::SetValueObject(const QString& Name, TObject* Object) {
    const int i = IndexOf(Name);
    if (Object) {
        if (i >= 0)
            PutObject(i, Object);
        else
            AddObject(Name, Object);
    } else if (i >= 0) {
        Delete(i);
    }
}
