// The scan with files read and deflated ahead on worker threads and one
// archive kept open across folder levels: entries and "ZIP: " lines in walk
// order whatever order the workers finish in, a stop honoured within one
// file, and after an error the archive on disk as it stood at the last
// folder end (what a writer that saves at every folder end leaves).
#include "BuildTestSupport.h"

#include "archive/OpenArchive.h"
#include "archive/ZipDeflate.h"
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

using qxtest::build::entryNames;
using qxtest::build::makeFile;

// Large incompressible files between tiny ones, so that a worker is still
// busy with a big file while the other has finished several small ones;
// one of them large enough to be deflated and written in parts.
QByteArray content(int i) {
    if (i % 4 != 1)
        return QByteArray("small file ") + QByteArray::number(i);
    QByteArray b(i == 5 ? ZipDeflate::kLargeInput + 70001 : 600000 + i * 1000, '\0');
    QRandomGenerator rng{quint32(i)};
    for (auto& c : b)
        c = char(rng.bounded(256));
    return b;
}

// The entry names of the "ZIP: " lines, in order.
QStringList loggedEntries(const qxtest::build::RecordingReporter& reporter) {
    QStringList r;
    for (const QString& l : reporter.zipLines())
        r.append(l.section(QStringLiteral(" ("), 1).section(QStringLiteral(" => "), 0, 0));
    return r;
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_src = m_dir.path() + QStringLiteral("/src");
        m_out = m_dir.path() + QStringLiteral("/out");
        QDir().mkpath(m_src);
    }
    QString zipPath() const { return m_out + QStringLiteral("/test.zip"); }
    ScanParams params(const QString& pattern) {
        ScanParams p;
        p.pattern = pattern;
        p.baseFolder = m_src;
        p.overwrite = true;
        p.zipFiles = &m_archives;
        p.zipFileTemplate = resolveArchiveNameTemplate(QStringLiteral("test.zip"), m_out,
                                                       QStringLiteral("T"), QString());
        p.reporter = &m_reporter;
        return p;
    }
    // Files 0..count-1 spread over the root and three folders, one nested.
    QStringList makeTree(int count) {
        static const char* folders[] = {"", "a/", "a/deep/", "b/"};
        QStringList made;
        for (int i = 0; i < count; ++i) {
            const QString rel = QString::fromLatin1(folders[i % 4]) +
                                QStringLiteral("f%1.dat").arg(i, 3, 10, QLatin1Char('0'));
            makeFile(m_src, rel, content(i));
            made.append(rel);
        }
        return made;
    }

    QTemporaryDir m_dir;
    QString m_src, m_out;
    BuildArchiveList m_archives;
    qxtest::build::RecordingReporter m_reporter;
};

class PipelineOrder : public Pipeline, public ::testing::WithParamInterface<bool> {};

// Every file once, its entry in the place of its "ZIP: " line, its bytes
// intact (7-Zip extracts them, with the password where there is one).
TEST_P(PipelineOrder, EntriesFollowTheWalkWhateverOrderTheWorkersFinish) {
    const QStringList files = makeTree(24);
    ScanParams p = params(QStringLiteral("**/*"));
    if (GetParam())
        p.password = QStringLiteral("pipeline pass");
    scanSourceFiles(p);

    const QStringList logged = loggedEntries(m_reporter);
    EXPECT_EQ(entryNames(zipPath()), logged);
    EXPECT_EQ(qxtest::build::sorted(logged), qxtest::build::sorted(files));

    // Then updated by the same walk: every entry checked and replaced where
    // it stands, the large one again in parts.
    const QByteArray built = qxtest::readBytes(zipPath());
    p.overwrite = false;
    m_archives = BuildArchiveList();
    scanSourceFiles(p);
    EXPECT_EQ(entryNames(zipPath()), logged.mid(0, files.size()));
    EXPECT_EQ(qxtest::readBytes(zipPath()).size(), built.size());

    const QString x = m_dir.path() + QStringLiteral("/x");
    QProcess z;
    QStringList args{"x", "-bd", "-o" + x, zipPath()};
    if (GetParam())
        args.append(QStringLiteral("-ppipeline pass"));
    z.start("7zz", args);
    ASSERT_TRUE(z.waitForFinished(120000));
    ASSERT_EQ(z.exitCode(), 0) << z.readAll().toStdString();
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(qxtest::readBytes(x + u'/' + files[i]), content(i)) << files[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, PipelineOrder, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Password" : "Plain"; });

class PipelineStop : public Pipeline, public ::testing::WithParamInterface<int> {};

// The stop is asked for when the k-th "ZIP: " line is logged, while the
// workers are already busy with the files after it: the k-th file is the
// last one added, nothing is logged after its line, and nothing is written.
TEST_P(PipelineStop, NoFileIsAddedAfterTheOneBeingAddedWhenTheStopCame) {
    makeTree(24);
    m_reporter.stopAfterZipLines = GetParam();
    scanSourceFiles(params(QStringLiteral("**/*")));
    const QStringList logged = loggedEntries(m_reporter);
    ASSERT_EQ(logged.size(), GetParam());
    EXPECT_EQ(m_reporter.lines.last(), m_reporter.zipLines().last());
    EXPECT_FALSE(QFileInfo::exists(zipPath()));
}

INSTANTIATE_TEST_SUITE_P(After, PipelineStop, ::testing::Values(1, 2, 7, 13));

// A file that cannot be read: a link to /proc/self/mem, whose read fails
// with EIO whoever runs the test.
void makeUnreadable(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
}

// The error comes in the second folder level ("a/"): nothing is written,
// though the first level was complete; the error passes to the caller after
// the "ZIP: " line of the file that failed.
TEST_F(Pipeline, AnErrorWritesNoArchive) {
    makeFile(m_src, "r1.txt", "root one");
    makeFile(m_src, "r2.txt", "root two");
    makeFile(m_src, "a/ok.txt", "fine");
    makeUnreadable(m_src + QStringLiteral("/a/bad.txt"));
    makeFile(m_src, "a/z.txt", "after");
    EXPECT_THROW(scanSourceFiles(params(QStringLiteral("**/*"))), Platform::EPlatformError);
    EXPECT_FALSE(QFileInfo::exists(zipPath()));
    EXPECT_TRUE(m_reporter.zipLines().last().contains(QStringLiteral("bad.txt")));
}

// The same through a project build over an archive of an earlier build, the
// archive kept open from one pattern to the next and an entry replaced
// before the failure: the old archive stays byte for byte; no history,
// nothing deleted.
TEST_F(Pipeline, ABuildThatFailsLeavesTheOldArchiveWhole) {
    makeFile(m_src, "one.txt", "first pattern");
    makeFile(m_src, "sub/one.txt", "replaces nothing");
    makeFile(m_src, "sub2/one.txt", "second pattern, replaces one.txt");

    Project project;
    project.setProjectName(QStringLiteral("P"));
    project.setSourceFolder(m_src);
    project.setOutputFolder(QStringLiteral("{OutDir}"));
    project.setZipFileName(QStringLiteral("test.zip"));
    project.setOverwrite(true);
    for (const char* pattern : {"*.txt", "sub2/*.txt"}) {
        // Junk path: the second pattern's one.txt replaces the first's.
        project.patterns().push_back({.files = QString::fromLatin1(pattern), .junkPath = true});
    }
    buildProject(project, m_out, m_reporter, qxtest::build::testDates());
    const QByteArray before = qxtest::readBytes(zipPath());
    ASSERT_FALSE(before.isEmpty());
    m_reporter.history.clear();

    makeUnreadable(m_src + QStringLiteral("/sub2/two.txt"));
    project.setDeleteAddedFiles(true);
    EXPECT_THROW(buildProject(project, m_out, m_reporter, qxtest::build::testDates()),
                 Platform::EPlatformError);
    EXPECT_EQ(qxtest::readBytes(zipPath()), before);
    EXPECT_TRUE(m_reporter.history.empty());
    EXPECT_TRUE(QFile::exists(m_src + QStringLiteral("/one.txt")));
    EXPECT_TRUE(QFile::exists(m_src + QStringLiteral("/sub2/one.txt")));
}

} // namespace
