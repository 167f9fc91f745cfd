/*
 * Runs scanSourceFiles over small source trees and checks the outcome from outside: the archives
 * are read back from disk, and the log and status lines are taken from a recording reporter. The
 * Scan fixture fills the parameters, and each test changes the few that it is about. The excludes,
 * the list of archives and the reporter are shared by pointer, so scans that use one archive list
 * act as one build, while a fresh list stands for a later build that meets the archives on disk.
 * The later tests start unzip, 7-Zip, bsdtar and Python to check that other readers see the same
 * names, contents, modes and times.
 */
#include "BuildTestSupport.h"

#include "archive/DosTime.h"
#include "engine/BuildErrors.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "platform/Platform.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QxTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qxtest::build::entryNames;
using qxtest::build::makeFile;
using qxtest::build::sorted;

class Scan : public qxtest::build::SourceFolderTest {
protected:
    // One scan with the defaults a test does not care about; Zip is the
    // archive-name template, relative names going into Out.
    ScanParams params(const QString& pattern, const QString& zip = QStringLiteral("a.zip")) {
        // The parameters hold only pointers to the fixture's members, so whatever one scan records
        // in m_archives or m_reporter is still there for the next. A test that needs a new build
        // points zipFiles at a list of its own.
        ScanParams p;
        p.pattern = pattern;
        p.baseFolder = m_src;
        p.excludes = &m_excludes;
        p.zipFiles = &m_archives;
        // The template is resolved against m_out as it is at this moment: "a.zip" becomes the path
        // that zipPath() returns, while "{SrcDir}/files.zip" is left for the scan to work out
        // folder by folder.
        p.zipFileTemplate = resolveArchiveNameTemplate(zip, m_out, QStringLiteral("P"), QString());
        p.reporter = &m_reporter;
        return p;
    }

    // Worked out from m_out on each call, so it follows a test that moves the output folder,
    // provided the move comes before the call.
    QString zipPath(const QString& name = QStringLiteral("a.zip")) const {
        return m_out + u'/' + name;
    }

    // An archive at zipPath() from before the scan, holding Entries.
    void writeOldArchive(std::initializer_list<std::pair<QByteArray, QByteArray>> entries) {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(QDir().mkpath(m_out));
        AesZipArchive old;
        for (const auto& [name, data] : entries)
            qxtest::addEntry(old, name, data);
        old.saveToFile(zipPath());
    }

    ExcludeList m_excludes;
    // The archives reached so far in one build. Sharing it between scans is what lets a second
    // pattern add to an archive instead of treating it as an old one.
    BuildArchiveList m_archives;
    qxtest::build::RecordingReporter m_reporter;
};

// Which files a pattern reaches, as a table over one tree.
struct PatternCase {
    const char* name;
    const char* pattern;
    bool subFolders;
    QStringList expected; // entry names; empty = no archive written
};

class Patterns : public Scan, public ::testing::WithParamInterface<PatternCase> {};

// Each row of the table gets a new fixture, so its archive list and log start empty. The tree is
// the same for every row, which makes the files a pattern leaves out as telling as those it
// reaches.
TEST_P(Patterns, ReachExactlyTheseFiles) {
    for (const char* f :
         {"top.dll", "lib1/a.dll", "lib1/deep/b.dll", "libz/c.dll", "other/d.dll", "docs/x/1.txt",
          "docs/x/y/2.txt", "docs/readme.md", "v1/bin/a.exe", "v1/a.exe", "v1/bin/sub/s.exe",
          "v2/bin/b.exe", "w1/bin/c.exe", "v?/bin/q.exe", ".hidden.txt", ".git/h.txt",
          "docs/.cache/c.txt", "docs/x/.h.txt"})
        ASSERT_FALSE(makeFile(m_src, QString::fromUtf8(f)).isEmpty());
    const PatternCase& c = GetParam();
    ScanParams p = params(QString::fromUtf8(c.pattern));
    p.subFolders = c.subFolders;
    scanSourceFiles(p);
    // A scan that adds nothing must leave no file behind, not even an empty archive, so the
    // absence of the archive is what is checked here.
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(Platform::fileExists(zipPath()));
        EXPECT_TRUE(m_reporter.zipLines().isEmpty());
    } else {
        // Sorting drops the order from the comparison but not the count: an entry stored twice
        // would still make the lists differ.
        EXPECT_EQ(sorted(entryNames(zipPath())), sorted(c.expected));
    }
}

const PatternCase kPatterns[] = {
    // No .txt of its own in docs: the sub-folders flag never descends.
    {"SubFoldersNeedAFileHere", "docs/*.txt", true, {}},
    {"DoubleStarIsEveryDepth", "docs/**/*.txt", false, {"docs/x/1.txt", "docs/x/y/2.txt"}},
    {"BackslashesTyped", "docs\\**\\*.txt", false, {"docs/x/1.txt", "docs/x/y/2.txt"}},
    {"DoubleStarWholeTree", "**/*.txt", false, {"docs/x/1.txt", "docs/x/y/2.txt"}},
    {"DeepFolderMask", "lib**/*.dll", false, {"lib1/a.dll", "lib1/deep/b.dll", "libz/c.dll"}},
    {"OneLevelFolderMask", "v*/bin/*.exe", false, {"v1/bin/a.exe", "v2/bin/b.exe", "v?/bin/q.exe"}},
    {"OneLevelWithSubFolders",
     "v*/bin/*.exe",
     true,
     {"v1/bin/a.exe", "v1/bin/sub/s.exe", "v2/bin/b.exe", "v?/bin/q.exe"}},
    {"QuestionMarkInFolderIsLiteral", "v?/bin/*.exe", false, {"v?/bin/q.exe"}},
    {"SubFoldersFromTop",
     "*.dll",
     true,
     {"top.dll", "lib1/a.dll", "lib1/deep/b.dll", "libz/c.dll", "other/d.dll"}},
    {"TrailingSeparatorScansNothing", "docs/", true, {}},
    // "**" as the last part: every file below its folder, at any depth,
    // named as "**/*" names it.
    {"DoubleStarAloneIsEveryFile",
     "**",
     false,
     {"top.dll", "lib1/a.dll", "lib1/deep/b.dll", "libz/c.dll", "other/d.dll", "docs/x/1.txt",
      "docs/x/y/2.txt", "docs/readme.md", "v1/bin/a.exe", "v1/a.exe", "v1/bin/sub/s.exe",
      "v2/bin/b.exe", "w1/bin/c.exe", "v?/bin/q.exe"}},
    {"FolderThenDoubleStar",
     "docs/**",
     false,
     {"docs/readme.md", "docs/x/1.txt", "docs/x/y/2.txt"}},
    {"FolderThenDoubleStarWithSubFolders",
     "docs/**",
     true,
     {"docs/readme.md", "docs/x/1.txt", "docs/x/y/2.txt"}},
    {"BackslashThenDoubleStar", "v1\\**", false, {"v1/a.exe", "v1/bin/a.exe", "v1/bin/sub/s.exe"}},
    {"WildcardFolderThenDoubleStar",
     "v*/bin/**",
     false,
     {"v1/bin/a.exe", "v1/bin/sub/s.exe", "v2/bin/b.exe", "v?/bin/q.exe"}},
    // Only a whole "**" part: in a file name it is "*" as ever.
    {"DoubleStarInAFileNameIsAMask", "lib**", true, {}},
    {"DoubleStarAfterANameIsAMask", "docs/read**", false, {"docs/readme.md"}},
    {"HiddenNeverMatched", ".hidden.txt", false, {}},
};
// The case name becomes the end of the test's name, so names in the table must be unique and made
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Tree, Patterns, ::testing::ValuesIn(kPatterns),
                         [](const auto& I) { return std::string(I.param.name); });

// Shows how masks are split and matched, and how a kept-out file and a kept-out folder differ in
// the log. The names "obj" and "Obj" side by side need a file system that tells case apart.
TEST_F(Scan, ExclusionsOfFilesAndFoldersAreLogged) {
    makeFile(m_src, "a.bak");
    makeFile(m_src, "a.tmp");
    makeFile(m_src, "a*b");
    makeFile(m_src, "axb");
    makeFile(m_src, "obj");
    makeFile(m_src, "Obj/in.txt");
    makeFile(m_src, "sub/OBJ/in.txt");
    makeFile(m_src, "sub/keep.txt");
    // Masks are split at ";" but not trimmed: " *.tmp" keeps its leading space, so a.tmp is
    // archived. A doubled star stands for a literal one, so "a**b" keeps out "a*b" and lets "axb"
    // in. "obj" matches files and folders alike, in any case.
    addExcludeMasks(QStringLiteral("*.bak; *.tmp;a**b;obj"), m_excludes);
    ScanParams p = params(QStringLiteral("*"));
    p.subFolders = true;
    scanSourceFiles(p);
    EXPECT_EQ(sorted(entryNames(zipPath())), sorted({"a.tmp", "axb", "sub/keep.txt"}));
    const QStringList excluded = m_reporter.linesStartingWith(QStringLiteral("Excluded: "));
    EXPECT_EQ(sorted(excluded), sorted({
                                    "Excluded: " + m_src + "/a.bak (a.bak)",
                                    "Excluded: " + m_src + "/a*b (a*b)",
                                    "Excluded: " + m_src + "/obj (obj)",
                                    "Excluded: " + m_src + "/Obj/* (Obj)",
                                    "Excluded: " + m_src + "/sub/OBJ/* (OBJ)",
                                }));
}

TEST_F(Scan, LogAndStatusLinesAreWordedAsTheUserSeesThem) {
    makeFile(m_src, "d/x.txt");
    makeFile(m_src, "d/s/y.txt");
    makeFile(m_src, "d/z.md");
    makeFile(m_src, "d/skip.txt");
    addExcludeMasks(QStringLiteral("skip*"), m_excludes);
    ScanParams p = params(QStringLiteral("d/*.txt"));
    p.subFolders = true;
    scanSourceFiles(p);
    // Compared unsorted, because the order is part of the promise: the files of d come first by
    // name, skip.txt before x.txt, and only then the folder s. z.md does not match the pattern, so
    // it leaves no line at all.
    EXPECT_EQ(m_reporter.lines,
              (QStringList{"Excluded: " + m_src + "/d/skip.txt (skip.txt)",
                           "ZIP: " + m_src + "/d/x.txt (d/x.txt => " + zipPath() + ")",
                           "ZIP: " + m_src + "/d/s/y.txt (d/s/y.txt => " + zipPath() + ")"}));
    // Folders while they are searched, files while they are added: never a
    // file that is only met (z.md, x.txt while looking for folders) or kept out.
    EXPECT_EQ(m_reporter.status,
              (QStringList{"Scanning: " + m_src + "/d/*.txt", "Compressing: " + m_src + "/d/x.txt",
                           "Scanning: s", "Scanning: " + m_src + "/d/s/*.txt",
                           "Compressing: " + m_src + "/d/s/y.txt"}));
}

// "docs/**" walks as "docs/**/*" does, line for line: excluded and hidden
// folders, links back up, the order of files and folders, and the files
// that Include Sub Folders reaches again.
TEST_F(Scan, DoubleStarAtTheEndWalksAsDoubleStarSlashStar) {
    for (const char* f : {"docs/b.txt", "docs/A.md", "docs/x/1.txt", "docs/x/obj/o.txt",
                          "docs/x/y/2.txt", "docs/.cache/c.txt", "docs/Y/3.txt", "top.txt"})
        ASSERT_FALSE(makeFile(m_src, QString::fromUtf8(f)).isEmpty());
    // The link leads from docs/x back up to docs, an ancestor. Following it would never end, so
    // both patterns have to report it as skipped.
    ASSERT_EQ(::symlink((m_src + "/docs").toUtf8().constData(),
                        (m_src + "/docs/x/up").toUtf8().constData()),
              0);
    addExcludeMasks(QStringLiteral("obj"), m_excludes);
    for (bool subFolders : {false, true}) {
        SCOPED_TRACE(subFolders ? "with sub folders" : "without");
        QStringList lines[2], status[2];
        for (int i = 0; i < 2; ++i) {
            // Both runs must start alike. With the first run's archive still on disk, the second
            // would update it, and the entry names checked below could come from either run.
            QFile::remove(zipPath());
            m_reporter.lines.clear();
            m_reporter.status.clear();
            BuildArchiveList archives;
            ScanParams p = params(i == 0 ? QStringLiteral("docs/**") : QStringLiteral("docs/**/*"));
            p.zipFiles = &archives;
            p.subFolders = subFolders;
            scanSourceFiles(p);
            lines[i] = m_reporter.lines;
            status[i] = m_reporter.status;
        }
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(status[0], status[1]);
        // The archive left on disk is the second pattern's; the first one is covered by its log
        // being equal line for line.
        EXPECT_EQ(sorted(entryNames(zipPath())), sorted({"docs/A.md", "docs/b.txt", "docs/x/1.txt",
                                                         "docs/x/y/2.txt", "docs/Y/3.txt"}));
        // Two logs that both lacked these lines would also be equal, so this makes sure that the
        // excluded folder and the link were really met.
        EXPECT_FALSE(m_reporter.linesStartingWith(QStringLiteral("Excluded: ")).isEmpty());
        EXPECT_FALSE(m_reporter.linesStartingWith(QStringLiteral("Skipped link: ")).isEmpty());
    }
}

// Overwrite means that the archive of an earlier build goes, not what this build has written. The
// first scan removes old.txt and stores one.txt; the second, also with overwrite on, has to keep
// one.txt and add two.md. Both use m_archives, which ends up with the path once.
TEST_F(Scan, TwoPatternsOneArchiveOverwriteDeletesOnce) {
    writeOldArchive({{"old.txt", "old"}});
    makeFile(m_src, "one.txt");
    makeFile(m_src, "two.md");
    for (const char* pattern : {"*.txt", "*.md"}) {
        ScanParams p = params(QString::fromUtf8(pattern));
        p.overwrite = true;
        scanSourceFiles(p);
    }
    EXPECT_EQ(sorted(entryNames(zipPath())), sorted({"one.txt", "two.md"}));
    EXPECT_EQ(m_archives.paths(), QStringList{zipPath()});
}

// An existing entry is found whatever its separator and keeps its stored
// name; its content and time become the new file's.
TEST_F(Scan, OverwriteOffReplacesEntryInPlace) {
    // The scan names its entry "doc/a.txt" both times. If the backslash form were not recognised
    // as the same entry, the archive would end up with three entries instead of two.
    for (const char* stored : {"doc/a.txt", "doc\\a.txt"}) {
        SCOPED_TRACE(stored);
        writeOldArchive({{"first.txt", "1"}, {stored, "old content"}});
        const QString file = makeFile(m_src, "doc/a.txt", "new content");
        // DOS times count in steps of two seconds, so an even second is needed for the exact
        // comparison below.
        const QDateTime when(QDate(2021, 6, 15), QTime(10, 20, 30));
        {
            // QFile sets times only on an open file, and the block closes it before the scan reads
            // it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        BuildArchiveList archives;
        ScanParams p = params(QStringLiteral("doc/*.txt"));
        p.zipFiles = &archives;
        scanSourceFiles(p);

        AesZipArchive z;
        z.loadFromFile(zipPath());
        ASSERT_EQ(z.count(), 2);
        // Index 1 is also where the old entry was: the replacement keeps its place as well as its
        // stored name.
        EXPECT_EQ(z.getName(1), QByteArray(stored));
        EXPECT_EQ(z.getUncompressed(1), QByteArray("new content"));
        EXPECT_EQ(dosToDateTime(z.files[1].commonFileHeader.lastModFileTimeDate), when);
        // By value: a reference to a packed field is misaligned (UBSan).
        EXPECT_EQ(uint32_t(z.files[1].commonFileHeader.lastModFileTimeDate),
                  uint32_t(z.centralDirectory[1].commonFileHeader.lastModFileTimeDate));
        QFile::remove(zipPath());
    }
}

// {SrcDir} is worked out for each folder the scan enters, so three folders give three archives.
// Entry names still count from the source folder: the archive in x holds "x/b.txt", not "b.txt".
TEST_F(Scan, SrcDirGivesOneArchivePerFolder) {
    makeFile(m_src, "a.txt");
    makeFile(m_src, "x/b.txt");
    makeFile(m_src, "x/y/c.txt");
    makeFile(m_src, "x/y/d.txt");
    ScanParams p = params(QStringLiteral("*.txt"), QStringLiteral("{SrcDir}/files.zip"));
    p.subFolders = true;
    scanSourceFiles(p);
    EXPECT_EQ(entryNames(m_src + "/files.zip"), QStringList{"a.txt"});
    EXPECT_EQ(entryNames(m_src + "/x/files.zip"), QStringList{"x/b.txt"});
    EXPECT_EQ(sorted(entryNames(m_src + "/x/y/files.zip")), sorted({"x/y/c.txt", "x/y/d.txt"}));
    EXPECT_EQ(m_archives.paths(), (QStringList{m_src + "/files.zip", m_src + "/x/files.zip",
                                               m_src + "/x/y/files.zip"}));
    // A second build (overwrite off) finds the archives among the sources
    // and never adds one to itself.
    BuildArchiveList again;
    p.zipFiles = &again;
    p.pattern = QStringLiteral("*");
    scanSourceFiles(p);
    // "*" now matches x/files.zip too, which is the very archive being updated. x/b.txt is
    // replaced in place, so exactly one entry remains.
    EXPECT_EQ(sorted(entryNames(m_src + "/x/files.zip")), sorted({"x/b.txt"}));
}

TEST_F(Scan, RenameWithoutTagsKeepsTheLastFile) {
    makeFile(m_src, "a.txt", "A");
    makeFile(m_src, "b.txt", "B");
    makeFile(m_src, "c.txt", "C");
    ScanParams p = params(QStringLiteral("*.txt"));
    p.rename = QStringLiteral("same.txt");
    scanSourceFiles(p);
    const QStringList zipLines = m_reporter.zipLines();
    ASSERT_EQ(zipLines.size(), 3);
    // Takes the path out of a line such as "ZIP: /src/c.txt (same.txt => ...)": mid(5) drops "ZIP:
    // " and the section ends at the first space, so the source path must not contain one. Reading
    // the last file from the log keeps the test free of any assumption about the walk order.
    const QString lastFile = zipLines.last().mid(5).section(u' ', 0, 0);
    AesZipArchive z;
    z.loadFromFile(zipPath());
    ASSERT_EQ(z.count(), 1);
    EXPECT_EQ(z.getName(0), QByteArray("same.txt"));
    EXPECT_EQ(z.getUncompressed(0), qxtest::readBytes(lastFile));
}

// Seven files match, and the reporter asks for a stop after the second "ZIP: " line. Those two
// were already logged as added, yet no archive appears: a stopped scan drops what it has gathered.
TEST_F(Scan, StopRequestAddsNoFurtherFileAndWritesNothing) {
    for (int i = 0; i < 6; ++i)
        makeFile(m_src, QStringLiteral("f%1.txt").arg(i));
    makeFile(m_src, "sub/g.txt");
    m_reporter.stopAfterZipLines = 2;
    ScanParams p = params(QStringLiteral("*.txt"));
    p.subFolders = true;
    scanSourceFiles(p);
    EXPECT_EQ(m_reporter.zipLines().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(zipPath()));
}

TEST_F(Scan, AddedFilesListInOrderWithDuplicates) {
    makeFile(m_src, "a.txt");
    makeFile(m_src, "s/b.txt");
    ArchivedSources addedFiles;
    // "**" reaches s/b.txt by itself, and the sub-folders flag reaches it again from the top
    // folder, so the log names it twice and a.txt once.
    ScanParams p = params(QStringLiteral("**/*.txt"));
    p.subFolders = true; // files below are reached twice
    p.addedFiles = &addedFiles;
    scanSourceFiles(p);
    QStringList added;
    for (const ArchivedSources::Item& item : addedFiles.files())
        added.append(item.file);
    const QStringList zipLines = m_reporter.zipLines();
    QStringList fromLog;
    for (const QString& l : zipLines)
        fromLog.append(l.mid(5).section(QStringLiteral(" ("), 0, 0));
    // s/b.txt went to its entry twice; it counts once, where it was added last.
    fromLog.removeAt(fromLog.indexOf(m_src + "/s/b.txt"));
    EXPECT_EQ(added, fromLog);
    EXPECT_EQ(added.count(m_src + "/s/b.txt"), 1);
    EXPECT_EQ(sorted(entryNames(zipPath())), sorted({"a.txt", "s/b.txt"}));
}

TEST_F(Scan, EntryNamesNeverClimbOut) {
    makeFile(m_src, "d/read.me.txt");
    // The first two names are repaired: no folder or leading slash is left, and {Name} loses only
    // the last extension, so read.me.txt gives "read.me". The other three are refused:
    // "{Dir}/../../x" starts in d, where the first ".." leads to the top and the second above it.
    const struct {
        const char* rename;
        bool junk;
        const char* entry; // "" = skipped with a log line
    } cases[] = {
        {"{Dir}/{Name}.bak", true, "read.me.bak"},
        {"//{Path}", false, "d/read.me.txt"},
        {"../{Name}", false, ""},
        {"{Dir}/../../x", false, ""},
        {"C:/{Name}", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rename);
        QFile::remove(zipPath());
        m_reporter.lines.clear();
        BuildArchiveList archives;
        ScanParams p = params(QStringLiteral("d/*.txt"));
        p.zipFiles = &archives;
        p.rename = QString::fromUtf8(c.rename);
        p.junkPath = c.junk;
        scanSourceFiles(p);
        // An empty string begins with its terminating zero, so this test is false just for the
        // refused names.
        if (*c.entry) {
            EXPECT_EQ(entryNames(zipPath()), QStringList{QString::fromUtf8(c.entry)});
        } else {
            // An archive that would hold no entry is not written.
            EXPECT_FALSE(QFileInfo::exists(zipPath()));
            EXPECT_EQ(m_reporter.linesStartingWith(QStringLiteral("Skipped: ")).size(), 1);
            EXPECT_TRUE(m_reporter.zipLines().isEmpty());
        }
    }
}

// A letter and a colon count as a drive only at the very start of an entry name. "d/C:x" starts
// with a folder and "12:30.log" with two digits, so both are kept; "C:x" at the top is refused,
// and the rest of the scan goes on.
TEST_F(Scan, ColonInANameIsKeptOnlyADriveAtTheStartIsRefused) {
    for (const char* f : {"notes:1.txt", "12:30.log", "d/C:x", "C:x"})
        ASSERT_FALSE(makeFile(m_src, QString::fromUtf8(f)).isEmpty());
    ScanParams p = params(QStringLiteral("*"));
    p.subFolders = true;
    scanSourceFiles(p);
    // Left unsorted on purpose: the top folder's files come by name, then those of its sub folder.
    EXPECT_EQ(entryNames(zipPath()),
              (QStringList{QStringLiteral("12:30.log"), QStringLiteral("notes:1.txt"),
                           QStringLiteral("d/C:x")}));
    EXPECT_EQ(m_reporter.linesStartingWith(QStringLiteral("Skipped: ")),
              QStringList{QStringLiteral("Skipped: ") + m_src +
                          QStringLiteral("/C:x (The entry name \"C:x\" must not name a drive.)")});
}

// Sets a file's modification and access times to the nanosecond.
void setFileTimes(const QString& path, qint64 seconds, long nanoseconds) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << path.toStdString();
}

// An update rewrites only the entries of the files it reads again: the
// others keep their records, times and modes included, byte for byte.
TEST_F(Scan, UpdateCarriesUntouchedEntriesByteForByte) {
    // An executable script with a time finer than a second gives the entry a mode and a time that
    // a careless rewrite would lose.
    const QString script = makeFile(m_src, QStringLiteral("run.sh"), "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(
        script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    setFileTimes(script, 1'600'000'000, 123'456'789);
    scanSourceFiles(params(QStringLiteral("*")));
    AesZipArchive first;
    first.loadFromFile(zipPath());
    ASSERT_EQ(first.count(), 1);
    // The upper 16 bits hold the Unix mode: 0100000 for a regular file plus 0755 for the
    // permissions set above, where the owner has 7 and group and others have 5 each.
    EXPECT_EQ(first.centralDirectory[0].externalFileAttributes >> 16, 0100755u);
    EXPECT_FALSE(
        ZipArchive::extraBlock(first.centralDirectory[0].extrafield, ZipArchive::kNtfsExtraId)
            .isEmpty());

    makeFile(m_src, QStringLiteral("new.txt"), "new");
    BuildArchiveList archives;
    // The pattern names the new file alone, so run.sh is not read again and its entry can only
    // come from the old archive.
    ScanParams p = params(QStringLiteral("new.txt"));
    p.zipFiles = &archives;
    scanSourceFiles(p);
    AesZipArchive updated;
    updated.loadFromFile(zipPath());
    ASSERT_EQ(updated.count(), 2);
    QByteArray before, after;
    // Each record is written to an empty buffer with the same last argument, so any difference
    // comes from the entries themselves. Hex makes a mismatch readable in the test output.
    ZipArchive::appendLocalRecord(before, first.files[0], 0);
    ZipArchive::appendLocalRecord(after, updated.files[0], 0);
    EXPECT_EQ(after.toHex(), before.toHex());
    EXPECT_EQ(updated.files[0].compressedData, first.files[0].compressedData);
    EXPECT_EQ(updated.centralDirectory[0].extrafield, first.centralDirectory[0].extrafield);
    EXPECT_EQ(updated.centralDirectory[0].externalFileAttributes,
              first.centralDirectory[0].externalFileAttributes);
    EXPECT_EQ(updated.centralDirectory[0].versionMadeBy, first.centralDirectory[0].versionMadeBy);
}

TEST_F(Scan, OutputFolderInsideSourceNeverHoldsItself) {
    makeFile(m_src, "a.txt");
    makeFile(m_src, "b/c.txt");
    // Has to come before params() and zipPath() are called, since both build their paths from
    // m_out.
    m_out = m_src + QStringLiteral("/out");
    for (int round = 0; round < 2; ++round) {
        BuildArchiveList archives;
        ScanParams p = params(QStringLiteral("**/*"));
        p.zipFiles = &archives;
        scanSourceFiles(p);
    }
    EXPECT_EQ(sorted(entryNames(zipPath())), sorted({"a.txt", "b/c.txt"}));
}

TEST_F(Scan, LinkToAnAncestorIsNotEntered) {
    makeFile(m_src, "a.txt");
    makeFile(m_src, "s/b.txt");
    // Three links: "up" leads to the source folder, "root" to the test's root folder, and "side"
    // to s, which is not above it. Inside side the first two are met again and must be refused
    // there as well.
    ASSERT_EQ(::symlink(m_src.toUtf8().constData(), (m_src + "/s/up").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(m_root.toUtf8().constData(), (m_src + "/s/root").toUtf8().constData()), 0);
    ASSERT_EQ(
        ::symlink((m_src + "/s").toUtf8().constData(), (m_src + "/side").toUtf8().constData()), 0);
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "**" : "sub folders");
        QFile::remove(zipPath());
        BuildArchiveList archives;
        ScanParams p = params(deep ? QStringLiteral("**/*.txt") : QStringLiteral("*.txt"));
        p.subFolders = !deep;
        p.zipFiles = &archives;
        scanSourceFiles(p);
        // "side" links to a folder that is no ancestor: entered, once.
        EXPECT_EQ(sorted(entryNames(zipPath())), sorted({"a.txt", "s/b.txt", "side/b.txt"}));
        EXPECT_FALSE(m_reporter.linesStartingWith(QStringLiteral("Skipped link: ")).isEmpty());
    }
}

// Not a skipped level: with no archive made, the project must fail rather
// than end "Completed.".
TEST_F(Scan, ArchiveFolderThatCannotBeCreatedFailsTheBuild) {
    makeFile(m_src, "a.txt");
    makeFile(m_src, "s/b.txt");
    makeFile(m_src, "t/c.txt");
    // A file stands where the archive path needs a folder, so blocker/x cannot be created whatever
    // the permissions are.
    makeFile(m_root, "blocker", "a file, not a folder");
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "**" : "sub folders");
        m_reporter.lines.clear();
        BuildArchiveList archives;
        ScanParams p = params(deep ? QStringLiteral("**/*.txt") : QStringLiteral("*.txt"),
                              m_root + QStringLiteral("/blocker/x/a.zip"));
        p.subFolders = !deep;
        p.zipFiles = &archives;
        try {
            scanSourceFiles(p);
            // ADD_FAILURE records the failure without leaving the test, so the other kind of
            // pattern is still tried.
            ADD_FAILURE() << "no error";
        } catch (const EBuildError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      "Unable to create zip directory: " + m_root + "/blocker/x");
        }
        // The error comes before any file is logged as added, and no level of the walk turns it
        // into a log line.
        EXPECT_EQ(m_reporter.lines, QStringList());
    }
}

TEST_F(Scan, ExistingArchiveThatCannotBeReadWholeIsLeftAlone) {
    ASSERT_TRUE(QDir().mkpath(m_out));
    // Starts with the signature of a local file header, but what follows is no readable record.
    // The scan has to stop on it rather than take the file for an empty archive and replace it.
    const QByteArray damaged = QByteArray("PK\x03\x04", 4) + QByteArray(40, '\x01');
    ASSERT_TRUE(qxtest::writeBytes(zipPath(), damaged));
    makeFile(m_src, "a.txt");
    EXPECT_THROW(scanSourceFiles(params(QStringLiteral("*.txt"))), EZipFileIncomplete);
    EXPECT_EQ(qxtest::readBytes(zipPath()), damaged);
}

TEST_F(Scan, PasswordLongerThanTheEncryptionAcceptsLeavesTheArchive) {
    writeOldArchive({{"keep.txt", "keep"}});
    const QByteArray before = qxtest::readBytes(zipPath());
    makeFile(m_src, "a.txt");
    ScanParams p = params(QStringLiteral("*.txt"));
    // The error is raised before the archive on disk is touched; the byte comparison below would
    // show even a rewrite with the same entries.
    p.password = QString(129, u'p');
    EXPECT_THROW(scanSourceFiles(p), EEncryptError);
    EXPECT_EQ(qxtest::readBytes(zipPath()), before);
}

// The scan's archives opened by other readers, started as processes: kept
// out of the ThreadSanitizer stage, which cannot follow a fork (see the
// suite's CMakeLists).
class ScanReaders : public Scan {};

// Every entry is AE-2 (method 99, vendor version 2 in the 0x9901 field) and
// 7-Zip tests and extracts the archive with the password, refusing a wrong one.
TEST_F(ScanReaders, PasswordMakesEveryEntryAe2ThatSevenZipOpens) {
    const QByteArray big(100000, 'q');
    makeFile(m_src, "a.txt", "alpha");
    makeFile(m_src, "sub/b.bin", big);
    makeFile(m_src, "sub/empty", "");
    // Umlauts and a space: the scan and 7-Zip must turn the same typed text into the same key.
    const QString password = QStringLiteral("pässwörd 1");
    ScanParams p = params(QStringLiteral("*"));
    p.subFolders = true;
    p.password = password;
    scanSourceFiles(p);

    AesZipArchive z;
    z.loadFromFile(zipPath());
    ASSERT_EQ(z.count(), 3);
    for (int i = 0; i < z.count(); ++i) {
        const auto& h = z.files[std::size_t(i)].commonFileHeader;
        EXPECT_EQ(h.compressionMethod, 99);
        // Bit 0 of the general purpose flags marks an entry as encrypted.
        EXPECT_TRUE(h.generalPurposeBitFlag & 1);
        const QByteArray extra = z.files[std::size_t(i)].extrafield;
        // Two bytes of id, two of size and seven of data make eleven. Numbers are stored low byte
        // first, so 0x9901 reads 01 99, and the vendor version sits at offset 4, just after id and
        // size.
        ASSERT_GE(extra.size(), 11);
        EXPECT_EQ(extra.left(2), QByteArray("\x01\x99", 2));
        EXPECT_EQ(extra.mid(4, 2), QByteArray("\x02\x00", 2)) << "AE-2";
    }

    const auto test = qxtest::build::run(QStringLiteral("7zz"), {"t", "-p" + password, zipPath()});
    EXPECT_EQ(test.exitCode, 0) << test.output.constData();
    const QString x = m_root + QStringLiteral("/x");
    const auto extract =
        qxtest::build::run(QStringLiteral("7zz"), {"x", "-p" + password, "-o" + x, zipPath()});
    ASSERT_EQ(extract.exitCode, 0) << extract.output.constData();
    EXPECT_EQ(qxtest::readBytes(x + "/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(qxtest::readBytes(x + "/sub/b.bin"), big);
    // Without this check, an archive that opens with any password would pass the two runs above.
    const auto wrong = qxtest::build::run(QStringLiteral("7zz"), {"t", "-pwrong", zipPath()});
    EXPECT_NE(wrong.exitCode, 0);
}

// What each reader restores of an entry's mode and modification time:
// unzip and bsdtar (libarchive 3.6) read the extended timestamp, whole
// seconds; 7-Zip reads the NTFS block first, to 100 ns. Dates outside the
// DOS range (1975) and past 2038 (2100) come back as well. unzip cannot
// open AES entries.
struct ModeTimeReader {
    const char* name;
    const char* program;
    qint64 stepNs; // the precision the reader restores
    bool opensAes;
    // A plain function pointer: the lambdas in the table may capture nothing, so archive, folder
    // and password all come in as arguments.
    QStringList (*args)(const QString& archive, const QString& folder, const QString& password);
};

const ModeTimeReader kModeTimeReaders[] = {
    {"unzip", "unzip", 1'000'000'000, false,
     [](const QString& a, const QString& f, const QString&) {
         return QStringList{"-q", a, "-d", f};
     }},
    {"7zz", "7zz", 100, true,
     [](const QString& a, const QString& f, const QString& p) {
         return QStringList{"x", "-y", "-p" + p, "-o" + f, a};
     }},
    {"bsdtar", "bsdtar", 1'000'000'000, true,
     [](const QString& a, const QString& f, const QString& p) {
         // bsdtar changes into the folder given with -C and does not create it.
         QDir().mkpath(f);
         QStringList args{"-x", "-f", a, "-C", f};
         if (!p.isEmpty())
             args << "--passphrase" << p;
         return args;
     }},
};

TEST_F(ScanReaders, ModesAndTimesComeBackThroughEachReader) {
    struct SourceFile {
        const char* name;
        QFile::Permissions permissions;
        qint64 seconds;
        long nanoseconds;
    };
    const auto rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto rwx = rw | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // Every time has a part below the second, so what a reader cuts off shows up in the
    // comparison.
    const SourceFile sources[] = {
        {"run.sh", rwx, 1'614'834'367, 123'456'789},
        {"data.txt", rw, 1'668'258'855, 987'654'321},
        {"old.txt", rw, QDateTime(QDate(1975, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(),
         500'000'000},
        {"future.txt", rw, QDateTime(QDate(2100, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(),
         250'000'000},
    };
    for (const SourceFile& f : sources) {
        // Each file holds its own name, so contents that were swapped between entries would be
        // noticed.
        const QString path = makeFile(m_src, QString::fromUtf8(f.name), f.name);
        ASSERT_TRUE(QFile::setPermissions(path, f.permissions));
        setFileTimes(path, f.seconds, f.nanoseconds);
    }
    int readersRun = 0;
    for (const QString& password : {QString(), QStringLiteral("s3cret")}) {
        const QString archive = zipPath(password.isEmpty() ? "plain.zip" : "aes.zip");
        BuildArchiveList archives;
        ScanParams p = params(QStringLiteral("*"), QFileInfo(archive).fileName());
        p.zipFiles = &archives;
        p.password = password;
        scanSourceFiles(p);
        for (const ModeTimeReader& r : kModeTimeReaders) {
            if (!password.isEmpty() && !r.opensAes)
                continue;
            // A reader that is not installed is passed over. The test is skipped only if none
            // could run; otherwise it rests on those that did.
            if (QStandardPaths::findExecutable(QString::fromUtf8(r.program)).isEmpty())
                continue;
            ++readersRun;
            SCOPED_TRACE(std::string(r.name) + (password.isEmpty() ? " plain" : " AES"));
            // A folder for each reader and each kind of archive, so no reader unpacks over files
            // left by another.
            const QString folder = m_root + "/x-" + r.name + (password.isEmpty() ? "" : "-aes");
            const auto run =
                qxtest::build::run(QString::fromUtf8(r.program), r.args(archive, folder, password));
            ASSERT_EQ(run.exitCode, 0) << run.output.constData();
            for (const SourceFile& f : sources) {
                const QString out = folder + u'/' + QString::fromUtf8(f.name);
                const Platform::FileStamp stamp = Platform::getFileStamp(out);
                EXPECT_EQ(qxtest::readBytes(out), QByteArray(f.name)) << f.name;
                const Platform::FileStamp source =
                    Platform::getFileStamp(m_src + u'/' + QString::fromUtf8(f.name));
                // The mask leaves out the file type bits and compares the permissions with those
                // the source file really has.
                EXPECT_EQ(stamp.mode & 07777, source.mode & 07777) << f.name;
                const qint64 ns = f.seconds * 1'000'000'000 + f.nanoseconds;
                // Rounds down to the reader's step: for run.sh the 123,456,789 ns become
                // 123,456,700 with 7-Zip's 100 ns and 0 with whole seconds. All the dates lie
                // after 1970, so the remainder is never negative, and even the year 2100, about
                // 4.1e18 ns, fits into 64 bits.
                EXPECT_EQ(stamp.modifiedNs, ns - ns % r.stepNs) << f.name;
            }
        }
    }
    if (readersRun == 0)
        GTEST_SKIP() << "none of unzip, 7zz and bsdtar is installed";
}

// Plain archives as another reader sees them: "/" between folders, a
// non-ASCII name in UTF-8, the file's own time stamp.
TEST_F(ScanReaders, PythonZipfileReadsNamesAndTimes) {
    const QString file = makeFile(m_src, QStringLiteral("d/é/f.txt"), "data");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The even second survives the two-second steps of the DOS time, which is the field
        // Python's date_time shows.
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2019, 12, 31), QTime(23, 58, 10)),
                                  QFileDevice::FileModificationTime));
    }
    scanSourceFiles(params(QStringLiteral("**/*.txt")));
    // testzip returns None when every checksum is right; otherwise the assert ends Python with a
    // nonzero exit code. The text is written as encoded bytes, so the result does not depend on
    // the console's locale.
    const auto r = qxtest::build::run(
        QStringLiteral("python3"), {"-c",
                                    "import sys,zipfile\n"
                                    "z=zipfile.ZipFile(sys.argv[1])\n"
                                    "assert z.testzip() is None\n"
                                    "for i in z.infolist(): sys.stdout.buffer.write(('%s %s %s' % "
                                    "(i.filename, i.date_time, z.read(i).decode())).encode())\n",
                                    zipPath()});
    ASSERT_EQ(r.exitCode, 0) << r.output.constData();
    // Python decodes the name as UTF-8 only when bit 11 is set.
    EXPECT_EQ(QString::fromUtf8(r.output.trimmed()),
              QStringLiteral("d/é/f.txt (2019, 12, 31, 23, 58, 10) data"));
}

} // namespace
