#include "ui/PatternDialog.h"

#include "platform/Platform.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* MakeLabel(QWidget* Parent, const QString& Text, const QString& Name)
{
    auto* Label = new QLabel(Text, Parent);
    Label->setObjectName(Name);
    return Label;
}

} // namespace

TSelectFileForm::TSelectFileForm(QWidget* Parent) : TQXForm(Parent)
{
    setObjectName(QStringLiteral("SelectFileForm"));
    setWindowTitle(QStringLiteral("Select File"));
    SetDialogFrame();

    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->setMinimumWidth(Scaled(354));
    BrowseButton = new QPushButton(QStringLiteral("..."), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    BrowseButton->setAutoDefault(false);
    BrowseButton->setFixedWidth(std::max(Scaled(25), BrowseButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 12));
    RenameEdit = new QLineEdit(this);
    RenameEdit->setObjectName(QStringLiteral("RenameEdit"));
    ExcludeEdit = new QLineEdit(this);
    ExcludeEdit->setObjectName(QStringLiteral("ExcludeEdit"));
    SubFoldersCheckBox = new QCheckBox(QStringLiteral("Include Sub Folders"), this);
    SubFoldersCheckBox->setObjectName(QStringLiteral("SubFoldersCheckBox"));
    JunkPathCheckBox = new QCheckBox(QStringLiteral("Junk Path"), this);
    JunkPathCheckBox->setObjectName(QStringLiteral("JunkPathCheckBox"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    auto* Main = new QVBoxLayout(this);
    Main->setSizeConstraint(QLayout::SetFixedSize);
    Main->addWidget(MakeLabel(this, QStringLiteral("Please, enter file name pattern."), QStringLiteral("PromptLabel")));

    auto* Grid = new QGridLayout;
    Grid->setColumnMinimumWidth(0, Scaled(104));
    Grid->addWidget(MakeLabel(this, QStringLiteral("File Name Pattern:"), QStringLiteral("FileNameLabel")), 0, 0);
    auto* PatternRow = new QHBoxLayout;
    PatternRow->addWidget(FileNameEdit, 1);
    PatternRow->addWidget(BrowseButton);
    Grid->addLayout(PatternRow, 0, 1);
    Grid->addWidget(MakeLabel(this, QStringLiteral("Wild cards:"), QStringLiteral("WildCardsLabel")), 1, 0,
                    Qt::AlignTop);
    auto* WildCards = new QVBoxLayout;
    WildCards->setSpacing(0);
    WildCards->addWidget(MakeLabel(this, QStringLiteral("? - Match any one character"), QStringLiteral("WildCard1Label")));
    WildCards->addWidget(
        MakeLabel(this, QStringLiteral("* - Match 0, 1 or more characters"), QStringLiteral("WildCard2Label")));
    WildCards->addWidget(
        MakeLabel(this, QStringLiteral("** - Recursive directory match"), QStringLiteral("WildCard3Label")));
    Grid->addLayout(WildCards, 1, 1);
    Main->addLayout(Grid);

    Main->addSpacing(Scaled(6));
    Main->addWidget(MakeLabel(this, QStringLiteral("Rename File (leave blank if you don't want to rename):"),
                              QStringLiteral("RenameLabel")));
    Main->addWidget(RenameEdit);
    Main->addWidget(
        MakeLabel(this, QStringLiteral("Tags: {Path}, {Dir}, {File}, {Name}, {Ext}."), QStringLiteral("RenameTagsLabel")));
    Main->addSpacing(Scaled(6));
    Main->addWidget(MakeLabel(this, QStringLiteral("Exclude Files:"), QStringLiteral("ExcludeLabel")));
    Main->addWidget(ExcludeEdit);
    Main->addWidget(MakeLabel(this, QStringLiteral("Delimited by ; (semicolon).  You can use wildcards (?, *)."),
                              QStringLiteral("ExcludeHintLabel")));
    Main->addSpacing(Scaled(6));
    auto* Flags = new QHBoxLayout;
    Flags->addWidget(SubFoldersCheckBox);
    Flags->addSpacing(Scaled(24));
    Flags->addWidget(JunkPathCheckBox);
    Flags->addStretch(1);
    Main->addLayout(Flags);
    Main->addStretch(1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    Main->addLayout(Buttons);

    OpenFileDialog = MakeOpenFileDialog(this);

    connect(FileNameEdit, &QLineEdit::textChanged, this, [this] { UpdateOKButton(); });
    connect(BrowseButton, &QPushButton::clicked, this, &TSelectFileForm::BrowseButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    EnableDroppingFile(FileNameEdit);
}

TSelectFileForm::~TSelectFileForm() = default;

void TSelectFileForm::UpdateOKButton() { OKButton->setEnabled(!FileNameEdit->text().isEmpty()); }

bool TSelectFileForm::Execute(QString& FileName, QString& Rename, QString& Exclude, bool& SubFolders, bool& JunkPath,
                              const QString& SourceFolder)
{
    // The user may type either separator; paths from the desktop use ours.
    m_sourceFolder = Platform::NormalizeSeparators(SourceFolder);
    if (!m_sourceFolder.isEmpty() && !m_sourceFolder.endsWith(Platform::PathDelim()))
        m_sourceFolder += Platform::PathDelim();
    OpenFileDialog->setDirectory(m_sourceFolder);
    FileNameEdit->setText(FileName);
    RenameEdit->setText(Rename);
    ExcludeEdit->setText(Exclude);
    SubFoldersCheckBox->setChecked(SubFolders);
    JunkPathCheckBox->setChecked(JunkPath);
    UpdateOKButton();
    FileNameEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    FileName = FileNameEdit->text();
    Rename = RenameEdit->text();
    Exclude = ExcludeEdit->text();
    SubFolders = SubFoldersCheckBox->isChecked();
    JunkPath = JunkPathCheckBox->isChecked();
    return true;
}

void TSelectFileForm::BrowseButtonClick()
{
    OpenFileDialog->setDirectory(m_sourceFolder);
    OpenFileDialog->selectFile(FileNameEdit->text());
    if (OpenFileDialog->exec() != QDialog::Accepted || OpenFileDialog->selectedFiles().isEmpty())
        return;
    DoSetInputFile(FileNameEdit, OpenFileDialog->selectedFiles().first());
}

void TSelectFileForm::DoSetInputFile(QLineEdit* Edit, const QString& AFileName)
{
    QString Name = AFileName;
    if (!m_sourceFolder.isEmpty() && Name.startsWith(m_sourceFolder, Qt::CaseSensitive))
        Name.remove(0, m_sourceFolder.size());
    Edit->setText(Name);
}
