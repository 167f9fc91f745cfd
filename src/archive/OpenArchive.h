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
// Entries are looked up by name through a hash ('/' and '\' alike, ASCII
// case ignored, as TZipFile::IndexOfName), not by a walk over all entries.

#include "archive/SciZipFileEx.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <utility>

class TOpenArchive {
public:
    bool IsOpen() const { return FZip != nullptr; }
    // True when Path names the open archive (letter case ignored).
    bool IsFor(const QString& Path) const;
    const QString& Path() const { return FPath; }

    // Opens Path: a new empty archive, loaded from the file when one exists
    // and Fresh is false (EZipFileIncomplete and file errors pass on; nothing
    // is then open). Whatever was open must have been closed first.
    void Open(const QString& Path, bool Fresh = false);
    TZipFileEx& Zip() { return *FZip; }

    // The entry named Name: an existing one (its state kept for Abandon) or
    // a new one appended with AddFile(Name, 0).
    int EntryFor(const QByteArray& Name);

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

    std::unique_ptr<TZipFileEx> FZip;
    QString FPath;
    QHash<QByteArray, int> FNames;
    int FCheckpointCount = 0;
    uint64_t FCheckpointBytes = 0; // records and data of the entries at the checkpoint
    std::map<int, std::pair<TLocalFile, TFileHeader>> FReplaced; // state at the checkpoint
    bool FCheckpointUnwritten = false;
};
