#include "store/SettingsLocation.h"

#include "platform/Platform.h"

#include <optional>

namespace {

// Values longer than this are cut, as the command line's buffers always were.
constexpr qsizetype kMaxPath = 260;

struct LocationState {
    bool Parsed = false;
    TSettingsLocation Location = slUserFolder;
    QString GivenFolder;
    QString ConfigFile;
    std::optional<QStringList> Arguments; // set by tests; else the process's
    QString DefaultFilesFolder;           // empty: the executable's folder
};

LocationState& state() {
    static LocationState s;
    return s;
}

QStringList arguments() {
    LocationState& s = state();
    return s.Arguments ? *s.Arguments : Platform::CommandLineArguments();
}

QString trimSeparators(QString Path) {
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

QString executableFolder() {
    return trimSeparators(Platform::ExecutableFolder());
}

void scanSettingsSwitches() {
    LocationState& s = state();
    if (s.Parsed)
        return;
    s.Location = slUserFolder;
    s.Parsed = true;
    const QStringList args = arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-appsettingsdir")) {
            s.Location = slAppFolder;
        } else if (a == QLatin1String("-usersettingsdir")) {
            s.Location = slUserFolder;
        } else if (a == QLatin1String("-settingsdir") && i + 1 < args.size()) {
            s.GivenFolder = Platform::NormalizeSeparators(args[++i].left(kMaxPath));
            s.Location = slGivenFolder;
        } else if (a == QLatin1String("-config") && i + 1 < args.size()) {
            s.ConfigFile = Platform::NormalizeSeparators(args[++i].left(kMaxPath));
            if (s.Location == slUserFolder && !s.ConfigFile.isEmpty())
                s.Location = slAppFolder;
        }
    }
}

// Compares with a switch ignoring the case of ASCII letters only, so that no
// locale folds another character into a switch.
bool isSwitchAnyCase(const QString& Argument, QLatin1String Switch) {
    if (Argument.size() != Switch.size())
        return false;
    for (qsizetype i = 0; i < Argument.size(); ++i) {
        char16_t c = Argument[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(Switch[i].unicode()))
            return false;
    }
    return true;
}

void copyDefaultFiles(const QString& DefaultFiles, const QString& Target) {
    const LocationState& s = state();
    const QString source =
        s.DefaultFilesFolder.isEmpty() ? executableFolder() : s.DefaultFilesFolder;
    for (const QString& raw : DefaultFiles.split(u';')) {
        const QString mask = raw.trimmed();
        if (mask.isEmpty())
            continue;
        for (const Platform::DirEntry& e :
             Platform::FindFiles(source, mask, Platform::SearchFilter::FilesOnly)) {
            // A failed copy is left alone: the program then starts empty.
            Platform::CopyFileNoOverwrite(source + u'/' + e.Name, Target + u'/' + e.Name);
        }
    }
}

} // namespace

TSettingsLocation SettingsLocation() {
    scanSettingsSwitches();
    return state().Location;
}

QString GetSettingsFolder(const QString& AppName, const QString& DefaultFiles) {
    const QString exeFolder = executableFolder();
    scanSettingsSwitches();
    const LocationState& s = state();
    switch (s.Location) {
    case slAppFolder:
        return exeFolder;
    case slGivenFolder:
        return s.GivenFolder;
    case slUserFolder:
        break;
    }
    const QString base = trimSeparators(Platform::UserConfigFolder());
    if (base.isEmpty() || AppName.isEmpty())
        return exeFolder;
    const QString app = Platform::NormalizeSeparators(AppName);
    const QString candidate = app.startsWith(u'/') ? base + app : base + u'/' + app;
    if (Platform::FolderExists(candidate))
        return candidate;
    // All missing levels: on a fresh account ~/.config itself may not exist
    // yet, and falling back to the executable's folder would put the
    // settings where the user usually cannot write.
    if (!Platform::ForceFolders(candidate))
        return exeFolder;
    copyDefaultFiles(DefaultFiles, candidate);
    return candidate;
}

QString GetConfigFileName(const QString& FileName, const QString& Folder) {
    scanSettingsSwitches();
    const LocationState& s = state();
    QString name = s.ConfigFile.isEmpty() ? FileName : s.ConfigFile;
    if (Platform::IsAbsolutePath(name))
        return name;
    if (!Folder.isEmpty())
        return Folder + u'/' + name;
    if (s.Location == slGivenFolder && !s.GivenFolder.isEmpty())
        return s.GivenFolder + u'/' + name;
    return name;
}

QString GetStartProjectNames() {
    const QStringList args = arguments();
    QString names;
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (isSwitchAnyCase(args[i], QLatin1String("-start")))
            names = args[i + 1];
    return names;
}

bool HasCloseSwitch() {
    const QStringList args = arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (isSwitchAnyCase(args[i], QLatin1String("-close")))
            return true;
    return false;
}

namespace AppFolder {

void SetCommandLine(const QStringList& Arguments) {
    state().Arguments = Arguments;
    Reset();
}

void Reset() {
    LocationState& s = state();
    s.Parsed = false;
    s.Location = slUserFolder;
    s.GivenFolder.clear();
    s.ConfigFile.clear();
}

void SetDefaultFilesFolder(const QString& Folder) {
    state().DefaultFilesFolder = Folder;
}

} // namespace AppFolder
