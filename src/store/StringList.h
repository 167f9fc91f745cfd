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
// (HashedStringList::ownsObjects).
class Object {
public:
    virtual ~Object() = default;
};

// Raised on an index outside the list.
class EStringListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

enum class Duplicates {
    Ignore, // a sorted list keeps the existing line; Add returns its index
    Accept, // a sorted list takes the duplicate too
    Error   // a sorted list raises EStringListError
};

class StringList {
public:
    StringList();
    virtual ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    int count() const { return int(m_items.size()); }
    const QString& strings(int index) const;
    const QString& operator[](int index) const { return strings(index); }
    Object* objects(int index) const;

    virtual void put(int index, const QString& s);
    virtual void putObject(int index, Object* object);

    int add(const QString& s) { return addObject(s, nullptr); }
    int addObject(const QString& s, Object* object);
    void insert(int index, const QString& s) { insertObject(index, s, nullptr); }
    void insertObject(int index, const QString& s, Object* object);
    virtual void removeAt(int index);
    virtual void clear();
    void exchange(int index1, int index2);
    void sort();

    // Whole-line search; -1 when absent.
    virtual int indexOf(const QString& s);
    // Line whose name (the text before the first "=") equals Name; -1 when
    // absent. A line without "=" has no name.
    virtual int indexOfName(const QString& name);

    QString names(int index) const;          // empty when the line has no name
    QString valueFromIndex(int index) const; // text after the first "="
    QString getValue(const QString& name);
    // Replaces the line of that name in place, or appends Name=Value; an
    // empty Value deletes the line.
    virtual void setValue(const QString& name, const QString& value);

    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool value);
    bool sorted() const { return m_sorted; }
    void setSorted(bool value);
    Duplicates duplicates() const { return m_duplicates; }
    void setDuplicates(Duplicates value) { m_duplicates = value; }

    QStringList toStringList() const;
    // Replaces the whole contents (one change notification).
    virtual void setStrings(const QStringList& lines);
    // Lines joined with CR LF after every line, the last one too.
    QString text() const;
    void assign(const StringList& source); // lines and object references

    // UTF-8 with or without the byte-order mark; CR LF, lone CR or lone LF.
    void loadFromFile(const QString& fileName);
    // UTF-8 with the byte-order mark, CR LF after every line, replaced atomically.
    void saveToFile(const QString& fileName) const;

    // Called at the end of every change, after Changed's own work.
    std::function<void()> onChange;

protected:
    virtual void changed();
    virtual void insertItem(int index, const QString& s, Object* object);

    // The comparison key: the text itself, or its upper-cased form
    // (Platform::upperCase) when the list is case-insensitive.
    QString keyOf(const QString& s) const;
    bool sameText(const QString& a, const QString& b) const;
    int compareStrings(const QString& a, const QString& b) const;
    // Binary search of a sorted list: true when found, Index the position
    // (or where S would go).
    bool find(const QString& s, int& index) const;
    void checkIndex(int index, bool allowCount = false) const;
    // Objects still attached, for owners that free them.
    void takeObjects(std::vector<Object*>& out) const;

private:
    struct Item {
        QString text;
        Object* object = nullptr;
    };
    std::vector<Item> m_items;
    bool m_caseSensitive = false;
    bool m_sorted = false;
    Duplicates m_duplicates = Duplicates::Ignore;
};

// Position of the first "=" of a line, or -1 when it has no name.
inline qsizetype nameSeparatorPos(const QString& line) {
    return line.indexOf(u'=');
}
