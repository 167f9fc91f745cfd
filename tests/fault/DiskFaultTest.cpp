// Saves that the disk refuses (full, read-only), an archive reached through
// a symbolic link, and sources that cannot be read, vanish or change while
// they are read. Each ends with its error or log line, the old archive
// whole, and no source deleted.

#include "FaultSupport.h"

#include "archive/ZipArchive.h"
#include "store/History.h"
#include "store/Project.h"
#include "store/SettingsData.h"
#include "store/ValueProtection.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qxtest::fault;

using ArchiveLink = ArchiveBesideSourceTest;
using SourceFault = ArchiveBesideSourceTest;

#define SKIP_UNLESS_MOUNTED(disk)                                                                  \
    if (!(disk).mounted())                                                                         \
    GTEST_SKIP() << (disk).why().toStdString()

// A full disk, either from the start (filled before the build) or part-way
// through: large files are written into the new archive while the build
// runs, and the disk fills under them.
struct FullDiskCase {
    const char* name;
    qint64 diskBytes;
    bool filledFirst;
    std::vector<std::pair<const char*, int>>
        sources; // incompressible bytes, or 0 for a line of text
};

const FullDiskCase fullDiskCases[] = {
    {"FullFromTheStart", 1 << 20, true, {{"big.bin", 700 << 10}, {"small.txt", 0}}},
    {"FillsWhileWrittenAhead", 10 << 20, false, {{"a.bin", 6 << 20}, {"b.bin", 6 << 20}}},
};

class FullDisk : public ::testing::TestWithParam<std::tuple<FullDiskCase, bool>> {};

TEST_P(FullDisk, ArchiveSaveFailsAndKeepsTheOldFileAndEverySource) {
    const auto& [c, overwrite] = GetParam();
    SmallDisk disk(c.diskBytes);
    SKIP_UNLESS_MOUNTED(disk);
    QTemporaryDir src;
    QStringList sources;
    for (const auto& [name, size] : c.sources)
        sources << makeFile(src.path(), QString::fromUtf8(name),
                            size == 0 ? QByteArray("small\n")
                                      : incompressible(size, uint32_t(sources.size() + 1)));
    const QString archive = disk.path() + QStringLiteral("/target.zip");
    ASSERT_TRUE(qxtest::writeBytes(archive, oldArchive()));
    if (c.filledFirst)
        disk.fill();

    auto project = makeProject(src.path(), archive);
    project->setOverwrite(overwrite);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    EXPECT_EQ(buildError(*project, reporter),
              "Cannot write \"" + archive.toStdString() + "\": No space left on device");
    EXPECT_EQ(qxtest::readBytes(archive), oldArchive());
    for (const QString& source : sources)
        EXPECT_TRUE(QFile::exists(source)) << source.toStdString();
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Removing ")), QStringList());
    EXPECT_EQ(leftovers(disk.path(), {QStringLiteral("target.zip"), QStringLiteral("filler")}),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Combine(::testing::ValuesIn(fullDiskCases), ::testing::Bool()),
                         [](const auto& I) {
                             return std::string(std::get<0>(I.param).name) +
                                    (std::get<1>(I.param) ? "Overwrite" : "Update");
                         });

TEST(FullDiskSettings, SettingsAndHistorySavesFailAndKeepTheOldFiles) {
    SmallDisk disk(256 << 10);
    SKIP_UNLESS_MOUNTED(disk);
    qxtest::ScopedEnv config("XDG_CONFIG_HOME", disk.path());
    const QString settings = disk.path() + QStringLiteral("/Quarvex/qx.ini");
    const QString history = disk.path() + QStringLiteral("/Quarvex/ziplist.txt");

    // The user's folder; no project has a password, so no key is made.
    ValueProtection keys;
    SettingsData data(
        CommandLine::parse({QStringLiteral("quarvex")}, Platform::executableFolder()).location,
        keys);
    auto p = std::make_unique<Project>();
    p->setProjectName(QStringLiteral("Kept"));
    data.projects().addProject(std::move(p));
    auto f = std::make_unique<HistoryEntry>();
    f->setProjectName(QStringLiteral("Kept"));
    data.history().addFile(std::move(f));
    data.saveSettings();
    const QByteArray oldSettings = qxtest::readBytes(settings);
    const QByteArray oldHistory = qxtest::readBytes(history);
    ASSERT_FALSE(oldSettings.isEmpty());
    ASSERT_FALSE(oldHistory.isEmpty());
    disk.fill();

    // Enough records that the new files cannot fit.
    for (int i = 0; i < 3000; ++i) {
        const QString name =
            QStringLiteral("Project %1 with a name long enough to take room").arg(i);
        auto more = std::make_unique<Project>();
        more->setProjectName(name);
        data.projects().addProject(std::move(more));
        auto entry = std::make_unique<HistoryEntry>();
        entry->setProjectName(name);
        data.history().addFile(std::move(entry));
    }
    const auto errorOf = [](const std::function<void()>& save) -> std::string {
        try {
            save();
        } catch (const Platform::EPlatformError& e) {
            return e.what();
        }
        return "the save went through on a full disk";
    };
    const auto full = [](const QString& path) {
        return "Cannot write \"" + path.toStdString() + "\": No space left on device";
    };
    EXPECT_EQ(errorOf([&] { data.saveSettings(); }), full(settings));
    EXPECT_EQ(
        errorOf([&] { data.history().saveToFile(history, QString::fromLatin1(kHistoryPrefix)); }),
        full(history));
    EXPECT_EQ(qxtest::readBytes(settings), oldSettings);
    EXPECT_EQ(qxtest::readBytes(history), oldHistory);
    EXPECT_EQ(leftovers(disk.path() + QStringLiteral("/Quarvex"),
                        {QStringLiteral("qx.ini"), QStringLiteral("ziplist.txt"),
                         QStringLiteral("qx.ini.lock")}),
              QStringList());
}

// A read-only file system refuses even root, which a folder mode would not.
// With an archive there to update, and with a new one to make.
class ReadOnlyFolder : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyFolder, SaveFailsAndKeepsTheOldFileAndEverySource) {
    const bool existing = GetParam();
    SmallDisk disk(1 << 20);
    SKIP_UNLESS_MOUNTED(disk);
    QTemporaryDir src;
    const QString source = makeFile(src.path(), QStringLiteral("a.txt"), "a\n");
    const QString archive = disk.path() + QStringLiteral("/target.zip");
    if (existing) {
        ASSERT_TRUE(qxtest::writeBytes(archive, oldArchive()));
    }
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk.path()).constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY, nullptr),
              0)
        << strerror(errno);

    auto project = makeProject(src.path(), archive);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    EXPECT_EQ(buildError(*project, reporter),
              "Cannot create \"" + archive.toStdString() + "\": Read-only file system");
    if (existing)
        EXPECT_EQ(qxtest::readBytes(archive), oldArchive());
    else
        EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_TRUE(reporter.history.empty());
}

INSTANTIATE_TEST_SUITE_P(ExistingOrNew, ReadOnlyFolder, ::testing::Bool(),
                         [](const auto& I) { return I.param ? "Existing" : "New"; });

// A link at the archive's path (another user's, in a shared folder) is
// replaced by the new archive, as Info-ZIP and 7-Zip do: nothing is written
// through it, and the file it named stays as it was. The update still
// starts from what the link showed.
TEST_F(ArchiveLink, TheLinkIsReplacedByTheArchiveAndWhatItNamedIsUntouched) {
    makeFile(src, QStringLiteral("new.txt"), "new\n");
    const QString real = dir.path() + QStringLiteral("/store/real.zip");
    QDir().mkpath(QFileInfo(real).path());
    ASSERT_TRUE(qxtest::writeBytes(real, oldArchive()));
    const QString out = dir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    const QString link = out + QStringLiteral("/target.zip");
    ASSERT_TRUE(QFile::link(real, link));

    auto project = makeProject(src, link);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(link).isFile());
    EXPECT_EQ(qxtest::build::entryNames(link), (QStringList{"old.txt", "new.txt"}));
    EXPECT_EQ(qxtest::readBytes(real), oldArchive());
    EXPECT_EQ(leftovers(out, {QStringLiteral("target.zip")}), QStringList());
    EXPECT_EQ(leftovers(QFileInfo(real).path(), {QStringLiteral("real.zip")}), QStringList());
}

// Unreadable even for root: reading /proc/self/mem at offset 0 fails (EIO).
TEST_F(SourceFault, UnreadableSourceEndsTheBuildWithNothingWritten) {
    makeFile(src, QStringLiteral("a.txt"), "a\n");
    const QString unreadable = src + QStringLiteral("/b.bin");
    if (::geteuid() == 0) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
    } else {
        makeFile(src, QStringLiteral("b.bin"), "secret\n");
        ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
    }
    const QString archive = writeOldArchive();

    auto project = makeProject(src, archive);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    EXPECT_EQ(buildError(*project, reporter),
              "Cannot read \"" + unreadable.toStdString() +
                  "\": " + (::geteuid() == 0 ? "Input/output error" : "Permission denied"));
    EXPECT_EQ(qxtest::readBytes(archive), oldArchive());
    EXPECT_TRUE(QFile::exists(src + QStringLiteral("/a.txt")));
    EXPECT_EQ(leftovers(dir.path(), {QStringLiteral("src"), QStringLiteral("target.zip")}),
              QStringList());
}

// FIFOs in the source folder, one with no writer (reading it would wait for
// ever), and a socket: the walk never offers them, the build goes through
// with the files, and deleting added files leaves them alone.
TEST_F(SourceFault, FifosAndSocketsInTheSourceAreNeverRead) {
    makeFile(src, QStringLiteral("a.txt"), "a\n");
    makeFile(src, QStringLiteral("sub/b.txt"), "b\n");
    const QStringList specials{src + QStringLiteral("/pipe.txt"),
                               src + QStringLiteral("/sub/pipe")};
    for (const QString& fifo : specials)
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0) << strerror(errno);
    const QString archive = dir.path() + QStringLiteral("/target.zip");

    auto project = makeProject(src, archive);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    ASSERT_EQ(buildError(*project, reporter), "");
    EXPECT_EQ(qxtest::build::sorted(qxtest::build::entryNames(archive)),
              (QStringList{"a.txt", "sub/b.txt"}));
    for (const QString& fifo : specials)
        EXPECT_TRUE(QFileInfo::exists(fifo)) << fifo.toStdString();
    EXPECT_FALSE(QFile::exists(src + QStringLiteral("/a.txt")));
}

// A sub-folder the user running the build cannot read was once left out of
// the archive without a word, and the files beside it deleted as archived.
// Now the build ends naming it, with nothing written and nothing deleted.
// Root reads every folder, so the build runs as nobody (setpriv) in the
// saver process; the error ends that process, which prints it.
TEST_F(SourceFault, UnreadableSubFolderEndsTheBuildNamingIt) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run the build as an unprivileged user";
    // nobody must reach everything but the one folder, and may delete and
    // write, so that a deletion or a save would show.
    const QString added = makeFile(src, QStringLiteral("a.txt"), "a\n");
    makeFile(src, QStringLiteral("private/b.txt"), "b\n");
    const QString out = dir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    for (const QString& folder : {dir.path(), src, out})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString privateFolder = src + QStringLiteral("/private");
    ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0), 0);
    const QString archive = out + QStringLiteral("/target.zip");

    const qxtest::build::ProcessResult run = qxtest::build::run(
        setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral(QX_FAULT_SAVER), src, archive,
                  QStringLiteral("0"), QStringLiteral("once-delete")});
    ::chmod(QFile::encodeName(privateFolder).constData(), 0755);
    EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QByteArray(
        "Cannot read folder \"" + QFile::encodeName(privateFolder) + "\": Permission denied")))
        << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(added));
    EXPECT_EQ(leftovers(out, {}), QStringList());
}

// The reporter deletes a file when the walk announces it, before any worker
// has read it: the build goes on without it and says so.
class VanishingReporter : public RecordingReporter {
public:
    QString victim;
    void statusMsg(const QString& msg) override {
        RecordingReporter::statusMsg(msg);
        if (msg == QStringLiteral("Compressing: ") + victim)
            QFile::remove(victim);
    }
};

// The first file of the walk is announced while nothing is queued, so the
// status line reaches the reporter before the file is handed to a reader.
TEST_F(SourceFault, VanishingSourceIsLeftOutAndLogged) {
    const QString gone = makeFile(src, QStringLiteral("a.txt"), "a\n");
    makeFile(src, QStringLiteral("sub/b.txt"), "b\n");
    const QString archive = dir.path() + QStringLiteral("/target.zip");

    auto project = makeProject(src, archive);
    VanishingReporter reporter;
    reporter.victim = gone;
    ASSERT_EQ(buildError(*project, reporter), "");
    EXPECT_EQ(qxtest::build::entryNames(archive), QStringList{"sub/b.txt"});
    EXPECT_EQ(reporter.linesStartingWith(QStringLiteral("Not found any more: ")),
              QStringList{QStringLiteral("Not found any more: ") + gone});
}

// A file whose size is not what it was when the read began: /proc/self/status
// tells stat 0 bytes and then reads as a kilobyte, every time. The read is
// refused rather than a copy stored that matches no state of the file.
TEST_F(SourceFault, SourceChangingSizeWhileReadEndsTheBuild) {
    QDir().mkpath(src);
    const QString changing = src + QStringLiteral("/status.txt");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/status"), changing));
    const QString archive = writeOldArchive();

    auto project = makeProject(src, archive);
    project->setDeleteAddedFiles(true);
    RecordingReporter reporter;
    EXPECT_EQ(buildError(*project, reporter),
              "The file \"" + changing.toStdString() + "\" changed while it was read.");
    EXPECT_EQ(qxtest::readBytes(archive), oldArchive());
    EXPECT_TRUE(QFileInfo(changing).isSymLink());
}

// The two sound ends of a build that raced a change of File: the read was
// refused and the old archive stays (nothing is returned), or the archive
// holds the old entry and File's, whose content is returned.
std::optional<QByteArray> storedUnlessRefused(const std::string& error, const QString& file,
                                              const QString& archive) {
    if (!error.empty()) {
        EXPECT_EQ(error, "The file \"" + file.toStdString() + "\" changed while it was read.");
        EXPECT_EQ(qxtest::readBytes(archive), oldArchive());
        return std::nullopt;
    }
    ZipArchive z;
    z.loadFromFile(archive);
    if (z.count() != 2) {
        ADD_FAILURE() << "the archive holds " << z.count() << " entries, not 2";
        return std::nullopt;
    }
    return z.getUncompressed(1);
}

// A file that another thread appends to all the time: whether an append
// falls inside the read depends on the scheduler, so either the read is
// refused (the old archive stays) or what was stored is the file as it
// was at one moment, a prefix of what it becomes.
TEST_F(SourceFault, GrowingSourceIsRefusedOrStoredWhole) {
    const QString growing = makeFile(src, QStringLiteral("log.bin"), incompressible(16 << 20, 7));
    const QString archive = writeOldArchive();

    std::atomic<bool> done{false};
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        QFile f(growing);
        if (!f.open(QIODevice::Append))
            return;
        while (!done) {
            f.write("more\n");
            f.flush();
            writing = true;
        }
    });
    while (!writing)
        std::this_thread::yield();
    auto project = makeProject(src, archive);
    RecordingReporter reporter;
    const std::string error = buildError(*project, reporter);
    done = true;
    writer.join();

    const std::optional<QByteArray> stored = storedUnlessRefused(error, growing, archive);
    if (!stored)
        return;
    EXPECT_GE(stored->size(), 16 << 20);
    EXPECT_TRUE(qxtest::readBytes(growing).startsWith(*stored));
}

// A large file, read in segments on every core, cut to half its length by
// another thread while the build reads it: whatever the moment, the read is
// refused (the old archive stays) or what was stored is the file before or
// after the cut, never a mixture or a hole.
TEST_F(SourceFault, LargeSourceCutShortIsRefusedOrStoredWhole) {
    QByteArray text;
    for (int line = 0; text.size() < (12 << 20); ++line)
        text += "line " + QByteArray::number(line) + " of a log that is cut while it is read\n";
    const QByteArray content = text + incompressible(12 << 20, 11);
    const QString file = makeFile(src, QStringLiteral("big.log"), content);
    const QString archive = writeOldArchive();

    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        QFile(file).resize(content.size() / 2);
    });
    auto project = makeProject(src, archive);
    RecordingReporter reporter;
    const std::string error = buildError(*project, reporter);
    cutter.join();

    const std::optional<QByteArray> stored = storedUnlessRefused(error, file, archive);
    if (!stored)
        return;
    EXPECT_TRUE(*stored == content || *stored == content.left(content.size() / 2))
        << stored->size();
}

} // namespace
