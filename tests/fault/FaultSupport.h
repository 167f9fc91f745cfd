#pragma once
// Shared by the fault tests: a project over a real folder, a small tmpfs
// for a full disk, and the listing that shows what a failed save left.

#include "../build/BuildTestSupport.h"

#include "QxTestSupport.h"
#include "build/ProjectBuild.h"
#include "store/ZIPProjectUnit.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <memory>

namespace faulttest {

using buildtest::MakeFile;
using buildtest::TRecordingReporter;

// A project over SourceFolder with one pattern ("*" with sub folders unless
// told otherwise) writing to ArchivePath.
inline std::unique_ptr<TZIPProject> MakeProject(const QString& SourceFolder, const QString& ArchivePath,
                                                const QString& Pattern = QStringLiteral("*"),
                                                bool SubFolders = true) {
    auto p = std::make_unique<TZIPProject>();
    p->SetProjectName(QStringLiteral("Fault"));
    p->SetSourceFolder(SourceFolder);
    p->SourceFiles().Add(Pattern);
    p->SourceSubFolders().Add(SubFolders ? QStringLiteral("Yes") : QStringLiteral("No"));
    p->SourceJunkPath().Add(QStringLiteral("No"));
    p->SourceRenames().Add(QString());
    p->SourceExcludes().Add(QString());
    p->SetZIPFileName(ArchivePath);
    return p;
}

// The build's error text, or empty when it went through.
inline std::string BuildError(TZIPProject& Project, TRecordingReporter& Reporter) {
    try {
        BuildProject(Project, QString(), Reporter);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Names in Folder other than those given: what a save left behind.
inline QStringList Leftovers(const QString& Folder, const QStringList& Expected) {
    QStringList r;
    for (const QString& n : QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!Expected.contains(n))
            r << n;
    return r;
}

// A tmpfs of Bytes mounted on a fresh folder for the life of the object;
// Mounted() is false (with Why) where the machine refuses the mount.
class TSmallDisk {
public:
    explicit TSmallDisk(qint64 Bytes) {
        FPath = FDir.path() + QStringLiteral("/disk");
        QDir().mkpath(FPath);
        const QByteArray options = "size=" + QByteArray::number(Bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(FPath).constData(), "tmpfs", 0, options.constData()) == 0)
            FMounted = true;
        else
            FWhy = QStringLiteral("the machine refuses a tmpfs mount (%1); run as root or with CAP_SYS_ADMIN")
                       .arg(QString::fromLocal8Bit(strerror(errno)));
    }
    ~TSmallDisk() {
        if (FMounted)
            ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    const QString& Why() const { return FWhy; }
    const QString& Path() const { return FPath; }

    // Fills the disk to its last bytes with one file, so that the next
    // sizable write fails with ENOSPC.
    void Fill() const {
        QFile f(FPath + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
    }

private:
    QTemporaryDir FDir;
    QString FPath;
    bool FMounted = false;
    QString FWhy;
};

// Random content that deflate cannot shrink, so that sizes on disk are
// known to the kilobyte.
inline QByteArray Incompressible(qsizetype Size, uint32_t Seed) {
    QByteArray b(Size, Qt::Uninitialized);
    uint32_t x = Seed * 2654435761u + 1;
    for (qsizetype i = 0; i < Size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

} // namespace faulttest
