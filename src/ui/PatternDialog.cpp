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

// Buddy, when given, is the field the label names and whose access key it shows.
QLabel* makeLabel(QWidget* parent, const QString& text, const QString& name,
                  QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

} // namespace

PatternDialog::PatternDialog(QWidget* parent) : BaseDialog(parent) {
    setObjectName(QStringLiteral("SelectFileForm"));
    setWindowTitle(QStringLiteral("Select File"));
    setDialogFrame();

    createWidgets();
    layoutWidgets();

    m_openFileDialog = makeOpenFileDialog(this);

    connect(m_fileNameEdit, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
    connect(m_browseButton, &QPushButton::clicked, this, &PatternDialog::browseButtonClick);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    enableDroppingFile(m_fileNameEdit);
}

PatternDialog::~PatternDialog() = default;

void PatternDialog::createWidgets() {
    m_fileNameEdit = new QLineEdit(this);
    m_fileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    m_fileNameEdit->setAccessibleName(QStringLiteral("File Name Pattern"));
    m_fileNameEdit->setMinimumWidth(scaled(354));
    m_browseButton = new QPushButton(QStringLiteral("..."), this);
    m_browseButton->setObjectName(QStringLiteral("BrowseButton"));
    // Its caption alone ("...") tells a screen reader nothing.
    m_browseButton->setAccessibleName(QStringLiteral("Browse for file"));
    m_browseButton->setToolTip(QStringLiteral("Browse for file"));
    m_browseButton->setAutoDefault(false);
    m_browseButton->setFixedWidth(std::max(
        scaled(25), m_browseButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 12));
    m_renameEdit = new QLineEdit(this);
    m_renameEdit->setObjectName(QStringLiteral("RenameEdit"));
    m_renameEdit->setAccessibleName(QStringLiteral("Rename File"));
    m_excludeEdit = new QLineEdit(this);
    m_excludeEdit->setObjectName(QStringLiteral("ExcludeEdit"));
    m_excludeEdit->setAccessibleName(QStringLiteral("Exclude Files"));
    m_subFoldersCheckBox = new QCheckBox(QStringLiteral("Include Sub Folders"), this);
    m_subFoldersCheckBox->setObjectName(QStringLiteral("SubFoldersCheckBox"));
    m_junkPathCheckBox = new QCheckBox(QStringLiteral("Junk Path"), this);
    m_junkPathCheckBox->setObjectName(QStringLiteral("JunkPathCheckBox"));
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setDefault(true);
    m_okButton->setEnabled(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_cancelButton->setAutoDefault(false);
}

void PatternDialog::layoutWidgets() {
    auto* main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->addWidget(makeLabel(this, QStringLiteral("Please, enter file name pattern."),
                              QStringLiteral("PromptLabel")));

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, scaled(104));
    grid->addWidget(makeLabel(this, QStringLiteral("File Name &Pattern:"),
                              QStringLiteral("FileNameLabel"), m_fileNameEdit),
                    0, 0);
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(m_fileNameEdit, 1);
    patternRow->addWidget(m_browseButton);
    grid->addLayout(patternRow, 0, 1);
    grid->addWidget(
        makeLabel(this, QStringLiteral("Wild cards:"), QStringLiteral("WildCardsLabel")), 1, 0,
        Qt::AlignTop);
    auto* wildCards = new QVBoxLayout;
    wildCards->setSpacing(0);
    wildCards->addWidget(makeLabel(this, QStringLiteral("? - Match any one character"),
                                   QStringLiteral("WildCard1Label")));
    wildCards->addWidget(makeLabel(this, QStringLiteral("* - Match 0, 1 or more characters"),
                                   QStringLiteral("WildCard2Label")));
    wildCards->addWidget(makeLabel(this, QStringLiteral("** - Recursive directory match"),
                                   QStringLiteral("WildCard3Label")));
    grid->addLayout(wildCards, 1, 1);
    main->addLayout(grid);

    main->addSpacing(scaled(6));
    main->addWidget(
        makeLabel(this, QStringLiteral("&Rename File (leave blank if you don't want to rename):"),
                  QStringLiteral("RenameLabel"), m_renameEdit));
    main->addWidget(m_renameEdit);
    main->addWidget(makeLabel(this, QStringLiteral("Tags: {Path}, {Dir}, {File}, {Name}, {Ext}."),
                              QStringLiteral("RenameTagsLabel")));
    main->addSpacing(scaled(6));
    main->addWidget(makeLabel(this, QStringLiteral("E&xclude Files:"),
                              QStringLiteral("ExcludeLabel"), m_excludeEdit));
    main->addWidget(m_excludeEdit);
    main->addWidget(makeLabel(
        this, QStringLiteral("Delimited by ; (semicolon).  You can use wildcards (?, *)."),
        QStringLiteral("ExcludeHintLabel")));
    main->addSpacing(scaled(6));
    auto* flags = new QHBoxLayout;
    flags->addWidget(m_subFoldersCheckBox);
    flags->addSpacing(scaled(24));
    flags->addWidget(m_junkPathCheckBox);
    flags->addStretch(1);
    main->addLayout(flags);
    main->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    main->addLayout(buttons);
}

void PatternDialog::updateOkButton() {
    m_okButton->setEnabled(!m_fileNameEdit->text().isEmpty());
}

std::optional<SourcePattern> PatternDialog::execute(const SourcePattern& pattern,
                                                    const QString& sourceFolder) {
    // The user may type either separator; paths from the desktop use ours.
    m_sourceFolder = Platform::normalizeSeparators(sourceFolder);
    if (!m_sourceFolder.isEmpty() && !m_sourceFolder.endsWith(Platform::pathDelim()))
        m_sourceFolder += Platform::pathDelim();
    m_openFileDialog->setDirectory(m_sourceFolder);
    m_fileNameEdit->setText(pattern.files);
    m_renameEdit->setText(pattern.rename);
    m_excludeEdit->setText(pattern.excludes);
    m_subFoldersCheckBox->setChecked(pattern.subFolders);
    m_junkPathCheckBox->setChecked(pattern.junkPath);
    updateOkButton();
    m_fileNameEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    SourcePattern entered;
    entered.files = m_fileNameEdit->text();
    entered.rename = m_renameEdit->text();
    entered.excludes = m_excludeEdit->text();
    entered.subFolders = m_subFoldersCheckBox->isChecked();
    entered.junkPath = m_junkPathCheckBox->isChecked();
    return entered;
}

void PatternDialog::browseButtonClick() {
    m_openFileDialog->setDirectory(m_sourceFolder);
    m_openFileDialog->selectFile(m_fileNameEdit->text());
    if (m_openFileDialog->exec() != QDialog::Accepted ||
        m_openFileDialog->selectedFiles().isEmpty())
        return;
    doSetInputFile(m_fileNameEdit, m_openFileDialog->selectedFiles().first());
}

void PatternDialog::doSetInputFile(QLineEdit* edit, const QString& fileName) {
    QString name = fileName;
    if (!m_sourceFolder.isEmpty() && name.startsWith(m_sourceFolder, Qt::CaseSensitive))
        name.remove(0, m_sourceFolder.size());
    edit->setText(name);
}
