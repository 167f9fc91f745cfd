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

using qxtest::cli::CliResult;
using qxtest::cli::lines;

// Name=value lines of a stored file (byte-order mark and CR LF taken off).
QMap<QString, QString> readKeys(const QString& path) {
    // QMap keeps one value per key, so when a key stands twice in the file the later line replaces
    // the earlier one. The map also sorts by key: a test about the order of the stored lines has
    // to read the raw bytes.
    QMap<QString, QString> keys;
    QByteArray bytes = qxtest::readBytes(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Lines end at CR LF here and nowhere else. A file still in the LF form that writeSettings
    // writes would come back as one entry, ZIPProjectsN with all the rest as its value, so looking
    // up a single key works once the program has saved the file.
    for (const QString& line :
         QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // The first '=' ends the key, so a value may hold further ones. A line without any gives
        // eq = -1, and then left(-1) and mid(0) both return the whole line: it becomes its own key
        // and value.
        const qsizetype eq = line.indexOf(u'=');
        keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// Python prints one entry name per line, in the archive's own order. A nonzero exit, as for a
// missing or damaged archive, gives the single entry "<unreadable>", which can't be mistaken for
// the empty list of an empty archive.
QStringList zipNames(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)"),
             path});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? lines(p.readAllStandardOutput())
                             : QStringList{QStringLiteral("<unreadable>")};
}

// Tests go through the fixture in a fixed order: makeFile for the sources, addProject for records
// that so far exist just in m_records, writeSettings to put them on disk, then a run, then ini()
// or historyRecords(). A change to m_records made after writeSettings has no effect until
// writeSettings is called again.
class Cli : public qxtest::cli::Folders {
protected:
    // The file's content is its own relative path, so files in different places differ. The full
    // path comes back in the form the program's log shows it, ready for zipLine or an existence
    // check.
    QString makeFile(const QString& relative) {
        const QString path = m_src + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        qxtest::writeBytes(path, relative.toUtf8());
        return path;
    }

    // One project record: a project over Src with the given patterns (no
    // sub folders), built into {OutDir} as {ProjectName}-{Ver}.zip, ticked,
    // plus Extra "Key=Value" items of the record.
    void addProject(const QString& name, const QStringList& patterns,
                    const QStringList& extra = {}) {
        // Counted up first because stored records are numbered from 1: the first project becomes
        // ZIPProjects[1], and m_count is at the same time the ZIPProjectsN that writeSettings puts
        // out.
        ++m_count;
        const QString p = QStringLiteral("ZIPProjects[%1].").arg(m_count);
        m_records << p + QStringLiteral("ProjectName=") + name
                  << p + QStringLiteral("SourceFolder=") + m_src
                  << p + QStringLiteral("SourceFilesN=") + QString::number(patterns.size())
                  << p + QStringLiteral("OutputFolder={OutDir}")
                  << p + QStringLiteral("ZIPFileName={ProjectName}-{Ver}.zip")
                  << p + QStringLiteral("Overwrite=1") << p + QStringLiteral("Checked=1");
        // The patterns are numbered from 1 in the record too, hence k + 1: two patterns give
        // SourceFiles[1] and SourceFiles[2], matching SourceFilesN=2.
        for (qsizetype k = 0; k < patterns.size(); ++k)
            m_records << p + QStringLiteral("SourceFiles[%1]=").arg(k + 1) + patterns[k];
        // The extra items have to come after the defaults above. Passing "Checked=0" leaves both
        // Checked=1 and Checked=0 in the record, and the tests count on the later line winning.
        for (const QString& e : extra)
            m_records << p + e;
    }

    // qx.ini in Settings: the records, then Tail (LF line ends, no mark, as
    // a user might write it).
    void writeSettings(const QStringList& tail = {}) {
        // The whole text is built anew from m_records on each call, so a test may edit the records
        // and call this a second time. Tail lines come after the project records.
        const QStringList all =
            QStringList{QStringLiteral("ZIPProjectsN=%1").arg(m_count)} + m_records + tail;
        qxtest::writeBytes(m_settings + QStringLiteral("/qx.ini"),
                           (all.join(u'\n') + u'\n').toUtf8());
    }

    // The user's configuration and data folders are moved below the temporary root, so a run
    // without -settingsdir works there and doesn't touch the settings of whoever runs the tests.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
        // German short dates (dd.MM.yy, written with the whole year).
        env.remove(QStringLiteral("LC_ALL"));
        // LC_ALL outranks LC_TIME, which outranks LANG. If either were inherited from the calling
        // shell, the LANG set below would not decide the date format, and the stored FileDate
        // would not match today().
        env.remove(QStringLiteral("LC_TIME"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        return env;
    }

    // ASSERT_TRUE needs a function that returns void, which is why the process comes in by
    // reference. A failed assertion leaves just this function; the caller goes on unless it checks
    // HasFatalFailure().
    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(QX_CLI_BINARY), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Nothing is added to the arguments, not even -settingsdir: a test that leaves it out runs on
    // the folders set in environment(). A run that crashes comes back with exit code -1, so it
    // can't pass for one of the program's own statuses.
    CliResult Run(const QStringList& args) const {
        QProcess p;
        start(p, args);
        return qxtest::cli::finish(p);
    }

    // -settingsdir Settings -outdir Out -start Names
    CliResult runStart(const QString& names) const {
        // Names is passed as one argument without a shell in between, so commas and blanks reach
        // the program as written: "Alpha, Beta" stays a single list.
        return Run({QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-outdir"), m_out,
                    QStringLiteral("-start"), names});
    }

    // The log line for one archived file. With root R, source a.txt and project Alpha at version
    // 1.2.10 it reads "ZIP: R/src/a.txt (a.txt => R/out/Alpha-1.2.10.zip)".
    QString zipLine(const QString& file, const QString& entry, const QString& zip) const {
        return QStringLiteral("ZIP: ") + file + QStringLiteral(" (") + entry +
               QStringLiteral(" => ") + zip + u')';
    }

    // Both readers open the file afresh on each call and keep nothing, so they show the state at
    // the time of the call and belong after the run.
    QMap<QString, QString> ini() const { return readKeys(m_settings + QStringLiteral("/qx.ini")); }
    QMap<QString, QString> historyRecords() const {
        return readKeys(m_settings + QStringLiteral("/ziplist.txt"));
    }

    QStringList m_records;
    int m_count = 0;
};

// The same day format that the program is expected to write under the German locale set in
// environment(): day first, with dots and a four-digit year.
QString today() {
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// The version is raised before the archive is named: the stored 1.2.9 gives 1.2.10 in the first
// run, the last part counted as a number. The settings are written once, before the loop, so the
// second run starts from the 1.2.10 that the first one saved and makes 1.2.11.
TEST_F(Cli, StartBuildsLogsIncrementsAndSavesVersionAndHistory) {
    const QString a = makeFile(QStringLiteral("a.txt"));
    // This file matches *.txt but lies in a sub folder, and the record doesn't ask for sub
    // folders. The exact log and the archive's name list below would show it if it were taken in.
    makeFile(QStringLiteral("sub/b.txt"));
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("Version=1.2.9"), QStringLiteral("VerAutoInc=1")});
    writeSettings();
    for (const char* version : {"1.2.10", "1.2.11"}) {
        SCOPED_TRACE(version);
        const QString zip =
            m_out + QStringLiteral("/Alpha-") + QString::fromUtf8(version) + QStringLiteral(".zip");
        // The day is taken before the run and again afterwards, and either is accepted, so a run
        // that passes midnight doesn't fail the test.
        const QString before = today();
        const CliResult r = runStart(QStringLiteral("Alpha"));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out, (QStringList{QStringLiteral("Project \"Alpha\"..."),
                                      zipLine(a, QStringLiteral("a.txt"), zip),
                                      QStringLiteral("Completed.")}));
        EXPECT_EQ(zipNames(zip), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(ini().value(QStringLiteral("ZIPProjects[1].Version")),
                  QString::fromUtf8(version));
        const auto history = historyRecords();
        // ZIPListN is the number of the last record, so this prefix points to the newest entry:
        // "ZIPList[1]." after the first run and "ZIPList[2]." after the second, since each version
        // makes an archive with a name of its own.
        const QString last =
            QStringLiteral("ZIPList[%1].").arg(history.value(QStringLiteral("ZIPListN")));
        EXPECT_EQ(history.value(last + QStringLiteral("ProjectName")), QStringLiteral("Alpha"));
        EXPECT_EQ(history.value(last + QStringLiteral("Version")), QString::fromUtf8(version));
        EXPECT_EQ(history.value(last + QStringLiteral("FileName")), QFileInfo(zip).fileName());
        EXPECT_EQ(history.value(last + QStringLiteral("ZIPFolder")), m_out);
        const QString date = history.value(last + QStringLiteral("FileDate"));
        EXPECT_TRUE(date == before || date == today()) << date.toStdString();
    }
    EXPECT_EQ(historyRecords().value(QStringLiteral("ZIPListN")), QStringLiteral("2"));
}

// {SrcDir} in the file name gives each source folder its own archive, so one project makes two.
// Both the pattern order and a comparison by character code would put Zeta first ('Z' is 0x5A, 'a'
// is 0x61); alpha comes first only when case is ignored.
TEST_F(Cli, HistoryFollowsArchivePathOrderCaseIgnored) {
    makeFile(QStringLiteral("Zeta/1.txt"));
    makeFile(QStringLiteral("alpha/2.txt"));
    addProject(QStringLiteral("P"), {QStringLiteral("Zeta/*.txt"), QStringLiteral("alpha/*.txt")},
               {QStringLiteral("ZIPFileName={SrcDir}/p.zip")});
    writeSettings();
    ASSERT_EQ(runStart(QStringLiteral("P")).exitCode, 0);
    const auto history = historyRecords();
    EXPECT_EQ(history.value(QStringLiteral("ZIPListN")), QStringLiteral("2"));
    EXPECT_EQ(history.value(QStringLiteral("ZIPList[1].ZIPFolder")),
              m_src + QStringLiteral("/alpha"));
    EXPECT_EQ(history.value(QStringLiteral("ZIPList[2].ZIPFolder")),
              m_src + QStringLiteral("/Zeta"));
}

// Both the ** in the pattern and SourceSubFolders ask for sub folders. The list of "Removing"
// lines is compared as a whole, so a file reported twice fails the test just as a missing one
// does.
TEST_F(Cli, DeletedSourcesAreRemovedOnceEach) {
    const QString a = makeFile(QStringLiteral("a.txt"));
    const QString b = makeFile(QStringLiteral("d/b.txt"));
    addProject(QStringLiteral("P"), {QStringLiteral("**/*.txt")},
               {QStringLiteral("SourceSubFolders[1]=Yes"), QStringLiteral("DeleteAddedFiles=1")});
    writeSettings();
    const CliResult r = runStart(QStringLiteral("P"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.filter(QRegularExpression(QStringLiteral("^Removing "))),
              (QStringList{QStringLiteral("Removing ") + a, QStringLiteral("Removing ") + b}));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(r.out.last(), QStringLiteral("Completed."));
}

struct NameListCase {
    const char* name;
    QStringList projects;
    // Handed to -start exactly as it stands, blanks included.
    const char* list;
    QStringList expected; // standard output without the "ZIP: " lines
    QStringList errors;   // standard error, without the program's name
    int exitCode;
};

class CliNameLists : public Cli, public ::testing::WithParamInterface<NameListCase> {};

// The expected log also decides which archives must exist: a project whose "Project ..." line is
// expected has to have its archive, and a project without that line must have none. A new case
// therefore needs no extra field for this.
TEST_P(CliNameLists, BuildFoundNamesAndReportMissingOnes) {
    makeFile(QStringLiteral("a.txt"));
    for (const QString& n : GetParam().projects)
        addProject(n, {QStringLiteral("*.txt")});
    writeSettings();
    const CliResult r = runStart(QString::fromUtf8(GetParam().list));
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    QStringList log = r.out;
    // These lines hold the temporary folder's path, which changes from run to run, so they are
    // taken out before the log is compared with the fixed text of the case.
    log.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("ZIP: ")); });
    EXPECT_EQ(log, GetParam().expected);
    QStringList errors;
    for (const QString& e : GetParam().errors)
        errors << QStringLiteral("quarvex-cli: ") + e;
    EXPECT_EQ(lines(r.err.toUtf8()), errors);
    for (const QString& n : GetParam().projects) {
        const bool built = GetParam().expected.contains(QStringLiteral("Project \"") + n +
                                                        QStringLiteral("\"..."));
        // The records have no Version, so {Ver} is replaced by nothing and the archive of Alpha is
        // named "Alpha-.zip". Other tests below rely on the same name.
        EXPECT_EQ(QFileInfo::exists(m_out + u'/' + n + QStringLiteral("-.zip")), built)
            << n.toStdString();
    }
}

// The list is cut at commas and nothing is trimmed: "Alpha, Beta" asks for "Alpha" and " Beta".
// That is why the summary has two blanks in "failed:  Beta.". The total counts the names asked for
// and not the stored projects, and "Completed." appears when no name failed.
const NameListCase kNameLists[] = {
    {"SecondMissing",
     {QStringLiteral("Alpha")},
     "Alpha,Beta",
     {QStringLiteral("Project \"Alpha\"...")},
     {QStringLiteral("Project \"Beta\" not found."),
      QStringLiteral("1 of 2 projects failed: Beta.")},
     1},
    {"SpaceIsPartOfTheName",
     {QStringLiteral("Alpha"), QStringLiteral("Beta")},
     "Alpha, Beta",
     {QStringLiteral("Project \"Alpha\"...")},
     {QStringLiteral("Project \" Beta\" not found."),
      QStringLiteral("1 of 2 projects failed:  Beta.")},
     1},
    {"SpacedNameFound",
     {QStringLiteral("Alpha"), QStringLiteral(" Beta")},
     "Alpha, Beta",
     {QStringLiteral("Project \"Alpha\"..."), QStringLiteral("Project \" Beta\"..."),
      QStringLiteral("Completed.")},
     {},
     0},
    {"CaseMatters",
     {QStringLiteral("Alpha")},
     "alpha",
     {},
     {QStringLiteral("Project \"alpha\" not found."),
      QStringLiteral("1 of 1 project failed: alpha.")},
     1},
};
// GoogleTest takes the case's name field as the last part of the test name, so it must be unique
// within the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, CliNameLists, ::testing::ValuesIn(kNameLists),
                         [](const auto& Info) { return std::string(Info.param.name); });

struct UsageCase {
    const char* name;
    QStringList args; // after -settingsdir Settings
    // False makes the missing output folder itself the reason for the refusal. Cases about
    // something else set it to true, so that status 2 can't come from there.
    bool withOutDir;  // OutDir=... in the settings
};

class CliUsageErrors : public Cli, public ::testing::WithParamInterface<UsageCase> {};

// A refused command line must have no effect: status 2, a reason on standard error, no log, no
// output folder and the same bytes in qx.ini. The file was written with LF and without a mark, so
// even a save that changes no value would show in the comparison.
TEST_P(CliUsageErrors, ExitWithStatusTwoAndSayWhyOnStandardError) {
    makeFile(QStringLiteral("a.txt"));
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")});
    addProject(QStringLiteral("Off"), {QStringLiteral("*.txt")}, {QStringLiteral("Checked=0")});
    writeSettings(GetParam().withOutDir ? QStringList{QStringLiteral("OutDir=") + m_out}
                                        : QStringList{});
    // This case needs other records and not other arguments, so it is picked out by name. Alpha is
    // the one ticked project, as Off ends with Checked=0; once Alpha is unticked too, the file has
    // to be written again.
    if (QString::fromUtf8(GetParam().name) == QStringLiteral("ExportWithNothingTicked")) {
        m_records.replaceInStrings(QStringLiteral("ZIPProjects[1].Checked=1"),
                                   QStringLiteral("ZIPProjects[1].Checked=0"));
        writeSettings({QStringLiteral("OutDir=") + m_out});
    }
    // Taken after the last writeSettings call, otherwise the comparison at the end would see the
    // test's own change.
    const QByteArray before = qxtest::readBytes(m_settings + QStringLiteral("/qx.ini"));
    const CliResult r =
        Run(QStringList{QStringLiteral("-settingsdir"), m_settings} + GetParam().args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, QStringList());
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    EXPECT_FALSE(QDir(m_out).exists());
    EXPECT_EQ(qxtest::readBytes(m_settings + QStringLiteral("/qx.ini")), before);
}

// EmptyOutDirSwitch has an OutDir in the settings and still has to fail: an empty -outdir on the
// command line doesn't fall back to the stored folder. In SettingsSwitchInAnotherCase the correct
// -settingsdir comes first, so what is refused is the second spelling.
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
                         [](const auto& Info) { return std::string(Info.param.name); });

// Neither run gets a settings folder or a project, and both must end with status 0 and an empty
// standard error. The version output is compared as a whole, so one further line would fail it,
// while the help text is just searched for the -start entry.
TEST_F(Cli, HelpAndVersionPrintOnlyWhatWasAskedFor) {
    const CliResult help = Run({QStringLiteral("-help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.filter(QStringLiteral("-start NAMES")).size() > 0);
    EXPECT_EQ(help.err, QString());
    const CliResult version = Run({QStringLiteral("-version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringList{QStringLiteral("quarvex-cli 1.34")});
    EXPECT_EQ(version.err, QString());
}

TEST_F(Cli, WindowKeysSurviveAndUnknownKeysAreDropped) {
    const QString a = makeFile(QStringLiteral("a.txt"));
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("GroupName=Web")});
    // This list is both the input and the expected end of the saved file, so its order matters.
    // Its OutDir differs from the -outdir of the run: the switch decides where the archive goes,
    // and the stored value must still come back unchanged. GroupFilter=Web needs the project's
    // GroupName=Web, since a filter that no project matches isn't saved.
    const QStringList window = {QStringLiteral("GroupFilter=Web"),
                                QStringLiteral("OutDir=/kept/only/in/settings"),
                                QStringLiteral("ExportPeriod=Every day"),
                                QStringLiteral("HTime=07"),
                                QStringLiteral("MTime=30"),
                                QStringLiteral("Minutes=15")};
    writeSettings(QStringList{QStringLiteral("SomethingElse=1")} + window);
    const CliResult r = runStart(QStringLiteral("Alpha"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(
        r.out.contains(zipLine(a, QStringLiteral("a.txt"), m_out + QStringLiteral("/Alpha-.zip"))));

    // The raw bytes are read because readKeys takes off the mark and the line ends and loses the
    // order, which are the things checked here.
    const QByteArray saved = qxtest::readBytes(m_settings + QStringLiteral("/qx.ini"));
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(saved.endsWith("\r\n"));
    const auto keys = ini();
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

// The value is given in its saved form, which may differ from the one in tail: a key can be
// missing before the run and be written with its default.
struct StoredKeyCase {
    const char* name;
    QStringList tail; // window lines of qx.ini
    const char* key;
    const char* saved; // the key's value after a run; empty: not written
};

class CliStoredKeys : public Cli, public ::testing::WithParamInterface<StoredKeyCase> {};

// No source file is made, and the run still ends with status 0: a project whose patterns match
// nothing doesn't count as failed. The test is thus about the stored keys alone.
TEST_P(CliStoredKeys, AreReadAsTheDesktopProgramReadsThem) {
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("GroupName=Web")});
    writeSettings(GetParam().tail);
    EXPECT_EQ(runStart(QStringLiteral("Alpha")).exitCode, 0);
    const auto keys = ini();
    const QString saved = QString::fromUtf8(GetParam().saved);
    // An empty expectation stands for a key that must be absent. The next check then holds as
    // well, because value() returns an empty string for a key that isn't there.
    EXPECT_EQ(keys.contains(QString::fromUtf8(GetParam().key)), !saved.isEmpty());
    EXPECT_EQ(keys.value(QString::fromUtf8(GetParam().key)), saved);
}

// A group filter is matched without regard to case and saved in the project's spelling, so wEB
// becomes Web. A period must match exactly: "every day" is not taken for "Every day" and falls
// back to Now. The hour is kept as text, even "8a".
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
                         [](const auto& Info) { return std::string(Info.param.name); });

// A settings folder with a history but no qx.ini. The run finds no project and fails, yet it still
// saves: qx.ini is made and the old history entry must survive.
TEST_F(Cli, HistoryWithoutSettingsFileIsKept) {
    const QByteArray history(
        "ZIPListN=1\nZIPList[1].ProjectName=Old\nZIPList[1].FileName=old.zip\n");
    qxtest::writeBytes(m_settings + QStringLiteral("/ziplist.txt"), history);
    const CliResult r = runStart(QStringLiteral("Alpha"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringList());
    EXPECT_EQ(r.err, QStringLiteral("quarvex-cli: Project \"Alpha\" not found.\n"
                                    "quarvex-cli: 1 of 1 project failed: Alpha.\n"));
    // The test wrote this file with LF, and readKeys splits at CR LF. Finding the key therefore
    // shows that the program read the entry and saved it again, not just that the file was left
    // alone.
    EXPECT_EQ(historyRecords().value(QStringLiteral("ZIPList[1].FileName")),
              QStringLiteral("old.zip"));
    EXPECT_TRUE(QFileInfo::exists(m_settings + QStringLiteral("/qx.ini")));
}

// Status 1 alone would prove little here, as the unknown project already causes it. The third line
// on standard error is what shows the failed save, and the folder must not be made on the way.
TEST_F(Cli, SettingsFolderThatDoesNotExistFailsTheSave) {
    const QString missing = m_root + QStringLiteral("/missing");
    const CliResult r = Run({QStringLiteral("-settingsdir"), missing, QStringLiteral("-outdir"),
                             m_out, QStringLiteral("-start"), QStringLiteral("Alpha")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringList());
    // The missing project, the run's end, and the refused save.
    const QStringList err = lines(r.err.toUtf8());
    // ASSERT and not EXPECT, because the lines below index into the list.
    ASSERT_EQ(err.size(), 3) << r.err.toStdString();
    EXPECT_EQ(err[0], QStringLiteral("quarvex-cli: Project \"Alpha\" not found."));
    EXPECT_EQ(err[1], QStringLiteral("quarvex-cli: 1 of 1 project failed: Alpha."));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(Cli, BuildErrorIsLoggedAndTheNextNameStillBuilds) {
    makeFile(QStringLiteral("a.txt"));
    addProject(QStringLiteral("Vault"), {QStringLiteral("*.txt")},
               {QStringLiteral("ZIPPassword=qxp1:AAAA")});
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")});
    writeSettings();
    // The failing project is named first, so a run that gave up at the first error would leave no
    // trace of Alpha.
    const CliResult r = runStart(QStringLiteral("Vault,Alpha"));
    EXPECT_EQ(r.exitCode, 1);
    // The log on standard output, the errors on standard error only.
    ASSERT_EQ(r.out.size(), 3);
    EXPECT_EQ(r.out[0], QStringLiteral("Project \"Vault\"..."));
    EXPECT_EQ(r.out[1], QStringLiteral("Project \"Alpha\"..."));
    EXPECT_TRUE(r.out[2].startsWith(QStringLiteral("ZIP: "))) << r.out[2].toStdString();
    const QStringList err = lines(r.err.toUtf8());
    ASSERT_EQ(err.size(), 2) << r.err.toStdString();
    // Just the program's prefix and the project's name are checked, which leaves the wording of
    // the message free to change.
    EXPECT_TRUE(err[0].startsWith(QStringLiteral("quarvex-cli: ")));
    EXPECT_TRUE(err[0].contains(QStringLiteral("\"Vault\""))) << err[0].toStdString();
    EXPECT_EQ(err[1], QStringLiteral("quarvex-cli: 1 of 2 projects failed: Vault."));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Vault-.zip")));
    EXPECT_EQ(zipNames(m_out + QStringLiteral("/Alpha-.zip")),
              QStringList{QStringLiteral("a.txt")});
    // The unreadable password is written back as it was stored.
    EXPECT_EQ(ini().value(QStringLiteral("ZIPProjects[1].ZIPPassword")),
              QStringLiteral("qxp1:AAAA"));
}

// Without -settingsdir the program uses its folder below XDG_CONFIG_HOME, which doesn't exist yet
// in the fresh temporary root. Asking for a project that isn't in the example makes the run end
// without building anything.
TEST_F(Cli, FirstRunCopiesTheExampleSettingsIntoTheUserFolder) {
    const CliResult r =
        Run({QStringLiteral("-outdir"), m_out, QStringLiteral("-start"), QStringLiteral("NoSuch")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringList());
    EXPECT_EQ(r.err, QStringLiteral("quarvex-cli: Project \"NoSuch\" not found.\n"
                                    "quarvex-cli: 1 of 1 project failed: NoSuch.\n"));
    const auto example = readKeys(QStringLiteral(QX_SOURCE_DIR "/examples/qx.ini"));
    const auto copied = readKeys(m_root + QStringLiteral("/config/Quarvex/qx.ini"));
    // With an empty map on both sides each lookup below would compare two empty strings and pass,
    // so an example that can't be read has to stop the test here.
    ASSERT_FALSE(example.isEmpty());
    for (const QString& key :
         {QStringLiteral("ZIPProjectsN"), QStringLiteral("ZIPProjects[1].ProjectName"),
          QStringLiteral("ZIPProjects[1].SourceFolder")})
        EXPECT_EQ(copied.value(key), example.value(key)) << key.toStdString();
}

// Each project that must stay out fails for its own reason: Hidden is ticked but not visible, and
// Off is visible but not ticked. No ExportPeriod is stored, which means Now, so the export makes
// one pass and ends by itself.
TEST_F(Cli, ExportNowBuildsTheTickedProjectsOfTheSavedView) {
    makeFile(QStringLiteral("a.txt"));
    addProject(QStringLiteral("Shown"), {QStringLiteral("*.txt")}, {QStringLiteral("GroupName=G")});
    addProject(QStringLiteral("Hidden"), {QStringLiteral("*.txt")}, {QStringLiteral("Visible=0")});
    addProject(QStringLiteral("Off"), {QStringLiteral("*.txt")}, {QStringLiteral("Checked=0")});
    writeSettings({QStringLiteral("GroupFilter=G"), QStringLiteral("OutDir=") + m_out});
    const CliResult r =
        Run({QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-export")});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.out.size(), 3);
    // Export lines start with a stamp in brackets, which -start lines don't have: two digits, two
    // digits and four digits with slashes, then optionally a time. The \D between the time's parts
    // accepts any separator, and the hour may have one digit or two.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(R"(^\[\d\d/\d\d/\d{4}( \d{1,2}\D\d\d\D\d\d)?\] Project "Shown"\.\.\.$)"))
            .match(r.out[0])
            .hasMatch())
        << r.out[0].toStdString();
    EXPECT_EQ(r.out[2], QStringLiteral("Completed."));
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/Shown-.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Hidden-.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Off-.zip")));
}

// -outdir, or OutDir in the settings, is asked for only when a project the
// run builds writes into {OutDir}.
struct OutDirCase {
    const char* name;
    QStringList args;    // after -settingsdir Settings
    bool betaUsesOutDir; // Beta's output folder is {OutDir}, not a folder of its own
    bool betaTicked;
    int exitCode;
};

class CliOutDir : public Cli, public ::testing::WithParamInterface<OutDirCase> {};

TEST_P(CliOutDir, IsNeededOnlyForProjectsThatWriteThere) {
    // Alpha is unticked below in every case, so it takes part just where -start names it. Neither
    // the settings nor the arguments give an output folder, which leaves the projects' own folders
    // to decide the result.
    const OutDirCase& c = GetParam();
    makeFile(QStringLiteral("a.txt"));
    const QString own = m_root + QStringLiteral("/own");
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")});
    addProject(QStringLiteral("Beta"), {QStringLiteral("*.txt")},
               {QStringLiteral("Checked=") + (c.betaTicked ? u'1' : u'0')});
    // Alpha writes into {OutDir}: ticked only for the exports that need it.
    m_records.replaceInStrings(QStringLiteral("ZIPProjects[1].Checked=1"),
                               QStringLiteral("ZIPProjects[1].Checked=0"));
    // The index [2] keeps the replacement to Beta's record; Alpha goes on writing into {OutDir}.
    if (!c.betaUsesOutDir)
        m_records.replaceInStrings(QStringLiteral("ZIPProjects[2].OutputFolder={OutDir}"),
                                   QStringLiteral("ZIPProjects[2].OutputFolder=") + own);
    writeSettings();
    const CliResult r = Run(QStringList{QStringLiteral("-settingsdir"), m_settings} + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    if (c.exitCode == 0) {
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out.last(), QStringLiteral("Completed."));
    }
    // Status 0 and status 1 share this branch: a missing name fails the run, but Beta is still
    // built in its own folder, and the shared output folder isn't made when no built project uses
    // it.
    if (c.exitCode != 2) {
        EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/Beta-.zip")));
        EXPECT_FALSE(QDir(m_out).exists());
    } else {
        EXPECT_EQ(r.err, QStringLiteral("quarvex-cli: Please, enter Output Folder (OutDir in the "
                                        "settings, or -outdir DIR).\n"));
        EXPECT_EQ(r.out, QStringList());
    }
}

// In StartTwoOneIntoOutDir Beta could be built without an output folder, but Alpha could not. The
// whole run is refused with status 2 before any log line, so Beta isn't started either.
const OutDirCase kOutDirCases[] = {
    {"StartOwnFolder", {QStringLiteral("-start"), QStringLiteral("Beta")}, false, true, 0},
    {"StartOwnFolderAndAMissingName",
     {QStringLiteral("-start"), QStringLiteral("Beta,Nobody")},
     false,
     true,
     1},
    {"StartIntoOutDir", {QStringLiteral("-start"), QStringLiteral("Beta")}, true, true, 2},
    {"StartTwoOneIntoOutDir",
     {QStringLiteral("-start"), QStringLiteral("Beta,Alpha")},
     false,
     true,
     2},
    {"ExportOwnFolder", {QStringLiteral("-export")}, false, true, 0},
    {"ExportIntoOutDir", {QStringLiteral("-export")}, true, true, 2},
};
INSTANTIATE_TEST_SUITE_P(Folders, CliOutDir, ::testing::ValuesIn(kOutDirCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

// The parameter is the signal's number; each test below runs once per signal.
class CliStopSignals : public Cli, public ::testing::WithParamInterface<int> {
protected:
    // Runs the saved schedule until its first pass has built and it waits,
    // then sends the signal under test and waits for the end.
    void exportUntilWaitingThenSignal(QProcess& p, QByteArray& out) {
        start(p, {QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-outdir"), m_out,
                  QStringLiteral("-export")});
        // Output arrives in pieces that may cut the phrase in two, so it is gathered in out and
        // searched as a whole. The loop also ends when the program exits or stays silent for 30
        // seconds, and the assertion after it tells these cases from success.
        while (!out.contains("Waiting for") && p.state() == QProcess::Running &&
               p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
        ASSERT_TRUE(out.contains("Waiting for")) << out.constData();
        ASSERT_EQ(::kill(pid_t(p.processId()), GetParam()), 0);
        // The tests set a wait of 60 minutes, so an end within 2 seconds can't come from the
        // schedule running out.
        ASSERT_TRUE(p.waitForFinished(2000)) << "still running 2 s after the signal";
    }
};

TEST_P(CliStopSignals, EndTheExportAsStopDoesAndSaveTheSettings) {
    makeFile(QStringLiteral("a.txt"));
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("Version=5"), QStringLiteral("VerAutoInc=1")});
    writeSettings({QStringLiteral("ExportPeriod=Every"), QStringLiteral("Minutes=60")});
    QProcess p;
    QByteArray out;
    exportUntilWaitingThenSignal(p, out);
    // A failed ASSERT in the helper returns from the helper alone. Without this check the test
    // would go on with a process that may still be running.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // Adds what the program wrote after the helper's last read; "Completed." comes after the
    // signal and would be missing without it.
    out += p.readAllStandardOutput();
    EXPECT_EQ(lines(out).last(), QStringLiteral("Completed."));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
    // The first pass raised 5 to 6 and built Alpha-6.zip. Finding 6 in qx.ini shows that an export
    // ended by a signal still saves its settings.
    EXPECT_EQ(ini().value(QStringLiteral("ZIPProjects[1].Version")), QStringLiteral("6"));
    EXPECT_EQ(historyRecords().value(QStringLiteral("ZIPList[1].FileName")),
              QStringLiteral("Alpha-6.zip"));
}

// A schedule goes on after a failed project; stopped while it waits, it
// ends as its last pass did: with a failure, exit status 1.
TEST_P(CliStopSignals, EndAnExportWhoseLastPassFailedWithStatusOne) {
    makeFile(QStringLiteral("a.txt"));
    addProject(QStringLiteral("Gone"), {QStringLiteral("*.txt")});
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")});
    // The index limits the change to the project Gone; Alpha keeps the real folder and has to be
    // built in the same pass.
    m_records.replaceInStrings(QStringLiteral("ZIPProjects[1].SourceFolder=") + m_src,
                               QStringLiteral("ZIPProjects[1].SourceFolder=") + m_src +
                                   QStringLiteral("-gone"));
    writeSettings({QStringLiteral("ExportPeriod=Every"), QStringLiteral("Minutes=60")});
    QProcess p;
    QByteArray out;
    exportUntilWaitingThenSignal(p, out);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    out += p.readAllStandardOutput();
    // After a failed pass no "Completed." follows, so the waiting message stays the last line.
    EXPECT_TRUE(lines(out).last().contains(QStringLiteral("] Waiting for ")));
    // One line for each of the two projects: both were tried, and the signal didn't set off a
    // second pass.
    EXPECT_EQ(lines(out).filter(QStringLiteral("] Project \"")).size(), 2);
    EXPECT_EQ(
        lines(p.readAllStandardError()),
        (QStringList{
            QStringLiteral("quarvex-cli: Source folder \"%1-gone\" doesn't exist.").arg(m_src),
            QStringLiteral("quarvex-cli: 1 of 2 projects failed: Gone.")}));
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/Alpha-.zip")));
}

// A signal in the middle of a rebuild: the complete archive of the first
// build stays byte for byte, the history keeps one entry, and the exit
// status tells a script that a signal ended the run.
TEST_P(CliStopSignals, StopARebuildWithTheOldArchiveWholeAndExit128PlusTheSignal) {
    // The log must outgrow the pipe for the run to block. A line has at least 51 bytes besides the
    // temporary root's path, so 3000 lines make over 153,000 bytes, more than the 65,536 a Linux
    // pipe holds by default. The four-digit padding gives names such as f0007.txt.
    for (int i = 0; i < 3000; ++i)
        makeFile(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("DeleteAddedFiles=0")});
    writeSettings();
    ASSERT_EQ(runStart(QStringLiteral("Alpha")).exitCode, 0);
    const QString archive = m_out + QStringLiteral("/Alpha-.zip");
    const QByteArray before = qxtest::readBytes(archive);
    ASSERT_EQ(zipNames(archive).size(), 3000);
    // The rebuild deletes its sources once it has archived them; a stopped one
    // must not.
    QByteArray ini = qxtest::readBytes(m_settings + QStringLiteral("/qx.ini"));
    // replace() does nothing when the text isn't found. The stopped run would then have no order
    // to delete its sources, and the check that they are still there would pass without meaning.
    ASSERT_TRUE(ini.contains("DeleteAddedFiles=0"));
    ini.replace("DeleteAddedFiles=0", "DeleteAddedFiles=1");
    ASSERT_TRUE(qxtest::writeBytes(m_settings + QStringLiteral("/qx.ini"), ini));

    QProcess p;
    start(p, {QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-outdir"), m_out,
              QStringLiteral("-start"), QStringLiteral("Alpha")});
    // Reading stops after a few files, so the run soon blocks on its full
    // output pipe: the signal lands in the middle of the build.
    QByteArray out;
    while (out.count("ZIP: ") < 5 && p.state() == QProcess::Running && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    // The loop above also ends when the program exits or goes silent, so this makes sure the build
    // was under way before the signal is sent.
    ASSERT_GE(out.count("ZIP: "), 5);
    ASSERT_EQ(::kill(pid_t(p.processId()), GetParam()), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The shell's convention for a run ended by a signal, here returned by a normal exit: 143 for
    // SIGTERM (15), 130 for SIGINT (2) and 129 for SIGHUP (1).
    EXPECT_EQ(p.exitCode(), 128 + GetParam());
    out += p.readAllStandardOutput();
    EXPECT_EQ(lines(out).last(), QStringLiteral("Stopped."));
    // Fewer lines than files shows that the build was cut short; after a complete rebuild the
    // checks around this one would say nothing about stopping.
    EXPECT_LT(out.count("ZIP: "), 3000);
    EXPECT_EQ(qxtest::readBytes(archive), before);
    EXPECT_EQ(QDir(m_src).entryList(QDir::Files).size(), 3000);
    // Hidden entries are listed too, so a partly written archive left under another name, even one
    // starting with a dot, would fail this.
    EXPECT_EQ(QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Alpha-.zip")});
    EXPECT_EQ(historyRecords().value(QStringLiteral("ZIPListN")), QStringLiteral("1"));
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
    makeFile(QStringLiteral("a.txt"));
    makeFile(QStringLiteral("private/b.txt"));
    addProject(QStringLiteral("Alpha"), {QStringLiteral("*.txt")},
               {QStringLiteral("SourceSubFolders[1]=Yes")});
    addProject(QStringLiteral("Gone"), {QStringLiteral("*.txt")});
    writeSettings();
    QByteArray ini = qxtest::readBytes(m_settings + QStringLiteral("/qx.ini"));
    // The file still has the LF line ends of writeSettings, as no run has saved it yet, so the
    // text to find ends in "\n". If it weren't found, the message about the "-gone" folder further
    // down would be missing.
    ini.replace("ZIPProjects[2].SourceFolder=" + m_src.toUtf8() + "\n",
                "ZIPProjects[2].SourceFolder=" + m_src.toUtf8() + "-gone\n");
    ASSERT_TRUE(qxtest::writeBytes(m_settings + QStringLiteral("/qx.ini"), ini));
    ASSERT_TRUE(
        QFile::setPermissions(m_src + QStringLiteral("/private"), QFileDevice::Permissions()));
    // The temporary root is open to its owner alone, and the program runs as another user below.
    // These flags are hexadecimal, one digit each for owner, user, group and others, so 0x7777
    // gives read, write and enter to all of them.
    for (const QString& d : {m_root, m_settings, m_src})
        QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
    QDir().mkpath(m_out);
    QFile::setPermissions(m_out, QFileDevice::Permissions(0x7777));
    QProcess p;
    p.setProcessEnvironment(environment());
    // setpriv changes the user and group ids to 65534 and drops the supplementary groups before it
    // starts the program. Switching ids takes root rights, so the test itself must run with them.
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QStringLiteral(QX_CLI_BINARY),
             QStringLiteral("-settingsdir"), m_settings, QStringLiteral("-outdir"), m_out,
             QStringLiteral("-start"), QStringLiteral("Alpha,Gone")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList out = lines(p.readAllStandardOutput());
    const QStringList err = lines(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 1) << out.join(u'\n').toStdString() << err.join(u'\n').toStdString();
    const QString program = QStringLiteral("quarvex-cli: ");
    // The folder may be named with or without a slash at its end; both forms are accepted, while
    // the rest of the message must match exactly.
    EXPECT_TRUE(
        err.contains(
            program +
            QStringLiteral("Cannot read folder \"%1/private/\": Permission denied.").arg(m_src)) ||
        err.contains(
            program +
            QStringLiteral("Cannot read folder \"%1/private\": Permission denied.").arg(m_src)))
        << err.join(u'\n').toStdString();
    EXPECT_TRUE(err.contains(program +
                             QStringLiteral("Source folder \"%1-gone\" doesn't exist.").arg(m_src)))
        << err.join(u'\n').toStdString();
    EXPECT_EQ(err.last(), program + QStringLiteral("2 of 2 projects failed: Alpha, Gone."));
    // The pattern keeps the lines that don't begin with "ZIP: ". Whether a.txt is logged before
    // the unreadable folder is met is thus left open, but no other line, such as "Completed.", may
    // appear.
    EXPECT_EQ(out.filter(QRegularExpression(QStringLiteral("^(?!ZIP: )"))),
              (QStringList{QStringLiteral("Project \"Alpha\"..."),
                           QStringLiteral("Project \"Gone\"...")}));
    // a.txt could be read, and still no archive may be left behind for Alpha: an unreadable sub
    // folder fails the project as a whole.
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Alpha-.zip")));
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/Gone-.zip")));
}

} // namespace
