// POSIX implementation of the operating-system services (Linux).
#include "platform/Platform.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Platform {

namespace {
WriteFaultHook& faultHook() {
    static WriteFaultHook hook;
    return hook;
}

std::atomic<bool>& namedTemporaryFiles() {
    static std::atomic<bool> named{false};
    return named;
}

// The one form of every file error: Cannot <Verb> "<Path>": <Reason>.
std::string cannot(const char* Verb, const QString& Path, const std::string& Reason) {
    return std::string("Cannot ") + Verb + " \"" + Path.toStdString() + "\": " + Reason;
}

std::string cannot(const char* Verb, const QString& Path, int Error) {
    return cannot(Verb, Path, std::string(std::strerror(Error)));
}

[[noreturn]] void raise(const char* Verb, const QString& Path, int Error) {
    throw EPlatformError(cannot(Verb, Path, Error));
}

QByteArray nativePath(const QString& Path) {
    return QFile::encodeName(NormalizeSeparators(Path));
}

// Closes a descriptor when the scope ends, whichever way it ends.
class FdGuard {
public:
    explicit FdGuard(int Fd) : m_fd(Fd) {}
    ~FdGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Opens a file for reading without ever waiting (open() on a FIFO with no
// writer waits for one for ever) and takes regular files only: a FIFO or a
// device would block the read or never end it (/dev/zero). The reads that
// follow block as usual.
int openRegular(const QString& Path, struct stat& St) {
    const int fd = ::open(nativePath(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        raise("read", Path, errno);
    FdGuard guard(fd);
    if (::fstat(fd, &St) != 0)
        raise("read", Path, errno);
    if (!S_ISREG(St.st_mode))
        throw EPlatformError("\"" + Path.toStdString() + "\" is not a regular file");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        raise("read", Path, errno);
    return guard.Release();
}

// Reads Fd from where it stands to its end, but never more than Limit bytes
// (no limit when negative). Hint, the expected size, sizes the buffer so
// that a file read whole needs no growth.
QByteArray readUpTo(int Fd, qint64 Limit, qint64 Hint, const QString& Path) {
    constexpr qint64 step = 64 << 10;
    qint64 capacity = Hint > 0 ? Hint + 1 : step;
    if (Limit >= 0)
        capacity = std::min(capacity, Limit);
    QByteArray data(capacity, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (Limit >= 0 && got >= Limit)
            break;
        if (got == data.size()) {
            qint64 grown = std::max(got * 2, step);
            if (Limit >= 0)
                grown = std::min(grown, Limit);
            data.resize(grown);
        }
        const ssize_t n = ::read(Fd, data.data() + got, std::size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise("read", Path, errno);
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    return data;
}

// The process's umask. Reading it with umask() means setting it for a
// moment, which races with files other threads create meanwhile; the
// kernel tells it without that in /proc/self/status (Linux 4.7 and later).
mode_t processUmask() {
    static const mode_t mask = [] {
        const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const FdGuard guard(fd);
            try {
                const QByteArray status = readUpTo(fd, 1 << 20, 0, QString());
                for (const QByteArray& line : status.split('\n'))
                    if (line.startsWith("Umask:")) {
                        bool ok = false;
                        const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                        if (ok)
                            return mode_t(value & 0777);
                    }
            } catch (const EPlatformError&) {
            }
        }
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

// How long an unnamed file may stand under its hidden name between its link
// and its rename, two system calls apart: one found there for longer was
// left by a process killed in between.
constexpr timespec StaleLinkAge{2, 0};

bool olderThan(const timespec& Changed, const timespec& Age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ageNs = (int64_t(now.tv_sec) - Changed.tv_sec) * 1'000'000'000 + (now.tv_nsec - Changed.tv_nsec);
    return ageNs > int64_t(Age.tv_sec) * 1'000'000'000 + Age.tv_nsec;
}

} // namespace

void SetWriteFaultHook(WriteFaultHook Hook) {
    faultHook() = std::move(Hook);
}

void SetNamedTemporaryFiles(bool Named) {
    namedTemporaryFiles() = Named;
}

QByteArray ReadWholeFile(const QString& Path) {
    const int fd = ::open(nativePath(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raise("read", Path, errno);
    const FdGuard guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        raise("read", Path, errno);
    return readUpTo(fd, -1, S_ISREG(st.st_mode) ? qint64(st.st_size) : 0, Path);
}

QByteArray ReadRegularFile(const QString& Path, qint64 MaxBytes) {
    MaxBytes = std::max<qint64>(MaxBytes, 0);
    struct stat st {};
    const FdGuard guard(openRegular(Path, st));
    const auto tooLarge = [&] {
        return EPlatformError("\"" + Path.toStdString() + "\" is larger than " +
                              std::to_string(MaxBytes) + " bytes");
    };
    if (qint64(st.st_size) > MaxBytes)
        throw tooLarge();
    // One byte past the limit tells a file that grew (or whose size the
    // system does not know, as in /proc) from one that fits.
    QByteArray data = readUpTo(guard.Get(), MaxBytes + 1, qint64(st.st_size), Path);
    if (qint64(data.size()) > MaxBytes)
        throw tooLarge();
    return data;
}

FileStamp GetFileStamp(const QString& Path) {
    FileStamp s;
    struct stat st {};
    if (Path.isEmpty() || ::stat(nativePath(Path).constData(), &st) != 0)
        return s;
    s.Size = qint64(st.st_size);
    s.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.ChangedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.Inode = quint64(st.st_ino);
    s.Device = quint64(st.st_dev);
    return s;
}

QByteArray ReadWholeFileStable(const QString& Path, FileStamp& Stamp) {
    Stamp = GetFileStamp(Path);
    return ReadWholeFileStamped(Path, Stamp);
}

QByteArray ReadWholeFileStamped(const QString& Path, const FileStamp& Stamp) {
    struct stat st {};
    const FdGuard guard(openRegular(Path, st));
    // A byte more than the stamp's size is enough to know the file grew;
    // a file that keeps growing is never read to its end.
    const qint64 expected = std::max<qint64>(Stamp.Size, 0);
    const QByteArray data = readUpTo(guard.Get(), expected + 1, expected, Path);
    if (qint64(data.size()) != Stamp.Size)
        ThrowFileChanged(Path);
    CheckFileUnchanged(Path, Stamp);
    return data;
}

void CheckFileUnchanged(const QString& Path, const FileStamp& Before) {
    if (GetFileStamp(Path) != Before)
        ThrowFileChanged(Path);
}

void ThrowFileChanged(const QString& Path) {
    throw EPlatformError("The file \"" + Path.toStdString() + "\" changed while it was read.");
}

ReadOnlyFile::ReadOnlyFile(const QString& Path) : m_path(Path) {
    struct stat st {};
    m_handle = openRegular(Path, st);
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(m_handle);
}

void AdviseLargePages(char* Data, std::size_t Size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t largePage = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(Data) + largePage - 1) & ~(largePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(Data) + Size) & ~(largePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)Data;
    (void)Size;
#endif
}

std::size_t ReadOnlyFile::ReadAt(uint64_t Offset, char* Buffer, std::size_t Length) const {
    std::size_t done = 0;
    while (done < Length) {
        const ssize_t n = ::pread(m_handle, Buffer + done, Length - done, off_t(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise("read", m_path, errno);
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

void SyncFolder(const QString& Path) {
    const int fd = ::open(nativePath(Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        raise("flush folder", Path, errno);
    const FdGuard guard(fd);
    if (::fsync(fd) != 0)
        raise("flush folder", Path, errno);
}

void WriteFileAtomic(const QString& Path, const QByteArray& Data) {
    WriteFileAtomic(Path, std::vector<QByteArrayView>{QByteArrayView(Data)});
}

void WriteFileAtomic(const QString& Path, const std::vector<QByteArrayView>& Pieces) {
    AtomicFile file(Path);
    for (const QByteArrayView piece : Pieces)
        file.Write(piece);
    file.Commit();
}

// Not QSaveFile: its buffered flush at commit could lose a write error
// (ENOSPC) and rename a short file over the old one, and it writes through
// a symbolic link at the target, into whatever file the link names.
AtomicFile::AtomicFile(const QString& Path) : m_path(Path), m_native(nativePath(Path)) {
    const qsizetype slash = m_native.lastIndexOf('/');
    const QByteArray name = m_native.mid(slash + 1);
    if (name.isEmpty())
        raise("create", m_path, m_native.isEmpty() ? ENOENT : EISDIR);
    m_folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : m_native.left(slash);
    m_tempStem = m_native.left(slash + 1) + '.' + name + '.';

    // The new file takes the place of a regular file with that file's mode
    // bits; anything else at the path (a link included) has no say in them.
    mode_t mode = 0666 & ~processUmask();
    struct stat st {};
    if (::lstat(m_native.constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;

    if (!namedTemporaryFiles()) {
        // Unnamed until Commit: a process killed before leaves nothing.
        m_handle = ::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system.
        if (m_handle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            raise("create", m_path, errno);
    }
    if (m_handle < 0) {
        QByteArray temp = m_tempStem + "XXXXXX";
        m_handle = ::mkostemp(temp.data(), O_CLOEXEC);
        if (m_handle < 0)
            raise("create", m_path, errno);
        m_tempName = temp;
    }
    // A file system that keeps no modes (FAT) refuses some; the file then has
    // what that file system gives every file, as any other writer's would.
    (void)::fchmod(m_handle, mode);
}

AtomicFile::~AtomicFile() {
    if (!m_committed)
        Discard();
}

void AtomicFile::Discard() {
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
}

void AtomicFile::Fail(const std::string& Message) {
    Discard();
    m_failure = Message;
    throw EPlatformError(Message);
}

void AtomicFile::CheckUsable() const {
    if (!m_failure.empty())
        throw EPlatformError(m_failure);
    if (m_committed)
        throw EPlatformError(cannot("write", m_path, std::string("it was already saved")));
}

void AtomicFile::Write(QByteArrayView Piece) {
    CheckUsable();
    // Written in slices so that the fault hook can fail the save part-way.
    constexpr qint64 slice = 1 << 20;
    qint64 done = 0;
    while (done < Piece.size()) {
        const qint64 length = std::min<qint64>(slice, Piece.size() - done);
        // A short write (the disk filling up) carries no error; writing the
        // rest then fails with the system's reason.
        for (qint64 written = 0; written < length;) {
            const ssize_t n = ::pwrite(m_handle, Piece.data() + done + written,
                                       std::size_t(length - written), off_t(m_position + written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail(cannot("write", m_path, errno));
            if (n == 0)
                Fail(cannot("write", m_path, ENOSPC));
            written += n;
        }
        done += length;
        m_position += length;
        m_written += length;
        m_synced = false;
        if (faultHook() && !faultHook()(m_path, m_written))
            Fail(cannot("write", m_path, std::string("Write error injected")));
    }
}

void AtomicFile::Rewind(qint64 Position) {
    CheckUsable();
    if (Position >= m_position)
        return;
    Position = std::max<qint64>(Position, 0);
    while (::ftruncate(m_handle, off_t(Position)) != 0)
        if (errno != EINTR)
            Fail(cannot("write", m_path, errno));
    m_position = Position;
    m_synced = false;
    m_writtenBack = std::min(m_writtenBack, Position);
}

void AtomicFile::StartWriteback() {
    if (m_handle < 0 || m_committed || m_position <= m_writtenBack)
        return;
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a hint: where the system refuses, Commit's flush does it all.
    ::sync_file_range(m_handle, m_writtenBack, m_position - m_writtenBack, SYNC_FILE_RANGE_WRITE);
#endif
    m_writtenBack = m_position;
}

void AtomicFile::Sync() {
    CheckUsable();
    if (m_synced)
        return;
    // Where the file system allocates late, a full disk shows here first.
    while (::fdatasync(m_handle) != 0)
        if (errno != EINTR)
            Fail(cannot("write", m_path, errno));
    m_synced = true;
}

QByteArray AtomicFile::ReadAll() const {
    CheckUsable();
    QByteArray data(m_position, Qt::Uninitialized);
    qint64 got = 0;
    while (got < m_position) {
        const ssize_t n =
            ::pread(m_handle, data.data() + got, std::size_t(m_position - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise("read", m_path, errno);
        if (n == 0)
            throw EPlatformError(
                cannot("read", m_path, std::string("it is shorter than what was written")));
        got += n;
    }
    return data;
}

void AtomicFile::Commit() {
    Sync();
    // Opened before the rename, so that nothing that can fail stands between
    // the rename and the flush of the folder but the flush itself.
    const int folder = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        Fail(cannot("write", m_path, errno));
    const FdGuard folderGuard(folder);

    if (m_tempName.isEmpty()) {
        // linkat cannot replace a file: the unnamed file gets a hidden name
        // first, and rename puts it in place in one step. The name is one per
        // target, so that what a process killed between the two leaves is
        // found, and removed, by the next save of that target.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_handle);
        const QByteArray name = m_tempStem + "new";
        for (int wait = 0;; ++wait) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_tempName = name;
                break;
            }
            if (errno != EEXIST)
                Fail(cannot("write", m_path, errno));
            // Another save of the target is between its link and its rename
            // (it takes microseconds), or one was killed there (ctime: when
            // the name was linked).
            struct stat st {};
            if (::lstat(name.constData(), &st) == 0 && olderThan(st.st_ctim, StaleLinkAge))
                ::unlink(name.constData());
            else if (wait == 1000)
                Fail(cannot("write", m_path, EEXIST));
            else
                ::usleep(5000);
        }
    }
    // Some file systems (NFS) report a failed write only here. EINTR leaves
    // the descriptor closed on Linux and the data flushed already.
    const int closed = ::close(m_handle);
    m_handle = -1;
    if (closed != 0 && errno != EINTR)
        Fail(cannot("write", m_path, errno));
    // rename(2) replaces a symbolic link at the target and never follows it.
    if (::rename(m_tempName.constData(), m_native.constData()) != 0)
        Fail(cannot("write", m_path, errno));
    m_tempName.clear();
    m_committed = true;
    if (::fsync(folder) != 0)
        raise("flush folder", QFile::decodeName(m_folder), errno);
}

bool PerformanceCounter(int64_t& Value) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    Value = int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return true;
}

uint32_t TickCount() {
    int64_t ns = 0;
    PerformanceCounter(ns);
    return uint32_t(ns / 1'000'000);
}

void SecureRandom(void* Buffer, std::size_t Size) {
    auto* p = static_cast<unsigned char*>(Buffer);
    while (Size > 0) {
        const ssize_t n = getrandom(p, Size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EPlatformError(std::strerror(errno));
        }
        p += n;
        Size -= std::size_t(n);
    }
}

// ---- file system ----------------------------------------------------------

namespace {

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isHiddenName(const QString& Name) {
    return Name.startsWith(u'.');
}

} // namespace

bool MatchesMask(const QString& Name, const QString& Mask) {
    // Iterative wildcard match with a single back-track point: linear in
    // practice and never recursive, so hostile masks cannot blow the stack.
    const auto fold = [](QChar c) { return c.toCaseFolded(); };
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < Name.size()) {
        if (m < Mask.size() && Mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < Mask.size() && (Mask[m] == u'?' || fold(Mask[m]) == fold(Name[n]))) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < Mask.size() && Mask[m] == u'*')
        ++m;
    return m == Mask.size();
}

std::vector<DirEntry> FindFiles(const QString& Folder, const QString& Mask, SearchFilter Filter) {
    std::vector<DirEntry> result;
    if (Folder.isEmpty())
        return result;
    // Named in errors without the separator a walk may leave at its end.
    QString shown = Folder;
    while (shown.size() > 1 && shown.endsWith(u'/'))
        shown.chop(1);
    const int fd = ::open(nativePath(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // The caller checks a folder it was given; one that is gone is empty.
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        raise("read folder", shown, errno);
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        raise("read folder", shown, error);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, &::closedir);
    const QString prefix = shown.endsWith(u'/') ? shown : shown + u'/';
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                raise("read folder", shown, errno);
            break;
        }
        // "." and ".." are hidden names too.
        const QString name = QFile::decodeName(entry->d_name);
        if (isHiddenName(name) || !MatchesMask(name, Mask))
            continue;
        bool isFolder = false;
        switch (entry->d_type) {
        case DT_REG:
            break;
        case DT_DIR:
            isFolder = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) {
                // A dangling link, a loop of links, or an entry gone since
                // the listing names nothing to archive.
                if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                    continue;
                raise("read", prefix + name, errno);
            }
            if (S_ISDIR(st.st_mode))
                isFolder = true;
            else if (!S_ISREG(st.st_mode))
                continue;
            break;
        }
        default: // m_ifOs, sockets and devices: reading one may block or never end
            continue;
        }
        if (isFolder && Filter != SearchFilter::AllEntries)
            continue;
        result.push_back({name, isFolder});
    }
    return result;
}

bool FileExists(const QString& Path) {
    if (Path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(NormalizeSeparators(Path)).constData(), &st) == 0 &&
           !S_ISDIR(st.st_mode);
}

bool FolderExists(const QString& Path) {
    if (Path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(NormalizeSeparators(Path)).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool CreateFolder(const QString& Path) {
    if (Path.isEmpty())
        return false;
    return ::mkdir(QFile::encodeName(NormalizeSeparators(Path)).constData(), 0777) == 0;
}

bool ForceFolders(const QString& Path) {
    if (Path.isEmpty())
        return false;
    const QString p = NormalizeSeparators(Path);
    if (FolderExists(p))
        return true;
    return QDir().mkpath(p) && FolderExists(p);
}

bool CopyFileNoOverwrite(const QString& Source, const QString& Target) {
    QFile in(NormalizeSeparators(Source));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray target = QFile::encodeName(NormalizeSeparators(Target));
    // O_EXCL makes "only when no file of that name exists" hold even against
    // a file that appears between a check and the copy.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        qint64 done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(target.constData());
    return ok;
}

bool DeleteFile(const QString& Path) {
    if (Path.isEmpty())
        return false;
    return ::unlink(QFile::encodeName(NormalizeSeparators(Path)).constData()) == 0;
}

uint32_t DateTimeToDos(const QDateTime& Local) {
    // PKWARE APPNOTE 4.4.6: MS-DOS date and time cover 1980-01-01 to
    // 2107-12-31 with two-second steps; times outside are clamped.
    QDate d = Local.date();
    QTime t = Local.time();
    if (!d.isValid() || d.year() < 1980) {
        d = QDate(1980, 1, 1);
        t = QTime(0, 0);
    } else if (d.year() > 2107) {
        d = QDate(2107, 12, 31);
        t = QTime(23, 59, 58);
    }
    const uint32_t dosTime =
        uint32_t(t.second() / 2) | (uint32_t(t.minute()) << 5) | (uint32_t(t.hour()) << 11);
    const uint32_t dosDate =
        uint32_t(d.day()) | (uint32_t(d.month()) << 5) | (uint32_t(d.year() - 1980) << 9);
    return (dosDate << 16) | dosTime;
}

uint32_t FileAgeDos(const QString& Path) {
    struct stat st {};
    if (::stat(QFile::encodeName(NormalizeSeparators(Path)).constData(), &st) != 0)
        return 0;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::LocalTime);
    return DateTimeToDos(local);
}

QString NormalizeSeparators(const QString& Path) {
    QString p = Path;
    p.replace(u'\\', u'/');
    return p;
}

bool IsAbsolutePath(const QString& Path) {
    return NormalizeSeparators(Path).startsWith(u'/');
}

QChar PathDelim() {
    return u'/';
}

QString FullPath(const QString& Path) {
    if (Path.isEmpty())
        return QString();
    // Not QDir::absoluteFilePath: it takes a name starting with ":" for a Qt
    // resource and leaves it relative, and the file would land elsewhere.
    const QString path = NormalizeSeparators(Path);
    return QDir::cleanPath(IsAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

QString ExecutableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QDir::currentPath();
    const QString exe = QFile::decodeName(QByteArray(buffer, n));
    return QFileInfo(exe).absolutePath();
}

namespace {
// XDG Base Directory Specification: a relative $XDG_..._HOME is invalid and
// must be ignored, and the folder under the home folder taken instead.
QString xdgBaseFolder(const char* Variable, const QString& UnderHome) {
    const QString xdg = qEnvironmentVariable(Variable);
    if (!xdg.isEmpty() && xdg.startsWith(u'/'))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            home = QFile::decodeName(pw->pw_dir);
    }
    if (home.isEmpty() || !home.startsWith(u'/'))
        return QString();
    return QDir::cleanPath(home + u'/' + UnderHome);
}
} // namespace

QString UserConfigFolder() {
    return xdgBaseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString UserDataFolder() {
    return xdgBaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QStringList CommandLineArguments() {
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QStringList args;
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray all = f.readAll();
        for (const QByteArray& a : all.split('\0'))
            args << QString::fromLocal8Bit(a);
        if (!args.isEmpty() && all.endsWith('\0'))
            args.removeLast();
    }
    return args;
}

// ---- clock and locale ------------------------------------------------------

QDateTime Now() {
    return QDateTime::currentDateTime();
}

namespace {
QString& shortDateOverride() {
    static QString format;
    return format;
}
} // namespace

void SetShortDateFormat(const QString& Format) {
    shortDateOverride() = Format;
}

QString ShortDateFormat() {
    QString format = shortDateOverride().isEmpty()
                         ? QLocale::system().dateFormat(QLocale::ShortFormat)
                         : shortDateOverride();
    // A two-digit year cannot be read back unambiguously (Qt reads "yy" as
    // 19yy, and 29 February 2000 not at all): history dates must read back
    // as the day they were written, so the year is always written whole.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString FormatShortDate(const QDate& D) {
    return QLocale::system().toString(D, ShortDateFormat());
}

QDate ParseShortDate(const QString& Text) {
    return QLocale::system().toDate(Text.trimmed(), ShortDateFormat());
}

QString TimeSeparator() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(u'h', 0, Qt::CaseInsensitive);
    for (qsizetype i = h < 0 ? 0 : h; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!c.isLetter() && !c.isSpace() && c != u'\'')
            return QString(c);
    }
    return QStringLiteral(":");
}

QString UpperCase(const QString& S) {
    return S.toUpper();
}

// ---- advisory lock ------------------------------------------------------------

FileLock::FileLock(const QString& LockPath) {
    const QByteArray name = QFile::encodeName(LockPath);
    m_handle = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_handle < 0)
        return;
    while (::flock(m_handle, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        ::close(m_handle);
        m_handle = -1;
        return;
    }
}

FileLock::~FileLock() {
    // Closing the last descriptor releases the lock.
    if (m_handle >= 0)
        ::close(m_handle);
}

// ---- per-user data protection ----------------------------------------------
//
// Encrypt-then-MAC over HMAC-SHA256 (RFC 2104, FIPS 180-4), the only
// primitive Qt Core offers: the per-user key K is split into an encryption
// key and a MAC key by HMAC(K, label); the keystream is HMAC(Kenc, nonce ||
// block counter), a PRF in counter mode (NIST SP 800-108 style); the tag
// covers the version mark, the nonce and the ciphertext. Layout of the
// decoded value: nonce (16) || ciphertext || tag (32).

namespace {

constexpr char kMark[] = "qxp1:";
constexpr int kKeySize = 32;
constexpr int kNonceSize = 16;
constexpr int kTagSize = 32;

struct ProtectionState {
    QMutex Lock;
    QString Folder; // empty: the default
    QByteArray Key; // cached once read or created
    QString KeyPath;
};

ProtectionState& protection() {
    static ProtectionState state;
    return state;
}

QString keyFolderLocked(const ProtectionState& s) {
    if (!s.Folder.isEmpty())
        return s.Folder;
    const QString base = UserDataFolder();
    if (base.isEmpty())
        throw EPlatformError("No data folder for the protection key: HOME is not set");
    return base + QStringLiteral("/Quarvex");
}

QString keyPathLocked(const ProtectionState& s) {
    return keyFolderLocked(s) + QStringLiteral("/protection.key");
}

// Where earlier versions kept the key: in the default settings folder, so
// that every copy of the settings carried the key to their passwords. Empty
// when there is nothing to take from there (a folder set by a test).
QString oldKeyFolderLocked(const ProtectionState& s) {
    if (!s.Folder.isEmpty())
        return QString();
    const QString base = UserConfigFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("/Quarvex");
}

// Reads the key; an empty result means there is no key file.
QByteArray readKeyFile(const QString& Path) {
    const QByteArray name = QFile::encodeName(Path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return QByteArray();
        throw EPlatformError(QStringLiteral("Cannot open the protection key file \"%1\": %2")
                                 .arg(Path, errnoText())
                                 .toStdString());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const QString why = errnoText();
        ::close(fd);
        throw EPlatformError(QStringLiteral("Cannot read the protection key file \"%1\": %2")
                                 .arg(Path, why)
                                 .toStdString());
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        throw EPlatformError(
            QStringLiteral("The protection key file \"%1\" is not private to this user "
                           "(it must be an ordinary file owned by you with mode 0600); "
                           "passwords are not read or stored with it")
                .arg(Path)
                .toStdString());
    }
    QByteArray key(kKeySize + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, size_t(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != kKeySize)
        throw EPlatformError(
            QStringLiteral("The protection key file \"%1\" is damaged").arg(Path).toStdString());
    key.truncate(kKeySize);
    return key;
}

// Writes Key to the key file atomically with mode 0600: to a private
// temporary file, flushed, then hard-linked to the final name, which fails
// when another process made the key first (its key then wins). True when
// this Key is the one now at Path.
bool linkKeyFile(const QString& Folder, const QString& Path, const unsigned char* Key) {
    if (!ForceFolders(Folder))
        throw EPlatformError(
            QStringLiteral("Cannot create the folder \"%1\" for the protection key")
                .arg(Folder)
                .toStdString());
    QByteArray tmpl = QFile::encodeName(Folder + QStringLiteral("/.protection.key.XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        throw EPlatformError(QStringLiteral("Cannot create the protection key in \"%1\": %2")
                                 .arg(Folder, errnoText())
                                 .toStdString());
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, Key, kKeySize) == ssize_t(kKeySize) &&
              ::fsync(fd) == 0;
    QString why;
    if (!ok)
        why = errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errnoText();
    }
    bool linked = false;
    if (ok) {
        linked = ::link(tmpl.constData(), QFile::encodeName(Path).constData()) == 0;
        if (!linked && errno != EEXIST) {
            ok = false;
            why = errnoText();
        }
    }
    ::unlink(tmpl.constData());
    if (!ok)
        throw EPlatformError(QStringLiteral("Cannot create the protection key \"%1\": %2")
                                 .arg(Path, why)
                                 .toStdString());
    return linked;
}

void createKeyFile(const QString& Folder, const QString& Path) {
    unsigned char key[kKeySize];
    SecureRandom(key, sizeof key);
    try {
        linkKeyFile(Folder, Path, key);
    } catch (...) {
        std::memset(key, 0, sizeof key);
        throw;
    }
    std::memset(key, 0, sizeof key);
}

bool sameFile(const QString& A, const QString& B) {
    struct stat a {};
    struct stat b {};
    return ::lstat(QFile::encodeName(A).constData(), &a) == 0 &&
           ::lstat(QFile::encodeName(B).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Moves the key of an earlier version from OldFolder to Path, for a user
// who had no key at Path a moment ago; returns the key now at Path, empty
// when there is none. The old file may lie on another file system and a
// second process may be doing the same at this moment, so the key is not
// renamed: it is copied by the way a new key is made, and the old file
// removed only once the copy is on disk. Until then a crash leaves the old
// key where it was, to be moved next time; and an old file gone means a key
// at Path. An old key that is not private or is damaged raises readKeyFile's
// error and stays where it is.
QByteArray migrateKeyFile(const QString& OldFolder, const QString& Folder, const QString& Path) {
    const QString oldPath = OldFolder + QStringLiteral("/protection.key");
    if (oldPath == Path || !FolderExists(OldFolder))
        return QByteArray();
    const QByteArray old = readKeyFile(oldPath);
    if (old.isEmpty()) // none, or moved by another process since Path was read
        return readKeyFile(Path);
    // The folders whose entries must reach the disk for the copy to outlive
    // a crash: its own and those made for it now.
    QStringList entries{Folder};
    for (QString f = Folder; !FolderExists(f) && QFileInfo(f).absolutePath() != f;)
        entries << (f = QFileInfo(f).absolutePath());
    linkKeyFile(Folder, Path, reinterpret_cast<const unsigned char*>(old.constData()));
    // Another process may have linked its key first: a copy of this same old
    // key, which is as good as this one, or a key of its own, which wins; the
    // old file then stays, as the only key to what it protected.
    const QByteArray key = readKeyFile(Path);
    if (key.isEmpty())
        return old; // taken away meanwhile: the old file stays for next time
    if (key != old || sameFile(oldPath, Path))
        return key;
    try {
        for (const QString& f : entries)
            SyncFolder(f);
    } catch (const EPlatformError&) {
        return key; // not surely on disk: the old file stays for next time
    }
    ::unlink(QFile::encodeName(oldPath).constData());
    return key;
}

// The key, read or (when Create) made on first use; empty when there is none.
QByteArray userKey(bool Create) {
    ProtectionState& s = protection();
    QMutexLocker locker(&s.Lock);
    const QString path = keyPathLocked(s);
    if (!s.Key.isEmpty() && s.KeyPath == path)
        return s.Key;
    QByteArray key = readKeyFile(path);
    if (key.isEmpty()) {
        if (const QString oldFolder = oldKeyFolderLocked(s); !oldFolder.isEmpty())
            key = migrateKeyFile(oldFolder, keyFolderLocked(s), path);
    }
    if (key.isEmpty() && Create) {
        createKeyFile(keyFolderLocked(s), path);
        key = readKeyFile(path);
    }
    if (!key.isEmpty()) {
        s.Key = key;
        s.KeyPath = path;
    }
    return key;
}

QByteArray hmac(const QByteArray& Key, const QByteArray& Data) {
    return QMessageAuthenticationCode::hash(Data, Key, QCryptographicHash::Sha256);
}

QByteArray keystreamXor(const QByteArray& EncKey, const QByteArray& Nonce, const QByteArray& In) {
    QByteArray out = In;
    QByteArray block = Nonce + QByteArray(4, '\0');
    for (qsizetype off = 0, counter = 0; off < out.size(); off += kTagSize, ++counter) {
        const auto c = quint32(counter);
        block[kNonceSize + 0] = char(c >> 24);
        block[kNonceSize + 1] = char(c >> 16);
        block[kNonceSize + 2] = char(c >> 8);
        block[kNonceSize + 3] = char(c);
        const QByteArray ks = hmac(EncKey, block);
        for (qsizetype i = 0; i < kTagSize && off + i < out.size(); ++i)
            out[off + i] = char(out[off + i] ^ ks[i]);
    }
    return out;
}

bool equalConstantTime(const QByteArray& A, const QByteArray& B) {
    if (A.size() != B.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < A.size(); ++i)
        diff |= static_cast<unsigned char>(A[i] ^ B[i]);
    return diff == 0;
}

QByteArray encKey(const QByteArray& Key) {
    return hmac(Key, "Quarvex protection encryption");
}
QByteArray macKey(const QByteArray& Key) {
    return hmac(Key, "Quarvex protection authentication");
}

} // namespace

void SetProtectionKeyFolder(const QString& Folder) {
    ProtectionState& s = protection();
    QMutexLocker locker(&s.Lock);
    s.Folder = Folder;
    s.Key.clear();
    s.KeyPath.clear();
}

QString ProtectionKeyFile() {
    ProtectionState& s = protection();
    QMutexLocker locker(&s.Lock);
    return keyPathLocked(s);
}

bool IsProtected(const QByteArray& Value) {
    return Value.startsWith(kMark);
}

QByteArray Protect(const QByteArray& Plain) {
    const QByteArray key = userKey(true);
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    SecureRandom(nonce.data(), size_t(nonce.size()));
    const QByteArray cipher = keystreamXor(encKey(key), nonce, Plain);
    const QByteArray tag = hmac(macKey(key), QByteArray(kMark) + nonce + cipher);
    return QByteArray(kMark) + (nonce + cipher + tag).toBase64();
}

bool Unprotect(const QByteArray& Protected, QByteArray& Plain) {
    if (!IsProtected(Protected))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(Protected.mid(qsizetype(sizeof kMark - 1)),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray key = userKey(false);
    if (key.isEmpty())
        return false;
    const QByteArray& all = decoded.decoded;
    const QByteArray nonce = all.left(kNonceSize);
    const QByteArray cipher = all.mid(kNonceSize, all.size() - kNonceSize - kTagSize);
    const QByteArray tag = all.right(kTagSize);
    if (!equalConstantTime(tag, hmac(macKey(key), QByteArray(kMark) + nonce + cipher)))
        return false;
    Plain = keystreamXor(encKey(key), nonce, cipher);
    return true;
}

} // namespace Platform
