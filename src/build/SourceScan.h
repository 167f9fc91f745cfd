#pragma once
// The scan of one source pattern: walks the folders the pattern names, skips
// excluded and hidden names, works out each file's archive (the archive-name
// template with the source tags) and entry name (path below the base folder,
// bare name with junk path, or the rename), and adds the file to that
// archive, created or loaded, encrypted when there is a password, and saved
// when the scan moves on.
//
// Patterns: "/" or "\" between folders; "*" and "?" in the file-name part; a
// folder named "**" means that folder and every folder below it, "lib**" the
// folders matching lib* and everything below them, and any other folder
// name with "*" ("v*") the matching folders one level deep.

#include "build/ExcludeMasks.h"
#include "platform/Platform.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class TOpenArchive;
class TRunReporter;
class TZipFileEx;

// The archives one build has written to: full paths, sorted and compared
// without regard to letter case, each once. The first file of a build that
// goes to an archive enters its path here; that is when the overwrite rule
// applies (once per archive per build). It becomes the build's history.
class TBuildArchiveList {
public:
    // True when Path was not yet in the list (and now is).
    bool Add(const QString& Path);
    bool Contains(const QString& Path) const;
    int Count() const { return int(FPaths.size()); }
    // The paths in the list's order (case ignored).
    QStringList Paths() const;

private:
    std::map<QString, QString> FPaths;   // upper-cased path -> path as first seen
};

// The parameters of one scan. Pointers marked "required" must not be null.
struct TScanParams {
    QString Pattern;              // as the build passes it; "\" or "/"
    QString BaseFolder;           // the project's source folder, or an absolute pattern's folder
    QString Rename;               // rename template, may be empty
    bool SubFolders = false;
    bool JunkPath = false;
    bool Overwrite = false;
    const TExcludeList* Excludes = nullptr;   // may be null: nothing excluded
    QString Password;             // entries are AE-2 encrypted when not empty
    QStringList* AddedFiles = nullptr;        // may be null: not collected
    // Beside AddedFiles, one per file: the file as it was read, so that a
    // file changed since is not deleted. May be null.
    std::vector<Platform::FileStamp>* AddedStamps = nullptr;
    TBuildArchiveList* ZIPFiles = nullptr;    // required
    QString ZIPFileTemplate;      // ResolveArchiveNameTemplate's result
    TRunReporter* Reporter = nullptr;         // required
    // The build's open archive, kept from one scan and one folder level to
    // the next (see TOpenArchive). May be null: the scan then keeps its own,
    // writes it when it ends, and on an error abandons it as the build does.
    TOpenArchive* OpenArchive = nullptr;
};

// Scans one pattern. Raises (ending the build) when a file cannot be read,
// an existing archive cannot be loaded whole, an archive cannot be saved, or
// an entry could not be encrypted; the archive open at that level is then
// dropped unsaved, archives saved before stay as saved.
//
// Files are read, deflated and encrypted ahead on worker threads (one per
// hardware thread) while the scan goes on; they are added to the archive,
// and every log and status line is given, in the order of the walk. A stop
// request is seen after each file added: no further file is added then.
//
// Beyond the plain walk: a folder reached through a symbolic link is not
// entered when it is one of its own ancestors; a file is never added to the
// archive it would go to, nor to any archive this build has written; an
// entry name loses its leading separators, and one that would still climb
// out ("..") or name a drive is logged and skipped.
void ScanSourceFiles(const TScanParams& Params);

// After an error: TOpenArchive::Abandon, with a log line "Unable to save "
// path ": " reason when the archive as it stood at its last level end could
// not be written (the file then stays as it was).
void AbandonArchive(TOpenArchive& Archive, TRunReporter& Reporter);

// Adds one file: nothing when it no longer exists; otherwise its bytes
// replace the entry of the same name (ASCII case ignored, "/" and "\" alike,
// the stored name kept) or a new entry EntryName (UTF-8) is appended, its
// time stamp is the file's last-write time, and with a password it is
// encrypted. Raises EEncryptError when encryption fails (the entry would hold
// plain data), Platform::EPlatformError when the file cannot be read.
void AddFileToZIP(TZipFileEx& Zip, const QString& FileName, const QString& EntryName,
                  const QString& Password, QStringList* AddedFiles);
