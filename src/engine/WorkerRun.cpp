#include "engine/WorkerRun.h"

#include "store/History.h"

#include <QMutexLocker>

void RunSynchronized(const TSynchronizer& Synchronize, const std::function<void()>& Fn) {
    if (Synchronize)
        Synchronize(Fn);
    else
        Fn();
}

QString ExceptionShortForm(const QString& Message) {
    // The message gets its full stop; then, from the end, line breaks and a
    // full stop standing alone on the last line are taken off, so that a
    // message ending in a line break does not log an empty line or a lone ".".
    QString text = Message;
    if (!text.endsWith(u'.'))
        text += u'.';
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

QString ExceptionShortForm(std::exception_ptr E) {
    try {
        if (E)
            std::rethrow_exception(E);
    } catch (const std::exception& e) {
        return ExceptionShortForm(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return QStringLiteral("Unknown error.");
}

void LogException(TRunReporter& Reporter, std::exception_ptr E) {
    Reporter.Log(ExceptionShortForm(E));
}

TQXThread::TQXThread(TRunOwner& Owner, TSynchronizer Synchronize)
    : m_owner(Owner), m_synchronize(std::move(Synchronize)) {}

TQXThread::~TQXThread() = default;

void TQXThread::Log(const QString& Msg) {
    if (Msg.isEmpty())
        return;
    Synchronize([&] { m_owner.LogMsg(Msg); });
    StatusMsg(Msg.mid(Msg.lastIndexOf(u'\n') + 1));
}

void TQXThread::StatusMsg(const QString& Msg) {
    QMutexLocker lock(&m_statusCS);
    m_statusMsg = Msg;
}

QString TQXThread::StatusText() const {
    QMutexLocker lock(&m_statusCS);
    return m_statusMsg;
}

bool TQXThread::Terminated() const {
    return m_terminated.load(std::memory_order_acquire);
}

void TQXThread::RequestStop() {
    {
        // Under the wait lock, so that a worker between its test of the flag
        // and its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_waitLock);
        m_terminated.store(true, std::memory_order_release);
    }
    m_waitCond.notify_all();
}

void TQXThread::WaitForStop(std::chrono::milliseconds Timeout) {
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_waitCond.wait_for(lock, Timeout,
                       [this] { return m_terminated.load(std::memory_order_acquire); });
}

void TQXThread::HandOverHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) {
    if (Entries.empty())
        return;
    Synchronize([&] { m_owner.AddHistory(std::move(Entries)); });
}

void TQXThread::LogException(std::exception_ptr E) {
    Log(ExceptionShortForm(E));
}

void TQXThread::Synchronize(const std::function<void()>& Fn) {
    RunSynchronized(m_synchronize, Fn);
}
