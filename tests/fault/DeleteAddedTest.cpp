// Deleting the added files: only after every archive is saved and its
// folder flushed, never a file changed since it was read, and a link is
// removed without its target.

#include "FaultSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using namespace qxtest::fault;

using DeleteAddedFiles = ArchiveBesideSourceTest;

// Appends to the victim when the build logs the file after it: files are
// added in walk order (the victim at the top, the other one in a sub
// folder), so the victim has been read and added by then, and the deletion
// comes later.
class ChangingReporter : public RecordingReporter {
public:
    QString victim;
    QString next;
    void log(const QString& msg) override {
        RecordingReporter::log(msg);
        if (msg.startsWith(QStringLiteral("ZIP: ") + next + QStringLiteral(" ("))) {
            QFile f(victim);
            if (f.open(QIODevice::Append))
                f.write("written after it was read\n");
        }
    }
};

TEST_F(DeleteAddedFiles, AFileChangedAfterItWasReadStaysAndIsReported) {
    const QString changed = makeFile(src, QStringLiteral("a.txt"), "a\n");
    const QString plain = makeFile(src, QStringLiteral("sub/b.txt"), "b\n");
    auto project = makeProject(src, dir.path() + QStringLiteral("/out.zip"));
    project->setDeleteAddedFiles(true);
    ChangingReporter reporter;
    reporter.victim = changed;
    reporter.next = plain;
    ASSERT_EQ(buildError(*project, reporter), "");

    EXPECT_TRUE(QFile::exists(changed));
    EXPECT_EQ(qxtest::readBytes(changed), QByteArray("a\nwritten after it was read\n"));
    EXPECT_FALSE(QFile::exists(plain));
    EXPECT_EQ(
        reporter.linesStartingWith(QStringLiteral("Not removed, changed after it was archived: ")),
        QStringList{QStringLiteral("Not removed, changed after it was archived: ") + changed});
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Removing ")),
              QStringList{QStringLiteral("Removing ") + plain});
}

TEST_F(DeleteAddedFiles, ALinkIsRemovedButNeverItsTarget) {
    const QString target = makeFile(dir.path(), QStringLiteral("elsewhere/target.txt"), "kept\n");
    QDir().mkpath(src);
    const QString link = src + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    const QString archive = dir.path() + QStringLiteral("/out.zip");
    auto project = makeProject(src, archive);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");

    EXPECT_FALSE(QFileInfo(link).exists() || QFileInfo(link).isSymLink());
    EXPECT_EQ(qxtest::readBytes(target), QByteArray("kept\n"));
    ZipArchive z;
    z.loadFromFile(archive);
    ASSERT_EQ(z.count(), 1);
    EXPECT_EQ(z.getName(0), QByteArray("link.txt"));
    EXPECT_EQ(z.getUncompressed(0), QByteArray("kept\n"));
}

// Two patterns into two archives; the second cannot be saved (its name is
// a folder). The first was saved, yet nothing may be deleted.
TEST_F(DeleteAddedFiles, NothingIsDeletedWhenAnyArchiveFailedToSave) {
    const QString a = makeFile(src, QStringLiteral("a.txt"), "a\n");
    const QString b = makeFile(src, QStringLiteral("b.dat"), "b\n");
    // "{SrcExt}" keeps its dot: a.txt goes to ".txt.zip", b.dat to ".dat.zip".
    QDir().mkpath(dir.path() + QStringLiteral("/.dat.zip"));
    auto project =
        makeProject(src, dir.path() + QStringLiteral("/{SrcExt}.zip"), QStringLiteral("*"), false);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    EXPECT_NE(buildError(*project, reporter), "");
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Removing ")), QStringList());
}

// The order of the system calls, as strace sees them: the archive's folder
// is opened and fsync'ed before the first source is unlinked.
TEST_F(DeleteAddedFiles, TheArchiveFolderIsFlushedBeforeTheFirstDeletion) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString a = makeFile(src, QStringLiteral("a.txt"), "a\n");
    makeFile(src, QStringLiteral("b.txt"), "b\n");
    const QString out = dir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    const QString trace = dir.path() + QStringLiteral("/trace");
    QProcess p;
    // LeakSanitizer refuses to run under ptrace; the trace needs no leak check.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(strace,
            {QStringLiteral("-f"), QStringLiteral("-e"),
             QStringLiteral("trace=openat,fsync,unlink,unlinkat,rename,renameat,renameat2,linkat"),
             QStringLiteral("-o"), trace, QStringLiteral(QX_FAULT_SAVER), src,
             out + QStringLiteral("/target.zip"), QStringLiteral("0"),
             QStringLiteral("once-delete")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() != 0 && err.contains("ptrace"))
        GTEST_SKIP() << "strace cannot trace here: " << err.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(QFile::exists(a));

    const QStringList lines = QString::fromUtf8(qxtest::readBytes(trace)).split(u'\n');
    QString folderFd;
    int renamed = -1, flushed = -1, firstUnlink = -1;
    const QRegularExpression openFolder(
        QStringLiteral("openat\\(.*\"") + QRegularExpression::escape(out) +
        QStringLiteral("\", O_RDONLY[^)]*O_DIRECTORY\\) = (\\d+)$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        // The commit of the save: a rename over the target, or a link of
        // the unnamed temporary file (O_TMPFILE) to its name.
        if (renamed < 0 &&
            (l.contains(QStringLiteral("rename")) || l.contains(QStringLiteral("linkat("))) &&
            l.contains(out + QStringLiteral("/target.zip")))
            renamed = i;
        if (const auto m = openFolder.match(l); m.hasMatch())
            folderFd = m.captured(1);
        if (flushed < 0 && !folderFd.isEmpty() &&
            l.contains(QStringLiteral("fsync(") + folderFd + u')'))
            flushed = i;
        if (firstUnlink < 0 && l.contains(QStringLiteral("unlink")) && l.contains(src + u'/'))
            firstUnlink = i;
    }
    ASSERT_GE(renamed, 0) << "no rename of the archive in the trace";
    ASSERT_GE(flushed, 0) << "the archive folder was never flushed";
    ASSERT_GE(firstUnlink, 0) << "no source was deleted";
    EXPECT_LT(renamed, flushed);
    EXPECT_LT(flushed, firstUnlink);
}

} // namespace
