#include "archive/ZipDeflate.h"

#include "archive/DeflateScan.h"
#include "archive/ZipArchive.h"
#include "platform/Platform.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ZipDeflate {

namespace {

std::string zlibMessage(const char* what, int status, const z_stream& stream) {
    std::string msg = what;
    msg += ": ";
    msg += stream.msg ? stream.msg : zError(status);
    return msg;
}

struct DeflateEnd {
    void operator()(z_stream* s) const { deflateEnd(s); }
};
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct InflateEnd {
    void operator()(z_stream* s) const { inflateEnd(s); }
};

// zlib counts in uInt; anything larger is fed in slices.
constexpr uint64_t kSliceMax = UINT_MAX;

// Below this size libdeflate 1.14 writes a stored block where zlib's fixed
// Huffman block is a few bytes shorter (an empty input: 5 bytes against 2).
constexpr qsizetype kSmallInput = 64;

// zlib at level 6 (15-bit window, memory level 8, default strategy), the
// 2-byte header and the 4-byte Adler-32 trailer cut off.
QByteArray compressZlib(const QByteArray& data, qsizetype prefix, qsizetype suffix) {
    z_stream zs{};
    int rc = deflateInit2(&zs, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK)
        throw EZipCompressionError(zlibMessage("Deflate set-up failed", rc, zs));
    std::unique_ptr<z_stream, DeflateEnd> guard(&zs);

    const uint64_t bound = deflateBound(&zs, uLong(data.size()));
    QByteArray out;
    out.resize(qsizetype(bound));
    auto* in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    uint64_t inLeft = uint64_t(data.size());
    uint64_t produced = 0;
    zs.next_in = in;
    do {
        const uInt inSlice = uInt(std::min(inLeft, kSliceMax));
        zs.avail_in = inSlice;
        const bool last = inSlice == inLeft;
        if (produced == uint64_t(out.size()))
            out.resize(out.size() + (1 << 20));
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        zs.avail_out = uInt(std::min<uint64_t>(uint64_t(out.size()) - produced, kSliceMax));
        const uInt outBefore = zs.avail_out;
        rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR)
            throw EZipCompressionError(zlibMessage("Deflate failed", rc, zs));
        produced += outBefore - zs.avail_out;
        inLeft -= inSlice - zs.avail_in;
    } while (rc != Z_STREAM_END);

    // zlib never makes fewer than 2 + 2 + 4 bytes; the guard keeps a broken
    // codec from yielding a negative length.
    if (produced <= 6)
        return QByteArray(prefix + suffix, '\0');
    QByteArray result(prefix + qsizetype(produced - 6) + suffix, Qt::Uninitialized);
    std::memcpy(result.data() + prefix, out.constData() + 2, std::size_t(produced - 6));
    return result;
}

// libdeflate's compressor holds about a megabyte of match-finder state; one
// per thread and level, made on first use, serves every entry of that thread.
libdeflate_compressor* threadCompressor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressors[2];
    auto& c = compressors[level == 6 ? 0 : 1];
    if (!c) {
        c.reset(libdeflate_alloc_compressor(level));
        if (!c)
            throw EZipCompressionError("Deflate set-up failed: out of memory");
    }
    return c.get();
}

libdeflate_decompressor* threadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d;
    if (!d) {
        d.reset(libdeflate_alloc_decompressor());
        if (!d)
            throw EZipCompressionError("Inflate set-up failed: out of memory");
    }
    return d.get();
}

// A buffer that grows to the largest size asked of it and is then reused;
// kept per thread, its pages are touched once per thread, not once per use.
class ThreadBuffer {
public:
    char* get(std::size_t size) {
        if (m_capacity < size) {
            m_bytes.reset(new char[size]);
            m_capacity = size;
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
};

// Output whose size is known only afterwards (level-1 samples).
char* threadScratch(std::size_t size) {
    thread_local ThreadBuffer buffer;
    return buffer.get(size);
}

// A segment's stream as it is made: kept per thread and reused, so that its
// pages are touched once per thread and not once per segment.
struct SegmentOut {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    char* room(std::size_t more) {
        if (used + more > capacity) {
            const std::size_t wanted = std::max(used + more, capacity * 2);
            std::unique_ptr<char[]> grown(new char[wanted]);
            if (used > 0)
                std::memcpy(grown.get(), bytes.get(), used);
            bytes = std::move(grown);
            capacity = wanted;
        }
        return bytes.get() + used;
    }
    void append(const char* data, std::size_t size) {
        std::memcpy(room(size), data, size);
        used += size;
    }
};

// Whether a piece looks like data that deflate cannot shrink (compressed
// media, archives, encrypted blobs): every 8 KiB of it with nearly uniform
// byte values, and two samples that level 1 cannot shorten either (repeats
// of random bytes look uniform too). Searching such data for matches at
// level 6 costs as much as real text and gains nothing; text anywhere in the
// piece keeps it deflated, and text usually shows in its first 8 KiB, so
// the test costs next to nothing there.
bool looksIncompressible(const char* piece, std::size_t size) {
    constexpr std::size_t blockSize = 8192;
    if (size < 4 * blockSize)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(piece);
    for (std::size_t at = 0; at + blockSize <= size; at += blockSize) {
        unsigned counts[256] = {};
        for (std::size_t i = 0; i < blockSize; ++i)
            ++counts[p[at + i]];
        double entropy = 0;
        for (const unsigned c : counts) {
            if (c != 0) {
                const double share = double(c) / double(blockSize);
                entropy -= share * std::log2(share);
            }
        }
        // Uniform bytes measure about 7.98 bits in a block this size.
        if (entropy < 7.9)
            return false;
    }
    libdeflate_compressor* fast = threadCompressor(1);
    const std::size_t bound = libdeflate_deflate_compress_bound(fast, blockSize);
    for (const std::size_t at : {size / 4, size * 3 / 4 - blockSize}) {
        const std::size_t made =
            libdeflate_deflate_compress(fast, p + at, blockSize, threadScratch(bound), bound);
        if (made != 0 && made < blockSize - blockSize / 64)
            return false;
    }
    return true;
}

// Output into room sized from the input up front (a small file's stream,
// written straight into the entry's buffer).
struct BoundedOut {
    char* bytes = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    char* room(std::size_t more) const {
        if (used + more > capacity)
            throw EZipCompressionError("Deflate failed: the output did not fit its bound");
        return bytes + used;
    }
    void append(const char* data, std::size_t size) {
        std::memcpy(room(size), data, size);
        used += size;
    }
};

// The room that appendStored takes for Size bytes.
std::size_t storedBound(std::size_t size) {
    return size + 5 * ((size + 0xFFFE) / 0xFFFF);
}

// Files below kLargeInput are judged in pieces of this size (a shorter file
// whole, the remainder of a longer one with its last piece): small enough
// that a PNG or a gzip'd file inside a larger file fills whole pieces, large
// enough that a text piece costs one block's byte count against the
// millisecond that deflating it takes.
constexpr std::size_t kJudgedPiece = std::size_t(64) << 10;
// Below this a file is deflated without judging: libdeflate takes
// microseconds, and a block count this short measures too coarsely.
constexpr std::size_t kJudgedMinimum = std::size_t(4) << 10;
constexpr std::size_t kEntropyBlock = std::size_t(4) << 10;
// Uniform bytes measure about 7.955 bits in a block of that size, gzip'd
// data 7.93 to 7.95; text stays below 6.5, and a few hundred bytes of text in
// a block bring it under this bar.
constexpr double kUniformEntropy = 7.92;

// Shannon entropy of a block's byte values, in bits per byte.
double byteEntropy(const unsigned char* p, std::size_t size) {
    unsigned counts[256] = {};
    for (std::size_t i = 0; i < size; ++i)
        ++counts[p[i]];
    double entropy = 0;
    for (const unsigned c : counts) {
        if (c != 0) {
            const double share = double(c) / double(size);
            entropy -= share * std::log2(share);
        }
    }
    return entropy;
}

// Roughly how many bytes of the piece repeat earlier ones within deflate's
// 32 KiB window. Only anchors (positions whose next 8 bytes hash to one of
// 32 values) are looked up, so both copies of a repeat choose the same
// positions and a repeat of a few hundred bytes is all but surely seen, at a
// multiply per byte instead of a match search.
std::size_t repeatedBytes(const unsigned char* p, std::size_t size) {
    constexpr unsigned tableBits = 12;
    constexpr uint32_t none = UINT32_MAX;
    uint32_t table[std::size_t(1) << tableBits];
    std::fill(std::begin(table), std::end(table), none);
    std::size_t repeated = 0;
    for (std::size_t i = 0; i + 8 <= size; ++i) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        const uint64_t hash = word * 0x9E3779B97F4A7C15ULL;
        if ((hash >> 59) != 0)
            continue;
        uint32_t& slot = table[(hash >> 40) & ((1U << tableBits) - 1)];
        const uint32_t earlier = slot;
        slot = uint32_t(i);
        if (earlier == none || i - earlier > 32768 || std::memcmp(p + earlier, p + i, 8) != 0)
            continue;
        std::size_t length = 8;
        while (i + length < size && p[earlier + length] == p[i + length])
            ++length;
        repeated += length;
        i += length - 1;
    }
    return repeated;
}

// Whether level 6 clearly cannot shrink a piece: every 4 KiB of it has
// nearly uniform byte values and hardly any of it repeats. Text shows in the
// first block, so judging a text piece costs a byte count of 4 KiB.
bool clearlyIncompressible(const unsigned char* piece, std::size_t size) {
    if (size < kJudgedMinimum)
        return false;
    // The last block ends with the piece, overlapping the one before it.
    for (std::size_t at = 0; at < size; at += kEntropyBlock) {
        const std::size_t from = std::min(at, size - kEntropyBlock);
        if (byteEntropy(piece + from, kEntropyBlock) < kUniformEntropy)
            return false;
    }
    return repeatedBytes(piece, size) < size / 1024;
}

// Stored blocks (RFC 1951 3.2.4) holding Size bytes, starting on a byte
// boundary and ending on one; only the very last of the stream is final.
template <typename Out> void appendStored(Out& out, const char* data, std::size_t size, bool last) {
    constexpr std::size_t maxBlock = 0xFFFF;
    while (size > 0) {
        const std::size_t n = std::min(size, maxBlock);
        const bool final = last && n == size;
        const char header[5] = {char(final ? 1 : 0), char(n & 0xFF), char(n >> 8), char(~n & 0xFF),
                                char((~n >> 8) & 0xFF)};
        out.append(header, 5);
        out.append(data, n);
        data += n;
        size -= n;
    }
}

// Size bytes deflated at level 6. Unless Final, the stream's last block is
// made not final and an empty stored block (a sync-flush marker) brings it
// to a byte boundary, so that the next part of the stream may follow it.
template <typename Out>
void appendDeflated(Out& out, const char* data, std::size_t size, bool final) {
    libdeflate_compressor* c = threadCompressor(6);
    const std::size_t bound = libdeflate_deflate_compress_bound(c, size);
    // Room for the stream and the marker that may follow it.
    char* made = out.room(bound + 5);
    const std::size_t produced = libdeflate_deflate_compress(c, data, size, made, bound);
    if (produced == 0)
        throw EZipCompressionError("Deflate failed: the output did not fit its bound");
    out.used += produced;
    if (final)
        return;
    DeflateScan::LastBlock last;
    if (!DeflateScan::findLastBlock(reinterpret_cast<const unsigned char*>(made), produced, last))
        throw EZipCompressionError("Deflate failed: a segment could not be joined to the next");
    made[last.headerBit / 8] = char(made[last.headerBit / 8] & ~(1 << (last.headerBit % 8)));
    made[produced - 1] = char(made[produced - 1] & (0xFF >> last.paddingBits));
    // The empty block's three header bits go into the unused bits when they fit.
    if (last.paddingBits < 3)
        out.append("\0", 1);
    out.append("\0\0\xFF\xFF", 4);
}

// Segments of every large file being prepared share the cores: one segment
// per hardware thread at a time, so that two large files prepared side by
// side do not run four compressors on two cores, each evicting the others'
// match-finder tables from the cache.
class CoreSlot {
public:
    CoreSlot() { coreSlots().acquire(); }
    ~CoreSlot() { coreSlots().release(); }
    CoreSlot(const CoreSlot&) = delete;
    CoreSlot& operator=(const CoreSlot&) = delete;

private:
    static std::counting_semaphore<>& coreSlots() {
        static std::counting_semaphore<> s(
            std::ptrdiff_t(std::max(1u, std::thread::hardware_concurrency())));
        return s;
    }
};

// One segment of the stream, into Out: runs of pieces that store or deflate
// alike.
void compressSegment(SegmentOut& out, const char* data, std::size_t size, std::size_t pieceSize,
                     bool lastSegment) {
    std::vector<bool> store;
    for (std::size_t at = 0; at < size; at += pieceSize)
        store.push_back(looksIncompressible(data + at, std::min(pieceSize, size - at)));
    out.used = 0;
    std::size_t piece = 0;
    while (piece < store.size()) {
        std::size_t end = piece + 1;
        while (end < store.size() && store[end] == store[piece])
            ++end;
        const std::size_t from = piece * pieceSize;
        const std::size_t to = std::min(end * pieceSize, size);
        const bool final = lastSegment && end == store.size();
        if (store[piece])
            appendStored(out, data + from, to - from, final);
        else
            appendDeflated(out, data + from, to - from, final);
        piece = end;
    }
}

// The joined stream, filled in order as segments finish in any order: a
// finished segment waits only for those before it, and its buffer is then
// reused by the next segment, so memory holds the output and a few segments
// rather than every segment and then their copy. The output is sized for
// content that does not shrink at all and takes large pages; the part that
// is never reached is never touched, and is given back at the end (realloc
// shrinks such a block in place), so it costs address space only meanwhile.
class SegmentJoin {
public:
    SegmentJoin(std::size_t segments, uint64_t size, qsizetype prefix, const PlacedPart& placed)
        : m_waiting(segments), m_placed(placed) {
        // Stored blocks add 5 bytes per 65,535; each run adds a few more.
        const uint64_t room = size + size / 4096 + 64 * uint64_t(segments) + 4096;
        m_out.resize(prefix + qsizetype(room));
        Platform::adviseLargePages(m_out.data(), std::size_t(m_out.size()));
        m_used = prefix;
    }

    std::unique_ptr<SegmentOut> take() {
        const std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return std::make_unique<SegmentOut>();
        std::unique_ptr<SegmentOut> out = std::move(m_free.back());
        m_free.pop_back();
        return out;
    }

    void finished(std::size_t segment, std::unique_ptr<SegmentOut> out) {
        const std::lock_guard lock(m_mutex);
        m_waiting[segment] = std::move(out);
        while (m_next < m_waiting.size() && m_waiting[m_next]) {
            std::unique_ptr<SegmentOut> done = std::move(m_waiting[m_next++]);
            const auto size = qsizetype(done->used);
            if (m_used + size > m_out.size())
                m_out.resize(std::max(m_used + size, m_out.size() + m_out.size() / 8));
            std::memcpy(m_out.data() + m_used, done->bytes.get(), done->used);
            if (m_placed)
                m_placed(m_out.data() + m_used, done->used);
            m_used += size;
            m_free.push_back(std::move(done));
        }
    }

    // The stream with Suffix bytes of room after it, once every segment is in.
    QByteArray result(qsizetype suffix) {
        m_out.resize(m_used + suffix);
        m_out.squeeze();
        return std::move(m_out);
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<SegmentOut>> m_waiting;
    std::vector<std::unique_ptr<SegmentOut>> m_free;
    std::size_t m_next = 0;
    const PlacedPart& m_placed;
    QByteArray m_out;
    qsizetype m_used = 0;
};

} // namespace

QByteArray compress(const QByteArray& data) {
    return compress(data, 0, 0);
}

QByteArray compress(const QByteArray& data, qsizetype prefix, qsizetype suffix) {
    if (data.size() < kSmallInput)
        return compressZlib(data, prefix, suffix);
    if (data.size() >= kLargeInput)
        return compressSegmented(data, prefix, suffix, kBuildSegmentSize, kBuildPieceSize);
    const auto size = std::size_t(data.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t pieces = std::max<std::size_t>(1, size / kJudgedPiece);
    const auto pieceEnd = [&](std::size_t piece) {
        return piece + 1 == pieces ? size : (piece + 1) * kJudgedPiece;
    };
    std::vector<bool> store(pieces);
    bool anyStored = false;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const std::size_t from = piece * kJudgedPiece;
        store[piece] = clearlyIncompressible(bytes + from, pieceEnd(piece) - from);
        anyStored = anyStored || store[piece];
    }
    libdeflate_compressor* compressor = threadCompressor(6);
    if (anyStored) {
        // Runs of pieces judged alike, by where each starts: each run of
        // deflated pieces is one libdeflate call, so matches across their
        // borders are kept.
        std::vector<std::size_t> starts;
        for (std::size_t piece = 0; piece < pieces; ++piece)
            if (piece == 0 || store[piece] != store[piece - 1])
                starts.push_back(piece * kJudgedPiece);
        starts.push_back(size);
        std::size_t bound = 0;
        for (std::size_t run = 0; run + 1 < starts.size(); ++run) {
            const std::size_t length = starts[run + 1] - starts[run];
            bound += store[0] == (run % 2 == 0)
                         ? storedBound(length)
                         : libdeflate_deflate_compress_bound(compressor, length) + 5;
        }
        QByteArray out(qsizetype(bound) + prefix + suffix, Qt::Uninitialized);
        BoundedOut stream{out.data() + prefix, bound};
        for (std::size_t run = 0; run + 1 < starts.size(); ++run) {
            const std::size_t from = starts[run];
            const std::size_t length = starts[run + 1] - from;
            const bool final = run + 2 == starts.size();
            if (store[0] == (run % 2 == 0))
                appendStored(stream, data.constData() + from, length, final);
            else
                appendDeflated(stream, data.constData() + from, length, final);
        }
        out.resize(prefix + qsizetype(stream.used) + suffix);
        out.squeeze();
        return out;
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, size);
    // Pages of the bound that the output never reaches are never touched, so
    // they cost address space, not memory; squeeze() gives them back.
    QByteArray out(qsizetype(bound) + prefix + suffix, Qt::Uninitialized);
    const std::size_t produced =
        libdeflate_deflate_compress(compressor, data.constData(), size, out.data() + prefix, bound);
    if (produced == 0)
        throw EZipCompressionError("Deflate failed: the output did not fit its bound");
    out.resize(prefix + qsizetype(produced) + suffix);
    out.squeeze();
    return out;
}

QByteArray compressSegmented(uint64_t Size, const SegmentReader& Read, qsizetype prefix,
                             qsizetype suffix, qsizetype segmentSize, qsizetype pieceSize,
                             unsigned threads, uint32_t* Crc, const PlacedPart& placed,
                             bool final) {
    if (Size == 0 || segmentSize <= 0 || pieceSize <= 0)
        throw EZipCompressionError("Deflate failed: no content or no segment size");
    const auto segment = uint64_t(segmentSize);
    const std::size_t count = std::size_t((Size + segment - 1) / segment);
    SegmentJoin join(count, Size, prefix, placed);
    std::vector<uint32_t> crcs(count);
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t k = next++; k < count && !failed; k = next++) {
            try {
                const CoreSlot slot;
                const uint64_t at = k * segment;
                const auto length = std::size_t(std::min(segment, Size - at));
                thread_local ThreadBuffer input;
                const char* data = Read(at, length, input.get(length));
                if (Crc)
                    crcs[k] = crc32(data, length);
                std::unique_ptr<SegmentOut> out = join.take();
                compressSegment(*out, data, length, std::size_t(pieceSize),
                                final && k + 1 == count);
                join.finished(k, std::move(out));
            } catch (...) {
                errors[k] = std::current_exception();
                failed = true;
            }
        }
    };
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency()) - 1;
    threads = unsigned(std::min<std::size_t>(threads, count - 1));
    std::vector<std::thread> helpers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers: the caller does the rest
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);

    if (Crc) {
        uint32_t crc = crcs[0];
        for (std::size_t k = 1; k < count; ++k)
            crc = uint32_t(
                crc32_combine(crc, crcs[k], z_off_t(std::min(segment, Size - k * segment))));
        *Crc = crc;
    }
    return join.result(suffix);
}

QByteArray compressSegmented(const QByteArray& data, qsizetype prefix, qsizetype suffix,
                             qsizetype segmentSize, qsizetype pieceSize, unsigned threads) {
    if (data.isEmpty())
        return compress(data, prefix, suffix);
    return compressSegmented(
        uint64_t(data.size()),
        [&data](uint64_t offset, std::size_t, char*) { return data.constData() + offset; }, prefix,
        suffix, segmentSize, pieceSize, threads);
}

uint32_t crc32(const char* data, std::size_t length, uint32_t crc) {
    return libdeflate_crc32(crc, data, length);
}

uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
    return uint32_t(crc32_combine(first, second, z_off_t(secondLength)));
}

QByteArray decompress(const QByteArray& raw, uint64_t expected) {
    z_stream zs{};
    int rc = inflateInit2(&zs, 15);
    if (rc != Z_OK)
        throw EZipCompressionError(zlibMessage("Inflate set-up failed", rc, zs));
    std::unique_ptr<z_stream, InflateEnd> guard(&zs);

    // RFC 1950 header for deflate with a 32 KiB window at the default level.
    static const Bytef header[2] = {0x78, 0x9C};
    zs.next_in = const_cast<Bytef*>(header);
    zs.avail_in = 2;

    QByteArray out;
    uint64_t produced = 0;
    uint64_t inLeft = uint64_t(raw.size());
    auto* in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    bool headerDone = false;
    while (produced < expected) {
        if (headerDone && zs.avail_in == 0) {
            if (inLeft == 0)
                break;
            const uInt slice = uInt(std::min(inLeft, kSliceMax));
            zs.next_in = in;
            zs.avail_in = slice;
            in += slice;
            inLeft -= slice;
        }
        if (produced == uint64_t(out.size())) {
            const uint64_t grow = std::clamp<uint64_t>(uint64_t(out.size()), 1 << 16, 64u << 20);
            out.resize(qsizetype(std::min(expected, produced + grow)));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        zs.avail_out = uInt(std::min<uint64_t>(uint64_t(out.size()) - produced, kSliceMax));
        const uInt outBefore = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += outBefore - zs.avail_out;
        if (!headerDone && zs.avail_in == 0)
            headerDone = true;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            throw EZipCompressionError(zlibMessage("Inflate failed", rc, zs));
        // Z_BUF_ERROR: no progress possible; the input is used up.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0)
            break;
    }
    if (produced < expected)
        return {};
    out.resize(qsizetype(expected));
    return out;
}

InflateResult inflateInto(const unsigned char* raw, std::size_t rawSize, char* out,
                          std::size_t outSize, std::size_t& produced) {
    produced = 0;
    switch (libdeflate_deflate_decompress(threadDecompressor(), raw, rawSize, out, outSize,
                                          &produced)) {
    case LIBDEFLATE_SUCCESS:
        return InflateResult::Ok;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return InflateResult::TooLong;
    default:
        return InflateResult::Corrupt;
    }
}

} // namespace ZipDeflate
