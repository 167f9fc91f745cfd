// Shows each dialog with sample data and saves a picture of it, for the
// README: ui_screenshots <folder>. Run under a display (xvfb-run -a).
#include "store/Project.h"
#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Saves the dialog once it is up and laid out, then closes it.
void grabWhenShown(const QString& file) {
    QTimer::singleShot(400, [file] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            std::fprintf(stderr, "no dialog for %s\n", qPrintable(file));
            QApplication::exit(1);
            return;
        }
        if (!dialog->grab().save(file))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        dialog->close();
    });
}

void addPattern(Project& p, const char* file, const char* rename, const char* exclude,
                const char* sub, const char* junk) {
    p.sourceFiles().add(QString::fromUtf8(file));
    p.sourceRenames().add(QString::fromUtf8(rename));
    p.sourceExcludes().add(QString::fromUtf8(exclude));
    p.sourceSubFolders().add(QString::fromUtf8(sub));
    p.sourceJunkPath().add(QString::fromUtf8(junk));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    PatternDialog select;
    ProjectDialog edit(&select);

    QString fileName = QStringLiteral("docs/**/*.md"),
            rename = QStringLiteral("manual/{Name}{Ext}"), exclude = QStringLiteral("draft*.md;~*");
    bool subFolders = true, junkPath = false;
    grabWhenShown(folder + QStringLiteral("/select-file.png"));
    select.execute(fileName, rename, exclude, subFolders, junkPath,
                   QStringLiteral("/home/ann/projects/site"));

    Project p;
    p.setProjectName(QStringLiteral("Website"));
    p.setGroupName(QStringLiteral("Releases"));
    p.setVersion(QStringLiteral("2.5.1"));
    p.setVerExtract(true);
    p.setVerRegExp(QStringLiteral("(?<=Version: )[\\d.]+"));
    p.setVerFormat(QStringLiteral("%d.%d.%d.%d"));
    p.setVerFileName(QStringLiteral("VERSION.txt"));
    p.setSourceFolder(QStringLiteral("/home/ann/projects/site"));
    addPattern(p, "*.html", "", "", "Yes", "No");
    addPattern(p, "assets/*.css", "", "*.min.css", "No", "No");
    addPattern(p, "docs/**/*.md", "manual/{Name}{Ext}", "draft*.md", "Yes", "Yes");
    p.setExcludeFiles(QStringLiteral("*.tmp;*.bak"));
    p.setOutputFolder(QStringLiteral("{OutDir}/{ProjectName}"));
    p.setZipFileName(QStringLiteral("{ProjectName}-{Ver}.zip"));
    p.setZipPassword(QStringLiteral("secret"));
    p.setOverwrite(true);
    grabWhenShown(folder + QStringLiteral("/edit-project.png"));
    edit.editProject(p, QStringLiteral("/home/ann/archives"), false);
    return 0;
}
