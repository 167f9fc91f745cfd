// The preview is the build's own walk with its side effects off: what it
// lists must be what a real build then puts into its archives, read back,
// and running it must leave every byte on disk as it was.

#include "BuildTestSupport.h"

#include "engine/BuildErrors.h"
#include "engine/ProjectBuild.h"
#include "engine/SourcePreview.h"
#include "store/Project.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qxtest::build::makeFile;
using qxtest::build::sorted;

const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Everything a preview might change under a folder: which entries exist,
// their kind, size, times and content.
using Snapshot = std::map<QString, QString>;

Snapshot snapshot(const QString& root) {
    Snapshot s;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString state = info.isDir() ? QStringLiteral("dir") : QStringLiteral("file");
        state += u' ' + QString::number(info.size()) + u' ' +
                 QString::number(info.lastModified().toMSecsSinceEpoch()) + u' ' +
                 QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
        if (info.isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                state +=
                    u' ' +
                    QString::fromLatin1(
                        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        s[path] = state;
    }
    return s;
}

QByteArray fileContent(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct PatternSpec {
    const char* files;
    bool subFolders = false;
    bool junkPath = false;
    const char* rename = "";
    const char* excludes = "";
};

struct PreviewCase {
    const char* name;
    std::vector<PatternSpec> patterns;
    const char* projectExcludes = "";
    const char* zipName = "{ProjectName}.zip";
    bool outputInsideSource = false;
};

struct Walk {
    std::vector<PreviewFile> files;
    PreviewTotals totals;

    std::vector<PreviewFile> added() const {
        std::vector<PreviewFile> r;
        for (const PreviewFile& f : files)
            if (!f.excluded)
                r.push_back(f);
        return r;
    }
    std::vector<PreviewFile> excluded() const {
        std::vector<PreviewFile> r;
        for (const PreviewFile& f : files)
            if (f.excluded)
                r.push_back(f);
        return r;
    }
};

class SourcePreview : public qxtest::build::SourceFolderTest {
protected:
    // A tree with hidden names, names differing only in case, excluded
    // candidates at two depths and folders for "lib**".
    void makeTree() {
        for (const char* f : {"a.txt", "b.bak", "Read.txt", "read.txt", "sub/c.txt", "sub/d.bak",
                              "sub/deep/e.txt", "obj/f.txt", "lib1/g.txt", "lib2/x/h.txt",
                              ".hidden/i.txt", ".j.txt", "sub/.k.txt", "n/m.dat"})
            makeFile(m_src, QString::fromLatin1(f));
    }

    Project project(const PreviewCase& c) {
        Project p;
        p.setProjectName(QStringLiteral("P"));
        p.setSourceFolder(m_src);
        p.setOutputFolder(QStringLiteral("{OutDir}"));
        p.setZipFileName(QString::fromUtf8(c.zipName));
        p.setExcludeFiles(QString::fromUtf8(c.projectExcludes));
        p.setOverwrite(true);
        for (const PatternSpec& s : c.patterns)
            p.patterns().push_back({.files = QString::fromUtf8(s.files),
                                    .subFolders = s.subFolders,
                                    .junkPath = s.junkPath,
                                    .rename = QString::fromUtf8(s.rename),
                                    .excludes = QString::fromUtf8(s.excludes)});
        return p;
    }

    Walk preview(const Project& p) {
        Walk w;
        w.totals = previewProject(p, m_out, [&w](const PreviewFile& f) { w.files.push_back(f); });
        return w;
    }

    // Builds P for real and checks that its archives hold exactly what W
    // listed: the same files in walk order, under the same entry names, in
    // the same archives, with the bytes of the files they came from.
    void expectBuildHolds(Project p, const Walk& w) {
        qxtest::build::RecordingReporter reporter;
        buildProject(p, m_out, reporter, qxtest::build::testDates(), [] { return kNow; });

        // The build's own account of what it added, line by line.
        QStringList previewed;
        for (const PreviewFile& f : w.added())
            previewed << QStringLiteral("ZIP: ") + f.path + QStringLiteral(" (") + f.entryName +
                             QStringLiteral(" => ") + f.archive + QStringLiteral(")");
        EXPECT_EQ(reporter.zipLines(), previewed);

        // What the masks kept out is what the build logged as excluded.
        // An entry name refused is logged with the reason the preview gives.
        int maskExcluded = 0;
        const QStringList logged = reporter.linesStartingWith(QStringLiteral("Excluded: "));
        const QStringList skipped = reporter.linesStartingWith(QStringLiteral("Skipped: "));
        int refused = 0;
        for (const PreviewFile& f : w.excluded()) {
            if (f.excludedBy.isEmpty()) {
                EXPECT_FALSE(f.rule.isEmpty());
                if (skipped.contains(QStringLiteral("Skipped: ") + f.path + QStringLiteral(" (") +
                                     f.rule + QStringLiteral(")")))
                    ++refused;
                continue;
            }
            ++maskExcluded;
            const QString line = QStringLiteral("Excluded: ") + f.path;
            EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const QString& l) {
                return f.folder ? l.startsWith(line + u'/')
                                : l.startsWith(line + QStringLiteral(" ("));
            })) << f.path.toStdString();
        }
        EXPECT_EQ(maskExcluded, logged.size());
        EXPECT_EQ(refused, skipped.size());

        // Archive by archive: entries in the order first reached, each with
        // the content of the last file that went to it.
        std::map<QString, std::vector<std::pair<QString, QString>>> expected;
        qint64 files = 0;
        qint64 bytes = 0;
        for (const PreviewFile& f : w.added()) {
            ++files;
            bytes += f.size;
            EXPECT_EQ(f.size, QFileInfo(f.path).size()) << f.path.toStdString();
            auto& entries = expected[f.archive];
            auto at = std::find_if(entries.begin(), entries.end(),
                                   [&](const auto& e) { return e.first == f.entryName; });
            if (at == entries.end())
                entries.emplace_back(f.entryName, f.path);
            else
                at->second = f.path;
        }
        EXPECT_EQ(w.totals.files, files);
        EXPECT_EQ(w.totals.bytes, bytes);
        EXPECT_EQ(w.totals.excluded, qint64(w.excluded().size()));

        QStringList written;
        for (const auto& h : reporter.history)
            written << h->zipFolder() + u'/' + h->fileName();
        QStringList previewedArchives;
        for (const auto& [archive, entries] : expected)
            previewedArchives << archive;
        EXPECT_EQ(sorted(written), sorted(previewedArchives));

        for (const auto& [archive, entries] : expected) {
            AesZipArchive zip;
            zip.loadFromFile(archive);
            ASSERT_EQ(zip.count(), int(entries.size())) << archive.toStdString();
            for (int i = 0; i < zip.count(); ++i) {
                EXPECT_EQ(QString::fromUtf8(zip.getName(i)), entries[std::size_t(i)].first);
                EXPECT_EQ(zip.data(i), fileContent(entries[std::size_t(i)].second))
                    << entries[std::size_t(i)].second.toStdString();
            }
        }
    }
};

class PreviewMatchesBuild : public SourcePreview,
                            public ::testing::WithParamInterface<PreviewCase> {};

// Twice over: first before any archive exists, then again with the first
// build's archives on disk (where an output folder inside the source holds
// them, the walk now meets them and must keep them out).
TEST_P(PreviewMatchesBuild, ListsWhatTheBuildThenArchivesAndChangesNothing) {
    makeTree();
    if (GetParam().outputInsideSource)
        m_out = m_src + QStringLiteral("/out");
    const Project p = project(GetParam());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const Snapshot before = snapshot(m_root);
        const Walk w = preview(p);
        EXPECT_EQ(snapshot(m_root), before);
        EXPECT_FALSE(w.added().empty());
        for (const PreviewFile& f : w.files)
            EXPECT_FALSE(QFileInfo(f.path).fileName().startsWith(u'.')) << f.path.toStdString();
        expectBuildHolds(p, w);
    }
}

const PreviewCase kCases[] = {
    {.name = "TopFolderOnly", .patterns = {{"*.txt"}}},
    {.name = "SubFolders", .patterns = {{"*.txt", true}}},
    {.name = "DoubleStar", .patterns = {{"**/*.txt"}}},
    {.name = "FolderMaskDoubleStar", .patterns = {{"lib**/*.txt"}}},
    {.name = "DoubleStarAlone", .patterns = {{"**"}}, .projectExcludes = "*.bak"},
    {.name = "FolderThenDoubleStarWithSubFolders", .patterns = {{"sub/**", true}}},
    {.name = "PatternInSubFolder", .patterns = {{"sub/*.txt", true}}},
    {.name = "ProjectExcludes", .patterns = {{"*", true}}, .projectExcludes = "*.bak;obj"},
    {.name = "PatternExcludes",
     .patterns = {{"*", true, false, "", "deep;*.dat"}},
     .projectExcludes = "*.bak"},
    {.name = "ExcludedFolderUnderDoubleStar", .patterns = {{"**/*.txt"}}, .projectExcludes = "sub"},
    {.name = "JunkPath", .patterns = {{"sub/*.txt", true, true}}},
    {.name = "Rename", .patterns = {{"*.txt", true, false, "{Dir}/{Name}.renamed"}}},
    {.name = "RenameThatClimbsOut",
     .patterns = {{"*.txt", false, false, "../{File}"}, {"n/*.dat"}}},
    {.name = "NamesDifferingOnlyInCase", .patterns = {{"?ead.txt"}}},
    {.name = "TwoPatternsReachOneFile", .patterns = {{"*.txt"}, {"**/*.txt"}}},
    {.name = "OutputFolderInsideSource", .patterns = {{"*", true}}, .outputInsideSource = true},
    {.name = "ArchiveBesideEachFolder",
     .patterns = {{"*", true}},
     .zipName = "{SrcDir}/{ProjectName}.zip"},
};
INSTANTIATE_TEST_SUITE_P(Projects, PreviewMatchesBuild, ::testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(SourcePreview, NamesTheMaskOrRuleThatKeptAFileOut) {
    makeTree();
    m_out = m_src + QStringLiteral("/out");
    makeFile(m_out, QStringLiteral("P.zip"));
    PreviewCase c{
        .name = "", .patterns = {{"*", true, false, "", "deep"}}, .projectExcludes = "*.bak;OBJ"};
    const Walk w = preview(project(c));
    std::map<QString, std::pair<QString, bool>> why;
    for (const PreviewFile& f : w.excluded()) {
        why[f.path.mid(m_src.size() + 1)] = {f.excludedBy.isEmpty() ? f.rule : f.excludedBy,
                                             f.folder};
        EXPECT_TRUE(f.entryName.isEmpty());
        EXPECT_TRUE(f.archive.isEmpty());
    }
    const std::map<QString, std::pair<QString, bool>> expected = {
        {QStringLiteral("b.bak"), {QStringLiteral("*.bak"), false}},
        {QStringLiteral("obj"), {QStringLiteral("OBJ"), true}},
        {QStringLiteral("out/P.zip"), {QStringLiteral("the build's own archive"), false}},
        {QStringLiteral("sub/d.bak"), {QStringLiteral("*.bak"), false}},
        {QStringLiteral("sub/deep"), {QStringLiteral("deep"), true}},
    };
    EXPECT_EQ(why, expected);
    EXPECT_EQ(w.totals.excluded, 5);
}

// "**" alone, or as the last part, lists every file below its folder in
// walk order (a folder's files, then its sub folders, names sorted), named
// by their path below the source folder; hidden names stay out.
TEST_F(SourcePreview, DoubleStarAtTheEndListsEveryFileBelow) {
    makeTree();
    const struct {
        const char* pattern;
        QStringList entries;
    } cases[] = {
        {"**",
         {"a.txt", "b.bak", "Read.txt", "read.txt", "lib1/g.txt", "lib2/x/h.txt", "n/m.dat",
          "obj/f.txt", "sub/c.txt", "sub/d.bak", "sub/deep/e.txt"}},
        {"sub/**", {"sub/c.txt", "sub/d.bak", "sub/deep/e.txt"}},
        {"sub\\deep\\**", {"sub/deep/e.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Walk w = preview(project({.name = "", .patterns = {{c.pattern}}}));
        QStringList entries;
        for (const PreviewFile& f : w.added()) {
            entries << f.entryName;
            EXPECT_EQ(f.path, m_src + u'/' + f.entryName);
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_TRUE(w.excluded().empty());
    }
}

// Version tags take the version the project holds: no version file is read
// for it and no step is taken.
TEST_F(SourcePreview, UsesTheCurrentVersionAndLeavesTheVersionFileAlone) {
    makeTree();
    makeFile(m_src, QStringLiteral("v.txt"), "Version: 2.5\r\n");
    Project p =
        project({.name = "", .patterns = {{"a.txt"}}, .zipName = "{ProjectName}-{Ver}.zip"});
    p.setVersion(QStringLiteral("1.9"));
    p.setVerAutoInc(true);
    p.setVerExtract(true);
    p.setVerFileName(QStringLiteral("v.txt"));
    p.setVerRegExp(QStringLiteral("(?<=Version: )[\\d.]+"));
    const Project unchanged = p;
    const Snapshot before = snapshot(m_root);
    const Walk w = preview(p);
    EXPECT_EQ(snapshot(m_root), before);
    EXPECT_EQ(p, unchanged);
    ASSERT_EQ(w.added().size(), 1u);
    EXPECT_EQ(w.added()[0].archive, m_out + QStringLiteral("/P-1.9.zip"));
}

TEST_F(SourcePreview, MissingSourceFolderRaisesWhatTheBuildRaises) {
    Project p = project({.name = "", .patterns = {{"*.txt"}}});
    p.setSourceFolder(m_root + QStringLiteral("/gone"));
    std::string built;
    try {
        qxtest::build::RecordingReporter reporter;
        buildProject(p, m_out, reporter, qxtest::build::testDates());
    } catch (const EBuildError& e) {
        built = e.what();
    }
    ASSERT_FALSE(built.empty());
    try {
        previewProject(p, m_out);
        FAIL() << "no error";
    } catch (const EBuildError& e) {
        EXPECT_EQ(std::string(e.what()), built);
    }
}

// The stop flag is polled after every file: a walk asked to stop at its
// first file sees no second one, in this pattern or the next.
TEST_F(SourcePreview, StopEndsTheWalkAtOnce) {
    makeTree();
    const Project p = project({.name = "", .patterns = {{"*", true}, {"**/*.txt"}}});
    int seen = 0;
    const PreviewTotals totals = previewProject(
        p, m_out, [&](const PreviewFile&) { ++seen; }, [&] { return seen > 0; });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(totals.files + totals.excluded, 1);
}

// Without callbacks the totals are still counted, and equal those of a walk
// that lists its files.
TEST_F(SourcePreview, TotalsWithoutCallbacks) {
    makeTree();
    const Project p = project({.name = "", .patterns = {{"*", true}}, .projectExcludes = "*.bak"});
    const PreviewTotals bare = previewProject(p, m_out);
    const Walk listed = preview(p);
    EXPECT_EQ(bare.files, listed.totals.files);
    EXPECT_EQ(bare.bytes, listed.totals.bytes);
    EXPECT_EQ(bare.excluded, listed.totals.excluded);
    EXPECT_EQ(bare.excluded, 2);
    EXPECT_GT(bare.bytes, 0);
}

// A project whose archive name comes to nothing builds nothing, and its
// preview lists nothing.
TEST_F(SourcePreview, NoArchiveNameListsNothing) {
    makeTree();
    const Project p = project({.name = "", .patterns = {{"*", true}}, .zipName = ""});
    const Walk w = preview(p);
    EXPECT_TRUE(w.files.empty());
    EXPECT_EQ(w.totals.files, 0);
}

} // namespace
