#pragma once
// Where the program keeps its files, decided once per process from the
// command line: the executable's folder, the user's configuration folder
// plus the product folder, or a folder given with -settingsdir. Also the
// scanners of the run switches -start and -close.

#include <QString>
#include <QStringList>

enum class SettingsLocation { AppFolder, UserFolder, GivenFolder };

inline constexpr char kProductFolder[] = "Quarvex";
inline constexpr char kSettingsFileName[] = "qx.ini";
inline constexpr char kHistoryFileName[] = "ziplist.txt";
inline constexpr char kDefaultFiles[] = "qx.ini;ziplist.txt";

// The settings folder, without a trailing separator. AppName is the product
// folder; DefaultFiles a ";"-separated list of names (wildcards allowed) that
// are copied from the defaults folder into a user folder created by this call.
QString getSettingsFolder(const QString& appName, const QString& defaultFiles);
// The settings file: the -config file when given, else FileName; a relative
// name is taken inside Folder.
QString getConfigFileName(const QString& fileName, const QString& folder);

// The location as scanned (scans the command line on first use).
SettingsLocation settingsLocation();

// The project names after the last -start (the switch in any case of the
// ASCII letters), or empty when there is none or it is the last argument.
QString getStartProjectNames();
// True when an argument equals -close in any case of the ASCII letters.
bool hasCloseSwitch();
// True when Argument is the switch Name (written in lower case) in any case
// of the ASCII letters, as -start and -close are recognised.
bool isSwitchAnyCase(const QString& argument, QLatin1String name);

namespace AppFolder {
// Test and start-up hooks. SetCommandLine replaces the process's arguments
// (program at index 0) and forgets the scanned state, as does Reset.
void setCommandLine(const QStringList& arguments);
void reset();
// Where the default files are copied from on first run (default: the
// executable's folder, beside which they are installed).
void setDefaultFilesFolder(const QString& folder);
// The default files (kDefaultFiles) that a first run copies into a new user
// folder: beside the program (ExeFolder) in a build tree, in
// ../share/quarvex once installed.
void chooseDefaultFilesFolder(const QString& exeFolder);
} // namespace AppFolder
