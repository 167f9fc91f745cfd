#pragma once
// Runs the preview of a project's patterns (previewProject) on a worker
// thread while the user edits them: each change cancels the walk under way
// and starts a new one once the edits pause, and what the walks find comes
// back to the owner's thread as updates. An update always belongs to the
// latest request: one from a walk that was since cancelled or replaced is
// dropped before it is emitted, so an older result never shows over a newer
// one.
//
// Threads: the runner lives on the GUI thread. Each walk runs on a thread of
// its own with a copy of the project it was asked for; it shares nothing
// with the GUI thread but its flags and a mailbox under a mutex, into which
// it puts its findings before it wakes the runner with a queued call. A
// replaced walk is told to stop and is joined once it has ended (it sees its
// flag after every file), never waited for while the user types; stop() and
// the destructor join every walk.

#include "engine/SourcePreview.h"
#include "store/Project.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What a walk has found so far.
struct PreviewUpdate {
    PreviewTotals totals;
    std::vector<PreviewFile> files; // the first ones, at most PreviewRunner::listLimit
    QString error;                  // the walk ended with this error
    bool finished = false;          // the walk is over (else more follows)
};

class PreviewRunner : public QObject {
    Q_OBJECT
public:
    // How many files an update lists; the totals count them all.
    static constexpr int listLimit = 200;
    // How long the edits must pause before a walk starts.
    static constexpr int debounceMs = 300;

    explicit PreviewRunner(QObject* parent = nullptr);
    ~PreviewRunner() override;

    // A walk of Project (OutDir standing for {OutDir}) once no further
    // request comes for debounceMs; the walk under way is told to stop now.
    void request(const Project& project, const QString& outDir);
    // Stops the walk under way and waits for it; nothing more is emitted
    // until the next request.
    void stop();
    // A request is waiting for its walk, or a walk is under way.
    bool isBusy() const { return m_busy; }

    // Called on the worker for every file a walk meets, before it is
    // counted: lets a test hold a walk while it edits. Set it while no walk
    // runs.
    void setWalkHook(std::function<void(const PreviewFile&)> hook) { m_walkHook = std::move(hook); }

Q_SIGNALS:
    // A new request is waiting for its walk (what shows is out of date).
    void started();
    // Findings of the latest request's walk: partial ones while it runs
    // (about four a second), then one with finished set.
    void updated(const PreviewUpdate& update);

private:
    struct Walk {
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false}; // its thread has nothing left to do
        std::thread thread;            // touched by the GUI thread only
    };
    // What a walk found last, waiting for the GUI thread to take it.
    struct Mailbox {
        std::mutex lock;
        std::optional<PreviewUpdate> update;
        quint64 generation = 0;
    };
    void startWalk();
    void cancelWalk();
    void joinEnded();
    void collect();

    QTimer m_debounce;
    std::vector<std::shared_ptr<Walk>> m_walks; // not yet joined
    Mailbox m_mailbox;
    Project m_project;
    QString m_outDir;
    std::shared_ptr<Walk> m_walk; // the latest request's walk, while it runs
    quint64 m_generation = 0;     // of the latest request; updates of others are dropped
    bool m_busy = false;
    std::function<void(const PreviewFile&)> m_walkHook;
};
