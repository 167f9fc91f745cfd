// The settings and history files when more than one program uses them, and
// when they hold what the record readers would not take in whole: nothing a
// file held, and nothing another program saved, is written away.

#include "platform/Platform.h"
#include "store/RecordCheck.h"
#include "store/SettingsData.h"
#include "store/SettingsFile.h"
#include "store/VHashedStringList.h"
#include "store/SettingsLocation.h"

#include "QxTestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray iniBytes(const QStringList& Lines) {
    return SettingsFile::EncodeLines(Lines);
}

// ---- what the readers would leave out ----------------------------------------

struct RecordCase {
    const char* Name;
    StoredFile File;
    QStringList Lines;
    int ProblemLine; // 0: the file reads whole
};

const QStringList kGoodProject = {
    "ZIPProjectsN=1",
    "ZIPProjects[1].ProjectName=A",
    "ZIPProjects[1].SourceFilesN=2",
    "ZIPProjects[1].SourceFiles[1]=*.txt",
    "ZIPProjects[1].SourceFiles[2]=*.md",
    "OutDir=/tmp",
};

QStringList with(QStringList Lines, int Index, const QString& Line) {
    Lines[Index] = Line;
    return Lines;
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
    TVHashedStringList lst(256);
    for (const QString& line : GetParam().Lines)
        lst.Add(line);
    const QString problem = FindUnreadRecords(lst, GetParam().File);
    if (GetParam().ProblemLine == 0)
        EXPECT_EQ(problem, QString());
    else
        EXPECT_TRUE(problem.startsWith(QStringLiteral("line %1 ").arg(GetParam().ProblemLine)))
            << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, RecordCheck, ::testing::ValuesIn(kRecordCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SettingsEncoding, Utf16FilesReadAsTheirText) {
    const QString text = QStringLiteral("ZIPProjectsN=1\r\nZIPProjects[1].ProjectName=Ä\r\n");
    const QStringList expected = {QStringLiteral("ZIPProjectsN=1"),
                                  QStringLiteral("ZIPProjects[1].ProjectName=Ä")};
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        for (const bool bom : {true, false}) {
            QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                                 : QStringConverter::Flag::Default);
            const QByteArray bytes = encoder(text);
            EXPECT_EQ(SettingsFile::DecodeLines(bytes), expected)
                << (encoding == QStringConverter::Utf16LE ? "LE" : "BE") << (bom ? " BOM" : "");
        }
    }
}

// ---- two programs on one settings folder ------------------------------------------

class SharedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Folder = m_dir.path();
        AppFolder::SetCommandLine(
            {QStringLiteral("quarvex"), QStringLiteral("-settingsdir"), Folder});
        Platform::SetProtectionKeyFolder(Folder + QStringLiteral("/key"));
        Ini = Folder + QStringLiteral("/qx.ini");
        History = Folder + QStringLiteral("/ziplist.txt");
    }
    void TearDown() override {
        AppFolder::SetCommandLine({QStringLiteral("quarvex")});
        Platform::SetProtectionKeyFolder(QString());
        Platform::SetWriteFaultHook({});
    }

    // Two projects P and Q, and two history entries of P.
    void WriteStart() {
        ASSERT_TRUE(qxtest::WriteBytes(
            Ini, iniBytes({"ZIPProjectsN=2", "ZIPProjects[1].ProjectName=P",
                           "ZIPProjects[1].Version=1.0", "ZIPProjects[1].VerAutoInc=1",
                           "ZIPProjects[2].ProjectName=Q", "ZIPProjects[2].GroupName=G",
                           "OutDir=/out"})));
        ASSERT_TRUE(qxtest::WriteBytes(
            History, iniBytes({"ZIPListN=2", "ZIPList[1].ProjectName=P", "ZIPList[1].Version=0.9",
                               "ZIPList[2].ProjectName=P", "ZIPList[2].Version=1.0"})));
    }

    static std::unique_ptr<SettingsData> Open() {
        auto data = std::make_unique<SettingsData>();
        data->LoadSettings(ReadMode::Strict);
        return data;
    }

    static QStringList Names(const SettingsData& Data) {
        QStringList names;
        for (int i = 0; i < Data.Projects().Count(); ++i)
            names << Data.Projects().GetProject(i)->ProjectName();
        return names;
    }
    static QStringList Versions(const SettingsData& Data) {
        QStringList versions;
        for (int i = 0; i < Data.History().Count(); ++i)
            versions << Data.History().GetZIPFile(i)->Version();
        return versions;
    }
    static void AddProject(SettingsData& Data, const QString& Name) {
        auto p = std::make_unique<TZIPProject>();
        p->SetProjectName(Name);
        Data.Projects().AddProject(std::move(p));
    }
    static void AddEntry(SettingsData& Data, const QString& Version) {
        auto e = std::make_unique<HistoryEntry>();
        e->SetProjectName(QStringLiteral("P"));
        e->SetVersion(Version);
        Data.History().AddFile(std::move(e));
    }
    static TZIPProject& Project(SettingsData& Data, const QString& Name) {
        TZIPProject* p = Data.Projects().FindProject(Name);
        EXPECT_NE(p, nullptr) << Name.toStdString();
        return *p;
    }

    QTemporaryDir m_dir;
    QString Folder;
    QString Ini;
    QString History;
};

TEST_F(SharedSettings, EachSaveKeepsWhatTheOtherProgramSaved) {
    WriteStart();
    auto a = Open();
    auto b = Open();

    // A: adds a project, edits Q's group, deletes an old history entry.
    AddProject(*a, QStringLiteral("FromA"));
    Project(*a, QStringLiteral("Q")).SetGroupName(QStringLiteral("H"));
    a->History().RemoveFile(a->History().GetZIPFile(0));
    // B: adds a project, renames nothing, records a build with a version step.
    AddProject(*b, QStringLiteral("FromB"));
    Project(*b, QStringLiteral("P")).SetVersion(QStringLiteral("1.1"));
    AddEntry(*b, QStringLiteral("1.1"));
    a->SaveSettings();
    b->SaveSettings();

    const auto disk = Open();
    EXPECT_EQ(Names(*disk), QStringList({"P", "Q", "FromA", "FromB"}));
    EXPECT_EQ(Project(*disk, QStringLiteral("Q")).GroupName(), QStringLiteral("H"));
    EXPECT_EQ(Project(*disk, QStringLiteral("P")).Version(), QStringLiteral("1.1"));
    EXPECT_EQ(Versions(*disk), QStringList({"1.0", "1.1"}));
    // And B now holds what A saved, without a restart.
    EXPECT_EQ(Names(*b), Names(*disk));
    EXPECT_EQ(Versions(*b), Versions(*disk));
}

TEST_F(SharedSettings, FieldsMergeOneByOneAndDeletesAndMovesAreKept) {
    WriteStart();
    auto a = Open();
    auto b = Open();
    // The same project changed in both, in different fields.
    Project(*a, QStringLiteral("P")).SetGroupName(QStringLiteral("Edited"));
    a->SaveSettings();
    Project(*b, QStringLiteral("P")).SetVersion(QStringLiteral("7"));
    b->SaveSettings();
    auto disk = Open();
    EXPECT_EQ(Project(*disk, QStringLiteral("P")).GroupName(), QStringLiteral("Edited"));
    EXPECT_EQ(Project(*disk, QStringLiteral("P")).Version(), QStringLiteral("7"));

    // A moves Q first and deletes nothing; B deletes P and adds R.
    a->Projects().MoveProject(&Project(*a, QStringLiteral("Q")), &Project(*a, QStringLiteral("P")));
    b->Projects().RemoveProject(&Project(*b, QStringLiteral("P")));
    AddProject(*b, QStringLiteral("R"));
    b->SaveSettings();
    a->SaveSettings();
    disk = Open();
    EXPECT_EQ(Names(*disk), QStringList({"Q", "R"}));
}

TEST_F(SharedSettings, UpdateStepsFromTheVersionOnDisk) {
    WriteStart();
    auto a = Open();
    auto b = Open();
    const auto step = [](SettingsData& Data) {
        Data.Update([&Data] {
            TZIPProject& p = *Data.Projects().FindProject(QStringLiteral("P"));
            p.SetVersion(p.Version() + QStringLiteral(".x"));
        });
    };
    step(*a);
    step(*b); // B last read "1.0" but counts on from A's step
    step(*a);
    EXPECT_EQ(Project(*Open(), QStringLiteral("P")).Version(), QStringLiteral("1.0.x.x.x"));
}

TEST_F(SharedSettings, RefreshTakesInOtherSavesAndKeepsUnsavedChanges) {
    WriteStart();
    auto a = Open();
    auto b = Open();
    AddProject(*b, QStringLiteral("Unsaved"));
    EXPECT_FALSE(b->Refresh()); // nothing new on disk

    AddEntry(*a, QStringLiteral("2.0"));
    Project(*a, QStringLiteral("Q")).SetVersion(QStringLiteral("5"));
    a->SaveSettings();
    TZIPProject* q = b->Projects().FindProject(QStringLiteral("Q"));
    EXPECT_TRUE(b->Refresh());
    EXPECT_EQ(Versions(*b), QStringList({"0.9", "1.0", "2.0"}));
    // The project object is the same one, so a pointer held to it stays good.
    EXPECT_EQ(b->Projects().FindProject(QStringLiteral("Q")), q);
    EXPECT_EQ(q->Version(), QStringLiteral("5"));
    EXPECT_EQ(Names(*b), QStringList({"P", "Q", "Unsaved"}));
    b->SaveSettings();
    EXPECT_EQ(Names(*Open()), QStringList({"P", "Q", "Unsaved"}));
}

TEST_F(SharedSettings, AFileThatIsGoneIsWrittenWholeAgain) {
    WriteStart();
    auto a = Open();
    ASSERT_TRUE(QFile::remove(Ini));
    AddProject(*a, QStringLiteral("New"));
    a->SaveSettings();
    EXPECT_EQ(Names(*Open()), QStringList({"P", "Q", "New"}));
}

TEST_F(SharedSettings, AFailedSaveKeepsTheFileAndTheChangeForTheNextSave) {
    WriteStart();
    const QByteArray before = qxtest::ReadBytes(Ini);
    auto a = Open();
    AddProject(*a, QStringLiteral("New"));
    Platform::SetWriteFaultHook([](const QString&, qint64) { return false; });
    EXPECT_THROW(a->SaveSettings(), Platform::EPlatformError);
    Platform::SetWriteFaultHook({});
    EXPECT_EQ(qxtest::ReadBytes(Ini), before);
    a->SaveSettings();
    EXPECT_EQ(Names(*Open()), QStringList({"P", "Q", "New"}));
}

// ---- files that cannot be read whole -----------------------------------------------

TEST_F(SharedSettings, AnUnreadableFileIsHeldUntilTheUserSavesOverIt) {
    const QByteArray damaged = iniBytes(
        {"ZIPProjectsN=0x2", "ZIPProjects[1].ProjectName=P", "ZIPProjects[2].ProjectName=Q"});
    ASSERT_TRUE(qxtest::WriteBytes(Ini, damaged));

    // quarvex-cli's way: refused, naming the file and the line.
    SettingsData strict;
    try {
        strict.LoadSettings(ReadMode::Strict);
        ADD_FAILURE() << "a file that cannot be read whole was read";
    } catch (const ESettingsUnreadable& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(u'"' + Ini + u'"')) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("line 1 (\"ZIPProjectsN=0x2\")"))) << e.what();
    }

    // The desktop program's way: read as far as it goes, then held.
    SettingsData lenient;
    lenient.LoadSettings(ReadMode::Lenient);
    EXPECT_FALSE(lenient.SettingsProblem().isEmpty());
    EXPECT_TRUE(lenient.HistoryProblem().isEmpty());
    AddProject(lenient, QStringLiteral("Mine"));
    AddEntry(lenient, QStringLiteral("3.0"));
    lenient.SaveSettings();
    EXPECT_EQ(qxtest::ReadBytes(Ini), damaged);
    SettingsData history; // the history is not held: it was saved
    ASSERT_TRUE(history.History().LoadFromFile(History, QString::fromLatin1(kHistoryPrefix)));
    EXPECT_EQ(Versions(history), QStringList({"3.0"}));

    lenient.SaveSettingsOver();
    EXPECT_TRUE(lenient.SettingsProblem().isEmpty());
    EXPECT_EQ(qxtest::ReadBytes(Ini + QStringLiteral(".bak")), damaged);
    EXPECT_EQ(Names(*Open()), QStringList({"Mine"}));
}

TEST_F(SharedSettings, AFileDamagedByAnotherToolIsHeldAtTheNextSave) {
    WriteStart();
    auto a = Open();
    const QByteArray damaged = iniBytes({"ZIPProjects[1].ProjectName=P"});
    ASSERT_TRUE(qxtest::WriteBytes(Ini, damaged));
    AddProject(*a, QStringLiteral("New"));
    EXPECT_THROW(a->SaveSettings(), ESettingsUnreadable);
    EXPECT_FALSE(a->SettingsProblem().isEmpty());
    EXPECT_EQ(qxtest::ReadBytes(Ini), damaged);
    // Repaired by hand: the held changes go on top of it.
    ASSERT_TRUE(
        qxtest::WriteBytes(Ini, iniBytes({"ZIPProjectsN=1", "ZIPProjects[1].ProjectName=P"})));
    EXPECT_TRUE(a->Refresh());
    EXPECT_TRUE(a->SettingsProblem().isEmpty());
    a->SaveSettings();
    EXPECT_EQ(Names(*Open()), QStringList({"P", "New"}));
}

} // namespace
