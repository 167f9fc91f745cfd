/*
 * Builds small zip archives with buildProject and checks two things about them: the history entry
 * each build hands over, and what checkArchive says when such an archive is read back. The fixture
 * writes a two-file source tree, build() turns it into an archive with or without a password, and
 * damaged() makes a copy with one byte changed. The checks compare intact, damaged, encrypted and
 * absent archives by outcome, named entry and message text.
 */
#include "BuildTestSupport.h"
#include "QxTestSupport.h"

#include "engine/ArchiveCheck.h"
#include "engine/ProjectBuild.h"
#include "platform/Platform.h"
#include "store/Project.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The builds get this instant through a clock function, which makes the expected build time exact;
// in the dd.MM.yyyy format of testDates() it reads 13.04.2026.
const QDateTime kNow(QDate(2026, 4, 13), QTime(9, 30, 0));

// Archives built by the engine from a small tree: a plain one, an
// encrypted one, and a copy of the plain one with one byte of its second
// entry's data flipped.
class ArchiveCheckTest : public qxtest::build::SourceFolderTest {
protected:
    void SetUp() override {
        SourceFolderTest::SetUp();
        qxtest::build::makeFile(m_src, QStringLiteral("a.txt"), QByteArray(4000, 'a'));
        qxtest::build::makeFile(m_src, QStringLiteral("sub/b.txt"),
                                QByteArray("the second file, long enough to deflate well"));
    }

    // Builds Name (password Password) and returns its history entry.
    HistoryEntry build(const QString& name, const QString& password = {}) {
        // setOverwrite is not called here, unlike in outDirProject, and the second build of Plain
        // relies on that to be reported as Updated.
        Project p;
        p.setProjectName(name);
        p.setSourceFolder(m_src);
        p.setOutputFolder(QStringLiteral("{OutDir}"));
        p.setZipFileName(QStringLiteral("{ProjectName}.zip"));
        p.setZipPassword(password);
        p.patterns().push_back({.files = QStringLiteral("*.txt")});
        p.patterns().push_back({.files = QStringLiteral("sub/*.txt")});
        qxtest::build::RecordingReporter reporter;
        buildProject(p, m_out, reporter, qxtest::build::testDates(), [] { return kNow; });
        EXPECT_EQ(reporter.history.size(), 1u) << reporter.lines.join(u'\n').toStdString();
        // The entry is copied out because the reporter that owns it ends with this call. Without
        // an entry the expectation above has already failed, and an empty one avoids reading
        // front() of an empty vector.
        return reporter.history.empty() ? HistoryEntry() : *reporter.history.front();
    }

    // A copy of the archive at Path with a byte of entry Index's data
    // flipped, Skip bytes in (past an AES entry's salt and verifier, so
    // that the password still opens it).
    QString damaged(const QString& path, int index, int skip) {
        QByteArray bytes = qxtest::readBytes(path);
        qsizetype at = -1;
        // Starting at -1 makes the first search begin at offset 0; each later one begins a byte
        // past the last signature found, so Index 1 ends on the second local file header.
        for (int i = 0; i <= index; ++i)
            at = bytes.indexOf(QByteArrayView("PK\x03\x04", 4), at + 1);
        const auto u16 = [&](qsizetype o) { return uchar(bytes[o]) | uchar(bytes[o + 1]) << 8; };
        // A local file header has 30 fixed bytes, with the little-endian lengths of the name and
        // the extra field at offsets 26 and 28; both fields stand between the header and the data.
        const qsizetype data = at + 30 + u16(at + 26) + u16(at + 28);
        bytes[data + skip] = char(bytes[data + skip] ^ 0x10);
        // The name keeps the source archive's file name, so the damaged copies of Plain and Secret
        // do not overwrite each other.
        const QString out = m_root + QStringLiteral("/damaged-") + QFileInfo(path).fileName();
        EXPECT_TRUE(qxtest::writeBytes(out, bytes));
        return out;
    }
};

TEST_F(ArchiveCheckTest, HistoryEntriesCarryWhatTheBuildKnew) {
    const HistoryEntry plain = build(QStringLiteral("Plain"));
    const QString path = m_out + QStringLiteral("/Plain.zip");
    EXPECT_EQ(plain.archivePath(), path);
    EXPECT_EQ(plain.buildTime(), kNow);
    EXPECT_EQ(plain.fileDate(), QStringLiteral("13.04.2026"));
    // Has to be compared before Plain is built again below, since that build writes to the same
    // path.
    EXPECT_EQ(plain.archiveSize(), QFileInfo(path).size());
    EXPECT_EQ(plain.entryCount(), 2);
    EXPECT_EQ(plain.encrypted(), false);
    EXPECT_EQ(plain.result(), QStringLiteral("Created"));
    // Built again over the archive that is there: updated in place.
    EXPECT_EQ(build(QStringLiteral("Plain")).result(), QStringLiteral("Updated"));

    const HistoryEntry secret = build(QStringLiteral("Secret"), QStringLiteral("pa55"));
    EXPECT_EQ(secret.encrypted(), true);
    EXPECT_EQ(secret.entryCount(), 2);
}

TEST_F(ArchiveCheckTest, EveryEntryIsCheckedAndTheFirstBadOneNamed) {
    using Outcome = ArchiveCheckResult::Outcome;
    const QString plain = build(QStringLiteral("Plain")).archivePath();
    const QString secret = build(QStringLiteral("Secret"), QStringLiteral("pa55")).archivePath();
    const QString second = qxtest::build::entryNames(plain).value(1);
    // An empty name would make the loop below skip its checks of the bad entry, and the damaged
    // cases would then prove less than they seem to.
    ASSERT_FALSE(second.isEmpty());
    struct Case {
        const char* name;
        QString path;
        const char* password;
        Outcome outcome;
        QString badEntry;
    };
    // For the encrypted copy the skip is 16 salt bytes, 2 verifier bytes and 2 more, which lands
    // on the third byte of encrypted data: the password is accepted and the damage shows only in
    // the content.
    const Case cases[] = {
        {"plain", plain, "", Outcome::Ok, {}},
        {"damaged plain", damaged(plain, 1, 2), "", Outcome::Damaged, second},
        {"encrypted, its password", secret, "pa55", Outcome::Ok, {}},
        {"encrypted, a wrong password", secret, "pa56", Outcome::WrongPassword, {}},
        {"encrypted, no password", secret, "", Outcome::NeedsPassword, {}},
        {"damaged encrypted", damaged(secret, 1, 16 + 2 + 2), "pa55", Outcome::Damaged, second},
        {"no archive", m_root + QStringLiteral("/none.zip"), "", Outcome::Damaged, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveCheckResult r = checkArchive(c.path, QByteArray(c.password));
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        if (c.outcome == Outcome::Ok) {
            EXPECT_EQ(r.entries, 2);
            EXPECT_TRUE(r.message.isEmpty());
            continue;
        }
        EXPECT_TRUE(r.message.contains(c.path)) << r.message.toStdString();
        if (!c.badEntry.isEmpty()) {
            EXPECT_EQ(r.badEntry, c.badEntry);
            EXPECT_TRUE(r.message.contains(c.badEntry)) << r.message.toStdString();
        }
    }
    // The flag is raised before the call, so even an intact archive must give Stopped rather than
    // Ok.
    std::atomic<bool> stop = true;
    EXPECT_EQ(checkArchive(plain, {}, &stop).outcome, Outcome::Stopped);
}

} // namespace
