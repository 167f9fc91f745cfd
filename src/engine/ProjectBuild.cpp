#include "engine/ProjectBuild.h"

#include "archive/OpenArchive.h"
#include "engine/BuildErrors.h"
#include "engine/ExcludeMasks.h"
#include "engine/RunReporter.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "engine/VersionResolution.h"
#include "store/History.h"
#include "store/Project.h"

#include <QStringList>

#include <algorithm>

namespace {

QString itemOrEmpty(const StringList& List, int I) {
    return I < List.Count() ? List[I] : QString();
}

bool isYes(const QString& Flag) {
    return Flag.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

// The source folder with one trailing separator taken off; the root itself
// stays "/" (taking it off would search the current folder instead).
QString baseSourceFolder(const QString& SourceFolder) {
    QString folder = Platform::NormalizeSeparators(SourceFolder);
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

TProjectCopy copyOf(const TZIPProject* Project) {
    TProjectCopy c;
    if (Project) {
        c.Origin = Project;
        c.Project = std::make_unique<TZIPProject>(Project);
    }
    return c;
}

// One scan per source pattern, in the order of the project's pattern list.
void ScanPatterns(const TZIPProject& Project, const QString& zipTemplate,
                  const TExcludeList& projectExcludes, ArchivedSources& addedFiles,
                  TBuildArchiveList& zipFiles, TOpenArchive& OpenArchive, TRunReporter& Reporter) {
    const StringList& patterns = Project.SourceFiles();
    for (int i = 0; i < patterns.Count(); ++i) {
        TExcludeList excludes = projectExcludes;
        AddExcludeMasks(itemOrEmpty(Project.SourceExcludes(), i), excludes);

        QString pattern = patterns[i];
        if (pattern.isEmpty())
            continue;
        pattern = Platform::NormalizeSeparators(pattern);

        TScanParams params;
        if (Platform::IsAbsolutePath(pattern)) {
            const qsizetype slash = pattern.lastIndexOf(u'/');
            params.BaseFolder = pattern.left(slash + 1);
            params.Pattern = pattern.mid(slash + 1);
        } else {
            params.BaseFolder = baseSourceFolder(Project.SourceFolder());
            params.Pattern = pattern;
        }
        params.Rename = itemOrEmpty(Project.SourceRenames(), i);
        params.SubFolders = isYes(itemOrEmpty(Project.SourceSubFolders(), i));
        params.JunkPath = isYes(itemOrEmpty(Project.SourceJunkPath(), i));
        params.Overwrite = Project.Overwrite();
        params.Excludes = &excludes;
        params.Password = Project.ZIPPassword();
        params.AddedFiles = Project.DeleteAddedFiles() ? &addedFiles : nullptr;
        params.ZIPFiles = &zipFiles;
        params.ZIPFileTemplate = zipTemplate;
        params.Reporter = &Reporter;
        params.OpenArchive = &OpenArchive;
        ScanSourceFiles(params);
        if (Reporter.Terminated())
            return;
    }
}

// History order: the archive paths with letter case ignored first, then
// exactly, so that two paths differing only in case keep one order.
void sortPaths(QStringList& Paths) {
    std::sort(Paths.begin(), Paths.end(), [](const QString& A, const QString& B) {
        const int c = A.compare(B, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : A < B;
    });
}

} // namespace

// ---- TProjectListSource -----------------------------------------------------

TProjectListSource::TProjectListSource(TZIPProjectList& List, TSynchronizer Synchronize,
                                       SettingsUpdate Update)
    : m_list(List), m_synchronize(std::move(Synchronize)), m_update(std::move(Update)) {}

TProjectCopy TProjectListSource::FindProject(const QString& Name) {
    TProjectCopy result;
    RunSynchronized(m_synchronize, [&] { result = copyOf(m_list.FindProject(Name)); });
    return result;
}

std::vector<TProjectCopy> TProjectListSource::CheckedVisibleProjects() {
    std::vector<TProjectCopy> result;
    RunSynchronized(m_synchronize, [&] {
        const int n = m_list.VisibleCount();
        for (int i = 0; i < n; ++i) {
            const TZIPProject* p = m_list.GetVisibleProject(i);
            if (p->Checked())
                result.push_back(copyOf(p));
        }
    });
    return result;
}

QString TProjectListSource::TakeVersion(const TZIPProject* Origin, const TZIPProject& Project,
                                        const std::optional<QString>& Extracted) {
    QString version;
    std::exception_ptr error;
    RunSynchronized(m_synchronize, [&] {
        // Origin is compared, never read, until it is found in the list:
        // it may have been deleted since the copy was taken.
        auto step = [&] {
            TZIPProject* origin = nullptr;
            for (int i = 0; i < m_list.Count() && !origin; ++i) {
                if (m_list.GetProject(i) == Origin)
                    origin = m_list.GetProject(i);
            }
            version =
                NextVersion(Project, origin ? origin->Version() : Project.Version(), Extracted);
            if (origin)
                origin->SetVersion(version);
        };
        // An exception must not cross the hand-over to the owner's thread.
        try {
            if (m_update)
                m_update(step);
            else
                step();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    return version;
}

// ---- the build ----------------------------------------------------------------

void BuildProject(TZIPProject& Project, const QString& OutDir, TRunReporter& Reporter,
                  const Platform::Clock& Clock, const VersionStep& Step) {
    if (Reporter.Terminated())
        throw EBuildStopped();
    if (Project.PasswordUnreadable())
        throw EBuildError(Project.PasswordError().toStdString());

    const std::optional<QString> extracted = ExtractProjectVersion(Project, Reporter);
    if (extracted || Project.VerAutoInc())
        Project.SetVersion(Step ? Step(extracted)
                                : NextVersion(Project, Project.Version(), extracted));

    const QString outputFolder = GetProjectOutputFolder(Project, OutDir, Clock);
    const QString zipTemplate = ResolveArchiveNameTemplate(Project, outputFolder, Clock);
    if (zipTemplate.isEmpty())
        return;

    ArchivedSources addedFiles;
    TBuildArchiveList zipFiles;
    TExcludeList projectExcludes;
    AddExcludeMasks(Project.ExcludeFiles(), projectExcludes);

    // The build's archives are staged beside their paths as it goes and
    // replace the old files only once every pattern is through: a build
    // that fails or is stopped leaves every archive as it was (the staged
    // files go with openArchive), deletes nothing and makes no history.
    TOpenArchive openArchive(Project.ZIPPassword().toUtf8());
    ScanPatterns(Project, zipTemplate, projectExcludes, addedFiles, zipFiles, openArchive,
                 Reporter);
    if (Reporter.Terminated())
        throw EBuildStopped();
    QStringList written = openArchive.Commit();

    if (Project.DeleteAddedFiles() && !addedFiles.IsEmpty()) {
        // The renames of the new archives must be on disk before a source
        // goes: a crash in between would otherwise lose both (Commit flushed
        // each archive's folder). A file reached by two patterns is in the
        // list twice; the second time it no longer exists, so it is logged
        // and deleted once. A file changed since it was read holds data no
        // archive has: it stays.
        for (const ArchivedSources::Item& item : addedFiles.Files()) {
            const Platform::FileStamp now = Platform::GetFileStamp(item.File);
            if (now.Size < 0)
                continue;
            if (now != item.Stamp) {
                Reporter.Log(QStringLiteral("Not removed, changed after it was archived: ") +
                             item.File);
                continue;
            }
            Reporter.Log(QStringLiteral("Removing ") + item.File);
            if (!Platform::DeleteFile(item.File))
                Reporter.Log(QStringLiteral("Unable to remove ") + item.File);
        }
    }

    if (written.isEmpty())
        return;
    sortPaths(written);
    const QString today =
        Platform::FormatShortDate(Clock ? Clock().date() : Platform::Now().date());
    std::vector<std::unique_ptr<HistoryEntry>> entries;
    for (const QString& path : written) {
        auto entry = std::make_unique<HistoryEntry>();
        entry->SetProjectName(Project.ProjectName());
        entry->SetVersion(Project.Version());
        entry->SetFileName(ExtractFileName(path));
        entry->SetZIPFolder(ExtractFileDir(path));
        entry->SetFileDate(today);
        entries.push_back(std::move(entry));
    }
    Reporter.HandOverHistory(std::move(entries));
}

void BuildProjectCopy(TProjectCopy& Copy, TProjectSource& Source, const QString& OutDir,
                      TRunReporter& Reporter, const Platform::Clock& Clock) {
    BuildProject(*Copy.Project, OutDir, Reporter, Clock,
                 [&](const std::optional<QString>& Extracted) {
                     return Source.TakeVersion(Copy.Origin, *Copy.Project, Extracted);
                 });
}

bool StartProject(TProjectSource& Source, const QString& ProjectName, const QString& OutDir,
                  TRunReporter& Reporter, const Platform::Clock& Clock) {
    bool result = true;
    QString rest = ProjectName;
    do {
        const qsizetype comma = rest.indexOf(u',');
        QString name;
        if (comma < 0) {
            name = rest;
            rest.clear();
        } else {
            name = rest.left(comma);
            rest = rest.mid(comma + 1);
        }
        TProjectCopy copy = Source.FindProject(name);
        if (!copy.Project) {
            Reporter.Log(QStringLiteral("Project \"") + name + QStringLiteral("\" not found."));
            result = false;
            continue;
        }
        Reporter.Log(QStringLiteral("Project \"") + copy.Project->ProjectName() +
                     QStringLiteral("\"..."));
        try {
            BuildProjectCopy(copy, Source, OutDir, Reporter, Clock);
        } catch (const EBuildStopped& e) {
            // The names after it are not built: a stopped run ends here, and
            // its last line says so rather than "Completed.".
            Reporter.Log(QString::fromUtf8(e.what()));
            return false;
        } catch (...) {
            LogException(Reporter, std::current_exception());
            result = false;
        }
    } while (!rest.isEmpty());
    Reporter.Log(QStringLiteral("Completed."));
    return result;
}

// ---- TStartProjectThread --------------------------------------------------------

TStartProjectThread::TStartProjectThread(TRunOwner& Owner, TProjectSource& Source,
                                         const QString& ProjectName, const QString& OutDir,
                                         TSynchronizer Synchronize)
    : TQXThread(Owner, std::move(Synchronize)), m_source(Source), m_projectName(ProjectName),
      m_outDir(OutDir) {}

void TStartProjectThread::Execute() {
    m_startProjectResult = StartProject(m_source, m_projectName, m_outDir, *this, m_clock);
}
