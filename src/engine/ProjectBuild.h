#pragma once
// The build of one project, from its version to its history entries, and the
// build of a comma-separated list of named projects.
//
// Projects during a run. A run never builds the owner's project objects
// themselves: it asks a ProjectSource for copies, taken in one short call on
// the owner's side (all named projects of a list one at a time; all ticked
// projects of a pass at the start of the pass), and builds the copies. So the
// owner may edit, tick, re-order, replace or delete projects at any time
// during a run, waiting included: a build goes on with the project as it was
// when it was taken; the next pass sees the edits.
//
// The version step is the one thing a build writes back, and it is made on
// the owner's side, from the version the owner's project holds at that
// moment: an owner that shares its settings with other programs takes the
// step under the settings lock from the version on disk and saves it at
// once, so two builds of one project, in this program or another, never
// take the same version.

#include "engine/WorkerRun.h"
#include "platform/Platform.h"
#include "store/Project.h"
#include "store/ShortDateFormat.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RunReporter;

// A project taken by a run: a copy to build, and the identity of the
// owner's project it came from (compared, never read, by the worker).
struct ProjectCopy {
    const Project* origin = nullptr;
    std::optional<Project> project; // none: no such project
};

// The worker's access to the owner's projects. Every call is made on the
// worker and returns once the owner has answered.
class ProjectSource {
public:
    virtual ~ProjectSource() = default;
    // A copy of the first project whose name equals Name exactly (case
    // matters), or a null Project.
    virtual ProjectCopy findProject(const QString& name) = 0;
    // Copies of the projects of the current view (the group filter) that are
    // ticked, in the view's order.
    virtual std::vector<ProjectCopy> checkedVisibleProjects() = 0;
    // The version step of a build of Project (a copy of Origin): NextVersion
    // from the version Origin holds now (Project's own when Origin is no
    // longer the owner's), written into Origin. Returns the new version.
    virtual QString takeVersion(const Project* origin, const Project& project,
                                const std::optional<QString>& extracted) = 0;
};

// Runs Change on the owner's settings under their lock, against their latest
// content, and saves them (SettingsData::update); raises when the save fails.
using SettingsUpdate = std::function<void(const std::function<void()>& change)>;

// A ProjectSource over a ProjectList. Every access to the list runs
// through Synchronize (on the owner's thread, or under the owner's lock);
// with no synchronizer the list is used directly, for an owner that runs the
// worker on its own thread.
class ProjectListSource : public ProjectSource {
public:
    // Update, when given, wraps each version step (see SettingsUpdate).
    explicit ProjectListSource(ProjectList& list, Synchronizer synchronize = {},
                               SettingsUpdate update = {});

    ProjectCopy findProject(const QString& name) override;
    std::vector<ProjectCopy> checkedVisibleProjects() override;
    QString takeVersion(const Project* origin, const Project& project,
                        const std::optional<QString>& extracted) override;

private:
    ProjectList& m_list;
    Synchronizer m_synchronize;
    SettingsUpdate m_update;
};

// Builds Project: version resolution (which writes Project's Version), the
// output folder and archive-name template, one scan per source pattern, then
// the archives committed all at once, the deletion of the files whose bytes
// they hold when the project asks for it ("Removing " path, once per file),
// and one history entry per archive written, in archive-path order (case
// ignored first), handed over through Reporter.handOverHistory. Clock gives
// the history date (empty: now), written in DateFormat.
//
// All or nothing: raises whatever the version resolution or a scan raises,
// and EBuildStopped when a stop was asked for before the archives were
// committed; no archive is then replaced or updated, nothing is deleted and
// no history is made, but a new version stays in Project. An archive that
// would hold no entry is not written.
// A project whose stored password cannot be read is refused before anything
// else with its passwordError(): building it would write its files without
// the encryption its owner asked for.
// SOURCE_DATE_EPOCH, when set, is read once at the start (decimal seconds;
// anything else is refused with an EBuildError, before the version step)
// and no entry time of the build is later than it.
//
// Step makes the version step (ProjectSource::takeVersion) when the project
// auto-increments or a version was extracted; empty: NextVersion on Project.
using VersionStep = std::function<QString(const std::optional<QString>& extracted)>;
void buildProject(Project& project, const QString& outDir, RunReporter& reporter,
                  const ShortDateFormat& dateFormat, const Platform::Clock& clock = {},
                  const VersionStep& step = {});

// BuildProject on a copy taken from Source, its version step made through
// Source.
void buildProjectCopy(ProjectCopy& copy, ProjectSource& source, const QString& outDir,
                      RunReporter& reporter, const ShortDateFormat& dateFormat,
                      const Platform::Clock& clock = {});

// Builds the projects named in ProjectName, split at every comma, names not
// trimmed (", Beta" looks for " Beta"); a trailing comma adds no empty name,
// two commas in a row do, an empty list looks up one empty name. Logs
// "Project \"" name "\"..." before each build, "Project \"" name "\" not
// found." for a name without a project, the short form of an error that
// ends a build (and goes on with the next name), and last the result's
// summary: "Completed." when every name was found and built, otherwise
// e.g. "1 of 2 projects failed: Docs." (a missing name counts as failed). A
// stopped build ends the list at once with "Stopped." as the last line.
RunResult startProject(ProjectSource& source, const QString& projectName, const QString& outDir,
                       RunReporter& reporter, const ShortDateFormat& dateFormat,
                       const Platform::Clock& clock = {});

// The worker of a command-line run: Execute runs StartProject with the
// stored names, output folder and date format and keeps its result
// (runResult()).
class StartProjectRun : public WorkerRun {
public:
    StartProjectRun(RunOwner& owner, ProjectSource& source, const QString& projectName,
                    const QString& outDir, ShortDateFormat dateFormat,
                    Synchronizer synchronize = {});
    void execute() override;
    // True when every name was found and built.
    bool startProjectResult() const { return m_runResult.ok(); }
    // The clock of the history dates; empty: now. Set before Execute.
    void setClock(Platform::Clock clock) { m_clock = std::move(clock); }

private:
    ProjectSource& m_source;
    QString m_projectName;
    QString m_outDir;
    ShortDateFormat m_dateFormat;
    Platform::Clock m_clock;
};
