// Pictures of the main window's four pages for the README, over the example
// settings with a real run and some earlier history:
//   ui_main_screenshots <folder>          (under a display: xvfb-run -a)
//   ui_main_screenshots <folder> dark     the projects page under a dark palette
//   ui_main_screenshots <folder> scale2   the whole screen, run with
//     QT_SCALE_FACTOR=2 under xvfb-run -a -s "-screen 0 1280x800x24"
//   ui_main_screenshots <folder> screen <name>   the whole screen with the
//     main window, then the project editor, then the pattern dialog, as a
//     window manager places and frames them (tests/ui/tools/screens.sh)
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

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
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

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe0, 0xe0, 0xe0);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x20));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xb8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

bool shootScreen(const QWidget& on, const QString& file) {
    settle(700);
    if (on.screen()->grabWindow(0).save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// The main window, the editor over its first project and the pattern
// dialog the editor's "Add..." opens, each while it is open; 0 when all
// three pictures were written.
int screens(MainWindow& main, const QString& prefix) {
    int status = !shootScreen(main, prefix + QStringLiteral("-main.png"));
    QTimer::singleShot(0, [&] {
        waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        status |= !shootScreen(main, prefix + QStringLiteral("-editor.png"));
        QTimer::singleShot(0, [&, editor] {
            waitUntil([editor] {
                QWidget* m = QApplication::activeModalWidget();
                return m && m != editor;
            });
            auto* patterns = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            status |= !shootScreen(main, prefix + QStringLiteral("-patterns.png"));
            patterns->reject();
        });
        editor->findChild<QPushButton*>(QStringLiteral("AddSrcFileButton"))->click();
        editor->reject();
    });
    main.findChild<QAction*>(QStringLiteral("EditProjectAction"))->trigger();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".")).absolutePath();
    const QString variant = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (variant == QStringLiteral("dark")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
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
        if (variant == QStringLiteral("dark")) {
            status |= !grab(&main, folder + QStringLiteral("/main-dark.png"));
        } else if (variant == QStringLiteral("scale2")) {
            // The whole screen, so the picture shows the window wholly on it.
            settle(300);
            status |=
                !main.screen()->grabWindow(0).save(folder + QStringLiteral("/main-scale2.png"));
        } else if (variant == QStringLiteral("screen")) {
            status |= screens(
                main, folder + u'/' +
                          (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("screen")));
        } else {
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
    }
    demo.removeRecursively();
    return status;
}
