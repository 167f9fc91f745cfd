// Broken, lying and unsupported archives: each one is refused with
// EZipFileIncomplete and a reason, and the loading instance keeps what it held.
#include "QxTestSupport.h"
#include "archive/AesZipArchive.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

// A small archive of our own: two entries, no comment.
// Offsets (APPNOTE 4.3.7, 4.3.12, 4.3.16): local header 0 at 0, its flag at
// 6, CRC at 14, sizes at 18/22, name length at 26, extra length at 28; the
// central directory at centralStart(); the end record in the last 22 bytes.
QByteArray smallArchive() {
    // secondCentral() counts on the first name being five bytes long and on its entry having no
    // extra field or comment, so a change here shifts the offsets below.
    AesZipArchive zip;
    qxtest::addEntry(zip, "a.txt", "alpha alpha alpha");
    qxtest::addEntry(zip, "dir/b.txt", "beta");
    return zip.saveToBytes();
}

// The bytes are copied because ZIP fields lie at unaligned offsets. The value takes the host's
// byte order, which agrees with ZIP's little-endian fields on a little-endian machine.
uint32_t u32(const QByteArray& b, qsizetype at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
// data() detaches b from other holders of the same bytes, so the change stays in this copy. The
// range is not checked: at + 2 must lie within b.
void put16(QByteArray& b, qsizetype at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
void put32(QByteArray& b, qsizetype at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Holds while the archive has no comment and nothing follows it, so the cases ask before they
// append or insert.
qsizetype endRecord(const QByteArray& b) {
    return b.size() - 22;
}
qsizetype centralStart(const QByteArray& b) {
    return qsizetype(u32(b, endRecord(b) + 16));
}
qsizetype secondCentral(const QByteArray& b) {
    return centralStart(b) + 46 + 5;
} // after "a.txt"

// An archive whose first entry carries Extra in both records.
QByteArray withExtra(const QByteArray& extra) {
    AesZipArchive zip;
    qxtest::addEntry(zip, "a.txt", "alpha");
    zip.files[0].extrafield = extra;
    // The length is set beside the bytes, in both records, so that these agree and the refusal is
    // about what the field contains.
    zip.files[0].commonFileHeader.extraFieldLength = uint16_t(extra.size());
    zip.centralDirectory[0].extrafield = extra;
    zip.centralDirectory[0].commonFileHeader.extraFieldLength = uint16_t(extra.size());
    return zip.saveToBytes();
}

QByteArray aesField(uint8_t strength) {
    QByteArray f = AesZipArchive::aesExtraField;
    // Byte 8 follows the id, size, version and vendor, two bytes each. Writing it detaches f, so
    // the shared constant keeps its own strength.
    f[8] = char(strength);
    return f;
}

struct BadCase {
    const char* name;
    std::function<QByteArray()> make;
    const char* reason; // part of the message
};

// The names become part of the GoogleTest names, so they must be unique and made of letters,
// digits and underscores.
const BadCase badCases[] = {
    {"EmptyFile", [] { return QByteArray(); }, "empty"},
    {"ThreeBytes", [] { return QByteArray("PK\x03", 3); }, "too short"},
    {"Garbage",
     [] {
         QByteArray g(4096, '\0');
         // The fixed seed gives the same garbage on every run; 1024 values of four bytes fill the
         // 4096.
         QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(g.data()), 1024);
         return g;
     },
     "does not start with a ZIP record"},
    {"DataBeforeTheFirstEntry", [] { return QByteArray(4, '\0') + smallArchive(); },
     "does not start"},
    {"DataAfterTheEnd", [] { return smallArchive() + "tail"; }, "data follows"},
    {"EntryCountLies",
     [] {
         QByteArray b = smallArchive();
         // The total goes from 2 to 3, while the count for this disk, at offset 8, stays 2.
         put16(b, endRecord(b) + 10, 3);
         return b;
     },
     "different number of entries"},
    {"CentralSizeLies",
     [] {
         QByteArray b = smallArchive();
         // Offset plus size now ends one byte past the start of the end record.
         put32(b, endRecord(b) + 12, u32(b, endRecord(b) + 12) + 1);
         return b;
     },
     "elsewhere"},
    {"CentralOffsetLies",
     [] {
         QByteArray b = smallArchive();
         put32(b, endRecord(b) + 16, 0);
         return b;
     },
     "elsewhere"},
    {"LocalOffsetLies",
     [] {
         QByteArray b = smallArchive();
         // Offset 1 lies inside the first local header, where no record starts.
         put32(b, secondCentral(b) + 42, 1);
         return b;
     },
     "points elsewhere"},
    {"CompressedSizeRunsPastTheEnd",
     [] {
         QByteArray b = smallArchive();
         // Behind the 35 bytes of header and name this would end at 2147483667, past the signed
         // 32-bit limit of 2147483647, so the bounds check must not overflow.
         put32(b, 18, 0x7FFFFFF0);
         return b;
     },
     "ends inside the data"},
    {"CompressedSizeTooSmall",
     [] {
         QByteArray b = smallArchive();
         // The next record is now looked for one byte early, on the last byte of the first entry's
         // data, where no signature stands.
         put32(b, 18, u32(b, 18) - 1);
         return b;
     },
     "unexpected kind"},
    {"LocalRecordAfterTheCentralDirectory",
     [] {
         QByteArray b = smallArchive();
         return b.left(endRecord(b)) + b.left(4) + b.mid(endRecord(b));
     },
     "unexpected kind"},
    {"CentralSizeDiffersFromLocal",
     [] {
         QByteArray b = smallArchive();
         // The content is 17 bytes long and the local header still says so; the central record now
         // says 99.
         put32(b, centralStart(b) + 24, 99);
         return b;
     },
     "does not match"},
    {"CentralNameRunsPastTheRecord",
     [] {
         QByteArray b = smallArchive();
         put16(b, secondCentral(b) + 28, 0xFFFF);
         return b;
     },
     "ends inside a central record's name"},
    {"LocalNameRunsPastTheArchive",
     [] {
         QByteArray b = smallArchive();
         put16(b, 26, 0xFFFF);
         return b;
     },
     "ends inside"},
    {"CommentLengthLies",
     [] {
         QByteArray b = smallArchive();
         put16(b, endRecord(b) + 20, 10);
         return b;
     },
     "ends inside the archive comment"},
    {"SecondDisk",
     [] {
         QByteArray b = smallArchive();
         put16(b, endRecord(b) + 4, 1);
         return b;
     },
     "several disks"},
    {"ExtraFieldTooShort", [] { return withExtra(QByteArray("\x01\x99\x07", 3)); }, "cut short"},
    {"ExtraBlockRunsPastItsField",
     [] { return withExtra(QByteArray("\x0a\x00\x20\x00\x00\x00", 6)); }, "runs past"},
    {"AesStrength0", [] { return withExtra(aesField(0)); }, "unknown key strength"},
    {"AesStrength4", [] { return withExtra(aesField(4)); }, "unknown key strength"},
    {"AesFieldWrongSize", [] { return withExtra(QByteArray("\x01\x99\x03\x00\x02\x00\x41", 7)); },
     "malformed"},
    {"Zip64BlockHoldsOneOfTwoSizes",
     [] {
         // Both sizes carry the sentinel; the block has room for one.
         QByteArray b = withExtra(QByteArray("\x01\x00\x08\x00\0\0\0\0\0\0\0\0", 12));
         put32(b, 18, 0xFFFFFFFF);
         put32(b, 22, 0xFFFFFFFF);
         return b;
     },
     "ZIP64"},
    {"Zip64SizeSentinel",
     [] {
         QByteArray b = smallArchive();
         // The sentinel sends the reader to a ZIP64 extra block, and this entry has none.
         put32(b, 22, 0xFFFFFFFF);
         return b;
     },
     "ZIP64"},
    {"Zip64EndRecord",
     [] {
         QByteArray b = smallArchive();
         return b.left(endRecord(b)) + QByteArray("PK\x06\x06", 4) + QByteArray(52, '\0') +
                b.mid(endRecord(b));
     },
     "ZIP64"},
    {"DataDescriptorFlag",
     [] {
         QByteArray b = smallArchive();
         // Bit 3 says that the CRC and sizes follow the data. The header's sizes are still right,
         // so the flag alone must be enough for a refusal.
         put16(b, 6, 0x0008);
         return b;
     },
     "data descriptor"},
    {"DataDescriptorRecord",
     [] {
         // A descriptor after the last entry's data, where the central directory should start.
         QByteArray b = smallArchive();
         const qsizetype cd = centralStart(b);
         return b.left(cd) + QByteArray("PK\x07\x08", 4) + QByteArray(12, '\0');
     },
     "data descriptor"},
    {"MoreCentralRecordsThanEntries",
     [] {
         QByteArray b = smallArchive();
         const qsizetype cd = centralStart(b);
         // The first central record, 51 bytes, is repeated behind the second: three records for
         // two entries.
         return b.left(endRecord(b)) + b.mid(cd, secondCentral(b) - cd) + b.mid(endRecord(b));
     },
     "more records"},
    {"CentralRecordMissing",
     [] {
         QByteArray b = smallArchive();
         return b.left(secondCentral(b)) + b.mid(endRecord(b));
     },
     "lacks records"},
};

void PrintTo(const BadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The plain TESTs below share this name but not the fixture: they run as BadArchive, the table as
// Table/BadArchive.
class BadArchive : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArchive, IsReportedAndLeavesTheInstanceAsItWas) {
    const QByteArray bytes = GetParam().make();
    AesZipArchive zip;
    qxtest::addEntry(zip, "kept.txt", "kept");
    // The message is examined too, hence no EXPECT_THROW. An exception of another type escapes the
    // handler and GoogleTest reports it as a failure.
    try {
        zip.loadFromBytes(bytes);
        ADD_FAILURE() << "loaded without a report";
    } catch (const EZipFileIncomplete& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("cannot be read whole"), std::string::npos) << msg;
        EXPECT_NE(msg.find(GetParam().reason), std::string::npos) << msg;
    }
    // Fatal, because the next two lines need entry 0 to exist.
    ASSERT_EQ(zip.count(), 1);
    EXPECT_EQ(zip.getName(0), "kept.txt");
    EXPECT_EQ(zip.getUncompressed(0), "kept");
}

INSTANTIATE_TEST_SUITE_P(Table, BadArchive, ::testing::ValuesIn(badCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST(BadArchive, EveryTruncationOfAValidArchiveIsReported) {
    const QByteArray whole = smallArchive();
    for (qsizetype n = 0; n < whole.size(); ++n) {
        ZipArchive zip;
        EXPECT_THROW(zip.loadFromBytes(whole.left(n)), EZipFileIncomplete) << "cut at " << n;
        EXPECT_EQ(zip.count(), 0);
    }
    // The control: the same bytes load when nothing is cut, so the refusals above come from the
    // cut.
    ZipArchive zip;
    zip.loadFromBytes(whole);
    EXPECT_EQ(zip.count(), 2);
}

TEST(BadArchive, AStreamIsReadFromItsPositionToItsEnd) {
    QBuffer buffer;
    // QBuffer ignores setData() once it is open, so this comes before open().
    buffer.setData(smallArchive() + "trailing");
    buffer.open(QIODevice::ReadOnly);
    ZipArchive zip;
    EXPECT_THROW(zip.loadFromStream(buffer), EZipFileIncomplete);
    EXPECT_EQ(zip.count(), 0);
}

} // namespace
