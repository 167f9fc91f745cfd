#pragma once
// Reading and writing the program's stored files (qx.ini, ziplist.txt) as
// whole texts: UTF-8 with the byte-order mark and CR LF after every line on
// writing; on reading the mark is optional and a line ends at CR LF, a lone
// CR or a lone LF.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SettingsFile {

// Splits a file's bytes into lines. Never fails: a line that is not valid
// UTF-8 is taken as Latin-1 (an older file in an 8-bit code page keeps its
// letters instead of becoming U+FFFD), NUL bytes are kept, a last line
// without a line break is kept, and a break at the very end adds no empty line.
QStringList decodeLines(const QByteArray& data);

// Splits a text into lines: a line ends at CR LF, a lone CR or a lone LF,
// and a break at the very end adds no empty line.
QStringList splitLines(const QString& text);

// The byte-order mark, then every line and CR LF. A CR or LF inside a line
// becomes a blank: a stored value can never start a line of its own.
QByteArray encodeLines(const QStringList& lines);

// Whole-file read; raises Platform::EPlatformError when the file cannot be read.
QStringList loadLines(const QString& fileName);

// Atomic whole-file replace (Platform::writeFileAtomic): on failure the old
// file is whole and Platform::EPlatformError says why.
void saveLines(const QString& fileName, const QStringList& lines);

} // namespace SettingsFile
