#include "ui/RunHost.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

TRunHost::TRunHost(QObject* Parent) : QObject(Parent) {}

TRunHost::~TRunHost() {
    if (Running())
        WaitForEnd();
}

void TRunHost::Synchronize(const std::function<void()>& Fn) {
    if (QThread::currentThread() == thread()) {
        Fn();
        return;
    }
    TPending Pending;
    Pending.Fn = &Fn;
    {
        std::lock_guard<std::mutex> Lock(m_lock);
        m_queue.push_back(&Pending);
    }
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
    std::unique_lock<std::mutex> Lock(m_lock);
    m_cond.wait(Lock, [&Pending] { return Pending.Done; });
    if (Pending.Error)
        std::rethrow_exception(Pending.Error);
}

TSynchronizer TRunHost::Synchronizer() {
    return [this](const std::function<void()>& Fn) { Synchronize(Fn); };
}

void TRunHost::Drain() {
    for (;;) {
        TPending* Pending = nullptr;
        {
            std::lock_guard<std::mutex> Lock(m_lock);
            if (m_queue.empty())
                return;
            Pending = m_queue.front();
            m_queue.pop_front();
        }
        std::exception_ptr Error;
        try {
            (*Pending->Fn)();
        } catch (...) {
            Error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> Lock(m_lock);
            Pending->Error = Error;
            Pending->Done = true;
        }
        m_cond.notify_all();
    }
}

void TRunHost::Start(std::unique_ptr<TQXThread> Worker) {
    if (Running() || !Worker)
        return;
    m_worker = std::move(Worker);
    {
        std::lock_guard<std::mutex> Lock(m_lock);
        m_executed = false;
    }
    TQXThread* Run = m_worker.get();
    m_thread = QThread::create([this, Run] {
        try {
            Run->Execute();
        } catch (...) {
            // The engine logs its own errors; whatever still escapes is
            // logged here so that the run ends like any other.
            try {
                Run->LogException(std::current_exception());
            } catch (...) {
            }
        }
        {
            std::lock_guard<std::mutex> Lock(m_lock);
            m_executed = true;
        }
        QMetaObject::invokeMethod(this, "Finish", Qt::QueuedConnection);
    });
    m_thread->start();
}

void TRunHost::Finish() {
    {
        std::lock_guard<std::mutex> Lock(m_lock);
        if (!m_executed || !m_worker)
            return;
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // The host is idle while the handlers run (one may start the next run or
    // close the window); they still see the worker, its result and its last
    // status, which goes only after them.
    std::unique_ptr<TQXThread> Done = std::move(m_worker);
    Q_EMIT Finished(Done.get());
    Done.reset();
    Q_EMIT Ended();
}

void TRunHost::WaitForEnd() {
    if (!Running())
        return;
    m_worker->RequestStop();
    QEventLoop Loop;
    connect(this, &TRunHost::Ended, &Loop, &QEventLoop::quit);
    // Nothing can end the run between the test and exec: Finish runs on
    // this thread, from the loop.
    if (Running())
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
}
