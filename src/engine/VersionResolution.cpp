#include "engine/VersionResolution.h"

#include "engine/BuildErrors.h"
#include "engine/Pcre2.h"
#include "engine/RunReporter.h"
#include "engine/VersionFormat.h"
#include "platform/Platform.h"
#include "store/Project.h"

#include <QFileInfo>

#include <limits>

QString IncrementVersion(const QString& Version) {
    const qsizetype dot = Version.lastIndexOf(u'.');
    const QString prefix = Version.left(dot + 1);
    const QString tail = Version.mid(dot + 1);
    qsizetype i = 0;
    if (i < tail.size() && (tail[i] == u'+' || tail[i] == u'-'))
        ++i;
    if (i == tail.size())
        return Version;
    for (qsizetype k = i; k < tail.size(); ++k) {
        if (tail[k] < u'0' || tail[k] > u'9')
            return Version;
    }
    bool ok = false;
    const qlonglong value = tail.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return Version;
    // The sum is taken in 64 bits: the largest 32-bit value goes on to
    // 2147483648 rather than wrapping to a negative number.
    return prefix + QString::number(value + 1);
}

QString GetVersionFilePath(const QString& VerFileName, const QString& SourceFolder) {
    const QString name = Platform::NormalizeSeparators(VerFileName);
    if (Platform::IsAbsolutePath(name))
        return name;
    QString folder = Platform::NormalizeSeparators(SourceFolder);
    if (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return name;
    return folder + u'/' + name;
}

QString ReadVersionSubject(const QString& FileName) {
    QByteArray bytes = Platform::ReadRegularFile(FileName, MaxVersionFileSize);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QString subject;
    subject.reserve(text.size() + text.size() / 16);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        subject += QStringView(text).mid(start, end - start);
        subject += QStringLiteral("\r\n");
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            end += 2;
        else if (end < n)
            end += 1;
        start = end;
    }
    return subject;
}

bool FindVersion(const QString& Subject, const QString& Expression, QString& Version) {
    // UTF so that a character outside the BMP is one character; the match
    // may not be empty (PCRE2_NOTEMPTY), so an expression that can only
    // match nothing finds nothing.
    const Pcre2::CodePtr code = Pcre2::Compile(Expression, PCRE2_UTF);
    return Pcre2::FirstMatch(code.get(), Subject, PCRE2_NOTEMPTY, Version);
}

void CheckVersionForPath(const QString& Version, const QString& FileName) {
    auto refuse = [&](const char* Why) {
        throw EBuildError(
            QStringLiteral("The version \"%1\" read from \"%2\" cannot be used: it holds %3.")
                .arg(Version, FileName, QLatin1String(Why))
                .toStdString());
    };
    for (const QChar c : Version)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            refuse("a control character");
    if (Version.contains(u'/') || Version.contains(u'\\'))
        refuse("a path separator");
    if (Version == QStringLiteral(".."))
        refuse("a \"..\" segment");
}

std::optional<QString> ExtractProjectVersion(const TZIPProject& Project, TRunReporter& Reporter) {
    if (Project.VerExtract() && !Project.VerFileName().isEmpty()) {
        const QString path = GetVersionFilePath(Project.VerFileName(), Project.SourceFolder());
        if (!Platform::FileExists(path)) {
            Reporter.Log(QStringLiteral("Version file \"") + path +
                         QStringLiteral("\" doesn't exist."));
        } else if (Project.VerExtractMode() == vemExeFile) {
            // Opening a FIFO or a device would block or never end; an
            // executable is mapped, not read, so its size is no concern.
            if (!QFileInfo(path).isFile())
                throw EBuildError(
                    QStringLiteral("\"%1\" is not a regular file").arg(path).toStdString());
            if (!Project.VerFormat().isEmpty()) {
                QString version;
                if (GetFileVersion(path, Project.VerFormat(), version)) {
                    CheckVersionForPath(version, path);
                    Reporter.Log(QStringLiteral("Version has been extracted: ") + version);
                    return version;
                } else {
                    Reporter.Log(QStringLiteral("GetFileVersion failed."));
                }
            }
        } else if (!Project.VerRegExp().isEmpty()) {
            QString version;
            if (FindVersion(ReadVersionSubject(path), Project.VerRegExp(), version)) {
                CheckVersionForPath(version, path);
                Reporter.Log(QStringLiteral("Version has been extracted: ") + version);
                return version;
            } else {
                Reporter.Log(QStringLiteral("Unable to extract version from \"") + path +
                             QStringLiteral("\"."));
            }
        }
    }
    return std::nullopt;
}

QString NextVersion(const TZIPProject& Project, const QString& Current,
                    const std::optional<QString>& Extracted) {
    const QString version = Extracted ? *Extracted : Current;
    return Project.VerAutoInc() ? IncrementVersion(version) : version;
}

void ResolveProjectVersion(TZIPProject& Project, TRunReporter& Reporter) {
    const std::optional<QString> extracted = ExtractProjectVersion(Project, Reporter);
    Project.SetVersion(NextVersion(Project, Project.Version(), extracted));
}
