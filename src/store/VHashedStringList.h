#pragma once
// A string list with two lazily built hash indexes, one over whole lines
// (IndexOf) and one over names (IndexOfName), so that reading a record key by
// key from a file of n lines costs O(n) instead of O(n^2).

#include "store/StringList.h"

#include <cstdint>
#include <memory>
#include <vector>

struct HashItem;
using PVHashItem = HashItem*;

// One entry of a hash chain; owned by its StringHash.
struct HashItem {
    PVHashItem next = nullptr;
    QString key;       // as entered (already upper-cased for a case-insensitive list)
    int32_t value = 0; // the line position the key stands for
    uint32_t hash = 0; // hashKey(Key), kept so that growing needs no re-hash
};

// Bucket hash under both indexes. Keys are compared exactly (code unit by
// code unit); the caller upper-cases them first when it ignores case.
//
// Among items with equal keys the chain keeps the larger Value first, so
// ValueOf always answers the last line holding the key, also after in-place
// replacements. The bucket array starts at the size given and doubles when
// the chains average more than two items, so look-ups stay O(1) in files of
// any size.
class StringHash {
public:
    explicit StringHash(uint32_t size); // Size >= 1
    virtual ~StringHash();
    StringHash(const StringHash&) = delete;
    StringHash& operator=(const StringHash&) = delete;

    // Start at 0; per UTF-16 code unit: rotate left by 2, XOR the unit.
    virtual uint32_t hashKey(const QString& key) const;

    void add(const QString& key, int32_t value);
    // The link pointing at the first item whose key equals Key, or the link
    // that ends its chain.
    PVHashItem* findLink(const QString& key);
    int32_t valueOf(const QString& key); // -1 when absent
    bool remove(const QString& key, int32_t value);
    void decValues(int32_t value); // every Value > Value decreases by one
    void incValues(int32_t value); // every Value > Value increases by one
    void clear();

    uint32_t bucketCount() const { return uint32_t(m_buckets.size()); }
    std::size_t itemCount() const { return m_count; }

private:
    // Spreads every bit of the hash over the bucket number: the rotate-XOR
    // hash leaves near-identical keys (ZIPProjects[12].X, ZIPProjects[13].X)
    // differing only in a few high bits.
    std::size_t bucketOf(uint32_t hash) const;
    void grow();

    std::vector<PVHashItem> m_buckets;
    std::size_t m_count = 0;
};

// The hash the list's two indexes use. The rotate-XOR HashKey above is linear
// over GF(2) and only rotates by two bits, so keys that differ in a record
// number (ZIPProjects[123].X against ZIPProjects[321].X) collide by the
// hundred and chains grow with the file: loading 2,000 projects took six times
// as long as 500. Qt's string hash (SipHash or murmur-style, whole-key
// mixing) keeps the chains short.
class MixedStringHash : public StringHash {
public:
    using StringHash::StringHash;
    uint32_t hashKey(const QString& key) const override;
};

class HashedStringList : public StringList {
public:
    explicit HashedStringList(uint32_t bucketsSize = 256);
    ~HashedStringList() override;

    bool ownsObjects() const { return m_ownsObjects; }
    void setOwnsObjects(bool value) { m_ownsObjects = value; }
    bool autoUpdateHash() const { return m_autoUpdateHash; }
    void setAutoUpdateHash(bool value) { m_autoUpdateHash = value; }
    bool keepEmptyValues() const { return m_keepEmptyValues; }
    void setKeepEmptyValues(bool value) { m_keepEmptyValues = value; }

    void put(int index, const QString& s) override;
    void putObject(int index, Object* object) override;
    void clear() override;
    void removeAt(int index) override;
    int indexOf(const QString& s) override;
    int indexOfName(const QString& name) override;
    void setValue(const QString& name, const QString& value) override;
    void setStrings(const QStringList& lines) override;

    // An object kept on a line whose whole text is Name.
    Object* getValueObject(const QString& name);
    void setValueObject(const QString& name, Object* object);

    void updateValueHash();
    void updateNameHash();

    // For tests and diagnostics: whether an index is currently valid.
    bool valueHashValid() const { return m_valueHashValid; }
    bool nameHashValid() const { return m_nameHashValid; }

protected:
    void changed() override;
    void insertItem(int index, const QString& s, Object* object) override;

private:
    void freeObjects();

    uint32_t m_bucketsSize;
    std::unique_ptr<StringHash> m_valueHash;
    std::unique_ptr<StringHash> m_nameHash;
    bool m_valueHashValid = false;
    bool m_nameHashValid = false;
    bool m_ownsObjects = false;
    bool m_autoUpdateHash = true;
    bool m_keepEmptyValues = false;
};
