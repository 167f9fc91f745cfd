/*
 * Builds the main window's actions, menus, toolbar, tab pages, run panel and status strip, and
 * leaves pointers to them in the layout's members for the window's code to use.
 * MainWindowLayout::setup drives it and its order matters: the actions come first because the
 * menus, toolbar and buttons are made from them, and the order of the other steps decides where
 * things appear. One QAction stands behind each command's menu entries and buttons, so enabling or
 * renaming the action changes them together. Ownership lies with Qt's parent-child tree, so
 * nothing here is deleted by hand. Three small widget classes add a clickable link, zero-padded
 * numbers and a signal sent before a drop-down list opens.
 */
#include "ui/MainWindowLayout.h"

#include "ui/CheckListView.h"
#include "ui/FlowLayout.h"
#include "ui/WheelGuard.h"

#include "engine/ExportLoop.h"

#include <QAction>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>

// The caption may be empty, as on the About page, and be set later: colour, cursor and underline
// belong to the widget, not to its text.
LinkLabel::LinkLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setCursor(Qt::PointingHandCursor);
    // The theme's link colour, read at each paint, so a dark palette (or a
    // change of theme while the program runs) keeps the link readable.
    setForegroundRole(QPalette::Link);
    // font() hands out the widget's font read-only, so a copy is changed and set back; the
    // underline is added to whatever font the label already had.
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

// A click counts on release, and only with the left button inside the label, so a user who presses
// the link and drags off it before letting go cancels the click, as on a push button. The position
// is in the label's own coordinates, which is what rect() is compared with.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// Pads to two places with zeros in base 10: 7 shows as "07" and 23 stays "23". Only the text
// changes; value() still gives the plain number.
QString TwoDigitSpinBox::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The signal goes out before the base class opens the list, so a directly connected slot can still
// change the items and the list opens with them. Calling the base class first would show the old
// items.
void PopupComboBox::showPopup() {
    Q_EMIT popupOpening();
    QComboBox::showPopup();
}

namespace {

// Gives back the same pointer with its own type, so a control can be created, named and stored in
// a member in one expression. The name goes through fromLatin1, so keep it to plain ASCII.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The form becomes the action's parent and owns it; the menus, toolbar and buttons that show the
// action later only refer to it. Enabled is just the starting state.
QAction* makeAction(QWidget* form, const char* name, const char* caption, bool enabled) {
    auto* a = new QAction(QString::fromLatin1(caption), form);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(enabled);
    return a;
}

// An action's caption without its menu access key: on a button the key
// would be one for the whole window, where the menus' own letters clash.
QString buttonCaption(const QAction* action) {
    QString text = action->text();
    // After a removal the next character slides into place i and ++i steps over it. That is how
    // "&&" keeps its second sign, while "Explore Ou&t. Folder" becomes "Explore Out. Folder".
    // Stepping back after a removal would strip both signs.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'&')
            text.remove(i, 1); // "&&" keeps one
    return text;
}

// A push button that shows and runs an action, as a bound button does.
QPushButton* actionButton(QAction* action, const char* name, QWidget* parent) {
    auto* b = named(new QPushButton(buttonCaption(action), parent), name);
    // QAction::changed reports later changes only, so the starting state has to be copied by hand;
    // without this the button of an action created disabled would look usable until the action
    // next changed.
    b->setEnabled(action->isEnabled());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    // The button is the connection's context object, so Qt drops the connection when the button is
    // destroyed and the lambda never runs with a dead pointer. The signal does not tell which
    // property changed, so state and caption are both copied each time.
    QObject::connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setText(buttonCaption(action));
    });
    return b;
}

// A label and the control it names, kept together when their row wraps.
QWidget* labelledPair(QWidget* parent, const char* caption, const char* labelName,
                      QWidget* control) {
    // The control usually arrives with the page as its parent; adding it to the row's layout moves
    // it under this pair widget. An outer flow layout then sees one item and cannot put the label
    // and its control on different lines.
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    // Layouts have margins by default; with them the pair would sit indented and taller than the
    // plain buttons beside it in the same row.
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = named(new QLabel(QString::fromLatin1(caption), pair), labelName);
    // The buddy is what makes the caption's access key work: "&View:" sends Alt+V to the control,
    // since a label cannot take the focus itself.
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    return pair;
}

// Adds the tab at the end, so the order in which the pages are set up is the order of the tabs.
// Border is used as given, so callers scale it first. The layout is always a QVBoxLayout, and
// callers rely on that when they cast layout() back.
QWidget* page(QTabWidget* tabs, const char* name, const char* caption, int border) {
    auto* p = named(new QWidget(tabs), name);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(border, border, border, border);
    tabs->addTab(p, QString::fromLatin1(caption));
    return p;
}

} // namespace

// Meant to run once per window, before anything uses the members. Within the outer column the
// order of the calls is the order on screen: settings bar, then the pages with the run panel
// beside them, then the status strip.
void MainWindowLayout::setup(QMainWindow* window, int (*scale)(const QWidget*, int)) {
    // Sizes in the setup methods are written as unscaled pixels and pass through the caller's
    // scale function for this window. They are worked out once, during setup; the function object
    // itself is not kept.
    const Scale s = [window, scale](int pixels) { return scale(window, pixels); };
    setupActions(window);
    setupMenus(window);
    auto* form = named(new QWidget(window), "CentralWidget");
    window->setCentralWidget(form);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(s(12), s(12), s(12), s(12));
    setupSettingsBar(form, outer);
    auto* top = new QHBoxLayout;
    // The stretch of 1 gives all spare height to this row, while the settings bar and the status
    // strip keep the height they need. The tab control's stretch below does the same for the width
    // against the run panel.
    outer->addLayout(top, 1);
    mainPageControl = named(new QTabWidget(form), "MainPageControl");
    top->addWidget(mainPageControl, 1);
    setupProjectsPage(s);
    setupHistoryPage(s);
    setupLogPage(s);
    setupAboutPage(s);
    setupRunPanel(form, top, s);
    setupStatusStrip(form, outer, s);
    WheelGuard::install(window);
}

// Actions created with false stay greyed out, together with their buttons and menu entries, until
// other code enables them. Access keys need to be unique only within a menu: "Delete A&ll Items"
// and "Select A&ll" share L because they never appear in the same one. A new entry needs a letter
// still free in each menu that lists it.
void MainWindowLayout::setupActions(QWidget* form) {
    addProjectAction = makeAction(form, "AddProjectAction", "&Add...", true);
    copyProjectAction = makeAction(form, "CopyProjectAction", "&Copy...", false);
    editProjectAction = makeAction(form, "EditProjectAction", "&Edit...", false);
    deleteProjectAction = makeAction(form, "DeleteProjectAction", "&Delete", false);
    openSourceFolderAction =
        makeAction(form, "OpenSourceFolderAction", "Explore &Src. Folder", false);
    openOutputFolderAction =
        makeAction(form, "OpenOutputFolderAction", "Explore Ou&t. Folder", false);
    checkAllProjectsAction = makeAction(form, "CheckAllProjectsAction", "Select A&ll", true);
    unCheckAllProjectsAction = makeAction(form, "UnCheckAllProjectsAction", "U&nselect All", true);
    openZipFileAction = makeAction(form, "OpenZIPFileAction", "E&xplore ZIP File", false);
    copyZipFileVersionAction = makeAction(form, "CopyZIPFileVersionAction", "&Copy Version", false);
    deleteZipFilesAction = makeAction(form, "DeleteZIPFilesAction", "Delete C&hecked Items", true);
    deleteAllZipFilesAction =
        makeAction(form, "DeleteAllZIPFilesAction", "Delete A&ll Items", true);
    selectAllZipFilesAction = makeAction(form, "SelectAllZIPFilesAction", "Select &All", true);
    unselectAllZipFilesAction =
        makeAction(form, "UnselectAllZIPFilesAction", "U&nselect All", true);
    openArchiveAction = makeAction(form, "OpenArchiveAction", "&Open ZIP File", false);
    testArchiveAction = makeAction(form, "TestArchiveAction", "&Test ZIP File", false);
    deleteZipFileAction = makeAction(form, "DeleteZIPFileAction", "&Delete", false);
    undoDeleteAction = makeAction(form, "UndoDeleteAction", "&Undo Delete", false);

    createZipFilesAction = makeAction(form, "CreateZIPFilesAction", "&Create ZIP Files", true);
    stopAction = makeAction(form, "StopAction", "&Stop", false);
    closeAction = makeAction(form, "CloseAction", "Close", true);
    quitAction = makeAction(form, "QuitAction", "&Quit", true);
    readmeAction = makeAction(form, "ReadmeAction", "&User Guide (README)", true);
    undoDeleteProjectAction =
        makeAction(form, "UndoDeleteProjectAction", "&Undo Delete Project", false);
    aboutAction = makeAction(form, "AboutAction", "&About", true);

    // The keys users of desktop programs expect. Enter edits too, but only
    // in the projects list (CheckListView::rowActivated): elsewhere Return
    // belongs to the field that has it. Del acts only in the projects list,
    // where it is clear what it deletes; in a text field it deletes text.
    addProjectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    editProjectAction->setShortcut(QKeySequence(Qt::Key_F2));
    copyProjectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    deleteProjectAction->setShortcut(QKeySequence(Qt::Key_Delete));
    deleteProjectAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    createZipFilesAction->setShortcut(QKeySequence(Qt::Key_F5));
    // Qt does not act on the shortcut of a disabled action, so while Stop is disabled Escape is
    // not taken by it.
    stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // On macOS this role moves the entry into the application menu, where users look for it;
    // elsewhere it stays under File.
    quitAction->setMenuRole(QAction::QuitRole);
    // A standard key rather than a fixed one: Qt picks the platform's own help key, F1 on Windows
    // for example. Undo further down works the same way.
    readmeAction->setShortcut(QKeySequence::HelpContents);
    // Del on a history row deletes that entry, as it does a project in the
    // projects list; Ctrl+Z brings back the last deletion (a text field
    // that has the focus keeps Ctrl+Z for its own undo).
    deleteZipFileAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // Two actions use Del. With the default window-wide context Qt would find the key ambiguous
    // and trigger neither; this context limits each to the widgets the action was added to and
    // their children, so the focus decides which one runs.
    deleteZipFileAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    undoDeleteAction->setShortcut(QKeySequence::Undo);

    // The context menus take the very actions that the menu bar gets in setupMenus, not copies, so
    // an entry is enabled or disabled in both places at once. An action added to one of the two
    // should normally be added to the other.
    projectsPopupMenu = named(new QMenu(form), "ProjectsPopupMenu");
    projectsPopupMenu->addActions(
        {addProjectAction, copyProjectAction, editProjectAction, deleteProjectAction});
    projectsPopupMenu->addSeparator();
    projectsPopupMenu->addActions({openSourceFolderAction, openOutputFolderAction});
    projectsPopupMenu->addSeparator();
    projectsPopupMenu->addActions({checkAllProjectsAction, unCheckAllProjectsAction});
    projectsPopupMenu->addSeparator();
    projectsPopupMenu->addAction(undoDeleteProjectAction);
    zipFilesPopupMenu = named(new QMenu(form), "ZIPFilesPopupMenu");
    zipFilesPopupMenu->addActions(
        {openArchiveAction, openZipFileAction, testArchiveAction, copyZipFileVersionAction});
    zipFilesPopupMenu->addSeparator();
    zipFilesPopupMenu->addActions(
        {deleteZipFileAction, deleteZipFilesAction, deleteAllZipFilesAction, undoDeleteAction});
    zipFilesPopupMenu->addSeparator();
    zipFilesPopupMenu->addActions({selectAllZipFilesAction, unselectAllZipFilesAction});
}

// Needs the actions from setupActions. The menu bar and the toolbar belong to the QMainWindow
// itself, not to the central widget, so they are not part of the layouts built in setup.
void MainWindowLayout::setupMenus(QMainWindow* form) {
    QMenuBar* bar = form->menuBar();
    bar->setObjectName(QStringLiteral("MainMenuBar"));
    // The top-level access keys are F, P, B, S and H. Help has the H, so History answers to S; a
    // new menu needs another letter.
    fileMenu = named(bar->addMenu(QStringLiteral("&File")), "FileMenu");
    fileMenu->addAction(quitAction);
    projectMenu = named(bar->addMenu(QStringLiteral("&Project")), "ProjectMenu");
    projectMenu->addActions({addProjectAction, copyProjectAction, editProjectAction,
                             deleteProjectAction, undoDeleteProjectAction});
    projectMenu->addSeparator();
    projectMenu->addActions({openSourceFolderAction, openOutputFolderAction});
    projectMenu->addSeparator();
    projectMenu->addActions({checkAllProjectsAction, unCheckAllProjectsAction});
    buildMenu = named(bar->addMenu(QStringLiteral("&Build")), "BuildMenu");
    buildMenu->addActions({createZipFilesAction, stopAction});
    historyMenu = named(bar->addMenu(QStringLiteral("Hi&story")), "HistoryMenu");
    historyMenu->addActions(
        {openArchiveAction, openZipFileAction, testArchiveAction, copyZipFileVersionAction});
    historyMenu->addSeparator();
    historyMenu->addActions(
        {deleteZipFileAction, deleteZipFilesAction, deleteAllZipFilesAction, undoDeleteAction});
    historyMenu->addSeparator();
    historyMenu->addActions({selectAllZipFilesAction, unselectAllZipFilesAction});
    helpMenu = named(bar->addMenu(QStringLiteral("&Help")), "HelpMenu");
    helpMenu->addActions({readmeAction, aboutAction});

    // QMainWindow::saveState and restoreState recognise a toolbar by its object name, so changing
    // the name makes a stored state no longer match.
    mainToolBar = named(form->addToolBar(QStringLiteral("Main")), "MainToolBar");
    mainToolBar->setMovable(false);
    // The actions get no icons here, so the buttons show their text alone.
    mainToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mainToolBar->addActions(
        {addProjectAction, editProjectAction, copyProjectAction, deleteProjectAction});
    mainToolBar->addSeparator();
    mainToolBar->addActions({createZipFilesAction, stopAction});
}

// Shown above the pages while a settings file cannot be read whole.
void MainWindowLayout::setupSettingsBar(QWidget* form, QVBoxLayout* outer) {
    settingsBar = named(new QFrame(form), "SettingsBar");
    settingsBar->setFrameShape(QFrame::StyledPanel);
    // A child widget does not paint its own background by default; without this the background
    // role set next would have no visible effect. The two roles are the palette's tooltip pair, so
    // text and background go together under light and dark themes.
    settingsBar->setAutoFillBackground(true);
    settingsBar->setBackgroundRole(QPalette::ToolTipBase);
    settingsBar->setForegroundRole(QPalette::ToolTipText);
    auto* l = new QHBoxLayout(settingsBar);
    settingsBarLabel = named(new QLabel(settingsBar), "SettingsBarLabel");
    // A long message grows downwards instead of forcing the window wider.
    settingsBarLabel->setWordWrap(true);
    settingsBarLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingsBarLabel->setForegroundRole(QPalette::ToolTipText);
    l->addWidget(settingsBarLabel, 1);
    settingsSaveOverButton = named(new QPushButton(QStringLiteral("&Save Over It"), settingsBar),
                                   "SettingsSaveOverButton");
    settingsReloadButton =
        named(new QPushButton(QStringLiteral("&Reload"), settingsBar), "SettingsReloadButton");
    l->addWidget(settingsSaveOverButton);
    l->addWidget(settingsReloadButton);
    // A hidden widget takes no room in a layout, so the pages start at the top until the bar is
    // shown.
    settingsBar->hide();
    outer->addWidget(settingsBar);
}

void MainWindowLayout::setupProjectsPage(const Scale& s) {
    projectsTabSheet = page(mainPageControl, "ProjectsTabSheet", "Projects", s(12));
    auto* l = static_cast<QVBoxLayout*>(projectsTabSheet->layout());
    // The rows wrap on a narrow window rather than widen it.
    auto* bar = new FlowLayout;
    groupComboBox = named(new PopupComboBox(projectsTabSheet), "GroupComboBox");
    groupComboBox->setMinimumWidth(s(120));
    // An item added to an empty combo box becomes the current one, so the list starts on this
    // entry, at index 0. Groups added after it start at index 1.
    groupComboBox->addItem(QStringLiteral("<All projects>"));
    bar->addWidget(labelledPair(projectsTabSheet, "&View:", "GroupLabel", groupComboBox));
    // A plain button, not one from actionButton: that helper would take over the action's caption,
    // "Select All", and write it again at each change of the action.
    checkAllProjectsButton = named(new QPushButton(QStringLiteral("Check All"), projectsTabSheet),
                                   "CheckAllProjectsButton");
    unCheckAllProjectsButton =
        named(new QPushButton(QStringLiteral("Uncheck All"), projectsTabSheet),
              "UnCheckAllProjectsButton");
    bar->addWidget(checkAllProjectsButton);
    bar->addWidget(unCheckAllProjectsButton);
    projectsSelectedLabel =
        named(new QLabel(QStringLiteral("0 checked."), projectsTabSheet), "ProjectsSelectedLabel");
    bar->addWidget(projectsSelectedLabel);
    l->addLayout(bar);

    projectsListView = named(new CheckListView(projectsTabSheet), "ProjectsListView");
    projectsListView->setProjectDrops(true);
    projectsListView->setAccessibleName(QStringLiteral("Projects"));
    // The list is the only stretched item on the page, so it gains or loses height with the window
    // while the rows around it keep theirs.
    l->addWidget(projectsListView, 1);

    auto* buttons = new FlowLayout;
    buttons->addWidget(actionButton(addProjectAction, "AddProjectButton", projectsTabSheet));
    buttons->addWidget(actionButton(copyProjectAction, "CopyProjectButton", projectsTabSheet));
    buttons->addWidget(actionButton(editProjectAction, "EditProjectButton", projectsTabSheet));
    buttons->addWidget(actionButton(deleteProjectAction, "DeleteProjectButton", projectsTabSheet));
    buttons->addWidget(
        actionButton(openSourceFolderAction, "OpenSourceFolderButton", projectsTabSheet));
    buttons->addWidget(
        actionButton(openOutputFolderAction, "OpenOutputFolderButton", projectsTabSheet));
    l->addLayout(buttons);
    // One row for the output folder, so that on a short screen (1280x800 at
    // scale 2) the list above keeps room for five projects.
    auto* outDirRow = new QHBoxLayout;
    auto* outDirLabel = named(
        new QLabel(QStringLiteral("&Output Folder ({OutDir}):"), projectsTabSheet), "OutDirLabel");
    outDirRow->addWidget(outDirLabel);
    outDirEdit = named(new QLineEdit(projectsTabSheet), "OutDirEdit");
    // Makes Alt+O reach the field. The buddy can be set only now because the label is created
    // before the field, to stand left of it in the row.
    outDirLabel->setBuddy(outDirEdit);
    outDirRow->addWidget(outDirEdit, 1);
    outDirExploreButton =
        named(new QPushButton(QStringLiteral("Explore"), projectsTabSheet), "OutDirExploreButton");
    outDirBrowseButton =
        named(new QPushButton(QStringLiteral("Browse..."), projectsTabSheet), "OutDirBrowseButton");
    outDirRow->addWidget(outDirExploreButton);
    outDirRow->addWidget(outDirBrowseButton);
    l->addLayout(outDirRow);
}

void MainWindowLayout::setupHistoryPage(const Scale& s) {
    zipFilesTabSheet = page(mainPageControl, "ZIPFilesTabSheet", "ZIP Files", s(12));
    auto* l = static_cast<QVBoxLayout*>(zipFilesTabSheet->layout());
    auto* bar = new FlowLayout;
    periodComboBox = named(new QComboBox(zipFilesTabSheet), "PeriodComboBox");
    // MainWindow::periodComboBoxChoose receives an index, so the order counts: 0 is "All Data", 1
    // "Today" and 8 "Previous Year". Inserting or moving an entry shifts the indexes after it, and
    // code that reads them has to follow.
    periodComboBox->addItems({QStringLiteral("All Data"), QStringLiteral("Today"),
                              QStringLiteral("Yesterday"), QStringLiteral("This Week"),
                              QStringLiteral("Previous Week"), QStringLiteral("This Month"),
                              QStringLiteral("Previous Month"), QStringLiteral("This Year"),
                              QStringLiteral("Previous Year")});
    periodComboBox->setMinimumWidth(s(130));
    bar->addWidget(labelledPair(zipFilesTabSheet, "&View:", "PeriodLabel", periodComboBox));
    checkAllZipFilesButton = named(new QPushButton(QStringLiteral("Check All"), zipFilesTabSheet),
                                   "CheckAllZIPFilesButton");
    unCheckAllZipFilesButton =
        named(new QPushButton(QStringLiteral("Uncheck All"), zipFilesTabSheet),
              "UnCheckAllZIPFilesButton");
    bar->addWidget(checkAllZipFilesButton);
    bar->addWidget(unCheckAllZipFilesButton);
    zipSelectedLabel =
        named(new QLabel(QStringLiteral("0 checked."), zipFilesTabSheet), "ZIPSelectedLabel");
    bar->addWidget(zipSelectedLabel);
    historySearchEdit = named(new QLineEdit(zipFilesTabSheet), "HistorySearchEdit");
    historySearchEdit->setPlaceholderText(QStringLiteral("Any text in the row"));
    // Has to come before the lookup below, because the line edit creates its clear action only
    // when the button is enabled. The action is found by a name internal to Qt; should it not be
    // found, the field still works and only the spoken name is left out.
    historySearchEdit->setClearButtonEnabled(true);
    // The clear button is a tool button inside the field; screen readers
    // announce it by this name.
    if (auto* clear = historySearchEdit->findChild<QAction*>(
            QStringLiteral("_q_qlineeditclearaction"), Qt::FindDirectChildrenOnly))
        clear->setText(QStringLiteral("Clear search"));
    historySearchEdit->setMinimumWidth(s(160));
    bar->addWidget(
        labelledPair(zipFilesTabSheet, "S&earch:", "HistorySearchLabel", historySearchEdit));
    l->addLayout(bar);

    zipListView = named(new CheckListView(zipFilesTabSheet), "ZIPListView");
    // Gives the Del shortcut its place: with the widget-and-children context set in setupActions,
    // the key works while this list has the focus. Being in the menus is not enough for that.
    zipListView->addAction(deleteZipFileAction);
    zipListView->setAccessibleName(QStringLiteral("Created ZIP files"));
    l->addWidget(zipListView, 1);

    auto* buttons = new FlowLayout;
    buttons->addWidget(actionButton(openArchiveAction, "OpenArchiveButton", zipFilesTabSheet));
    buttons->addWidget(actionButton(openZipFileAction, "OpenZIPFileButton", zipFilesTabSheet));
    buttons->addWidget(actionButton(testArchiveAction, "TestArchiveButton", zipFilesTabSheet));
    buttons->addWidget(
        actionButton(copyZipFileVersionAction, "CopyZIPFileVersionButton", zipFilesTabSheet));
    buttons->addWidget(
        actionButton(deleteZipFilesAction, "DeleteZIPFilesButton", zipFilesTabSheet));
    buttons->addWidget(
        actionButton(deleteAllZipFilesAction, "DeleteAllZIPFilesButton", zipFilesTabSheet));
    buttons->addWidget(actionButton(undoDeleteAction, "UndoDeleteButton", zipFilesTabSheet));
    l->addLayout(buttons);
}

void MainWindowLayout::setupLogPage(const Scale& s) {
    logTabSheet = page(mainPageControl, "LogTabSheet", "Log", s(12));
    logMemo = named(new QPlainTextEdit(logTabSheet), "LogMemo");
    // Read-only still lets the user select and copy text, which a disabled field would not.
    logMemo->setReadOnly(true);
    logMemo->setAccessibleName(QStringLiteral("Build log"));
    // Long lines wrap, a path without blanks anywhere, so the log never
    // scrolls sideways while it fills.
    logMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    logMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the text does not change when the log outgrows the view;
    // a bar appearing at that moment would wrap all the lines anew.
    logMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logTabSheet->layout()->addWidget(logMemo);
}

void MainWindowLayout::setupAboutPage(const Scale& s) {
    aboutTabSheet = page(mainPageControl, "AboutTabSheet", "About", 0);
    auto* l = static_cast<QVBoxLayout*>(aboutTabSheet->layout());
    // Replaces the border of 0 given to page() above with the wider margin of this page.
    l->setContentsMargins(s(24), s(24), s(24), s(24));
    auto* head = new QHBoxLayout;
    iconImage = named(new QLabel(aboutTabSheet), "IconImage");
    iconImage->setFixedSize(32, 32);
    head->addWidget(iconImage, 0, Qt::AlignTop);
    head->addSpacing(s(12));
    auto* texts = new QVBoxLayout;
    titleLabel = named(new QLabel(aboutTabSheet), "TitleLabel");
    QFont big = titleLabel->font();
    big.setBold(true);
    // One and a half times the label's normal size, so a 10 point font gives a 15 point title and
    // a larger system font enlarges it in step.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    titleLabel->setFont(big);
    copyrightLabel = named(new QLabel(aboutTabSheet), "CopyrightLabel");
    linkLabel = named(new LinkLabel(QString(), aboutTabSheet), "LinkLabel");
    editionLabel = named(new QLabel(aboutTabSheet), "EditionLabel");
    // The casts give the braced list a single element type, without which the loop does not
    // compile. AlignLeft keeps each label as wide as its text, so the link's hand cursor and
    // clicks do not extend over the empty space to its right.
    for (QWidget* w : {static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(copyrightLabel),
                       static_cast<QWidget*>(linkLabel), static_cast<QWidget*>(editionLabel)})
        texts->addWidget(w, 0, Qt::AlignLeft);
    texts->addStretch(1);
    head->addLayout(texts, 1);
    l->addLayout(head, 1);
}

// The build buttons and the schedule, right of the pages.
void MainWindowLayout::setupRunPanel(QWidget* form, QHBoxLayout* top, const Scale& s) {
    // A column that goes to the right of the tab control, because setup adds the tabs to Top
    // first. Its only margin is the gap on the left.
    auto* right = new QVBoxLayout;
    auto* rightPanel = new QWidget(form);
    rightPanel->setObjectName(QStringLiteral("RightPanel"));
    // As wide as its widest control, and no wider: the pages take the rest.
    rightPanel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    rightPanel->setLayout(right);
    right->setContentsMargins(s(12), 0, 0, 0);
    top->addWidget(rightPanel);
    createZipFilesButton = actionButton(createZipFilesAction, "CreateZIPFilesButton", rightPanel);
    // Starts from the font the button already has, so only the weight changes and the user's
    // family and size stay.
    QFont bold = createZipFilesButton->font();
    bold.setBold(true);
    createZipFilesButton->setFont(bold);
    createZipFilesButton->setMinimumHeight(s(36));
    stopButton = actionButton(stopAction, "StopButton", rightPanel);
    right->addSpacing(s(22));
    right->addWidget(createZipFilesButton);
    right->addWidget(stopButton);
    right->addSpacing(s(16));
    // The three radio buttons exclude one another because they share rightPanel as their parent,
    // which is how Qt groups them without a QButtonGroup. Moving one into a container of its own
    // would let two be checked at once.
    exportNowRadioButton =
        named(new QRadioButton(QStringLiteral("Now"), rightPanel), "ExportNowRadioButton");
    exportNowRadioButton->setChecked(true);
    everyDayRadioButton =
        named(new QRadioButton(QStringLiteral("Every day"), rightPanel), "EveryDayRadioButton");
    right->addWidget(exportNowRadioButton);
    right->addWidget(everyDayRadioButton);
    auto* at = new QHBoxLayout;
    at->setContentsMargins(s(18), 0, 0, 0);
    auto* atLabel = new QLabel(QStringLiteral("a&t"), rightPanel);
    at->addWidget(atLabel);
    hourSpinBox = named(new TwoDigitSpinBox(rightPanel), "HourSpinBox");
    hourSpinBox->setRange(0, 23);
    hourSpinBox->setAccessibleName(QStringLiteral("Hour of the daily build"));
    atLabel->setBuddy(hourSpinBox);
    minuteSpinBox = named(new TwoDigitSpinBox(rightPanel), "MinuteSpinBox");
    minuteSpinBox->setRange(0, 59);
    minuteSpinBox->setAccessibleName(QStringLiteral("Minute of the daily build"));
    // Each box wraps on its own: stepping the minutes up from 59 gives 00 and leaves the hour
    // alone, and stepping the hour down from 00 gives 23.
    for (QSpinBox* box : {hourSpinBox, minuteSpinBox}) {
        // Past the last value comes the first, as on a clock.
        box->setWrapping(true);
        at->addWidget(box, 1);
    }
    right->addLayout(at);
    minutesPeriodRadioButton =
        named(new QRadioButton(QStringLiteral("Every"), rightPanel), "MinutesPeriodRadioButton");
    right->addWidget(minutesPeriodRadioButton);
    auto* every = new QHBoxLayout;
    every->setContentsMargins(s(18), 0, 0, 0);
    // A plain spin box, since padding to two digits has no meaning here: the upper limit is 7 * 24
    // * 60 = 10080 minutes. The lower limit is the export loop's own constant, so the field cannot
    // offer less than that value.
    minutesSpinBox = named(new QSpinBox(rightPanel), "MinutesSpinBox");
    // A week at most: a longer pause is a daily build's job.
    minutesSpinBox->setRange(kMinExportMinutes, 7 * 24 * 60);
    // Set after the range, as a spin box forces a value into the range it has at that moment.
    minutesSpinBox->setValue(10);
    minutesSpinBox->setAccessibleName(QStringLiteral("Minutes between builds"));
    every->addWidget(minutesSpinBox);
    // The label stands after its box, so that the row reads "10 minutes"; its access key still
    // leads to the box.
    auto* minutesLabel = new QLabel(QStringLiteral("&minutes"), rightPanel);
    minutesLabel->setBuddy(minutesSpinBox);
    every->addWidget(minutesLabel);
    every->addStretch(1);
    right->addLayout(every);
    // Takes up the spare height, which pushes Close to the bottom of the panel, away from the
    // build buttons.
    right->addStretch(1);
    closeButton = actionButton(closeAction, "CloseButton", rightPanel);
    right->addWidget(closeButton);
}

void MainWindowLayout::setupStatusStrip(QWidget* form, QVBoxLayout* outer, const Scale& s) {
    auto* bottom = new QHBoxLayout;
    auto* bottomPanel = new QWidget(form);
    bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    // The height is fixed so that the pages above do not jump when the progress bar appears or
    // goes. The top margin lies inside it: at scale 1, 29 - 6 leaves 23 pixels for the controls.
    bottomPanel->setFixedHeight(s(29));
    bottomPanel->setLayout(bottom);
    bottom->setContentsMargins(0, s(6), 0, 0);
    statusLabel = named(new QLabel(QStringLiteral("Completed."), bottomPanel), "StatusLabel");
    // A label guesses by default whether its text is markup; a path or message that looks like
    // HTML would then be shown formatted instead of as written.
    statusLabel->setTextFormat(Qt::PlainText);
    // A long path must not widen the window.
    statusLabel->setMinimumWidth(1);
    // Ignored makes the layout disregard the text's length: the label gets the width that is left
    // over, and text that does not fit is cut off.
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(statusLabel, 1);
    progressLabel = named(new QLabel(bottomPanel), "ProgressLabel");
    progressBar = named(new QProgressBar(bottomPanel), "ProgressBar");
    // A range from 0 to 0 makes Qt show a moving busy indicator instead of a share done. To show
    // real progress, a range with a maximum above 0 has to be set first.
    progressBar->setRange(0, 0);
    progressBar->setTextVisible(false);
    progressBar->setMaximumWidth(s(200));
    // Label and bar start hidden, which leaves the whole strip to the status text until a run has
    // progress to show.
    progressLabel->hide();
    progressBar->hide();
    bottom->addWidget(progressLabel);
    bottom->addWidget(progressBar);
    outer->addWidget(bottomPanel);
}
