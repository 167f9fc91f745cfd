#pragma once
// The archive a build has open, kept in memory from one folder level to the
// next and written only when the build moves on to another archive or ends.
//
// A level-by-level writer loads the archive at every folder level that adds
// to it and saves it again when the level ends; the cost grows with folders
// times archive size. This class gives the same files on disk without it:
//  - Checkpoint() marks where that writer would have saved (a level's end).
//    It raises what such a save would raise for the format's limits, so a
//    build that would pass 4 GiB still ends at the same file.
//  - Close() writes the archive as it stands (the build moves on or ends,
//    a stop included).
//  - Abandon() is for an error: the entries added since the last checkpoint
//    are taken back (new ones dropped, replaced ones restored) and the
//    archive is written as it stood then, but only when a checkpoint has
//    passed since it was opened: otherwise the level-by-level writer would
//    have written nothing either, and the file stays as it was (also when
//    it was opened fresh to be overwritten).
// With write-ahead on, the entries are also written, as the build adds them,
// into the file that replaces the archive when it is closed (see
// Platform::AtomicFile): the save at the end then writes only what is left
// and finds most of it on disk already. Nothing is seen at the path before
// then, and a rollback or a replaced entry rewinds that file to the first
// entry that is no longer as it was written.
// Entries are looked up by name through a hash ('/' and '\' alike, ASCII
// case ignored, as TZipFile::IndexOfName), not by a walk over all entries.

#include "archive/SciZipFileEx.h"
#include "platform/Platform.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class TOpenArchive {
public:
    bool IsOpen() const { return FZip != nullptr; }
    // True when Path names the open archive (letter case ignored).
    bool IsFor(const QString& Path) const;
    const QString& Path() const { return FPath; }

    // Opens Path: a new empty archive, loaded from the file when one exists
    // and Fresh is false (EZipFileIncomplete and file errors pass on; nothing
    // is then open). Whatever was open must have been closed first.
    // Entries are written ahead (see above) in batches of WriteAheadBytes,
    // never when it is 0: a caller keeps it off when its own walk could come
    // upon the file being written.
    void Open(const QString& Path, bool Fresh = false, uint64_t WriteAheadBytes = 0);
    // Enough to make a write worth its system call, and to keep the file's
    // writeback going while the build runs.
    static constexpr uint64_t WriteAheadBatch = uint64_t(4) << 20;
    TZipFileEx& Zip() { return *FZip; }

    // The entry named Name: an existing one (its state kept for Abandon) or
    // a new one appended with AddFile(Name, 0).
    int EntryFor(const QByteArray& Name);

    // Entries added since the last call are written ahead once a batch of
    // them waits. Never raises: a write that fails ends writing ahead, and
    // the save at Close then does it all and meets the same error.
    void WriteAhead();

    void Checkpoint();
    // Writes the archive to its path and closes it; closed also when the
    // save raises.
    void Close();
    // See above. Never raises: returns the message of a save that failed
    // (empty when all went well or nothing had to be written).
    std::string Abandon();

private:
    static QByteArray Key(const QByteArray& Name);
    void Index();
    // Drops what was written ahead from entry K on.
    void RewindAhead(std::size_t K);
    void DropAhead();
    // DropAhead, and no more writing ahead until the next Open.
    void StopAhead();
    // Writes Zip to FPath: what was written ahead and is still as it was is
    // kept, the rest written after it.
    void Save(TZipFileEx& Zip);

    // An entry as it was written ahead: the data is shared, not copied, so a
    // changed entry is told by its bytes being other bytes.
    struct TWrittenEntry {
        TCommonFileHeader Header;
        QByteArray Name;
        QByteArray Extra;
        QByteArray Data;
        qint64 Offset = 0;
        bool SameAs(const TLocalFile& L) const;
    };

    std::unique_ptr<TZipFileEx> FZip;
    QString FPath;
    QHash<QByteArray, int> FNames;
    int FCheckpointCount = 0;
    uint64_t FCheckpointBytes = 0; // records and data of the entries at the checkpoint
    std::map<int, std::pair<TLocalFile, TFileHeader>> FReplaced; // state at the checkpoint
    bool FCheckpointUnwritten = false;
    uint64_t FAheadBatch = 0; // 0: not writing ahead
    std::unique_ptr<Platform::AtomicFile> FAhead;
    std::vector<TWrittenEntry> FWritten;
    std::size_t FAheadCounted = 0; // entries summed into FAheadWaiting
    uint64_t FAheadWaiting = 0;    // bytes of the entries added but not written ahead
};
