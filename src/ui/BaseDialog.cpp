#include "ui/BaseDialog.h"

#include "engine/TagExpansion.h"
#include "store/NameValueList.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>
#include <QUrl>

namespace {

const char* const checkBoxesProperty = "qxCheckBoxes";

// Repainting stays off while rows are added, filled or deleted, and comes
// back also when the work throws.
class UpdateLock {
public:
    explicit UpdateLock(QWidget* w) : m_widget(w), m_wasOn(w && w->updatesEnabled()) {
        if (m_widget)
            m_widget->setUpdatesEnabled(false);
    }
    ~UpdateLock() {
        if (m_widget && m_wasOn)
            m_widget->setUpdatesEnabled(true);
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

private:
    QWidget* m_widget;
    bool m_wasOn;
};

QString asciiLower(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return r;
}

int readInt(const QString& s, int missing) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : missing;
}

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
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        m_viewport = area->viewport();
    m_replaced = m_nextHook.get();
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
// BaseDialog

BaseDialog::BaseDialog(QWidget* parent) : QDialog(parent) {}

BaseDialog::~BaseDialog() {
    // Every chain goes before the controls do, restoring their own handling.
    m_hookedControls.clear();
}

void BaseDialog::warning(const QString& msg) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), msg, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("WarningBox"));
    box.exec();
}

bool BaseDialog::confirm(const QString& confirmTitle, const QString& confirmQuery) {
    QMessageBox box(QMessageBox::Question, confirmTitle, confirmQuery,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    return box.exec() == QMessageBox::Yes;
}

void BaseDialog::errorBox(const QString& title, const QString& msg) {
    QMessageBox box(QMessageBox::Critical, title, msg, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

bool BaseDialog::checkNotEmpty(const QString& value, const QString& name) {
    if (!value.isEmpty())
        return true;
    warning(QStringLiteral("Please, enter ") + name);
    return false;
}

// ---- list views -----------------------------------------------------------

void BaseDialog::setCheckBoxes(QTreeWidget* listView, bool on) {
    listView->setProperty(checkBoxesProperty, on);
}

bool BaseDialog::hasCheckBoxes(const QTreeWidget* listView) {
    return listView->property(checkBoxesProperty).toBool();
}

QTreeWidgetItem* BaseDialog::selectedItem(const QTreeWidget* listView) {
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        if (listView->topLevelItem(i)->isSelected())
            return listView->topLevelItem(i);
    return nullptr;
}

int BaseDialog::findListItem(QTreeWidget* listView, const QString& caption, bool insensitive) {
    const QString wanted = insensitive ? asciiLower(caption) : caption;
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        const QString text = listView->topLevelItem(i)->text(0);
        if ((insensitive ? asciiLower(text) : text) == wanted)
            return i;
    }
    return -1;
}

bool BaseDialog::checkListItemNotExists(QTreeWidget* listView, int itemIndex,
                                        const QString& caption, bool insensitive,
                                        const QString& name) {
    const int found = findListItem(listView, caption, insensitive);
    if (found >= 0 && found != itemIndex) {
        warning(name + QStringLiteral(" \"") + caption + QStringLiteral("\" already exists."));
        return false;
    }
    return true;
}

bool BaseDialog::checkListItemsChecked(QTreeWidget* listView, const QString& message) {
    if (checkedCount(listView) > 0)
        return true;
    if (!message.isEmpty())
        warning(message);
    return false;
}

QTreeWidgetItem* BaseDialog::addListItem(QTreeWidget* listView, const QStringList& values) {
    if (values.isEmpty())
        return nullptr;
    UpdateLock lock(listView);
    auto* item = new QTreeWidgetItem(listView);
    for (int i = 0; i < std::max(1, listView->columnCount()); ++i)
        item->setText(i, i < values.size() ? values[i] : QString());
    if (hasCheckBoxes(listView)) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    listView->clearSelection();
    listView->setCurrentItem(item);
    item->setSelected(true);
    return item;
}

void BaseDialog::updateSelected(QTreeWidget* listView, const QStringList& values) {
    QTreeWidgetItem* item = selectedItem(listView);
    if (!item || values.isEmpty())
        return;
    item->setText(0, values[0]);
    for (int i = 1; i < listView->columnCount(); ++i) {
        if (i < values.size())
            item->setText(i, values[i]);
        else if (item->columnCount() <= i)
            item->setText(i, QString());
    }
}

bool BaseDialog::deleteSelected(QTreeWidget* listView, const QString& confirmTitle) {
    QTreeWidgetItem* item = selectedItem(listView);
    if (!item)
        return false;
    if (!confirm(confirmTitle, QStringLiteral("Delete \"") + item->text(0) +
                                   QStringLiteral("\".\"\r\n\r\nAre you sure?")))
        return false;
    const int index = listView->indexOfTopLevelItem(item);
    delete item;
    listView->clearSelection();
    const int count = listView->topLevelItemCount();
    if (count > 0) {
        QTreeWidgetItem* next = listView->topLevelItem(std::min(index, count - 1));
        listView->setCurrentItem(next);
        next->setSelected(true);
    }
    return true;
}

void BaseDialog::fillCheckedListView(QTreeWidget* listView, const QStringList& checkedItems,
                                     const QStringList& allItems) {
    UpdateLock lock(listView);
    listView->clear();
    for (const QString& entry : allItems) {
        auto* item = new QTreeWidgetItem(listView, QStringList{entry});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checkedItems.contains(entry) ? Qt::Checked : Qt::Unchecked);
    }
}

void BaseDialog::getAllListItems(QTreeWidget* listView, QStringList& allItems) {
    allItems.clear();
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        allItems << listView->topLevelItem(i)->text(0);
}

void BaseDialog::getCheckedListItems(QTreeWidget* listView, QStringList& checkedItems) {
    checkedItems.clear();
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        if (listView->topLevelItem(i)->checkState(0) == Qt::Checked)
            checkedItems << listView->topLevelItem(i)->text(0);
}

void BaseDialog::deleteAllListItems(QTreeWidget* listView) {
    UpdateLock lock(listView);
    for (int i = listView->topLevelItemCount() - 1; i >= 0; --i)
        delete listView->topLevelItem(i);
}

void BaseDialog::deleteCheckedListItems(QTreeWidget* listView) {
    UpdateLock lock(listView);
    for (int i = listView->topLevelItemCount() - 1; i >= 0; --i)
        if (listView->topLevelItem(i)->checkState(0) == Qt::Checked)
            delete listView->topLevelItem(i);
}

void BaseDialog::checkAllListItems(QTreeWidget* listView) {
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        listView->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void BaseDialog::unCheckAllListItems(QTreeWidget* listView) {
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        listView->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

int BaseDialog::checkedCount(QTreeWidget* listView) {
    int n = 0;
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        if (listView->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++n;
    return n;
}

void BaseDialog::saveListView(QTreeWidget* listView, NameValueList& lst, const QString& name) {
    const int rows = listView->topLevelItemCount();
    const bool checks = hasCheckBoxes(listView);
    for (int r = 0; r < rows; ++r) {
        const QTreeWidgetItem* item = listView->topLevelItem(r);
        const QString row = QString::number(r + 1);
        lst.setValue(name + u'[' + row + QStringLiteral("][0]"), encodeValue(item->text(0)));
        for (int j = 1; j < listView->columnCount() && j < item->columnCount(); ++j)
            lst.setValue(name + u'[' + row + QStringLiteral("][") + QString::number(j) + u']',
                         encodeValue(item->text(j)));
        if (checks)
            lst.setValue(name + QStringLiteral("Checked[") + row + u']',
                         item->checkState(0) == Qt::Checked ? QStringLiteral("1")
                                                            : QStringLiteral("0"));
    }
    lst.setValue(name + u'N', QString::number(rows));
}

void BaseDialog::loadListView(QTreeWidget* listView, NameValueList& lst, const QString& name) {
    UpdateLock lock(listView);
    const int count = readInt(lst.getValue(name + u'N'), 0);
    const bool checks = hasCheckBoxes(listView);
    for (int r = 1; r <= count; ++r) {
        const QString row = QString::number(r);
        const QString caption =
            decodeValue(lst.getValue(name + u'[' + row + QStringLiteral("][0]")));
        if (caption.isEmpty())
            continue;
        auto* item = new QTreeWidgetItem(listView);
        item->setText(0, caption);
        for (int j = 1; j < listView->columnCount(); ++j)
            item->setText(j, decodeValue(lst.getValue(name + u'[' + row + QStringLiteral("][") +
                                                      QString::number(j) + u']')));
        if (checks) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, lst.getValue(name + QStringLiteral("Checked[") + row + u']') ==
                                           QStringLiteral("1")
                                       ? Qt::Checked
                                       : Qt::Unchecked);
        }
    }
}

QString BaseDialog::encodeValue(const QString& value) {
    QString r;
    r.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\t':
            r += QStringLiteral("\\t");
            break;
        case '\n':
            r += QStringLiteral("\\n");
            break;
        case '\r':
            r += QStringLiteral("\\r");
            break;
        case '\\':
            r += QStringLiteral("\\\\");
            break;
        default:
            r += c;
        }
    }
    return r;
}

QString BaseDialog::decodeValue(const QString& value) {
    QString r;
    r.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i == value.size() - 1) {
            r += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 'n':
            r += u'\n';
            break;
        case 'r':
            r += u'\r';
            break;
        case 't':
            r += u'\t';
            break;
        default:
            r += next;
        }
    }
    return r;
}

// ---- tags -----------------------------------------------------------------

QString BaseDialog::expandTags(const QString& s, const QString& projectName,
                               const QString& version) {
    return ::expandTags(s, projectName, version);
}

QString BaseDialog::expandFolderName(const QString& s, const QString& outDir,
                                     const QString& projectName, const QString& version) {
    return ::expandFolderName(s, outDir, projectName, version);
}

// ---- hooks and dropped files ----------------------------------------------

EventHook* BaseDialog::hookOf(const QWidget* control) const {
    for (const auto& head : m_hookedControls)
        if (head->control() == control)
            return head.get();
    return nullptr;
}

void BaseDialog::addEventHook(QWidget* control, EventHookFunction hookFunction) {
    for (auto& head : m_hookedControls)
        if (head->control() == control) {
            head = std::make_unique<EventHook>(control, std::move(hookFunction), std::move(head));
            return;
        }
    m_hookedControls.push_back(
        std::make_unique<EventHook>(control, std::move(hookFunction), nullptr));
}

void BaseDialog::enableDroppingFile(QWidget* control) {
    if (!control)
        return;
    for (const auto& known : m_dropFileCtrls)
        if (known == control)
            return;
    m_dropFileCtrls << control;
    control->setAcceptDrops(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->setAcceptDrops(true);
    if (isVisible())
        hookDropTargets();
}

void BaseDialog::hookDropTargets() {
    for (const auto& control : m_dropFileCtrls) {
        if (!control || m_dropHooked.contains(control.data()))
            continue;
        m_dropHooked << control.data();
        addEventHook(control, [this](QWidget* c, EventHook* h, QEvent* e) {
            return handleDropFiles(c, h, e);
        });
    }
}

void BaseDialog::showEvent(QShowEvent* event) {
    hookDropTargets();
    formShow();
    if (m_centred && !event->spontaneous()) {
        if (QScreen* where = screen()) {
            adjustSize();
            move(where->availableGeometry().center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

bool BaseDialog::handleDropFiles(QWidget* control, EventHook* /*Handler*/, QEvent* msg) {
    const QEvent::Type type = msg->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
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
    for (const QString& file : files) {
        const QString path = file.left(kMaxDroppedPath);
        if (auto* listView = qobject_cast<QTreeWidget*>(control))
            doAddInputFile(listView, path);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            doSetInputFile(edit, path);
    }
    drop->acceptProposedAction();
    return true;
}

void BaseDialog::doAddInputFile(QTreeWidget* listView, const QString& fileName) {
    bool handled = false;
    if (m_onAddInputFile)
        m_onAddInputFile(listView, fileName, handled);
    if (handled || !listView)
        return;
    auto* item = new QTreeWidgetItem(listView);
    item->setText(0, fileName);
    doInputFileItemAdded(listView, fileName, item);
}

void BaseDialog::doSetInputFile(QLineEdit* edit, const QString& fileName) {
    bool handled = false;
    if (m_onSetInputFile)
        m_onSetInputFile(edit, fileName, handled);
    if (handled || !edit)
        return;
    edit->setText(fileName);
}

void BaseDialog::doInputFileItemAdded(QTreeWidget* listView, const QString& fileName,
                                      QTreeWidgetItem* item) {
    if (m_onInputFileItemAdded)
        m_onInputFileItemAdded(listView, fileName, item);
}

// ---- dialogs and frame ----------------------------------------------------

bool BaseDialog::browseForFolder(const QString& start, QString& chosen) {
    QFileDialog browser(this, QStringLiteral("Browse for Folder"), start);
    browser.setObjectName(QStringLiteral("FolderBrowser"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty())
        return false;
    chosen = browser.selectedFiles().first();
    return true;
}

QFileDialog* BaseDialog::makeOpenFileDialog(QWidget* parent) {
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

int BaseDialog::scaled(int pixels) const {
    // An 11-pixel Tahoma line is 13 pixels high.
    const int line = QFontMetrics(font()).height();
    return line <= 13 ? pixels : pixels * line / 13;
}

void BaseDialog::setDialogFrame() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    m_centred = true;
}
