#pragma once
// The operating-system services that the rest of Quarvex calls. Every OS call
// and every #ifdef on the OS lives behind this header (one source file per OS).

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {

// Raised by a service that fails where its caller gives no reaction. The
// message names the file or folder and gives the system's reason, in one
// form: Cannot write "/out/a.zip": No space left on device (also "Cannot
// read", "Cannot read folder", "Cannot create", "Cannot flush folder").
class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- file system ----------------------------------------------------------

enum class SearchFilter { FilesOnly, AllEntries };

struct DirEntry {
    QString name; // without folder
    bool isFolder = false;
};

// Entries of Folder whose names match Mask ("*" any run, "?" one character,
// letter case ignored). Hidden entries (names starting with '.') are never
// yielded; folders only with SearchFilter::AllEntries. Only regular files
// count as files (FIFOs, sockets and devices are never yielded, so no
// reader can block on one); a link counts as what it names, and a dangling
// link is not yielded. A Folder that does not exist yields nothing; one that
// exists but cannot be read raises EPlatformError
// (Cannot read folder "<Folder>": <reason>), as does an entry that cannot
// be examined (Cannot read "<Folder>/<name>": <reason>).
std::vector<DirEntry> findFiles(const QString& folder, const QString& mask, SearchFilter filter);

// True when Mask ("*", "?", case ignored) matches the whole of Name: the
// matching of FindFiles, which other systems do in their own directory
// search, and which nothing else uses.
bool matchesMask(const QString& name, const QString& mask);

bool fileExists(const QString& path);   // never true for a folder
bool folderExists(const QString& path); // true only for a folder
bool forceFolders(const QString& path); // every missing level
bool copyFileNoOverwrite(const QString& source, const QString& target);
bool deleteFile(const QString& path);

// Whole-file read; raises EPlatformError (Cannot read "<Path>": <reason>).
QByteArray readWholeFile(const QString& path);

// Whole-file read of a regular file of at most MaxBytes bytes, for a file
// named by the user that may be anything: the open never waits (a FIFO with
// no writer) and no more than MaxBytes + 1 bytes are ever read (/dev/zero,
// a file that grows). Raises EPlatformError: "<Path>" is not a regular file;
// "<Path>" is larger than <MaxBytes> bytes; Cannot read "<Path>": <reason>.
QByteArray readRegularFile(const QString& path, qint64 maxBytes);

// What tells one state of a file from the next: size, last change of the
// data and of the inode (nanoseconds since 1970-01-01 UTC), inode, device
// and mode (type and permission bits, st_mode). Links are followed. A
// missing file has Size -1. The last access rides along for archives that
// record it; it is no part of the comparison, since reading the file may
// move it.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 accessedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    uint32_t mode = 0;
    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs &&
               a.inode == b.inode && a.device == b.device && a.mode == b.mode;
    }
};
FileStamp getFileStamp(const QString& path);

// ReadWholeFile of a file whose stamp the caller has just taken, which
// raises EPlatformError when the file changed (size, data or inode) since or
// while it was read: what was read may then be torn. This source reader, and
// ReadOnlyFile, never block on opening and take regular files only, with
// ReadRegularFile's error for anything else.
QByteArray readWholeFileStamped(const QString& path, const FileStamp& stamp);
// The check that ends ReadWholeFileStamped, for readers of files in parts:
// raises its error when Path's stamp is no longer Before.
void checkFileUnchanged(const QString& path, const FileStamp& before);
// Its error alone, for a read that came up short.
[[noreturn]] void throwFileChanged(const QString& path);

// A file open for reading at any offset, from several threads at once (large
// files are read in segments on every core). Raises EPlatformError
// (Cannot read "<Path>": <reason>).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    // Up to Length bytes at Offset into Buffer; fewer only at the file's end.
    std::size_t readAt(uint64_t offset, char* buffer, std::size_t length) const;

    // The file opened, or null when there is none at Path (or a folder is
    // there); other errors raise. A source file is read this way with few
    // system calls: its stamp from the open file, its bytes, one check.
    static std::unique_ptr<ReadOnlyFile> openIfThere(const QString& path);
    // The file as it was opened.
    const FileStamp& stamp() const { return m_stamp; }
    // Its Stamp.size bytes into Buffer (room for one more), then
    // checkUnchanged().
    void readWhole(char* buffer) const;
    // Raises ReadWholeFileStamped's error when the file's size or times
    // differ from Stamp: it was written meanwhile.
    void checkUnchanged() const;

private:
    QString m_path;
    int m_handle = -1;
    FileStamp m_stamp;
};

// A whole file's bytes for reading, mapped rather than read where it is a
// regular file: they come in from the disk as they are touched and can be
// given back once used (dropPages), so that even a large file costs little
// memory of its own. Other files (a pipe) are read whole. Raises
// EPlatformError as ReadWholeFile does. The file must not be cut short by
// another program while this object lives (the usual rule for mapped
// files); replacing it by a rename, as every save here does, is safe.
class MappedFile {
public:
    explicit MappedFile(const QString& path);
    // The first Size bytes of an open file (Handle stays the caller's);
    // Path names it in errors.
    MappedFile(int handle, qint64 size, const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const char* data() const { return m_map ? m_map : m_read.constData(); }
    qint64 size() const { return m_map ? m_size : m_read.size(); }
    // Lets the system drop the whole pages inside [From, From + Length)
    // from memory; touched again, they are read again. A no-op outside the
    // mapping.
    void dropPages(const char* from, std::size_t length) const;

private:
    // Maps the first Size bytes (more than 0) of Handle; false, errno set,
    // when it cannot.
    bool map(int handle, qint64 size);

    char* m_map = nullptr;
    qint64 m_size = 0;
    QByteArray m_read; // a file that could not be mapped
};

// A hint that Data, a large buffer about to be filled, be backed by the
// system's large pages: filling it then costs a page fault per 2 MiB rather
// than per 4 KiB, which on a virtual machine is a good part of the copy.
// Only whole large pages inside the buffer are affected; a no-op where the
// system has no such pages or refuses.
void adviseLargePages(char* data, std::size_t size);

// Flushes a folder's entries (fsync on the folder), so that a file renamed
// into it survives a crash; raises EPlatformError
// (Cannot flush folder "<Path>": <reason>).
void syncFolder(const QString& path);

// Atomic whole-file replace: written to a temporary file in the same folder,
// flushed, then renamed over Path. On failure the old file is whole, no
// temporary file is left and an EPlatformError says why. A symbolic link at
// Path is replaced by the new file; nothing is written through it.
void writeFileAtomic(const QString& path, const QByteArray& data);
// The same for data that lies in several pieces (an archive's records and
// its entries' data), written in order without being joined in memory first.
void writeFileAtomic(const QString& path, const std::vector<QByteArrayView>& pieces);

// The same replace for a file written over time (an archive written while it
// is built): Write appends at the position, Rewind moves the position back
// and drops what lay beyond it, Commit flushes and renames the file over
// Path. Nothing is seen at Path before Commit; destroying an uncommitted
// file leaves the old one whole and nothing beside it.
//
// The temporary file lives in Path's folder: unnamed (O_TMPFILE) where the
// file system allows, so that a killed process leaves nothing behind, else
// the hidden ".<name>.XXXXXX". It takes the mode bits of a regular file at
// Path, else 0666 less the umask. Raises EPlatformError naming Path
// (Cannot create / Cannot write "<Path>": <reason>); after a failure the
// temporary file is gone and every further call raises the same error.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(QByteArrayView piece);
    // Writes Piece over what stands at Position (at most the position: the
    // file has no holes), moving the position on only past its end.
    void writeAt(qint64 position, QByteArrayView piece);
    void rewind(qint64 position);
    qint64 position() const { return m_position; }
    // Asks the system to start writing out what was written since the last
    // call, without waiting, so that Commit's flush finds little left.
    void startWriteback();
    // Flushes what was written to the disk (fdatasync), checked; Commit does
    // it unless it was done since the last change.
    void sync();
    // The bytes written so far (up to the position), read back from the
    // temporary file: an uncommitted file can be reloaded from them.
    QByteArray readAll() const;
    // Up to Length bytes at Position of what was written; fewer only at
    // the position.
    std::size_t readAt(qint64 position, char* buffer, std::size_t length) const;
    // Where the bytes stand until Commit renames them to the path; empty
    // before the first write.
    QString temporaryPath() const;
    // What was written so far, mapped (see MappedFile): it stays readable
    // after this object has gone, as long as nothing writes over it.
    std::shared_ptr<const MappedFile> mapped() const;
    void commit();

private:
    [[noreturn]] void fail(const std::string& message);
    void checkUsable() const;
    void discard();

    QString m_path;
    QByteArray m_native;   // m_path in the file system's encoding
    QByteArray m_folder;   // its folder, "." for a bare name
    QByteArray m_tempStem; // m_native's folder part + "." + its name + "."
    QByteArray m_tempName; // the temporary file's name once it has one
    int m_handle = -1;
    bool m_synced = false;
    bool m_committed = false;
    std::string m_failure; // the error that ended the save, raised again
    qint64 m_position = 0;
    qint64 m_written = 0;     // bytes handed to the system, rewrites included
    qint64 m_writtenBack = 0; // position up to which writeback was started
};

// An advisory lock on a lock file (flock), held from construction to
// destruction, for programs that share one settings folder: each holds it
// across one read-modify-write of the files the lock file stands for. It
// waits for the lock; a lock file that cannot be opened (a folder that does
// not exist or cannot be written) gives no lock, and then the guarded write
// fails on its own with its own reason.
class FileLock {
public:
    explicit FileLock(const QString& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_handle >= 0; }

private:
    int m_handle = -1;
};

// Test hook: when set, WriteFileAtomic and AtomicFile call it with the bytes
// written so far and fail the save when it returns false (fault injection).
using WriteFaultHook = std::function<bool(const QString& path, qint64 written)>;
void setWriteFaultHook(WriteFaultHook hook);
// Test hook: when true, AtomicFile takes a named temporary file even where
// the file system offers unnamed ones (the way on file systems without).
void setNamedTemporaryFiles(bool named);

// Full path against the current directory with "." and ".." resolved; "/"
// separators. "\" typed by a user is taken as "/" first.
QString fullPath(const QString& path);
// Turns every "\" into "/" (the user may type either).
QString normalizeSeparators(const QString& path);
// Absolute in this system's sense (leading "/" here, a drive colon on Windows).
bool isAbsolutePath(const QString& path);
QChar pathDelim();

QString executableFolder(); // folder of the running binary
QString userConfigFolder(); // $XDG_CONFIG_HOME or ~/.config (may not exist)
QString userDataFolder();   // $XDG_DATA_HOME or ~/.local/share (may not exist)

// The process's arguments, the program itself at index 0.
QStringList commandLineArguments();

// ---- clock, locale, counters -------------------------------------------

using Clock = std::function<QDateTime()>;
QDateTime now(); // local date and time

// The user's locale, as the system sets it (dates, times, digits).
QLocale systemLocale();
QString timeSeparator();
QString upperCase(const QString& s); // full Unicode upper-casing

bool performanceCounter(int64_t& value); // nanoseconds, CLOCK_MONOTONIC
uint32_t tickCount();                    // milliseconds

// Fills Buffer from the OS's cryptographic random source; raises on failure.
void secureRandom(void* buffer, std::size_t size);

// ---- private files -----------------------------------------------------

// A small file that only this user may read (a key): a regular file that
// is no symbolic link, owned by the effective user, with no permission bits
// for group or others.
struct PrivateFileRead {
    enum class Status {
        Read,          // the file is private; Data holds up to MaxBytes + 1 of its bytes
        Missing,       // there is no file at the path
        CannotOpen,    // the file cannot be opened (a link counts here); Reason says why
        CannotExamine, // the open file's owner and mode cannot be read; Reason says why
        NotPrivate,    // not a regular file, another user's, or open to group or others
    };
    Status status = Status::Missing;
    QByteArray data;
    QString reason; // the system's words
};
PrivateFileRead readPrivateFile(const QString& path, qsizetype maxBytes);

// Makes Path a private file (mode 0600) holding Data, whole or not at all:
// written to a hidden temporary file beside it, flushed, then hard-linked to
// Path, which never replaces a file that is there. Path's folder must exist.
struct PrivateFileLink {
    enum class Status {
        Linked,       // Path now holds Data
        Exists,       // Path was there already (made by another process) and is left as it is
        CannotCreate, // no temporary file in Path's folder; Reason says why
        CannotWrite,  // writing, flushing or linking failed; Reason says why
    };
    Status status = Status::CannotWrite;
    QString reason; // the system's words
};
PrivateFileLink linkPrivateFile(const QString& path, QByteArrayView data);

} // namespace Platform
