/*
 * Gives windows a shared set of helpers: message boxes, folder and file pickers, placement on
 * screen, and files dropped onto controls. Dropping rests on chains of event filters, one chain
 * per control, in which only the newest link is installed in Qt and passes on to the older ones
 * what it does not consume. A control registered for dropping gets its link when the window is
 * shown, or at once if it is already visible. A drop then runs through the drop handler to a
 * callback, and to the default action unless the callback claims the file.
 */
#include "ui/BaseDialog.h"

#include "ui/WindowPlacement.h"

#include "engine/TagExpansion.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

// The local files of a drag, in the order the source gives them; empty when
// the drag carries no local file (text, web links, rows of another view).
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

// ---------------------------------------------------------------------------
// EventHook

EventHook::EventHook(QWidget* control, EventHookFunction hookFunction,
                     std::unique_ptr<EventHook> nextHook)
    : m_control(control), m_nextHook(std::move(nextHook)), m_hookFunction(std::move(hookFunction)) {
    // In a scroll area the mouse and drag events go to the viewport widget, not to the area
    // itself, so a filter on the control alone would miss them.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        m_viewport = area->viewport();
    // The older link comes off before this one goes on: with both installed, Qt would call the
    // older link directly and again through passOn.
    if (m_nextHook)
        m_nextHook->detach();
    attach();
}

EventHook::~EventHook() {
    // Hand the control back to the handler this link replaced; the older
    // link, destroyed next, then restores the control's own handling.
    detach();
    if (m_nextHook)
        m_nextHook->attach();
    m_nextHook.reset();
}

void EventHook::attach() {
    if (m_control)
        m_control->installEventFilter(this);
    if (m_viewport)
        m_viewport->installEventFilter(this);
}

void EventHook::detach() {
    if (m_control)
        m_control->removeEventFilter(this);
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

bool EventHook::handleEvent(QEvent* msg) {
    // The function gets m_control even when the event came to the viewport, so a hook on a tree
    // sees the tree. Returning true ends the event here: neither older links nor the control
    // receive it.
    if (m_hookFunction && m_hookFunction(m_control, this, msg))
        return true;
    return passOn(msg);
}

bool EventHook::passOn(QEvent* msg) {
    // With no older link, false lets Qt deliver the event to the control.
    return m_nextHook ? m_nextHook->handleEvent(msg) : false;
}

bool EventHook::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_control && watched != m_viewport)
        return false;
    return handleEvent(event);
}

// ---------------------------------------------------------------------------
// FormSupport

FormSupport::FormSupport(QWidget* form) : m_form(form) {}

QString FormSupport::caption() const {
    return m_form->windowTitle();
}

FormSupport::~FormSupport() {
    // Every chain goes before the controls do (the window's QWidget base,
    // which owns them, is destroyed after this), restoring their own handling.
    m_hookedControls.clear();
}

void FormSupport::warning(const QString& msg) {
    QMessageBox box(QMessageBox::Warning, caption(), msg, QMessageBox::Ok, m_form);
    box.setObjectName(QStringLiteral("WarningBox"));
    fitTitle(box);
    box.exec();
}

bool FormSupport::confirm(const QString& confirmTitle, const QString& confirmQuery,
                          bool yesIsDefault) {
    // Anything but Yes counts as a refusal, including closing the box.
    QMessageBox box(QMessageBox::Question, confirmTitle, confirmQuery,
                    QMessageBox::Yes | QMessageBox::No, m_form);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    fitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

void FormSupport::errorBox(const QString& title, const QString& msg) {
    QMessageBox box(QMessageBox::Critical, title, msg, QMessageBox::Ok, m_form);
    box.setObjectName(QStringLiteral("ErrorBox"));
    fitTitle(box);
    box.exec();
}

int FormSupport::titleWidth(const QMessageBox& box) {
    const QFontMetrics metrics(box.font());
    // A bar holds the window icon, a close button (often a help or maximise
    // one too) and the padding around them: about six lines' height.
    return metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
}

void FormSupport::fitTitle(QMessageBox& box) {
    // The box sets its own fixed size from its layout's least size when
    // shown, so the width goes into the layout, never beyond the screen.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid there is nowhere to put the spacer, and the box keeps its usual width.
    if (!grid)
        return;
    int width = titleWidth(box);
    if (const QScreen* where = box.screen())
        width = std::min(width, where->availableGeometry().width());
    // The spacer goes into a new last row across all columns, so it widens the box as a whole
    // without shifting the icon, text or buttons. It has no height of its own, and the layout
    // takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Only an empty string fails; one made of blanks passes. The warning is modal, so false comes back
// after the user has dismissed it.
bool FormSupport::checkNotEmpty(const QString& value, const QString& name) {
    if (!value.isEmpty())
        return true;
    warning(QStringLiteral("Please, enter ") + name);
    return false;
}

// ---- list views -----------------------------------------------------------

QTreeWidgetItem* FormSupport::selectedItem(const QTreeWidget* listView) {
    // Looks at top-level rows only: with several selected the uppermost wins, and a selected child
    // row is not found.
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        if (listView->topLevelItem(i)->isSelected())
            return listView->topLevelItem(i);
    return nullptr;
}

// ---- tags -----------------------------------------------------------------

QString FormSupport::expandFolderName(const QString& s, const QString& outDir,
                                      const QString& projectName, const QString& version) {
    // The leading :: reaches the free function; without it this method would call itself without
    // end.
    return ::expandFolderName(s, outDir, projectName, version);
}

// ---- hooks and dropped files ----------------------------------------------

void FormSupport::addEventHook(QWidget* control, EventHookFunction hookFunction) {
    for (auto& head : m_hookedControls)
        if (head->control() == control) {
            // The present head is moved into the new link, which then takes its slot. The hook
            // added last therefore sees an event first, and a control keeps a single entry in the
            // list.
            head = std::make_unique<EventHook>(control, std::move(hookFunction), std::move(head));
            return;
        }
    m_hookedControls.push_back(
        std::make_unique<EventHook>(control, std::move(hookFunction), nullptr));
}

void FormSupport::enableDroppingFile(QWidget* control) {
    if (!control)
        return;
    for (const auto& known : m_dropFileCtrls)
        if (known == control)
            return;
    m_dropFileCtrls << control;
    control->setAcceptDrops(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->setAcceptDrops(true);
    // Before the window is visible the control is only noted, and showEvent hooks it later; a
    // visible window may get no further show event, so it is hooked now.
    if (m_form->isVisible())
        hookDropTargets();
}

void FormSupport::hookDropTargets() {
    for (const auto& control : m_dropFileCtrls) {
        // This runs at every show, so controls already hooked are skipped; otherwise each show
        // would lengthen their chains by one link.
        if (!control || m_dropHooked.contains(control.data()))
            continue;
        m_dropHooked << control.data();
        addEventHook(control, [this](QWidget* c, EventHook* h, QEvent* e) {
            return handleDropFiles(c, h, e);
        });
    }
}

// ---------------------------------------------------------------------------
// BaseDialog

BaseDialog::BaseDialog(QWidget* parent) : QDialog(parent), FormSupport(this) {}

// formShow runs before the placement so that whatever it changes in the window counts in the size
// hint. A remembered placement takes precedence over centring. Spontaneous events come from the
// window system, as when a minimised window returns, and must not move a window the user has
// placed.
void BaseDialog::showEvent(QShowEvent* event) {
    hookDropTargets();
    formShow();
    if (m_viewState && !event->spontaneous()) {
        m_viewState->restoreWindow(this, m_placementKey, sizeHint());
    } else if (m_centred && !event->spontaneous()) {
        if (QScreen* where = screen()) {
            // The size must be final before centring, since rect() enters the sum: a 400 x 300
            // dialog on a free area of 1920 x 1040 at the origin goes to (959 - 199, 519 - 149) =
            // (760, 370).
            adjustSize();
            move(where->availableGeometry().center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

void BaseDialog::hideEvent(QHideEvent* event) {
    if (m_viewState && !event->spontaneous())
        m_viewState->saveWindow(this, m_placementKey);
    QDialog::hideEvent(event);
}

// Only the pointer is kept, so the state must stay alive while the dialog can still be shown or
// hidden. Call it before the first show for the stored placement to apply there.
void BaseDialog::rememberPlacement(ViewState* state, const QString& key) {
    m_viewState = state;
    m_placementKey = key;
}

bool FormSupport::handleDropFiles(QWidget* control, EventHook* /*Handler*/, QEvent* msg) {
    const QEvent::Type type = msg->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // Drag-enter and drag-move events derive from QDropEvent, so the cast holds for the three
    // types let through above.
    auto* drop = static_cast<QDropEvent*>(msg);
    const QStringList files = droppedFiles(drop->mimeData());
    if (files.isEmpty())
        return false;
    // A drag of files is ours: Qt's own handlers would paste the file
    // addresses into an edit box or treat them as rows, so it stops here.
    if (type != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    // A tree gains a row per file, but an edit box holds one name: dropping a and b leaves b
    // there, unless the callback handles them otherwise.
    for (const QString& file : files) {
        if (auto* listView = qobject_cast<QTreeWidget*>(control))
            doAddInputFile(listView, file);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            doSetInputFile(edit, file);
    }
    drop->acceptProposedAction();
    return true;
}

void FormSupport::doAddInputFile(QTreeWidget* listView, const QString& fileName) {
    bool handled = false;
    // The callback sets handled to suppress the default row; in that case doInputFileItemAdded is
    // not called either.
    if (m_onAddInputFile)
        m_onAddInputFile(listView, fileName, handled);
    if (handled || !listView)
        return;
    // Constructing the item with the tree as parent appends it as the last top-level row and gives
    // the tree ownership.
    auto* item = new QTreeWidgetItem(listView);
    item->setText(0, fileName);
    doInputFileItemAdded(listView, fileName, item);
}

void FormSupport::doSetInputFile(QLineEdit* edit, const QString& fileName) {
    bool handled = false;
    if (m_onSetInputFile)
        m_onSetInputFile(edit, fileName, handled);
    if (handled || !edit)
        return;
    edit->setText(fileName);
}

void FormSupport::doInputFileItemAdded(QTreeWidget* listView, const QString& fileName,
                                       QTreeWidgetItem* item) {
    if (m_onInputFileItemAdded)
        m_onInputFileItemAdded(listView, fileName, item);
}

// ---- dialogs and frame ----------------------------------------------------

std::optional<QString> FormSupport::browseForFolder(const QString& start) {
    QFileDialog browser(m_form, QStringLiteral("Browse for Folder"), start);
    browser.setObjectName(QStringLiteral("FolderBrowser"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty optional means the user cancelled or nothing was selected, so callers can leave
    // their present folder alone.
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty())
        return std::nullopt;
    return browser.selectedFiles().first();
}

// Returns the dialog without running it. The parent deletes it; with a null parent that falls to
// the caller.
QFileDialog* FormSupport::makeOpenFileDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open File"));
    dialog->setObjectName(QStringLiteral("OpenFileDialog"));
    // "*" rather than "*.*": on this system a file need not have a dot.
    dialog->setNameFilter(QStringLiteral("All files (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

int FormSupport::scaled(int pixels) const {
    // An 11-pixel Tahoma line is 13 pixels high.
    const int line = QFontMetrics(m_form->font()).height();
    // Multiplies before dividing to keep the fraction: at a line height of 19, 100 pixels become
    // 1900 / 13 = 146. Smaller fonts never shrink the measure.
    return line <= 13 ? pixels : pixels * line / 13;
}

void BaseDialog::setDialogFrame() {
    // CustomizeWindowHint drops the default title bar buttons, leaving the title and close button
    // named here. Call this before showing, because setWindowFlags hides a visible window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    m_centred = true;
}
