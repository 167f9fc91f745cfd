#include "engine/TagExpansion.h"

#include "store/Project.h"

namespace {

QDateTime readClock(const Platform::Clock& Clock) { return Clock ? Clock() : Platform::Now(); }

// One pass of one tag: QString::replace scans left to right and does not look
// at the text it has just inserted.
void replaceTag(QString& S, const QString& Tag, const QString& Value) {
    S.replace(Tag, Value, Qt::CaseInsensitive);
}

bool isSeparatorsOnly(const QString& S) {
    for (QChar c : S) {
        if (c != u'/')
            return false;
    }
    return true;
}

} // namespace

QString FormatTagDate(const QDateTime& Local) { return Local.toString(QStringLiteral("yyyy_MM_dd")); }

QString FormatTagDateTime(const QDateTime& Local) {
    return Local.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

QString ExpandTags(const QString& S, const QString& ProjectName, const QString& Version,
                   const Platform::Clock& Clock) {
    QString r = S;
    replaceTag(r, QStringLiteral("{ProjectName}"), ProjectName);
    replaceTag(r, QStringLiteral("{Ver}"), Version);
    if (r.contains(QStringLiteral("{Date}"), Qt::CaseInsensitive))
        replaceTag(r, QStringLiteral("{Date}"), FormatTagDate(readClock(Clock)));
    if (r.contains(QStringLiteral("{DateTime}"), Qt::CaseInsensitive))
        replaceTag(r, QStringLiteral("{DateTime}"), FormatTagDateTime(readClock(Clock)));
    return r;
}

QString ExpandFolderName(const QString& S, const QString& OutDir, const QString& ProjectName,
                         const QString& Version, const Platform::Clock& Clock) {
    QString r = Platform::NormalizeSeparators(S);
    replaceTag(r, QStringLiteral("{OutDir}"), OutDir);
    return ExpandTags(r, ProjectName, Version, Clock);
}

QString GetProjectOutputFolder(const TZIPProject& Project, const QString& OutDir,
                               const Platform::Clock& Clock) {
    return ExpandFolderName(Project.OutputFolder(), OutDir, Project.ProjectName(), Project.Version(), Clock);
}

QString ResolveArchiveNameTemplate(const TZIPProject& Project, const QString& OutputFolder,
                                   const Platform::Clock& Clock) {
    return ResolveArchiveNameTemplate(Project.ZIPFileName(), OutputFolder, Project.ProjectName(),
                                      Project.Version(), Clock);
}

QString ResolveArchiveNameTemplate(const QString& ZIPFileName, const QString& OutputFolder,
                                   const QString& ProjectName, const QString& Version,
                                   const Platform::Clock& Clock) {
    QString n = ExpandTags(ZIPFileName, ProjectName, Version, Clock);
    if (n.isEmpty())
        return QString();
    n = Platform::NormalizeSeparators(n);
    // A leading "/" makes the name absolute here rather than being stripped;
    // a name of nothing but separators names no file at all.
    if (isSeparatorsOnly(n))
        return QString();
    const bool perSource = n.contains(QStringLiteral("{SrcPath}"), Qt::CaseInsensitive) ||
                           n.contains(QStringLiteral("{SrcDir}"), Qt::CaseInsensitive);
    if (!perSource && !Platform::IsAbsolutePath(n) && !OutputFolder.isEmpty()) {
        if (OutputFolder.endsWith(u'/'))
            n = OutputFolder + n;
        else
            n = OutputFolder + u'/' + n;
    }
    return n;
}

QString ExtractFileName(const QString& Path) { return Path.mid(Path.lastIndexOf(u'/') + 1); }

QString ExtractFileDir(const QString& Path) {
    const qsizetype slash = Path.lastIndexOf(u'/');
    return slash < 0 ? QString() : Path.left(slash);
}

QString ExtractBaseName(const QString& FileName) {
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot < 0 ? FileName : FileName.left(dot);
}

QString ExtractExtension(const QString& FileName) {
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : FileName.mid(dot);
}

QString ArchivePathForFile(const QString& Template, const QString& SourcePath) {
    const QString file = ExtractFileName(SourcePath);
    QString r = Template;
    replaceTag(r, QStringLiteral("{SrcPath}"), SourcePath);
    replaceTag(r, QStringLiteral("{SrcDir}"), ExtractFileDir(SourcePath));
    replaceTag(r, QStringLiteral("{SrcFile}"), file);
    replaceTag(r, QStringLiteral("{SrcName}"), ExtractBaseName(file));
    replaceTag(r, QStringLiteral("{SrcExt}"), ExtractExtension(file));
    if (r.isEmpty())
        return QString();
    return Platform::FullPath(r);
}

QString ExpandRename(const QString& Rename, const QString& EntryPath) {
    const QString file = ExtractFileName(EntryPath);
    QString r = Platform::NormalizeSeparators(Rename);
    replaceTag(r, QStringLiteral("{Path}"), EntryPath);
    replaceTag(r, QStringLiteral("{Dir}"), ExtractFileDir(EntryPath));
    replaceTag(r, QStringLiteral("{Name}"), ExtractBaseName(file));
    replaceTag(r, QStringLiteral("{Ext}"), ExtractExtension(file));
    replaceTag(r, QStringLiteral("{File}"), file);
    return r;
}
