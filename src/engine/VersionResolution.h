#pragma once
// Bringing a project's version up to date before a build: the optional
// extraction from a file (a regular expression over a text file, or the
// version resource of an executable) and the optional auto-increment.

#include <QString>
#include <QtGlobal>

#include <optional>

class Project;
class RunReporter;

// The tail after the last dot, when it reads as a 32-bit signed decimal
// integer (optional sign, digits), becomes that number plus one; anything
// else leaves the version as it is. "1.2.9" -> "1.2.10", "1.007" -> "1.8".
QString incrementVersion(const QString& version);

// VerFileName made absolute against the source folder (one trailing
// separator removed) unless it already is absolute or the folder is empty.
QString getVersionFilePath(const QString& verFileName, const QString& sourceFolder);

// A version file is read whole, so it is held to a size no real one nears.
inline constexpr qint64 kMaxVersionFileSize = qint64(16) << 20;

// The text of a version file as the expression sees it: UTF-8 with a
// byte-order mark skipped, every line (CR LF, LF or CR ending) followed by
// CR LF. Raises Platform::EPlatformError when the file cannot be read, is
// not a regular file (a FIFO or a device would block or never end) or is
// larger than MaxVersionFileSize.
QString readVersionSubject(const QString& fileName);

// A version read from a file ends up in archive paths through {Ver}: one
// that holds a path separator, a ".." segment or a control character raises
// EBuildError naming the version and FileName.
void checkVersionForPath(const QString& version, const QString& fileName);

// The first non-empty match (the whole match, not a group) of Expression in
// Subject. Raises ERegExpError when the expression does not compile.
bool findVersion(const QString& subject, const QString& expression, QString& version);

// The extraction when VerExtract is on (and VerFileName not empty): the
// version found, or none (the file missing, nothing matched; logged through
// Reporter). Raises for a bad expression, a bad format, or a version file
// that exists but cannot be read.
std::optional<QString> extractProjectVersion(const Project& project, RunReporter& reporter);
// The version a build takes: Extracted when there is one, else Current;
// incremented when the project auto-increments.
QString nextVersion(const Project& project, const QString& current,
                    const std::optional<QString>& extracted);
