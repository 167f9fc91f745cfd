/*
 * Checks the platform layer on a real file system and environment: mask matching, folder listing,
 * file operations, path rules, user folders, upper-casing, the counter and random bytes. The file
 * tests share a fixture that gives each test its own temporary folder, and they build what they
 * need in it. Two tests touch state of the whole process, namely the write fault hook and the
 * environment variables, and must put it back before they end.
 */
#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

// The rows fix these rules: case is ignored, beyond ASCII too; a star may stand for nothing
// ("a.txt*" takes "a.txt"); a question mark stands for exactly one character; and the mask must
// cover the whole name. "*.*" needs a real dot, so "readme" fails it.
const MaskCase kMasks[] = {
    {"a.txt", "*.txt", true},  {"A.TXT", "*.txt", true},
    {"a.txt", "*", true},      {"", "*", true},
    {"a.txt", "?.txt", true},  {"ab.txt", "?.txt", false},
    {"a.txt", "a.txt*", true}, {"a.txtx", "*.txt", false},
    {"readme", "*.*", false},  {"x.tar.gz", "*.gz", true},
    {"aXbXc", "a*b*c", true},  {"aXbX", "a*b*c", false},
    {"ÄRGER.md", "ä*", true},  {"abc", "a**c", true},
    {"abc", "", false},
};

TEST(MatchesMask, Table) {
    for (const MaskCase& c : kMasks)
        EXPECT_EQ(Platform::matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)),
                  c.matches)
            << c.name << " / " << c.mask;
    // Many stars against a long non-matching name finishes (no exponential back-tracking).
    EXPECT_FALSE(Platform::matchesMask(QString(5000, u'a'), QString(50, u'*') + u'b'));
}

class FileSystemTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString p(const char* rel) const { return m_dir.filePath(QString::fromUtf8(rel)); }
    QTemporaryDir m_dir;
};

TEST_F(FileSystemTest, FindFilesSkipsHiddenAndYieldsFoldersOnlyWhenAsked) {
    for (const char* f : {"a.txt", "B.TXT", "c.dat", ".hidden.txt"})
        ASSERT_TRUE(qxtest::writeBytes(p(f), "x"));
    ASSERT_TRUE(QDir().mkpath(p("sub.txt")));
    ASSERT_TRUE(QDir().mkpath(p(".git")));
    ASSERT_EQ(
        ::symlink(p("a.txt").toLocal8Bit().constData(), p("link.txt").toLocal8Bit().constData()),
        0);
    // The target "gone" is never created. This link matches "*.txt" and must still be missing from
    // both listings below, while the link to a.txt is listed as a file.
    ASSERT_EQ(
        ::symlink(p("gone").toLocal8Bit().constData(), p("dangling.txt").toLocal8Bit().constData()),
        0);

    // Turns a listing into a set, since the order of entries is not part of the check. A slash
    // after folder names lets one comparison cover both the name and the kind.
    const auto names = [](const std::vector<Platform::DirEntry>& entries) {
        std::set<std::string> out;
        for (const auto& e : entries)
            out.insert(e.name.toStdString() + (e.isFolder ? "/" : ""));
        return out;
    };
    // The folder sub.txt matches the mask too, and is left out only because of FilesOnly.
    EXPECT_EQ(names(Platform::findFiles(m_dir.path(), QStringLiteral("*.txt"),
                                        Platform::SearchFilter::FilesOnly)),
              (std::set<std::string>{"a.txt", "B.TXT", "link.txt"}));
    EXPECT_EQ(names(Platform::findFiles(m_dir.path(), QStringLiteral("*"),
                                        Platform::SearchFilter::AllEntries)),
              (std::set<std::string>{"a.txt", "B.TXT", "c.dat", "link.txt", "sub.txt/"}));
    EXPECT_TRUE(
        Platform::findFiles(p("nothere"), QStringLiteral("*"), Platform::SearchFilter::AllEntries)
            .empty());
}

TEST_F(FileSystemTest, ExistenceCreationCopyAndDelete) {
    ASSERT_TRUE(qxtest::writeBytes(p("f"), "source"));
    EXPECT_TRUE(Platform::fileExists(p("f")));
    EXPECT_FALSE(Platform::folderExists(p("f")));
    EXPECT_FALSE(Platform::fileExists(m_dir.path()));
    EXPECT_TRUE(Platform::folderExists(m_dir.path()));
    EXPECT_FALSE(Platform::fileExists(QString()));

    EXPECT_TRUE(Platform::forceFolders(p("x\\y/z"))); // either separator
    EXPECT_TRUE(Platform::folderExists(p("x/y/z")));
    // "f" is a regular file, so no folder can be made beneath it.
    EXPECT_FALSE(Platform::forceFolders(p("f/sub")));

    ASSERT_TRUE(qxtest::writeBytes(p("existing"), "keep me"));
    // The copy must fail without touching the target, which is why its old bytes are read back
    // next.
    EXPECT_FALSE(Platform::copyFileNoOverwrite(p("f"), p("existing")));
    EXPECT_EQ(qxtest::readBytes(p("existing")), QByteArray("keep me"));
    EXPECT_TRUE(Platform::copyFileNoOverwrite(p("f"), p("copy")));
    EXPECT_EQ(qxtest::readBytes(p("copy")), QByteArray("source"));
    EXPECT_FALSE(Platform::copyFileNoOverwrite(p("missing"), p("copy2")));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(QFile::exists(p("copy2")));

    EXPECT_TRUE(Platform::deleteFile(p("copy")));
    EXPECT_FALSE(Platform::deleteFile(p("copy")));
    // "x" is a folder, which deleteFile must refuse.
    EXPECT_FALSE(Platform::deleteFile(p("x")));
}

TEST_F(FileSystemTest, WholeFileReadAndAtomicWrite) {
    const QString path = p("data.bin");
    // The size is odd, so it is no multiple of a power-of-two block and the last piece read or
    // written is a partial one.
    QByteArray data(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    Platform::writeFileAtomic(path, data);
    EXPECT_EQ(Platform::readWholeFile(path), data);
    EXPECT_THROW(Platform::readWholeFile(p("missing")), Platform::EPlatformError);
    EXPECT_THROW(Platform::writeFileAtomic(p("no/such/folder/f"), data), Platform::EPlatformError);

    // The hook answers false once written reaches 2 MiB (2 << 20 = 2097152), so the 4 MiB write
    // below breaks off part way.
    Platform::setWriteFaultHook([](const QString&, qint64 written) { return written < (2 << 20); });
    EXPECT_THROW(Platform::writeFileAtomic(path, QByteArray(4 << 20, 'z')),
                 Platform::EPlatformError);
    // The hook outlives the call it was set for. Left in place, it would also fail later writes in
    // this process that reach 2 MiB.
    Platform::setWriteFaultHook(nullptr);
    // The failed write must leave the earlier content whole under the same name.
    EXPECT_EQ(Platform::readWholeFile(path), data);
}

TEST(Paths, FullPathSeparatorsAndFolders) {
    const QString cwd = QDir::currentPath();
    // Dots are resolved in the text alone: "." drops out and "b/.." cancels, leaving a/c. The test
    // creates none of these folders.
    EXPECT_EQ(Platform::fullPath(QStringLiteral("a/./b/../c")), cwd + QStringLiteral("/a/c"));
    EXPECT_EQ(Platform::fullPath(QStringLiteral("a\\b")), cwd + QStringLiteral("/a/b"));
    EXPECT_EQ(Platform::fullPath(QStringLiteral("/x/y/../z")), QStringLiteral("/x/z"));
    // A leading backslash counts as a root just as a slash does, while a drive letter has no
    // special meaning.
    EXPECT_TRUE(Platform::isAbsolutePath(QStringLiteral("\\abs")));
    EXPECT_FALSE(Platform::isAbsolutePath(QStringLiteral("C:x")));
    EXPECT_EQ(Platform::pathDelim(), QChar(u'/'));

    // The test binary lives in the build tree: its folder holds it.
    EXPECT_TRUE(QFile::exists(Platform::executableFolder() + QStringLiteral("/test_platform")));
    const QStringList args = Platform::commandLineArguments();
    ASSERT_FALSE(args.isEmpty());
    EXPECT_TRUE(args[0].endsWith(QStringLiteral("test_platform")));
}

TEST(Paths, UserFoldersFollowTheXdgVariablesElseHome) {
    struct FolderCase {
        const char* variable;
        QString (*folder)();
        const char* underHome;
    };
    const FolderCase cases[] = {{"XDG_CONFIG_HOME", Platform::userConfigFolder, "/.config"},
                                {"XDG_DATA_HOME", Platform::userDataFolder, "/.local/share"}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The fallback is built from HOME, so pointing it at the temporary folder gives the results a
    // known start, whatever account runs the test.
    qxtest::ScopedEnv home("HOME", dir.path());
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.variable);
        qxtest::ScopedEnv env(c.variable, dir.path() + QStringLiteral("/xdg/"));
        // The slash at the end of the variable's value must be dropped.
        EXPECT_EQ(c.folder(), dir.path() + QStringLiteral("/xdg"));
        // Relative or empty is as if unset.
        for (const char* ignored : {"relative/path", ""}) {
            ::setenv(c.variable, ignored, 1);
            EXPECT_EQ(c.folder(), dir.path() + QString::fromLatin1(c.underHome)) << ignored;
        }
        ::unsetenv(c.variable);
        EXPECT_EQ(c.folder(), dir.path() + QString::fromLatin1(c.underHome));
    }
}

TEST(Locale, UpperCasingTreatsNamesAlike) {
    // "ß" becomes two letters, so the result can be longer than the input and mapping character by
    // character would not do.
    const std::pair<const char*, const char*> cases[] = {
        {"outdir", "OUTDIR"}, {"straße", "STRASSE"}, {"élan", "ÉLAN"}, {"ǆ", "Ǆ"}, {"ω", "Ω"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Platform::upperCase(QString::fromUtf8(in)), QString::fromUtf8(out));
}

TEST(Locale, TimeSeparatorIsOneCharacter) {
    EXPECT_EQ(Platform::timeSeparator().size(), 1);
}

TEST(Counters, MonotonicAndRandom) {
    int64_t a = 0, b = 0;
    ASSERT_TRUE(Platform::performanceCounter(a));
    ASSERT_TRUE(Platform::performanceCounter(b));
    // Equal values are allowed, as both calls may fall within one tick.
    EXPECT_GE(b, a);
    unsigned char x[32] = {}, y[32] = {};
    Platform::secureRandom(x, sizeof x);
    Platform::secureRandom(y, sizeof y);
    // Both buffers start as zeros, so a generator that wrote nothing would fail here. Two honest
    // draws of 32 bytes agree with a chance of 1 in 2^256.
    EXPECT_FALSE(std::equal(std::begin(x), std::end(x), std::begin(y)));
}

} // namespace
