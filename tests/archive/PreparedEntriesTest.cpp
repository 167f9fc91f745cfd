// Entries prepared on worker threads (read, deflated by libdeflate or zlib,
// encrypted in place) and added in order, read back by 7-Zip and bsdtar; the
// preparer's answers for vanished, unreadable and refused files; and the open
// archive of a build: what it leaves on disk when it is closed or abandoned
// after an error, read by Python's zipfile.
#include "archive/EntryPreparer.h"
#include "archive/OpenArchive.h"
#include "archive/AesZipArchive.h"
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

int RunTool(const QString& Program, const QStringList& Args, QByteArray* Output = nullptr) {
    if (QStandardPaths::findExecutable(Program).isEmpty()) {
        ADD_FAILURE() << Program.toStdString()
                      << " is not installed (scripts/install-dependencies brings it)";
        return -1;
    }
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << Program.toStdString() << " did not finish";
        return -1;
    }
    if (Output)
        *Output = p.readAllStandardOutput();
    return p.exitCode();
}

QByteArray Text(qsizetype Size) {
    QByteArray t;
    for (int line = 0; t.size() < Size; ++line)
        t += "entry " + QByteArray::number(line % 977) + " goes into the archive in walk order\n";
    t.truncate(Size);
    return t;
}

// Sizes on both sides of the zlib/libdeflate change at 64 bytes, and files
// large enough that the workers finish out of order.
std::vector<std::pair<QString, QByteArray>> Samples() {
    return {
        {"empty.txt", QByteArray()},
        {"tiny.bin", qxtest::RandomBytes(63, 1)},
        {"edge.bin", qxtest::RandomBytes(64, 2)},
        {"big-text.txt", Text(3 << 20)},
        {"small.txt", Text(700)},
        {"noise.bin", qxtest::RandomBytes(300000, 3)},
        {"mixed.bin", Text(200000) + qxtest::RandomBytes(100000, 4) + Text(50000)},
        // Above the size deflated in segments on every core, read in parts.
        {"large.bin", Text(5 << 20) + qxtest::RandomBytes(3 << 20, 5) + Text(700001)},
        {"last.txt", Text(5)},
    };
}

// Python's zipfile (zlib underneath) as the reader: name -> content.
std::map<QString, QByteArray> ReadWithPython(const QString& Zip) {
    QProcess p;
    p.start("python3", {"-c",
                        "import sys,zipfile\n"
                        "z=zipfile.ZipFile(sys.argv[1])\n"
                        "for n in z.namelist(): print(n+'\\t'+z.read(n).hex())\n",
                        Zip});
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
    const auto samples = Samples();
    TEntryPreparer preparer(password, 2);
    std::vector<TEntryPreparer::TTicket> tickets;
    for (const auto& [name, content] : samples) {
        ASSERT_TRUE(qxtest::WriteBytes(dir.filePath(name), content));
        tickets.push_back(preparer.Submit(dir.filePath(name)));
    }
    TZipFileEx zip;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        TEntryPreparer::TResult r = preparer.Take(tickets[k]);
        ASSERT_FALSE(r.Missing || r.Error || r.EncryptionRefused) << samples[k].first.toStdString();
        EXPECT_EQ(r.Entry.Encrypted, encrypted);
        zip.AddFile(samples[k].first.toUtf8(), 0);
        zip.SetPrepared(zip.Count() - 1, std::move(r.Entry));
        zip.SetDosDateTime(zip.Count() - 1, r.DosTimeDate);
    }
    const QString archive = dir.filePath("out.zip");
    zip.SaveToFile(archive);

    QStringList names;
    TZipFileEx back;
    back.LoadFromFile(archive);
    for (int i = 0; i < back.Count(); ++i)
        names.append(QString::fromUtf8(back.GetName(i)));
    QStringList expectedNames;
    for (const auto& s : samples)
        expectedNames.append(s.first);
    EXPECT_EQ(names, expectedNames);

    QStringList test{"t", "-bd", archive};
    if (encrypted)
        test.append("-p" + QString::fromUtf8(password));
    EXPECT_EQ(RunTool("7zz", test), 0);
    const QString out = dir.filePath("bsdtar");
    QDir().mkpath(out);
    QStringList extract{"-xf", archive, "-C", out};
    if (encrypted)
        extract += {"--passphrase", QString::fromUtf8(password)};
    EXPECT_EQ(RunTool("bsdtar", extract), 0);
    for (const auto& [name, content] : samples)
        EXPECT_EQ(qxtest::ReadBytes(out + u'/' + name), content) << name.toStdString();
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
    ASSERT_TRUE(qxtest::WriteBytes(plain, Text(1000)));
    const QString unreadable = dir.filePath("mem");
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));

    TEntryPreparer preparer("", 2);
    const auto gone = preparer.Submit(dir.filePath("gone.txt"));
    const auto bad = preparer.Submit(unreadable);
    EXPECT_TRUE(preparer.Take(gone).Missing);
    EXPECT_TRUE(preparer.Take(bad).Error != nullptr);

    // Refused alike whether the file is deflated whole or in segments.
    const QString large = dir.filePath("large.txt");
    const QByteArray largeText = Text(ZipDeflate::LargeInput + 12345);
    ASSERT_TRUE(qxtest::WriteBytes(large, largeText));
    TEntryPreparer refusing(QByteArray(129, 'p'), 1);
    for (const auto& [file, content] :
         {std::pair(plain, Text(1000)), std::pair(large, largeText)}) {
        TEntryPreparer::TResult r = refusing.Take(refusing.Submit(file));
        ASSERT_TRUE(r.EncryptionRefused) << file.toStdString();
        ASSERT_FALSE(r.Entry.Encrypted);
        // The refused entry still holds the plain deflate data of the content.
        TZipFileEx zip;
        zip.AddFile("a.txt", 0);
        zip.SetPrepared(0, std::move(r.Entry));
        EXPECT_EQ(zip.GetUncompressed(0), content) << file.toStdString();
    }
}

// ---- the open archive of a build ----------------------------------------------

// Each case also runs with every entry written ahead as it is added.
class OpenArchiveAbandon : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

void AddText(TOpenArchive& A, const char* Name, const QByteArray& Content, uint32_t DosTime = 0) {
    const int i = A.EntryFor(Name);
    A.Zip().Files[std::size_t(i)].extrafield.clear();
    A.Zip().SetPrepared(i, TZipFile::PrepareContent(Content));
    if (DosTime != 0)
        A.Zip().SetDosDateTime(i, DosTime);
    A.WriteAhead();
}

std::vector<std::string> OnDisk(const QString& Path) {
    std::vector<std::string> r;
    if (!QFile::exists(Path))
        return r;
    TZipFileEx z;
    z.LoadFromFile(Path);
    const auto python = ReadWithPython(Path);
    for (int i = 0; i < z.Count(); ++i) {
        const QString name = QString::fromUtf8(z.GetName(i));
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
            TZipFileEx old;
            for (const char* n : {"keep.txt", "x.txt"}) {
                old.AddFile(n, 0);
                old.SetUncompressed(old.Count() - 1, n == std::string("keep.txt") ? "old" : "old x");
            }
            old.SaveToFile(path);
        }
    }
    const QByteArray firstBefore = qxtest::ReadBytes(first);
    const QByteArray secondBefore = qxtest::ReadBytes(second);

    TOpenArchive a;
    a.Open(first, false, ahead ? 1 : 0);
    AddText(a, "a.txt", "a");
    a.Checkpoint();
    a.Close();
    a.Open(second, false, ahead ? 1 : 0);
    AddText(a, "b.txt", "b");
    AddText(a, "x.txt", "new x"); // replaces x.txt when it exists
    a.Abandon();
    EXPECT_FALSE(a.IsOpen());

    EXPECT_EQ(qxtest::ReadBytes(first), firstBefore);
    EXPECT_EQ(qxtest::ReadBytes(second), secondBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              existing ? QStringList({"first.zip", "second.zip"}) : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenArchiveAbandon, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param) ? "OldArchives" : "NewArchives") +
                                    (std::get<1>(Info.param) ? "WrittenAhead" : "");
                         });

// Entries written ahead in batches while the archive is built: nothing is
// seen at the path until Commit, and then the file is byte for byte what one
// save of the same entries writes, also when an entry already written is
// replaced (the file is rewound to it) or a write fails on the way (the
// rest of the save then does it all).
TEST(OpenArchive, WritingAheadEndsInTheSameBytesAsOneSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("build.zip");
    const QByteArray old = "not yet replaced";
    ASSERT_TRUE(qxtest::WriteBytes(path, old));
    struct TStep {
        const char* Name;
        QByteArray Content;
    };
    const std::vector<TStep> steps = {
        {"one.bin", qxtest::RandomBytes(300000, 11)},
        {"two.txt", Text(500000)},
        {"three.bin", qxtest::RandomBytes(200000, 12)},
        {"two.txt", Text(90000)}, // replaces two.txt, written ahead by now
        {"four.txt", Text(1000)},
        {"five.bin", qxtest::RandomBytes(400000, 13)},
    };
    const uint32_t dosTime = 0x5A210000;
    TZipFileEx expected;
    for (const TStep& s : steps) {
        int i = expected.IndexOfName(s.Name);
        if (i < 0) {
            expected.AddFile(s.Name, 0);
            i = expected.Count() - 1;
        }
        expected.Files[std::size_t(i)].extrafield.clear();
        expected.SetPrepared(i, TZipFile::PrepareContent(s.Content));
        expected.SetDosDateTime(i, dosTime);
    }
    const QByteArray oneSave = expected.SaveToBytes();

    for (const int failAt : {0, 250000, 900000}) {
        SCOPED_TRACE(failAt);
        ASSERT_TRUE(qxtest::WriteBytes(path, old));
        if (failAt != 0)
            Platform::SetWriteFaultHook(
                [failAt](const QString&, qint64 Written) { return Written < failAt; });
        TOpenArchive a;
        a.Open(path, true, 100000);
        for (const TStep& s : steps) {
            AddText(a, s.Name, s.Content, dosTime);
            EXPECT_EQ(qxtest::ReadBytes(path), old);
        }
        Platform::SetWriteFaultHook({});
        a.Close();
        EXPECT_EQ(qxtest::ReadBytes(path), old);
        EXPECT_EQ(a.Commit(), QStringList{path});
        EXPECT_EQ(qxtest::ReadBytes(path), oneSave);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"build.zip"});
    }
}

// A save that keeps failing after entries were written ahead raises from
// Close as one save would, and leaves the old file and nothing beside it.
TEST(OpenArchive, WritingAheadThatFailsLeavesTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("build.zip");
    const QByteArray old = "the old archive";
    ASSERT_TRUE(qxtest::WriteBytes(path, old));
    TOpenArchive a;
    a.Open(path, true, 100000);
    Platform::SetWriteFaultHook([](const QString&, qint64 Written) { return Written < 150000; });
    AddText(a, "a.bin", qxtest::RandomBytes(120000, 21));
    AddText(a, "b.bin", qxtest::RandomBytes(120000, 22));
    EXPECT_THROW(a.Close(), Platform::EPlatformError);
    Platform::SetWriteFaultHook({});
    EXPECT_EQ(qxtest::ReadBytes(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"build.zip"});
}

// An archive closed and opened again in one build continues from what was
// staged for it; its path shows nothing until Commit writes everything.
TEST(OpenArchive, ReopenedItContinuesFromWhatWasStaged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("build.zip");
    TOpenArchive a;
    a.Open(path);
    AddText(a, "a.txt", "a");
    a.Checkpoint();
    AddText(a, "sub\\b.txt", "b");
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_FALSE(QFile::exists(path));
    a.Open(path);
    EXPECT_TRUE(a.IsFor(path));
    EXPECT_FALSE(a.IsFor(dir.filePath("BUILD.ZIP")));
    AddText(a, "sub/b.txt", "b again"); // found under its stored name
    AddText(a, "A.TXT", "another entry");   // letter case makes another name
    EXPECT_EQ(a.Commit(), QStringList{path});
    EXPECT_EQ(OnDisk(path),
              (std::vector<std::string>{"a.txt=a", "sub\\b.txt=b again", "A.TXT=another entry"}));
}

} // namespace
