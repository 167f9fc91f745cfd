#include "store/SettingsLocation.h"

#include "platform/Platform.h"

#include <QDir>

#include <optional>

namespace {

// Values longer than this are cut, as the command line's buffers always were.
constexpr qsizetype kMaxPath = 260;

struct LocationState {
    bool parsed = false;
    SettingsLocation location = SettingsLocation::UserFolder;
    QString givenFolder;
    QString configFile;
    std::optional<QStringList> arguments; // set by tests; else the process's
    QString defaultFilesFolder;           // empty: the executable's folder
};

LocationState& state() {
    static LocationState s;
    return s;
}

QStringList arguments() {
    LocationState& s = state();
    return s.arguments ? *s.arguments : Platform::commandLineArguments();
}

QString trimSeparators(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString executableFolder() {
    return trimSeparators(Platform::executableFolder());
}

void scanSettingsSwitches() {
    LocationState& s = state();
    if (s.parsed)
        return;
    s.location = SettingsLocation::UserFolder;
    s.parsed = true;
    const QStringList args = arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-appsettingsdir")) {
            s.location = SettingsLocation::AppFolder;
        } else if (a == QLatin1String("-usersettingsdir")) {
            s.location = SettingsLocation::UserFolder;
        } else if (a == QLatin1String("-settingsdir") && i + 1 < args.size()) {
            s.givenFolder = Platform::normalizeSeparators(args[++i].left(kMaxPath));
            s.location = SettingsLocation::GivenFolder;
        } else if (a == QLatin1String("-config") && i + 1 < args.size()) {
            s.configFile = Platform::normalizeSeparators(args[++i].left(kMaxPath));
            if (s.location == SettingsLocation::UserFolder && !s.configFile.isEmpty())
                s.location = SettingsLocation::AppFolder;
        }
    }
}

void copyDefaultFiles(const QString& defaultFiles, const QString& target) {
    const LocationState& s = state();
    const QString source =
        s.defaultFilesFolder.isEmpty() ? executableFolder() : s.defaultFilesFolder;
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

SettingsLocation settingsLocation() {
    scanSettingsSwitches();
    return state().location;
}

QString getSettingsFolder(const QString& appName, const QString& defaultFiles) {
    const QString exeFolder = executableFolder();
    scanSettingsSwitches();
    const LocationState& s = state();
    switch (s.location) {
    case SettingsLocation::AppFolder:
        return exeFolder;
    case SettingsLocation::GivenFolder:
        return s.givenFolder;
    case SettingsLocation::UserFolder:
        break;
    }
    const QString base = trimSeparators(Platform::userConfigFolder());
    if (base.isEmpty() || appName.isEmpty())
        return exeFolder;
    const QString app = Platform::normalizeSeparators(appName);
    const QString candidate = app.startsWith(u'/') ? base + app : base + u'/' + app;
    if (Platform::folderExists(candidate))
        return candidate;
    // All missing levels: on a fresh account ~/.config itself may not exist
    // yet, and falling back to the executable's folder would put the
    // settings where the user usually cannot write.
    if (!Platform::forceFolders(candidate))
        return exeFolder;
    copyDefaultFiles(defaultFiles, candidate);
    return candidate;
}

QString getConfigFileName(const QString& fileName, const QString& folder) {
    scanSettingsSwitches();
    const LocationState& s = state();
    QString name = s.configFile.isEmpty() ? fileName : s.configFile;
    if (Platform::isAbsolutePath(name))
        return name;
    if (!folder.isEmpty())
        return folder + u'/' + name;
    if (s.location == SettingsLocation::GivenFolder && !s.givenFolder.isEmpty())
        return s.givenFolder + u'/' + name;
    return name;
}

QString getStartProjectNames() {
    const QStringList args = arguments();
    QString names;
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (isSwitchAnyCase(args[i], QLatin1String("-start")))
            names = args[i + 1];
    return names;
}

bool hasCloseSwitch() {
    const QStringList args = arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (isSwitchAnyCase(args[i], QLatin1String("-close")))
            return true;
    return false;
}

namespace AppFolder {

void setCommandLine(const QStringList& arguments) {
    state().arguments = arguments;
    reset();
}

void reset() {
    LocationState& s = state();
    s.parsed = false;
    s.location = SettingsLocation::UserFolder;
    s.givenFolder.clear();
    s.configFile.clear();
}

void chooseDefaultFilesFolder(const QString& exeFolder) {
    for (const QString& name : QString::fromLatin1(kDefaultFiles).split(u';')) {
        if (Platform::fileExists(exeFolder + u'/' + name)) {
            setDefaultFilesFolder(exeFolder);
            return;
        }
    }
    const QString shared = QDir::cleanPath(exeFolder + QStringLiteral("/../share/quarvex"));
    if (Platform::folderExists(shared))
        setDefaultFilesFolder(shared);
}

void setDefaultFilesFolder(const QString& folder) {
    state().defaultFilesFolder = folder;
}

} // namespace AppFolder
