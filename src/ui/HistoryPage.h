#pragma once
// The behaviour of the "ZIP Files" page beyond its check marks: the list
// sorted by a clicked header and narrowed by the search text (a proxy over
// HistoryModel, which keeps the period filter); opening and testing the
// selected archive; deleting entries after a question, and undoing those
// deletions. The main window keeps the settings and saves; this page tells
// it through Changed when the history's content changed.

#include "engine/ArchiveCheck.h"
#include "store/History.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSortFilterProxyModel;
class QWidget;
class HistoryModel;
class ProjectList;
struct MainWindowLayout;

class HistoryPage : public QObject {
    Q_OBJECT
public:
    // Window is the parent of the questions and messages; Projects gives the
    // passwords of the archives' projects.
    HistoryPage(MainWindowLayout& ui, HistoryList& history, const ProjectList& projects,
                QWidget* window);
    ~HistoryPage() override;

    HistoryModel* model() const { return m_model; }
    // The history's view model (the list view shows this).
    QSortFilterProxyModel* viewModel() const { return m_proxy; }

    // The entry at a row of the view, or none.
    HistoryEntry* entryAt(int viewRow) const;
    HistoryEntry* selectedEntry() const;
    bool toggleChecked(int viewRow);

    // The actions of the page, each asking first where it deletes.
    void deleteChecked();
    void deleteAll();
    void deleteSelected();
    void undoDelete();
    void openSelected();
    void testSelected();
    bool testing() const;

    // Enables the page's own actions for the selection and what can be undone.
    void updateActions();

Q_SIGNALS:
    // The history's entries or their results changed here: show and save.
    void changed();
    // A test ended and its outcome has been shown.
    void testFinished(const ArchiveCheckResult& result);

private:
    class CheckRun;

    bool askDelete(const QString& title, const QString& question);
    void deleted(std::vector<HistoryList::Removed> removed);
    void startTest(const HistoryEntry& entry, const QByteArray& password, bool asked);
    void testEnded(const HistoryEntry& tested, const ArchiveCheckResult& result, bool asked);
    HistoryEntry* findEntry(const HistoryEntry& like) const;

    MainWindowLayout& m_ui;
    HistoryList& m_history;
    const ProjectList& m_projects;
    QWidget* m_window;
    HistoryModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    // Each deletion, last one last, for Undo Delete.
    std::vector<std::vector<HistoryList::Removed>> m_undo;
    std::unique_ptr<CheckRun> m_check;
};
