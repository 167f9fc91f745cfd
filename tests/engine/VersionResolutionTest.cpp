/*
 * Checks how a project's version is read from a text file or an executable, formatted and
 * incremented. The small functions are tested first: incrementVersion, the number formatting with
 * its "?" marks, and the path of the version file. The Resolve cases then run the whole chain on a
 * temporary folder, where extractProjectVersion reads and logs, and nextVersion picks the value to
 * store back in the project. The remaining tests cover errors that throw and a failed read that
 * only returns false.
 */
#include "BuildTestSupport.h"
#include "PeFixture.h"

#include "engine/BuildErrors.h"
#include "engine/VersionFormat.h"
#include "engine/VersionResolution.h"
#include "store/Project.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QxTestSupport.h"

namespace {

struct IncCase {
    const char* from;
    const char* to;
};

class Increment : public ::testing::TestWithParam<IncCase> {};

TEST_P(Increment, Table) {
    EXPECT_EQ(incrementVersion(QString::fromUtf8(GetParam().from)),
              QString::fromUtf8(GetParam().to));
}

// Only the part after the last dot is raised, and it is rewritten as a plain number, so leading
// zeros go: 1.007 becomes 1.8. A sign is accepted (2.-1 gives 2.0), but a letter, a trailing space
// or an empty last part leaves the whole text unchanged.
const IncCase kIncrements[] = {
    {"1.2.9", "1.2.10"},
    {"1.09", "1.10"},
    {"1.007", "1.8"},
    {"7", "8"},
    {"1.2b", "1.2b"},
    {"1.2.", "1.2."},
    {"", ""},
    {"2.-1", "2.0"},
    {"+4", "5"},
    {"1.2 ", "1.2 "},
    {"1.99999999999", "1.99999999999"}, // not a 32-bit number
    {"2147483647", "2147483648"},       // the sum does not wrap
};
INSTANTIATE_TEST_SUITE_P(Versions, Increment, ::testing::ValuesIn(kIncrements));

// The "?" table, read through GetFileVersion from real PE files.
struct MarkCase {
    uint16_t a, b, c, d;
    const char* plain;
    const char* dropTrailing;
    const char* dropLeading;
};

class VersionMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(VersionMarks, ThreeFormatsOfTheEditor) {
    const MarkCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qxtest::pe::Options o;
    // Two 16-bit parts share each 32-bit word, the earlier one in the high half: 1 and 2 give
    // 0x00010002.
    o.fileVersionMs = uint32_t(c.a) << 16 | c.b;
    o.fileVersionLs = uint32_t(c.c) << 16 | c.d;
    const QString exe = dir.filePath(QStringLiteral("app.exe"));
    ASSERT_TRUE(qxtest::writeBytes(exe, qxtest::pe::build(o)));
    const struct {
        const char* format;
        const char* expected;
    } formats[] = {{"%d.%d.%d.%d", c.plain},
                   {"%d?.%d?.%d?.%d", c.dropTrailing},
                   {"?%d.?%d.?%d.%d", c.dropLeading}};
    for (const auto& f : formats) {
        QString v;
        ASSERT_TRUE(getFileVersion(exe, QString::fromUtf8(f.format), v));
        EXPECT_EQ(v, QString::fromUtf8(f.expected)) << f.format;
    }
}

const MarkCase kMarks[] = {
    {1, 2, 3, 4, "1.2.3.4", "1.2.3.4", "1.2.3.4"}, {1, 2, 0, 0, "1.2.0.0", "1.2", "1.2.0"},
    {1, 0, 0, 0, "1.0.0.0", "1", "1.0"},           {1, 0, 3, 0, "1.0.3.0", "1.3", "1.3.0"},
    {0, 0, 1, 2, "0.0.1.2", "0.1.2", "1.2"},       {0, 0, 0, 0, "0.0.0.0", "0", "0"},
};
INSTANTIATE_TEST_SUITE_P(Table, VersionMarks, ::testing::ValuesIn(kMarks));

TEST(VersionFormat, FormatsAndRejects) {
    const int v[4] = {5, 0, 0, 0};
    // With no part following it, the mark has nothing to drop and stays in the text.
    EXPECT_EQ(applyVersionMarks(formatVersionNumbers(QStringLiteral("%d?"), v)),
              QStringLiteral("5?"));
    // Traced: index 3 takes -3, index 0 takes 1 padded to 001, then the pointer moves on through
    // 255 as FF, 7 padded on the right to three places, and -3 padded on the left to four.
    const int w[4] = {1, 255, 7, -3};
    // An index moves the argument pointer; later placeholders go on from it.
    EXPECT_EQ(formatVersionNumbers(QStringLiteral("%3:d|%0:.3d|%x|%-3d|%4d|%%"), w),
              QStringLiteral("-3|001|FF|7  |  -3|%"));
    // Besides unsupported types, this covers a fifth placeholder for four numbers, a lone percent
    // sign at the end and an index past the last number.
    for (const char* bad : {"%s", "%d.%d.%d.%d.%d", "%d%", "%f", "%5:d", "%n"})
        EXPECT_THROW(formatVersionNumbers(QString::fromUtf8(bad), v), EVersionFormatError) << bad;
}

// The source folder may end in a separator or not, an absolute name ignores it, and an empty
// folder leaves the name as it is.
TEST(VersionFile, PathAgainstTheSourceFolder) {
    EXPECT_EQ(getVersionFilePath(QStringLiteral("version.txt"), QStringLiteral("/src/")),
              QStringLiteral("/src/version.txt"));
    EXPECT_EQ(getVersionFilePath(QStringLiteral("sub\\v.txt"), QStringLiteral("/src")),
              QStringLiteral("/src/sub/v.txt"));
    EXPECT_EQ(getVersionFilePath(QStringLiteral("/abs/v.txt"), QStringLiteral("/src")),
              QStringLiteral("/abs/v.txt"));
    EXPECT_EQ(getVersionFilePath(QStringLiteral("v.txt"), QString()), QStringLiteral("v.txt"));
}

// One project-level case: what is in the folder, the project's settings, the
// version and the log that follow.
struct ResolveCase {
    const char* name;
    const char* fileName; // VerFileName relative to the source folder
    // A null array with exeFixture off creates no file at all, which is how the missing file case
    // is set up.
    QByteArray content;   // written when not null
    bool exeFixture;      // write a PE with version 1.2.3.4 instead
    VerExtractMode mode;
    const char* regExpOrFormat;
    bool extract;
    bool autoInc;
    const char* expectedVersion;
    const char* expectedLog; // "%1" stands for the version file's path; "" = nothing logged
};

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, Project) {
    const ResolveCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + u'/' + QString::fromUtf8(c.fileName);
    if (c.exeFixture) {
        ASSERT_TRUE(qxtest::writeBytes(path, qxtest::pe::build({})));
    } else if (!c.content.isNull()) {
        ASSERT_TRUE(qxtest::writeBytes(path, c.content));
    }

    Project p;
    p.setVersion(QStringLiteral("0.9"));
    p.setSourceFolder(dir.path() + u'/');
    p.setVerFileName(QString::fromUtf8(c.fileName));
    p.setVerExtract(c.extract);
    p.setVerAutoInc(c.autoInc);
    p.setVerExtractMode(c.mode);
    if (c.mode == VerExtractMode::RegExp)
        p.setVerRegExp(QString::fromUtf8(c.regExpOrFormat));
    else
        p.setVerFormat(QString::fromUtf8(c.regExpOrFormat));

    qxtest::build::RecordingReporter r;
    p.setVersion(nextVersion(p, p.version(), extractProjectVersion(p, r)));
    EXPECT_EQ(p.version(), QString::fromUtf8(c.expectedVersion));
    // Texts without "%1" come back from arg unchanged, so the same call serves all rows.
    const QString expectedLog = QString::fromUtf8(c.expectedLog).arg(path);
    EXPECT_EQ(r.lines, expectedLog.isEmpty() ? QStringList() : QStringList{expectedLog});
}

// An expression that matches only empty text counts as no match: x* on abc keeps 0.9 and logs the
// failure. An empty expression or format, in contrast, skips extraction without logging. The byte
// order mark literal is split before 42 because a hex escape would otherwise swallow those digits.
const ResolveCase kResolve[] = {
    {"LookBehind", "v.txt", "Name: x\r\nVersion: 2.5.1\r\n", false, VerExtractMode::RegExp,
     "(?<=Version: )[\\d.]+", true, false, "2.5.1", "Version has been extracted: 2.5.1"},
    {"ByteOrderMarkSkipped", "v.txt",
     "\xEF\xBB\xBF"
     "42\n",
     false, VerExtractMode::RegExp, "\\A\\d+", true, false, "42", "Version has been extracted: 42"},
    // The line ends are seen only through the look-ahead: a version holding
    // them would be refused (a control character).
    {"LinesJoinedWithCrLf", "v.txt", "1\n2\r3", false, VerExtractMode::RegExp,
     "\\d(?=\\r\\n2\\r\\n3\\r\\n)", true, false, "1", "Version has been extracted: 1"},
    {"WholeMatchNotGroup", "v.txt", "ver=7.1", false, VerExtractMode::RegExp, "ver=(\\d+)", true,
     false, "ver=7", "Version has been extracted: ver=7"},
    {"OnlyEmptyMatchFindsNothing", "v.txt", "abc", false, VerExtractMode::RegExp, "x*", true, false,
     "0.9", "Unable to extract version from \"%1\"."},
    {"NoMatch", "v.txt", "abc", false, VerExtractMode::RegExp, "\\d+", true, false, "0.9",
     "Unable to extract version from \"%1\"."},
    {"MissingFileThenIncrement", "none.txt", QByteArray(), false, VerExtractMode::RegExp, "\\d+",
     true, true, "0.10", "Version file \"%1\" doesn't exist."},
    {"ExeFile", "app.exe", QByteArray(), true, VerExtractMode::ExeFile, "%d.%d.%d.%d", true, false,
     "1.2.3.4", "Version has been extracted: 1.2.3.4"},
    {"ExtractedThenIncremented", "app.exe", QByteArray(), true, VerExtractMode::ExeFile,
     "%d.%d.%d.%d", true, true, "1.2.3.5", "Version has been extracted: 1.2.3.4"},
    {"FileWithoutResource", "app.exe", "plain text", false, VerExtractMode::ExeFile, "%d.%d.%d.%d",
     true, false, "0.9", "GetFileVersion failed."},
    {"EmptyFormatDoesNothing", "app.exe", QByteArray(), true, VerExtractMode::ExeFile, "", true,
     false, "0.9", ""},
    {"EmptyExpressionDoesNothing", "v.txt", "1", false, VerExtractMode::RegExp, "", true, false,
     "0.9", ""},
    {"ExtractOffIncrementOnly", "v.txt", "5", false, VerExtractMode::RegExp, "\\d", false, true,
     "0.10", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, Resolve, ::testing::ValuesIn(kResolve),
                         [](const auto& I) { return std::string(I.param.name); });

TEST(ResolveErrors, BadExpressionAndBadFormatEndTheBuild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(qxtest::writeBytes(dir.filePath(QStringLiteral("v.txt")), "1.0"));
    ASSERT_TRUE(qxtest::writeBytes(dir.filePath(QStringLiteral("app.exe")), qxtest::pe::build({})));
    Project p;
    p.setSourceFolder(dir.path());
    p.setVersion(QStringLiteral("3"));
    p.setVerExtract(true);
    p.setVerFileName(QStringLiteral("v.txt"));
    p.setVerRegExp(QStringLiteral("(unclosed"));
    qxtest::build::RecordingReporter r;
    // The exception leaves before setVersion is entered, so the project keeps version 3 and
    // nothing is logged.
    EXPECT_THROW(p.setVersion(nextVersion(p, p.version(), extractProjectVersion(p, r))),
                 ERegExpError);
    p.setVerExtractMode(VerExtractMode::ExeFile);
    p.setVerFileName(QStringLiteral("app.exe"));
    p.setVerFormat(QStringLiteral("%s"));
    EXPECT_THROW(p.setVersion(nextVersion(p, p.version(), extractProjectVersion(p, r))),
                 EVersionFormatError);
    EXPECT_EQ(p.version(), QStringLiteral("3"));
    EXPECT_TRUE(r.lines.isEmpty());
}

TEST(GetFileVersionFailure, LeavesTheVersionEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(qxtest::writeBytes(text, "MZ but nothing else"));
    // Starts non-empty to show that a failed read clears the caller's string instead of leaving
    // the old value.
    QString v = QStringLiteral("old");
    EXPECT_FALSE(getFileVersion(text, QStringLiteral("%d.%d.%d.%d"), v));
    EXPECT_TRUE(v.isEmpty());
}

} // namespace
