#pragma once
// Reads, deflates and (with a password) encrypts files on worker threads,
// ahead of the one thread that adds them to an archive in order. Work is
// taken in the order it was submitted; a result is taken by its ticket, and
// the taker waits only for that file. Nothing here touches an archive, the
// log or the stop flag: the taker decides what is added and when.
//
// Memory: a worker holds one file's content while it deflates it; results
// waiting to be taken hold only their stored (deflated) bytes, and workers
// start no file while those pass MaxHeldBytes. A large file (LargeInput
// bytes or more) is not read here: its result says so, and the taker
// streams it into the archive (AesZipArchive::streamSegments).
//
// A rebuild pays only for what changed: a file submitted with the entry an
// old archive holds under its name, whose size and modification time are
// those the entry records and whose content the entry holds byte for byte
// (AesZipArchive::holdsContent), takes that entry's stored bytes as they
// are, neither deflated nor encrypted again.

#include "archive/AesZipArchive.h"
#include "platform/Platform.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class EntryPreparer {
public:
    struct Result {
        bool missing = false;           // the file did not exist (any more)
        bool large = false;             // not read: the taker streams it
        PreparedEntry entry;            // Encrypted unless refused or no password
        bool encryptionRefused = false; // with a password: Entry holds plain data
        std::exception_ptr error;       // reading or deflating failed
        Platform::FileStamp stamp;      // the file as it was read: its times and mode too
        bool reused = false;            // Entry holds the old entry's stored bytes
    };

    // An old archive's entry that a file of its name may take over.
    struct Reusable {
        AesZipArchive::StoredForm form; // Encrypted only for a build with a password
        uint64_t modifiedFileTime = 0;  // as the entry records it (ZipArchive::toFileTime)
        std::shared_ptr<const Platform::MappedFile> source; // what Form views
    };

    class Task;
    using Ticket = std::shared_ptr<Task>;

    // Password: UTF-8 bytes, empty for plain entries. Workers: 0 for one per
    // hardware thread. LatestNs: the latest modification time an entry
    // records (a reproducible build's clock), which an old entry's time is
    // compared with.
    explicit EntryPreparer(const QByteArray& password, unsigned workers = 0,
                           std::optional<qint64> latestNs = std::nullopt);
    // Work not yet begun is dropped; work under way is waited for.
    ~EntryPreparer();
    EntryPreparer(const EntryPreparer&) = delete;
    EntryPreparer& operator=(const EntryPreparer&) = delete;

    Ticket submit(const QString& fileName, std::optional<Reusable> reusable = std::nullopt);
    // Waits for the ticket's file and hands over its result (once).
    Result take(const Ticket& ticket);
    // Whether Take would return at once.
    bool ready(const Ticket& ticket) const;

    unsigned workerCount() const { return unsigned(m_workers.size()); }

private:
    void work();
    Result prepare(const QString& fileName, const std::optional<Reusable>& reusable) const;
    // Whether a file of Stamp may still hold Reusable's content: its size and
    // the time the entry would record.
    bool mayReuse(const Reusable& reusable, const Platform::FileStamp& stamp) const;
    static uint64_t heldBytes(const Result& r);

    QByteArray m_password;
    std::optional<qint64> m_latestNs;
    mutable std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_done;
    std::deque<Ticket> m_queue;
    bool m_closing = false;
    static constexpr uint64_t kMaxHeldBytes = uint64_t(16) << 20;
    // Old encrypted entries a worker takes at once: their keys are derived
    // together, sixteen PBKDF2 chains.
    static constexpr std::size_t kKeysTogether = 4;
    uint64_t m_heldBytes = 0;        // stored bytes of the results done, not taken
    const Task* m_awaited = nullptr; // the task Take waits for
    std::vector<std::thread> m_workers;
};
