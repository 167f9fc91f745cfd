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
    : FOwner(Owner), FSynchronize(std::move(Synchronize)) {}

TQXThread::~TQXThread() = default;

void TQXThread::Log(const QString& Msg) {
    if (Msg.isEmpty())
        return;
    Synchronize([&] { FOwner.LogMsg(Msg); });
    StatusMsg(Msg.mid(Msg.lastIndexOf(u'\n') + 1));
}

void TQXThread::StatusMsg(const QString& Msg) {
    QMutexLocker lock(&FStatusCS);
    FStatusMsg = Msg;
}

QString TQXThread::StatusText() const {
    QMutexLocker lock(&FStatusCS);
    return FStatusMsg;
}

bool TQXThread::Terminated() const {
    return FTerminated.load(std::memory_order_acquire);
}

void TQXThread::RequestStop() {
    {
        // Under the wait lock, so that a worker between its test of the flag
        // and its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(FWaitLock);
        FTerminated.store(true, std::memory_order_release);
    }
    FWaitCond.notify_all();
}

void TQXThread::WaitForStop(std::chrono::milliseconds Timeout) {
    std::unique_lock<std::mutex> lock(FWaitLock);
    FWaitCond.wait_for(lock, Timeout,
                       [this] { return FTerminated.load(std::memory_order_acquire); });
}

void TQXThread::HandOverHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) {
    if (Entries.empty())
        return;
    Synchronize([&] { FOwner.AddHistory(std::move(Entries)); });
}

void TQXThread::LogException(std::exception_ptr E) {
    Log(ExceptionShortForm(E));
}

void TQXThread::Synchronize(const std::function<void()>& Fn) {
    RunSynchronized(FSynchronize, Fn);
}
