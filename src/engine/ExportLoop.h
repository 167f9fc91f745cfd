#pragma once
// The scheduled export: the ticked projects of the current view built once
// now, every day at a set hour and minute, or every N minutes, until the
// run is stopped.
//
// Between passes that are not due the loop pauses (ExportClock::waitUntil)
// instead of reading the clock again at once: the system clock sleeps until
// the next due time but never longer than a second, so that a due time is
// met within a second even when the wall clock is moved meanwhile, and a
// stop request wakes it at once. Tests inject a clock whose pause moves its
// own time to the due time, so that no test waits for the schedule.

#include "engine/ProjectBuild.h"
#include "engine/WorkerRun.h"

#include <QDateTime>
#include <QString>

class RunReporter;

enum class ExportPeriod { EveryDay, MinutesPeriod, ExportNow };

// The captions of the three period buttons, stored under "ExportPeriod":
// "Every day", "Every", "Now".
QString exportPeriodCaption(ExportPeriod period);
// The period whose caption equals Caption exactly (letter case matters);
// false, with Period unchanged, for any other text.
bool exportPeriodFromCaption(const QString& caption, ExportPeriod& period);

// "03/05/2024 9:07:05": month/day/year with two-digit month and day, then
// the hour without a leading zero, minutes and seconds, joined by the
// user's time separator. Exactly midnight gives the date alone.
QString formatExportTimeStamp(const QDateTime& local);
QString formatExportTimeStamp(const QDateTime& local, const QString& timeSeparator);

// The export loop's clock and its pause between passes that are not due.
class ExportClock {
public:
    virtual ~ExportClock() = default;
    // Local date and time.
    virtual QDateTime now() = 0;
    // Returns once this clock has reached Due, or at once when a stop has
    // been asked for (Reporter.terminated()); it may return earlier, the loop
    // then looks at the clock again.
    virtual void waitUntil(const QDateTime& due, RunReporter& reporter) = 0;
};

// The system's local time; the pause sleeps in Reporter.waitForStop, at most
// one second at a time.
class SystemExportClock : public ExportClock {
public:
    QDateTime now() override;
    void waitUntil(const QDateTime& due, RunReporter& reporter) override;
};

// Front ends refuse an "Every" interval shorter than this before a run
// starts: a shorter one would rebuild without a pause, filling the history.
inline constexpr int kMinExportMinutes = 1;
inline constexpr char kExportIntervalTooShort[] = "The export interval must be at least 1 minute.";

// Runs passes while Reporter's stop flag is clear; with ExportPeriod::ExportNow one pass.
// A pass is due:
// - ExportPeriod::EveryDay: at Hour:Minute:00 today, once per calendar day (a run
//   started after today's time builds at once, then waits for tomorrow's);
// - ExportPeriod::MinutesPeriod: at once, then whenever MinutesPeriod whole minutes have
//   passed since the minute the last pass was due (0 or less: always);
// - ExportPeriod::ExportNow: at once.
// A due pass takes copies of the ticked projects of the current view (the
// view as it is when the pass starts), logs "[" time stamp "] Project \""
// name "\"..." before each and builds it (BuildProjectCopy). A project whose
// build fails is logged in its short form and the pass goes on with the
// next; the schedule goes on too, and its next pass tries again. A pass that
// is not due logs "[now] Waiting for next..." once after each pass that built
// (and once at the start) and then pauses.
//
// The result is the last pass's, and its summary the last line: "Completed."
// when every project of that pass built, otherwise e.g. "1 of 2 projects
// failed: Docs.". A stop while a build runs ends that build unwritten and the
// loop with "Stopped."; a stop while waiting ends it as the last pass ended.
// An hour or minute out of range for ExportPeriod::EveryDay, or any other
// error that escapes a pass, ends the loop with the error's short form as
// the last line (RunResult::runError).
// The history dates are written in DateFormat. Clock null: the system clock.
RunResult createZipFiles(ProjectSource& source, const QString& outDir, ExportPeriod exportPeriod,
                         int exportDayHour, int exportDayMinute, int exportMinutesPeriod,
                         RunReporter& reporter, const ShortDateFormat& dateFormat,
                         ExportClock* clock = nullptr);

// The worker of an export run: Execute runs CreateZIPFiles with the stored
// values and keeps its result (runResult()).
class ExportRun : public WorkerRun {
public:
    ExportRun(RunOwner& owner, ProjectSource& source, const QString& outDir,
              ExportPeriod exportPeriod, int exportDayHour, int exportDayMinute,
              int exportMinutesPeriod, ShortDateFormat dateFormat, Synchronizer synchronize = {});
    void execute() override;
    // Set before Execute; null (the default) is the system clock.
    void setClock(ExportClock* clock) { m_clock = clock; }
    // False when a stop in a build, an error or a failed project of the
    // last pass ended the run.
    bool result() const { return m_runResult.ok(); }

private:
    ProjectSource& m_source;
    QString m_outDir;
    ExportPeriod m_exportPeriod;
    int m_exportDayHour;
    int m_exportDayMinute;
    int m_exportMinutesPeriod;
    ShortDateFormat m_dateFormat;
    ExportClock* m_clock = nullptr;
};
