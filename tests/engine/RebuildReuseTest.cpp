// A rebuild takes over the stored bytes of the old archive's entries whose
// files have not changed (same size, same modification time, the same
// content byte for byte), and deflates (and encrypts) everything else
// again: a changed file, a touched one, an entry whose data is damaged, an
// entry made under another password. What it writes, logs and records is
// what a full build would.
#include "BuildTestSupport.h"

#include "archive/AesZipArchive.h"
#include "archive/ZipDeflate.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "platform/Platform.h"

#include "QxTestSupport.h"
#include "QxToolSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

using qxtest::build::makeFile;

// Raw deflate data of Content at zlib level 1: as valid as the build's own
// level-6 data and different from it, so that an entry holding it after a
// rebuild can only have been taken over.
QByteArray deflateLevel1(const QByteArray& content) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(content.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

void setModified(const QString& path, qint64 modifiedNs) {
    const timespec times[2] = {
        {0, UTIME_OMIT}, {time_t(modifiedNs / 1'000'000'000), long(modifiedNs % 1'000'000'000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// What happens to a file, or to its entry in the old archive, between the
// first build and the rebuild.
enum class Change {
    None,
    NewContentSameSizeAndTime, // only the content can tell
    Touched,                   // same content, a later modification time
    EntryDamaged,              // the old entry's data no longer holds the file
    NewFile,                   // no old entry
};

struct FileCase {
    const char* name;
    QByteArray content;
    Change change;
    bool takenOver;
};

std::vector<FileCase> fileCases() {
    const qsizetype large = ZipDeflate::kLargeInput + 4097;
    return {
        {"same.txt", qxtest::words(40000, 1), Change::None, true},
        // Letter case tells two files apart, and their entries.
        {"Same.txt", qxtest::words(30000, 2), Change::None, true},
        {"deep/random.bin", qxtest::randomBytes(300000, 3), Change::None, true},
        {"empty.txt", QByteArray(""), Change::None, true},
        {"edited.txt", qxtest::words(20000, 4), Change::NewContentSameSizeAndTime, false},
        {"touched.txt", qxtest::words(20000, 5), Change::Touched, false},
        {"x-damaged.txt", qxtest::words(20000, 6), Change::EntryDamaged, false},
        {"deep/big.bin", qxtest::words(large, 7), Change::None, true},
        {"deep/big-edited.bin", qxtest::words(large, 8), Change::NewContentSameSizeAndTime, false},
        {"deep/big-damaged.bin", qxtest::words(large, 9), Change::EntryDamaged, false},
        {"new.txt", qxtest::words(5000, 10), Change::NewFile, false},
    };
}

// One build of the tree at Src ("**/*") into test.zip in Out, as the
// scheduler runs them; its log, the output folder written as "<out>".
QStringList buildTree(const QString& src, const QString& out, const QString& password,
                      bool overwrite) {
    qxtest::build::RecordingReporter reporter;
    BuildArchiveList archives;
    ScanParams p;
    p.pattern = QStringLiteral("**/*");
    p.baseFolder = src;
    p.overwrite = overwrite;
    p.password = password;
    p.zipFiles = &archives;
    p.zipFileTemplate =
        resolveArchiveNameTemplate(QStringLiteral("test.zip"), out, QStringLiteral("T"), QString());
    p.reporter = &reporter;
    scanSourceFiles(p);
    QStringList log = reporter.lines;
    log.replaceInStrings(out, QStringLiteral("<out>"));
    return log;
}

struct Mode {
    const char* name;
    bool password;
    bool overwrite; // false: the old archive is updated
};

class RebuildReuse : public qxtest::build::SourceFolderTest,
                     public ::testing::WithParamInterface<Mode> {
protected:
    QString zipPath() const { return m_out + QStringLiteral("/test.zip"); }
    QString password() const {
        return GetParam().password ? QStringLiteral("rebuild-secret") : QString();
    }

    QStringList build(const QString& password, const QString& out) {
        return buildTree(m_src, out, password, GetParam().overwrite);
    }

    // Each entry's content, read back by 7-Zip where it is encrypted.
    QByteArray contentOf(const AesZipArchive& zip, int i, const QString& password) {
        if (password.isEmpty())
            return zip.getUncompressed(i);
        const QString to = m_dir.path() + QStringLiteral("/x%1").arg(i);
        const qxtest::ToolRun r = qxtest::runTool(
            QStringLiteral("7zz"),
            {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p") + password,
             QStringLiteral("-o") + to, zipPath(), QString::fromUtf8(zip.getName(i))});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return qxtest::readBytes(to + u'/' + QString::fromUtf8(zip.getName(i)));
    }
};

TEST_P(RebuildReuse, TakesOverExactlyTheEntriesWhoseFilesAreUnchanged) {
    const std::vector<FileCase> cases = fileCases();
    for (const FileCase& c : cases)
        if (c.change != Change::NewFile)
            makeFile(m_src, QString::fromLatin1(c.name), c.content);
    const QStringList firstLog = build(password(), m_out);

    // The old archive as the rebuild finds it. Plain entries hold level-1
    // data, which only a take-over can carry into the rebuilt archive; AES
    // entries are told apart by their random salts anyway.
    AesZipArchive old;
    old.loadFromFile(zipPath());
    for (const FileCase& c : cases) {
        const int i = old.indexOfName(c.name);
        if (i < 0)
            continue;
        const Platform::FileStamp stamp = Platform::getFileStamp(m_src + u'/' + c.name);
        LocalFile& l = old.files[std::size_t(i)];
        if (!GetParam().password) {
            // Damage that keeps the header's CRC: valid deflate data of
            // other content of the same length.
            const QByteArray data = c.change == Change::EntryDamaged
                                        ? deflateLevel1(qxtest::words(c.content.size(), 99))
                                        : deflateLevel1(c.content);
            old.setPrepared(i, {data, calcCrc32(c.content), uint64_t(c.content.size()), false});
            old.setTimes(i, {stamp.modifiedNs, stamp.accessedNs, stamp.changedNs});
        } else if (c.change == Change::EntryDamaged) {
            QByteArray data = l.compressedData;
            data[data.size() / 2] = char(data[data.size() / 2] ^ 0x20);
            l.compressedData = data;
        }
    }
    old.saveToFile(zipPath());
    old = AesZipArchive();
    old.loadFromFile(zipPath());

    for (const FileCase& c : cases) {
        const QString path = m_src + u'/' + c.name;
        switch (c.change) {
        case Change::NewContentSameSizeAndTime: {
            const qint64 modified = Platform::getFileStamp(path).modifiedNs;
            QByteArray edited = c.content;
            edited[edited.size() / 3] = '#';
            ASSERT_TRUE(qxtest::writeBytes(path, edited));
            setModified(path, modified);
            break;
        }
        case Change::Touched:
            setModified(path, Platform::getFileStamp(path).modifiedNs + 1'000'000'000);
            break;
        case Change::NewFile:
            makeFile(m_src, QString::fromLatin1(c.name), c.content);
            break;
        default:
            break;
        }
    }

    const QStringList rebuildLog = build(password(), m_out);
    AesZipArchive rebuilt;
    rebuilt.loadFromFile(zipPath());
    ASSERT_EQ(rebuilt.count(), int(cases.size()));
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int i = rebuilt.indexOfName(c.name);
        ASSERT_GE(i, 0);
        const int o = old.indexOfName(c.name);
        const bool takenOver = o >= 0 && rebuilt.files[std::size_t(i)].compressedData ==
                                             old.files[std::size_t(o)].compressedData;
        EXPECT_EQ(takenOver, c.takenOver);
        EXPECT_EQ(contentOf(rebuilt, i, password()), qxtest::readBytes(m_src + u'/' + c.name));
    }
    // Nothing tells a rebuild from a full build in its log but the new file.
    QStringList withoutNew = rebuildLog;
    EXPECT_EQ(withoutNew.removeIf([](const QString& l) { return l.contains("new.txt"); }), 1);
    EXPECT_EQ(withoutNew, firstLog);
}

// Under another password, or with none where there was one, nothing is
// taken over: every entry is made again as this build's password wants it
// (an update cannot open the old entries and is refused).
TEST_P(RebuildReuse, AnotherPasswordTakesOverNothing) {
    makeFile(m_src, "a.txt", qxtest::words(30000, 11));
    makeFile(m_src, "deep/big.bin", qxtest::words(ZipDeflate::kLargeInput + 1, 12));
    build(QStringLiteral("the-first-one"), m_out);
    AesZipArchive old;
    old.loadFromFile(zipPath());

    if (!GetParam().overwrite) {
        // An update must open what it carries forward: it is refused whole.
        const QByteArray before = qxtest::readBytes(zipPath());
        EXPECT_THROW(build(password(), m_out), EZipFileIncomplete);
        EXPECT_EQ(qxtest::readBytes(zipPath()), before);
        return;
    }
    build(password(), m_out);
    AesZipArchive rebuilt;
    rebuilt.loadFromFile(zipPath());
    ASSERT_EQ(rebuilt.count(), 2);
    for (int i = 0; i < rebuilt.count(); ++i) {
        SCOPED_TRACE(rebuilt.getName(i).toStdString());
        const int o = old.indexOfName(rebuilt.getName(i));
        EXPECT_NE(rebuilt.files[std::size_t(i)].compressedData,
                  old.files[std::size_t(o)].compressedData);
        EXPECT_NO_THROW(rebuilt.verifyEntry(i, password().toUtf8()));
        EXPECT_EQ(contentOf(rebuilt, i, password()),
                  qxtest::readBytes(m_src + u'/' + QString::fromUtf8(rebuilt.getName(i))));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RebuildReuse,
                         ::testing::Values(Mode{"PlainReplace", false, true},
                                           Mode{"PlainUpdate", false, false},
                                           Mode{"PasswordReplace", true, true},
                                           Mode{"PasswordUpdate", true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// A rebuild of an unchanged tree writes, byte for byte, the archive a full
// build writes at the same moment, and the same log.
TEST(RebuildReuseBytes, AnUnchangedRebuildIsAFullBuildByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.path() + QStringLiteral("/src");
    makeFile(src, "a.txt", qxtest::words(50000, 21));
    makeFile(src, "b/c.bin", qxtest::randomBytes(100000, 22));
    makeFile(src, "b/large.txt", qxtest::words(ZipDeflate::kLargeInput + 100, 23));
    makeFile(src, "b/mixed.bin", qxtest::words(30000, 24) + qxtest::randomBytes(70000, 25));
    const auto build = [&](const QString& out) { return buildTree(src, out, QString(), true); };
    const QString again = dir.path() + QStringLiteral("/again");
    const QString full = dir.path() + QStringLiteral("/full");
    // The first build reads every file once, which moves access times the
    // entries record; from then on they stay.
    build(again);
    const QStringList rebuildLog = build(again);
    const QStringList fullLog = build(full);
    EXPECT_EQ(rebuildLog, fullLog);
    const QByteArray rebuilt = qxtest::readBytes(again + QStringLiteral("/test.zip"));
    ASSERT_FALSE(rebuilt.isEmpty());
    EXPECT_EQ(rebuilt, qxtest::readBytes(full + QStringLiteral("/test.zip")));
}

} // namespace
