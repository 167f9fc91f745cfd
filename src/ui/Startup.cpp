#include "ui/Startup.h"

#include "Version.h"

#include "platform/Platform.h"
#include "store/SettingsLocation.h"
#include "store/ValueProtection.h"
#include "ui/AppIcon.h"
#include "ui/MainWindow.h"
#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"

#include <QApplication>

int runQuarvex(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvex"));
    QApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    // Matches the installed quarvex.desktop, so the desktop shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarvex"));
    QApplication::setWindowIcon(appIcon());
    CommandLine commandLine =
        CommandLine::parse(Platform::commandLineArguments(), Platform::executableFolder());
    commandLine.location.defaultFilesFolder =
        SettingsLocation::chooseDefaultFilesFolder(QCoreApplication::applicationDirPath());
    ValueProtection protection;

    // The main window first (it loads the settings); the editor needs the
    // file-pattern dialog it opens, so that dialog is made before it.
    MainWindow mainForm(commandLine, protection, ShortDateFormat::system());
    PatternDialog selectFileForm;
    ProjectDialog editProjectForm(&selectFileForm);
    mainForm.setEditProjectForm(&editProjectForm);
    mainForm.show();
    return app.exec();
}
