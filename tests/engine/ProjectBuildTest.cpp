#include "BuildTestSupport.h"
#include "QxTestSupport.h"

#include "engine/ProjectBuild.h"
#include "platform/Platform.h"
#include "store/VHashedStringList.h"
#include "store/Project.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using buildtest::EntryNames;
using buildtest::MakeFile;
using buildtest::Sorted;

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

class ProjectBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Root = m_dir.path();
        Src = Root + QStringLiteral("/src");
        Out = Root + QStringLiteral("/out");
        QDir().mkpath(Src);
        Platform::SetProtectionKeyFolder(Root + QStringLiteral("/key"));
        Platform::SetShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    }
    void TearDown() override {
        Platform::SetProtectionKeyFolder(QString());
        Platform::SetShortDateFormat(QString());
    }

    // A project over Src into Out with one pattern per entry of Patterns.
    std::unique_ptr<TZIPProject>
    Project(const QString& Name, const QStringList& Patterns,
            const QString& ZipName = QStringLiteral("{ProjectName}.zip")) {
        auto p = std::make_unique<TZIPProject>();
        p->SetProjectName(Name);
        p->SetSourceFolder(Src);
        p->SetOutputFolder(QStringLiteral("{OutDir}"));
        p->SetZIPFileName(ZipName);
        p->SetOverwrite(true);
        p->SetChecked(true);
        for (const QString& pattern : Patterns) {
            p->SourceFiles().Add(pattern);
            p->SourceSubFolders().Add(QStringLiteral("No"));
            p->SourceJunkPath().Add(QStringLiteral("No"));
            p->SourceRenames().Add(QString());
            p->SourceExcludes().Add(QString());
        }
        return p;
    }

    void Build(TZIPProject& P) {
        BuildProject(P, Out, Reporter, [] { return kNow; });
    }

    QTemporaryDir m_dir;
    QString Root, Src, Out;
    buildtest::TRecordingReporter Reporter;
};

// Folder spellings that must all give the same entry names.
struct SpellingCase {
    const char* Name;
    const char* SourceFolderSuffix; // appended to Src
    const char* Pattern;
};

class FolderSpellings : public ProjectBuild, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(FolderSpellings, GiveTheSameEntryNames) {
    MakeFile(Src, QStringLiteral("sub/a.txt"));
    MakeFile(Src, QStringLiteral("sub/b.txt"));
    MakeFile(Src, QStringLiteral("top.txt"));
    auto p = Project(QStringLiteral("P"), {QString::fromUtf8(GetParam().Pattern)});
    p->SetSourceFolder(Src + QString::fromUtf8(GetParam().SourceFolderSuffix));
    Build(*p);
    EXPECT_EQ(Sorted(EntryNames(Out + QStringLiteral("/P.zip"))),
              (QStringList{QStringLiteral("sub/a.txt"), QStringLiteral("sub/b.txt")}));
}

const SpellingCase kSpellings[] = {
    {"Plain", "", "sub/*.txt"},
    {"TrailingSlashOnFolder", "/", "sub/*.txt"},
    {"BackslashInPattern", "", "sub\\*.txt"},
    {"BackslashesEverywhere", "\\", "sub\\*.txt"},
};
INSTANTIATE_TEST_SUITE_P(Folders, FolderSpellings, ::testing::ValuesIn(kSpellings),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ProjectBuild, AbsolutePatternSearchesItsOwnFolder) {
    const QString data = Root + QStringLiteral("/data");
    MakeFile(data, QStringLiteral("x.csv"));
    MakeFile(data, QStringLiteral("y.txt"));
    MakeFile(Src, QStringLiteral("z.csv"));
    auto p = Project(QStringLiteral("P"), {data + QStringLiteral("/*.csv")});
    Build(*p);
    EXPECT_EQ(EntryNames(Out + QStringLiteral("/P.zip")), QStringList{QStringLiteral("x.csv")});
}

TEST_F(ProjectBuild, HistoryHasOneEntryPerArchiveInPathOrderCaseIgnored) {
    // Written Zeta first; a case-sensitive sort would also put Zeta first.
    MakeFile(Src, QStringLiteral("Zeta/1.txt"));
    MakeFile(Src, QStringLiteral("alpha/2.txt"));
    auto p =
        Project(QStringLiteral("P"), {QStringLiteral("Zeta/*.txt"), QStringLiteral("alpha/*.txt")},
                QStringLiteral("{SrcDir}/{ProjectName}.zip"));
    p->SetVersion(QStringLiteral("1.9"));
    p->SetVerAutoInc(true);
    Build(*p);
    ASSERT_EQ(Reporter.History.size(), 2u);
    const QString folders[] = {Src + QStringLiteral("/alpha"), Src + QStringLiteral("/Zeta")};
    for (std::size_t i = 0; i < 2; ++i) {
        const HistoryEntry& e = *Reporter.History[i];
        EXPECT_EQ(e.ProjectName(), QStringLiteral("P"));
        EXPECT_EQ(e.Version(), QStringLiteral("1.10"));
        EXPECT_EQ(e.FileName(), QStringLiteral("P.zip"));
        EXPECT_EQ(e.ZIPFolder(), folders[i]);
        EXPECT_EQ(e.FileDate(), QStringLiteral("05.03.2024"));
    }
}

TEST_F(ProjectBuild, FileAddedTwiceIsRemovedOnce) {
    const QString a = MakeFile(Src, QStringLiteral("a.txt"));
    const QString b = MakeFile(Src, QStringLiteral("d/b.txt"));
    auto p = Project(QStringLiteral("P"), {QStringLiteral("**/*.txt")});
    p->SourceSubFolders().Put(0, QStringLiteral("Yes"));
    p->SetDeleteAddedFiles(true);
    Build(*p);
    EXPECT_EQ(Sorted(Reporter.LinesStartingWith(QStringLiteral("Removing "))),
              Sorted({QStringLiteral("Removing ") + a, QStringLiteral("Removing ") + b}));
    EXPECT_FALSE(Platform::FileExists(a));
    EXPECT_FALSE(Platform::FileExists(b));
    EXPECT_EQ(Sorted(EntryNames(Out + QStringLiteral("/P.zip"))),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("d/b.txt")}));
}

TEST_F(ProjectBuild, ScanErrorLeavesSourcesAndMakesNoHistory) {
    // The first pattern makes a/P.zip; the second meets a damaged b/P.zip
    // that it may not overwrite, and the build fails there: a/P.zip is
    // never written.
    const QString kept = MakeFile(Src, QStringLiteral("a/1.txt"));
    MakeFile(Src, QStringLiteral("b/2.txt"));
    MakeFile(Src, QStringLiteral("b/P.zip"), QByteArray("PK\x03\x04 damaged"));
    auto p = Project(QStringLiteral("P"), {QStringLiteral("a/*.txt"), QStringLiteral("b/*.txt")},
                     QStringLiteral("{SrcDir}/{ProjectName}.zip"));
    p->SetOverwrite(false);
    p->SetDeleteAddedFiles(true);
    p->SetVersion(QStringLiteral("3"));
    p->SetVerAutoInc(true);
    EXPECT_ANY_THROW(Build(*p));
    EXPECT_TRUE(Platform::FileExists(kept));
    EXPECT_TRUE(Reporter.LinesStartingWith(QStringLiteral("Removing ")).isEmpty());
    EXPECT_TRUE(Reporter.History.empty());
    EXPECT_FALSE(QFileInfo::exists(Src + QStringLiteral("/a/P.zip")));
    EXPECT_EQ(qxtest::ReadBytes(Src + QStringLiteral("/b/P.zip")),
              QByteArray("PK\x03\x04 damaged"));
    EXPECT_EQ(p->Version(), QStringLiteral("4"));
}

TEST_F(ProjectBuild, UnreadablePasswordRefusesTheBuild) {
    MakeFile(Src, QStringLiteral("secret.txt"));
    TVHashedStringList lst;
    lst.SetStrings({QStringLiteral("P.ProjectName=Vault"),
                    QStringLiteral("P.ZIPPassword=qxp1:AAAA"), QStringLiteral("P.Version=1"),
                    QStringLiteral("P.VerAutoInc=1"), QStringLiteral("P.SourceFolder=") + Src,
                    QStringLiteral("P.SourceFilesN=1"), QStringLiteral("P.SourceFiles[1]=*.txt"),
                    QStringLiteral("P.OutputFolder={OutDir}"),
                    QStringLiteral("P.ZIPFileName=v.zip")});
    TZIPProject p;
    ASSERT_TRUE(p.LoadFromList(lst, QStringLiteral("P.")));
    ASSERT_TRUE(p.PasswordUnreadable());
    try {
        Build(p);
        ADD_FAILURE() << "the build went on without its password";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), p.PasswordError());
    }
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/v.zip")));
    EXPECT_EQ(p.Version(), QStringLiteral("1"));
}

struct ArchiveNameCase {
    const char* Name;
    const char* ZipName;
    const char* Version;
    const char* Expected; // archive in Out; empty: none
};

class BuildArchiveNames : public ProjectBuild,
                          public ::testing::WithParamInterface<ArchiveNameCase> {};

TEST_P(BuildArchiveNames, VersionIsIncrementedEvenWithoutAnArchive) {
    MakeFile(Src, QStringLiteral("a.txt"));
    const ArchiveNameCase& c = GetParam();
    auto p = Project(QStringLiteral("P"), {QStringLiteral("*.txt")}, QString::fromUtf8(c.ZipName));
    p->SetVersion(QString::fromUtf8(c.Version));
    p->SetVerAutoInc(true);
    Build(*p);
    const QString expected = QString::fromUtf8(c.Expected);
    if (expected.isEmpty()) {
        EXPECT_TRUE(Reporter.Lines.isEmpty());
        EXPECT_FALSE(QDir(Out).exists());
    } else {
        EXPECT_EQ(EntryNames(Out + u'/' + expected), QStringList{QStringLiteral("a.txt")});
    }
    EXPECT_EQ(p->Version(),
              QString::fromUtf8(c.Version).isEmpty() ? QString() : QStringLiteral("1.3"));
}

const ArchiveNameCase kArchiveNames[] = {
    {"EmptyName", "", "1.2", ""},
    {"EmptyVersion", "{Ver}.zip", "", ".zip"},
    {"Versioned", "{ProjectName}-{Ver}.zip", "1.2", "P-1.3.zip"},
};
INSTANTIATE_TEST_SUITE_P(Templates, BuildArchiveNames, ::testing::ValuesIn(kArchiveNames),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- named projects -----------------------------------------------------------

// Records the names looked up; finds none.
class TLookupRecorder : public TProjectSource {
public:
    TProjectCopy FindProject(const QString& Name) override {
        Names.append(Name);
        return {};
    }
    std::vector<TProjectCopy> CheckedVisibleProjects() override { return {}; }
    QString TakeVersion(const TZIPProject*, const TZIPProject& Project,
                        const std::optional<QString>&) override {
        return Project.Version();
    }
    QStringList Names;
};

struct ListCase {
    const char* Name;
    const char* List;
    QStringList Looked;
};

class NameLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(NameLists, SplitAtEveryCommaUntrimmed) {
    TLookupRecorder source;
    buildtest::TRecordingReporter reporter;
    EXPECT_FALSE(StartProject(source, QString::fromUtf8(GetParam().List), QString(), reporter));
    EXPECT_EQ(source.Names, GetParam().Looked);
    QStringList expected;
    for (const QString& n : GetParam().Looked)
        expected.append(QStringLiteral("Project \"") + n + QStringLiteral("\" not found."));
    expected.append(QStringLiteral("Completed."));
    EXPECT_EQ(reporter.Lines, expected);
}

const ListCase kLists[] = {
    {"One", "Alpha", {QStringLiteral("Alpha")}},
    {"Two", "Alpha,Beta", {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
    {"SpaceKept", "Alpha, Beta", {QStringLiteral("Alpha"), QStringLiteral(" Beta")}},
    {"TrailingComma", "Alpha,", {QStringLiteral("Alpha")}},
    {"DoubleComma", "a,,b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    {"Empty", "", {QString()}},
    {"OnlyComma", ",", {QString()}},
};
INSTANTIATE_TEST_SUITE_P(Lists, NameLists, ::testing::ValuesIn(kLists),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ProjectBuild, StartProjectGoesOnAfterAnErrorAndHandsVersionsBack) {
    MakeFile(Src, QStringLiteral("a.txt"));
    MakeFile(Out, QStringLiteral("Bad.zip"), QByteArray("not a zip"));
    TZIPProjectList list;
    auto bad = Project(QStringLiteral("Bad"), {QStringLiteral("*.txt")});
    bad->SetOverwrite(false); // the damaged archive must be loaded, and cannot be
    bad->SetVersion(QStringLiteral("1.0"));
    bad->SetVerAutoInc(true);
    auto good = Project(QStringLiteral("Good"), {QStringLiteral("*.txt")});
    good->SetVersion(QStringLiteral("7"));
    good->SetVerAutoInc(true);
    list.AddProject(std::move(bad));
    list.AddProject(std::move(good));
    TProjectListSource source(list);

    EXPECT_FALSE(StartProject(source, QStringLiteral("Bad,Good"), Out, Reporter));
    ASSERT_EQ(Reporter.Lines.size(), 5);
    EXPECT_EQ(Reporter.Lines[0], QStringLiteral("Project \"Bad\"..."));
    EXPECT_TRUE(Reporter.Lines[1].endsWith(u'.')) << Reporter.Lines[1].toStdString();
    EXPECT_FALSE(Reporter.Lines[1].startsWith(QStringLiteral("ZIP: ")));
    EXPECT_EQ(Reporter.Lines[2], QStringLiteral("Project \"Good\"..."));
    EXPECT_TRUE(Reporter.Lines[3].startsWith(QStringLiteral("ZIP: ")));
    EXPECT_EQ(Reporter.Lines[4], QStringLiteral("Completed."));
    // Both versions went up, the failed build's too.
    EXPECT_EQ(list.FindProject(QStringLiteral("Bad"))->Version(), QStringLiteral("1.1"));
    EXPECT_EQ(list.FindProject(QStringLiteral("Good"))->Version(), QStringLiteral("8"));
    EXPECT_EQ(Reporter.History.size(), 1u);
}

TEST_F(ProjectBuild, VersionStepCountsFromTheOriginAsItIsNow) {
    TZIPProjectList list;
    list.AddProject(Project(QStringLiteral("A"), {}));
    list.AddProject(Project(QStringLiteral("B"), {}));
    TZIPProject* a = list.FindProject(QStringLiteral("A"));
    a->SetVersion(QStringLiteral("1.1"));
    a->SetVerAutoInc(true);
    TProjectListSource source(list);
    TProjectCopy copy = source.FindProject(QStringLiteral("A"));
    ASSERT_TRUE(copy.Project);

    // Stepped by another build since the copy was taken: the step counts on.
    a->SetVersion(QStringLiteral("1.5"));
    EXPECT_EQ(source.TakeVersion(copy.Origin, *copy.Project, std::nullopt), QStringLiteral("1.6"));
    EXPECT_EQ(a->Version(), QStringLiteral("1.6"));
    // An extracted version is the one stepped.
    EXPECT_EQ(source.TakeVersion(copy.Origin, *copy.Project, QStringLiteral("2.0")),
              QStringLiteral("2.1"));
    EXPECT_EQ(a->Version(), QStringLiteral("2.1"));
    // Gone from the list: the copy's own version steps, and nothing is written.
    TZIPProject outside;
    outside.SetVersion(QStringLiteral("9"));
    outside.SetVerAutoInc(true);
    EXPECT_EQ(source.TakeVersion(&outside, outside, std::nullopt), QStringLiteral("10"));
    EXPECT_EQ(outside.Version(), QStringLiteral("9"));
    EXPECT_EQ(list.FindProject(QStringLiteral("B"))->Version(), QString());
}

TEST_F(ProjectBuild, CopiesAreTakenOfTickedVisibleProjectsInViewOrder) {
    TZIPProjectList list;
    for (const char* n : {"Shown", "Hidden", "Unticked", "Last"})
        list.AddProject(Project(QString::fromUtf8(n), {}));
    list.SetProjectVisibility(list.FindProject(QStringLiteral("Hidden")), false);
    list.FindProject(QStringLiteral("Unticked"))->SetChecked(false);
    TProjectListSource source(list);
    QStringList names;
    for (const TProjectCopy& c : source.CheckedVisibleProjects()) {
        names.append(c.Project->ProjectName());
        EXPECT_NE(c.Project.get(), c.Origin);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Shown"), QStringLiteral("Last")}));
}

} // namespace
