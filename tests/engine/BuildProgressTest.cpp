// What a build tells its front end about how far it has got: which build of
// a list runs, the totals of its stat-only pre-walk, and each file added.

#include "BuildTestSupport.h"
#include "engine/ProjectBuild.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qxtest::build;

namespace {

class ProgressReporter : public RecordingReporter {
public:
    bool wantsTotals() const override { return wants; }
    void projectStarted(int index, int count) override {
        started.push_back({index, count});
        totals.push_back({-1, -1});
        added.push_back({0, 0});
    }
    void sourceTotals(qint64 files, qint64 bytes) override { totals.back() = {files, bytes}; }
    void fileAdded(qint64 bytes) override {
        ++added.back().first;
        added.back().second += bytes;
    }

    bool wants = true;
    std::vector<std::pair<int, int>> started;
    std::vector<std::pair<qint64, qint64>> totals; // per build: files, bytes
    std::vector<std::pair<qint64, qint64>> added;
};

class BuildProgress : public SourceFolderTest {
protected:
    void addProject(const QString& name, const QString& pattern, const QString& exclude = {}) {
        auto p = outDirProject(name, m_src);
        p->patterns().push_back({.files = pattern, .subFolders = true, .excludes = exclude});
        m_list.addProject(std::move(p));
    }

    ProjectList m_list;
    ProgressReporter m_reporter;
};

} // namespace

TEST_F(BuildProgress, TotalsOfThePreWalkMatchWhatEachBuildAdds) {
    makeFile(m_src, QStringLiteral("a.txt"), QByteArray(1000, 'a'));
    makeFile(m_src, QStringLiteral("deep/er/b.txt"), QByteArray(70000, 'b'));
    makeFile(m_src, QStringLiteral("deep/skip.bak"), QByteArray(5, 'c'));
    makeFile(m_src, QStringLiteral("c.log"), QByteArray(3, 'd'));
    addProject(QStringLiteral("Text"), QStringLiteral("*.txt"));
    addProject(QStringLiteral("All"), QStringLiteral("*"), QStringLiteral("*.bak"));
    ProjectListSource source(m_list);

    // The middle name has no project: it counts in the list all the same.
    EXPECT_FALSE(
        startProject(source, QStringLiteral("Text,Gone,All,"), m_out, m_reporter, testDates())
            .ok());
    EXPECT_EQ(m_reporter.started, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // "deep" holds no *.txt of its own, so the walk for Text does not go
    // below it (the build's rule); the pre-walk agrees.
    const std::vector<std::pair<qint64, qint64>> expected{{1, 1000}, {-1, -1}, {3, 71003}};
    EXPECT_EQ(m_reporter.totals, expected);
    EXPECT_EQ(m_reporter.added,
              (std::vector<std::pair<qint64, qint64>>{{1, 1000}, {0, 0}, {3, 71003}}));
    EXPECT_EQ(sorted(entryNames(m_out + QStringLiteral("/All.zip"))),
              (QStringList{"a.txt", "c.log", "deep/er/b.txt"}));
}

TEST_F(BuildProgress, NoPreWalkUnlessTheFrontEndAsks) {
    makeFile(m_src, QStringLiteral("a.txt"), QByteArray(10, 'a'));
    addProject(QStringLiteral("Text"), QStringLiteral("*.txt"));
    ProjectListSource source(m_list);
    m_reporter.wants = false;
    EXPECT_TRUE(startProject(source, QStringLiteral("Text"), m_out, m_reporter, testDates()).ok());
    EXPECT_EQ(m_reporter.totals, (std::vector<std::pair<qint64, qint64>>{{-1, -1}}));
    EXPECT_EQ(m_reporter.added, (std::vector<std::pair<qint64, qint64>>{{1, 10}}));
}

namespace {

class IgnoringOwner : public RunOwner {
public:
    void logMsg(const QString&) override {}
    void addHistory(std::vector<std::unique_ptr<HistoryEntry>>) override {}
};

// The desktop's worker, noting the steady clock once each build's pre-walk
// has ended.
class ClockedRun : public StartProjectRun {
public:
    using StartProjectRun::StartProjectRun;
    void sourceTotals(qint64 files, qint64 bytes) override {
        StartProjectRun::sourceTotals(files, bytes);
        preWalkEnded = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point preWalkEnded;
};

} // namespace

// The time left is measured from the build's first byte: the worker takes
// that time when the first file with content is added, after the pre-walk,
// and each build starts without one.
TEST_F(BuildProgress, TheWorkerNotesWhenEachBuildsFirstByteWasDone) {
    makeFile(m_src, QStringLiteral("empty.txt"), QByteArray(""));
    makeFile(m_src, QStringLiteral("full.txt"), QByteArray(1000, 'f'));
    addProject(QStringLiteral("Text"), QStringLiteral("*.txt"));
    addProject(QStringLiteral("Empty"), QStringLiteral("empty.txt"));
    ProjectListSource source(m_list);
    IgnoringOwner owner;
    const struct {
        const char* names;
        bool firstByte; // the last build put bytes into its archive
    } cases[] = {{"Text", true}, {"Text,Empty", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        ClockedRun run(owner, source, QString::fromUtf8(c.names), m_out, testDates());
        run.setWantsTotals(true);
        EXPECT_FALSE(run.progress().firstByteAt.has_value());
        run.execute();
        ASSERT_TRUE(run.startProjectResult());
        const RunProgress p = run.progress();
        if (c.firstByte) {
            EXPECT_EQ(p.bytesDone, 1000);
            ASSERT_TRUE(p.firstByteAt.has_value());
            EXPECT_GE(*p.firstByteAt, run.preWalkEnded);
        } else {
            EXPECT_EQ(p.project, 2);
            EXPECT_EQ(p.filesDone, 1);
            EXPECT_FALSE(p.firstByteAt.has_value());
        }
    }
}
