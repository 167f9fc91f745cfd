#include "ui/RunHost.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

RunHost::RunHost(QObject* parent) : QObject(parent) {}

RunHost::~RunHost() {
    if (running())
        waitForEnd();
}

void RunHost::synchronize(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    Pending pending;
    pending.fn = &fn;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(&pending);
    }
    QMetaObject::invokeMethod(this, &RunHost::drain, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_lock);
    m_cond.wait(lock, [&pending] { return pending.done; });
    if (pending.error)
        std::rethrow_exception(pending.error);
}

Synchronizer RunHost::synchronizer() {
    return [this](const std::function<void()>& fn) { synchronize(fn); };
}

void RunHost::drain() {
    for (;;) {
        Pending* pending = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_queue.empty())
                return;
            pending = m_queue.front();
            m_queue.pop_front();
        }
        std::exception_ptr error;
        try {
            (*pending->fn)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            pending->error = error;
            pending->done = true;
        }
        m_cond.notify_all();
    }
}

void RunHost::start(std::unique_ptr<WorkerRun> worker) {
    if (running() || !worker)
        return;
    m_worker = std::move(worker);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_executed = false;
    }
    WorkerRun* run = m_worker.get();
    m_thread = QThread::create([this, run] {
        try {
            run->execute();
        } catch (...) {
            // The engine logs its own errors; whatever still escapes is
            // logged here so that the run ends like any other.
            try {
                run->logException(std::current_exception());
            } catch (...) {
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_executed = true;
        }
        QMetaObject::invokeMethod(this, &RunHost::finish, Qt::QueuedConnection);
    });
    m_thread->start();
}

void RunHost::finish() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_executed || !m_worker)
            return;
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // The host is idle while the handlers run (one may start the next run or
    // close the window); they still see the worker, its result and its last
    // status, which goes only after them.
    std::unique_ptr<WorkerRun> done = std::move(m_worker);
    Q_EMIT finished(done.get());
    done.reset();
    Q_EMIT ended();
}

void RunHost::waitForEnd() {
    if (!running())
        return;
    m_worker->requestStop();
    QEventLoop loop;
    connect(this, &RunHost::ended, &loop, &QEventLoop::quit);
    // Nothing can end the run between the test and exec: Finish runs on
    // this thread, from the loop.
    if (running())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}
