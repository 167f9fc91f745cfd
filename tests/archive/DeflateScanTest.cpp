// The last block of a deflate stream, found without inflating it, checked
// against zlib stopping at every block end: streams of zlib's every kind of
// block and flush and of libdeflate's levels, then cut, lengthened and
// damaged streams, where both must give the same verdict.
#include "archive/DeflateScan.h"

#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Verdict {
    bool Whole = false;
    uint64_t HeaderBit = 0;
    unsigned PaddingBits = 0;
    std::string ZlibError; // zlib's message when it refused the stream
};

// zlib with Z_BLOCK stops at every block end: the last block starts at the
// last end that is not the final one, and the padding is what is left of the
// byte where the final block ends.
Verdict ZlibVerdict(const Bytes& Stream) {
    Verdict v;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return v;
    std::vector<unsigned char> sink(1 << 16);
    zs.next_in = const_cast<unsigned char*>(Stream.data());
    zs.avail_in = uInt(Stream.size());
    bool ended = false;
    for (;;) {
        zs.next_out = sink.data();
        zs.avail_out = uInt(sink.size());
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            v.ZlibError = zs.msg ? zs.msg : zError(rc);
            inflateEnd(&zs);
            return v;
        }
        if ((zs.data_type & 128) == 0)
            continue;
        const uint64_t at = uint64_t(zs.next_in - Stream.data()) * 8 - uint64_t(zs.data_type & 7);
        if ((zs.data_type & 64) == 0) {
            v.HeaderBit = at;
        } else if (!ended) {
            ended = true;
            v.PaddingBits = unsigned(zs.data_type & 7);
        }
    }
    v.Whole = ended && zs.avail_in == 0;
    if (!v.Whole)
        v.ZlibError = "bytes after the end";
    inflateEnd(&zs);
    return v;
}

Verdict ScanVerdict(const Bytes& Stream) {
    Verdict v;
    DeflateScan::TLastBlock found;
    v.Whole = DeflateScan::FindLastBlock(Stream.data(), Stream.size(), found);
    v.HeaderBit = found.HeaderBit;
    v.PaddingBits = found.PaddingBits;
    return v;
}

// Records of small counters and flags, like a binary table.
QByteArray Records(qsizetype Size, quint32 Seed) {
    QRandomGenerator rng(Seed);
    QByteArray b(Size, '\0');
    quint32 offset = 0;
    for (qsizetype p = 0; p + 8 <= Size; p += 8) {
        offset += rng.bounded(4096);
        b[p] = char(offset);
        b[p + 1] = char(offset >> 8);
        b[p + 2] = char(rng.bounded(8));
        b[p + 7] = char(0xFF);
    }
    return b;
}

// Byte values with very unequal counts (each about half as common as the
// one before), shuffled: Huffman codes up to the longest deflate allows.
QByteArray Skewed(quint32 Seed) {
    QByteArray b;
    for (int value = 0; value < 40; ++value)
        b += QByteArray(value < 16 ? 60000 >> value : 1, char(value * 5));
    QRandomGenerator rng(Seed);
    for (qsizetype i = b.size() - 1; i > 0; --i)
        std::swap(b[i], b[qsizetype(rng.bounded(quint32(i + 1)))]);
    return b;
}

// zlib with the given level and strategy; between chunks of Chunk bytes a
// flush of the given kind ends a block (an empty stored block for a sync or
// full flush, an empty fixed block for a partial one).
Bytes Zlib(const QByteArray& Content, int Level, int Strategy, qsizetype Chunk = 0,
           int Flush = Z_NO_FLUSH) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Level, Z_DEFLATED, -15, 8, Strategy), Z_OK);
    Bytes out(deflateBound(&zs, uLong(Content.size())) + 64 * (Content.size() / 64 + 2));
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    qsizetype at = 0;
    const qsizetype step = Chunk > 0 ? Chunk : std::max<qsizetype>(Content.size(), 1);
    do {
        const qsizetype n = std::min(step, Content.size() - at);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Content.constData() + at));
        zs.avail_in = uInt(n);
        at += n;
        const bool last = at >= Content.size();
        EXPECT_NE(deflate(&zs, last ? Z_FINISH : Flush), Z_STREAM_ERROR);
    } while (at < Content.size());
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

Bytes Libdeflate(const QByteArray& Content, int Level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(Level);
    Bytes out(libdeflate_deflate_compress_bound(c, std::size_t(Content.size())));
    out.resize(libdeflate_deflate_compress(c, Content.constData(), std::size_t(Content.size()),
                                           out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

struct StreamCase {
    std::string Name;
    Bytes Stream;
};

void PrintTo(const StreamCase& C, std::ostream* Os) {
    *Os << C.Name;
}

std::vector<StreamCase> Streams() {
    const QByteArray text = qxtest::Words(200000, 1);
    const QByteArray noise = qxtest::RandomBytes(70000, 2);
    const QByteArray farRepeat = qxtest::RandomBytes(32768, 3).repeated(3);
    const QByteArray mixed = text.left(50000) + noise + Records(60000, 4) + text.mid(50000, 30000);
    return {
        {"ZlibEmpty", Zlib(QByteArray(), 6, Z_DEFAULT_STRATEGY)},
        {"ZlibOneByte", Zlib("a", 6, Z_DEFAULT_STRATEGY)},
        {"ZlibStoredOnly", Zlib(mixed, 0, Z_DEFAULT_STRATEGY)},
        {"ZlibFixedBlocks", Zlib(text, 6, Z_FIXED)},
        {"ZlibHuffmanOnlySkewed", Zlib(Skewed(5), 6, Z_HUFFMAN_ONLY)},
        {"ZlibRunLengths", Zlib(QByteArray(100000, 'x') + text.left(5000), 6, Z_RLE)},
        {"ZlibLevel1", Zlib(mixed, 1, Z_DEFAULT_STRATEGY)},
        {"ZlibLevel9FarMatches", Zlib(farRepeat, 9, Z_DEFAULT_STRATEGY)},
        {"ZlibSyncFlushes", Zlib(mixed, 6, Z_DEFAULT_STRATEGY, 7001, Z_SYNC_FLUSH)},
        {"ZlibFullFlushes", Zlib(text, 6, Z_DEFAULT_STRATEGY, 30000, Z_FULL_FLUSH)},
        {"ZlibPartialFlushes", Zlib(text, 6, Z_DEFAULT_STRATEGY, 999, Z_PARTIAL_FLUSH)},
        {"ZlibBlockFlushes", Zlib(mixed, 6, Z_DEFAULT_STRATEGY, 4096, Z_BLOCK)},
        {"LibdeflateLevel1", Libdeflate(mixed, 1)},
        {"LibdeflateLevel6Text", Libdeflate(text, 6)},
        {"LibdeflateLevel6Records", Libdeflate(Records(300000, 6), 6)},
        {"LibdeflateLevel6Noise", Libdeflate(noise, 6)},
        {"LibdeflateLevel6Skewed", Libdeflate(Skewed(7), 6)},
        {"LibdeflateLevel12FarMatches", Libdeflate(farRepeat, 12)},
        {"LibdeflateEmpty", Libdeflate(QByteArray(), 6)},
    };
}

class DeflateScanStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DeflateScanStreams, FindsTheLastBlockWhereZlibDoes) {
    const Bytes& s = GetParam().Stream;
    const Verdict zlib = ZlibVerdict(s);
    ASSERT_TRUE(zlib.Whole) << zlib.ZlibError;
    const Verdict scan = ScanVerdict(s);
    ASSERT_TRUE(scan.Whole);
    EXPECT_EQ(scan.HeaderBit, zlib.HeaderBit);
    EXPECT_EQ(scan.PaddingBits, zlib.PaddingBits);
    EXPECT_NE((s[scan.HeaderBit / 8] >> (scan.HeaderBit % 8)) & 1, 0) << "not a final block";
}

TEST_P(DeflateScanStreams, RefusesTheStreamCutShortOrLengthened) {
    Bytes s = GetParam().Stream;
    for (std::size_t cut = 1; cut <= std::min<std::size_t>(s.size(), 40); ++cut) {
        const Bytes shorter(s.begin(), s.end() - std::ptrdiff_t(cut));
        EXPECT_FALSE(ScanVerdict(shorter).Whole) << cut << " bytes cut";
    }
    for (const std::size_t keep : {s.size() / 2, s.size() / 3}) {
        const Bytes shorter(s.begin(), s.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(ScanVerdict(shorter).Whole) << "cut to " << keep;
    }
    s.push_back(0);
    EXPECT_FALSE(ScanVerdict(s).Whole) << "one byte more";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeflateScanStreams, ::testing::ValuesIn(Streams()),
                         [](const auto& Info) { return Info.param.Name; });

// Single flipped bits anywhere: the scan and zlib agree on whether the
// stream is whole and where its last block starts. The scan makes no output,
// so it cannot see a distance reaching back before the stream's start; that
// is the one refusal of zlib's it does not share.
TEST(DeflateScan, DamagedStreamsGetZlibsVerdict) {
    const std::vector<Bytes> streams = {
        Libdeflate(qxtest::Words(20000, 11), 6), Libdeflate(Records(20000, 12), 6),
        Zlib(Skewed(13), 6, Z_HUFFMAN_ONLY),
        Zlib(qxtest::Words(20000, 14), 6, Z_FIXED, 3000, Z_SYNC_FLUSH)};
    QRandomGenerator rng(15);
    int agreedWhole = 0;
    int agreedRefused = 0;
    for (const Bytes& original : streams) {
        for (int trial = 0; trial < 600; ++trial) {
            Bytes s = original;
            const quint32 bit = rng.bounded(quint32(s.size() * 8));
            s[bit / 8] ^= (unsigned char)(1u << (bit % 8));
            const Verdict zlib = ZlibVerdict(s);
            const Verdict scan = ScanVerdict(s);
            if (!zlib.Whole && zlib.ZlibError == "invalid distance too far back")
                continue;
            ASSERT_EQ(scan.Whole, zlib.Whole) << "bit " << bit << ": " << zlib.ZlibError;
            if (zlib.Whole) {
                EXPECT_EQ(scan.HeaderBit, zlib.HeaderBit) << "bit " << bit;
                ++agreedWhole;
            } else {
                ++agreedRefused;
            }
        }
    }
    // Both verdicts must have been seen, or the comparison proved little.
    EXPECT_GT(agreedWhole, 0);
    EXPECT_GT(agreedRefused, 100);
}

} // namespace
