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

class Project;

// "2024_03_05" and "2024_03_05_14_07_09": the program's own formats, not the
// user's regional settings.
QString formatTagDate(const QDateTime& local);
QString formatTagDateTime(const QDateTime& local);

// Replaces "{ProjectName}", "{Ver}", "{Date}", "{DateTime}" in that order,
// each in one left-to-right pass, letter case ignored; inserted text is not
// scanned again by its own pass but is by the later ones.
QString expandTags(const QString& s, const QString& projectName, const QString& version,
                   const Platform::Clock& clock = {});

// "\" becomes "/" (before any tag, so separators brought in by tag values
// stay as they are), then "{OutDir}", then ExpandTags.
QString expandFolderName(const QString& s, const QString& outDir, const QString& projectName,
                         const QString& version, const Platform::Clock& clock = {});

// ExpandFolderName on the project's OutputFolder with its name and version.
QString getProjectOutputFolder(const Project& project, const QString& outDir,
                               const Platform::Clock& clock = {});

// Archive-name resolution steps 1 to 5: the archive-name template of a
// build, or an empty string when the project has no archive. A template
// without "{SrcPath}"/"{SrcDir}" and not absolute is put into OutputFolder.
QString resolveArchiveNameTemplate(const QString& zipFileName, const QString& outputFolder,
                                   const QString& projectName, const QString& version,
                                   const Platform::Clock& clock = {});
QString resolveArchiveNameTemplate(const Project& project, const QString& outputFolder,
                                   const Platform::Clock& clock = {});

// The parts of a path that the source and rename tags use. The extension is
// the text from the last dot of the file name (with the dot); a name that
// begins with its only dot is all extension.
QString extractFileName(const QString& path); // after the last "/"
QString extractFileDir(const QString& path);  // before the last "/", no trailing "/"
QString extractBaseName(const QString& fileName);
QString extractExtension(const QString& fileName);

// Step 6 for one source file: the source tags replaced with the values of
// SourcePath, in the order "{SrcPath}", "{SrcDir}", "{SrcFile}", "{SrcName}",
// "{SrcExt}"; the result made a full path against the current directory.
// Empty when the expanded text is empty (the file is then not added).
QString archivePathForFile(const QString& nameTemplate, const QString& sourcePath);

// The rename of an entry path: "{Path}", "{Dir}", "{Name}", "{Ext}" and then
// "{File}" (the file name with its extension) replaced in the template.
QString expandRename(const QString& rename, const QString& entryPath);
