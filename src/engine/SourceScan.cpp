#include "engine/SourceScan.h"

#include "archive/EntryPreparer.h"
#include "archive/OpenArchive.h"
#include "archive/AesZipArchive.h"
#include "engine/BuildErrors.h"
#include "engine/RunReporter.h"
#include "engine/TagExpansion.h"
#include "platform/Platform.h"

#include <QFileInfo>

#include <deque>
#include <exception>
#include <memory>

// ---- TBuildArchiveList and ArchivedSources ---------------------------------

bool TBuildArchiveList::Add(const QString& Path) {
    return m_paths.insert(Path).second;
}

bool TBuildArchiveList::Contains(const QString& Path) const {
    return m_paths.count(Path) != 0;
}

void ArchivedSources::Add(const QString& Archive, int Entry, const QString& File, const Platform::FileStamp& Stamp) {
    const auto [at, added] = m_byEntry.try_emplace({Archive, Entry}, m_items.size());
    if (!added) {
        m_live[at->second] = false;
        at->second = m_items.size();
    }
    m_items.push_back({File, Stamp});
    m_live.push_back(true);
}

std::vector<ArchivedSources::Item> ArchivedSources::Files() const {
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
void commitFile(TZipFileEx& Zip, int I, bool Replacing, TEntryPreparer::TResult Prepared, const QString& FileName) {
    if (Replacing)
        // The old entry's extra fields (an AES field, a time stamp) describe
        // data that is about to go.
        Zip.Files[std::size_t(I)].extrafield.clear();
    const bool refused = Prepared.EncryptionRefused;
    Zip.SetPrepared(I, std::move(Prepared.Entry));
    Zip.SetDosDateTime(I, Prepared.DosTimeDate);
    if (refused)
        throw EEncryptError(QStringLiteral("Unable to encrypt \"%1\": the password may be at most 128 bytes.")
                                .arg(FileName)
                                .toStdString());
}

} // namespace

// ---- the scan ---------------------------------------------------------------

namespace {

QString joinPart(const QString& Folder, const QString& Part) {
    if (Folder.isEmpty())
        return Part;
    if (Folder.endsWith(u'/'))
        return Folder + Part;
    return Folder + u'/' + Part;
}

// Up to and including the last "/"; empty when there is none.
QString folderPart(const QString& Path) { return Path.left(Path.lastIndexOf(u'/') + 1); }
QString namePart(const QString& Path) { return Path.mid(Path.lastIndexOf(u'/') + 1); }

// FindFiles takes no empty folder; an empty search folder is the current one.
QString searchFolder(const QString& Folder) { return Folder.isEmpty() ? QStringLiteral(".") : Folder; }

QString canonical(const QString& Folder) { return QFileInfo(searchFolder(Folder)).canonicalFilePath(); }

// How many files may be read and deflated ahead of the one being added.
// Work waiting to be added holds only deflated bytes, and the workers hold
// one file's content each, so this bounds little more than bookkeeping.
constexpr int MaxFilesAhead = 256;

class Scanner {
public:
    Scanner(const TScanParams& P, TOpenArchive& Archive)
        : m_params(P), m_reporter(*P.Reporter), m_archive(Archive), m_preparer(P.Password.toUtf8()) {
        m_base = Platform::NormalizeSeparators(P.BaseFolder);
        m_basePrefix = m_base.endsWith(u'/') ? m_base : m_base + u'/';
        if (!m_base.isEmpty()) {
            const QString full = Platform::FullPath(m_base);
            m_baseFullPrefix = full.endsWith(u'/') ? full : full + u'/';
        }
    }

    void Run() {
        // A source folder that is not there would otherwise archive nothing
        // and call that a success.
        if (!m_base.isEmpty() && !Platform::FolderExists(m_base))
            throw EBuildError(QStringLiteral("Source folder \"%1\" doesn't exist.").arg(m_base).toStdString());
        const QString pattern = Platform::NormalizeSeparators(m_params.Pattern);
        // Every part followed by a separator goes into the search folder;
        // empty parts (a leading or doubled separator) are skipped.
        const QStringList parts = pattern.split(u'/');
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
        m_chain.push_back(canonical(folderPart(d)));
        try {
            Level(d, m);
        } catch (...) {
            // The walk itself raised (a name beyond the format's limits, say):
            // the files it walked past before come first, as they would have
            // been added before it got here. A stop seen among them means the
            // walk would never have got here at all.
            if (m_failed)
                throw;
            const std::exception_ptr walkError = std::current_exception();
            Drain();
            if (m_stopped)
                return;
            std::rethrow_exception(walkError);
        }
        Drain();
    }

private:
    bool Stop() const { return m_stopped || m_reporter.Terminated(); }
    void Status(const QString& S) { Emit(TAction::StatusLine, QStringLiteral("Scanning: ") + S); }
    void Log(const QString& S) { Emit(TAction::LogLine, S); }

    // ---- the hand-over in walk order ----
    //
    // The walk runs ahead of the files being added: each file it would add is
    // submitted to the preparer and queued here, and so is every log or status
    // line and level end that follows it, so that they reach the reporter and
    // the archive in the walk's order. Before the walk touches the file system
    // on its own (an archive written, deleted or its folder made) the queue is
    // drained, so the walk never runs ahead of such a change.

    struct TAction {
        enum TKind { LogLine, StatusLine, AddFile, LevelEnd } Kind;
        QString Text;  // the line; for AddFile its "ZIP: " line
        QString File;  // AddFile: the file's full path
        QByteArray Name;  // AddFile: the entry name
        TEntryPreparer::TTicket Ticket;
    };

    void Emit(TAction::TKind Kind, const QString& Text) {
        if (m_queue.empty())
            Perform(TAction{Kind, Text, {}, {}, {}});
        else
            m_queue.push_back(TAction{Kind, Text, {}, {}, {}});
    }

    void Perform(TAction& A) {
        switch (A.Kind) {
        case TAction::LogLine:
            m_reporter.Log(A.Text);
            break;
        case TAction::StatusLine:
            m_reporter.StatusMsg(A.Text);
            break;
        case TAction::LevelEnd:
            m_archive.Checkpoint();
            break;
        case TAction::AddFile: {
            m_reporter.Log(A.Text);
            TEntryPreparer::TResult r = m_preparer.Take(A.Ticket);
            if (r.Missing) {
                // Gone between the walk and its read: its "ZIP: " line above
                // must not stand as if it had been added.
                m_reporter.Log(QStringLiteral("Not found any more: ") + A.File);
                break;
            }
            if (r.Error)
                std::rethrow_exception(r.Error);
            const int countBefore = m_archive.Zip().Count();
            const int i = m_archive.EntryFor(A.Name);
            const Platform::FileStamp stamp = r.Stamp;
            commitFile(m_archive.Zip(), i, m_archive.Zip().Count() == countBefore, std::move(r), A.File);
            if (m_params.AddedFiles)
                m_params.AddedFiles->Add(m_archive.Path(), i, A.File, stamp);
            m_archive.WriteAhead();
            break;
        }
        }
    }
    void Perform(TAction&& A) { Perform(A); }

    // Performs the front action, waiting for its file when Wait; false when
    // it is not ready (without Wait). A stop seen after a file is added drops
    // the rest; an error drops the rest and passes on.
    bool PerformFront(bool Wait) {
        TAction& front = m_queue.front();
        if (!Wait && front.Kind == TAction::AddFile && !m_preparer.Ready(front.Ticket))
            return false;
        TAction action = std::move(front);
        m_queue.pop_front();
        if (action.Kind == TAction::AddFile)
            --m_filesAhead;
        try {
            Perform(action);
        } catch (...) {
            m_failed = true;
            Discard();
            throw;
        }
        if (action.Kind == TAction::AddFile && m_reporter.Terminated()) {
            m_stopped = true;
            Discard();
        }
        return true;
    }
    void Pump(bool Wait) {
        while (!m_queue.empty() && PerformFront(Wait)) {
        }
    }
    void Drain() { Pump(true); }
    void Discard() {
        m_queue.clear();
        m_filesAhead = 0;
    }

    void QueueFile(const QString& Line, const QString& Full, const QByteArray& Name) {
        m_queue.push_back(TAction{TAction::AddFile, Line, Full, Name, m_preparer.Submit(Full)});
        ++m_filesAhead;
        while (m_filesAhead > MaxFilesAhead && !m_queue.empty())
            PerformFront(true);
        Pump(false);
    }

    void Deeper(const QString& Pattern) {
        const QString m = namePart(Pattern);
        if (m.isEmpty())
            return;
        Level(folderPart(Pattern), m);
    }

    // A folder is entered unless it is reached through a link and is one of
    // its own ancestors, in the walk or in the file system (no endless walk).
    bool MayEnter(const QString& Parent, const QString& Folder, const QString& Next, const QString& Name,
                  QString& Canonical) {
        Canonical = canonical(Folder);
        if (!QFileInfo(Folder).isSymLink())
            return true;
        const QString parent = canonical(Parent);
        for (const QString& a : m_chain + QStringList{parent}) {
            if (Canonical.isEmpty() || a == Canonical || a.startsWith(Canonical + u'/') || Canonical == u'/') {
                Log(QStringLiteral("Skipped link: ") + Next + QStringLiteral(" (") + Name +
                              QStringLiteral(")"));
                return false;
            }
        }
        return true;
    }

    void EnterFolder(const QString& Parent, const QString& Name, const QString& Next) {
        if (IsExcluded(Name, m_params.Excludes)) {
            Log(QStringLiteral("Excluded: ") + Next + QStringLiteral(" (") + Name + QStringLiteral(")"));
            return;
        }
        Status(Name);
        QString canon;
        if (!MayEnter(Parent, Parent + Name, Next, Name, canon))
            return;
        m_chain.push_back(canon);
        try {
            Deeper(Next);
        } catch (...) {
            m_chain.pop_back();
            throw;
        }
        m_chain.pop_back();
    }

    void Level(QString D, QString M) {
        // A folder name holding "*" is the wildcard folder W; what follows it
        // in D moves in front of M.
        QString w;
        const qsizetype star = D.indexOf(u'*');
        if (star >= 0) {
            const qsizetype start = D.lastIndexOf(u'/', star);
            const qsizetype end = D.indexOf(u'/', star);
            w = D.mid(start + 1, end - start - 1);
            M = D.mid(end + 1) + M;
            D = D.left(start + 1);
        }
        const bool deep = w.size() >= 2 && w.endsWith(QStringLiteral("**"));
        const QString folderMask = deep ? w.chopped(1) : w;

        if ((w.isEmpty() || w == QStringLiteral("**")) && !Stop() && !Files(D, M))
            return;

        if (!w.isEmpty() && !Stop()) {
            for (const Platform::DirEntry& e :
                 Platform::FindFiles(searchFolder(D), folderMask, Platform::SearchFilter::AllEntries)) {
                if (e.IsFolder) {
                    const QString next = deep ? D + e.Name + QStringLiteral("/**/") + M : D + e.Name + u'/' + M;
                    EnterFolder(D, e.Name, next);
                } else {
                    Status(e.Name);
                }
                if (Stop())
                    break;
            }
        }
    }

    // Level steps 1 (the files of one folder) and 2 (its sub folders).
    // False when the level must end at once (an archive folder that cannot
    // be created).
    bool Files(const QString& D, const QString& M) {
        Status(D + M);
        const QString e = folderPart(D + M);
        const QString mask = namePart(D + M);
        const std::vector<Platform::DirEntry> found =
            Platform::FindFiles(searchFolder(e), mask, Platform::SearchFilter::FilesOnly);
        if (found.empty())
            return true;

        // Where a level-by-level writer would save the archive this level
        // added to: when its file loop ends, also after a stop.
        bool usedArchive = false;
        for (const Platform::DirEntry& f : found) {
            if (!AddOne(usedArchive, e, f.Name))
                return false;
            if (Stop())
                break;
        }
        if (usedArchive && m_archive.IsOpen() && !m_stopped) {
            if (m_queue.empty())
                m_archive.Checkpoint();
            else
                m_queue.push_back(TAction{TAction::LevelEnd, {}, {}, {}, {}});
        }

        if (!m_params.SubFolders || Stop())
            return true;
        const QString fileMask = namePart(M);
        for (const Platform::DirEntry& entry :
             Platform::FindFiles(searchFolder(e), QStringLiteral("*"), Platform::SearchFilter::AllEntries)) {
            if (entry.IsFolder)
                EnterFolder(e, entry.Name, e + entry.Name + u'/' + fileMask);
            else
                Status(entry.Name);
            if (Stop())
                break;
        }
        return true;
    }

    // An archive outside the source folder may be written while the walk
    // goes on. Inside it, a file system without unnamed temporary files
    // would show the walk the file being written.
    bool OutsideBase(const QString& Archive) const {
        return !m_baseFullPrefix.isEmpty() && !Archive.startsWith(m_baseFullPrefix);
    }

    // False only when this level must end (a folder that cannot be created).
    bool AddOne(bool& UsedArchive, const QString& E, const QString& Name) {
        const QString full = E + Name;
        if (IsExcluded(Name, m_params.Excludes)) {
            Log(QStringLiteral("Excluded: ") + full + QStringLiteral(" (") + Name + QStringLiteral(")"));
            return true;
        }
        Status(Name);
        const QString archive = ArchivePathForFile(m_params.ZIPFileTemplate, full);
        if (archive.isEmpty())
            return true;
        // The archive being written, or any other this build wrote, is never
        // fed back into an archive (an output folder inside the source).
        const QString fullAbs = Platform::FullPath(full);
        if (fullAbs == archive || m_params.ZIPFiles->Contains(fullAbs))
            return true;

        if (!UsedArchive || !m_archive.IsFor(archive)) {
            UsedArchive = true;
            if (!m_archive.IsFor(archive)) {
                // The file system changes here: everything walked so far is
                // added first, in order.
                Drain();
                if (m_stopped)
                    return true;
                m_archive.Close();
                // Overwriting starts from an empty archive that replaces the
                // old file when it is saved, never by deleting it first: a
                // build killed or failing in between would lose both.
                const bool fresh = m_params.ZIPFiles->Add(archive) && m_params.Overwrite;
                const QString folder = ExtractFileDir(archive);
                if (!folder.isEmpty() && !Platform::ForceFolders(folder)) {
                    Log(QStringLiteral("Unable to create zip directory: ") + folder);
                    return false;
                }
                m_archive.Open(archive, fresh,
                              OutsideBase(archive) ? TOpenArchive::WriteAheadBatch : 0);
            }
        }

        QString entryPath = Name;
        if (!m_params.JunkPath && !m_base.isEmpty() && full.startsWith(m_basePrefix))
            entryPath = full.mid(m_basePrefix.size());
        QString entryName = m_params.Rename.isEmpty() ? entryPath : ExpandRename(m_params.Rename, entryPath);
        // No leading separator in an entry name (PKWARE APPNOTE 4.4.17.1).
        qsizetype lead = 0;
        while (lead < entryName.size() && (entryName[lead] == u'/' || entryName[lead] == u'\\'))
            ++lead;
        entryName.remove(0, lead);
        if (entryName.isEmpty())
            return true;
        try {
            TZipFile::CheckEntryName(entryName.toUtf8());
        } catch (const EZipFileLimitError&) {
            throw;
        } catch (const EZipFileError& e) {
            Log(QStringLiteral("Skipped: ") + full + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                QStringLiteral(")"));
            return true;
        }

        QueueFile(QStringLiteral("ZIP: ") + full + QStringLiteral(" (") + entryName + QStringLiteral(" => ") + archive +
                      QStringLiteral(")"),
                  full, entryName.toUtf8());
        return true;
    }

    const TScanParams& m_params;
    TRunReporter& m_reporter;
    QString m_base;
    QString m_basePrefix;
    QString m_baseFullPrefix; // empty without a base folder
    QStringList m_chain;   // canonical folders of the walk, outermost first
    TOpenArchive& m_archive;
    TEntryPreparer m_preparer;
    std::deque<TAction> m_queue;
    int m_filesAhead = 0;    // AddFile actions in m_queue
    bool m_stopped = false;  // a stop was seen after a file was added
    bool m_failed = false;   // adding a file raised
};

} // namespace

void ScanSourceFiles(const TScanParams& Params) {
    if (!Params.Reporter || !Params.ZIPFiles)
        throw EBuildError("ScanSourceFiles needs a reporter and an archive list.");
    if (Params.OpenArchive) {
        Scanner(Params, *Params.OpenArchive).Run();
        return;
    }
    TOpenArchive own(Params.Password.toUtf8());
    Scanner(Params, own).Run();
    if (!Params.Reporter->Terminated())
        own.Commit();
}
