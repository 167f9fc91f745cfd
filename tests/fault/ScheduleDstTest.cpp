// The daily export across the changes to and from summer time in Berlin
// (2026-03-29 02:00 -> 03:00, 2026-10-25 03:00 -> 02:00): one pass per
// day, none twice, none missed, and a wait that sleeps instead of spinning.

#include "FaultSupport.h"

#include "engine/ExportLoop.h"
#include "engine/RunReporter.h"

#include <QRegularExpression>

#include <ctime>
#include <thread>

#include <sys/resource.h>

namespace {

using namespace qxtest::fault;

// TZ for the life of the object, with the C library told.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) : m_env("TZ", QString::fromLatin1(zone)) { ::tzset(); }
    ~ScopedZone() { ::tzset(); }

private:
    qxtest::ScopedEnv m_env;
};

// A clock on simulated UTC milliseconds. A pause jumps to its due time; a
// pause that cannot move the clock forward (a due time that is not valid,
// or already past) is counted: the loop would spin on the real clock.
class JumpClock : public ExportClock {
public:
    explicit JumpClock(qint64 startMs) : m_ms(startMs) {}
    QDateTime now() override { return QDateTime::fromMSecsSinceEpoch(m_ms); }
    void waitUntil(const QDateTime& due, RunReporter&) override {
        if (!due.isValid() || due.toMSecsSinceEpoch() <= m_ms) {
            ++idleWaits;
            m_ms += 1000; // what the system clock's one-second cap would do
            return;
        }
        m_ms = due.toMSecsSinceEpoch();
    }
    qint64 ms() const { return m_ms; }
    int idleWaits = 0;

private:
    qint64 m_ms;
};

// Stops the run once the clock passes End.
class UntilReporter : public RecordingReporter {
public:
    UntilReporter(const JumpClock& clock, qint64 endMs) : m_clock(clock), m_endMs(endMs) {}
    bool terminated() const override { return m_clock.ms() >= m_endMs; }

private:
    const JumpClock& m_clock;
    qint64 m_endMs;
};

// One project without an archive name: a pass builds nothing on disk, but
// logs "[time] Project ..." once.
class OneProject : public ProjectSource {
public:
    ProjectCopy findProject(const QString&) override { return copy(); }
    std::vector<ProjectCopy> checkedVisibleProjects() override {
        std::vector<ProjectCopy> v;
        v.push_back(copy());
        return v;
    }
    QString takeVersion(const Project*, const Project& project,
                        const std::optional<QString>&) override {
        return project.version();
    }

private:
    ProjectCopy copy() {
        ProjectCopy c;
        c.origin = &m_project;
        c.project = m_project;
        c.project->setProjectName(QStringLiteral("P"));
        return c;
    }
    Project m_project;
};

struct Day {
    const char* name;
    int month, day; // of 2026, the day of the change
    int hour, minute;
};

// clang-format off
const Day kDays[] = {
    {"SpringInTheGap", 3, 29, 2, 30},   // 02:30 does not exist that day
    {"SpringAtTheGap", 3, 29, 2, 0},
    {"SpringAfterTheGap", 3, 29, 3, 0},
    {"SpringBefore", 3, 29, 1, 59},
    {"SpringNoon", 3, 29, 12, 0},
    {"AutumnRepeatedHour", 10, 25, 2, 30},  // 02:30 happens twice that day
    {"AutumnAtTheChange", 10, 25, 2, 0},
    {"AutumnAfterTheChange", 10, 25, 3, 0},
    {"AutumnMidnight", 10, 25, 0, 0},
    {"AutumnLate", 10, 25, 23, 59},
};
// clang-format on

class DaylightSaving : public ::testing::TestWithParam<Day> {};

TEST_P(DaylightSaving, OnePassPerDayAcrossTheChange) {
    ScopedZone zone("Europe/Berlin");
    const Day& d = GetParam();
    const QDate change(2026, d.month, d.day);
    const QDate first = change.addDays(-3), last = change.addDays(3);
    JumpClock clock(QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch());
    UntilReporter reporter(clock, QDateTime(last.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
    OneProject source;
    EXPECT_TRUE(createZipFiles(source, QString(), ExportPeriod::EveryDay, d.hour, d.minute, 0,
                               reporter, testDates(), &clock)
                    .ok());

    // "[MM/dd/yyyy h:mm:ss] Project "P"..." once per pass; exactly midnight
    // shows the date alone.
    const QRegularExpression pass(
        QStringLiteral("^\\[(\\d\\d)/(\\d\\d)/(\\d{4})(?: (\\d+)\\D(\\d\\d)\\D(\\d\\d))?\\] "
                       "Project \"P\"\\.\\.\\.$"));
    QList<QDate> days;
    for (const QString& l : reporter.lines) {
        const auto m = pass.match(l);
        if (!m.hasMatch())
            continue;
        days << QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        // Never before the set time (a time in the skipped hour runs at its
        // end, 03:00).
        const QTime at(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        EXPECT_GE(at, QTime(d.hour, d.minute)) << l.toStdString();
    }
    QList<QDate> expected;
    for (QDate x = first; x <= last; x = x.addDays(1))
        expected << x;
    EXPECT_EQ(days, expected) << reporter.lines.join(u'\n').toStdString();
    EXPECT_LE(clock.idleWaits, 1) << "the loop waited for a time that could not come";
}

INSTANTIATE_TEST_SUITE_P(Berlin2026, DaylightSaving, ::testing::ValuesIn(kDays),
                         [](const auto& I) { return std::string(I.param.name); });

// Every 30 minutes through the autumn night: passes 30 real minutes apart,
// the repeated hour included.
TEST(DaylightSavingPeriod, EveryThirtyMinutesThroughTheRepeatedHour) {
    ScopedZone zone("Europe/Berlin");
    const qint64 start = QDateTime(QDate(2026, 10, 25), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 end =
        QDateTime(QDate(2026, 10, 25), QTime(5, 0)).toMSecsSinceEpoch(); // 6 real hours later
    JumpClock clock(start);
    OneProject source;
    std::vector<qint64> passes;
    class Times : public UntilReporter {
    public:
        using UntilReporter::UntilReporter;
        const JumpClock* clock = nullptr;
        std::vector<qint64>* out = nullptr;
        void log(const QString& msg) override {
            UntilReporter::log(msg);
            if (msg.endsWith(QStringLiteral("Project \"P\"...")))
                out->push_back(clock->ms());
        }
    } timed(clock, end);
    timed.clock = &clock;
    timed.out = &passes;
    EXPECT_TRUE(createZipFiles(source, QString(), ExportPeriod::MinutesPeriod, 0, 0, 30, timed,
                               testDates(), &clock)
                    .ok());
    ASSERT_EQ(passes.size(), std::size_t((end - start) / (30 * 60000)));
    for (std::size_t i = 1; i < passes.size(); ++i)
        EXPECT_EQ(passes[i] - passes[i - 1], 30 * 60000) << "pass " << i;
}

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The system clock's pause sleeps: a daily run waiting for a time hours
// away uses next to no processor time. (Not a speed measurement: a busy
// loop would use all of the two seconds.)
TEST(DaylightSavingWait, AWaitingRunSleeps) {
    ScopedZone zone("Europe/Berlin");
    RecordingReporter reporter;
    OneProject source;
    const int hour = (QTime::currentTime().hour() + 12) % 24;
    const double before = processCpuSeconds();
    std::thread run([&] {
        createZipFiles(source, QString(), ExportPeriod::EveryDay, hour, 0, 0, reporter, testDates(),
                       nullptr);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    reporter.requestStop();
    run.join();
    const double used = processCpuSeconds() - before;
    EXPECT_LT(used, 0.5) << "a waiting run used " << used << " s of processor time in 2 s";
    EXPECT_EQ(reporter.lines.last(), QStringLiteral("Completed."));
}

} // namespace
