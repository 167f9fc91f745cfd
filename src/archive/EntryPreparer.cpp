#include "archive/EntryPreparer.h"

#include "archive/AesZipArchive.h"
#include "archive/ThreadBuffer.h"
#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

#include <algorithm>

class EntryPreparer::Task {
public:
    Task(const QString& fileName, std::optional<Reusable> old)
        : name(fileName), reusable(std::move(old)) {}
    const QString name;
    const std::optional<Reusable> reusable;
    bool done = false; // guarded by the preparer's lock
    Result result;
};

uint64_t EntryPreparer::heldBytes(const Result& r) {
    return uint64_t(r.entry.data.size());
}

EntryPreparer::EntryPreparer(const QByteArray& password, unsigned workers,
                             std::optional<qint64> latestNs)
    : m_password(password), m_latestNs(latestNs) {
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

EntryPreparer::Ticket EntryPreparer::submit(const QString& fileName,
                                            std::optional<Reusable> reusable) {
    auto task = std::make_shared<Task>(fileName, std::move(reusable));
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
    // Workers wake the taker only for the file it waits for: a wake-up costs
    // a system call on each side, and a build hands over thousands of files.
    m_awaited = ticket.get();
    m_done.wait(lock, [&] { return ticket->done; });
    m_awaited = nullptr;
    const bool overBudget = m_heldBytes >= kMaxHeldBytes;
    m_heldBytes -= heldBytes(ticket->result);
    Result taken = std::move(ticket->result);
    ticket->result = Result{};
    const bool resume = overBudget && m_heldBytes < kMaxHeldBytes;
    lock.unlock();
    // Only workers that stopped for the budget wait on something a take
    // changes; idle ones wait for a submit.
    if (resume)
        m_workAvailable.notify_all();
    return taken;
}

namespace {
bool checksEncryptedEntry(const EntryPreparer::Task& task) {
    return task.reusable && task.reusable->form.encrypted;
}
} // namespace

void EntryPreparer::work() {
    for (;;) {
        std::vector<Ticket> batch;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Results not yet taken stay within a budget: a build whose
            // adding waits (a large file being written) does not fill memory.
            m_workAvailable.wait(lock, [&] {
                return m_closing || (!m_queue.empty() && m_heldBytes < kMaxHeldBytes);
            });
            if (m_closing)
                return;
            // A rebuild under a password checks each old entry under keys
            // of its own; those of a few entries are derived together.
            do {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            } while (batch.size() < kKeysTogether && !m_queue.empty() &&
                     checksEncryptedEntry(*batch.front()) &&
                     checksEncryptedEntry(*m_queue.front()));
        }
        if (batch.size() > 1) {
            std::vector<const AesZipArchive::StoredForm*> forms;
            for (const Ticket& task : batch)
                forms.push_back(&task->reusable->form);
            AesZipArchive::deriveKeysAhead(m_password, forms);
        }
        for (const Ticket& task : batch) {
            Result result = prepare(task->name, task->reusable);
            bool awaited = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                task->result = std::move(result);
                task->done = true;
                m_heldBytes += heldBytes(task->result);
                awaited = m_awaited == task.get();
            }
            if (awaited)
                m_done.notify_all();
        }
    }
}

bool EntryPreparer::mayReuse(const Reusable& reusable, const Platform::FileStamp& stamp) const {
    const qint64 modifiedNs =
        m_latestNs ? std::min(stamp.modifiedNs, *m_latestNs) : stamp.modifiedNs;
    return uint64_t(stamp.size) == reusable.form.uncompressedSize &&
           ZipArchive::toFileTime(modifiedNs) == reusable.modifiedFileTime;
}

EntryPreparer::Result EntryPreparer::prepare(const QString& fileName,
                                             const std::optional<Reusable>& reusable) const {
    Result r;
    try {
        // The stamp is the open file's: what is read is that file, even when
        // another is renamed over its name meanwhile.
        const std::unique_ptr<Platform::ReadOnlyFile> file =
            Platform::ReadOnlyFile::openIfThere(fileName);
        if (!file) {
            r.missing = true;
            return r;
        }
        r.stamp = file->stamp();
        const bool mayTakeOver = reusable && mayReuse(*reusable, r.stamp);
        const auto takeOver = [&] {
            r.entry.data =
                QByteArray::fromRawData(reusable->form.stored.data(), reusable->form.stored.size());
            r.entry.crc32 = reusable->form.crc32;
            r.entry.uncompressedSize = reusable->form.uncompressedSize;
            r.entry.encrypted = reusable->form.encrypted;
            r.reused = true;
        };
        if (r.stamp.size >= ZipDeflate::kLargeInput) {
            if (mayTakeOver) {
                const auto read = [&](uint64_t offset, std::size_t length,
                                      char* scratch) -> const char* {
                    if (file->readAt(offset, scratch, length) != length)
                        Platform::throwFileChanged(fileName);
                    return scratch;
                };
                // The old entry's pages are given back as they are read,
                // and read again when the entry is written.
                const auto consumed = [&](QByteArrayView part) {
                    if (reusable->source)
                        reusable->source->dropPages(part.data(), std::size_t(part.size()));
                };
                if (AesZipArchive::holdsContent(reusable->form, read, m_password, consumed)) {
                    file->checkUnchanged();
                    takeOver();
                    return r;
                }
            }
            // Deflated on every core as it is written, by the taker.
            r.large = true;
            return r;
        }
        // Read into this thread's buffer, whose pages serve every file.
        thread_local ThreadBuffer buffer;
        const auto size = std::size_t(r.stamp.size);
        const ThreadBuffer::Room room = buffer.get(size + 1);
        char* bytes = room.data();
        file->readWhole(bytes);
        const QByteArray content = QByteArray::fromRawData(bytes, qsizetype(size));
        if (mayTakeOver && AesZipArchive::holdsContent(reusable->form, content, m_password))
            takeOver();
        else if (m_password.isEmpty())
            r.entry = ZipArchive::prepareContent(content);
        else
            r.encryptionRefused = !AesZipArchive::prepareEncrypted(content, m_password, r.entry);
    } catch (...) {
        r.error = std::current_exception();
    }
    return r;
}
