/*
 * Checks the settings file from its bytes up: which line ends and encodings load, what damaged
 * content still yields, and what an interrupted save leaves behind. Two parameterised suites write
 * raw bytes to a file, load it, save it and compare; two tests call the line encoder and decoder
 * directly. The save tests cut a large write short through a hook in Platform and then compare the
 * old file byte for byte. The hook stays set after the save, so a test that goes on in the same
 * process has to take it out.
 */
#include "store/SettingsFile.h"
#include "platform/Platform.h"
#include "store/History.h"
#include "store/NameValueList.h"
#include "store/Project.h"
#include "store/ValueProtection.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct LineEndCase {
    const char* name;
    QByteArray bytes;
};

// Every form must read as the three lines "a=1", "", "b=2".
const LineEndCase kLineEnds[] = {
    {"bom_crlf", QByteArray("\xEF\xBB\xBF"
                            "a=1\r\n\r\nb=2\r\n")},
    {"crlf", QByteArray("a=1\r\n\r\nb=2\r\n")},
    {"lf", QByteArray("a=1\n\nb=2\n")},
    {"cr", QByteArray("a=1\r\rb=2\r")},
    {"mixed", QByteArray("\xEF\xBB\xBF"
                         "a=1\r\n\nb=2")},
    {"no_final_break", QByteArray("a=1\n\nb=2")},
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, ReadTheSame) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.ini");
    ASSERT_TRUE(qxtest::writeBytes(path, GetParam().bytes));
    NameValueList lst;
    lst.loadFromFile(path);
    // The blank line must survive. In the mixed form \r\n is one break and the \n after it a
    // second, which gives three lines; a break at the very end adds no fourth.
    EXPECT_EQ(lst.toStringList(), QStringList({"a=1", "", "b=2"}));
    // Whatever form came in, the save writes the mark and CRLF, after the last line too.
    lst.saveToFile(path);
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("\xEF\xBB\xBF"
                                                  "a=1\r\n\r\nb=2\r\n"));
}

// The name becomes the end of the test's name, so it must be unique in its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, LineEnds, ::testing::ValuesIn(kLineEnds),
                         [](const auto& Info) { return std::string(Info.param.name); });

struct BadCase {
    const char* name;
    // A QByteArray made from a bare literal ends at the first zero byte, so the nul_bytes case
    // adds its zero as a separate array.
    QByteArray bytes;
    int projects; // projects that must load
};

// A fixed sequence, so a failure can be repeated. As 7919 is odd, each run of 256 steps yields
// every byte value once, zero and line breaks included.
QByteArray binary() {
    QByteArray b;
    for (int i = 0; i < 4096; ++i)
        b.append(char((i * 7919) & 0xFF));
    return b;
}

// Must stand before kBad, which reads it while being initialised. Cutting four characters removes
// "wo" and the line break, leaving the shorter name "T".
const QByteArray kGood = "ZIPProjectsN=2\r\nZIPProjects[1].ProjectName=One\r\n"
                         "ZIPProjects[2].ProjectName=Two\r\n";

const BadCase kBad[] = {
    {"empty", QByteArray(), 0},
    {"bom_only", QByteArray("\xEF\xBB\xBF"), 0},
    {"binary", binary(), 0},
    {"nul_bytes",
     QByteArray("ZIPProjectsN=2\r\nZIPProjects[1].ProjectName=O") + QByteArray(1, '\0') +
         "ne\r\nZIPProjects[2].ProjectName=Two\r\n",
     2},
    {"invalid_utf8",
     QByteArray("ZIPProjectsN=2\r\nZIPProjects[1].ProjectName=\xC3\x28\xFF\r\n"
                "ZIPProjects[2].ProjectName=Two\r\n"),
     2},
    {"megabyte_line",
     "ZIPProjectsN=2\r\nZIPProjects[1].ProjectName=" + QByteArray(3 << 20, 'x') +
         "\r\nZIPProjects[2].ProjectName=Two\r\n",
     2},
    {"cut_mid_line", kGood.left(kGood.size() - 4), 2}, // ends "...projectName=T"
    {"cut_mid_utf8", QByteArray("ZIPProjectsN=1\r\nZIPProjects[1].ProjectName=\xC3"), 1},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, LoadsWhatItCan) {
    QTemporaryDir dir;
    const QString path = dir.filePath("qx.ini");
    ASSERT_TRUE(qxtest::writeBytes(path, GetParam().bytes));
    ValueProtection keys(dir.filePath("key"));
    ProjectList projects;
    // A file that exists loads with true even if it holds no project; the count shows what was
    // found.
    ASSERT_TRUE(projects.loadFromFile(path, QStringLiteral("ZIPProjects"), keys));
    EXPECT_EQ(projects.count(), GetParam().projects);
    HistoryList history;
    ASSERT_TRUE(history.loadFromFile(path, QStringLiteral("ZIPList")));
    // What was loaded survives a save and a reload unchanged.
    projects.saveToFile(path, QStringLiteral("ZIPProjects"), keys);
    ProjectList again;
    ASSERT_TRUE(again.loadFromFile(path, QStringLiteral("ZIPProjects"), keys));
    ASSERT_EQ(again.count(), projects.count());
    for (int i = 0; i < again.count(); ++i)
        EXPECT_EQ(again.getProject(i)->projectName(), projects.getProject(i)->projectName());
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(kBad),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST(SettingsFileText, InvalidUtf8LineReadsAsLatin1AndNulIsKept) {
    // The length is given because the data holds a zero byte. 13 reaches just past the b, so the
    // second line has no break at its end.
    const QStringList lines = SettingsFile::decodeLines(QByteArray("k=Gr\xF6\xDF"
                                                                   "e\nn=a\0b\n",
                                                                   13));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("k=Größe"));
    EXPECT_EQ(lines[1], QString(QStringLiteral("n=a")) + QChar(0) + u'b');
}

TEST(SettingsFileText, LineBreaksInsideAValueCannotStartALine) {
    NameValueList lst;
    lst.setValue(QStringLiteral("P.ProjectName"), QStringLiteral("x\r\nP.ZIPPassword=evil"));
    const QStringList back =
        SettingsFile::decodeLines(SettingsFile::encodeLines(lst.toStringList()));
    ASSERT_EQ(back.size(), 1);
    // CR and LF each become a space, hence the two spaces, and the text after them stays part of
    // the value.
    EXPECT_EQ(back[0], QStringLiteral("P.ProjectName=x  P.ZIPPassword=evil"));
}

TEST(SettingsFileSave, InjectedWriteErrorLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QByteArray old = "\xEF\xBB\xBF"
                           "ZIPProjectsN=0\r\n";
    const QString path = qxtest::createFile(dir.filePath("qx.ini"), old);
    // The list must be too large for a single write, or the hook would not get its second call.
    QStringList big;
    for (int i = 0; i < 200000; ++i)
        big << QStringLiteral("Key%1=some value that makes the file several megabytes").arg(i);
    int calls = 0;
    // Returning false makes a write fail: the first call compares 1 < 2 and passes, the second 2 <
    // 2 and fails.
    Platform::setWriteFaultHook([&](const QString&, qint64) { return ++calls < 2; });
    EXPECT_THROW(SettingsFile::saveLines(path, big), Platform::EPlatformError);
    Platform::setWriteFaultHook(nullptr);
    EXPECT_EQ(calls, 2); // it did fail part-way, after a first slice was written
    EXPECT_EQ(qxtest::readBytes(path), old);
    // The one entry is qx.ini. Hidden files are listed so that a temporary file with a dot name
    // would count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no leftovers
}

TEST(SettingsFileSave, ProcessKilledDuringTheSaveLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QByteArray old = "\xEF\xBB\xBF"
                           "ZIPListN=0\r\n";
    const QString path = qxtest::createFile(dir.filePath("ziplist.txt"), old);
    // SIGKILL cannot be caught, so it has to hit a child process and not the test run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QStringList big;
        for (int i = 0; i < 200000; ++i)
            big << QStringLiteral("ZIPList[%1].ProjectName=a project name").arg(i);
        // Killed for real in the middle of writing the temporary file.
        Platform::setWriteFaultHook([](const QString&, qint64) {
            ::raise(SIGKILL);
            return true;
        });
        SettingsFile::saveLines(path, big);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the save never called the hook, the child would end through _exit and this check would
    // fail.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // Leftover files are not counted here, since a killed process cannot tidy up.
    EXPECT_EQ(qxtest::readBytes(path), old);
}

TEST(SettingsFileLoad, UnreadableFileRaises) {
    QTemporaryDir dir;
    NameValueList lst;
    EXPECT_THROW(lst.loadFromFile(dir.filePath("missing.ini")), Platform::EPlatformError);
    // The folder does exist, so testing for existence alone would not be enough to raise here.
    EXPECT_THROW(lst.loadFromFile(dir.path()), Platform::EPlatformError); // a folder
}

} // namespace
