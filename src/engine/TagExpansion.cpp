/*
 * Fills in brace tags by plain text replacement, in two stages. Tags that hold for the whole build
 * (project name, version, date, output folder) are expanded first and give the archive-name
 * template; source tags are left in it and filled in per file by archivePathForFile, which also
 * makes the path full. Renames go through the same replacement with the parts of the entry path.
 * Nothing is kept between calls, and an empty result stands for "no archive" in both stages.
 */
#include "engine/TagExpansion.h"

#include "store/Project.h"

namespace {

QDateTime readClock(const Platform::Clock& clock) {
    return clock ? clock() : Platform::now();
}

// One pass of one tag: QString::replace scans left to right and does not look
// at the text it has just inserted.
void replaceTag(QString& s, const QString& tag, const QString& value) {
    s.replace(tag, value, Qt::CaseInsensitive);
}

// True for an empty string too; the caller has already returned for that case.
bool isSeparatorsOnly(const QString& s) {
    for (QChar c : s) {
        if (c != u'/')
            return false;
    }
    return true;
}

} // namespace

QString formatTagDate(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyy_MM_dd"));
}

QString formatTagDateTime(const QDateTime& local) {
    // Letter case matters in the format: MM is the month, mm the minutes, and HH the 24-hour
    // clock.
    return local.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

QString expandTags(const QString& s, const QString& projectName, const QString& version,
                   const Platform::Clock& clock) {
    QString r = s;
    replaceTag(r, QStringLiteral("{ProjectName}"), projectName);
    replaceTag(r, QStringLiteral("{Ver}"), version);
    // The closing brace is part of the search text, so this pass leaves "{DateTime}" alone. The
    // clock is read only when the tag is present.
    if (r.contains(QStringLiteral("{Date}"), Qt::CaseInsensitive))
        replaceTag(r, QStringLiteral("{Date}"), formatTagDate(readClock(clock)));
    if (r.contains(QStringLiteral("{DateTime}"), Qt::CaseInsensitive))
        replaceTag(r, QStringLiteral("{DateTime}"), formatTagDateTime(readClock(clock)));
    return r;
}

QString expandFolderName(const QString& s, const QString& outDir, const QString& projectName,
                         const QString& version, const Platform::Clock& clock) {
    QString r = Platform::normalizeSeparators(s);
    replaceTag(r, QStringLiteral("{OutDir}"), outDir);
    return expandTags(r, projectName, version, clock);
}

QString getProjectOutputFolder(const Project& project, const QString& outDir,
                               const Platform::Clock& clock) {
    return expandFolderName(project.outputFolder(), outDir, project.projectName(),
                            project.version(), clock);
}

QString resolveArchiveNameTemplate(const Project& project, const QString& outputFolder,
                                   const Platform::Clock& clock) {
    return resolveArchiveNameTemplate(project.zipFileName(), outputFolder, project.projectName(),
                                      project.version(), clock);
}

QString resolveArchiveNameTemplate(const QString& zipFileName, const QString& outputFolder,
                                   const QString& projectName, const QString& version,
                                   const Platform::Clock& clock) {
    QString n = expandTags(zipFileName, projectName, version, clock);
    if (n.isEmpty())
        return QString();
    // Done after the tags, unlike in expandFolderName, so a "\" brought in by a project name or
    // version also becomes "/".
    n = Platform::normalizeSeparators(n);
    // A leading "/" makes the name absolute here rather than being stripped;
    // a name of nothing but separators names no file at all.
    if (isSeparatorsOnly(n))
        return QString();
    // These two tags bring their own folder, so no output folder goes in front. The other source
    // tags do not count: "{SrcName}.zip" with output folder "/out" becomes "/out/{SrcName}.zip".
    const bool perSource = n.contains(QStringLiteral("{SrcPath}"), Qt::CaseInsensitive) ||
                           n.contains(QStringLiteral("{SrcDir}"), Qt::CaseInsensitive);
    if (!perSource && !Platform::isAbsolutePath(n) && !outputFolder.isEmpty()) {
        if (outputFolder.endsWith(u'/'))
            n = outputFolder + n;
        else
            n = outputFolder + u'/' + n;
    }
    return n;
}

QString extractFileName(const QString& path) {
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString extractFileDir(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a.txt" gives an empty folder, just as "a.txt" does.
    return slash < 0 ? QString() : path.left(slash);
}

QString extractBaseName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Splits at the same dot as extractExtension, so the two results joined give the name back:
    // "a.tar.gz" is "a.tar" and ".gz".
    return dot < 0 ? fileName : fileName.left(dot);
}

QString extractExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString archivePathForFile(const QString& nameTemplate, const QString& sourcePath) {
    const QString file = extractFileName(sourcePath);
    QString r = nameTemplate;
    // With "/data/x/a.txt", "{SrcDir}/{SrcName}.zip" becomes "/data/x/a.zip".
    replaceTag(r, QStringLiteral("{SrcPath}"), sourcePath);
    replaceTag(r, QStringLiteral("{SrcDir}"), extractFileDir(sourcePath));
    replaceTag(r, QStringLiteral("{SrcFile}"), file);
    replaceTag(r, QStringLiteral("{SrcName}"), extractBaseName(file));
    replaceTag(r, QStringLiteral("{SrcExt}"), extractExtension(file));
    if (r.isEmpty())
        return QString();
    return Platform::fullPath(r);
}

QString expandRename(const QString& rename, const QString& entryPath) {
    const QString file = extractFileName(entryPath);
    QString r = Platform::normalizeSeparators(rename);
    // For "docs/a.txt", "{Dir}/{Name}_old{Ext}" gives "docs/a_old.txt"; for "a.txt" the folder is
    // empty and the result starts with "/".
    replaceTag(r, QStringLiteral("{Path}"), entryPath);
    replaceTag(r, QStringLiteral("{Dir}"), extractFileDir(entryPath));
    replaceTag(r, QStringLiteral("{Name}"), extractBaseName(file));
    replaceTag(r, QStringLiteral("{Ext}"), extractExtension(file));
    replaceTag(r, QStringLiteral("{File}"), file);
    return r;
}
