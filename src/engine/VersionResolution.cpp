/*
 * Finds the version a build is to carry. extractProjectVersion resolves the version file's path,
 * reads the file by the project's mode (version resource or regular expression) and puts the
 * result through checkVersionForPath before logging and returning it. nextVersion then chooses
 * between that result and the current version and applies the increment. A missing file or a
 * failed search is logged and yields no version, while unusable input is raised as an exception.
 */
#include "engine/VersionResolution.h"

#include "engine/BuildErrors.h"
#include "engine/Pcre2.h"
#include "engine/RunReporter.h"
#include "engine/VersionFormat.h"
#include "platform/Platform.h"
#include "store/Project.h"
#include "store/SettingsFile.h"

#include <QFileInfo>

#include <limits>

QString incrementVersion(const QString& version) {
    // Without a dot lastIndexOf gives -1, so the prefix is empty and the whole text is the tail:
    // "7" becomes "8".
    const qsizetype dot = version.lastIndexOf(u'.');
    const QString prefix = version.left(dot + 1);
    const QString tail = version.mid(dot + 1);
    qsizetype i = 0;
    if (i < tail.size() && (tail[i] == u'+' || tail[i] == u'-'))
        ++i;
    // An empty tail or a lone sign has no number to raise, as in "1." or "1.+".
    if (i == tail.size())
        return version;
    // Restricts the tail to ASCII digits before the conversion, because toLongLong by itself would
    // also accept surrounding white space.
    for (qsizetype k = i; k < tail.size(); ++k) {
        if (tail[k] < u'0' || tail[k] > u'9')
            return version;
    }
    bool ok = false;
    const qlonglong value = tail.toLongLong(&ok);
    // Covers tails too long for 64 bits (ok is false) as well as those beyond 32 bits; both keep
    // the version unchanged.
    if (!ok || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return version;
    // The sum is taken in 64 bits: the largest 32-bit value goes on to
    // 2147483648 rather than wrapping to a negative number.
    return prefix + QString::number(value + 1);
}

QString getVersionFilePath(const QString& verFileName, const QString& sourceFolder) {
    const QString name = Platform::normalizeSeparators(verFileName);
    if (Platform::isAbsolutePath(name))
        return name;
    QString folder = Platform::normalizeSeparators(sourceFolder);
    if (folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return name;
    return folder + u'/' + name;
}

QString readVersionSubject(const QString& fileName) {
    QByteArray bytes = Platform::readRegularFile(fileName, kMaxVersionFileSize);
    // The mark is removed as bytes, before decoding, so that an expression anchored at the start
    // meets the first real character.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Every line ends in CR LF, whatever ended it in the file.
    const QStringList lines = SettingsFile::splitLines(QString::fromUtf8(bytes));
    // The last line gets its CR LF too, even if the file ends without one, so an expression may
    // rely on a line end after every line. No lines at all give an empty subject.
    return lines.isEmpty() ? QString()
                           : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool findVersion(const QString& subject, const QString& expression, QString& version) {
    // UTF so that a character outside the BMP is one character; the match
    // may not be empty (PCRE2_NOTEMPTY), so an expression that can only
    // match nothing finds nothing.
    const Pcre2::CodePtr code = Pcre2::compile(expression, PCRE2_UTF);
    return Pcre2::firstMatch(code.get(), subject, PCRE2_NOTEMPTY, version);
}

void checkVersionForPath(const QString& version, const QString& fileName) {
    auto refuse = [&](const char* why) {
        // The three-argument form of arg fills all places in one pass, so a "%2" inside the
        // version text is not taken for a placeholder.
        throw EBuildError(
            QStringLiteral("The version \"%1\" read from \"%2\" cannot be used: it holds %3.")
                .arg(version, fileName, QLatin1String(why))
                .toStdString());
    };
    // The category test adds the controls U+0080 to U+009F to the ASCII ones. A match that runs
    // over a line end contains CR and is refused here.
    for (const QChar c : version)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            refuse("a control character");
    if (version.contains(u'/') || version.contains(u'\\'))
        refuse("a path separator");
    // Separators are already ruled out, so the text is a single piece and comparing all of it is
    // enough; "1..2" passes.
    if (version == QStringLiteral(".."))
        refuse("a \"..\" segment");
}

std::optional<QString> extractProjectVersion(const Project& project, RunReporter& reporter) {
    if (project.verExtract() && !project.verFileName().isEmpty()) {
        const QString path = getVersionFilePath(project.verFileName(), project.sourceFolder());
        if (!Platform::fileExists(path)) {
            reporter.log(QStringLiteral("Version file \"") + path +
                         QStringLiteral("\" doesn't exist."));
        } else if (project.verExtractMode() == VerExtractMode::ExeFile) {
            // Opening a FIFO or a device would block or never end; an
            // executable is mapped, not read, so its size is no concern.
            if (!QFileInfo(path).isFile())
                throw EBuildError(
                    QStringLiteral("\"%1\" is not a regular file").arg(path).toStdString());
            // An empty format, like an empty expression in the other branch, ends in no version
            // without a log line.
            if (!project.verFormat().isEmpty()) {
                QString version;
                if (getFileVersion(path, project.verFormat(), version)) {
                    // Checked before it is logged or returned, so a refused version leaves by
                    // exception and never reaches the caller.
                    checkVersionForPath(version, path);
                    reporter.log(QStringLiteral("Version has been extracted: ") + version);
                    return version;
                } else {
                    reporter.log(QStringLiteral("GetFileVersion failed."));
                }
            }
        } else if (!project.verRegExp().isEmpty()) {
            QString version;
            if (findVersion(readVersionSubject(path), project.verRegExp(), version)) {
                checkVersionForPath(version, path);
                reporter.log(QStringLiteral("Version has been extracted: ") + version);
                return version;
            } else {
                reporter.log(QStringLiteral("Unable to extract version from \"") + path +
                             QStringLiteral("\"."));
            }
        }
    }
    return std::nullopt;
}

QString nextVersion(const Project& project, const QString& current,
                    const std::optional<QString>& extracted) {
    // The test is for presence, not for content: an extracted version that is empty still takes
    // the place of the current one.
    const QString version = extracted ? *extracted : current;
    return project.verAutoInc() ? incrementVersion(version) : version;
}
