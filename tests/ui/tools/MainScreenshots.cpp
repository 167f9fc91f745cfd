// Pictures of the main window's four pages for the README, over the example
// settings with a real run and some earlier history:
//   ui_main_screenshots <folder>      (under a display: xvfb-run -a)
#include "platform/Platform.h"
#include "store/History.h"
#include "store/SettingsFile.h"
#include "store/SettingsLocation.h"
#include "ui/CheckListView.h"
#include "ui/ProjectDialog.h"
#include "ui/MainWindow.h"
#include "ui/PatternDialog.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Keeps the event loop running until Done holds.
void WaitUntil(const std::function<bool()>& Done) {
    while (!Done())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void Settle(int Ms) {
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

bool Grab(QWidget* W, const QString& File) {
    Settle(300);
    if (W->grab().save(File))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    const QString Folder =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
    QDir().mkpath(Folder);

    // A fixed, readable place for the demo's settings and archives.
    QDir Demo(QDir::tempPath() + QStringLiteral("/quarvex-demo"));
    Demo.removeRecursively();
    QDir().mkpath(Demo.path() + QStringLiteral("/settings"));
    QDir().mkpath(Demo.path() + QStringLiteral("/key"));
    Platform::SetProtectionKeyFolder(Demo.path() + QStringLiteral("/key"));
    QStringList Ini = SettingsFile::LoadLines(QStringLiteral(QX_SOURCE_DIR "/examples/qx.ini"));
    Ini << QStringLiteral("OutDir=") + Demo.path() + QStringLiteral("/archives");
    SettingsFile::SaveLines(Demo.path() + QStringLiteral("/settings/qx.ini"), Ini);

    // Earlier history: a few days of the two example projects.
    HistoryList History;
    const QDate Today = QDate::currentDate();
    const struct {
        int DaysAgo;
        const char* Project;
        const char* Version;
        const char* File;
    } Earlier[] = {{9, "Licenses", "0.9.8", "Licenses-0.9.8.zip"},
                   {6, "Base files docs", "2026.1", "Base files docs_%1.zip"},
                   {3, "Licenses", "0.9.9", "Licenses-0.9.9.zip"},
                   {1, "Base files docs", "2026.1", "Base files docs_%1.zip"}};
    for (const auto& E : Earlier) {
        auto F = std::make_unique<HistoryEntry>();
        const QDate Day = Today.addDays(-E.DaysAgo);
        F->SetProjectName(QString::fromUtf8(E.Project));
        F->SetVersion(QString::fromUtf8(E.Version));
        QString File = QString::fromUtf8(E.File);
        File.replace(QStringLiteral("%1"), Day.toString(QStringLiteral("yyyy-MM-dd")));
        F->SetFileName(File);
        F->SetZIPFolder(
            Demo.path() + QStringLiteral("/archives") +
            (QByteArray(E.Project).startsWith("Base") ? QStringLiteral("/docs") : QString()));
        F->SetFileDate(Platform::FormatShortDate(Day));
        History.AddFile(std::move(F));
    }
    History.SaveToFile(Demo.path() + QStringLiteral("/settings/ziplist.txt"),
                       QStringLiteral("ZIPList"));
    AppFolder::SetCommandLine({QStringLiteral("quarvex"), QStringLiteral("-settingsdir"),
                               Demo.path() + QStringLiteral("/settings")});

    int Status = 0;
    {
        TQXMainForm Main;
        TSelectFileForm Select;
        TEditProjectForm Edit(&Select);
        Main.SetEditProjectForm(&Edit);
        Main.show();
        WaitUntil([&Main] { return Main.isVisible(); });
        auto* Tabs = Main.findChild<QTabWidget*>(QStringLiteral("MainPageControl"));

        // A real run of the ticked example project fills the log and the history.
        Main.findChild<QPushButton*>(QStringLiteral("CreateZIPFilesButton"))->click();
        WaitUntil([&Main] { return !Main.Running(); });

        Tabs->setCurrentIndex(0);
        auto* Projects = Main.findChild<TCheckListView*>(QStringLiteral("ProjectsListView"));
        Projects->setCurrentIndex(Projects->model()->index(0, 0));
        Status |= !Grab(&Main, Folder + QStringLiteral("/main-projects.png"));
        Tabs->setCurrentIndex(1);
        auto* ZIPs = Main.findChild<TCheckListView*>(QStringLiteral("ZIPListView"));
        ZIPs->setCurrentIndex(ZIPs->model()->index(ZIPs->model()->rowCount() - 1, 0));
        Status |= !Grab(&Main, Folder + QStringLiteral("/main-zipfiles.png"));
        Tabs->setCurrentIndex(2);
        Status |= !Grab(&Main, Folder + QStringLiteral("/main-log.png"));
        Tabs->setCurrentIndex(3);
        Status |= !Grab(&Main, Folder + QStringLiteral("/main-about.png"));
    }
    Demo.removeRecursively();
    return Status;
}
