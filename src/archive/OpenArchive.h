#pragma once
// The archives a build writes, kept out of sight until the whole build has
// succeeded.
//
// One archive is open in memory at a time, kept from one folder level to the
// next. When the build moves on to another archive, the open one is written
// in full into a temporary file beside its path and flushed ("staged"); it
// replaces the file at its path only when commit() is called, after the last
// file of the build. A build that fails or is stopped calls abandon() (or
// just lets the object go): every staged file vanishes and every archive at
// its path stays byte-for-byte as it was. A build that comes back to an
// archive it staged earlier continues from the staged bytes.
//
// Updating an archive carries its untouched entries forward as stored bytes;
// each of them is checked as it is written (CRC, or the AES authentication
// code under the build's password), so damage in an old archive is never
// copied into a new one.
//
// The entries are written into the temporary file as the build adds them,
// in batches, and their data is then dropped from memory: an archive of any
// size takes no more memory than its entries' names and headers. A large
// file is deflated and written in parts straight into its place
// (WriteStreamed). A replaced entry rewinds that file to it: the entries
// after it go to a scratch file, mapped, and are written again from there.
//
// Whatever the build does with the file at the path (replace or update it),
// that file is also loaded on its own, untouched, for what a rebuild can
// take over from it (reusable()); an archive that cannot be loaded offers
// nothing.
//
// Entries are looked up by name through a hash ('/' and '\' alike, letter
// case exact, as ZipArchive::indexOfName), not by a walk over all entries.

#include "archive/AesZipArchive.h"
#include "archive/EntryPreparer.h"
#include "platform/Platform.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class OpenArchive {
public:
    // Password: the build's own; it must open the AES entries an archive
    // being updated already holds (they are checked under it).
    explicit OpenArchive(QByteArray password = {});
    ~OpenArchive();
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    // True when Path names the open archive.
    bool isFor(const QString& path) const;
    const QString& path() const { return m_path; }

    // Opens Path: the bytes this build staged for it, else a new empty
    // archive (Fresh, or no file there), else the file at Path, loaded and
    // checked (EZipFileIncomplete, a password that does not open its first
    // encrypted entry, and file errors pass on; nothing is then open).
    // An archive opened Fresh stays fresh when it is opened again in the
    // same build without having been staged. Whatever was open must have
    // been closed first.
    // Entries are written ahead in batches of WriteAheadBytes; with 0 they
    // are written when the archive is closed.
    void open(const QString& path, bool fresh = false, uint64_t writeAheadBytes = 0);
    // Enough to make a write worth its system call, and to keep the file's
    // writeback going while the build runs.
    static constexpr uint64_t kWriteAheadBatch = uint64_t(4) << 20;
    AesZipArchive& zip() { return *m_zip; }

    // The entry named Name: an existing one or a new one appended with
    // addFile(Name, 0).
    int entryFor(const QByteArray& name);

    // The entry named Name of the file at the path as it was when opened,
    // when it has the form this build would write (plain deflate without a
    // password; AE-2, AES-256 over deflate, with one) and records its
    // modification time to 100 ns: a file of that name may take it over.
    std::optional<EntryPreparer::Reusable> reusable(const QByteArray& name) const;

    // Entries added since the last call are written ahead once a batch of
    // them waits. Raises what the write raises.
    void writeAhead();

    // Entry I, the last added or replaced (AesZipArchive::beginWritten has
    // given it its headers, times and mode), takes the content of FileName,
    // read, deflated and (when it is AES) encrypted in parts straight into
    // the archive's file; the entries before it are written first. Raises
    // what reading (a file changed from Stamp), deflating or writing raises.
    void writeStreamed(int i, const QString& fileName, const Platform::FileStamp& stamp);

    // True when FullPath is a temporary file this object is writing: a walk
    // over the folder it lies in must not take it for a source.
    bool isStagingFile(const QString& fullPath) const;

    // Stages the open archive (see above) and closes it; closed also when
    // staging raises. An archive without entries is not staged: it never
    // replaces a file.
    void close();

    // Renames every staged archive over its path, in path order, and returns
    // those paths. After a failure part-way the archives committed before it
    // stay committed and the rest are dropped.
    QStringList commit();

    // Drops the open archive and everything staged. Never raises.
    void abandon() noexcept;

private:
    void index();
    // Loads the file at Path for reusable(), when there is one that loads.
    void loadPrevious(const QString& path);
    // Drops what was written ahead from entry K on, its data kept in a scratch file.
    void rewindAhead(std::size_t k);
    // Writes the entries not yet written before entry End.
    void writeEntries(std::size_t end);
    // After a write: no entry written waits in a batch, and none is held
    // once all are written.
    void nothingWaits();
    // Gives back the pages of Data, a view of a mapped file, once copied.
    void dropPages(const QByteArray& data) const;
    // Data written one after another, given back as one range while they
    // lie close together in one mapping.
    class PageRun {
    public:
        void add(const QByteArray& data, const OpenArchive& archive);
        void drop(const OpenArchive& archive);

    private:
        const char* m_from = nullptr;
        const char* m_to = nullptr;
    };
    // Drops the scratch files whose bytes no entry still to be written views.
    void dropUnviewedScratch();
    void stopAhead();
    // Closes the open archive without staging it.
    void dropOpen() noexcept;
    // Writes the rest of Zip into the temporary file: what was written ahead
    // and is still as it was is kept.
    std::unique_ptr<Platform::AtomicFile> stage(AesZipArchive& zip);
    // Checks entry I when it is carried forward from the file at the path
    // and not checked yet.
    void verifyCarried(std::size_t i);

    // An entry as it was written ahead.
    struct WrittenEntry {
        CommonFileHeader header;
        QByteArray name;
        QByteArray extra;
        qint64 offset = 0;
        bool sameAs(const LocalFile& l) const;
    };

    // What this build did to an archive path before the open archive.
    struct PathState {
        std::unique_ptr<Platform::AtomicFile> staged; // null: not staged
        bool fresh = false;
    };

    QByteArray m_password;
    // The file at the path, loaded for reusable(); its entries' data are
    // views of its mapping, which the open archive's entries may share.
    std::unique_ptr<ZipArchive> m_previous;
    QHash<QByteArray, int> m_previousNames;
    std::unique_ptr<AesZipArchive> m_zip;
    QString m_path;
    bool m_fresh = false;
    QHash<QByteArray, int> m_names;
    // Entries loaded from the file at the path, neither replaced nor
    // checked yet: what staging must check before it carries them forward.
    std::vector<bool> m_unchecked;
    // Entries loaded from the file (or what was staged), or taken back by a
    // rewind, that the build has not replaced yet: writing ahead waits at
    // the first of them.
    std::vector<bool> m_pending;
    std::size_t m_pendingScan = 0; // no entry from the first unwritten one to this is pending

    std::map<QString, PathState> m_paths;

    uint64_t m_aheadBatch = 0; // 0: not writing ahead
    std::unique_ptr<Platform::AtomicFile> m_ahead;
    std::vector<WrittenEntry> m_written;
    // Files the open archive's entries are views of, besides the one it
    // was loaded from: the tails of rewinds, never committed.
    struct Scratch {
        std::unique_ptr<Platform::AtomicFile> file;
        std::shared_ptr<const Platform::MappedFile> mapping;
    };
    std::vector<Scratch> m_scratch;
    QByteArray m_gathered;          // entries gathered for one write, its room kept
    std::size_t m_aheadCounted = 0; // entries summed into m_aheadWaiting
    uint64_t m_aheadWaiting = 0;    // bytes of the entries added but not written ahead
    // Bytes of the entries added or replaced while writing ahead waits at
    // an old entry before them, at most this many batches (64 MiB).
    static constexpr uint64_t kMaxHeldBatches = 16;
    uint64_t m_heldBytes = 0;
    static constexpr std::size_t kNone = std::size_t(-1);
    std::size_t m_touched = kNone; // the entry entryFor gave since the last writeAhead
};
