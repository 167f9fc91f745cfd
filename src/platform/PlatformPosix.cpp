// POSIX implementation of the operating-system services (Linux).
#include "platform/Platform.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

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
std::string cannot(const char* verb, const QString& path, const std::string& reason) {
    return std::string("Cannot ") + verb + " \"" + path.toStdString() + "\": " + reason;
}

std::string cannot(const char* verb, const QString& path, int error) {
    return cannot(verb, path, std::string(std::strerror(error)));
}

[[noreturn]] void raise(const char* verb, const QString& path, int error) {
    throw EPlatformError(cannot(verb, path, error));
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(normalizeSeparators(path));
}

// Closes a descriptor when the scope ends, whichever way it ends.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Opens Path to read, with Flags added, and fills St with its status.
int openToRead(const QString& path, struct stat& st, int flags = 0) {
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        raise("read", path, errno);
    FdGuard guard(fd);
    if (::fstat(fd, &st) != 0)
        raise("read", path, errno);
    return guard.release();
}

// Opens a file for reading without ever waiting (open() on a FIFO with no
// writer waits for one for ever) and takes regular files only: a FIFO or a
// device would block the read or never end it (/dev/zero). O_NONBLOCK does
// not change how a regular file is read, so it stays set.
int openRegular(const QString& path, struct stat& st) {
    FdGuard guard(openToRead(path, st, O_NONBLOCK));
    if (!S_ISREG(st.st_mode))
        throw EPlatformError("\"" + path.toStdString() + "\" is not a regular file");
    return guard.release();
}

// Reads Fd from where it stands to its end, but never more than Limit bytes
// (no limit when negative). Hint, the expected size, sizes the buffer so
// that a file read whole needs no growth.
QByteArray readUpTo(int fd, qint64 limit, qint64 hint, const QString& path) {
    constexpr qint64 step = 64 << 10;
    qint64 capacity = hint > 0 ? hint + 1 : step;
    if (limit >= 0)
        capacity = std::min(capacity, limit);
    QByteArray data(capacity, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (limit >= 0 && got >= limit)
            break;
        if (got == data.size()) {
            qint64 grown = std::max(got * 2, step);
            if (limit >= 0)
                grown = std::min(grown, limit);
            data.resize(grown);
        }
        const ssize_t n = ::read(fd, data.data() + got, std::size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise("read", path, errno);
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
constexpr timespec kStaleLinkAge{2, 0};

bool olderThan(const timespec& changed, const timespec& age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ageNs =
        (int64_t(now.tv_sec) - changed.tv_sec) * 1'000'000'000 + (now.tv_nsec - changed.tv_nsec);
    return ageNs > int64_t(age.tv_sec) * 1'000'000'000 + age.tv_nsec;
}

} // namespace

void setWriteFaultHook(WriteFaultHook hook) {
    faultHook() = std::move(hook);
}

void setNamedTemporaryFiles(bool named) {
    namedTemporaryFiles() = named;
}

QByteArray readWholeFile(const QString& path) {
    struct stat st {};
    const FdGuard guard(openToRead(path, st));
    const int fd = guard.get();
    return readUpTo(fd, -1, S_ISREG(st.st_mode) ? qint64(st.st_size) : 0, path);
}

MappedFile::MappedFile(const QString& path) {
    struct stat st {};
    const FdGuard guard(openToRead(path, st));
    const int fd = guard.get();
    // A regular file of size 0 may still have bytes to read (/proc).
    if (!(S_ISREG(st.st_mode) && st.st_size > 0 && map(fd, qint64(st.st_size))))
        m_read = readUpTo(fd, -1, S_ISREG(st.st_mode) ? qint64(st.st_size) : 0, path);
}

MappedFile::MappedFile(int handle, qint64 size, const QString& path) {
    if (size > 0 && !map(handle, size))
        raise("read", path, errno);
}

bool MappedFile::map(int handle, qint64 size) {
    void* mapped = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, handle, 0);
    if (mapped == MAP_FAILED)
        return false;
    m_map = static_cast<char*>(mapped);
    m_size = size;
    return true;
}

MappedFile::~MappedFile() {
    if (m_map)
        ::munmap(m_map, std::size_t(m_size));
}

void MappedFile::dropPages(const char* from, std::size_t length) const {
    if (!m_map || from < m_map || from + length > m_map + m_size)
        return;
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(from) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(from) + length) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

QByteArray readRegularFile(const QString& path, qint64 maxBytes) {
    maxBytes = std::max<qint64>(maxBytes, 0);
    struct stat st {};
    const FdGuard guard(openRegular(path, st));
    const auto tooLarge = [&] {
        return EPlatformError("\"" + path.toStdString() + "\" is larger than " +
                              std::to_string(maxBytes) + " bytes");
    };
    if (qint64(st.st_size) > maxBytes)
        throw tooLarge();
    // One byte past the limit tells a file that grew (or whose size the
    // system does not know, as in /proc) from one that fits.
    QByteArray data = readUpTo(guard.get(), maxBytes + 1, qint64(st.st_size), path);
    if (qint64(data.size()) > maxBytes)
        throw tooLarge();
    return data;
}

namespace {

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.accessedNs = qint64(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec;
    s.mode = uint32_t(st.st_mode);
    s.inode = quint64(st.st_ino);
    s.device = quint64(st.st_dev);
    return s;
}

} // namespace

FileStamp getFileStamp(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0)
        return FileStamp{};
    return stampOf(st);
}

QByteArray readWholeFileStamped(const QString& path, const FileStamp& stamp) {
    struct stat st {};
    const FdGuard guard(openRegular(path, st));
    // A byte more than the stamp's size is enough to know the file grew;
    // a file that keeps growing is never read to its end.
    const qint64 expected = std::max<qint64>(stamp.size, 0);
    const QByteArray data = readUpTo(guard.get(), expected + 1, expected, path);
    if (qint64(data.size()) != stamp.size)
        throwFileChanged(path);
    checkFileUnchanged(path, stamp);
    return data;
}

void checkFileUnchanged(const QString& path, const FileStamp& before) {
    if (getFileStamp(path) != before)
        throwFileChanged(path);
}

void throwFileChanged(const QString& path) {
    throw EPlatformError("The file \"" + path.toStdString() + "\" changed while it was read.");
}

ReadOnlyFile::ReadOnlyFile(const QString& path) : m_path(path) {
    struct stat st {};
    m_handle = openRegular(path, st);
    m_stamp = stampOf(st);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::openIfThere(const QString& path) {
    if (path.isEmpty())
        return nullptr;
    try {
        return std::make_unique<ReadOnlyFile>(path);
    } catch (const EPlatformError&) {
        // The error is told again by the stat below when it is not that
        // the file is missing or a folder.
        struct stat st {};
        if (::stat(nativePath(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            return nullptr;
        throw;
    }
}

namespace {
std::size_t readFully(int fd, uint64_t offset, char* buffer, std::size_t length,
                      const QString& path, std::size_t enough);
} // namespace

void ReadOnlyFile::readWhole(char* buffer) const {
    // A byte more than the size: a file that grew, or one whose size the
    // system does not know (in /proc), is told from one read whole.
    // A read that stops at the stamp's size is not followed by one that
    // finds the end: a file that grows after it has a new size or time for
    // the check below.
    const auto size = std::size_t(std::max<qint64>(m_stamp.size, 0));
    if (readFully(m_handle, 0, buffer, size + 1, m_path, size) != size)
        throwFileChanged(m_path);
    checkUnchanged();
}

void ReadOnlyFile::checkUnchanged() const {
    struct stat st {};
    if (::fstat(m_handle, &st) != 0)
        raise("read", m_path, errno);
    const FileStamp now = stampOf(st);
    if (now.size != m_stamp.size || now.modifiedNs != m_stamp.modifiedNs ||
        now.changedNs != m_stamp.changedNs)
        throwFileChanged(m_path);
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(m_handle);
}

void adviseLargePages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t largePage = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + largePage - 1) & ~(largePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(largePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

namespace {

// Up to Length bytes of Fd at Offset; fewer only at its end, or once Enough
// bytes have come (a read that asks for more than is expected need not be
// followed by one that finds the end).
std::size_t readFully(int fd, uint64_t offset, char* buffer, std::size_t length,
                      const QString& path, std::size_t enough) {
    std::size_t done = 0;
    while (done < length && (done == 0 || done < enough)) {
        const ssize_t n = ::pread(fd, buffer + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise("read", path, errno);
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

} // namespace

std::size_t ReadOnlyFile::readAt(uint64_t offset, char* buffer, std::size_t length) const {
    return readFully(m_handle, offset, buffer, length, m_path, length);
}

void syncFolder(const QString& path) {
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        raise("flush folder", path, errno);
    const FdGuard guard(fd);
    if (::fsync(fd) != 0)
        raise("flush folder", path, errno);
}

void writeFileAtomic(const QString& path, const QByteArray& data) {
    writeFileAtomic(path, std::vector<QByteArrayView>{QByteArrayView(data)});
}

void writeFileAtomic(const QString& path, const std::vector<QByteArrayView>& pieces) {
    AtomicFile file(path);
    for (const QByteArrayView piece : pieces)
        file.write(piece);
    file.commit();
}

// Not QSaveFile: its buffered flush at commit could lose a write error
// (ENOSPC) and rename a short file over the old one, and it writes through
// a symbolic link at the target, into whatever file the link names.
AtomicFile::AtomicFile(const QString& path) : m_path(path), m_native(nativePath(path)) {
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
        discard();
}

void AtomicFile::discard() {
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
}

void AtomicFile::fail(const std::string& message) {
    discard();
    m_failure = message;
    throw EPlatformError(message);
}

void AtomicFile::checkUsable() const {
    if (!m_failure.empty())
        throw EPlatformError(m_failure);
    if (m_committed)
        throw EPlatformError(cannot("write", m_path, std::string("it was already saved")));
}

void AtomicFile::write(QByteArrayView piece) {
    writeAt(m_position, piece);
}

void AtomicFile::writeAt(qint64 position, QByteArrayView piece) {
    checkUsable();
    if (position < 0 || position > m_position)
        fail(cannot("write", m_path, std::string("a write past the end of what was written")));
    // Written in slices so that the fault hook can fail the save part-way.
    constexpr qint64 slice = 1 << 20;
    qint64 done = 0;
    while (done < piece.size()) {
        const qint64 length = std::min<qint64>(slice, piece.size() - done);
        const qint64 at = position + done;
        // A short write (the disk filling up) carries no error; writing the
        // rest then fails with the system's reason.
        for (qint64 written = 0; written < length;) {
            const ssize_t n = ::pwrite(m_handle, piece.data() + done + written,
                                       std::size_t(length - written), off_t(at + written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(cannot("write", m_path, errno));
            if (n == 0)
                fail(cannot("write", m_path, ENOSPC));
            written += n;
        }
        done += length;
        m_position = std::max(m_position, at + length);
        m_written += length;
        m_synced = false;
        if (faultHook() && !faultHook()(m_path, m_written))
            fail(cannot("write", m_path, std::string("Write error injected")));
    }
}

void AtomicFile::rewind(qint64 position) {
    checkUsable();
    if (position >= m_position)
        return;
    position = std::max<qint64>(position, 0);
    while (::ftruncate(m_handle, off_t(position)) != 0)
        if (errno != EINTR)
            fail(cannot("write", m_path, errno));
    m_position = position;
    m_synced = false;
    m_writtenBack = std::min(m_writtenBack, position);
}

void AtomicFile::startWriteback() {
    if (m_handle < 0 || m_committed || m_position <= m_writtenBack)
        return;
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a hint: where the system refuses, Commit's flush does it all.
    ::sync_file_range(m_handle, m_writtenBack, m_position - m_writtenBack, SYNC_FILE_RANGE_WRITE);
#endif
    m_writtenBack = m_position;
}

void AtomicFile::sync() {
    checkUsable();
    if (m_synced)
        return;
    // Where the file system allocates late, a full disk shows here first.
    while (::fdatasync(m_handle) != 0)
        if (errno != EINTR)
            fail(cannot("write", m_path, errno));
    m_synced = true;
}

std::size_t AtomicFile::readAt(qint64 position, char* buffer, std::size_t length) const {
    checkUsable();
    if (position < 0 || position >= m_position)
        return 0;
    const std::size_t wanted = std::min<std::size_t>(length, std::size_t(m_position - position));
    return readFully(m_handle, uint64_t(position), buffer, wanted, m_path, wanted);
}

std::shared_ptr<const MappedFile> AtomicFile::mapped() const {
    checkUsable();
    return std::make_shared<const MappedFile>(m_handle, m_position, m_path);
}

QString AtomicFile::temporaryPath() const {
    return QFile::decodeName(m_tempName);
}

QByteArray AtomicFile::readAll() const {
    checkUsable();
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

void AtomicFile::commit() {
    sync();
    // Opened before the rename, so that nothing that can fail stands between
    // the rename and the flush of the folder but the flush itself.
    const int folder = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        fail(cannot("write", m_path, errno));
    const FdGuard folderGuard(folder);

    if (m_tempName.isEmpty()) {
        // linkat cannot replace a file: the unnamed file gets a hidden name
        // first, and rename puts it in place in one step. The name is one per
        // target, so that what a process killed between the two leaves is
        // found, and removed, by the next save of that target.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_handle);
        const QByteArray name = m_tempStem + "new";
        for (int wait = 0;; ++wait) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_tempName = name;
                break;
            }
            if (errno != EEXIST)
                fail(cannot("write", m_path, errno));
            // Another save of the target is between its link and its rename
            // (it takes microseconds), or one was killed there (ctime: when
            // the name was linked).
            struct stat st {};
            if (::lstat(name.constData(), &st) == 0 && olderThan(st.st_ctim, kStaleLinkAge))
                ::unlink(name.constData());
            else if (wait == 1000)
                fail(cannot("write", m_path, EEXIST));
            else
                ::usleep(5000);
        }
    }
    // Some file systems (NFS) report a failed write only here. EINTR leaves
    // the descriptor closed on Linux and the data flushed already.
    const int closed = ::close(m_handle);
    m_handle = -1;
    if (closed != 0 && errno != EINTR)
        fail(cannot("write", m_path, errno));
    // rename(2) replaces a symbolic link at the target and never follows it.
    if (::rename(m_tempName.constData(), m_native.constData()) != 0)
        fail(cannot("write", m_path, errno));
    m_tempName.clear();
    m_committed = true;
    if (::fsync(folder) != 0)
        raise("flush folder", QFile::decodeName(m_folder), errno);
}

bool performanceCounter(int64_t& value) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    value = int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return true;
}

uint32_t tickCount() {
    int64_t ns = 0;
    performanceCounter(ns);
    return uint32_t(ns / 1'000'000);
}

void secureRandom(void* buffer, std::size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EPlatformError(std::strerror(errno));
        }
        p += n;
        size -= std::size_t(n);
    }
}

// ---- file system ----------------------------------------------------------

namespace {

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isHiddenName(const QString& name) {
    return name.startsWith(u'.');
}

} // namespace

bool matchesMask(const QString& name, const QString& mask) {
    // Iterative wildcard match with a single back-track point: linear in
    // practice and never recursive, so hostile masks cannot blow the stack.
    const auto fold = [](QChar c) { return c.toCaseFolded(); };
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == u'?' || fold(mask[m]) == fold(name[n]))) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

std::vector<DirEntry> findFiles(const QString& folder, const QString& mask, SearchFilter filter) {
    std::vector<DirEntry> result;
    if (folder.isEmpty())
        return result;
    // Named in errors without the separator a walk may leave at its end.
    QString shown = folder;
    while (shown.size() > 1 && shown.endsWith(u'/'))
        shown.chop(1);
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        if (isHiddenName(name) || !matchesMask(name, mask))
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
        default: // FIFOs, sockets and devices: reading one may block or never end
            continue;
        }
        if (isFolder && filter != SearchFilter::AllEntries)
            continue;
        result.push_back({name, isFolder});
    }
    return result;
}

bool fileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(normalizeSeparators(path)).constData(), &st) == 0 &&
           !S_ISDIR(st.st_mode);
}

bool folderExists(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(normalizeSeparators(path)).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool forceFolders(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString p = normalizeSeparators(path);
    if (folderExists(p))
        return true;
    return QDir().mkpath(p) && folderExists(p);
}

bool copyFileNoOverwrite(const QString& source, const QString& target) {
    QFile in(normalizeSeparators(source));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray targetName = QFile::encodeName(normalizeSeparators(target));
    // O_EXCL makes "only when no file of that name exists" hold even against
    // a file that appears between a check and the copy.
    const int fd = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        ::unlink(targetName.constData());
    return ok;
}

bool deleteFile(const QString& path) {
    if (path.isEmpty())
        return false;
    return ::unlink(QFile::encodeName(normalizeSeparators(path)).constData()) == 0;
}

QString normalizeSeparators(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

bool isAbsolutePath(const QString& path) {
    return normalizeSeparators(path).startsWith(u'/');
}

QChar pathDelim() {
    return u'/';
}

QString fullPath(const QString& path) {
    if (path.isEmpty())
        return QString();
    // Not QDir::absoluteFilePath: it takes a name starting with ":" for a Qt
    // resource and leaves it relative, and the file would land elsewhere.
    const QString native = normalizeSeparators(path);
    return QDir::cleanPath(isAbsolutePath(native) ? native : QDir::currentPath() + u'/' + native);
}

QString executableFolder() {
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
QString xdgBaseFolder(const char* variable, const QString& underHome) {
    const QString xdg = qEnvironmentVariable(variable);
    if (!xdg.isEmpty() && xdg.startsWith(u'/'))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            home = QFile::decodeName(pw->pw_dir);
    }
    if (home.isEmpty() || !home.startsWith(u'/'))
        return QString();
    return QDir::cleanPath(home + u'/' + underHome);
}
} // namespace

QString userConfigFolder() {
    return xdgBaseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString userDataFolder() {
    return xdgBaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QStringList commandLineArguments() {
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

QDateTime now() {
    return QDateTime::currentDateTime();
}

QLocale systemLocale() {
    return QLocale::system();
}

QString timeSeparator() {
    const QString format = systemLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(u'h', 0, Qt::CaseInsensitive);
    for (qsizetype i = h < 0 ? 0 : h; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!c.isLetter() && !c.isSpace() && c != u'\'')
            return QString(c);
    }
    return QStringLiteral(":");
}

QString upperCase(const QString& s) {
    return s.toUpper();
}

// ---- advisory lock ------------------------------------------------------------

FileLock::FileLock(const QString& lockPath) {
    const QByteArray name = QFile::encodeName(lockPath);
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

// ---- private files ---------------------------------------------------------

PrivateFileRead readPrivateFile(const QString& path, qsizetype maxBytes) {
    PrivateFileRead r;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return r;
        r.status = PrivateFileRead::Status::CannotOpen;
        r.reason = errnoText();
        return r;
    }
    const FdGuard guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.status = PrivateFileRead::Status::CannotExamine;
        r.reason = errnoText();
        return r;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        r.status = PrivateFileRead::Status::NotPrivate;
        return r;
    }
    r.status = PrivateFileRead::Status::Read;
    r.data = QByteArray(std::max<qsizetype>(maxBytes, 0) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < r.data.size()) {
        const ssize_t n = ::read(fd, r.data.data() + got, size_t(r.data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    r.data.truncate(got);
    return r;
}

PrivateFileLink linkPrivateFile(const QString& path, QByteArrayView data) {
    PrivateFileLink r;
    const QFileInfo info(path);
    QByteArray tmpl = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        r.status = PrivateFileLink::Status::CannotCreate;
        r.reason = errnoText();
        return r;
    }
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, data.data(), size_t(data.size())) == data.size() && ::fsync(fd) == 0;
    if (!ok)
        r.reason = errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        r.reason = errnoText();
    }
    if (ok) {
        if (::link(tmpl.constData(), QFile::encodeName(path).constData()) == 0) {
            r.status = PrivateFileLink::Status::Linked;
        } else if (errno == EEXIST) {
            r.status = PrivateFileLink::Status::Exists;
        } else {
            ok = false;
            r.reason = errnoText();
        }
    }
    ::unlink(tmpl.constData());
    if (!ok)
        r.status = PrivateFileLink::Status::CannotWrite;
    return r;
}

} // namespace Platform
