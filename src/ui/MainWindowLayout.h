#pragma once
// The controls of the main window and where they sit; MainWindow gives them
// their behaviour. Every control carries the object name the program's
// texts use for it, so tests find them by name.

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include <functional>

class QAction;
class QHBoxLayout;
class QVBoxLayout;
class QLineEdit;
class QMainWindow;
class QMenu;
class QToolBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class CheckListView;

// An underlined caption in the palette's link colour, with a hand cursor,
// that acts on a click.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& caption, QWidget* parent = nullptr);
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A number box that shows its value with two digits ("07"), as a clock does.
class TwoDigitSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override;
};

// A drop-down list that announces each opening of its list before it opens,
// so that its owner can rebuild the entries.
class PopupComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
Q_SIGNALS:
    void popupOpening();
};

struct MainWindowLayout {
    // The bar above the pages that says a settings or history file could not
    // be read whole and is not being saved; hidden otherwise.
    QFrame* settingsBar = nullptr;
    QLabel* settingsBarLabel = nullptr;
    QPushButton* settingsSaveOverButton = nullptr;
    QPushButton* settingsReloadButton = nullptr;
    // Menu bar and toolbar.
    QMenu* fileMenu = nullptr;
    QMenu* projectMenu = nullptr;
    QMenu* buildMenu = nullptr;
    QMenu* historyMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QToolBar* mainToolBar = nullptr;
    // Right panel.
    QPushButton* createZipFilesButton = nullptr;
    QPushButton* stopButton = nullptr;
    QRadioButton* exportNowRadioButton = nullptr;
    QRadioButton* everyDayRadioButton = nullptr;
    QSpinBox* hourSpinBox = nullptr;
    QSpinBox* minuteSpinBox = nullptr;
    QRadioButton* minutesPeriodRadioButton = nullptr;
    QSpinBox* minutesSpinBox = nullptr;
    QPushButton* closeButton = nullptr;
    // Bottom strip.
    QLabel* statusLabel = nullptr;
    QLabel* progressLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    // Pages.
    QTabWidget* mainPageControl = nullptr;
    QWidget* projectsTabSheet = nullptr;
    QWidget* zipFilesTabSheet = nullptr;
    QWidget* logTabSheet = nullptr;
    QWidget* aboutTabSheet = nullptr;
    // "Projects".
    PopupComboBox* groupComboBox = nullptr;
    QPushButton* checkAllProjectsButton = nullptr;
    QPushButton* unCheckAllProjectsButton = nullptr;
    QLabel* projectsSelectedLabel = nullptr;
    CheckListView* projectsListView = nullptr;
    QLineEdit* outDirEdit = nullptr;
    QPushButton* outDirExploreButton = nullptr;
    QPushButton* outDirBrowseButton = nullptr;
    // "ZIP Files".
    QComboBox* periodComboBox = nullptr;
    QPushButton* checkAllZipFilesButton = nullptr;
    QPushButton* unCheckAllZipFilesButton = nullptr;
    QLabel* zipSelectedLabel = nullptr;
    QLineEdit* historySearchEdit = nullptr;
    CheckListView* zipListView = nullptr;
    // "Log".
    QPlainTextEdit* logMemo = nullptr;
    // "About".
    QLabel* iconImage = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* copyrightLabel = nullptr;
    LinkLabel* linkLabel = nullptr;
    QLabel* editionLabel = nullptr;

    // Actions, shared by buttons, menus and the toolbar.
    QAction* createZipFilesAction = nullptr;
    QAction* stopAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* readmeAction = nullptr;
    QAction* addProjectAction = nullptr;
    QAction* copyProjectAction = nullptr;
    QAction* editProjectAction = nullptr;
    QAction* deleteProjectAction = nullptr;
    QAction* openSourceFolderAction = nullptr;
    QAction* openOutputFolderAction = nullptr;
    QAction* checkAllProjectsAction = nullptr;
    QAction* unCheckAllProjectsAction = nullptr;
    QAction* openZipFileAction = nullptr;
    QAction* copyZipFileVersionAction = nullptr;
    QAction* deleteZipFilesAction = nullptr;
    QAction* deleteAllZipFilesAction = nullptr;
    QAction* selectAllZipFilesAction = nullptr;
    QAction* unselectAllZipFilesAction = nullptr;
    QAction* openArchiveAction = nullptr;
    QAction* testArchiveAction = nullptr;
    QAction* deleteZipFileAction = nullptr;
    QAction* undoDeleteAction = nullptr;
    QAction* undoDeleteProjectAction = nullptr;
    QMenu* projectsPopupMenu = nullptr;
    QMenu* zipFilesPopupMenu = nullptr;

    // Creates every control on Form: its menus and toolbar, and in its
    // central area the pages (1026 by 595 pixels inside a 12-pixel border);
    // sizes given for 11-pixel Tahoma pass through Scale.
    void setup(QMainWindow* form, int (*scale)(const QWidget*, int));

private:
    using Scale = std::function<int(int)>;
    void setupActions(QWidget* form);
    void setupMenus(QMainWindow* form);
    void setupSettingsBar(QWidget* form, QVBoxLayout* outer);
    void setupProjectsPage(const Scale& s);
    void setupHistoryPage(const Scale& s);
    void setupLogPage(const Scale& s);
    void setupAboutPage(const Scale& s);
    void setupRunPanel(QWidget* form, QHBoxLayout* top, const Scale& s);
    void setupStatusStrip(QWidget* form, QVBoxLayout* outer, const Scale& s);
};
