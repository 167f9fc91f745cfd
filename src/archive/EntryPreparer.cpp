#include "archive/EntryPreparer.h"

#include "archive/AesZipArchive.h"
#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

class TEntryPreparer::TTask {
public:
    explicit TTask(const QString& FileName) : Name(FileName) {}
    const QString Name;
    bool Done = false; // guarded by the preparer's lock
    TResult Result;
};

TEntryPreparer::TEntryPreparer(const QByteArray& Password, unsigned Workers) : m_password(Password) {
    if (Workers == 0)
        Workers = std::max(1u, std::thread::hardware_concurrency());
    m_workers.reserve(Workers);
    for (unsigned k = 0; k < Workers; ++k)
        m_workers.emplace_back([this] { Work(); });
}

TEntryPreparer::~TEntryPreparer() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
        m_queue.clear();
    }
    m_workAvailable.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

TEntryPreparer::TTicket TEntryPreparer::Submit(const QString& FileName) {
    auto task = std::make_shared<TTask>(FileName);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(task);
    }
    m_workAvailable.notify_one();
    return task;
}

bool TEntryPreparer::Ready(const TTicket& Ticket) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return Ticket->Done;
}

TEntryPreparer::TResult TEntryPreparer::Take(const TTicket& Ticket) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [&] { return Ticket->Done; });
    return std::move(Ticket->Result);
}

void TEntryPreparer::Work() {
    for (;;) {
        TTicket task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_workAvailable.wait(lock, [&] { return m_closing || !m_queue.empty(); });
            if (m_closing)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        TResult result = Prepare(task->Name);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            task->Result = std::move(result);
            task->Done = true;
        }
        m_done.notify_all();
    }
}

TEntryPreparer::TResult TEntryPreparer::Prepare(const QString& FileName) const {
    TResult r;
    try {
        if (!Platform::FileExists(FileName)) {
            r.Missing = true;
            return r;
        }
        r.DosTimeDate = Platform::FileAgeDos(FileName);
        // A file that changes while it is read is refused, not stored torn.
        r.Stamp = Platform::GetFileStamp(FileName);
        if (r.Stamp.Size >= ZipDeflate::LargeInput) {
            PrepareLarge(FileName, r);
        } else {
            const QByteArray content = Platform::ReadWholeFileStamped(FileName, r.Stamp);
            if (m_password.isEmpty())
                r.Entry = TZipFile::PrepareContent(content);
            else
                r.EncryptionRefused = !TZipFileEx::PrepareEncrypted(content, m_password, r.Entry);
        }
    } catch (...) {
        r.Error = std::current_exception();
    }
    return r;
}

// A large file is read in segments by every core as it is deflated, never
// held whole: no page of its own to fault in, and its memory is the output's.
void TEntryPreparer::PrepareLarge(const QString& FileName, TResult& R) const {
    const Platform::ReadOnlyFile file(FileName);
    const auto read = [&](uint64_t Offset, std::size_t Length, char* Scratch) -> const char* {
        if (file.ReadAt(Offset, Scratch, Length) != Length)
            Platform::ThrowFileChanged(FileName);
        return Scratch;
    };
    const auto size = uint64_t(R.Stamp.Size);
    if (m_password.isEmpty())
        R.Entry = TZipFile::PrepareSegments(size, read);
    else
        R.EncryptionRefused = !TZipFileEx::PrepareEncryptedSegments(size, read, m_password, R.Entry);
    Platform::CheckFileUnchanged(FileName, R.Stamp);
}
