// Shows each dialog with sample data and saves a picture of it, for the
// README: ui_screenshots <folder>. Run under a display (xvfb-run -a).
#include "store/Project.h"
#include "ui/ProjectDialog.h"
#include "ui/PatternDialog.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Saves the dialog once it is up and laid out, then closes it.
void GrabWhenShown(const QString& File)
{
    QTimer::singleShot(400, [File] {
        QWidget* Dialog = QApplication::activeModalWidget();
        if (!Dialog) {
            std::fprintf(stderr, "no dialog for %s\n", qPrintable(File));
            QApplication::exit(1);
            return;
        }
        if (!Dialog->grab().save(File))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
        Dialog->close();
    });
}

void AddPattern(TZIPProject& P, const char* File, const char* Rename, const char* Exclude, const char* Sub,
                const char* Junk)
{
    P.SourceFiles().Add(QString::fromUtf8(File));
    P.SourceRenames().Add(QString::fromUtf8(Rename));
    P.SourceExcludes().Add(QString::fromUtf8(Exclude));
    P.SourceSubFolders().Add(QString::fromUtf8(Sub));
    P.SourceJunkPath().Add(QString::fromUtf8(Junk));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    const QString Folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(Folder);

    TSelectFileForm Select;
    TEditProjectForm Edit(&Select);

    QString FileName = QStringLiteral("docs/**/*.md"), Rename = QStringLiteral("manual/{Name}{Ext}"),
            Exclude = QStringLiteral("draft*.md;~*");
    bool SubFolders = true, JunkPath = false;
    GrabWhenShown(Folder + QStringLiteral("/select-file.png"));
    Select.Execute(FileName, Rename, Exclude, SubFolders, JunkPath, QStringLiteral("/home/ann/projects/site"));

    TZIPProject P;
    P.SetProjectName(QStringLiteral("Website"));
    P.SetGroupName(QStringLiteral("Releases"));
    P.SetVersion(QStringLiteral("2.5.1"));
    P.SetVerExtract(true);
    P.SetVerRegExp(QStringLiteral("(?<=Version: )[\\d.]+"));
    P.SetVerFormat(QStringLiteral("%d.%d.%d.%d"));
    P.SetVerFileName(QStringLiteral("VERSION.txt"));
    P.SetSourceFolder(QStringLiteral("/home/ann/projects/site"));
    AddPattern(P, "*.html", "", "", "Yes", "No");
    AddPattern(P, "assets/*.css", "", "*.min.css", "No", "No");
    AddPattern(P, "docs/**/*.md", "manual/{Name}{Ext}", "draft*.md", "Yes", "Yes");
    P.SetExcludeFiles(QStringLiteral("*.tmp;*.bak"));
    P.SetOutputFolder(QStringLiteral("{OutDir}/{ProjectName}"));
    P.SetZIPFileName(QStringLiteral("{ProjectName}-{Ver}.zip"));
    P.SetZIPPassword(QStringLiteral("secret"));
    P.SetOverwrite(true);
    GrabWhenShown(Folder + QStringLiteral("/edit-project.png"));
    Edit.EditProject(P, QStringLiteral("/home/ann/archives"), false);
    return 0;
}
