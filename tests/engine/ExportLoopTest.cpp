#include "BuildTestSupport.h"

#include "engine/ExportLoop.h"
#include "engine/WorkerRun.h"
#include "platform/Platform.h"
#include "store/VHashedStringList.h"
#include "store/Project.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using buildtest::MakeFile;

// A clock that stands still until the loop pauses; a pause moves it to the
// due time at once. After StopAtWait pauses it asks the run to stop instead.
class TFakeClock : public TExportClock {
public:
    explicit TFakeClock(const QDateTime& Start) : T(Start) {}
    QDateTime Now() override { return T; }
    void WaitUntil(const QDateTime& Due, TRunReporter& Reporter) override {
        Waits.append(Due);
        if (OnWait)
            OnWait();
        if (StopAtWait > 0 && Waits.size() >= StopAtWait) {
            Stop(Reporter);
            return;
        }
        if (Due > T)
            T = Due;
    }
    std::function<void(TRunReporter&)> Stop;
    std::function<void()> OnWait;
    QDateTime T;
    QList<QDateTime> Waits;
    int StopAtWait = 0;
};

// Asks for a stop once StopAfterProjects export lines have been logged.
class TExportReporter : public buildtest::TRecordingReporter {
public:
    void Log(const QString& Msg) override {
        TRecordingReporter::Log(Msg);
        if (Msg.startsWith(u'[') && Msg.contains(QStringLiteral("] Project \"")) &&
            StopAfterProjects > 0 && ++m_projects >= StopAfterProjects)
            RequestStop();
    }
    // Every line but the scan's "ZIP: " lines.
    QStringList ExportLines() const {
        QStringList r;
        for (const QString& l : Lines)
            if (!l.startsWith(QStringLiteral("ZIP: ")))
                r.append(l);
        return r;
    }
    int StopAfterProjects = 0;

private:
    int m_projects = 0;
};

// The user's time separator in place of ":" in a stamp written as text.
QString Stamp(const char* Text) {
    return QString::fromUtf8(Text).replace(u':', Platform::TimeSeparator());
}

class ExportLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Root = m_dir.path();
        Src = Root + QStringLiteral("/src");
        Out = Root + QStringLiteral("/out");
        MakeFile(Src, QStringLiteral("a.txt"));
        Platform::SetProtectionKeyFolder(Root + QStringLiteral("/key"));
    }
    void TearDown() override { Platform::SetProtectionKeyFolder(QString()); }

    TZIPProject* Add(const QString& Name, bool Checked = true) {
        auto p = std::make_unique<TZIPProject>();
        p->SetProjectName(Name);
        p->SetSourceFolder(Src);
        p->SetOutputFolder(QStringLiteral("{OutDir}"));
        p->SetZIPFileName(QStringLiteral("{ProjectName}.zip"));
        p->SetOverwrite(true);
        p->SetChecked(Checked);
        p->SourceFiles().Add(QStringLiteral("*.txt"));
        p->SourceSubFolders().Add(QStringLiteral("No"));
        p->SourceJunkPath().Add(QStringLiteral("No"));
        TZIPProject* raw = p.get();
        List.AddProject(std::move(p));
        return raw;
    }

    bool Run(TExportPeriod Period, int Hour, int Minute, int Minutes, TExportClock& Clock) {
        TProjectListSource source(List);
        return CreateZIPFiles(source, Out, Period, Hour, Minute, Minutes, Reporter, &Clock);
    }

    QTemporaryDir m_dir;
    QString Root, Src, Out;
    TZIPProjectList List;
    TExportReporter Reporter;
};

// ---- the schedule, as a table ---------------------------------------------

struct ScheduleCase {
    const char* Name;
    TExportPeriod Period;
    int Hour, Minute, Minutes;
    QDateTime Start;
    int StopAtWait;        // stop asked for in this pause (0: never)
    int StopAfterProjects; // or after this many project lines (0: never)
    QStringList Expected;  // the loop's own lines; "P" is the one project
    bool Result;
};

class Schedules : public ExportLoop, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(Schedules, LogTheirPassesAndWaits) {
    const ScheduleCase& c = GetParam();
    Add(QStringLiteral("P"));
    TFakeClock clock(c.Start);
    clock.StopAtWait = c.StopAtWait;
    clock.Stop = [this](TRunReporter&) { Reporter.RequestStop(); };
    Reporter.StopAfterProjects = c.StopAfterProjects;
    EXPECT_EQ(Run(c.Period, c.Hour, c.Minute, c.Minutes, clock), c.Result);
    QStringList expected;
    for (const QString& l : c.Expected)
        expected.append(l.startsWith(u'[') ? Stamp(l.toUtf8().constData()) : l);
    EXPECT_EQ(Reporter.ExportLines(), expected);
}

const QDate kDay(2024, 3, 5);
const QString kP = QStringLiteral("] Project \"P\"...");

const ScheduleCase kSchedules[] = {
    {"DailyStartedAfterItsTime",
     epEveryDay,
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
     epEveryDay,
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
     epEveryDay,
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
     epMinutesPeriod,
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
     epMinutesPeriod,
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
     epEveryDay,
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
     epExportNow,
     0,
     0,
     0,
     QDateTime(kDay, QTime(23, 59, 59)),
     0,
     0,
     {QStringLiteral("[03/05/2024 23:59:59") + kP, QStringLiteral("Completed.")},
     true},
    {"HourOutOfRangeFailsTheFirstPass",
     epEveryDay,
     24,
     0,
     0,
     QDateTime(kDay, QTime(10, 0)),
     0,
     0,
     {QStringLiteral("Invalid time for the daily export: 24:00."), QStringLiteral("Completed.")},
     false},
    {"MinuteOutOfRangeFailsTheFirstPass",
     epEveryDay,
     8,
     60,
     0,
     QDateTime(kDay, QTime(10, 0)),
     0,
     0,
     {QStringLiteral("Invalid time for the daily export: 8:60."), QStringLiteral("Completed.")},
     false},
};
INSTANTIATE_TEST_SUITE_P(Periods, Schedules, ::testing::ValuesIn(kSchedules),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ExportLoop, EveryTenMinutesWaitsForTheMinuteItWasDue) {
    Add(QStringLiteral("P"));
    TFakeClock clock(QDateTime(kDay, QTime(10, 0, 40)));
    clock.StopAtWait = 3;
    clock.Stop = [this](TRunReporter&) { Reporter.RequestStop(); };
    Run(epMinutesPeriod, 0, 0, 10, clock);
    EXPECT_EQ(clock.Waits,
              (QList<QDateTime>{QDateTime(kDay, QTime(10, 10)), QDateTime(kDay, QTime(10, 20)),
                                QDateTime(kDay, QTime(10, 30))}));
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/P.zip")));
}

TEST_F(ExportLoop, ErrorInTheFirstProjectEndsTheRun) {
    TVHashedStringList lst;
    lst.SetStrings(
        {QStringLiteral("P.ProjectName=Vault"), QStringLiteral("P.ZIPPassword=qxp1:AAAA"),
         QStringLiteral("P.Checked=1"), QStringLiteral("P.SourceFolder=") + Src,
         QStringLiteral("P.SourceFilesN=1"), QStringLiteral("P.SourceFiles[1]=*.txt"),
         QStringLiteral("P.OutputFolder={OutDir}"), QStringLiteral("P.ZIPFileName=v.zip")});
    auto vault = std::make_unique<TZIPProject>();
    ASSERT_TRUE(vault->LoadFromList(lst, QStringLiteral("P.")));
    const QString error = vault->PasswordError();
    List.AddProject(std::move(vault));
    Add(QStringLiteral("Second"));
    TFakeClock clock(QDateTime(kDay, QTime(10, 0)));
    EXPECT_FALSE(Run(epMinutesPeriod, 0, 0, 1, clock));
    EXPECT_EQ(Reporter.Lines, (QStringList{Stamp("[03/05/2024 10:00:00] Project \"Vault\"..."),
                                           error.endsWith(u'.') ? error : error + u'.',
                                           QStringLiteral("Completed.")}));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Second.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/v.zip")));
}

TEST_F(ExportLoop, OnlyTickedShownProjectsAreBuiltAndNamesStayAsTyped) {
    Add(QStringLiteral("100% Backup"));
    TZIPProject* hidden = Add(QStringLiteral("Hidden"));
    List.SetProjectVisibility(hidden, false);
    Add(QStringLiteral("Unticked"), false);
    Add(QStringLiteral("%1 and %2"));
    TFakeClock clock(QDateTime(kDay, QTime(12, 0)));
    EXPECT_TRUE(Run(epExportNow, 0, 0, 0, clock));
    EXPECT_EQ(Reporter.ExportLines(),
              (QStringList{Stamp("[03/05/2024 12:00:00] Project \"100% Backup\"..."),
                           Stamp("[03/05/2024 12:00:00] Project \"%1 and %2\"..."),
                           QStringLiteral("Completed.")}));
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/100% Backup.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Hidden.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Unticked.zip")));
}

TEST_F(ExportLoop, EditsWhileWaitingReachTheNextPassAndVersionsComeBack) {
    TZIPProject* a = Add(QStringLiteral("A"));
    a->SetVersion(QStringLiteral("1.0"));
    a->SetVerAutoInc(true);
    TZIPProject* b = Add(QStringLiteral("B"), false);
    TFakeClock clock(QDateTime(kDay, QTime(10, 0)));
    clock.StopAtWait = 2;
    clock.Stop = [this](TRunReporter&) { Reporter.RequestStop(); };
    // In the first pause the user unticks A and ticks B.
    clock.OnWait = [&] {
        if (clock.Waits.size() == 1) {
            a->SetChecked(false);
            b->SetChecked(true);
        }
    };
    Run(epMinutesPeriod, 0, 0, 5, clock);
    const QStringList projects = Reporter.ExportLines().filter(QStringLiteral("] Project"));
    EXPECT_EQ(projects, (QStringList{Stamp("[03/05/2024 10:00:00] Project \"A\"..."),
                                     Stamp("[03/05/2024 10:05:00] Project \"B\"...")}));
    EXPECT_EQ(a->Version(), QStringLiteral("1.1"));
    EXPECT_EQ(Reporter.History.size(), 2u);
}

TEST(ExportTimeStamp, FollowsTheFixedLayoutWithTheGivenSeparator) {
    const struct {
        QDateTime T;
        const char* Sep;
        const char* Expected;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5)), ":", "03/05/2024 9:07:05"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), ".", "12/31/2024 23.59.59"},
        {QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0, 1)), ":", "01/02/2024 0:00:00"},
        {QDateTime(QDate(2024, 1, 2), QTime(0, 0)), ":", "01/02/2024"},
        {QDateTime(QDate(987, 6, 7), QTime(0, 0, 1)), ":", "06/07/0987 0:00:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatExportTimeStamp(c.T, QString::fromUtf8(c.Sep)),
                  QString::fromUtf8(c.Expected));
}

TEST(ExportPeriodCaptions, ReadOnlyTheExactCaptions) {
    const struct {
        const char* Caption;
        bool Known;
        TExportPeriod Period;
    } cases[] = {{"Every day", true, epEveryDay},   {"Every", true, epMinutesPeriod},
                 {"Now", true, epExportNow},        {"now", false, epExportNow},
                 {"Every Day", false, epExportNow}, {"", false, epExportNow}};
    for (const auto& c : cases) {
        TExportPeriod p = epExportNow;
        EXPECT_EQ(ExportPeriodFromCaption(QString::fromUtf8(c.Caption), p), c.Known) << c.Caption;
        EXPECT_EQ(p, c.Period) << c.Caption;
        if (c.Known) {
            EXPECT_EQ(ExportPeriodCaption(p), QString::fromUtf8(c.Caption));
        }
    }
}

TEST(ExceptionShortForm, KeepsTheMessageWithOneFullStop) {
    const struct {
        const char* Message;
        const char* Expected;
    } cases[] = {
        {"Cannot open file", "Cannot open file."},
        {"Cannot open file.", "Cannot open file."},
        {"two\nlines", "two\nlines."},
        {"ends in a break\r\n", "ends in a break"},
        {"", "Unknown error."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExceptionShortForm(QString::fromUtf8(c.Message)), QString::fromUtf8(c.Expected))
            << c.Message;
}

// ---- a run on a worker thread, as the desktop program runs it ---------------

// The owner's thread: runs what the worker hands over, one call at a time,
// while the worker waits for it (a blocking queued call in miniature).
class TOwnerLoop {
public:
    TSynchronizer Synchronizer() {
        return [this](const std::function<void()>& Fn) {
            Call call{&Fn, false};
            std::unique_lock<std::mutex> lock(m_lock);
            m_queue.push_back(&call);
            m_cond.notify_all();
            m_cond.wait(lock, [&] { return call.Done; });
        };
    }
    // Runs handed-over calls until Finished() is true; Idle runs in between.
    void Run(const std::function<bool()>& Finished, const std::function<void()>& Idle) {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!Finished() || !m_queue.empty()) {
            if (m_queue.empty()) {
                m_cond.wait_for(lock, std::chrono::milliseconds(5));
                lock.unlock();
                Idle();
                lock.lock();
                continue;
            }
            Call* call = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            (*call->Fn)();
            lock.lock();
            call->Done = true;
            m_cond.notify_all();
        }
    }
    void Wake() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cond.notify_all();
    }

private:
    struct Call {
        const std::function<void()>* Fn;
        bool Done;
    };
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<Call*> m_queue;
};

class TRecordingOwner : public TRunOwner {
public:
    void LogMsg(const QString& Msg) override { Lines.append(Msg); }
    void AddHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) override {
        for (auto& e : Entries)
            History.AddFile(std::move(e));
    }
    QStringList Lines;
    HistoryList History;
};

struct ThreadCase {
    const char* Name;
    TExportPeriod Period;
    int Minutes;
    int StopAfterPasses; // the owner presses Stop after this many export lines of A
};

class WorkerThread : public ExportLoop, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(WorkerThread, ReportsToItsOwnerAndStops) {
    const ThreadCase& c = GetParam();
    TZIPProject* a = Add(QStringLiteral("A"));
    a->SetVersion(QStringLiteral("1.0"));
    a->SetVerAutoInc(true);
    TZIPProject* b = Add(QStringLiteral("B"), false);
    TOwnerLoop owner;
    TRecordingOwner data;
    TProjectListSource source(List, owner.Synchronizer());
    TCreateZIPFilesThread worker(data, source, Out, c.Period, 0, 0, c.Minutes,
                                 owner.Synchronizer());

    std::atomic<bool> finished{false};
    std::thread thread([&] {
        worker.Execute();
        finished = true;
        owner.Wake();
    });
    int statusReads = 0;
    owner.Run([&] { return finished.load(); },
              [&] {
                  // The owner's timer and its edits, on its own thread.
                  statusReads += worker.StatusText().isNull() ? 0 : 1;
                  b->SetChecked(!b->Checked());
                  if (data.Lines.filter(QStringLiteral("] Project \"A\"")).size() >=
                      c.StopAfterPasses)
                      worker.RequestStop();
              });
    thread.join();

    ASSERT_FALSE(data.Lines.isEmpty());
    // A stop that lands in a build ends the run "Stopped." and false; one
    // that lands while the loop waits (or after the one pass of "Now") ends
    // it normally.
    const bool stoppedInABuild = data.Lines.last() == QStringLiteral("Stopped.");
    if (!stoppedInABuild) {
        EXPECT_EQ(data.Lines.last(), QStringLiteral("Completed."));
    }
    EXPECT_EQ(worker.Result(), !stoppedInABuild);
    const int passes = int(data.Lines.filter(QStringLiteral("] Project \"A\"")).size());
    EXPECT_GE(passes, c.Period == epExportNow ? 1 : c.StopAfterPasses);
    // Every pass built A once and its version came back to the owner's
    // project; a build stopped before it began did not step it.
    const int steps = a->Version().mid(2).toInt();
    EXPECT_TRUE(steps == passes || (stoppedInABuild && steps == passes - 1)) << a->Version().toStdString();
    // A stop can come while the last pass scans, before it wrote anything.
    EXPECT_GE(data.History.Count(), passes - 1);
}

const ThreadCase kThreadCases[] = {
    {"Now", epExportNow, 0, 1},
    {"EveryZeroMinutes", epMinutesPeriod, 0, 3},
    {"StopWhileWaiting", epMinutesPeriod, 60, 1},
};
INSTANTIATE_TEST_SUITE_P(Runs, WorkerThread, ::testing::ValuesIn(kThreadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
