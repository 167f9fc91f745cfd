#pragma once
// Reads, deflates and (with a password) encrypts files on worker threads,
// ahead of the one thread that adds them to an archive in order. Work is
// taken in the order it was submitted; a result is taken by its ticket, and
// the taker waits only for that file. Nothing here touches an archive, the
// log or the stop flag: the taker decides what is added and when.
//
// Memory: a worker holds one file's content while it deflates it (a large
// file only a segment per core); results waiting to be taken hold only their
// stored (deflated) bytes.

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

class TEntryPreparer {
public:
    struct TResult {
        bool Missing = false;           // the file did not exist (any more)
        uint32_t DosTimeDate = 0;       // its last-write time, Platform::FileAgeDos
        TPreparedEntry Entry;           // Encrypted unless refused or no password
        bool EncryptionRefused = false; // with a password: Entry holds plain data
        std::exception_ptr Error;       // reading or deflating failed
        Platform::FileStamp Stamp;      // the file as it was read
    };

    class TTask;
    using TTicket = std::shared_ptr<TTask>;

    // Password: UTF-8 bytes, empty for plain entries. Workers: 0 for one per
    // hardware thread.
    explicit TEntryPreparer(const QByteArray& Password, unsigned Workers = 0);
    // Work not yet begun is dropped; work under way is waited for.
    ~TEntryPreparer();
    TEntryPreparer(const TEntryPreparer&) = delete;
    TEntryPreparer& operator=(const TEntryPreparer&) = delete;

    TTicket Submit(const QString& FileName);
    // Waits for the ticket's file and hands over its result (once).
    TResult Take(const TTicket& Ticket);
    // Whether Take would return at once.
    bool Ready(const TTicket& Ticket) const;

    unsigned WorkerCount() const { return unsigned(m_workers.size()); }

private:
    void Work();
    TResult Prepare(const QString& FileName) const;
    void PrepareLarge(const QString& FileName, TResult& R) const;

    QByteArray m_password;
    mutable std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_done;
    std::deque<TTicket> m_queue;
    bool m_closing = false;
    std::vector<std::thread> m_workers;
};
