#pragma once
// A string list with two lazily built hash indexes, one over whole lines
// (IndexOf) and one over names (IndexOfName), so that reading a record key by
// key from a file of n lines costs O(n) instead of O(n^2).

#include "store/StringList.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TVHashItem;
using PVHashItem = TVHashItem*;

// One entry of a hash chain; owned by its TVStringHash.
struct TVHashItem {
    PVHashItem Next = nullptr;
    QString Key;       // as entered (already upper-cased for a case-insensitive list)
    int32_t Value = 0; // the line position the key stands for
    uint32_t Hash = 0; // HashKey(Key), kept so that growing needs no re-hash
};

// Bucket hash under both indexes. Keys are compared exactly (code unit by
// code unit); the caller upper-cases them first when it ignores case.
//
// Among items with equal keys the chain keeps the larger Value first, so
// ValueOf always answers the last line holding the key, also after in-place
// replacements. The bucket array starts at the size given and doubles when
// the chains average more than two items, so look-ups stay O(1) in files of
// any size.
class TVStringHash {
public:
    explicit TVStringHash(uint32_t Size); // Size >= 1
    virtual ~TVStringHash();
    TVStringHash(const TVStringHash&) = delete;
    TVStringHash& operator=(const TVStringHash&) = delete;

    // Start at 0; per UTF-16 code unit: rotate left by 2, XOR the unit.
    virtual uint32_t HashKey(const QString& Key) const;

    void Add(const QString& Key, int32_t Value);
    // The link pointing at the first item whose key equals Key, or the link
    // that ends its chain.
    PVHashItem* FindLink(const QString& Key);
    int32_t ValueOf(const QString& Key); // -1 when absent
    bool Delete(const QString& Key, int32_t Value);
    void DecValues(int32_t Value); // every Value > Value decreases by one
    void IncValues(int32_t Value); // every Value > Value increases by one
    void Clear();

    uint32_t BucketCount() const { return uint32_t(m_buckets.size()); }
    std::size_t ItemCount() const { return m_count; }

private:
    // Spreads every bit of the hash over the bucket number: the rotate-XOR
    // hash leaves near-identical keys (ZIPProjects[12].X, ZIPProjects[13].X)
    // differing only in a few high bits.
    std::size_t BucketOf(uint32_t Hash) const;
    void Grow();

    std::vector<PVHashItem> m_buckets;
    std::size_t m_count = 0;
};

// The hash the list's two indexes use. The rotate-XOR HashKey above is linear
// over GF(2) and only rotates by two bits, so keys that differ in a record
// number (ZIPProjects[123].X against ZIPProjects[321].X) collide by the
// hundred and chains grow with the file: loading 2,000 projects took six times
// as long as 500. Qt's string hash (SipHash or murmur-style, whole-key
// mixing) keeps the chains short.
class TVMixedStringHash : public TVStringHash {
public:
    using TVStringHash::TVStringHash;
    uint32_t HashKey(const QString& Key) const override;
};

class TVHashedStringList : public StringList {
public:
    explicit TVHashedStringList(uint32_t BucketsSize = 256);
    ~TVHashedStringList() override;

    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool Value) { m_ownsObjects = Value; }
    bool AutoUpdateHash() const { return m_autoUpdateHash; }
    void SetAutoUpdateHash(bool Value) { m_autoUpdateHash = Value; }
    bool KeepEmptyValues() const { return m_keepEmptyValues; }
    void SetKeepEmptyValues(bool Value) { m_keepEmptyValues = Value; }

    void Put(int Index, const QString& S) override;
    void PutObject(int Index, TObject* Object) override;
    void Clear() override;
    void Delete(int Index) override;
    int IndexOf(const QString& S) override;
    int IndexOfName(const QString& Name) override;
    void SetValue(const QString& Name, const QString& Value) override;
    void SetStrings(const QStringList& Lines) override;

    // An object kept on a line whose whole text is Name.
    TObject* GetValueObject(const QString& Name);
    void SetValueObject(const QString& Name, TObject* Object);

    void UpdateValueHash();
    void UpdateNameHash();

    // For tests and diagnostics: whether an index is currently valid.
    bool ValueHashValid() const { return m_valueHashValid; }
    bool NameHashValid() const { return m_nameHashValid; }

protected:
    void Changed() override;
    void InsertItem(int Index, const QString& S, TObject* Object) override;

private:
    void FreeObjects();

    uint32_t m_bucketsSize;
    std::unique_ptr<TVStringHash> m_valueHash;
    std::unique_ptr<TVStringHash> m_nameHash;
    bool m_valueHashValid = false;
    bool m_nameHashValid = false;
    bool m_ownsObjects = false;
    bool m_autoUpdateHash = true;
    bool m_keepEmptyValues = false;
};
