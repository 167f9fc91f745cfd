#include "ui/RunHost.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

TRunHost::TRunHost(QObject* parent) : QObject(parent) {}

TRunHost::~TRunHost() {
    if (running())
        waitForEnd();
}

void TRunHost::synchronize(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    TPending pending;
    pending.fn = &fn;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(&pending);
    }
    QMetaObject::invokeMethod(this, &TRunHost::drain, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_lock);
    m_cond.wait(lock, [&pending] { return pending.done; });
    if (pending.error)
        std::rethrow_exception(pending.error);
}

TSynchronizer TRunHost::synchronizer() {
    return [this](const std::function<void()>& fn) { synchronize(fn); };
}

void TRunHost::drain() {
    for (;;) {
        TPending* pending = nullptr;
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

void TRunHost::start(std::unique_ptr<TQXThread> worker) {
    if (running() || !worker)
        return;
    m_worker = std::move(worker);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_executed = false;
    }
    TQXThread* run = m_worker.get();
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
        QMetaObject::invokeMethod(this, &TRunHost::finish, Qt::QueuedConnection);
    });
    m_thread->start();
}

void TRunHost::finish() {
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
    std::unique_ptr<TQXThread> done = std::move(m_worker);
    Q_EMIT finished(done.get());
    done.reset();
    Q_EMIT ended();
}

void TRunHost::waitForEnd() {
    if (!running())
        return;
    m_worker->requestStop();
    QEventLoop loop;
    connect(this, &TRunHost::ended, &loop, &QEventLoop::quit);
    // Nothing can end the run between the test and exec: Finish runs on
    // this thread, from the loop.
    if (running())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}
