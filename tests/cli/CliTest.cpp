// quarvex-cli from the outside: the real binary on temporary settings
// folders and source trees; archives are read back with Python's zipfile.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CliSupport.h"
#include "QxTestSupport.h"

#include <csignal>
#include <ostream>

namespace {

using clitest::CliResult;
using clitest::Lines;

// Name=value lines of a stored file (byte-order mark and CR LF taken off).
QMap<QString, QString> ReadKeys(const QString& Path) {
    QMap<QString, QString> keys;
    QByteArray bytes = qxtest::ReadBytes(Path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    for (const QString& line :
         QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

QStringList ZipNames(const QString& Path) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)"),
             Path});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? Lines(p.readAllStandardOutput())
                             : QStringList{QStringLiteral("<unreadable>")};
}

class Cli : public clitest::Folders {
protected:

    QString MakeFile(const QString& Relative) {
        const QString path = Src + u'/' + Relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        qxtest::WriteBytes(path, Relative.toUtf8());
        return path;
    }

    // One project record: a project over Src with the given patterns (no
    // sub folders), built into {OutDir} as {ProjectName}-{Ver}.zip, ticked,
    // plus Extra "Key=Value" items of the record.
    void AddProject(const QString& Name, const QStringList& Patterns,
                    const QStringList& Extra = {}) {
        ++m_count;
        const QString p = QStringLiteral("ZIPProjects[%1].").arg(m_count);
        m_records << p + QStringLiteral("ProjectName=") + Name
                 << p + QStringLiteral("SourceFolder=") + Src
                 << p + QStringLiteral("SourceFilesN=") + QString::number(Patterns.size())
                 << p + QStringLiteral("OutputFolder={OutDir}")
                 << p + QStringLiteral("ZIPFileName={ProjectName}-{Ver}.zip")
                 << p + QStringLiteral("Overwrite=1") << p + QStringLiteral("Checked=1");
        for (qsizetype k = 0; k < Patterns.size(); ++k)
            m_records << p + QStringLiteral("SourceFiles[%1]=").arg(k + 1) + Patterns[k];
        for (const QString& e : Extra)
            m_records << p + e;
    }

    // qx.ini in Settings: the records, then Tail (LF line ends, no mark, as
    // a user might write it).
    void WriteSettings(const QStringList& Tail = {}) {
        const QStringList all =
            QStringList{QStringLiteral("ZIPProjectsN=%1").arg(m_count)} + m_records + Tail;
        qxtest::WriteBytes(Settings + QStringLiteral("/qx.ini"),
                           (all.join(u'\n') + u'\n').toUtf8());
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Root + QStringLiteral("/data"));
        // German short dates (dd.MM.yy, written with the whole year).
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_TIME"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        return env;
    }

    void Start(QProcess& P, const QStringList& Args) const {
        P.setProcessEnvironment(Environment());
        P.start(QStringLiteral(QX_CLI_BINARY), Args);
        ASSERT_TRUE(P.waitForStarted(10000));
    }

    CliResult Run(const QStringList& Args) const {
        QProcess p;
        Start(p, Args);
        return clitest::Finish(p);
    }

    // -settingsdir Settings -outdir Out -start Names
    CliResult RunStart(const QString& Names) const {
        return Run({QStringLiteral("-settingsdir"), Settings, QStringLiteral("-outdir"), Out,
                    QStringLiteral("-start"), Names});
    }

    QString ZipLine(const QString& File, const QString& Entry, const QString& Zip) const {
        return QStringLiteral("ZIP: ") + File + QStringLiteral(" (") + Entry +
               QStringLiteral(" => ") + Zip + u')';
    }

    QMap<QString, QString> Ini() const { return ReadKeys(Settings + QStringLiteral("/qx.ini")); }
    QMap<QString, QString> History() const {
        return ReadKeys(Settings + QStringLiteral("/ziplist.txt"));
    }

    QStringList m_records;
    int m_count = 0;
};

QString Today() {
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

TEST_F(Cli, StartBuildsLogsIncrementsAndSavesVersionAndHistory) {
    const QString a = MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("sub/b.txt"));
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("Version=1.2.9"), QStringLiteral("VerAutoInc=1")});
    WriteSettings();
    for (const char* version : {"1.2.10", "1.2.11"}) {
        SCOPED_TRACE(version);
        const QString zip =
            Out + QStringLiteral("/Alpha-") + QString::fromUtf8(version) + QStringLiteral(".zip");
        const QString before = Today();
        const CliResult r = RunStart(QStringLiteral("Alpha"));
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(r.Err, QString());
        EXPECT_EQ(r.Out, (QStringList{QStringLiteral("Project \"Alpha\"..."),
                                      ZipLine(a, QStringLiteral("a.txt"), zip),
                                      QStringLiteral("Completed.")}));
        EXPECT_EQ(ZipNames(zip), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(Ini().value(QStringLiteral("ZIPProjects[1].Version")),
                  QString::fromUtf8(version));
        const auto history = History();
        const QString last =
            QStringLiteral("ZIPList[%1].").arg(history.value(QStringLiteral("ZIPListN")));
        EXPECT_EQ(history.value(last + QStringLiteral("ProjectName")), QStringLiteral("Alpha"));
        EXPECT_EQ(history.value(last + QStringLiteral("Version")), QString::fromUtf8(version));
        EXPECT_EQ(history.value(last + QStringLiteral("FileName")), QFileInfo(zip).fileName());
        EXPECT_EQ(history.value(last + QStringLiteral("ZIPFolder")), Out);
        const QString date = history.value(last + QStringLiteral("FileDate"));
        EXPECT_TRUE(date == before || date == Today()) << date.toStdString();
    }
    EXPECT_EQ(History().value(QStringLiteral("ZIPListN")), QStringLiteral("2"));
}

TEST_F(Cli, HistoryFollowsArchivePathOrderCaseIgnored) {
    MakeFile(QStringLiteral("Zeta/1.txt"));
    MakeFile(QStringLiteral("alpha/2.txt"));
    AddProject(QStringLiteral("P"), {QStringLiteral("Zeta/*.txt"), QStringLiteral("alpha/*.txt")},
               {QStringLiteral("ZIPFileName={SrcDir}/p.zip")});
    WriteSettings();
    ASSERT_EQ(RunStart(QStringLiteral("P")).ExitCode, 0);
    const auto history = History();
    EXPECT_EQ(history.value(QStringLiteral("ZIPListN")), QStringLiteral("2"));
    EXPECT_EQ(history.value(QStringLiteral("ZIPList[1].ZIPFolder")),
              Src + QStringLiteral("/alpha"));
    EXPECT_EQ(history.value(QStringLiteral("ZIPList[2].ZIPFolder")), Src + QStringLiteral("/Zeta"));
}

TEST_F(Cli, DeletedSourcesAreRemovedOnceEach) {
    const QString a = MakeFile(QStringLiteral("a.txt"));
    const QString b = MakeFile(QStringLiteral("d/b.txt"));
    AddProject(QStringLiteral("P"), {QStringLiteral("**/*.txt")},
               {QStringLiteral("SourceSubFolders[1]=Yes"), QStringLiteral("DeleteAddedFiles=1")});
    WriteSettings();
    const CliResult r = RunStart(QStringLiteral("P"));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out.filter(QRegularExpression(QStringLiteral("^Removing "))),
              (QStringList{QStringLiteral("Removing ") + a, QStringLiteral("Removing ") + b}));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(r.Out.last(), QStringLiteral("Completed."));
}

struct NameListCase {
    const char* Name;
    QStringList Projects;
    const char* List;
    QStringList Expected; // log lines without the "ZIP: " lines
    int ExitCode;
};

class CliNameLists : public Cli, public ::testing::WithParamInterface<NameListCase> {};

TEST_P(CliNameLists, BuildFoundNamesAndReportMissingOnes) {
    MakeFile(QStringLiteral("a.txt"));
    for (const QString& n : GetParam().Projects)
        AddProject(n, {QStringLiteral("*.txt")});
    WriteSettings();
    const CliResult r = RunStart(QString::fromUtf8(GetParam().List));
    EXPECT_EQ(r.ExitCode, GetParam().ExitCode);
    QStringList log = r.Out;
    log.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("ZIP: ")); });
    EXPECT_EQ(log, GetParam().Expected);
    for (const QString& n : GetParam().Projects) {
        const bool built = GetParam().Expected.contains(QStringLiteral("Project \"") + n +
                                                        QStringLiteral("\"..."));
        EXPECT_EQ(QFileInfo::exists(Out + u'/' + n + QStringLiteral("-.zip")), built)
            << n.toStdString();
    }
}

const NameListCase kNameLists[] = {
    {"SecondMissing",
     {QStringLiteral("Alpha")},
     "Alpha,Beta",
     {QStringLiteral("Project \"Alpha\"..."), QStringLiteral("Project \"Beta\" not found."),
      QStringLiteral("Completed.")},
     1},
    {"SpaceIsPartOfTheName",
     {QStringLiteral("Alpha"), QStringLiteral("Beta")},
     "Alpha, Beta",
     {QStringLiteral("Project \"Alpha\"..."), QStringLiteral("Project \" Beta\" not found."),
      QStringLiteral("Completed.")},
     1},
    {"SpacedNameFound",
     {QStringLiteral("Alpha"), QStringLiteral(" Beta")},
     "Alpha, Beta",
     {QStringLiteral("Project \"Alpha\"..."), QStringLiteral("Project \" Beta\"..."),
      QStringLiteral("Completed.")},
     0},
    {"CaseMatters",
     {QStringLiteral("Alpha")},
     "alpha",
     {QStringLiteral("Project \"alpha\" not found."), QStringLiteral("Completed.")},
     1},
};
INSTANTIATE_TEST_SUITE_P(Lists, CliNameLists, ::testing::ValuesIn(kNameLists),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct UsageCase {
    const char* Name;
    QStringList Args; // after -settingsdir Settings
    bool WithOutDir;  // OutDir=... in the settings
};

class CliUsageErrors : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageErrors, ExitWithStatusTwoAndSayWhyOnStandardError) {
    MakeFile(QStringLiteral("a.txt"));
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")});
    AddProject(QStringLiteral("Off"), {QStringLiteral("*.txt")}, {QStringLiteral("Checked=0")});
    WriteSettings(GetParam().WithOutDir ? QStringList{QStringLiteral("OutDir=") + Out}
                                        : QStringList{});
    if (QString::fromUtf8(GetParam().Name) == QStringLiteral("ExportWithNothingTicked")) {
        m_records.replaceInStrings(QStringLiteral("ZIPProjects[1].Checked=1"),
                                  QStringLiteral("ZIPProjects[1].Checked=0"));
        WriteSettings({QStringLiteral("OutDir=") + Out});
    }
    const QByteArray before = qxtest::ReadBytes(Settings + QStringLiteral("/qx.ini"));
    const CliResult r =
        Run(QStringList{QStringLiteral("-settingsdir"), Settings} + GetParam().Args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, QStringList());
    EXPECT_FALSE(r.Err.trimmed().isEmpty());
    EXPECT_FALSE(QDir(Out).exists());
    EXPECT_EQ(qxtest::ReadBytes(Settings + QStringLiteral("/qx.ini")), before);
}

const UsageCase kUsage[] = {
    {"UnknownSwitch",
     {QStringLiteral("-bogus"), QStringLiteral("-start"), QStringLiteral("Alpha")},
     true},
    {"SettingsSwitchInAnotherCase",
     {QStringLiteral("-SettingsDir"), QStringLiteral("x"), QStringLiteral("-start"),
      QStringLiteral("Alpha")},
     true},
    {"StrayArgument",
     {QStringLiteral("Alpha"), QStringLiteral("-start"), QStringLiteral("Alpha")},
     true},
    {"StartWithoutNames", {QStringLiteral("-start")}, true},
    {"OutDirWithoutFolder",
     {QStringLiteral("-start"), QStringLiteral("Alpha"), QStringLiteral("-outdir")},
     true},
    {"ConfigWithoutFile",
     {QStringLiteral("-start"), QStringLiteral("Alpha"), QStringLiteral("-config")},
     true},
    {"NothingToDo", {}, true},
    {"StartAndExport",
     {QStringLiteral("-start"), QStringLiteral("Alpha"), QStringLiteral("-export")},
     true},
    {"StartWithEmptyOutputFolder", {QStringLiteral("-start"), QStringLiteral("Alpha")}, false},
    {"EmptyOutDirSwitch",
     {QStringLiteral("-start"), QStringLiteral("Alpha"), QStringLiteral("-outdir"), QString()},
     true},
    {"ExportWithEmptyOutputFolder", {QStringLiteral("-export")}, false},
    {"ExportWithNothingTicked", {QStringLiteral("-export")}, true},
};
INSTANTIATE_TEST_SUITE_P(CommandLines, CliUsageErrors, ::testing::ValuesIn(kUsage),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Cli, HelpAndVersionPrintOnlyWhatWasAskedFor) {
    const CliResult help = Run({QStringLiteral("-help")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.filter(QStringLiteral("-start NAMES")).size() > 0);
    EXPECT_EQ(help.Err, QString());
    const CliResult version = Run({QStringLiteral("-version")});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, QStringList{QStringLiteral("quarvex-cli 1.34")});
    EXPECT_EQ(version.Err, QString());
}

TEST_F(Cli, WindowKeysSurviveAndUnknownKeysAreDropped) {
    const QString a = MakeFile(QStringLiteral("a.txt"));
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("GroupName=Web")});
    const QStringList window = {QStringLiteral("GroupFilter=Web"),
                                QStringLiteral("OutDir=/kept/only/in/settings"),
                                QStringLiteral("ExportPeriod=Every day"),
                                QStringLiteral("HTime=07"),
                                QStringLiteral("MTime=30"),
                                QStringLiteral("Minutes=15")};
    WriteSettings(QStringList{QStringLiteral("SomethingElse=1")} + window);
    const CliResult r = RunStart(QStringLiteral("Alpha"));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(
        r.Out.contains(ZipLine(a, QStringLiteral("a.txt"), Out + QStringLiteral("/Alpha-.zip"))));

    const QByteArray saved = qxtest::ReadBytes(Settings + QStringLiteral("/qx.ini"));
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(saved.endsWith("\r\n"));
    const auto keys = Ini();
    EXPECT_FALSE(keys.contains(QStringLiteral("SomethingElse")));
    for (const QString& line : window) {
        const qsizetype eq = line.indexOf(u'=');
        EXPECT_EQ(keys.value(line.left(eq)), line.mid(eq + 1)) << line.toStdString();
    }
    // The window keys come last, in their fixed order.
    const QStringList lines =
        QString::fromUtf8(saved).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.mid(lines.size() - window.size()), window);
}

struct StoredKeyCase {
    const char* Name;
    QStringList Tail; // window lines of qx.ini
    const char* Key;
    const char* Saved; // the key's value after a run; empty: not written
};

class CliStoredKeys : public Cli, public ::testing::WithParamInterface<StoredKeyCase> {};

TEST_P(CliStoredKeys, AreReadAsTheDesktopProgramReadsThem) {
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("GroupName=Web")});
    WriteSettings(GetParam().Tail);
    EXPECT_EQ(RunStart(QStringLiteral("Alpha")).ExitCode, 0);
    const auto keys = Ini();
    const QString saved = QString::fromUtf8(GetParam().Saved);
    EXPECT_EQ(keys.contains(QString::fromUtf8(GetParam().Key)), !saved.isEmpty());
    EXPECT_EQ(keys.value(QString::fromUtf8(GetParam().Key)), saved);
}

const StoredKeyCase kStoredKeys[] = {
    {"GroupInAnotherCase", {QStringLiteral("GroupFilter=wEB")}, "GroupFilter", "Web"},
    {"GroupThatNoProjectHas", {QStringLiteral("GroupFilter=Elsewhere")}, "GroupFilter", ""},
    {"AllProjects", {QStringLiteral("GroupFilter=<All projects>")}, "GroupFilter", ""},
    {"PeriodInAnotherCase", {QStringLiteral("ExportPeriod=every day")}, "ExportPeriod", "Now"},
    {"PeriodMissing", {}, "ExportPeriod", "Now"},
    {"MinutesMissing", {}, "Minutes", "10"},
    {"HourAsTyped", {QStringLiteral("HTime=8a")}, "HTime", "8a"},
};
INSTANTIATE_TEST_SUITE_P(Keys, CliStoredKeys, ::testing::ValuesIn(kStoredKeys),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Cli, HistoryWithoutSettingsFileIsKept) {
    const QByteArray history(
        "ZIPListN=1\nZIPList[1].ProjectName=Old\nZIPList[1].FileName=old.zip\n");
    qxtest::WriteBytes(Settings + QStringLiteral("/ziplist.txt"), history);
    const CliResult r = RunStart(QStringLiteral("Alpha"));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, (QStringList{QStringLiteral("Project \"Alpha\" not found."),
                                  QStringLiteral("Completed.")}));
    EXPECT_EQ(History().value(QStringLiteral("ZIPList[1].FileName")), QStringLiteral("old.zip"));
    EXPECT_TRUE(QFileInfo::exists(Settings + QStringLiteral("/qx.ini")));
}

TEST_F(Cli, SettingsFolderThatDoesNotExistFailsTheSave) {
    const QString missing = Root + QStringLiteral("/missing");
    const CliResult r = Run({QStringLiteral("-settingsdir"), missing, QStringLiteral("-outdir"),
                             Out, QStringLiteral("-start"), QStringLiteral("Alpha")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out.last(), QStringLiteral("Completed."));
    EXPECT_FALSE(r.Err.trimmed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(Cli, BuildErrorIsLoggedAndTheNextNameStillBuilds) {
    MakeFile(QStringLiteral("a.txt"));
    AddProject(QStringLiteral("Vault"), {QStringLiteral("*.txt")},
               {QStringLiteral("ZIPPassword=qxp1:AAAA")});
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")});
    WriteSettings();
    const CliResult r = RunStart(QStringLiteral("Vault,Alpha"));
    EXPECT_EQ(r.ExitCode, 1);
    ASSERT_EQ(r.Out.size(), 5);
    EXPECT_EQ(r.Out[0], QStringLiteral("Project \"Vault\"..."));
    EXPECT_TRUE(r.Out[1].contains(QStringLiteral("\"Vault\""))) << r.Out[1].toStdString();
    EXPECT_EQ(r.Out[2], QStringLiteral("Project \"Alpha\"..."));
    EXPECT_EQ(r.Out[4], QStringLiteral("Completed."));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Vault-.zip")));
    EXPECT_EQ(ZipNames(Out + QStringLiteral("/Alpha-.zip")), QStringList{QStringLiteral("a.txt")});
    // The unreadable password is written back as it was stored.
    EXPECT_EQ(Ini().value(QStringLiteral("ZIPProjects[1].ZIPPassword")),
              QStringLiteral("qxp1:AAAA"));
}

TEST_F(Cli, FirstRunCopiesTheExampleSettingsIntoTheUserFolder) {
    const CliResult r =
        Run({QStringLiteral("-outdir"), Out, QStringLiteral("-start"), QStringLiteral("NoSuch")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, (QStringList{QStringLiteral("Project \"NoSuch\" not found."),
                                  QStringLiteral("Completed.")}));
    const auto example = ReadKeys(QStringLiteral(QX_SOURCE_DIR "/examples/qx.ini"));
    const auto copied = ReadKeys(Root + QStringLiteral("/config/Quarvex/qx.ini"));
    ASSERT_FALSE(example.isEmpty());
    for (const QString& key :
         {QStringLiteral("ZIPProjectsN"), QStringLiteral("ZIPProjects[1].ProjectName"),
          QStringLiteral("ZIPProjects[1].SourceFolder")})
        EXPECT_EQ(copied.value(key), example.value(key)) << key.toStdString();
}

TEST_F(Cli, ExportNowBuildsTheTickedProjectsOfTheSavedView) {
    MakeFile(QStringLiteral("a.txt"));
    AddProject(QStringLiteral("Shown"), {QStringLiteral("*.txt")}, {QStringLiteral("GroupName=G")});
    AddProject(QStringLiteral("Hidden"), {QStringLiteral("*.txt")}, {QStringLiteral("Visible=0")});
    AddProject(QStringLiteral("Off"), {QStringLiteral("*.txt")}, {QStringLiteral("Checked=0")});
    WriteSettings({QStringLiteral("GroupFilter=G"), QStringLiteral("OutDir=") + Out});
    const CliResult r = Run({QStringLiteral("-settingsdir"), Settings, QStringLiteral("-export")});
    EXPECT_EQ(r.ExitCode, 0);
    ASSERT_EQ(r.Out.size(), 3);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(R"(^\[\d\d/\d\d/\d{4}( \d{1,2}\D\d\d\D\d\d)?\] Project "Shown"\.\.\.$)"))
            .match(r.Out[0])
            .hasMatch())
        << r.Out[0].toStdString();
    EXPECT_EQ(r.Out[2], QStringLiteral("Completed."));
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/Shown-.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Hidden-.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Off-.zip")));
}

class CliStopSignals : public Cli, public ::testing::WithParamInterface<int> {};

TEST_P(CliStopSignals, EndTheExportAsStopDoesAndSaveTheSettings) {
    MakeFile(QStringLiteral("a.txt"));
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("Version=5"), QStringLiteral("VerAutoInc=1")});
    WriteSettings({QStringLiteral("ExportPeriod=Every"), QStringLiteral("Minutes=60")});
    QProcess p;
    Start(p, {QStringLiteral("-settingsdir"), Settings, QStringLiteral("-outdir"), Out,
              QStringLiteral("-export")});
    // The waiting line comes once the first pass has built.
    QByteArray out;
    while (!out.contains("Waiting for") && p.state() == QProcess::Running &&
           p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("Waiting for")) << out.constData();
    ASSERT_EQ(::kill(pid_t(p.processId()), GetParam()), 0);
    ASSERT_TRUE(p.waitForFinished(2000)) << "still running 2 s after the signal";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    out += p.readAllStandardOutput();
    EXPECT_EQ(Lines(out).last(), QStringLiteral("Completed."));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
    EXPECT_EQ(Ini().value(QStringLiteral("ZIPProjects[1].Version")), QStringLiteral("6"));
    EXPECT_EQ(History().value(QStringLiteral("ZIPList[1].FileName")),
              QStringLiteral("Alpha-6.zip"));
}

// A signal in the middle of a rebuild: the complete archive of the first
// build stays byte for byte, the history keeps one entry, and the exit
// status tells a script that a signal ended the run.
TEST_P(CliStopSignals, StopARebuildWithTheOldArchiveWholeAndExit128PlusTheSignal) {
    for (int i = 0; i < 3000; ++i)
        MakeFile(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("DeleteAddedFiles=0")});
    WriteSettings();
    ASSERT_EQ(RunStart(QStringLiteral("Alpha")).ExitCode, 0);
    const QString archive = Out + QStringLiteral("/Alpha-.zip");
    const QByteArray before = qxtest::ReadBytes(archive);
    ASSERT_EQ(ZipNames(archive).size(), 3000);
    // The rebuild deletes its sources once it has archived them; a stopped one
    // must not.
    QByteArray ini = qxtest::ReadBytes(Settings + QStringLiteral("/qx.ini"));
    ASSERT_TRUE(ini.contains("DeleteAddedFiles=0"));
    ini.replace("DeleteAddedFiles=0", "DeleteAddedFiles=1");
    ASSERT_TRUE(qxtest::WriteBytes(Settings + QStringLiteral("/qx.ini"), ini));

    QProcess p;
    Start(p, {QStringLiteral("-settingsdir"), Settings, QStringLiteral("-outdir"), Out,
              QStringLiteral("-start"), QStringLiteral("Alpha")});
    // Reading stops after a few files, so the run soon blocks on its full
    // output pipe: the signal lands in the middle of the build.
    QByteArray out;
    while (out.count("ZIP: ") < 5 && p.state() == QProcess::Running && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_GE(out.count("ZIP: "), 5);
    ASSERT_EQ(::kill(pid_t(p.processId()), GetParam()), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 128 + GetParam());
    out += p.readAllStandardOutput();
    EXPECT_EQ(Lines(out).last(), QStringLiteral("Stopped."));
    EXPECT_LT(out.count("ZIP: "), 3000);
    EXPECT_EQ(qxtest::ReadBytes(archive), before);
    EXPECT_EQ(QDir(Src).entryList(QDir::Files).size(), 3000);
    EXPECT_EQ(QDir(Out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Alpha-.zip")});
    EXPECT_EQ(History().value(QStringLiteral("ZIPListN")), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStopSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& Info) {
                             return std::string(Info.param == SIGTERM  ? "SIGTERM"
                                                : Info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

// Run as an unprivileged user (root reads every folder), a folder it cannot
// read fails the build, naming the folder, instead of leaving it out.
TEST_F(Cli, AnUnreadableFolderOrAMissingSourceFolderFailsTheBuildNamingIt) {
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("private/b.txt"));
    AddProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("SourceSubFolders[1]=Yes")});
    AddProject(QStringLiteral("Gone"), {QStringLiteral("*.txt")});
    WriteSettings();
    QByteArray ini = qxtest::ReadBytes(Settings + QStringLiteral("/qx.ini"));
    ini.replace("ZIPProjects[2].SourceFolder=" + Src.toUtf8() + "\n",
                "ZIPProjects[2].SourceFolder=" + Src.toUtf8() + "-gone\n");
    ASSERT_TRUE(qxtest::WriteBytes(Settings + QStringLiteral("/qx.ini"), ini));
    ASSERT_TRUE(
        QFile::setPermissions(Src + QStringLiteral("/private"), QFileDevice::Permissions()));
    for (const QString& d : {Root, Settings, Src})
        QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
    QDir().mkpath(Out);
    QFile::setPermissions(Out, QFileDevice::Permissions(0x7777));
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QStringLiteral(QX_CLI_BINARY),
             QStringLiteral("-settingsdir"), Settings, QStringLiteral("-outdir"), Out,
             QStringLiteral("-start"), QStringLiteral("Alpha,Gone")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList out = Lines(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 1) << out.join(u'\n').toStdString() << err.toStdString();
    EXPECT_TRUE(
        out.contains(
            QStringLiteral("Cannot read folder \"%1/private/\": Permission denied.").arg(Src)) ||
        out.contains(
            QStringLiteral("Cannot read folder \"%1/private\": Permission denied.").arg(Src)))
        << out.join(u'\n').toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Source folder \"%1-gone\" doesn't exist.").arg(Src)))
        << out.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Alpha-.zip")));
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/Gone-.zip")));
}

} // namespace
