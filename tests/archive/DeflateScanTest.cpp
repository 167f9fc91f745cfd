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
    bool whole = false;
    uint64_t headerBit = 0;
    unsigned paddingBits = 0;
    std::string zlibError; // zlib's message when it refused the stream
};

// zlib with Z_BLOCK stops at every block end: the last block starts at the
// last end that is not the final one, and the padding is what is left of the
// byte where the final block ends.
Verdict zlibVerdict(const Bytes& stream) {
    Verdict v;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return v;
    std::vector<unsigned char> sink(1 << 16);
    zs.next_in = const_cast<unsigned char*>(stream.data());
    zs.avail_in = uInt(stream.size());
    bool ended = false;
    for (;;) {
        zs.next_out = sink.data();
        zs.avail_out = uInt(sink.size());
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            v.zlibError = zs.msg ? zs.msg : zError(rc);
            inflateEnd(&zs);
            return v;
        }
        if ((zs.data_type & 128) == 0)
            continue;
        const uint64_t at = uint64_t(zs.next_in - stream.data()) * 8 - uint64_t(zs.data_type & 7);
        if ((zs.data_type & 64) == 0) {
            v.headerBit = at;
        } else if (!ended) {
            ended = true;
            v.paddingBits = unsigned(zs.data_type & 7);
        }
    }
    v.whole = ended && zs.avail_in == 0;
    if (!v.whole)
        v.zlibError = "bytes after the end";
    inflateEnd(&zs);
    return v;
}

Verdict scanVerdict(const Bytes& stream) {
    Verdict v;
    DeflateScan::LastBlock found;
    v.whole = DeflateScan::findLastBlock(stream.data(), stream.size(), found);
    v.headerBit = found.headerBit;
    v.paddingBits = found.paddingBits;
    return v;
}

// Records of small counters and flags, like a binary table.
QByteArray records(qsizetype size, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray b(size, '\0');
    quint32 offset = 0;
    for (qsizetype p = 0; p + 8 <= size; p += 8) {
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
QByteArray skewed(quint32 seed) {
    QByteArray b;
    for (int value = 0; value < 40; ++value)
        b += QByteArray(value < 16 ? 60000 >> value : 1, char(value * 5));
    QRandomGenerator rng(seed);
    for (qsizetype i = b.size() - 1; i > 0; --i)
        std::swap(b[i], b[qsizetype(rng.bounded(quint32(i + 1)))]);
    return b;
}

// zlib with the given level and strategy; between chunks of Chunk bytes a
// flush of the given kind ends a block (an empty stored block for a sync or
// full flush, an empty fixed block for a partial one).
Bytes zlib(const QByteArray& content, int level, int strategy, qsizetype chunk = 0,
           int flush = Z_NO_FLUSH) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&zs, uLong(content.size())) + 64 * (content.size() / 64 + 2));
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    qsizetype at = 0;
    const qsizetype step = chunk > 0 ? chunk : std::max<qsizetype>(content.size(), 1);
    do {
        const qsizetype n = std::min(step, content.size() - at);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData() + at));
        zs.avail_in = uInt(n);
        at += n;
        const bool last = at >= content.size();
        EXPECT_NE(deflate(&zs, last ? Z_FINISH : flush), Z_STREAM_ERROR);
    } while (at < content.size());
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

Bytes libdeflate(const QByteArray& content, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, std::size_t(content.size())));
    out.resize(libdeflate_deflate_compress(c, content.constData(), std::size_t(content.size()),
                                           out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

struct StreamCase {
    std::string name;
    Bytes stream;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<StreamCase> streams() {
    const QByteArray text = qxtest::words(200000, 1);
    const QByteArray noise = qxtest::randomBytes(70000, 2);
    const QByteArray farRepeat = qxtest::randomBytes(32768, 3).repeated(3);
    const QByteArray mixed = text.left(50000) + noise + records(60000, 4) + text.mid(50000, 30000);
    return {
        {"ZlibEmpty", zlib(QByteArray(), 6, Z_DEFAULT_STRATEGY)},
        {"ZlibOneByte", zlib("a", 6, Z_DEFAULT_STRATEGY)},
        {"ZlibStoredOnly", zlib(mixed, 0, Z_DEFAULT_STRATEGY)},
        {"ZlibFixedBlocks", zlib(text, 6, Z_FIXED)},
        {"ZlibHuffmanOnlySkewed", zlib(skewed(5), 6, Z_HUFFMAN_ONLY)},
        {"ZlibRunLengths", zlib(QByteArray(100000, 'x') + text.left(5000), 6, Z_RLE)},
        {"ZlibLevel1", zlib(mixed, 1, Z_DEFAULT_STRATEGY)},
        {"ZlibLevel9FarMatches", zlib(farRepeat, 9, Z_DEFAULT_STRATEGY)},
        {"ZlibSyncFlushes", zlib(mixed, 6, Z_DEFAULT_STRATEGY, 7001, Z_SYNC_FLUSH)},
        {"ZlibFullFlushes", zlib(text, 6, Z_DEFAULT_STRATEGY, 30000, Z_FULL_FLUSH)},
        {"ZlibPartialFlushes", zlib(text, 6, Z_DEFAULT_STRATEGY, 999, Z_PARTIAL_FLUSH)},
        {"ZlibBlockFlushes", zlib(mixed, 6, Z_DEFAULT_STRATEGY, 4096, Z_BLOCK)},
        {"LibdeflateLevel1", libdeflate(mixed, 1)},
        {"LibdeflateLevel6Text", libdeflate(text, 6)},
        {"LibdeflateLevel6Records", libdeflate(records(300000, 6), 6)},
        {"LibdeflateLevel6Noise", libdeflate(noise, 6)},
        {"LibdeflateLevel6Skewed", libdeflate(skewed(7), 6)},
        {"LibdeflateLevel12FarMatches", libdeflate(farRepeat, 12)},
        {"LibdeflateEmpty", libdeflate(QByteArray(), 6)},
    };
}

class DeflateScanStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DeflateScanStreams, FindsTheLastBlockWhereZlibDoes) {
    const Bytes& s = GetParam().stream;
    const Verdict zlib = zlibVerdict(s);
    ASSERT_TRUE(zlib.whole) << zlib.zlibError;
    const Verdict scan = scanVerdict(s);
    ASSERT_TRUE(scan.whole);
    EXPECT_EQ(scan.headerBit, zlib.headerBit);
    EXPECT_EQ(scan.paddingBits, zlib.paddingBits);
    EXPECT_NE((s[scan.headerBit / 8] >> (scan.headerBit % 8)) & 1, 0) << "not a final block";
}

TEST_P(DeflateScanStreams, RefusesTheStreamCutShortOrLengthened) {
    Bytes s = GetParam().stream;
    for (std::size_t cut = 1; cut <= std::min<std::size_t>(s.size(), 40); ++cut) {
        const Bytes shorter(s.begin(), s.end() - std::ptrdiff_t(cut));
        EXPECT_FALSE(scanVerdict(shorter).whole) << cut << " bytes cut";
    }
    for (const std::size_t keep : {s.size() / 2, s.size() / 3}) {
        const Bytes shorter(s.begin(), s.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(scanVerdict(shorter).whole) << "cut to " << keep;
    }
    s.push_back(0);
    EXPECT_FALSE(scanVerdict(s).whole) << "one byte more";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeflateScanStreams, ::testing::ValuesIn(streams()),
                         [](const auto& Info) { return Info.param.name; });

// Single flipped bits anywhere: the scan and zlib agree on whether the
// stream is whole and where its last block starts. The scan makes no output,
// so it cannot see a distance reaching back before the stream's start; that
// is the one refusal of zlib's it does not share.
TEST(DeflateScan, DamagedStreamsGetZlibsVerdict) {
    const std::vector<Bytes> streams = {
        libdeflate(qxtest::words(20000, 11), 6), libdeflate(records(20000, 12), 6),
        zlib(skewed(13), 6, Z_HUFFMAN_ONLY),
        zlib(qxtest::words(20000, 14), 6, Z_FIXED, 3000, Z_SYNC_FLUSH)};
    QRandomGenerator rng(15);
    int agreedWhole = 0;
    int agreedRefused = 0;
    for (const Bytes& original : streams) {
        for (int trial = 0; trial < 600; ++trial) {
            Bytes s = original;
            const quint32 bit = rng.bounded(quint32(s.size() * 8));
            s[bit / 8] ^= (unsigned char)(1u << (bit % 8));
            const Verdict zlib = zlibVerdict(s);
            const Verdict scan = scanVerdict(s);
            if (!zlib.whole && zlib.zlibError == "invalid distance too far back")
                continue;
            ASSERT_EQ(scan.whole, zlib.whole) << "bit " << bit << ": " << zlib.zlibError;
            if (zlib.whole) {
                EXPECT_EQ(scan.headerBit, zlib.headerBit) << "bit " << bit;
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
