/*
 * Carries messages, history and progress from a worker to the owner of its run. Log lines and
 * history entries cross through the synchronizer, whereas status, progress and the last pass are
 * copied in and out under m_statusLock for the owner to poll. Stopping uses an atomic flag
 * together with its own mutex and condition variable, so that a pause can be cut short. No method
 * here holds m_statusLock while it calls the owner.
 */
#include "engine/WorkerRun.h"

#include "store/History.h"

#include <QMutexLocker>

void runSynchronized(const Synchronizer& synchronize, const std::function<void()>& fn) {
    if (synchronize)
        synchronize(fn);
    else
        fn();
}

QString exceptionShortForm(const QString& message) {
    // The message gets its full stop; then, from the end, line breaks and a
    // full stop standing alone on the last line are taken off, so that a
    // message ending in a line break does not log an empty line or a lone ".".
    QString text = message;
    if (!text.endsWith(u'.'))
        text += u'.';
    // An empty message becomes "." and then nothing; "\n" becomes "\n." and is taken off piece by
    // piece. Both end as "Unknown error.". The size test comes first so that text.size() - 2 is
    // never negative.
    for (;;) {
        if (text.endsWith(u'\r') || text.endsWith(u'\n')) {
            text.chop(1);
        } else if (text.endsWith(u'.') && (text.size() == 1 || text[text.size() - 2] == u'\n')) {
            text.chop(1);
        } else {
            break;
        }
    }
    if (text.isEmpty())
        return QStringLiteral("Unknown error.");
    return text;
}

QString exceptionShortForm(std::exception_ptr e) {
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so null skips the throw and
        // falls through to the last return, as a non-standard exception does.
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& error) {
        return exceptionShortForm(QString::fromUtf8(error.what()));
    } catch (...) {
    }
    return QStringLiteral("Unknown error.");
}

void logException(RunReporter& reporter, std::exception_ptr e) {
    reporter.log(exceptionShortForm(e));
}

QString RunResult::summary() const {
    // The order sets the precedence: a stop hides any error, and an error of the run itself hides
    // the list of failed projects.
    if (stopped)
        return QStringLiteral("Stopped.");
    if (!runError.isEmpty())
        return runError;
    if (failed.isEmpty())
        return QStringLiteral("Completed.");
    const int of = attempted();
    // The numbers go in first and the two strings together in one last pass, so a "%" sequence in
    // a project name stays as it is. Two failures out of five give "2 of 5 projects failed: A,
    // B.".
    return QStringLiteral("%1 of %2 %3 failed: %4.")
        .arg(failed.size())
        .arg(of)
        .arg(of == 1 ? QStringLiteral("project") : QStringLiteral("projects"),
             failed.join(QStringLiteral(", ")));
}

void RunResult::addFailure(const QString& name, const QString& error) {
    failed.append(name);
    // Keeps the earliest error that has a text; an empty one leaves the place open for the next
    // failure.
    if (firstError.isEmpty())
        firstError = error;
}

void logRunEnd(RunReporter& reporter, const RunResult& result) {
    if (result.ok() || result.stopped)
        reporter.log(result.summary());
    else
        reporter.logError(result.summary());
}

// Only a reference to the owner is kept, so the owner must outlive this object.
WorkerRun::WorkerRun(RunOwner& owner, Synchronizer synchronize)
    : m_owner(owner), m_synchronize(std::move(synchronize)) {}

WorkerRun::~WorkerRun() = default;

void WorkerRun::log(const QString& msg) {
    if (msg.isEmpty())
        return;
    synchronize([&] { m_owner.logMsg(msg); });
    // Without an LF lastIndexOf gives -1 and mid(0) takes the whole message; "a\nb" leaves "b".
    // The status changes only after the owner's call has returned.
    statusMsg(msg.mid(msg.lastIndexOf(u'\n') + 1));
}

void WorkerRun::logError(const QString& msg) {
    if (msg.isEmpty())
        return;
    synchronize([&] { m_owner.logError(msg); });
    statusMsg(msg.mid(msg.lastIndexOf(u'\n') + 1));
}

void WorkerRun::statusMsg(const QString& msg) {
    QMutexLocker lock(&m_statusLock);
    m_statusMsg = msg;
}

QString WorkerRun::statusText() const {
    QMutexLocker lock(&m_statusLock);
    return m_statusMsg;
}

RunProgress WorkerRun::progress() const {
    QMutexLocker lock(&m_statusLock);
    return m_progress;
}

void WorkerRun::projectStarted(int index, int count) {
    QMutexLocker lock(&m_statusLock);
    // The pass count spans the whole run, so it is carried over the reset that drops the previous
    // project's figures.
    const int passes = m_progress.passes;
    m_progress = RunProgress{};
    m_progress.project = index;
    m_progress.projects = count;
    m_progress.working = true;
    m_progress.passes = passes;
}

void WorkerRun::sourceTotals(qint64 files, qint64 bytes) {
    QMutexLocker lock(&m_statusLock);
    m_progress.files = files;
    m_progress.bytes = bytes;
}

void WorkerRun::fileAdded(qint64 bytes) {
    QMutexLocker lock(&m_statusLock);
    ++m_progress.filesDone;
    m_progress.bytesDone += bytes;
    // Taken once, at the first file that has content; empty files do not set it. The steady clock
    // is not moved by changes to the system time.
    if (bytes > 0 && !m_progress.firstByteAt)
        m_progress.firstByteAt = std::chrono::steady_clock::now();
}

// Result and count change under one lock, but progress() and lastPass() lock separately, so a
// caller of both may see a pass end in between.
void WorkerRun::passEnded(const RunResult& pass) {
    QMutexLocker lock(&m_statusLock);
    m_lastPass = pass;
    ++m_progress.passes;
}

RunResult WorkerRun::lastPass() const {
    QMutexLocker lock(&m_statusLock);
    return m_lastPass;
}

bool WorkerRun::terminated() const {
    return m_terminated.load(std::memory_order_acquire);
}

// The flag is never cleared again, so every later waitForStop returns at once. It takes a mutex
// and therefore must not be called from within a signal handler.
void WorkerRun::requestStop() {
    {
        // Under the wait lock, so that a worker between its test of the flag
        // and its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_waitLock);
        m_terminated.store(true, std::memory_order_release);
    }
    m_waitCond.notify_all();
}

// The status lock is released before the wait begins; otherwise statusText() would block for the
// whole pause. The predicate absorbs spurious wake-ups, and since nothing is returned, the caller
// has to test terminated() itself.
void WorkerRun::waitForStop(std::chrono::milliseconds timeout) {
    {
        // Only a schedule pauses: nothing runs until it wakes.
        QMutexLocker statusLock(&m_statusLock);
        m_progress.working = false;
    }
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_waitCond.wait_for(lock, timeout,
                        [this] { return m_terminated.load(std::memory_order_acquire); });
}

void WorkerRun::handOverHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) {
    if (entries.empty())
        return;
    // The entries are captured by reference and moved inside the call, which works only because
    // the synchronizer returns after the function has run.
    synchronize([&] { m_owner.addHistory(std::move(entries)); });
}

void WorkerRun::logException(std::exception_ptr e) {
    log(exceptionShortForm(e));
}

void WorkerRun::synchronize(const std::function<void()>& fn) {
    runSynchronized(m_synchronize, fn);
}
