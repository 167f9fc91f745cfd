/*
 * Runs project builds in temporary folders and checks what they leave behind: archive entries,
 * source files, log lines, history records and the project's version. A test lays out files, fills
 * a Project and hands it to buildProject, or puts projects in a ProjectList and lets startProject
 * look them up by name through a ProjectSource. A reporter collects lines and history during the
 * build, so they are read afterwards. The version has its own rules on when it is stepped and who
 * gets the new value, and several tests pin down how failures at different stages affect it.
 */
#include "BuildTestSupport.h"
#include "QxTestSupport.h"

#include "archive/DosTime.h"
#include "engine/BuildErrors.h"
#include "engine/ProjectBuild.h"
#include "platform/Platform.h"
#include "store/NameValueList.h"
#include "store/Project.h"
#include "store/ValueProtection.h"

#include <QDate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using qxtest::build::entryNames;
using qxtest::build::makeFile;
using qxtest::build::sorted;

// Fixed clock for the builds, so that dates can be compared as literals. Day and month have one
// digit, which makes zero padding visible: 05.03.2024 in one format, 3/5/2024 in another.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Fixture shared by the build tests. The base class supplies the folders; this one adds a project
// factory, a build call with the fixed clock, and a reporter that lives as long as the test.
class ProjectBuild : public qxtest::build::SourceFolderTest {
protected:
    // A project over Src into Out with one pattern per entry of Patterns.
    std::unique_ptr<Project> project(const QString& name, const QStringList& patterns,
                                     const QString& zipName = QStringLiteral("{ProjectName}.zip")) {
        auto p = std::make_unique<Project>();
        p->setProjectName(name);
        p->setSourceFolder(m_src);
        // Expanded by the build to the output folder it is given, so the same project can be built
        // into another folder without being changed.
        p->setOutputFolder(QStringLiteral("{OutDir}"));
        p->setZipFileName(zipName);
        // An archive already in place is replaced without being read. Tests that need the old
        // archive to be opened, and to fail there, switch this off.
        p->setOverwrite(true);
        p->setChecked(true);
        for (const QString& pattern : patterns) {
            p->patterns().push_back({.files = pattern});
        }
        return p;
    }

    // Lets exceptions through, so a test can check a refused build by catching them here.
    void build(Project& p) {
        buildProject(p, m_out, m_reporter, qxtest::build::testDates(), [] { return kNow; });
    }

    // Key file inside the test's temporary folder. The base class is constructed first, so m_dir
    // is ready when this initializer uses it.
    ValueProtection m_keys{m_dir.filePath(QStringLiteral("key"))};
    // Keeps collecting over all builds of one test. A test that counts records per build needs a
    // reporter of its own.
    qxtest::build::RecordingReporter m_reporter;
};

// Folder spellings that must all give the same entry names.
struct SpellingCase {
    const char* name;
    const char* sourceFolderSuffix; // appended to Src
    const char* pattern;
};

// Takes the folders and helpers from ProjectBuild and adds GetParam(), so each spelling runs as a
// separate test on a fresh tree.
class FolderSpellings : public ProjectBuild, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(FolderSpellings, GiveTheSameEntryNames) {
    makeFile(m_src, QStringLiteral("sub/a.txt"));
    makeFile(m_src, QStringLiteral("sub/b.txt"));
    // Matched by no spelling in the table. It would show up in the archive if the folder part of a
    // pattern were dropped and *.txt searched from Src.
    makeFile(m_src, QStringLiteral("top.txt"));
    auto p = project(QStringLiteral("P"), {QString::fromUtf8(GetParam().pattern)});
    // Replaces the plain folder that project() has set. The suffix is a slash, a backslash or
    // nothing, and must not leak into the entry names.
    p->setSourceFolder(m_src + QString::fromUtf8(GetParam().sourceFolderSuffix));
    build(*p);
    EXPECT_EQ(sorted(entryNames(m_out + QStringLiteral("/P.zip"))),
              (QStringList{QStringLiteral("sub/a.txt"), QStringLiteral("sub/b.txt")}));
}

const SpellingCase kSpellings[] = {
    {"Plain", "", "sub/*.txt"},
    {"TrailingSlashOnFolder", "/", "sub/*.txt"},
    {"BackslashInPattern", "", "sub\\*.txt"},
    {"BackslashesEverywhere", "\\", "sub\\*.txt"},
};
INSTANTIATE_TEST_SUITE_P(Folders, FolderSpellings, ::testing::ValuesIn(kSpellings),
                         [](const auto& Info) { return std::string(Info.param.name); });

// A pattern with a full path is searched where it points, not below the source folder. Its entry
// is named from the pattern's own folder: x.csv, not data/x.csv. The file z.csv in Src fits the
// wildcard too, and must stay out.
TEST_F(ProjectBuild, AbsolutePatternSearchesItsOwnFolder) {
    const QString data = m_root + QStringLiteral("/data");
    makeFile(data, QStringLiteral("x.csv"));
    makeFile(data, QStringLiteral("y.txt"));
    makeFile(m_src, QStringLiteral("z.csv"));
    auto p = project(QStringLiteral("P"), {data + QStringLiteral("/*.csv")});
    build(*p);
    EXPECT_EQ(entryNames(m_out + QStringLiteral("/P.zip")), QStringList{QStringLiteral("x.csv")});
}

TEST_F(ProjectBuild, HistoryHasOneEntryPerArchiveInPathOrderCaseIgnored) {
    // Written Zeta first; a case-sensitive sort would also put Zeta first.
    makeFile(m_src, QStringLiteral("Zeta/1.txt"));
    makeFile(m_src, QStringLiteral("alpha/2.txt"));
    auto p =
        project(QStringLiteral("P"), {QStringLiteral("Zeta/*.txt"), QStringLiteral("alpha/*.txt")},
                QStringLiteral("{SrcDir}/{ProjectName}.zip"));
    p->setVersion(QStringLiteral("1.9"));
    // The last part of the version counts as a whole number, not as a decimal digit: 1.9 becomes
    // 1.10, not 2.0. The history must carry the stepped version.
    p->setVerAutoInc(true);
    build(*p);
    // {SrcDir} in the archive name gives each source folder its own P.zip, hence two records from
    // one build. The size is asserted because the loop below indexes the records.
    ASSERT_EQ(m_reporter.history.size(), 2u);
    // Expected order: alpha before Zeta. By character code 'Z' (0x5A) would come before 'a'
    // (0x61), so only a comparison that ignores case gives this result.
    const QString folders[] = {m_src + QStringLiteral("/alpha"), m_src + QStringLiteral("/Zeta")};
    for (std::size_t i = 0; i < 2; ++i) {
        const HistoryEntry& e = *m_reporter.history[i];
        EXPECT_EQ(e.projectName(), QStringLiteral("P"));
        EXPECT_EQ(e.version(), QStringLiteral("1.10"));
        EXPECT_EQ(e.fileName(), QStringLiteral("P.zip"));
        EXPECT_EQ(e.zipFolder(), folders[i]);
        EXPECT_EQ(e.fileDate(), QStringLiteral("05.03.2024"));
    }
}

// The history date is the clock's day in the format the build is given.
TEST_F(ProjectBuild, HistoryDateIsWrittenInTheGivenFormat) {
    makeFile(m_src, QStringLiteral("a.txt"));
    // The second case shows that a two-digit year in the pattern is still written with four
    // digits: M/d/yy gives 3/5/2024, not 3/5/24.
    const struct {
        const char* pattern;
        const char* date;
    } cases[] = {
        {"dd.MM.yyyy", "05.03.2024"}, {"M/d/yy", "3/5/2024"}, {"yyyy-MM-dd", "2024-03-05"}};
    for (const auto& c : cases) {
        auto p = project(QStringLiteral("P"), {QStringLiteral("*.txt")});
        // A new reporter for each format, so that the history holds exactly one record and index 0
        // is this build's.
        qxtest::build::RecordingReporter reporter;
        buildProject(*p, m_out, reporter, ShortDateFormat(QString::fromLatin1(c.pattern)),
                     [] { return kNow; });
        ASSERT_EQ(reporter.history.size(), 1u) << c.pattern;
        EXPECT_EQ(reporter.history[0]->fileDate(), QString::fromLatin1(c.date)) << c.pattern;
    }
}

TEST_F(ProjectBuild, FileAddedTwiceIsRemovedOnce) {
    const QString a = makeFile(m_src, QStringLiteral("a.txt"));
    const QString b = makeFile(m_src, QStringLiteral("d/b.txt"));
    auto p = project(QStringLiteral("P"), {QStringLiteral("**/*.txt")});
    // Sub folders are now asked for twice, by the ** in the pattern and by this flag. Each file
    // must still give one entry and one "Removing" line.
    p->patterns()[0].subFolders = true;
    p->setDeleteAddedFiles(true);
    build(*p);
    // Both sides are sorted: the test fixes which files are removed and how often, not in which
    // order.
    EXPECT_EQ(sorted(m_reporter.linesStartingWith(QStringLiteral("Removing "))),
              sorted({QStringLiteral("Removing ") + a, QStringLiteral("Removing ") + b}));
    EXPECT_FALSE(Platform::fileExists(a));
    EXPECT_FALSE(Platform::fileExists(b));
    EXPECT_EQ(sorted(entryNames(m_out + QStringLiteral("/P.zip"))),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("d/b.txt")}));
}

TEST_F(ProjectBuild, ScanErrorLeavesSourcesAndMakesNoHistory) {
    // The first pattern makes a/P.zip; the second meets a damaged b/P.zip
    // that it may not overwrite, and the build fails there: a/P.zip is
    // never written.
    const QString kept = makeFile(m_src, QStringLiteral("a/1.txt"));
    makeFile(m_src, QStringLiteral("b/2.txt"));
    // Starts with the signature of a zip's local file header, but no valid archive follows. The
    // same bytes are compared at the end to show that the failed build left the file alone.
    makeFile(m_src, QStringLiteral("b/P.zip"), QByteArray("PK\x03\x04 damaged"));
    auto p = project(QStringLiteral("P"), {QStringLiteral("a/*.txt"), QStringLiteral("b/*.txt")},
                     QStringLiteral("{SrcDir}/{ProjectName}.zip"));
    // With overwriting off, the build has to load the existing b/P.zip before it can add to it,
    // and that load is what fails.
    p->setOverwrite(false);
    p->setDeleteAddedFiles(true);
    p->setVersion(QStringLiteral("3"));
    p->setVerAutoInc(true);
    EXPECT_ANY_THROW(build(*p));
    // Deletion was asked for and a/1.txt had already been scanned, yet it must survive, since no
    // archive holding it was written.
    EXPECT_TRUE(Platform::fileExists(kept));
    EXPECT_TRUE(m_reporter.linesStartingWith(QStringLiteral("Removing ")).isEmpty());
    EXPECT_TRUE(m_reporter.history.empty());
    EXPECT_FALSE(QFileInfo::exists(m_src + QStringLiteral("/a/P.zip")));
    EXPECT_EQ(qxtest::readBytes(m_src + QStringLiteral("/b/P.zip")),
              QByteArray("PK\x03\x04 damaged"));
    // The version is stepped before the scan, so a build that fails while scanning has still moved
    // it from 3 to 4.
    EXPECT_EQ(p->version(), QStringLiteral("4"));
}

TEST_F(ProjectBuild, UnreadablePasswordRefusesTheBuild) {
    makeFile(m_src, QStringLiteral("secret.txt"));
    NameValueList lst;
    lst.setStrings({QStringLiteral("P.ProjectName=Vault"),
                    QStringLiteral("P.ZIPPassword=qxp1:AAAA"), QStringLiteral("P.Version=1"),
                    QStringLiteral("P.VerAutoInc=1"), QStringLiteral("P.SourceFolder=") + m_src,
                    QStringLiteral("P.SourceFilesN=1"), QStringLiteral("P.SourceFiles[1]=*.txt"),
                    QStringLiteral("P.OutputFolder={OutDir}"),
                    QStringLiteral("P.ZIPFileName=v.zip")});
    // A stored password that cannot be read does not make loading fail. The project is returned
    // with passwordUnreadable() set, and it is the build that refuses to run.
    auto loaded = Project::loadFromList(lst, QStringLiteral("P."), m_keys);
    ASSERT_TRUE(loaded);
    Project& p = *loaded;
    ASSERT_TRUE(p.passwordUnreadable());
    try {
        build(p);
        // Reached only if build() returns normally. Without it, a build that silently went on
        // would pass the try block unnoticed.
        ADD_FAILURE() << "the build went on without its password";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), p.passwordError());
    }
    EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/v.zip")));
    // Unlike a failure during the scan, this refusal comes before the version step, so auto
    // increment leaves 1 as it is.
    EXPECT_EQ(p.version(), QStringLiteral("1"));
}

// A folder on a tmpfs when there is one: there a folder lists its files in
// the order they were made, so the scan's own order is what is tested.
QString treeRoot() {
    const QString shm = QStringLiteral("/dev/shm");
    // Without a writable /dev/shm the ordinary temporary folder is used. The test still holds
    // there, but the listing order may no longer depend on the order of creation.
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

TEST_F(ProjectBuild, TwoCopiesOfATreeMadeInOtherOrdersGiveTheSameBytes) {
    constexpr qint64 kEpoch = 1'700'000'000;
    // Stays set until the test ends, so it covers both builds. The epoch lies in November 2023,
    // before the files made here, whose fresh times must therefore be cut down to it.
    const qxtest::ScopedEnv epoch("SOURCE_DATE_EPOCH", QString::number(kEpoch));
    // A.txt and a.txt differ only in letter case, so the tree needs a file system that keeps them
    // apart.
    const QStringList names{"b.txt", "A.txt", "_x.txt", "Z/1.txt", "a.txt", "y/2.txt", "B2.txt"};
    const qint64 older = 1'000'000'000; // 2001: kept as it is
    QByteArray archives[2];
    QTemporaryDir trees[2] = {QTemporaryDir(treeRoot() + QStringLiteral("/qx-tree-XXXXXX")),
                              QTemporaryDir(treeRoot() + QStringLiteral("/qx-tree-XXXXXX"))};
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(trees[k].isValid());
        const QString root = trees[k].path();
        // The second tree is made in reverse order. Names and contents are the same, so only the
        // order of creation can tell the trees apart.
        QStringList order = names;
        if (k == 1)
            std::reverse(order.begin(), order.end());
        for (const QString& name : order)
            ASSERT_FALSE(makeFile(root, name).isEmpty());
        // Done after the files are made, since writing would renew the time. This is the one file
        // older than the epoch, and it shows that times are lowered to the epoch but never raised
        // to it.
        QFile f(root + QStringLiteral("/A.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::fromSecsSinceEpoch(older), QFileDevice::FileModificationTime));
        f.close();
        auto p = project(QStringLiteral("P"), {QStringLiteral("*")});
        p->setSourceFolder(root);
        p->patterns()[0].subFolders = true;
        // One output folder per tree, so the second build finds no archive from the first.
        const QString out = m_out + QString::number(k);
        buildProject(*p, out, m_reporter, qxtest::build::testDates(), [] { return kNow; });
        archives[k] = qxtest::readBytes(out + QStringLiteral("/P.zip"));
    }
    ASSERT_FALSE(archives[0].isEmpty());
    EXPECT_TRUE(archives[0] == archives[1]) << "the two archives differ";

    // Letter case ignored first ('_' after the letters, as upper case
    // orders it), then exactly; a folder's files before its sub folders.
    AesZipArchive zip;
    zip.loadFromBytes(archives[0]);
    QStringList entries;
    for (int i = 0; i < zip.count(); ++i)
        entries.append(QString::fromUtf8(zip.getName(i)));
    // Compared in upper case, "B.TXT" comes before "B2.TXT" because '.' (0x2E) is below '2'
    // (0x32), and '_' (0x5F) follows 'Z' (0x5A). A.txt and a.txt tie in that comparison, so the
    // exact one decides: 'A' (0x41) before 'a' (0x61).
    EXPECT_EQ(entries,
              (QStringList{"A.txt", "a.txt", "b.txt", "B2.txt", "_x.txt", "y/2.txt", "Z/1.txt"}));
    // Every time later than the epoch is the epoch, in every field.
    for (int i = 0; i < zip.count(); ++i) {
        // Entry 0 is A.txt, as the order check above has established.
        const qint64 modified = i == 0 ? older : kEpoch;
        // Nine bytes: two for the id, two for the size, one of flags, then a 32-bit modification
        // time in seconds. The time therefore starts at offset 5.
        const QByteArray ut = ZipArchive::extraBlock(zip.files[std::size_t(i)].extrafield,
                                                     ZipArchive::kUnixTimeExtraId);
        ASSERT_EQ(ut.size(), 9) << i;
        uint32_t utTime = 0;
        std::memcpy(&utTime, ut.constData() + 5, 4);
        EXPECT_EQ(qint64(utTime), modified) << i;
        // The DOS field holds local time in steps of two seconds, so the expected value goes
        // through the same conversion. The unary plus passes a temporary value instead of a
        // reference to the header field.
        EXPECT_EQ(+zip.files[std::size_t(i)].commonFileHeader.lastModFileTimeDate,
                  dateTimeToDos(QDateTime::fromSecsSinceEpoch(modified, Qt::LocalTime)))
            << i;
        // Read from the central directory, not the local header. The block is 4 bytes of header, 4
        // reserved, 4 for the attribute's tag and size, and three 8-byte times, 36 in all; the
        // times sit at offsets 12, 20 and 28.
        const QByteArray ntfs = ZipArchive::extraBlock(
            zip.centralDirectory[std::size_t(i)].extrafield, ZipArchive::kNtfsExtraId);
        ASSERT_EQ(ntfs.size(), 36) << i;
        for (int t = 0; t < 3; ++t) {
            uint64_t fileTime = 0;
            std::memcpy(&fileTime, ntfs.constData() + 12 + 8 * t, 8);
            // These times count 100 ns units from 1601. The constant is the distance to 1970, so
            // the limit is 133'444'736'000'000'000. Only an upper bound is checked, because A.txt
            // keeps a modification time below it.
            EXPECT_LE(fileTime, 116'444'736'000'000'000u + uint64_t(kEpoch) * 10'000'000) << i;
        }
    }
}

TEST_F(ProjectBuild, SourceDateEpochThatIsNoNumberOfSecondsRefusesTheBuild) {
    makeFile(m_src, QStringLiteral("a.txt"));
    // Only plain decimal digits will do: a sign, a fraction, a leading space and a hex prefix are
    // each refused. The last value is all digits but beyond 4'294'967'295, the most an unsigned
    // 32-bit time can hold.
    for (const char* value : {"soon", "-5", "1.5", " 17", "0x10", "99999999999"}) {
        SCOPED_TRACE(value);
        const qxtest::ScopedEnv epoch("SOURCE_DATE_EPOCH", QString::fromUtf8(value));
        // Made anew for each value, so the version check below always starts from 1.
        auto p = project(QStringLiteral("P"), {QStringLiteral("*.txt")});
        p->setVersion(QStringLiteral("1"));
        p->setVerAutoInc(true);
        try {
            build(*p);
            ADD_FAILURE() << "built with SOURCE_DATE_EPOCH=" << value;
        } catch (const EBuildError& e) {
            // The message must quote the value exactly as it was set, leading space included. An
            // exception of another type is not caught here and fails the test.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
                QStringLiteral("SOURCE_DATE_EPOCH is \"%1\"").arg(QString::fromUtf8(value))))
                << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(m_out + QStringLiteral("/P.zip")));
        // The variable is checked before the version step, so a refused build uses up no version
        // number.
        EXPECT_EQ(p->version(), QStringLiteral("1"));
    }
}

struct ArchiveNameCase {
    const char* name;
    const char* zipName;
    const char* version;
    const char* expected; // archive in Out; empty: none
};

// Runs each archive name template as its own test in fresh folders, which lets the empty-name case
// check that the output folder was never made.
class BuildArchiveNames : public ProjectBuild,
                          public ::testing::WithParamInterface<ArchiveNameCase> {};

TEST_P(BuildArchiveNames, VersionIsIncrementedEvenWithoutAnArchive) {
    makeFile(m_src, QStringLiteral("a.txt"));
    const ArchiveNameCase& c = GetParam();
    auto p = project(QStringLiteral("P"), {QStringLiteral("*.txt")}, QString::fromUtf8(c.zipName));
    p->setVersion(QString::fromUtf8(c.version));
    p->setVerAutoInc(true);
    build(*p);
    const QString expected = QString::fromUtf8(c.expected);
    // An empty archive name is no error: the build finishes without a log line and without
    // creating the output folder, but still steps the version.
    if (expected.isEmpty()) {
        EXPECT_TRUE(m_reporter.lines.isEmpty());
        EXPECT_FALSE(QDir(m_out).exists());
    } else {
        EXPECT_EQ(entryNames(m_out + u'/' + expected), QStringList{QStringLiteral("a.txt")});
    }
    // An empty version has nothing to count from and stays empty under auto increment. The other
    // cases start at 1.2 and end at 1.3.
    EXPECT_EQ(p->version(),
              QString::fromUtf8(c.version).isEmpty() ? QString() : QStringLiteral("1.3"));
}

// {Ver} expands to the version after the step: 1.2 gives P-1.3.zip. With an empty version
// {Ver}.zip shrinks to ".zip", which is still a usable name and gets an archive.
const ArchiveNameCase kArchiveNames[] = {
    {"EmptyName", "", "1.2", ""},
    {"EmptyVersion", "{Ver}.zip", "", ".zip"},
    {"Versioned", "{ProjectName}-{Ver}.zip", "1.2", "P-1.3.zip"},
};
INSTANTIATE_TEST_SUITE_P(Templates, BuildArchiveNames, ::testing::ValuesIn(kArchiveNames),
                         [](const auto& Info) { return std::string(Info.param.name); });

// ---- named projects -----------------------------------------------------------

// Records the names looked up; finds none.
class LookupRecorder : public ProjectSource {
public:
    // An empty ProjectCopy means "not found". Every lookup thus ends in an error, and the test
    // sees how the list was split without building anything.
    ProjectCopy findProject(const QString& name) override {
        names.append(name);
        return {};
    }
    std::vector<ProjectCopy> checkedVisibleProjects() override { return {}; }
    // Returns the version unstepped and writes nothing back, even for a project with auto
    // increment.
    QString takeVersion(const Project*, const Project& project,
                        const std::optional<QString>&) override {
        return project.version();
    }
    QStringList names;
};

struct ListCase {
    const char* name;
    const char* list;
    // Names expected to be looked up, in order. As none is found, the same list must come back as
    // the failed names.
    QStringList looked;
    const char* summary; // the last line
};

class NameLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(NameLists, SplitAtEveryCommaUntrimmed) {
    LookupRecorder source;
    qxtest::build::RecordingReporter reporter;
    const RunResult result = startProject(source, QString::fromUtf8(GetParam().list), QString(),
                                          reporter, qxtest::build::testDates());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(source.names, GetParam().looked);
    EXPECT_EQ(result.failed, GetParam().looked);
    QStringList expected;
    for (const QString& n : GetParam().looked)
        expected.append(QStringLiteral("Project \"") + n + QStringLiteral("\" not found."));
    // Must come before the summary line is appended: firstError is the first project's message,
    // not the closing count.
    EXPECT_EQ(result.firstError, expected.first());
    expected.append(QString::fromUtf8(GetParam().summary));
    EXPECT_EQ(reporter.lines, expected);
}

// A comma ends a name, so "Alpha," is one name and "," is one empty name, while the gap in "a,,b"
// counts as a name of its own. An empty list still looks up one empty name. Spaces are kept, which
// is why " Beta" shows two spaces after the comma in the summary. "project" or "projects" follows
// the total, not the number that failed.
const ListCase kLists[] = {
    {"One", "Alpha", {QStringLiteral("Alpha")}, "1 of 1 project failed: Alpha."},
    {"Two",
     "Alpha,Beta",
     {QStringLiteral("Alpha"), QStringLiteral("Beta")},
     "2 of 2 projects failed: Alpha, Beta."},
    {"SpaceKept",
     "Alpha, Beta",
     {QStringLiteral("Alpha"), QStringLiteral(" Beta")},
     "2 of 2 projects failed: Alpha,  Beta."},
    {"TrailingComma", "Alpha,", {QStringLiteral("Alpha")}, "1 of 1 project failed: Alpha."},
    {"DoubleComma",
     "a,,b",
     {QStringLiteral("a"), QString(), QStringLiteral("b")},
     "3 of 3 projects failed: a, , b."},
    {"Empty", "", {QString()}, "1 of 1 project failed: ."},
    {"OnlyComma", ",", {QString()}, "1 of 1 project failed: ."},
};
INSTANTIATE_TEST_SUITE_P(Lists, NameLists, ::testing::ValuesIn(kLists),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(ProjectBuild, StartProjectGoesOnAfterAnErrorAndHandsVersionsBack) {
    makeFile(m_src, QStringLiteral("a.txt"));
    makeFile(m_out, QStringLiteral("Bad.zip"), QByteArray("not a zip"));
    ProjectList list;
    auto bad = project(QStringLiteral("Bad"), {QStringLiteral("*.txt")});
    bad->setOverwrite(false); // the damaged archive must be loaded, and cannot be
    bad->setVersion(QStringLiteral("1.0"));
    bad->setVerAutoInc(true);
    auto good = project(QStringLiteral("Good"), {QStringLiteral("*.txt")});
    good->setVersion(QStringLiteral("7"));
    good->setVerAutoInc(true);
    // The list takes over ownership and leaves bad and good null, so the versions are read back
    // through findProject() further down.
    list.addProject(std::move(bad));
    list.addProject(std::move(good));
    ProjectListSource source(list);

    const RunResult result = startProject(source, QStringLiteral("Bad,Good"), m_out, m_reporter,
                                          qxtest::build::testDates());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("Bad")});
    EXPECT_EQ(result.built, QStringList{QStringLiteral("Good")});
    // Five lines: a heading and the error for Bad, a heading and the "ZIP: " line for Good, then
    // the summary. Asserted because the checks below index the lines.
    ASSERT_EQ(m_reporter.lines.size(), 5);
    EXPECT_EQ(result.firstError, m_reporter.lines[1]);
    EXPECT_EQ(m_reporter.lines[0], QStringLiteral("Project \"Bad\"..."));
    EXPECT_TRUE(m_reporter.lines[1].endsWith(u'.')) << m_reporter.lines[1].toStdString();
    EXPECT_FALSE(m_reporter.lines[1].startsWith(QStringLiteral("ZIP: ")));
    EXPECT_EQ(m_reporter.lines[2], QStringLiteral("Project \"Good\"..."));
    EXPECT_TRUE(m_reporter.lines[3].startsWith(QStringLiteral("ZIP: ")));
    EXPECT_EQ(m_reporter.lines[4], QStringLiteral("1 of 2 projects failed: Bad."));
    // Both versions went up, the failed build's too.
    EXPECT_EQ(list.findProject(QStringLiteral("Bad"))->version(), QStringLiteral("1.1"));
    EXPECT_EQ(list.findProject(QStringLiteral("Good"))->version(), QStringLiteral("8"));
    // Only Good is recorded. A failed build steps its version but leaves no history.
    EXPECT_EQ(m_reporter.history.size(), 1u);
}

// A source folder on a drive that is not there fails its project only: the
// next name is built, and only it goes into the history.
TEST_F(ProjectBuild, StartProjectBuildsTheNextNameAfterAMissingSourceFolder) {
    makeFile(m_src, QStringLiteral("a.txt"));
    ProjectList list;
    auto docs = project(QStringLiteral("Docs"), {QStringLiteral("*.txt")});
    const QString gone = m_root + QStringLiteral("/unplugged");
    // Never created. It replaces the existing folder that project() has set.
    docs->setSourceFolder(gone);
    list.addProject(std::move(docs));
    list.addProject(project(QStringLiteral("Site"), {QStringLiteral("*.txt")}));
    ProjectListSource source(list);

    const RunResult result = startProject(source, QStringLiteral("Docs,Site"), m_out, m_reporter,
                                          qxtest::build::testDates());
    EXPECT_FALSE(result.ok());
    const QString error = QStringLiteral("Source folder \"%1\" doesn't exist.").arg(gone);
    EXPECT_EQ(result.firstError, error);
    QStringList log = m_reporter.lines;
    // The "ZIP: " line of the successful build is dropped, so the remaining log can be compared as
    // a whole.
    log.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("ZIP: ")); });
    EXPECT_EQ(log, (QStringList{QStringLiteral("Project \"Docs\"..."), error,
                                QStringLiteral("Project \"Site\"..."),
                                QStringLiteral("1 of 2 projects failed: Docs.")}));
    EXPECT_TRUE(QFileInfo::exists(m_out + QStringLiteral("/Site.zip")));
    ASSERT_EQ(m_reporter.history.size(), 1u);
    EXPECT_EQ(m_reporter.history[0]->projectName(), QStringLiteral("Site"));
}

TEST_F(ProjectBuild, VersionStepCountsFromTheOriginAsItIsNow) {
    ProjectList list;
    list.addProject(project(QStringLiteral("A"), {}));
    // A neighbour that no step names. Its version is checked at the end to show that only the
    // origin is written.
    list.addProject(project(QStringLiteral("B"), {}));
    Project* a = list.findProject(QStringLiteral("A"));
    a->setVersion(QStringLiteral("1.1"));
    a->setVerAutoInc(true);
    ProjectListSource source(list);
    ProjectCopy copy = source.findProject(QStringLiteral("A"));
    ASSERT_TRUE(copy.project);

    // Stepped by another build since the copy was taken: the step counts on.
    a->setVersion(QStringLiteral("1.5"));
    // Counts from the origin's 1.5, not from the 1.1 held in the copy, which would give 1.2 and
    // take the version backwards.
    EXPECT_EQ(source.takeVersion(copy.origin, *copy.project, std::nullopt), QStringLiteral("1.6"));
    EXPECT_EQ(a->version(), QStringLiteral("1.6"));
    // An extracted version is the one stepped.
    EXPECT_EQ(source.takeVersion(copy.origin, *copy.project, QStringLiteral("2.0")),
              QStringLiteral("2.1"));
    EXPECT_EQ(a->version(), QStringLiteral("2.1"));
    // Gone from the list: the copy's own version steps, and nothing is written.
    Project outside;
    outside.setVersion(QStringLiteral("9"));
    outside.setVerAutoInc(true);
    // The origin pointer is valid here but does not belong to the list. The step is returned, 9 to
    // 10, while the object keeps 9, so an origin counts only as long as the list holds it.
    EXPECT_EQ(source.takeVersion(&outside, outside, std::nullopt), QStringLiteral("10"));
    EXPECT_EQ(outside.version(), QStringLiteral("9"));
    EXPECT_EQ(list.findProject(QStringLiteral("B"))->version(), QString());
}

TEST_F(ProjectBuild, CopiesAreTakenOfTickedVisibleProjectsInViewOrder) {
    ProjectList list;
    for (const char* n : {"Shown", "Hidden", "Unticked", "Last"})
        list.addProject(project(QString::fromUtf8(n), {}));
    // Hidden stays ticked and Unticked stays visible, so each of the two conditions has to drop
    // one project by itself.
    list.setProjectVisibility(list.findProject(QStringLiteral("Hidden")), false);
    list.findProject(QStringLiteral("Unticked"))->setChecked(false);
    ProjectListSource source(list);
    QStringList names;
    for (const ProjectCopy& c : source.checkedVisibleProjects()) {
        names.append(c.project->projectName());
        // The copy must be an object of its own, not the listed project, so that changes to either
        // do not reach the other.
        EXPECT_NE(&*c.project, c.origin);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Shown"), QStringLiteral("Last")}));
}

} // namespace
