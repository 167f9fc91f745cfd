#include "ui/MainWindowLayout.h"

#include "ui/CheckListView.h"

#include <QAction>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

TLinkLabel::TLinkLabel(const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
    setCursor(Qt::PointingHandCursor);
    QPalette P = palette();
    P.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(P);
    QFont F = font();
    F.setUnderline(true);
    setFont(F);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Q_EMIT Clicked();
}

void TPopupComboBox::showPopup() {
    Q_EMIT PopupOpening();
    QComboBox::showPopup();
}

namespace {

template <typename T> T* Named(T* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

QAction* MakeAction(QWidget* Form, const char* Name, const char* Caption, bool Enabled) {
    auto* A = new QAction(QString::fromLatin1(Caption), Form);
    A->setObjectName(QString::fromLatin1(Name));
    A->setEnabled(Enabled);
    return A;
}

// A push button that shows and runs an action, as a bound button does.
QPushButton* ActionButton(QAction* Action, const char* Name, QWidget* Parent) {
    auto* B = Named(new QPushButton(Action->text(), Parent), Name);
    B->setEnabled(Action->isEnabled());
    QObject::connect(B, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, B, [B, Action] {
        B->setEnabled(Action->isEnabled());
        B->setText(Action->text());
    });
    return B;
}

QWidget* Page(QTabWidget* Tabs, const char* Name, const char* Caption, int Border) {
    auto* P = Named(new QWidget(Tabs), Name);
    auto* L = new QVBoxLayout(P);
    L->setContentsMargins(Border, Border, Border, Border);
    Tabs->addTab(P, QString::fromLatin1(Caption));
    return P;
}

} // namespace

void TQXMainLayout::Setup(QWidget* Form, int (*Scale)(const QWidget*, int)) {
    auto S = [Form, Scale](int Pixels) { return Scale(Form, Pixels); };

    AddProjectAction = MakeAction(Form, "AddProjectAction", "Add...", true);
    CopyProjectAction = MakeAction(Form, "CopyProjectAction", "Copy...", false);
    EditProjectAction = MakeAction(Form, "EditProjectAction", "Edit...", false);
    DeleteProjectAction = MakeAction(Form, "DeleteProjectAction", "Delete", false);
    OpenSourceFolderAction =
        MakeAction(Form, "OpenSourceFolderAction", "Explore Src. Folder", false);
    OpenOutputFolderAction =
        MakeAction(Form, "OpenOutputFolderAction", "Explore Out. Folder", false);
    CheckAllProjectsAction = MakeAction(Form, "CheckAllProjectsAction", "Select All", true);
    UnCheckAllProjectsAction = MakeAction(Form, "UnCheckAllProjectsAction", "Unselect All", true);
    OpenZIPFileAction = MakeAction(Form, "OpenZIPFileAction", "Explore ZIP File", false);
    CopyZIPFileVersionAction = MakeAction(Form, "CopyZIPFileVersionAction", "Copy Version", false);
    DeleteZIPFilesAction = MakeAction(Form, "DeleteZIPFilesAction", "Delete Checked Items", true);
    DeleteAllZIPFilesAction = MakeAction(Form, "DeleteAllZIPFilesAction", "Delete All Items", true);
    SelectAllZIPFilesAction = MakeAction(Form, "SelectAllZIPFilesAction", "Select All", true);
    UnselectAllZIPFilesAction = MakeAction(Form, "UnselectAllZIPFilesAction", "Unselect All", true);

    ProjectsPopupMenu = Named(new QMenu(Form), "ProjectsPopupMenu");
    ProjectsPopupMenu->addActions(
        {AddProjectAction, CopyProjectAction, EditProjectAction, DeleteProjectAction});
    ProjectsPopupMenu->addSeparator();
    ProjectsPopupMenu->addActions({OpenSourceFolderAction, OpenOutputFolderAction});
    ProjectsPopupMenu->addSeparator();
    ProjectsPopupMenu->addActions({CheckAllProjectsAction, UnCheckAllProjectsAction});
    ZIPFilesPopupMenu = Named(new QMenu(Form), "ZIPFilesPopupMenu");
    ZIPFilesPopupMenu->addActions({OpenZIPFileAction, CopyZIPFileVersionAction});
    ZIPFilesPopupMenu->addSeparator();
    ZIPFilesPopupMenu->addActions({DeleteZIPFilesAction, DeleteAllZIPFilesAction});
    ZIPFilesPopupMenu->addSeparator();
    ZIPFilesPopupMenu->addActions({SelectAllZIPFilesAction, UnselectAllZIPFilesAction});

    auto* Outer = new QVBoxLayout(Form);
    Outer->setContentsMargins(S(12), S(12), S(12), S(12));
    {
        SettingsBar = Named(new QFrame(Form), "SettingsBar");
        SettingsBar->setFrameShape(QFrame::StyledPanel);
        SettingsBar->setAutoFillBackground(true);
        SettingsBar->setBackgroundRole(QPalette::ToolTipBase);
        SettingsBar->setForegroundRole(QPalette::ToolTipText);
        auto* L = new QHBoxLayout(SettingsBar);
        SettingsBarLabel = Named(new QLabel(SettingsBar), "SettingsBarLabel");
        SettingsBarLabel->setWordWrap(true);
        SettingsBarLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SettingsBarLabel->setForegroundRole(QPalette::ToolTipText);
        L->addWidget(SettingsBarLabel, 1);
        SettingsSaveOverButton =
            Named(new QPushButton(QStringLiteral("&Save Over It"), SettingsBar),
                  "SettingsSaveOverButton");
        SettingsReloadButton =
            Named(new QPushButton(QStringLiteral("&Reload"), SettingsBar), "SettingsReloadButton");
        L->addWidget(SettingsSaveOverButton);
        L->addWidget(SettingsReloadButton);
        SettingsBar->hide();
        Outer->addWidget(SettingsBar);
    }
    auto* Top = new QHBoxLayout;
    Outer->addLayout(Top, 1);

    // ---- pages ----
    MainPageControl = Named(new QTabWidget(Form), "MainPageControl");
    Top->addWidget(MainPageControl, 1);

    ProjectsTabSheet = Page(MainPageControl, "ProjectsTabSheet", "Projects", S(12));
    {
        auto* L = static_cast<QVBoxLayout*>(ProjectsTabSheet->layout());
        auto* Bar = new QHBoxLayout;
        Bar->addWidget(new QLabel(QStringLiteral("View:"), ProjectsTabSheet));
        GroupComboBox = Named(new TPopupComboBox(ProjectsTabSheet), "GroupComboBox");
        GroupComboBox->setMinimumWidth(S(160));
        GroupComboBox->addItem(QStringLiteral("<All projects>"));
        Bar->addWidget(GroupComboBox);
        CheckAllProjectsLabel = Named(new TLinkLabel(QStringLiteral("Check All"), ProjectsTabSheet),
                                      "CheckAllProjectsLabel");
        UnCheckAllProjectsLabel =
            Named(new TLinkLabel(QStringLiteral("Uncheck All"), ProjectsTabSheet),
                  "UnCheckAllProjectsLabel");
        Bar->addSpacing(S(8));
        Bar->addWidget(CheckAllProjectsLabel);
        Bar->addSpacing(S(8));
        Bar->addWidget(UnCheckAllProjectsLabel);
        Bar->addSpacing(S(8));
        ProjectsSelectedLabel = Named(new QLabel(QStringLiteral("0 checked."), ProjectsTabSheet),
                                      "ProjectsSelectedLabel");
        Bar->addWidget(ProjectsSelectedLabel);
        Bar->addStretch(1);
        L->addLayout(Bar);

        ProjectsListView = Named(new TCheckListView(ProjectsTabSheet), "ProjectsListView");
        ProjectsListView->SetProjectDrops(true);
        L->addWidget(ProjectsListView, 1);

        auto* Buttons = new QHBoxLayout;
        Buttons->addWidget(ActionButton(AddProjectAction, "AddProjectButton", ProjectsTabSheet));
        Buttons->addWidget(ActionButton(CopyProjectAction, "CopyProjectButton", ProjectsTabSheet));
        Buttons->addWidget(ActionButton(EditProjectAction, "EditProjectButton", ProjectsTabSheet));
        Buttons->addWidget(
            ActionButton(DeleteProjectAction, "DeleteProjectButton", ProjectsTabSheet));
        Buttons->addWidget(
            ActionButton(OpenSourceFolderAction, "OpenSourceFolderButton", ProjectsTabSheet));
        Buttons->addWidget(
            ActionButton(OpenOutputFolderAction, "OpenOutputFolderButton", ProjectsTabSheet));
        Buttons->addStretch(1);
        L->addLayout(Buttons);
        L->addWidget(new QLabel(QStringLiteral("Output Folder ({OutDir}):"), ProjectsTabSheet));
        // The edit takes the whole width of its row, whatever the window's size.
        OutDirEdit = Named(new QLineEdit(ProjectsTabSheet), "OutDirEdit");
        L->addWidget(OutDirEdit);
        auto* Strip = new QHBoxLayout;
        Strip->addStretch(1);
        OutDirExploreButton = Named(new QPushButton(QStringLiteral("Explore"), ProjectsTabSheet),
                                    "OutDirExploreButton");
        OutDirBrowseButton = Named(new QPushButton(QStringLiteral("Browse..."), ProjectsTabSheet),
                                   "OutDirBrowseButton");
        Strip->addWidget(OutDirExploreButton);
        Strip->addWidget(OutDirBrowseButton);
        L->addLayout(Strip);
    }

    ZIPFilesTabSheet = Page(MainPageControl, "ZIPFilesTabSheet", "ZIP Files", S(12));
    {
        auto* L = static_cast<QVBoxLayout*>(ZIPFilesTabSheet->layout());
        auto* Bar = new QHBoxLayout;
        Bar->addWidget(new QLabel(QStringLiteral("View:"), ZIPFilesTabSheet));
        PeriodComboBox = Named(new QComboBox(ZIPFilesTabSheet), "PeriodComboBox");
        PeriodComboBox->addItems({QStringLiteral("All Data"), QStringLiteral("Today"),
                                  QStringLiteral("Yesterday"), QStringLiteral("This Week"),
                                  QStringLiteral("Previous Week"), QStringLiteral("This Month"),
                                  QStringLiteral("Previous Month"), QStringLiteral("This Year"),
                                  QStringLiteral("Previous Year")});
        PeriodComboBox->setMinimumWidth(S(130));
        Bar->addWidget(PeriodComboBox);
        CheckAllZIPFilesLabel = Named(new TLinkLabel(QStringLiteral("Check All"), ZIPFilesTabSheet),
                                      "CheckAllZIPFilesLabel");
        UnCheckAllZIPFilesLabel =
            Named(new TLinkLabel(QStringLiteral("Uncheck All"), ZIPFilesTabSheet),
                  "UnCheckAllZIPFilesLabel");
        Bar->addSpacing(S(8));
        Bar->addWidget(CheckAllZIPFilesLabel);
        Bar->addSpacing(S(8));
        Bar->addWidget(UnCheckAllZIPFilesLabel);
        Bar->addSpacing(S(8));
        ZIPSelectedLabel =
            Named(new QLabel(QStringLiteral("0 checked."), ZIPFilesTabSheet), "ZIPSelectedLabel");
        Bar->addWidget(ZIPSelectedLabel);
        Bar->addStretch(1);
        L->addLayout(Bar);

        ZIPListView = Named(new TCheckListView(ZIPFilesTabSheet), "ZIPListView");
        L->addWidget(ZIPListView, 1);

        auto* Buttons = new QHBoxLayout;
        Buttons->addWidget(ActionButton(OpenZIPFileAction, "OpenZIPFileButton", ZIPFilesTabSheet));
        Buttons->addWidget(
            ActionButton(CopyZIPFileVersionAction, "CopyZIPFileVersionButton", ZIPFilesTabSheet));
        Buttons->addWidget(
            ActionButton(DeleteZIPFilesAction, "DeleteZIPFilesButton", ZIPFilesTabSheet));
        Buttons->addWidget(
            ActionButton(DeleteAllZIPFilesAction, "DeleteAllZIPFilesButton", ZIPFilesTabSheet));
        Buttons->addStretch(1);
        L->addLayout(Buttons);
    }

    LogTabSheet = Page(MainPageControl, "LogTabSheet", "Log", S(12));
    LogMemo = Named(new QPlainTextEdit(LogTabSheet), "LogMemo");
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogTabSheet->layout()->addWidget(LogMemo);

    AboutTabSheet = Page(MainPageControl, "AboutTabSheet", "About", 0);
    {
        auto* L = static_cast<QVBoxLayout*>(AboutTabSheet->layout());
        L->setContentsMargins(S(24), S(24), S(24), S(24));
        auto* Head = new QHBoxLayout;
        IconImage = Named(new QLabel(AboutTabSheet), "IconImage");
        IconImage->setFixedSize(32, 32);
        Head->addWidget(IconImage, 0, Qt::AlignTop);
        Head->addSpacing(S(12));
        auto* Texts = new QVBoxLayout;
        TitleLabel = Named(new QLabel(AboutTabSheet), "TitleLabel");
        QFont Big = TitleLabel->font();
        Big.setBold(true);
        Big.setPointSizeF(Big.pointSizeF() * 1.5);
        TitleLabel->setFont(Big);
        CopyrightLabel = Named(new QLabel(AboutTabSheet), "CopyrightLabel");
        LinkLabel = Named(new TLinkLabel(QString(), AboutTabSheet), "LinkLabel");
        EditionLabel = Named(new QLabel(AboutTabSheet), "EditionLabel");
        for (QWidget* W : {static_cast<QWidget*>(TitleLabel), static_cast<QWidget*>(CopyrightLabel),
                           static_cast<QWidget*>(LinkLabel), static_cast<QWidget*>(EditionLabel)})
            Texts->addWidget(W, 0, Qt::AlignLeft);
        Texts->addStretch(1);
        Head->addLayout(Texts, 1);
        L->addLayout(Head, 1);
    }

    // ---- right panel ----
    auto* Right = new QVBoxLayout;
    auto* RightPanel = new QWidget(Form);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setFixedWidth(S(141));
    RightPanel->setLayout(Right);
    Right->setContentsMargins(S(12), 0, 0, 0);
    Top->addWidget(RightPanel);
    CreateZIPFilesButton = Named(new QPushButton(QStringLiteral("Create ZIP Files"), RightPanel),
                                 "CreateZIPFilesButton");
    QFont Bold = CreateZIPFilesButton->font();
    Bold.setBold(true);
    CreateZIPFilesButton->setFont(Bold);
    CreateZIPFilesButton->setMinimumHeight(S(36));
    StopButton = Named(new QPushButton(QStringLiteral("Stop"), RightPanel), "StopButton");
    StopButton->setEnabled(false);
    Right->addSpacing(S(22));
    Right->addWidget(CreateZIPFilesButton);
    Right->addWidget(StopButton);
    Right->addSpacing(S(16));
    ExportNowRadioButton =
        Named(new QRadioButton(QStringLiteral("Now"), RightPanel), "ExportNowRadioButton");
    ExportNowRadioButton->setChecked(true);
    EveryDayRadioButton =
        Named(new QRadioButton(QStringLiteral("Every day"), RightPanel), "EveryDayRadioButton");
    Right->addWidget(ExportNowRadioButton);
    Right->addWidget(EveryDayRadioButton);
    auto* At = new QHBoxLayout;
    At->setContentsMargins(S(18), 0, 0, 0);
    At->addWidget(new QLabel(QStringLiteral("at"), RightPanel));
    HTimeComboBox = Named(new QComboBox(RightPanel), "HTimeComboBox");
    MTimeComboBox = Named(new QComboBox(RightPanel), "MTimeComboBox");
    for (QComboBox* Box : {HTimeComboBox, MTimeComboBox}) {
        Box->setEditable(true);
        Box->setInsertPolicy(QComboBox::NoInsert);
        Box->setMaxVisibleItems(12);
        At->addWidget(Box, 1);
    }
    Right->addLayout(At);
    MinutesPeriodRadioButton =
        Named(new QRadioButton(QStringLiteral("Every"), RightPanel), "MinutesPeriodRadioButton");
    Right->addWidget(MinutesPeriodRadioButton);
    auto* Every = new QHBoxLayout;
    Every->setContentsMargins(S(18), 0, 0, 0);
    MinutesEdit = Named(new QLineEdit(QStringLiteral("10"), RightPanel), "MinutesEdit");
    MinutesEdit->setMaximumWidth(S(48));
    Every->addWidget(MinutesEdit);
    Every->addWidget(new QLabel(QStringLiteral("minutes"), RightPanel));
    Every->addStretch(1);
    Right->addLayout(Every);
    Right->addStretch(1);
    CloseButton = Named(new QPushButton(QStringLiteral("Close"), RightPanel), "CloseButton");
    Right->addWidget(CloseButton);

    // ---- bottom strip ----
    auto* Bottom = new QHBoxLayout;
    auto* BottomPanel = new QWidget(Form);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setFixedHeight(S(29));
    BottomPanel->setLayout(Bottom);
    Bottom->setContentsMargins(0, S(6), 0, 0);
    StatusLabel = Named(new QLabel(QStringLiteral("Completed."), BottomPanel), "StatusLabel");
    StatusLabel->setTextFormat(Qt::PlainText);
    // A long path must not widen the window.
    StatusLabel->setMinimumWidth(1);
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Bottom->addWidget(StatusLabel, 1);
    ProgressLabel = Named(new QLabel(BottomPanel), "ProgressLabel");
    ProgressBar = Named(new QProgressBar(BottomPanel), "ProgressBar");
    ProgressBar->setRange(0, 0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedWidth(S(141));
    ProgressLabel->hide();
    ProgressBar->hide();
    Bottom->addWidget(ProgressLabel);
    Bottom->addWidget(ProgressBar);
    Outer->addWidget(BottomPanel);
}
