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

TEntryPreparer::TEntryPreparer(const QByteArray& Password, unsigned Workers) : FPassword(Password) {
    if (Workers == 0)
        Workers = std::max(1u, std::thread::hardware_concurrency());
    FWorkers.reserve(Workers);
    for (unsigned k = 0; k < Workers; ++k)
        FWorkers.emplace_back([this] { Work(); });
}

TEntryPreparer::~TEntryPreparer() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FClosing = true;
        FQueue.clear();
    }
    FWorkAvailable.notify_all();
    for (std::thread& t : FWorkers)
        t.join();
}

TEntryPreparer::TTicket TEntryPreparer::Submit(const QString& FileName) {
    auto task = std::make_shared<TTask>(FileName);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back(task);
    }
    FWorkAvailable.notify_one();
    return task;
}

bool TEntryPreparer::Ready(const TTicket& Ticket) const {
    std::lock_guard<std::mutex> lock(FLock);
    return Ticket->Done;
}

TEntryPreparer::TResult TEntryPreparer::Take(const TTicket& Ticket) {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [&] { return Ticket->Done; });
    return std::move(Ticket->Result);
}

void TEntryPreparer::Work() {
    for (;;) {
        TTicket task;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWorkAvailable.wait(lock, [&] { return FClosing || !FQueue.empty(); });
            if (FClosing)
                return;
            task = std::move(FQueue.front());
            FQueue.pop_front();
        }
        TResult result = Prepare(task->Name);
        {
            std::lock_guard<std::mutex> lock(FLock);
            task->Result = std::move(result);
            task->Done = true;
        }
        FDone.notify_all();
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
            if (FPassword.isEmpty())
                r.Entry = TZipFile::PrepareContent(content);
            else
                r.EncryptionRefused = !TZipFileEx::PrepareEncrypted(content, FPassword, r.Entry);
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
    if (FPassword.isEmpty())
        R.Entry = TZipFile::PrepareSegments(size, read);
    else
        R.EncryptionRefused = !TZipFileEx::PrepareEncryptedSegments(size, read, FPassword, R.Entry);
    Platform::CheckFileUnchanged(FileName, R.Stamp);
}
