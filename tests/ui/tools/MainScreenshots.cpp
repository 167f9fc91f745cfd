// Pictures of the main window's four pages for the README, over the example
// settings with a real run and some earlier history:
//   ui_main_screenshots <folder>      (under a display: xvfb-run -a)
#include "platform/Platform.h"
#include "store/History.h"
#include "store/SettingsFile.h"
#include "store/SettingsLocation.h"
#include "store/ShortDateFormat.h"
#include "store/ValueProtection.h"
#include "ui/CheckListView.h"
#include "ui/MainWindow.h"
#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Keeps the event loop running until Done holds.
void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool grab(QWidget* w, const QString& file) {
    settle(300);
    if (w->grab().save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
    QDir().mkpath(folder);

    // A fixed, readable place for the demo's settings and archives.
    QDir demo(QDir::tempPath() + QStringLiteral("/quarvex-demo"));
    demo.removeRecursively();
    QDir().mkpath(demo.path() + QStringLiteral("/settings"));
    QDir().mkpath(demo.path() + QStringLiteral("/key"));
    ValueProtection keys(demo.path() + QStringLiteral("/key"));
    QStringList ini = SettingsFile::loadLines(QStringLiteral(QX_SOURCE_DIR "/examples/qx.ini"));
    ini << QStringLiteral("OutDir=") + demo.path() + QStringLiteral("/archives");
    SettingsFile::saveLines(demo.path() + QStringLiteral("/settings/qx.ini"), ini);

    // Earlier history: a few days of the two example projects.
    HistoryList history;
    const QDate today = QDate::currentDate();
    const struct {
        int daysAgo;
        const char* project;
        const char* version;
        const char* file;
    } earlier[] = {{9, "Licenses", "0.9.8", "Licenses-0.9.8.zip"},
                   {6, "Base files docs", "2026.1", "Base files docs_%1.zip"},
                   {3, "Licenses", "0.9.9", "Licenses-0.9.9.zip"},
                   {1, "Base files docs", "2026.1", "Base files docs_%1.zip"}};
    for (const auto& e : earlier) {
        auto f = std::make_unique<HistoryEntry>();
        const QDate day = today.addDays(-e.daysAgo);
        f->setProjectName(QString::fromUtf8(e.project));
        f->setVersion(QString::fromUtf8(e.version));
        QString file = QString::fromUtf8(e.file);
        file.replace(QStringLiteral("%1"), day.toString(QStringLiteral("yyyy-MM-dd")));
        f->setFileName(file);
        f->setZipFolder(
            demo.path() + QStringLiteral("/archives") +
            (QByteArray(e.project).startsWith("Base") ? QStringLiteral("/docs") : QString()));
        f->setFileDate(ShortDateFormat::system().format(day));
        history.addFile(std::move(f));
    }
    history.saveToFile(demo.path() + QStringLiteral("/settings/ziplist.txt"),
                       QStringLiteral("ZIPList"));
    const CommandLine commandLine =
        CommandLine::parse({QStringLiteral("quarvex"), QStringLiteral("-settingsdir"),
                            demo.path() + QStringLiteral("/settings")},
                           Platform::executableFolder());

    int status = 0;
    {
        MainWindow main(commandLine, keys, ShortDateFormat::system());
        PatternDialog select;
        ProjectDialog edit(&select);
        main.setEditProjectForm(&edit);
        main.show();
        waitUntil([&main] { return main.isVisible(); });
        auto* tabs = main.findChild<QTabWidget*>(QStringLiteral("MainPageControl"));

        // A real run of the ticked example project fills the log and the history.
        main.findChild<QPushButton*>(QStringLiteral("CreateZIPFilesButton"))->click();
        waitUntil([&main] { return !main.running(); });

        tabs->setCurrentIndex(0);
        auto* projects = main.findChild<CheckListView*>(QStringLiteral("ProjectsListView"));
        projects->setCurrentIndex(projects->model()->index(0, 0));
        status |= !grab(&main, folder + QStringLiteral("/main-projects.png"));
        tabs->setCurrentIndex(1);
        auto* zips = main.findChild<CheckListView*>(QStringLiteral("ZIPListView"));
        zips->setCurrentIndex(zips->model()->index(zips->model()->rowCount() - 1, 0));
        status |= !grab(&main, folder + QStringLiteral("/main-zipfiles.png"));
        tabs->setCurrentIndex(2);
        status |= !grab(&main, folder + QStringLiteral("/main-log.png"));
        tabs->setCurrentIndex(3);
        status |= !grab(&main, folder + QStringLiteral("/main-about.png"));
    }
    demo.removeRecursively();
    return status;
}
