#include "engine/ProjectBuild.h"

#include "archive/OpenArchive.h"
#include "engine/ArchiveCheck.h"
#include "engine/BuildErrors.h"
#include "engine/RunReporter.h"
#include "engine/SourcePreview.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "engine/VersionResolution.h"
#include "store/History.h"
#include "store/Project.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

ProjectCopy copyOf(const Project* project) {
    ProjectCopy c;
    if (project) {
        c.origin = project;
        c.project = *project;
    }
    return c;
}

// SOURCE_DATE_EPOCH (reproducible-builds.org): decimal seconds since
// 1970-01-01 UTC that no entry time may pass. A value that is not one is
// refused rather than ignored: the archives would silently not be
// reproducible.
std::optional<qint64> sourceDateEpoch() {
    const QString value = qEnvironmentVariable("SOURCE_DATE_EPOCH");
    if (value.isEmpty())
        return std::nullopt;
    // Nanoseconds of it must fit in 64 bits (the year 2262).
    constexpr qint64 kLatest = INT64_MAX / 1'000'000'000;
    bool ok = true;
    for (const QChar c : value)
        ok = ok && c >= u'0' && c <= u'9';
    const qint64 seconds = ok && value.size() <= 19 ? value.toLongLong(&ok) : 0;
    if (!ok || value.size() > 19 || seconds > kLatest)
        throw EBuildError(QStringLiteral("SOURCE_DATE_EPOCH is \"%1\", not a number of seconds "
                                         "since 1970 up to %2.")
                              .arg(value)
                              .arg(kLatest)
                              .toStdString());
    return seconds;
}

// History order: the archive paths with letter case ignored first, then
// exactly, so that two paths differing only in case keep one order.
void sortPaths(QStringList& paths) {
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

// ---- ProjectListSource -----------------------------------------------------

ProjectListSource::ProjectListSource(ProjectList& list, Synchronizer synchronize,
                                     SettingsUpdate update)
    : m_list(list), m_synchronize(std::move(synchronize)), m_update(std::move(update)) {}

ProjectCopy ProjectListSource::findProject(const QString& name) {
    ProjectCopy result;
    runSynchronized(m_synchronize, [&] { result = copyOf(m_list.findProject(name)); });
    return result;
}

std::vector<ProjectCopy> ProjectListSource::checkedVisibleProjects() {
    std::vector<ProjectCopy> result;
    runSynchronized(m_synchronize, [&] {
        const int n = m_list.visibleCount();
        for (int i = 0; i < n; ++i) {
            const Project* p = m_list.getVisibleProject(i);
            if (p->checked())
                result.push_back(copyOf(p));
        }
    });
    return result;
}

QString ProjectListSource::takeVersion(const Project* Origin, const Project& project,
                                       const std::optional<QString>& extracted) {
    QString version;
    std::exception_ptr error;
    runSynchronized(m_synchronize, [&] {
        // Origin is compared, never read, until it is found in the list:
        // it may have been deleted since the copy was taken.
        auto step = [&] {
            Project* origin = nullptr;
            for (int i = 0; i < m_list.count() && !origin; ++i) {
                if (m_list.getProject(i) == Origin)
                    origin = m_list.getProject(i);
            }
            version =
                nextVersion(project, origin ? origin->version() : project.version(), extracted);
            if (origin)
                origin->setVersion(version);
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

void buildProject(Project& project, const QString& outDir, RunReporter& reporter,
                  const ShortDateFormat& dateFormat, const Platform::Clock& clock,
                  const VersionStep& step) {
    if (reporter.terminated())
        throw EBuildStopped();
    if (project.passwordUnreadable())
        throw EBuildError(project.passwordError().toStdString());
    // Read once, before anything is written: every archive of the build
    // takes the same limit.
    const std::optional<qint64> latestTime = sourceDateEpoch();

    const std::optional<QString> extracted = extractProjectVersion(project, reporter);
    if (extracted || project.verAutoInc())
        project.setVersion(step ? step(extracted)
                                : nextVersion(project, project.version(), extracted));

    const QString outputFolder = getProjectOutputFolder(project, outDir, clock);
    const QString zipTemplate = resolveArchiveNameTemplate(project, outputFolder, clock);
    if (zipTemplate.isEmpty())
        return;

    if (reporter.wantsTotals()) {
        // A stat-only walk first gives the build a whole to measure its
        // progress against. Whatever stops this walk stops the build's own
        // walk the same way, which reports it; the totals are then unknown.
        try {
            const PreviewTotals totals =
                previewProject(project, outDir, {}, [&] { return reporter.terminated(); });
            reporter.sourceTotals(totals.files, totals.bytes);
        } catch (const std::exception&) {
        }
    }

    ArchivedSources addedFiles;
    BuildArchiveList zipFiles;

    // The build's archives are staged beside their paths as it goes and
    // replace the old files only once every pattern is through: a build
    // that fails or is stopped leaves every archive as it was (the staged
    // files go with openArchive), deletes nothing and makes no history.
    OpenArchive openArchive(project.zipPassword().toUtf8());
    ScanParams scan;
    scan.overwrite = project.overwrite();
    scan.password = project.zipPassword();
    scan.addedFiles = project.deleteAddedFiles() ? &addedFiles : nullptr;
    scan.zipFiles = &zipFiles;
    scan.zipFileTemplate = zipTemplate;
    scan.reporter = &reporter;
    scan.openArchive = &openArchive;
    scan.latestTime = latestTime;
    scanProjectPatterns(project, scan);
    if (reporter.terminated())
        throw EBuildStopped();
    // Updated or created: whether an archive was at the path before.
    QSet<QString> existed;
    for (const QString& path : zipFiles.paths())
        if (Platform::getFileStamp(path).size >= 0)
            existed.insert(path);
    QStringList written = openArchive.commit();

    if (project.deleteAddedFiles() && !addedFiles.isEmpty()) {
        // The renames of the new archives must be on disk before a source
        // goes: a crash in between would otherwise lose both (Commit flushed
        // each archive's folder). A file reached by two patterns is in the
        // list twice; the second time it no longer exists, so it is logged
        // and deleted once. A file changed since it was read holds data no
        // archive has: it stays.
        for (const ArchivedSources::Item& item : addedFiles.files()) {
            const Platform::FileStamp now = Platform::getFileStamp(item.file);
            if (now.size < 0)
                continue;
            if (now != item.stamp) {
                reporter.log(QStringLiteral("Not removed, changed after it was archived: ") +
                             item.file);
                continue;
            }
            reporter.log(QStringLiteral("Removing ") + item.file);
            if (!Platform::deleteFile(item.file))
                reporter.log(QStringLiteral("Unable to remove ") + item.file);
        }
    }

    if (written.isEmpty())
        return;
    sortPaths(written);
    const QDateTime builtAt = clock ? clock() : Platform::now();
    const QString today = dateFormat.format(builtAt.date());
    std::vector<std::unique_ptr<HistoryEntry>> entries;
    for (const QString& path : written) {
        auto entry = std::make_unique<HistoryEntry>();
        entry->setProjectName(project.projectName());
        entry->setVersion(project.version());
        entry->setFileName(extractFileName(path));
        entry->setZipFolder(extractFileDir(path));
        entry->setFileDate(today);
        entry->setBuildTime(builtAt);
        if (const qint64 size = Platform::getFileStamp(path).size; size >= 0)
            entry->setArchiveSize(size);
        entry->setEntryCount(archiveEntryCount(path));
        // The build's password encrypts every entry it writes, and opens
        // every one it carries forward.
        entry->setEncrypted(!project.zipPassword().isEmpty());
        // Overwrite replaces an archive; otherwise one that was there is
        // updated in place.
        entry->setResult(QString::fromLatin1(existed.contains(path) && !project.overwrite()
                                                 ? HistoryEntry::kResultUpdated
                                                 : HistoryEntry::kResultCreated));
        entries.push_back(std::move(entry));
    }
    reporter.handOverHistory(std::move(entries));
}

void buildProjectCopy(ProjectCopy& copy, ProjectSource& source, const QString& outDir,
                      RunReporter& reporter, const ShortDateFormat& dateFormat,
                      const Platform::Clock& clock) {
    buildProject(*copy.project, outDir, reporter, dateFormat, clock,
                 [&](const std::optional<QString>& extracted) {
                     return source.takeVersion(copy.origin, *copy.project, extracted);
                 });
}

RunResult startProject(ProjectSource& source, const QString& projectName, const QString& outDir,
                       RunReporter& reporter, const ShortDateFormat& dateFormat,
                       const Platform::Clock& clock) {
    RunResult result;
    QString rest = projectName;
    const int count = int(projectName.count(u',')) + (projectName.endsWith(u',') ? 0 : 1);
    int index = 0;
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
        reporter.projectStarted(++index, count);
        ProjectCopy copy = source.findProject(name);
        if (!copy.project) {
            const QString missing =
                QStringLiteral("Project \"") + name + QStringLiteral("\" not found.");
            reporter.logError(missing);
            result.addFailure(name, missing);
            continue;
        }
        reporter.log(QStringLiteral("Project \"") + copy.project->projectName() +
                     QStringLiteral("\"..."));
        try {
            buildProjectCopy(copy, source, outDir, reporter, dateFormat, clock);
            result.built.append(copy.project->projectName());
        } catch (const EBuildStopped& e) {
            // The names after it are not built: a stopped run ends here, and
            // its last line says so rather than "Completed.".
            reporter.log(QString::fromUtf8(e.what()));
            result.stopped = true;
            return result;
        } catch (...) {
            const QString error = exceptionShortForm(std::current_exception());
            reporter.logError(error);
            result.addFailure(copy.project->projectName(), error);
        }
    } while (!rest.isEmpty());
    logRunEnd(reporter, result);
    return result;
}

// ---- StartProjectRun --------------------------------------------------------

StartProjectRun::StartProjectRun(RunOwner& owner, ProjectSource& source, const QString& projectName,
                                 const QString& outDir, ShortDateFormat dateFormat,
                                 Synchronizer synchronize)
    : WorkerRun(owner, std::move(synchronize)), m_source(source), m_projectName(projectName),
      m_outDir(outDir), m_dateFormat(std::move(dateFormat)) {}

void StartProjectRun::execute() {
    m_runResult = startProject(m_source, m_projectName, m_outDir, *this, m_dateFormat, m_clock);
}
