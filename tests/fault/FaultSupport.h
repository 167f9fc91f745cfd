#pragma once
// Shared by the fault tests: a project over a real folder, a small tmpfs
// for a full disk, and the listing that shows what a failed save left (the
// last two shared with the platform tests).

#include "../engine/BuildTestSupport.h"
#include "../platform/DiskTestSupport.h"

#include "QxTestSupport.h"
#include "archive/ZipArchive.h"
#include "engine/ProjectBuild.h"
#include "store/Project.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qxtest::fault {

using qxtest::build::makeFile;
using qxtest::build::RecordingReporter;
using qxtest::build::testDates;

// A project over SourceFolder with one pattern ("*" with sub folders unless
// told otherwise) writing to ArchivePath.
inline std::unique_ptr<Project> makeProject(const QString& sourceFolder, const QString& archivePath,
                                            const QString& pattern = QStringLiteral("*"),
                                            bool subFolders = true) {
    auto p = std::make_unique<Project>();
    p->setProjectName(QStringLiteral("Fault"));
    p->setSourceFolder(sourceFolder);
    p->patterns().push_back({.files = pattern, .subFolders = subFolders});
    p->setZipFileName(archivePath);
    return p;
}

// The build's error text, or empty when it went through.
inline std::string buildError(Project& project, RecordingReporter& reporter) {
    try {
        buildProject(project, QString(), reporter, testDates());
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A temporary folder with a source folder "src" in it; a test's archive and
// other files go beside it, in dir.
class ArchiveBesideSourceTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");

    // Writes oldArchive() beside the source folder, as target.zip; its path.
    QString writeOldArchive() const;
};

// An archive of one small entry: the "old" file a test starts from, the same
// bytes at every call (its time stamp fixed at 2025-01-01).
inline QByteArray oldArchive() {
    ZipArchive z;
    qxtest::addEntry(z, "old.txt", QByteArray("the old archive\n"));
    z.setDosDateTime(0, 0x5A210000);
    return z.saveToBytes();
}

inline QString ArchiveBesideSourceTest::writeOldArchive() const {
    const QString archive = dir.path() + QStringLiteral("/target.zip");
    EXPECT_TRUE(qxtest::writeBytes(archive, oldArchive())) << archive.toStdString();
    return archive;
}

using qxtest::disk::leftovers;
using qxtest::disk::SmallDisk;

// Random content that deflate cannot shrink, so that sizes on disk are
// known to the kilobyte.
inline QByteArray incompressible(qsizetype size, uint32_t seed) {
    QByteArray b(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

} // namespace qxtest::fault
