#pragma once
// The controls of the main window and where they sit; TQXMainForm gives them
// their behaviour. Every control carries the object name the program's
// texts use for it, so tests find them by name.

#include <QComboBox>
#include <QLabel>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TCheckListView;

// A blue, underlined caption with a hand cursor that acts on a click.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& Caption, QWidget* Parent = nullptr);
Q_SIGNALS:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A drop-down list that announces each opening of its list before it opens,
// so that its owner can rebuild the entries.
class TPopupComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
Q_SIGNALS:
    void PopupOpening();
};

struct TQXMainLayout {
    // The bar above the pages that says a settings or history file could not
    // be read whole and is not being saved; hidden otherwise.
    QFrame* SettingsBar = nullptr;
    QLabel* SettingsBarLabel = nullptr;
    QPushButton* SettingsSaveOverButton = nullptr;
    QPushButton* SettingsReloadButton = nullptr;
    // Right panel.
    QPushButton* CreateZIPFilesButton = nullptr;
    QPushButton* StopButton = nullptr;
    QRadioButton* ExportNowRadioButton = nullptr;
    QRadioButton* EveryDayRadioButton = nullptr;
    QComboBox* HTimeComboBox = nullptr;
    QComboBox* MTimeComboBox = nullptr;
    QRadioButton* MinutesPeriodRadioButton = nullptr;
    QLineEdit* MinutesEdit = nullptr;
    QPushButton* CloseButton = nullptr;
    // Bottom strip.
    QLabel* StatusLabel = nullptr;
    QLabel* ProgressLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    // Pages.
    QTabWidget* MainPageControl = nullptr;
    QWidget* ProjectsTabSheet = nullptr;
    QWidget* ZIPFilesTabSheet = nullptr;
    QWidget* LogTabSheet = nullptr;
    QWidget* AboutTabSheet = nullptr;
    // "Projects".
    TPopupComboBox* GroupComboBox = nullptr;
    TLinkLabel* CheckAllProjectsLabel = nullptr;
    TLinkLabel* UnCheckAllProjectsLabel = nullptr;
    QLabel* ProjectsSelectedLabel = nullptr;
    TCheckListView* ProjectsListView = nullptr;
    QLineEdit* OutDirEdit = nullptr;
    QPushButton* OutDirExploreButton = nullptr;
    QPushButton* OutDirBrowseButton = nullptr;
    // "ZIP Files".
    QComboBox* PeriodComboBox = nullptr;
    TLinkLabel* CheckAllZIPFilesLabel = nullptr;
    TLinkLabel* UnCheckAllZIPFilesLabel = nullptr;
    QLabel* ZIPSelectedLabel = nullptr;
    TCheckListView* ZIPListView = nullptr;
    // "Log".
    QPlainTextEdit* LogMemo = nullptr;
    // "About".
    QLabel* IconImage = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    TLinkLabel* LinkLabel = nullptr;
    QLabel* EditionLabel = nullptr;

    // Actions, shared by buttons and popup menus.
    QAction* AddProjectAction = nullptr;
    QAction* CopyProjectAction = nullptr;
    QAction* EditProjectAction = nullptr;
    QAction* DeleteProjectAction = nullptr;
    QAction* OpenSourceFolderAction = nullptr;
    QAction* OpenOutputFolderAction = nullptr;
    QAction* CheckAllProjectsAction = nullptr;
    QAction* UnCheckAllProjectsAction = nullptr;
    QAction* OpenZIPFileAction = nullptr;
    QAction* CopyZIPFileVersionAction = nullptr;
    QAction* DeleteZIPFilesAction = nullptr;
    QAction* DeleteAllZIPFilesAction = nullptr;
    QAction* SelectAllZIPFilesAction = nullptr;
    QAction* UnselectAllZIPFilesAction = nullptr;
    QMenu* ProjectsPopupMenu = nullptr;
    QMenu* ZIPFilesPopupMenu = nullptr;

    // Creates every control on Form (its client area 1026 by 595 pixels
    // inside a 12-pixel border); sizes given for 11-pixel Tahoma pass
    // through Scale.
    void Setup(QWidget* Form, int (*Scale)(const QWidget*, int));
};
