#pragma once
// Shared by the fault tests: a project over a real folder, a small tmpfs
// for a full disk, and the listing that shows what a failed save left (the
// last two shared with the platform tests).

#include "../engine/BuildTestSupport.h"
#include "../platform/DiskTestSupport.h"

#include "QxTestSupport.h"
#include "engine/ProjectBuild.h"
#include "store/Project.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace faulttest {

using buildtest::MakeFile;
using buildtest::TRecordingReporter;

// A project over SourceFolder with one pattern ("*" with sub folders unless
// told otherwise) writing to ArchivePath.
inline std::unique_ptr<TZIPProject> MakeProject(const QString& SourceFolder,
                                                const QString& ArchivePath,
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

using disktest::Leftovers;
using disktest::SmallDisk;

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
