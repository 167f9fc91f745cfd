#pragma once
// The main window as the program makes it, over real settings in a temporary
// folder: the settings folder given on the command line, the user's
// configuration folder (and so the password key) inside the same folder.

#include "platform/Platform.h"
#include "store/History.h"
#include "store/SettingsFile.h"
#include "store/Project.h"
#include "store/SettingsLocation.h"
#include "ui/CheckListView.h"
#include "ui/ProjectDialog.h"
#include "ui/ProjectsModel.h"
#include "ui/MainWindow.h"
#include "ui/PatternDialog.h"
#include "ui/ShellOpen.h"

#include "QxTestSupport.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace MainTest {

// One project record of qx.ini.
struct TProjectLines {
    TProjectLines(const char* AName, const char* AGroup, bool AChecked = false,
                  bool AVisible = true, const QString& ASourceFolder = QString())
        : Name(QString::fromUtf8(AName)), Group(QString::fromUtf8(AGroup)), Checked(AChecked),
          Visible(AVisible), SourceFolder(ASourceFolder) {}
    QString Name;
    QString Group;
    bool Checked = false;
    bool Visible = true;
    QString SourceFolder;
    QString Pattern = QStringLiteral("*");
    QString Version = QStringLiteral("1.0.0");
    bool VerAutoInc = false;
};

inline QStringList ProjectRecords(const QList<TProjectLines>& Projects) {
    QStringList L{QStringLiteral("ZIPProjectsN=%1").arg(Projects.size())};
    for (int I = 0; I < Projects.size(); ++I) {
        const TProjectLines& P = Projects[I];
        const QString K = QStringLiteral("ZIPProjects[%1].").arg(I + 1);
        L << K + "ProjectName=" + P.Name << K + "GroupName=" + P.Group << K + "Version=" + P.Version
          << K + "VerAutoInc=" + (P.VerAutoInc ? "1" : "0") << K + "SourceFolder=" + P.SourceFolder
          << K + "SourceFilesN=1" << K + "SourceFiles[1]=" + P.Pattern
          << K + "SourceSubFolders[1]=Yes" << K + "SourceJunkPath[1]=No"
          << K + "OutputFolder={OutDir}" << K + "ZIPFileName={ProjectName}.zip" << K + "Overwrite=1"
          << K + "Checked=" + (P.Checked ? "1" : "0") << K + "Visible=" + (P.Visible ? "1" : "0");
    }
    return L;
}

class TEnv {
public:
    explicit TEnv(const QStringList& Switches = {})
        : m_config("XDG_CONFIG_HOME", Root.path() + QStringLiteral("/config")) {
        Settings = Root.path() + QStringLiteral("/settings");
        QDir().mkpath(Settings);
        Platform::SetProtectionKeyFolder(Root.path() + QStringLiteral("/key"));
        AppFolder::SetCommandLine(
            QStringList{QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), Settings} +
            Switches);
        m_oldShell =
            ShellOpen::SetShellHandler([this](ShellOpen::TShellRequest R, const QString& T) {
                Shell << qMakePair(int(R), T);
            });
    }
    ~TEnv() {
        ShellOpen::SetShellHandler(m_oldShell);
        AppFolder::SetCommandLine({QStringLiteral("quarvex")});
        AppFolder::SetDefaultFilesFolder(QString());
        Platform::SetProtectionKeyFolder(QString());
    }

    QString IniPath() const { return Settings + QStringLiteral("/qx.ini"); }
    QString HistoryPath() const { return Settings + QStringLiteral("/ziplist.txt"); }
    void WriteIni(const QStringList& Lines) const { SettingsFile::SaveLines(IniPath(), Lines); }
    QStringList IniLines() const { return SettingsFile::LoadLines(IniPath()); }
    // A folder under the temporary root, made with Files files of a few bytes.
    QString MakeSource(const QString& Name, int Files) const {
        const QString Folder = Root.path() + u'/' + Name;
        QDir().mkpath(Folder);
        for (int I = 0; I < Files; ++I)
            qxtest::WriteBytes(Folder + QStringLiteral("/f%1.txt").arg(I, 5, 10, QLatin1Char('0')),
                               "data");
        return Folder;
    }

    QTemporaryDir Root;
    QString Settings;
    QList<QPair<int, QString>> Shell;

private:
    qxtest::ScopedEnv m_config;
    ShellOpen::TShellHandler m_oldShell;
};

// The three windows in the program's order, the editor handed to the main
// window as start-up does.
struct TWindows {
    TWindows() { Main.SetEditProjectForm(&Edit); }
    // Shows the main window and waits until it is on the screen.
    bool Show() {
        Main.show();
        return QTest::qWaitForWindowExposed(&Main);
    }
    TQXMainForm Main;
    TSelectFileForm Select;
    TEditProjectForm Edit{&Select};
};

template <typename T> T* Find(QWidget* Root, const char* Name) {
    T* W = UiTest::Find<T>(Root, Name);
    if (!W)
        ADD_FAILURE() << "no widget " << Name;
    return W;
}

// Clicks a control; a radio button or check box on its indicator, since a
// laid-out button may be wider than its hit area.
inline void Click(QWidget* Root, const char* Name) {
    QWidget* W = Find<QWidget>(Root, Name);
    if (W && (W->inherits("QRadioButton") || W->inherits("QCheckBox")))
        QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, QPoint(6, W->height() / 2));
    else
        QTest::mouseClick(W, Qt::LeftButton);
}

inline QString Cell(TCheckListView* View, int Row, int Column) {
    return View->model()->index(Row, Column).data().toString();
}

inline QStringList Captions(TCheckListView* View) {
    QStringList R;
    for (int I = 0; I < View->model()->rowCount(); ++I)
        R << Cell(View, I, 0);
    return R;
}

// Where the view draws a row's check image and its caption text, as the
// style lays out the first cell.
inline QRect CellPart(TCheckListView* View, int Row, QStyle::SubElement Part) {
    const QModelIndex Index = View->model()->index(Row, 0);
    QStyleOptionViewItem Option;
    Option.initFrom(View->viewport());
    Option.rect = View->visualRect(Index);
    Option.features = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    Option.decorationSize = View->iconSize();
    Option.decorationPosition = QStyleOptionViewItem::Left;
    Option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Option.text = Index.data().toString();
    Option.font = View->font();
    Option.fontMetrics = View->fontMetrics();
    Option.icon = QIcon(Index.data(Qt::DecorationRole).value<QPixmap>());
    return View->style()->subElementRect(Part, &Option, View);
}

inline void SelectRow(TCheckListView* View, int Row) {
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier,
                      View->visualRect(View->model()->index(Row, 1)).center());
}

inline QStringList LogLines(QWidget* Main) {
    return Find<QPlainTextEdit>(Main, "LogMemo")->toPlainText().split(u'\n');
}

// Answers every message box that comes up while it lives with Button and
// keeps the texts of the last one; a box that a step should not bring is
// counted rather than left to block the test.
class TBoxWatch {
public:
    explicit TBoxWatch(QMessageBox::StandardButton Button = QMessageBox::Ok) {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this, Button] {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Box || !Box->isVisible())
                return;
            ++Count;
            Title = Box->windowTitle();
            Text = Box->text();
            Icon = Box->icon();
            Box->button(Button)->click();
        });
        m_poll.start();
    }
    int Count = 0;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;

private:
    QTimer m_poll;
};

// Keeps the event loop running until Done holds (bounded, so that a fault
// fails the test instead of hanging it).
inline bool WaitFor(const std::function<bool()>& Done) {
    return QTest::qWaitFor(Done, 60000);
}

} // namespace MainTest
