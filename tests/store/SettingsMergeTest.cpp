// The settings and history files when more than one program uses them, and
// when they hold what the record readers would not take in whole: nothing a
// file held, and nothing another program saved, is written away.

#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/RecordCheck.h"
#include "store/SettingsData.h"
#include "store/SettingsFile.h"
#include "store/SettingsLocation.h"
#include "store/ValueProtection.h"

#include "QxTestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Uses the program's own encoder, so the test files have the byte form that a save produces.
QByteArray iniBytes(const QStringList& lines) {
    return SettingsFile::encodeLines(lines);
}

// ---- what the readers would leave out ----------------------------------------

struct RecordCase {
    const char* name;
    StoredFile file;
    QStringList lines;
    // Counted from 1, as in the message that findUnreadRecords returns.
    int problemLine; // 0: the file reads whole
};

const QStringList kGoodProject = {
    "ZIPProjectsN=1",
    "ZIPProjects[1].ProjectName=A",
    "ZIPProjects[1].SourceFilesN=2",
    "ZIPProjects[1].SourceFiles[1]=*.txt",
    "ZIPProjects[1].SourceFiles[2]=*.md",
    "OutDir=/tmp",
};

QStringList with(QStringList lines, int index, const QString& line) {
    lines[index] = line;
    return lines;
}

const RecordCase kRecordCases[] = {
    {"Whole", StoredFile::Settings, kGoodProject, 0},
    {"ProjectCountMissing", StoredFile::Settings, kGoodProject.mid(1), 1},
    {"ProjectCountWithBlanks", StoredFile::Settings, with(kGoodProject, 0, "ZIPProjectsN = 2"), 2},
    {"ProjectCountHex", StoredFile::Settings, with(kGoodProject, 0, "ZIPProjectsN=0x2"), 1},
    {"ProjectCountNegative", StoredFile::Settings, with(kGoodProject, 0, "ZIPProjectsN=-5"), 1},
    {"ProjectBeyondCount", StoredFile::Settings,
     kGoodProject + QStringList{"ZIPProjects[2].ProjectName=B"}, 7},
    {"ProjectNumberWithLeadingZero", StoredFile::Settings,
     kGoodProject + QStringList{"ZIPProjects[01].Version=3"}, 7},
    {"ProjectNumberZero", StoredFile::Settings,
     kGoodProject + QStringList{"ZIPProjects[0].ProjectName=Z"}, 7},
    {"PatternCountNegative", StoredFile::Settings,
     with(kGoodProject, 2, "ZIPProjects[1].SourceFilesN=-1"), 3},
    {"PatternCountHuge", StoredFile::Settings,
     with(kGoodProject, 2, "ZIPProjects[1].SourceFilesN=99999999999"), 3},
    {"PatternCountMissing", StoredFile::Settings, with(kGoodProject, 2, "ZIPProjects[1].X=1"), 5},
    {"PatternBeyondCount", StoredFile::Settings,
     with(kGoodProject, 2, "ZIPProjects[1].SourceFilesN=1"), 5},
    {"PatternFlagBeyondCount", StoredFile::Settings,
     kGoodProject + QStringList{"ZIPProjects[1].SourceJunkPath[3]=Yes"}, 7},
    // Loses nothing: a count above the records, no records at all, a
    // record without a name (dropped whole, as the reader always has).
    {"CountAboveRecords", StoredFile::Settings, with(kGoodProject, 0, "ZIPProjectsN=5"), 0},
    {"CountWithLeadingZero", StoredFile::Settings, with(kGoodProject, 0, "ZIPProjectsN=01"), 0},
    {"NoRecordsNoCount", StoredFile::Settings, {"OutDir=/tmp", "Minutes=5"}, 0},
    {"NamelessRecordsPatterns",
     StoredFile::Settings,
     {"ZIPProjectsN=1", "ZIPProjects[1].SourceFiles[4]=*.c"},
     0},
    {"Empty", StoredFile::Settings, {}, 0},
    {"NoKeyOfOurs", StoredFile::Settings, {"[Desktop Entry]", "Name=Editor"}, 1},
    {"HistoryWhole",
     StoredFile::History,
     {"ZIPListN=2", "ZIPList[1].ProjectName=A", "ZIPList[2].ProjectName=A"},
     0},
    {"HistoryCountMissing",
     StoredFile::History,
     {"ZIPListDateFilter=dfNone", "ZIPList[1].ProjectName=A", "ZIPList[2].ProjectName=A"},
     3},
};

class RecordCheck : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordCheck, FindsTheFirstLineTheReaderWouldDrop) {
    NameValueList lst;
    // One add for each line keeps the list in step with the file, which the reported line number
    // depends on.
    for (const QString& line : GetParam().lines)
        lst.add(line);
    const QString problem = findUnreadRecords(lst, GetParam().file);
    if (GetParam().problemLine == 0)
        EXPECT_EQ(problem, QString());
    else
        EXPECT_TRUE(problem.startsWith(QStringLiteral("line %1 ").arg(GetParam().problemLine)))
            << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, RecordCheck, ::testing::ValuesIn(kRecordCases),
                         [](const auto& I) { return std::string(I.param.name); });

// Runs both byte orders with and without a byte-order mark. Without one, decodeLines has only the
// bytes themselves to tell the encoding from.
TEST(SettingsEncoding, Utf16FilesReadAsTheirText) {
    const QString text = QStringLiteral("ZIPProjectsN=1\r\nZIPProjects[1].ProjectName=Ä\r\n");
    // Two lines and no empty third one: the CR LF at the end closes the last line and does not
    // start another.
    const QStringList expected = {QStringLiteral("ZIPProjectsN=1"),
                                  QStringLiteral("ZIPProjects[1].ProjectName=Ä")};
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        for (const bool bom : {true, false}) {
            // A new encoder for each round, because the mark is written only at the start of an
            // encoder's output.
            QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                                 : QStringConverter::Flag::Default);
            const QByteArray bytes = encoder(text);
            EXPECT_EQ(SettingsFile::decodeLines(bytes), expected)
                << (encoding == QStringConverter::Utf16LE ? "LE" : "BE") << (bom ? " BOM" : "");
        }
    }
}

// ---- two programs on one settings folder ------------------------------------------

class SharedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path();
        // With -settingsdir both files lie directly in the temporary directory, and each
        // SettingsData made from this location shares them.
        m_location = CommandLine::parse(
                         {QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), m_folder},
                         Platform::executableFolder())
                         .location;
        m_ini = m_folder + QStringLiteral("/qx.ini");
        m_history = m_folder + QStringLiteral("/ziplist.txt");
    }
    // The hook does not belong to the fixture. Left set by a test that stopped early, it would
    // make the writes of later tests fail.
    void TearDown() override { Platform::setWriteFaultHook({}); }

    // Two projects P and Q, and two history entries of P.
    void writeStart() {
        ASSERT_TRUE(qxtest::writeBytes(
            m_ini, iniBytes({"ZIPProjectsN=2", "ZIPProjects[1].ProjectName=P",
                             "ZIPProjects[1].Version=1.0", "ZIPProjects[1].VerAutoInc=1",
                             "ZIPProjects[2].ProjectName=Q", "ZIPProjects[2].GroupName=G",
                             "OutDir=/out"})));
        ASSERT_TRUE(qxtest::writeBytes(
            m_history, iniBytes({"ZIPListN=2", "ZIPList[1].ProjectName=P", "ZIPList[1].Version=0.9",
                                 "ZIPList[2].ProjectName=P", "ZIPList[2].Version=1.0"})));
    }

    // Each call plays one more program: it has its own projects, history and memory of what it
    // last read, and shares the files and m_keys with the others. The tests also use it to see
    // what is really on disk. Strict makes a file that cannot be read whole throw.
    std::unique_ptr<SettingsData> open() {
        auto data = std::make_unique<SettingsData>(m_location, m_keys);
        data->loadSettings(ReadMode::Strict);
        return data;
    }

    static QStringList names(const SettingsData& data) {
        QStringList names;
        for (int i = 0; i < data.projects().count(); ++i)
            names << data.projects().getProject(i)->projectName();
        return names;
    }
    static QStringList versions(const SettingsData& data) {
        QStringList versions;
        for (int i = 0; i < data.history().count(); ++i)
            versions << data.history().getZipFile(i)->version();
        return versions;
    }
    // Changes memory only; the file follows at the next saveSettings. The list takes over
    // ownership of the project.
    static void addProject(SettingsData& data, const QString& name) {
        auto p = std::make_unique<Project>();
        p->setProjectName(name);
        data.projects().addProject(std::move(p));
    }
    static void addEntry(SettingsData& data, const QString& version) {
        auto e = std::make_unique<HistoryEntry>();
        e->setProjectName(QStringLiteral("P"));
        e->setVersion(version);
        data.history().addFile(std::move(e));
    }
    // The project must exist, as a failed EXPECT_NE does not stop the function. The reference
    // points into data's own list and is good only while the project stays there.
    static Project& project(SettingsData& data, const QString& name) {
        Project* p = data.projects().findProject(name);
        EXPECT_NE(p, nullptr) << name.toStdString();
        return *p;
    }

    QTemporaryDir m_dir;
    // Built from m_dir, so it has to be declared after it.
    ValueProtection m_keys{m_dir.filePath(QStringLiteral("key"))};
    SettingsLocation m_location;
    QString m_folder;
    QString m_ini;
    QString m_history;
};

TEST_F(SharedSettings, EachSaveKeepsWhatTheOtherProgramSaved) {
    writeStart();
    auto a = open();
    // Opened before either one saves, so at its own save B still holds the old state and has to
    // merge.
    auto b = open();

    // A: adds a project, edits Q's group, deletes an old history entry.
    addProject(*a, QStringLiteral("FromA"));
    project(*a, QStringLiteral("Q")).setGroupName(QStringLiteral("H"));
    // Index 0 is the entry with version 0.9.
    a->history().removeFile(a->history().getZipFile(0));
    // B: adds a project, renames nothing, records a build with a version step.
    addProject(*b, QStringLiteral("FromB"));
    project(*b, QStringLiteral("P")).setVersion(QStringLiteral("1.1"));
    addEntry(*b, QStringLiteral("1.1"));
    a->saveSettings();
    // B still holds 0.9 and knows nothing of FromA. Its save must neither bring the deleted entry
    // back nor drop the new project, and so leaves 1.0 and 1.1 in the history. FromA stands before
    // FromB because A saved first.
    b->saveSettings();

    const auto disk = open();
    EXPECT_EQ(names(*disk), QStringList({"P", "Q", "FromA", "FromB"}));
    EXPECT_EQ(project(*disk, QStringLiteral("Q")).groupName(), QStringLiteral("H"));
    EXPECT_EQ(project(*disk, QStringLiteral("P")).version(), QStringLiteral("1.1"));
    EXPECT_EQ(versions(*disk), QStringList({"1.0", "1.1"}));
    // And B now holds what A saved, without a restart.
    EXPECT_EQ(names(*b), names(*disk));
    EXPECT_EQ(versions(*b), versions(*disk));
}

TEST_F(SharedSettings, FieldsMergeOneByOneAndDeletesAndMovesAreKept) {
    writeStart();
    auto a = open();
    auto b = open();
    // The same project changed in both, in different fields.
    project(*a, QStringLiteral("P")).setGroupName(QStringLiteral("Edited"));
    a->saveSettings();
    // B has not read A's group yet. Only the version differs from what B loaded, so only that
    // field may be written over the disk's.
    project(*b, QStringLiteral("P")).setVersion(QStringLiteral("7"));
    b->saveSettings();
    auto disk = open();
    EXPECT_EQ(project(*disk, QStringLiteral("P")).groupName(), QStringLiteral("Edited"));
    EXPECT_EQ(project(*disk, QStringLiteral("P")).version(), QStringLiteral("7"));

    // A moves Q first and deletes nothing; B deletes P and adds R.
    a->projects().moveProject(&project(*a, QStringLiteral("Q")), &project(*a, QStringLiteral("P")));
    b->projects().removeProject(&project(*b, QStringLiteral("P")));
    addProject(*b, QStringLiteral("R"));
    // B's save leaves Q and R on disk. A then saves with P still in its list and Q moved before
    // it: P must stay deleted although A's move involved it, and R must be taken in.
    b->saveSettings();
    a->saveSettings();
    disk = open();
    EXPECT_EQ(names(*disk), QStringList({"Q", "R"}));
}

TEST_F(SharedSettings, UpdateStepsFromTheVersionOnDisk) {
    writeStart();
    auto a = open();
    auto b = open();
    const auto step = [](SettingsData& data) {
        // update brings in the disk's state, runs the callback on it and saves, so no saveSettings
        // call follows.
        data.update([&data] {
            // Looked up inside the callback, so that the version read is the one update has just
            // brought in.
            Project& p = *data.projects().findProject(QStringLiteral("P"));
            p.setVersion(p.version() + QStringLiteral(".x"));
        });
    };
    step(*a);
    step(*b); // B last read "1.0" but counts on from A's step
    step(*a);
    // Three steps from "1.0" give three ".x". Had B counted on from its own copy, one step would
    // be missing.
    EXPECT_EQ(project(*open(), QStringLiteral("P")).version(), QStringLiteral("1.0.x.x.x"));
}

TEST_F(SharedSettings, RefreshTakesInOtherSavesAndKeepsUnsavedChanges) {
    writeStart();
    auto a = open();
    auto b = open();
    addProject(*b, QStringLiteral("Unsaved"));
    EXPECT_FALSE(b->refresh()); // nothing new on disk

    addEntry(*a, QStringLiteral("2.0"));
    project(*a, QStringLiteral("Q")).setVersion(QStringLiteral("5"));
    a->saveSettings();
    // Fetched before the refresh, to show below that the object is updated in place and not
    // replaced.
    Project* q = b->projects().findProject(QStringLiteral("Q"));
    // True because the disk held something B had not read. B's unsaved project is kept after the
    // ones from disk and reaches the file with the save below.
    EXPECT_TRUE(b->refresh());
    EXPECT_EQ(versions(*b), QStringList({"0.9", "1.0", "2.0"}));
    // The project object is the same one, so a pointer held to it stays good.
    EXPECT_EQ(b->projects().findProject(QStringLiteral("Q")), q);
    EXPECT_EQ(q->version(), QStringLiteral("5"));
    EXPECT_EQ(names(*b), QStringList({"P", "Q", "Unsaved"}));
    b->saveSettings();
    EXPECT_EQ(names(*open()), QStringList({"P", "Q", "Unsaved"}));
}

TEST_F(SharedSettings, AFileThatIsGoneIsWrittenWholeAgain) {
    writeStart();
    auto a = open();
    // A missing file must not be taken for one whose projects were all deleted: P and Q are
    // written again together with the new one.
    ASSERT_TRUE(QFile::remove(m_ini));
    addProject(*a, QStringLiteral("New"));
    a->saveSettings();
    EXPECT_EQ(names(*open()), QStringList({"P", "Q", "New"}));
}

TEST_F(SharedSettings, AFailedSaveKeepsTheFileAndTheChangeForTheNextSave) {
    writeStart();
    const QByteArray before = qxtest::readBytes(m_ini);
    auto a = open();
    addProject(*a, QStringLiteral("New"));
    // Returning false makes the write fail, so the save throws.
    Platform::setWriteFaultHook([](const QString&, qint64) { return false; });
    EXPECT_THROW(a->saveSettings(), Platform::EPlatformError);
    // Cleared here, or the second save would fail as well.
    Platform::setWriteFaultHook({});
    EXPECT_EQ(qxtest::readBytes(m_ini), before);
    // The failed save must not count the change as saved; the new project is still pending and is
    // written now.
    a->saveSettings();
    EXPECT_EQ(names(*open()), QStringList({"P", "Q", "New"}));
}

// ---- files that cannot be read whole -----------------------------------------------

TEST_F(SharedSettings, AnUnreadableFileIsHeldUntilTheUserSavesOverIt) {
    // The count 0x2 is not a number the reader takes, so neither project is read although both
    // stand in the file.
    const QByteArray damaged = iniBytes(
        {"ZIPProjectsN=0x2", "ZIPProjects[1].ProjectName=P", "ZIPProjects[2].ProjectName=Q"});
    ASSERT_TRUE(qxtest::writeBytes(m_ini, damaged));

    // quarvex-cli's way: refused, naming the file and the line.
    SettingsData strict(m_location, m_keys);
    // Written out instead of EXPECT_THROW because the message is examined too.
    try {
        strict.loadSettings(ReadMode::Strict);
        ADD_FAILURE() << "a file that cannot be read whole was read";
    } catch (const ESettingsUnreadable& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(u'"' + m_ini + u'"')) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("line 1 (\"ZIPProjectsN=0x2\")"))) << e.what();
    }

    // The desktop program's way: read as far as it goes, then held.
    SettingsData lenient(m_location, m_keys);
    // Lenient does not throw; it leaves the reason in settingsProblem. There is no history file
    // yet, which is not a problem.
    lenient.loadSettings(ReadMode::Lenient);
    EXPECT_FALSE(lenient.settingsProblem().isEmpty());
    EXPECT_TRUE(lenient.historyProblem().isEmpty());
    addProject(lenient, QStringLiteral("Mine"));
    addEntry(lenient, QStringLiteral("3.0"));
    // The held settings file is passed over without an exception, while the history is still
    // written.
    lenient.saveSettings();
    EXPECT_EQ(qxtest::readBytes(m_ini), damaged);
    SettingsData history(m_location, m_keys); // the history is not held: it was saved
    // Loads the history file directly, because a strict loadSettings would stop at the damaged
    // qx.ini.
    ASSERT_TRUE(history.history().loadFromFile(m_history, QString::fromLatin1(kHistoryPrefix)));
    EXPECT_EQ(versions(history), QStringList({"3.0"}));

    // Ends the hold: the damaged bytes are kept as qx.ini.bak and the file is written from memory.
    // That holds only "Mine", so P and Q are left in the copy alone.
    lenient.saveSettingsOver();
    EXPECT_TRUE(lenient.settingsProblem().isEmpty());
    EXPECT_EQ(qxtest::readBytes(m_ini + QStringLiteral(".bak")), damaged);
    EXPECT_EQ(names(*open()), QStringList({"Mine"}));
}

TEST_F(SharedSettings, AFileDamagedByAnotherToolIsHeldAtTheNextSave) {
    writeStart();
    auto a = open();
    // Without ZIPProjectsN the record of P would not be read, and writing the file would lose it.
    const QByteArray damaged = iniBytes({"ZIPProjects[1].ProjectName=P"});
    ASSERT_TRUE(qxtest::writeBytes(m_ini, damaged));
    addProject(*a, QStringLiteral("New"));
    // Here the damage is first met during the save, so it throws, and from then on the file is
    // held.
    EXPECT_THROW(a->saveSettings(), ESettingsUnreadable);
    EXPECT_FALSE(a->settingsProblem().isEmpty());
    EXPECT_EQ(qxtest::readBytes(m_ini), damaged);
    // Repaired by hand: the held changes go on top of it.
    ASSERT_TRUE(
        qxtest::writeBytes(m_ini, iniBytes({"ZIPProjectsN=1", "ZIPProjects[1].ProjectName=P"})));
    // refresh reads the repaired file, lifts the hold and puts the pending project on top. Q is
    // absent from the repaired file and so counts as deleted, which leaves P and New.
    EXPECT_TRUE(a->refresh());
    EXPECT_TRUE(a->settingsProblem().isEmpty());
    a->saveSettings();
    EXPECT_EQ(names(*open()), QStringList({"P", "New"}));
}

} // namespace
