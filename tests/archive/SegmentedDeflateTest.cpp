// Large content deflated in segments on several threads and joined into one
// stream: zlib inflates every join (stored pieces next to deflated ones, a
// stored or deflated end), the bytes never depend on the thread count, the
// CRC taken on the way is the content's, and a failing reader ends it.
#include "archive/ZipArchive.h"
#include "archive/ZipDeflate.h"

#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using qxtest::words;

struct SegmentCase {
    const char* name;
    QByteArray content;
    qsizetype segment;
    qsizetype piece;
};

// Sizes far below the build's own (a few KiB for its megabytes) so that one
// small content crosses many segment and piece borders.
std::vector<SegmentCase> cases() {
    const QByteArray mixed = words(70000, 1) + qxtest::randomBytes(90001, 2) + words(50003, 3) +
                             qxtest::randomBytes(40000, 4);
    return {
        {"TextOnly", words(300007, 5), 65536, 16384},
        {"NoiseOnly", qxtest::randomBytes(200000, 6), 65536, 32768},
        {"MixedUnaligned", mixed, 50000, 32768},
        {"NoiseAtTheEnd", words(100000, 7) + qxtest::randomBytes(100000, 8), 65536, 32768},
        {"TextAtTheEnd", qxtest::randomBytes(100000, 9) + words(100000, 10), 65536, 32768},
        {"OneSegment", mixed, 1 << 20, 32768},
        {"SegmentsOfOneByteMore", words(65537 * 3, 11), 65537, 16384},
        {"ShorterThanAPiece", words(1000, 12), 65536, 32768},
        {"StoredBlocksOverTheirLimit", qxtest::randomBytes(300000, 13), 300000, 300000},
    };
}

void PrintTo(const SegmentCase& c, std::ostream* os) {
    *os << c.name;
}

class SegmentedDeflate : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentedDeflate, IsOneStreamThatZlibInflatesAndNoThreadCountChanges) {
    const SegmentCase& c = GetParam();
    const QByteArray one = ZipDeflate::compressSegmented(c.content, 0, 0, c.segment, c.piece, 0);
    EXPECT_EQ(ZipDeflate::decompress(one, uint64_t(c.content.size())), c.content);
    for (const unsigned threads : {1u, 3u})
        EXPECT_EQ(ZipDeflate::compressSegmented(c.content, 0, 0, c.segment, c.piece, threads), one)
            << threads << " helper threads";

    // Room before and after is left as asked, the stream between.
    const QByteArray roomy =
        ZipDeflate::compressSegmented(c.content, 18, 10, c.segment, c.piece, 1);
    ASSERT_EQ(roomy.size(), one.size() + 28);
    EXPECT_EQ(roomy.mid(18, one.size()), one);

    // Text costs little against one whole-buffer call; noise costs only the
    // stored blocks' headers.
    const QByteArray whole = ZipDeflate::compress(c.content);
    EXPECT_LE(one.size(),
              whole.size() + whole.size() / 20 + 64 * (c.content.size() / c.segment + 1));

    // The reader form, with the parts handed on as they are placed (as an
    // encryptor takes them): in order, each once, the whole stream.
    uint32_t crc = 0;
    QByteArray placed;
    const QByteArray viaReader = ZipDeflate::compressSegmented(
        uint64_t(c.content.size()),
        [&](uint64_t offset, std::size_t length, char* scratch) {
            std::memcpy(scratch, c.content.constData() + offset, length);
            return static_cast<const char*>(scratch);
        },
        0, 0, c.segment, c.piece, 3, &crc,
        [&placed](char* data, std::size_t length) { placed.append(data, qsizetype(length)); });
    EXPECT_EQ(viaReader, one);
    EXPECT_EQ(placed, one);
    EXPECT_EQ(crc, calcCrc32(c.content));
}

INSTANTIATE_TEST_SUITE_P(Contents, SegmentedDeflate, ::testing::ValuesIn(cases()),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST(SegmentedDeflate, NoiseIsStoredAndTextDeflated) {
    const QByteArray noise = qxtest::randomBytes(1 << 20, 21);
    const QByteArray stored = ZipDeflate::compressSegmented(noise, 0, 0, 1 << 18, 1 << 16, 1);
    // Four segments of five stored blocks (at most 65,535 bytes each), each
    // block five header bytes: nothing more.
    EXPECT_EQ(stored.size(), noise.size() + 4 * 5 * 5);
    EXPECT_EQ(ZipDeflate::decompress(stored, uint64_t(noise.size())), noise);
    const QByteArray text = words(1 << 20, 22);
    EXPECT_LT(ZipDeflate::compressSegmented(text, 0, 0, 1 << 18, 1 << 16, 1).size(),
              text.size() / 3);
}

// Runs of text and noise of a few KiB each, finer than the pieces that are
// stored or deflated: no piece holding text may be stored, so the result is
// no larger than zlib's level 6 over the whole buffer.
TEST(SegmentedDeflate, AFineMixOfTextAndNoiseIsNoLargerThanZlib) {
    QRandomGenerator rng(31);
    QByteArray mix;
    for (quint32 run = 0; mix.size() < (3 << 20); ++run) {
        const qsizetype size = 4096 + qsizetype(rng.bounded(60 * 1024));
        mix += run % 2 ? qxtest::randomBytes(size, run) : words(size, run);
    }
    uLongf zlibSize = compressBound(uLong(mix.size()));
    QByteArray zlibOut(qsizetype(zlibSize), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlibOut.data()), &zlibSize,
                        reinterpret_cast<const Bytef*>(mix.constData()), uLong(mix.size()), 6),
              Z_OK);
    const QByteArray ours = ZipDeflate::compressSegmented(mix, 0, 0, ZipDeflate::kBuildSegmentSize,
                                                          ZipDeflate::kBuildPieceSize, 1);
    EXPECT_EQ(ZipDeflate::decompress(ours, uint64_t(mix.size())), mix);
    EXPECT_LE(uLongf(ours.size()), zlibSize - 6);
}

TEST(SegmentedDeflate, AReaderErrorEndsItWithThatError) {
    const auto failing = [](uint64_t offset, std::size_t, char* scratch) -> const char* {
        if (offset >= 3 * 65536)
            throw std::runtime_error("the source went away");
        std::memset(scratch, 'a', 65536);
        return scratch;
    };
    for (const unsigned threads : {0u, 3u}) {
        try {
            ZipDeflate::compressSegmented(10 * 65536, failing, 0, 0, 65536, 16384, threads);
            ADD_FAILURE() << "no error with " << threads << " helper threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "the source went away");
        }
    }
}

// Content below the segmented size: pieces that clearly do not compress are
// stored blocks of the one stream, the rest deflated as one call would.
QByteArray plainLevel6(const QByteArray& content) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, std::size_t(content.size()))),
                   '\0');
    out.resize(qsizetype(libdeflate_deflate_compress(
        c, content.constData(), std::size_t(content.size()), out.data(), std::size_t(out.size()))));
    libdeflate_free_compressor(c);
    return out;
}

QByteArray libdeflateInflate(const QByteArray& stream, qsizetype size) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    QByteArray out(size, '\0');
    std::size_t produced = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress(d, stream.constData(), std::size_t(stream.size()), out.data(),
                                      std::size_t(out.size()), &produced);
    libdeflate_free_decompressor(d);
    return rc == LIBDEFLATE_SUCCESS ? out.left(qsizetype(produced)) : QByteArray("(corrupt)");
}

// Text deflated by zlib at level 9, as a .gz member inside a file would be.
QByteArray zlibDeflated(const QByteArray& text) {
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()), 9) != Z_OK)
        ADD_FAILURE() << "zlib failed";
    out.resize(qsizetype(size));
    return out;
}

// A stored block (RFC 1951 3.2.4), not final, holding Data.
QByteArray storedBlock(const QByteArray& data) {
    const auto n = unsigned(data.size());
    QByteArray block;
    block += char(0);
    block += char(n & 0xFF);
    block += char(n >> 8);
    block += char(~n & 0xFF);
    block += char((~n >> 8) & 0xFF);
    return block + data;
}

// Stored-block headers for Size bytes.
qsizetype storedHeaders(qsizetype size) {
    return 5 * ((size + 65534) / 65535);
}

enum class Expect {
    SameAsOneCall, // byte for byte what one libdeflate level-6 call makes
    AllStored,     // nothing but stored blocks
    Mixed,         // the text deflated, the noise stored
};

struct SmallCase {
    const char* name;
    QByteArray content;
    Expect expect;
    // Where a 65,535-byte stored block of the content must appear, or -1.
    qsizetype storedAt = -1;
};

std::vector<SmallCase> smallCases() {
    const QByteArray text = words(150000, 41);
    const QByteArray gz = zlibDeflated(qxtest::randomBytes(200000, 42).toHex());
    return {
        {"Empty", QByteArray(), Expect::SameAsOneCall},
        {"OneByte", QByteArray("x"), Expect::SameAsOneCall},
        {"Text", words(300001, 44), Expect::SameAsOneCall},
        {"ShortText", words(9000, 45), Expect::SameAsOneCall},
        {"NoiseBelowTheMinimum", qxtest::randomBytes(4095, 46), Expect::SameAsOneCall},
        {"NoiseAtTheMinimum", qxtest::randomBytes(4096, 47), Expect::AllStored},
        {"NoiseOfOneStoredBlock", qxtest::randomBytes(65535, 48), Expect::AllStored},
        {"NoiseOfOnePiece", qxtest::randomBytes(65536, 49), Expect::AllStored},
        {"NoiseOfOnePieceAndAByte", qxtest::randomBytes(65537, 50), Expect::AllStored},
        {"NoiseJustBelowTwoPieces", qxtest::randomBytes(131071, 51), Expect::AllStored},
        {"NoiseOfManyPieces", qxtest::randomBytes(1000003, 52), Expect::AllStored},
        // The pieces wholly inside the noise (from 192 KiB on) are stored.
        {"TextNoiseText", text + qxtest::randomBytes(200000, 53) + text, Expect::Mixed, 3 * 65536},
        {"GzipInsideText", text + gz + text, Expect::Mixed, 3 * 65536},
        {"NoiseThenText", qxtest::randomBytes(140000, 54) + text, Expect::Mixed, 0},
        // Noise whose 16 KiB repeat inside deflate's window: uniform bytes,
        // yet level 6 halves them, so they are not stored.
        {"RepeatedNoise", QByteArray(qxtest::randomBytes(16384, 55)).repeated(12),
         Expect::SameAsOneCall},
    };
}

void PrintTo(const SmallCase& c, std::ostream* os) {
    *os << c.name;
}

class SmallFileDeflate : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallFileDeflate, StoresOnlyWhatCannotShrinkAndNeverGrows) {
    const SmallCase& c = GetParam();
    const qsizetype size = c.content.size();
    const QByteArray ours = ZipDeflate::compress(c.content);
    EXPECT_EQ(ZipDeflate::decompress(ours, uint64_t(size)), c.content);
    EXPECT_EQ(libdeflateInflate(ours, size), c.content);

    // Room before and after is left as asked, the same stream between.
    const QByteArray roomy = ZipDeflate::compress(c.content, 16, 12);
    ASSERT_EQ(roomy.size(), ours.size() + 28);
    EXPECT_EQ(roomy.mid(16, ours.size()), ours);

    // No larger than one level-6 call but for the stored blocks' headers,
    // the few bytes that join a deflated run to a stored one and, in mixed
    // content, a piece's worth of libdeflate splitting the end of a run
    // into blocks a little differently than one call would.
    const QByteArray plain = plainLevel6(c.content);
    EXPECT_LE(ours.size(), plain.size() + storedHeaders(size) + 10 +
                               (c.expect == Expect::Mixed ? size / 1000 : 0));
    switch (c.expect) {
    case Expect::SameAsOneCall:
        // Content shorter than 64 bytes goes to zlib, whose streams are shorter there.
        if (size >= 64) {
            EXPECT_EQ(ours, plain);
        } else {
            EXPECT_LE(ours.size(), plain.size());
        }
        break;
    case Expect::AllStored:
        EXPECT_EQ(ours.size(), size + storedHeaders(size));
        EXPECT_EQ(ours.mid(5, std::min<qsizetype>(size, 65535)), c.content.left(65535));
        break;
    case Expect::Mixed:
        // The text still shrinks to well under its size, the noise adds
        // its own size only.
        EXPECT_LT(ours.size(), size - size / 5);
        break;
    }
    if (c.storedAt >= 0) {
        EXPECT_TRUE(ours.contains(storedBlock(c.content.mid(c.storedAt, 65535))));
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, SmallFileDeflate, ::testing::ValuesIn(smallCases()),
                         [](const auto& Info) { return std::string(Info.param.name); });

} // namespace
