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

using qxtest::runTool;
using qxtest::ToolRun;

// Handed to verifyEntry() for plain entries as well, which must pass with it.
const QByteArray password = "pass";

// The files every writer archives: text that deflates, random bytes that do
// not (7-Zip stores them, also under AES), a few bytes, none, a sub-folder,
// and two names that differ only in letter case.
const std::map<QByteArray, QByteArray>& sampleFiles() {
    // The map sorts by bytes: Read.txt, empty.txt, rand.bin, read.txt, small.txt, sub/deep.txt,
    // text.txt. writeOurs() adds entries in this order, so a new name shifts which of them it
    // encrypts. The sizes 85000 and 70000 and the 4 bytes of "tiny" recur in the messages of the
    // damage table. Writing both Read.txt and read.txt to disk needs a case-sensitive file system;
    // otherwise the second replaces the first.
    static const std::map<QByteArray, QByteArray> files = {
        {"text.txt", qxtest::words(85000, 1)},
        {"rand.bin", qxtest::randomBytes(70000, 2)},
        {"small.txt", "tiny"},
        {"empty.txt", QByteArray()},
        {"sub/deep.txt", "deep down\n"},
        {"Read.txt", "upper-case R\n"},
        {"read.txt", "lower-case r, and longer\n"},
    };
    return files;
}

// Takes the place of a random source for encryptFile(): the bytes run 3, 10, 17 and so on, cut to
// eight bits, so an entry is encrypted the same way on every run. Returning the requested length
// reports that the buffer was filled.
int fixedEntropy(unsigned char* buffer, unsigned length) {
    for (unsigned k = 0; k < length; ++k)
        buffer[k] = uint8_t(k * 7 + 3);
    return int(length);
}

// Python's zipfile over the folder: .bin files stored, the rest deflated,
// folders as entries of their own.
constexpr const char* kPythonWriter =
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
void writeOurs(const QString& path, bool ae1) {
    // ASSERT_TRUE returns from the function on failure, which is why this one returns void. The
    // archive is then not saved, and baseArchive() reports the absent file.
    AesZipArchive zip;
    for (const auto& [name, content] : sampleFiles()) {
        zip.addFile(name, 0);
        const int i = zip.count() - 1;
        zip.setUncompressed(i, content);
        // Of the seven entries, numbers 1, 3 and 5 are encrypted here: empty.txt, read.txt and
        // sub/deep.txt. That is the 3 in goodArchives, and the wrong-password case relies on
        // sub/deep.txt being among them.
        if (ae1 || i % 2 == 1) {
            ASSERT_TRUE(zip.encryptFile(i, password, fixedEntropy)) << name.toStdString();
        }
        if (ae1) {
            const uint32_t crc = calcCrc32(content);
            // Both records get the same value, because the loader refuses an archive whose local
            // and central headers do not match.
            for (auto* h : {&zip.files[std::size_t(i)].commonFileHeader,
                            &zip.centralDirectory[std::size_t(i)].commonFileHeader})
                h->crc32 = crc;
            // Byte 4 follows the field's id and size and is the low byte of the little-endian
            // version. This counts on the AES field standing first in the extra data.
            for (QByteArray* extra : {&zip.files[std::size_t(i)].extrafield,
                                      &zip.centralDirectory[std::size_t(i)].extrafield})
                (*extra)[4] = 1; // vendor version
        }
    }
    zip.saveToFile(path);
}

// The base archives, each made once on first use: writer name -> path.
const QString& baseArchive(const std::string& writer) {
    // Both statics last until the program ends, so the paths stay valid for later tests. A
    // std::map does not move its elements when it grows, so the references returned earlier stay
    // valid too.
    static QTemporaryDir dir;
    static std::map<std::string, QString> made;
    if (const auto found = made.find(writer); found != made.end())
        return found->second;
    const QString source = dir.filePath("source");
    // The source folder is written by the first call and shared by the writers after it; mkpath()
    // makes "sub" for the nested file.
    if (!QFileInfo::exists(source))
        for (const auto& [name, content] : sampleFiles()) {
            const QString path = source + "/" + QString::fromUtf8(name);
            QDir().mkpath(QFileInfo(path).path());
            EXPECT_TRUE(qxtest::writeBytes(path, content)) << path.toStdString();
        }
    const QString path = dir.filePath(QString::fromStdString(writer) + ".zip");
    // These writers differ in their 7-Zip switches alone. The last two make entries that
    // verifyEntry() cannot check, so they appear in the damage table and not in goodArchives.
    const std::map<std::string, QStringList> sevenZip = {
        {"7z", {}},
        {"7zStored", {"-mx0"}},
        {"7zAes", {"-mem=AES256", "-p" + QString::fromUtf8(password)}},
        {"7zZipCrypto", {"-mem=ZipCrypto", "-p" + QString::fromUtf8(password)}},
        {"7zBzip2", {"-mm=BZip2"}},
    };
    // Starts as a success, so that the branches that run no tool through this variable pass the
    // exit code check below.
    ToolRun run{0, {}};
    if (const auto options = sevenZip.find(writer); options != sevenZip.end())
        run = runTool("7zz", QStringList{"a", "-tzip"} + options->second + QStringList{path, "."},
                      source);
    else if (writer == "zip")
        run = runTool("zip", {"-q", "-r", path, "."}, source);
    else if (writer == "zipStored")
        run = runTool("zip", {"-q", "-r", "-0", path, "."}, source);
    else if (writer == "python")
        qxtest::archive::runPython(kPythonWriter, {source, path});
    else if (writer == "ours" || writer == "oursAe1")
        writeOurs(path, writer == "oursAe1");
    else
        ADD_FAILURE() << "no writer " << writer;
    // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path)) << writer;
    // The path is remembered even after a failure, so a broken writer is not run again; later
    // tests then fail when they load its archive.
    return made[writer] = path;
}

// The order must match the names in operator<< below, which uses the value as an index.
enum class ErrorKind { Passed, Plain, Crc, Password, Compression, Other };

// GoogleTest prints a kind through this when a comparison fails. A new kind needs its text at the
// same position, or the index runs past the array.
std::ostream& operator<<(std::ostream& out, ErrorKind kind) {
    static const char* names[] = {"passed",
                                  "EZipFileError",
                                  "EZipFileCRCError",
                                  "EZipPasswordError",
                                  "EZipCompressionError",
                                  "another error"};
    return out << names[int(kind)];
}

// The default is a pass with no message, which verify() returns as {}.
struct Outcome {
    ErrorKind kind = ErrorKind::Passed;
    std::string message;
};

// Turns the exception into a value that tests can compare. The first handler that fits wins, so
// EZipFileError stands last: further up it would also catch the kinds derived from it, and a CRC
// error would count as Plain. The incomplete and limit errors become Other, which no table
// expects, so they fail a test. Exceptions outside this list reach GoogleTest.
Outcome verify(const AesZipArchive& zip, int i, const QByteArray& pw) {
    try {
        zip.verifyEntry(i, pw);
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
    const char* writer;
    int aesEntries; // how many entries are AES-encrypted
};

void PrintTo(const WriterCase& good, std::ostream* out) {
    *out << good.writer;
}

// Seven means that each sample file is encrypted, the empty one included. Folder entries do not
// count towards the number, as they are not expected to be encrypted.
const WriterCase goodArchives[] = {
    {"7z", 0},        {"7zStored", 0}, {"7zAes", 7}, {"zip", 0},
    {"zipStored", 0}, {"python", 0},   {"ours", 3},  {"oursAe1", 7},
};

class GoodArchive : public ::testing::TestWithParam<WriterCase> {};

// The two opinions are independent: verifyEntry() must pass each entry, and 7-Zip's own test must
// accept the same file. A fault shared by our writer and our verifier would show up in the second.
TEST_P(GoodArchive, EveryEntryVerifiesAndSevenZipAgrees) {
    const QString path = baseArchive(GetParam().writer);
    AesZipArchive zip;
    zip.loadFromFile(path);
    // Without these counts an archive that loaded with no entries would pass the loop unnoticed.
    int files = 0, aes = 0;
    for (int i = 0; i < zip.count(); ++i) {
        const Outcome o = verify(zip, i, password);
        EXPECT_EQ(o.kind, ErrorKind::Passed) << zip.getName(i).toStdString() << ": " << o.message;
        // Some writers add an entry for the folder itself, such as "sub/". It is verified as well,
        // but left out of the comparison with the seven sample files.
        if (!zip.getName(i).endsWith('/'))
            ++files;
        if (zip.files[std::size_t(i)].commonFileHeader.compressionMethod == ZipArchive::kMethodAes)
            ++aes;
    }
    EXPECT_EQ(files, int(sampleFiles().size()));
    EXPECT_EQ(aes, GetParam().aesEntries);
    const ToolRun test = runTool("7zz", {"t", "-p" + QString::fromUtf8(password), path});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, GoodArchive, ::testing::ValuesIn(goodArchives),
                         [](const auto& Info) { return std::string(Info.param.writer); });

// The two AE forms really are among the good archives: AE-2 from 7-Zip
// (stored and deflate inside) and AE-1 with a CRC.
TEST(GoodArchive, CoversBothAesFormsAndBothInnerMethods) {
    // The inner method is 0 for stored and 8 for deflate; the header's own method field holds the
    // AES marker instead.
    std::map<std::pair<int, int>, int> seen; // (vendor version, inner method) -> entries
    for (const char* writer : {"7zAes", "oursAe1"}) {
        AesZipArchive zip;
        zip.loadFromFile(baseArchive(writer));
        for (const LocalFile& l : zip.files)
            if (l.commonFileHeader.compressionMethod == ZipArchive::kMethodAes) {
                // Searches for id 0x9901 and size 7, both little-endian, so the field may stand
                // behind other extra blocks. From there the version is at byte 4 and the inner
                // method at byte 9; the low bytes are enough for the values expected here.
                const qsizetype at = l.extrafield.indexOf(QByteArray("\x01\x99\x07\x00", 4));
                // An index of -1 would make the next line read the wrong bytes.
                ASSERT_GE(at, 0);
                ++seen[{l.extrafield[at + 4], l.extrafield[at + 9]}];
            }
    }
    // The extra parentheses keep the macro from splitting its argument at the comma in the braces.
    // A pair that was not seen is created with 0 and fails the check.
    EXPECT_GT((seen[{2, 0}]), 0);
    EXPECT_GT((seen[{2, 8}]), 0);
    EXPECT_GT((seen[{1, 8}]), 0);
}

// ---- damaged entries -------------------------------------------------------------------------

// Where entry i lies in the archive file.
struct EntryPlace {
    qsizetype local = 0;   // its local header
    qsizetype central = 0; // its central record
    qsizetype data = 0;    // its stored data
    qsizetype dataSize = 0;
};

// Works from the parsed archive, so the places hold for the file's bytes as long as a change keeps
// their number. The local header's place comes from the central record. A central record's place
// is written nowhere, so the ones before it are added up: behind a single "a.txt" with no extra
// field or comment it is the directory's start + 46 + 5.
EntryPlace locate(const ZipArchive& zip, int i) {
    EntryPlace p;
    const FileHeader& c = zip.centralDirectory[std::size_t(i)];
    const LocalFile& l = zip.files[std::size_t(i)];
    p.local = qsizetype(c.localHeaderOffset);
    p.data = p.local + LocalFile::kFixedSize + l.filename.size() + l.extrafield.size();
    // For an AES entry this spans everything from the salt to the authentication code.
    p.dataSize = l.compressedData.size();
    p.central = qsizetype(zip.endOfCentralDirectory.offsetOfStartOfCentralDirectory);
    for (int k = 0; k < i; ++k) {
        const FileHeader& before = zip.centralDirectory[std::size_t(k)];
        p.central += FileHeader::kFixedSize + before.filename.size() + before.extrafield.size() +
                     before.fileComment.size();
    }
    return p;
}

// Offsets in CommonFileHeader (APPNOTE 4.3.7: after the signature of a local
// header, after signature and "version made by" of a central record).
constexpr qsizetype kCrcField = 10;
// For example, the uncompressed size lies at 4 + 18 = 22 in a local header and at 6 + 18 = 24 in a
// central record.
constexpr qsizetype kUncompressedSizeField = 18;

// Changes a 32-bit field in both records by Delta, so the two still agree.
void addToField(QByteArray& bytes, const EntryPlace& at, qsizetype field, int64_t delta) {
    // Changing one record alone would make the loader refuse the archive, and verifyEntry() would
    // not be reached.
    for (const qsizetype record : {at.local + 4, at.central + 6}) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + record + field, 4);
        // The sum is made in 64 bits and then cut to 32, so a CRC of 0xFFFFFFFF plus 1 becomes 0.
        v = uint32_t(int64_t(v) + delta);
        std::memcpy(bytes.data() + record + field, &v, 4);
    }
}

using ByteChange = std::function<void(QByteArray& bytes, const EntryPlace& at)>;

ByteChange fieldBy(qsizetype Field, int64_t Delta) {
    // Captures by value, because the table keeps the function long after these parameters are
    // gone.
    return [=](QByteArray& b, const EntryPlace& at) { addToField(b, at, Field, Delta); };
}
ByteChange fieldTo(qsizetype field, uint32_t value) {
    return [=](QByteArray& b, const EntryPlace& at) {
        // The distance is taken from the local record and applied to both, which agree beforehand.
        // From 85000 to 0xF0000000 it is 4026446840, too large for a signed 32-bit number, hence
        // the 64-bit delta.
        uint32_t v = 0;
        std::memcpy(&v, b.constData() + at.local + 4 + field, 4);
        addToField(b, at, field, int64_t(value) - int64_t(v));
    };
}
// Flips the bits of one byte of the data, counted from its end when negative.
ByteChange flipData(qsizetype offset) {
    return [=](QByteArray& b, const EntryPlace& place) {
        // An offset of -1 gives dataSize - 1, the last byte; in an AES entry that is the end of
        // the authentication code.
        const qsizetype at = place.data + (offset < 0 ? place.dataSize + offset : offset);
        // Inverting the bits is sure to change the byte, whatever it held.
        b[at] = char(~b[at]);
    };
}
// For a case that needs an exact value. In the first byte of deflate data, 0x07 sets the
// final-block bit and block type 3, which deflate reserves, so inflating fails at once.
ByteChange setData(qsizetype offset, char value) {
    return [=](QByteArray& b, const EntryPlace& at) { b[at.data + offset] = value; };
}
// For cases where the password or the entry's method is what matters; the copy is then identical
// to the base archive.
void noChange(QByteArray&, const EntryPlace&) {}

// The entry is given by name because its index depends on the order in which the writer stored the
// files.
struct DamageCase {
    const char* name;
    const char* writer;
    const char* entry;
    ByteChange change;
    QByteArray pw;
    ErrorKind kind;
    const char* message; // part of the message
    bool damaged = true; // 7-Zip's test fails too, and every other entry verifies
};

void PrintTo(const DamageCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// AE-x data: salt (16 bytes for AES-256), verifier (2), data, code (10).
constexpr qsizetype kAesHeader = 18;

// The AES code covers the encrypted data and not the headers. A changed size or CRC therefore
// passes the code and must be caught by the later check, while a flipped data byte fails the code
// first. The wrong-password case uses our own archive: its salt is fixed, so the two-byte verifier
// gives the same answer on every run, where a random salt would let one wrong password in 65536
// through. password must stay defined above this table, which copies it during initialisation.
const DamageCase damages[] = {
    // Plain deflate (Info-ZIP) and stored (7-Zip) entries.
    {"CrcDiffers", "zip", "text.txt", fieldBy(kCrcField, 1), password, ErrorKind::Crc,
     "CRC Error in \"text.txt\"."},
    {"StoredCrcDiffers", "7zStored", "small.txt", fieldBy(kCrcField, 1), password, ErrorKind::Crc,
     "CRC Error in \"small.txt\"."},
    {"DeflateByteFlipped", "zip", "text.txt", flipData(100), password, ErrorKind::Crc,
     "\"text.txt\""},
    {"DeflateBlockTypeReserved", "zip", "text.txt", setData(0, 0x07), password, ErrorKind::Crc,
     "\"text.txt\" is damaged: its deflate data is corrupt"},
    {"InflatesToFewerThanTheHeaderSays", "zip", "text.txt", fieldBy(kUncompressedSizeField, 1),
     password, ErrorKind::Crc,
     "\"text.txt\" is damaged: it inflates to 85000 bytes, not the 85001 its header gives"},
    {"InflatesToMoreThanTheHeaderSays", "zip", "text.txt", fieldBy(kUncompressedSizeField, -1),
     password, ErrorKind::Crc,
     "\"text.txt\" is damaged: it inflates to more than the 84999 bytes its header gives"},
    {"SizeNoDeflateDataCouldGive", "zip", "text.txt", fieldTo(kUncompressedSizeField, 0xF0000000u),
     password, ErrorKind::Crc, "deflate data cannot hold the 4026531840 bytes its header gives"},
    {"StoredSizeDiffers", "7zStored", "small.txt", fieldBy(kUncompressedSizeField, 1), password,
     ErrorKind::Crc, "\"small.txt\" is damaged: it holds 4 bytes, not the 5 its header gives"},
    {"PythonStoredByteFlipped", "python", "rand.bin", flipData(5000), password, ErrorKind::Crc,
     "CRC Error in \"rand.bin\"."},
    // AES entries (7-Zip writes AE-2; AE-1 is ours relabelled).
    {"AesNoPassword", "7zAes", "text.txt", noChange, "", ErrorKind::Password,
     "\"text.txt\" is encrypted and no password was given to check it", false},
    {"AesWrongPassword", "ours", "sub/deep.txt", noChange, "nope", ErrorKind::Password,
     "The password does not open \"sub/deep.txt\".", false},
    {"AesPasswordTooLong", "7zAes", "text.txt", noChange, QByteArray(129, 'p'), ErrorKind::Password,
     "\"text.txt\"", false},
    {"AesDataByteFlipped", "7zAes", "text.txt", flipData(kAesHeader + 100), password,
     ErrorKind::Crc, "\"text.txt\" is damaged: its authentication code does not match."},
    {"AesStoredDataByteFlipped", "7zAes", "rand.bin", flipData(kAesHeader + 30000), password,
     ErrorKind::Crc, "\"rand.bin\" is damaged: its authentication code does not match."},
    {"AesCodeByteFlipped", "7zAes", "small.txt", flipData(-1), password, ErrorKind::Crc,
     "\"small.txt\" is damaged: its authentication code does not match."},
    {"Ae2InflatesToFewer", "7zAes", "text.txt", fieldBy(kUncompressedSizeField, 1), password,
     ErrorKind::Crc, "\"text.txt\" is damaged: it inflates to 85000 bytes, not the 85001"},
    {"Ae2StoredSizeDiffers", "7zAes", "rand.bin", fieldBy(kUncompressedSizeField, -1), password,
     ErrorKind::Crc, "\"rand.bin\" is damaged: it holds 70000 bytes, not the 69999"},
    {"Ae1CrcDiffers", "oursAe1", "sub/deep.txt", fieldBy(kCrcField, 1), password, ErrorKind::Crc,
     "CRC Error in \"sub/deep.txt\"."},
    {"Ae1DataByteFlipped", "oursAe1", "text.txt", flipData(kAesHeader + 7), password,
     ErrorKind::Crc, "\"text.txt\" is damaged: its authentication code does not match."},
    // Entries this code cannot check: an update must not carry them forward.
    {"TraditionalEncryption", "7zZipCrypto", "text.txt", noChange, password, ErrorKind::Plain,
     "\"text.txt\" cannot be checked (it uses the traditional PKWARE encryption).", false},
    {"Bzip2", "7zBzip2", "text.txt", noChange, password, ErrorKind::Plain,
     "\"text.txt\" cannot be checked (it uses compression method 12).", false},
};

class DamagedEntry : public ::testing::TestWithParam<DamageCase> {};

// The base archive is shared between tests, so the damage goes into a copy of its bytes, which is
// saved in a folder of its own and loaded afresh.
TEST_P(DamagedEntry, IsRaisedWithItsName) {
    const DamageCase& c = GetParam();
    const QString base = baseArchive(c.writer);
    AesZipArchive original;
    original.loadFromFile(base);
    // The changes do not move or add entries, so this index also holds for the changed copy loaded
    // below.
    const int i = original.indexOfName(c.entry);
    ASSERT_GE(i, 0);
    QByteArray bytes = qxtest::readBytes(base);
    c.change(bytes, locate(original, i));
    QTemporaryDir dir;
    const QString path = dir.filePath("changed.zip");
    ASSERT_TRUE(qxtest::writeBytes(path, bytes));

    AesZipArchive zip;
    zip.loadFromFile(path); // its layout is whole: only its content is wrong
    const Outcome o = verify(zip, i, c.pw);
    EXPECT_EQ(o.kind, c.kind) << o.message;
    EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
    // In the remaining cases the entry is whole and merely cannot be opened or checked, so 7-Zip's
    // verdict proves nothing.
    if (!c.damaged)
        return;
    // The damage must stay with its entry: the neighbours still verify, which also shows that the
    // change hit the intended place.
    for (int k = 0; k < zip.count(); ++k) {
        if (k != i) {
            EXPECT_EQ(verify(zip, k, c.pw).kind, ErrorKind::Passed) << zip.getName(k).toStdString();
        }
    }
    // Confirms from outside that the change is real damage and not just something our own check
    // dislikes.
    const ToolRun test = runTool("7zz", {"t", "-p" + QString::fromUtf8(c.pw), path});
    EXPECT_NE(test.exitCode, 0) << "7-Zip found nothing wrong:\n" << test.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedEntry, ::testing::ValuesIn(damages),
                         [](const auto& Info) { return std::string(Info.param.name); });

// ---- headers this code cannot follow ------------------------------------------------------

struct OddHeaderCase {
    // The change is made on the loaded instance and not in a file, because the loader refuses some
    // of these headers itself, such as key strength 0, and verifyEntry() would not see them.
    const char* name;
    std::function<void(AesZipArchive& zip)> change; // on entry 0, AES-encrypted
    const char* why;
};

void PrintTo(const OddHeaderCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Changes one record at a time, so a case can make the two disagree. The cast is needed because
// the bit operators promote to int.
void setFlag(AesZipArchive& zip, bool local, uint16_t flag, bool on) {
    auto& h = local ? zip.files[0].commonFileHeader : zip.centralDirectory[0].commonFileHeader;
    h.generalPurposeBitFlag =
        uint16_t(on ? h.generalPurposeBitFlag | flag : h.generalPurposeBitFlag & ~flag);
}

// Counted from the start of the extra data: 4 is the version, 7 the second vendor letter, 8 the
// key strength and 9 the inner method. Both records change, or the answer would be that they
// differ.
void setAesByte(AesZipArchive& zip, int at, char value) {
    zip.files[0].extrafield[at] = value;
    zip.centralDirectory[0].extrafield[at] = value;
}

const OddHeaderCase oddHeaders[] = {
    {"AesNotMarkedEncrypted",
     [](AesZipArchive& zip) {
         // Clearing the flag in one record alone would give the next case's reason instead.
         setFlag(zip, true, ZipArchive::kFlagEncrypted, false);
         setFlag(zip, false, ZipArchive::kFlagEncrypted, false);
     },
     "its method is AES, but it is not marked encrypted"},
    {"RecordsDisagreeOnEncryption",
     [](AesZipArchive& zip) { setFlag(zip, false, ZipArchive::kFlagEncrypted, false); },
     "its local and central headers disagree on its encryption"},
    {"StrongEncryption",
     [](AesZipArchive& zip) {
         // 0x0040 is bit 6 of the flags. The ordinary encryption bit stays set beside it.
         setFlag(zip, true, 0x0040, true);
         setFlag(zip, false, 0x0040, true);
     },
     "it uses PKWARE strong encryption"},
    {"NoAesField",
     [](AesZipArchive& zip) {
         zip.files[0].extrafield.clear();
         zip.centralDirectory[0].extrafield.clear();
     },
     "it is marked AES-encrypted but has no AES extra field"},
    {"AesFieldOnlyInTheLocalHeader",
     [](AesZipArchive& zip) { zip.centralDirectory[0].extrafield.clear(); },
     "its local and central headers describe its encryption differently"},
    {"AesVendorVersion3", [](AesZipArchive& zip) { setAesByte(zip, 4, 3); },
     "its AES extra field has vendor version 3"},
    {"AesVendorNotAE", [](AesZipArchive& zip) { setAesByte(zip, 7, 'X'); },
     "its AES extra field is malformed"},
    {"AesKeyStrength0", [](AesZipArchive& zip) { setAesByte(zip, 8, 0); },
     "its AES extra field names key strength 0"},
    {"AesInnerMethodLzma", [](AesZipArchive& zip) { setAesByte(zip, 9, 14); },
     "it uses compression method 14 under its encryption"},
};

class OddHeader : public ::testing::TestWithParam<OddHeaderCase> {};

TEST_P(OddHeader, CannotBeCheckedAndSaysWhy) {
    AesZipArchive zip;
    qxtest::addEntry(zip, "odd.txt", "odd content");
    ASSERT_TRUE(zip.encryptFile(0, password, fixedEntropy));
    // The control: the entry verifies before the change, so the refusal afterwards is due to the
    // change.
    ASSERT_EQ(verify(zip, 0, password).kind, ErrorKind::Passed);
    GetParam().change(zip);
    const Outcome o = verify(zip, 0, password);
    EXPECT_EQ(o.kind, ErrorKind::Plain) << o.message;
    // The whole text is compared, so a different reason that merely contains this one fails.
    EXPECT_EQ(o.message, std::string("\"odd.txt\" cannot be checked (") + GetParam().why + ").");
}

INSTANTIATE_TEST_SUITE_P(Table, OddHeader, ::testing::ValuesIn(oddHeaders),
                         [](const auto& Info) { return std::string(Info.param.name); });

// AES data too short for its salt, verifier and code (18 + 10 bytes).
TEST(VerifyEntry, AesDataShorterThanItsFramingIsDamage) {
    AesZipArchive zip;
    // Empty content keeps the data close to its 28 bytes of framing. Even with the two bytes that
    // deflate makes of nothing, 30 - 3 = 27 falls below it.
    qxtest::addEntry(zip, "short.txt", QByteArray());
    ASSERT_TRUE(zip.encryptFile(0, password, fixedEntropy));
    ASSERT_EQ(verify(zip, 0, password).kind, ErrorKind::Passed);
    zip.files[0].compressedData.chop(3);
    const Outcome o = verify(zip, 0, password);
    EXPECT_EQ(o.kind, ErrorKind::Crc);
    EXPECT_EQ(o.message, "\"short.txt\" is damaged: its encrypted data is shorter than its salt, "
                         "password verifier and authentication code.");
}

TEST(VerifyEntry, RefusesAnIndexOutOfRange) {
    AesZipArchive zip;
    qxtest::addEntry(zip, "a.txt", "a");
    // With one entry, 0 is the valid index; these are its neighbours on either side.
    for (const int i : {-1, 1}) {
        const Outcome o = verify(zip, i, password);
        EXPECT_EQ(o.kind, ErrorKind::Plain);
        EXPECT_EQ(o.message, "Index out of range.");
    }
}

// ---- names the loader refuses ---------------------------------------------------------------

// Python's zipfile writes the names as given, duplicates with a warning.
constexpr const char* kPythonNames = "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    for n in sys.argv[2:]:\n"
                                     "        z.writestr(zipfile.ZipInfo(n), 'content of ' + n)\n";

// The entries are written in the order given, and their position is the index expected after
// loading.
struct NameCase {
    const char* name;
    QStringList entries;
    const char* reason; // nullptr: the archive loads
};

void PrintTo(const NameCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// A backslash counts as a slash when names are compared, yet the message quotes both names as
// stored. A whole ".." segment is refused even where the path would stay inside the folder:
// "a\..\x" would end at "x". Python's zipfile turns the host's own separator into a slash, so the
// backslash cases need a host whose separator is the slash.
const NameCase nameCases[] = {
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
    // The path comes first and the names after it, as the script reads them from its arguments.
    qxtest::archive::runPython(kPythonNames, QStringList{path} + c.entries);
    ASSERT_TRUE(QFileInfo::exists(path));

    AesZipArchive zip;
    qxtest::addEntry(zip, "kept.txt", "kept");
    if (!c.reason) {
        zip.loadFromFile(path);
        // The entry "kept.txt" must be gone: a load that succeeds replaces what the instance held.
        ASSERT_EQ(zip.count(), c.entries.size());
        for (int i = 0; i < zip.count(); ++i) {
            const QByteArray name = c.entries[i].toUtf8();
            EXPECT_EQ(zip.getName(i), name);
            // Among "Read.txt", "read.txt" and "READ.TXT" each name must give its own index, which
            // a lookup that ignores case could not do.
            EXPECT_EQ(zip.indexOfName(name), i);
            EXPECT_EQ(zip.getUncompressed(i), "content of " + name);
            // An empty password is enough here, since these entries are not encrypted.
            EXPECT_EQ(verify(zip, i, {}).kind, ErrorKind::Passed);
        }
        return;
    }
    try {
        zip.loadFromFile(path);
        ADD_FAILURE() << "loaded without a report";
    } catch (const EZipFileIncomplete& e) {
        // loadFromFile() puts the path into its message. Just the beginning is compared, as
        // further text may follow the reason.
        const std::string prefix =
            "The archive \"" + path.toStdString() + "\" cannot be read whole: " + c.reason;
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    }
    // The load failed after the instance already held an entry, which must still be there and
    // alone.
    ASSERT_EQ(zip.count(), 1);
    EXPECT_EQ(zip.getName(0), "kept.txt");
}

INSTANTIATE_TEST_SUITE_P(Table, LoadedNames, ::testing::ValuesIn(nameCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

// An archive from three writers holding "Read.txt" and "read.txt": each name
// finds its own entry, and no other letter case finds either.
TEST(LoadedNames, LookUpIsExactInArchivesOfOtherWriters) {
    for (const char* writer : {"7z", "zip", "python"}) {
        SCOPED_TRACE(writer);
        AesZipArchive zip;
        zip.loadFromFile(baseArchive(writer));
        for (const QByteArray name : {"Read.txt", "read.txt"}) {
            const int i = zip.indexOfName(name);
            ASSERT_GE(i, 0) << name.toStdString();
            EXPECT_EQ(zip.getName(i), name);
            // The two contents differ, so this would notice if a name led to the other entry's
            // data.
            EXPECT_EQ(zip.getUncompressed(i), sampleFiles().at(name));
        }
        // Neither spelling was stored, though both differ from a stored name in letter case alone.
        EXPECT_EQ(zip.indexOfName("READ.TXT"), -1);
        EXPECT_EQ(zip.indexOfName("Text.txt"), -1);
        // The lookup is exact in letter case but takes a backslash for a slash, so this finds
        // "sub/deep.txt".
        EXPECT_GE(zip.indexOfName("sub\\deep.txt"), 0);
    }
}

} // namespace
