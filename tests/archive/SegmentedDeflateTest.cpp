// Large content deflated in segments on several threads and joined into one
// stream: zlib inflates every join (stored pieces next to deflated ones, a
// stored or deflated end), the bytes never depend on the thread count, the
// CRC taken on the way is the content's, and a failing reader ends it.
#include "archive/ZipArchive.h"
#include "archive/ZipDeflate.h"

#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <zlib.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using qxtest::Words;

struct SegmentCase {
    const char* Name;
    QByteArray Content;
    qsizetype Segment;
    qsizetype Piece;
};

// Sizes far below the build's own (a few KiB for its megabytes) so that one
// small content crosses many segment and piece borders.
std::vector<SegmentCase> Cases() {
    const QByteArray mixed = Words(70000, 1) + qxtest::RandomBytes(90001, 2) + Words(50003, 3) +
                             qxtest::RandomBytes(40000, 4);
    return {
        {"TextOnly", Words(300007, 5), 65536, 16384},
        {"NoiseOnly", qxtest::RandomBytes(200000, 6), 65536, 32768},
        {"MixedUnaligned", mixed, 50000, 32768},
        {"NoiseAtTheEnd", Words(100000, 7) + qxtest::RandomBytes(100000, 8), 65536, 32768},
        {"TextAtTheEnd", qxtest::RandomBytes(100000, 9) + Words(100000, 10), 65536, 32768},
        {"OneSegment", mixed, 1 << 20, 32768},
        {"SegmentsOfOneByteMore", Words(65537 * 3, 11), 65537, 16384},
        {"ShorterThanAPiece", Words(1000, 12), 65536, 32768},
        {"StoredBlocksOverTheirLimit", qxtest::RandomBytes(300000, 13), 300000, 300000},
    };
}

void PrintTo(const SegmentCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class SegmentedDeflate : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentedDeflate, IsOneStreamThatZlibInflatesAndNoThreadCountChanges) {
    const SegmentCase& c = GetParam();
    const QByteArray one = ZipDeflate::CompressSegmented(c.Content, 0, 0, c.Segment, c.Piece, 0);
    EXPECT_EQ(ZipDeflate::Decompress(one, uint64_t(c.Content.size())), c.Content);
    for (const unsigned threads : {1u, 3u})
        EXPECT_EQ(ZipDeflate::CompressSegmented(c.Content, 0, 0, c.Segment, c.Piece, threads), one)
            << threads << " helper threads";

    // Room before and after is left as asked, the stream between.
    const QByteArray roomy =
        ZipDeflate::CompressSegmented(c.Content, 18, 10, c.Segment, c.Piece, 1);
    ASSERT_EQ(roomy.size(), one.size() + 28);
    EXPECT_EQ(roomy.mid(18, one.size()), one);

    // Text costs little against one whole-buffer call; noise costs only the
    // stored blocks' headers.
    const QByteArray whole = ZipDeflate::Compress(c.Content);
    EXPECT_LE(one.size(),
              whole.size() + whole.size() / 20 + 64 * (c.Content.size() / c.Segment + 1));

    // The reader form, with the parts handed on as they are placed (as an
    // encryptor takes them): in order, each once, the whole stream.
    uint32_t crc = 0;
    QByteArray placed;
    const QByteArray viaReader = ZipDeflate::CompressSegmented(
        uint64_t(c.Content.size()),
        [&](uint64_t Offset, std::size_t Length, char* Scratch) {
            std::memcpy(Scratch, c.Content.constData() + Offset, Length);
            return static_cast<const char*>(Scratch);
        },
        0, 0, c.Segment, c.Piece, 3, &crc,
        [&placed](char* Data, std::size_t Length) { placed.append(Data, qsizetype(Length)); });
    EXPECT_EQ(viaReader, one);
    EXPECT_EQ(placed, one);
    EXPECT_EQ(crc, CalcCrc32(c.Content));
}

INSTANTIATE_TEST_SUITE_P(Contents, SegmentedDeflate, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SegmentedDeflate, NoiseIsStoredAndTextDeflated) {
    const QByteArray noise = qxtest::RandomBytes(1 << 20, 21);
    const QByteArray stored = ZipDeflate::CompressSegmented(noise, 0, 0, 1 << 18, 1 << 16, 1);
    // Four segments of five stored blocks (at most 65,535 bytes each), each
    // block five header bytes: nothing more.
    EXPECT_EQ(stored.size(), noise.size() + 4 * 5 * 5);
    EXPECT_EQ(ZipDeflate::Decompress(stored, uint64_t(noise.size())), noise);
    const QByteArray text = Words(1 << 20, 22);
    EXPECT_LT(ZipDeflate::CompressSegmented(text, 0, 0, 1 << 18, 1 << 16, 1).size(),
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
        mix += run % 2 ? qxtest::RandomBytes(size, run) : Words(size, run);
    }
    uLongf zlibSize = compressBound(uLong(mix.size()));
    QByteArray zlibOut(qsizetype(zlibSize), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlibOut.data()), &zlibSize,
                        reinterpret_cast<const Bytef*>(mix.constData()), uLong(mix.size()), 6),
              Z_OK);
    const QByteArray ours = ZipDeflate::CompressSegmented(mix, 0, 0, ZipDeflate::BuildSegmentSize,
                                                          ZipDeflate::BuildPieceSize, 1);
    EXPECT_EQ(ZipDeflate::Decompress(ours, uint64_t(mix.size())), mix);
    EXPECT_LE(uLongf(ours.size()), zlibSize - 6);
}

TEST(SegmentedDeflate, AReaderErrorEndsItWithThatError) {
    const auto failing = [](uint64_t Offset, std::size_t, char* Scratch) -> const char* {
        if (Offset >= 3 * 65536)
            throw std::runtime_error("the source went away");
        std::memset(Scratch, 'a', 65536);
        return Scratch;
    };
    for (const unsigned threads : {0u, 3u}) {
        try {
            ZipDeflate::CompressSegmented(10 * 65536, failing, 0, 0, 65536, 16384, threads);
            ADD_FAILURE() << "no error with " << threads << " helper threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "the source went away");
        }
    }
}

} // namespace
