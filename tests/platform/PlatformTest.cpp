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
    const char* Name;
    const char* Mask;
    bool Matches;
};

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
        EXPECT_EQ(Platform::MatchesMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)),
                  c.Matches)
            << c.Name << " / " << c.Mask;
    // Many stars against a long non-matching name finishes (no exponential back-tracking).
    EXPECT_FALSE(Platform::MatchesMask(QString(5000, u'a'), QString(50, u'*') + u'b'));
}

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString P(const char* Rel) const { return m_dir.filePath(QString::fromUtf8(Rel)); }
    QTemporaryDir m_dir;
};

TEST_F(FileSystemTest, FindFilesSkipsHiddenAndYieldsFoldersOnlyWhenAsked) {
    for (const char* f : {"a.txt", "B.TXT", "c.dat", ".hidden.txt"})
        ASSERT_TRUE(qxtest::WriteBytes(P(f), "x"));
    ASSERT_TRUE(QDir().mkpath(P("sub.txt")));
    ASSERT_TRUE(QDir().mkpath(P(".git")));
    ASSERT_EQ(
        ::symlink(P("a.txt").toLocal8Bit().constData(), P("link.txt").toLocal8Bit().constData()),
        0);
    ASSERT_EQ(
        ::symlink(P("gone").toLocal8Bit().constData(), P("dangling.txt").toLocal8Bit().constData()),
        0);

    const auto names = [](const std::vector<Platform::DirEntry>& Entries) {
        std::set<std::string> out;
        for (const auto& e : Entries)
            out.insert(e.Name.toStdString() + (e.IsFolder ? "/" : ""));
        return out;
    };
    EXPECT_EQ(names(Platform::FindFiles(m_dir.path(), QStringLiteral("*.txt"),
                                        Platform::SearchFilter::FilesOnly)),
              (std::set<std::string>{"a.txt", "B.TXT", "link.txt"}));
    EXPECT_EQ(names(Platform::FindFiles(m_dir.path(), QStringLiteral("*"),
                                        Platform::SearchFilter::AllEntries)),
              (std::set<std::string>{"a.txt", "B.TXT", "c.dat", "link.txt", "sub.txt/"}));
    EXPECT_TRUE(
        Platform::FindFiles(P("nothere"), QStringLiteral("*"), Platform::SearchFilter::AllEntries)
            .empty());
}

TEST_F(FileSystemTest, ExistenceCreationCopyAndDelete) {
    ASSERT_TRUE(qxtest::WriteBytes(P("f"), "source"));
    EXPECT_TRUE(Platform::FileExists(P("f")));
    EXPECT_FALSE(Platform::FolderExists(P("f")));
    EXPECT_FALSE(Platform::FileExists(m_dir.path()));
    EXPECT_TRUE(Platform::FolderExists(m_dir.path()));
    EXPECT_FALSE(Platform::FileExists(QString()));

    EXPECT_FALSE(Platform::CreateFolder(P("x/y")));   // one level only
    EXPECT_TRUE(Platform::ForceFolders(P("x\\y/z"))); // either separator
    EXPECT_TRUE(Platform::FolderExists(P("x/y/z")));
    EXPECT_TRUE(Platform::CreateFolder(P("x/w")));
    EXPECT_FALSE(Platform::CreateFolder(P("x/w")));
    EXPECT_FALSE(Platform::ForceFolders(P("f/sub")));

    ASSERT_TRUE(qxtest::WriteBytes(P("existing"), "keep me"));
    EXPECT_FALSE(Platform::CopyFileNoOverwrite(P("f"), P("existing")));
    EXPECT_EQ(qxtest::ReadBytes(P("existing")), QByteArray("keep me"));
    EXPECT_TRUE(Platform::CopyFileNoOverwrite(P("f"), P("copy")));
    EXPECT_EQ(qxtest::ReadBytes(P("copy")), QByteArray("source"));
    EXPECT_FALSE(Platform::CopyFileNoOverwrite(P("missing"), P("copy2")));
    EXPECT_FALSE(QFile::exists(P("copy2")));

    EXPECT_TRUE(Platform::DeleteFile(P("copy")));
    EXPECT_FALSE(Platform::DeleteFile(P("copy")));
    EXPECT_FALSE(Platform::DeleteFile(P("x")));
}

TEST(DosTime, KnownValuesAndClamping) {
    // PKWARE APPNOTE 4.4.6: date = day | month << 5 | (year - 1980) << 9,
    // time = seconds / 2 | minute << 5 | hour << 11.
    struct Case {
        QDateTime When;
        uint32_t Dos;
    };
    const Case cases[] = {
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u},
        {QDateTime(QDate(2024, 5, 3), QTime(13, 45, 31)), 0x58A36DAFu},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)), 0xFF9FBF7Du},
        {QDateTime(QDate(1970, 6, 1), QTime(12, 0, 0)), 0x00210000u},
        {QDateTime(QDate(2200, 1, 1), QTime(0, 0, 0)), 0xFF9FBF7Du},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::DateTimeToDos(c.When), c.Dos) << c.When.toString().toStdString();
}

TEST_F(FileSystemTest, FileAgeIsTheLocalModificationTime) {
    ASSERT_TRUE(qxtest::WriteBytes(P("dated"), "x"));
    QFile f(P("dated"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime when(QDate(2021, 7, 14), QTime(8, 30, 10));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    // 14 | 7 << 5 | 41 << 9 = 0x52EE; 5 | 30 << 5 | 8 << 11 = 0x43C5.
    EXPECT_EQ(Platform::FileAgeDos(P("dated")), 0x52EE43C5u);
    EXPECT_EQ(Platform::FileAgeDos(P("missing")), 0u);
}

TEST_F(FileSystemTest, WholeFileReadAndAtomicWrite) {
    const QString path = P("data.bin");
    QByteArray data(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    Platform::WriteFileAtomic(path, data);
    EXPECT_EQ(Platform::ReadWholeFile(path), data);
    EXPECT_THROW(Platform::ReadWholeFile(P("missing")), Platform::EPlatformError);
    EXPECT_THROW(Platform::WriteFileAtomic(P("no/such/folder/f"), data), Platform::EPlatformError);

    Platform::SetWriteFaultHook([](const QString&, qint64 Written) { return Written < (2 << 20); });
    EXPECT_THROW(Platform::WriteFileAtomic(path, QByteArray(4 << 20, 'z')),
                 Platform::EPlatformError);
    Platform::SetWriteFaultHook(nullptr);
    EXPECT_EQ(Platform::ReadWholeFile(path), data);
}

TEST(Paths, FullPathSeparatorsAndFolders) {
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(Platform::FullPath(QStringLiteral("a/./b/../c")), cwd + QStringLiteral("/a/c"));
    EXPECT_EQ(Platform::FullPath(QStringLiteral("a\\b")), cwd + QStringLiteral("/a/b"));
    EXPECT_EQ(Platform::FullPath(QStringLiteral("/x/y/../z")), QStringLiteral("/x/z"));
    EXPECT_TRUE(Platform::IsAbsolutePath(QStringLiteral("\\abs")));
    EXPECT_FALSE(Platform::IsAbsolutePath(QStringLiteral("C:x")));
    EXPECT_EQ(Platform::PathDelim(), QChar(u'/'));

    // The test binary lives in the build tree: its folder holds it.
    EXPECT_TRUE(QFile::exists(Platform::ExecutableFolder() + QStringLiteral("/test_platform")));
    const QStringList args = Platform::CommandLineArguments();
    ASSERT_FALSE(args.isEmpty());
    EXPECT_TRUE(args[0].endsWith(QStringLiteral("test_platform")));
}

TEST(Paths, UserFoldersFollowTheXdgVariablesElseHome) {
    struct FolderCase {
        const char* Variable;
        QString (*Folder)();
        const char* UnderHome;
    };
    const FolderCase cases[] = {{"XDG_CONFIG_HOME", Platform::UserConfigFolder, "/.config"},
                                {"XDG_DATA_HOME", Platform::UserDataFolder, "/.local/share"}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qxtest::ScopedEnv home("HOME", dir.path());
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.Variable);
        qxtest::ScopedEnv env(c.Variable, dir.path() + QStringLiteral("/xdg/"));
        EXPECT_EQ(c.Folder(), dir.path() + QStringLiteral("/xdg"));
        // Relative or empty is as if unset.
        for (const char* ignored : {"relative/path", ""}) {
            ::setenv(c.Variable, ignored, 1);
            EXPECT_EQ(c.Folder(), dir.path() + QString::fromLatin1(c.UnderHome)) << ignored;
        }
        ::unsetenv(c.Variable);
        EXPECT_EQ(c.Folder(), dir.path() + QString::fromLatin1(c.UnderHome));
    }
}

TEST(Locale, UpperCasingTreatsNamesAlike) {
    const std::pair<const char*, const char*> cases[] = {
        {"outdir", "OUTDIR"}, {"straße", "STRASSE"}, {"élan", "ÉLAN"}, {"ǆ", "Ǆ"}, {"ω", "Ω"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Platform::UpperCase(QString::fromUtf8(in)), QString::fromUtf8(out));
}

TEST(Locale, ShortDatesReadBackInTheFormatThatWroteThem) {
    struct Case {
        const char* Format;
        QDate Date;
        const char* Text;
    };
    const Case cases[] = {
        {"dd.MM.yyyy", QDate(2024, 4, 28), "28.04.2024"},
        {"yyyy-MM-dd", QDate(2026, 1, 1), "2026-01-01"},
        {"M/d/yy", QDate(2024, 3, 5), "3/5/2024"}, // the year is always written whole
        {"d/M/yy", QDate(2000, 2, 29), "29/2/2000"},
    };
    for (const Case& c : cases) {
        Platform::SetShortDateFormat(QString::fromLatin1(c.Format));
        EXPECT_EQ(Platform::FormatShortDate(c.Date), QString::fromLatin1(c.Text)) << c.Format;
        EXPECT_EQ(Platform::ParseShortDate(QString::fromLatin1(c.Text)), c.Date) << c.Format;
        EXPECT_FALSE(Platform::ParseShortDate(QStringLiteral("not a date")).isValid());
    }
    Platform::SetShortDateFormat(QString());
    EXPECT_FALSE(Platform::ShortDateFormat().isEmpty());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(Platform::ParseShortDate(Platform::FormatShortDate(today)), today);
    EXPECT_EQ(Platform::TimeSeparator().size(), 1);
}

TEST(Counters, MonotonicAndRandom) {
    int64_t a = 0, b = 0;
    ASSERT_TRUE(Platform::PerformanceCounter(a));
    ASSERT_TRUE(Platform::PerformanceCounter(b));
    EXPECT_GE(b, a);
    unsigned char x[32] = {}, y[32] = {};
    Platform::SecureRandom(x, sizeof x);
    Platform::SecureRandom(y, sizeof y);
    EXPECT_FALSE(std::equal(std::begin(x), std::end(x), std::begin(y)));
}

} // namespace
