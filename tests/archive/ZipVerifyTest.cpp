// What an update carries forward unread. The loader refuses names that
// readers would take differently (two of one name, a name that climbs out of
// the folder), and VerifyEntry checks each entry's bytes against its headers:
// size and CRC-32, and for AES entries the password and authentication code.
// The archives come from python3's zipfile, 7-Zip, Info-ZIP zip and our own
// writer; damage is made by changing bytes in a copy, and 7-Zip confirms
// that what is called damaged is.
#include "ArchiveTestUtil.h"
#include "QxTestSupport.h"
#include "QxToolSupport.h"

#include "archive/AesZipArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace {

using qxtest::RunTool;
using qxtest::ToolRun;

const QByteArray Password = "pass";

// The files every writer archives: text that deflates, random bytes that do
// not (7-Zip stores them, also under AES), a few bytes, none, a sub-folder,
// and two names that differ only in letter case.
const std::map<QByteArray, QByteArray>& SampleFiles() {
    static const std::map<QByteArray, QByteArray> files = {
        {"text.txt", qxtest::Words(85000, 1)},
        {"rand.bin", qxtest::RandomBytes(70000, 2)},
        {"small.txt", "tiny"},
        {"empty.txt", QByteArray()},
        {"sub/deep.txt", "deep down\n"},
        {"Read.txt", "upper-case R\n"},
        {"read.txt", "lower-case r, and longer\n"},
    };
    return files;
}

int FixedEntropy(unsigned char* Buffer, unsigned Length) {
    for (unsigned k = 0; k < Length; ++k)
        Buffer[k] = uint8_t(k * 7 + 3);
    return int(Length);
}

// Python's zipfile over the folder: .bin files stored, the rest deflated,
// folders as entries of their own.
constexpr const char* PythonWriter =
    "import os, sys, zipfile\n"
    "src, out = sys.argv[1], sys.argv[2]\n"
    "with zipfile.ZipFile(out, 'w') as z:\n"
    "    for root, dirs, files in os.walk(src):\n"
    "        dirs.sort()\n"
    "        for d in dirs:\n"
    "            p = os.path.join(root, d)\n"
    "            z.write(p, os.path.relpath(p, src))\n"
    "        for f in sorted(files):\n"
    "            p = os.path.join(root, f)\n"
    "            method = zipfile.ZIP_STORED if f.endswith('.bin') else zipfile.ZIP_DEFLATED\n"
    "            z.write(p, os.path.relpath(p, src), compress_type=method)\n";

// Our own writer: every entry deflated, every second one AES-256 (AE-2).
// With Ae1, every entry is encrypted and then relabelled AE-1 with its
// content's CRC-32 in both records: the authentication code covers only the
// data, so this is the entry a WinZip AE-1 writer makes.
void WriteOurs(const QString& Path, bool Ae1) {
    TZipFileEx zip;
    for (const auto& [name, content] : SampleFiles()) {
        zip.AddFile(name, 0);
        const int i = zip.Count() - 1;
        zip.SetUncompressed(i, content);
        if (Ae1 || i % 2 == 1) {
            ASSERT_TRUE(zip.EncryptFile(i, Password, FixedEntropy)) << name.toStdString();
        }
        if (Ae1) {
            const uint32_t crc = CalcCrc32(content);
            for (auto* h : {&zip.Files[std::size_t(i)].CommonFileHeader,
                            &zip.CentralDirectory[std::size_t(i)].CommonFileHeader})
                h->Crc32 = crc;
            for (QByteArray* extra : {&zip.Files[std::size_t(i)].extrafield,
                                      &zip.CentralDirectory[std::size_t(i)].extrafield})
                (*extra)[4] = 1; // vendor version
        }
    }
    zip.SaveToFile(Path);
}

// The base archives, each made once on first use: writer name -> path.
const QString& BaseArchive(const std::string& Writer) {
    static QTemporaryDir dir;
    static std::map<std::string, QString> made;
    if (const auto found = made.find(Writer); found != made.end())
        return found->second;
    const QString source = dir.filePath("source");
    if (!QFileInfo::exists(source))
        for (const auto& [name, content] : SampleFiles()) {
            const QString path = source + "/" + QString::fromUtf8(name);
            QDir().mkpath(QFileInfo(path).path());
            EXPECT_TRUE(qxtest::WriteBytes(path, content)) << path.toStdString();
        }
    const QString path = dir.filePath(QString::fromStdString(Writer) + ".zip");
    const std::map<std::string, QStringList> sevenZip = {
        {"7z", {}},
        {"7zStored", {"-mx0"}},
        {"7zAes", {"-mem=AES256", "-p" + QString::fromUtf8(Password)}},
        {"7zZipCrypto", {"-mem=ZipCrypto", "-p" + QString::fromUtf8(Password)}},
        {"7zBzip2", {"-mm=BZip2"}},
    };
    ToolRun run{0, {}};
    if (const auto options = sevenZip.find(Writer); options != sevenZip.end())
        run = RunTool("7zz", QStringList{"a", "-tzip"} + options->second + QStringList{path, "."},
                      source);
    else if (Writer == "zip")
        run = RunTool("zip", {"-q", "-r", path, "."}, source);
    else if (Writer == "zipStored")
        run = RunTool("zip", {"-q", "-r", "-0", path, "."}, source);
    else if (Writer == "python")
        ArchiveTest::RunPython(PythonWriter, {source, path});
    else if (Writer == "ours" || Writer == "oursAe1")
        WriteOurs(path, Writer == "oursAe1");
    else
        ADD_FAILURE() << "no writer " << Writer;
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path)) << Writer;
    return made[Writer] = path;
}

enum class ErrorKind { Passed, Plain, Crc, Password, Compression, Other };

std::ostream& operator<<(std::ostream& Out, ErrorKind Kind) {
    static const char* names[] = {"passed",
                                  "EZipFileError",
                                  "EZipFileCRCError",
                                  "EZipPasswordError",
                                  "EZipCompressionError",
                                  "another error"};
    return Out << names[int(Kind)];
}

struct Outcome {
    ErrorKind Kind = ErrorKind::Passed;
    std::string Message;
};

Outcome Verify(const TZipFileEx& Zip, int i, const QByteArray& Pw) {
    try {
        Zip.VerifyEntry(i, Pw);
        return {};
    } catch (const EZipPasswordError& e) {
        return {ErrorKind::Password, e.what()};
    } catch (const EZipFileCRCError& e) {
        return {ErrorKind::Crc, e.what()};
    } catch (const EZipCompressionError& e) {
        return {ErrorKind::Compression, e.what()};
    } catch (const EZipFileIncomplete& e) {
        return {ErrorKind::Other, e.what()};
    } catch (const EZipFileLimitError& e) {
        return {ErrorKind::Other, e.what()};
    } catch (const EZipFileError& e) {
        return {ErrorKind::Plain, e.what()};
    }
}

// ---- archives that verify whole ---------------------------------------------------------------

struct WriterCase {
    const char* Writer;
    int AesEntries; // how many entries are AES-encrypted
};

void PrintTo(const WriterCase& Good, std::ostream* Out) {
    *Out << Good.Writer;
}

const WriterCase GoodArchives[] = {
    {"7z", 0},        {"7zStored", 0}, {"7zAes", 7}, {"zip", 0},
    {"zipStored", 0}, {"python", 0},   {"ours", 3},  {"oursAe1", 7},
};

class GoodArchive : public ::testing::TestWithParam<WriterCase> {};

TEST_P(GoodArchive, EveryEntryVerifiesAndSevenZipAgrees) {
    const QString path = BaseArchive(GetParam().Writer);
    TZipFileEx zip;
    zip.LoadFromFile(path);
    int files = 0, aes = 0;
    for (int i = 0; i < zip.Count(); ++i) {
        const Outcome o = Verify(zip, i, Password);
        EXPECT_EQ(o.Kind, ErrorKind::Passed) << zip.GetName(i).toStdString() << ": " << o.Message;
        if (!zip.GetName(i).endsWith('/'))
            ++files;
        if (zip.Files[std::size_t(i)].CommonFileHeader.CompressionMethod == TZipFile::MethodAes)
            ++aes;
    }
    EXPECT_EQ(files, int(SampleFiles().size()));
    EXPECT_EQ(aes, GetParam().AesEntries);
    const ToolRun test = RunTool("7zz", {"t", "-p" + QString::fromUtf8(Password), path});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, GoodArchive, ::testing::ValuesIn(GoodArchives),
                         [](const auto& Info) { return std::string(Info.param.Writer); });

// The two AE forms really are among the good archives: AE-2 from 7-Zip
// (stored and deflate inside) and AE-1 with a CRC.
TEST(GoodArchive, CoversBothAesFormsAndBothInnerMethods) {
    std::map<std::pair<int, int>, int> seen; // (vendor version, inner method) -> entries
    for (const char* writer : {"7zAes", "oursAe1"}) {
        TZipFileEx zip;
        zip.LoadFromFile(BaseArchive(writer));
        for (const TLocalFile& l : zip.Files)
            if (l.CommonFileHeader.CompressionMethod == TZipFile::MethodAes) {
                const qsizetype at = l.extrafield.indexOf(QByteArray("\x01\x99\x07\x00", 4));
                ASSERT_GE(at, 0);
                ++seen[{l.extrafield[at + 4], l.extrafield[at + 9]}];
            }
    }
    EXPECT_GT((seen[{2, 0}]), 0);
    EXPECT_GT((seen[{2, 8}]), 0);
    EXPECT_GT((seen[{1, 8}]), 0);
}

// ---- damaged entries -------------------------------------------------------------------------

// Where entry i lies in the archive file.
struct EntryPlace {
    qsizetype Local = 0;   // its local header
    qsizetype Central = 0; // its central record
    qsizetype Data = 0;    // its stored data
    qsizetype DataSize = 0;
};

EntryPlace Locate(const TZipFile& Zip, int i) {
    EntryPlace p;
    const TFileHeader& c = Zip.CentralDirectory[std::size_t(i)];
    const TLocalFile& l = Zip.Files[std::size_t(i)];
    p.Local = qsizetype(c.RelativeOffsetOfLocalHeader);
    p.Data = p.Local + TLocalFile::FixedSize + l.filename.size() + l.extrafield.size();
    p.DataSize = l.CompressedData.size();
    p.Central = qsizetype(Zip.EndOfCentralDirectory.OffsetOfStartOfCentralDirectory);
    for (int k = 0; k < i; ++k) {
        const TFileHeader& before = Zip.CentralDirectory[std::size_t(k)];
        p.Central += TFileHeader::FixedSize + before.filename.size() + before.extrafield.size() +
                     before.fileComment.size();
    }
    return p;
}

// Offsets in TCommonFileHeader (APPNOTE 4.3.7: after the signature of a local
// header, after signature and "version made by" of a central record).
constexpr qsizetype CrcField = 10;
constexpr qsizetype UncompressedSizeField = 18;

// Changes a 32-bit field in both records by Delta, so the two still agree.
void AddToField(QByteArray& Bytes, const EntryPlace& At, qsizetype Field, int64_t Delta) {
    for (const qsizetype record : {At.Local + 4, At.Central + 6}) {
        uint32_t v = 0;
        std::memcpy(&v, Bytes.constData() + record + Field, 4);
        v = uint32_t(int64_t(v) + Delta);
        std::memcpy(Bytes.data() + record + Field, &v, 4);
    }
}

using ByteChange = std::function<void(QByteArray& Bytes, const EntryPlace& At)>;

ByteChange FieldBy(qsizetype Field, int64_t Delta) {
    return [=](QByteArray& B, const EntryPlace& At) { AddToField(B, At, Field, Delta); };
}
ByteChange FieldTo(qsizetype Field, uint32_t Value) {
    return [=](QByteArray& B, const EntryPlace& At) {
        uint32_t v = 0;
        std::memcpy(&v, B.constData() + At.Local + 4 + Field, 4);
        AddToField(B, At, Field, int64_t(Value) - int64_t(v));
    };
}
// Flips the bits of one byte of the data, counted from its end when negative.
ByteChange FlipData(qsizetype Offset) {
    return [=](QByteArray& B, const EntryPlace& At) {
        const qsizetype at = At.Data + (Offset < 0 ? At.DataSize + Offset : Offset);
        B[at] = char(~B[at]);
    };
}
ByteChange SetData(qsizetype Offset, char Value) {
    return [=](QByteArray& B, const EntryPlace& At) { B[At.Data + Offset] = Value; };
}
void NoChange(QByteArray&, const EntryPlace&) {}

struct DamageCase {
    const char* Name;
    const char* Writer;
    const char* Entry;
    ByteChange Change;
    QByteArray Pw;
    ErrorKind Kind;
    const char* Message; // part of the message
    bool Damaged = true; // 7-Zip's test fails too, and every other entry verifies
};

void PrintTo(const DamageCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// AE-x data: salt (16 bytes for AES-256), verifier (2), data, code (10).
constexpr qsizetype AesHeader = 18;

const DamageCase Damages[] = {
    // Plain deflate (Info-ZIP) and stored (7-Zip) entries.
    {"CrcDiffers", "zip", "text.txt", FieldBy(CrcField, 1), Password, ErrorKind::Crc,
     "CRC Error in \"text.txt\"."},
    {"StoredCrcDiffers", "7zStored", "small.txt", FieldBy(CrcField, 1), Password, ErrorKind::Crc,
     "CRC Error in \"small.txt\"."},
    {"DeflateByteFlipped", "zip", "text.txt", FlipData(100), Password, ErrorKind::Crc, "\"text.txt\""},
    {"DeflateBlockTypeReserved", "zip", "text.txt", SetData(0, 0x07), Password, ErrorKind::Crc,
     "\"text.txt\" is damaged: its deflate data is corrupt"},
    {"InflatesToFewerThanTheHeaderSays", "zip", "text.txt", FieldBy(UncompressedSizeField, 1),
     Password, ErrorKind::Crc,
     "\"text.txt\" is damaged: it inflates to 85000 bytes, not the 85001 its header gives"},
    {"InflatesToMoreThanTheHeaderSays", "zip", "text.txt", FieldBy(UncompressedSizeField, -1),
     Password, ErrorKind::Crc,
     "\"text.txt\" is damaged: it inflates to more than the 84999 bytes its header gives"},
    {"SizeNoDeflateDataCouldGive", "zip", "text.txt", FieldTo(UncompressedSizeField, 0xF0000000u),
     Password, ErrorKind::Crc, "deflate data cannot hold the 4026531840 bytes its header gives"},
    {"StoredSizeDiffers", "7zStored", "small.txt", FieldBy(UncompressedSizeField, 1), Password,
     ErrorKind::Crc, "\"small.txt\" is damaged: it holds 4 bytes, not the 5 its header gives"},
    {"PythonStoredByteFlipped", "python", "rand.bin", FlipData(5000), Password, ErrorKind::Crc,
     "CRC Error in \"rand.bin\"."},
    // AES entries (7-Zip writes AE-2; AE-1 is ours relabelled).
    {"AesNoPassword", "7zAes", "text.txt", NoChange, "", ErrorKind::Password,
     "\"text.txt\" is encrypted and no password was given to check it", false},
    {"AesWrongPassword", "ours", "sub/deep.txt", NoChange, "nope", ErrorKind::Password,
     "The password does not open \"sub/deep.txt\".", false},
    {"AesPasswordTooLong", "7zAes", "text.txt", NoChange, QByteArray(129, 'p'), ErrorKind::Password,
     "\"text.txt\"", false},
    {"AesDataByteFlipped", "7zAes", "text.txt", FlipData(AesHeader + 100), Password, ErrorKind::Crc,
     "\"text.txt\" is damaged: its authentication code does not match."},
    {"AesStoredDataByteFlipped", "7zAes", "rand.bin", FlipData(AesHeader + 30000), Password,
     ErrorKind::Crc, "\"rand.bin\" is damaged: its authentication code does not match."},
    {"AesCodeByteFlipped", "7zAes", "small.txt", FlipData(-1), Password, ErrorKind::Crc,
     "\"small.txt\" is damaged: its authentication code does not match."},
    {"Ae2InflatesToFewer", "7zAes", "text.txt", FieldBy(UncompressedSizeField, 1), Password,
     ErrorKind::Crc, "\"text.txt\" is damaged: it inflates to 85000 bytes, not the 85001"},
    {"Ae2StoredSizeDiffers", "7zAes", "rand.bin", FieldBy(UncompressedSizeField, -1), Password,
     ErrorKind::Crc, "\"rand.bin\" is damaged: it holds 70000 bytes, not the 69999"},
    {"Ae1CrcDiffers", "oursAe1", "sub/deep.txt", FieldBy(CrcField, 1), Password, ErrorKind::Crc,
     "CRC Error in \"sub/deep.txt\"."},
    {"Ae1DataByteFlipped", "oursAe1", "text.txt", FlipData(AesHeader + 7), Password, ErrorKind::Crc,
     "\"text.txt\" is damaged: its authentication code does not match."},
    // Entries this code cannot check: an update must not carry them forward.
    {"TraditionalEncryption", "7zZipCrypto", "text.txt", NoChange, Password, ErrorKind::Plain,
     "\"text.txt\" cannot be checked (it uses the traditional PKWARE encryption).", false},
    {"Bzip2", "7zBzip2", "text.txt", NoChange, Password, ErrorKind::Plain,
     "\"text.txt\" cannot be checked (it uses compression method 12).", false},
};

class DamagedEntry : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedEntry, IsRaisedWithItsName) {
    const DamageCase& c = GetParam();
    const QString base = BaseArchive(c.Writer);
    TZipFileEx original;
    original.LoadFromFile(base);
    const int i = original.IndexOfName(c.Entry);
    ASSERT_GE(i, 0);
    QByteArray bytes = qxtest::ReadBytes(base);
    c.Change(bytes, Locate(original, i));
    QTemporaryDir dir;
    const QString path = dir.filePath("changed.zip");
    ASSERT_TRUE(qxtest::WriteBytes(path, bytes));

    TZipFileEx zip;
    zip.LoadFromFile(path); // its layout is whole: only its content is wrong
    const Outcome o = Verify(zip, i, c.Pw);
    EXPECT_EQ(o.Kind, c.Kind) << o.Message;
    EXPECT_NE(o.Message.find(c.Message), std::string::npos) << o.Message;
    if (!c.Damaged)
        return;
    for (int k = 0; k < zip.Count(); ++k) {
        if (k != i) {
            EXPECT_EQ(Verify(zip, k, c.Pw).Kind, ErrorKind::Passed) << zip.GetName(k).toStdString();
        }
    }
    const ToolRun test = RunTool("7zz", {"t", "-p" + QString::fromUtf8(c.Pw), path});
    EXPECT_NE(test.ExitCode, 0) << "7-Zip found nothing wrong:\n" << test.Output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedEntry, ::testing::ValuesIn(Damages),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- headers this code cannot follow ------------------------------------------------------

struct OddHeaderCase {
    const char* Name;
    std::function<void(TZipFileEx& Zip)> Change; // on entry 0, AES-encrypted
    const char* Why;
};

void PrintTo(const OddHeaderCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

void SetFlag(TZipFileEx& Zip, bool Local, uint16_t Flag, bool On) {
    auto& h = Local ? Zip.Files[0].CommonFileHeader : Zip.CentralDirectory[0].CommonFileHeader;
    h.GeneralPurposeBitFlag =
        uint16_t(On ? h.GeneralPurposeBitFlag | Flag : h.GeneralPurposeBitFlag & ~Flag);
}

void SetAesByte(TZipFileEx& Zip, int At, char Value) {
    Zip.Files[0].extrafield[At] = Value;
    Zip.CentralDirectory[0].extrafield[At] = Value;
}

const OddHeaderCase OddHeaders[] = {
    {"AesNotMarkedEncrypted",
     [](TZipFileEx& Zip) {
         SetFlag(Zip, true, TZipFile::FlagEncrypted, false);
         SetFlag(Zip, false, TZipFile::FlagEncrypted, false);
     },
     "its method is AES, but it is not marked encrypted"},
    {"RecordsDisagreeOnEncryption",
     [](TZipFileEx& Zip) { SetFlag(Zip, false, TZipFile::FlagEncrypted, false); },
     "its local and central headers disagree on its encryption"},
    {"StrongEncryption",
     [](TZipFileEx& Zip) {
         SetFlag(Zip, true, 0x0040, true);
         SetFlag(Zip, false, 0x0040, true);
     },
     "it uses PKWARE strong encryption"},
    {"NoAesField",
     [](TZipFileEx& Zip) {
         Zip.Files[0].extrafield.clear();
         Zip.CentralDirectory[0].extrafield.clear();
     },
     "it is marked AES-encrypted but has no AES extra field"},
    {"AesFieldOnlyInTheLocalHeader",
     [](TZipFileEx& Zip) { Zip.CentralDirectory[0].extrafield.clear(); },
     "its local and central headers describe its encryption differently"},
    {"AesVendorVersion3", [](TZipFileEx& Zip) { SetAesByte(Zip, 4, 3); },
     "its AES extra field has vendor version 3"},
    {"AesVendorNotAE", [](TZipFileEx& Zip) { SetAesByte(Zip, 7, 'X'); },
     "its AES extra field is malformed"},
    {"AesKeyStrength0", [](TZipFileEx& Zip) { SetAesByte(Zip, 8, 0); },
     "its AES extra field names key strength 0"},
    {"AesInnerMethodLzma", [](TZipFileEx& Zip) { SetAesByte(Zip, 9, 14); },
     "it uses compression method 14 under its encryption"},
};

class OddHeader : public ::testing::TestWithParam<OddHeaderCase> {};

TEST_P(OddHeader, CannotBeCheckedAndSaysWhy) {
    TZipFileEx zip;
    zip.AddFile("odd.txt", 0);
    zip.SetUncompressed(0, "odd content");
    ASSERT_TRUE(zip.EncryptFile(0, Password, FixedEntropy));
    ASSERT_EQ(Verify(zip, 0, Password).Kind, ErrorKind::Passed);
    GetParam().Change(zip);
    const Outcome o = Verify(zip, 0, Password);
    EXPECT_EQ(o.Kind, ErrorKind::Plain) << o.Message;
    EXPECT_EQ(o.Message, std::string("\"odd.txt\" cannot be checked (") + GetParam().Why + ").");
}

INSTANTIATE_TEST_SUITE_P(Table, OddHeader, ::testing::ValuesIn(OddHeaders),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// AES data too short for its salt, verifier and code (18 + 10 bytes).
TEST(VerifyEntry, AesDataShorterThanItsFramingIsDamage) {
    TZipFileEx zip;
    zip.AddFile("short.txt", 0);
    zip.SetUncompressed(0, QByteArray());
    ASSERT_TRUE(zip.EncryptFile(0, Password, FixedEntropy));
    ASSERT_EQ(Verify(zip, 0, Password).Kind, ErrorKind::Passed);
    zip.Files[0].CompressedData.chop(3);
    const Outcome o = Verify(zip, 0, Password);
    EXPECT_EQ(o.Kind, ErrorKind::Crc);
    EXPECT_EQ(o.Message, "\"short.txt\" is damaged: its encrypted data is shorter than its salt, "
                         "password verifier and authentication code.");
}

TEST(VerifyEntry, RefusesAnIndexOutOfRange) {
    TZipFileEx zip;
    zip.AddFile("a.txt", 0);
    zip.SetUncompressed(0, "a");
    for (const int i : {-1, 1}) {
        const Outcome o = Verify(zip, i, Password);
        EXPECT_EQ(o.Kind, ErrorKind::Plain);
        EXPECT_EQ(o.Message, "Index out of range.");
    }
}

// ---- names the loader refuses ---------------------------------------------------------------

// Python's zipfile writes the names as given, duplicates with a warning.
constexpr const char* PythonNames = "import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                    "    for n in sys.argv[2:]:\n"
                                    "        z.writestr(zipfile.ZipInfo(n), 'content of ' + n)\n";

struct NameCase {
    const char* Name;
    QStringList Entries;
    const char* Reason; // nullptr: the archive loads
};

void PrintTo(const NameCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const NameCase NameCases[] = {
    {"Duplicate", {"a/b.txt", "a/b.txt"}, "two entries are named \"a/b.txt\""},
    {"DuplicateFolderAfterOthers",
     {"x.txt", "dir/", "y.txt", "dir/"},
     "two entries are named \"dir/\""},
    {"DuplicateOnceBackslashIsSlash",
     {"a\\b.txt", "c.txt", "a/b.txt"},
     "two entries are named \"a\\b.txt\" and \"a/b.txt\""},
    {"ParentSegment", {"ok.txt", "../x"}, "the entry name \"../x\" is not safe"},
    {"ParentSegmentInside", {"a/../../b"}, "the entry name \"a/../../b\" is not safe"},
    {"ParentSegmentWithBackslashes", {"a\\..\\x"}, "the entry name \"a\\..\\x\" is not safe"},
    {"LeadingSlash", {"/etc/x"}, "the entry name \"/etc/x\" is not safe"},
    {"LeadingBackslash", {"\\x"}, "the entry name \"\\x\" is not safe"},
    {"Drive", {"c:x"}, "the entry name \"c:x\" is not safe"},
    {"Empty", {"ok.txt", ""}, "the entry name \"\" is not safe"},
    // Letter case counts, and only a whole ".." segment climbs out.
    {"CaseDiffers", {"Read.txt", "read.txt", "READ.TXT"}, nullptr},
    {"DotsInsideNames", {"..x", "a/..b/c", "a../b", "./c"}, nullptr},
};

class LoadedNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LoadedNames, AreRefusedWhenUnsafeOrTwiceAndTheInstanceKeepsWhatItHeld) {
    const NameCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("names.zip");
    ArchiveTest::RunPython(PythonNames, QStringList{path} + c.Entries);
    ASSERT_TRUE(QFileInfo::exists(path));

    TZipFileEx zip;
    zip.AddFile("kept.txt", 0);
    zip.SetUncompressed(0, "kept");
    if (!c.Reason) {
        zip.LoadFromFile(path);
        ASSERT_EQ(zip.Count(), c.Entries.size());
        for (int i = 0; i < zip.Count(); ++i) {
            const QByteArray name = c.Entries[i].toUtf8();
            EXPECT_EQ(zip.GetName(i), name);
            EXPECT_EQ(zip.IndexOfName(name), i);
            EXPECT_EQ(zip.GetUncompressed(i), "content of " + name);
            EXPECT_EQ(Verify(zip, i, {}).Kind, ErrorKind::Passed);
        }
        return;
    }
    try {
        zip.LoadFromFile(path);
        ADD_FAILURE() << "loaded without a report";
    } catch (const EZipFileIncomplete& e) {
        const std::string prefix =
            "The archive \"" + path.toStdString() + "\" cannot be read whole: " + c.Reason;
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    }
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.GetName(0), "kept.txt");
}

INSTANTIATE_TEST_SUITE_P(Table, LoadedNames, ::testing::ValuesIn(NameCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// An archive from three writers holding "Read.txt" and "read.txt": each name
// finds its own entry, and no other letter case finds either.
TEST(LoadedNames, LookUpIsExactInArchivesOfOtherWriters) {
    for (const char* writer : {"7z", "zip", "python"}) {
        SCOPED_TRACE(writer);
        TZipFileEx zip;
        zip.LoadFromFile(BaseArchive(writer));
        for (const QByteArray name : {"Read.txt", "read.txt"}) {
            const int i = zip.IndexOfName(name);
            ASSERT_GE(i, 0) << name.toStdString();
            EXPECT_EQ(zip.GetName(i), name);
            EXPECT_EQ(zip.GetUncompressed(i), SampleFiles().at(name));
        }
        EXPECT_EQ(zip.IndexOfName("READ.TXT"), -1);
        EXPECT_EQ(zip.IndexOfName("Text.txt"), -1);
        EXPECT_GE(zip.IndexOfName("sub\\deep.txt"), 0);
    }
}

} // namespace
