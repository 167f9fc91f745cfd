// The in-memory container: CRC-32, deflate framing, headers, names, time
// stamps, save and load, limits and the atomic file replace.
#include "ArchiveTestUtil.h"

#include "QxTestSupport.h"
#include "QxToolSupport.h"
#include "archive/DosTime.h"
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
#include <utility>
#include <vector>

namespace {

// The seed fixes every random choice, so equal arguments give equal bytes on each run and a
// failure can be repeated. A size of 0 skips the loop and gives empty content.
QByteArray mixedContent(qsizetype size, quint32 seed) {
    QByteArray out;
    out.reserve(size);
    QRandomGenerator rng(seed);
    while (out.size() < size) {
        // Half the draws, on average, add text with long repeats and the others 64 random bytes,
        // so the compressor meets both kinds of data in one buffer.
        if (rng.bounded(2))
            out += "line of ordinary text that compresses well, " + QByteArray::number(out.size()) +
                   "\n";
        else
            for (int k = 0; k < 64; ++k)
                out += char(rng.bounded(256));
    }
    // The last chunk usually overshoots; a size of 1 still takes a whole line or 64 bytes first,
    // and the cut makes the length exact.
    out.truncate(size);
    return out;
}

// ---- CRC-32 ---------------------------------------------------------------------------

struct CrcVector {
    const char* text;
    uint32_t crc;
};
// The CRC-32/ISO-HDLC check value and the usual pangram.
constexpr CrcVector kCrcVectors[] = {
    {"", 0},
    {"123456789", 0xCBF43926u},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
};

TEST(Crc32, KnownValuesAndZlibAsControl) {
    for (const auto& v : kCrcVectors)
        EXPECT_EQ(calcCrc32(QByteArray(v.text)), v.crc) << v.text;
    const QByteArray data = mixedContent(100000, 7);
    // zlib's running CRC starts from 0, so this one call covers the whole buffer and can be
    // compared directly.
    EXPECT_EQ(calcCrc32(data), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()),
                                              uInt(data.size()))));
}

// ---- content -----------------------------------------------------------------------------

TEST(ZipFile, EmptyContentIsTheTwoByteEmptyDeflateBlock) {
    ZipArchive zip;
    qxtest::addEntry(zip, "empty.txt", QByteArray());
    // The unary plus below turns a header field into a temporary value; EXPECT_EQ takes its
    // arguments by reference and so never binds to the field itself.
    const auto& h = zip.files[0].commonFileHeader;
    EXPECT_EQ(+h.crc32, 0u);
    EXPECT_EQ(+h.uncompressedSize, 0u);
    EXPECT_EQ(+h.compressedSize, 2u);
    // Ten bits are enough: one for the final block, two for fixed Huffman codes and the seven-bit
    // end-of-block code. Rounded up to bytes that makes two.
    EXPECT_EQ(zip.files[0].compressedData, QByteArray("\x03\x00", 2));
    EXPECT_EQ(zip.getUncompressed(0), QByteArray());
}

class ContentRoundTrip : public ::testing::TestWithParam<qsizetype> {};

TEST_P(ContentRoundTrip, DeflateIsRawDeflateThatZlibInflatesAndNoLargerThanZlibLevelSix) {
    // The size doubles as the seed, so each size has its own content, the same on each run.
    const QByteArray content = mixedContent(GetParam(), uint32_t(GetParam()));
    ZipArchive zip;
    qxtest::addEntry(zip, "f.bin", content);

    // zlib itself, as the control, inflates the data as raw deflate (RFC 1951,
    // negative window bits) back to the content and finds its end there.
    const QByteArray& raw = zip.files[0].compressedData;
    // The spare byte gives an overlong result somewhere to go: data that inflates to more than the
    // content then shows up in total_out instead of just filling the buffer.
    QByteArray inflated(content.size() + 1, '\0');
    z_stream zs{};
    // 15 bits is the largest window, 32 KiB, so a match at any distance deflate allows can be
    // followed.
    ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
    // zlib's next_in is not const by default, hence the cast; inflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(inflated.data());
    zs.avail_out = uInt(inflated.size());
    // With Z_FINISH a single call must do it all: Z_STREAM_END comes back only if the final block
    // was reached and the whole output fitted.
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(qsizetype(zs.total_out), content.size());
    // No input may be left over, which would mean stray bytes behind the final block.
    EXPECT_EQ(zs.avail_in, 0u);
    inflateEnd(&zs);
    EXPECT_EQ(inflated.left(content.size()), content);

    // The whole-buffer compressor may choose other blocks than zlib's level
    // 6 (compress2), but never at the cost of a larger archive.
    uLongf bound = compressBound(uLong(content.size()));
    // compress2 reads bound as the room available and overwrites it with the length it produced,
    // so after the call it no longer tells the buffer's size.
    QByteArray control(qsizetype(bound), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(control.data()), &bound,
                        reinterpret_cast<const Bytef*>(content.constData()), uLong(content.size()),
                        6),
              Z_OK);
    // compress2 wraps its deflate data in a 2-byte zlib header and a 4-byte Adler-32 trailer.
    // Taking off those 6 bytes compares raw deflate with raw deflate.
    EXPECT_LE(raw.size(), qsizetype(bound) - 6);

    const auto& h = zip.files[0].commonFileHeader;
    EXPECT_EQ(+h.compressionMethod, 8);
    EXPECT_EQ(+h.versionNeededToExtract, 20);
    EXPECT_EQ(+h.uncompressedSize, uint32_t(content.size()));
    EXPECT_EQ(+h.compressedSize, uint32_t(zip.files[0].compressedData.size()));
    // The header is held twice, once for the local record and once for the central one, and
    // setting content has to keep the two equal.
    EXPECT_EQ(h, zip.centralDirectory[0].commonFileHeader);
    EXPECT_EQ(zip.getUncompressed(0), content);
    EXPECT_EQ(zip.data(0), content);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContentRoundTrip, ::testing::Values(1, 15, 16, 17, 65536, 1 << 20));

TEST(ZipFile, ShortOrWrongContentGivesTheCrcError) {
    ZipArchive zip;
    qxtest::addEntry(zip, "dir/a.txt", "hello hello hello");

    // A header claiming more content than the data inflates to: no partial result.
    zip.files[0].uncompressedSize += 5;
    // The exception is caught by hand because its text is checked too, entry name included;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        zip.getUncompressed(0);
        ADD_FAILURE() << "no error";
    } catch (const EZipFileCRCError& e) {
        EXPECT_STREQ(e.what(), "CRC Error in \"dir/a.txt\".");
    }
    // ... and with a stored CRC of 0 the short result is the empty content.
    zip.files[0].commonFileHeader.crc32 = 0;
    // The claimed size is still 22 for 17 bytes of data. The short result is dropped, and the CRC
    // of nothing is 0, which matches the stored value, so no error is raised.
    EXPECT_EQ(zip.getUncompressed(0), QByteArray());

    // Setting the content again renews sizes and CRC, so the damage done above does not leak into
    // the next case.
    zip.setUncompressed(0, "hello hello hello");
    // One flipped bit in the stored CRC: the data still inflates to its full length, and only the
    // checksum comparison can notice.
    zip.files[0].commonFileHeader.crc32 ^= 1;
    EXPECT_THROW(zip.getUncompressed(0), EZipFileCRCError);

    zip.setUncompressed(0, "hello");
    // The first three bits are all ones: a final block of type 3, which deflate reserves.
    // Inflating fails outright, so the error is the compression one and not the CRC one.
    zip.files[0].compressedData = QByteArray("\xff\xff\xff\xff", 4);
    EXPECT_THROW(zip.getUncompressed(0), EZipCompressionError);
}

TEST(ZipFile, StoredEntriesReadBackAndUnknownMethodsAreRefused) {
    ZipArchive zip;
    zip.addFile("s.txt", 0);
    // setUncompressed would deflate the content, so a stored entry has to be filled in field by
    // field through this reference.
    auto& l = zip.files[0];
    l.compressedData = "stored bytes";
    l.commonFileHeader.compressionMethod = 0;
    // Stored data is its own content, so both sizes are the 12 bytes of the text.
    l.commonFileHeader.compressedSize = l.commonFileHeader.uncompressedSize = 12;
    // The size also lives outside the common header, in a field of the local file that can exceed
    // 32 bits; both must agree when set by hand.
    l.uncompressedSize = 12;
    l.commonFileHeader.crc32 = calcCrc32(l.compressedData);
    EXPECT_EQ(zip.getUncompressed(0), "stored bytes");
    // Data, sizes and CRC are still right here, so the method number alone causes the refusal.
    l.commonFileHeader.compressionMethod = 99;
    EXPECT_THROW(zip.getUncompressed(0), EZipFileError);
}

TEST(ZipFile, BadIndexIsRefusedByEveryIndexedOperation) {
    ZipArchive zip;
    zip.addFile("a", 0);
    // One below the range, the first index past the single entry, and one far outside.
    for (int i : {-1, 1, 1000}) {
        SCOPED_TRACE(i);
        // The lambdas hold i by reference, which is fine because they run before this loop step
        // ends.
        const std::vector<std::function<void()>> calls = {
            [&] { zip.getUncompressed(i); },
            [&] { zip.setUncompressed(i, "x"); },
            [&] { zip.setDosDateTime(i, 0); },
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
    // Refused are the empty name, a leading slash of either kind, a drive letter with its colon,
    // and \"..\" as a whole path segment. Dots inside a longer segment, as in \"a..b\" or \"...\",
    // are ordinary characters.
    const char* refused[] = {"",         "/etc/passwd", "\\x",  "a/../b", "..",
                             "a\\..\\b", "a/..",        "C:/x", "c:x"};
    // A ':' is a Unix name's own character; only a drive at the start is refused.
    const char* accepted[] = {"a/b/c.txt", "..a/b",   "a..b",      "dir/", "x/.../y",
                              "notes:1.x", "dir/C:x", "12:30.log", ":x",   "\xc3\xa9:x"};
    ZipArchive zip;
    for (const char* name : refused)
        EXPECT_THROW(zip.addFile(name, 0), EZipFileError) << name;
    // A refused name must leave no half-added entry behind.
    EXPECT_EQ(zip.count(), 0);
    for (const char* name : accepted)
        EXPECT_NO_THROW(zip.addFile(name, 0)) << name;
    EXPECT_EQ(zip.count(), int(std::size(accepted)));
    EXPECT_EQ(zip.getName(0), "a/b/c.txt");
}

TEST(ZipFile, Utf8FlagOnlyForNonAsciiNamesAndKeptThroughChanges) {
    ZipArchive zip;
    zip.addFile("plain/name.txt", 7);
    zip.addFile("caf\xc3\xa9/\xe6\x97\xa5.txt", 0);
    EXPECT_EQ(+zip.files[0].commonFileHeader.generalPurposeBitFlag, 0);
    // The high byte 3 names Unix as the host, the low byte 20 is version 2.0 of the format.
    EXPECT_EQ(zip.centralDirectory[0].versionMadeBy, 0x0314);
    EXPECT_EQ(+zip.files[1].commonFileHeader.generalPurposeBitFlag, ZipArchive::kFlagUtf8);
    // Unix host with a regular file mode, so that Info-ZIP unzip keeps the UTF-8 name.
    EXPECT_EQ(zip.centralDirectory[1].versionMadeBy, 0x0314);
    EXPECT_EQ(zip.centralDirectory[1].externalFileAttributes, 0100644u << 16);
    // New content rewrites header fields; the name has not changed, so its flag must survive in
    // both records.
    zip.setUncompressed(1, "x");
    EXPECT_EQ(+zip.files[1].commonFileHeader.generalPurposeBitFlag, ZipArchive::kFlagUtf8);
    EXPECT_EQ(+zip.centralDirectory[1].commonFileHeader.generalPurposeBitFlag,
              ZipArchive::kFlagUtf8);
    EXPECT_EQ(zip.centralDirectory[1].versionMadeBy, 0x0314);
    // The attributes passed to addFile, 7 here, stay in the low bits below the Unix mode.
    EXPECT_EQ(zip.centralDirectory[0].externalFileAttributes, 0100644u << 16 | 7u);

    zip.addFile("ascii.txt", 0); // no look-up of its own
    EXPECT_EQ(zip.count(), 3);
}

TEST(ZipFile, LookUpTreatsSlashesAlikeAndComparesLetterCaseExactly) {
    ZipArchive zip;
    zip.addFile("Dir\\Sub\\File.TXT", 0);
    zip.addFile("caf\xc3\xa9.txt", 0);
    zip.addFile("Read.txt", 0);
    zip.addFile("read.txt", 0); // another file on Linux, so another entry
    // Differs from the first entry in letter case as well as slashes, so it must get index 4 and
    // not be found as index 0.
    zip.addFile("dir/sub/file.txt", 0);
    struct Case {
        const char* query;
        int index;
    };
    // -1 means no entry. Queries one character short or long must miss, and so must a different
    // letter case, for the accented letter as well as for ASCII.
    const Case cases[] = {
        {"Dir/Sub/File.TXT", 0},   {"Dir\\Sub/File.TXT", 0}, {"Dir\\Sub\\File.TXT", 0},
        {"dir\\sub\\file.txt", 4}, {"DIR/SUB/FILE.TXT", -1}, {"Dir/Sub/File.TX", -1},
        {"Dir/Sub/File.TXT2", -1}, {"caf\xc3\xa9.txt", 1},   {"CAF\xc3\xa9.TXT", -1},
        {"caf\xc3\x89.txt", -1},   {"Read.txt", 2},          {"read.txt", 3},
        {"READ.TXT", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zip.indexOfName(c.query), c.index) << c.query;
}

// ---- time stamps ----------------------------------------------------------------------------

TEST(ZipFile, DosTimeStampsFollowTheAppnoteLayout) {
    // back is the time after a round trip. 13:45:31 is held as 15 two-second steps and returns as
    // 13:45:30; 1975 is raised to the earliest stamp, 1 January 1980, whose date part is 0*512 +
    // 1*32 + 1 = 0x21.
    struct Case {
        QDateTime local;
        uint32_t dos;
        QDateTime back;
    };
    const QDateTime t1(QDate(2024, 3, 15), QTime(13, 45, 31));
    // time = h*2048 + m*32 + s/2, date = (y-1980)*512 + m*32 + d (APPNOTE 4.4.6)
    const Case cases[] = {
        {t1, (44u * 512 + 3 * 32 + 15) << 16 | (13u * 2048 + 45 * 32 + 15),
         QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30))},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u,
         QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
        {QDateTime(QDate(1975, 6, 1), QTime(1, 2, 3)), 0x00210000u,
         QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0))},
    };
    ZipArchive zip;
    zip.addFile("t", 0);
    for (const auto& c : cases) {
        zip.setDosDateTime(0, dateTimeToDos(c.local));
        EXPECT_EQ(+zip.files[0].commonFileHeader.lastModFileTimeDate, c.dos);
        // One call has to stamp both records, or readers would disagree about the time.
        EXPECT_EQ(+zip.centralDirectory[0].commonFileHeader.lastModFileTimeDate, c.dos);
        EXPECT_EQ(dosToDateTime(zip.files[0].commonFileHeader.lastModFileTimeDate), c.back);
    }
    zip.setDosDateTime(0, 0); // month 0: no date
    EXPECT_FALSE(dosToDateTime(zip.files[0].commonFileHeader.lastModFileTimeDate).isValid());
}

// The extra blocks of an entry's times, as readers parse them: Info-ZIP
// extended timestamp (flags, then an unsigned 4-byte time) and NTFS (reserved
// word, attribute 1 of 24 bytes: three FILETIMEs).
QByteArray utBlock(uint32_t seconds) {
    // The length field of 5 covers the flag byte and the four time bytes; the whole block is 9
    // bytes.
    QByteArray b("\x55\x54\x05\x00\x01", 5);
    b.append(reinterpret_cast<const char*>(&seconds), 4);
    return b;
}

QByteArray ntfsBlock(uint64_t modified, uint64_t accessed, uint64_t created) {
    // The explicit length is needed because the literal holds zero bytes; without it the array
    // would end at the first one. The block's own length, 32, is 4 reserved bytes, 4 of attribute
    // header and 24 of times.
    QByteArray b("\x0a\x00\x20\x00\x00\x00\x00\x00\x01\x00\x18\x00", 12);
    for (const uint64_t t : {modified, accessed, created})
        b.append(reinterpret_cast<const char*>(&t), 8);
    return b;
}

// Each time block is written once, where its readers look for it: the
// extended timestamp in the local record (unzip, bsdtar), the NTFS block in
// the central one (7-Zip).
TEST(ZipFile, TimesGoIntoTheDosStampTheLocalTimestampAndTheCentralNtfsBlock) {
    // EntryTimes counts nanoseconds from 1970, NTFS 100-ns steps from 1601, so the expected value
    // is ns / 100 + kEpochSteps. A fraction of 123'456'789 ns becomes 1'234'567 steps and the last
    // 89 ns are lost.
    constexpr qint64 kSecond = 1'000'000'000;
    constexpr uint64_t kEpochSteps = 116'444'736'000'000'000; // 1970 in FILETIME
    // local and central are the complete extra fields expected in each record; local is empty when
    // the time does not fit four unsigned bytes.
    struct Case {
        const char* what;
        EntryTimes times;
        QByteArray local;
        QByteArray central;
    };
    const qint64 y1975 = QDateTime(QDate(1975, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 y2100 = QDateTime(QDate(2100, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    // A negative count of seconds. The case takes one more nanosecond off, and rounding down must
    // then give the step before, hence the extra - 1 in its expected block; cutting towards zero
    // would miss it.
    const qint64 y1960 = QDateTime(QDate(1960, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    // About 7.27 billion seconds, past the 4.29 billion that four bytes hold, while the count in
    // nanoseconds still fits a qint64.
    const qint64 y2200 = QDateTime(QDate(2200, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const Case cases[] = {
        {"sub-second times in 100-ns steps, the timestamp in whole seconds",
         {1'700'000'000 * kSecond + 123'456'789, 1'700'000'001 * kSecond, 5 * kSecond + 99},
         utBlock(1'700'000'000),
         ntfsBlock(kEpochSteps + 17'000'000'001'234'567, kEpochSteps + 17'000'000'010'000'000,
                   kEpochSteps + 50'000'000)},
        {"before 1980, which the DOS stamp cannot hold",
         {y1975 * kSecond, 0, 0},
         utBlock(uint32_t(y1975)),
         ntfsBlock(kEpochSteps + uint64_t(y1975) * 10'000'000, kEpochSteps, kEpochSteps)},
        {"after 2038: the timestamp's four bytes are unsigned",
         {y2100 * kSecond, 0, 0},
         utBlock(uint32_t(y2100)),
         ntfsBlock(kEpochSteps + uint64_t(y2100) * 10'000'000, kEpochSteps, kEpochSteps)},
        {"before 1970: NTFS only, rounded down",
         {y1960 * kSecond - 1, 0, 0},
         QByteArray(),
         ntfsBlock(kEpochSteps - uint64_t(-y1960) * 10'000'000 - 1, kEpochSteps, kEpochSteps)},
        {"after 2106: NTFS only",
         {y2200 * kSecond, 0, 0},
         QByteArray(),
         ntfsBlock(kEpochSteps + uint64_t(y2200) * 10'000'000, kEpochSteps, kEpochSteps)},
    };
    ZipArchive zip;
    qxtest::addEntry(zip, "t.txt", "content");
    // All cases reuse one entry, so setTimes must also remove what the case before left: the 1960
    // case expects an empty local field right after the 2100 case filled it.
    for (const Case& c : cases) {
        zip.setTimes(0, c.times);
        const LocalFile& l = zip.files[0];
        const FileHeader& central = zip.centralDirectory[0];
        EXPECT_EQ(l.extrafield.toHex(), c.local.toHex()) << c.what;
        EXPECT_EQ(central.extrafield.toHex(), c.central.toHex()) << c.what;
        EXPECT_EQ(+l.commonFileHeader.extraFieldLength, c.local.size()) << c.what;
        EXPECT_EQ(+central.commonFileHeader.extraFieldLength, c.central.size()) << c.what;
        // The extra fields differ in length between the records. Copying the local length in lets
        // one comparison check that all other header fields agree.
        CommonFileHeader mirrored = central.commonFileHeader;
        mirrored.extraFieldLength = l.commonFileHeader.extraFieldLength;
        EXPECT_EQ(mirrored, l.commonFileHeader) << c.what;
        EXPECT_EQ(+l.commonFileHeader.lastModFileTimeDate, unixNsToDos(c.times.modifiedNs))
            << c.what;
    }
    // Other blocks stay in both records; the time blocks are replaced, not
    // added twice.
    const QByteArray other("\x34\x12\x02\x00xy", 6);
    // The foreign block goes into the local record alone, yet it is expected in the central one as
    // well after setTimes.
    zip.files[0].extrafield = other + zip.files[0].extrafield;
    // Writing extrafield directly does not touch the header, so its length is brought into step by
    // hand.
    zip.files[0].commonFileHeader.extraFieldLength = uint16_t(zip.files[0].extrafield.size());
    zip.setTimes(0, cases[0].times);
    EXPECT_EQ(zip.files[0].extrafield.toHex(), (other + cases[0].local).toHex());
    EXPECT_EQ(zip.centralDirectory[0].extrafield.toHex(), (other + cases[0].central).toHex());
    // A loaded archive keeps the blocks of each record byte for byte.
    ZipArchive back;
    const QByteArray bytes = zip.saveToBytes();
    back.loadFromBytes(bytes);
    EXPECT_EQ(back.files[0].extrafield, zip.files[0].extrafield);
    EXPECT_EQ(back.centralDirectory[0].extrafield, zip.centralDirectory[0].extrafield);
    EXPECT_EQ(back.getUncompressed(0), "content");
    EXPECT_EQ(back.saveToBytes(), bytes);
}

// The readers restore each time from the record where it now is: 7-Zip the
// NTFS block of the central directory, to 100 ns; unzip and bsdtar the
// local extended timestamp, to the second (odd seconds, which the DOS stamp
// cannot hold), bsdtar also when it reads the archive from a pipe, where
// it never sees the central directory.
TEST(ZipFile, EachReaderRestoresTheTimesFromTheRecordWhereTheyAre) {
    // stepNs is how finely a reader restores times. With fromPipe the archive arrives on standard
    // input and its path is not used.
    struct Reader {
        const char* name;
        qint64 stepNs;
        bool fromPipe;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        QStringList (*args)(const QString& archive, const QString& folder);
    };
    const Reader readers[] = {
        {"7zz", 100, false,
         [](const QString& a, const QString& f) {
             return QStringList{"x", "-y", "-o" + f, a};
         }},
        {"unzip", 1'000'000'000, false,
         [](const QString& a, const QString& f) {
             return QStringList{"-q", a, "-d", f};
         }},
        {"bsdtar", 1'000'000'000, false,
         [](const QString& a, const QString& f) {
             return QStringList{"-x", "-f", a, "-C", f};
         }},
        {"bsdtar", 1'000'000'000, true,
         [](const QString&, const QString& f) {
             return QStringList{"-x", "-f", "-", "-C", f};
         }},
    };
    const qint64 y2100 = QDateTime(QDate(2100, 6, 1), QTime(12, 0, 1), Qt::UTC).toSecsSinceEpoch();
    // Both times fall on odd seconds and carry a fraction, so a reader that fell back to the
    // two-second DOS stamp would be noticed.
    const std::pair<QByteArray, qint64> entries[] = {
        {"sub.txt", 1'700'000'001'123'456'789},
        {"dir/late.txt", y2100 * 1'000'000'000 + 987'654'300},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ZipArchive zip;
    for (const auto& [name, ns] : entries) {
        qxtest::addEntry(zip, name, name + " content");
        // The entry just added is always the last, so count() - 1 is its index.
        zip.setTimes(zip.count() - 1, {ns, ns, ns});
        zip.setUnixMode(zip.count() - 1, 0640);
    }
    const QString archive = dir.filePath("times.zip");
    zip.saveToFile(archive);
    for (const Reader& r : readers) {
        // bsdtar runs twice; a folder of its own for the pipe run keeps files from the first run
        // from passing as results of the second.
        const QString folder =
            dir.filePath(QString::fromUtf8(r.name) + (r.fromPipe ? "-pipe" : ""));
        // The folder must exist before the run, because bsdtar changes into it and does not create
        // it.
        QDir().mkpath(folder);
        const qxtest::ToolRun run =
            qxtest::runTool(QString::fromUtf8(r.name), r.args(archive, folder), {},
                            r.fromPipe ? qxtest::readBytes(archive) : QByteArray());
        ASSERT_EQ(run.exitCode, 0) << r.name << ": " << run.output.toStdString();
        for (const auto& [name, ns] : entries) {
            const QString out = folder + u'/' + QString::fromUtf8(name);
            EXPECT_EQ(qxtest::readBytes(out), name + " content") << r.name;
            // The expected time is cut down to the reader's step: a fraction of 123'456'789 ns
            // becomes 123'456'700 at 100 ns and 0 at one second.
            EXPECT_EQ(Platform::getFileStamp(out).modifiedNs, ns - ns % r.stepNs)
                << r.name << (r.fromPipe ? " from a pipe " : " ") << name.toStdString();
        }
    }
}

TEST(ZipFile, UnixModeKeepsThePermissionBitsAndTheDosByte) {
    struct Case {
        uint32_t dosAttributes;
        uint32_t mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0100755, 0100755u << 16},
        {0x20, 0100644, 0100644u << 16 | 0x20},
        {0x01, 0100444, 0100444u << 16 | 0x01},
        // Only the permission bits are taken; the type is always a regular file.
        {0, 0104755, 0100755u << 16},
        {0, 0120777, 0100777u << 16},
    };
    for (const Case& c : cases) {
        ZipArchive zip;
        qxtest::addEntry(zip, "f", "x");
        // Set directly before the call, so that the test sees the low byte kept while the mode is
        // put above it.
        zip.centralDirectory[0].externalFileAttributes = c.dosAttributes;
        zip.setUnixMode(0, c.mode);
        EXPECT_EQ(zip.centralDirectory[0].externalFileAttributes, c.expected) << std::oct << c.mode;
        EXPECT_EQ(zip.centralDirectory[0].versionMadeBy, 0x0314);
    }
}

// ---- save and load ----------------------------------------------------------------------------

TEST(ZipFile, EmptyArchiveIsTheEndRecordAlone) {
    ZipArchive zip;
    const QByteArray bytes = zip.saveToBytes();
    // Signature plus 18 zero bytes is the 22-byte end record: counts, directory size, offset and
    // comment length are all 0.
    EXPECT_EQ(bytes, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    zip.zipFileComment = "note";
    const QByteArray withComment = zip.saveToBytes();
    // 22 bytes of record and the 4 of the comment.
    EXPECT_EQ(withComment.size(), 26);
    ZipArchive back;
    back.loadFromBytes(withComment);
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(back.zipFileComment, "note");
}

TEST(ZipFile, LoadThenSaveReproducesTheArchiveByteForByte) {
    ZipArchive zip;
    // Added in two steps, because the attribute 0x20 is to be seen again after loading.
    zip.addFile("a.txt", 0x20);
    zip.setUncompressed(0, "alpha");
    qxtest::addEntry(zip, "sub/dir/b.bin", mixedContent(5000, 3));
    qxtest::addEntry(zip, "\xc3\xa9t\xc3\xa9.txt", QByteArray());
    zip.zipFileComment = "comment";
    const QByteArray first = zip.saveToBytes();

    ZipArchive back;
    back.loadFromBytes(first);
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(back.saveToBytes(), first);
    EXPECT_EQ(back.getUncompressed(1), zip.getUncompressed(1));
    EXPECT_EQ(back.centralDirectory[0].externalFileAttributes, 0100644u << 16 | 0x20u);
}

TEST(ZipFile, OffsetsCountFromTheStartOfTheStream) {
    ZipArchive zip;
    qxtest::addEntry(zip, "a", "aaa");
    qxtest::addEntry(zip, "b", "bbb");

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Moves the write position to 100, so the archive does not begin where the stream does.
    buffer.write(QByteArray(100, 'x'));
    zip.saveToStream(buffer);
    // Saving also writes the offsets back into the archive's own central directory, which is what
    // is read here.
    EXPECT_EQ(zip.centralDirectory[0].localHeaderOffset, 100u);
    // The second entry follows the first one's 30 fixed header bytes, its 1-byte name and its
    // data.
    EXPECT_EQ(zip.centralDirectory[1].localHeaderOffset,
              100u + 30 + 1 + zip.files[0].compressedData.size());

    // Loading begins at the current position, but the stored offsets still count from the stream's
    // start, so the 100 leading bytes have to stay.
    buffer.seek(100);
    ZipArchive back;
    back.loadFromStream(buffer);
    EXPECT_EQ(back.count(), 2);
    EXPECT_EQ(back.getUncompressed(1), "bbb");
}

TEST(ZipFile, SaveToFileReplacesAtomicallyAndLoadFromFileReadsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.zip");

    ZipArchive small;
    qxtest::addEntry(small, "old.txt", "old");
    small.saveToFile(path);
    const QByteArray oldBytes = Platform::readWholeFile(path);

    // A save that fails part-way must leave the old archive whole.
    ZipArchive big;
    big.addFile("big.bin", 0);
    QRandomGenerator rng(5);
    // Random bytes hardly compress, so the 3 MiB archive is certain to pass the 1 MiB mark at
    // which the fault hook strikes.
    QByteArray noise(3 << 20, '\0');
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    big.setUncompressed(0, noise);
    Platform::setWriteFaultHook([](const QString&, qint64 written) { return written < (1 << 20); });
    EXPECT_THROW(big.saveToFile(path), Platform::EPlatformError);
    // An empty hook ends the fault; left in place it would also break the save further down.
    Platform::setWriteFaultHook({});
    EXPECT_EQ(Platform::readWholeFile(path), oldBytes);
    // No partly written temporary file may remain beside the old archive.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.zip"});

    big.saveToFile(path);
    ZipArchive back;
    back.loadFromFile(path);
    EXPECT_EQ(back.getUncompressed(0), noise);
    EXPECT_THROW(back.loadFromFile(dir.filePath("missing.zip")), Platform::EPlatformError);
    // A load that fails on a missing file leaves the archive loaded before as it was.
    EXPECT_EQ(back.count(), 1);
}

// ---- limits ------------------------------------------------------------------------------------

TEST(ZipFile, NamesPastTheFormatsFieldsAreRefused) {
    ZipArchive zip;
    // The format keeps a name's length in 16 bits, so 65,535 bytes is the most and this name is
    // one too long.
    EXPECT_THROW(zip.addFile(QByteArray(65536, 'n'), 0), EZipFileLimitError);
    EXPECT_EQ(zip.count(), 0);
}

} // namespace
