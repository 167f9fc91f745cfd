#pragma once
// Tags in braces in the output folder, the archive name and the rename
// templates, and the turning of an archive-name template into the full path
// of an archive. Separators: the user may type "/" or "\"; both become "/"
// before use (on this system "/" is the separator and a leading "/" makes a
// path absolute).
//
// The clock is a parameter so that {Date} and {DateTime} can be checked
// against a fixed time; an empty clock means the system's local time.

#include "platform/Platform.h"

#include <QDateTime>
#include <QString>

class TZIPProject;

// "2024_03_05" and "2024_03_05_14_07_09": the program's own formats, not the
// user's regional settings.
QString FormatTagDate(const QDateTime& Local);
QString FormatTagDateTime(const QDateTime& Local);

// Replaces "{ProjectName}", "{Ver}", "{Date}", "{DateTime}" in that order,
// each in one left-to-right pass, letter case ignored; inserted text is not
// scanned again by its own pass but is by the later ones.
QString ExpandTags(const QString& S, const QString& ProjectName, const QString& Version,
                   const Platform::Clock& Clock = {});

// "\" becomes "/" (before any tag, so separators brought in by tag values
// stay as they are), then "{OutDir}", then ExpandTags.
QString ExpandFolderName(const QString& S, const QString& OutDir, const QString& ProjectName,
                         const QString& Version, const Platform::Clock& Clock = {});

// ExpandFolderName on the project's OutputFolder with its name and version.
QString GetProjectOutputFolder(const TZIPProject& Project, const QString& OutDir,
                               const Platform::Clock& Clock = {});

// Archive-name resolution steps 1 to 5: the archive-name template of a
// build, or an empty string when the project has no archive. A template
// without "{SrcPath}"/"{SrcDir}" and not absolute is put into OutputFolder.
QString ResolveArchiveNameTemplate(const QString& ZIPFileName, const QString& OutputFolder,
                                   const QString& ProjectName, const QString& Version,
                                   const Platform::Clock& Clock = {});
QString ResolveArchiveNameTemplate(const TZIPProject& Project, const QString& OutputFolder,
                                   const Platform::Clock& Clock = {});

// The parts of a path that the source and rename tags use. The extension is
// the text from the last dot of the file name (with the dot); a name that
// begins with its only dot is all extension.
QString ExtractFileName(const QString& Path);   // after the last "/"
QString ExtractFileDir(const QString& Path);    // before the last "/", no trailing "/"
QString ExtractBaseName(const QString& FileName);
QString ExtractExtension(const QString& FileName);

// Step 6 for one source file: the source tags replaced with the values of
// SourcePath, in the order "{SrcPath}", "{SrcDir}", "{SrcFile}", "{SrcName}",
// "{SrcExt}"; the result made a full path against the current directory.
// Empty when the expanded text is empty (the file is then not added).
QString ArchivePathForFile(const QString& Template, const QString& SourcePath);

// The rename of an entry path: "{Path}", "{Dir}", "{Name}", "{Ext}" and then
// "{File}" (the file name with its extension) replaced in the template.
QString ExpandRename(const QString& Rename, const QString& EntryPath);
