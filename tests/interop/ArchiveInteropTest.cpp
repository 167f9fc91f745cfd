// Archives written by TZipFileEx, plain and AES-256 (AE-2), read by 7-Zip,
// bsdtar, Info-ZIP unzip and Python's zipfile; archives written by zip and
// 7-Zip loaded, re-saved and tested again by those tools.
#include "QxTestSupport.h"
#include "QxToolSupport.h"
#include "archive/AesZipArchive.h"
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

using qxtest::RunTool;
using qxtest::ToolRun;

QByteArray Text(qsizetype Size) {
    QByteArray t;
    for (int line = 0; t.size() < Size; ++line)
        t += "Line " + QByteArray::number(line) + ": the archive must come back byte for byte.\n";
    t.truncate(Size);
    return t;
}

// Entry name (UTF-8) -> content.
using TContents = std::map<QByteArray, QByteArray>;

const TContents& SampleContents() {
    static const TContents contents = {
        {"empty.txt", QByteArray()},
        {"one.bin", QByteArray("\x7f", 1)},
        {"fifteen.bin", qxtest::RandomBytes(15, 15)},
        {"sixteen.bin", qxtest::RandomBytes(16, 16)},
        {"seventeen.bin", qxtest::RandomBytes(17, 17)},
        {"text.txt", Text(1 << 20)},
        {"random.bin", qxtest::RandomBytes(1 << 20, 99)},
        {"a/b/c/nested.txt", "deep down\n"},
        {"dossier/na\xc3\xafve \xe2\x82\xac.txt", "non-ASCII name\n"},
    };
    return contents;
}

QByteArray WriteArchive(const QString& Path, const QByteArray& Password) {
    TZipFileEx zip;
    for (const auto& [name, content] : SampleContents()) {
        zip.AddFile(name, 0);
        const int i = zip.Count() - 1;
        zip.SetUncompressed(i, content);
        zip.SetDateTime(i, QDateTime(QDate(2023, 7, 14), QTime(9, 30, 12)));
        if (!Password.isEmpty() && !zip.EncryptFile(i, Password))
            ADD_FAILURE() << "EncryptFile refused " << name.toStdString();
    }
    zip.SaveToFile(Path);
    return Platform::ReadWholeFile(Path);
}

void ExpectExtracted(const QString& Folder, const TContents& Contents) {
    int files = 0;
    for (QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++files;
    EXPECT_EQ(files, int(Contents.size())) << "files extracted into " << Folder.toStdString();
    for (const auto& [name, content] : Contents) {
        const QString path = Folder + "/" + QString::fromUtf8(name);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "missing " << path.toStdString();
            continue;
        }
        EXPECT_TRUE(f.readAll() == content) << "content of " << name.toStdString();
    }
}

// ---- our archives read by the others ------------------------------------------------------

struct TReader {
    const char* Name;
    // Extracts Archive into Folder with Password (may be empty); returns the run.
    std::function<ToolRun(const QString& Archive, const QString& Folder, const QString& Password)>
        Extract;
};

void PrintTo(const TReader& R, std::ostream* Out) {
    *Out << R.Name;
}

const TReader Readers[] = {
    {"SevenZip",
     [](const QString& A, const QString& F, const QString& P) {
         return RunTool("7zz", {"x", "-y", "-p" + P, "-o" + F, A});
     }},
    {"Bsdtar",
     [](const QString& A, const QString& F, const QString& P) {
         QDir().mkpath(F);
         QStringList args{"-x", "-f", A, "-C", F};
         if (!P.isEmpty())
             args << "--passphrase" << P;
         return RunTool("bsdtar", args);
     }},
    {"Unzip",
     [](const QString& A, const QString& F, const QString&) {
         const ToolRun test = RunTool("unzip", {"-t", A});
         if (test.ExitCode != 0)
             return test;
         return RunTool("unzip", {"-o", "-q", A, "-d", F});
     }},
    {"PythonZipfile",
     [](const QString& A, const QString& F, const QString&) {
         return RunTool("python3",
                        {"-c",
                         "import sys,zipfile\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "bad=z.testzip()\n"
                         "assert bad is None, bad\n"
                         "for i in z.infolist(): assert i.date_time==(2023,7,14,9,30,12), i\n"
                         "z.extractall(sys.argv[2])\n",
                         A, F});
     }},
};

class OurArchive : public ::testing::TestWithParam<TReader> {
protected:
    QTemporaryDir Dir;
};

TEST_P(OurArchive, PlainArchiveIsExtractedByteIdentically) {
    ASSERT_TRUE(Dir.isValid());
    const QString archive = Dir.filePath("plain.zip");
    WriteArchive(archive, {});
    const ToolRun r = GetParam().Extract(archive, Dir.filePath("out"), {});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    ExpectExtracted(Dir.filePath("out"), SampleContents());
}

// Info-ZIP unzip 6.0 and Python's zipfile do not read AES entries.
class OurEncryptedArchive : public OurArchive {};

TEST_P(OurEncryptedArchive, OpensWithThePasswordOnly) {
    ASSERT_TRUE(Dir.isValid());
    const QString archive = Dir.filePath("secret.zip");
    const QByteArray password = "s3cr\xc3\xa9t pass";
    WriteArchive(archive, password);

    const ToolRun r = GetParam().Extract(archive, Dir.filePath("out"), QString::fromUtf8(password));
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    ExpectExtracted(Dir.filePath("out"), SampleContents());

    const ToolRun wrong = GetParam().Extract(archive, Dir.filePath("wrong"), "not the password");
    EXPECT_NE(wrong.ExitCode, 0) << wrong.Output.toStdString();
    QFile leaked(Dir.filePath("wrong/text.txt"));
    if (leaked.open(QIODevice::ReadOnly)) {
        EXPECT_NE(leaked.readAll(), SampleContents().at("text.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, OurArchive, ::testing::ValuesIn(Readers),
                         [](const auto& Info) { return std::string(Info.param.Name); });
INSTANTIATE_TEST_SUITE_P(AesReaders, OurEncryptedArchive, ::testing::Values(Readers[0], Readers[1]),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(OurArchiveListing, SevenZipSeesAes256AndUtf8Names) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("secret.zip");
    WriteArchive(archive, "pw");
    const ToolRun r = RunTool("7zz", {"l", "-slt", "-ppw", archive});
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains("Method = AES-256 Deflate")) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains(QString::fromUtf8("dossier/na\xc3\xafve \xe2\x82\xac.txt")));
}

// ---- their archives read by us -------------------------------------------------------------

struct TWriter {
    const char* Name;
    std::function<ToolRun(const QString& Archive, const QString& SourceDir)> Make;
};

void PrintTo(const TWriter& W, std::ostream* Out) {
    *Out << W.Name;
}

const TWriter Writers[] = {
    {"InfoZip",
     [](const QString& A, const QString& S) {
         return RunTool("zip", {"-q", "-r", A, "."}, S);
     }},
    {"SevenZip",
     [](const QString& A, const QString& S) {
         return RunTool("7zz", {"a", "-tzip", A, "."}, S);
     }},
};

class TheirArchive : public ::testing::TestWithParam<TWriter> {};

TEST_P(TheirArchive, LoadsAndReSavesToAnArchiveTheToolsStillTest) {
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    for (const auto& [name, content] : SampleContents()) {
        const QString path = source + "/" + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(path).path());
        Platform::WriteFileAtomic(path, content);
    }
    const QString original = dir.filePath("theirs.zip");
    const ToolRun made = GetParam().Make(original, source);
    ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();

    TZipFileEx zip;
    zip.LoadFromFile(original);
    int files = 0;
    for (int i = 0; i < zip.Count(); ++i) {
        const QByteArray name = zip.GetName(i);
        if (name.endsWith('/'))
            continue; // folder entries
        ++files;
        const QByteArray key = name.startsWith("./") ? name.mid(2) : name;
        ASSERT_TRUE(SampleContents().count(key)) << name.toStdString();
        EXPECT_TRUE(zip.GetUncompressed(i) == SampleContents().at(key)) << name.toStdString();
    }
    EXPECT_EQ(files, int(SampleContents().size()));

    const QString resaved = dir.filePath("resaved.zip");
    zip.SaveToFile(resaved);
    EXPECT_TRUE(Platform::ReadWholeFile(resaved) == Platform::ReadWholeFile(original));

    // Updated the way the build does it: replace one entry, add an encrypted one.
    const int i = zip.IndexOfName("text.txt");
    ASSERT_GE(i, 0);
    zip.SetUncompressed(i, "replaced\n");
    zip.AddFile("added/new.txt", 0);
    zip.SetUncompressed(zip.Count() - 1, "added\n");
    ASSERT_TRUE(zip.EncryptFile(zip.Count() - 1, "pw"));
    const QString updated = dir.filePath("updated.zip");
    zip.SaveToFile(updated);

    for (const QString& archive : {resaved, updated}) {
        const ToolRun seven = RunTool("7zz", {"t", "-ppw", archive});
        EXPECT_EQ(seven.ExitCode, 0) << seven.Output.toStdString();
    }
    const ToolRun unzip = RunTool("unzip", {"-t", resaved});
    EXPECT_EQ(unzip.ExitCode, 0) << unzip.Output.toStdString();
    const ToolRun bsdtar = RunTool(
        "bsdtar", {"-x", "-f", updated, "-C", dir.path(), "--passphrase", "pw", "added/new.txt"});
    EXPECT_EQ(bsdtar.ExitCode, 0) << bsdtar.Output.toStdString();
    EXPECT_EQ(Platform::ReadWholeFile(dir.filePath("added/new.txt")), "added\n");
}

INSTANTIATE_TEST_SUITE_P(Writers, TheirArchive, ::testing::ValuesIn(Writers),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TheirArchive, StreamedZipWithDataDescriptorsIsReportedNotCutDown) {
    QTemporaryDir dir;
    // zip writing to a pipe cannot seek back, so it puts sizes in data descriptors.
    const QString archive = dir.filePath("streamed.zip");
    const ToolRun r = RunTool(
        "sh", {"-c", "printf 'streamed content' | zip -q - - | cat > streamed.zip"}, dir.path());
    ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    TZipFileEx zip;
    try {
        zip.LoadFromFile(archive);
        ADD_FAILURE() << "loaded a streamed archive";
    } catch (const EZipFileIncomplete& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("cannot be read whole")) << e.what();
    }
    EXPECT_EQ(zip.Count(), 0);
}

} // namespace
