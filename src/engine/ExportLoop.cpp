#include "engine/ExportLoop.h"

#include "engine/BuildErrors.h"
#include "engine/RunReporter.h"
#include "platform/Platform.h"
#include "store/SettingsData.h"

#include <QTime>

#include <algorithm>
#include <chrono>
#include <optional>

QString exportPeriodCaption(ExportPeriod period) {
    switch (period) {
    case ExportPeriod::EveryDay:
        return QString::fromLatin1(kExportPeriodEveryDay);
    case ExportPeriod::MinutesPeriod:
        return QString::fromLatin1(kExportPeriodEvery);
    case ExportPeriod::ExportNow:
        break;
    }
    return QString::fromLatin1(kExportPeriodNow);
}

bool exportPeriodFromCaption(const QString& caption, ExportPeriod& period) {
    for (ExportPeriod p :
         {ExportPeriod::EveryDay, ExportPeriod::MinutesPeriod, ExportPeriod::ExportNow}) {
        if (caption == exportPeriodCaption(p)) {
            period = p;
            return true;
        }
    }
    return false;
}

QString formatExportTimeStamp(const QDateTime& local) {
    return formatExportTimeStamp(local, Platform::timeSeparator());
}

QString formatExportTimeStamp(const QDateTime& local, const QString& timeSeparator) {
    const QDate d = local.date();
    const QTime t = local.time();
    QString s = QStringLiteral("%1/%2/%3")
                    .arg(d.month(), 2, 10, QLatin1Char('0'))
                    .arg(d.day(), 2, 10, QLatin1Char('0'))
                    .arg(d.year(), 4, 10, QLatin1Char('0'));
    if (t.msecsSinceStartOfDay() == 0)
        return s;
    s += u' ' + QString::number(t.hour()) + timeSeparator +
         QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0')) + timeSeparator +
         QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
    return s;
}

QDateTime SystemExportClock::now() {
    return Platform::now();
}

void SystemExportClock::waitUntil(const QDateTime& due, RunReporter& reporter) {
    const qint64 ms = Platform::now().msecsTo(due);
    if (ms <= 0)
        return;
    // At most a second at a time: the loop then reads the wall clock again,
    // which the user, time synchronisation or a suspend may have moved.
    reporter.waitForStop(std::chrono::milliseconds(std::min<qint64>(ms, 1000)));
}

namespace {

QDateTime cutToMinute(const QDateTime& t) {
    const QTime time = t.time();
    return QDateTime(t.date(), QTime(time.hour(), time.minute()));
}

// The daily time on Day. On the day summer time begins, a time inside the
// skipped hour names no moment (an invalid QDateTime, which compares before
// every valid one): the pass is then due at the first minute that exists,
// the end of the gap, rather than at midnight and after a day of waits that
// return at once.
QDateTime dailyDue(const QDate& day, const QTime& at) {
    QDateTime due(day, at);
    for (int minutes = 1; !due.isValid() && minutes <= 24 * 60; ++minutes)
        due = QDateTime(day, at.addSecs(60 * minutes));
    return due;
}

} // namespace

namespace {

// Whether a pass is due at Now after the one due at LastRun; Next becomes
// the time the coming pass is (or was) due.
bool passDue(ExportPeriod exportPeriod, int exportDayHour, int exportDayMinute,
             int exportMinutesPeriod, const QDateTime& now, const std::optional<QDateTime>& lastRun,
             QDateTime& next) {
    bool due = false;
    switch (exportPeriod) {
    case ExportPeriod::EveryDay: {
        if (!QTime::isValid(exportDayHour, exportDayMinute, 0))
            throw EBuildError(QStringLiteral("Invalid time for the daily export: %1:%2")
                                  .arg(exportDayHour)
                                  .arg(exportDayMinute, 2, 10, QLatin1Char('0'))
                                  .toStdString());
        const QTime at(exportDayHour, exportDayMinute);
        next = dailyDue(now.date(), at);
        if (lastRun && lastRun->date() == now.date()) {
            // The same hour and minute tomorrow, also across a change
            // to or from summer time.
            next = dailyDue(now.date().addDays(1), at);
        } else {
            due = now >= next;
        }
        break;
    }
    case ExportPeriod::MinutesPeriod:
        next = cutToMinute(now);
        if (!lastRun) {
            due = true;
        } else {
            const qint64 minutes = qAbs(lastRun->msecsTo(now)) / 60000;
            due = minutes >= exportMinutesPeriod;
            if (!due)
                next = lastRun->addSecs(qint64(exportMinutesPeriod) * 60);
        }
        break;
    case ExportPeriod::ExportNow:
        next = cutToMinute(now);
        due = true;
        break;
    }

    return due;
}

// One pass over the ticked projects of the current view. A project that
// fails is logged and the pass goes on with the next; a stop in a build ends
// the pass (EBuildStopped passes on).
RunResult buildPass(ProjectSource& source, const QString& outDir, RunReporter& reporter,
                    const ShortDateFormat& dateFormat, ExportClock& clock) {
    const Platform::Clock buildClock = [&clock] { return clock.now(); };
    RunResult pass;
    std::vector<ProjectCopy> projects = source.checkedVisibleProjects();
    int index = 0;
    for (ProjectCopy& copy : projects) {
        const QString name = copy.project->projectName();
        reporter.projectStarted(++index, int(projects.size()));
        reporter.log(u'[' + formatExportTimeStamp(clock.now()) + QStringLiteral("] Project \"") +
                     name + QStringLiteral("\"..."));
        try {
            buildProjectCopy(copy, source, outDir, reporter, dateFormat, buildClock);
            pass.built.append(name);
        } catch (const EBuildStopped&) {
            throw;
        } catch (...) {
            const QString error = exceptionShortForm(std::current_exception());
            reporter.logError(error);
            pass.addFailure(name, error);
        }
    }
    return pass;
}

} // namespace

RunResult createZipFiles(ProjectSource& source, const QString& outDir, ExportPeriod exportPeriod,
                         int exportDayHour, int exportDayMinute, int exportMinutesPeriod,
                         RunReporter& reporter, const ShortDateFormat& dateFormat,
                         ExportClock* givenClock) {
    SystemExportClock systemClock;
    ExportClock& clock = givenClock ? *givenClock : systemClock;

    // The last pass's: a schedule's run ends as its last pass did.
    RunResult result;
    std::optional<QDateTime> lastRun;
    bool announce = true;
    try {
        while (!reporter.terminated()) {
            const QDateTime now = clock.now();
            QDateTime next;
            const bool due = passDue(exportPeriod, exportDayHour, exportDayMinute,
                                     exportMinutesPeriod, now, lastRun, next);
            if (due) {
                announce = true;
                result = buildPass(source, outDir, reporter, dateFormat, clock);
                lastRun = next;
                // A failed project does not end a schedule: the next pass
                // tries it again.
                if (exportPeriod != ExportPeriod::ExportNow && result.attempted() > 0)
                    reporter.passEnded(result);
            } else {
                if (announce) {
                    announce = false;
                    reporter.log(QStringLiteral("[%1] Waiting for %2...")
                                     .arg(formatExportTimeStamp(now), formatExportTimeStamp(next)));
                }
                clock.waitUntil(next, reporter);
            }
            if (exportPeriod == ExportPeriod::ExportNow)
                break;
        }
    } catch (const EBuildStopped&) {
        // Stopped in the middle of a build (a stop while waiting ends the
        // loop as the last pass ended): that build wrote nothing.
        result = RunResult{};
        result.stopped = true;
    } catch (...) {
        result = RunResult{};
        result.runError = exceptionShortForm(std::current_exception());
        result.firstError = result.runError;
    }
    logRunEnd(reporter, result);
    return result;
}

ExportRun::ExportRun(RunOwner& owner, ProjectSource& source, const QString& outDir,
                     ExportPeriod exportPeriod, int exportDayHour, int exportDayMinute,
                     int exportMinutesPeriod, ShortDateFormat dateFormat, Synchronizer synchronize)
    : WorkerRun(owner, std::move(synchronize)), m_source(source), m_outDir(outDir),
      m_exportPeriod(exportPeriod), m_exportDayHour(exportDayHour),
      m_exportDayMinute(exportDayMinute), m_exportMinutesPeriod(exportMinutesPeriod),
      m_dateFormat(std::move(dateFormat)) {}

void ExportRun::execute() {
    m_runResult =
        createZipFiles(m_source, m_outDir, m_exportPeriod, m_exportDayHour, m_exportDayMinute,
                       m_exportMinutesPeriod, *this, m_dateFormat, m_clock);
}
