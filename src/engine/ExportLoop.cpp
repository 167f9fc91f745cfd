#include "engine/ExportLoop.h"

#include "engine/BuildErrors.h"
#include "engine/RunReporter.h"
#include "platform/Platform.h"
#include "store/SettingsData.h"

#include <QTime>

#include <algorithm>
#include <chrono>
#include <optional>

QString ExportPeriodCaption(TExportPeriod Period) {
    switch (Period) {
    case epEveryDay:
        return QString::fromLatin1(kExportPeriodEveryDay);
    case epMinutesPeriod:
        return QString::fromLatin1(kExportPeriodEvery);
    case epExportNow:
        break;
    }
    return QString::fromLatin1(kExportPeriodNow);
}

bool ExportPeriodFromCaption(const QString& Caption, TExportPeriod& Period) {
    for (TExportPeriod p : {epEveryDay, epMinutesPeriod, epExportNow}) {
        if (Caption == ExportPeriodCaption(p)) {
            Period = p;
            return true;
        }
    }
    return false;
}

QString FormatExportTimeStamp(const QDateTime& Local) {
    return FormatExportTimeStamp(Local, Platform::TimeSeparator());
}

QString FormatExportTimeStamp(const QDateTime& Local, const QString& TimeSeparator) {
    const QDate d = Local.date();
    const QTime t = Local.time();
    QString s = QStringLiteral("%1/%2/%3")
                    .arg(d.month(), 2, 10, QLatin1Char('0'))
                    .arg(d.day(), 2, 10, QLatin1Char('0'))
                    .arg(d.year(), 4, 10, QLatin1Char('0'));
    if (t.msecsSinceStartOfDay() == 0)
        return s;
    s += u' ' + QString::number(t.hour()) + TimeSeparator +
         QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0')) + TimeSeparator +
         QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
    return s;
}

QDateTime TSystemExportClock::Now() {
    return Platform::Now();
}

void TSystemExportClock::WaitUntil(const QDateTime& Due, TRunReporter& Reporter) {
    const qint64 ms = Platform::Now().msecsTo(Due);
    if (ms <= 0)
        return;
    // At most a second at a time: the loop then reads the wall clock again,
    // which the user, time synchronisation or a suspend may have moved.
    Reporter.WaitForStop(std::chrono::milliseconds(std::min<qint64>(ms, 1000)));
}

namespace {

QDateTime cutToMinute(const QDateTime& T) {
    const QTime t = T.time();
    return QDateTime(T.date(), QTime(t.hour(), t.minute()));
}

// The daily time on Day. On the day summer time begins, a time inside the
// skipped hour names no moment (an invalid QDateTime, which compares before
// every valid one): the pass is then due at the first minute that exists,
// the end of the gap, rather than at midnight and after a day of waits that
// return at once.
QDateTime dailyDue(const QDate& Day, const QTime& At) {
    QDateTime due(Day, At);
    for (int minutes = 1; !due.isValid() && minutes <= 24 * 60; ++minutes)
        due = QDateTime(Day, At.addSecs(60 * minutes));
    return due;
}

} // namespace

bool CreateZIPFiles(TProjectSource& Source, const QString& OutDir, TExportPeriod ExportPeriod,
                    int ExportDayHour, int ExportDayMinute, int ExportMinutesPeriod,
                    TRunReporter& Reporter, TExportClock* Clock) {
    TSystemExportClock systemClock;
    TExportClock& clock = Clock ? *Clock : systemClock;
    const Platform::Clock buildClock = [&clock] { return clock.Now(); };

    bool result = true;
    std::optional<QDateTime> lastRun;
    bool announce = true;
    try {
        while (!Reporter.Terminated()) {
            const QDateTime now = clock.Now();
            QDateTime next;
            bool due = false;
            switch (ExportPeriod) {
            case epEveryDay: {
                if (!QTime::isValid(ExportDayHour, ExportDayMinute, 0))
                    throw EBuildError(QStringLiteral("Invalid time for the daily export: %1:%2")
                                          .arg(ExportDayHour)
                                          .arg(ExportDayMinute, 2, 10, QLatin1Char('0'))
                                          .toStdString());
                const QTime at(ExportDayHour, ExportDayMinute);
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
            case epMinutesPeriod:
                next = cutToMinute(now);
                if (!lastRun) {
                    due = true;
                } else {
                    const qint64 minutes = qAbs(lastRun->msecsTo(now)) / 60000;
                    due = minutes >= ExportMinutesPeriod;
                    if (!due)
                        next = lastRun->addSecs(qint64(ExportMinutesPeriod) * 60);
                }
                break;
            case epExportNow:
                next = cutToMinute(now);
                due = true;
                break;
            }

            if (due) {
                announce = true;
                std::vector<TProjectCopy> projects = Source.CheckedVisibleProjects();
                for (TProjectCopy& copy : projects) {
                    Reporter.Log(u'[' + FormatExportTimeStamp(clock.Now()) +
                                 QStringLiteral("] Project \"") + copy.Project->ProjectName() +
                                 QStringLiteral("\"..."));
                    BuildProjectCopy(copy, Source, OutDir, Reporter, buildClock);
                }
                lastRun = next;
            } else {
                if (announce) {
                    announce = false;
                    Reporter.Log(QStringLiteral("[%1] Waiting for %2...")
                                     .arg(FormatExportTimeStamp(now), FormatExportTimeStamp(next)));
                }
                clock.WaitUntil(next, Reporter);
            }
            if (ExportPeriod == epExportNow)
                break;
        }
    } catch (const EBuildStopped& e) {
        // Stopped in the middle of a build (a stop while waiting ends the
        // loop normally): that build wrote nothing, and the log ends saying so.
        Reporter.Log(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        LogException(Reporter, std::current_exception());
        result = false;
    }
    Reporter.Log(QStringLiteral("Completed."));
    return result;
}

TCreateZIPFilesThread::TCreateZIPFilesThread(TRunOwner& Owner, TProjectSource& Source,
                                             const QString& OutDir, TExportPeriod ExportPeriod,
                                             int ExportDayHour, int ExportDayMinute,
                                             int ExportMinutesPeriod, TSynchronizer Synchronize)
    : TQXThread(Owner, std::move(Synchronize)), m_source(Source), m_outDir(OutDir),
      m_exportPeriod(ExportPeriod), m_exportDayHour(ExportDayHour), m_exportDayMinute(ExportDayMinute),
      m_exportMinutesPeriod(ExportMinutesPeriod) {}

void TCreateZIPFilesThread::Execute() {
    m_result = CreateZIPFiles(m_source, m_outDir, m_exportPeriod, m_exportDayHour, m_exportDayMinute,
                             m_exportMinutesPeriod, *this, m_clock);
}
