#include "ui/Startup.h"

#include "platform/Platform.h"
#include "store/SettingsLocation.h"
#include "ui/AppIcon.h"
#include "ui/ProjectDialog.h"
#include "ui/MainWindow.h"
#include "ui/PatternDialog.h"

#include <QApplication>
#include <QDir>

void ChooseDefaultFilesFolder(const QString& ExeFolder) {
    for (const QString& Name : QString::fromLatin1(kDefaultFiles).split(u';')) {
        if (Platform::FileExists(ExeFolder + u'/' + Name)) {
            AppFolder::SetDefaultFilesFolder(ExeFolder);
            return;
        }
    }
    const QString Shared = QDir::cleanPath(ExeFolder + QStringLiteral("/../share/quarvex"));
    if (Platform::FolderExists(Shared))
        AppFolder::SetDefaultFilesFolder(Shared);
}

int RunQuarvex(int& argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvex"));
    QApplication::setApplicationVersion(QString::fromLatin1(TQXMainForm::ProgramVersion));
    // Matches the installed quarvex.desktop, so the desktop shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quarvex"));
    QApplication::setWindowIcon(AppIcon());
    ChooseDefaultFilesFolder(QCoreApplication::applicationDirPath());

    // The main window first (it loads the settings); the editor needs the
    // file-pattern dialog it opens, so that dialog is made before it.
    TQXMainForm MainForm;
    TSelectFileForm SelectFileForm;
    TEditProjectForm EditProjectForm(&SelectFileForm);
    MainForm.SetEditProjectForm(&EditProjectForm);
    MainForm.show();
    return App.exec();
}
