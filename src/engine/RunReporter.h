#pragma once
// How the build engine talks to whoever runs it. The engine never touches a
// window: it calls these four operations, and each front end decides what
// they mean. The desktop worker passes log lines and history with a blocking
// queued call to the main thread and keeps the status text under a lock; the
// headless program prints; a test records.
//
// Threads: the engine calls every operation from the one thread that runs the
// build. Implementations that hand data to another thread do so themselves.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class HistoryEntry;

// Where a run stands, for a front end that shows it as it goes.
struct RunProgress {
    int project = 0;  // the build under way, from 1, in its list or pass; 0: none yet
    int projects = 0; // builds in that list or pass
    // The build's files and bytes as its pre-walk found them; -1 until known
    // (and for good when the front end asked for no pre-walk).
    qint64 files = -1;
    qint64 bytes = -1;
    qint64 filesDone = 0; // added to the build's archives so far
    qint64 bytesDone = 0;
    // When the build's first byte went into an archive; none before. The
    // rate that tells the time left is measured from here: counted from the
    // build's start, the pre-walk made the early estimates far too long.
    std::optional<std::chrono::steady_clock::time_point> firstByteAt;
    bool working = false; // false while a schedule waits for its next pass
    int passes = 0;       // scheduled passes that have ended
};

// How a run, or one pass of a schedule, ended. A failed project does not end
// a run: the run goes on with the next one, and this says which failed.
struct RunResult {
    QStringList built;  // projects built without an error, in build order
    QStringList failed; // projects that failed or were not found, in order
    // The short form of the first error of the run (or pass): a failed
    // project's, a missing name's "Project ... not found.", or RunError.
    QString firstError;
    // An error that ended the run itself rather than one project (a daily
    // time out of range); it is then the run's last line.
    QString runError;
    // A stop ended a build: that build wrote nothing and nothing after it
    // was built.
    bool stopped = false;

    bool ok() const { return !stopped && failed.isEmpty() && runError.isEmpty(); }
    int attempted() const { return int(built.size() + failed.size()); }
    // The run's last log line: "Stopped.", RunError, "Completed." when every
    // project built, otherwise e.g. "1 of 2 projects failed: Docs." (the
    // failed of the attempted, then the failed names joined by ", ").
    QString summary() const;
    // Records Name as failed with Error (its short form).
    void addFailure(const QString& name, const QString& error);
};

class RunReporter {
public:
    virtual ~RunReporter() = default;

    // One log line (may hold several lines separated by LF). Returns when the
    // line has been taken over, so lines arrive in the order they were sent.
    virtual void log(const QString& msg) = 0;

    // A log line that reports an error: a failed project, a missing one, a
    // run that failed. It belongs in the log like any other line (this
    // default); a front end with an error stream of its own sends it there.
    virtual void logError(const QString& msg) { log(msg); }

    // The one-line status ("Scanning: ..."). Only the latest value matters;
    // a front end may drop intermediate ones. Must be cheap: the scan calls
    // it for every name it meets.
    virtual void statusMsg(const QString& msg) = 0;

    // The stop flag: true once the user asked the run to stop. Read often by
    // the scan (before each search and after each entry), so it must be a
    // plain atomic read.
    virtual bool terminated() const = 0;

    // Hands the history entries of one finished build to the owner of the
    // history (which takes ownership) and lets it refresh what shows them.
    // Returns when the entries have been taken over.
    virtual void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) = 0;

    // ---- progress (a front end that shows none keeps these defaults) ----
    // True when the front end wants each build's totals, for which the build
    // first walks its sources once more, stat only.
    virtual bool wantsTotals() const { return false; }
    // Build Index (from 1) of Count in a list or pass begins.
    virtual void projectStarted(int index, int count) { (void)index, (void)count; }
    // The totals of the build under way (after its pre-walk).
    virtual void sourceTotals(qint64 files, qint64 bytes) { (void)files, (void)bytes; }
    // One file of Bytes went into an archive.
    virtual void fileAdded(qint64 bytes) { (void)bytes; }
    // A pass of a schedule (daily or every N minutes) has been through all
    // its projects, built or failed, as Pass says (a pass with none ticked
    // is no news).
    virtual void passEnded(const RunResult& pass) { (void)pass; }

    // Pauses the run for at most Timeout and returns early once a stop has
    // been asked for. The export loop pauses here between passes that are
    // not due. This default can only look at the flag now and then (every
    // 50 ms); a reporter that can be woken (WorkerRun) overrides it so that
    // a stop ends the pause at once.
    virtual void waitForStop(std::chrono::milliseconds timeout) {
        using namespace std::chrono;
        const auto end = steady_clock::now() + timeout;
        while (!terminated()) {
            const auto now = steady_clock::now();
            if (now >= end)
                return;
            std::this_thread::sleep_for(
                std::min<steady_clock::duration>(end - now, milliseconds(50)));
        }
    }
};
