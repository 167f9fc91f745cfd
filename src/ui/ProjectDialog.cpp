/*
 * Edits one project in a modal dialog: the project is copied into the fields, checked on OK and
 * written back once the dialog is accepted. executeProject fills the widgets and writeFields is
 * the way back; editedProject uses it too, to build a project from the present fields for the
 * preview, the pattern dialog and the question asked on Escape. Patterns live as text rows in the
 * source-file list, whose row order is the pattern order. The constructor creates the widgets
 * before it connects them, since the connections use the member pointers.
 */
#include "ui/ProjectDialog.h"

#include "engine/BuildErrors.h"
#include "engine/VersionFormat.h"
#include "engine/VersionResolution.h"
#include "platform/Platform.h"
#include "store/Project.h"
#include "ui/FieldMarker.h"
#include "ui/FittingScrollArea.h"
#include "ui/PatternDialog.h"
#include "ui/ShellOpen.h"
#include "ui/SourcePreviewPanel.h"
#include "ui/WheelGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The pattern list shows a pattern's switches as words; while the dialog is
// open its rows are the project's patterns.
const QString yesText = QStringLiteral("Yes");
const QString noText = QStringLiteral("No");

// Marks the rows that a source-file list drags, with the list's identity in
// this process, so that only drags started in that list are taken.
const QString ownRowsFormat = QStringLiteral("application/x-quarvex-source-rows");

// Fills the two flag cells of a row; isYes reads them back, so both must agree on the word.
QString flagText(bool on) {
    return on ? yesText : noText;
}
// Letter case does not matter. Any other text counts as off, and so does an empty cell.
bool isYes(const QString& s) {
    return s.toLower() == QStringLiteral("yes");
}

// The cell order is the column order of the list. patternOf, the header labels and
// doInputFileItemAdded use the same positions 0 to 4, so a new column has to be added in all of
// them.
QStringList rowOf(const SourcePattern& pattern) {
    return {pattern.files, pattern.rename, pattern.excludes, flagText(pattern.subFolders),
            flagText(pattern.junkPath)};
}

// The inverse of rowOf. A cell that the row lacks reads as empty text, so a row holding just a
// file pattern gives no rename, no exclusions and both flags off.
SourcePattern patternOf(const QTreeWidgetItem* item) {
    auto cell = [item](int c) { return c < item->columnCount() ? item->text(c) : QString(); };
    SourcePattern pattern;
    pattern.files = cell(0);
    pattern.rename = cell(1);
    pattern.excludes = cell(2);
    pattern.subFolders = isYes(cell(3));
    pattern.junkPath = isYes(cell(4));
    return pattern;
}

// The address tells lists within one process apart, the process id tells apart two running
// instances whose lists happen to share an address. Process 812 with its list at address 4096
// gives "812:4096".
QByteArray listIdentity(const void* list) {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(list));
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QString& name, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(wrap);
    return label;
}

// Several buttons share a caption ("Explore", "Browse..."); AccessibleName
// says which field each acts on, for screen readers and tool tips alike.
QPushButton* makeButton(QWidget* parent, const QString& text, const QString& name,
                        const char* accessibleName = nullptr) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter on a focused button presses it, not "OK"; focus elsewhere makes
    // "OK" the default again.
    button->setAutoDefault(true);
    // Without an accessible name the caption has to say enough by itself, as it does for "Cancel".
    if (accessibleName) {
        button->setAccessibleName(QString::fromLatin1(accessibleName));
        button->setToolTip(QString::fromLatin1(accessibleName));
    }
    return button;
}

// A field's accessible name is its label's text without the access key and
// colon; set here too, since not every reader looks for a label's buddy.
QLineEdit* makeEdit(QWidget* parent, const QString& name, const char* accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(QString::fromLatin1(accessibleName));
    return edit;
}

// The group has no parent yet; the layout or splitter it is added to gives it one.
QGroupBox* makeGroup(const QString& title, const QString& name) {
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    return group;
}

// Labels in column 0, fields in column 1, which takes the width.
QGridLayout* formGrid(QGroupBox* group) {
    // Constructing the grid with the group installs it there, so the widgets added to it become
    // children of the group.
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    return grid;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& text, const QString& name) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// The layout is returned without an owner: the layout that receives it through addLayout takes it
// over, and its widgets get their parent from there. stretchFirst pushes the widgets to the right,
// as with OK and Cancel; stretchLast keeps them at the left.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretchFirst = false,
                 bool stretchLast = false) {
    auto* l = new QHBoxLayout;
    if (stretchFirst)
        l->addStretch(1);
    for (QWidget* w : widgets)
        l->addWidget(w);
    if (stretchLast)
        l->addStretch(1);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// SourceFilesListView

SourceFilesListView::SourceFilesListView(QWidget* parent) : QTreeWidget(parent) {
    // The tree serves as a flat table with one top-level row for each pattern, so there is nothing
    // to expand.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order of the rows carries meaning, since writeFields stores the patterns in it. The rows
    // are rearranged by dragging them, not through the header.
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

// Qt asks for this when a drag starts. The mark is added to the view's usual data, and an empty
// object stands in when the base class has none, so that isOwnDrag finds the mark in either case.
// The caller takes ownership of the result.
QMimeData* SourceFilesListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
    QMimeData* data = QTreeWidget::mimeData(items);
    if (!data)
        data = new QMimeData;
    data->setData(ownRowsFormat, listIdentity(this));
    return data;
}

// The format alone would also match a drag from another running instance, hence the comparison of
// the identity. moveSelectedRows depends on it: it moves this list's selected rows and reads
// nothing from the drag itself.
bool SourceFilesListView::isOwnDrag(const QDropEvent* event) const {
    const QMimeData* data = event->mimeData();
    return data && data->hasFormat(ownRowsFormat) &&
           data->data(ownRowsFormat) == listIdentity(this);
}

// The action is set to copy before the event is accepted, whatever the drag proposes; a drag that
// ends as a move would have Qt remove the selected rows.
void SourceFilesListView::dragEnterEvent(QDragEnterEvent* event) {
    if (isOwnDrag(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else
        event->ignore();
}

// Each move event arrives with a proposed action of its own, which can change with the modifier
// keys, so the copy action has to be set here again.
void SourceFilesListView::dragMoveEvent(QDragMoveEvent* event) {
    if (isOwnDrag(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else
        event->ignore();
}

// The base class is not called, because it would insert rows from the drag data in addition to
// those moved here. Below the last row itemAt returns null, which moveSelectedRows takes as the
// end of the list.
void SourceFilesListView::dropEvent(QDropEvent* event) {
    if (!isOwnDrag(event)) {
        event->ignore();
        return;
    }
    moveSelectedRows(itemAt(event->position().toPoint()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SourceFilesListView::focusInEvent(QFocusEvent* event) {
    // Qt makes the first row current on keyboard focus, unselected: Down or
    // Home on a single row then selects nothing. A click selects for itself.
    QTreeWidget::focusInEvent(event);
    // This leaves focus that comes by Tab, by an access key or from code.
    if (event->reason() != Qt::MouseFocusReason)
        selectCurrentWhenNoneIs();
}

// A row that becomes current while no mouse button is down is selected if nothing else is. The
// Edit and Delete buttons follow the selection, so they then have a row to act on.
void SourceFilesListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeWidget::currentChanged(current, previous);
    // A press makes its row current before it selects (a Ctrl+click would
    // toggle a row selected here straight off again).
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        selectCurrentWhenNoneIs();
}

// Changes what a key or a click is about to do to the selection. With row 2 alone selected,
// Ctrl+click on it asks for Toggle; this becomes Select and the row stays selected. With rows 2
// and 5 selected the Toggle is left as it is, and only row 2 loses its selection.
QItemSelectionModel::SelectionFlags
SourceFilesListView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    // Ctrl+Space or Ctrl+click on the one selected row would leave none.
    if ((command & QItemSelectionModel::Toggle) && index.isValid() &&
        selectionModel()->selectedRows().size() == 1 &&
        selectionModel()->isRowSelected(index.row(), index.parent()))
        command = (command & ~QItemSelectionModel::Toggle) | QItemSelectionModel::Select;
    return command;
}

// Selects the current row as a whole if no row is selected. The change is made in the selection
// model and thus reaches updateSrcFileButtons through itemSelectionChanged.
void SourceFilesListView::selectCurrentWhenNoneIs() {
    // Only while the user is in the list: the dialog's own changes (filling
    // it, moving rows) leave the selection as they make it.
    if (!hasFocus() || !selectionModel() || selectionModel()->hasSelection())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid())
        selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Moves the selected rows, in their present order, before target, or to the end when target is
// null. Take rows A B C D with A and B selected and dropped on D: moving A gives B C A D, then
// moving B gives C A B D. The moved rows end up unselected.
void SourceFilesListView::moveSelectedRows(QTreeWidgetItem* target) {
    // A target that is itself selected moves with the others: the rows land
    // before the first unselected row under it, so where they go never
    // depends on a row that has already moved. A single row dropped on
    // itself thus stays where it is.
    if (target && target->isSelected()) {
        // Take rows A B C D with B and C selected and dropped on B: the search starts at C, passes
        // over it and stops at D, so both land before D and the order stays. If only selected rows
        // follow, target stays null and the rows go to the end.
        int i = indexOfTopLevelItem(target);
        target = nullptr;
        for (++i; i < topLevelItemCount(); ++i)
            if (!topLevelItem(i)->isSelected()) {
                target = topLevelItem(i);
                break;
            }
    }
    // The rows are gathered before the first one moves. Inserting and deleting during this scan
    // would shift the indexes, so that it could pass over a row.
    QList<QTreeWidgetItem*> moving;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            moving << topLevelItem(i);
    for (QTreeWidgetItem* taken : moving) {
        QTreeWidgetItem* copy = taken->clone();
        copy->setSelected(false);
        // The target's index is looked up anew for each row, since the previous move may have
        // shifted it. With C and D dropped on A in A B C D, A is at 0 for the first row and at 1
        // for the second, which gives C D A B.
        const int at = target ? indexOfTopLevelItem(target) : topLevelItemCount();
        insertTopLevelItem(at, copy);
        copy->setSelected(false);
        // Deleting an item also takes its row out of the list, so until this point the list
        // briefly holds both the row and its copy.
        delete taken;
    }
}

// ---------------------------------------------------------------------------
// ProjectDialog

ProjectDialog::ProjectDialog(PatternDialog* selectFileForm, QWidget* parent)
    : BaseDialog(parent), m_selectFileForm(selectFileForm), m_marker(new FieldMarker(this)) {
    setObjectName(QStringLiteral("EditProjectForm"));
    setDialogFrame();
    // The editor holds more than a small screen shows: it can be made larger
    // and scrolls, with OK and Cancel always in view below the fields.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    buildLayout();
    m_openFileDialog = makeOpenFileDialog(this);

    // The two version flags exclude each other; setting one, also while the
    // dialog is filled, unchecks the other.
    connect(m_verAutoIncCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking the other box emits its toggled with false, which its handler ignores, so the
        // two handlers do not keep calling each other.
        if (on)
            m_verExtractCheckBox->setChecked(false);
    });
    connect(m_verExtractCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_verAutoIncCheckBox->setChecked(false);
    });
    // One box switches both password fields, so that they are shown or masked together.
    connect(m_showPasswordCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        const auto mode = on ? QLineEdit::Normal : QLineEdit::Password;
        m_projectZipPasswordEdit->setEchoMode(mode);
        m_confirmPasswordEdit->setEchoMode(mode);
    });
    connect(m_projectSrcFilesListView, &QTreeWidget::itemSelectionChanged, this,
            &ProjectDialog::updateSrcFileButtons);
    connect(m_addSrcFileButton, &QPushButton::clicked, this, &ProjectDialog::addSrcFileClick);
    connect(m_editSrcFileButton, &QPushButton::clicked, this, &ProjectDialog::editSelectedPattern);
    connect(m_deleteSrcFileButton, &QPushButton::clicked, this, &ProjectDialog::deleteSrcFileClick);
    connect(m_srcFolderBrowseButton, &QPushButton::clicked, this,
            &ProjectDialog::srcFolderBrowseClick);
    connect(m_srcFolderExploreButton, &QPushButton::clicked, this,
            &ProjectDialog::srcFolderExploreClick);
    connect(m_outFolderBrowseButton, &QPushButton::clicked, this,
            &ProjectDialog::outFolderBrowseClick);
    connect(m_outFolderExploreButton, &QPushButton::clicked, this,
            &ProjectDialog::outFolderExploreClick);
    connect(m_verFileBrowseButton, &QPushButton::clicked, this, &ProjectDialog::verFileBrowseClick);
    connect(m_verFileExploreButton, &QPushButton::clicked, this,
            &ProjectDialog::verFileExploreClick);
    connect(m_extractVersionButton, &QPushButton::clicked, this,
            &ProjectDialog::extractVersionClick);
    connect(m_okButton, &QPushButton::clicked, this, &ProjectDialog::okButtonClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // From here on, changes made by code count like those of the user: filling the fields in
    // executeProject also removes marks and asks for previews.
    unmarkWhenChanged();
    previewWhenChanged();

    // Space and Delete on the list, and a double click in it, act like the
    // buttons; the hook chain sees them before the list's own handling.
    addEventHook(m_projectSrcFilesListView, [this](QWidget* c, EventHook* h, QEvent* e) {
        return srcFileListKeyHook(c, h, e);
    });

    enableDroppingFile(m_projectSrcFilesListView);
    enableDroppingFile(m_verFileNameEdit);
    enableDroppingFile(m_projectSrcFolderEdit);
    enableDroppingFile(m_projectOutFolderEdit);
    WheelGuard::install(this);
}

// The list is a child widget, so the base class destructor deletes it, at a time when m_opened and
// the other members are gone. Without the disconnect its model could still call updatePreview,
// which reads them.
ProjectDialog::~ProjectDialog() {
    // The list empties itself as it goes, after this dialog's own members.
    disconnect(m_projectSrcFilesListView->model(), nullptr, this, nullptr);
}

// The three create functions have to run first, because the group functions only place widgets
// that exist already. The widgets start as children of the dialog and move to the group whose
// layout takes them.
void ProjectDialog::buildLayout() {
    createSourceWidgets();
    createVersionWidgets();
    createOutputWidgets();

    // It has no parent until setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("EditorContent"));
    auto* column = new QVBoxLayout(content);
    column->addLayout(nameRows(content));
    column->addWidget(sourceGroup());
    column->addWidget(versionGroup());
    column->addWidget(outputGroup());
    column->addWidget(securityGroup());
    column->addStretch(1);

    m_scrollArea = new FittingScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("EditorScrollArea"));
    // The content follows the width of the area; without this it would keep its own size and the
    // fields would not widen with the window.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidget(content);

    // Also created without a parent: the layout of the preview group gives it one.
    m_preview = new SourcePreviewPanel;
    auto* previewGroup = makeGroup(QStringLiteral("Preview"), QStringLiteral("PreviewGroupBox"));
    auto* previewLayout = new QVBoxLayout(previewGroup);
    previewLayout->addWidget(m_preview);

    // The fields keep most of the height; the preview below them can be
    // dragged larger, smaller or away.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("EditorSplitter"));
    m_splitter->addWidget(m_scrollArea);
    m_splitter->addWidget(previewGroup);
    m_splitter->setCollapsible(0, false);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);

    auto* main = new QVBoxLayout(this);
    // The splitter takes all spare height. The button row lies outside the scroll area and so does
    // not scroll away.
    main->addWidget(m_splitter, 1);
    main->addLayout(row({m_okButton, m_cancelButton}, true));
}

// The letter after "&" in a label becomes an access key that moves the focus to the buddy field.
// The captions of the labels, check boxes and radio buttons in this dialog use each letter once;
// with a letter used twice, Alt and that letter would no longer lead straight to one field.
QLabel* ProjectDialog::buddyLabel(QWidget* owner, const QString& text, const char* name,
                                  QWidget* field) {
    QLabel* label = makeLabel(owner, text, QString::fromLatin1(name));
    label->setBuddy(field);
    return label;
}

// Name and group share one line. The stretch factors divide the width between the two fields at
// about 3 to 2, so that of 500 pixels the name gets about 300.
QLayout* ProjectDialog::nameRows(QWidget* owner) {
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    grid->addWidget(
        buddyLabel(owner, QStringLiteral("Project &Name:"), "ProjectNameLabel", m_projectNameEdit),
        0, 0);
    grid->addWidget(m_projectNameEdit, 0, 1);
    grid->addWidget(buddyLabel(owner, QStringLiteral("&Group:"), "GroupNameLabel", m_groupNameEdit),
                    0, 2);
    grid->addWidget(m_groupNameEdit, 0, 3);
    return grid;
}

QGroupBox* ProjectDialog::sourceGroup() {
    auto* group = makeGroup(QStringLiteral("Source"), QStringLiteral("SourceGroupBox"));
    auto* grid = formGrid(group);
    // The grid row. A label is placed with r and its field with r++, which puts both on the same
    // row: folder 0, its buttons 1, list caption 2, list 3, list buttons 4, exclusions 5, hint 6.
    // A new row has to keep this pairing.
    int r = 0;
    grid->addWidget(buddyLabel(group, QStringLiteral("Source &Folder:"), "ProjectSrcFolderLabel",
                               m_projectSrcFolderEdit),
                    r, 0);
    grid->addWidget(m_projectSrcFolderEdit, r++, 1);
    grid->addLayout(row({m_srcFolderExploreButton, m_srcFolderBrowseButton}, true), r++, 1);
    grid->addWidget(buddyLabel(group, QStringLiteral("Source F&iles:"), "ProjectSrcFilesLabel",
                               m_projectSrcFilesListView),
                    r++, 0, 1, 2);
    grid->addWidget(m_projectSrcFilesListView, r++, 0, 1, 2);
    auto* listButtons = row({m_addSrcFileButton, m_editSrcFileButton, m_deleteSrcFileButton});
    listButtons->addSpacing(scaled(16));
    listButtons->addWidget(m_deleteAddedFilesCheckBox);
    listButtons->addStretch(1);
    grid->addLayout(listButtons, r++, 0, 1, 2);
    grid->addWidget(buddyLabel(group, QStringLiteral("E&xclude Files:"),
                               "ProjectExcludeSrcFilesLabel", m_projectExcludeSrcFilesEdit),
                    r, 0);
    grid->addWidget(m_projectExcludeSrcFilesEdit, r++, 1);
    grid->addWidget(
        makeLabel(group,
                  QStringLiteral("Delimited by ; (semicolon).  You can use wildcards (?, *)."),
                  QStringLiteral("ExcludeHintLabel"), true),
        r++, 1);
    return group;
}

// Both radio buttons become children of this group, and Qt makes radio buttons exclusive among
// those with the same parent. Placed in different groups, they could both be checked.
QGroupBox* ProjectDialog::versionGroup() {
    auto* group = makeGroup(QStringLiteral("Version"), QStringLiteral("VersionGroupBox"));
    auto* grid = formGrid(group);
    int r = 0;
    grid->addWidget(buddyLabel(group, QStringLiteral("&Version:"), "VersionLabel", m_versionEdit),
                    r, 0);
    grid->addLayout(row({m_versionEdit, m_verAutoIncCheckBox}, false, true), r++, 1);
    grid->addWidget(m_verExtractCheckBox, r++, 0, 1, 2, Qt::AlignLeft);
    // Each way of reading the version above the field it reads with, so the
    // long caption of the second never widens the form.
    grid->addWidget(m_verRegExpRadioButton, r++, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_verRegExpEdit, r++, 1);
    grid->addWidget(m_verExeFileRadioButton, r++, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_verFormatComboBox, r++, 1);
    grid->addWidget(
        buddyLabel(group, QStringLiteral("from Fi&le:"), "VerFileNameLabel", m_verFileNameEdit), r,
        0);
    grid->addWidget(m_verFileNameEdit, r++, 1);
    // The stretch keeps "Extract Version" at the left and pushes the two file buttons to the right
    // edge.
    auto* verFileRow = row({m_extractVersionButton});
    verFileRow->addStretch(1);
    verFileRow->addWidget(m_verFileExploreButton);
    verFileRow->addWidget(m_verFileBrowseButton);
    grid->addLayout(verFileRow, r++, 1);
    return group;
}

QGroupBox* ProjectDialog::outputGroup() {
    auto* group = makeGroup(QStringLiteral("Output"), QStringLiteral("OutputGroupBox"));
    auto* grid = formGrid(group);
    int r = 0;
    grid->addWidget(buddyLabel(group, QStringLiteral("Output Fol&der:"), "ProjectOutFolderLabel",
                               m_projectOutFolderEdit),
                    r, 0);
    grid->addWidget(m_projectOutFolderEdit, r++, 1);
    // The hint wraps and takes the spare width, while the buttons keep theirs and stay level with
    // its first line.
    auto* outRow = new QHBoxLayout;
    outRow->addWidget(
        makeLabel(group,
                  QStringLiteral(
                      "You can use tags: {OutDir}, {ProjectName} , {Ver} , {Date}, {DateTime}"),
                  QStringLiteral("OutFolderHintLabel"), true),
        1);
    outRow->addWidget(m_outFolderExploreButton, 0, Qt::AlignTop);
    outRow->addWidget(m_outFolderBrowseButton, 0, Qt::AlignTop);
    grid->addLayout(outRow, r++, 1);

    grid->addWidget(buddyLabel(group, QStringLiteral("&ZIP Filename:"), "ProjectZIPFileNameLabel",
                               m_projectZipFileNameEdit),
                    r, 0);
    grid->addWidget(m_projectZipFileNameEdit, r++, 1);
    auto* zipRow = new QHBoxLayout;
    zipRow->addWidget(m_overwriteCheckBox, 0, Qt::AlignTop);
    zipRow->addSpacing(scaled(8));
    zipRow->addWidget(
        makeLabel(
            group,
            QStringLiteral("Tags: {ProjectName}, {Ver}, {Date}, {DateTime}, {SrcPath}, {SrcDir}, "
                           "{SrcFile}, {SrcName}, {SrcExt}."),
            QStringLiteral("ZIPFileNameHintLabel"), true),
        1);
    grid->addLayout(zipRow, r++, 1);
    return group;
}

QGroupBox* ProjectDialog::securityGroup() {
    auto* group = makeGroup(QStringLiteral("Security"), QStringLiteral("SecurityGroupBox"));
    auto* grid = formGrid(group);
    // Both labels share one grid cell, stacked without spacing, so that the second sits right
    // under the caption and takes no row of its own.
    auto* passwordLabels = new QVBoxLayout;
    passwordLabels->setSpacing(0);
    passwordLabels->addWidget(buddyLabel(group, QStringLiteral("ZIP &Password:"),
                                         "ProjectZIPPasswordLabel", m_projectZipPasswordEdit));
    passwordLabels->addWidget(
        makeLabel(group, QStringLiteral("AES-256"), QStringLiteral("AesLabel")));
    grid->addLayout(passwordLabels, 0, 0);
    auto* passwordRow = row({m_projectZipPasswordEdit, m_showPasswordCheckBox});
    // The field takes the spare width and the check box only what it needs; the confirmation row
    // below reserves that same width.
    passwordRow->setStretch(0, 1);
    grid->addLayout(passwordRow, 0, 1, Qt::AlignTop);
    grid->addWidget(buddyLabel(group, QStringLiteral("&Confirm Password:"), "ConfirmPasswordLabel",
                               m_confirmPasswordEdit),
                    1, 0);
    auto* confirmRow = row({m_confirmPasswordEdit});
    // The two password fields line up, whatever the check box beside the
    // first one takes.
    confirmRow->addSpacing(m_showPasswordCheckBox->sizeHint().width() + passwordRow->spacing());
    grid->addLayout(confirmRow, 1, 1);
    return group;
}

void ProjectDialog::createSourceWidgets() {
    m_projectNameEdit = makeEdit(this, QStringLiteral("ProjectNameEdit"), "Project Name");
    m_groupNameEdit = makeEdit(this, QStringLiteral("GroupNameEdit"), "Group");
    m_projectSrcFolderEdit =
        makeEdit(this, QStringLiteral("ProjectSrcFolderEdit"), "Source Folder");
    m_srcFolderExploreButton =
        makeButton(this, QStringLiteral("Explore"), QStringLiteral("SrcFolderExploreButton"),
                   "Explore source folder");
    m_srcFolderBrowseButton =
        makeButton(this, QStringLiteral("Browse..."), QStringLiteral("SrcFolderBrowseButton"),
                   "Browse for source folder");
    m_projectSrcFilesListView = new SourceFilesListView(this);
    m_projectSrcFilesListView->setObjectName(QStringLiteral("ProjectSrcFilesListView"));
    m_projectSrcFilesListView->setAccessibleName(QStringLiteral("Source Files"));
    m_projectSrcFilesListView->setHeaderLabels(
        {QStringLiteral("Pattern"), QStringLiteral("Rename"), QStringLiteral("Exclude"),
         QStringLiteral("Sub Folders ?"), QStringLiteral("Junk Path ?")});
    // One width for each column. The loop bound is written out, so a further column needs a change
    // in both places and in the header labels.
    const int widths[] = {180, 100, 100, 80, 80};
    for (int i = 0; i < 5; ++i)
        m_projectSrcFilesListView->setColumnWidth(i, scaled(widths[i]));
    // Room for a few rows; a larger window gives the list the rest.
    m_projectSrcFilesListView->setMinimumHeight(scaled(90));
    m_projectSrcFilesListView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_addSrcFileButton = makeButton(this, QStringLiteral("Add..."),
                                    QStringLiteral("AddSrcFileButton"), "Add source file pattern");
    m_editSrcFileButton =
        makeButton(this, QStringLiteral("Edit..."), QStringLiteral("EditSrcFileButton"),
                   "Edit source file pattern");
    m_deleteSrcFileButton =
        makeButton(this, QStringLiteral("Delete"), QStringLiteral("DeleteSrcFileButton"),
                   "Delete source file patterns");
    // Nothing is selected at first, and updateSrcFileButtons runs only when the selection changes,
    // so the starting state is set here.
    m_editSrcFileButton->setEnabled(false);
    m_deleteSrcFileButton->setEnabled(false);
    m_deleteAddedFilesCheckBox = makeCheckBox(this, QStringLiteral("Delete files after arc&hiving"),
                                              QStringLiteral("DeleteAddedFilesCheckBox"));
    m_projectExcludeSrcFilesEdit =
        makeEdit(this, QStringLiteral("ProjectExcludeSrcFilesEdit"), "Exclude Files");
}

void ProjectDialog::createVersionWidgets() {
    m_versionEdit = makeEdit(this, QStringLiteral("VersionEdit"), "Version");
    m_versionEdit->setMinimumWidth(scaled(81));
    m_verAutoIncCheckBox =
        makeCheckBox(this, QStringLiteral("A&uto Increment"), QStringLiteral("VerAutoIncCheckBox"));
    m_verExtractCheckBox = makeCheckBox(this, QStringLiteral("Ex&tract Version"),
                                        QStringLiteral("VerExtractCheckBox"));
    m_verRegExpRadioButton = new QRadioButton(QStringLiteral("&Regular expression:"), this);
    m_verRegExpRadioButton->setObjectName(QStringLiteral("VerRegExpRadioButton"));
    m_verRegExpRadioButton->setChecked(true);
    m_verRegExpEdit = makeEdit(this, QStringLiteral("VerRegExpEdit"), "Version regular expression");
    m_verExeFileRadioButton =
        new QRadioButton(QStringLiteral("DLL/EXE file version using this for&mat:"), this);
    m_verExeFileRadioButton->setObjectName(QStringLiteral("VerExeFileRadioButton"));
    m_verFormatComboBox = new QComboBox(this);
    m_verFormatComboBox->setObjectName(QStringLiteral("VerFormatComboBox"));
    m_verFormatComboBox->setAccessibleName(QStringLiteral("DLL/EXE file version format"));
    // Any format can be typed. NoInsert keeps typed ones out of the list, which would otherwise
    // grow while the dialog is used for one project after another.
    m_verFormatComboBox->setEditable(true);
    m_verFormatComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_verFormatComboBox->addItems({QStringLiteral("%d.%d.%d.%d"), QStringLiteral("%d?.%d?.%d?.%d"),
                                   QStringLiteral("?%d.?%d.?%d.%d")});
    m_verFileNameEdit = makeEdit(this, QStringLiteral("VerFileNameEdit"), "Version file");
    m_extractVersionButton =
        makeButton(this, QStringLiteral("Extract Version"), QStringLiteral("ExtractVersionButton"),
                   "Extract version from file");
    m_verFileExploreButton =
        makeButton(this, QStringLiteral("Explore"), QStringLiteral("VerFileExploreButton"),
                   "Explore version file");
    m_verFileBrowseButton =
        makeButton(this, QStringLiteral("Browse..."), QStringLiteral("VerFileBrowseButton"),
                   "Browse for version file");
}

void ProjectDialog::createOutputWidgets() {
    m_projectOutFolderEdit =
        makeEdit(this, QStringLiteral("ProjectOutFolderEdit"), "Output Folder");
    m_outFolderExploreButton =
        makeButton(this, QStringLiteral("Explore"), QStringLiteral("OutFolderExploreButton"),
                   "Explore output folder");
    m_outFolderBrowseButton =
        makeButton(this, QStringLiteral("Browse..."), QStringLiteral("OutFolderBrowseButton"),
                   "Browse for output folder");
    m_projectZipFileNameEdit =
        makeEdit(this, QStringLiteral("ProjectZIPFileNameEdit"), "ZIP Filename");
    m_overwriteCheckBox =
        makeCheckBox(this, QStringLiteral("&Overwrite"), QStringLiteral("OverwriteCheckBox"));
    m_projectZipPasswordEdit =
        makeEdit(this, QStringLiteral("ProjectZIPPasswordEdit"), "ZIP Password");
    m_confirmPasswordEdit =
        makeEdit(this, QStringLiteral("ConfirmPasswordEdit"), "Confirm Password");
    // Masked from the start, in step with the "Show Password" box, which is created unchecked.
    for (QLineEdit* edit : {m_projectZipPasswordEdit, m_confirmPasswordEdit}) {
        edit->setMinimumWidth(scaled(161));
        edit->setEchoMode(QLineEdit::Password);
        // The mask character is the style's unless set here.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    m_showPasswordCheckBox = makeCheckBox(this, QStringLiteral("&Show Password"),
                                          QStringLiteral("ShowPasswordCheckBox"));
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setDefault(true);
    m_cancelButton = makeButton(this, QStringLiteral("Cancel"), QStringLiteral("CancelButton"));
}

// ---- entry points -----------------------------------------------------------

bool ProjectDialog::addProject(Project& project, const QString& outDir, const QString& groupName) {
    setWindowTitle(QStringLiteral("Add New Project"));
    // Nothing of what the caller passed in survives, not even on Cancel: project then holds the
    // defaults set here. The tags go into the fields as plain text; for a project named Demo,
    // "{ProjectName}.zip" stands for Demo.zip.
    project = Project();
    project.setGroupName(groupName);
    project.setVerFormat(QStringLiteral("%d.%d.%d.%d"));
    project.setOutputFolder(QStringLiteral("{OutDir}"));
    project.setZipFileName(QStringLiteral("{ProjectName}.zip"));
    project.setOverwrite(true);
    // No stored project stands behind a new one, so the name check is handed null.
    m_original = nullptr;
    return executeProject(project, outDir);
}

// newProject changes only the title. original is borrowed, not copied: it is handed to the name
// check while the dialog is open, so it has to stay valid until this call returns. It may be null.
bool ProjectDialog::editProject(Project& project, const QString& outDir, bool newProject,
                                const Project* original) {
    setWindowTitle(newProject ? QStringLiteral("Add New Project") : QStringLiteral("Edit Project"));
    m_original = original;
    return executeProject(project, outDir);
}

// Fills the fields, runs the dialog and, after OK, writes the fields back; otherwise project is
// left as it was passed. The same dialog serves one project after another, so rows, marks and
// scroll position from the last use are reset here.
bool ProjectDialog::executeProject(Project& project, const QString& outDir) {
    m_outDir = outDir;
    // This has to come before the first field is filled: a changed text already calls
    // updatePreview, and editedProject starts from m_opened.
    m_opened = project;
    m_projectNameEdit->setText(project.projectName());
    m_groupNameEdit->setText(project.groupName());
    m_versionEdit->setText(project.version());
    // The order decides when a project has both flags set: checking the second box unchecks the
    // first, so the dialog opens with "Extract Version" alone.
    m_verAutoIncCheckBox->setChecked(project.verAutoInc());
    m_verExtractCheckBox->setChecked(project.verExtract());
    // The matching button is checked in either case; this unchecks the other one, which may still
    // be checked from the last use.
    if (project.verExtractMode() == VerExtractMode::ExeFile)
        m_verExeFileRadioButton->setChecked(true);
    else
        m_verRegExpRadioButton->setChecked(true);
    m_verRegExpEdit->setText(project.verRegExp());
    m_verFormatComboBox->setEditText(project.verFormat());
    m_verFileNameEdit->setText(project.verFileName());
    m_projectSrcFolderEdit->setText(project.sourceFolder());

    m_projectSrcFilesListView->clear();
    // Clearing the list resets its selection without itemSelectionChanged, so the buttons have to
    // be disabled by hand.
    m_editSrcFileButton->setEnabled(false);
    m_deleteSrcFileButton->setEnabled(false);
    for (const SourcePattern& pattern : project.patterns())
        new QTreeWidgetItem(m_projectSrcFilesListView, rowOf(pattern));

    m_deleteAddedFilesCheckBox->setChecked(project.deleteAddedFiles());
    m_projectExcludeSrcFilesEdit->setText(project.excludeFiles());
    m_projectOutFolderEdit->setText(project.outputFolder());
    m_projectZipFileNameEdit->setText(project.zipFileName());
    m_projectZipPasswordEdit->setText(project.zipPassword());
    // Both fields get the stored password, so that the two still match when the user touches
    // neither.
    m_confirmPasswordEdit->setText(project.zipPassword());
    m_overwriteCheckBox->setChecked(project.overwrite());
    m_marker->clear();
    m_scrollArea->verticalScrollBar()->setValue(0);
    m_projectNameEdit->setFocus();
    // The calls made while the fields were being filled saw some old and some new values; this one
    // sees the finished state. It also covers texts that equal those of the last use, for which
    // setText sends no signal.
    updatePreview();

    const int result = exec();
    // The pointer belongs to the caller, so it is dropped after OK and Cancel alike.
    m_original = nullptr;
    if (result != QDialog::Accepted)
        return false;
    writeFields(project);
    return true;
}

// Starts from the project as it was opened, so that whatever has no field here is carried over,
// for instance the state of a password that cannot be read. The caller's project is not touched.
Project ProjectDialog::editedProject() const {
    Project project = m_opened;
    writeFields(project);
    return project;
}

// The counterpart of the filling in executeProject: a field that is filled there and forgotten
// here would lose its edits on OK, and editedProject would miss them as well.
void ProjectDialog::writeFields(Project& project) const {
    project.setProjectName(m_projectNameEdit->text());
    project.setGroupName(m_groupNameEdit->text());
    project.setVersion(m_versionEdit->text());
    project.setVerAutoInc(m_verAutoIncCheckBox->isChecked());
    project.setVerExtract(m_verExtractCheckBox->isChecked());
    project.setVerExtractMode(m_verExeFileRadioButton->isChecked() ? VerExtractMode::ExeFile
                                                                   : VerExtractMode::RegExp);
    project.setVerRegExp(m_verRegExpEdit->text());
    project.setVerFormat(m_verFormatComboBox->currentText());
    project.setVerFileName(m_verFileNameEdit->text());
    project.setSourceFolder(m_projectSrcFolderEdit->text());
    // The patterns are rebuilt from the rows each time, in the order shown, so adding, deleting
    // and moving rows needs no further bookkeeping.
    std::vector<SourcePattern>& patterns = project.patterns();
    patterns.clear();
    for (int i = 0; i < m_projectSrcFilesListView->topLevelItemCount(); ++i)
        patterns.push_back(patternOf(m_projectSrcFilesListView->topLevelItem(i)));
    project.setDeleteAddedFiles(m_deleteAddedFilesCheckBox->isChecked());
    project.setExcludeFiles(m_projectExcludeSrcFilesEdit->text());
    project.setOutputFolder(m_projectOutFolderEdit->text());
    project.setZipFileName(m_projectZipFileNameEdit->text());
    // A stored password that this user's key cannot open shows as empty; an
    // untouched empty field must not wipe it, or the next build would write
    // the archive without encryption.
    if (!(project.passwordUnreadable() && m_projectZipPasswordEdit->text().isEmpty()))
        project.setZipPassword(m_projectZipPasswordEdit->text());
    project.setOverwrite(m_overwriteCheckBox->isChecked());
}

void ProjectDialog::previewWhenChanged() {
    // Every field that changes which files a build takes or where they go.
    for (QLineEdit* edit :
         {m_projectNameEdit, m_versionEdit, m_projectSrcFolderEdit, m_projectExcludeSrcFilesEdit,
          m_projectOutFolderEdit, m_projectZipFileNameEdit})
        connect(edit, &QLineEdit::textChanged, this, &ProjectDialog::updatePreview);
    // The model's signals cover the ways in which rows change: adding, deleting, moving, dropping
    // and new text in a cell. One action can send several of them, so updatePreview may run a few
    // times in a row.
    QAbstractItemModel* rows = m_projectSrcFilesListView->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &ProjectDialog::updatePreview);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &ProjectDialog::updatePreview);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &ProjectDialog::updatePreview);
    connect(rows, &QAbstractItemModel::dataChanged, this, &ProjectDialog::updatePreview);
    connect(rows, &QAbstractItemModel::modelReset, this, &ProjectDialog::updatePreview);
}

// The panel gets a project made from the fields as they are now, including edits that OK has not
// yet confirmed.
void ProjectDialog::updatePreview() {
    m_preview->preview(editedProject(), m_outDir);
}

// The echo modes are set directly as well, because setChecked(false) emits toggled only if the box
// was checked.
void ProjectDialog::formShow() {
    m_projectZipPasswordEdit->setEchoMode(QLineEdit::Password);
    m_confirmPasswordEdit->setEchoMode(QLineEdit::Password);
    m_showPasswordCheckBox->setChecked(false);
}

// Escape on a changed project asks first. If confirm returns false, the event is accepted here and
// does not reach the base class, so the dialog stays open. The comparison stands before the
// question, so an unchanged project closes without one; for other keys neither is evaluated.
void ProjectDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel) && !(editedProject() == m_opened) &&
        !confirm(windowTitle(), QStringLiteral("Discard the changes to this project?"), false)) {
        event->accept();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

// ---- checks before "OK" closes ------------------------------------------------

void ProjectDialog::okButtonClick() {
    // Marks of the previous attempt go first, or a field corrected since by other means would
    // still look refused.
    m_marker->clear();
    if (!checkNotEmpty(m_projectNameEdit->text(), QStringLiteral("Project Name"))) {
        refuse(m_projectNameEdit, QStringLiteral("Please, enter Project Name"));
        return;
    }
    // Only the first problem is reported; a second one comes up with the next OK.
    if (const std::optional<Refusal> refusal = firstRefusal()) {
        warning(refusal->message);
        refuse(refusal->field, refusal->message);
        return;
    }
    // A password 7-Zip cannot take still encrypts the archive, and other
    // readers open it: the user may keep it, knowingly.
    if (m_projectZipPasswordEdit->text().toUtf8().size() > sevenZipPasswordLimit) {
        // The limit counts bytes, not letters: ten letters "é" take 20 bytes in UTF-8.
        const QString why = QStringLiteral("The ZIP password is longer than %1 characters (bytes "
                                           "in UTF-8), which 7-Zip cannot take: 7-Zip will not "
                                           "open archives made with it.")
                                .arg(sevenZipPasswordLimit);
        if (!confirm(windowTitle(), why + QStringLiteral("\r\n\r\nKeep this password?"))) {
            refuse(m_projectZipPasswordEdit, why);
            return;
        }
    }
    // Ends exec() in executeProject, which then writes the fields back. The returns above leave
    // the dialog open with everything as typed.
    accept();
}

// Checks the name, the source folder, the pattern list and the password pair in this order, and
// returns the first one that fails, or nothing if all pass. It shows no message itself;
// okButtonClick does that and marks the field.
std::optional<ProjectDialog::Refusal> ProjectDialog::firstRefusal() const {
    const QString name = m_projectNameEdit->text();
    // Without a callback in m_nameTaken no name is refused. m_original goes along so that the
    // callback can tell the project being edited from another one of the same name.
    if (m_nameTaken && m_nameTaken(name, m_original))
        return Refusal{m_projectNameEdit,
                       QStringLiteral("Project \"") + name + QStringLiteral("\" already exists.")};
    // An empty source folder is allowed: patterns may name absolute paths.
    const QString folder = m_projectSrcFolderEdit->text();
    // The separators are normalized for the test alone; the message quotes the folder as the user
    // typed it.
    if (!folder.isEmpty() && !Platform::folderExists(Platform::normalizeSeparators(folder)))
        return Refusal{m_projectSrcFolderEdit, QStringLiteral("Source folder \"") + folder +
                                                   QStringLiteral("\" doesn't exist.")};
    if (m_projectSrcFilesListView->topLevelItemCount() == 0)
        return Refusal{m_projectSrcFilesListView,
                       QStringLiteral("Please, add a file name pattern to Source Files")};
    if (m_confirmPasswordEdit->text() != m_projectZipPasswordEdit->text())
        return Refusal{m_confirmPasswordEdit,
                       QStringLiteral("ZIP Password and Confirm Password do not match")};
    return std::nullopt;
}

// The field may lie in a part of the form that is scrolled out of view, so it is brought into view
// before it gets the focus. Selecting its text does not change it, so the mark set here stays
// until the user edits the field.
void ProjectDialog::refuse(QWidget* field, const QString& reason) {
    m_marker->mark(field, reason);
    m_scrollArea->ensureWidgetVisible(field);
    field->setFocus(Qt::OtherFocusReason);
    // Typing replaces what was refused; nothing is gone until the user types.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
}

// These are the fields that okButtonClick and firstRefusal can refuse; a further one needs its
// connection here, or its mark would stay until the next OK. Editing a field removes its own mark
// only. The list is refused just for being empty, so an inserted row is enough.
void ProjectDialog::unmarkWhenChanged() {
    for (QLineEdit* edit : {m_projectNameEdit, m_projectSrcFolderEdit, m_projectZipPasswordEdit,
                            m_confirmPasswordEdit})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { m_marker->unmark(edit); });
    connect(m_projectSrcFilesListView->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { m_marker->unmark(m_projectSrcFilesListView); });
}

// ---- source-file list ---------------------------------------------------------

void ProjectDialog::updateSrcFileButtons() {
    // The enabled state set here also tells srcFileListKeyHook whether there is a row to act on.
    const bool any = selectedItem(m_projectSrcFilesListView) != nullptr;
    m_editSrcFileButton->setEnabled(any);
    m_deleteSrcFileButton->setEnabled(any);
}

// Returning true keeps the event from the list, false lets the list handle it. Space and Delete
// are kept from it even when no row is selected and nothing happens.
bool ProjectDialog::srcFileListKeyHook(QWidget* /*Control*/, EventHook* /*Handler*/, QEvent* msg) {
    if (msg->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(msg);
        // Enter on the keypad carries KeypadModifier, which is masked out below; with Ctrl, Shift
        // or Alt the key does not count as plain.
        const int key = press->key();
        // Ctrl+Space stays the list's own: it selects the current row.
        const bool plain = (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Enter on a row edits it; on an empty list it still means "OK".
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain &&
            m_editSrcFileButton->isEnabled()) {
            editSelectedPattern();
            return true;
        }
        if (key == Qt::Key_Space && plain) {
            if (m_editSrcFileButton->isEnabled())
                editSelectedPattern();
            return true;
        }
        // Modifiers are not looked at here, unlike for Enter and Space.
        if (key == Qt::Key_Delete) {
            if (m_deleteSrcFileButton->isEnabled())
                deleteSrcFileClick();
            return true;
        }
    } else if (msg->type() == QEvent::MouseButtonDblClick) {
        if (m_editSrcFileButton->isEnabled())
            editSelectedPattern();
        return true;
    }
    return false;
}

void ProjectDialog::addSrcFileClick() {
    // A copy that includes the edits not yet confirmed. The pattern dialog gets a pointer to it,
    // so it has to live until execute returns.
    const Project edited = editedProject();
    const auto pattern =
        m_selectFileForm->execute({}, m_projectSrcFolderEdit->text(), &edited, m_outDir);
    // Cancel gives no value. A pattern without files would name nothing, so it adds no row either.
    if (!pattern || pattern->files.isEmpty())
        return;
    // The constructor appends the row to the list, which then owns it. The model reports the
    // insertion, which refreshes the preview and removes a mark from the list.
    new QTreeWidgetItem(m_projectSrcFilesListView, rowOf(*pattern));
}

// Edits a single row, the one selectedItem returns, even when several are selected.
void ProjectDialog::editSelectedPattern() {
    QTreeWidgetItem* item = selectedItem(m_projectSrcFilesListView);
    if (!item)
        return;
    const Project edited = editedProject();
    const auto pattern = m_selectFileForm->execute(patternOf(item), m_projectSrcFolderEdit->text(),
                                                   &edited, m_outDir);
    if (!pattern)
        return;
    // The new texts go into the existing item, so the row keeps its place and its selection. Each
    // cell whose text changes is reported by the model and asks for a preview.
    const QStringList row = rowOf(*pattern);
    for (int c = 0; c < int(row.size()); ++c)
        item->setText(c, row[c]);
}

void ProjectDialog::deleteSrcFileClick() {
    // selectedItems returns a list of its own, so it stays intact while the loop deletes the
    // items. Each deletion also removes the row from the view.
    const QList<QTreeWidgetItem*> selected = m_projectSrcFilesListView->selectedItems();
    for (QTreeWidgetItem* item : selected)
        delete item;
    // Sets the buttons by the selection that is left, whether or not the deletions were reported
    // as a change of it.
    updateSrcFileButtons();
}

// Gives the prefix by which paths below the source folder are shortened. The closing delimiter
// matters: for the folder /work/app the prefix is /work/app/, which /work/app2/a.c does not match.
// An empty folder stays empty, and the callers then shorten nothing.
QString ProjectDialog::sourceFolderWithDelim() const {
    // Either separator may be typed; dropped and picked paths use ours.
    QString folder = Platform::normalizeSeparators(m_projectSrcFolderEdit->text());
    if (!folder.isEmpty() && !folder.endsWith(Platform::pathDelim()))
        folder += Platform::pathDelim();
    return folder;
}

void ProjectDialog::doInputFileItemAdded(QTreeWidget* listView, const QString& fileName,
                                         QTreeWidgetItem* item) {
    BaseDialog::doInputFileItemAdded(listView, fileName, item);
    const QString folder = sourceFolderWithDelim();
    QString caption = item->text(0);
    const bool isFolder = QFileInfo(fileName).isDir();
    if (isFolder) {
        // A folder needs its closing delimiter before the prefix test: /work/app matches the
        // prefix /work/app/ only with it, and is then cut to nothing, which leaves "**" alone.
        while (caption.size() > 1 && caption.endsWith(Platform::pathDelim()))
            caption.chop(1);
        caption += Platform::pathDelim();
    }
    if (!folder.isEmpty() && caption.startsWith(folder, Qt::CaseSensitive))
        caption.remove(0, folder.size());
    // "**" as the last part takes every file below the folder it follows
    // (the source folder itself: "**" alone).
    if (isFolder)
        caption += QStringLiteral("**");
    // All five cells are set, so that the row has the same shape as one from rowOf. A dropped
    // folder works with the sub folder flag off, because "**" already reaches below it.
    item->setText(0, caption);
    item->setText(1, QString());
    item->setText(2, QString());
    item->setText(3, noText);
    item->setText(4, noText);
}

void ProjectDialog::doSetInputFile(QLineEdit* edit, const QString& fileName) {
    if (edit != m_projectSrcFolderEdit && edit != m_projectOutFolderEdit) {
        BaseDialog::doSetInputFile(edit, fileName);
        return;
    }
    const QFileInfo dropped(fileName);
    BaseDialog::doSetInputFile(edit, dropped.isDir() ? QDir::cleanPath(fileName)
                                                     : dropped.absolutePath());
}

// ---- folder and file buttons ------------------------------------------------

void ProjectDialog::srcFolderBrowseClick() {
    // Cancelling gives no value and leaves the field as it was.
    if (const auto chosen = browseForFolder(m_projectSrcFolderEdit->text()))
        m_projectSrcFolderEdit->setText(*chosen);
}

void ProjectDialog::srcFolderExploreClick() {
    if (!m_projectSrcFolderEdit->text().isEmpty())
        ShellOpen::openOrTell(this, ShellOpen::ShellRequest::OpenFolder,
                              Platform::normalizeSeparators(m_projectSrcFolderEdit->text()));
}

// Expands the tags with the name and version now in the fields, which may not be saved yet. The
// output folder field itself keeps its tags.
QString ProjectDialog::expandedOutputFolder() {
    return expandFolderName(m_projectOutFolderEdit->text(), m_outDir, m_projectNameEdit->text(),
                            m_versionEdit->text());
}

// Browsing starts at the expanded folder, but a chosen folder replaces the whole text, tags
// included.
void ProjectDialog::outFolderBrowseClick() {
    if (const auto chosen = browseForFolder(expandedOutputFolder()))
        m_projectOutFolderEdit->setText(*chosen);
}

void ProjectDialog::outFolderExploreClick() {
    // A text with tags in it is not yet a path that can be opened, so it is expanded first; an
    // empty result opens nothing.
    const QString folder = expandedOutputFolder();
    if (!folder.isEmpty())
        ShellOpen::openOrTell(this, ShellOpen::ShellRequest::OpenFolder, folder);
}

// A file below the source folder is entered relative to it: with /work/app as the folder,
// /work/app/src/v.h becomes src/v.h. A file elsewhere keeps its full path, and Cancel changes
// nothing.
void ProjectDialog::verFileBrowseClick() {
    const QString folder = sourceFolderWithDelim();
    m_openFileDialog->setDirectory(folder);
    m_openFileDialog->selectFile(m_verFileNameEdit->text());
    if (m_openFileDialog->exec() != QDialog::Accepted ||
        m_openFileDialog->selectedFiles().isEmpty())
        return;
    QString path = m_openFileDialog->selectedFiles().first();
    if (!folder.isEmpty() && path.startsWith(folder, Qt::CaseSensitive))
        path.remove(0, folder.size());
    m_verFileNameEdit->setText(path);
}

// "Explore" and "Extract Version" both take the path from here, so they act on the same file. The
// source folder is passed along because the field may hold a path relative to it.
QString ProjectDialog::versionFilePath() const {
    return getVersionFilePath(m_verFileNameEdit->text(), m_projectSrcFolderEdit->text());
}

void ProjectDialog::verFileExploreClick() {
    if (!m_verFileNameEdit->text().isEmpty())
        ShellOpen::openOrTell(this, ShellOpen::ShellRequest::ShowFile, versionFilePath());
}

// ---- "Extract Version" ------------------------------------------------------

void ProjectDialog::extractVersionClick() {
    // Reads the version from the file by the method selected and puts it into the version field. A
    // failure shows a box and leaves that field as it was. On success the changed text also
    // refreshes the preview, since {Ver} can be part of the output names.
    const QString title = QStringLiteral("Extract Version");
    auto box = [this, &title](QMessageBox::Icon icon, const QString& text) {
        QMessageBox msgBox(icon, title, text, QMessageBox::Ok, this);
        msgBox.setObjectName(QStringLiteral("ExtractVersionBox"));
        fitTitle(msgBox);
        msgBox.exec();
    };
    if (m_verFileNameEdit->text().isEmpty()) {
        box(QMessageBox::Warning, QStringLiteral("Please, enter Version File name."));
        return;
    }
    // Only the input of the selected method is required; the field of the other one may be empty.
    const bool exeFile = m_verExeFileRadioButton->isChecked();
    if (!exeFile && m_verRegExpEdit->text().isEmpty()) {
        box(QMessageBox::Warning, QStringLiteral("Please, enter Version Regular Expression."));
        return;
    }
    if (exeFile && m_verFormatComboBox->currentText().isEmpty()) {
        box(QMessageBox::Warning, QStringLiteral("Please, enter Version Format."));
        return;
    }
    const QString path = versionFilePath();
    if (!Platform::fileExists(path)) {
        box(QMessageBox::Critical,
            QStringLiteral("Version file \"") + path + QStringLiteral("\" doesn't exist."));
        return;
    }
    // A format or an expression that the engine rejects, or a file that
    // cannot be read, is reported in the box rather than left to escape from
    // a button handler.
    try {
        // The result goes into a local first and reaches the field only after the call has
        // reported success, so a failed or throwing call does not wipe a version typed by hand.
        QString version;
        if (exeFile) {
            if (!getFileVersion(path, m_verFormatComboBox->currentText(), version)) {
                box(QMessageBox::Critical, QStringLiteral("GetFileVersion failed."));
                return;
            }
        } else if (!findVersion(readVersionSubject(path), m_verRegExpEdit->text(), version)) {
            box(QMessageBox::Critical,
                QStringLiteral("Version not found in file \"") + path + QStringLiteral("\"."));
            return;
        }
        m_versionEdit->setText(version);
    } catch (const std::exception& e) {
        box(QMessageBox::Critical, QString::fromUtf8(e.what()));
    }
}
