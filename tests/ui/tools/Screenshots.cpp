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
    // The caller goes on to open a modal dialog that blocks, so the shot is queued first and fires
    // inside that dialog's event loop. The file name is captured by value because this function
    // has returned by then.
    QTimer::singleShot(400, [file] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            std::fprintf(stderr, "no dialog for %s\n", qPrintable(file));
            QApplication::exit(1);
            return;
        }
        if (!dialog->grab().save(file))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        // Closing ends the modal loop and lets main() go on to the next dialog, so it is done even
        // when the picture could not be saved.
        dialog->close();
    });
}

void addPattern(Project& p, const char* file, const char* rename, const char* exclude, bool sub,
                bool junk) {
    // The pattern's fields are filled by position, with both flags ahead of the rename and exclude
    // texts, unlike the order of this function's parameters.
    p.patterns().push_back({QString::fromUtf8(file), sub, junk, QString::fromUtf8(rename),
                            QString::fromUtf8(exclude)});
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    PatternDialog select;
    // The editor is given a pointer to the pattern dialog, which is declared first and so outlives
    // it.
    ProjectDialog edit(&select);

    const SourcePattern shown{.files = QStringLiteral("docs/**/*.md"),
                              .subFolders = true,
                              .rename = QStringLiteral("manual/{Name}{Ext}"),
                              .excludes = QStringLiteral("draft*.md;~*")};
    // This has to come before execute(), which blocks until the queued shot closes the dialog.
    grabWhenShown(folder + QStringLiteral("/select-file.png"));
    select.execute(shown, QStringLiteral("/home/ann/projects/site"));

    Project p;
    p.setProjectName(QStringLiteral("Website"));
    p.setGroupName(QStringLiteral("Releases"));
    p.setVersion(QStringLiteral("2.5.1"));
    p.setVerExtract(true);
    // The lookbehind must match but is not part of the result: "Version: 2.5.1" gives "2.5.1".
    p.setVerRegExp(QStringLiteral("(?<=Version: )[\\d.]+"));
    p.setVerFormat(QStringLiteral("%d.%d.%d.%d"));
    p.setVerFileName(QStringLiteral("VERSION.txt"));
    p.setSourceFolder(QStringLiteral("/home/ann/projects/site"));
    addPattern(p, "*.html", "", "", true, false);
    addPattern(p, "assets/*.css", "", "*.min.css", false, false);
    addPattern(p, "docs/**/*.md", "manual/{Name}{Ext}", "draft*.md", true, true);
    p.setExcludeFiles(QStringLiteral("*.tmp;*.bak"));
    p.setOutputFolder(QStringLiteral("{OutDir}/{ProjectName}"));
    p.setZipFileName(QStringLiteral("{ProjectName}-{Ver}.zip"));
    p.setZipPassword(QStringLiteral("secret"));
    p.setOverwrite(true);
    grabWhenShown(folder + QStringLiteral("/edit-project.png"));
    edit.editProject(p, QStringLiteral("/home/ann/archives"), false);
    return 0;
}
