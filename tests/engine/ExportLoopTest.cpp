/*
 * Runs the export loop, createZipFiles, over small real folders with a clock that the tests move
 * themselves, and compares its log lines, pauses, pass results, history and archives. The
 * fixture's add() fills a project list, Run() hands it to the loop, and one reporter collects what
 * comes back. Stops are raised either from a pause of the clock or from a logged project line,
 * because the two end a run differently. Further tests cover the loop's text helpers and run
 * summaries. The last part runs ExportRun on a real thread, with a miniature owner loop carrying
 * out the calls it hands over.
 */
#include "BuildTestSupport.h"

#include "engine/ExportLoop.h"
#include "engine/WorkerRun.h"
#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/Project.h"
#include "store/ValueProtection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using qxtest::build::makeFile;

// A clock that stands still until the loop pauses; a pause moves it to the
// due time at once. After StopAtWait pauses it asks the run to stop instead.
class FakeClock : public ExportClock {
public:
    explicit FakeClock(const QDateTime& start) : t(start) {}
    QDateTime now() override { return t; }
    // The order matters: the due time is recorded first, so onWait sees a count that includes the
    // current pause (1 in the first one), and onWait runs before the stop is considered. A pause
    // that ends in a stop leaves the clock where it was.
    void waitUntil(const QDateTime& due, RunReporter& reporter) override {
        waits.append(due);
        if (onWait)
            onWait();
        // Zero means no stop. Any other value needs the stop function to be set as well, since
        // calling an empty std::function throws.
        if (stopAtWait > 0 && waits.size() >= stopAtWait) {
            stop(reporter);
            return;
        }
        // The clock only moves forward; a due time that has already passed leaves it unchanged.
        if (due > t)
            t = due;
    }
    std::function<void(RunReporter&)> stop;
    std::function<void()> onWait;
    QDateTime t;
    QList<QDateTime> waits;
    int stopAtWait = 0;
};

// Asks for a stop once StopAfterProjects export lines have been logged.
class ExportReporter : public qxtest::build::RecordingReporter {
public:
    // The line is recorded before the stop is raised, so the line that triggers the stop is itself
    // in the log. Only lines that open with a bracketed stamp and name a project count, and
    // m_projects is stepped only while a limit is set.
    void log(const QString& msg) override {
        RecordingReporter::log(msg);
        if (msg.startsWith(u'[') && msg.contains(QStringLiteral("] Project \"")) &&
            stopAfterProjects > 0 && ++m_projects >= stopAfterProjects)
            requestStop();
    }
    // Every line but the scan's "ZIP: " lines.
    QStringList exportLines() const {
        QStringList r;
        for (const QString& l : lines)
            if (!l.startsWith(QStringLiteral("ZIP: ")))
                r.append(l);
        return r;
    }
    // One result is kept per pass, which lets the schedule tests look at earlier passes while
    // Run() returns just the final result.
    void passEnded(const RunResult& pass) override { passes.push_back(pass); }
    int stopAfterProjects = 0;
    std::vector<RunResult> passes;

private:
    int m_projects = 0;
};

// The user's time separator in place of ":" in a stamp written as text.
QString stamp(const char* text) {
    // Each colon in the text is replaced, and the date's slashes stay. With "." as separator,
    // "[03/05/2024 10:00:00]" becomes "[03/05/2024 10.00.00]", so the expected lines hold under
    // any regional setting.
    return QString::fromUtf8(text).replace(u':', Platform::timeSeparator());
}

class ExportLoop : public qxtest::build::SourceFolderTest {
protected:
    void SetUp() override {
        SourceFolderTest::SetUp();
        makeFile(m_src, QStringLiteral("a.txt"));
    }

    // The list takes ownership of the project. The returned pointer is for later edits by the test
    // and is valid only as long as m_list keeps the project.
    Project* add(const QString& name, bool checked = true) {
        auto p = qxtest::build::outDirProject(name, m_src);
        p->setChecked(checked);
        p->patterns().push_back({.files = QStringLiteral("*.txt")});
        // Taken before the move, which leaves p null.
        Project* raw = p.get();
        m_list.addProject(std::move(p));
        return raw;
    }

    // The source is made anew for each run but refers to the fixture's list, so changes a test
    // makes to its projects during a pause can be seen by the next pass.
    RunResult Run(ExportPeriod period, int hour, int minute, int minutes, ExportClock& clock) {
        ProjectListSource source(m_list);
        return createZipFiles(source, m_out, period, hour, minute, minutes, m_reporter,
                              qxtest::build::testDates(), &clock);
    }

    // Uses m_dir directly because members are initialised before SetUp() runs, when m_root is
    // still empty; m_dir belongs to the base class and already exists.
    ValueProtection m_keys{m_dir.filePath(QStringLiteral("key"))};
    ProjectList m_list;
    ExportReporter m_reporter;
};

// ---- the schedule, as a table ---------------------------------------------

struct ScheduleCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters,
    // digits and underscores only.
    const char* name;
    ExportPeriod period;
    // The daily schedule reads hour and minute, the interval schedule reads minutes; a row sets
    // the values its period does not use to 0.
    int hour, minute, minutes;
    QDateTime start;
    int stopAtWait;        // stop asked for in this pause (0: never)
    int stopAfterProjects; // or after this many project lines (0: never)
    QStringList expected;  // the loop's own lines; "P" is the one project
    bool result;
};

class Schedules : public ExportLoop, public ::testing::WithParamInterface<ScheduleCase> {};

// Each row is run with a single project P, and the whole log apart from the "ZIP: " lines must
// match, so a missing, extra or misplaced pass or pause fails the row.
TEST_P(Schedules, LogTheirPassesAndWaits) {
    const ScheduleCase& c = GetParam();
    add(QStringLiteral("P"));
    FakeClock clock(c.start);
    clock.stopAtWait = c.stopAtWait;
    // Set for each row, though only rows with a non-zero stopAtWait ever reach it. The request
    // goes to the reporter, the same place a stop during a build comes from.
    clock.stop = [this](RunReporter&) { m_reporter.requestStop(); };
    m_reporter.stopAfterProjects = c.stopAfterProjects;
    EXPECT_EQ(Run(c.period, c.hour, c.minute, c.minutes, clock).ok(), c.result);
    QStringList expected;
    // Only stamped lines get the user's time separator. The lines about an invalid time, such as
    // "24:00.", keep their colon whatever the separator is.
    for (const QString& l : c.expected)
        expected.append(l.startsWith(u'[') ? stamp(l.toUtf8().constData()) : l);
    EXPECT_EQ(m_reporter.exportLines(), expected);
}

// This date and kP must stay above kSchedules: objects of one source file are initialised from top
// to bottom, and the table's rows are built from both.
const QDate kDay(2024, 3, 5);
// Follows a stamp that has no closing bracket yet: "[03/05/2024 10:00:00" + kP gives the full
// project line.
const QString kP = QStringLiteral("] Project \"P\"...");

// A daily schedule begun at 10:00 with its time at 8:00 builds at once and then waits for the next
// day; begun at 7:00, it waits first. Ten-minute passes fall on whole minutes: from 10:00:40 the
// next is due at 10:10:00, not 10:10:40. An interval of zero logs no waiting line and repeats at
// the same instant. Two allowed pauses give two waiting lines, and the second ends the run as
// "Completed.", while a stop inside a build ends it as "Stopped." with a false result.
const ScheduleCase kSchedules[] = {
    {"DailyStartedAfterItsTime",
     ExportPeriod::EveryDay,
     8,
     0,
     0,
     QDateTime(kDay, QTime(10, 0)),
     2,
     0,
     {QStringLiteral("[03/05/2024 10:00:00") + kP,
      QStringLiteral("[03/05/2024 10:00:00] Waiting for 03/06/2024 8:00:00..."),
      QStringLiteral("[03/06/2024 8:00:00") + kP,
      QStringLiteral("[03/06/2024 8:00:00] Waiting for 03/07/2024 8:00:00..."),
      QStringLiteral("Completed.")},
     true},
    {"DailyStartedBeforeItsTime",
     ExportPeriod::EveryDay,
     8,
     0,
     0,
     QDateTime(kDay, QTime(7, 0)),
     2,
     0,
     {QStringLiteral("[03/05/2024 7:00:00] Waiting for 03/05/2024 8:00:00..."),
      QStringLiteral("[03/05/2024 8:00:00") + kP,
      QStringLiteral("[03/05/2024 8:00:00] Waiting for 03/06/2024 8:00:00..."),
      QStringLiteral("Completed.")},
     true},
    {"DailyAtMidnightShowsTheDateAlone",
     ExportPeriod::EveryDay,
     0,
     0,
     0,
     QDateTime(kDay, QTime(9, 5, 7)),
     2,
     0,
     {QStringLiteral("[03/05/2024 9:05:07") + kP,
      QStringLiteral("[03/05/2024 9:05:07] Waiting for 03/06/2024..."),
      QStringLiteral("[03/06/2024") + kP, QStringLiteral("[03/06/2024] Waiting for 03/07/2024..."),
      QStringLiteral("Completed.")},
     true},
    {"EveryTenMinutes",
     ExportPeriod::MinutesPeriod,
     0,
     0,
     10,
     QDateTime(kDay, QTime(10, 0, 40)),
     2,
     0,
     {QStringLiteral("[03/05/2024 10:00:40") + kP,
      QStringLiteral("[03/05/2024 10:00:40] Waiting for 03/05/2024 10:10:00..."),
      QStringLiteral("[03/05/2024 10:10:00") + kP,
      QStringLiteral("[03/05/2024 10:10:00] Waiting for 03/05/2024 10:20:00..."),
      QStringLiteral("Completed.")},
     true},
    // The stop comes with the third pass's project line, so that build is
    // stopped before it writes anything, and the log ends saying so.
    {"EveryZeroMinutesStoppedInABuild",
     ExportPeriod::MinutesPeriod,
     0,
     0,
     0,
     QDateTime(kDay, QTime(10, 0, 40)),
     0,
     3,
     {QStringLiteral("[03/05/2024 10:00:40") + kP, QStringLiteral("[03/05/2024 10:00:40") + kP,
      QStringLiteral("[03/05/2024 10:00:40") + kP, QStringLiteral("Stopped.")},
     false},
    {"StopWhileWaiting",
     ExportPeriod::EveryDay,
     8,
     0,
     0,
     QDateTime(kDay, QTime(7, 0)),
     1,
     0,
     {QStringLiteral("[03/05/2024 7:00:00] Waiting for 03/05/2024 8:00:00..."),
      QStringLiteral("Completed.")},
     true},
    {"NowIsOnePass",
     ExportPeriod::ExportNow,
     0,
     0,
     0,
     QDateTime(kDay, QTime(23, 59, 59)),
     0,
     0,
     {QStringLiteral("[03/05/2024 23:59:59") + kP, QStringLiteral("Completed.")},
     true},
    {"HourOutOfRangeFailsTheFirstPass",
     ExportPeriod::EveryDay,
     24,
     0,
     0,
     QDateTime(kDay, QTime(10, 0)),
     0,
     0,
     {QStringLiteral("Invalid time for the daily export: 24:00.")},
     false},
    {"MinuteOutOfRangeFailsTheFirstPass",
     ExportPeriod::EveryDay,
     8,
     60,
     0,
     QDateTime(kDay, QTime(10, 0)),
     0,
     0,
     {QStringLiteral("Invalid time for the daily export: 8:60.")},
     false},
};
INSTANTIATE_TEST_SUITE_P(Periods, Schedules, ::testing::ValuesIn(kSchedules),
                         [](const auto& Info) { return std::string(Info.param.name); });

// Checks the due times handed to the clock, not just their text in the log: starting at 10:00:40,
// the seconds are dropped once and the pauses then stay ten minutes apart without drifting.
TEST_F(ExportLoop, EveryTenMinutesWaitsForTheMinuteItWasDue) {
    add(QStringLiteral("P"));
    FakeClock clock(QDateTime(kDay, QTime(10, 0, 40)));
    clock.stopAtWait = 3;
    clock.stop = [this](RunReporter&) { m_reporter.requestStop(); };
    Run(ExportPeriod::MinutesPeriod, 0, 0, 10, clock);
    EXPECT_EQ(clock.waits,
              (QList<QDateTime>{QDateTime(kDay, QTime(10, 10)), QDateTime(kDay, QTime(10, 20)),
                                QDateTime(kDay, QTime(10, 30))}));
    // A stop in a pause does not take back the passes before it, so their archive is still there.
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/P.zip")));
}

// The first of two ticked projects cannot be built: the second is built all
// the same, and the last line says which failed.
struct FailureCase {
    const char* name;
    bool missingSource; // otherwise: a stored password that cannot be read
};

class FailedProjects : public ExportLoop, public ::testing::WithParamInterface<FailureCase> {
protected:
    // The failing project, named Docs, first in the list; its error's line.
    QString addFailing() {
        // The folder is never created, so this project fails when its build looks for its source.
        if (GetParam().missingSource) {
            const QString gone = m_root + QStringLiteral("/gone");
            add(QStringLiteral("Docs"))->setSourceFolder(gone);
            return QStringLiteral("Source folder \"%1\" doesn't exist.").arg(gone);
        }
        // Loaded from stored settings instead of being set up through setters, because the
        // password error arises while the stored value is read. The remaining settings describe an
        // otherwise buildable, ticked project, which leaves the password as the only cause of
        // failure.
        NameValueList lst;
        lst.setStrings(
            {QStringLiteral("P.ProjectName=Docs"), QStringLiteral("P.ZIPPassword=qxp1:AAAA"),
             QStringLiteral("P.Checked=1"), QStringLiteral("P.SourceFolder=") + m_src,
             QStringLiteral("P.SourceFilesN=1"), QStringLiteral("P.SourceFiles[1]=*.txt"),
             QStringLiteral("P.OutputFolder={OutDir}"), QStringLiteral("P.ZIPFileName=Docs.zip")});
        auto vault = Project::loadFromList(lst, QStringLiteral("P."), m_keys);
        EXPECT_TRUE(vault);
        // Read before the project is moved into the list on the next line.
        const QString error = vault->passwordError();
        m_list.addProject(std::make_unique<Project>(std::move(*vault)));
        // Logged errors end in one full stop, so one is added only where the message has none.
        return error.endsWith(u'.') ? error : error + u'.';
    }
};

TEST_P(FailedProjects, DoNotKeepTheNextProjectFromBeingBuilt) {
    // Must come before add(): the failing project has to be first in the list to show that the one
    // after it is still built.
    const QString error = addFailing();
    add(QStringLiteral("Second"));
    FakeClock clock(QDateTime(kDay, QTime(10, 0)));
    const RunResult result = Run(ExportPeriod::ExportNow, 0, 0, 0, clock);
    EXPECT_FALSE(result.ok());
    // A failed project is not a stop; the two are reported separately, and either one makes ok()
    // false.
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("Docs")});
    EXPECT_EQ(result.built, QStringList{QStringLiteral("Second")});
    EXPECT_EQ(result.firstError, error);
    EXPECT_EQ(m_reporter.exportLines(),
              (QStringList{stamp("[03/05/2024 10:00:00] Project \"Docs\"..."), error,
                           stamp("[03/05/2024 10:00:00] Project \"Second\"..."),
                           QStringLiteral("1 of 2 projects failed: Docs.")}));
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/Second.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Docs.zip")));
    // The history holds what was built, and only that.
    ASSERT_EQ(m_reporter.history.size(), 1u);
    // The size is asserted first, since indexing an empty vector would be undefined.
    EXPECT_EQ(m_reporter.history[0]->projectName(), QStringLiteral("Second"));
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedProjects,
                         ::testing::Values(FailureCase{"MissingSourceFolder", true},
                                           FailureCase{"UnreadablePassword", false}),
                         [](const auto& Info) { return std::string(Info.param.name); });

// An unplugged drive must not end the backups: every pass tries the failing
// project again, and the one after the drive comes back builds it.
TEST_F(ExportLoop, AScheduleKeepsItsPassesAfterAFailedProject) {
    // Only the path is made here. The folder appears when onWait writes a file into it, and until
    // then Docs fails.
    const QString gone = m_root + QStringLiteral("/drive");
    add(QStringLiteral("Docs"))->setSourceFolder(gone);
    add(QStringLiteral("Second"));
    FakeClock clock(QDateTime(kDay, QTime(10, 0)));
    // Each pass is followed by a pause, so stopping in the fourth pause gives four passes, at
    // 10:00, 10:10, 10:20 and 10:30.
    clock.stopAtWait = 4;
    clock.stop = [this](RunReporter&) { m_reporter.requestStop(); };
    // In the second pause the drive is back.
    clock.onWait = [&] {
        // The second pause follows the second pass, so passes 0 and 1 fail and passes 2 and 3 find
        // the folder.
        if (clock.waits.size() == 2)
            makeFile(gone, QStringLiteral("d.txt"));
    };
    const RunResult result = Run(ExportPeriod::MinutesPeriod, 0, 0, 10, clock);
    EXPECT_EQ(clock.waits,
              (QList<QDateTime>{QDateTime(kDay, QTime(10, 10)), QDateTime(kDay, QTime(10, 20)),
                                QDateTime(kDay, QTime(10, 30)), QDateTime(kDay, QTime(10, 40))}));
    // Asserted rather than expected because the loops below index passes up to 3.
    ASSERT_EQ(m_reporter.passes.size(), 4u);
    const QString error = QStringLiteral("Source folder \"%1\" doesn't exist.").arg(gone);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m_reporter.passes[i].summary(), QStringLiteral("1 of 2 projects failed: Docs."));
        EXPECT_EQ(m_reporter.passes[i].firstError, error);
    }
    for (int i = 2; i < 4; ++i)
        EXPECT_TRUE(m_reporter.passes[i].ok()) << i;
    // Docs is announced in all four passes, but its error is logged only in the two that failed.
    EXPECT_EQ(m_reporter.lines.filter(QStringLiteral("] Project \"Docs\"...")).size(), 4);
    EXPECT_EQ(m_reporter.lines.filter(error).size(), 2);
    // Stopped while it waited, after a pass that built everything.
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(m_reporter.lines.last(), QStringLiteral("Completed."));
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/Docs.zip")));
    // Second is built in four passes and Docs in the last two, which makes six entries.
    EXPECT_EQ(m_reporter.history.size(), 6u);
}

TEST_F(ExportLoop, AScheduleStoppedWhileWaitingEndsAsItsLastPassDid) {
    add(QStringLiteral("Docs"))->setSourceFolder(m_root + QStringLiteral("/gone"));
    add(QStringLiteral("Second"));
    // Starting exactly at the daily time counts as due: the run builds at once, pauses until the
    // next day, builds again and is stopped in the second pause, hence two passes.
    FakeClock clock(QDateTime(kDay, QTime(10, 0)));
    clock.stopAtWait = 2;
    clock.stop = [this](RunReporter&) { m_reporter.requestStop(); };
    const RunResult result = Run(ExportPeriod::EveryDay, 10, 0, 0, clock);
    EXPECT_EQ(m_reporter.passes.size(), 2u);
    EXPECT_FALSE(result.ok());
    // The stop fell into a pause, not a build, so the result is that of the last pass, including
    // its failed project.
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("Docs")});
    EXPECT_EQ(m_reporter.lines.last(), QStringLiteral("1 of 2 projects failed: Docs."));
}

TEST(RunSummary, SaysHowTheRunEnded) {
    // Builds a result by hand, so the wording is checked without running a build.
    auto result = [](QStringList built, QStringList failed, bool stopped = false,
                     QString runError = {}) {
        RunResult r;
        r.built = std::move(built);
        r.failed = std::move(failed);
        r.stopped = stopped;
        r.runError = std::move(runError);
        return r;
    };
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    // The total is built plus failed, so one built and two failed reads "2 of 3", and a total of
    // one takes the singular "project". A stop outranks failed projects, and a run error replaces
    // the summary with its own text. The row with "%1" and "%2" in its names guards against
    // placeholders being filled in inside a name.
    const struct {
        RunResult result;
        const char* summary;
        bool ok;
    } cases[] = {
        {result({a, b}, {}), "Completed.", true},
        {result({}, {}), "Completed.", true},
        {result({a}, {b}), "1 of 2 projects failed: B.", false},
        {result({}, {a}), "1 of 1 project failed: A.", false},
        {result({b}, {a, c}), "2 of 3 projects failed: A, C.", false},
        {result({QStringLiteral("%1")}, {QStringLiteral("%2 and %1")}),
         "1 of 2 projects failed: %2 and %1.", false},
        {result({a}, {b}, true), "Stopped.", false},
        {result({}, {}, false, QStringLiteral("Disk gone.")), "Disk gone.", false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.result.summary(), QString::fromUtf8(k.summary));
        EXPECT_EQ(k.result.ok(), k.ok) << k.summary;
    }
}

TEST_F(ExportLoop, OnlyTickedShownProjectsAreBuiltAndNamesStayAsTyped) {
    add(QStringLiteral("100% Backup"));
    Project* hidden = add(QStringLiteral("Hidden"));
    // Hidden stays ticked, so it is its visibility alone that must keep it out of the run.
    m_list.setProjectVisibility(hidden, false);
    add(QStringLiteral("Unticked"), false);
    // Looks like placeholders for QString::arg, and must reach the log line unchanged.
    add(QStringLiteral("%1 and %2"));
    FakeClock clock(QDateTime(kDay, QTime(12, 0)));
    EXPECT_TRUE(Run(ExportPeriod::ExportNow, 0, 0, 0, clock).ok());
    EXPECT_EQ(m_reporter.exportLines(),
              (QStringList{stamp("[03/05/2024 12:00:00] Project \"100% Backup\"..."),
                           stamp("[03/05/2024 12:00:00] Project \"%1 and %2\"..."),
                           QStringLiteral("Completed.")}));
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/100% Backup.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Hidden.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Unticked.zip")));
}

TEST_F(ExportLoop, EditsWhileWaitingReachTheNextPassAndVersionsComeBack) {
    Project* a = add(QStringLiteral("A"));
    a->setVersion(QStringLiteral("1.0"));
    // Each build of A steps its version, which lets the end of the test tell how many builds
    // reached the list's own project.
    a->setVerAutoInc(true);
    Project* b = add(QStringLiteral("B"), false);
    FakeClock clock(QDateTime(kDay, QTime(10, 0)));
    clock.stopAtWait = 2;
    clock.stop = [this](RunReporter&) { m_reporter.requestStop(); };
    // In the first pause the user unticks A and ticks B.
    clock.onWait = [&] {
        // The pause is already counted when onWait runs, so 1 means the pause between the 10:00
        // and 10:05 passes. The pointers stay valid because m_list owns both projects throughout.
        if (clock.waits.size() == 1) {
            a->setChecked(false);
            b->setChecked(true);
        }
    };
    Run(ExportPeriod::MinutesPeriod, 0, 0, 5, clock);
    // Drops the waiting and closing lines, leaving one line per project built.
    const QStringList projects = m_reporter.exportLines().filter(QStringLiteral("] Project"));
    EXPECT_EQ(projects, (QStringList{stamp("[03/05/2024 10:00:00] Project \"A\"..."),
                                     stamp("[03/05/2024 10:05:00] Project \"B\"...")}));
    // A was built once, in the first pass, so 1.0 has become 1.1 in the project the list holds and
    // not merely in something the pass worked on.
    EXPECT_EQ(a->version(), QStringLiteral("1.1"));
    EXPECT_EQ(m_reporter.history.size(), 2u);
}

TEST(ExportTimeStamp, FollowsTheFixedLayoutWithTheGivenSeparator) {
    // Month and day have two digits and the year four (987 gives 0987), while the hour has no
    // leading zero. The separator affects the time only. The time is left out at exact midnight:
    // one millisecond later it is written, as 0:00:00.
    const struct {
        QDateTime t;
        const char* sep;
        const char* expected;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5)), ":", "03/05/2024 9:07:05"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), ".", "12/31/2024 23.59.59"},
        {QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0, 1)), ":", "01/02/2024 0:00:00"},
        {QDateTime(QDate(2024, 1, 2), QTime(0, 0)), ":", "01/02/2024"},
        {QDateTime(QDate(987, 6, 7), QTime(0, 0, 1)), ":", "06/07/0987 0:00:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatExportTimeStamp(c.t, QString::fromUtf8(c.sep)),
                  QString::fromUtf8(c.expected));
}

TEST(ExportPeriodCaptions, ReadOnlyTheExactCaptions) {
    // Captions are matched with their letter case, so "now" and "Every Day" are unknown, and so is
    // an empty one. Unknown captions must leave the period at ExportNow, the value it starts with.
    const struct {
        const char* caption;
        bool known;
        ExportPeriod period;
    } cases[] = {
        {"Every day", true, ExportPeriod::EveryDay},   {"Every", true, ExportPeriod::MinutesPeriod},
        {"Now", true, ExportPeriod::ExportNow},        {"now", false, ExportPeriod::ExportNow},
        {"Every Day", false, ExportPeriod::ExportNow}, {"", false, ExportPeriod::ExportNow}};
    for (const auto& c : cases) {
        ExportPeriod p = ExportPeriod::ExportNow;
        EXPECT_EQ(exportPeriodFromCaption(QString::fromUtf8(c.caption), p), c.known) << c.caption;
        EXPECT_EQ(p, c.period) << c.caption;
        // Only known captions can be turned back into the same text.
        if (c.known) {
            EXPECT_EQ(exportPeriodCaption(p), QString::fromUtf8(c.caption));
        }
    }
}

TEST(ExceptionShortForm, KeepsTheMessageWithOneFullStop) {
    // A full stop is added only where there is none, and a line break inside the message is kept.
    // A trailing break is removed and, as the fourth row shows, nothing is added in its place. An
    // empty message becomes "Unknown error.".
    const struct {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Cannot open file", "Cannot open file."},
        {"Cannot open file.", "Cannot open file."},
        {"two\nlines", "two\nlines."},
        {"ends in a break\r\n", "ends in a break"},
        {"", "Unknown error."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exceptionShortForm(QString::fromUtf8(c.message)), QString::fromUtf8(c.expected))
            << c.message;
}

// ---- a run on a worker thread, as the desktop program runs it ---------------

// The owner's thread: runs what the worker hands over, one call at a time,
// while the worker waits for it (a blocking queued call in miniature).
class OwnerLoop {
public:
    // The returned function blocks its caller until run() has carried out the call. It must
    // therefore not be called on the thread that executes run(), which would wait for itself
    // forever.
    Synchronizer synchronizer() {
        return [this](const std::function<void()>& fn) {
            // Lives on the caller's stack and is queued by address, which works because the caller
            // does not return until done is set.
            Call call{&fn, false};
            std::unique_lock<std::mutex> lock(m_lock);
            m_queue.push_back(&call);
            m_cond.notify_all();
            // Waiting releases the lock, which lets run() take the call from the queue. The
            // condition is checked again after each wake-up, since one condition variable serves
            // both sides.
            m_cond.wait(lock, [&] { return call.done; });
        };
    }
    // Runs handed-over calls until finished() is true; Idle runs in between.
    void run(const std::function<bool()>& finished, const std::function<void()>& idle) {
        std::unique_lock<std::mutex> lock(m_lock);
        // Goes on after finished() while calls are still queued, so no caller is left blocked.
        while (!finished() || !m_queue.empty()) {
            if (m_queue.empty()) {
                m_cond.wait_for(lock, std::chrono::milliseconds(5));
                // Idle runs without the lock, so the worker can queue a call meanwhile; the loop
                // finds it on its next turn.
                lock.unlock();
                idle();
                lock.lock();
                continue;
            }
            Call* call = m_queue.front();
            m_queue.pop_front();
            // Released while the call runs, as it may take long and the queue must stay open to
            // other callers.
            lock.unlock();
            (*call->fn)();
            lock.lock();
            // Set under the lock because the waiting caller reads it there. Once the caller wakes,
            // the Call is gone, so it is not touched after this.
            call->done = true;
            m_cond.notify_all();
        }
    }
    // Ends the wait in run() early, without needing a call in the queue.
    void wake() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cond.notify_all();
    }

private:
    struct Call {
        const std::function<void()>* fn;
        bool done;
    };
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<Call*> m_queue;
};

// Has no lock of its own. Its lines are read from the owner's idle function while the worker runs,
// so the worker's calls have to arrive through the owner's loop.
class RecordingOwner : public RunOwner {
public:
    void logMsg(const QString& msg) override { lines.append(msg); }
    void addHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) override {
        for (auto& e : entries)
            history.addFile(std::move(e));
    }
    QStringList lines;
    HistoryList history;
};

struct ThreadCase {
    const char* name;
    ExportPeriod period;
    int minutes;
    int stopAfterPasses; // the owner presses Stop after this many export lines of A
};

class WorkerThread : public ExportLoop, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(WorkerThread, ReportsToItsOwnerAndStops) {
    const ThreadCase& c = GetParam();
    Project* a = add(QStringLiteral("A"));
    a->setVersion(QStringLiteral("1.0"));
    a->setVerAutoInc(true);
    // Starts unticked and is toggled in each idle turn, so the list changes while passes read it.
    // How often B is built is therefore open, and the checks below count A's passes only.
    Project* b = add(QStringLiteral("B"), false);
    OwnerLoop owner;
    RecordingOwner data;
    // The source and the worker hand their calls to the same owner loop, which keeps access to the
    // projects in step with the edits made in its idle function.
    ProjectListSource source(m_list, owner.synchronizer());
    ExportRun worker(data, source, m_out, c.period, 0, 0, c.minutes, qxtest::build::testDates(),
                     owner.synchronizer());

    std::atomic<bool> finished{false};
    std::thread thread([&] {
        worker.execute();
        // Set before wake(), so that the loop sees it as soon as it is woken.
        finished = true;
        owner.wake();
    });
    int statusReads = 0;
    // Returns only when the worker has finished and the queue is empty, so the join that follows
    // cannot hang on a call nobody carries out.
    owner.run([&] { return finished.load(); },
              [&] {
                  // The owner's timer and its edits, on its own thread.
                  statusReads += worker.statusText().isNull() ? 0 : 1;
                  b->setChecked(!b->checked());
                  // Checked only between calls, so further passes may begin before the stop is
                  // asked for, and it may be asked for more than once. Hence the lower bounds
                  // below instead of exact counts.
                  if (data.lines.filter(QStringLiteral("] Project \"A\"")).size() >=
                      c.stopAfterPasses)
                      worker.requestStop();
              });
    thread.join();

    ASSERT_FALSE(data.lines.isEmpty());
    // A stop that lands in a build ends the run "Stopped." and false; one
    // that lands while the loop waits (or after the one pass of "Now") ends
    // it normally.
    const bool stoppedInABuild = data.lines.last() == QStringLiteral("Stopped.");
    if (!stoppedInABuild) {
        EXPECT_EQ(data.lines.last(), QStringLiteral("Completed."));
    }
    // Whichever way the run ended, its last line and its result must agree.
    EXPECT_EQ(worker.result(), !stoppedInABuild);
    const int passes = int(data.lines.filter(QStringLiteral("] Project \"A\"")).size());
    EXPECT_GE(passes, c.period == ExportPeriod::ExportNow ? 1 : c.stopAfterPasses);
    // Every pass built A once and its version came back to the owner's
    // project; a build stopped before it began did not step it.
    const int steps = a->version().mid(2).toInt();
    // The part after "1." counts the builds: three passes take the version from 1.0 to 1.3. Only a
    // stop inside a build may leave it one short.
    EXPECT_TRUE(steps == passes || (stoppedInABuild && steps == passes - 1))
        << a->version().toStdString();
    // A stop can come while the last pass scans, before it wrote anything.
    EXPECT_GE(data.history.count(), passes - 1);
}

// With zero minutes the passes follow each other directly, so the stop meets a running schedule.
// With sixty, the worker is in a long real pause after its first pass, and the test ends promptly
// only if that pause reacts to the stop.
const ThreadCase kThreadCases[] = {
    {"Now", ExportPeriod::ExportNow, 0, 1},
    {"EveryZeroMinutes", ExportPeriod::MinutesPeriod, 0, 3},
    {"StopWhileWaiting", ExportPeriod::MinutesPeriod, 60, 1},
};
INSTANTIATE_TEST_SUITE_P(Runs, WorkerThread, ::testing::ValuesIn(kThreadCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

} // namespace
