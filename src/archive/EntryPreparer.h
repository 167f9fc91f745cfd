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

#include "archive/ZipArchive.h"
#include "platform/Platform.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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
    };

    class Task;
    using Ticket = std::shared_ptr<Task>;

    // Password: UTF-8 bytes, empty for plain entries. Workers: 0 for one per
    // hardware thread.
    explicit EntryPreparer(const QByteArray& password, unsigned workers = 0);
    // Work not yet begun is dropped; work under way is waited for.
    ~EntryPreparer();
    EntryPreparer(const EntryPreparer&) = delete;
    EntryPreparer& operator=(const EntryPreparer&) = delete;

    Ticket submit(const QString& fileName);
    // Waits for the ticket's file and hands over its result (once).
    Result take(const Ticket& ticket);
    // Whether Take would return at once.
    bool ready(const Ticket& ticket) const;

    unsigned workerCount() const { return unsigned(m_workers.size()); }

private:
    void work();
    Result prepare(const QString& fileName) const;
    static uint64_t heldBytes(const Result& r);

    QByteArray m_password;
    mutable std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_done;
    std::deque<Ticket> m_queue;
    bool m_closing = false;
    static constexpr uint64_t kMaxHeldBytes = uint64_t(16) << 20;
    uint64_t m_heldBytes = 0; // stored bytes of the results done, not taken
    std::vector<std::thread> m_workers;
};
