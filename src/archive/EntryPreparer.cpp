#include "archive/EntryPreparer.h"

#include "archive/AesZipArchive.h"
#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

class EntryPreparer::Task {
public:
    explicit Task(const QString& fileName) : name(fileName) {}
    const QString name;
    bool done = false; // guarded by the preparer's lock
    Result result;
};

uint64_t EntryPreparer::heldBytes(const Result& r) {
    return uint64_t(r.entry.data.size());
}

EntryPreparer::EntryPreparer(const QByteArray& password, unsigned workers) : m_password(password) {
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    m_workers.reserve(workers);
    for (unsigned k = 0; k < workers; ++k)
        m_workers.emplace_back([this] { work(); });
}

EntryPreparer::~EntryPreparer() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
        m_queue.clear();
    }
    m_workAvailable.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

EntryPreparer::Ticket EntryPreparer::submit(const QString& fileName) {
    auto task = std::make_shared<Task>(fileName);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(task);
    }
    m_workAvailable.notify_one();
    return task;
}

bool EntryPreparer::ready(const Ticket& ticket) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return ticket->done;
}

EntryPreparer::Result EntryPreparer::take(const Ticket& ticket) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [&] { return ticket->done; });
    m_heldBytes -= heldBytes(ticket->result);
    Result taken = std::move(ticket->result);
    ticket->result = Result{};
    lock.unlock();
    m_workAvailable.notify_all();
    return taken;
}

void EntryPreparer::work() {
    for (;;) {
        Ticket task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Results not yet taken stay within a budget: a build whose
            // adding waits (a large file being written) does not fill memory.
            m_workAvailable.wait(lock, [&] {
                return m_closing || (!m_queue.empty() && m_heldBytes < kMaxHeldBytes);
            });
            if (m_closing)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Result result = prepare(task->name);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            task->result = std::move(result);
            task->done = true;
            m_heldBytes += heldBytes(task->result);
        }
        m_done.notify_all();
    }
}

EntryPreparer::Result EntryPreparer::prepare(const QString& fileName) const {
    Result r;
    try {
        if (!Platform::fileExists(fileName)) {
            r.missing = true;
            return r;
        }
        // A file that changes while it is read is refused, not stored torn.
        r.stamp = Platform::getFileStamp(fileName);
        if (r.stamp.size >= ZipDeflate::kLargeInput) {
            // Deflated on every core as it is written, by the taker.
            r.large = true;
        } else {
            const QByteArray content = Platform::readWholeFileStamped(fileName, r.stamp);
            if (m_password.isEmpty())
                r.entry = ZipArchive::prepareContent(content);
            else
                r.encryptionRefused =
                    !AesZipArchive::prepareEncrypted(content, m_password, r.entry);
        }
    } catch (...) {
        r.error = std::current_exception();
    }
    return r;
}

// A large file is read in segments by every core as it is deflated, never
// held whole: no page of its own to fault in, and its memory is the output's.
