#include "engine/SourceScan.h"

#include "archive/AesZipArchive.h"
#include "archive/DosTime.h"
#include "archive/EntryPreparer.h"
#include "archive/OpenArchive.h"
#include "engine/BuildErrors.h"
#include "engine/RunReporter.h"
#include "engine/SourcePreview.h"
#include "engine/TagExpansion.h"
#include "platform/Platform.h"
#include "store/Project.h"

#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>

// ---- BuildArchiveList and ArchivedSources ---------------------------------

bool BuildArchiveList::add(const QString& path) {
    return m_paths.insert(path).second;
}

bool BuildArchiveList::contains(const QString& path) const {
    return m_paths.count(path) != 0;
}

void ArchivedSources::add(const QString& archive, int entry, const QString& file,
                          const Platform::FileStamp& stamp) {
    const auto [at, added] = m_byEntry.try_emplace({archive, entry}, m_items.size());
    if (!added) {
        m_live[at->second] = false;
        at->second = m_items.size();
    }
    m_items.push_back({file, stamp});
    m_live.push_back(true);
}

std::vector<ArchivedSources::Item> ArchivedSources::files() const {
    std::vector<Item> r;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_live[i])
            r.push_back(m_items[i]);
    return r;
}

// ---- adding one file ------------------------------------------------------

namespace {

// The second half of adding a file, once its content is prepared: the entry
// is I (found or appended by the caller), its old extra fields go with its
// data, and it ends as SetUncompressed, the time stamp and EncryptFile would
// leave it.
[[noreturn]] void refuseEncryption(const QString& fileName) {
    throw EEncryptError(
        QStringLiteral("Unable to encrypt \"%1\": the password may be at most 128 bytes.")
            .arg(fileName)
            .toStdString());
}

std::optional<qint64> latestNs(const std::optional<qint64>& latestTime) {
    if (!latestTime)
        return std::nullopt;
    return *latestTime * 1'000'000'000;
}

EntryTimes entryTimes(const Platform::FileStamp& stamp, const std::optional<qint64>& latestTime) {
    EntryTimes times{stamp.modifiedNs, stamp.accessedNs, stamp.changedNs};
    if (const std::optional<qint64> latest = latestNs(latestTime)) {
        for (qint64* t : {&times.modifiedNs, &times.accessedNs, &times.createdNs})
            *t = std::min(*t, *latest);
    }
    return times;
}

void commitFile(AesZipArchive& zip, int i, bool replacing, EntryPreparer::Result prepared,
                const QString& fileName, const std::optional<qint64>& latestTime) {
    if (replacing)
        // The old entry's extra fields (an AES field, a time stamp) describe
        // data that is about to go.
        zip.files[std::size_t(i)].extrafield.clear();
    const bool refused = prepared.encryptionRefused;
    const Platform::FileStamp& stamp = prepared.stamp;
    zip.setPrepared(i, std::move(prepared.entry));
    zip.setTimes(i, entryTimes(stamp, latestTime));
    zip.setUnixMode(i, stamp.mode);
    if (refused)
        refuseEncryption(fileName);
}

// The same for a large file, which is read, deflated and encrypted as it is
// written into the archive: its headers first, then the data in parts.
void streamFile(OpenArchive& archive, int i, bool replacing, const EntryPreparer::Result& r,
                const QString& fileName, const QString& password,
                const std::optional<qint64>& latestTime) {
    AesZipArchive& zip = archive.zip();
    const QByteArray key = password.toUtf8();
    if (!key.isEmpty() && !AesZipArchive::canEncrypt(key))
        refuseEncryption(fileName);
    if (replacing)
        zip.files[std::size_t(i)].extrafield.clear();
    zip.beginWritten(i, uint64_t(r.stamp.size), !key.isEmpty());
    zip.setTimes(i, entryTimes(r.stamp, latestTime));
    zip.setUnixMode(i, r.stamp.mode);
    archive.writeStreamed(i, fileName, r.stamp);
}

} // namespace

// ---- the scan ---------------------------------------------------------------

namespace {

QString joinPart(const QString& folder, const QString& part) {
    if (folder.isEmpty())
        return part;
    if (folder.endsWith(u'/'))
        return folder + part;
    return folder + u'/' + part;
}

// Up to and including the last "/"; empty when there is none.
QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}
QString namePart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// FindFiles takes no empty folder; an empty search folder is the current one.
QString searchFolder(const QString& folder) {
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// Letter case ignored first, as a Windows search orders names (each UTF-16
// code unit upper-cased on its own), then exactly.
bool nameBefore(const Platform::DirEntry& a, const Platform::DirEntry& b) {
    const qsizetype n = std::min(a.name.size(), b.name.size());
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t x = a.name[k].toUpper().unicode();
        const char16_t y = b.name[k].toUpper().unicode();
        if (x != y)
            return x < y;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

// FindFiles in name order, not the file system's.
std::vector<Platform::DirEntry> listFolder(const QString& folder, const QString& mask,
                                           Platform::SearchFilter filter) {
    std::vector<Platform::DirEntry> entries = Platform::findFiles(folder, mask, filter);
    std::sort(entries.begin(), entries.end(), nameBefore);
    return entries;
}

QString canonical(const QString& folder) {
    return QFileInfo(searchFolder(folder)).canonicalFilePath();
}

// How many files may be read and deflated ahead of the one being added.
// Work waiting to be added holds only deflated bytes, and the workers hold
// one file's content each, so this bounds little more than bookkeeping.
constexpr int kMaxFilesAhead = 256;

// The mask of List that excludes Name, as the user typed it (Masks holds
// the text of each expression of List, in order); empty when none does.
QString excludingMask(const QString& name, const ExcludeList* list, const QStringList& masks) {
    if (!list)
        return QString();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const ExcludeList one{(*list)[i]};
        if (isExcluded(name, &one))
            return qsizetype(i) < masks.size() ? masks[qsizetype(i)] : QString();
    }
    return QString();
}

// One walk for a build and for its preview. In a build every file is read,
// deflated and added to its archive; in dry mode (ScanParams::dryRun) the
// same decisions are made, but each file is only stat'ed and handed to the
// preview: no archive is opened, no folder made, no content read.
class Scanner {
public:
    // Archive: the build's archives; null in dry mode.
    Scanner(const ScanParams& p, OpenArchive* archive)
        : m_params(p), m_reporter(*p.reporter), m_archive(archive) {
        if (!dry())
            m_preparer.emplace(p.password.toUtf8(), 0, latestNs(p.latestTime));
        m_base = Platform::normalizeSeparators(p.baseFolder);
        m_basePrefix = m_base.endsWith(u'/') ? m_base : m_base + u'/';
    }

    void run() {
        // A source folder that is not there would otherwise archive nothing
        // and call that a success.
        if (!m_base.isEmpty() && !Platform::folderExists(m_base))
            throw EBuildError(
                QStringLiteral("Source folder \"%1\" doesn't exist.").arg(m_base).toStdString());
        const QString pattern = Platform::normalizeSeparators(m_params.pattern);
        // Every part followed by a separator goes into the search folder;
        // empty parts (a leading or doubled separator) are skipped.
        QStringList parts = pattern.split(u'/');
        // "**" as the last part is every file at any depth below its folder,
        // as in Ant and gitignore: the same walk as "**/*", entry names and
        // all. Alone it was a file mask, "*" by another name, which left out
        // the sub folders the user asked for.
        if (parts.last() == QStringLiteral("**"))
            parts.append(QStringLiteral("*"));
        QString d = m_base;
        if (d.isEmpty() && pattern.startsWith(u'/'))
            d = QStringLiteral("/");
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            if (!parts[i].isEmpty())
                d = joinPart(d, parts[i]);
        }
        const QString m = parts.last();
        if (m.isEmpty())
            return;
        if (!d.isEmpty() && !d.endsWith(u'/'))
            d += u'/';
        pushChain(folderPart(d), canonical(folderPart(d)));
        try {
            level(d, m);
        } catch (...) {
            // The walk itself raised (a name beyond the format's limits, say):
            // the files it walked past before come first, as they would have
            // been added before it got here. A stop seen among them means the
            // walk would never have got here at all.
            if (m_failed)
                throw;
            const std::exception_ptr walkError = std::current_exception();
            drain();
            if (m_stopped)
                return;
            std::rethrow_exception(walkError);
        }
        drain();
    }

private:
    bool dry() const { return bool(m_params.dryRun); }
    bool stop() const { return m_stopped || m_reporter.terminated(); }

    // Dry mode: what a rule or a mask kept out of the build.
    void previewExcluded(const QString& path, const QString& rule) {
        if (!dry())
            return;
        PreviewFile f;
        f.path = path;
        f.excluded = true;
        f.rule = rule;
        m_params.dryRun(f);
    }
    void previewExcludedByMask(const QString& path, const QString& name, bool folder = false) {
        if (!dry())
            return;
        PreviewFile f;
        f.path = path;
        f.excluded = true;
        f.excludedBy = excludingMask(name, m_params.excludes, m_params.excludeMasks);
        f.folder = folder;
        m_params.dryRun(f);
    }
    // The status line names the folder being searched, or the file being
    // added while it is read and deflated; a file met while looking for
    // folders is neither, and is not named.
    void status(const QString& folder) {
        emit(Action::StatusLine, QStringLiteral("Scanning: ") + folder);
    }
    void compressingStatus(const QString& file) {
        emit(Action::StatusLine, QStringLiteral("Compressing: ") + file);
    }
    void log(const QString& s) { emit(Action::LogLine, s); }

    // ---- the hand-over in walk order ----
    //
    // The walk runs ahead of the files being added: each file it would add is
    // submitted to the preparer and queued here, and so is every log or status
    // line and level end that follows it, so that they reach the reporter and
    // the archive in the walk's order. Before the walk touches the file system
    // on its own (an archive written, deleted or its folder made) the queue is
    // drained, so the walk never runs ahead of such a change.

    struct Action {
        enum Kind { LogLine, StatusLine, AddFile } kind;
        QString text;    // the line; for AddFile its "ZIP: " line
        QString file;    // AddFile: the file's full path
        QByteArray name; // AddFile: the entry name
        EntryPreparer::Ticket ticket;
    };

    void emit(Action::Kind kind, const QString& text) {
        if (m_queue.empty())
            perform(Action{kind, text, {}, {}, {}});
        else
            m_queue.push_back(Action{kind, text, {}, {}, {}});
    }

    void perform(Action& a) {
        switch (a.kind) {
        case Action::LogLine:
            m_reporter.log(a.text);
            break;
        case Action::StatusLine:
            m_reporter.statusMsg(a.text);
            break;
        case Action::AddFile: {
            m_reporter.log(a.text);
            EntryPreparer::Result r = m_preparer->take(a.ticket);
            if (r.missing) {
                // Gone between the walk and its read: its "ZIP: " line above
                // must not stand as if it had been added.
                m_reporter.log(QStringLiteral("Not found any more: ") + a.file);
                break;
            }
            if (r.error)
                std::rethrow_exception(r.error);
            OpenArchive& archive = *m_archive;
            const int countBefore = archive.zip().count();
            const int i = archive.entryFor(a.name);
            const Platform::FileStamp stamp = r.stamp;
            const bool replacing = archive.zip().count() == countBefore;
            if (r.large)
                streamFile(archive, i, replacing, r, a.file, m_params.password,
                           m_params.latestTime);
            else
                commitFile(archive.zip(), i, replacing, std::move(r), a.file, m_params.latestTime);
            if (m_params.addedFiles)
                m_params.addedFiles->add(archive.path(), i, a.file, stamp);
            m_reporter.fileAdded(stamp.size);
            archive.writeAhead();
            break;
        }
        }
    }
    void perform(Action&& a) { perform(a); }

    // Performs the front action, waiting for its file when Wait; false when
    // it is not ready (without Wait). A stop seen after a file is added drops
    // the rest; an error drops the rest and passes on.
    bool performFront(bool wait) {
        Action& front = m_queue.front();
        if (!wait && front.kind == Action::AddFile && !m_preparer->ready(front.ticket))
            return false;
        Action action = std::move(front);
        m_queue.pop_front();
        if (action.kind == Action::AddFile)
            --m_filesAhead;
        try {
            perform(action);
        } catch (...) {
            m_failed = true;
            discard();
            throw;
        }
        if (action.kind == Action::AddFile && m_reporter.terminated()) {
            m_stopped = true;
            discard();
        }
        return true;
    }
    void pump(bool wait) {
        while (!m_queue.empty() && performFront(wait)) {
        }
    }
    void drain() { pump(true); }
    void discard() {
        m_queue.clear();
        m_filesAhead = 0;
    }

    void queueFile(const QString& line, const QString& full, const QByteArray& name) {
        m_queue.push_back(Action{Action::AddFile, line, full, name,
                                 m_preparer->submit(full, m_archive->reusable(name))});
        ++m_filesAhead;
        while (m_filesAhead > kMaxFilesAhead && !m_queue.empty())
            performFront(true);
        pump(false);
    }

    void deeper(const QString& pattern) {
        const QString m = namePart(pattern);
        if (m.isEmpty())
            return;
        level(folderPart(pattern), m);
    }

    // A folder is entered unless it is reached through a link and is one of
    // its own ancestors, in the walk or in the file system (no endless walk).
    bool mayEnter(const QString& parent, const QString& folder, const QString& next,
                  const QString& name, QString& folderCanonical) {
        if (!QFileInfo(folder).isSymLink()) {
            // A folder that is no link lies where its name says, inside its
            // parent: resolving every folder's path anew cost a system call
            // per part of it.
            const QString parentCanonical = canonicalOfEntered(parent);
            if (parentCanonical.isEmpty())
                folderCanonical = canonical(folder);
            else if (parentCanonical == u'/')
                folderCanonical = parentCanonical + name;
            else
                folderCanonical = parentCanonical + u'/' + name;
            return true;
        }
        folderCanonical = canonical(folder);
        const QString parentCanonical = canonical(parent);
        for (const QString& a : m_chain + QStringList{parentCanonical}) {
            if (folderCanonical.isEmpty() || a == folderCanonical ||
                a.startsWith(folderCanonical + u'/') || folderCanonical == u'/') {
                log(QStringLiteral("Skipped link: ") + next + QStringLiteral(" (") + name +
                    QStringLiteral(")"));
                return false;
            }
        }
        return true;
    }

    // The canonical path of Folder when it is the folder the walk entered
    // last (as it is for all the sub folders of a level); else resolved.
    QString canonicalOfEntered(const QString& folder) const {
        QString path = folder;
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (!m_chainPaths.isEmpty() && m_chainPaths.back() == path)
            return m_chain.back();
        return canonical(folder);
    }
    void pushChain(const QString& path, const QString& canonicalPath) {
        QString p = path;
        while (p.size() > 1 && p.endsWith(u'/'))
            p.chop(1);
        m_chainPaths.push_back(p);
        m_chain.push_back(canonicalPath);
    }
    void popChain() {
        m_chainPaths.pop_back();
        m_chain.pop_back();
    }

    void enterFolder(const QString& parent, const QString& name, const QString& next) {
        if (isExcluded(name, m_params.excludes)) {
            log(QStringLiteral("Excluded: ") + next + QStringLiteral(" (") + name +
                QStringLiteral(")"));
            previewExcludedByMask(parent + name, name, true);
            return;
        }
        status(name);
        QString canon;
        if (!mayEnter(parent, parent + name, next, name, canon))
            return;
        pushChain(parent + name, canon);
        try {
            deeper(next);
        } catch (...) {
            popChain();
            throw;
        }
        popChain();
    }

    void level(QString d, QString m) {
        // A folder name holding "*" is the wildcard folder W; what follows it
        // in D moves in front of M.
        QString w;
        const qsizetype star = d.indexOf(u'*');
        if (star >= 0) {
            const qsizetype start = d.lastIndexOf(u'/', star);
            const qsizetype end = d.indexOf(u'/', star);
            w = d.mid(start + 1, end - start - 1);
            m = d.mid(end + 1) + m;
            d = d.left(start + 1);
        }
        const bool deep = w.size() >= 2 && w.endsWith(QStringLiteral("**"));
        const QString folderMask = deep ? w.chopped(1) : w;

        if ((w.isEmpty() || w == QStringLiteral("**")) && !stop() && !files(d, m))
            return;

        if (!w.isEmpty() && !stop()) {
            for (const Platform::DirEntry& e :
                 listFolder(searchFolder(d), folderMask, Platform::SearchFilter::AllEntries)) {
                if (e.isFolder) {
                    const QString next =
                        deep ? d + e.name + QStringLiteral("/**/") + m : d + e.name + u'/' + m;
                    enterFolder(d, e.name, next);
                }
                if (stop())
                    break;
            }
        }
    }

    // Level steps 1 (the files of one folder) and 2 (its sub folders).
    // False when the level must end at once (an archive folder that cannot
    // be created).
    bool files(const QString& d, const QString& m) {
        status(d + m);
        const QString e = folderPart(d + m);
        const QString mask = namePart(d + m);
        const std::vector<Platform::DirEntry> found =
            listFolder(searchFolder(e), mask, Platform::SearchFilter::FilesOnly);
        if (found.empty())
            return true;

        for (const Platform::DirEntry& f : found) {
            if (!addOne(e, f.name))
                return false;
            if (stop())
                break;
        }

        if (!m_params.subFolders || stop())
            return true;
        const QString fileMask = namePart(m);
        for (const Platform::DirEntry& entry :
             listFolder(searchFolder(e), QStringLiteral("*"), Platform::SearchFilter::AllEntries)) {
            if (entry.isFolder)
                enterFolder(e, entry.name, e + entry.name + u'/' + fileMask);
            if (stop())
                break;
        }
        return true;
    }

    // False only when this level must end (a folder that cannot be created).
    bool addOne(const QString& e, const QString& name) {
        const QString full = e + name;
        if (isExcluded(name, m_params.excludes)) {
            log(QStringLiteral("Excluded: ") + full + QStringLiteral(" (") + name +
                QStringLiteral(")"));
            previewExcludedByMask(full, name);
            return true;
        }
        const QString archive = archivePathForFile(m_params.zipFileTemplate, full);
        if (archive.isEmpty()) {
            previewExcluded(full, QStringLiteral("no archive name"));
            return true;
        }
        // The archive being written, or any other this build wrote, is never
        // fed back into an archive (an output folder inside the source).
        const QString fullAbs = Platform::fullPath(full);
        if (fullAbs == archive || m_params.zipFiles->contains(fullAbs) ||
            (m_archive && m_archive->isStagingFile(fullAbs))) {
            previewExcluded(full, QStringLiteral("the build's own archive"));
            return true;
        }

        if (dry()) {
            // Nothing is opened or made: the archive only enters the list,
            // as it would when the build opened it here.
            m_params.zipFiles->add(archive);
        } else if (!m_archive->isFor(archive)) {
            // The file system changes here: everything walked so far is
            // added first, in order.
            drain();
            if (m_stopped)
                return true;
            m_archive->close();
            // Overwriting starts from an empty archive that replaces the
            // old file when it is saved, never by deleting it first: a
            // build killed or failing in between would lose both.
            const bool fresh = m_params.zipFiles->add(archive) && m_params.overwrite;
            const QString folder = extractFileDir(archive);
            // Without its folder no file of the archive can be written: the
            // project fails, rather than skipping every file and calling an
            // archive that was never made a success.
            if (!folder.isEmpty() && !Platform::forceFolders(folder))
                throw EBuildError(
                    (QStringLiteral("Unable to create zip directory: ") + folder).toStdString());
            m_archive->open(archive, fresh, OpenArchive::kWriteAheadBatch);
        }

        QString entryPath = name;
        if (!m_params.junkPath && !m_base.isEmpty() && full.startsWith(m_basePrefix))
            entryPath = full.mid(m_basePrefix.size());
        QString entryName =
            m_params.rename.isEmpty() ? entryPath : expandRename(m_params.rename, entryPath);
        // No leading separator in an entry name (PKWARE APPNOTE 4.4.17.1).
        qsizetype lead = 0;
        while (lead < entryName.size() && (entryName[lead] == u'/' || entryName[lead] == u'\\'))
            ++lead;
        entryName.remove(0, lead);
        if (entryName.isEmpty()) {
            previewExcluded(full, QStringLiteral("no entry name"));
            return true;
        }
        try {
            ZipArchive::checkEntryName(entryName.toUtf8());
        } catch (const EZipFileLimitError&) {
            throw;
        } catch (const EZipFileError& error) {
            log(QStringLiteral("Skipped: ") + full + QStringLiteral(" (") +
                QString::fromUtf8(error.what()) + QStringLiteral(")"));
            previewExcluded(full, QString::fromUtf8(error.what()));
            return true;
        }

        if (dry()) {
            previewFile(full, entryName, archive);
            return true;
        }
        compressingStatus(full);
        queueFile(QStringLiteral("ZIP: ") + full + QStringLiteral(" (") + entryName +
                      QStringLiteral(" => ") + archive + QStringLiteral(")"),
                  full, entryName.toUtf8());
        return true;
    }

    // Dry mode's stand-in for adding a file: its size, from a stat. A file
    // gone since the folder was listed would not be added either.
    void previewFile(const QString& full, const QString& entryName, const QString& archive) {
        const Platform::FileStamp stamp = Platform::getFileStamp(full);
        if (stamp.size < 0)
            return;
        PreviewFile f;
        f.path = full;
        f.entryName = entryName;
        f.archive = archive;
        f.size = stamp.size;
        m_params.dryRun(f);
    }

    const ScanParams& m_params;
    RunReporter& m_reporter;
    QString m_base;
    QString m_basePrefix;
    QStringList m_chain;                     // canonical folders of the walk, outermost first
    QStringList m_chainPaths;                // the same folders as the walk names them
    OpenArchive* m_archive;                  // null in dry mode
    std::optional<EntryPreparer> m_preparer; // none in dry mode
    std::deque<Action> m_queue;
    int m_filesAhead = 0;   // AddFile actions in m_queue
    bool m_stopped = false; // a stop was seen after a file was added
    bool m_failed = false;  // adding a file raised
};

} // namespace

void scanSourceFiles(const ScanParams& params) {
    if (!params.reporter || !params.zipFiles)
        throw EBuildError("ScanSourceFiles needs a reporter and an archive list.");
    if (params.dryRun) {
        Scanner(params, nullptr).run();
        return;
    }
    // Entry times are converted to local time with the zone of now.
    readTimeZone();
    if (params.openArchive) {
        Scanner(params, params.openArchive).run();
        return;
    }
    OpenArchive own(params.password.toUtf8());
    Scanner(params, &own).run();
    if (!params.reporter->terminated())
        own.commit();
}

namespace {

// The source folder with one trailing separator taken off; the root itself
// stays "/" (taking it off would search the current folder instead).
QString baseSourceFolder(const QString& sourceFolder) {
    QString folder = Platform::normalizeSeparators(sourceFolder);
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace

void scanProjectPatterns(const Project& project, const ScanParams& common) {
    ExcludeList projectExcludes;
    addExcludeMasks(project.excludeFiles(), projectExcludes);
    const QStringList projectMasks = project.excludeFiles().split(u';', Qt::SkipEmptyParts);
    for (const SourcePattern& source : project.patterns()) {
        ExcludeList excludes = projectExcludes;
        addExcludeMasks(source.excludes, excludes);

        QString pattern = source.files;
        if (pattern.isEmpty())
            continue;
        pattern = Platform::normalizeSeparators(pattern);

        ScanParams params = common;
        if (Platform::isAbsolutePath(pattern)) {
            const qsizetype slash = pattern.lastIndexOf(u'/');
            params.baseFolder = pattern.left(slash + 1);
            params.pattern = pattern.mid(slash + 1);
        } else {
            params.baseFolder = baseSourceFolder(project.sourceFolder());
            params.pattern = pattern;
        }
        params.rename = source.rename;
        params.subFolders = source.subFolders;
        params.junkPath = source.junkPath;
        params.excludes = &excludes;
        params.excludeMasks = projectMasks + source.excludes.split(u';', Qt::SkipEmptyParts);
        scanSourceFiles(params);
        if (common.reporter->terminated())
            return;
    }
}
