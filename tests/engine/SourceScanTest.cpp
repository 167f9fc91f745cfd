#include "BuildTestSupport.h"

#include "engine/BuildErrors.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "platform/Platform.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QxTestSupport.h"

#include <unistd.h>

namespace {

using buildtest::EntryNames;
using buildtest::MakeFile;
using buildtest::Sorted;

class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Root = m_dir.path();
        Src = Root + QStringLiteral("/src");
        Out = Root + QStringLiteral("/out");
        QDir().mkpath(Src);
    }

    // One scan with the defaults a test does not care about; Zip is the
    // archive-name template, relative names going into Out.
    TScanParams Params(const QString& Pattern, const QString& Zip = QStringLiteral("a.zip")) {
        TScanParams p;
        p.Pattern = Pattern;
        p.BaseFolder = Src;
        p.Excludes = &Excludes;
        p.ZIPFiles = &Archives;
        p.ZIPFileTemplate = ResolveArchiveNameTemplate(Zip, Out, QStringLiteral("P"), QString());
        p.Reporter = &Reporter;
        return p;
    }

    QString ZipPath(const QString& Name = QStringLiteral("a.zip")) const { return Out + u'/' + Name; }

    QTemporaryDir m_dir;
    QString Root, Src, Out;
    TExcludeList Excludes;
    TBuildArchiveList Archives;
    buildtest::TRecordingReporter Reporter;
};

// Which files a pattern reaches, as a table over one tree.
struct PatternCase {
    const char* Name;
    const char* Pattern;
    bool SubFolders;
    QStringList Expected;   // entry names; empty = no archive written
};

class Patterns : public Scan, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Patterns, ReachExactlyTheseFiles) {
    for (const char* f : {"top.dll", "lib1/a.dll", "lib1/deep/b.dll", "libz/c.dll", "other/d.dll",
                          "docs/x/1.txt", "docs/x/y/2.txt", "docs/readme.md", "v1/bin/a.exe", "v1/a.exe",
                          "v1/bin/sub/s.exe", "v2/bin/b.exe", "w1/bin/c.exe", "v?/bin/q.exe", ".hidden.txt",
                          ".git/h.txt", "docs/.cache/c.txt", "docs/x/.h.txt"})
        ASSERT_FALSE(MakeFile(Src, QString::fromUtf8(f)).isEmpty());
    const PatternCase& c = GetParam();
    TScanParams p = Params(QString::fromUtf8(c.Pattern));
    p.SubFolders = c.SubFolders;
    ScanSourceFiles(p);
    if (c.Expected.isEmpty()) {
        EXPECT_FALSE(Platform::FileExists(ZipPath()));
        EXPECT_TRUE(Reporter.ZipLines().isEmpty());
    } else {
        EXPECT_EQ(Sorted(EntryNames(ZipPath())), Sorted(c.Expected));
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
    {"OneLevelWithSubFolders", "v*/bin/*.exe", true,
     {"v1/bin/a.exe", "v1/bin/sub/s.exe", "v2/bin/b.exe", "v?/bin/q.exe"}},
    {"QuestionMarkInFolderIsLiteral", "v?/bin/*.exe", false, {"v?/bin/q.exe"}},
    {"SubFoldersFromTop", "*.dll", true, {"top.dll", "lib1/a.dll", "lib1/deep/b.dll", "libz/c.dll", "other/d.dll"}},
    {"TrailingSeparatorScansNothing", "docs/", true, {}},
    {"HiddenNeverMatched", ".hidden.txt", false, {}},
};
INSTANTIATE_TEST_SUITE_P(Tree, Patterns, ::testing::ValuesIn(kPatterns),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(Scan, ExclusionsOfFilesAndFoldersAreLogged) {
    MakeFile(Src, "a.bak");
    MakeFile(Src, "a.tmp");
    MakeFile(Src, "a*b");
    MakeFile(Src, "axb");
    MakeFile(Src, "obj");
    MakeFile(Src, "Obj/in.txt");
    MakeFile(Src, "sub/OBJ/in.txt");
    MakeFile(Src, "sub/keep.txt");
    AddExcludeMasks(QStringLiteral("*.bak; *.tmp;a**b;obj"), Excludes);
    TScanParams p = Params(QStringLiteral("*"));
    p.SubFolders = true;
    ScanSourceFiles(p);
    EXPECT_EQ(Sorted(EntryNames(ZipPath())), Sorted({"a.tmp", "axb", "sub/keep.txt"}));
    const QStringList excluded = Reporter.LinesStartingWith(QStringLiteral("Excluded: "));
    EXPECT_EQ(Sorted(excluded), Sorted({
                                    "Excluded: " + Src + "/a.bak (a.bak)",
                                    "Excluded: " + Src + "/a*b (a*b)",
                                    "Excluded: " + Src + "/obj (obj)",
                                    "Excluded: " + Src + "/Obj/* (Obj)",
                                    "Excluded: " + Src + "/sub/OBJ/* (OBJ)",
                                }));
}

TEST_F(Scan, LogAndStatusLinesAreWordedAsTheUserSeesThem) {
    MakeFile(Src, "d/x.txt");
    ScanSourceFiles(Params(QStringLiteral("d/*.txt")));
    EXPECT_EQ(Reporter.Lines, QStringList{"ZIP: " + Src + "/d/x.txt (d/x.txt => " + ZipPath() + ")"});
    EXPECT_EQ(Reporter.Status, (QStringList{"Scanning: " + Src + "/d/*.txt", "Scanning: x.txt"}));
}

TEST_F(Scan, TwoPatternsOneArchiveOverwriteDeletesOnce) {
    ASSERT_TRUE(QDir().mkpath(Out));
    {
        TZipFileEx old;
        old.AddFile("old.txt", 0);
        old.SetUncompressed(0, "old");
        old.SaveToFile(ZipPath());
    }
    MakeFile(Src, "one.txt");
    MakeFile(Src, "two.md");
    for (const char* pattern : {"*.txt", "*.md"}) {
        TScanParams p = Params(QString::fromUtf8(pattern));
        p.Overwrite = true;
        ScanSourceFiles(p);
    }
    EXPECT_EQ(Sorted(EntryNames(ZipPath())), Sorted({"one.txt", "two.md"}));
    EXPECT_EQ(Archives.Paths(), QStringList{ZipPath()});
}

// An existing entry is found whatever its separator and keeps its stored
// name; its content and time become the new file's.
TEST_F(Scan, OverwriteOffReplacesEntryInPlace) {
    for (const char* stored : {"doc/a.txt", "doc\\a.txt"}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(QDir().mkpath(Out));
        {
            TZipFileEx old;
            old.AddFile("first.txt", 0);
            old.SetUncompressed(0, "1");
            old.AddFile(stored, 0);
            old.SetUncompressed(1, "old content");
            old.SaveToFile(ZipPath());
        }
        const QString file = MakeFile(Src, "doc/a.txt", "new content");
        const QDateTime when(QDate(2021, 6, 15), QTime(10, 20, 30));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        TBuildArchiveList archives;
        TScanParams p = Params(QStringLiteral("doc/*.txt"));
        p.ZIPFiles = &archives;
        ScanSourceFiles(p);

        TZipFileEx z;
        z.LoadFromFile(ZipPath());
        ASSERT_EQ(z.Count(), 2);
        EXPECT_EQ(z.GetName(1), QByteArray(stored));
        EXPECT_EQ(z.GetUncompressed(1), QByteArray("new content"));
        EXPECT_EQ(z.GetDateTime(1), when);
        // By value: a reference to a packed field is misaligned (UBSan).
        EXPECT_EQ(uint32_t(z.Files[1].CommonFileHeader.LastModFileTimeDate),
                  uint32_t(z.CentralDirectory[1].CommonFileHeader.LastModFileTimeDate));
        QFile::remove(ZipPath());
    }
}

TEST_F(Scan, SrcDirGivesOneArchivePerFolder) {
    MakeFile(Src, "a.txt");
    MakeFile(Src, "x/b.txt");
    MakeFile(Src, "x/y/c.txt");
    MakeFile(Src, "x/y/d.txt");
    TScanParams p = Params(QStringLiteral("*.txt"), QStringLiteral("{SrcDir}/files.zip"));
    p.SubFolders = true;
    ScanSourceFiles(p);
    EXPECT_EQ(EntryNames(Src + "/files.zip"), QStringList{"a.txt"});
    EXPECT_EQ(EntryNames(Src + "/x/files.zip"), QStringList{"x/b.txt"});
    EXPECT_EQ(Sorted(EntryNames(Src + "/x/y/files.zip")), Sorted({"x/y/c.txt", "x/y/d.txt"}));
    EXPECT_EQ(Archives.Paths(), (QStringList{Src + "/files.zip", Src + "/x/files.zip", Src + "/x/y/files.zip"}));
    // A second build (overwrite off) finds the archives among the sources
    // and never adds one to itself.
    TBuildArchiveList again;
    p.ZIPFiles = &again;
    p.Pattern = QStringLiteral("*");
    ScanSourceFiles(p);
    EXPECT_EQ(Sorted(EntryNames(Src + "/x/files.zip")), Sorted({"x/b.txt"}));
}

TEST_F(Scan, RenameWithoutTagsKeepsTheLastFile) {
    MakeFile(Src, "a.txt", "A");
    MakeFile(Src, "b.txt", "B");
    MakeFile(Src, "c.txt", "C");
    TScanParams p = Params(QStringLiteral("*.txt"));
    p.Rename = QStringLiteral("same.txt");
    ScanSourceFiles(p);
    const QStringList zipLines = Reporter.ZipLines();
    ASSERT_EQ(zipLines.size(), 3);
    const QString lastFile = zipLines.last().mid(5).section(u' ', 0, 0);
    TZipFileEx z;
    z.LoadFromFile(ZipPath());
    ASSERT_EQ(z.Count(), 1);
    EXPECT_EQ(z.GetName(0), QByteArray("same.txt"));
    EXPECT_EQ(z.GetUncompressed(0), qxtest::ReadBytes(lastFile));
}

TEST_F(Scan, StopRequestAddsNoFurtherFileAndWritesNothing) {
    for (int i = 0; i < 6; ++i)
        MakeFile(Src, QStringLiteral("f%1.txt").arg(i));
    MakeFile(Src, "sub/g.txt");
    Reporter.StopAfterZipLines = 2;
    TScanParams p = Params(QStringLiteral("*.txt"));
    p.SubFolders = true;
    ScanSourceFiles(p);
    EXPECT_EQ(Reporter.ZipLines().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(ZipPath()));
}

TEST_F(Scan, AddedFilesListInOrderWithDuplicates) {
    MakeFile(Src, "a.txt");
    MakeFile(Src, "s/b.txt");
    ArchivedSources addedFiles;
    TScanParams p = Params(QStringLiteral("**/*.txt"));
    p.SubFolders = true;   // files below are reached twice
    p.AddedFiles = &addedFiles;
    ScanSourceFiles(p);
    QStringList added;
    for (const ArchivedSources::Item& item : addedFiles.Files())
        added.append(item.File);
    const QStringList zipLines = Reporter.ZipLines();
    QStringList fromLog;
    for (const QString& l : zipLines)
        fromLog.append(l.mid(5).section(QStringLiteral(" ("), 0, 0));
    // s/b.txt went to its entry twice; it counts once, where it was added last.
    fromLog.removeAt(fromLog.indexOf(Src + "/s/b.txt"));
    EXPECT_EQ(added, fromLog);
    EXPECT_EQ(added.count(Src + "/s/b.txt"), 1);
    EXPECT_EQ(Sorted(EntryNames(ZipPath())), Sorted({"a.txt", "s/b.txt"}));
}

TEST_F(Scan, EntryNamesNeverClimbOut) {
    MakeFile(Src, "d/read.me.txt");
    const struct {
        const char* Rename;
        bool Junk;
        const char* Entry;   // "" = skipped with a log line
    } cases[] = {
        {"{Dir}/{Name}.bak", true, "read.me.bak"},
        {"//{Path}", false, "d/read.me.txt"},
        {"../{Name}", false, ""},
        {"{Dir}/../../x", false, ""},
        {"C:/{Name}", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rename);
        QFile::remove(ZipPath());
        Reporter.Lines.clear();
        TBuildArchiveList archives;
        TScanParams p = Params(QStringLiteral("d/*.txt"));
        p.ZIPFiles = &archives;
        p.Rename = QString::fromUtf8(c.Rename);
        p.JunkPath = c.Junk;
        ScanSourceFiles(p);
        if (*c.Entry) {
            EXPECT_EQ(EntryNames(ZipPath()), QStringList{QString::fromUtf8(c.Entry)});
        } else {
            // An archive that would hold no entry is not written.
            EXPECT_FALSE(QFileInfo::exists(ZipPath()));
            EXPECT_EQ(Reporter.LinesStartingWith(QStringLiteral("Skipped: ")).size(), 1);
            EXPECT_TRUE(Reporter.ZipLines().isEmpty());
        }
    }
}

TEST_F(Scan, OutputFolderInsideSourceNeverHoldsItself) {
    MakeFile(Src, "a.txt");
    MakeFile(Src, "b/c.txt");
    Out = Src + QStringLiteral("/out");
    for (int round = 0; round < 2; ++round) {
        TBuildArchiveList archives;
        TScanParams p = Params(QStringLiteral("**/*"));
        p.ZIPFiles = &archives;
        ScanSourceFiles(p);
    }
    EXPECT_EQ(Sorted(EntryNames(ZipPath())), Sorted({"a.txt", "b/c.txt"}));
}

TEST_F(Scan, LinkToAnAncestorIsNotEntered) {
    MakeFile(Src, "a.txt");
    MakeFile(Src, "s/b.txt");
    ASSERT_EQ(::symlink(Src.toUtf8().constData(), (Src + "/s/up").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(Root.toUtf8().constData(), (Src + "/s/root").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink((Src + "/s").toUtf8().constData(), (Src + "/side").toUtf8().constData()), 0);
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "**" : "sub folders");
        QFile::remove(ZipPath());
        TBuildArchiveList archives;
        TScanParams p = Params(deep ? QStringLiteral("**/*.txt") : QStringLiteral("*.txt"));
        p.SubFolders = !deep;
        p.ZIPFiles = &archives;
        ScanSourceFiles(p);
        // "side" links to a folder that is no ancestor: entered, once.
        EXPECT_EQ(Sorted(EntryNames(ZipPath())), Sorted({"a.txt", "s/b.txt", "side/b.txt"}));
        EXPECT_FALSE(Reporter.LinesStartingWith(QStringLiteral("Skipped link: ")).isEmpty());
    }
}

TEST_F(Scan, ArchiveFolderThatCannotBeCreatedEndsTheLevelOnly) {
    MakeFile(Src, "a.txt");
    MakeFile(Src, "s/b.txt");
    MakeFile(Src, "t/c.txt");
    MakeFile(Root, "blocker", "a file, not a folder");
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "**" : "sub folders");
        Reporter.Lines.clear();
        TBuildArchiveList archives;
        TScanParams p = Params(deep ? QStringLiteral("**/*.txt") : QStringLiteral("*.txt"),
                               Root + QStringLiteral("/blocker/x/a.zip"));
        p.SubFolders = !deep;
        p.ZIPFiles = &archives;
        ScanSourceFiles(p);
        // Neither the sub folders nor the wildcard folders of that level run.
        EXPECT_EQ(Reporter.Lines, QStringList{"Unable to create zip directory: " + Root + "/blocker/x"});
        EXPECT_EQ(archives.Paths(), QStringList{Root + "/blocker/x/a.zip"});
    }
}

TEST_F(Scan, ExistingArchiveThatCannotBeReadWholeIsLeftAlone) {
    ASSERT_TRUE(QDir().mkpath(Out));
    const QByteArray damaged = QByteArray("PK\x03\x04", 4) + QByteArray(40, '\x01');
    ASSERT_TRUE(qxtest::WriteBytes(ZipPath(), damaged));
    MakeFile(Src, "a.txt");
    EXPECT_THROW(ScanSourceFiles(Params(QStringLiteral("*.txt"))), EZipFileIncomplete);
    EXPECT_EQ(qxtest::ReadBytes(ZipPath()), damaged);
}

TEST_F(Scan, PasswordLongerThanTheEncryptionAcceptsLeavesTheArchive) {
    ASSERT_TRUE(QDir().mkpath(Out));
    {
        TZipFileEx old;
        old.AddFile("keep.txt", 0);
        old.SetUncompressed(0, "keep");
        old.SaveToFile(ZipPath());
    }
    const QByteArray before = qxtest::ReadBytes(ZipPath());
    MakeFile(Src, "a.txt");
    TScanParams p = Params(QStringLiteral("*.txt"));
    p.Password = QString(129, u'p');
    EXPECT_THROW(ScanSourceFiles(p), EEncryptError);
    EXPECT_EQ(qxtest::ReadBytes(ZipPath()), before);
}

// Every entry is AE-2 (method 99, vendor version 2 in the 0x9901 field) and
// 7-Zip tests and extracts the archive with the password, refusing a wrong one.
TEST_F(Scan, PasswordMakesEveryEntryAe2ThatSevenZipOpens) {
    const QByteArray big(100000, 'q');
    MakeFile(Src, "a.txt", "alpha");
    MakeFile(Src, "sub/b.bin", big);
    MakeFile(Src, "sub/empty", "");
    const QString password = QStringLiteral("pässwörd 1");
    TScanParams p = Params(QStringLiteral("*"));
    p.SubFolders = true;
    p.Password = password;
    ScanSourceFiles(p);

    TZipFileEx z;
    z.LoadFromFile(ZipPath());
    ASSERT_EQ(z.Count(), 3);
    for (int i = 0; i < z.Count(); ++i) {
        const auto& h = z.Files[std::size_t(i)].CommonFileHeader;
        EXPECT_EQ(h.CompressionMethod, 99);
        EXPECT_TRUE(h.GeneralPurposeBitFlag & 1);
        const QByteArray extra = z.Files[std::size_t(i)].extrafield;
        ASSERT_GE(extra.size(), 11);
        EXPECT_EQ(extra.left(2), QByteArray("\x01\x99", 2));
        EXPECT_EQ(extra.mid(4, 2), QByteArray("\x02\x00", 2)) << "AE-2";
    }

    const auto test = buildtest::Run(QStringLiteral("7zz"), {"t", "-p" + password, ZipPath()});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.constData();
    const QString x = Root + QStringLiteral("/x");
    const auto extract = buildtest::Run(QStringLiteral("7zz"), {"x", "-p" + password, "-o" + x, ZipPath()});
    ASSERT_EQ(extract.ExitCode, 0) << extract.Output.constData();
    EXPECT_EQ(qxtest::ReadBytes(x + "/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(qxtest::ReadBytes(x + "/sub/b.bin"), big);
    const auto wrong = buildtest::Run(QStringLiteral("7zz"), {"t", "-pwrong", ZipPath()});
    EXPECT_NE(wrong.ExitCode, 0);
}

// Plain archives as another reader sees them: "/" between folders, a
// non-ASCII name in UTF-8, the file's own time stamp.
TEST_F(Scan, PythonZipfileReadsNamesAndTimes) {
    const QString file = MakeFile(Src, QStringLiteral("d/é/f.txt"), "data");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2019, 12, 31), QTime(23, 58, 10)), QFileDevice::FileModificationTime));
    }
    ScanSourceFiles(Params(QStringLiteral("**/*.txt")));
    const auto r = buildtest::Run(QStringLiteral("python3"),
                                  {"-c",
                                   "import sys,zipfile\n"
                                   "z=zipfile.ZipFile(sys.argv[1])\n"
                                   "assert z.testzip() is None\n"
                                   "for i in z.infolist(): sys.stdout.buffer.write(('%s %s %s' % (i.filename, i.date_time, z.read(i).decode())).encode())\n",
                                   ZipPath()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.constData();
    // Python decodes the name as UTF-8 only when bit 11 is set.
    EXPECT_EQ(QString::fromUtf8(r.Output.trimmed()), QStringLiteral("d/é/f.txt (2019, 12, 31, 23, 58, 10) data"));
}

} // namespace
