// One settings folder shared by several programs at once: real quarvex-cli
// runs, and this process saving through the desktop program's settings code
// or editing qx.ini as another tool would. No program may lose another's
// projects, history entries or version steps, and a file that cannot be read
// whole is never written over.

#include "store/SettingsData.h"
#include "store/VHashedStringList.h"
#include "store/SettingsLocation.h"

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

using clitest::CliResult;
using clitest::Finish;
using clitest::Lines;

QStringList Versions(int From, int To) {
    QStringList v;
    for (int i = From; i <= To; ++i)
        v << QStringLiteral("1.0.%1").arg(i);
    return v;
}

class SharedSettings : public clitest::Folders {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(clitest::Folders::SetUp());
        // The settings code in this process looks where the runs look.
        m_home = std::make_unique<qxtest::ScopedEnv>("HOME", Root + QStringLiteral("/home"));
        m_config = std::make_unique<qxtest::ScopedEnv>("XDG_CONFIG_HOME",
                                                      Root + QStringLiteral("/config"));
        m_data =
            std::make_unique<qxtest::ScopedEnv>("XDG_DATA_HOME", Root + QStringLiteral("/data"));
        AppFolder::SetCommandLine(
            {QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), Settings});
    }
    void TearDown() override { AppFolder::SetCommandLine({QStringLiteral("quarvex")}); }

    QString IniPath() const { return Settings + QStringLiteral("/qx.ini"); }
    QString HistoryPath() const { return Settings + QStringLiteral("/ziplist.txt"); }

    void MakeFiles(int Count, const QString& Ext = QStringLiteral("txt")) const {
        for (int i = 0; i < Count; ++i)
            qxtest::WriteBytes(Src + QStringLiteral("/f%1.").arg(i, 4, 10, QLatin1Char('0')) + Ext,
                               QByteArray("file ") + QByteArray::number(i));
    }

    // Record N: a ticked, shown project over Src with the given patterns (no
    // sub folders), built into {OutDir} as {ProjectName}-{Ver}.zip over any
    // older one, its version 1.0.0 stepped by every build.
    QStringList ProjectLines(int N, const QString& Name, const QStringList& Patterns) const {
        const QString p = QStringLiteral("ZIPProjects[%1].").arg(N);
        QStringList l{p + QStringLiteral("ProjectName=") + Name,
                      p + QStringLiteral("Version=1.0.0"), p + QStringLiteral("VerAutoInc=1"),
                      p + QStringLiteral("SourceFolder=") + Src,
                      p + QStringLiteral("SourceFilesN=%1").arg(Patterns.size())};
        for (qsizetype k = 0; k < Patterns.size(); ++k)
            l << p + QStringLiteral("SourceFiles[%1]=").arg(k + 1) + Patterns[k]
              << p + QStringLiteral("SourceSubFolders[%1]=No").arg(k + 1);
        l << p + QStringLiteral("OutputFolder={OutDir}")
          << p + QStringLiteral("ZIPFileName={ProjectName}-{Ver}.zip")
          << p + QStringLiteral("Overwrite=1") << p + QStringLiteral("Checked=1")
          << p + QStringLiteral("Visible=1");
        return l;
    }

    // qx.ini: the count, the records, OutDir=Out, then Tail.
    QStringList IniLines(const QList<QStringList>& Records, const QStringList& Tail = {}) const {
        QStringList l{QStringLiteral("ZIPProjectsN=%1").arg(Records.size())};
        for (const QStringList& r : Records)
            l << r;
        return l << QStringLiteral("OutDir=") + Out << Tail;
    }

    // ziplist.txt with Count entries of an older project.
    static QStringList HistoryLines(int Count) {
        QStringList l{QStringLiteral("ZIPListN=%1").arg(Count)};
        for (int i = 1; i <= Count; ++i) {
            const QString p = QStringLiteral("ZIPList[%1].").arg(i);
            l << p + QStringLiteral("ProjectName=Old") << p + QStringLiteral("Version=0.%1").arg(i)
              << p + QStringLiteral("FileName=Old-0.%1.zip").arg(i)
              << p + QStringLiteral("ZIPFolder=/old") << p + QStringLiteral("FileDate=01.02.2025");
        }
        return l;
    }

    // As a user's editor writes them: LF line ends, no mark.
    static void WriteLines(const QString& Path, const QStringList& L) {
        ASSERT_TRUE(qxtest::WriteBytes(Path, (L.join(u'\n') + u'\n').toUtf8()));
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Root + QStringLiteral("/data"));
        return env;
    }

    void Start(QProcess& P, const QStringList& Args) const {
        P.setProcessEnvironment(Environment());
        P.start(QStringLiteral(QX_CLI_BINARY), Args);
        ASSERT_TRUE(P.waitForStarted(10000));
    }

    CliResult Run(const QStringList& Args, int Deadline = 120000) const {
        QProcess p;
        Start(p, Args);
        return Finish(p, Deadline);
    }

    QStringList StartArgs(const QString& Names) const {
        return {QStringLiteral("-settingsdir"), Settings, QStringLiteral("-start"), Names};
    }

    // Both files as the desktop program reads them; a file that cannot be
    // read whole fails the test.
    static bool Load(SettingsData& Data) {
        try {
            Data.LoadSettings(ReadMode::Strict);
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
    }

    // A project as the desktop program's editor makes it.
    std::unique_ptr<TZIPProject> NewProject(const QString& Name) const {
        auto p = std::make_unique<TZIPProject>();
        p->SetProjectName(Name);
        p->SetSourceFolder(Src);
        p->SourceFiles().Add(QStringLiteral("*.md"));
        p->SourceSubFolders().Add(QStringLiteral("No"));
        p->SourceJunkPath().Add(QStringLiteral("No"));
        p->SetOutputFolder(QStringLiteral("{OutDir}"));
        p->SetZIPFileName(QStringLiteral("{ProjectName}.zip"));
        return p;
    }

    // The versions of Project's history entries, in file order; each entry
    // must name the archive of its version.
    static QStringList EntryVersions(const SettingsData& Data, const QString& Project) {
        QStringList v;
        for (int i = 0; i < Data.History().Count(); ++i) {
            const HistoryEntry* e = Data.History().GetZIPFile(i);
            if (e->ProjectName() != Project)
                continue;
            v << e->Version();
            EXPECT_EQ(e->FileName(), Project + u'-' + e->Version() + QStringLiteral(".zip"));
        }
        return v;
    }

    QStringList Archives() const {
        QStringList names = QDir(Out).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    std::unique_ptr<qxtest::ScopedEnv> m_home, m_config, m_data;
};

TEST_F(SharedSettings, ConcurrentRunsAndADesktopSaveLoseNoVersionStepProjectOrEntry) {
    MakeFiles(3);
    WriteLines(IniPath(),
               IniLines({ProjectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})}));
    constexpr int kRounds = 6;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        // The desktop program has read the files before the runs start, and
        // saves an edit once the first run has read them too and begun.
        SettingsData desktop;
        ASSERT_TRUE(Load(desktop));
        QProcess first;
        QProcess second;
        Start(first, StartArgs(QStringLiteral("P")));
        Start(second, StartArgs(QStringLiteral("P")));
        first.waitForReadyRead(30000);
        TZIPProject* p = desktop.Projects().FindProject(QStringLiteral("P"));
        ASSERT_NE(p, nullptr);
        p->SetGroupName(QStringLiteral("Group%1").arg(round));
        desktop.Projects().AddProject(NewProject(QStringLiteral("Extra%1").arg(round)));
        EXPECT_NO_THROW(desktop.SaveSettings());
        for (QProcess* run : {&first, &second}) {
            const CliResult r = Finish(*run);
            EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
            EXPECT_EQ(r.Err, QString());
        }
    }

    SettingsData result;
    ASSERT_TRUE(Load(result));
    const TZIPProject* p = result.Projects().FindProject(QStringLiteral("P"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Version(), QStringLiteral("1.0.12"));
    EXPECT_EQ(p->GroupName(), QStringLiteral("Group6"));
    EXPECT_EQ(result.Projects().Count(), 1 + kRounds);
    for (int round = 1; round <= kRounds; ++round) {
        const TZIPProject* extra =
            result.Projects().FindProject(QStringLiteral("Extra%1").arg(round));
        ASSERT_NE(extra, nullptr) << round;
        EXPECT_EQ(extra->SourceFiles().ToStringList(), QStringList{QStringLiteral("*.md")});
    }
    const QStringList versions = EntryVersions(result, QStringLiteral("P"));
    const QStringList expected = Versions(1, 2 * kRounds);
    EXPECT_EQ(versions.size(), 2 * kRounds) << versions.join(u' ').toStdString();
    EXPECT_EQ(QSet<QString>(versions.cbegin(), versions.cend()),
              QSet<QString>(expected.cbegin(), expected.cend()))
        << versions.join(u' ').toStdString();
    EXPECT_EQ(result.History().Count(), 2 * kRounds);
    QStringList archives;
    for (const QString& v : expected)
        archives << QStringLiteral("P-") + v + QStringLiteral(".zip");
    archives.sort();
    EXPECT_EQ(Archives(), archives);
}

TEST_F(SharedSettings, ExportSavesEachPassBeforeItWaitsAndAStopKeepsIt) {
    MakeFiles(2);
    WriteLines(IniPath(),
               IniLines({ProjectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})},
                        {QStringLiteral("ExportPeriod=Every"), QStringLiteral("Minutes=1")}));
    // The second pass is due when the clock enters the minute after the
    // first: start early in a minute, so that the export is still waiting
    // after its first pass when the files are looked at.
    while (QTime::currentTime().second() >= 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QProcess p;
    Start(p, {QStringLiteral("-settingsdir"), Settings, QStringLiteral("-export")});
    QByteArray out;
    while (!out.contains("Waiting for") && p.state() == QProcess::Running &&
           p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("Waiting for")) << out.constData();

    const auto expectFirstPassSaved = [&](const char* When) {
        SCOPED_TRACE(When);
        SettingsData data;
        ASSERT_TRUE(Load(data));
        const TZIPProject* project = data.Projects().FindProject(QStringLiteral("P"));
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->Version(), QStringLiteral("1.0.1"));
        EXPECT_EQ(EntryVersions(data, QStringLiteral("P")), QStringList{QStringLiteral("1.0.1")});
        ASSERT_EQ(data.History().Count(), 1);
        EXPECT_EQ(data.History().GetZIPFile(0)->ZIPFolder(), Out);
    };
    expectFirstPassSaved("while the export waits");
    ASSERT_EQ(::kill(pid_t(p.processId()), SIGHUP), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    expectFirstPassSaved("after the stop");
    EXPECT_EQ(Archives(), QStringList{QStringLiteral("P-1.0.1.zip")});
}

TEST_F(SharedSettings, ExportIntervalUnderAMinuteIsRefusedWithTheFilesUntouched) {
    MakeFiles(1);
    WriteLines(HistoryPath(), HistoryLines(3));
    for (const char* minutes : {"0", "-5"}) {
        SCOPED_TRACE(minutes);
        WriteLines(IniPath(),
                   IniLines({ProjectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})},
                            {QStringLiteral("ExportPeriod=Every"),
                             QStringLiteral("Minutes=") + QString::fromLatin1(minutes)}));
        const QByteArray ini = qxtest::ReadBytes(IniPath());
        const QByteArray history = qxtest::ReadBytes(HistoryPath());
        const CliResult r =
            Run({QStringLiteral("-settingsdir"), Settings, QStringLiteral("-export")});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(
            r.Err.contains(QStringLiteral("The export interval must be at least 1 minute.")))
            << r.Err.toStdString();
        EXPECT_EQ(r.Out, QStringList());
        EXPECT_FALSE(QFileInfo::exists(Out));
        EXPECT_EQ(qxtest::ReadBytes(IniPath()), ini);
        EXPECT_EQ(qxtest::ReadBytes(HistoryPath()), history);
    }
}

// Settings with two projects (P with two patterns) and a history of 22
// entries; Q's name is not ASCII.
class SharedSettingsFiles : public SharedSettings {
protected:
    QStringList GoodIni() const {
        return IniLines({ProjectLines(1, QStringLiteral("P"),
                                      {QStringLiteral("*.txt"), QStringLiteral("*.md")}),
                         ProjectLines(2, QStringLiteral("Übersicht"), {QStringLiteral("*.txt")})});
    }
};

struct DamageCase {
    const char* Name;
    bool InHistory;       // the damaged file: ziplist.txt, else qx.ini
    const char* Line;     // a line of the good file...
    const char* Becomes;  // ...replaced by these ("\n" between; empty: removed)
    const char* Reported; // the line the message names
};

class UnreadableFiles : public SharedSettingsFiles,
                        public ::testing::WithParamInterface<DamageCase> {};

TEST_P(UnreadableFiles, StopTheRunNamingTheLineAndAreLeftByteForByte) {
    const DamageCase& c = GetParam();
    MakeFiles(2);
    QStringList damaged = c.InHistory ? HistoryLines(22) : GoodIni();
    const qsizetype at = damaged.indexOf(QString::fromUtf8(c.Line));
    ASSERT_GE(at, 0);
    damaged.removeAt(at);
    const QString becomes = QString::fromUtf8(c.Becomes);
    if (!becomes.isEmpty())
        for (qsizetype k = 0; const QString& l : becomes.split(u'\n'))
            damaged.insert(at + k++, l);
    const qsizetype reported = damaged.indexOf(QString::fromUtf8(c.Reported));
    ASSERT_GE(reported, 0);
    const QString path = c.InHistory ? HistoryPath() : IniPath();
    WriteLines(IniPath(), c.InHistory ? GoodIni() : damaged);
    WriteLines(HistoryPath(), c.InHistory ? damaged : HistoryLines(22));
    const QByteArray ini = qxtest::ReadBytes(IniPath());
    const QByteArray history = qxtest::ReadBytes(HistoryPath());

    const CliResult r = Run(StartArgs(QStringLiteral("P")));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, QStringList());
    const QString head = QStringLiteral("quarvex-cli: Cannot read \"%1\" whole: line %2 (\"%3\"): ")
                             .arg(path)
                             .arg(reported + 1)
                             .arg(QString::fromUtf8(c.Reported));
    EXPECT_TRUE(r.Err.startsWith(head)) << r.Err.toStdString() << "\nexpected:\n"
                                        << head.toStdString();
    EXPECT_TRUE(r.Err.endsWith(QStringLiteral(". Nothing is written over it.\n")))
        << r.Err.toStdString();
    EXPECT_EQ(r.Err.count(u'\n'), 1) << r.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out));
    EXPECT_EQ(qxtest::ReadBytes(IniPath()), ini);
    EXPECT_EQ(qxtest::ReadBytes(HistoryPath()), history);
}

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
INSTANTIATE_TEST_SUITE_P(Damage, UnreadableFiles, ::testing::ValuesIn(kDamage),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SharedSettingsFiles, Utf16SettingsAreBuiltFromAndRewrittenWhole) {
    MakeFiles(2);
    MakeFiles(1, QStringLiteral("md"));
    struct Encoding {
        const char* Name;
        QStringConverter::Encoding Codec;
        bool Mark;
    };
    for (const Encoding& e : {Encoding{"LE with mark", QStringConverter::Utf16LE, true},
                              Encoding{"LE without mark", QStringConverter::Utf16LE, false},
                              Encoding{"BE without mark", QStringConverter::Utf16BE, false}}) {
        SCOPED_TRACE(e.Name);
        QStringEncoder encode(e.Codec, e.Mark ? QStringConverter::Flag::WriteBom
                                              : QStringConverter::Flag::Default);
        const QByteArray bytes =
            encode(GoodIni().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        ASSERT_TRUE(qxtest::WriteBytes(IniPath(), bytes));
        WriteLines(HistoryPath(), HistoryLines(22));

        const CliResult r = Run(StartArgs(QStringLiteral("P")));
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/P-1.0.1.zip")));
        EXPECT_TRUE(qxtest::ReadBytes(IniPath()).startsWith("\xEF\xBB\xBF"));
        SettingsData data;
        ASSERT_TRUE(Load(data));
        ASSERT_EQ(data.Projects().Count(), 2);
        const TZIPProject* p = data.Projects().GetProject(0);
        EXPECT_EQ(p->ProjectName(), QStringLiteral("P"));
        EXPECT_EQ(p->Version(), QStringLiteral("1.0.1"));
        EXPECT_EQ(p->SourceFiles().ToStringList(),
                  (QStringList{QStringLiteral("*.txt"), QStringLiteral("*.md")}));
        const TZIPProject* q = data.Projects().GetProject(1);
        EXPECT_EQ(q->ProjectName(), QStringLiteral("Übersicht"));
        EXPECT_EQ(q->Version(), QStringLiteral("1.0.0"));
        EXPECT_EQ(q->SourceFiles().ToStringList(), QStringList{QStringLiteral("*.txt")});
        EXPECT_EQ(data.History().Count(), 23);
        QDir(Out).removeRecursively();
    }
}

// Adds project Name to qx.ini as another tool would: under the lock the
// programs share, reading the file as it stands and writing it back whole.
// Not waiting for ever: a run that kept the lock through its build would
// block on its full output pipe while this waits for the lock.
bool AddProjectAsAnotherTool(const QString& IniPath, const QStringList& Record) {
    const int fd = ::open(QFile::encodeName(IniPath + QStringLiteral(".lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open the lock file";
        return false;
    }
    bool locked = false;
    for (QDeadlineTimer deadline(30000);
         !(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && !deadline.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (locked) {
        TVHashedStringList lst(256);
        lst.LoadFromFile(IniPath);
        for (const QString& line : Record) {
            const qsizetype eq = line.indexOf(u'=');
            lst.SetValue(line.left(eq), line.mid(eq + 1));
        }
        lst.SetValue(QStringLiteral("ZIPProjectsN"),
                     QString::number(lst.GetValue(QStringLiteral("ZIPProjectsN")).toInt() + 1));
        lst.SaveToFile(IniPath);
        ::flock(fd, LOCK_UN);
    } else {
        ADD_FAILURE() << "the settings lock was held in the middle of a build";
    }
    ::close(fd);
    return locked;
}

TEST_F(SharedSettings, AProjectAddedWhileABuildRunsIsKeptByTheRunsSaves) {
    MakeFiles(3000);
    WriteLines(IniPath(),
               IniLines({ProjectLines(1, QStringLiteral("P"), {QStringLiteral("*.txt")})}));
    QProcess p;
    Start(p, StartArgs(QStringLiteral("P")));
    // Reading stops at the first archived file, so the run soon blocks on
    // its full output pipe: the edit lands in the middle of the build, after
    // the run has read the settings and stepped the version.
    QByteArray out;
    while (!out.contains("ZIP: ") && p.state() == QProcess::Running && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ZIP: ")) << out.constData();
    ASSERT_TRUE(AddProjectAsAnotherTool(
        IniPath(), ProjectLines(2, QStringLiteral("Added"), {QStringLiteral("*.md")})));
    const CliResult r = Finish(p);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // out may end in the middle of a line that r.Out goes on with.
    EXPECT_EQ((out + r.Out.join(u'\n').toUtf8()).count("ZIP: "), 3000);

    SettingsData data;
    ASSERT_TRUE(Load(data));
    const TZIPProject* added = data.Projects().FindProject(QStringLiteral("Added"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->SourceFiles().ToStringList(), QStringList{QStringLiteral("*.md")});
    EXPECT_EQ(added->SourceFolder(), Src);
    const TZIPProject* built = data.Projects().FindProject(QStringLiteral("P"));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->Version(), QStringLiteral("1.0.1"));
    EXPECT_EQ(EntryVersions(data, QStringLiteral("P")), QStringList{QStringLiteral("1.0.1")});
}

} // namespace
