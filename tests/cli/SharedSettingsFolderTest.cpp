// One settings folder shared by several programs at once: real quarvex-cli
// runs, and this process saving through the desktop program's settings code
// or editing qx.ini as another tool would. No program may lose another's
// projects, history entries or version steps, and a file that cannot be read
// whole is never written over.

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/SettingsData.h"
#include "store/SettingsLocation.h"
#include "store/ValueProtection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "QxTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using qxtest::cli::CliResult;
using qxtest::cli::finish;
using qxtest::cli::lines;

// Both ends are included: versionRange(1, 3) gives 1.0.1, 1.0.2, 1.0.3, and a from above to gives
// an empty list.
QStringList versionRange(int from, int to) {
    QStringList v;
    for (int i = from; i <= to; ++i)
        v << QStringLiteral("1.0.%1").arg(i);
    return v;
}

// Keeps the order in which the project holds its patterns, so a comparison with the result also
// fails when patterns were swapped.
QStringList patternFiles(const Project& p) {
    QStringList files;
    for (const SourcePattern& pattern : p.patterns())
        files << pattern.files;
    return files;
}

// Puts this process and the runs it starts on the same settings folder. The helpers write the
// files in their plain text form, start runs on them, and read them back through SettingsData, so
// a test can interleave both kinds of access and then compare what is left.
class SharedSettings : public qxtest::cli::Folders {
protected:
    // The order matters: the base class must run first because the paths below are built from
    // m_root and m_settings, and the environment must be set before the location is parsed and the
    // key object is made.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(qxtest::cli::Folders::SetUp());
        // The settings code in this process looks where the runs look.
        m_home = std::make_unique<qxtest::ScopedEnv>("HOME", m_root + QStringLiteral("/home"));
        m_config = std::make_unique<qxtest::ScopedEnv>("XDG_CONFIG_HOME",
                                                       m_root + QStringLiteral("/config"));
        m_data =
            std::make_unique<qxtest::ScopedEnv>("XDG_DATA_HOME", m_root + QStringLiteral("/data"));
        // The folder goes through the same -settingsdir option that the runs get, so that both
        // sides name one place. The list given to parse starts with a program name, which the
        // argument lists for QProcess leave out.
        m_location = CommandLine::parse(
                         {QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), m_settings},
                         Platform::executableFolder())
                         .location;
        // The user's own key, as the runs find it under HOME.
        m_keys = std::make_unique<ValueProtection>();
    }

    QString iniPath() const { return m_settings + QStringLiteral("/qx.ini"); }
    QString historyPath() const { return m_settings + QStringLiteral("/ziplist.txt"); }

    // Names are padded to four digits: makeFiles(3) writes f0000.txt to f0002.txt, holding "file
    // 0" to "file 2". A second call with another extension adds files beside the first ones.
    void makeFiles(int count, const QString& ext = QStringLiteral("txt")) const {
        for (int i = 0; i < count; ++i)
            qxtest::writeBytes(m_src + QStringLiteral("/f%1.").arg(i, 4, 10, QLatin1Char('0')) +
                                   ext,
                               QByteArray("file ") + QByteArray::number(i));
    }

    // Record N: a ticked, shown project over Src with the given patterns (no
    // sub folders), built into {OutDir} as {ProjectName}-{Ver}.zip over any
    // older one, its version 1.0.0 stepped by every build.
    QStringList projectLines(int n, const QString& name, const QStringList& patterns) const {
        // n is the record's place in qx.ini, counted from 1. The caller must keep it in step with
        // the position in the list given to iniLines, since the number is written into every key
        // here.
        const QString p = QStringLiteral("ZIPProjects[%1].").arg(n);
        QStringList l{p + QStringLiteral("ProjectName=") + name,
                      p + QStringLiteral("Version=1.0.0"), p + QStringLiteral("VerAutoInc=1"),
                      p + QStringLiteral("SourceFolder=") + m_src,
                      p + QStringLiteral("SourceFilesN=%1").arg(patterns.size())};
        // k counts from 0 but the keys count from 1, so two patterns become SourceFiles[1] and
        // SourceFiles[2] under SourceFilesN=2.
        for (qsizetype k = 0; k < patterns.size(); ++k)
            l << p + QStringLiteral("SourceFiles[%1]=").arg(k + 1) + patterns[k]
              << p + QStringLiteral("SourceSubFolders[%1]=No").arg(k + 1);
        // {OutDir} is resolved by the OutDir line that iniLines adds. Because the version is
        // stepped by the build, the first archive of a project P is P-1.0.1.zip, not P-1.0.0.zip.
        l << p + QStringLiteral("OutputFolder={OutDir}")
          << p + QStringLiteral("ZIPFileName={ProjectName}-{Ver}.zip")
          << p + QStringLiteral("Overwrite=1") << p + QStringLiteral("Checked=1")
          << p + QStringLiteral("Visible=1");
        return l;
    }

    // qx.ini: the count, the records, OutDir=Out, then Tail.
    QStringList iniLines(const QList<QStringList>& records, const QStringList& tail = {}) const {
        // The count comes from the list itself, so a file made here is consistent; the damage
        // tests break it afterwards by replacing single lines.
        QStringList l{QStringLiteral("ZIPProjectsN=%1").arg(records.size())};
        for (const QStringList& r : records)
            l << r;
        return l << QStringLiteral("OutDir=") + m_out << tail;
    }

    // ziplist.txt with Count entries of an older project.
    static QStringList historyLines(int count) {
        // Entry i has version 0.i and the project name Old, which keeps these entries apart from
        // those a run adds for P. Each entry takes five lines, so 22 entries make 111 lines with
        // the count.
        QStringList l{QStringLiteral("ZIPListN=%1").arg(count)};
        for (int i = 1; i <= count; ++i) {
            const QString p = QStringLiteral("ZIPList[%1].").arg(i);
            l << p + QStringLiteral("ProjectName=Old") << p + QStringLiteral("Version=0.%1").arg(i)
              << p + QStringLiteral("FileName=Old-0.%1.zip").arg(i)
              << p + QStringLiteral("ZIPFolder=/old") << p + QStringLiteral("FileDate=01.02.2025");
        }
        return l;
    }

    // As a user's editor writes them: LF line ends, no mark.
    static void writeLines(const QString& path, const QStringList& l) {
        // A failed assertion here leaves only this helper, and the calling test goes on. The extra
        // line end after the join closes the last line as well.
        ASSERT_TRUE(qxtest::writeBytes(path, (l.join(u'\n') + u'\n').toUtf8()));
    }

    // The three folders must be the same as those set in SetUp; otherwise a run would look for its
    // user data and key somewhere else than this process does.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
        return env;
    }

    // The caller owns the process and may start several before waiting for any of them. The
    // environment has to be set before the start to have an effect. The function returns void
    // because ASSERT_TRUE needs that.
    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(QX_CLI_BINARY), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // For tests that need no interleaving: it returns after finish has collected the exit code and
    // the output, so the files can be compared straight away.
    CliResult Run(const QStringList& args, int deadline = 120000) const {
        QProcess p;
        start(p, args);
        return finish(p, deadline);
    }

    QStringList startArgs(const QString& names) const {
        return {QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-start"), names};
    }

    // Both files as the desktop program reads them; a file that cannot be
    // read whole fails the test.
    static bool load(SettingsData& data) {
        // The exception is turned into a recorded failure and a false result, because ADD_FAILURE
        // does not leave the function. Callers wrap the call in ASSERT_TRUE to stop there instead
        // of checking half-loaded data.
        try {
            data.loadSettings(ReadMode::Strict);
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
    }

    // A project as the desktop program's editor makes it.
    std::unique_ptr<Project> newProject(const QString& name) const {
        // The pattern is *.md, while the projects being built in these tests start with *.txt, so
        // a mix-up of patterns between records would show. Ownership passes to the caller, who
        // hands the project to addProject.
        auto p = std::make_unique<Project>();
        p->setProjectName(name);
        p->setSourceFolder(m_src);
        p->patterns().push_back({.files = QStringLiteral("*.md")});
        p->setOutputFolder(QStringLiteral("{OutDir}"));
        p->setZipFileName(QStringLiteral("{ProjectName}.zip"));
        return p;
    }

    // The versions of Project's history entries, in file order; each entry
    // must name the archive of its version.
    static QStringList entryVersions(const SettingsData& data, const QString& project) {
        // A wrong archive name is recorded without ending the loop, so the returned list stays
        // complete. For project P, an entry with version 1.0.3 must name P-1.0.3.zip.
        QStringList v;
        for (int i = 0; i < data.history().count(); ++i) {
            const HistoryEntry* e = data.history().getZipFile(i);
            if (e->projectName() != project)
                continue;
            v << e->version();
            EXPECT_EQ(e->fileName(), project + u'-' + e->version() + QStringLiteral(".zip"));
        }
        return v;
    }

    // Hidden files are listed too, so a leftover under a dotted name would make the comparison
    // fail. The list is sorted here so that it does not depend on the order entryList gives.
    QStringList archiveNames() const {
        QStringList names = QDir(m_out).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    // Held by pointer because the values depend on m_root, which is known only once the base class
    // has been set up. The same goes for m_keys, which must be made after HOME has been
    // redirected.
    std::unique_ptr<qxtest::ScopedEnv> m_home, m_config, m_data;
    SettingsLocation m_location;
    std::unique_ptr<ValueProtection> m_keys;
};

TEST_F(SharedSettings, ConcurrentRunsAndADesktopSaveLoseNoVersionStepProjectOrEntry) {
    makeFiles(3);
    writeLines(iniPath(),
               iniLines({projectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})}));
    // Every round holds two runs and one desktop save, so six rounds must end with 12 version
    // steps, 12 history entries, 12 archives and 6 added projects.
    constexpr int kRounds = 6;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        // The desktop program has read the files before the runs start, and
        // saves an edit once the first run has read them too and begun.
        SettingsData desktop(m_location, *m_keys);
        // Loaded before the runs start, so this copy is out of date by the time it is saved. In
        // round 1 it still holds version 1.0.0 while the runs move the file on to 1.0.2.
        ASSERT_TRUE(load(desktop));
        QProcess first;
        QProcess second;
        start(first, startArgs(QStringLiteral("P")));
        start(second, startArgs(QStringLiteral("P")));
        // Waits for the first output of one run only; how far the second has come is left open.
        // The result is not checked, since a run that fails is reported by the exit code checks
        // below.
        first.waitForReadyRead(30000);
        Project* p = desktop.projects().findProject(QStringLiteral("P"));
        ASSERT_NE(p, nullptr);
        // The edit touches the very project whose version the runs are stepping, so the save has
        // to merge within one record: the new group name must go in without setting the version
        // back.
        p->setGroupName(QStringLiteral("Group%1").arg(round));
        desktop.projects().addProject(newProject(QStringLiteral("Extra%1").arg(round)));
        EXPECT_NO_THROW(desktop.saveSettings());
        // Both runs must have ended before the next round loads the files, or the desktop copy of
        // that round would start from an unknown state.
        for (QProcess* run : {&first, &second}) {
            const CliResult r = finish(*run);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
        }
    }

    SettingsData result(m_location, *m_keys);
    ASSERT_TRUE(load(result));
    const Project* p = result.projects().findProject(QStringLiteral("P"));
    ASSERT_NE(p, nullptr);
    // Two runs in each of six rounds, starting from 1.0.0. The last number goes from 9 to 10
    // without carrying over into the middle one.
    EXPECT_EQ(p->version(), QStringLiteral("1.0.12"));
    EXPECT_EQ(p->groupName(), QStringLiteral("Group6"));
    EXPECT_EQ(result.projects().count(), 1 + kRounds);
    for (int round = 1; round <= kRounds; ++round) {
        const Project* extra = result.projects().findProject(QStringLiteral("Extra%1").arg(round));
        ASSERT_NE(extra, nullptr) << round;
        EXPECT_EQ(patternFiles(*extra), QStringList{QStringLiteral("*.md")});
    }
    // The order in which two concurrent runs add their entries is not fixed, so the versions are
    // compared as sets. A set hides duplicates, which is why the size is checked first: 12 entries
    // with 1.0.4 twice would lack another version, and 13 would fail on size.
    const QStringList versions = entryVersions(result, QStringLiteral("P"));
    const QStringList expected = versionRange(1, 2 * kRounds);
    EXPECT_EQ(versions.size(), 2 * kRounds) << versions.join(u' ').toStdString();
    EXPECT_EQ(QSet<QString>(versions.cbegin(), versions.cend()),
              QSet<QString>(expected.cbegin(), expected.cend()))
        << versions.join(u' ').toStdString();
    EXPECT_EQ(result.history().count(), 2 * kRounds);
    // Sorted as text, like archiveNames: P-1.0.1.zip comes first, then P-1.0.10.zip to
    // P-1.0.12.zip, and only then P-1.0.2.zip. The numeric order of expected would not match.
    QStringList archives;
    for (const QString& v : expected)
        archives << QStringLiteral("P-") + v + QStringLiteral(".zip");
    archives.sort();
    EXPECT_EQ(archiveNames(), archives);
}

TEST_F(SharedSettings, ExportSavesEachPassBeforeItWaitsAndAStopKeepsIt) {
    makeFiles(2);
    writeLines(iniPath(),
               iniLines({projectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})},
                        {QStringLiteral("ExportPeriod=Every"), QStringLiteral("Minutes=1")}));
    // The second pass is due when the clock enters the minute after the
    // first: start early in a minute, so that the export is still waiting
    // after its first pass when the files are looked at.
    while (QTime::currentTime().second() >= 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QProcess p;
    start(p, {QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-export")});
    QByteArray out;
    // The output is gathered across reads because the awaited words may arrive in two pieces. The
    // loop also ends when the process stops or stays silent for 30 seconds, and the assertion
    // below then shows what had arrived.
    while (!out.contains("Waiting for") && p.state() == QProcess::Running &&
           p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("Waiting for")) << out.constData();

    // Run twice with the same expectations, before and after the stop, so the stop may neither
    // lose the saved pass nor add to it. An assertion that fails inside leaves only the lambda;
    // the trace tells which of the two calls it was.
    const auto expectFirstPassSaved = [&](const char* when) {
        SCOPED_TRACE(when);
        SettingsData data(m_location, *m_keys);
        ASSERT_TRUE(load(data));
        const Project* project = data.projects().findProject(QStringLiteral("P"));
        ASSERT_NE(project, nullptr);
        // A second pass would have made this 1.0.2 and added another entry, so the check also
        // confirms that the export is still in its first wait.
        EXPECT_EQ(project->version(), QStringLiteral("1.0.1"));
        EXPECT_EQ(entryVersions(data, QStringLiteral("P")), QStringList{QStringLiteral("1.0.1")});
        ASSERT_EQ(data.history().count(), 1);
        EXPECT_EQ(data.history().getZipFile(0)->zipFolder(), m_out);
    };
    expectFirstPassSaved("while the export waits");
    // By default SIGHUP ends a process, which QProcess reports as a crash exit. A normal exit with
    // code 0 therefore means that the run handled the signal and shut down by itself.
    ASSERT_EQ(::kill(pid_t(p.processId()), SIGHUP), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    expectFirstPassSaved("after the stop");
    EXPECT_EQ(archiveNames(), QStringList{QStringLiteral("P-1.0.1.zip")});
}

TEST_F(SharedSettings, ExportIntervalUnderAMinuteIsRefusedWithTheFilesUntouched) {
    makeFiles(1);
    writeLines(historyPath(), historyLines(3));
    // Zero and a negative number stand for the two ways to fall below the smallest allowed
    // interval, which is 1.
    for (const char* minutes : {"0", "-5"}) {
        SCOPED_TRACE(minutes);
        writeLines(iniPath(),
                   iniLines({projectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})},
                            {QStringLiteral("ExportPeriod=Every"),
                             QStringLiteral("Minutes=") + QString::fromLatin1(minutes)}));
        // Taken after the files are written and before the run, so the later comparison is byte
        // for byte and would notice even a rewrite with equal settings.
        const QByteArray ini = qxtest::readBytes(iniPath());
        const QByteArray history = qxtest::readBytes(historyPath());
        const CliResult r =
            Run({QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-export")});
        // A refused setting gives exit code 2, while a settings file that cannot be read whole
        // gives 1 in the damage tests. The missing output folder shows that the refusal comes
        // before any building.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("The export interval must be at least 1 minute.")))
            << r.err.toStdString();
        EXPECT_EQ(r.out, QStringList());
        EXPECT_FALSE(QFileInfo::exists(m_out));
        EXPECT_EQ(qxtest::readBytes(iniPath()), ini);
        EXPECT_EQ(qxtest::readBytes(historyPath()), history);
    }
}

// Settings with two projects (P with two patterns) and a history of 22
// entries; Q's name is not ASCII.
class SharedSettingsFiles : public SharedSettings {
protected:
    QStringList goodIni() const {
        return iniLines({projectLines(1, QStringLiteral("P"),
                                      {QStringLiteral("*.txt"), QStringLiteral("*.md")}),
                         projectLines(2, QStringLiteral("Übersicht"), {QStringLiteral("*.txt")})});
    }
};

// Describes one edit to an otherwise good file and the complaint it must cause. The line fields
// are compared with whole lines, so they have to match the text made by projectLines and
// historyLines exactly.
struct DamageCase {
    const char* name;
    bool inHistory;       // the damaged file: ziplist.txt, else qx.ini
    const char* line;     // a line of the good file...
    const char* becomes;  // ...replaced by these ("\n" between; empty: removed)
    const char* reported; // the line the message names
};

class UnreadableFiles : public SharedSettingsFiles,
                        public ::testing::WithParamInterface<DamageCase> {};

TEST_P(UnreadableFiles, StopTheRunNamingTheLineAndAreLeftByteForByte) {
    const DamageCase& c = GetParam();
    makeFiles(2);
    QStringList damaged = c.inHistory ? historyLines(22) : goodIni();
    // The assertion guards the table: if the helpers change their wording, a case fails here
    // instead of testing an undamaged file.
    const qsizetype at = damaged.indexOf(QString::fromUtf8(c.line));
    ASSERT_GE(at, 0);
    damaged.removeAt(at);
    const QString becomes = QString::fromUtf8(c.becomes);
    // Splitting an empty string would still give one empty piece and so insert a blank line; the
    // check makes an empty replacement a true removal. Counting k up keeps several new lines in
    // their given order.
    if (!becomes.isEmpty())
        for (qsizetype k = 0; const QString& l : becomes.split(u'\n'))
            damaged.insert(at + k++, l);
    const qsizetype reported = damaged.indexOf(QString::fromUtf8(c.reported));
    ASSERT_GE(reported, 0);
    const QString path = c.inHistory ? historyPath() : iniPath();
    writeLines(iniPath(), c.inHistory ? goodIni() : damaged);
    writeLines(historyPath(), c.inHistory ? damaged : historyLines(22));
    const QByteArray ini = qxtest::readBytes(iniPath());
    const QByteArray history = qxtest::readBytes(historyPath());

    // Only P is asked for, yet damage in the record of another project or in the history must stop
    // the run as well.
    const CliResult r = Run(startArgs(QStringLiteral("P")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringList());
    const QString head = QStringLiteral("quarvex-cli: Cannot read \"%1\" whole: line %2 (\"%3\"): ")
                             .arg(path)
                             .arg(reported + 1)
                             .arg(QString::fromUtf8(c.reported));
    EXPECT_TRUE(r.err.startsWith(head)) << r.err.toStdString() << "\nexpected:\n"
                                        << head.toStdString();
    EXPECT_TRUE(r.err.endsWith(QStringLiteral(". Nothing is written over it.\n")))
        << r.err.toStdString();
    // The whole complaint is a single line, so one fault does not set off a series of follow-up
    // messages.
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_out));
    EXPECT_EQ(qxtest::readBytes(iniPath()), ini);
    EXPECT_EQ(qxtest::readBytes(historyPath()), history);
}

// A missing count is to be reported at the first line of the highest numbered record, such as
// ZIPList[22]. A count that is present but unusable is reported at its own line: 0x2 is refused
// although it would mean 2, and 99999999999 does not fit into 32 bits.
const DamageCase kDamage[] = {
    {"ProjectCountMissing", false, "ZIPProjectsN=2", "", "ZIPProjects[2].ProjectName=Übersicht"},
    {"ProjectCountNameWithBlanks", false, "ZIPProjectsN=2", "ZIPProjectsN = 2",
     "ZIPProjects[2].ProjectName=Übersicht"},
    {"ProjectCountHex", false, "ZIPProjectsN=2", "ZIPProjectsN=0x2", "ZIPProjectsN=0x2"},
    {"ProjectCountNegative", false, "ZIPProjectsN=2", "ZIPProjectsN=-5", "ZIPProjectsN=-5"},
    {"PatternCountNegative", false, "ZIPProjects[1].SourceFilesN=2",
     "ZIPProjects[1].SourceFilesN=-1", "ZIPProjects[1].SourceFilesN=-1"},
    {"PatternCountHuge", false, "ZIPProjects[1].SourceFilesN=2",
     "ZIPProjects[1].SourceFilesN=99999999999", "ZIPProjects[1].SourceFilesN=99999999999"},
    {"ProjectBeyondTheCount", false, "ZIPProjects[2].Visible=1",
     "ZIPProjects[2].Visible=1\nZIPProjects[3].ProjectName=R\nZIPProjects[3].SourceFilesN=0",
     "ZIPProjects[3].ProjectName=R"},
    {"HistoryCountMissing", true, "ZIPListN=22", "", "ZIPList[22].ProjectName=Old"},
};
// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Damage, UnreadableFiles, ::testing::ValuesIn(kDamage),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(SharedSettingsFiles, Utf16SettingsAreBuiltFromAndRewrittenWhole) {
    makeFiles(2);
    makeFiles(1, QStringLiteral("md"));
    struct Encoding {
        const char* name;
        QStringConverter::Encoding codec;
        bool mark;
    };
    // The two cases without a mark require the byte order to be recognised from the text itself.
    for (const Encoding& e : {Encoding{"LE with mark", QStringConverter::Utf16LE, true},
                              Encoding{"LE without mark", QStringConverter::Utf16LE, false},
                              Encoding{"BE without mark", QStringConverter::Utf16BE, false}}) {
        SCOPED_TRACE(e.name);
        // A fresh encoder for each case, since an encoder keeps state and writes its mark only at
        // the start of its output.
        QStringEncoder encode(e.codec, e.mark ? QStringConverter::Flag::WriteBom
                                              : QStringConverter::Flag::Default);
        const QByteArray bytes =
            encode(goodIni().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        ASSERT_TRUE(qxtest::writeBytes(iniPath(), bytes));
        // Written anew for every encoding, so that the count checked below is 22 old entries plus
        // one in each pass.
        writeLines(historyPath(), historyLines(22));

        const CliResult r = Run(startArgs(QStringLiteral("P")));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/P-1.0.1.zip")));
        // Whatever the encoding was, the run writes the file back as UTF-8 with a mark. The
        // non-ASCII project name checked below shows that the conversion kept the text.
        EXPECT_TRUE(qxtest::readBytes(iniPath()).startsWith("\xEF\xBB\xBF"));
        SettingsData data(m_location, *m_keys);
        ASSERT_TRUE(load(data));
        ASSERT_EQ(data.projects().count(), 2);
        const Project* p = data.projects().getProject(0);
        EXPECT_EQ(p->projectName(), QStringLiteral("P"));
        EXPECT_EQ(p->version(), QStringLiteral("1.0.1"));
        EXPECT_EQ(patternFiles(*p), (QStringList{QStringLiteral("*.txt"), QStringLiteral("*.md")}));
        const Project* q = data.projects().getProject(1);
        EXPECT_EQ(q->projectName(), QStringLiteral("Übersicht"));
        // The run was asked to build P alone, so the other project must come through the rewrite
        // with its version unstepped.
        EXPECT_EQ(q->version(), QStringLiteral("1.0.0"));
        EXPECT_EQ(patternFiles(*q), QStringList{QStringLiteral("*.txt")});
        EXPECT_EQ(data.history().count(), 23);
        // Every pass builds P-1.0.1.zip again, because the settings start from 1.0.0 each time.
        // Without the removal, the archive of an earlier pass would satisfy the check of the next
        // one.
        QDir(m_out).removeRecursively();
    }
}

// Adds project Name to qx.ini as another tool would: under the lock the
// programs share, reading the file as it stands and writing it back whole.
// Not waiting for ever: a run that kept the lock through its build would
// block on its full output pipe while this waits for the lock.
bool addProjectAsAnotherTool(const QString& iniPath, const QStringList& record) {
    // The lock is taken on a separate file beside qx.ini, created if it is not there yet. It stays
    // in place afterwards, since removing it could leave two programs holding locks on different
    // files.
    const int fd = ::open(QFile::encodeName(iniPath + QStringLiteral(".lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open the lock file";
        return false;
    }
    bool locked = false;
    // The lock is tried before the deadline is looked at, so there is at least one attempt, then
    // one about every 10 milliseconds for up to 30 seconds.
    for (QDeadlineTimer deadline(30000);
         !(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && !deadline.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (locked) {
        // Loading, changing and saving must all happen under the lock. If a run saved between the
        // load and the save, its version step would be overwritten.
        NameValueList lst;
        lst.loadFromFile(iniPath);
        for (const QString& line : record) {
            // Split at the first equals sign, so that a value may contain further ones.
            const qsizetype eq = line.indexOf(u'=');
            lst.setValue(line.left(eq), line.mid(eq + 1));
        }
        // The count must rise together with the new record, here from 1 to 2, because a record
        // beyond the count makes the file unreadable in strict mode.
        lst.setValue(QStringLiteral("ZIPProjectsN"),
                     QString::number(lst.getValue(QStringLiteral("ZIPProjectsN")).toInt() + 1));
        lst.saveToFile(iniPath);
        ::flock(fd, LOCK_UN);
    } else {
        ADD_FAILURE() << "the settings lock was held in the middle of a build";
    }
    ::close(fd);
    return locked;
}

TEST_F(SharedSettings, AProjectAddedWhileABuildRunsIsKeptByTheRunsSaves) {
    // There must be enough files for their output lines to fill the pipe. With too few, the run
    // could finish before the edit and the test would no longer cover a build in progress.
    makeFiles(3000);
    writeLines(iniPath(),
               iniLines({projectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})}));
    QProcess p;
    start(p, startArgs(QStringLiteral("P")));
    // Reading stops at the first archived file, so the run soon blocks on
    // its full output pipe: the edit lands in the middle of the build, after
    // the run has read the settings and stepped the version.
    QByteArray out;
    while (!out.contains("ZIP: ") && p.state() == QProcess::Running && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ZIP: ")) << out.constData();
    // Numbered 2 because P is record 1; the helper raises the count to match.
    ASSERT_TRUE(addProjectAsAnotherTool(
        iniPath(), projectLines(2, QStringLiteral("Added"), {QStringLiteral("*.md")})));
    // Reading the remaining output frees the blocked run, which then goes on to its later saves.
    // Those must take in the project that was added after the run loaded its settings.
    const CliResult r = finish(p);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // out may end in the middle of a line that r.out goes on with.
    EXPECT_EQ((out + r.out.join(u'\n').toUtf8()).count("ZIP: "), 3000);

    SettingsData data(m_location, *m_keys);
    ASSERT_TRUE(load(data));
    const Project* added = data.projects().findProject(QStringLiteral("Added"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(patternFiles(*added), QStringList{QStringLiteral("*.md")});
    EXPECT_EQ(added->sourceFolder(), m_src);
    const Project* built = data.projects().findProject(QStringLiteral("P"));
    ASSERT_NE(built, nullptr);
    // Exactly one step and one entry: the other tool's rewrite kept the version already stepped,
    // and the later saves did not step it again.
    EXPECT_EQ(built->version(), QStringLiteral("1.0.1"));
    EXPECT_EQ(entryVersions(data, QStringLiteral("P")), QStringList{QStringLiteral("1.0.1")});
}

} // namespace
