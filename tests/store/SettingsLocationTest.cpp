/*
 * Checks how command-line switches decide the settings folder and the settings file name, and how
 * that folder is made and filled on a first run. Each test works in a temporary directory that
 * XDG_CONFIG_HOME points into, so the user folder lies there and not in the real profile.
 * Arguments pass through CommandLine::parse, and the SettingsLocation that comes back is asked for
 * its folder and then, with that folder, for the settings file. Combinations of folder switches
 * sit in one table run as a parameterised test, while the remaining tests build their own files
 * and directories.
 */
#include "store/SettingsLocation.h"
#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // without its directory.
        ASSERT_TRUE(m_dir.isValid());
        m_env = std::make_unique<qxtest::ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath("config"));
        // Only the config base is created. The Quarvex folder below it stays missing, which is
        // what makes the first makeFolder in a test a first run.
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("config")));
        m_defaults = m_dir.filePath("defaults");
        ASSERT_TRUE(QDir().mkpath(m_defaults));
    }
    // The location a run with these arguments reads, its default files
    // copied from the test's folder.
    SettingsLocation run(QStringList args) const {
        // The parser expects the program's name in front, as in argv. The list is passed by value,
        // so the caller's copy stays as it was.
        args.prepend(QStringLiteral("quarvex"));
        SettingsLocation location = CommandLine::parse(args, Platform::executableFolder()).location;
        // Set after the parse, so that makeFolder copies from the test's folder and the result
        // does not depend on files that lie near the test executable.
        location.defaultFilesFolder = m_defaults;
        return location;
    }
    QString userFolder() const { return m_dir.filePath("config") + QStringLiteral("/Quarvex"); }

    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it: the variable's override ends while
    // the directory it names still exists.
    std::unique_ptr<qxtest::ScopedEnv> m_env;
    QString m_defaults;
};

struct PlaceCase {
    const char* name;
    QStringList args;   // "@D" stands for the given folder, "@F" an absolute file
    char folder;        // 'U' user folder, 'E' executable's folder, 'D' the given folder
    const char* config; // settings file: "@X/name" inside that folder, or "@F"
};

// The last folder switch wins, while a name given with -config survives a later one: "-config
// my.ini -usersettingsdir" gives the user folder with my.ini. A -config counts as a folder switch
// too and selects the executable's folder, except after -settingsdir, whose folder it keeps. A
// switch without a value, or -config with an empty one, changes nothing.
const PlaceCase kPlaces[] = {
    {"none", {}, 'U', "@U/qx.ini"},
    {"user", {"-usersettingsdir"}, 'U', "@U/qx.ini"},
    {"app", {"-appsettingsdir"}, 'E', "@E/qx.ini"},
    {"given", {"-settingsdir", "@D"}, 'D', "@D/qx.ini"},
    {"config_absolute", {"-config", "@F"}, 'E', "@F"},
    {"config_relative", {"-config", "my.ini"}, 'E', "@E/my.ini"},
    {"given_then_config", {"-settingsdir", "@D", "-config", "my.ini"}, 'D', "@D/my.ini"},
    {"given_then_config_absolute", {"-settingsdir", "@D", "-config", "@F"}, 'D', "@F"},
    {"config_then_given", {"-config", "my.ini", "-settingsdir", "@D"}, 'D', "@D/my.ini"},
    {"config_then_user", {"-config", "my.ini", "-usersettingsdir"}, 'U', "@U/my.ini"},
    {"user_then_config", {"-usersettingsdir", "-config", "my.ini"}, 'E', "@E/my.ini"},
    {"app_then_config", {"-appsettingsdir", "-config", "my.ini"}, 'E', "@E/my.ini"},
    {"config_then_app", {"-config", "my.ini", "-appsettingsdir"}, 'E', "@E/my.ini"},
    {"app_then_given", {"-appsettingsdir", "-settingsdir", "@D"}, 'D', "@D/qx.ini"},
    {"given_then_app", {"-settingsdir", "@D", "-appsettingsdir"}, 'E', "@E/qx.ini"},
    {"given_then_user", {"-settingsdir", "@D", "-usersettingsdir"}, 'U', "@U/qx.ini"},
    {"user_then_given", {"-usersettingsdir", "-settingsdir", "@D"}, 'D', "@D/qx.ini"},
    {"given_last_without_value", {"-settingsdir"}, 'U', "@U/qx.ini"},
    {"config_last_without_value", {"-config"}, 'U', "@U/qx.ini"},
    {"config_empty", {"-config", ""}, 'U', "@U/qx.ini"},
    {"other_case_not_a_switch", {"-SettingsDir", "@D", "-APPSETTINGSDIR"}, 'U', "@U/qx.ini"},
    {"unknown_arguments_ignored", {"-start", "a", "x", "-close"}, 'U', "@U/qx.ini"},
};

// AppFolderTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SettingsPlaces : public AppFolderTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(SettingsPlaces, FolderSettingsFileAndHistoryFile) {
    const PlaceCase& c = GetParam();
    const QString given = m_dir.filePath("given");
    const QString absFile = m_dir.filePath("elsewhere/my.ini");
    QStringList args;
    // Only an argument that is a placeholder as a whole is replaced; the others pass through
    // unchanged.
    for (const QString& a : c.args)
        args << (a == QLatin1String("@D") ? given : a == QLatin1String("@F") ? absFile : a);
    const SettingsLocation location = run(args);
    const QString exe = Platform::executableFolder();
    const QString folder = c.folder == 'U' ? userFolder() : c.folder == 'E' ? exe : given;
    QString config = QString::fromLatin1(c.config);
    // For 'D' with "@D/my.ini" this gives the given folder plus "/my.ini"; "@F" becomes the
    // absolute file and has no folder in front.
    config.replace(QStringLiteral("@U"), userFolder())
        .replace(QStringLiteral("@E"), exe)
        .replace(QStringLiteral("@D"), given)
        .replace(QStringLiteral("@F"), absFile);

    // The folder found here is handed on to configFileName, which puts a relative name inside it
    // and leaves an absolute -config file where it is.
    const QString settingsFolder =
        location.makeFolder(QStringLiteral("Quarvex"), QStringLiteral("qx.ini;ziplist.txt"));
    EXPECT_EQ(settingsFolder, folder);
    EXPECT_EQ(location.configFileName(QStringLiteral("qx.ini"), settingsFolder), config);
    // The history file ignores -config.
    EXPECT_EQ(location.makeFolder(QStringLiteral("Quarvex"), QString()) +
                  QStringLiteral("/ziplist.txt"),
              folder + QStringLiteral("/ziplist.txt"));
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Switches, SettingsPlaces, ::testing::ValuesIn(kPlaces),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(AppFolderTest, GivenFolderIsUsedWholeAsTypedAndWithEitherSeparator) {
    // -settingsdir takes whatever follows as its value, even text that looks like a switch.
    const SettingsLocation skipped =
        run({QStringLiteral("-settingsdir"), QStringLiteral("-appsettingsdir")});
    EXPECT_EQ(skipped.kind,
              SettingsLocation::Kind::GivenFolder); // the value is skipped, not a switch
    EXPECT_EQ(skipped.makeFolder(QStringLiteral("Quarvex"), QString()),
              QStringLiteral("-appsettingsdir"));

    // The literal holds one backslash, which comes back as a forward slash in the file name.
    const QString missing = m_dir.filePath("no\\such");
    EXPECT_EQ(run({QStringLiteral("-settingsdir"), missing})
                  .configFileName(QStringLiteral("qx.ini"), QString()),
              m_dir.filePath("no/such/qx.ini"));
    // Asking for the file name must not create the folder.
    EXPECT_FALSE(QDir(m_dir.filePath("no/such")).exists());

    // Never cut at Windows' 260 characters.
    const QString longPath =
        m_dir.filePath((QString(200, u'x') + u'/').repeated(3) + QStringLiteral("settings"));
    // Three parts of 201 characters and "settings" make 611 characters after the temporary
    // directory's own path, yet each single name stays at 200.
    EXPECT_EQ(run({QStringLiteral("-settingsdir"), longPath})
                  .makeFolder(QStringLiteral("Quarvex"), QString()),
              longPath);
}

TEST_F(AppFolderTest, FirstRunCreatesTheUserFolderAndCopiesDefaultsOnce) {
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/qx.ini", "ZIPProjectsN=0\r\n"));
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/ziplist.txt", "ZIPListN=0\r\n"));
    // This file matches no pattern below. The next two match *.ini but must stay behind as well,
    // one for being hidden and one for being a directory.
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/other.txt", "x"));
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/.hidden.ini", "x"));
    ASSERT_TRUE(QDir().mkpath(m_defaults + "/folder.ini"));
    // Blanks around a pattern are dropped and empty parts are skipped, so two patterns remain:
    // *.ini and ziplist.txt.
    const QString folder =
        run({}).makeFolder(QStringLiteral("Quarvex"), QStringLiteral(" *.ini ; ;ziplist.txt;"));
    EXPECT_EQ(folder, userFolder());
    // Hidden entries are listed too, or a wrongly copied .hidden.ini would go unnoticed.
    QStringList copied =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    copied.sort();
    EXPECT_EQ(copied, QStringList({"qx.ini", "ziplist.txt"}));
    EXPECT_EQ(qxtest::readBytes(folder + "/qx.ini"), QByteArray("ZIPProjectsN=0\r\n"));

    // A later run finds the folder and copies nothing, even when the files
    // have gone meanwhile.
    QFile::remove(folder + "/qx.ini");
    QFile::remove(folder + "/ziplist.txt");
    EXPECT_EQ(run({}).makeFolder(QStringLiteral("Quarvex"), QStringLiteral("qx.ini;ziplist.txt")),
              folder);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(AppFolderTest, MissingConfigBaseIsCreatedAndFailureFallsBackToTheExecutableFolder) {
    {
        // Neither level of this path exists yet, so both have to be made along with the Quarvex
        // folder. The block ends this override before the next one begins.
        qxtest::ScopedEnv env("XDG_CONFIG_HOME", m_dir.filePath("fresh/.config"));
        EXPECT_EQ(run({}).makeFolder(QStringLiteral("Quarvex"), QString()),
                  m_dir.filePath("fresh/.config/Quarvex"));
    }
    // A plain file in the middle of the path makes creating the folder fail whatever rights the
    // test runs with.
    ASSERT_TRUE(qxtest::writeBytes(m_dir.filePath("plainfile"), "x"));
    qxtest::ScopedEnv env("XDG_CONFIG_HOME", m_dir.filePath("plainfile/sub"));
    EXPECT_EQ(run({}).makeFolder(QStringLiteral("Quarvex"), QString()),
              Platform::executableFolder());
    EXPECT_EQ(run({}).makeFolder(QString(), QString()), Platform::executableFolder());
}

TEST_F(AppFolderTest, DefaultFilesComeFromBesideTheProgramElseFromTheSharedFolder) {
    struct Case {
        const char* name;
        const char* beside; // a default file beside the program; nullptr: none
        bool shared;        // ../share/quarvex exists
        char from;          // 'B' beside, 'S' shared, '-' neither (the program's folder)
    };
    // Either qx.ini or ziplist.txt beside the program is enough to choose that folder, even when
    // the shared one exists; other.txt does not count.
    const Case cases[] = {
        {"both", "qx.ini", true, 'B'},       {"history_only", "ziplist.txt", true, 'B'},
        {"shared_only", nullptr, true, 'S'}, {"other_file", "other.txt", true, 'S'},
        {"neither", nullptr, false, '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own prefix, so files from one case cannot decide another.
        const QString prefix = m_dir.filePath(QString::fromLatin1(c.name));
        const QString bin = prefix + QStringLiteral("/bin");
        const QString shared = prefix + QStringLiteral("/share/quarvex");
        ASSERT_TRUE(QDir().mkpath(bin));
        if (c.beside) {
            ASSERT_TRUE(qxtest::writeBytes(bin + u'/' + QString::fromLatin1(c.beside), "x"));
        }
        if (c.shared) {
            ASSERT_TRUE(QDir().mkpath(shared));
        }
        EXPECT_EQ(SettingsLocation::chooseDefaultFilesFolder(bin), c.from == 'B'   ? bin
                                                                   : c.from == 'S' ? shared
                                                                                   : QString());
    }
}

TEST_F(AppFolderTest, StartAndCloseSwitchesInAnyAsciiCase) {
    struct Case {
        QStringList args;
        const char* names;
        bool close;
    };
    // The last -start wins: "-START x -Start y" gives "y". Names must match whole, so -closer and
    // -startx are ignored. The long s folds to a plain s under Unicode case rules, so its row
    // fails if the comparison folds more than ASCII letters.
    const Case cases[] = {
        {{"-start", "a,b"}, "a,b", false},
        {{"-START", "x", "-Start", "y", "-Close"}, "y", true},
        {{"-start"}, "", false},
        {{"-settingsdir", "-start", "p"}, "p", false}, // each scanner reads the whole line
        {{"-close", "-CLOSE"}, "", true},
        {{"-closer", "-startx", "n"}, "", false},
        {{QStringLiteral("-\u017Ftart"), "n", QStringLiteral("-clo\u017Fe")}, "", false}, // long s
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("quarvex")} + c.args,
                                                    Platform::executableFolder());
        EXPECT_EQ(line.startProjectNames, QString::fromLatin1(c.names))
            << c.args.join(' ').toStdString();
        EXPECT_EQ(line.close, c.close) << c.args.join(' ').toStdString();
    }
}

} // namespace
