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
// name with "*" ("v*") the matching folders one level deep. A pattern that
// is "**" or ends in "/**" ("docs/**") takes every file below that folder,
// at any depth, exactly as "**/*" ("docs/**/*") does: its entry names are
// the paths below the base folder ("docs/x/1.txt"), like those of any other
// pattern, and with Include Sub Folders the files in its sub folders are
// reached more than once, as under any "**" folder.

#include "engine/ExcludeMasks.h"
#include "platform/Platform.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class OpenArchive;
class Project;
class RunReporter;
struct PreviewFile;

// The archives one build has gone to: full paths, compared exactly (two
// paths that differ only in letter case are two archives), each once. The
// first file of a build that goes to an archive enters its path here; that is
// when the overwrite rule applies (once per archive per build).
class BuildArchiveList {
public:
    // True when Path was not yet in the list (and now is).
    bool add(const QString& path);
    bool contains(const QString& path) const;
    int count() const { return int(m_paths.size()); }
    QStringList paths() const { return QStringList(m_paths.begin(), m_paths.end()); }

private:
    std::set<QString> m_paths;
};

// The source files whose bytes a build put into its archives, for deleting
// them once the archives are committed. A file whose entry was later given
// another file's bytes (two files that go to one entry name) is no longer
// among them: its bytes are in no archive.
class ArchivedSources {
public:
    struct Item {
        QString file;
        Platform::FileStamp stamp; // the file as it was read
    };
    void add(const QString& archive, int entry, const QString& file,
             const Platform::FileStamp& stamp);
    // In the order they were added; a file reached twice (two entries) is
    // there twice.
    std::vector<Item> files() const;
    bool isEmpty() const { return m_items.empty(); }

private:
    std::vector<Item> m_items;
    std::vector<bool> m_live;
    std::map<std::pair<QString, int>, std::size_t> m_byEntry;
};

// The parameters of one scan. Pointers marked "required" must not be null.
struct ScanParams {
    QString pattern;    // as the build passes it; "\" or "/"
    QString baseFolder; // the project's source folder, or an absolute pattern's folder
    QString rename;     // rename template, may be empty
    bool subFolders = false;
    bool junkPath = false;
    bool overwrite = false;
    const ExcludeList* excludes = nullptr; // may be null: nothing excluded
    QString password;                      // entries are AE-2 encrypted when not empty
    ArchivedSources* addedFiles = nullptr; // may be null: not collected
    BuildArchiveList* zipFiles = nullptr;  // required
    QString zipFileTemplate;               // ResolveArchiveNameTemplate's result
    RunReporter* reporter = nullptr;       // required
    // Seconds since 1970-01-01 UTC (SOURCE_DATE_EPOCH) that no entry time
    // passes: later times are recorded as this one. None: the files' own.
    std::optional<qint64> latestTime;
    // The build's archives, kept from one scan and one folder level to the
    // next and committed by the build (see OpenArchive). May be null: the
    // scan then keeps its own and commits it when it ends, unless it failed
    // or was stopped.
    OpenArchive* openArchive = nullptr;
    // Dry mode, for a preview of the build: when set, the walk makes every
    // decision it makes in a build (patterns, folders, exclusions, archive
    // and entry names, the build's own archives kept out) but only stats:
    // it opens no archive, creates no folder, reads no file's content and
    // writes nothing. Each file it would add is handed here in walk order,
    // and so is each file or folder that a mask or a rule kept out (marked
    // excluded). Password, overwrite, addedFiles, latestTime and openArchive
    // are then unused; the archive list still collects the archives the
    // build would go to.
    std::function<void(const PreviewFile&)> dryRun;
    // The masks of Excludes as typed, one per expression and in its order,
    // so that dry mode can name the one that kept a file out.
    QStringList excludeMasks;
};

// Scans one pattern. Raises (ending the build) when the source folder does
// not exist, a folder or file cannot be read, an existing archive cannot be
// loaded whole or would carry damage forward, an archive cannot be written,
// or an entry could not be encrypted.
//
// Files are read, deflated and encrypted ahead on worker threads (one per
// hardware thread) while the scan goes on; they are added to the archive,
// and every log and status line is given, in the order of the walk. A stop
// request is seen after each file added: no further file is added then.
//
// A folder's files, and then its sub folders, are taken in name order:
// letter case ignored first (upper-cased code unit by code unit, as a
// Windows search lists them), then exactly, so that two copies of one tree
// give one order whatever order their folders list them in. Every entry
// records its file's permission bits and times (see ZipArchive::setTimes).
//
// Beyond the plain walk: a folder reached through a symbolic link is not
// entered when it is one of its own ancestors; a file is never added to the
// archive it would go to, nor to any archive this build has gone to; an
// entry name loses its leading separators, and one that would still climb
// out ("..") or start with a drive ("C:") is logged and skipped.
void scanSourceFiles(const ScanParams& params);

// The scans of a build: one per source pattern of Project, in the order of
// its list, skipping empty patterns. Common holds what every scan of the
// build shares (the archive list and template, reporter, password, ...);
// each pattern adds its base folder (an absolute pattern's own folder, else
// the project's source folder without one trailing separator), its pattern,
// rename and flags, and its exclusions: the project's ExcludeFiles followed
// by its own. Returns after the scan during which a stop was asked for.
void scanProjectPatterns(const Project& project, const ScanParams& common);
