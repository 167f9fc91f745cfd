#include "ui/MainWindow.h"

#include "engine/TagExpansion.h"
#include "store/VHashedStringList.h"
#include "store/SettingsLocation.h"
#include "ui/AppIcon.h"
#include "ui/CheckListView.h"
#include "ui/ProjectDialog.h"
#include "ui/ProjectsModel.h"
#include "ui/RunHost.h"
#include "ui/ShellOpen.h"
#include "ui/HistoryModel.h"
#include "ui/ControlState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr char kPublisher[] = "The Quarvex Project";
constexpr char kPublisherUrl[] = "https://quarvex.example.org/";

} // namespace

TQXMainForm::TQXMainForm(QWidget* Parent)
    : TQXForm(Parent), m_statusMsg(QStringLiteral("Completed.")) {
    setObjectName(QStringLiteral("QXMainForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    UI.Setup(this, [](const QWidget* W, int Pixels) {
        return static_cast<const TQXMainForm*>(W)->Scaled(Pixels);
    });
    resize(Scaled(1026) + 2 * Scaled(12), Scaled(595) + 2 * Scaled(12));

    // Caption, About page.
    const QString Caption = QStringLiteral("Quarvex %1").arg(QString::fromLatin1(ProgramVersion));
    setWindowTitle(Caption);
    setWindowIcon(AppIcon());
    UI.IconImage->setPixmap(AppIconPixmap(32));
    UI.TitleLabel->setText(Caption);
    UI.CopyrightLabel->setText(QStringLiteral("Copyright \u00A9 2004-20%1 %2")
                                   .arg(QDate::currentDate().year() - 2000, 2, 10, QLatin1Char('0'))
                                   .arg(QString::fromLatin1(kPublisher)));
    UI.LinkLabel->setText(QString::fromLatin1(kPublisher));
    // The word size of this build rather than a fixed 32: the edition label
    // tells a user which build they run.
    UI.EditionLabel->setText(
        QStringLiteral("%1-Bit %2Edition").arg(int(sizeof(void*) * 8)).arg(QString()));

    // The lists over the data.
    m_projectsModel = new TProjectsModel(Projects(), this);
    m_zipFilesModel = new TZIPFilesModel(ZIPList(), this);
    UI.ProjectsListView->setModel(m_projectsModel);
    UI.ZIPListView->setModel(m_zipFilesModel);
    // The first column also holds the 16-pixel check image, which a report
    // view of the original kind draws outside the caption's width.
    const int ImageWidth = 20;
    for (int C = 0; C < TProjectsModel::pcCount; ++C)
        UI.ProjectsListView->header()->resizeSection(C, Scaled(TProjectsModel::ColumnWidth(C)) +
                                                            (C == 0 ? ImageWidth : 0));
    for (int C = 0; C < TZIPFilesModel::zcCount; ++C)
        UI.ZIPListView->header()->resizeSection(C, Scaled(TZIPFilesModel::ColumnWidth(C)) +
                                                       (C == 0 ? ImageWidth : 0));

    for (int H = 0; H < 24; ++H)
        UI.HTimeComboBox->addItem(QStringLiteral("%1").arg(H, 2, 10, QLatin1Char('0')));
    for (int M = 0; M < 60; ++M)
        UI.MTimeComboBox->addItem(QStringLiteral("%1").arg(M, 2, 10, QLatin1Char('0')));
    UI.HTimeComboBox->setCurrentIndex(0);
    UI.MTimeComboBox->setCurrentIndex(0);
    UI.MainPageControl->setCurrentWidget(UI.ProjectsTabSheet);

    m_runHost = new TRunHost(this);
    // Each version step is taken from the settings as they stand on disk and
    // saved at once: a build in another program cannot take the same one.
    m_source = std::make_unique<TProjectListSource>(
        Projects(), m_runHost->Synchronizer(),
        [this](const std::function<void()>& Change) { UpdateSettings(Change); });
    connect(m_runHost, &TRunHost::Finished, this, &TQXMainForm::RunFinished);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TQXMainForm::Timer1Timer);
    Timer1->start();

    // Another program sharing the settings folder (quarvex-cli from cron, a
    // second window) may save at any time; what it saved shows here within
    // a second. A stat of two files is all a tick costs when nothing changed.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    m_refreshTimer->setInterval(1000);
    connect(m_refreshTimer, &QTimer::timeout, this, &TQXMainForm::RefreshSettings);
    m_refreshTimer->start();

    Connect();
    LoadSettings();
}

TQXMainForm::~TQXMainForm() {
    // A window destroyed without being closed may still have a run going.
    if (Running())
        m_runHost->WaitForEnd();
    SaveSettings();
}

bool TQXMainForm::Running() const {
    return m_runHost->Running();
}

void TQXMainForm::Connect() {
    connect(UI.CreateZIPFilesButton, &QPushButton::clicked, this,
            &TQXMainForm::CreateZIPFilesButtonClick);
    connect(UI.StopButton, &QPushButton::clicked, this, &TQXMainForm::StopButtonClick);
    connect(UI.CloseButton, &QPushButton::clicked, this, &QWidget::close);

    connect(UI.AddProjectAction, &QAction::triggered, this, &TQXMainForm::AddProjectActionExecute);
    connect(UI.CopyProjectAction, &QAction::triggered, this,
            &TQXMainForm::CopyProjectActionExecute);
    connect(UI.EditProjectAction, &QAction::triggered, this,
            &TQXMainForm::EditProjectActionExecute);
    connect(UI.DeleteProjectAction, &QAction::triggered, this,
            &TQXMainForm::DeleteProjectActionExecute);
    connect(UI.OpenSourceFolderAction, &QAction::triggered, this,
            &TQXMainForm::OpenSourceFolderActionExecute);
    connect(UI.OpenOutputFolderAction, &QAction::triggered, this,
            &TQXMainForm::OpenOutputFolderActionExecute);
    connect(UI.CheckAllProjectsAction, &QAction::triggered, this, [this] {
        Projects().CheckAll();
        UpdateProjectsList();
    });
    connect(UI.UnCheckAllProjectsAction, &QAction::triggered, this, [this] {
        Projects().UnCheckAll();
        UpdateProjectsList();
    });
    connect(UI.OpenZIPFileAction, &QAction::triggered, this,
            &TQXMainForm::OpenZIPFileActionExecute);
    connect(UI.CopyZIPFileVersionAction, &QAction::triggered, this,
            &TQXMainForm::CopyZIPFileVersionActionExecute);
    connect(UI.DeleteZIPFilesAction, &QAction::triggered, this,
            &TQXMainForm::DeleteZIPFilesActionExecute);
    connect(UI.DeleteAllZIPFilesAction, &QAction::triggered, this,
            &TQXMainForm::DeleteAllZIPFilesActionExecute);
    connect(UI.SelectAllZIPFilesAction, &QAction::triggered, this, [this] {
        ZIPList().CheckAll();
        UpdateZIPList();
    });
    connect(UI.UnselectAllZIPFilesAction, &QAction::triggered, this, [this] {
        ZIPList().UnCheckAll();
        UpdateZIPList();
    });

    auto RunIfEnabled = [](QAction* A) {
        return [A] {
            if (A->isEnabled())
                A->trigger();
        };
    };
    connect(UI.CheckAllProjectsLabel, &TLinkLabel::Clicked, this,
            RunIfEnabled(UI.CheckAllProjectsAction));
    connect(UI.UnCheckAllProjectsLabel, &TLinkLabel::Clicked, this,
            RunIfEnabled(UI.UnCheckAllProjectsAction));
    connect(UI.CheckAllZIPFilesLabel, &TLinkLabel::Clicked, this,
            RunIfEnabled(UI.SelectAllZIPFilesAction));
    connect(UI.UnCheckAllZIPFilesLabel, &TLinkLabel::Clicked, this,
            RunIfEnabled(UI.UnselectAllZIPFilesAction));
    connect(UI.LinkLabel, &TLinkLabel::Clicked, this,
            [] { ShellOpen::OpenWebPage(QString::fromLatin1(kPublisherUrl)); });

    TCheckListView* PL = UI.ProjectsListView;
    connect(PL, &TCheckListView::CheckZonePressed, this, &TQXMainForm::ToggleProjectChecked);
    connect(PL, &TCheckListView::RowDoubleClicked, this, RunIfEnabled(UI.EditProjectAction));
    connect(PL, &TCheckListView::ProjectDropped, this, &TQXMainForm::ProjectDropped);
    connect(PL->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TQXMainForm::ProjectsSelectionChanged);
    connect(PL, &QWidget::customContextMenuRequested, this, [this, PL](const QPoint& Pos) {
        UI.ProjectsPopupMenu->popup(PL->viewport()->mapToGlobal(Pos));
    });
    // Rows that the model reports changed are repainted by the view itself.

    TCheckListView* ZL = UI.ZIPListView;
    connect(ZL, &TCheckListView::CheckZonePressed, this, &TQXMainForm::ToggleZIPFileChecked);
    connect(ZL, &TCheckListView::RowDoubleClicked, this, RunIfEnabled(UI.OpenZIPFileAction));
    connect(ZL->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TQXMainForm::ZIPSelectionChanged);
    connect(ZL, &QWidget::customContextMenuRequested, this, [this, ZL](const QPoint& Pos) {
        UI.ZIPFilesPopupMenu->popup(ZL->viewport()->mapToGlobal(Pos));
    });

    connect(UI.GroupComboBox, &TPopupComboBox::PopupOpening, this, [this] {
        const QString Chosen =
            UI.GroupComboBox->currentIndex() > 0 ? UI.GroupComboBox->currentText() : QString();
        FillGroupComboBox();
        const int I =
            Chosen.isEmpty() ? 0 : UI.GroupComboBox->findText(Chosen, Qt::MatchFixedString);
        UI.GroupComboBox->setCurrentIndex(I < 0 ? 0 : I);
    });
    connect(UI.GroupComboBox, &QComboBox::activated, this, [this](int) { GroupComboBoxChoose(); });
    connect(UI.PeriodComboBox, &QComboBox::activated, this, &TQXMainForm::PeriodComboBoxChoose);

    connect(UI.OutDirExploreButton, &QPushButton::clicked, this, [this] {
        if (!UI.OutDirEdit->text().isEmpty())
            ShellOpen::OpenFolder(UI.OutDirEdit->text());
    });
    connect(UI.OutDirBrowseButton, &QPushButton::clicked, this, [this] {
        QString Chosen;
        if (BrowseForFolder(UI.OutDirEdit->text(), Chosen))
            UI.OutDirEdit->setText(Chosen);
    });

    connect(UI.SettingsSaveOverButton, &QPushButton::clicked, this,
            &TQXMainForm::SaveHeldFilesOver);
    connect(UI.SettingsReloadButton, &QPushButton::clicked, this, [this] {
        m_data.Refresh();
        ShowMergedSettings();
    });

    // A main window is no dialog: Return must not press a button.
    for (QPushButton* B : findChildren<QPushButton*>())
        B->setAutoDefault(false);
}

// ---- settings -------------------------------------------------------------

void TQXMainForm::SettingsError(const std::exception& E) {
    ErrorBox(windowTitle(), QString::fromUtf8(E.what()));
}

void TQXMainForm::FillGroupComboBox() {
    StringList Groups;
    Groups.SetCaseSensitive(false);
    Groups.SetDuplicates(TDuplicates::dupIgnore);
    Groups.SetSorted(true);
    Projects().FillListOfGroups(Groups);
    QStringList Items{QString::fromLatin1(kAllProjects)};
    for (int I = 0; I < Groups.Count(); ++I)
        Items << Groups[I];
    const QSignalBlocker Block(UI.GroupComboBox);
    UI.GroupComboBox->clear();
    UI.GroupComboBox->addItems(Items);
}

void TQXMainForm::LoadWindowValues() {
    UpdateProjectsList();

    FillGroupComboBox();
    const int Group = m_data.GroupFilter().isEmpty()
                          ? 0
                          : UI.GroupComboBox->findText(m_data.GroupFilter(), Qt::MatchFixedString);
    UI.GroupComboBox->setCurrentIndex(Group < 0 ? 0 : Group);

    // Only what differs is set, so a field being typed in keeps its cursor
    // when the values come back after a save or from another program.
    if (UI.OutDirEdit->text() != m_data.OutDir())
        UI.OutDirEdit->setText(m_data.OutDir());
    TVHashedStringList Values(256);
    Values.SetValue(QStringLiteral("ExportPeriod"), m_data.ExportPeriod());
    Values.SetValue(QStringLiteral("HTime"), m_data.HTime());
    Values.SetValue(QStringLiteral("MTime"), m_data.MTime());
    Values.SetValue(QStringLiteral("Minutes"), m_data.Minutes());
    LoadRadioGroup(Values,
                   {UI.EveryDayRadioButton, UI.MinutesPeriodRadioButton, UI.ExportNowRadioButton},
                   false, QStringLiteral("ExportPeriod"));
    LoadControls(Values, {ControlSetting(UI.HTimeComboBox, QStringLiteral("HTime")),
                          ControlSetting(UI.MTimeComboBox, QStringLiteral("MTime"))});
    if (UI.MinutesEdit->text() != m_data.Minutes())
        LoadControls(Values, {ControlSetting(UI.MinutesEdit, QStringLiteral("Minutes"))});
}

void TQXMainForm::LoadSettings() {
    // A file that cannot be read whole is shown as far as it can be read,
    // and held: the bar says so, and nothing is written over it until the
    // user chooses to.
    bool Loaded = true;
    try {
        Loaded = m_data.LoadSettings(ReadMode::Lenient);
    } catch (const std::exception& E) {
        SettingsError(E);
    }
    // Without a settings file the controls keep their design values; the
    // history is read all the same (a later save writes it whole).
    if (Loaded)
        LoadWindowValues();
    UI.PeriodComboBox->setCurrentIndex(int(ZIPList().DateFilter()));
    UpdateZIPList();
    UpdateSettingsBar();
}

void TQXMainForm::StoreWindowValues() {
    m_data.SetGroupFilter(UI.GroupComboBox->currentIndex() > 0 ? UI.GroupComboBox->currentText()
                                                              : QString());
    m_data.SetOutDir(UI.OutDirEdit->text());
    TVHashedStringList Values(256);
    SaveRadioGroup(Values,
                   {UI.EveryDayRadioButton, UI.MinutesPeriodRadioButton, UI.ExportNowRadioButton},
                   false, QStringLiteral("ExportPeriod"));
    SaveControls(Values, {ControlSetting(UI.HTimeComboBox, QStringLiteral("HTime")),
                          ControlSetting(UI.MTimeComboBox, QStringLiteral("MTime")),
                          ControlSetting(UI.MinutesEdit, QStringLiteral("Minutes"))});
    m_data.SetExportPeriod(Values.GetValue(QStringLiteral("ExportPeriod")));
    m_data.SetHTime(Values.GetValue(QStringLiteral("HTime")));
    m_data.SetMTime(Values.GetValue(QStringLiteral("MTime")));
    m_data.SetMinutes(Values.GetValue(QStringLiteral("Minutes")));
}

void TQXMainForm::ShowMergedSettings() {
    LoadWindowValues();
    if (UI.PeriodComboBox->currentIndex() != int(ZIPList().DateFilter()))
        UI.PeriodComboBox->setCurrentIndex(int(ZIPList().DateFilter()));
    UpdateZIPList();
    UpdateSettingsBar();
}

bool TQXMainForm::SaveSettings() {
    StoreWindowValues();
    bool Saved = true;
    try {
        m_data.SaveSettings();
    } catch (const std::exception& E) {
        SettingsError(E);
        Saved = false;
    }
    ShowMergedSettings();
    return Saved && m_data.SettingsProblem().isEmpty() && m_data.HistoryProblem().isEmpty();
}

void TQXMainForm::UpdateSettings(const std::function<void()>& Change) {
    StoreWindowValues();
    try {
        m_data.Update(Change);
    } catch (...) {
        ShowMergedSettings();
        throw;
    }
    ShowMergedSettings();
}

void TQXMainForm::RefreshSettings() {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        !m_data.FilesChanged())
        return;
    StoreWindowValues();
    if (m_data.Refresh())
        ShowMergedSettings();
}

void TQXMainForm::UpdateSettingsBar() {
    QStringList Problems;
    for (const QString& P : {m_data.SettingsProblem(), m_data.HistoryProblem()}) {
        if (!P.isEmpty())
            Problems << P.toHtmlEscaped();
    }
    if (Problems.isEmpty()) {
        UI.SettingsBar->hide();
        return;
    }
    UI.SettingsBarLabel->setText(
        Problems.join(QStringLiteral("<br>")) +
        QStringLiteral("<br>Changes made here are kept in this window but not saved to that "
                       "file. Fix it and press Reload, or press Save Over It to replace it "
                       "(the old file is kept beside it as .bak)."));
    UI.SettingsBar->show();
}

void TQXMainForm::SaveHeldFilesOver() {
    StoreWindowValues();
    try {
        if (!m_data.SettingsProblem().isEmpty())
            m_data.SaveSettingsOver();
        if (!m_data.HistoryProblem().isEmpty())
            m_data.SaveHistoryOver();
    } catch (const std::exception& E) {
        SettingsError(E);
    }
    ShowMergedSettings();
}

void TQXMainForm::SaveHistoryFile() {
    try {
        m_data.SaveHistory();
    } catch (const std::exception& E) {
        SettingsError(E);
    }
    ShowMergedSettings();
}

// ---- lists ----------------------------------------------------------------

void TQXMainForm::UpdateProjectsList() {
    m_projectsModel->Refresh();
    UpdateProjectActions();
    UI.ProjectsSelectedLabel->setText(QString::number(Projects().CheckedVisibleCount()) +
                                      QStringLiteral(" checked."));
}

void TQXMainForm::UpdateZIPList() {
    m_zipFilesModel->Refresh();
    UpdateZIPFileActions();
    UI.ZIPSelectedLabel->setText(QString::number(ZIPList().CheckedVisibleCount()) +
                                 QStringLiteral(" checked."));
}

void TQXMainForm::UpdateProjectActions() {
    const bool Selected = GetSelectedProject() != nullptr;
    for (QAction* A : {UI.CopyProjectAction, UI.EditProjectAction, UI.DeleteProjectAction,
                       UI.OpenSourceFolderAction, UI.OpenOutputFolderAction})
        A->setEnabled(Selected);
}

void TQXMainForm::UpdateZIPFileActions() {
    const bool Selected = GetSelectedZIPFile() != nullptr;
    UI.OpenZIPFileAction->setEnabled(Selected);
    UI.CopyZIPFileVersionAction->setEnabled(Selected);
}

TZIPProject* TQXMainForm::GetSelectedProject() const {
    return m_projectsModel->Project(UI.ProjectsListView->SelectedRow());
}

HistoryEntry* TQXMainForm::GetSelectedZIPFile() const {
    return m_zipFilesModel->ZIPFile(UI.ZIPListView->SelectedRow());
}

void TQXMainForm::ToggleProjectChecked(int Row) {
    if (TZIPProject* P = m_projectsModel->Project(Row)) {
        P->SetChecked(!P->Checked());
        UpdateProjectsList();
    }
}

void TQXMainForm::ToggleZIPFileChecked(int Row) {
    if (HistoryEntry* F = m_zipFilesModel->ZIPFile(Row)) {
        F->SetChecked(!F->Checked());
        UpdateZIPList();
    }
}

void TQXMainForm::ProjectsSelectionChanged() {
    const int Row = UI.ProjectsListView->SelectedRow();
    if (Row != m_selectedProjectIndex) {
        m_projectsModel->RefreshRow(m_selectedProjectIndex);
        m_selectedProjectIndex = Row;
    }
    UpdateProjectActions();
}

void TQXMainForm::ZIPSelectionChanged() {
    const int Row = UI.ZIPListView->SelectedRow();
    if (Row != m_selectedZIPIndex) {
        m_zipFilesModel->RefreshRow(m_selectedZIPIndex);
        m_selectedZIPIndex = Row;
    }
    UpdateZIPFileActions();
}

void TQXMainForm::GroupComboBoxChoose() {
    const QString Group =
        UI.GroupComboBox->currentIndex() > 0 ? UI.GroupComboBox->currentText() : QString();
    for (int I = 0; I < Projects().Count(); ++I) {
        TZIPProject* P = Projects().GetProject(I);
        Projects().SetProjectVisibility(P, Group.isEmpty() || P->GroupName() == Group);
    }
    UpdateProjectsList();
}

void TQXMainForm::PeriodComboBoxChoose(int Index) {
    ZIPList().SetDateFilter(IntToDateFilter(Index, dfNone));
    UpdateZIPList();
}

void TQXMainForm::ProjectDropped(TZIPProject* Project, int TargetRow) {
    TZIPProject* Target = m_projectsModel->Project(TargetRow);
    if (!Target || Target == Project)
        return;
    // The drag may have outlived its project (deleted meanwhile): move only
    // a project that is still in the list.
    for (int I = 0; I < Projects().Count(); ++I) {
        if (Projects().GetProject(I) == Project) {
            Projects().MoveProject(Project, Target);
            UpdateProjectsList();
            return;
        }
    }
}

bool TQXMainForm::ProjectExists(const QString& ProjectName, const TZIPProject* Project) {
    const TZIPProject* Found = Projects().FindProject(ProjectName);
    if (!Found || Found == Project)
        return false;
    Warning(QStringLiteral("Project \"") + ProjectName + QStringLiteral("\" already exists."));
    return true;
}

// ---- project actions ----------------------------------------------------------

void TQXMainForm::AddProjectActionExecute() {
    if (!m_editProjectForm)
        return;
    auto P = std::make_unique<TZIPProject>();
    const QString Group =
        UI.GroupComboBox->currentIndex() > 0 ? UI.GroupComboBox->currentText() : QString();
    if (m_editProjectForm->AddProject(*P, UI.OutDirEdit->text(), Group) &&
        !ProjectExists(P->ProjectName(), nullptr)) {
        Projects().AddProject(std::move(P));
        UpdateProjectsList();
    }
}

void TQXMainForm::CopyProjectActionExecute() {
    const TZIPProject* Selected = GetSelectedProject();
    if (!Selected || !m_editProjectForm)
        return;
    auto Copy = std::make_unique<TZIPProject>(Selected);
    Copy->SetProjectName(QString());
    Copy->SetStoreKey(0); // a new project, not the one it was copied from
    if (m_editProjectForm->EditProject(*Copy, UI.OutDirEdit->text(), true) &&
        !ProjectExists(Copy->ProjectName(), nullptr)) {
        Projects().AddProject(std::move(Copy));
        UpdateProjectsList();
    }
}

void TQXMainForm::EditProjectActionExecute() {
    TZIPProject* Selected = GetSelectedProject();
    if (!Selected || !m_editProjectForm)
        return;
    auto Copy = std::make_unique<TZIPProject>(Selected);
    if (m_editProjectForm->EditProject(*Copy, UI.OutDirEdit->text(), false) &&
        !ProjectExists(Copy->ProjectName(), Selected)) {
        // Gone meanwhile (another program deleted it): the edit is kept as
        // a project of its own rather than lost.
        if (!Projects().ReplaceProject(Selected, std::move(Copy)))
            Projects().AddProject(std::move(Copy));
        UpdateProjectsList();
    }
}

void TQXMainForm::DeleteProjectActionExecute() {
    TZIPProject* Selected = GetSelectedProject();
    if (!Selected)
        return;
    if (Confirm(QStringLiteral("Delete Project"),
                QStringLiteral("Delete \"") + Selected->ProjectName() +
                    QStringLiteral("\".\"\r\n\r\nAre you sure?"))) {
        Projects().RemoveProject(Selected);
        UpdateProjectsList();
    }
}

void TQXMainForm::OpenSourceFolderActionExecute() {
    if (const TZIPProject* P = GetSelectedProject(); P && !P->SourceFolder().isEmpty())
        ShellOpen::OpenFolder(P->SourceFolder());
}

void TQXMainForm::OpenOutputFolderActionExecute() {
    const TZIPProject* P = GetSelectedProject();
    if (!P)
        return;
    const QString Folder = GetProjectOutputFolder(*P, UI.OutDirEdit->text());
    if (!Folder.isEmpty())
        ShellOpen::OpenFolder(Folder);
}

// ---- history actions ------------------------------------------------------------

void TQXMainForm::OpenZIPFileActionExecute() {
    const HistoryEntry* F = GetSelectedZIPFile();
    if (!F)
        return;
    const QString& Folder = F->ZIPFolder();
    const bool Joined = Folder.isEmpty() || Folder.endsWith(u'/') || Folder.endsWith(u'\\');
    const QString Path =
        Joined ? Folder + F->FileName() : Folder + Platform::PathDelim() + F->FileName();
    if (!Path.isEmpty())
        ShellOpen::ShowFileInFolder(Path);
}

void TQXMainForm::CopyZIPFileVersionActionExecute() {
    if (const HistoryEntry* F = GetSelectedZIPFile(); F && !F->Version().isEmpty())
        QGuiApplication::clipboard()->setText(F->Version());
}

void TQXMainForm::DeleteZIPFilesActionExecute() {
    ZIPList().RemoveCheckedVisible();
    UpdateZIPList();
    SaveHistoryFile();
}

void TQXMainForm::DeleteAllZIPFilesActionExecute() {
    ZIPList().Clear();
    UpdateZIPList();
    SaveHistoryFile();
}
