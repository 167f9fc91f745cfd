#include "store/StringList.h"

#include "platform/Platform.h"
#include "store/SettingsFile.h"

#include <algorithm>

StringList::StringList() = default;
StringList::~StringList() = default;

void StringList::CheckIndex(int Index, bool AllowCount) const {
    if (Index < 0 || Index > Count() || (Index == Count() && !AllowCount))
        throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

const QString& StringList::Strings(int Index) const {
    CheckIndex(Index);
    return m_items[size_t(Index)].Text;
}

TObject* StringList::Objects(int Index) const {
    CheckIndex(Index);
    return m_items[size_t(Index)].Object;
}

void StringList::Put(int Index, const QString& S) {
    if (m_sorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(Index);
    m_items[size_t(Index)].Text = S;
    Changed();
}

void StringList::PutObject(int Index, TObject* Object) {
    CheckIndex(Index);
    m_items[size_t(Index)].Object = Object;
    Changed();
}

int StringList::AddObject(const QString& S, TObject* Object) {
    int index = Count();
    if (m_sorted) {
        if (Find(S, index)) {
            if (m_duplicates == TDuplicates::dupIgnore)
                return index;
            if (m_duplicates == TDuplicates::dupError)
                throw EStringListError("String list does not allow duplicates");
        }
    }
    InsertItem(index, S, Object);
    return index;
}

void StringList::InsertObject(int Index, const QString& S, TObject* Object) {
    if (m_sorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(Index, true);
    InsertItem(Index, S, Object);
}

void StringList::InsertItem(int Index, const QString& S, TObject* Object) {
    m_items.insert(m_items.begin() + Index, Item{S, Object});
    Changed();
}

void StringList::Delete(int Index) {
    CheckIndex(Index);
    m_items.erase(m_items.begin() + Index);
    Changed();
}

void StringList::Clear() {
    m_items.clear();
    Changed();
}

void StringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(m_items[size_t(Index1)], m_items[size_t(Index2)]);
    Changed();
}

void StringList::Sort() {
    std::stable_sort(m_items.begin(), m_items.end(), [this](const Item& A, const Item& B) {
        return CompareStrings(A.Text, B.Text) < 0;
    });
    Changed();
}

void StringList::SetSorted(bool Value) {
    if (m_sorted == Value)
        return;
    if (Value)
        Sort();
    m_sorted = Value;
}

void StringList::SetCaseSensitive(bool Value) {
    if (m_caseSensitive == Value)
        return;
    m_caseSensitive = Value;
    if (m_sorted)
        Sort();
    else
        Changed(); // comparisons, and so any index, change meaning
}

QString StringList::KeyOf(const QString& S) const {
    return m_caseSensitive ? S : Platform::UpperCase(S);
}

bool StringList::SameText(const QString& A, const QString& B) const {
    if (m_caseSensitive)
        return A == B;
    return Platform::UpperCase(A) == Platform::UpperCase(B);
}

int StringList::CompareStrings(const QString& A, const QString& B) const {
    return QString::compare(KeyOf(A), KeyOf(B), Qt::CaseSensitive);
}

bool StringList::Find(const QString& S, int& Index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(m_items[size_t(mid)].Text, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (m_duplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

int StringList::IndexOf(const QString& S) {
    if (m_sorted) {
        int index = 0;
        return Find(S, index) ? index : -1;
    }
    const QString key = KeyOf(S);
    for (int i = 0; i < Count(); ++i)
        if (KeyOf(m_items[size_t(i)].Text) == key)
            return i;
    return -1;
}

int StringList::IndexOfName(const QString& Name) {
    const QString key = KeyOf(Name);
    for (int i = 0; i < Count(); ++i) {
        const QString& line = m_items[size_t(i)].Text;
        const qsizetype pos = NameSeparatorPos(line);
        if (pos >= 0 && KeyOf(line.left(pos)) == key)
            return i;
    }
    return -1;
}

QString StringList::Names(int Index) const {
    const QString& line = Strings(Index);
    const qsizetype pos = NameSeparatorPos(line);
    return pos < 0 ? QString() : line.left(pos);
}

QString StringList::ValueFromIndex(int Index) const {
    const QString& line = Strings(Index);
    const qsizetype pos = NameSeparatorPos(line);
    return pos < 0 ? QString() : line.mid(pos + 1);
}

QString StringList::GetValue(const QString& Name) {
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void StringList::SetValue(const QString& Name, const QString& Value) {
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = Name + u'=' + Value;
    if (i >= 0)
        Put(i, line);
    else
        Add(line);
}

QStringList StringList::ToStringList() const {
    QStringList out;
    out.reserve(Count());
    for (const Item& item : m_items)
        out << item.Text;
    return out;
}

void StringList::SetStrings(const QStringList& Lines) {
    m_items.clear();
    m_items.reserve(size_t(Lines.size()));
    for (const QString& line : Lines)
        m_items.push_back(Item{line, nullptr});
    if (m_sorted)
        std::stable_sort(m_items.begin(), m_items.end(), [this](const Item& A, const Item& B) {
            return CompareStrings(A.Text, B.Text) < 0;
        });
    Changed();
}

QString StringList::Text() const {
    QString out;
    for (const Item& item : m_items) {
        out += item.Text;
        out += QStringLiteral("\r\n");
    }
    return out;
}

void StringList::Assign(const StringList& Source) {
    if (&Source == this)
        return;
    m_items.clear();
    m_items.reserve(Source.m_items.size());
    for (const Item& item : Source.m_items)
        m_items.push_back(item);
    Changed();
}

void StringList::LoadFromFile(const QString& FileName) {
    SetStrings(SettingsFile::LoadLines(FileName));
}

void StringList::SaveToFile(const QString& FileName) const {
    SettingsFile::SaveLines(FileName, ToStringList());
}

void StringList::Changed() {
    if (OnChange)
        OnChange();
}

void StringList::TakeObjects(std::vector<TObject*>& Out) const {
    for (const Item& item : m_items)
        if (item.Object)
            Out.push_back(item.Object);
}
