// A build is all or nothing: whatever ends it early (a stop, a file it cannot
// read, a version it must refuse, an archive it must not update) leaves every
// archive it would have replaced byte for byte, deletes no source and makes
// no history. And what it does write holds every file it logged: two names
// that differ only in letter case are two entries, and a source is deleted
// only when its own bytes are in the committed archive.

#include "FaultSupport.h"

#include "engine/BuildErrors.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>

#include <sys/stat.h>

#include <functional>

namespace {

using namespace qxtest::fault;

using DeleteAddedFiles = ArchiveBesideSourceTest;
using NamesDifferingInCase = ArchiveBesideSourceTest;

// Entry name -> content, read by Python's zipfile (a reader of its own).
QMap<QString, QByteArray> readWithPython(const QString& archive) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "for i in z.infolist():\n"
                            "    d = z.read(i)\n"
                            "    sys.stdout.write('%s\\t%s\\n' % (i.filename, d.hex()))\n"),
             archive});
    p.waitForFinished(60000);
    QMap<QString, QByteArray> r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            r.insert(QString::fromUtf8(line.left(tab)), QByteArray::fromHex(line.mid(tab + 1)));
    }
    return r;
}

struct Rebuild {
    QTemporaryDir dir;
    QString src;
    QString out;

    Rebuild() {
        src = dir.path() + QStringLiteral("/src");
        out = dir.path() + QStringLiteral("/out");
        QDir().mkpath(out);
        for (const char* n : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt"})
            makeFile(src, QString::fromLatin1(n));
    }
    // One archive per file name ({SrcName}), so a build has several to lose.
    std::unique_ptr<Project> project() const {
        auto p = makeProject(src, out + QStringLiteral("/{SrcName}.zip"));
        p->setOverwrite(true);
        p->setDeleteAddedFiles(true);
        return p;
    }
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> r;
        for (const QString& n :
             QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            r.insert(n, qxtest::readBytes(out + u'/' + n));
        return r;
    }
    int sources() const {
        int n = 0;
        for (const char* f : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt"})
            n += QFile::exists(src + u'/' + QString::fromLatin1(f));
        return n;
    }
};

struct EndCase {
    const char* name;
    // Prepares the rebuild after the first build; returns the error the
    // rebuild must end with ("" = it succeeds but writes nothing).
    std::function<std::string(Rebuild&, Project&, RecordingReporter&)> arrange;
};

class EndedEarly : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndedEarly, EveryOldArchiveStaysAndNothingIsDeletedOrRecorded) {
    Rebuild r;
    {
        auto first = r.project();
        first->setDeleteAddedFiles(false);
        RecordingReporter reporter;
        ASSERT_EQ(buildError(*first, reporter), "");
        ASSERT_EQ(reporter.history.size(), 4u);
    }
    // Newer content, so that a replaced archive would show.
    for (const char* n : {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt"})
        makeFile(r.src, QString::fromLatin1(n), "changed");
    const auto before = r.snapshot();
    ASSERT_EQ(before.size(), 4);

    auto project = r.project();
    RecordingReporter reporter;
    const std::string expected = GetParam().arrange(r, *project, reporter);
    EXPECT_EQ(buildError(*project, reporter), expected);
    EXPECT_EQ(r.snapshot(), before);
    EXPECT_TRUE(reporter.history.empty());
    EXPECT_EQ(r.sources(), 4);
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Removing ")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndedEarly,
    ::testing::Values(EndCase{"StoppedAfterTwoFiles",
                              [](Rebuild&, Project&, RecordingReporter& Reporter) {
                                  Reporter.stopAfterZipLines = 2;
                                  return std::string("Stopped.");
                              }},
                      EndCase{"AFileItCannotRead",
                              [](Rebuild& R, Project&, RecordingReporter&) {
                                  // Reading /proc/self/mem from its start fails (EIO) even for
                                  // root.
                                  QFile::link(QStringLiteral("/proc/self/mem"),
                                              R.src + QStringLiteral("/sub/zz.txt"));
                                  return std::string("Cannot read \"") + R.src.toStdString() +
                                         "/sub/zz.txt\": Input/output error";
                              }},
                      EndCase{"EveryFileSkipped",
                              [](Rebuild&, Project& P, RecordingReporter&) {
                                  P.patterns()[0].rename = QStringLiteral("../{Name}");
                                  return std::string();
                              }},
                      EndCase{"SourceFolderGone",
                              [](Rebuild& R, Project& P, RecordingReporter&) {
                                  P.setSourceFolder(R.src + QStringLiteral("-moved"));
                                  return "Source folder \"" + R.src.toStdString() +
                                         "-moved\" doesn't exist.";
                              }}),
    [](const auto& I) { return std::string(I.param.name); });

TEST_F(NamesDifferingInCase, AreTwoEntriesEachWithItsOwnBytesAndBothSourcesGoOnlyOnceArchived) {
    const QString archive = dir.path() + QStringLiteral("/out.zip");
    makeFile(src, QStringLiteral("Read.txt"), "upper");
    makeFile(src, QStringLiteral("read.txt"), "lower");
    makeFile(src, QStringLiteral("Index.html"), "<p>upper</p>");
    makeFile(src, QStringLiteral("index.html"), "<p>lower</p>");
    auto project = makeProject(src, archive);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");
    const QString first = dir.path() + QStringLiteral("/first.zip");
    ASSERT_TRUE(QFile::copy(archive, first));
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Removing ")).size(), 4);
    EXPECT_TRUE(QDir(src).entryList(QDir::Files).isEmpty());

    // Updating: an entry of the other case is a new entry; the old one stays.
    makeFile(src, QStringLiteral("READ.TXT"), "shout");
    auto update = makeProject(src, archive);
    RecordingReporter second;
    ASSERT_EQ(buildError(*update, second), "");

    // Python runs only now: a process forked before a build starts its
    // threads leaves ThreadSanitizer blind to their locks.
    const QMap<QString, QByteArray> expected{{"Read.txt", "upper"},
                                             {"read.txt", "lower"},
                                             {"Index.html", "<p>upper</p>"},
                                             {"index.html", "<p>lower</p>"}};
    EXPECT_EQ(readWithPython(first), expected);
    auto withNew = expected;
    withNew.insert(QStringLiteral("READ.TXT"), "shout");
    EXPECT_EQ(readWithPython(archive), withNew);
}

// Two files that go to one entry name (junk paths): the archive holds the
// later one, so only the later one may be deleted.
TEST_F(DeleteAddedFiles, AFileWhoseEntryAnotherFileTookStays) {
    const QString archive = dir.path() + QStringLiteral("/out.zip");
    makeFile(src, QStringLiteral("one/x.txt"), "first");
    makeFile(src, QStringLiteral("two/x.txt"), "second");
    auto project = makeProject(src, archive, QStringLiteral("one/x.txt"), false);
    project->patterns().push_back({.files = QStringLiteral("two/x.txt")});
    for (SourcePattern& pattern : project->patterns()) {
        pattern.subFolders = true;
        pattern.junkPath = true;
    }
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");
    EXPECT_EQ(readWithPython(archive), (QMap<QString, QByteArray>{{"x.txt", "second"}}));
    EXPECT_TRUE(QFile::exists(src + QStringLiteral("/one/x.txt")));
    EXPECT_FALSE(QFile::exists(src + QStringLiteral("/two/x.txt")));
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Removing ")),
              QStringList{QStringLiteral("Removing ") + src + QStringLiteral("/two/x.txt")});
}

struct VersionCase {
    const char* name;
    std::function<QString(const QString& folder)> makeVersionFile; // returns its path
    const char* errorPart;
};

class VersionFromFile : public ::testing::TestWithParam<VersionCase> {};

// A version read from a file never steers a path, and reading it never
// blocks or runs out of memory.
TEST_P(VersionFromFile, IsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/a/b/c/src");
    makeFile(src, QStringLiteral("f.txt"));
    const QString out = dir.path() + QStringLiteral("/a/b/c/out");
    auto project = makeProject(src, out + QStringLiteral("/{Ver}.zip"));
    project->setVerExtract(true);
    project->setVerRegExp(QStringLiteral("[^\\r\\n]+"));
    project->setVerFileName(GetParam().makeVersionFile(dir.path()));
    RecordingReporter reporter;
    const std::string error = buildError(*project, reporter);
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    QStringList written;
    QDirIterator it(dir.path(), {QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        written << it.next();
    EXPECT_EQ(written, QStringList());
    EXPECT_TRUE(reporter.history.empty());
}

QString versionText(const QString& folder, const QByteArray& text) {
    const QString path = folder + QStringLiteral("/version.txt");
    qxtest::writeBytes(path, text);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionFromFile,
    ::testing::Values(
        VersionCase{"ClimbsOut",
                    [](const QString& F) { return versionText(F, "x/../../../escaped\n"); },
                    "it holds a path separator"},
        VersionCase{"Backslash", [](const QString& F) { return versionText(F, "1.0\\..\\..\n"); },
                    "it holds a path separator"},
        VersionCase{"DotDot", [](const QString& F) { return versionText(F, "..\n"); }, "segment"},
        VersionCase{"ControlCharacter",
                    [](const QString& F) { return versionText(F, "1.0\x1b[2J\n"); },
                    "a control character"},
        VersionCase{"Fifo",
                    [](const QString& F) {
                        const QString path = F + QStringLiteral("/version.fifo");
                        ::mkfifo(QFile::encodeName(path).constData(), 0600);
                        return path;
                    },
                    "is not a regular file"},
        VersionCase{"DevZero", [](const QString&) { return QStringLiteral("/dev/zero"); },
                    "is not a regular file"},
        VersionCase{
            "TooLarge",
            [](const QString& F) { return versionText(F, QByteArray((16 << 20) + 1, '1')); },
            "is larger than"}),
    [](const auto& I) { return std::string(I.param.name); });

} // namespace

namespace {

using namespace qxtest::fault;

struct UpdateCase {
    const char* name;
    // Makes the archive to update (Overwrite off) in Archive; returns the
    // password the update runs with.
    std::function<QString(const QString& archive)> make;
    const char* errorPart;
};

class RefusedUpdate : public ::testing::TestWithParam<UpdateCase> {};

// What the update would carry forward is checked first: the archive stays
// byte for byte and the error names it.
TEST_P(RefusedUpdate, LeavesTheArchiveAsItWas) {
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    const QString archive = dir.path() + QStringLiteral("/out.zip");
    makeFile(src, QStringLiteral("new.txt"), "new");
    const QString password = GetParam().make(archive);
    const QByteArray before = qxtest::readBytes(archive);
    ASSERT_FALSE(before.isEmpty());
    auto project = makeProject(src, archive);
    project->setZipPassword(password);
    RecordingReporter reporter;
    const std::string error = buildError(*project, reporter);
    EXPECT_NE(error.find("The archive \"" + archive.toStdString() + "\" cannot be updated"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    EXPECT_EQ(qxtest::readBytes(archive), before);
    EXPECT_TRUE(reporter.history.empty());
}

// An archive of one entry, old.txt, written by an earlier build.
QString earlierBuild(const QString& archive, const QString& password) {
    QTemporaryDir dir;
    makeFile(dir.path(), QStringLiteral("old.txt"), QByteArray(4000, 'o'));
    auto project = makeProject(dir.path(), archive);
    project->setZipPassword(password);
    RecordingReporter reporter;
    buildError(*project, reporter);
    return password;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedUpdate,
                         ::testing::Values(UpdateCase{"AnotherPassword",
                                                      [](const QString& A) {
                                                          earlierBuild(A, QStringLiteral("one"));
                                                          return QStringLiteral("two");
                                                      },
                                                      "The password does not open \"old.txt\""},
                                           UpdateCase{"EncryptedButNoPassword",
                                                      [](const QString& A) {
                                                          earlierBuild(A, QStringLiteral("one"));
                                                          return QString();
                                                      },
                                                      "no password was given"},
                                           UpdateCase{"DamagedEntry",
                                                      [](const QString& A) {
                                                          earlierBuild(A, QString());
                                                          QByteArray b = qxtest::readBytes(A);
                                                          // A byte of old.txt's deflate data, after
                                                          // its 30-byte header, 7-byte name and
                                                          // extra field (its length at 28).
                                                          const int at = 40 + uchar(b[28]) +
                                                                         256 * uchar(b[29]);
                                                          b[at] = char(b[at] ^ 0x55);
                                                          qxtest::writeBytes(A, b);
                                                          return QString();
                                                      },
                                                      "old.txt"}),
                         [](const auto& I) { return std::string(I.param.name); });

} // namespace
