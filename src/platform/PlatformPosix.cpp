// POSIX implementation of the operating-system services (Linux).
#include "platform/Platform.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
WriteFaultHook& faultHook() {
    static WriteFaultHook hook;
    return hook;
}
} // namespace

void SetWriteFaultHook(WriteFaultHook Hook) {
    faultHook() = std::move(Hook);
}

QByteArray ReadWholeFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EPlatformError(file.errorString().toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EPlatformError(file.errorString().toStdString());
    return data;
}

FileStamp GetFileStamp(const QString& Path) {
    FileStamp s;
    struct stat st {};
    if (Path.isEmpty() ||
        ::stat(QFile::encodeName(NormalizeSeparators(Path)).constData(), &st) != 0)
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
    QByteArray data = ReadWholeFile(Path);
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

ReadOnlyFile::ReadOnlyFile(const QString& Path) : FPath(Path) {
    FHandle =
        ::open(QFile::encodeName(NormalizeSeparators(Path)).constData(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        throw EPlatformError("Unable to open \"" + Path.toStdString() +
                             "\": " + std::strerror(errno));
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(FHandle);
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
        const ssize_t n = ::pread(FHandle, Buffer + done, Length - done, off_t(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EPlatformError("Unable to read \"" + FPath.toStdString() +
                                 "\": " + std::strerror(errno));
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

void SyncFolder(const QString& Path) {
    const int fd = ::open(QFile::encodeName(NormalizeSeparators(Path)).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EPlatformError("Unable to flush the folder \"" + Path.toStdString() +
                             "\": " + std::strerror(errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw EPlatformError("Unable to flush the folder \"" + Path.toStdString() +
                             "\": " + std::strerror(err));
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

AtomicFile::AtomicFile(const QString& Path)
    : FPath(Path), FFile(std::make_unique<QSaveFile>(Path)) {
    if (!FFile->open(QIODevice::WriteOnly))
        throw EPlatformError(FFile->errorString().toStdString());
}

AtomicFile::~AtomicFile() {
    if (FFile)
        FFile->cancelWriting();
}

void AtomicFile::Write(QByteArrayView Piece) {
    if (!FFile)
        throw EPlatformError("The file was already committed.");
    // Written in slices so that the fault hook can fail the save part-way.
    constexpr qint64 slice = 1 << 20;
    qint64 done = 0;
    while (done < Piece.size()) {
        // A short write (the disk filling up mid-slice) carries no error;
        // writing the rest then fails with the system's reason.
        const qint64 n =
            FFile->write(Piece.data() + done, std::min<qint64>(slice, Piece.size() - done));
        if (n <= 0)
            throw EPlatformError(FFile->errorString().toStdString());
        done += n;
        FPosition += n;
        FWritten += n;
        if (faultHook() && !faultHook()(FPath, FWritten))
            throw EPlatformError("Write error injected");
    }
}

void AtomicFile::Rewind(qint64 Position) {
    if (!FFile)
        throw EPlatformError("The file was already committed.");
    if (Position >= FPosition)
        return;
    if (!FFile->flush() || !FFile->resize(Position) || !FFile->seek(Position))
        throw EPlatformError(FFile->errorString().toStdString());
    FPosition = Position;
    FWrittenBack = std::min(FWrittenBack, Position);
}

void AtomicFile::StartWriteback() {
    if (!FFile || FPosition <= FWrittenBack)
        return;
    if (!FFile->flush())
        throw EPlatformError(FFile->errorString().toStdString());
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a hint: where the system refuses, Commit's flush does it all.
    ::sync_file_range(FFile->handle(), FWrittenBack, FPosition - FWrittenBack,
                      SYNC_FILE_RANGE_WRITE);
#endif
    FWrittenBack = FPosition;
}

void AtomicFile::Commit() {
    if (!FFile)
        throw EPlatformError("The file was already committed.");
    const std::unique_ptr<QSaveFile> file = std::move(FFile);
    if (!file->commit())
        throw EPlatformError(file->errorString().toStdString());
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
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (Filter == SearchFilter::AllEntries)
        filters |= QDir::Dirs;
    QDirIterator it(NormalizeSeparators(Folder), filters);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (isHiddenName(name) || !MatchesMask(name, Mask))
            continue;
        // A dangling link is neither a file nor a folder: never yielded.
        const bool isDir = info.isDir();
        if (!isDir && !info.isFile())
            continue;
        if (isDir && Filter != SearchFilter::AllEntries)
            continue;
        result.push_back({name, isDir});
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

QString UserConfigFolder() {
    // XDG Base Directory Specification: a relative $XDG_CONFIG_HOME is invalid
    // and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && xdg.startsWith(u'/'))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
            home = QFile::decodeName(pw->pw_dir);
    }
    if (home.isEmpty() || !home.startsWith(u'/'))
        return QString();
    return QDir::cleanPath(home + QStringLiteral("/.config"));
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
    const QString base = UserConfigFolder();
    if (base.isEmpty())
        throw EPlatformError("No configuration folder for the protection key: HOME is not set");
    return base + QStringLiteral("/Quarvex");
}

QString keyPathLocked(const ProtectionState& s) {
    return keyFolderLocked(s) + QStringLiteral("/protection.key");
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

// Creates the key file atomically with mode 0600: the key is written to a
// private temporary file that is then hard-linked to the final name, which
// fails when another process created the key first (its key then wins).
void createKeyFile(const QString& Folder, const QString& Path) {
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
    unsigned char key[kKeySize];
    bool ok = ::fchmod(fd, 0600) == 0;
    QString why;
    if (ok) {
        SecureRandom(key, sizeof key);
        ok = ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    }
    if (!ok)
        why = errnoText();
    std::memset(key, 0, sizeof key);
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errnoText();
    }
    if (ok && ::link(tmpl.constData(), QFile::encodeName(Path).constData()) != 0 &&
        errno != EEXIST) {
        ok = false;
        why = errnoText();
    }
    ::unlink(tmpl.constData());
    if (!ok)
        throw EPlatformError(QStringLiteral("Cannot create the protection key \"%1\": %2")
                                 .arg(Path, why)
                                 .toStdString());
}

// The key, read or (when Create) made on first use; empty when there is none.
QByteArray userKey(bool Create) {
    ProtectionState& s = protection();
    QMutexLocker locker(&s.Lock);
    const QString path = keyPathLocked(s);
    if (!s.Key.isEmpty() && s.KeyPath == path)
        return s.Key;
    QByteArray key = readKeyFile(path);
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
