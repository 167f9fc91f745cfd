// What the main window tells about a run while it goes and when it ends:
// the progress line, bar and title, and desktop notices for a user who is
// not looking. Real builds over real folders; notices are caught where the
// program hands them to D-Bus, and one goes over a real private bus.

#include "MainWindowSupport.h"
#include "engine/ExportLoop.h"
#include "ui/DesktopNotice.h"
#include "ui/RunProgressText.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace qxtest::window;

TEST(RunProgressText, WordsForWhereARunStands) {
    using namespace std::chrono;
    // The steady clock's time the texts are asked for, far from its epoch.
    const steady_clock::time_point now = steady_clock::time_point(hours(1000));
    struct Case {
        RunProgress progress;
        qint64 sinceFirstByteMs; // -1: no byte done yet
        QString text;
        QString title;
    };
    auto p = [](int project, int projects, qint64 files, qint64 bytes, qint64 filesDone,
                qint64 bytesDone, bool working = true) {
        RunProgress r;
        r.project = project;
        r.projects = projects;
        r.files = files;
        r.bytes = bytes;
        r.filesDone = filesDone;
        r.bytesDone = bytesDone;
        r.working = working;
        return r;
    };
    const Case cases[] = {
        // Totals not known yet (or not asked for): a count of files.
        {p(1, 1, -1, -1, 0, 0), -1, "Project 1 of 1 \u00B7 0 files added", ""},
        {p(1, 1, -1, -1, 1, 9), 5000, "Project 1 of 1 \u00B7 1 file added", ""},
        // Too early to tell the time left.
        {p(2, 5, 5000, 3 * 1048576, 1234, 1048576), 1500,
         "Project 2 of 5 \u00B7 1,234 of 5,000 files \u00B7 1.00 MiB of 3.00 MiB",
         "33% \u00B7 project 2 of 5"},
        // A third done in the 10 s since the first byte: 20 s to go, however
        // long the pre-walk took before it.
        {p(2, 5, 5000, 3 * 1048576, 1234, 1048576), 10000,
         "Project 2 of 5 \u00B7 1,234 of 5,000 files \u00B7 1.00 MiB of 3.00 MiB \u00B7 about 20 s "
         "left",
         "33% \u00B7 project 2 of 5"},
        // A tenth done in 3 minutes: 27 minutes to go.
        {p(1, 1, 10, 1000LL << 30, 1, 100LL << 30), 180000,
         "Project 1 of 1 \u00B7 1 of 10 files \u00B7 100 GiB of 1000 GiB \u00B7 about 27 min left",
         "10%"},
        // A schedule waiting for its next pass: nothing is left to wait for.
        {p(1, 1, 10, 3 * 1048576, 10, 3 * 1048576, false), 600000,
         "Project 1 of 1 \u00B7 10 of 10 files \u00B7 3.00 MiB of 3.00 MiB", "100%"},
        {p(2, 2, 10, 3 * 1048576, 5, 1048576, false), 600000,
         "Project 2 of 2 \u00B7 5 of 10 files \u00B7 1.00 MiB of 3.00 MiB",
         "33% \u00B7 project 2 of 2"},
        // Only empty files: measured by files.
        {p(1, 2, 4, 0, 1, 0), -1, "Project 1 of 2 \u00B7 1 of 4 files \u00B7 0 B of 0 B",
         "25% \u00B7 project 1 of 2"},
        // Nothing to add at all is done at once.
        {p(1, 1, 0, 0, 0, 0), -1, "Project 1 of 1 \u00B7 0 of 0 files \u00B7 0 B of 0 B", "100%"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.sinceFirstByteMs >= 0)
            c.progress.firstByteAt = now - milliseconds(c.sinceFirstByteMs);
        EXPECT_EQ(progressText(c.progress, now), c.text);
        EXPECT_EQ(progressTitle(c.progress), c.title);
        // A run that has ended tells no time left.
        const QString ended = progressText(c.progress, std::nullopt);
        EXPECT_FALSE(ended.contains(QStringLiteral(" left")));
        EXPECT_TRUE(c.text.startsWith(ended));
    }
    EXPECT_EQ(formatBytes(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatBytes(1536), QStringLiteral("1.50 KiB"));
    EXPECT_EQ(formatBytes(200 * 1048576 + 1), QStringLiteral("200 MiB"));
    EXPECT_EQ(timeLeftText(3 * 3600 + 125), QStringLiteral("about 3 h 2 min left"));
}

// The main window's call passes its own clock: the estimate takes the first
// byte's time from the progress whatever that clock says, and 0 (a run that
// has ended) still asks for none.
TEST(RunProgressText, TheFrontEndsClockNoLongerSetsTheRate) {
    RunProgress r;
    r.project = r.projects = 1;
    r.files = 3;
    r.bytes = 3000;
    r.filesDone = 1;
    r.bytesDone = 1000;
    r.working = true;
    r.firstByteAt = std::chrono::steady_clock::now() - std::chrono::hours(1);
    // An hour for a third: two hours left, not the twenty a day-long clock
    // from the project's start would give.
    EXPECT_TRUE(
        progressText(r, 24 * 3600 * 1000LL).endsWith(QStringLiteral("about 2 h 0 min left")));
    EXPECT_FALSE(progressText(r, 0).contains(QStringLiteral(" left")));
}

namespace {

// Catches what the program would send to the desktop.
class NoticeCatcher {
public:
    NoticeCatcher() {
        m_old = DesktopNotice::setHandler([this](const DesktopNotice::Notice& n) {
            std::lock_guard lock(m_lock);
            m_notices.push_back(n);
        });
    }
    ~NoticeCatcher() { DesktopNotice::setHandler(m_old); }
    std::vector<DesktopNotice::Notice> notices() {
        std::lock_guard lock(m_lock);
        return m_notices;
    }

private:
    std::mutex m_lock;
    std::vector<DesktopNotice::Notice> m_notices;
    DesktopNotice::Handler m_old;
};

// A schedule's clock: each pause moves to the due time at once, until the
// second, which waits for real until the run is stopped.
class TwoPassClock : public ExportClock {
public:
    QDateTime now() override { return m_now; }
    void waitUntil(const QDateTime& due, RunReporter& reporter) override {
        if (++m_waits >= 2) {
            reporter.waitForStop(std::chrono::minutes(5));
            return;
        }
        m_now = due;
    }

private:
    QDateTime m_now{QDate(2026, 12, 17), QTime(10, 0)};
    std::atomic<int> m_waits{0};
};

// The window over E with the two-pass clock, notices caught, a run started.
struct ScheduledRun {
    explicit ScheduledRun(Env& e) : w(e) { w.main.setExportClock(&clock); }
    bool start() {
        if (!w.show())
            return false;
        click(&w.main, "CreateZIPFilesButton");
        return true;
    }
    NoticeCatcher catcher;
    TwoPassClock clock;
    Windows w;
};

bool idle(Windows& w) {
    return waitFor([&w] {
        return !w.main.running() && find<QPushButton>(&w.main, "CreateZIPFilesButton")->isEnabled();
    });
}

} // namespace

TEST(RunProgress, AScheduleShowsNoBusyBarWhileItWaitsAndAnnouncesEachPass) {
    Env e;
    const QString out = e.root.path() + QStringLiteral("/out");
    e.writeIni(projectRecords({{"A", "", true, true, e.makeSource(QStringLiteral("a"), 2)},
                               {"B", "", true, true, e.makeSource(QStringLiteral("b"), 1)}}) +
               QStringList{"OutDir=" + out, "ExportPeriod=Every", "Minutes=1"});
    ScheduledRun run(e);
    auto& [catcher, clock, w] = run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return catcher.notices().size() >= 2; }));
    // Waiting for the third pass: no bar, the plain title.
    ASSERT_TRUE(waitFor([&] { return !find<QProgressBar>(&w.main, "ProgressBar")->isVisible(); }));
    EXPECT_TRUE(w.main.running());
    EXPECT_EQ(w.main.windowTitle(), QStringLiteral("Quarvex 1.34"));
    for (const DesktopNotice::Notice& n : catcher.notices()) {
        EXPECT_EQ(n.summary, QStringLiteral("Scheduled build done"));
        EXPECT_EQ(n.body, QStringLiteral("2 projects built."));
        EXPECT_FALSE(n.failed);
    }
    EXPECT_EQ(w.main.zipList().count(), 4);
    // Stopped by the user: no further notice.
    click(&w.main, "StopButton");
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(catcher.notices().size(), 2u);
}

TEST(RunProgress, AScheduledBuildThatFailsSendsACriticalNoticeWithTheError) {
    Env e;
    const QString gone = e.root.path() + QStringLiteral("/gone");
    e.writeIni(projectRecords({{"A", "", true, true, gone}}) +
               QStringList{"OutDir=" + e.root.path() + "/out", "ExportPeriod=Every", "Minutes=5"});
    ScheduledRun run(e);
    auto& [catcher, clock, w] = run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(idle(w));
    const auto notices = catcher.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].summary, QStringLiteral("Build failed"));
    EXPECT_TRUE(notices[0].failed);
    EXPECT_EQ(notices[0].body, QStringLiteral("Source folder \"%1\" doesn't exist.").arg(gone));
}

TEST(RunProgress, ABuildNowIsAnnouncedOnlyWhenTheWindowIsNotActive) {
    Env e;
    e.writeIni(projectRecords({{"A", "", true, true, e.makeSource(QStringLiteral("a"), 3)}}) +
               QStringList{"OutDir=" + e.root.path() + "/out"});
    NoticeCatcher catcher;
    Windows w(e);
    ASSERT_TRUE(w.show());
    w.main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.main));
    click(&w.main, "CreateZIPFilesButton");
    ASSERT_TRUE(idle(w));
    EXPECT_TRUE(catcher.notices().empty());

    // The user went on to another window while it ran.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    click(&w.main, "CreateZIPFilesButton");
    ASSERT_TRUE(idle(w));
    const auto notices = catcher.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].summary, QStringLiteral("Build done"));
    EXPECT_EQ(notices[0].body,
              QStringLiteral("Project 1 of 1 \u00B7 3 of 3 files \u00B7 12 B of 12 B"));
}

namespace {

// The notification service's side of the call, as a desktop shell has it.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList calls;
    uchar urgency = 0;
public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        (void)replaces, (void)icon, (void)actions, (void)timeout;
        calls << app + u'|' + summary + u'|' + body;
        urgency = hints.value(QStringLiteral("urgency")).value<uchar>();
        return 1;
    }
};

} // namespace

TEST(DesktopNotice, ReachesTheNotificationServiceOverDBus) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is installed by scripts/install-dependencies";
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(address, QStringLiteral("qx-notification-service"));
        QDBusConnection program =
            QDBusConnection::connectToBus(address, QStringLiteral("qx-notification-client"));
        ASSERT_TRUE(service.isConnected());
        NotificationService server;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(DesktopNotice::send(
            program, {QStringLiteral("Build failed"), QStringLiteral("Disk full."), true}));
        ASSERT_TRUE(waitFor([&] { return !server.calls.isEmpty(); }));
        EXPECT_EQ(server.calls, QStringList{QStringLiteral("Quarvex|Build failed|Disk full.")});
        EXPECT_EQ(server.urgency, 2);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("qx-notification-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("qx-notification-client"));
    bus.kill();
    bus.waitForFinished();
}

#include "RunProgressTest.moc"
