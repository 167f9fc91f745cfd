#pragma once
// TQXMainForm: the program's main window. It owns the settings data (the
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
#include "ui/BaseDialog.h"
#include "ui/MainWindowLayout.h"

#include <memory>

class QTimer;
class TEditProjectForm;
class TProjectsModel;
class TRunHost;
class TZIPFilesModel;

class TQXMainForm : public TQXForm, public TRunOwner {
    Q_OBJECT
public:
    static constexpr char ProgramVersion[] = "1.34";

    explicit TQXMainForm(QWidget* Parent = nullptr);
    ~TQXMainForm() override;

    // The project editor that "Add...", "Copy..." and "Edit..." open; it is
    // created after the main window, as the program's windows are.
    void SetEditProjectForm(TEditProjectForm* Form) { m_editProjectForm = Form; }

    TZIPProjectList& Projects() { return m_data.Projects(); }
    HistoryList& ZIPList() { return m_data.History(); }
    const TQXMainLayout& Controls() const { return UI; }
    bool Running() const;
    // The export loop's clock for the next runs (tests); null: the system's.
    void SetExportClock(TExportClock* Clock) { m_exportClock = Clock; }

    // ---- settings ----
    void LoadSettings();
    // Saves (merging into what other programs saved meanwhile) and shows
    // the result. False when writing failed (the error has been shown) or a
    // file is held (the bar says so).
    bool SaveSettings();
    // Takes in what other programs saved since (the history, versions,
    // projects), keeping this window's unsaved changes. Not while a dialog
    // is open: it works on a project that must stay as it is.
    void RefreshSettings();
    SettingsData& Settings() { return m_data; }

    // ---- lists ----
    void UpdateProjectsList();
    void UpdateZIPList();
    void UpdateProjectActions();
    void UpdateZIPFileActions();
    TZIPProject* GetSelectedProject() const;
    HistoryEntry* GetSelectedZIPFile() const;
    void ToggleProjectChecked(int Row);
    void ToggleZIPFileChecked(int Row);
    bool ProjectExists(const QString& ProjectName, const TZIPProject* Project);

    // ---- log (TRunOwner, main thread) ----
    void LogMsg(const QString& AMsg) override;
    void AddHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) override;
    void ResetLog();

public Q_SLOTS:
    void CreateZIPFilesButtonClick();
    void StopButtonClick();
    void AddProjectActionExecute();
    void CopyProjectActionExecute();
    void EditProjectActionExecute();
    void DeleteProjectActionExecute();
    void OpenSourceFolderActionExecute();
    void OpenOutputFolderActionExecute();
    void OpenZIPFileActionExecute();
    void CopyZIPFileVersionActionExecute();
    void DeleteZIPFilesActionExecute();
    void DeleteAllZIPFilesActionExecute();

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Connect();
    void FillGroupComboBox();
    void LoadWindowValues();
    void GroupComboBoxChoose();
    void PeriodComboBoxChoose(int Index);
    void ProjectsSelectionChanged();
    void ZIPSelectionChanged();
    void ProjectDropped(TZIPProject* Project, int TargetRow);
    void SaveHistoryFile();
    void StartCommandLineRun();
    void StartRun(std::unique_ptr<TQXThread> Worker);
    void RunFinished(TQXThread* Worker);
    void Timer1Timer();
    void SettingsError(const std::exception& E);
    // Moves the window's values into m_data, and back after a merge.
    void StoreWindowValues();
    void ShowMergedSettings();
    // Runs Change under the settings lock against the files' latest content
    // and saves (SettingsData::Update); raises when the save fails.
    void UpdateSettings(const std::function<void()>& Change);
    void UpdateSettingsBar();
    void SaveHeldFilesOver();

    TQXMainLayout UI;
    SettingsData m_data;
    TEditProjectForm* m_editProjectForm = nullptr;
    TProjectsModel* m_projectsModel = nullptr;
    TZIPFilesModel* m_zipFilesModel = nullptr;
    int m_selectedProjectIndex = -1;
    int m_selectedZIPIndex = -1;

    QTimer* m_refreshTimer = nullptr;
    bool m_shownOnce = false;
    bool m_closing = false;

    TRunHost* m_runHost = nullptr;
    std::unique_ptr<TProjectListSource> m_source;
    TExportClock* m_exportClock = nullptr;
    QString m_statusMsg; // the status shown when no run is going
    int m_filesAdded = 0;
    QTimer* Timer1 = nullptr;
};
