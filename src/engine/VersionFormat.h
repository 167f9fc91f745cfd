#pragma once
// File versions from Windows version resources, formatted for a project's
// "{Ver}" through a printf-style format with "?" marks.

#include <QString>

// True when FileName has a version resource; Version is then Format applied
// to its four numbers (major, minor, release, build) with the "?" marks
// applied. Version is empty on failure. Raises EVersionFormatError for a
// format that does not fit four integers.
bool getFileVersion(const QString& fileName, const QString& format, QString& version);

// Format applied to four 32-bit integers, in the manner of Delphi's Format:
// "%%" is a percent sign; a placeholder is "%" [index ":"] ["-"] [width]
// ["." precision] followed by d, u or x (letter case ignored; x gives upper-
// case hex); width and precision may be "*" (taken from the arguments).
// Anything else, or more arguments asked for than four, raises
// EVersionFormatError. The format never reaches the C library's printf.
QString formatVersionNumbers(const QString& format, const int (&numbers)[4]);

// The "?" marks: a "?" that is not the last character is dropped; with it go
// "." and "0" when those follow it, else a "0" that follows it together with
// a "." right after that "0". A "?" at the very end stays.
QString applyVersionMarks(const QString& text);
