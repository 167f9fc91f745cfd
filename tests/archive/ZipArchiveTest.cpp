// The in-memory container: CRC-32, deflate framing, headers, names, time
// stamps, save and load, limits and the atomic file replace.
#include "ArchiveTestUtil.h"

#include "archive/ZipArchive.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace {

QByteArray MixedContent(qsizetype Size, quint32 Seed) {
    QByteArray out;
    out.reserve(Size);
    QRandomGenerator rng(Seed);
    while (out.size() < Size) {
        if (rng.bounded(2))
            out += "line of ordinary text that compresses well, " + QByteArray::number(out.size()) + "\n";
        else
            for (int k = 0; k < 64; ++k)
                out += char(rng.bounded(256));
    }
    out.truncate(Size);
    return out;
}

// ---- CRC-32 ---------------------------------------------------------------------------

struct TCrcVector {
    const char* Text;
    uint32_t Crc;
};
// The CRC-32/ISO-HDLC check value and the usual pangram.
constexpr TCrcVector CrcVectors[] = {
    {"", 0},
    {"123456789", 0xCBF43926u},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
};

TEST(Crc32, KnownValuesAndZlibAsControl) {
    for (const auto& v : CrcVectors)
        EXPECT_EQ(CalcCrc32(QByteArray(v.Text)), v.Crc) << v.Text;
    const QByteArray data = MixedContent(100000, 7);
    EXPECT_EQ(CalcCrc32(data), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))));
}

// ---- content -----------------------------------------------------------------------------

TEST(ZipFile, EmptyContentIsTheTwoByteEmptyDeflateBlock) {
    TZipFile zip;
    zip.AddFile("empty.txt", 0);
    zip.SetUncompressed(0, QByteArray());
    const auto& h = zip.Files[0].CommonFileHeader;
    EXPECT_EQ(+h.Crc32, 0u);
    EXPECT_EQ(+h.UncompressedSize, 0u);
    EXPECT_EQ(+h.CompressedSize, 2u);
    EXPECT_EQ(zip.Files[0].CompressedData, QByteArray("\x03\x00", 2));
    EXPECT_EQ(zip.GetUncompressed(0), QByteArray());
}

class ContentRoundTrip : public ::testing::TestWithParam<qsizetype> {};

TEST_P(ContentRoundTrip, DeflateIsRawDeflateThatZlibInflatesAndNoLargerThanZlibLevelSix) {
    const QByteArray content = MixedContent(GetParam(), uint32_t(GetParam()));
    TZipFile zip;
    zip.AddFile("f.bin", 0);
    zip.SetUncompressed(0, content);

    // zlib itself, as the control, inflates the data as raw deflate (RFC 1951,
    // negative window bits) back to the content and finds its end there.
    const QByteArray& raw = zip.Files[0].CompressedData;
    QByteArray inflated(content.size() + 1, '\0');
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(inflated.data());
    zs.avail_out = uInt(inflated.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(qsizetype(zs.total_out), content.size());
    EXPECT_EQ(zs.avail_in, 0u);
    inflateEnd(&zs);
    EXPECT_EQ(inflated.left(content.size()), content);

    // The whole-buffer compressor may choose other blocks than zlib's level
    // 6 (compress2), but never at the cost of a larger archive.
    uLongf bound = compressBound(uLong(content.size()));
    QByteArray control(qsizetype(bound), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(control.data()), &bound,
                        reinterpret_cast<const Bytef*>(content.constData()), uLong(content.size()), 6),
              Z_OK);
    EXPECT_LE(raw.size(), qsizetype(bound) - 6);

    const auto& h = zip.Files[0].CommonFileHeader;
    EXPECT_EQ(+h.CompressionMethod, 8);
    EXPECT_EQ(+h.VersionNeededToExtract, 20);
    EXPECT_EQ(+h.UncompressedSize, uint32_t(content.size()));
    EXPECT_EQ(+h.CompressedSize, uint32_t(zip.Files[0].CompressedData.size()));
    EXPECT_EQ(h, zip.CentralDirectory[0].CommonFileHeader);
    EXPECT_EQ(zip.GetUncompressed(0), content);
    EXPECT_EQ(zip.Data(0), content);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContentRoundTrip, ::testing::Values(1, 15, 16, 17, 65536, 1 << 20));

TEST(ZipFile, ShortOrWrongContentGivesTheCrcError) {
    TZipFile zip;
    zip.AddFile("dir/a.txt", 0);
    zip.SetUncompressed(0, "hello hello hello");

    // A header claiming more content than the data inflates to: no partial result.
    zip.Files[0].CommonFileHeader.UncompressedSize += 5;
    try {
        zip.GetUncompressed(0);
        ADD_FAILURE() << "no error";
    } catch (const EZipFileCRCError& e) {
        EXPECT_STREQ(e.what(), "CRC Error in \"dir/a.txt\".");
    }
    // ... and with a stored CRC of 0 the short result is the empty content.
    zip.Files[0].CommonFileHeader.Crc32 = 0;
    EXPECT_EQ(zip.GetUncompressed(0), QByteArray());

    zip.SetUncompressed(0, "hello hello hello");
    zip.Files[0].CommonFileHeader.Crc32 ^= 1;
    EXPECT_THROW(zip.GetUncompressed(0), EZipFileCRCError);

    zip.SetUncompressed(0, "hello");
    zip.Files[0].CompressedData = QByteArray("\xff\xff\xff\xff", 4);
    EXPECT_THROW(zip.GetUncompressed(0), EZipCompressionError);
}

TEST(ZipFile, StoredEntriesReadBackAndUnknownMethodsAreRefused) {
    TZipFile zip;
    zip.AddFile("s.txt", 0);
    auto& l = zip.Files[0];
    l.CompressedData = "stored bytes";
    l.CommonFileHeader.CompressionMethod = 0;
    l.CommonFileHeader.CompressedSize = l.CommonFileHeader.UncompressedSize = 12;
    l.CommonFileHeader.Crc32 = CalcCrc32(l.CompressedData);
    EXPECT_EQ(zip.GetUncompressed(0), "stored bytes");
    l.CommonFileHeader.CompressionMethod = 99;
    EXPECT_THROW(zip.GetUncompressed(0), EZipFileError);
}

TEST(ZipFile, BadIndexIsRefusedByEveryIndexedOperation) {
    TZipFile zip;
    zip.AddFile("a", 0);
    for (int i : {-1, 1, 1000}) {
        SCOPED_TRACE(i);
        const std::vector<std::function<void()>> calls = {
            [&] { zip.GetUncompressed(i); },
            [&] { zip.SetUncompressed(i, "x"); },
            [&] { zip.GetDateTime(i); },
            [&] { zip.SetDateTime(i, QDateTime::currentDateTime()); },
        };
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const EZipFileError& e) {
                EXPECT_STREQ(e.what(), "Index out of range.");
            }
        }
    }
}

// ---- names -----------------------------------------------------------------------------

TEST(ZipFile, UnsafeNamesAreRefused) {
    const char* refused[] = {"", "/etc/passwd", "\\x", "a/../b", "..", "a\\..\\b", "a/..", "C:/x", "c:x"};
    const char* accepted[] = {"a/b/c.txt", "..a/b", "a..b", "dir/", "x/.../y"};
    TZipFile zip;
    for (const char* name : refused)
        EXPECT_THROW(zip.AddFile(name, 0), EZipFileError) << name;
    EXPECT_EQ(zip.Count(), 0);
    for (const char* name : accepted)
        EXPECT_NO_THROW(zip.AddFile(name, 0)) << name;
    EXPECT_EQ(zip.Count(), int(std::size(accepted)));
    EXPECT_THROW(zip.SetName(0, "../up"), EZipFileError);
    EXPECT_EQ(zip.GetName(0), "a/b/c.txt");
}

TEST(ZipFile, Utf8FlagOnlyForNonAsciiNamesAndKeptThroughChanges) {
    TZipFile zip;
    zip.AddFile("plain/name.txt", 7);
    zip.AddFile("caf\xc3\xa9/\xe6\x97\xa5.txt", 0);
    EXPECT_EQ(+zip.Files[0].CommonFileHeader.GeneralPurposeBitFlag, 0);
    EXPECT_EQ(zip.CentralDirectory[0].VersionMadeBy, 20);
    EXPECT_EQ(+zip.Files[1].CommonFileHeader.GeneralPurposeBitFlag, TZipFile::FlagUtf8);
    // Unix host with a regular file mode, so that Info-ZIP unzip keeps the UTF-8 name.
    EXPECT_EQ(zip.CentralDirectory[1].VersionMadeBy, 0x0314);
    EXPECT_EQ(zip.CentralDirectory[1].ExternalFileAttributes, 0100644u << 16);
    zip.SetUncompressed(1, "x");
    EXPECT_EQ(+zip.Files[1].CommonFileHeader.GeneralPurposeBitFlag, TZipFile::FlagUtf8);
    EXPECT_EQ(+zip.CentralDirectory[1].CommonFileHeader.GeneralPurposeBitFlag, TZipFile::FlagUtf8);
    EXPECT_EQ(zip.CentralDirectory[1].VersionMadeBy, 0x0314);
    zip.SetName(1, "ascii.txt");
    EXPECT_EQ(+zip.Files[1].CommonFileHeader.GeneralPurposeBitFlag, 0);
    EXPECT_EQ(zip.CentralDirectory[1].VersionMadeBy, 20);
    EXPECT_EQ(zip.CentralDirectory[1].filename, "ascii.txt");
    EXPECT_EQ(+zip.CentralDirectory[1].CommonFileHeader.FilenameLength, 9);
    EXPECT_EQ(zip.CentralDirectory[0].ExternalFileAttributes, 7u);

    zip.AddFile("ascii.txt", 0);  // no look-up of its own
    EXPECT_EQ(zip.Count(), 3);
}

TEST(ZipFile, LookUpTreatsSlashesAlikeAndComparesLetterCaseExactly) {
    TZipFile zip;
    zip.AddFile("Dir\\Sub\\File.TXT", 0);
    zip.AddFile("caf\xc3\xa9.txt", 0);
    zip.AddFile("Read.txt", 0);
    zip.AddFile("read.txt", 0); // another file on Linux, so another entry
    zip.AddFile("dir/sub/file.txt", 0);
    struct TCase {
        const char* Query;
        int Index;
    };
    const TCase cases[] = {
        {"Dir/Sub/File.TXT", 0}, {"Dir\\Sub/File.TXT", 0}, {"Dir\\Sub\\File.TXT", 0},
        {"dir\\sub\\file.txt", 4}, {"DIR/SUB/FILE.TXT", -1},
        {"Dir/Sub/File.TX", -1}, {"Dir/Sub/File.TXT2", -1},
        {"caf\xc3\xa9.txt", 1}, {"CAF\xc3\xa9.TXT", -1}, {"caf\xc3\x89.txt", -1},
        {"Read.txt", 2}, {"read.txt", 3}, {"READ.TXT", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zip.IndexOfName(c.Query), c.Index) << c.Query;
}

// ---- time stamps ----------------------------------------------------------------------------

TEST(ZipFile, DosTimeStampsFollowTheAppnoteLayout) {
    struct TCase {
        QDateTime Local;
        uint32_t Dos;
        QDateTime Back;
    };
    const QDateTime t1(QDate(2024, 3, 15), QTime(13, 45, 31));
    // time = h*2048 + m*32 + s/2, date = (y-1980)*512 + m*32 + d (APPNOTE 4.4.6)
    const TCase cases[] = {
        {t1, (44u * 512 + 3 * 32 + 15) << 16 | (13u * 2048 + 45 * 32 + 15), QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30))},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
        {QDateTime(QDate(1975, 6, 1), QTime(1, 2, 3)), 0x00210000u, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
    };
    TZipFile zip;
    zip.AddFile("t", 0);
    for (const auto& c : cases) {
        zip.SetDateTime(0, c.Local);
        EXPECT_EQ(+zip.Files[0].CommonFileHeader.LastModFileTimeDate, c.Dos);
        EXPECT_EQ(+zip.CentralDirectory[0].CommonFileHeader.LastModFileTimeDate, c.Dos);
        EXPECT_EQ(zip.GetDateTime(0), c.Back);
    }
    zip.SetDosDateTime(0, 0);  // month 0: no date
    EXPECT_FALSE(zip.GetDateTime(0).isValid());
}

// ---- save and load ----------------------------------------------------------------------------

TEST(ZipFile, EmptyArchiveIsTheEndRecordAlone) {
    TZipFile zip;
    const QByteArray bytes = zip.SaveToBytes();
    EXPECT_EQ(bytes, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    zip.ZipFileComment = "note";
    const QByteArray withComment = zip.SaveToBytes();
    EXPECT_EQ(withComment.size(), 26);
    TZipFile back;
    back.LoadFromBytes(withComment);
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.ZipFileComment, "note");
}

TEST(ZipFile, LoadThenSaveReproducesTheArchiveByteForByte) {
    TZipFile zip;
    zip.AddFile("a.txt", 0x20);
    zip.SetUncompressed(0, "alpha");
    zip.AddFile("sub/dir/b.bin", 0);
    zip.SetUncompressed(1, MixedContent(5000, 3));
    zip.AddFile("\xc3\xa9t\xc3\xa9.txt", 0);
    zip.SetUncompressed(2, QByteArray());
    zip.ZipFileComment = "comment";
    const QByteArray first = zip.SaveToBytes();

    TZipFile back;
    back.LoadFromBytes(first);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.SaveToBytes(), first);
    EXPECT_EQ(back.GetUncompressed(1), zip.GetUncompressed(1));
    EXPECT_EQ(back.CentralDirectory[0].ExternalFileAttributes, 0x20u);
}

TEST(ZipFile, OffsetsCountFromTheStartOfTheStream) {
    TZipFile zip;
    zip.AddFile("a", 0);
    zip.SetUncompressed(0, "aaa");
    zip.AddFile("b", 0);
    zip.SetUncompressed(1, "bbb");

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write(QByteArray(100, 'x'));
    zip.SaveToStream(buffer);
    EXPECT_EQ(zip.CentralDirectory[0].RelativeOffsetOfLocalHeader, 100u);
    EXPECT_EQ(zip.CentralDirectory[1].RelativeOffsetOfLocalHeader, 100u + 30 + 1 + zip.Files[0].CompressedData.size());

    buffer.seek(100);
    TZipFile back;
    back.LoadFromStream(buffer);
    EXPECT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetUncompressed(1), "bbb");
}

TEST(ZipFile, SaveToFileReplacesAtomicallyAndLoadFromFileReadsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.zip");

    TZipFile small;
    small.AddFile("old.txt", 0);
    small.SetUncompressed(0, "old");
    small.SaveToFile(path);
    const QByteArray oldBytes = Platform::ReadWholeFile(path);

    // A save that fails part-way must leave the old archive whole.
    TZipFile big;
    big.AddFile("big.bin", 0);
    QRandomGenerator rng(5);
    QByteArray noise(3 << 20, '\0');
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    big.SetUncompressed(0, noise);
    Platform::SetWriteFaultHook([](const QString&, qint64 Written) { return Written < (1 << 20); });
    EXPECT_THROW(big.SaveToFile(path), Platform::EPlatformError);
    Platform::SetWriteFaultHook({});
    EXPECT_EQ(Platform::ReadWholeFile(path), oldBytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.zip"});

    big.SaveToFile(path);
    TZipFile back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.GetUncompressed(0), noise);
    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.zip")), Platform::EPlatformError);
    EXPECT_EQ(back.Count(), 1);
}

// ---- limits ------------------------------------------------------------------------------------

TEST(ZipFile, MoreThan65535EntriesAreRefused) {
    TZipFile zip;
    for (int k = 0; k < 65535; ++k)
        zip.AddFile("f" + QByteArray::number(k), 0);
    EXPECT_THROW(zip.AddFile("one too many", 0), EZipFileLimitError);
    EXPECT_EQ(zip.Count(), 65535);
    // The full count still saves and loads (no ZIP64 record is needed for it).
    TZipFile back;
    back.LoadFromBytes(zip.SaveToBytes());
    EXPECT_EQ(back.Count(), 65535);
    EXPECT_THROW(zip.AddFile(QByteArray(65536, 'n'), 0), EZipFileLimitError);
}

TEST(ZipFile, OffsetsOf4GiBAreRefusedBeforeAnythingIsWritten) {
    // Seventeen entries share one 256 MiB block (implicit sharing), so the
    // archive would pass 4 GiB while the test holds 256 MiB.
    const QByteArray block(256 << 20, 'z');
    TZipFile zip;
    for (int k = 0; k < 17; ++k) {
        zip.AddFile("part" + QByteArray::number(k), 0);
        zip.Files[std::size_t(k)].CompressedData = block;
        zip.Files[std::size_t(k)].CommonFileHeader.CompressedSize = uint32_t(block.size());
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_THROW(zip.SaveToStream(out), EZipFileLimitError);
    EXPECT_EQ(out.size(), 0);
}

} // namespace
