// What the main window tells about a run while it goes and when it ends:
// the progress line, bar and title, and desktop notices for a user who is
// not looking. Real builds over real folders; notices are caught where the
// program hands them to D-Bus, and one goes over a real private bus.

#include "MainWindowSupport.h"
#include "engine/ExportLoop.h"
#include "ui/DesktopNotice.h"
#include "ui/RunProgressText.h"
#include "ui/ShellOpen.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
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

// Another window that the user went on to, so the main window is not the
// active one: only then are notices sent.
bool lookAway(QWidget& other) {
    other.show();
    other.activateWindow();
    return QTest::qWaitForWindowActive(&other);
}

// The window over E with the two-pass clock, notices caught, a run started
// while the user looks at another window.
struct ScheduledRun {
    explicit ScheduledRun(Env& e) : w(e) { w.main.setExportClock(&clock); }
    bool start() {
        if (!w.show() || !lookAway(other))
            return false;
        click(&w.main, "CreateZIPFilesButton");
        return true;
    }
    NoticeCatcher catcher;
    TwoPassClock clock;
    Windows w;
    QWidget other;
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
    auto& [catcher, clock, w, other] = run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return catcher.notices().size() >= 2; }));
    // Waiting for the third pass: no bar, the plain title.
    ASSERT_TRUE(waitFor([&] { return !find<QProgressBar>(&w.main, "ProgressBar")->isVisible(); }));
    EXPECT_TRUE(w.main.running());
    EXPECT_EQ(w.main.windowTitle(), QStringLiteral("Quarvex 1.34"));
    for (const DesktopNotice::Notice& n : catcher.notices()) {
        EXPECT_EQ(n.summary, QStringLiteral("Scheduled build done"));
        EXPECT_EQ(n.body, QStringLiteral("Built: A, B."));
        EXPECT_FALSE(n.failed);
        EXPECT_EQ(n.folder, out);
    }
    EXPECT_EQ(w.main.zipList().count(), 4);
    // Stopped by the user: no further notice.
    click(&w.main, "StopButton");
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(catcher.notices().size(), 2u);
}

// A failed project no longer ends the schedule: each pass says what failed
// and why, and the next pass tries again.
TEST(RunProgress, AScheduledPassThatFailsSendsACriticalNoticeAndTheScheduleGoesOn) {
    Env e;
    const QString gone = e.root.path() + QStringLiteral("/gone");
    const QString out = e.root.path() + QStringLiteral("/out");
    e.writeIni(projectRecords({{"A", "", true, true, gone},
                               {"B", "", true, true, e.makeSource(QStringLiteral("b"), 1)}}) +
               QStringList{"OutDir=" + out, "ExportPeriod=Every", "Minutes=5"});
    ScheduledRun run(e);
    auto& [catcher, clock, w, other] = run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return catcher.notices().size() >= 2; }));
    EXPECT_TRUE(w.main.running());
    for (const DesktopNotice::Notice& n : catcher.notices()) {
        EXPECT_EQ(n.summary, QStringLiteral("Scheduled build failed"));
        EXPECT_TRUE(n.failed);
        EXPECT_EQ(n.body, QStringLiteral("1 of 2 projects failed: A.\n"
                                         "Source folder \"%1\" doesn't exist.")
                              .arg(gone));
        EXPECT_EQ(n.folder, out);
    }
    // B was built in both passes.
    EXPECT_EQ(w.main.zipList().count(), 2);
    click(&w.main, "StopButton");
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(catcher.notices().size(), 2u);
}

TEST(RunProgress, NoNoticeOfAScheduledPassWhileTheWindowIsActive) {
    Env e;
    e.writeIni(projectRecords({{"A", "", true, true, e.makeSource(QStringLiteral("a"), 1)}}) +
               QStringList{"OutDir=" + e.root.path() + "/out", "ExportPeriod=Every", "Minutes=5"});
    NoticeCatcher catcher;
    TwoPassClock clock;
    Windows w(e);
    w.main.setExportClock(&clock);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(focusable(&w.main));
    click(&w.main, "CreateZIPFilesButton");
    // Both passes built, and the schedule waits.
    ASSERT_TRUE(waitFor([&] { return w.main.zipList().count() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !find<QProgressBar>(&w.main, "ProgressBar")->isVisible(); }));
    click(&w.main, "StopButton");
    ASSERT_TRUE(idle(w));
    EXPECT_TRUE(catcher.notices().empty());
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
    EXPECT_EQ(notices[0].body, QStringLiteral("Built: A."));
    EXPECT_EQ(notices[0].folder, e.root.path() + QStringLiteral("/out"));
}

namespace {

// The notification service's side of the call, as a desktop shell has it.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList calls;
    QStringList actions;
    uchar urgency = 0;
public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        (void)replaces, (void)icon, (void)timeout;
        calls << app + u'|' + summary + u'|' + body;
        this->actions = actions;
        urgency = hints.value(QStringLiteral("urgency")).value<uchar>();
        return uint(calls.size());
    }
};

// The signal the service sends when the user clicks a notice's action.
QDBusMessage actionInvoked(uint id, const char* action) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QString::fromLatin1(action);
    return signal;
}

// A private session bus (dbus-daemon) for the length of a test.
struct PrivateBus {
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address")});
        if (process.waitForReadyRead(10000))
            address = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~PrivateBus() {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
    QString address;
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
            program, {QStringLiteral("Build failed"), QStringLiteral("Disk full."), true, {}}));
        ASSERT_TRUE(waitFor([&] { return !server.calls.isEmpty(); }));
        EXPECT_EQ(server.calls, QStringList{QStringLiteral("Quarvex|Build failed|Disk full.")});
        EXPECT_EQ(server.urgency, 2);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("qx-notification-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("qx-notification-client"));
    bus.kill();
    bus.waitForFinished();
}

// "Open Folder" on a notice opens the folder it names through the program's
// one way of opening folders; the same signal for another notice does not.
TEST(DesktopNotice, OpenFolderActionOpensTheNoticesFolder) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty())
        << "dbus-daemon is installed by scripts/install-dependencies";
    QStringList opened;
    const ShellOpen::ShellHandler old =
        ShellOpen::setShellHandler([&](ShellOpen::ShellRequest r, const QString& target) {
            if (r == ShellOpen::ShellRequest::OpenFolder)
                opened << target;
            return true;
        });
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(bus.address, QStringLiteral("qx-action-service"));
        QDBusConnection program =
            QDBusConnection::connectToBus(bus.address, QStringLiteral("qx-action-client"));
        NotificationService server;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(
            DesktopNotice::send(program, {QStringLiteral("Build done"), QStringLiteral("Built: A."),
                                          false, QStringLiteral("/backups/a")}));
        ASSERT_TRUE(DesktopNotice::send(program, {QStringLiteral("Build failed"),
                                                  QStringLiteral("1 of 1 project failed: B."), true,
                                                  QStringLiteral("/backups/b")}));
        ASSERT_TRUE(waitFor([&] { return server.calls.size() == 2; }));
        EXPECT_EQ(server.actions,
                  (QStringList{QStringLiteral("open-folder"), QStringLiteral("Open Folder")}));
        // Another program's notice, then a click beside the action, then the
        // second notice's action.
        ASSERT_TRUE(service.send(actionInvoked(7, "open-folder")));
        ASSERT_TRUE(service.send(actionInvoked(1, "default")));
        ASSERT_TRUE(service.send(actionInvoked(2, "open-folder")));
        // The signals arrive in the order sent: a wrong open would come first.
        ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QStringList{QStringLiteral("/backups/b")});
        // A notice without a folder offers no action.
        ASSERT_TRUE(
            DesktopNotice::send(program, {QStringLiteral("Build done"), QString(), false, {}}));
        ASSERT_TRUE(waitFor([&] { return server.calls.size() == 3; }));
        EXPECT_EQ(server.actions, QStringList());
    }
    ShellOpen::setShellHandler(old);
    QDBusConnection::disconnectFromBus(QStringLiteral("qx-action-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("qx-action-client"));
}

#include "RunProgressTest.moc"
