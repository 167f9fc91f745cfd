// Archives written by AesZipArchive, plain and AES-256 (AE-2), read by 7-Zip,
// bsdtar, Info-ZIP unzip and Python's zipfile; archives written by zip and
// 7-Zip loaded, re-saved and tested again by those tools.
#include "QxTestSupport.h"
#include "QxToolSupport.h"
#include "archive/AesZipArchive.h"
#include "archive/DosTime.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace {

using qxtest::runTool;
using qxtest::ToolRun;

// Numbered lines are added until the buffer holds at least the wanted size, then it is cut to
// exactly that size, so the last line may stop part way. The lines are nearly alike and so
// compress well, the opposite of the random entries. Size 0 gives an empty array.
QByteArray text(qsizetype size) {
    QByteArray t;
    for (int line = 0; t.size() < size; ++line)
        t += "Line " + QByteArray::number(line) + ": the archive must come back byte for byte.\n";
    t.truncate(size);
    return t;
}

// Entry name (UTF-8) -> content.
using Contents = std::map<QByteArray, QByteArray>;

const Contents& sampleContents() {
    // Built once and kept for the whole run, so the writing and checking helpers compare the same
    // bytes. The sizes 15, 16 and 17 lie just below, on and just above the 16-byte AES block. The
    // empty entry has no data at all, and the last name needs UTF-8.
    static const Contents contents = {
        {"empty.txt", QByteArray()},
        {"one.bin", QByteArray("\x7f", 1)},
        {"fifteen.bin", qxtest::randomBytes(15, 15)},
        {"sixteen.bin", qxtest::randomBytes(16, 16)},
        {"seventeen.bin", qxtest::randomBytes(17, 17)},
        {"text.txt", text(1 << 20)},
        {"random.bin", qxtest::randomBytes(1 << 20, 99)},
        {"a/b/c/nested.txt", "deep down\n"},
        {"dossier/na\xc3\xafve \xe2\x82\xac.txt", "non-ASCII name\n"},
    };
    return contents;
}

// Puts every sample entry into a new archive at the given path. An empty password leaves all
// entries plain, any other encrypts each one with it.
QByteArray writeArchive(const QString& path, const QByteArray& password) {
    AesZipArchive zip;
    for (const auto& [name, content] : sampleContents()) {
        zip.addFile(name, 0);
        const int i = zip.count() - 1;
        zip.setUncompressed(i, content);
        // ZIP keeps DOS times in steps of two seconds, so the even 12 survives unchanged. The
        // Python reader below asserts this very date and time; change both together.
        zip.setDosDateTime(i, dateTimeToDos(QDateTime(QDate(2023, 7, 14), QTime(9, 30, 12))));
        // A refusal is recorded and the loop goes on: the fatal ASSERT macros cannot be used in a
        // function that returns a value.
        if (!password.isEmpty() && !zip.encryptFile(i, password))
            ADD_FAILURE() << "EncryptFile refused " << name.toStdString();
    }
    zip.saveToFile(path);
    return Platform::readWholeFile(path);
}

void expectExtracted(const QString& folder, const Contents& contents) {
    int files = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++files;
    EXPECT_EQ(files, int(contents.size())) << "files extracted into " << folder.toStdString();
    for (const auto& [name, content] : contents) {
        const QString path = folder + "/" + QString::fromUtf8(name);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "missing " << path.toStdString();
            continue;
        }
        // Compared inside EXPECT_TRUE so that a mismatch prints the name and not up to 1 MiB of
        // content.
        EXPECT_TRUE(f.readAll() == content) << "content of " << name.toStdString();
    }
}

// ---- our archives read by the others ------------------------------------------------------

struct Reader {
    const char* name;
    // Extracts Archive into Folder with Password (may be empty); returns the run.
    std::function<ToolRun(const QString& archive, const QString& folder, const QString& password)>
        extract;
};

// GoogleTest finds this by argument type when it prints a test's parameter; without it the struct
// would be shown as raw bytes.
void PrintTo(const Reader& r, std::ostream* out) {
    *out << r.name;
}

// The order matters: the encrypted suite takes rows 0 and 1 as the readers that can open AES
// entries.
const Reader readers[] = {
    {"SevenZip",
     [](const QString& a, const QString& f, const QString& p) {
         return runTool("7zz", {"x", "-y", "-p" + p, "-o" + f, a});
     }},
    {"Bsdtar",
     [](const QString& a, const QString& f, const QString& p) {
         // bsdtar changes into the -C folder before extracting and does not create it.
         QDir().mkpath(f);
         QStringList args{"-x", "-f", a, "-C", f};
         if (!p.isEmpty())
             args << "--passphrase" << p;
         return runTool("bsdtar", args);
     }},
    {"Unzip",
     [](const QString& a, const QString& f, const QString&) {
         // The test run comes first, and when it fails it is returned in place of the extraction,
         // so the caller sees its exit code and output.
         const ToolRun test = runTool("unzip", {"-t", a});
         if (test.exitCode != 0)
             return test;
         return runTool("unzip", {"-o", "-q", a, "-d", f});
     }},
    {"PythonZipfile",
     [](const QString& a, const QString& f, const QString&) {
         // A failed assert ends Python with a non-zero exit code, which is all the caller looks
         // at. testzip() returns the name of the first bad entry, or None when every CRC matches.
         return runTool("python3",
                        {"-c",
                         "import sys,zipfile\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "bad=z.testzip()\n"
                         "assert bad is None, bad\n"
                         "for i in z.infolist(): assert i.date_time==(2023,7,14,9,30,12), i\n"
                         "z.extractall(sys.argv[2])\n",
                         a, f});
     }},
};

class OurArchive : public ::testing::TestWithParam<Reader> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(OurArchive, PlainArchiveIsExtractedByteIdentically) {
    ASSERT_TRUE(m_dir.isValid());
    const QString archive = m_dir.filePath("plain.zip");
    writeArchive(archive, {});
    const ToolRun r = GetParam().extract(archive, m_dir.filePath("out"), {});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    expectExtracted(m_dir.filePath("out"), sampleContents());
}

// Info-ZIP unzip 6.0 and Python's zipfile do not read AES entries.
class OurEncryptedArchive : public OurArchive {};

TEST_P(OurEncryptedArchive, OpensWithThePasswordOnly) {
    ASSERT_TRUE(m_dir.isValid());
    const QString archive = m_dir.filePath("secret.zip");
    // The password holds a two-byte UTF-8 letter and a space. The archive gets the bytes and the
    // tool the decoded string, so both must arrive at the same key.
    const QByteArray password = "s3cr\xc3\xa9t pass";
    writeArchive(archive, password);

    const ToolRun r =
        GetParam().extract(archive, m_dir.filePath("out"), QString::fromUtf8(password));
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    expectExtracted(m_dir.filePath("out"), sampleContents());

    // A folder of its own, so that files from the successful run cannot be taken for output of
    // this one.
    const ToolRun wrong = GetParam().extract(archive, m_dir.filePath("wrong"), "not the password");
    EXPECT_NE(wrong.exitCode, 0) << wrong.output.toStdString();
    QFile leaked(m_dir.filePath("wrong/text.txt"));
    // A tool may or may not leave a file behind after a wrong password. No file is fine; one that
    // exists must not hold the real text.
    if (leaked.open(QIODevice::ReadOnly)) {
        EXPECT_NE(leaked.readAll(), sampleContents().at("text.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, OurArchive, ::testing::ValuesIn(readers),
                         [](const auto& Info) { return std::string(Info.param.name); });
INSTANTIATE_TEST_SUITE_P(AesReaders, OurEncryptedArchive, ::testing::Values(readers[0], readers[1]),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST(OurArchiveListing, SevenZipSeesAes256AndUtf8Names) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("secret.zip");
    writeArchive(archive, "pw");
    // The password is joined to its switch: -ppw means the password "pw". With -slt each property
    // stands on its own line, as the next check expects.
    const ToolRun r = runTool("7zz", {"l", "-slt", "-ppw", archive});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("Method = AES-256 Deflate")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QString::fromUtf8("dossier/na\xc3\xafve \xe2\x82\xac.txt")));
}

// ---- their archives read by us -------------------------------------------------------------

struct Writer {
    const char* name;
    std::function<ToolRun(const QString& archive, const QString& sourceDir)> make;
};

void PrintTo(const Writer& w, std::ostream* out) {
    *out << w.name;
}

const Writer writers[] = {
    {"InfoZip",
     [](const QString& a, const QString& s) {
         // The tool runs inside the source folder and is given ".", so the stored names are
         // relative to it.
         return runTool("zip", {"-q", "-r", a, "."}, s);
     }},
    {"SevenZip",
     [](const QString& a, const QString& s) {
         return runTool("7zz", {"a", "-tzip", a, "."}, s);
     }},
};

class TheirArchive : public ::testing::TestWithParam<Writer> {};

// Goes through three states: the foreign archive as loaded, saved again untouched, and saved after
// an update.
TEST_P(TheirArchive, LoadsAndReSavesToAnArchiveTheToolsStillTest) {
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    for (const auto& [name, content] : sampleContents()) {
        const QString path = source + "/" + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(path).path());
        Platform::writeFileAtomic(path, content);
    }
    const QString original = dir.filePath("theirs.zip");
    const ToolRun made = GetParam().make(original, source);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    AesZipArchive zip;
    zip.loadFromFile(original);
    int files = 0;
    for (int i = 0; i < zip.count(); ++i) {
        const QByteArray name = zip.getName(i);
        // Folder entries have no counterpart in the samples and would upset the count.
        if (name.endsWith('/'))
            continue; // folder entries
        ++files;
        // Some writers may keep the leading "./" of the "." argument: "./text.txt" is looked up as
        // "text.txt".
        const QByteArray key = name.startsWith("./") ? name.mid(2) : name;
        // Must be fatal, as at() on the next line throws for an unknown name.
        ASSERT_TRUE(sampleContents().count(key)) << name.toStdString();
        EXPECT_TRUE(zip.getUncompressed(i) == sampleContents().at(key)) << name.toStdString();
    }
    EXPECT_EQ(files, int(sampleContents().size()));

    const QString resaved = dir.filePath("resaved.zip");
    zip.saveToFile(resaved);
    // Loading and saving without a change must give back the other tool's file byte for byte.
    EXPECT_TRUE(Platform::readWholeFile(resaved) == Platform::readWholeFile(original));

    // Updated the way the build does it: replace one entry, add an encrypted one.
    const int i = zip.indexOfName("text.txt");
    ASSERT_GE(i, 0);
    zip.setUncompressed(i, "replaced\n");
    zip.addFile("added/new.txt", 0);
    zip.setUncompressed(zip.count() - 1, "added\n");
    // Only the new entry is encrypted, so the updated archive mixes plain and AES entries.
    ASSERT_TRUE(zip.encryptFile(zip.count() - 1, "pw"));
    const QString updated = dir.filePath("updated.zip");
    zip.saveToFile(updated);

    for (const QString& archive : {resaved, updated}) {
        const ToolRun seven = runTool("7zz", {"t", "-ppw", archive});
        EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    }
    // unzip gets only the re-saved archive, because it cannot read the AES entry in the updated
    // one.
    const ToolRun unzip = runTool("unzip", {"-t", resaved});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    // Extracts just the encrypted entry, into a folder where no source file has that name, so the
    // content read below can only come from the archive.
    const ToolRun bsdtar = runTool(
        "bsdtar", {"-x", "-f", updated, "-C", dir.path(), "--passphrase", "pw", "added/new.txt"});
    EXPECT_EQ(bsdtar.exitCode, 0) << bsdtar.output.toStdString();
    EXPECT_EQ(Platform::readWholeFile(dir.filePath("added/new.txt")), "added\n");
}

INSTANTIATE_TEST_SUITE_P(Writers, TheirArchive, ::testing::ValuesIn(writers),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST(TheirArchive, StreamedZipWithDataDescriptorsLoadsAndSavesWithItsSizesInTheHeaders) {
    QTemporaryDir dir;
    // zip writing to a pipe cannot seek back, so it puts sizes in data
    // descriptors and marks its local headers ZIP64.
    const QString archive = dir.filePath("streamed.zip");
    // The "| cat" matters: redirected straight into a file, zip's output could be seekable and the
    // descriptors might not appear.
    const ToolRun r = runTool(
        "sh", {"-c", "printf 'streamed content' | zip -q - - | cat > streamed.zip"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Makes sure the input really has a data descriptor signature; without one the test would
    // prove nothing.
    ASSERT_NE(Platform::readWholeFile(archive).indexOf(QByteArray("PK\x07\x08", 4)), -1);
    AesZipArchive zip;
    zip.loadFromFile(archive);
    ASSERT_EQ(zip.count(), 1);
    EXPECT_EQ(zip.getUncompressed(0), "streamed content");

    const QString resaved = dir.filePath("resaved.zip");
    zip.saveToFile(resaved);
    const QByteArray bytes = Platform::readWholeFile(resaved);
    // Neither the descriptor signature nor, on the next line, that of a ZIP64 end record may be
    // left anywhere in the saved file.
    EXPECT_EQ(bytes.indexOf(QByteArray("PK\x07\x08", 4)), -1);
    EXPECT_EQ(bytes.indexOf(QByteArray("PK\x06\x06", 4)), -1);
    for (const auto& [tool, args] : std::vector<std::pair<QString, QStringList>>{
             {"7zz", {"t", resaved}}, {"unzip", {"-t", resaved}}}) {
        const ToolRun check = runTool(tool, args);
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    }
}

} // namespace
