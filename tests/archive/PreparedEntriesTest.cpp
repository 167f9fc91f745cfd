// Entries prepared on worker threads (read, deflated by libdeflate or zlib,
// encrypted in place) and added in order, read back by 7-Zip and bsdtar; the
// preparer's answers for vanished, unreadable and refused files; and the open
// archive of a build: what it leaves on disk when it is closed or abandoned
// after an error, read by Python's zipfile.
#include "archive/AesZipArchive.h"
#include "archive/EntryPreparer.h"
#include "archive/OpenArchive.h"
#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

int runTool(const QString& program, const QStringList& args, QByteArray* output = nullptr) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ADD_FAILURE() << program.toStdString()
                      << " is not installed (scripts/install-dependencies brings it)";
        return -1;
    }
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitCode();
}

QByteArray text(qsizetype size) {
    QByteArray t;
    for (int line = 0; t.size() < size; ++line)
        t += "entry " + QByteArray::number(line % 977) + " goes into the archive in walk order\n";
    t.truncate(size);
    return t;
}

// Sizes on both sides of the zlib/libdeflate change at 64 bytes, and files
// large enough that the workers finish out of order.
std::vector<std::pair<QString, QByteArray>> sampleFiles() {
    return {
        {"empty.txt", QByteArray()},
        {"tiny.bin", qxtest::randomBytes(63, 1)},
        {"edge.bin", qxtest::randomBytes(64, 2)},
        {"big-text.txt", text(3 << 20)},
        {"small.txt", text(700)},
        {"noise.bin", qxtest::randomBytes(300000, 3)},
        {"mixed.bin", text(200000) + qxtest::randomBytes(100000, 4) + text(50000)},
        // Above the size deflated in segments on every core, read in parts.
        {"large.bin", text(5 << 20) + qxtest::randomBytes(3 << 20, 5) + text(700001)},
        {"last.txt", text(5)},
    };
}

// Python's zipfile (zlib underneath) as the reader: name -> content.
std::map<QString, QByteArray> readWithPython(const QString& zip) {
    QProcess p;
    p.start("python3", {"-c",
                        "import sys,zipfile\n"
                        "z=zipfile.ZipFile(sys.argv[1])\n"
                        "for n in z.namelist(): print(n+'\\t'+z.read(n).hex())\n",
                        zip});
    std::map<QString, QByteArray> r;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 zipfile failed: " << p.readAllStandardError().toStdString();
        return r;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab >= 0)
            r[QString::fromUtf8(line.left(tab))] = QByteArray::fromHex(line.mid(tab + 1));
    }
    return r;
}

class PreparedEntries : public ::testing::TestWithParam<bool> {};

// Prepared on two workers, added in submission order; 7-Zip tests every
// entry (CRC, or with the password the AE-2 code) and bsdtar extracts the
// same bytes.
TEST_P(PreparedEntries, AddedInOrderAndReadBySevenZipAndBsdtar) {
    const bool encrypted = GetParam();
    const QByteArray password = encrypted ? "s3cret pass" : "";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto samples = sampleFiles();
    EntryPreparer preparer(password, 2);
    std::vector<EntryPreparer::Ticket> tickets;
    for (const auto& [name, content] : samples) {
        ASSERT_TRUE(qxtest::writeBytes(dir.filePath(name), content));
        tickets.push_back(preparer.submit(dir.filePath(name)));
    }
    AesZipArchive zip;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EntryPreparer::Result r = preparer.take(tickets[k]);
        ASSERT_FALSE(r.missing || r.error || r.encryptionRefused) << samples[k].first.toStdString();
        const QString file = dir.filePath(samples[k].first);
        // A large file is left to the taker, who streams it: here the
        // pieces are gathered into one prepared form.
        EXPECT_EQ(r.large, r.stamp.size >= ZipDeflate::kLargeInput) << file.toStdString();
        if (r.large) {
            EXPECT_TRUE(r.entry.data.isEmpty());
            const Platform::ReadOnlyFile input(file);
            const auto read = [&](uint64_t offset, std::size_t length, char* scratch) {
                EXPECT_EQ(input.readAt(offset, scratch, length), length);
                return static_cast<const char*>(scratch);
            };
            QByteArray stored;
            const AesZipArchive::StreamedData made = AesZipArchive::streamSegments(
                uint64_t(r.stamp.size), read, password,
                [&stored](QByteArrayView piece) { stored.append(piece); });
            EXPECT_EQ(made.storedSize, uint64_t(stored.size()));
            r.entry = PreparedEntry{stored, made.crc32, uint64_t(r.stamp.size), encrypted};
        }
        EXPECT_EQ(r.entry.encrypted, encrypted);
        zip.addFile(samples[k].first.toUtf8(), 0);
        zip.setPrepared(zip.count() - 1, std::move(r.entry));
        zip.setTimes(zip.count() - 1, {r.stamp.modifiedNs, r.stamp.accessedNs, r.stamp.changedNs});
        zip.setUnixMode(zip.count() - 1, r.stamp.mode);
    }
    const QString archive = dir.filePath("out.zip");
    zip.saveToFile(archive);

    QStringList names;
    AesZipArchive back;
    back.loadFromFile(archive);
    for (int i = 0; i < back.count(); ++i)
        names.append(QString::fromUtf8(back.getName(i)));
    QStringList expectedNames;
    for (const auto& s : samples)
        expectedNames.append(s.first);
    EXPECT_EQ(names, expectedNames);

    QStringList test{"t", "-bd", archive};
    if (encrypted)
        test.append("-p" + QString::fromUtf8(password));
    EXPECT_EQ(runTool("7zz", test), 0);
    const QString out = dir.filePath("bsdtar");
    QDir().mkpath(out);
    QStringList extract{"-xf", archive, "-C", out};
    if (encrypted)
        extract += {"--passphrase", QString::fromUtf8(password)};
    EXPECT_EQ(runTool("bsdtar", extract), 0);
    for (const auto& [name, content] : samples)
        EXPECT_EQ(qxtest::readBytes(out + u'/' + name), content) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, PreparedEntries, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Aes256" : "Plain"; });

// What the preparer hands over for a file that is gone, one that cannot be
// read (a link to /proc/self/mem: reading address 0 fails with EIO, also for
// root), and a password the encryption refuses (over 128 bytes).
TEST(EntryPreparer, ReportsMissingUnreadableAndRefusedFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("a.txt");
    ASSERT_TRUE(qxtest::writeBytes(plain, text(1000)));
    const QString unreadable = dir.filePath("mem");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));

    EntryPreparer preparer("", 2);
    const auto gone = preparer.submit(dir.filePath("gone.txt"));
    const auto bad = preparer.submit(unreadable);
    EXPECT_TRUE(preparer.take(gone).missing);
    EXPECT_TRUE(preparer.take(bad).error != nullptr);

    EntryPreparer refusing(QByteArray(129, 'p'), 1);
    EntryPreparer::Result r = refusing.take(refusing.submit(plain));
    ASSERT_TRUE(r.encryptionRefused);
    ASSERT_FALSE(r.entry.encrypted);
    // The refused entry still holds the plain deflate data of the content.
    AesZipArchive zip;
    zip.addFile("a.txt", 0);
    zip.setPrepared(0, std::move(r.entry));
    EXPECT_EQ(zip.getUncompressed(0), text(1000));

    // A large file is not read: the taker streams it and refuses the
    // password itself (AesZipArchive::canEncrypt).
    const QString large = dir.filePath("large.txt");
    ASSERT_TRUE(qxtest::writeBytes(large, text(ZipDeflate::kLargeInput + 12345)));
    const EntryPreparer::Result l = refusing.take(refusing.submit(large));
    EXPECT_TRUE(l.large);
    EXPECT_FALSE(l.encryptionRefused || l.error);
    EXPECT_TRUE(l.entry.data.isEmpty());
    EXPECT_FALSE(AesZipArchive::canEncrypt(QByteArray(129, 'p')));
    EXPECT_TRUE(AesZipArchive::canEncrypt(QByteArray(128, 'p')));
}

// ---- the open archive of a build ----------------------------------------------

// Each case also runs with every entry written ahead as it is added.
class OpenArchiveAbandon : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

void addText(OpenArchive& a, const char* name, const QByteArray& content, uint32_t dosTime = 0) {
    const int i = a.entryFor(name);
    a.zip().files[std::size_t(i)].extrafield.clear();
    a.zip().setPrepared(i, ZipArchive::prepareContent(content));
    if (dosTime != 0)
        a.zip().setDosDateTime(i, dosTime);
    a.writeAhead();
}

std::vector<std::string> onDisk(const QString& path) {
    std::vector<std::string> r;
    if (!QFile::exists(path))
        return r;
    AesZipArchive z;
    z.loadFromFile(path);
    const auto python = readWithPython(path);
    for (int i = 0; i < z.count(); ++i) {
        const QString name = QString::fromUtf8(z.getName(i));
        const auto found = python.find(name);
        r.push_back(name.toStdString() + "=" +
                    (found == python.end() ? "(unread)" : found->second.toStdString()));
    }
    return r;
}

// A build abandoned after it staged one archive and while it adds to a
// second (an old one or a new one): both paths stay exactly as they were,
// and nothing is left beside them.
TEST_P(OpenArchiveAbandon, LeavesEveryPathAsItWas) {
    const auto& [existing, ahead] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath("first.zip");
    const QString second = dir.filePath("second.zip");
    if (existing) {
        for (const QString& path : {first, second}) {
            AesZipArchive old;
            for (const char* n : {"keep.txt", "x.txt"}) {
                old.addFile(n, 0);
                old.setUncompressed(old.count() - 1,
                                    n == std::string("keep.txt") ? "old" : "old x");
            }
            old.saveToFile(path);
        }
    }
    const QByteArray firstBefore = qxtest::readBytes(first);
    const QByteArray secondBefore = qxtest::readBytes(second);

    OpenArchive a;
    a.open(first, false, ahead ? 1 : 0);
    addText(a, "a.txt", "a");
    a.close();
    a.open(second, false, ahead ? 1 : 0);
    addText(a, "b.txt", "b");
    addText(a, "x.txt", "new x"); // replaces x.txt when it exists
    a.abandon();
    EXPECT_FALSE(a.isOpen());

    EXPECT_EQ(qxtest::readBytes(first), firstBefore);
    EXPECT_EQ(qxtest::readBytes(second), secondBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              existing ? QStringList({"first.zip", "second.zip"}) : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenArchiveAbandon,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param) ? "OldArchives"
                                                                        : "NewArchives") +
                                    (std::get<1>(Info.param) ? "WrittenAhead" : "");
                         });

// One archive, build.zip, alone in a temporary folder.
class StagedArchive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The files in the folder: only build.zip once a build has ended.
    QStringList filesBeside() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    QTemporaryDir m_dir;
    const QString m_path = m_dir.filePath("build.zip");
};

// Entries written ahead in batches while the archive is built (their data
// then leaves memory): nothing is seen at the path until Commit, and then
// the file is byte for byte what one save of the same entries writes, also
// when an entry already written is replaced (the file is rewound to it and
// the entries after it are kept in a scratch file until written again). A
// write that fails on the way fails the build there and leaves the old file.
TEST_F(StagedArchive, WritingAheadEndsInTheSameBytesAsOneSave) {
    const QByteArray old = "not yet replaced";
    ASSERT_TRUE(qxtest::writeBytes(m_path, old));
    struct Step {
        const char* name;
        QByteArray content;
    };
    const std::vector<Step> steps = {
        {"one.bin", qxtest::randomBytes(300000, 11)},
        {"two.txt", text(500000)},
        {"three.bin", qxtest::randomBytes(200000, 12)},
        {"two.txt", text(90000)}, // replaces two.txt, written ahead by now
        {"four.txt", text(1000)},
        {"five.bin", qxtest::randomBytes(400000, 13)},
        // The whole tree again, as a second pattern adds it: one rewind,
        // then the entries after it wait to be replaced where they stand.
        {"one.bin", qxtest::randomBytes(300000, 14)},
        {"two.txt", text(80000)},
        {"four.txt", text(2000)}, // three.bin is not replaced this time
        {"five.bin", qxtest::randomBytes(400000, 15)},
        {"six.txt", text(300000)},
        {"two.txt", text(70000)}, // and back once more
    };
    const uint32_t dosTime = 0x5A210000;
    AesZipArchive expected;
    for (const Step& s : steps) {
        int i = expected.indexOfName(s.name);
        if (i < 0) {
            expected.addFile(s.name, 0);
            i = expected.count() - 1;
        }
        expected.files[std::size_t(i)].extrafield.clear();
        expected.setPrepared(i, ZipArchive::prepareContent(s.content));
        expected.setDosDateTime(i, dosTime);
    }
    const QByteArray oneSave = expected.saveToBytes();

    for (const int failAt : {0, 250000, 900000}) {
        SCOPED_TRACE(failAt);
        ASSERT_TRUE(qxtest::writeBytes(m_path, old));
        if (failAt != 0)
            Platform::setWriteFaultHook(
                [failAt](const QString&, qint64 written) { return written < failAt; });
        OpenArchive a;
        a.open(m_path, true, 100000);
        bool failed = false;
        try {
            for (const Step& s : steps) {
                addText(a, s.name, s.content, dosTime);
                EXPECT_EQ(qxtest::readBytes(m_path), old);
            }
            a.close();
        } catch (const Platform::EPlatformError&) {
            failed = true;
            a.abandon();
        }
        Platform::setWriteFaultHook({});
        EXPECT_EQ(failed, failAt != 0);
        EXPECT_EQ(qxtest::readBytes(m_path), old);
        if (!failed) {
            EXPECT_EQ(a.commit(), QStringList{m_path});
            EXPECT_EQ(qxtest::readBytes(m_path), oneSave);
        }
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"build.zip"});
    }
}

// An update that never replaces the old archive's first entry (its file is
// gone) still writes ahead once the entries replaced behind it pass sixteen
// batches, rather than holding the whole archive in memory; the entries
// written with them and replaced afterwards are taken back, and the file
// ends byte for byte as one save of the same entries.
TEST_F(StagedArchive, AnUpdateWaitingAtAnEntryNeverReplacedStillWritesAhead) {
    const uint32_t dosTime = 0x5A210000;
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d.bin",
                                            "e.bin", "f.bin", "g.bin", "h.bin"};
    const auto save = [&](AesZipArchive& z, const char* name, const QByteArray& content) {
        int i = z.indexOfName(name);
        if (i < 0) {
            z.addFile(name, 0);
            i = z.count() - 1;
        }
        z.files[std::size_t(i)].extrafield.clear();
        z.setPrepared(i, ZipArchive::prepareContent(content));
        z.setDosDateTime(i, dosTime);
    };
    AesZipArchive old;
    AesZipArchive expected;
    for (AesZipArchive* z : {&old, &expected}) {
        save(*z, "gone.txt", text(5000));
        for (std::size_t k = 0; k < names.size(); ++k)
            save(*z, names[k].c_str(), qxtest::randomBytes(300000, uint32_t(30 + k)));
        save(*z, "kept.txt", text(7000));
    }
    old.saveToFile(m_path);
    for (std::size_t k = 0; k < names.size(); ++k)
        save(expected, names[k].c_str(), qxtest::randomBytes(300000, uint32_t(40 + k)));
    save(expected, "new.txt", text(9000));

    qint64 writtenAhead = 0;
    Platform::setWriteFaultHook([&](const QString&, qint64 written) {
        writtenAhead = std::max(writtenAhead, written);
        return true;
    });
    OpenArchive a;
    a.open(m_path, false, 100000); // waits behind gone.txt for at most 1.6 MB
    for (std::size_t k = 0; k < names.size(); ++k)
        addText(a, names[k].c_str(), qxtest::randomBytes(300000, uint32_t(40 + k)), dosTime);
    EXPECT_GT(writtenAhead, 1600000);
    addText(a, "new.txt", text(9000), dosTime);
    a.close();
    Platform::setWriteFaultHook({});
    EXPECT_EQ(a.commit(), QStringList{m_path});
    EXPECT_EQ(qxtest::readBytes(m_path), expected.saveToBytes());
    EXPECT_EQ(filesBeside(), QStringList{"build.zip"});
}

// A save that keeps failing after entries were written ahead raises from
// Close as one save would, and leaves the old file and nothing beside it.
TEST_F(StagedArchive, WritingAheadThatFailsLeavesTheOldFile) {
    const QByteArray old = "the old archive";
    ASSERT_TRUE(qxtest::writeBytes(m_path, old));
    OpenArchive a;
    a.open(m_path, true, 100000);
    Platform::setWriteFaultHook([](const QString&, qint64 written) { return written < 150000; });
    EXPECT_THROW(
        {
            addText(a, "a.bin", qxtest::randomBytes(120000, 21));
            addText(a, "b.bin", qxtest::randomBytes(120000, 22));
            a.close();
        },
        Platform::EPlatformError);
    a.abandon();
    Platform::setWriteFaultHook({});
    EXPECT_EQ(qxtest::readBytes(m_path), old);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"build.zip"});
}

// An archive closed and opened again in one build continues from what was
// staged for it; its path shows nothing until Commit writes everything.
TEST_F(StagedArchive, ReopenedItContinuesFromWhatWasStaged) {
    OpenArchive a;
    a.open(m_path);
    addText(a, "a.txt", "a");
    addText(a, "sub\\b.txt", "b");
    a.close();
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(QFile::exists(m_path));
    a.open(m_path);
    EXPECT_TRUE(a.isFor(m_path));
    EXPECT_FALSE(a.isFor(m_dir.filePath("BUILD.ZIP")));
    addText(a, "sub/b.txt", "b again");   // found under its stored name
    addText(a, "A.TXT", "another entry"); // letter case makes another name
    EXPECT_EQ(a.commit(), QStringList{m_path});
    EXPECT_EQ(onDisk(m_path),
              (std::vector<std::string>{"a.txt=a", "sub\\b.txt=b again", "A.TXT=another entry"}));
}

} // namespace
