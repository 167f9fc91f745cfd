#pragma once
// The build of one project, from its version to its history entries, and the
// build of a comma-separated list of named projects.
//
// Projects during a run. A run never builds the owner's project objects
// themselves: it asks a TProjectSource for copies, taken in one short call on
// the owner's side (all named projects of a list one at a time; all ticked
// projects of a pass at the start of the pass), builds the copies, and hands
// each new Version back to the owner through the same source, synchronously,
// as history entries are handed back. So the owner may edit, tick, re-order,
// replace or delete projects at any time during a run, waiting included: a
// build goes on with the project as it was when it was taken; the next pass
// sees the edits. A version is written back only into the project it was
// copied from, only while that project is still in the owner's list and
// still holds the version the copy started from, so an edit made by the user
// during the build wins over the build's increment.

#include "build/QXThread.h"
#include "platform/Platform.h"
#include "store/ZIPProjectUnit.h"

#include <QString>

#include <memory>
#include <vector>

class TRunReporter;

// A project taken by a run: a copy to build, and the identity of the
// owner's project it came from (compared, never read, by the worker).
struct TProjectCopy {
    const TZIPProject* Origin = nullptr;
    std::unique_ptr<TZIPProject> Project; // null: no such project
};

// The worker's access to the owner's projects. Every call is made on the
// worker and returns once the owner has answered.
class TProjectSource {
public:
    virtual ~TProjectSource() = default;
    // A copy of the first project whose name equals Name exactly (case
    // matters), or a null Project.
    virtual TProjectCopy FindProject(const QString& Name) = 0;
    // Copies of the projects of the current view (the group filter) that are
    // ticked, in the view's order.
    virtual std::vector<TProjectCopy> CheckedVisibleProjects() = 0;
    // Writes NewVersion into Origin when Origin is still one of the owner's
    // projects and its Version is still OldVersion; otherwise nothing.
    virtual void SetProjectVersion(const TZIPProject* Origin, const QString& OldVersion,
                                   const QString& NewVersion) = 0;
};

// A TProjectSource over a TZIPProjectList. Every access to the list runs
// through Synchronize (on the owner's thread, or under the owner's lock);
// with no synchronizer the list is used directly, for an owner that runs the
// worker on its own thread.
class TProjectListSource : public TProjectSource {
public:
    explicit TProjectListSource(TZIPProjectList& List, TSynchronizer Synchronize = {});

    TProjectCopy FindProject(const QString& Name) override;
    std::vector<TProjectCopy> CheckedVisibleProjects() override;
    void SetProjectVersion(const TZIPProject* Origin, const QString& OldVersion,
                           const QString& NewVersion) override;

private:
    TZIPProjectList& FList;
    TSynchronizer FSynchronize;
};

// Builds Project: version resolution (which writes Project's Version), the
// output folder and archive-name template, one scan per source pattern, then
// the archives committed all at once, the deletion of the files whose bytes
// they hold when the project asks for it ("Removing " path, once per file),
// and one history entry per archive written, in archive-path order (case
// ignored first), handed over through Reporter.HandOverHistory. Clock gives
// the history date (empty: now).
//
// All or nothing: raises whatever the version resolution or a scan raises,
// and EBuildStopped when a stop was asked for before the archives were
// committed; no archive is then replaced or updated, nothing is deleted and
// no history is made, but a new version stays in Project. An archive that
// would hold no entry is not written.
// A project whose stored password cannot be read is refused before anything
// else with its PasswordError(): building it would write its files without
// the encryption its owner asked for.
void BuildProject(TZIPProject& Project, const QString& OutDir, TRunReporter& Reporter,
                  const Platform::Clock& Clock = {});

// BuildProject on a copy taken from Source, then the new version handed back
// through Source, also when the build raised (the error passes on).
void BuildProjectCopy(TProjectCopy& Copy, TProjectSource& Source, const QString& OutDir,
                      TRunReporter& Reporter, const Platform::Clock& Clock = {});

// Builds the projects named in ProjectName, split at every comma, names not
// trimmed (", Beta" looks for " Beta"); a trailing comma adds no empty name,
// two commas in a row do, an empty list looks up one empty name. Logs
// "Project \"" name "\"..." before each build, "Project \"" name "\" not
// found." for a name without a project, the short form of an error that
// ends a build (and goes on with the next name), and "Completed." last. A
// stopped build ends the list at once with "Stopped." as the last line.
// True when every name was found and built without an error or a stop.
bool StartProject(TProjectSource& Source, const QString& ProjectName, const QString& OutDir,
                  TRunReporter& Reporter, const Platform::Clock& Clock = {});

// The worker of a command-line run: Execute runs StartProject with the
// stored names and output folder and keeps its result.
class TStartProjectThread : public TQXThread {
public:
    TStartProjectThread(TRunOwner& Owner, TProjectSource& Source, const QString& ProjectName,
                        const QString& OutDir, TSynchronizer Synchronize = {});
    void Execute() override;
    bool StartProjectResult() const { return FStartProjectResult; }
    // The clock of the history dates; empty: now. Set before Execute.
    void SetClock(Platform::Clock Clock) { FClock = std::move(Clock); }

private:
    TProjectSource& FSource;
    QString FProjectName;
    QString FOutDir;
    Platform::Clock FClock;
    bool FStartProjectResult = false;
};
