#include "ui/ProjectDialog.h"

#include "engine/BuildErrors.h"
#include "engine/VersionFormat.h"
#include "engine/VersionResolution.h"
#include "platform/Platform.h"
#include "store/Project.h"
#include "ui/PatternDialog.h"
#include "ui/ShellOpen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString YesText = QStringLiteral("Yes");
const QString NoText = QStringLiteral("No");

// Marks the rows that a source-file list drags, with the list's identity in
// this process, so that only drags started in that list are taken.
const QString OwnRowsFormat = QStringLiteral("application/x-quarvex-source-rows");

QString FlagText(bool On) { return On ? YesText : NoText; }
bool IsYes(const QString& S) { return S.toLower() == QStringLiteral("yes"); }

QByteArray ListIdentity(const void* List)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(List));
}

QLabel* MakeLabel(QWidget* Parent, const QString& Text, const QString& Name, bool Wrap = false)
{
    auto* Label = new QLabel(Text, Parent);
    Label->setObjectName(Name);
    Label->setWordWrap(Wrap);
    return Label;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Text, const QString& Name)
{
    auto* Button = new QPushButton(Text, Parent);
    Button->setObjectName(Name);
    Button->setAutoDefault(false);
    return Button;
}

QLineEdit* MakeEdit(QWidget* Parent, const QString& Name)
{
    auto* Edit = new QLineEdit(Parent);
    Edit->setObjectName(Name);
    return Edit;
}

QCheckBox* MakeCheckBox(QWidget* Parent, const QString& Text, const QString& Name)
{
    auto* Box = new QCheckBox(Text, Parent);
    Box->setObjectName(Name);
    return Box;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> Widgets, bool StretchFirst = false, bool StretchLast = false)
{
    auto* L = new QHBoxLayout;
    if (StretchFirst)
        L->addStretch(1);
    for (QWidget* W : Widgets)
        L->addWidget(W);
    if (StretchLast)
        L->addStretch(1);
    return L;
}

} // namespace

// ---------------------------------------------------------------------------
// TSourceFilesListView

TSourceFilesListView::TSourceFilesListView(QWidget* Parent) : QTreeWidget(Parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A copy action keeps Qt from deleting the dragged rows after the drop:
    // dropEvent has already moved them.
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(true);
}

QMimeData* TSourceFilesListView::mimeData(const QList<QTreeWidgetItem*>& Items) const
{
    QMimeData* Data = QTreeWidget::mimeData(Items);
    if (!Data)
        Data = new QMimeData;
    Data->setData(OwnRowsFormat, ListIdentity(this));
    return Data;
}

bool TSourceFilesListView::IsOwnDrag(const QDropEvent* Event) const
{
    const QMimeData* Data = Event->mimeData();
    return Data && Data->hasFormat(OwnRowsFormat) && Data->data(OwnRowsFormat) == ListIdentity(this);
}

void TSourceFilesListView::dragEnterEvent(QDragEnterEvent* Event)
{
    if (IsOwnDrag(Event)) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else
        Event->ignore();
}

void TSourceFilesListView::dragMoveEvent(QDragMoveEvent* Event)
{
    if (IsOwnDrag(Event)) {
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
    } else
        Event->ignore();
}

void TSourceFilesListView::dropEvent(QDropEvent* Event)
{
    if (!IsOwnDrag(Event)) {
        Event->ignore();
        return;
    }
    MoveSelectedRows(itemAt(Event->position().toPoint()));
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TSourceFilesListView::MoveSelectedRows(QTreeWidgetItem* Target)
{
    // A target that is itself selected moves with the others: the rows land
    // before the first unselected row under it, so where they go never
    // depends on a row that has already moved. A single row dropped on
    // itself thus stays where it is.
    if (Target && Target->isSelected()) {
        int I = indexOfTopLevelItem(Target);
        Target = nullptr;
        for (++I; I < topLevelItemCount(); ++I)
            if (!topLevelItem(I)->isSelected()) {
                Target = topLevelItem(I);
                break;
            }
    }
    QList<QTreeWidgetItem*> Moving;
    for (int I = 0; I < topLevelItemCount(); ++I)
        if (topLevelItem(I)->isSelected())
            Moving << topLevelItem(I);
    for (QTreeWidgetItem* Taken : Moving) {
        QTreeWidgetItem* Copy = Taken->clone();
        Copy->setSelected(false);
        const int At = Target ? indexOfTopLevelItem(Target) : topLevelItemCount();
        insertTopLevelItem(At, Copy);
        Copy->setSelected(false);
        delete Taken;
    }
}

// ---------------------------------------------------------------------------
// TEditProjectForm

TEditProjectForm::TEditProjectForm(TSelectFileForm* SelectFileForm, QWidget* Parent)
    : TQXForm(Parent), m_selectFileForm(SelectFileForm)
{
    setObjectName(QStringLiteral("EditProjectForm"));
    SetDialogFrame();
    BuildLayout();
    OpenFileDialog = MakeOpenFileDialog(this);

    // The two version flags exclude each other; setting one, also while the
    // dialog is filled, unchecks the other.
    connect(VerAutoIncCheckBox, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            VerExtractCheckBox->setChecked(false);
    });
    connect(VerExtractCheckBox, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            VerAutoIncCheckBox->setChecked(false);
    });
    connect(ShowPasswordCheckBox, &QCheckBox::toggled, this, [this](bool On) {
        ProjectZIPPasswordEdit->setEchoMode(On ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(ProjectSrcFilesListView, &QTreeWidget::itemSelectionChanged, this,
            &TEditProjectForm::UpdateSrcFileButtons);
    connect(AddSrcFileButton, &QPushButton::clicked, this, &TEditProjectForm::AddSrcFileClick);
    connect(EditSrcFileButton, &QPushButton::clicked, this, &TEditProjectForm::EditSrcFileClick);
    connect(DeleteSrcFileButton, &QPushButton::clicked, this, &TEditProjectForm::DeleteSrcFileClick);
    connect(SrcFolderBrowseButton, &QPushButton::clicked, this, &TEditProjectForm::SrcFolderBrowseClick);
    connect(SrcFolderExploreButton, &QPushButton::clicked, this, &TEditProjectForm::SrcFolderExploreClick);
    connect(OutFolderBrowseButton, &QPushButton::clicked, this, &TEditProjectForm::OutFolderBrowseClick);
    connect(OutFolderExploreButton, &QPushButton::clicked, this, &TEditProjectForm::OutFolderExploreClick);
    connect(VerFileBrowseButton, &QPushButton::clicked, this, &TEditProjectForm::VerFileBrowseClick);
    connect(VerFileExploreButton, &QPushButton::clicked, this, &TEditProjectForm::VerFileExploreClick);
    connect(ExtractVersionButton, &QPushButton::clicked, this, &TEditProjectForm::ExtractVersionClick);
    connect(OKButton, &QPushButton::clicked, this, &TEditProjectForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Space and Delete on the list, and a double click in it, act like the
    // buttons; the hook chain sees them before the list's own handling.
    SubClass(ProjectSrcFilesListView,
             [this](QWidget* C, TWinProcHandler* H, QEvent* E) { return SrcFileListKeyHook(C, H, E); });

    EnableDroppingFile(ProjectSrcFilesListView);
    EnableDroppingFile(VerFileNameEdit);
}

TEditProjectForm::~TEditProjectForm() = default;

void TEditProjectForm::BuildLayout()
{
    ProjectNameEdit = MakeEdit(this, QStringLiteral("ProjectNameEdit"));
    GroupNameEdit = MakeEdit(this, QStringLiteral("GroupNameEdit"));
    ProjectSrcFolderEdit = MakeEdit(this, QStringLiteral("ProjectSrcFolderEdit"));
    SrcFolderExploreButton = MakeButton(this, QStringLiteral("Explore"), QStringLiteral("SrcFolderExploreButton"));
    SrcFolderBrowseButton = MakeButton(this, QStringLiteral("Browse..."), QStringLiteral("SrcFolderBrowseButton"));
    VersionEdit = MakeEdit(this, QStringLiteral("VersionEdit"));
    VersionEdit->setFixedWidth(Scaled(81));
    VerAutoIncCheckBox = MakeCheckBox(this, QStringLiteral("Auto Increment"), QStringLiteral("VerAutoIncCheckBox"));
    VerExtractCheckBox = MakeCheckBox(this, QStringLiteral("Extract Version"), QStringLiteral("VerExtractCheckBox"));
    VerRegExpRadioButton = new QRadioButton(QStringLiteral("Regular expression:"), this);
    VerRegExpRadioButton->setObjectName(QStringLiteral("VerRegExpRadioButton"));
    VerRegExpRadioButton->setChecked(true);
    VerRegExpEdit = MakeEdit(this, QStringLiteral("VerRegExpEdit"));
    VerExeFileRadioButton = new QRadioButton(QStringLiteral("DLL/EXE file version using this format:"), this);
    VerExeFileRadioButton->setObjectName(QStringLiteral("VerExeFileRadioButton"));
    VerFormatComboBox = new QComboBox(this);
    VerFormatComboBox->setObjectName(QStringLiteral("VerFormatComboBox"));
    VerFormatComboBox->setEditable(true);
    VerFormatComboBox->setInsertPolicy(QComboBox::NoInsert);
    VerFormatComboBox->addItems({QStringLiteral("%d.%d.%d.%d"), QStringLiteral("%d?.%d?.%d?.%d"),
                                 QStringLiteral("?%d.?%d.?%d.%d")});
    VerFileNameEdit = MakeEdit(this, QStringLiteral("VerFileNameEdit"));
    ExtractVersionButton = MakeButton(this, QStringLiteral("Extract Version"), QStringLiteral("ExtractVersionButton"));
    VerFileExploreButton = MakeButton(this, QStringLiteral("Explore"), QStringLiteral("VerFileExploreButton"));
    VerFileBrowseButton = MakeButton(this, QStringLiteral("Browse..."), QStringLiteral("VerFileBrowseButton"));

    ProjectSrcFilesListView = new TSourceFilesListView(this);
    ProjectSrcFilesListView->setObjectName(QStringLiteral("ProjectSrcFilesListView"));
    ProjectSrcFilesListView->setHeaderLabels({QStringLiteral("Pattern"), QStringLiteral("Rename"),
                                              QStringLiteral("Exclude"), QStringLiteral("Sub Folders ?"),
                                              QStringLiteral("Junk Path ?")});
    const int Widths[] = {180, 100, 100, 80, 80};
    for (int I = 0; I < 5; ++I)
        ProjectSrcFilesListView->setColumnWidth(I, Scaled(Widths[I]));
    ProjectSrcFilesListView->setMinimumSize(Scaled(545), Scaled(135));
    ProjectSrcFilesListView->setFixedHeight(Scaled(135));

    AddSrcFileButton = MakeButton(this, QStringLiteral("Add..."), QStringLiteral("AddSrcFileButton"));
    EditSrcFileButton = MakeButton(this, QStringLiteral("Edit..."), QStringLiteral("EditSrcFileButton"));
    DeleteSrcFileButton = MakeButton(this, QStringLiteral("Delete"), QStringLiteral("DeleteSrcFileButton"));
    EditSrcFileButton->setEnabled(false);
    DeleteSrcFileButton->setEnabled(false);
    DeleteAddedFilesCheckBox =
        MakeCheckBox(this, QStringLiteral("Delete files after archiving"), QStringLiteral("DeleteAddedFilesCheckBox"));
    ProjectExcludeSrcFilesEdit = MakeEdit(this, QStringLiteral("ProjectExcludeSrcFilesEdit"));
    ProjectOutFolderEdit = MakeEdit(this, QStringLiteral("ProjectOutFolderEdit"));
    OutFolderExploreButton = MakeButton(this, QStringLiteral("Explore"), QStringLiteral("OutFolderExploreButton"));
    OutFolderBrowseButton = MakeButton(this, QStringLiteral("Browse..."), QStringLiteral("OutFolderBrowseButton"));
    ProjectZIPFileNameEdit = MakeEdit(this, QStringLiteral("ProjectZIPFileNameEdit"));
    OverwriteCheckBox = MakeCheckBox(this, QStringLiteral("Overwrite"), QStringLiteral("OverwriteCheckBox"));
    ProjectZIPPasswordEdit = MakeEdit(this, QStringLiteral("ProjectZIPPasswordEdit"));
    ProjectZIPPasswordEdit->setFixedWidth(Scaled(161));
    ProjectZIPPasswordEdit->setEchoMode(QLineEdit::Password);
    // The mask character is the style's unless set here.
    ProjectZIPPasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    ShowPasswordCheckBox = MakeCheckBox(this, QStringLiteral("Show Password"), QStringLiteral("ShowPasswordCheckBox"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = MakeButton(this, QStringLiteral("Cancel"), QStringLiteral("CancelButton"));

    auto* Grid = new QGridLayout(this);
    Grid->setSizeConstraint(QLayout::SetFixedSize);
    Grid->setColumnMinimumWidth(0, Scaled(96));
    Grid->setColumnStretch(1, 1);
    int R = 0;
    auto Label = [this, Grid, &R](const QString& Text, const char* Name) {
        Grid->addWidget(MakeLabel(this, Text, QString::fromLatin1(Name)), R, 0);
    };
    auto Field = [Grid, &R](QLayout* L) { Grid->addLayout(L, R++, 1); };

    Label(QStringLiteral("Project Name:"), "ProjectNameLabel");
    auto* NameRow = new QHBoxLayout;
    NameRow->addWidget(ProjectNameEdit, 3);
    NameRow->addSpacing(Scaled(8));
    NameRow->addWidget(MakeLabel(this, QStringLiteral("Group:"), QStringLiteral("GroupNameLabel")));
    NameRow->addWidget(GroupNameEdit, 2);
    Field(NameRow);

    Label(QStringLiteral("Source Folder:"), "ProjectSrcFolderLabel");
    Field(Row({ProjectSrcFolderEdit}));
    Field(Row({SrcFolderExploreButton, SrcFolderBrowseButton}, true));

    Label(QStringLiteral("Version:"), "VersionLabel");
    Field(Row({VersionEdit, VerAutoIncCheckBox}, false, true));

    Grid->addWidget(VerExtractCheckBox, R, 0);
    auto* RegExpRow = Row({VerRegExpRadioButton, VerRegExpEdit});
    RegExpRow->setStretch(1, 1);
    Field(RegExpRow);
    auto* FormatRow = Row({VerExeFileRadioButton, VerFormatComboBox});
    FormatRow->setStretch(1, 1);
    Field(FormatRow);
    Label(QStringLiteral("from File:"), "VerFileNameLabel");
    Field(Row({VerFileNameEdit}));
    auto* VerFileRow = Row({ExtractVersionButton});
    VerFileRow->addStretch(1);
    VerFileRow->addWidget(VerFileExploreButton);
    VerFileRow->addWidget(VerFileBrowseButton);
    Field(VerFileRow);

    Grid->addWidget(MakeLabel(this, QStringLiteral("Source Files:"), QStringLiteral("ProjectSrcFilesLabel")), R++, 0,
                    1, 2);
    Grid->addWidget(ProjectSrcFilesListView, R++, 0, 1, 2);
    auto* ListButtons = Row({AddSrcFileButton, EditSrcFileButton, DeleteSrcFileButton});
    ListButtons->addSpacing(Scaled(16));
    ListButtons->addWidget(DeleteAddedFilesCheckBox);
    ListButtons->addStretch(1);
    Grid->addLayout(ListButtons, R++, 0, 1, 2);

    Label(QStringLiteral("Exclude Files:"), "ProjectExcludeSrcFilesLabel");
    Field(Row({ProjectExcludeSrcFilesEdit}));
    Grid->addWidget(MakeLabel(this, QStringLiteral("Delimited by ; (semicolon).  You can use wildcards (?, *)."),
                              QStringLiteral("ExcludeHintLabel")),
                    R++, 1);

    Label(QStringLiteral("Output Folder:"), "ProjectOutFolderLabel");
    Field(Row({ProjectOutFolderEdit}));
    auto* OutRow = new QHBoxLayout;
    OutRow->addWidget(MakeLabel(this, QStringLiteral("You can use tags: {OutDir}, {ProjectName} , {Ver} , {Date}, {DateTime}"),
                                QStringLiteral("OutFolderHintLabel"), true),
                      1);
    OutRow->addWidget(OutFolderExploreButton, 0, Qt::AlignTop);
    OutRow->addWidget(OutFolderBrowseButton, 0, Qt::AlignTop);
    Field(OutRow);

    Label(QStringLiteral("ZIP Filename:"), "ProjectZIPFileNameLabel");
    Field(Row({ProjectZIPFileNameEdit}));
    auto* ZipRow = new QHBoxLayout;
    ZipRow->addWidget(OverwriteCheckBox, 0, Qt::AlignTop);
    ZipRow->addSpacing(Scaled(8));
    ZipRow->addWidget(MakeLabel(this,
                                QStringLiteral("Tags: {ProjectName}, {Ver}, {Date}, {DateTime}, {SrcPath}, {SrcDir}, "
                                               "{SrcFile}, {SrcName}, {SrcExt}."),
                                QStringLiteral("ZIPFileNameHintLabel"), true),
                      1);
    Field(ZipRow);

    auto* PasswordLabels = new QVBoxLayout;
    PasswordLabels->setSpacing(0);
    PasswordLabels->addWidget(MakeLabel(this, QStringLiteral("ZIP Password:"), QStringLiteral("ProjectZIPPasswordLabel")));
    PasswordLabels->addWidget(MakeLabel(this, QStringLiteral("AES-256"), QStringLiteral("AesLabel")));
    Grid->addLayout(PasswordLabels, R, 0);
    auto* PasswordRow = Row({ProjectZIPPasswordEdit, ShowPasswordCheckBox}, false, true);
    Grid->addLayout(PasswordRow, R++, 1, Qt::AlignTop);

    Grid->setRowMinimumHeight(R++, Scaled(8));
    Grid->addLayout(Row({OKButton, CancelButton}, true), R++, 0, 1, 2);
}

// ---- entry points -----------------------------------------------------------

bool TEditProjectForm::AddProject(TZIPProject& Project, const QString& OutDir, const QString& GroupName)
{
    setWindowTitle(QStringLiteral("Add New Project"));
    Project.Clear();
    Project.SetGroupName(GroupName);
    Project.SetVerFormat(QStringLiteral("%d.%d.%d.%d"));
    Project.SetOutputFolder(QStringLiteral("{OutDir}"));
    Project.SetZIPFileName(QStringLiteral("{ProjectName}.zip"));
    Project.SetOverwrite(true);
    return ExecuteProject(Project, OutDir);
}

bool TEditProjectForm::EditProject(TZIPProject& Project, const QString& OutDir, bool NewProject)
{
    setWindowTitle(NewProject ? QStringLiteral("Add New Project") : QStringLiteral("Edit Project"));
    return ExecuteProject(Project, OutDir);
}

bool TEditProjectForm::ExecuteProject(TZIPProject& Project, const QString& OutDir)
{
    m_outDir = OutDir;
    ProjectNameEdit->setText(Project.ProjectName());
    GroupNameEdit->setText(Project.GroupName());
    VersionEdit->setText(Project.Version());
    VerAutoIncCheckBox->setChecked(Project.VerAutoInc());
    VerExtractCheckBox->setChecked(Project.VerExtract());
    if (Project.VerExtractMode() == vemExeFile)
        VerExeFileRadioButton->setChecked(true);
    else
        VerRegExpRadioButton->setChecked(true);
    VerRegExpEdit->setText(Project.VerRegExp());
    VerFormatComboBox->setEditText(Project.VerFormat());
    VerFileNameEdit->setText(Project.VerFileName());
    ProjectSrcFolderEdit->setText(Project.SourceFolder());

    ProjectSrcFilesListView->clear();
    EditSrcFileButton->setEnabled(false);
    DeleteSrcFileButton->setEnabled(false);
    const StringList& Files = Project.SourceFiles();
    auto Entry = [](const StringList& L, int I) { return I < L.Count() ? L[I] : QString(); };
    for (int I = 0; I < Files.Count(); ++I)
        new QTreeWidgetItem(ProjectSrcFilesListView,
                            {Files[I], Entry(Project.SourceRenames(), I), Entry(Project.SourceExcludes(), I),
                             Entry(Project.SourceSubFolders(), I), Entry(Project.SourceJunkPath(), I)});

    DeleteAddedFilesCheckBox->setChecked(Project.DeleteAddedFiles());
    ProjectExcludeSrcFilesEdit->setText(Project.ExcludeFiles());
    ProjectOutFolderEdit->setText(Project.OutputFolder());
    ProjectZIPFileNameEdit->setText(Project.ZIPFileName());
    ProjectZIPPasswordEdit->setText(Project.ZIPPassword());
    OverwriteCheckBox->setChecked(Project.Overwrite());
    ProjectNameEdit->setFocus();

    if (exec() != QDialog::Accepted)
        return false;

    Project.SetProjectName(ProjectNameEdit->text());
    Project.SetGroupName(GroupNameEdit->text());
    Project.SetVersion(VersionEdit->text());
    Project.SetVerAutoInc(VerAutoIncCheckBox->isChecked());
    Project.SetVerExtract(VerExtractCheckBox->isChecked());
    Project.SetVerExtractMode(VerExeFileRadioButton->isChecked() ? vemExeFile : vemRegExp);
    Project.SetVerRegExp(VerRegExpEdit->text());
    Project.SetVerFormat(VerFormatComboBox->currentText());
    Project.SetVerFileName(VerFileNameEdit->text());
    Project.SetSourceFolder(ProjectSrcFolderEdit->text());
    StringList* Lists[] = {&Project.SourceFiles(), &Project.SourceRenames(),
                           &Project.SourceExcludes(), &Project.SourceSubFolders(),
                           &Project.SourceJunkPath()};
    for (StringList* L : Lists)
        L->Clear();
    for (int I = 0; I < ProjectSrcFilesListView->topLevelItemCount(); ++I) {
        const QTreeWidgetItem* Item = ProjectSrcFilesListView->topLevelItem(I);
        for (int C = 0; C < 5; ++C)
            Lists[C]->Add(C < Item->columnCount() ? Item->text(C) : QString());
    }
    Project.SetDeleteAddedFiles(DeleteAddedFilesCheckBox->isChecked());
    Project.SetExcludeFiles(ProjectExcludeSrcFilesEdit->text());
    Project.SetOutputFolder(ProjectOutFolderEdit->text());
    Project.SetZIPFileName(ProjectZIPFileNameEdit->text());
    // A stored password that this user's key cannot open shows as empty; an
    // untouched empty field must not wipe it, or the next build would write
    // the archive without encryption.
    if (!(Project.PasswordUnreadable() && ProjectZIPPasswordEdit->text().isEmpty()))
        Project.SetZIPPassword(ProjectZIPPasswordEdit->text());
    Project.SetOverwrite(OverwriteCheckBox->isChecked());
    return true;
}

void TEditProjectForm::FormShow()
{
    ProjectZIPPasswordEdit->setEchoMode(QLineEdit::Password);
    ShowPasswordCheckBox->setChecked(false);
}

void TEditProjectForm::OKButtonClick()
{
    if (!CheckNotEmpty(ProjectNameEdit->text(), QStringLiteral("Project Name"))) {
        ProjectNameEdit->setFocus();
        return;
    }
    accept();
}

// ---- source-file list ---------------------------------------------------------

void TEditProjectForm::UpdateSrcFileButtons()
{
    const bool Any = SelectedItem(ProjectSrcFilesListView) != nullptr;
    EditSrcFileButton->setEnabled(Any);
    DeleteSrcFileButton->setEnabled(Any);
}

bool TEditProjectForm::SrcFileListKeyHook(QWidget* /*Control*/, TWinProcHandler* /*Handler*/, QEvent* Msg)
{
    if (Msg->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Msg)->key();
        if (Key == Qt::Key_Space) {
            if (EditSrcFileButton->isEnabled())
                EditSrcFileClick();
            return true;
        }
        if (Key == Qt::Key_Delete) {
            if (DeleteSrcFileButton->isEnabled())
                DeleteSrcFileClick();
            return true;
        }
    } else if (Msg->type() == QEvent::MouseButtonDblClick) {
        if (EditSrcFileButton->isEnabled())
            EditSrcFileClick();
        return true;
    }
    return false;
}

void TEditProjectForm::AddSrcFileClick()
{
    QString FileName, Rename, Exclude;
    bool SubFolders = false, JunkPath = false;
    if (!m_selectFileForm->Execute(FileName, Rename, Exclude, SubFolders, JunkPath, ProjectSrcFolderEdit->text()))
        return;
    if (FileName.isEmpty())
        return;
    new QTreeWidgetItem(ProjectSrcFilesListView,
                        {FileName, Rename, Exclude, FlagText(SubFolders), FlagText(JunkPath)});
}

void TEditProjectForm::EditSrcFileClick()
{
    QTreeWidgetItem* Item = SelectedItem(ProjectSrcFilesListView);
    if (!Item)
        return;
    auto Cell = [Item](int C) { return C < Item->columnCount() ? Item->text(C) : QString(); };
    QString FileName = Item->text(0), Rename = Cell(1), Exclude = Cell(2);
    bool SubFolders = IsYes(Cell(3)), JunkPath = IsYes(Cell(4));
    if (!m_selectFileForm->Execute(FileName, Rename, Exclude, SubFolders, JunkPath, ProjectSrcFolderEdit->text()))
        return;
    Item->setText(0, FileName);
    Item->setText(1, Rename);
    Item->setText(2, Exclude);
    Item->setText(3, FlagText(SubFolders));
    Item->setText(4, FlagText(JunkPath));
}

void TEditProjectForm::DeleteSrcFileClick()
{
    const QList<QTreeWidgetItem*> Selected = ProjectSrcFilesListView->selectedItems();
    for (QTreeWidgetItem* Item : Selected)
        delete Item;
    UpdateSrcFileButtons();
}

QString TEditProjectForm::SourceFolderWithDelim() const
{
    // Either separator may be typed; dropped and picked paths use ours.
    QString Folder = Platform::NormalizeSeparators(ProjectSrcFolderEdit->text());
    if (!Folder.isEmpty() && !Folder.endsWith(Platform::PathDelim()))
        Folder += Platform::PathDelim();
    return Folder;
}

void TEditProjectForm::DoInputFileItemAdded(QTreeWidget* ListView, const QString& AFileName, QTreeWidgetItem* Item)
{
    TQXForm::DoInputFileItemAdded(ListView, AFileName, Item);
    const QString Folder = SourceFolderWithDelim();
    QString Caption = Item->text(0);
    if (!Folder.isEmpty() && Caption.startsWith(Folder, Qt::CaseSensitive))
        Caption.remove(0, Folder.size());
    Item->setText(0, Caption);
    Item->setText(1, QString());
    Item->setText(2, QString());
    Item->setText(3, NoText);
    Item->setText(4, NoText);
}

// ---- folder and file buttons ------------------------------------------------

void TEditProjectForm::SrcFolderBrowseClick()
{
    QString Chosen;
    if (BrowseForFolder(ProjectSrcFolderEdit->text(), Chosen))
        ProjectSrcFolderEdit->setText(Chosen);
}

void TEditProjectForm::SrcFolderExploreClick()
{
    if (!ProjectSrcFolderEdit->text().isEmpty())
        ShellOpen::OpenFolder(Platform::NormalizeSeparators(ProjectSrcFolderEdit->text()));
}

QString TEditProjectForm::ExpandedOutputFolder()
{
    return ExpandFolderName(ProjectOutFolderEdit->text(), m_outDir, ProjectNameEdit->text(), VersionEdit->text());
}

void TEditProjectForm::OutFolderBrowseClick()
{
    QString Chosen;
    if (BrowseForFolder(ExpandedOutputFolder(), Chosen))
        ProjectOutFolderEdit->setText(Chosen);
}

void TEditProjectForm::OutFolderExploreClick()
{
    const QString Folder = ExpandedOutputFolder();
    if (!Folder.isEmpty())
        ShellOpen::OpenFolder(Folder);
}

void TEditProjectForm::VerFileBrowseClick()
{
    const QString Folder = SourceFolderWithDelim();
    OpenFileDialog->setDirectory(Folder);
    OpenFileDialog->selectFile(VerFileNameEdit->text());
    if (OpenFileDialog->exec() != QDialog::Accepted || OpenFileDialog->selectedFiles().isEmpty())
        return;
    QString Path = OpenFileDialog->selectedFiles().first();
    if (!Folder.isEmpty() && Path.startsWith(Folder, Qt::CaseSensitive))
        Path.remove(0, Folder.size());
    VerFileNameEdit->setText(Path);
}

QString TEditProjectForm::VersionFilePath() const
{
    return GetVersionFilePath(VerFileNameEdit->text(), ProjectSrcFolderEdit->text());
}

void TEditProjectForm::VerFileExploreClick()
{
    if (!VerFileNameEdit->text().isEmpty())
        ShellOpen::ShowFileInFolder(VersionFilePath());
}

// ---- "Extract Version" ------------------------------------------------------

void TEditProjectForm::ExtractVersionClick()
{
    const QString Title = QStringLiteral("Extract Version");
    auto Box = [this, &Title](QMessageBox::Icon Icon, const QString& Text) {
        QMessageBox MsgBox(Icon, Title, Text, QMessageBox::Ok, this);
        MsgBox.setObjectName(QStringLiteral("ExtractVersionBox"));
        MsgBox.exec();
    };
    if (VerFileNameEdit->text().isEmpty()) {
        Box(QMessageBox::Warning, QStringLiteral("Please, enter Version File name."));
        return;
    }
    const bool ExeFile = VerExeFileRadioButton->isChecked();
    if (!ExeFile && VerRegExpEdit->text().isEmpty()) {
        Box(QMessageBox::Warning, QStringLiteral("Please, enter Version Regular Expression."));
        return;
    }
    if (ExeFile && VerFormatComboBox->currentText().isEmpty()) {
        Box(QMessageBox::Warning, QStringLiteral("Please, enter Version Format."));
        return;
    }
    const QString Path = VersionFilePath();
    if (!Platform::FileExists(Path)) {
        Box(QMessageBox::Critical, QStringLiteral("Version file \"") + Path + QStringLiteral("\" doesn't exist."));
        return;
    }
    // A format or an expression that the engine rejects, or a file that
    // cannot be read, is reported in the box rather than left to escape from
    // a button handler.
    try {
        QString Version;
        if (ExeFile) {
            if (!GetFileVersion(Path, VerFormatComboBox->currentText(), Version)) {
                Box(QMessageBox::Critical, QStringLiteral("GetFileVersion failed."));
                return;
            }
        } else if (!FindVersion(ReadVersionSubject(Path), VerRegExpEdit->text(), Version)) {
            Box(QMessageBox::Critical, QStringLiteral("Version not found in file \"") + Path + QStringLiteral("\"."));
            return;
        }
        VersionEdit->setText(Version);
    } catch (const std::exception& E) {
        Box(QMessageBox::Critical, QString::fromUtf8(E.what()));
    }
}
