#pragma once
// The general string list under every stored file: an ordered list of lines,
// each with an optional object, with the name/value behaviour that the record
// readers and writers rely on ("name=value", names compared without regard to
// letter case, an empty value removes the line) and a change notification at
// the end of every change.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// Base of the objects a list can carry. A list owns them only when it says so
// (TVHashedStringList::OwnsObjects).
class TObject {
public:
    virtual ~TObject() = default;
};

// Raised on an index outside the list.
class EStringListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

enum class TDuplicates {
    dupIgnore, // a sorted list keeps the existing line; Add returns its index
    dupAccept, // a sorted list takes the duplicate too
    dupError   // a sorted list raises EStringListError
};

class StringList {
public:
    StringList();
    virtual ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    int Count() const { return int(m_items.size()); }
    const QString& Strings(int Index) const;
    const QString& operator[](int Index) const { return Strings(Index); }
    TObject* Objects(int Index) const;

    virtual void Put(int Index, const QString& S);
    virtual void PutObject(int Index, TObject* Object);

    int Add(const QString& S) { return AddObject(S, nullptr); }
    int AddObject(const QString& S, TObject* Object);
    void Insert(int Index, const QString& S) { InsertObject(Index, S, nullptr); }
    void InsertObject(int Index, const QString& S, TObject* Object);
    virtual void Delete(int Index);
    virtual void Clear();
    void Exchange(int Index1, int Index2);
    void Sort();

    // Whole-line search; -1 when absent.
    virtual int IndexOf(const QString& S);
    // Line whose name (the text before the first "=") equals Name; -1 when
    // absent. A line without "=" has no name.
    virtual int IndexOfName(const QString& Name);

    QString Names(int Index) const;          // empty when the line has no name
    QString ValueFromIndex(int Index) const; // text after the first "="
    QString GetValue(const QString& Name);
    // Replaces the line of that name in place, or appends Name=Value; an
    // empty Value deletes the line.
    virtual void SetValue(const QString& Name, const QString& Value);

    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool Value);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates Value) { m_duplicates = Value; }

    QStringList ToStringList() const;
    // Replaces the whole contents (one change notification).
    virtual void SetStrings(const QStringList& Lines);
    // Lines joined with CR LF after every line, the last one too.
    QString Text() const;
    void Assign(const StringList& Source); // lines and object references

    // UTF-8 with or without the byte-order mark; CR LF, lone CR or lone LF.
    void LoadFromFile(const QString& FileName);
    // UTF-8 with the byte-order mark, CR LF after every line, replaced atomically.
    void SaveToFile(const QString& FileName) const;

    // Called at the end of every change, after Changed's own work.
    std::function<void()> OnChange;

protected:
    virtual void Changed();
    virtual void InsertItem(int Index, const QString& S, TObject* Object);

    // The comparison key: the text itself, or its upper-cased form
    // (Platform::UpperCase) when the list is case-insensitive.
    QString KeyOf(const QString& S) const;
    bool SameText(const QString& A, const QString& B) const;
    int CompareStrings(const QString& A, const QString& B) const;
    // Binary search of a sorted list: true when found, Index the position
    // (or where S would go).
    bool Find(const QString& S, int& Index) const;
    void CheckIndex(int Index, bool AllowCount = false) const;
    // Objects still attached, for owners that free them.
    void TakeObjects(std::vector<TObject*>& Out) const;

private:
    struct Item {
        QString Text;
        TObject* Object = nullptr;
    };
    std::vector<Item> m_items;
    bool m_caseSensitive = false;
    bool m_sorted = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
};

// Position of the first "=" of a line, or -1 when it has no name.
inline qsizetype NameSeparatorPos(const QString& Line) {
    return Line.indexOf(u'=');
}
