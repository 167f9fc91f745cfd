// Settings and history files in the program's own format come back from a
// load and a save through SettingsData byte for byte: nothing is reordered,
// re-spelt, dropped or added, also in files far larger than a user's.

#include "platform/Platform.h"
#include "store/SettingsData.h"
#include "store/SettingsLocation.h"
#include "store/ValueProtection.h"

#include "QxTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The bytes the program writes: the byte-order mark, then every line and
// CR LF. Built here by hand, apart from the writer under test.
QByteArray fileBytes(const QStringList& lines) {
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

// Lines as the writers put them: a key with an empty value is not written.
class Lines {
public:
    void put(const QString& key, const QString& value) {
        if (!value.isEmpty())
            m_lines << key + u'=' + value;
    }
    void put(const QString& key, bool value) {
        put(key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// Projects with one to six patterns each, in the order Project::saveToList
// writes their keys, then the window keys.
QStringList generatedSettings(int projects) {
    Lines out;
    out.put(QStringLiteral("ZIPProjectsN"), QString::number(projects));
    for (int i = 1; i <= projects; ++i) {
        const QString p = QStringLiteral("ZIPProjects[%1].").arg(i);
        const auto key = [&](const char* name) { return p + QLatin1String(name); };
        const auto listKey = [&](const char* name, int k) {
            return p + QLatin1String(name) + QStringLiteral("[%1]").arg(k);
        };
        out.put(key("ProjectName"), QStringLiteral("Projekt Größe %1").arg(i));
        out.put(key("GroupName"), i % 7 == 0 ? QString() : QStringLiteral("Gruppe %1").arg(i % 13));
        out.put(key("Version"), QStringLiteral("%1.%2.%3").arg(i % 5).arg(i % 11).arg(i));
        out.put(key("VerAutoInc"), i % 2 == 1);
        out.put(key("VerExtract"), i % 3 == 0);
        out.put(key("VerExtractMode"), i % 6 == 3 ? QStringLiteral("1") : QStringLiteral("0"));
        out.put(key("VerRegExp"), i % 4 == 0 ? QStringLiteral("version=(\\d+\\.\\d+)") : QString());
        out.put(key("VerFormat"), i % 4 == 0 ? QStringLiteral("%d.%d") : QString());
        out.put(key("VerFileName"), i % 6 == 0 ? QStringLiteral("src/version.h") : QString());
        out.put(key("SourceFolder"), QStringLiteral("/home/user/работа/project%1").arg(i));
        const int patterns = 1 + i % 6;
        out.put(key("SourceFilesN"), QString::number(patterns));
        for (int k = 1; k <= patterns; ++k) {
            out.put(listKey("SourceFiles", k), QStringLiteral("src%1/*.cpp").arg(k));
            out.put(listKey("SourceSubFolders", k),
                    (i + k) % 2 ? QStringLiteral("Yes") : QStringLiteral("No"));
            out.put(listKey("SourceJunkPath", k),
                    i * k % 3 == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
            out.put(listKey("SourceRenames", k),
                    k % 3 == 0 ? QStringLiteral("{SrcName}-{Ver}{SrcExt}") : QString());
            out.put(listKey("SourceExcludes", k),
                    k % 2 == 0 ? QStringLiteral("*.tmp;*.bak") : QString());
        }
        out.put(key("DeleteAddedFiles"), i % 9 == 0);
        out.put(key("ExcludeFiles"), i % 5 == 0 ? QStringLiteral("*.o;*.obj") : QString());
        out.put(key("OutputFolder"), QStringLiteral("{OutDir}/p%1").arg(i));
        out.put(key("ZIPFileName"), QStringLiteral("{ProjectName}-{Ver}.zip"));
        out.put(key("Overwrite"), i % 2 == 0);
        const bool visible = i % 10 != 0; // a hidden project is never ticked
        out.put(key("Checked"), visible && i % 4 == 1);
        out.put(key("Visible"), visible);
    }
    out.put(QStringLiteral("GroupFilter"), QStringLiteral("Gruppe 5"));
    out.put(QStringLiteral("OutDir"), QStringLiteral("/srv/archive"));
    out.put(QStringLiteral("ExportPeriod"), QStringLiteral("Every"));
    out.put(QStringLiteral("HTime"), QStringLiteral("07"));
    out.put(QStringLiteral("MTime"), QStringLiteral("30"));
    out.put(QStringLiteral("Minutes"), QStringLiteral("15"));
    return out.lines();
}

// Entries in the order HistoryList::saveToList writes them. Without a date
// filter every entry is shown, and so stored as visible.
QStringList generatedHistory(int entries) {
    Lines out;
    out.put(QStringLiteral("ZIPListDateFilter"), QStringLiteral("dfNone"));
    out.put(QStringLiteral("ZIPListN"), QString::number(entries));
    for (int i = 1; i <= entries; ++i) {
        const QString p = QStringLiteral("ZIPList[%1].").arg(i);
        const int project = 1 + i % 2000;
        out.put(p + QStringLiteral("ProjectName"), QStringLiteral("Projekt Größe %1").arg(project));
        out.put(p + QStringLiteral("Version"), QStringLiteral("1.0.%1").arg(i));
        out.put(p + QStringLiteral("FileName"),
                QStringLiteral("/srv/archive/p%1/Projekt-1.0.%2.zip").arg(project).arg(i));
        out.put(p + QStringLiteral("ZIPFolder"),
                i % 3 == 0 ? QString() : QStringLiteral("sub/dir"));
        out.put(p + QStringLiteral("FileDate"), QStringLiteral("2024-%1-%2 10:%3")
                                                    .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                                    .arg(1 + i % 28, 2, 10, QChar(u'0'))
                                                    .arg(i % 60, 2, 10, QChar(u'0')));
        out.put(p + QStringLiteral("Checked"), i % 5 == 0);
        out.put(p + QStringLiteral("Visible"), true);
    }
    return out.lines();
}

// Empty when the bytes are equal; otherwise where they first differ.
std::string difference(const QByteArray& expected, const QByteArray& actual) {
    if (expected == actual)
        return {};
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 40);
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
           ", first difference at byte " + std::to_string(at) + ": expected \"" +
           expected.mid(from, 80).toStdString() + "\", got \"" +
           actual.mid(from, 80).toStdString() + "\"";
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class SettingsRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_ini = m_dir.filePath(QStringLiteral("qx.ini"));
        m_history = m_dir.filePath(QStringLiteral("ziplist.txt"));
    }

    // Writes the files, loads them, saves them, and expects them written
    // anew with the same bytes. An empty History means no history file; a
    // count of -1 is not checked.
    void expectSameBytes(const QByteArray& ini, const QByteArray& history, int projects,
                         int entries) {
        ASSERT_TRUE(qxtest::writeBytes(m_ini, ini));
        if (!history.isEmpty()) {
            ASSERT_TRUE(qxtest::writeBytes(m_history, history));
        }
        const ino_t iniBefore = inodeOf(m_ini);
        const ino_t historyBefore = inodeOf(m_history);

        const CommandLine commandLine = CommandLine::parse(
            {QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), m_dir.path()},
            Platform::executableFolder());
        ValueProtection keys(m_dir.filePath(QStringLiteral("key")));
        SettingsData data(commandLine.location, keys);
        ASSERT_TRUE(data.loadSettings(ReadMode::Strict));
        EXPECT_EQ(data.projects().count(), projects);
        if (entries >= 0) {
            EXPECT_EQ(data.history().count(), entries);
        }
        data.saveSettings();

        // Saving replaces each file (a new file renamed over the old one):
        // the bytes compared below are the writer's, not the ones put here.
        EXPECT_NE(inodeOf(m_ini), iniBefore);
        EXPECT_EQ(difference(ini, qxtest::readBytes(m_ini)), "") << "qx.ini";
        if (!history.isEmpty()) {
            EXPECT_NE(inodeOf(m_history), historyBefore);
            EXPECT_EQ(difference(history, qxtest::readBytes(m_history)), "") << "ziplist.txt";
        }
    }

    QTemporaryDir m_dir;
    QString m_ini;
    QString m_history;
};

TEST_F(SettingsRoundTrip, ShippedExampleComesBackByteForByte) {
    const QString examples = QStringLiteral(QX_SOURCE_DIR "/examples/");
    const QByteArray ini = qxtest::readBytes(examples + QStringLiteral("qx.ini"));
    ASSERT_FALSE(ini.isEmpty());
    // A history shipped beside it is checked the same way.
    const QByteArray history = qxtest::readBytes(examples + QStringLiteral("ziplist.txt"));
    expectSameBytes(ini, history, 2, history.isEmpty() ? 0 : -1);
}

TEST_F(SettingsRoundTrip, LargeGeneratedFilesComeBackByteForByte) {
    expectSameBytes(fileBytes(generatedSettings(2000)), fileBytes(generatedHistory(20000)), 2000,
                    20000);
}

} // namespace
