// A save killed (SIGKILL) at random moments, again and again: the archive
// on disk is always the old one or the complete new one, and the next build
// goes through. The killed process is qx_fault_saver, which runs the real
// build in a loop.

#include "FaultSupport.h"

#include "archive/ZipArchive.h"

#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <thread>

namespace {

using namespace qxtest::fault;

// The entry names of a whole, readable archive (every entry's CRC checked);
// empty when the file is missing or cannot be read whole.
QStringList wholeArchive(const QString& path, QString& why) {
    ZipArchive z;
    try {
        z.loadFromFile(path);
        QStringList names;
        for (int i = 0; i < z.count(); ++i) {
            (void)z.getUncompressed(i);
            names << QString::fromUtf8(z.getName(i));
        }
        return qxtest::build::sorted(names);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
        return {};
    }
}

class KilledSave : public ::testing::TestWithParam<bool> {};

TEST_P(KilledSave, TheArchiveIsAlwaysTheOldOrTheCompleteNewOne) {
    const bool overwrite = GetParam();
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    QStringList sources;
    // f0.bin, the first entry, is larger than a write-ahead batch: kills
    // also land while the new archive is being written during the build.
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        makeFile(src, name, incompressible(i == 0 ? (5 << 20) : (64 << 10), uint32_t(i + 1)));
        sources << name;
    }
    const QString out = dir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    const QString archive = out + QStringLiteral("/target.zip");
    const QStringList oldNames{"old.txt"};
    QStringList newNames = sources;
    if (!overwrite)
        newNames << QStringLiteral("old.txt");
    newNames = qxtest::build::sorted(newNames);

    QRandomGenerator random(20260329u + (overwrite ? 1u : 0u));
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(qxtest::writeBytes(archive, oldArchive()));
        QProcess saver;
        saver.start(QStringLiteral(QX_FAULT_SAVER),
                    {src, archive, overwrite ? QStringLiteral("1") : QStringLiteral("0")});
        ASSERT_TRUE(saver.waitForStarted(10000));
        // Anywhere from before the first read to the middle of a later save.
        std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(5, 400)));
        ::kill(pid_t(saver.processId()), SIGKILL);
        saver.waitForFinished(10000);

        QString why;
        const QStringList names = wholeArchive(archive, why);
        if (names == oldNames)
            ++sawOld;
        else if (names == newNames)
            ++sawNew;
        else
            ADD_FAILURE() << "round " << round << ": neither the old nor the new archive: "
                          << names.join(u',').toStdString() << " " << why.toStdString();
    }
    // The rounds are meant to catch saves in flight; a run that only ever
    // saw one state proves less, so say it.
    if (sawOld == 0 || sawNew == 0)
        std::printf("note: the kills found %d old and %d new archives\n", sawOld, sawNew);

    // Whatever a kill left beside the archive, the next build must go
    // through and leave nothing behind.
    QProcess once;
    once.start(QStringLiteral(QX_FAULT_SAVER),
               {src, archive, QStringLiteral("0"), QStringLiteral("once-delete")});
    ASSERT_TRUE(once.waitForFinished(120000));
    EXPECT_EQ(once.exitCode(), 0);
    EXPECT_EQ(leftovers(out, {QStringLiteral("target.zip")}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(OverwriteOrUpdate, KilledSave, ::testing::Bool(),
                         [](const auto& I) { return I.param ? "Overwrite" : "Update"; });

} // namespace
