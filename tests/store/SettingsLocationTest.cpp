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
        ASSERT_TRUE(m_dir.isValid());
        m_env = std::make_unique<qxtest::ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath("config"));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("config")));
        m_defaults = m_dir.filePath("defaults");
        ASSERT_TRUE(QDir().mkpath(m_defaults));
        AppFolder::setDefaultFilesFolder(m_defaults);
    }
    void TearDown() override {
        AppFolder::setDefaultFilesFolder(QString());
        AppFolder::setCommandLine({QStringLiteral("quarvex")});
    }
    static void Run(QStringList args) {
        args.prepend(QStringLiteral("quarvex"));
        AppFolder::setCommandLine(args);
    }
    QString userFolder() const { return m_dir.filePath("config") + QStringLiteral("/Quarvex"); }

    QTemporaryDir m_dir;
    std::unique_ptr<qxtest::ScopedEnv> m_env;
    QString m_defaults;
};

struct PlaceCase {
    const char* name;
    QStringList args;   // "@D" stands for the given folder, "@F" an absolute file
    char folder;        // 'U' user folder, 'E' executable's folder, 'D' the given folder
    const char* config; // settings file: "@X/name" inside that folder, or "@F"
};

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

class SettingsPlaces : public AppFolderTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(SettingsPlaces, FolderSettingsFileAndHistoryFile) {
    const PlaceCase& c = GetParam();
    const QString given = m_dir.filePath("given");
    const QString absFile = m_dir.filePath("elsewhere/my.ini");
    QStringList args;
    for (const QString& a : c.args)
        args << (a == QLatin1String("@D") ? given : a == QLatin1String("@F") ? absFile : a);
    Run(args);
    const QString exe = Platform::executableFolder();
    const QString folder = c.folder == 'U' ? userFolder() : c.folder == 'E' ? exe : given;
    QString config = QString::fromLatin1(c.config);
    config.replace(QStringLiteral("@U"), userFolder())
        .replace(QStringLiteral("@E"), exe)
        .replace(QStringLiteral("@D"), given)
        .replace(QStringLiteral("@F"), absFile);

    const QString settingsFolder =
        getSettingsFolder(QStringLiteral("Quarvex"), QStringLiteral("qx.ini;ziplist.txt"));
    EXPECT_EQ(settingsFolder, folder);
    EXPECT_EQ(getConfigFileName(QStringLiteral("qx.ini"), settingsFolder), config);
    // The history file ignores -config.
    EXPECT_EQ(getSettingsFolder(QStringLiteral("Quarvex"), QString()) +
                  QStringLiteral("/ziplist.txt"),
              folder + QStringLiteral("/ziplist.txt"));
}

INSTANTIATE_TEST_SUITE_P(Switches, SettingsPlaces, ::testing::ValuesIn(kPlaces),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(AppFolderTest, GivenFolderIsUsedAsTypedCutAndWithEitherSeparator) {
    Run({QStringLiteral("-settingsdir"), QStringLiteral("-appsettingsdir")});
    EXPECT_EQ(settingsLocation(),
              SettingsLocation::GivenFolder); // the value is skipped, not a switch
    EXPECT_EQ(getSettingsFolder(QStringLiteral("Quarvex"), QString()),
              QStringLiteral("-appsettingsdir"));

    const QString missing = m_dir.filePath("no\\such");
    Run({QStringLiteral("-settingsdir"), missing});
    EXPECT_EQ(getConfigFileName(QStringLiteral("qx.ini"), QString()),
              m_dir.filePath("no/such/qx.ini"));
    EXPECT_FALSE(QDir(m_dir.filePath("no/such")).exists());

    const QString longPath = QStringLiteral("/") + QString(300, u'x');
    Run({QStringLiteral("-settingsdir"), longPath});
    EXPECT_EQ(getSettingsFolder(QStringLiteral("Quarvex"), QString()), longPath.left(260));
}

TEST_F(AppFolderTest, FirstRunCreatesTheUserFolderAndCopiesDefaultsOnce) {
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/qx.ini", "ZIPProjectsN=0\r\n"));
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/ziplist.txt", "ZIPListN=0\r\n"));
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/other.txt", "x"));
    ASSERT_TRUE(qxtest::writeBytes(m_defaults + "/.hidden.ini", "x"));
    ASSERT_TRUE(QDir().mkpath(m_defaults + "/folder.ini"));
    Run({});
    const QString folder =
        getSettingsFolder(QStringLiteral("Quarvex"), QStringLiteral(" *.ini ; ;ziplist.txt;"));
    EXPECT_EQ(folder, userFolder());
    QStringList copied =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    copied.sort();
    EXPECT_EQ(copied, QStringList({"qx.ini", "ziplist.txt"}));
    EXPECT_EQ(qxtest::readBytes(folder + "/qx.ini"), QByteArray("ZIPProjectsN=0\r\n"));

    // A later run finds the folder and copies nothing, even when the files
    // have gone meanwhile.
    QFile::remove(folder + "/qx.ini");
    QFile::remove(folder + "/ziplist.txt");
    AppFolder::reset();
    EXPECT_EQ(getSettingsFolder(QStringLiteral("Quarvex"), QStringLiteral("qx.ini;ziplist.txt")),
              folder);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(AppFolderTest, MissingConfigBaseIsCreatedAndFailureFallsBackToTheExecutableFolder) {
    {
        qxtest::ScopedEnv env("XDG_CONFIG_HOME", m_dir.filePath("fresh/.config"));
        Run({});
        EXPECT_EQ(getSettingsFolder(QStringLiteral("Quarvex"), QString()),
                  m_dir.filePath("fresh/.config/Quarvex"));
    }
    ASSERT_TRUE(qxtest::writeBytes(m_dir.filePath("plainfile"), "x"));
    qxtest::ScopedEnv env("XDG_CONFIG_HOME", m_dir.filePath("plainfile/sub"));
    Run({});
    EXPECT_EQ(getSettingsFolder(QStringLiteral("Quarvex"), QString()),
              Platform::executableFolder());
    AppFolder::reset();
    EXPECT_EQ(getSettingsFolder(QString(), QString()), Platform::executableFolder());
}

TEST_F(AppFolderTest, StartAndCloseSwitchesInAnyAsciiCase) {
    struct Case {
        QStringList args;
        const char* names;
        bool close;
    };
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
        Run(c.args);
        EXPECT_EQ(getStartProjectNames(), QString::fromLatin1(c.names))
            << c.args.join(' ').toStdString();
        EXPECT_EQ(hasCloseSwitch(), c.close) << c.args.join(' ').toStdString();
    }
}

} // namespace
