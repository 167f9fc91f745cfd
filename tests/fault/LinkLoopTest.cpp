// Symbolic-link loops under "**" and sub folders: the walk ends, every real
// file comes once, and the loops are logged as skipped.

#include "FaultSupport.h"

#include <QFileInfo>

namespace {

using namespace qxtest::fault;

struct Walk {
    const char* name;
    const char* pattern;
    bool subFolders;
};

const Walk kWalks[] = {
    {"DoubleStarFolder", "**/*.txt", false},
    {"SubFolders", "*.txt", true},
    {"DoubleStarAndSubFolders", "**/*.txt", true},
    {"WildcardFolderDeep", "a**/*.txt", false},
};

class LinkLoop : public ::testing::TestWithParam<Walk> {};

TEST_P(LinkLoop, TheWalkEndsAndNoFileComesTwice) {
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    makeFile(src, QStringLiteral("top.txt"), "top\n");
    makeFile(src, QStringLiteral("a/one.txt"), "one\n");
    makeFile(src, QStringLiteral("a/b/two.txt"), "two\n");
    // One link per line, each with what it tests.
    // clang-format off
    struct {
        const char* link;
        const char* target;
    } const links[] = {
        {"a/self", "."},          // the folder itself
        {"a/up", ".."},           // its parent
        {"a/b/root", "../.."},    // an ancestor two levels up
        {"a/b/abs", nullptr},     // the source folder by absolute path
        {"ping", "pong"},         // two links naming each other
        {"pong", "ping"},
        {"a/dangling", "nowhere"},
        {"a/b/dangling.txt", "missing.txt"},
    };
    // clang-format on
    for (const auto& l : links) {
        const QString target = l.target ? QString::fromLatin1(l.target) : src;
        ASSERT_TRUE(QFile::link(target, src + u'/' + QString::fromLatin1(l.link))) << l.link;
    }
    const QString archive = dir.path() + QStringLiteral("/out.zip");
    auto project =
        makeProject(src, archive, QString::fromLatin1(GetParam().pattern), GetParam().subFolders);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");

    const QStringList names = qxtest::build::sorted(qxtest::build::entryNames(archive));
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size())
        << names.join(u' ').toStdString();
    QStringList expected{"a/b/two.txt", "a/one.txt"};
    if (QString::fromLatin1(GetParam().pattern) == QStringLiteral("*.txt") ||
        QString::fromLatin1(GetParam().pattern) == QStringLiteral("**/*.txt"))
        expected.prepend(QStringLiteral("top.txt"));
    EXPECT_EQ(names, qxtest::build::sorted(expected));
    EXPECT_FALSE(reporter.linesStartingWith(QStringLiteral("Skipped link: ")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Walks, LinkLoop, ::testing::ValuesIn(kWalks),
                         [](const auto& I) { return std::string(I.param.name); });

} // namespace
