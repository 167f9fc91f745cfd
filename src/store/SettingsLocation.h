#pragma once
// Where the program keeps its files, read once from the command line by each
// program's main(): the executable's folder, the user's configuration folder
// plus the product folder, or a folder given with -settingsdir. Beside it the
// run switches -start and -close.

#include <QString>
#include <QStringList>

inline constexpr char kProductFolder[] = "Quarvex";
inline constexpr char kSettingsFileName[] = "qx.ini";
inline constexpr char kHistoryFileName[] = "ziplist.txt";
inline constexpr char kDefaultFiles[] = "qx.ini;ziplist.txt";

struct SettingsLocation {
    enum class Kind { AppFolder, UserFolder, GivenFolder };

    Kind kind = Kind::UserFolder;
    // The program's folder, without a trailing separator: the settings
    // folder of AppFolder, and where the settings go when no user folder
    // can be made.
    QString executableFolder;
    // The -settingsdir value (GivenFolder).
    QString givenFolder;
    // The -config value; empty: the default settings file name.
    QString configFile;
    // Where a first run copies the default files from into a new user
    // folder; empty: the executable's folder.
    QString defaultFilesFolder;

    // The settings folder, without a trailing separator. For the user
    // folder this is the call that makes it: when missing, it is created
    // (all levels) and DefaultFiles, a ";"-separated list of names (wildcards
    // allowed), are copied into it from DefaultFilesFolder. AppName is the
    // product folder inside the user's configuration folder.
    QString makeFolder(const QString& appName, const QString& defaultFiles) const;
    // The settings file: the -config file when given, else FileName; a
    // relative name is taken inside Folder.
    QString configFileName(const QString& fileName, const QString& folder) const;

    // The default files (kDefaultFiles) that a first run copies into a new
    // user folder: beside the program (ExeFolder) in a build tree, in
    // ../share/quarvex once installed; empty when neither has them.
    static QString chooseDefaultFilesFolder(const QString& exeFolder);
};

// A program's command line as it matters to the settings and to a run.
struct CommandLine {
    SettingsLocation location;
    // The project names after the last -start (the switch in any case of
    // the ASCII letters); empty when there is none or it is the last argument.
    QString startProjectNames;
    // An argument equals -close in any case of the ASCII letters.
    bool close = false;

    // Arguments as the process got them (the program at index 0);
    // ExecutableFolder is the program's folder.
    static CommandLine parse(const QStringList& arguments, const QString& executableFolder);
};

// True when Argument is the switch Name (written in lower case) in any case
// of the ASCII letters, as -start and -close are recognised.
bool isSwitchAnyCase(const QString& argument, QLatin1String name);
