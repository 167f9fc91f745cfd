// The atomic replace of a file (AtomicFile, WriteFileAtomic) on real file
// systems: a full disk, a symbolic link at the target, modes, a killed
// process, and the error text that names the file. Every case runs with the
// unnamed temporary file (O_TMPFILE) and with the named one that file
// systems without it get.

#include "DiskTestSupport.h"

#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qxtest::disk::leftovers;
using qxtest::disk::SmallDisk;

enum class TempKind { Unnamed, Named };

// Which temporary file the saves of one test take.
class TempKindTest : public ::testing::TestWithParam<TempKind> {
protected:
    void SetUp() override { Platform::setNamedTemporaryFiles(GetParam() == TempKind::Named); }
    void TearDown() override { Platform::setNamedTemporaryFiles(false); }
};

// Readable names for the parameters in failure messages.
void PrintTo(TempKind kind, std::ostream* out) {
    *out << (kind == TempKind::Named ? "Named" : "Unnamed");
}

std::string tempKindName(const ::testing::TestParamInfo<TempKind>& i) {
    return i.param == TempKind::Named ? "Named" : "Unnamed";
}

// The two ways to save: the whole data at once, or written over time.
enum class SaveWay { WholeFile, OverTime };

// Every case of a table, saved both ways, with both kinds of temporary file.
template <typename Cases> auto everyWay(const Cases& table) {
    return ::testing::Combine(::testing::ValuesIn(table),
                              ::testing::Values(SaveWay::WholeFile, SaveWay::OverTime),
                              ::testing::Values(TempKind::Unnamed, TempKind::Named));
}

const auto caseWayKindName = [](const auto& i) {
    return std::string(std::get<0>(i.param).name) +
           (std::get<1>(i.param) == SaveWay::WholeFile ? "WholeFile" : "OverTime") +
           (std::get<2>(i.param) == TempKind::Named ? "Named" : "Unnamed");
};

void PrintTo(SaveWay way, std::ostream* out) {
    *out << (way == SaveWay::WholeFile ? "WholeFile" : "OverTime");
}

void save(SaveWay way, const QString& path, const QByteArray& data) {
    if (way == SaveWay::WholeFile) {
        Platform::writeFileAtomic(path, data);
        return;
    }
    Platform::AtomicFile file(path);
    // In pieces of uneven size, the last written after a rewind.
    const qsizetype half = data.size() / 2;
    file.write(QByteArrayView(data).first(half));
    file.write("to be dropped");
    file.rewind(half);
    file.write(QByteArrayView(data).sliced(half));
    file.commit();
}

// The error text of a save, or a note that it went through.
std::string saveError(SaveWay way, const QString& path, const QByteArray& data) {
    try {
        save(way, path, data);
    } catch (const Platform::EPlatformError& e) {
        return e.what();
    }
    return "the save went through";
}

std::string cannot(const char* verb, const QString& path, const char* reason) {
    return std::string("Cannot ") + verb + " \"" + path.toStdString() + "\": " + reason;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// ---- a full disk ------------------------------------------------------------

struct FullDiskCase {
    const char* name;
    qint64 diskBytes;
    bool filledFirst; // the disk full before the save begins
    qsizetype newBytes;
};

// A tiny save on a disk that is already full, and a save that half fits:
// its first part is written, the disk fills under the rest.
void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.name;
}

const FullDiskCase kFullCases[] = {
    {"TinyOnAFullDisk", 1 << 20, true, 300},
    {"HalfFits", 1 << 20, false, 2 << 20},
};

class FullDisk : public ::testing::TestWithParam<std::tuple<FullDiskCase, SaveWay, TempKind>> {
protected:
    void SetUp() override {
        Platform::setNamedTemporaryFiles(std::get<2>(GetParam()) == TempKind::Named);
    }
    void TearDown() override { Platform::setNamedTemporaryFiles(false); }
};

TEST_P(FullDisk, SaveFailsNamingTheFileAndKeepsTheOldOneWhole) {
    const auto& [c, way, kind] = GetParam();
    SmallDisk disk(c.diskBytes);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString target = disk.path() + QStringLiteral("/target.bin");
    const QByteArray old = qxtest::randomBytes(5000, 1);
    ASSERT_TRUE(qxtest::writeBytes(target, old));
    if (c.filledFirst)
        disk.fill();

    EXPECT_EQ(saveError(way, target, qxtest::randomBytes(c.newBytes, 2)),
              cannot("write", target, "No space left on device"));
    EXPECT_EQ(qxtest::readBytes(target), old);
    EXPECT_EQ(leftovers(disk.path(), {QStringLiteral("target.bin"), QStringLiteral("filler")}),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, everyWay(kFullCases), caseWayKindName);

// After a failed write the file is done with: every later call raises the
// same error, and above all Commit puts nothing in place.
TEST_P(TempKindTest, AFailedWriteIsNeverCommitted) {
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString target = disk.path() + QStringLiteral("/target.bin");
    ASSERT_TRUE(qxtest::writeBytes(target, "old"));
    const std::string full = cannot("write", target, "No space left on device");

    Platform::AtomicFile file(target);
    file.write("a first part that fits");
    try {
        file.write(qxtest::randomBytes(2 << 20, 3));
        ADD_FAILURE() << "2 MiB written to a 1 MiB disk";
    } catch (const Platform::EPlatformError& e) {
        EXPECT_EQ(e.what(), full);
    }
    // The failed part was given back to the disk, so there is room again:
    // the half-written file must still not be taken for whole.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { file.write("x"); }, [&] { file.sync(); }, [&] { (void)file.readAll(); },
             [&] { file.rewind(0); }, [&] { file.commit(); }}) {
        try {
            call();
            ADD_FAILURE() << "a call on a failed file went through";
        } catch (const Platform::EPlatformError& e) {
            EXPECT_EQ(e.what(), full);
        }
    }
    EXPECT_EQ(qxtest::readBytes(target), QByteArray("old"));
    EXPECT_EQ(leftovers(disk.path(), {QStringLiteral("target.bin")}), QStringList());
}

// ---- a symbolic link at the target -------------------------------------------

struct LinkCase {
    const char* name;
    bool targetExists; // a link to a file, or a dangling one
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

const LinkCase kLinkCases[] = {{"ToAFile", true}, {"Dangling", false}};

class LinkAtTarget : public ::testing::TestWithParam<std::tuple<LinkCase, SaveWay, TempKind>> {
protected:
    void SetUp() override {
        Platform::setNamedTemporaryFiles(std::get<2>(GetParam()) == TempKind::Named);
    }
    void TearDown() override { Platform::setNamedTemporaryFiles(false); }
};

// Another user's link in a shared folder must not make the save write into
// the file it names: the link is replaced, as Info-ZIP and 7-Zip do.
TEST_P(LinkAtTarget, TheLinkIsReplacedAndWhatItNamesIsUntouched) {
    const auto& [c, way, kind] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString victim = dir.filePath(QStringLiteral("private/victim"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("private"))));
    if (c.targetExists) {
        ASSERT_TRUE(qxtest::writeBytes(victim, "root's secret"));
        ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    }
    const QString link = dir.filePath(QStringLiteral("archive.zip"));
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()),
              0);

    const QByteArray data = qxtest::randomBytes(70000, 4);
    save(way, link, data);

    EXPECT_TRUE(S_ISREG(modeOf(link))) << std::oct << modeOf(link);
    EXPECT_EQ(qxtest::readBytes(link), data);
    // The new file's mode is its own, not that of the file the link named.
    EXPECT_EQ(modeOf(link) & 07777, 0666 & ~currentUmask());
    if (c.targetExists) {
        EXPECT_EQ(qxtest::readBytes(victim), QByteArray("root's secret"));
        EXPECT_EQ(modeOf(victim) & 07777, mode_t(0600));
    } else {
        EXPECT_FALSE(QFile::exists(victim));
    }
    EXPECT_EQ(leftovers(dir.path(), {QStringLiteral("archive.zip"), QStringLiteral("private")}),
              QStringList());
    EXPECT_EQ(leftovers(dir.filePath(QStringLiteral("private")),
                        c.targetExists ? QStringList{QStringLiteral("victim")} : QStringList()),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkAtTarget, everyWay(kLinkCases), caseWayKindName);

// ---- modes ----------------------------------------------------------------

// A file replaced keeps its mode bits, whatever the umask would give a new one.
TEST_P(TempKindTest, AReplacedFileKeepsItsMode) {
    QTemporaryDir dir;
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        const QString path = dir.filePath(QStringLiteral("kept"));
        ASSERT_TRUE(qxtest::writeBytes(path, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        Platform::writeFileAtomic(path, QByteArray("new"));
        EXPECT_EQ(qxtest::readBytes(path), QByteArray("new"));
        EXPECT_EQ(modeOf(path) & 07777, mode);
        ASSERT_TRUE(QFile::remove(path));
    }
}

// A new file gets 0666 less the umask. The umask is read once per process,
// so an unusual one is set in a fresh process (a death-test child that
// runs the test binary anew) before anything reads it.
TEST_P(TempKindTest, ANewFileHonoursTheUmask) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::umask(027);
            Platform::writeFileAtomic(path, QByteArray("new"));
            const mode_t got = modeOf(path) & 07777;
            if (got != 0640)
                std::fprintf(stderr, "mode %o\n", unsigned(got));
            dir.remove();
            std::_Exit(got == 0640 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // And in this process, whatever its umask is.
    const QString other = dir.filePath(QStringLiteral("other"));
    Platform::writeFileAtomic(other, QByteArray("x"));
    EXPECT_EQ(modeOf(other) & 07777, 0666 & ~currentUmask());
}

// ---- the interface over time ------------------------------------------------

TEST_P(TempKindTest, NothingIsSeenBeforeCommitAndReadAllGivesWhatWasWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(qxtest::writeBytes(path, "old"));
    Platform::AtomicFile file(path);
    EXPECT_EQ(file.position(), 0);
    EXPECT_EQ(file.readAll(), QByteArray());
    file.write("hello, ");
    file.write("world");
    EXPECT_EQ(file.position(), 12);
    EXPECT_EQ(file.readAll(), QByteArray("hello, world"));
    file.startWriteback();
    file.sync();
    file.rewind(7);
    EXPECT_EQ(file.readAll(), QByteArray("hello, "));
    file.rewind(20); // past the end: nothing changes
    EXPECT_EQ(file.position(), 7);
    file.write("there");
    EXPECT_EQ(file.readAll(), QByteArray("hello, there"));
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("old"));
    // Only the named temporary file shows in the folder before Commit.
    const QStringList beside = leftovers(dir.path(), {QStringLiteral("a.zip")});
    if (GetParam() == TempKind::Unnamed) {
        EXPECT_EQ(beside, QStringList());
    } else {
        ASSERT_EQ(beside.size(), 1);
        EXPECT_TRUE(beside[0].startsWith(QStringLiteral(".a.zip."))) << beside[0].toStdString();
        EXPECT_EQ(beside[0].size(), QStringLiteral(".a.zip.XXXXXX").size());
    }
    file.commit();
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("hello, there"));
    EXPECT_EQ(leftovers(dir.path(), {QStringLiteral("a.zip")}), QStringList());
    try {
        file.write("more");
        ADD_FAILURE() << "written after Commit";
    } catch (const Platform::EPlatformError& e) {
        EXPECT_EQ(e.what(), cannot("write", path, "it was already saved"));
    }
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("hello, there"));
}

TEST_P(TempKindTest, AnUncommittedFileLeavesTheOldOneAndNothingBeside) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        if (existing) {
            ASSERT_TRUE(qxtest::writeBytes(path, "old"));
        }
        {
            Platform::AtomicFile file(path);
            file.write(qxtest::randomBytes(3 << 20, 5));
            file.sync();
        }
        EXPECT_EQ(QFile::exists(path), existing);
        EXPECT_EQ(qxtest::readBytes(path), existing ? QByteArray("old") : QByteArray());
        EXPECT_EQ(
            leftovers(dir.path(), existing ? QStringList{QStringLiteral("a.zip")} : QStringList()),
            QStringList());
        QFile::remove(path);
    }
}

// The failures at each step, with the error naming the file and the system's
// reason, the old file whole and nothing left beside it.
TEST_P(TempKindTest, EachFailingStepNamesTheFile) {
    QTemporaryDir dir;
    // A non-empty folder at the target: everything works up to the rename.
    const QString folderTarget = dir.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folderTarget + QStringLiteral("/inside")));
    EXPECT_EQ(saveError(SaveWay::OverTime, folderTarget, "data"),
              cannot("write", folderTarget, "Is a directory"));
    EXPECT_EQ(saveError(SaveWay::WholeFile, folderTarget, "data"),
              cannot("write", folderTarget, "Is a directory"));
    EXPECT_EQ(leftovers(dir.path(), {QStringLiteral("taken")}), QStringList());
    EXPECT_EQ(leftovers(folderTarget, {QStringLiteral("inside")}), QStringList());

    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder/f"));
    EXPECT_EQ(saveError(SaveWay::WholeFile, noFolder, "data"),
              cannot("create", noFolder, "No such file or directory"));

    // The injected fault fails the save part-way, after a first slice.
    const QString path = dir.filePath(QStringLiteral("kept.ini"));
    ASSERT_TRUE(qxtest::writeBytes(path, "old"));
    Platform::setWriteFaultHook([](const QString&, qint64 written) { return written < (1 << 20); });
    const std::string injected = saveError(SaveWay::WholeFile, path, QByteArray(3 << 20, 'z'));
    Platform::setWriteFaultHook(nullptr);
    EXPECT_EQ(injected, cannot("write", path, "Write error injected"));
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("old"));
    EXPECT_EQ(leftovers(dir.path(), {QStringLiteral("taken"), QStringLiteral("kept.ini")}),
              QStringList());
}

// A process killed in the middle of a save (SIGKILL: no destructor runs)
// leaves the old file; with the unnamed temporary file, nothing else.
TEST_P(TempKindTest, AKilledSaveLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(qxtest::writeBytes(path, "old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Platform::AtomicFile file(path);
        file.write(qxtest::randomBytes(1 << 20, 6));
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("old"));
    const QStringList beside = leftovers(dir.path(), {QStringLiteral("a.zip")});
    if (GetParam() == TempKind::Unnamed)
        EXPECT_EQ(beside, QStringList());
    else
        EXPECT_EQ(beside.size(), 1); // the named file a kill cannot clean up
}

// Folders are flushed, and one that cannot be opened is named.
// A process killed between linking its unnamed file in and renaming it over
// the target leaves the file under its hidden name; the next save of that
// target, once the name is older than any save takes there, removes it.
TEST(AtomicFileLeftover, ALinkLeftByAKilledSaveGoesWithTheNextSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(qxtest::writeBytes(path, "old"));
    ASSERT_TRUE(
        qxtest::writeBytes(dir.filePath(QStringLiteral(".a.zip.new")), "left by a killed save"));
    Platform::writeFileAtomic(path, QByteArray("new"));
    EXPECT_EQ(qxtest::readBytes(path), QByteArray("new"));
    EXPECT_EQ(leftovers(dir.path(), {QStringLiteral("a.zip")}), QStringList());
}

TEST(SyncFolder, FlushesAFolderAndNamesOneItCannotOpen) {
    QTemporaryDir dir;
    EXPECT_NO_THROW(Platform::syncFolder(dir.path()));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    try {
        Platform::syncFolder(missing);
        ADD_FAILURE() << "a missing folder flushed";
    } catch (const Platform::EPlatformError& e) {
        EXPECT_EQ(e.what(), cannot("flush folder", missing, "No such file or directory"));
    }
}

INSTANTIATE_TEST_SUITE_P(TempKinds, TempKindTest,
                         ::testing::Values(TempKind::Unnamed, TempKind::Named), tempKindName);

} // namespace
