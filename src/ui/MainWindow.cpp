#include "ui/MainWindow.h"

#include "Version.h"

#include "engine/TagExpansion.h"
#include "store/NameValueList.h"
#include "ui/AppIcon.h"
#include "ui/CheckListView.h"
#include "ui/ControlState.h"
#include "ui/HistoryModel.h"
#include "ui/HistoryPage.h"
#include "ui/PatternDialog.h"
#include "ui/ProjectDialog.h"
#include "ui/ProjectsModel.h"
#include "ui/RunHost.h"
#include "ui/ShellOpen.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr char kPublisher[] = "The Quarvex Project";
constexpr char kPublisherUrl[] = "https://quarvex.example.org/";

QString defaultOutDir() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Beside the history, in the settings folder: a second window or a portable
// install (-settingsdir) keeps its own layout with its own settings.
QString viewStateFile(const SettingsData& data) {
    const QString history = data.getZipListFileName();
    const qsizetype slash = history.lastIndexOf(u'/');
    return slash < 0 ? QString() : history.left(slash + 1) + QStringLiteral("qx-view.ini");
}

} // namespace

MainWindow::MainWindow(const CommandLine& commandLine, ValueProtection& protection,
                       const ShortDateFormat& dateFormat, QWidget* parent)
    : QMainWindow(parent), FormSupport(this), m_commandLine(commandLine),
      m_data(commandLine.location, protection), m_statusMsg(QStringLiteral("Completed.")) {
    setObjectName(QStringLiteral("QXMainForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_ui.setup(this, [](const QWidget* w, int pixels) {
        return static_cast<const MainWindow*>(w)->scaled(pixels);
    });
    // Caption, About page.
    const QString title = QStringLiteral("Quarvex %1").arg(QString::fromLatin1(kProgramVersion));
    m_caption = title;
    setWindowTitle(title);
    setWindowIcon(appIcon());
    m_ui.iconImage->setPixmap(appIconPixmap(32));
    m_ui.titleLabel->setText(title);
    m_ui.copyrightLabel->setText(
        QStringLiteral("Copyright \u00A9 2004-20%1 %2")
            .arg(QDate::currentDate().year() - 2000, 2, 10, QLatin1Char('0'))
            .arg(QString::fromLatin1(kPublisher)));
    m_ui.linkLabel->setText(QString::fromLatin1(kPublisher));
    // The word size of this build rather than a fixed 32: the edition label
    // tells a user which build they run.
    m_ui.editionLabel->setText(
        QStringLiteral("%1-Bit %2Edition").arg(int(sizeof(void*) * 8)).arg(QString()));

    // The lists over the data.
    m_projectsModel = new ProjectsModel(projects(), this);
    m_historyPage = new HistoryPage(m_ui, zipList(), projects(), this);
    m_zipFilesModel = m_historyPage->model();
    m_ui.projectsListView->setModel(m_projectsModel);
    // The first column also holds the check box.
    const int imageWidth = 20;
    const std::pair<QTreeView*, const ListRowsModel*> lists[] = {
        {m_ui.projectsListView, m_projectsModel}, {m_ui.zipListView, m_zipFilesModel}};
    for (const auto& [view, model] : lists)
        for (int c = 0; c < model->columnCount(); ++c)
            view->header()->resizeSection(c, scaled(model->columnWidth(c)) +
                                                 (c == 0 ? imageWidth : 0));

    m_ui.mainPageControl->setCurrentWidget(m_ui.projectsTabSheet);

    m_runHost = new RunHost(this);
    // Each version step is taken from the settings as they stand on disk and
    // saved at once: a build in another program cannot take the same one.
    m_source = std::make_unique<ProjectListSource>(
        projects(), m_runHost->synchronizer(),
        [this](const std::function<void()>& change) { updateSettings(change); });
    connect(m_runHost, &RunHost::finished, this, &MainWindow::runFinished);
    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("Timer1"));
    m_pollTimer->setInterval(200);
    connect(m_pollTimer, &QTimer::timeout, this, &MainWindow::timer1Timer);
    m_pollTimer->start();

    // Another program sharing the settings folder (quarvex-cli from cron, a
    // second window) may save at any time; what it saved shows here within
    // a second. A stat of two files is all a tick costs when nothing changed.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    m_refreshTimer->setInterval(1000);
    connect(m_refreshTimer, &QTimer::timeout, this, &MainWindow::refreshSettings);
    m_refreshTimer->start();

    // Every edit is on disk within a second, so a crash or a kill loses
    // none; a burst of edits (typing a folder, ticking rows) shares a save.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setObjectName(QStringLiteral("SaveTimer"));
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &MainWindow::saveEdits);

    connectSignals();
    zipList().setDateFormat(dateFormat);
    loadSettings();
}

QString MainWindow::readmeUrl() {
    const QString bin = QCoreApplication::applicationDirPath();
    // Installed (share/doc beside bin/), or run from the build tree.
    for (const QString& relative : {QStringLiteral("/../share/doc/quarvex/README.md"),
                                    QStringLiteral("/../../../README.md")}) {
        const QString path = QDir::cleanPath(bin + relative);
        if (QFileInfo::exists(path))
            return QUrl::fromLocalFile(path).toString();
    }
    return QString::fromLatin1(kPublisherUrl) + QStringLiteral("#readme");
}

MainWindow::~MainWindow() {
    // A window destroyed without being closed may still have a run going.
    if (running())
        m_runHost->waitForEnd();
    saveSettings();
    saveView();
    rememberDialogPlacement(nullptr);
    // The models read m_data, which is gone by the time the window base
    // hides the views; they must not ask the models then.
    m_ui.projectsListView->setModel(nullptr);
    m_ui.zipListView->setModel(nullptr);
}

bool MainWindow::running() const {
    return m_runHost->running();
}

namespace {

// A slot that runs Action only while it is enabled, for the links and the
// double clicks that stand in for an action's button.
auto runIfEnabled(QAction* action) {
    return [action] {
        if (action->isEnabled())
            action->trigger();
    };
}

} // namespace

void MainWindow::connectSignals() {
    connect(m_ui.createZipFilesAction, &QAction::triggered, this,
            &MainWindow::createZipFilesButtonClick);
    connect(m_ui.stopAction, &QAction::triggered, this, &MainWindow::stopButtonClick);
    connect(m_ui.closeAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui.quitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui.readmeAction, &QAction::triggered, this, [this] {
        ShellOpen::openOrTell(this, ShellOpen::ShellRequest::OpenWebPage, readmeUrl());
    });
    connect(m_ui.aboutAction, &QAction::triggered, this,
            [this] { m_ui.mainPageControl->setCurrentWidget(m_ui.aboutTabSheet); });
    connect(m_ui.settingsSaveOverButton, &QPushButton::clicked, this,
            &MainWindow::saveHeldFilesOver);
    connect(m_ui.settingsReloadButton, &QPushButton::clicked, this, [this] {
        m_data.refresh();
        showMergedSettings();
    });
    connect(m_ui.linkLabel, &LinkLabel::clicked, this,
            [] { ShellOpen::openWebPage(QString::fromLatin1(kPublisherUrl)); });
    connectProjectsPage();
    connectHistoryPage();

    // A main window is no dialog: Return must not press a button.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
}

void MainWindow::connectProjectsPage() {
    connect(m_ui.addProjectAction, &QAction::triggered, this, &MainWindow::addProjectActionExecute);
    connect(m_ui.copyProjectAction, &QAction::triggered, this,
            &MainWindow::copyProjectActionExecute);
    connect(m_ui.editProjectAction, &QAction::triggered, this,
            &MainWindow::editProjectActionExecute);
    connect(m_ui.deleteProjectAction, &QAction::triggered, this,
            &MainWindow::deleteProjectActionExecute);
    connect(m_ui.openSourceFolderAction, &QAction::triggered, this,
            &MainWindow::openSourceFolderActionExecute);
    connect(m_ui.openOutputFolderAction, &QAction::triggered, this,
            &MainWindow::openOutputFolderActionExecute);
    connect(m_ui.undoDeleteProjectAction, &QAction::triggered, this,
            &MainWindow::undoDeleteProject);
    connect(m_ui.checkAllProjectsAction, &QAction::triggered, this, [this] {
        projects().checkAll();
        updateProjectsList();
        scheduleSave();
    });
    connect(m_ui.unCheckAllProjectsAction, &QAction::triggered, this, [this] {
        projects().unCheckAll();
        updateProjectsList();
        scheduleSave();
    });
    connect(m_ui.checkAllProjectsButton, &QPushButton::clicked, this,
            runIfEnabled(m_ui.checkAllProjectsAction));
    connect(m_ui.unCheckAllProjectsButton, &QPushButton::clicked, this,
            runIfEnabled(m_ui.unCheckAllProjectsAction));

    CheckListView* pl = m_ui.projectsListView;
    connect(m_projectsModel, &ListRowsModel::checkMarksChanged, this, [this] {
        updateProjectsList();
        scheduleSave();
    });
    connect(pl, &CheckListView::rowActivated, this, runIfEnabled(m_ui.editProjectAction));
    // Del deletes only where it is clear what: in the projects list.
    pl->addAction(m_ui.deleteProjectAction);
    connect(pl, &CheckListView::projectDropped, this, &MainWindow::projectDropped);
    connect(pl->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::projectsSelectionChanged);
    connect(pl, &QWidget::customContextMenuRequested, this, [this, pl](const QPoint& pos) {
        m_ui.projectsPopupMenu->popup(pl->viewport()->mapToGlobal(pos));
    });
    // Rows that the model reports changed are repainted by the view itself.

    connect(m_ui.groupComboBox, &PopupComboBox::popupOpening, this, [this] {
        const QString chosen =
            m_ui.groupComboBox->currentIndex() > 0 ? m_ui.groupComboBox->currentText() : QString();
        fillGroupComboBox();
        const int i =
            chosen.isEmpty() ? 0 : m_ui.groupComboBox->findText(chosen, Qt::MatchFixedString);
        m_ui.groupComboBox->setCurrentIndex(i < 0 ? 0 : i);
    });
    connect(m_ui.groupComboBox, &QComboBox::activated, this, [this](int) {
        groupComboBoxChoose();
        scheduleSave();
    });

    connect(m_ui.outDirExploreButton, &QPushButton::clicked, this, [this] {
        if (!m_ui.outDirEdit->text().isEmpty())
            ShellOpen::openOrTell(this, ShellOpen::ShellRequest::OpenFolder,
                                  m_ui.outDirEdit->text());
    });
    // The schedule and the output folder are saved as they are changed.
    connect(m_ui.outDirEdit, &QLineEdit::textEdited, this, &MainWindow::scheduleSave);
    for (QRadioButton* b :
         {m_ui.exportNowRadioButton, m_ui.everyDayRadioButton, m_ui.minutesPeriodRadioButton})
        connect(b, &QRadioButton::toggled, this, &MainWindow::scheduleSave);
    for (QSpinBox* b : {m_ui.hourSpinBox, m_ui.minuteSpinBox, m_ui.minutesSpinBox})
        connect(b, &QSpinBox::valueChanged, this, &MainWindow::scheduleSave);
    connect(m_ui.outDirBrowseButton, &QPushButton::clicked, this, [this] {
        if (const auto chosen = browseForFolder(m_ui.outDirEdit->text()))
            m_ui.outDirEdit->setText(*chosen);
    });
}

void MainWindow::connectHistoryPage() {
    connect(m_ui.openZipFileAction, &QAction::triggered, this,
            &MainWindow::openZipFileActionExecute);
    connect(m_ui.copyZipFileVersionAction, &QAction::triggered, this,
            &MainWindow::copyZipFileVersionActionExecute);
    connect(m_ui.deleteZipFilesAction, &QAction::triggered, this,
            &MainWindow::deleteZipFilesActionExecute);
    connect(m_ui.deleteAllZipFilesAction, &QAction::triggered, this,
            &MainWindow::deleteAllZipFilesActionExecute);
    connect(m_ui.selectAllZipFilesAction, &QAction::triggered, this, [this] {
        zipList().checkAll();
        updateZipList();
    });
    connect(m_ui.unselectAllZipFilesAction, &QAction::triggered, this, [this] {
        zipList().unCheckAll();
        updateZipList();
    });
    connect(m_ui.openArchiveAction, &QAction::triggered, this,
            &MainWindow::openArchiveActionExecute);
    connect(m_ui.testArchiveAction, &QAction::triggered, this,
            &MainWindow::testArchiveActionExecute);
    connect(m_ui.deleteZipFileAction, &QAction::triggered, this,
            &MainWindow::deleteZipFileActionExecute);
    connect(m_ui.undoDeleteAction, &QAction::triggered, this, &MainWindow::undoDeleteActionExecute);
    connect(m_historyPage, &HistoryPage::changed, this, [this] {
        updateZipList();
        saveHistoryFile();
    });
    connect(m_ui.checkAllZipFilesButton, &QPushButton::clicked, this,
            runIfEnabled(m_ui.selectAllZipFilesAction));
    connect(m_ui.unCheckAllZipFilesButton, &QPushButton::clicked, this,
            runIfEnabled(m_ui.unselectAllZipFilesAction));

    CheckListView* zl = m_ui.zipListView;
    connect(m_zipFilesModel, &ListRowsModel::checkMarksChanged, this, &MainWindow::updateZipList);
    connect(zl, &CheckListView::rowActivated, this, runIfEnabled(m_ui.openZipFileAction));
    connect(zl->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::zipSelectionChanged);
    connect(zl, &QWidget::customContextMenuRequested, this, [this, zl](const QPoint& pos) {
        m_ui.zipFilesPopupMenu->popup(zl->viewport()->mapToGlobal(pos));
    });
    connect(m_ui.periodComboBox, &QComboBox::activated, this, [this](int index) {
        periodComboBoxChoose(index);
        scheduleSave();
    });
    connect(m_zipFilesModel, &ListRowsModel::checkMarksChanged, this, &MainWindow::scheduleSave);
}

// ---- settings -------------------------------------------------------------

void MainWindow::settingsError(const std::exception& e) {
    errorBox(caption(), QString::fromUtf8(e.what()));
}

void MainWindow::fillGroupComboBox() {
    NameValueList groups;
    projects().fillListOfGroups(groups);
    // Ordered as the groups are matched, without regard to letter case.
    QStringList sorted = groups.toStringList();
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return Platform::upperCase(a) < Platform::upperCase(b);
    });
    QStringList items{QString::fromLatin1(kAllProjects)};
    items << sorted;
    const QSignalBlocker block(m_ui.groupComboBox);
    m_ui.groupComboBox->clear();
    m_ui.groupComboBox->addItems(items);
}

void MainWindow::loadWindowValues() {
    // Values coming from the files are no edits of the user's.
    const QScopedValueRollback showing(m_showingSettings, true);
    updateProjectsList();

    fillGroupComboBox();
    const int group =
        m_data.groupFilter().isEmpty()
            ? 0
            : m_ui.groupComboBox->findText(m_data.groupFilter(), Qt::MatchFixedString);
    m_ui.groupComboBox->setCurrentIndex(group < 0 ? 0 : group);

    // Only what differs is set, so a field being typed in keeps its cursor
    // when the values come back after a save or from another program.
    if (m_ui.outDirEdit->text() != m_data.outDir())
        m_ui.outDirEdit->setText(m_data.outDir());
    NameValueList values;
    values.setValue(QStringLiteral("ExportPeriod"), m_data.exportPeriod());
    loadRadioGroup(
        values,
        {m_ui.everyDayRadioButton, m_ui.minutesPeriodRadioButton, m_ui.exportNowRadioButton}, false,
        QStringLiteral("ExportPeriod"));
    // A stored value that is no number in range (edited by hand, or saved
    // by an older version that took any text) leaves the box as it is.
    const auto loadNumber = [](QSpinBox* box, const QString& stored) {
        bool ok = false;
        const int v = stored.trimmed().toInt(&ok);
        if (ok && v >= box->minimum() && v <= box->maximum() && v != box->value())
            box->setValue(v);
    };
    loadNumber(m_ui.hourSpinBox, m_data.hTime());
    loadNumber(m_ui.minuteSpinBox, m_data.mTime());
    loadNumber(m_ui.minutesSpinBox, m_data.minutes());
}

void MainWindow::loadSettings() {
    // A file that cannot be read whole is shown as far as it can be read,
    // and held: the bar says so, and nothing is written over it until the
    // user chooses to.
    bool loaded = true;
    try {
        loaded = m_data.loadSettings(ReadMode::Lenient);
    } catch (const std::exception& e) {
        settingsError(e);
    }
    // Without a settings file the controls keep their design values; the
    // history is read all the same (a later save writes it whole).
    if (loaded)
        loadWindowValues();
    // Without an output folder no project that uses {OutDir} (the shipped
    // examples, every new project) could be built: at a first start, whose
    // settings name none, it is the user's Documents folder, or home where
    // there is none. One the user emptied stays empty.
    if (!m_data.outDirStored() && m_data.settingsProblem().isEmpty()) {
        m_ui.outDirEdit->setText(defaultOutDir());
        if (loaded)
            scheduleSave();
    }
    m_ui.periodComboBox->setCurrentIndex(int(zipList().dateFilter()));
    updateZipList();
    updateSettingsBar();
}

void MainWindow::storeWindowValues() {
    m_data.setGroupFilter(m_ui.groupComboBox->currentIndex() > 0 ? m_ui.groupComboBox->currentText()
                                                                 : QString());
    m_data.setOutDir(m_ui.outDirEdit->text());
    NameValueList values;
    saveRadioGroup(
        values,
        {m_ui.everyDayRadioButton, m_ui.minutesPeriodRadioButton, m_ui.exportNowRadioButton}, false,
        QStringLiteral("ExportPeriod"));
    m_data.setExportPeriod(values.getValue(QStringLiteral("ExportPeriod")));
    const auto twoDigits = [](const QSpinBox* box) {
        return QStringLiteral("%1").arg(box->value(), 2, 10, QLatin1Char('0'));
    };
    m_data.setHTime(twoDigits(m_ui.hourSpinBox));
    m_data.setMTime(twoDigits(m_ui.minuteSpinBox));
    m_data.setMinutes(QString::number(m_ui.minutesSpinBox->value()));
}

void MainWindow::showMergedSettings() {
    loadWindowValues();
    if (m_ui.periodComboBox->currentIndex() != int(zipList().dateFilter()))
        m_ui.periodComboBox->setCurrentIndex(int(zipList().dateFilter()));
    updateZipList();
    updateSettingsBar();
}

bool MainWindow::saveSettings() {
    m_saveTimer->stop();
    storeWindowValues();
    bool saved = true;
    try {
        m_data.saveSettings();
        m_saveError.clear();
    } catch (const std::exception& e) {
        settingsError(e);
        saved = false;
    }
    showMergedSettings();
    return saved && m_data.settingsProblem().isEmpty() && m_data.historyProblem().isEmpty();
}

void MainWindow::scheduleSave() {
    if (!m_showingSettings)
        m_saveTimer->start();
}

void MainWindow::saveEdits() {
    // An open dialog works on a project that a merge must not replace
    // under it; the save waits for it to close.
    if (QApplication::activeModalWidget()) {
        m_saveTimer->start();
        return;
    }
    storeWindowValues();
    try {
        m_data.saveSettings();
        m_saveError.clear();
    } catch (const std::exception& e) {
        // In the bar rather than a box: a save the user did not ask for
        // must not stop them; the next edit, or Quit, tries again.
        m_saveError = QString::fromUtf8(e.what());
    }
    showMergedSettings();
}

void MainWindow::updateSettings(const std::function<void()>& change) {
    storeWindowValues();
    try {
        m_data.update(change);
    } catch (...) {
        showMergedSettings();
        throw;
    }
    showMergedSettings();
}

void MainWindow::refreshSettings() {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        !m_data.filesChanged())
        return;
    storeWindowValues();
    if (m_data.refresh())
        showMergedSettings();
}

void MainWindow::updateSettingsBar() {
    QStringList problems;
    for (const QString& p : {m_data.settingsProblem(), m_data.historyProblem()}) {
        if (!p.isEmpty())
            problems << p.toHtmlEscaped();
    }
    if (problems.isEmpty()) {
        if (m_saveError.isEmpty()) {
            m_ui.settingsBar->hide();
            return;
        }
        m_ui.settingsBarLabel->setText(
            m_saveError.toHtmlEscaped() +
            QStringLiteral("<br>Your changes are kept in this window and saved with the next "
                           "change, or when you quit."));
        m_ui.settingsSaveOverButton->hide();
        m_ui.settingsBar->show();
        return;
    }
    m_ui.settingsSaveOverButton->show();
    m_ui.settingsBarLabel->setText(
        problems.join(QStringLiteral("<br>")) +
        QStringLiteral("<br>Changes made here are kept in this window but not saved to that "
                       "file. Fix it and press Reload, or press Save Over It to replace it "
                       "(the old file is kept beside it as .bak)."));
    m_ui.settingsBar->show();
}

void MainWindow::saveHeldFilesOver() {
    storeWindowValues();
    try {
        if (!m_data.settingsProblem().isEmpty())
            m_data.saveSettingsOver();
        if (!m_data.historyProblem().isEmpty())
            m_data.saveHistoryOver();
    } catch (const std::exception& e) {
        settingsError(e);
    }
    showMergedSettings();
}

void MainWindow::saveHistoryFile() {
    try {
        m_data.saveHistory();
    } catch (const std::exception& e) {
        settingsError(e);
    }
    showMergedSettings();
}

// ---- lists ----------------------------------------------------------------

void MainWindow::updateProjectsList() {
    m_projectsModel->refresh();
    updateProjectActions();
    m_ui.projectsSelectedLabel->setText(QString::number(projects().checkedVisibleCount()) +
                                        QStringLiteral(" checked."));
}

void MainWindow::updateZipList() {
    m_zipFilesModel->refresh();
    updateZipFileActions();
    m_ui.zipSelectedLabel->setText(QString::number(zipList().checkedVisibleCount()) +
                                   QStringLiteral(" checked."));
}

void MainWindow::updateProjectActions() {
    const bool selected = getSelectedProject() != nullptr;
    for (QAction* a : {m_ui.copyProjectAction, m_ui.editProjectAction, m_ui.deleteProjectAction,
                       m_ui.openSourceFolderAction, m_ui.openOutputFolderAction})
        a->setEnabled(selected);
}

void MainWindow::updateZipFileActions() {
    const bool selected = getSelectedZipFile() != nullptr;
    m_ui.openZipFileAction->setEnabled(selected);
    m_ui.copyZipFileVersionAction->setEnabled(selected);
    m_historyPage->updateActions();
}

Project* MainWindow::getSelectedProject() const {
    return m_projectsModel->project(m_ui.projectsListView->selectedRow());
}

HistoryEntry* MainWindow::getSelectedZipFile() const {
    return m_historyPage->selectedEntry();
}

void MainWindow::toggleProjectChecked(int row) {
    m_projectsModel->toggleChecked(row);
}

void MainWindow::toggleZipFileChecked(int row) {
    m_historyPage->toggleChecked(row);
}

void MainWindow::projectsSelectionChanged() {
    // The view repaints the rows whose selection changed by itself. Asking
    // the model to repaint them here would go through the history's filter,
    // which may drop a row and change the selection again from inside this
    // call.
    m_selectedProjectIndex = m_ui.projectsListView->selectedRow();
    updateProjectActions();
}

void MainWindow::zipSelectionChanged() {
    m_selectedZIPIndex = m_ui.zipListView->selectedRow();
    updateZipFileActions();
}

void MainWindow::groupComboBoxChoose() {
    const QString group =
        m_ui.groupComboBox->currentIndex() > 0 ? m_ui.groupComboBox->currentText() : QString();
    m_projectsModel->showGroup(group);
    updateProjectsList();
}

void MainWindow::periodComboBoxChoose(int index) {
    zipList().setDateFilter(intToDateFilter(index, DateFilter::None));
    updateZipList();
}

void MainWindow::projectDropped(Project* project, int targetRow) {
    Project* target = m_projectsModel->project(targetRow);
    if (!target || target == project)
        return;
    // The drag may have outlived its project (deleted meanwhile): move only
    // a project that is still in the list.
    for (int i = 0; i < projects().count(); ++i) {
        if (projects().getProject(i) == project) {
            projects().moveProject(project, target);
            updateProjectsList();
            scheduleSave();
            return;
        }
    }
}

// The editor asks this before it closes, so a taken name is fixed there
// rather than lost with everything else typed.
bool MainWindow::projectExists(const QString& projectName, const Project* project) {
    const Project* found = projects().findProject(projectName);
    return found && found != project;
}

void MainWindow::setEditProjectForm(ProjectDialog* form) {
    m_editProjectForm = form;
    if (m_view)
        rememberDialogPlacement(m_view.get());
    if (form)
        form->setNameTaken([this](const QString& name, const Project* except) {
            return projectExists(name, except);
        });
}

// ---- project actions ----------------------------------------------------------

void MainWindow::addProjectActionExecute() {
    if (!m_editProjectForm)
        return;
    Project p;
    const QString group =
        m_ui.groupComboBox->currentIndex() > 0 ? m_ui.groupComboBox->currentText() : QString();
    if (m_editProjectForm->addProject(p, m_ui.outDirEdit->text(), group)) {
        auto added = std::make_unique<Project>(std::move(p));
        selectProject(added.get(), [&] { projects().addProject(std::move(added)); });
    }
}

void MainWindow::copyProjectActionExecute() {
    const Project* selected = getSelectedProject();
    if (!selected || !m_editProjectForm)
        return;
    Project copy = *selected;
    copy.setProjectName(QString());
    copy.setStoreKey(0); // a new project, not the one it was copied from
    if (m_editProjectForm->editProject(copy, m_ui.outDirEdit->text(), true)) {
        auto added = std::make_unique<Project>(std::move(copy));
        selectProject(added.get(), [&] { projects().addProject(std::move(added)); });
    }
}

void MainWindow::selectProject(const Project* project, const std::function<void()>& addIt) {
    addIt();
    updateProjectsList();
    scheduleSave();
    // The new project is the one the next key acts on.
    if (const int row = m_projectsModel->row(project); row >= 0)
        m_ui.projectsListView->setCurrentIndex(m_projectsModel->index(row, 0));
}

void MainWindow::editProjectActionExecute() {
    Project* selected = getSelectedProject();
    if (!selected || !m_editProjectForm)
        return;
    Project copy = *selected;
    if (m_editProjectForm->editProject(copy, m_ui.outDirEdit->text(), false, selected)) {
        // Gone meanwhile (another program deleted it): the edit is kept as
        // a project of its own rather than lost.
        if (!m_projectsModel->replaceProject(selected, copy))
            projects().addProject(std::make_unique<Project>(std::move(copy)));
        updateProjectsList();
        scheduleSave();
    }
}

void MainWindow::deleteProjectActionExecute() {
    Project* selected = getSelectedProject();
    if (!selected)
        return;
    // No is the default: Enter on a question that came up by surprise
    // must not delete.
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Delete Project"),
                    QStringLiteral("Delete \"") + selected->projectName() +
                        QStringLiteral("\".\"\r\n\r\nAre you sure?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("ConfirmBox"));
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() == QMessageBox::Yes) {
        // The row now at the deleted one's place is selected, or the new
        // last row, so Del can go on down the list.
        const int row = m_projectsModel->row(selected);
        DeletedProject deleted{*selected, {}};
        for (int i = 0; i + 1 < projects().count(); ++i)
            if (projects().getProject(i) == selected)
                deleted.nextName = projects().getProject(i + 1)->projectName();
        m_deletedProjects.push_back(std::move(deleted));
        m_projectsModel->removeProject(selected);
        updateProjectsList();
        const int next = std::min(row, m_projectsModel->rowCount() - 1);
        if (next >= 0)
            m_ui.projectsListView->setCurrentIndex(m_projectsModel->index(next, 0));
        m_ui.undoDeleteProjectAction->setEnabled(true);
        scheduleSave();
    }
}

void MainWindow::undoDeleteProject() {
    if (m_deletedProjects.empty())
        return;
    DeletedProject last = std::move(m_deletedProjects.back());
    m_deletedProjects.pop_back();
    m_ui.undoDeleteProjectAction->setEnabled(!m_deletedProjects.empty());
    // Saved as a new project: the file no longer holds the old one, and
    // another program may have saved since.
    last.project.setStoreKey(0);
    auto restored = std::make_unique<Project>(std::move(last.project));
    selectProject(restored.get(), [&] {
        const Project* added = restored.get();
        projects().addProject(std::move(restored));
        // Back in its place: before the project that followed it.
        if (const Project* next = projects().findProject(last.nextName);
            next && !last.nextName.isEmpty())
            projects().moveProject(added, next);
    });
}

void MainWindow::openSourceFolderActionExecute() {
    if (const Project* p = getSelectedProject(); p && !p->sourceFolder().isEmpty())
        ShellOpen::openOrTell(this, ShellOpen::ShellRequest::OpenFolder, p->sourceFolder());
}

void MainWindow::openOutputFolderActionExecute() {
    const Project* p = getSelectedProject();
    if (!p)
        return;
    const QString folder = getProjectOutputFolder(*p, m_ui.outDirEdit->text());
    if (!folder.isEmpty())
        ShellOpen::openOrTell(this, ShellOpen::ShellRequest::OpenFolder, folder);
}

// ---- history actions ------------------------------------------------------------

void MainWindow::openZipFileActionExecute() {
    if (const HistoryEntry* f = getSelectedZipFile()) {
        if (const QString path = f->archivePath(); !path.isEmpty())
            ShellOpen::openOrTell(this, ShellOpen::ShellRequest::ShowFile, path);
    }
}

void MainWindow::openArchiveActionExecute() {
    m_historyPage->openSelected();
}

void MainWindow::testArchiveActionExecute() {
    m_historyPage->testSelected();
}

void MainWindow::copyZipFileVersionActionExecute() {
    if (const HistoryEntry* f = getSelectedZipFile(); f && !f->version().isEmpty())
        QGuiApplication::clipboard()->setText(f->version());
}

// Each asks first; HistoryPage::changed then shows and saves the result.
void MainWindow::deleteZipFilesActionExecute() {
    m_historyPage->deleteChecked();
}

void MainWindow::deleteAllZipFilesActionExecute() {
    m_historyPage->deleteAll();
}

void MainWindow::deleteZipFileActionExecute() {
    m_historyPage->deleteSelected();
}

void MainWindow::undoDeleteActionExecute() {
    m_historyPage->undoDelete();
}

namespace {

// A list's columns are kept per column count: a program with more columns
// starts from their default widths rather than from an older layout.
QString headerKey(const QTreeView* view) {
    return view->objectName() + QString::number(view->header()->count());
}

} // namespace

void MainWindow::rememberDialogPlacement(ViewState* state) {
    if (!m_editProjectForm)
        return;
    m_editProjectForm->rememberPlacement(state, QStringLiteral("ProjectEditor"));
    if (PatternDialog* patterns = m_editProjectForm->patternForm())
        patterns->rememberPlacement(state, QStringLiteral("PatternDialog"));
}

void MainWindow::restoreView() {
    m_view = std::make_unique<ViewState>(viewStateFile(m_data));
    rememberDialogPlacement(m_view.get());
    m_view->restoreWindow(this, QStringLiteral("MainWindow"),
                          QSize(scaled(1026) + 2 * scaled(12), scaled(595) + 2 * scaled(12)));
    m_view->restoreHeader(m_ui.projectsListView->header(), headerKey(m_ui.projectsListView));
    if (m_view->restoreHeader(m_ui.zipListView->header(), headerKey(m_ui.zipListView))) {
        // The header keeps the sort the user chose; the rows follow it.
        const QHeaderView* header = m_ui.zipListView->header();
        if (header->sortIndicatorSection() >= 0)
            m_ui.zipListView->sortByColumn(header->sortIndicatorSection(),
                                           header->sortIndicatorOrder());
    }
    m_ui.historySearchEdit->setText(m_view->text(QStringLiteral("HistoryList/Search")));
    const int page = m_view->number(QStringLiteral("MainWindow/Page"), -1);
    if (page >= 0 && page < m_ui.mainPageControl->count())
        m_ui.mainPageControl->setCurrentIndex(page);
}

void MainWindow::saveView() {
    // Only a window that was shown has a place of its own to keep.
    if (!m_view)
        return;
    m_view->saveWindow(this, QStringLiteral("MainWindow"));
    m_view->saveHeader(m_ui.projectsListView->header(), headerKey(m_ui.projectsListView));
    m_view->saveHeader(m_ui.zipListView->header(), headerKey(m_ui.zipListView));
    m_view->setText(QStringLiteral("HistoryList/Search"), m_ui.historySearchEdit->text());
    m_view->setNumber(QStringLiteral("MainWindow/Page"), m_ui.mainPageControl->currentIndex());
    m_view->sync();
}
