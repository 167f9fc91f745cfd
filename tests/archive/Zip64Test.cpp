// ZIP64 records are written when an archive needs them and only then, and
// what is written reads back, here and in Python's zipfile.
#include "QxTestSupport.h"
#include "QxToolSupport.h"
#include "archive/ZipArchive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint16_t get16(const QByteArray& b, qsizetype at) {
    uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}
uint32_t get32(const QByteArray& b, qsizetype at) {
    uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
uint64_t get64(const QByteArray& b, qsizetype at) {
    uint64_t v = 0;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}

const QByteArray kZip64End("PK\x06\x06", 4);
const QByteArray kZip64Locator("PK\x06\x07", 4);

struct CountCase {
    const char* name;
    int entries;
    bool zip64;
};

class EntryCount : public ::testing::TestWithParam<CountCase> {};

// 65,535 entries still fit the end record's count (0xFFFF is a count there,
// not a sentinel, as long as no ZIP64 record follows); one more does not.
TEST_P(EntryCount, TakesAZip64EndRecordOnlyPast65535) {
    const CountCase& c = GetParam();
    ZipArchive zip;
    for (int k = 0; k < c.entries; ++k)
        zip.addFile("f" + QByteArray::number(k), 0);
    const QByteArray bytes = zip.saveToBytes();
    const qsizetype end = bytes.size() - 22;
    ASSERT_EQ(get32(bytes, end), 0x06054B50u);
    EXPECT_EQ(get16(bytes, end + 10), uint16_t(std::min(c.entries, 0xFFFF)));
    EXPECT_EQ(bytes.contains(kZip64End), c.zip64);
    if (c.zip64) {
        // APPNOTE 4.3.15: the locator sits just before the end record and
        // points at the ZIP64 end record, which counts every entry.
        const qsizetype locator = end - 20;
        ASSERT_EQ(bytes.mid(locator, 4), kZip64Locator);
        const auto record = qsizetype(get64(bytes, locator + 8));
        ASSERT_EQ(bytes.mid(record, 4), kZip64End);
        EXPECT_EQ(get64(bytes, record + 4), 44u);
        EXPECT_EQ(get64(bytes, record + 32), uint64_t(c.entries));
        EXPECT_EQ(get64(bytes, record + 48), uint64_t(get32(bytes, end + 16)));
    }

    ZipArchive back;
    back.loadFromBytes(bytes);
    EXPECT_EQ(back.count(), c.entries);
    EXPECT_EQ(back.getName(c.entries - 1), "f" + QByteArray::number(c.entries - 1));
    EXPECT_EQ(back.saveToBytes(), bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath("many.zip");
    ASSERT_TRUE(qxtest::writeBytes(path, bytes));
    const qxtest::ToolRun python =
        qxtest::runTool("python3", {"-c",
                                    "import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "print(len(z.infolist()), z.testzip())\n",
                                    path});
    EXPECT_EQ(python.output.trimmed(), QString::number(c.entries) + " None");
}

INSTANTIATE_TEST_SUITE_P(Counts, EntryCount,
                         ::testing::Values(CountCase{"Classic", 65535, false},
                                           CountCase{"OneMore", 65536, true}),
                         [](const auto& Info) { return std::string(Info.param.name); });

// Offsets past 4 GiB, laid out at a base offset so that no test writes
// 4 GiB: the central record takes the offset in its ZIP64 block, the end
// record the sentinel, and the ZIP64 end record the central directory.
TEST(Zip64, OffsetsPast4GiBGoInZip64Blocks) {
    constexpr uint64_t kBase = 0xFFFFFFE0u; // the first entry starts 32 bytes below 4 GiB
    ZipArchive zip;
    qxtest::addEntry(zip, "below.txt", QByteArray(100, 'a'));
    qxtest::addEntry(zip, "above.txt", "past the line");
    const QByteArray bytes = zip.saveToBytes(kBase);

    EXPECT_LT(zip.centralDirectory[0].localHeaderOffset, 0xFFFFFFFFu);
    const uint64_t above = zip.centralDirectory[1].localHeaderOffset;
    EXPECT_GT(above, 0xFFFFFFFFu);
    const qsizetype local1 = qsizetype(above - kBase);
    EXPECT_EQ(get16(bytes, local1 + 4), 45) << "version needed to extract";
    EXPECT_EQ(get16(bytes, local1 + 28), zip.files[1].extrafield.size())
        << "a local header whose sizes fit takes no ZIP64 block";

    const qsizetype end = bytes.size() - 22;
    EXPECT_EQ(get32(bytes, end + 16), 0xFFFFFFFFu);
    const qsizetype record = qsizetype(get64(bytes, end - 20 + 8) - kBase);
    ASSERT_EQ(bytes.mid(record, 4), kZip64End);
    const auto central0 = qsizetype(get64(bytes, record + 48) - kBase);
    const qsizetype central1 = central0 + 46 + 9 + get16(bytes, central0 + 30);
    EXPECT_EQ(get32(bytes, central1 + 42), 0xFFFFFFFFu);
    const qsizetype extra1 = central1 + 46 + 9;
    EXPECT_EQ(get16(bytes, extra1), 0x0001);
    EXPECT_EQ(get16(bytes, extra1 + 2), 8) << "the offset alone";
    EXPECT_EQ(get64(bytes, extra1 + 4), above);

    ZipArchive back;
    back.loadFromBytes(bytes, kBase);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.getUncompressed(1), "past the line");
    EXPECT_EQ(back.centralDirectory[1].localHeaderOffset, above);
    EXPECT_EQ(back.centralDirectory[1].extrafield, zip.centralDirectory[1].extrafield)
        << "the ZIP64 block is not kept in memory";
    EXPECT_EQ(back.saveToBytes(kBase), bytes);
}

// A size of 4 GiB or more: the local header holds both sizes in its block
// (APPNOTE 4.5.3), the central record only the one that needs it. The
// content is not made: only the size is, which is all the layout reads.
TEST(Zip64, SizesOf4GiBOrMoreGoInBothRecords) {
    constexpr uint64_t kSize = uint64_t(5) << 30;
    ZipArchive zip;
    zip.addFile("big.bin", 0);
    LocalFile& l = zip.files[0];
    l.compressedData = "stand-in";
    l.commonFileHeader.compressionMethod = ZipArchive::kMethodStored;
    l.commonFileHeader.compressedSize = uint32_t(l.compressedData.size());
    l.commonFileHeader.uncompressedSize = ZipArchive::kZip64Sentinel;
    l.uncompressedSize = kSize;
    zip.centralDirectory[0].commonFileHeader = l.commonFileHeader;
    const QByteArray bytes = zip.saveToBytes();

    EXPECT_EQ(get32(bytes, 18), 0xFFFFFFFFu);
    EXPECT_EQ(get32(bytes, 22), 0xFFFFFFFFu);
    const qsizetype localExtra = 30 + 7;
    EXPECT_EQ(get16(bytes, localExtra), 0x0001);
    EXPECT_EQ(get16(bytes, localExtra + 2), 16);
    EXPECT_EQ(get64(bytes, localExtra + 4), kSize);
    EXPECT_EQ(get64(bytes, localExtra + 12), uint64_t(l.compressedData.size()));
    // An archive whose entries take ZIP64 blocks has the ZIP64 end record
    // too, which some readers need before they read those blocks.
    EXPECT_TRUE(bytes.contains(kZip64End));

    ZipArchive back;
    back.loadFromBytes(bytes);
    EXPECT_EQ(back.files[0].uncompressedSize, kSize);
    EXPECT_EQ(back.files[0].compressedData, "stand-in");
    EXPECT_EQ(back.saveToBytes(), bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath("big.zip");
    ASSERT_TRUE(qxtest::writeBytes(path, bytes));
    const qxtest::ToolRun python =
        qxtest::runTool("python3", {"-c",
                                    "import sys, zipfile\n"
                                    "i = zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                                    "print(i.file_size, i.compress_size)\n",
                                    path});
    EXPECT_EQ(python.output.trimmed(), QString::number(kSize) + " 8");
}

} // namespace
