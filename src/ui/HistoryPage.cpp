/*
 * Connects the history list to its actions. View rows pass through a sorting and searching proxy
 * to the model and from there to entries, so a view row must be mapped before the model sees it.
 * Deletions ask first, go through the model and are stacked for undo. A test runs on a worker
 * thread, one at a time: startTest launches it, and testEnded handles the outcome back on the
 * page's thread and may start it once more with a typed password.
 */
#include "ui/HistoryPage.h"

#include "store/Project.h"
#include "ui/CheckListView.h"
#include "ui/HistoryModel.h"
#include "ui/MainWindowLayout.h"
#include "ui/ShellOpen.h"

#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QThread>

#include <atomic>

// One test of an archive on a thread of its own: a large archive must not
// hold up the window. The window waits for it only when it goes.
class HistoryPage::CheckRun {
public:
    CheckRun(const QString& path, const QByteArray& password) {
        // Only creates the thread; startTest starts it once the finished signal is connected. Path
        // and password are copied into the lambda, but the stop flag and the result are reached
        // through this, so the object must outlive the thread's work.
        m_thread.reset(QThread::create(
            [this, path, password] { m_result = checkArchive(path, password, &m_stop); }));
    }
    ~CheckRun() {
        // The flag is set before waiting, so that the check can end early instead of running
        // through a large archive.
        m_stop = true;
        m_thread->wait();
    }
    QThread* thread() const { return m_thread.get(); }
    // Read once the thread has finished.
    const ArchiveCheckResult& result() const { return m_result; }

private:
    std::atomic<bool> m_stop = false;
    ArchiveCheckResult m_result;
    std::unique_ptr<QThread> m_thread;
};

HistoryPage::HistoryPage(MainWindowLayout& ui, HistoryList& history, const ProjectList& projects,
                         QWidget* window)
    : QObject(window), m_ui(ui), m_history(history), m_projects(projects), m_window(window) {
    m_model = new HistoryModel(history, this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setObjectName(QStringLiteral("HistorySortFilter"));
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(HistoryModel::kSortRole);
    // -1 makes the search look in every column.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    CheckListView* view = ui.zipListView;
    view->setModel(m_proxy);
    // Unsorted until a header is clicked (the history's own order), and a
    // third click on a header returns to it.
    QHeaderView* header = view->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorClearable(true);
    // Set before sorting is enabled, because enabling it sorts at once by the indicated column; -1
    // names none.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);

    connect(ui.historySearchEdit, &QLineEdit::textChanged, m_proxy,
            &QSortFilterProxyModel::setFilterFixedString);
}

HistoryPage::~HistoryPage() = default;

HistoryEntry* HistoryPage::entryAt(int viewRow) const {
    if (viewRow < 0 || viewRow >= m_proxy->rowCount())
        return nullptr;
    // If a search leaves model rows 4 and 9, unsorted, view row 1 maps to model row 9.
    return m_model->zipFile(m_proxy->mapToSource(m_proxy->index(viewRow, 0)).row());
}

HistoryEntry* HistoryPage::selectedEntry() const {
    return entryAt(m_ui.zipListView->selectedRow());
}

bool HistoryPage::toggleChecked(int viewRow) {
    if (viewRow < 0 || viewRow >= m_proxy->rowCount())
        return false;
    return m_model->toggleChecked(m_proxy->mapToSource(m_proxy->index(viewRow, 0)).row());
}

// Depends on the selection, the undo stack and testing(), so it must run again when one of them
// changes; startTest and testEnded see to the last.
void HistoryPage::updateActions() {
    const HistoryEntry* selected = selectedEntry();
    m_ui.openArchiveAction->setEnabled(selected != nullptr);
    m_ui.testArchiveAction->setEnabled(selected != nullptr && !testing());
    m_ui.deleteZipFileAction->setEnabled(selected != nullptr);
    m_ui.undoDeleteAction->setEnabled(!m_undo.empty());
}

// ---- deleting and undoing ------------------------------------------------------

// Yes or No, No the default: Enter on the question deletes nothing.
bool HistoryPage::askDelete(const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    m_window);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void HistoryPage::deleted(std::vector<HistoryList::Removed> removed) {
    // An empty removal is not stacked, or one undo step would restore nothing.
    if (removed.empty())
        return;
    m_undo.push_back(std::move(removed));
    Q_EMIT changed();
}

void HistoryPage::deleteChecked() {
    // Counts by the period filter. The search narrows only the proxy, so a checked entry that it
    // hides is removed too.
    const int n = m_history.checkedVisibleCount();
    if (n == 0)
        return;
    if (askDelete(QStringLiteral("Delete Checked Items"),
                  QStringLiteral("Delete the %1 checked items from the history?\r\n\r\n"
                                 "The archives stay where they are.")
                      .arg(n)))
        deleted(m_model->removeCheckedShown());
}

void HistoryPage::deleteAll() {
    // The whole history, including entries outside the period filter.
    const int n = m_history.count();
    if (n == 0)
        return;
    if (askDelete(QStringLiteral("Delete All Items"),
                  QStringLiteral("Delete all %1 items from the history?\r\n\r\n"
                                 "The archives stay where they are.")
                      .arg(n)))
        deleted(m_model->removeAll());
}

void HistoryPage::deleteSelected() {
    const HistoryEntry* selected = selectedEntry();
    if (!selected)
        return;
    // Noted now, because the removal changes the selection.
    const int row = m_ui.zipListView->selectedRow();
    if (!askDelete(QStringLiteral("Delete"),
                   QStringLiteral("Delete \"%1\" from the history?\r\n\r\n"
                                  "The archive stays where it is.")
                       .arg(selected->fileName())))
        return;
    deleted(m_model->removeEntry(selected));
    // Del can go on down the list.
    const int next = std::min(row, m_proxy->rowCount() - 1);
    if (next >= 0)
        m_ui.zipListView->setCurrentIndex(m_proxy->index(next, 0));
}

void HistoryPage::undoDelete() {
    if (m_undo.empty())
        return;
    std::vector<HistoryList::Removed> last = std::move(m_undo.back());
    // Popped before changed is emitted, so a listener that updates the actions sees what is left
    // to undo. The latest deletion goes back first, since its places were noted in the list as it
    // stood then.
    m_undo.pop_back();
    m_model->restore(std::move(last));
    Q_EMIT changed();
}

// ---- opening and testing ---------------------------------------------------------

void HistoryPage::openSelected() {
    if (const HistoryEntry* f = selectedEntry(); f && !f->fileName().isEmpty())
        ShellOpen::openOrTell(m_window, ShellOpen::ShellRequest::OpenFile, f->archivePath());
}

bool HistoryPage::testing() const {
    return m_check != nullptr;
}

void HistoryPage::testSelected() {
    const HistoryEntry* f = selectedEntry();
    if (!f || testing())
        return;
    const Project* project = m_projects.findProject(f->projectName());
    // Without a project of that name the password is empty; if the archive needs one, the outcome
    // is NeedsPassword and testEnded asks for it.
    const QByteArray password = project ? project->zipPassword().toUtf8() : QByteArray();
    startTest(*f, password, false);
}

void HistoryPage::startTest(const HistoryEntry& entry, const QByteArray& password, bool asked) {
    m_check = std::make_unique<CheckRun>(entry.archivePath(), password);
    // The lambda keeps a copy of the entry, as the original may be deleted or replaced while the
    // test runs; findEntry looks up its current counterpart.
    connect(m_check->thread(), &QThread::finished, this, [this, entry, asked] {
        // Copied before the reset destroys the run that holds it. The run goes before testEnded is
        // called, so testing() is false there and a second try can begin.
        const ArchiveCheckResult result = m_check->result();
        m_check.reset();
        testEnded(entry, result, asked);
    });
    m_check->thread()->start();
    updateActions();
}

HistoryEntry* HistoryPage::findEntry(const HistoryEntry& like) const {
    // The tested entry may have been taken in again from what another
    // program saved meanwhile: the same archive and build, not the same object.
    for (int i = 0; i < m_history.count(); ++i) {
        HistoryEntry* e = m_history.getZipFile(i);
        if (e->projectName() == like.projectName() && e->version() == like.version() &&
            e->fileName() == like.fileName() && e->zipFolder() == like.zipFolder() &&
            e->fileDate() == like.fileDate() && e->buildTime() == like.buildTime())
            return e;
    }
    // Gone meanwhile: testEnded still shows the outcome but records it nowhere.
    return nullptr;
}

void HistoryPage::testEnded(const HistoryEntry& tested, const ArchiveCheckResult& result,
                            bool asked) {
    using Outcome = ArchiveCheckResult::Outcome;
    updateActions();
    // A stopped check gives no message and no testFinished.
    if (result.outcome == Outcome::Stopped)
        return;
    // No password is known for the archive's project (it is gone, or has
    // none): the user is asked once.
    if (result.outcome == Outcome::NeedsPassword && !asked) {
        QInputDialog dialog(m_window);
        dialog.setObjectName(QStringLiteral("PasswordDialog"));
        dialog.setWindowTitle(QStringLiteral("Test ZIP File"));
        dialog.setLabelText(QStringLiteral("Password for \"%1\":").arg(tested.archivePath()));
        dialog.setTextEchoMode(QLineEdit::Password);
        if (dialog.exec() == QDialog::Accepted && !dialog.textValue().isEmpty()) {
            // With asked now true, a second NeedsPassword ends in the message below, not in
            // another question. testFinished is left to that second run.
            startTest(tested, dialog.textValue().toUtf8(), true);
            return;
        }
    }
    const bool ok = result.outcome == Outcome::Ok;
    // Without a password the archive was not judged: its result stays.
    HistoryEntry* entry = result.outcome == Outcome::NeedsPassword ? nullptr : findEntry(tested);
    if (entry) {
        entry->setResult(QString::fromLatin1(ok ? HistoryEntry::kResultTestOk
                                                : HistoryEntry::kResultTestFailed));
        // Emitted before the message box, whose exec returns only when it is closed, so showing
        // and saving the result need not wait for the user.
        Q_EMIT changed();
    }
    QMessageBox box(ok ? QMessageBox::Information : QMessageBox::Critical,
                    QStringLiteral("Test ZIP File"),
                    ok ? QStringLiteral("\"%1\" is OK: %2 entries checked.")
                             .arg(tested.archivePath())
                             .arg(result.entries)
                       : result.message,
                    QMessageBox::Ok, m_window);
    box.setObjectName(ok ? QStringLiteral("InfoBox") : QStringLiteral("ErrorBox"));
    box.exec();
    Q_EMIT testFinished(result);
}
