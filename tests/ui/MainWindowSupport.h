#pragma once
// The main window as the program makes it, over real settings in a temporary
// folder: the settings folder given on the command line, the user's
// configuration folder and the password key inside the same folder.

#include "platform/Platform.h"
#include "store/History.h"
#include "store/Project.h"
#include "store/SettingsFile.h"
#include "store/SettingsLocation.h"
#include "store/ShortDateFormat.h"
#include "store/ValueProtection.h"
#include "ui/CheckListView.h"
#include "ui/MainWindow.h"
#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"
#include "ui/ProjectsModel.h"
#include "ui/ShellOpen.h"

#include "QxTestSupport.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qxtest::window {

// One project record of qx.ini.
struct ProjectLines {
    ProjectLines(const char* name, const char* group, bool checked = false, bool visible = true,
                 const QString& sourceFolder = QString())
        : name(QString::fromUtf8(name)), group(QString::fromUtf8(group)), checked(checked),
          visible(visible), sourceFolder(sourceFolder) {}
    QString name;
    QString group;
    bool checked = false;
    bool visible = true;
    QString sourceFolder;
    QString pattern = QStringLiteral("*");
    QString version = QStringLiteral("1.0.0");
    bool verAutoInc = false;
};

inline QStringList projectRecords(const QList<ProjectLines>& projects) {
    QStringList l{QStringLiteral("ZIPProjectsN=%1").arg(projects.size())};
    for (int i = 0; i < projects.size(); ++i) {
        const ProjectLines& p = projects[i];
        const QString k = QStringLiteral("ZIPProjects[%1].").arg(i + 1);
        l << k + "ProjectName=" + p.name << k + "GroupName=" + p.group << k + "Version=" + p.version
          << k + "VerAutoInc=" + (p.verAutoInc ? "1" : "0") << k + "SourceFolder=" + p.sourceFolder
          << k + "SourceFilesN=1" << k + "SourceFiles[1]=" + p.pattern
          << k + "SourceSubFolders[1]=Yes" << k + "SourceJunkPath[1]=No"
          << k + "OutputFolder={OutDir}" << k + "ZIPFileName={ProjectName}.zip" << k + "Overwrite=1"
          << k + "Checked=" + (p.checked ? "1" : "0") << k + "Visible=" + (p.visible ? "1" : "0");
    }
    return l;
}

class Env {
public:
    explicit Env(const QStringList& switches = {})
        : m_config("XDG_CONFIG_HOME", root.path() + QStringLiteral("/config")) {
        settings = root.path() + QStringLiteral("/settings");
        QDir().mkpath(settings);
        commandLine = CommandLine::parse(
            QStringList{QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), settings} +
                switches,
            Platform::executableFolder());
        m_oldShell =
            ShellOpen::setShellHandler([this](ShellOpen::ShellRequest r, const QString& t) {
                shell << qMakePair(int(r), t);
                return shellAnswers;
            });
    }
    ~Env() { ShellOpen::setShellHandler(m_oldShell); }

    // The command line becomes Arguments (without the program); a first
    // run copies the default files that the program installed in
    // ProgramFolder has.
    void run(const QStringList& arguments, const QString& programFolder) {
        commandLine = CommandLine::parse(QStringList{QStringLiteral("quarvex")} + arguments,
                                         Platform::executableFolder());
        commandLine.location.defaultFilesFolder =
            SettingsLocation::chooseDefaultFilesFolder(programFolder);
    }

    QString iniPath() const { return settings + QStringLiteral("/qx.ini"); }
    QString historyPath() const { return settings + QStringLiteral("/ziplist.txt"); }
    void writeIni(const QStringList& lines) const { SettingsFile::saveLines(iniPath(), lines); }
    QStringList iniLines() const { return SettingsFile::loadLines(iniPath()); }
    // Writes Entries as the history file.
    void writeHistory(const std::vector<HistoryEntry>& entries) const {
        HistoryList h;
        for (const HistoryEntry& entry : entries)
            h.addFile(std::make_unique<HistoryEntry>(entry));
        h.saveToFile(historyPath(), QStringLiteral("ZIPList"));
    }
    // A folder under the temporary root, made with Files files of a few bytes.
    QString makeSource(const QString& name, int files) const {
        const QString folder = root.path() + u'/' + name;
        QDir().mkpath(folder);
        for (int i = 0; i < files; ++i)
            qxtest::writeBytes(folder + QStringLiteral("/f%1.txt").arg(i, 5, 10, QLatin1Char('0')),
                               "data");
        return folder;
    }

    QTemporaryDir root;
    QString settings;
    CommandLine commandLine; // what the windows are made with
    ValueProtection keys{root.path() + QStringLiteral("/key")};
    QList<QPair<int, QString>> shell;
    bool shellAnswers = true; // false: as a desktop without a file manager or xdg-open

private:
    qxtest::ScopedEnv m_config;
    ShellOpen::ShellHandler m_oldShell;
};

// The three windows in the program's order over Env's command line and key,
// the editor handed to the main window as start-up does.
// A history entry: Project's archive Project.zip, made on Day.
inline HistoryEntry historyEntry(const QString& project, const QDate& day = QDate::currentDate()) {
    HistoryEntry entry;
    entry.setProjectName(project);
    entry.setFileName(project + QStringLiteral(".zip"));
    entry.setFileDate(ShortDateFormat::system().format(day));
    return entry;
}

struct Windows {
    explicit Windows(Env& env) : main(env.commandLine, env.keys, ShortDateFormat::system()) {
        main.setEditProjectForm(&edit);
    }
    // Shows the main window and waits until it is on the screen.
    bool show() {
        main.show();
        return QTest::qWaitForWindowExposed(&main);
    }
    MainWindow main;
    PatternDialog select;
    ProjectDialog edit{&select};
};

template <typename T> T* find(QWidget* root, const char* name) {
    T* w = qxtest::ui::find<T>(root, name);
    if (!w)
        ADD_FAILURE() << "no widget " << name;
    return w;
}

// Clicks a control; a radio button or check box on its indicator, since a
// laid-out button may be wider than its hit area.
inline void click(QWidget* root, const char* name) {
    QWidget* w = find<QWidget>(root, name);
    if (w && (w->inherits("QRadioButton") || w->inherits("QCheckBox")))
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(6, w->height() / 2));
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

inline QString cell(CheckListView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

inline QStringList captions(CheckListView* view) {
    QStringList r;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        r << cell(view, i, 0);
    return r;
}

// Where the view draws a row's check box and its caption text, as the
// style lays out the first cell.
inline QRect cellPart(CheckListView* view, int row, QStyle::SubElement part) {
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = index.data().toString();
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    return view->style()->subElementRect(part, &option, view);
}

inline void selectRow(CheckListView* view, int row) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(row, 1)).center());
}

// A key pressed where the keyboard focus is (the window itself when no
// control has it), as a user's key press arrives; shortcuts see it first.
// The key goes to the control that has the focus in Window, even when a
// late activation event (a loaded machine, offscreen) made another window
// the active one: a key meant for a dialog must never reach the main window.
inline QWidget* focusIn(QWidget* window) {
    QWidget* f = window->focusWidget();
    return f && (f == window || window->isAncestorOf(f)) ? f : nullptr;
}
inline void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = focusIn(window);
    QTest::keyClick(target ? target : window, Qt::Key(key), modifiers);
}

// Makes Window the active one, as the window system does for a window that
// opens, so that keys reach its focus; false when it does not become active.
inline bool focusable(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Presses Tab in Window until the control named Name has the focus; false
// when it never comes (bounded, so a control Tab cannot reach fails).
inline bool tabTo(QWidget* window, const char* name) {
    for (int i = 0; i < 60; ++i) {
        QWidget* f = focusIn(window);
        if (f && f->objectName() == QLatin1String(name))
            return true;
        press(window, Qt::Key_Tab);
    }
    return false;
}

inline QStringList logLines(QWidget* main) {
    return find<QPlainTextEdit>(main, "LogMemo")->toPlainText().split(u'\n');
}

// Answers every message box that comes up while it lives with Button and
// keeps the texts of the last one; a box that a step should not bring is
// counted rather than left to block the test.
class BoxWatch {
public:
    explicit BoxWatch(QMessageBox::StandardButton button = QMessageBox::Ok) {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++count;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(button)->click();
        });
        m_poll.start();
    }
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    QTimer m_poll;
};

// Fills the editor's name (and password, twice), gives a new project a
// pattern, and presses OK; when the editor refuses and stays open, Cancel.
inline void answerEditor(const QString& name, QString* caption = nullptr,
                         QString* shownName = nullptr, const QString& password = QString()) {
    ui::whenModal([=](QWidget* w) {
        if (caption)
            *caption = w->windowTitle();
        auto* nameEdit = ui::find<QLineEdit>(w, "ProjectNameEdit");
        if (shownName)
            *shownName = nameEdit->text();
        nameEdit->selectAll();
        QTest::keyClicks(nameEdit, name);
        if (!password.isEmpty()) {
            QTest::keyClicks(ui::find<QLineEdit>(w, "ProjectZIPPasswordEdit"), password);
            QTest::keyClicks(ui::find<QLineEdit>(w, "ConfirmPasswordEdit"), password);
        }
        if (ui::find<QTreeWidget>(w, "ProjectSrcFilesListView")->topLevelItemCount() == 0) {
            ui::whenModal(
                [](QWidget* s) {
                    QTest::keyClicks(ui::find<QLineEdit>(s, "FileNameEdit"), QStringLiteral("*"));
                    QTest::mouseClick(ui::find<QPushButton>(s, "OKButton"), Qt::LeftButton);
                },
                w);
            QTest::mouseClick(ui::find<QPushButton>(w, "AddSrcFileButton"), Qt::LeftButton);
        }
        QTest::mouseClick(ui::find<QPushButton>(w, "OKButton"), Qt::LeftButton);
        if (w->isVisible())
            QTest::mouseClick(ui::find<QPushButton>(w, "CancelButton"), Qt::LeftButton);
    });
}

// Keeps the event loop running until Done holds (bounded, so that a fault
// fails the test instead of hanging it).
inline bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 60000);
}

} // namespace qxtest::window
