#pragma once
// The command line of quarvex-cli. The settings switches (-appsettingsdir,
// -usersettingsdir, -settingsdir D, -config F) and -start/-close mean what
// they mean to the desktop program, which reads them through SettingsLocation; this
// parser only checks that every argument is known and complete, and reads
// the switches that exist for the headless program alone.

#include <QString>
#include <QStringList>

struct CliOptions {
    enum class Action { None, Start, Export, Help, Version };

    Action action = Action::None;
    QString startNames; // after the last -start
    bool hasOutDir = false;
    QString outDir; // -outdir: {OutDir} for this run only
    // Empty when the command line is usable; otherwise why it is not.
    QString error;
};

// Arguments as the process got them, the program at index 0.
CliOptions parseCliOptions(const QStringList& arguments);

// The text of -help.
QString cliUsage();
