/*
 * Lets the user edit one file pattern in a modal dialog, with a preview of what the pattern
 * yields. The constructor builds the widgets and wires them, and execute() then loads a pattern
 * and a project context into them, runs the dialog and returns the edited pattern, or nothing on
 * cancel. Every edit passes through enteredPattern() into a copy of the context project, which
 * goes to the preview panel. That context and the source folder are set by execute(), so the
 * preview and the browse button rely on it having run first.
 */
#include "ui/PatternDialog.h"

#include "platform/Platform.h"
#include "ui/FittingScrollArea.h"
#include "ui/SourcePreviewPanel.h"
#include "ui/WheelGuard.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Buddy, when given, is the field the label names and whose access key it shows.
QLabel* makeLabel(QWidget* parent, const QString& text, const QString& name,
                  QWidget* buddy = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // A caption's "&" becomes an access key only with a buddy set; pressing the key moves the
    // focus to that field. Null means a plain label.
    label->setBuddy(buddy);
    return label;
}

// What the walk does (see SourceScan.h), in the user's words.
const QString subFoldersHelp = QStringLiteral(
    "Include Sub Folders: the file name part of the pattern is also looked for in the folders "
    "below, level by level; a folder in which no file matches is not gone into.");
// Shared by the file name field, the "**" label and the hint under the check boxes, so the three
// tool tips agree.
const QString doubleStarHelp = QStringLiteral(
    "\"**\" as a folder stands for that folder and every folder below it: \"**/*.txt\" takes "
    "every .txt file of the source folder and below, \"lib**/*.h\" those under the folders "
    "matching lib*.");

} // namespace

PatternDialog::PatternDialog(QWidget* parent) : BaseDialog(parent) {
    setObjectName(QStringLiteral("SelectFileForm"));
    setWindowTitle(QStringLiteral("Select File"));
    setDialogFrame();

    // Creation comes first: the layout step and the connections below use the pointers it fills.
    createWidgets();
    layoutWidgets();

    m_openFileDialog = makeOpenFileDialog(this);

    connect(m_fileNameEdit, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
    // These three fields and the two boxes below are all that enteredPattern() reads. An input
    // added there needs a connection here too, or the preview goes stale when it changes.
    for (QLineEdit* edit : {m_fileNameEdit, m_renameEdit, m_excludeEdit})
        connect(edit, &QLineEdit::textChanged, this, &PatternDialog::updatePreview);
    for (QCheckBox* box : {m_subFoldersCheckBox, m_junkPathCheckBox})
        connect(box, &QCheckBox::toggled, this, &PatternDialog::updatePreview);
    connect(m_browseButton, &QPushButton::clicked, this, &PatternDialog::browseButtonClick);
    // Accept and reject end the exec() call in execute(), which tells the two apart by its result.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    enableDroppingFile(m_fileNameEdit);
    WheelGuard::install(this);
}

PatternDialog::~PatternDialog() = default;

void PatternDialog::createWidgets() {
    m_fileNameEdit = new QLineEdit(this);
    m_fileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    m_fileNameEdit->setAccessibleName(QStringLiteral("File Name Pattern"));
    m_fileNameEdit->setMinimumWidth(scaled(354));
    m_fileNameEdit->setToolTip(doubleStarHelp);
    m_browseButton = new QPushButton(QStringLiteral("..."), this);
    m_browseButton->setObjectName(QStringLiteral("BrowseButton"));
    // Its caption alone ("...") tells a screen reader nothing.
    m_browseButton->setAccessibleName(QStringLiteral("Browse for file"));
    m_browseButton->setToolTip(QStringLiteral("Browse for file"));
    // Enter presses this button while it has the focus; from a text field Enter goes to OK, the
    // default button.
    m_browseButton->setAutoDefault(true);
    // The width follows the font once the dots outgrow the scaled minimum: with a minimum of 25,
    // dots 9 pixels wide give max(25, 21) = 25, and dots 20 wide give 32.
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
    m_subFoldersCheckBox->setToolTip(subFoldersHelp);
    m_junkPathCheckBox = new QCheckBox(QStringLiteral("Junk Path"), this);
    m_junkPathCheckBox->setObjectName(QStringLiteral("JunkPathCheckBox"));
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setDefault(true);
    // Matches the still empty file name; updateOkButton() enables it once there is text.
    m_okButton->setEnabled(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_cancelButton->setAutoDefault(true);
    m_preview = new SourcePreviewPanel(this);
}

// Arranges the fields in a scroll area above the preview, with OK and Cancel below both, so the
// buttons stay in view while the fields scroll. Containers created without a parent get one when
// they are added to the scroll area, the splitter or a layout.
void PatternDialog::layoutWidgets() {
    auto* fields = new QWidget;
    fields->setObjectName(QStringLiteral("PatternFields"));
    auto* column = new QVBoxLayout(fields);
    column->addWidget(makeLabel(fields, QStringLiteral("Please, enter file name pattern."),
                                QStringLiteral("PromptLabel")));

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, scaled(104));
    grid->addWidget(makeLabel(fields, QStringLiteral("File Name &Pattern:"),
                              QStringLiteral("FileNameLabel"), m_fileNameEdit),
                    0, 0);
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(m_fileNameEdit, 1);
    patternRow->addWidget(m_browseButton);
    grid->addLayout(patternRow, 0, 1);
    grid->addWidget(
        makeLabel(fields, QStringLiteral("Wild cards:"), QStringLiteral("WildCardsLabel")), 1, 0,
        Qt::AlignTop);
    auto* wildCards = new QVBoxLayout;
    wildCards->setSpacing(0);
    wildCards->addWidget(makeLabel(fields, QStringLiteral("? - Match any one character"),
                                   QStringLiteral("WildCard1Label")));
    wildCards->addWidget(makeLabel(fields, QStringLiteral("* - Match 0, 1 or more characters"),
                                   QStringLiteral("WildCard2Label")));
    QLabel* doubleStar = makeLabel(fields, QStringLiteral("** - Recursive directory match"),
                                   QStringLiteral("WildCard3Label"));
    doubleStar->setToolTip(doubleStarHelp);
    wildCards->addWidget(doubleStar);
    grid->addLayout(wildCards, 1, 1);
    column->addLayout(grid);

    column->addSpacing(scaled(6));
    column->addWidget(
        makeLabel(fields, QStringLiteral("&Rename File (leave blank if you don't want to rename):"),
                  QStringLiteral("RenameLabel"), m_renameEdit));
    column->addWidget(m_renameEdit);
    column->addWidget(makeLabel(fields,
                                QStringLiteral("Tags: {Path}, {Dir}, {File}, {Name}, {Ext}."),
                                QStringLiteral("RenameTagsLabel")));
    column->addSpacing(scaled(6));
    column->addWidget(makeLabel(fields, QStringLiteral("E&xclude Files:"),
                                QStringLiteral("ExcludeLabel"), m_excludeEdit));
    column->addWidget(m_excludeEdit);
    column->addWidget(makeLabel(
        fields, QStringLiteral("Delimited by ; (semicolon).  You can use wildcards (?, *)."),
        QStringLiteral("ExcludeHintLabel")));
    column->addSpacing(scaled(6));
    auto* flags = new QHBoxLayout;
    flags->addWidget(m_subFoldersCheckBox);
    flags->addSpacing(scaled(24));
    flags->addWidget(m_junkPathCheckBox);
    flags->addStretch(1);
    column->addLayout(flags);
    QLabel* hint = makeLabel(
        fields,
        QStringLiteral("Include Sub Folders: the file mask is looked for below, too (but not below "
                       "a folder where it matches nothing). \"**\" as a folder (\"**/*.txt\"): "
                       "that folder and every folder below it."),
        QStringLiteral("SubFoldersHintLabel"));
    hint->setWordWrap(true);
    // The hint's visible text is the short form; the tool tip gives both full explanations, one
    // per line.
    hint->setToolTip(subFoldersHelp + u'\n' + doubleStarHelp);
    column->addWidget(hint);
    column->addStretch(1);

    auto* scroll = new FittingScrollArea;
    scroll->setObjectName(QStringLiteral("PatternFieldsScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, anything cut off at the side could not be reached. The minimum
    // width below prevents that and leaves room for the vertical bar: fields needing 480 and a bar
    // of 16 give 496.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(fields);
    // The fields scroll up and down only: never narrower than they are.
    scroll->setMinimumWidth(fields->minimumSizeHint().width() +
                            style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
    // Kept for showEvent(), which asks this area how tall the fields would like to be.
    m_fieldsArea = scroll;

    auto* previewGroup = new QGroupBox(QStringLiteral("Preview"));
    previewGroup->setObjectName(QStringLiteral("PreviewGroupBox"));
    auto* previewLayout = new QVBoxLayout(previewGroup);
    previewLayout->addWidget(m_preview);

    // The preview takes what the fields leave, and can be dragged smaller
    // or away.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("PatternSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(scroll);
    m_splitter->addWidget(previewGroup);
    // Overrides the general ban above for the preview alone. It has to follow the addWidget()
    // calls, as index 1 does not exist before them.
    m_splitter->setCollapsible(1, true);
    // Extra height from enlarging the window goes to the preview; the fields keep theirs.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);

    auto* main = new QVBoxLayout(this);
    main->addWidget(m_splitter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    main->addLayout(buttons);
    // Resizable, for a longer preview; no maximise button.
    setSizeGripEnabled(true);
}

void PatternDialog::showEvent(QShowEvent* event) {
    BaseDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // must not undo a split the user has dragged.
    if (event->spontaneous())
        return;
    // The window may open smaller than everything asks for (a small
    // screen): the fields get what they need as long as the preview keeps
    // its least, and the preview takes the rest.
    layout()->activate();
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int previewLeast = m_splitter->widget(1)->minimumSizeHint().height();
    // With a total of 600 and a preview minimum of 150, fields asking for 400 get 400 and leave
    // 200; fields asking for 500 are held to 450.
    const int fields = std::min(m_fieldsArea->sizeHint().height(), total - previewLeast);
    // In a height of 140 with the same minimum the fields would get -10, so the splitter's own
    // sizes stand.
    if (total > 0 && fields > 0)
        m_splitter->setSizes({fields, total - fields});
}

// The text is not trimmed or checked as a pattern: any character at all enables OK.
void PatternDialog::updateOkButton() {
    m_okButton->setEnabled(!m_fileNameEdit->text().isEmpty());
}

std::optional<SourcePattern> PatternDialog::execute(const SourcePattern& pattern,
                                                    const QString& sourceFolder,
                                                    const Project* project, const QString& outDir) {
    if (project) {
        m_previewProject = *project;
    } else {
        // A pattern on its own still goes somewhere: the editor's default.
        m_previewProject = Project();
        m_previewProject.setOutputFolder(QStringLiteral("{OutDir}"));
        m_previewProject.setZipFileName(QStringLiteral("{ProjectName}.zip"));
    }
    // Replaces the project's own source folder, so the preview works on the folder the caller
    // passed.
    m_previewProject.setSourceFolder(sourceFolder);
    m_outDir = outDir;
    // The user may type either separator; paths from the desktop use ours.
    m_sourceFolder = Platform::normalizeSeparators(sourceFolder);
    // The closing separator makes the prefix test in doSetInputFile() match whole folder names:
    // "/a/src/" does not match "/a/src2/x.txt". An empty folder stays empty, which turns that test
    // off.
    if (!m_sourceFolder.isEmpty() && !m_sourceFolder.endsWith(Platform::pathDelim()))
        m_sourceFolder += Platform::pathDelim();
    m_openFileDialog->setDirectory(m_sourceFolder);
    // Setting a changed value already triggers updatePreview(), so the preview project and output
    // folder must be in place before this point.
    m_fileNameEdit->setText(pattern.files);
    m_renameEdit->setText(pattern.rename);
    m_excludeEdit->setText(pattern.excludes);
    m_subFoldersCheckBox->setChecked(pattern.subFolders);
    m_junkPathCheckBox->setChecked(pattern.junkPath);
    // Called outright because the widgets signal only real changes: reopening with the same
    // pattern but another source folder would otherwise leave the old preview standing.
    updateOkButton();
    updatePreview();
    m_fileNameEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return enteredPattern();
}

// Serves both the preview and the result of execute(), so what is previewed is what OK returns.
// Texts are taken exactly as typed.
SourcePattern PatternDialog::enteredPattern() const {
    SourcePattern entered;
    entered.files = m_fileNameEdit->text();
    entered.rename = m_renameEdit->text();
    entered.excludes = m_excludeEdit->text();
    entered.subFolders = m_subFoldersCheckBox->isChecked();
    entered.junkPath = m_junkPathCheckBox->isChecked();
    return entered;
}

void PatternDialog::updatePreview() {
    Project project = m_previewProject;
    // The edited pattern replaces the whole list, so the project's other patterns stay out of the
    // preview. Working on a local copy leaves the stored context as execute() set it.
    project.patterns() = {enteredPattern()};
    m_preview->preview(project, m_outDir);
}

void PatternDialog::browseButtonClick() {
    // Set on every click, since the file dialog otherwise stays in the folder the user last moved
    // to.
    m_openFileDialog->setDirectory(m_sourceFolder);
    m_openFileDialog->selectFile(m_fileNameEdit->text());
    if (m_openFileDialog->exec() != QDialog::Accepted ||
        m_openFileDialog->selectedFiles().isEmpty())
        return;
    // Setting the field's text this way also refreshes the OK button and the preview through
    // textChanged.
    doSetInputFile(m_fileNameEdit, m_openFileDialog->selectedFiles().first());
}

// Shortens a path inside the source folder to a relative one: with "/a/src/" as the folder,
// "/a/src/lib/x.txt" becomes "lib/x.txt". A path elsewhere, or one whose folder differs in letter
// case, is entered in full.
void PatternDialog::doSetInputFile(QLineEdit* edit, const QString& fileName) {
    QString name = fileName;
    if (!m_sourceFolder.isEmpty() && name.startsWith(m_sourceFolder, Qt::CaseSensitive))
        name.remove(0, m_sourceFolder.size());
    edit->setText(name);
}
