#include "store/SettingsLocation.h"

#include "platform/Platform.h"

#include <QDir>

namespace {

QString trimSeparators(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The settings switches are case-sensitive; the last one given wins, and
// -config alone means the executable's folder.
SettingsLocation parseLocation(const QStringList& args, const QString& executableFolder) {
    SettingsLocation s;
    s.executableFolder = trimSeparators(executableFolder);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-appsettingsdir")) {
            s.kind = SettingsLocation::Kind::AppFolder;
        } else if (a == QLatin1String("-usersettingsdir")) {
            s.kind = SettingsLocation::Kind::UserFolder;
        } else if (a == QLatin1String("-settingsdir") && i + 1 < args.size()) {
            s.givenFolder = Platform::normalizeSeparators(args[++i]);
            s.kind = SettingsLocation::Kind::GivenFolder;
        } else if (a == QLatin1String("-config") && i + 1 < args.size()) {
            s.configFile = Platform::normalizeSeparators(args[++i]);
            if (s.kind == SettingsLocation::Kind::UserFolder && !s.configFile.isEmpty())
                s.kind = SettingsLocation::Kind::AppFolder;
        }
    }
    return s;
}

void copyDefaultFiles(const QString& source, const QString& defaultFiles, const QString& target) {
    for (const QString& raw : defaultFiles.split(u';')) {
        const QString mask = raw.trimmed();
        if (mask.isEmpty())
            continue;
        for (const Platform::DirEntry& e :
             Platform::findFiles(source, mask, Platform::SearchFilter::FilesOnly)) {
            // A failed copy is left alone: the program then starts empty.
            Platform::copyFileNoOverwrite(source + u'/' + e.name, target + u'/' + e.name);
        }
    }
}

} // namespace

// Only ASCII letters are folded, so that no locale folds another character
// into a switch.
bool isSwitchAnyCase(const QString& argument, QLatin1String name) {
    if (argument.size() != name.size())
        return false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        char16_t c = argument[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(name[i].unicode()))
            return false;
    }
    return true;
}

CommandLine CommandLine::parse(const QStringList& arguments, const QString& executableFolder) {
    CommandLine c;
    c.location = parseLocation(arguments, executableFolder);
    // Each switch is looked for on the whole line: a -start after
    // -settingsdir is a -start, even where the settings scan took it as
    // the folder.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (i + 1 < arguments.size() && isSwitchAnyCase(arguments[i], QLatin1String("-start")))
            c.startProjectNames = arguments[i + 1];
        if (isSwitchAnyCase(arguments[i], QLatin1String("-close")))
            c.close = true;
    }
    return c;
}

QString SettingsLocation::makeFolder(const QString& appName, const QString& defaultFiles) const {
    switch (kind) {
    case Kind::AppFolder:
        return executableFolder;
    case Kind::GivenFolder:
        return givenFolder;
    case Kind::UserFolder:
        break;
    }
    const QString base = trimSeparators(Platform::userConfigFolder());
    if (base.isEmpty() || appName.isEmpty())
        return executableFolder;
    const QString app = Platform::normalizeSeparators(appName);
    const QString candidate = app.startsWith(u'/') ? base + app : base + u'/' + app;
    if (Platform::folderExists(candidate))
        return candidate;
    // All missing levels: on a fresh account ~/.config itself may not exist
    // yet, and falling back to the executable's folder would put the
    // settings where the user usually cannot write.
    if (!Platform::forceFolders(candidate))
        return executableFolder;
    copyDefaultFiles(defaultFilesFolder.isEmpty() ? executableFolder : defaultFilesFolder,
                     defaultFiles, candidate);
    return candidate;
}

QString SettingsLocation::configFileName(const QString& fileName, const QString& folder) const {
    const QString name = configFile.isEmpty() ? fileName : configFile;
    if (Platform::isAbsolutePath(name))
        return name;
    if (!folder.isEmpty())
        return folder + u'/' + name;
    if (kind == Kind::GivenFolder && !givenFolder.isEmpty())
        return givenFolder + u'/' + name;
    return name;
}

QString SettingsLocation::chooseDefaultFilesFolder(const QString& exeFolder) {
    for (const QString& name : QString::fromLatin1(kDefaultFiles).split(u';')) {
        if (Platform::fileExists(exeFolder + u'/' + name))
            return exeFolder;
    }
    const QString shared = QDir::cleanPath(exeFolder + QStringLiteral("/../share/quarvex"));
    return Platform::folderExists(shared) ? shared : QString();
}
