/*
 * Walks the folders that one source pattern names and puts the files found, unless a rule skips
 * them, into ZIP archives. ScanSourceFiles runs a Scanner: Run splits the pattern into search
 * folder and file mask, Level takes out the first wildcard folder, and Files passes one folder's
 * matches to AddOne, which picks archive and entry name and calls AddFileToZIP. Folders found on
 * the way go through EnterFolder back into Level, so the walk is recursive. An archive stays open
 * only while the files of one folder are added; the shared TBuildArchiveList remembers which
 * archives the build has already begun.
 */
#include "build/SourceScan.h"

#include "archive/SciZipFileEx.h"
#include "build/BuildErrors.h"
#include "build/RunReporter.h"
#include "build/TagExpansion.h"
#include "platform/Platform.h"

#include <QFileInfo>

#include <memory>

// ---- TBuildArchiveList ----------------------------------------------------

bool TBuildArchiveList::Add(const QString& Path) {
    // emplace leaves an existing entry alone, so the first spelling stays: after "/o/A.zip",
    // adding "/o/a.zip" returns false and Paths still gives "/o/A.zip".
    return FPaths.emplace(Platform::UpperCase(Path), Path).second;
}

bool TBuildArchiveList::Contains(const QString& Path) const {
    return FPaths.count(Platform::UpperCase(Path)) != 0;
}

QStringList TBuildArchiveList::Paths() const {
    QStringList r;
    r.reserve(qsizetype(FPaths.size()));
    for (const auto& p : FPaths)
        r.append(p.second);
    return r;
}

// ---- adding one file ------------------------------------------------------

void AddFileToZIP(TZipFileEx& Zip, const QString& FileName, const QString& EntryName,
                  const QString& Password, QStringList* AddedFiles) {
    // A file that vanished since its folder was listed is passed over without an error and does
    // not reach AddedFiles.
    if (!Platform::FileExists(FileName))
        return;
    const uint32_t dos = Platform::FileAgeDos(FileName);
    const QByteArray content = Platform::ReadWholeFile(FileName);

    const QByteArray name = EntryName.toUtf8();
    int i = Zip.IndexOfName(name);
    if (i < 0) {
        Zip.AddFile(name, 0);
        i = Zip.Count() - 1;
    } else {
        // The old entry's extra fields (an AES field, a time stamp) describe
        // data that is about to go.
        Zip.Files[std::size_t(i)].extrafield.clear();
    }
    Zip.SetUncompressed(i, content);
    Zip.SetDosDateTime(i, dos);
    // Encryption comes last because it works on the content just set. A failure throws before the
    // name reaches AddedFiles, so a file whose encryption failed is not listed.
    if (!Password.isEmpty() && !Zip.EncryptFile(i, Password.toUtf8()))
        throw EEncryptError(QStringLiteral("Unable to encrypt \"%1\": the password may be at most 128 bytes.")
                                .arg(FileName)
                                .toStdString());
    // The entry exists only in memory at this point; the caller still has to save Zip.
    if (AddedFiles)
        AddedFiles->append(FileName);
}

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
// Without a "/" lastIndexOf gives -1, so the cut is at 0 and the whole path is the name.
// folderPart and namePart joined give the path back.
QString namePart(const QString& Path) { return Path.mid(Path.lastIndexOf(u'/') + 1); }

// FindFiles takes no empty folder; an empty search folder is the current one.
QString searchFolder(const QString& Folder) { return Folder.isEmpty() ? QStringLiteral(".") : Folder; }

// Empty when the folder does not exist, as with a link whose target is gone; MayEnter tests for
// that.
QString canonical(const QString& Folder) { return QFileInfo(searchFolder(Folder)).canonicalFilePath(); }

// The archive one level has open, with its path.
struct LevelArchive {
    std::unique_ptr<TZipFileEx> Zip;
    QString Path;

    // Does nothing when no archive is open, so it can be called before every switch and at the
    // end. No destructor saves: when an exception unwinds the level, the open archive is dropped
    // unwritten.
    void SaveAndClose() {
        if (Zip)
            Zip->SaveToFile(Path);
        Zip.reset();
        Path.clear();
    }
};

class Scanner {
public:
    explicit Scanner(const TScanParams& P) : FP(P), FReporter(*P.Reporter) {
        FBase = Platform::NormalizeSeparators(P.BaseFolder);
        // The closing "/" keeps siblings out: with base "/p", the file "/p2/a.c" does not start
        // with "/p/".
        FBasePrefix = FBase.endsWith(u'/') ? FBase : FBase + u'/';
        FBasePrefixUpper = Platform::UpperCase(FBasePrefix);
    }

    void Run() {
        const QString pattern = Platform::NormalizeSeparators(FP.Pattern);
        // Every part followed by a separator goes into the search folder;
        // empty parts (a leading or doubled separator) are skipped.
        const QStringList parts = pattern.split(u'/');
        QString d = FBase;
        // Without a base folder the leading "/", lost as an empty part, must be put back, or an
        // absolute pattern would be searched from the current folder.
        if (d.isEmpty() && pattern.startsWith(u'/'))
            d = QStringLiteral("/");
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            if (!parts[i].isEmpty())
                d = joinPart(d, parts[i]);
        }
        const QString m = parts.last();
        if (m.isEmpty())
            return;
        // Level cuts wildcard folders out between two separators, so D must be empty or end in
        // "/".
        if (!d.isEmpty() && !d.endsWith(u'/'))
            d += u'/';
        FChain.push_back(canonical(folderPart(d)));
        Level(d, m);
    }

private:
    bool Stop() const { return FReporter.Terminated(); }
    void Status(const QString& S) { FReporter.StatusMsg(QStringLiteral("Scanning: ") + S); }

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
        // Set for real folders too, because EnterFolder puts it on FChain.
        Canonical = canonical(Folder);
        if (!QFileInfo(Folder).isSymLink())
            return true;
        const QString parent = canonical(Parent);
        for (const QString& a : FChain + QStringList{parent}) {
            if (Canonical.isEmpty() || a == Canonical || a.startsWith(Canonical + u'/') || Canonical == u'/') {
                FReporter.Log(QStringLiteral("Skipped link: ") + Next + QStringLiteral(" (") + Name +
                              QStringLiteral(")"));
                return false;
            }
        }
        return true;
    }

    // Exclusion looks at the bare folder name and cuts off everything below it. FChain grows by
    // one entry for the nested walk and shrinks again even on an exception, so pushes and pops
    // stay paired.
    void EnterFolder(const QString& Parent, const QString& Name, const QString& Next) {
        if (IsExcluded(Name, FP.Excludes)) {
            FReporter.Log(QStringLiteral("Excluded: ") + Next + QStringLiteral(" (") + Name + QStringLiteral(")"));
            return;
        }
        Status(Name);
        QString canon;
        if (!MayEnter(Parent, Parent + Name, Next, Name, canon))
            return;
        FChain.push_back(canon);
        try {
            Deeper(Next);
        } catch (...) {
            FChain.pop_back();
            throw;
        }
        FChain.pop_back();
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
        // "lib**" searches with the mask "lib*", and "**" alone with "*".
        const bool deep = w.size() >= 2 && w.endsWith(QStringLiteral("**"));
        const QString folderMask = deep ? w.chopped(1) : w;

        // "**" includes the folder itself, so its own files come first; "v*" and "lib**" name only
        // folders below D and skip this step.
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

        LevelArchive open;
        for (const Platform::DirEntry& f : found) {
            // When AddOne gives up it has already saved and closed the previous archive, so
            // returning here loses no entries.
            if (!AddOne(open, e, f.Name))
                return false;
            // A stop ends the loop but not the method: the entries added so far are still saved
            // below.
            if (Stop())
                break;
        }
        // Must come before the sub folders: their files may go to the same archive, which AddOne
        // then loads from disk. If this copy were saved after them, it would overwrite their
        // entries.
        open.SaveAndClose();

        if (!FP.SubFolders || Stop())
            return true;
        // e already contains the folders from M, so only the file mask is passed down.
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

    // False only when this level must end (a folder that cannot be created).
    bool AddOne(LevelArchive& Open, const QString& E, const QString& Name) {
        const QString full = E + Name;
        if (IsExcluded(Name, FP.Excludes)) {
            FReporter.Log(QStringLiteral("Excluded: ") + full + QStringLiteral(" (") + Name + QStringLiteral(")"));
            return true;
        }
        Status(Name);
        const QString archive = ArchivePathForFile(FP.ZIPFileTemplate, full);
        if (archive.isEmpty())
            return true;
        // The archive being written, or any other this build wrote, is never
        // fed back into an archive (an output folder inside the source).
        const QString fullAbs = Platform::FullPath(full);
        if (fullAbs == archive || FP.ZIPFiles->Contains(fullAbs))
            return true;

        // Consecutive files for the same archive share the open one; a change of path saves it
        // first.
        if (!Open.Zip || Platform::UpperCase(archive) != Platform::UpperCase(Open.Path)) {
            Open.SaveAndClose();
            // Add stands first so that the archive is recorded whatever Overwrite says. It is true
            // once per archive, so a later return to it loads the entries written so far instead
            // of deleting them.
            if (FP.ZIPFiles->Add(archive) && FP.Overwrite && Platform::FileExists(archive))
                Platform::DeleteFile(archive);
            const QString folder = ExtractFileDir(archive);
            if (!folder.isEmpty() && !Platform::ForceFolders(folder)) {
                FReporter.Log(QStringLiteral("Unable to create zip directory: ") + folder);
                return false;
            }
            Open.Zip = std::make_unique<TZipFileEx>();
            Open.Path = archive;
            if (Platform::FileExists(archive))
                Open.Zip->LoadFromFile(archive);
        }

        QString entryPath = Name;
        // With base "/p", "/p/lib/a.c" becomes "lib/a.c". A file outside the base keeps its bare
        // name.
        if (!FP.JunkPath && !FBase.isEmpty() && Platform::UpperCase(full).startsWith(FBasePrefixUpper))
            entryPath = full.mid(FBasePrefix.size());
        QString entryName = FP.Rename.isEmpty() ? entryPath : ExpandRename(FP.Rename, entryPath);
        // No leading separator in an entry name (PKWARE APPNOTE 4.4.17.1).
        qsizetype lead = 0;
        while (lead < entryName.size() && (entryName[lead] == u'/' || entryName[lead] == u'\\'))
            ++lead;
        entryName.remove(0, lead);
        // A name made of separators alone ends up empty here, and the file is skipped without a
        // log line.
        if (entryName.isEmpty())
            return true;
        // A limit error passes on to the caller and ends the scan, while another EZipFileError
        // costs only this file.
        try {
            TZipFile::CheckEntryName(entryName.toUtf8());
        } catch (const EZipFileLimitError&) {
            throw;
        } catch (const EZipFileError& e) {
            FReporter.Log(QStringLiteral("Skipped: ") + full + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                          QStringLiteral(")"));
            return true;
        }

        // Logged before the add, so the line also appears for a file that vanishes in between.
        FReporter.Log(QStringLiteral("ZIP: ") + full + QStringLiteral(" (") + entryName + QStringLiteral(" => ") +
                      archive + QStringLiteral(")"));
        AddFileToZIP(*Open.Zip, full, entryName, FP.Password, FP.AddedFiles);
        return true;
    }

    // Held by reference: the parameters must outlive the scanner.
    const TScanParams& FP;
    TRunReporter& FReporter;
    QString FBase;
    QString FBasePrefix;
    QString FBasePrefixUpper;
    QStringList FChain;   // canonical folders of the walk, outermost first
};

} // namespace

void ScanSourceFiles(const TScanParams& Params) {
    // Tested before the Scanner is built, because its constructor already dereferences Reporter.
    if (!Params.Reporter || !Params.ZIPFiles)
        throw EBuildError("ScanSourceFiles needs a reporter and an archive list.");
    Scanner(Params).Run();
}
