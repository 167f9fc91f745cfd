#pragma once
// MainWindow: the program's main window. It owns the settings data (the
// projects, the history and the window's stored values) and the run host,
// shows the two lists through models over that data, and starts and ends
// runs of the build engine. The engine, the data and the models live in
// their own units; this class ties them to the controls.
//
// Closing the window while a run is going stops the run and waits for it
// (the event loop keeps serving the worker's hand-overs meanwhile); the run
// ends as a stopped run does, with "Completed." and the settings saved, and
// only then does the window close.

#include "engine/ExportLoop.h"
#include "engine/ProjectBuild.h"
#include "engine/WorkerRun.h"
#include "store/SettingsData.h"
#include "store/SettingsLocation.h"
#include "ui/BaseDialog.h"
#include "ui/DesktopNotice.h"
#include "ui/MainWindowLayout.h"
#include "ui/WindowPlacement.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QTimer;
class ProjectDialog;
class ProjectsModel;
class RunHost;
class HistoryModel;
class HistoryPage;

class MainWindow : public QMainWindow, public FormSupport, public RunOwner {
    Q_OBJECT
public:
    // The settings are those of the command line's location, their
    // passwords opened with Protection (which must outlive the window) and
    // the history's dates written and read in DateFormat; a -start on the
    // command line runs once the window is shown, and -close then closes it.
    MainWindow(const CommandLine& commandLine, ValueProtection& protection,
               const ShortDateFormat& dateFormat, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The project editor that "Add...", "Copy..." and "Edit..." open; it is
    // created after the main window, as the program's windows are.
    void setEditProjectForm(ProjectDialog* form);

    ProjectList& projects() { return m_data.projects(); }
    HistoryList& zipList() { return m_data.history(); }
    const MainWindowLayout& controls() const { return m_ui; }
    bool running() const;
    // The export loop's clock for the next runs (tests); null: the system's.
    void setExportClock(ExportClock* clock) { m_exportClock = clock; }

    // ---- settings ----
    void loadSettings();
    // Saves (merging into what other programs saved meanwhile) and shows
    // the result. False when writing failed (the error has been shown) or a
    // file is held (the bar says so).
    bool saveSettings();
    // Takes in what other programs saved since (the history, versions,
    // projects), keeping this window's unsaved changes. Not while a dialog
    // is open: it works on a project that must stay as it is.
    void refreshSettings();
    SettingsData& settings() { return m_data; }

    // ---- lists ----
    void updateProjectsList();
    void updateZipList();
    void updateProjectActions();
    void updateZipFileActions();
    Project* getSelectedProject() const;
    HistoryEntry* getSelectedZipFile() const;
    HistoryPage* historyPage() const { return m_historyPage; }
    void toggleProjectChecked(int row);
    void toggleZipFileChecked(int row);
    bool projectExists(const QString& projectName, const Project* project);

    // "Quarvex 1.34": the title when no run is going, and of every box.
    QString caption() const override { return m_caption; }

    // ---- log (RunOwner, main thread) ----
    void logMsg(const QString& msg) override;
    void addHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) override;
    void resetLog();

public Q_SLOTS:
    void createZipFilesButtonClick();
    void stopButtonClick();
    void addProjectActionExecute();
    void copyProjectActionExecute();
    void editProjectActionExecute();
    void deleteProjectActionExecute();
    void openSourceFolderActionExecute();
    void openOutputFolderActionExecute();
    void openZipFileActionExecute();
    void copyZipFileVersionActionExecute();
    void deleteZipFilesActionExecute();
    void deleteAllZipFilesActionExecute();
    void openArchiveActionExecute();
    void testArchiveActionExecute();
    void deleteZipFileActionExecute();
    void undoDeleteActionExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void formShow();
    // After a warning about missing input: the page that holds Field comes
    // up and Field takes the focus, so what the user types goes there.
    void focusField(QWidget* field);
    void connectSignals();
    void connectProjectsPage();
    void connectHistoryPage();
    void fillGroupComboBox();
    void loadWindowValues();
    void groupComboBoxChoose();
    void periodComboBoxChoose(int index);
    void projectsSelectionChanged();
    void zipSelectionChanged();
    void projectDropped(Project* project, int targetRow);
    // Runs AddIt, which adds Project to the list, and selects its row.
    void selectProject(const Project* project, const std::function<void()>& addIt);
    void saveHistoryFile();
    void startCommandLineRun();
    void startRun(std::unique_ptr<WorkerRun> worker);
    void runFinished(WorkerRun* worker);
    void timer1Timer();
    // The progress line, bar and title from where the run stands.
    void showProgress();
    // A desktop notice of how a run ended, when the user may not be looking:
    // the window is not active.
    void notifyRunEnd(const WorkerRun& worker);
    // The notice of a run's or a scheduled pass's end: the projects built or
    // failed, and the output folder of the first of them to open.
    DesktopNotice::Notice runNotice(const RunResult& result, bool pass);
    // Result's summary, and after it (past Separator) the first error of a
    // failed run.
    static QString runEndText(const RunResult& result, const QString& separator);
    void settingsError(const std::exception& e);
    // Moves the window's values into m_data, and back after a merge.
    void storeWindowValues();
    void showMergedSettings();
    // Runs Change under the settings lock against the files' latest content
    // and saves (SettingsData::update); raises when the save fails.
    void updateSettings(const std::function<void()>& change);
    void updateSettingsBar();
    void saveHeldFilesOver();
    // Saves the user's edits within kSaveDelayMs, one save for a burst.
    void scheduleSave();
    void saveEdits();
    void undoDeleteProject();
    // The user guide: the README installed beside the program, or on the web.
    static QString readmeUrl();
    // The window's place, its lists' columns and its page, as the user
    // left them (ViewState).
    void restoreView();
    // The editor and the pattern dialog keep their places in State too.
    void rememberDialogPlacement(ViewState* state);
    void saveView();

    MainWindowLayout m_ui;
    const CommandLine m_commandLine;
    SettingsData m_data;
    std::unique_ptr<ViewState> m_view; // from the first show: the settings folder exists then
    // Guarded: the program makes the editor after the main window, so it is
    // destroyed first, and the window's destructor must not reach it.
    QPointer<ProjectDialog> m_editProjectForm;
    ProjectsModel* m_projectsModel = nullptr;
    HistoryModel* m_zipFilesModel = nullptr;
    HistoryPage* m_historyPage = nullptr;
    int m_selectedProjectIndex = -1;
    int m_selectedZIPIndex = -1;

    QTimer* m_refreshTimer = nullptr;
    static constexpr int kSaveDelayMs = 300;
    static constexpr int kFramedDelayMs = 300;
    QTimer* m_saveTimer = nullptr;
    bool m_showingSettings = false; // values coming from the files, not edits
    QString m_saveError;            // the last automatic save's failure, shown in the bar
    // Deleted projects, last one last, for Undo; each remembers the project
    // that followed it, to go back before it.
    struct DeletedProject {
        Project project;
        QString nextName;
    };
    std::vector<DeletedProject> m_deletedProjects;
    bool m_shownOnce = false;
    bool m_closing = false;

    RunHost* m_runHost = nullptr;
    std::unique_ptr<ProjectListSource> m_source;
    ExportClock* m_exportClock = nullptr;
    QString m_caption;
    QString m_statusMsg; // the status shown when no run is going
    int m_passesSeen = 0;
    QTimer* m_pollTimer = nullptr;
};
