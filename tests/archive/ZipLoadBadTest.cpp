// Broken, lying and unsupported archives: each one is refused with
// EZipFileIncomplete and a reason, and the loading instance keeps what it held.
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
// central directory at CentralStart(); the end record in the last 22 bytes.
QByteArray SmallArchive() {
    TZipFileEx zip;
    zip.AddFile("a.txt", 0);
    zip.SetUncompressed(0, "alpha alpha alpha");
    zip.AddFile("dir/b.txt", 0);
    zip.SetUncompressed(1, "beta");
    return zip.SaveToBytes();
}

uint32_t U32(const QByteArray& B, qsizetype At) {
    uint32_t v;
    std::memcpy(&v, B.constData() + At, 4);
    return v;
}
void Put16(QByteArray& B, qsizetype At, uint16_t V) { std::memcpy(B.data() + At, &V, 2); }
void Put32(QByteArray& B, qsizetype At, uint32_t V) { std::memcpy(B.data() + At, &V, 4); }

qsizetype EndRecord(const QByteArray& B) { return B.size() - 22; }
qsizetype CentralStart(const QByteArray& B) { return qsizetype(U32(B, EndRecord(B) + 16)); }
qsizetype SecondCentral(const QByteArray& B) { return CentralStart(B) + 46 + 5; }  // after "a.txt"

// An archive whose first entry carries Extra in both records.
QByteArray WithExtra(const QByteArray& Extra) {
    TZipFileEx zip;
    zip.AddFile("a.txt", 0);
    zip.SetUncompressed(0, "alpha");
    zip.Files[0].extrafield = Extra;
    zip.Files[0].CommonFileHeader.ExtraFieldLength = uint16_t(Extra.size());
    zip.CentralDirectory[0].extrafield = Extra;
    zip.CentralDirectory[0].CommonFileHeader.ExtraFieldLength = uint16_t(Extra.size());
    return zip.SaveToBytes();
}

QByteArray AesField(uint8_t Strength) {
    QByteArray f = TZipFileEx::AesExtraField;
    f[8] = char(Strength);
    return f;
}

struct TBadCase {
    const char* Name;
    std::function<QByteArray()> Make;
    const char* Reason;  // part of the message
};

const TBadCase BadCases[] = {
    {"EmptyFile", [] { return QByteArray(); }, "empty"},
    {"ThreeBytes", [] { return QByteArray("PK\x03", 3); }, "too short"},
    {"Garbage",
     [] {
         QByteArray g(4096, '\0');
         QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(g.data()), 1024);
         return g;
     },
     "does not start with a ZIP record"},
    {"DataBeforeTheFirstEntry", [] { return QByteArray(4, '\0') + SmallArchive(); }, "does not start"},
    {"DataAfterTheEnd", [] { return SmallArchive() + "tail"; }, "data follows"},
    {"EntryCountLies",
     [] {
         QByteArray b = SmallArchive();
         Put16(b, EndRecord(b) + 10, 3);
         return b;
     },
     "different number of entries"},
    {"CentralSizeLies",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, EndRecord(b) + 12, U32(b, EndRecord(b) + 12) + 1);
         return b;
     },
     "elsewhere"},
    {"CentralOffsetLies",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, EndRecord(b) + 16, 0);
         return b;
     },
     "elsewhere"},
    {"LocalOffsetLies",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, SecondCentral(b) + 42, 1);
         return b;
     },
     "points elsewhere"},
    {"CompressedSizeRunsPastTheEnd",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, 18, 0x7FFFFFF0);
         return b;
     },
     "ends inside the data"},
    {"CompressedSizeTooSmall",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, 18, U32(b, 18) - 1);
         return b;
     },
     "unexpected kind"},
    {"LocalRecordAfterTheCentralDirectory",
     [] {
         QByteArray b = SmallArchive();
         return b.left(EndRecord(b)) + b.left(4) + b.mid(EndRecord(b));
     },
     "unexpected kind"},
    {"CentralSizeDiffersFromLocal",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, CentralStart(b) + 24, 99);
         return b;
     },
     "does not match"},
    {"CentralNameRunsPastTheRecord",
     [] {
         QByteArray b = SmallArchive();
         Put16(b, SecondCentral(b) + 28, 0xFFFF);
         return b;
     },
     "ends inside a central record's name"},
    {"LocalNameRunsPastTheArchive",
     [] {
         QByteArray b = SmallArchive();
         Put16(b, 26, 0xFFFF);
         return b;
     },
     "ends inside"},
    {"CommentLengthLies",
     [] {
         QByteArray b = SmallArchive();
         Put16(b, EndRecord(b) + 20, 10);
         return b;
     },
     "ends inside the archive comment"},
    {"SecondDisk",
     [] {
         QByteArray b = SmallArchive();
         Put16(b, EndRecord(b) + 4, 1);
         return b;
     },
     "several disks"},
    {"ExtraFieldTooShort", [] { return WithExtra(QByteArray("\x01\x99\x07", 3)); }, "cut short"},
    {"ExtraBlockRunsPastItsField", [] { return WithExtra(QByteArray("\x0a\x00\x20\x00\x00\x00", 6)); },
     "runs past"},
    {"AesStrength0", [] { return WithExtra(AesField(0)); }, "unknown key strength"},
    {"AesStrength4", [] { return WithExtra(AesField(4)); }, "unknown key strength"},
    {"AesFieldWrongSize", [] { return WithExtra(QByteArray("\x01\x99\x03\x00\x02\x00\x41", 7)); }, "malformed"},
    {"Zip64ExtraField", [] { return WithExtra(QByteArray("\x01\x00\x08\x00\0\0\0\0\0\0\0\0", 12)); }, "ZIP64"},
    {"Zip64SizeSentinel",
     [] {
         QByteArray b = SmallArchive();
         Put32(b, 22, 0xFFFFFFFF);
         return b;
     },
     "ZIP64"},
    {"Zip64EndRecord",
     [] {
         QByteArray b = SmallArchive();
         return b.left(EndRecord(b)) + QByteArray("PK\x06\x06", 4) + QByteArray(52, '\0') + b.mid(EndRecord(b));
     },
     "ZIP64"},
    {"DataDescriptorFlag",
     [] {
         QByteArray b = SmallArchive();
         Put16(b, 6, 0x0008);
         return b;
     },
     "data descriptor"},
    {"DataDescriptorRecord",
     [] {
         // A descriptor after the last entry's data, where the central directory should start.
         QByteArray b = SmallArchive();
         const qsizetype cd = CentralStart(b);
         return b.left(cd) + QByteArray("PK\x07\x08", 4) + QByteArray(12, '\0');
     },
     "data descriptors"},
    {"MoreCentralRecordsThanEntries",
     [] {
         QByteArray b = SmallArchive();
         const qsizetype cd = CentralStart(b);
         return b.left(EndRecord(b)) + b.mid(cd, SecondCentral(b) - cd) + b.mid(EndRecord(b));
     },
     "more records"},
    {"CentralRecordMissing",
     [] {
         QByteArray b = SmallArchive();
         return b.left(SecondCentral(b)) + b.mid(EndRecord(b));
     },
     "lacks records"},
};

void PrintTo(const TBadCase& Case, std::ostream* Out) { *Out << Case.Name; }

class BadArchive : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadArchive, IsReportedAndLeavesTheInstanceAsItWas) {
    const QByteArray bytes = GetParam().Make();
    TZipFileEx zip;
    zip.AddFile("kept.txt", 0);
    zip.SetUncompressed(0, "kept");
    try {
        zip.LoadFromBytes(bytes);
        ADD_FAILURE() << "loaded without a report";
    } catch (const EZipFileIncomplete& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("cannot be read whole"), std::string::npos) << msg;
        EXPECT_NE(msg.find(GetParam().Reason), std::string::npos) << msg;
    }
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.GetName(0), "kept.txt");
    EXPECT_EQ(zip.GetUncompressed(0), "kept");
}

INSTANTIATE_TEST_SUITE_P(Table, BadArchive, ::testing::ValuesIn(BadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BadArchive, EveryTruncationOfAValidArchiveIsReported) {
    const QByteArray whole = SmallArchive();
    for (qsizetype n = 0; n < whole.size(); ++n) {
        TZipFile zip;
        EXPECT_THROW(zip.LoadFromBytes(whole.left(n)), EZipFileIncomplete) << "cut at " << n;
        EXPECT_EQ(zip.Count(), 0);
    }
    TZipFile zip;
    zip.LoadFromBytes(whole);
    EXPECT_EQ(zip.Count(), 2);
}

TEST(BadArchive, AStreamIsReadFromItsPositionToItsEnd) {
    QBuffer buffer;
    buffer.setData(SmallArchive() + "trailing");
    buffer.open(QIODevice::ReadOnly);
    TZipFile zip;
    EXPECT_THROW(zip.LoadFromStream(buffer), EZipFileIncomplete);
    EXPECT_EQ(zip.Count(), 0);
}

} // namespace
