// The scan with files read and deflated ahead on worker threads and one
// archive kept open across folder levels: entries and "ZIP: " lines in walk
// order whatever order the workers finish in, a stop honoured within one
// file, and after an error the archive on disk as it stood at the last
// folder end (what a writer that saves at every folder end leaves).
#include "BuildTestSupport.h"

#include "archive/OpenArchive.h"
#include "engine/ProjectBuild.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "platform/Platform.h"
#include "store/Project.h"

#include "QxTestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using buildtest::EntryNames;
using buildtest::MakeFile;

// Large incompressible files between tiny ones, so that a worker is still
// busy with a big file while the other has finished several small ones.
QByteArray Content(int I) {
    if (I % 4 != 1)
        return QByteArray("small file ") + QByteArray::number(I);
    QByteArray b(600000 + I * 1000, '\0');
    QRandomGenerator rng{quint32(I)};
    for (auto& c : b)
        c = char(rng.bounded(256));
    return b;
}

// The entry names of the "ZIP: " lines, in order.
QStringList LoggedEntries(const buildtest::TRecordingReporter& R) {
    QStringList r;
    for (const QString& l : R.ZipLines())
        r.append(l.section(QStringLiteral(" ("), 1).section(QStringLiteral(" => "), 0, 0));
    return r;
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Src = m_dir.path() + QStringLiteral("/src");
        Out = m_dir.path() + QStringLiteral("/out");
        QDir().mkpath(Src);
    }
    QString ZipPath() const { return Out + QStringLiteral("/test.zip"); }
    TScanParams Params(const QString& Pattern) {
        TScanParams p;
        p.Pattern = Pattern;
        p.BaseFolder = Src;
        p.Overwrite = true;
        p.ZIPFiles = &Archives;
        p.ZIPFileTemplate = ResolveArchiveNameTemplate(QStringLiteral("test.zip"), Out,
                                                       QStringLiteral("T"), QString());
        p.Reporter = &Reporter;
        return p;
    }
    // Files 0..Count-1 spread over the root and three folders, one nested.
    QStringList MakeTree(int Count) {
        static const char* folders[] = {"", "a/", "a/deep/", "b/"};
        QStringList made;
        for (int i = 0; i < Count; ++i) {
            const QString rel = QString::fromLatin1(folders[i % 4]) +
                                QStringLiteral("f%1.dat").arg(i, 3, 10, QLatin1Char('0'));
            MakeFile(Src, rel, Content(i));
            made.append(rel);
        }
        return made;
    }

    QTemporaryDir m_dir;
    QString Src, Out;
    TBuildArchiveList Archives;
    buildtest::TRecordingReporter Reporter;
};

class PipelineOrder : public Pipeline, public ::testing::WithParamInterface<bool> {};

// Every file once, its entry in the place of its "ZIP: " line, its bytes
// intact (7-Zip extracts them, with the password where there is one).
TEST_P(PipelineOrder, EntriesFollowTheWalkWhateverOrderTheWorkersFinish) {
    const QStringList files = MakeTree(24);
    TScanParams p = Params(QStringLiteral("**/*"));
    if (GetParam())
        p.Password = QStringLiteral("pipeline pass");
    ScanSourceFiles(p);

    const QStringList logged = LoggedEntries(Reporter);
    EXPECT_EQ(EntryNames(ZipPath()), logged);
    EXPECT_EQ(buildtest::Sorted(logged), buildtest::Sorted(files));

    const QString x = m_dir.path() + QStringLiteral("/x");
    QProcess z;
    QStringList args{"x", "-bd", "-o" + x, ZipPath()};
    if (GetParam())
        args.append(QStringLiteral("-ppipeline pass"));
    z.start("7zz", args);
    ASSERT_TRUE(z.waitForFinished(120000));
    ASSERT_EQ(z.exitCode(), 0) << z.readAll().toStdString();
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(qxtest::ReadBytes(x + u'/' + files[i]), Content(i)) << files[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, PipelineOrder, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Password" : "Plain"; });

class PipelineStop : public Pipeline, public ::testing::WithParamInterface<int> {};

// The stop is asked for when the k-th "ZIP: " line is logged, while the
// workers are already busy with the files after it: the k-th file is the
// last one added, nothing is logged after its line, and nothing is written.
TEST_P(PipelineStop, NoFileIsAddedAfterTheOneBeingAddedWhenTheStopCame) {
    MakeTree(24);
    Reporter.StopAfterZipLines = GetParam();
    ScanSourceFiles(Params(QStringLiteral("**/*")));
    const QStringList logged = LoggedEntries(Reporter);
    ASSERT_EQ(logged.size(), GetParam());
    EXPECT_EQ(Reporter.Lines.last(), Reporter.ZipLines().last());
    EXPECT_FALSE(QFileInfo::exists(ZipPath()));
}

INSTANTIATE_TEST_SUITE_P(After, PipelineStop, ::testing::Values(1, 2, 7, 13));

// A file that cannot be read: a link to /proc/self/mem, whose read fails
// with EIO whoever runs the test.
void MakeUnreadable(const QString& Path) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), Path));
}

// The error comes in the second folder level ("a/"): nothing is written,
// though the first level was complete; the error passes to the caller after
// the "ZIP: " line of the file that failed.
TEST_F(Pipeline, AnErrorWritesNoArchive) {
    MakeFile(Src, "r1.txt", "root one");
    MakeFile(Src, "r2.txt", "root two");
    MakeFile(Src, "a/ok.txt", "fine");
    MakeUnreadable(Src + QStringLiteral("/a/bad.txt"));
    MakeFile(Src, "a/z.txt", "after");
    EXPECT_THROW(ScanSourceFiles(Params(QStringLiteral("**/*"))), Platform::EPlatformError);
    EXPECT_FALSE(QFileInfo::exists(ZipPath()));
    EXPECT_TRUE(Reporter.ZipLines().last().contains(QStringLiteral("bad.txt")));
}

// The same through a project build over an archive of an earlier build, the
// archive kept open from one pattern to the next and an entry replaced
// before the failure: the old archive stays byte for byte; no history,
// nothing deleted.
TEST_F(Pipeline, ABuildThatFailsLeavesTheOldArchiveWhole) {
    MakeFile(Src, "one.txt", "first pattern");
    MakeFile(Src, "sub/one.txt", "replaces nothing");
    MakeFile(Src, "sub2/one.txt", "second pattern, replaces one.txt");

    TZIPProject project;
    project.SetProjectName(QStringLiteral("P"));
    project.SetSourceFolder(Src);
    project.SetOutputFolder(QStringLiteral("{OutDir}"));
    project.SetZIPFileName(QStringLiteral("test.zip"));
    project.SetOverwrite(true);
    for (const char* pattern : {"*.txt", "sub2/*.txt"}) {
        project.SourceFiles().Add(QString::fromLatin1(pattern));
        project.SourceSubFolders().Add(QStringLiteral("No"));
        // Junk path: the second pattern's one.txt replaces the first's.
        project.SourceJunkPath().Add(QStringLiteral("Yes"));
        project.SourceRenames().Add(QString());
        project.SourceExcludes().Add(QString());
    }
    BuildProject(project, Out, Reporter);
    const QByteArray before = qxtest::ReadBytes(ZipPath());
    ASSERT_FALSE(before.isEmpty());
    Reporter.History.clear();

    MakeUnreadable(Src + QStringLiteral("/sub2/two.txt"));
    project.SetDeleteAddedFiles(true);
    EXPECT_THROW(BuildProject(project, Out, Reporter), Platform::EPlatformError);
    EXPECT_EQ(qxtest::ReadBytes(ZipPath()), before);
    EXPECT_TRUE(Reporter.History.empty());
    EXPECT_TRUE(QFile::exists(Src + QStringLiteral("/one.txt")));
    EXPECT_TRUE(QFile::exists(Src + QStringLiteral("/sub2/one.txt")));
}

} // namespace
