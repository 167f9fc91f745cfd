#pragma once
// The reporting half of a worker run, shared by every front end: log lines
// and history entries handed to the run's owner synchronously, the one-line
// status under its own lock, and the stop flag.
//
// WorkerRun does not start a thread itself. A front end runs execute() on
// whatever thread it likes: the desktop program from a QThread whose owner
// is the main window, the headless program on its main thread, a test on a
// std::thread. What differs between them is only how a call reaches the
// owner's thread, which the front end passes in as a Synchronizer.
//
// Threads and data:
// - The owner's data (its log, its history, its project list) is touched on
//   the owner's thread only: Log and HandOverHistory call the RunOwner
//   through the synchronizer and return once the owner has taken the data.
// - The status text is the one value written by the worker and read by the
//   owner at its own pace (a timer); it lives under m_statusLock, held only for
//   the copy of one string.
// - The stop flag is an atomic written by the owner (RequestStop, also from
//   a signal-watching thread) and read by the worker; RequestStop also wakes
//   a worker pausing in WaitForStop.
// - Never hold a lock of the owner's across a synchronous hand-over: the
//   owner's thread may be waiting for that same lock.

#include "engine/RunReporter.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class HistoryEntry;

// Runs Fn on the owner's thread and returns once it has run there. The
// desktop program passes a blocking queued call to its main thread (or a
// direct call when it is already there: a blocking queued call to one's own
// thread dead-locks). An empty synchronizer calls Fn directly, for an owner
// that runs the worker on its own thread.
using Synchronizer = std::function<void(const std::function<void()>& fn)>;

// Runs Fn through Synchronize, or directly when Synchronize is empty.
void runSynchronized(const Synchronizer& synchronize, const std::function<void()>& fn);

// The owner of a run: what the worker hands over. Called on the owner's
// thread only (through the synchronizer).
class RunOwner {
public:
    virtual ~RunOwner() = default;
    // One log message, never empty; it may hold several lines (LF between).
    virtual void logMsg(const QString& msg) = 0;
    // One error line (RunReporter::logError); the log takes it like any
    // other unless the owner has a place of its own for errors.
    virtual void logError(const QString& msg) { logMsg(msg); }
    // The history entries of one finished build, in archive-path order; the
    // owner takes them into its history and refreshes what shows it.
    virtual void addHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) = 0;
};

// The short form of an error as the log shows it: the error's own message
// with a final full stop added when it has none, trailing line breaks
// removed, without any line about the error's type or address. A message
// that is empty after that becomes "Unknown error.".
QString exceptionShortForm(const QString& message);
// The same for a caught exception: std::exception's what() (UTF-8), any
// other exception as "Unknown error.".
QString exceptionShortForm(std::exception_ptr e);
// Logs the short form of E through Reporter.
void logException(RunReporter& reporter, std::exception_ptr e);
// Logs Result's summary as the run's last line: through LogError when
// the run failed (a stopped run did not fail: it did what it was told).
void logRunEnd(RunReporter& reporter, const RunResult& result);

class WorkerRun : public RunReporter {
public:
    explicit WorkerRun(RunOwner& owner, Synchronizer synchronize = {});
    ~WorkerRun() override;
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // The run itself, on the worker thread.
    virtual void execute() = 0;

    // ---- worker side (RunReporter) ----
    // An empty message is dropped. Otherwise the owner's LogMsg gets it
    // (this call waits for it), and the status becomes its last line: the
    // text after its last LF (empty when it ends with one).
    void log(const QString& msg) override;
    // As Log, through the owner's LogError.
    void logError(const QString& msg) override;
    void statusMsg(const QString& msg) override;
    bool terminated() const override;
    void waitForStop(std::chrono::milliseconds timeout) override;
    void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) override;
    bool wantsTotals() const override { return m_wantsTotals; }
    void projectStarted(int index, int count) override;
    void sourceTotals(qint64 files, qint64 bytes) override;
    void fileAdded(qint64 bytes) override;
    void passEnded(const RunResult& pass) override;
    // Logs the short form of E (ExceptionShortForm).
    void logException(std::exception_ptr e);
    // Runs Fn on the owner's thread, waiting for it.
    void synchronize(const std::function<void()>& fn);

    // ---- owner side, any thread ----
    // The latest status text (the owner's timer copies it into its status line).
    QString statusText() const;
    // Where the run stands, kept with the status text (same lock, same pace).
    RunProgress progress() const;
    // How the latest pass of a schedule ended (empty before the first).
    RunResult lastPass() const;
    // How the run ended; read once Execute has returned.
    const RunResult& runResult() const { return m_runResult; }
    // Each build walks its sources first for its totals (set before Execute).
    void setWantsTotals(bool wants) { m_wantsTotals = wants; }
    // The Stop button: the scans and the export loop see it at their next
    // test, and a pause between passes ends at once.
    void requestStop();

protected:
    // Set by Execute before it returns.
    RunResult m_runResult;

private:
    RunOwner& m_owner;
    Synchronizer m_synchronize;

    mutable QMutex m_statusLock;
    QString m_statusMsg;
    RunProgress m_progress; // under m_statusLock
    RunResult m_lastPass;   // under m_statusLock
    bool m_wantsTotals = false;

    std::atomic<bool> m_terminated{false};
    std::mutex m_waitLock;
    std::condition_variable m_waitCond;
};
