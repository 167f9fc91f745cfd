#pragma once
// Runs one engine worker (ExportRun, StartProjectRun) on a
// thread of its own and gives it its way back to the main thread.
//
// The hand-over to the main thread is ours rather than a blocking queued
// call: the worker puts the call in a slot under a std::mutex, posts a bare
// wake-up to the main thread and waits on a condition variable until the
// main thread has run it. So the data of every hand-over passes through one
// lock that is visible to race checkers, and the wait is a loop on a flag
// set under the lock (no lost wake-up).
//
// The main thread must keep its event loop running while a worker may be
// waiting for it; WaitForEnd does so while it waits.

#include "engine/WorkerRun.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

class RunHost : public QObject {
    Q_OBJECT
public:
    explicit RunHost(QObject* parent = nullptr);
    // A run must have ended (WaitForEnd) before the host goes.
    ~RunHost() override;

    // Runs Fn on the host's (main) thread and returns once it has run there;
    // called there already, it runs at once. An exception from Fn passes on
    // to the caller.
    void synchronize(const std::function<void()>& fn);
    Synchronizer synchronizer();

    // Starts Worker->execute() on a new thread. At most one run at a time.
    void start(std::unique_ptr<WorkerRun> worker);
    bool running() const { return m_worker != nullptr; }
    // The running worker (its status text, its stop flag), or none.
    WorkerRun* worker() const { return m_worker.get(); }
    // Asks the running worker to stop, then keeps the event loop running
    // until it has ended and Finished has been handled.
    void waitForEnd();

Q_SIGNALS:
    // On the main thread, once Execute has returned; the worker is freed
    // after the handlers have run.
    void finished(WorkerRun* worker);
    void ended();

private Q_SLOTS:
    void drain();
    void finish();

private:
    struct Pending {
        const std::function<void()>* fn = nullptr;
        bool done = false;
        std::exception_ptr error;
    };

    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<Pending*> m_queue;
    bool m_executed = false; // under m_lock: the worker's Execute has returned

    std::unique_ptr<WorkerRun> m_worker;
    QThread* m_thread = nullptr;
};
