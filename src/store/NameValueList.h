#pragma once
// The lines of a settings or history file ("name=value", in file order) with
// an index over the names, so that reading or writing a file of n lines key
// by key costs O(n) and not O(n^2).
//
// A line's name is the text before its first "="; a line without "=" has no
// name. Names compare without regard to letter case, with full Unicode
// upper-casing (Platform::upperCase: "Straße" and "STRASSE" are one name).
// When several lines hold a name, the last of them counts: it is the one
// looked up, replaced and removed, which is what a reader that takes the
// file top to bottom, later keys over earlier ones, would see.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class NameValueList {
public:
    // Every index outside the list raises std::out_of_range.
    int count() const { return int(m_lines.size()); }
    const QString& operator[](int index) const;
    const QStringList& toStringList() const { return m_lines; }
    // Replaces the whole contents.
    void setStrings(const QStringList& lines);
    // The same lines, letter case included.
    friend bool operator==(const NameValueList& a, const NameValueList& b) {
        return a.m_lines == b.m_lines;
    }

    void add(const QString& line);
    void put(int index, const QString& line);
    void removeAt(int index);
    void clear();

    // The last line equal to Line, letter case ignored; -1 when absent.
    int indexOf(const QString& line);
    // The last line whose name is Name; -1 when absent.
    int indexOfName(const QString& name) const;
    // The name of a line; empty when it has none.
    QString nameAt(int index) const;
    // The text after the first "=" of the last line named Name; empty when
    // no line has that name.
    QString getValue(const QString& name) const;
    // Replaces the last line named Name in place by Name=Value, or appends
    // it; an empty Value removes that line instead.
    void setValue(const QString& name, const QString& value);

    // SettingsFile::loadLines and saveLines.
    void loadFromFile(const QString& fileName);
    void saveToFile(const QString& fileName) const;

private:
    // The positions of the lines under each key, ascending.
    using Positions = QHash<QString, QList<int>>;

    void checkIndex(int index) const;
    // Each line entered at its position; only appends keep an index valid
    // without a scan of the whole list.
    void indexLine(int index);
    void unindexLine(int index);

    QStringList m_lines;
    Positions m_names;
    // Whole lines, upper-cased: built by the first indexOf (no file reader
    // needs it) and kept up to date from then on.
    std::optional<Positions> m_wholeLines;
};
