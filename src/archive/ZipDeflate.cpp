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
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ZipDeflate {

namespace {

std::string zlibMessage(const char* What, int Status, const z_stream& Stream) {
    std::string msg = What;
    msg += ": ";
    msg += Stream.msg ? Stream.msg : zError(Status);
    return msg;
}

struct DeflateEnd {
    void operator()(z_stream* S) const { deflateEnd(S); }
};
struct CompressorFree {
    void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
};
struct InflateEnd {
    void operator()(z_stream* S) const { inflateEnd(S); }
};

// zlib counts in uInt; anything larger is fed in slices.
constexpr uint64_t SliceMax = UINT_MAX;

// Below this size libdeflate 1.14 writes a stored block where zlib's fixed
// Huffman block is a few bytes shorter (an empty input: 5 bytes against 2).
constexpr qsizetype SmallInput = 64;

// zlib at level 6 (15-bit window, memory level 8, default strategy), the
// 2-byte header and the 4-byte Adler-32 trailer cut off.
QByteArray compressZlib(const QByteArray& Data, qsizetype Prefix, qsizetype Suffix) {
    z_stream zs{};
    int rc = deflateInit2(&zs, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK)
        throw EZipCompressionError(zlibMessage("Deflate set-up failed", rc, zs));
    std::unique_ptr<z_stream, DeflateEnd> guard(&zs);

    const uint64_t bound = deflateBound(&zs, uLong(Data.size()));
    QByteArray out;
    out.resize(qsizetype(bound));
    auto* in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    uint64_t inLeft = uint64_t(Data.size());
    uint64_t produced = 0;
    zs.next_in = in;
    do {
        const uInt inSlice = uInt(std::min(inLeft, SliceMax));
        zs.avail_in = inSlice;
        const bool last = inSlice == inLeft;
        if (produced == uint64_t(out.size()))
            out.resize(out.size() + (1 << 20));
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        zs.avail_out = uInt(std::min<uint64_t>(uint64_t(out.size()) - produced, SliceMax));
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
        return QByteArray(Prefix + Suffix, '\0');
    QByteArray result(Prefix + qsizetype(produced - 6) + Suffix, Qt::Uninitialized);
    std::memcpy(result.data() + Prefix, out.constData() + 2, std::size_t(produced - 6));
    return result;
}

// libdeflate's compressor holds about a megabyte of match-finder state; one
// per thread and level, made on first use, serves every entry of that thread.
libdeflate_compressor* threadCompressor(int Level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressors[2];
    auto& c = compressors[Level == 6 ? 0 : 1];
    if (!c) {
        c.reset(libdeflate_alloc_compressor(Level));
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
class TThreadBuffer {
public:
    char* Get(std::size_t Size) {
        if (m_capacity < Size) {
            m_bytes.reset(new char[Size]);
            m_capacity = Size;
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
};

// Output whose size is known only afterwards (level-1 samples).
char* threadScratch(std::size_t Size) {
    thread_local TThreadBuffer buffer;
    return buffer.Get(Size);
}

// A segment's stream as it is made: kept per thread and reused, so that its
// pages are touched once per thread and not once per segment.
struct TSegmentOut {
    std::unique_ptr<char[]> Bytes;
    std::size_t Capacity = 0;
    std::size_t Used = 0;
    char* Room(std::size_t More) {
        if (Used + More > Capacity) {
            const std::size_t capacity = std::max(Used + More, Capacity * 2);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (Used > 0)
                std::memcpy(grown.get(), Bytes.get(), Used);
            Bytes = std::move(grown);
            Capacity = capacity;
        }
        return Bytes.get() + Used;
    }
    void Append(const char* Data, std::size_t Size) {
        std::memcpy(Room(Size), Data, Size);
        Used += Size;
    }
};

// Whether a piece looks like data that deflate cannot shrink (compressed
// media, archives, encrypted blobs): every 8 KiB of it with nearly uniform
// byte values, and two samples that level 1 cannot shorten either (repeats
// of random bytes look uniform too). Searching such data for matches at
// level 6 costs as much as real text and gains nothing; text anywhere in the
// piece keeps it deflated, and text usually shows in its first 8 KiB, so
// the test costs next to nothing there.
bool looksIncompressible(const char* Piece, std::size_t Size) {
    constexpr std::size_t blockSize = 8192;
    if (Size < 4 * blockSize)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(Piece);
    for (std::size_t at = 0; at + blockSize <= Size; at += blockSize) {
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
    for (const std::size_t at : {Size / 4, Size * 3 / 4 - blockSize}) {
        const std::size_t made =
            libdeflate_deflate_compress(fast, p + at, blockSize, threadScratch(bound), bound);
        if (made != 0 && made < blockSize - blockSize / 64)
            return false;
    }
    return true;
}

// Stored blocks (RFC 1951 3.2.4) holding Size bytes, starting on a byte
// boundary and ending on one; only the very last of the stream is final.
void appendStored(TSegmentOut& Out, const char* Data, std::size_t Size, bool Final) {
    constexpr std::size_t maxBlock = 0xFFFF;
    while (Size > 0) {
        const std::size_t n = std::min(Size, maxBlock);
        const bool final = Final && n == Size;
        const char header[5] = {char(final ? 1 : 0), char(n & 0xFF), char(n >> 8), char(~n & 0xFF),
                                char((~n >> 8) & 0xFF)};
        Out.Append(header, 5);
        Out.Append(Data, n);
        Data += n;
        Size -= n;
    }
}

// Size bytes deflated at level 6. Unless Final, the stream's last block is
// made not final and an empty stored block (a sync-flush marker) brings it
// to a byte boundary, so that the next part of the stream may follow it.
void appendDeflated(TSegmentOut& Out, const char* Data, std::size_t Size, bool Final) {
    libdeflate_compressor* c = threadCompressor(6);
    const std::size_t bound = libdeflate_deflate_compress_bound(c, Size);
    // Room for the stream and the marker that may follow it.
    char* made = Out.Room(bound + 5);
    const std::size_t produced = libdeflate_deflate_compress(c, Data, Size, made, bound);
    if (produced == 0)
        throw EZipCompressionError("Deflate failed: the output did not fit its bound");
    Out.Used += produced;
    if (Final)
        return;
    DeflateScan::TLastBlock last;
    if (!DeflateScan::FindLastBlock(reinterpret_cast<const unsigned char*>(made), produced, last))
        throw EZipCompressionError("Deflate failed: a segment could not be joined to the next");
    made[last.HeaderBit / 8] = char(made[last.HeaderBit / 8] & ~(1 << (last.HeaderBit % 8)));
    made[produced - 1] = char(made[produced - 1] & (0xFF >> last.PaddingBits));
    // The empty block's three header bits go into the unused bits when they fit.
    if (last.PaddingBits < 3)
        Out.Append("\0", 1);
    Out.Append("\0\0\xFF\xFF", 4);
}

// Segments of every large file being prepared share the cores: one segment
// per hardware thread at a time, so that two large files prepared side by
// side do not run four compressors on two cores, each evicting the others'
// match-finder tables from the cache.
class TCoreSlot {
public:
    TCoreSlot() { coreSlots().acquire(); }
    ~TCoreSlot() { coreSlots().release(); }
    TCoreSlot(const TCoreSlot&) = delete;
    TCoreSlot& operator=(const TCoreSlot&) = delete;

private:
    static std::counting_semaphore<>& coreSlots() {
        static std::counting_semaphore<> s(
            std::ptrdiff_t(std::max(1u, std::thread::hardware_concurrency())));
        return s;
    }
};

// One segment of the stream, into Out: runs of pieces that store or deflate
// alike.
void compressSegment(TSegmentOut& Out, const char* Data, std::size_t Size, std::size_t PieceSize,
                     bool LastSegment) {
    std::vector<bool> store;
    for (std::size_t at = 0; at < Size; at += PieceSize)
        store.push_back(looksIncompressible(Data + at, std::min(PieceSize, Size - at)));
    Out.Used = 0;
    std::size_t piece = 0;
    while (piece < store.size()) {
        std::size_t end = piece + 1;
        while (end < store.size() && store[end] == store[piece])
            ++end;
        const std::size_t from = piece * PieceSize;
        const std::size_t to = std::min(end * PieceSize, Size);
        const bool final = LastSegment && end == store.size();
        if (store[piece])
            appendStored(Out, Data + from, to - from, final);
        else
            appendDeflated(Out, Data + from, to - from, final);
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
class TSegmentJoin {
public:
    TSegmentJoin(std::size_t Segments, uint64_t Size, qsizetype Prefix, const PlacedPart& Placed)
        : m_waiting(Segments), m_placed(Placed) {
        // Stored blocks add 5 bytes per 65,535; each run adds a few more.
        const uint64_t room = Size + Size / 4096 + 64 * uint64_t(Segments) + 4096;
        m_out.resize(Prefix + qsizetype(room));
        Platform::AdviseLargePages(m_out.data(), std::size_t(m_out.size()));
        m_used = Prefix;
    }

    std::unique_ptr<TSegmentOut> Take() {
        const std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return std::make_unique<TSegmentOut>();
        std::unique_ptr<TSegmentOut> out = std::move(m_free.back());
        m_free.pop_back();
        return out;
    }

    void Finished(std::size_t Segment, std::unique_ptr<TSegmentOut> Out) {
        const std::lock_guard lock(m_mutex);
        m_waiting[Segment] = std::move(Out);
        while (m_next < m_waiting.size() && m_waiting[m_next]) {
            std::unique_ptr<TSegmentOut> done = std::move(m_waiting[m_next++]);
            const auto size = qsizetype(done->Used);
            if (m_used + size > m_out.size())
                m_out.resize(std::max(m_used + size, m_out.size() + m_out.size() / 8));
            std::memcpy(m_out.data() + m_used, done->Bytes.get(), done->Used);
            if (m_placed)
                m_placed(m_out.data() + m_used, done->Used);
            m_used += size;
            m_free.push_back(std::move(done));
        }
    }

    // The stream with Suffix bytes of room after it, once every segment is in.
    QByteArray Result(qsizetype Suffix) {
        m_out.resize(m_used + Suffix);
        m_out.squeeze();
        return std::move(m_out);
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<TSegmentOut>> m_waiting;
    std::vector<std::unique_ptr<TSegmentOut>> m_free;
    std::size_t m_next = 0;
    const PlacedPart& m_placed;
    QByteArray m_out;
    qsizetype m_used = 0;
};

} // namespace

QByteArray Compress(const QByteArray& Data) {
    return Compress(Data, 0, 0);
}

QByteArray Compress(const QByteArray& Data, qsizetype Prefix, qsizetype Suffix) {
    if (Data.size() < SmallInput)
        return compressZlib(Data, Prefix, Suffix);
    if (Data.size() >= LargeInput)
        return CompressSegmented(Data, Prefix, Suffix, BuildSegmentSize, BuildPieceSize);
    libdeflate_compressor* compressor = threadCompressor(6);
    const std::size_t bound =
        libdeflate_deflate_compress_bound(compressor, std::size_t(Data.size()));
    // Pages of the bound that the output never reaches are never touched, so
    // they cost address space, not memory; squeeze() gives them back.
    QByteArray out(qsizetype(bound) + Prefix + Suffix, Qt::Uninitialized);
    const std::size_t produced = libdeflate_deflate_compress(
        compressor, Data.constData(), std::size_t(Data.size()), out.data() + Prefix, bound);
    if (produced == 0)
        throw EZipCompressionError("Deflate failed: the output did not fit its bound");
    out.resize(Prefix + qsizetype(produced) + Suffix);
    out.squeeze();
    return out;
}

QByteArray CompressSegmented(uint64_t Size, const SegmentReader& Read, qsizetype Prefix,
                             qsizetype Suffix, qsizetype SegmentSize, qsizetype PieceSize,
                             unsigned Threads, uint32_t* Crc, const PlacedPart& Placed) {
    if (Size == 0 || SegmentSize <= 0 || PieceSize <= 0)
        throw EZipCompressionError("Deflate failed: no content or no segment size");
    const auto segment = uint64_t(SegmentSize);
    const std::size_t count = std::size_t((Size + segment - 1) / segment);
    TSegmentJoin join(count, Size, Prefix, Placed);
    std::vector<uint32_t> crcs(count);
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t k = next++; k < count && !failed; k = next++) {
            try {
                const TCoreSlot slot;
                const uint64_t at = k * segment;
                const auto length = std::size_t(std::min(segment, Size - at));
                thread_local TThreadBuffer input;
                const char* data = Read(at, length, input.Get(length));
                if (Crc)
                    crcs[k] = Crc32(data, length);
                std::unique_ptr<TSegmentOut> out = join.Take();
                compressSegment(*out, data, length, std::size_t(PieceSize), k + 1 == count);
                join.Finished(k, std::move(out));
            } catch (...) {
                errors[k] = std::current_exception();
                failed = true;
            }
        }
    };
    if (Threads == 0)
        Threads = std::max(1u, std::thread::hardware_concurrency()) - 1;
    Threads = unsigned(std::min<std::size_t>(Threads, count - 1));
    std::vector<std::thread> helpers;
    for (unsigned t = 0; t < Threads; ++t) {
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
    return join.Result(Suffix);
}

QByteArray CompressSegmented(const QByteArray& Data, qsizetype Prefix, qsizetype Suffix,
                             qsizetype SegmentSize, qsizetype PieceSize, unsigned Threads) {
    if (Data.isEmpty())
        return Compress(Data, Prefix, Suffix);
    return CompressSegmented(
        uint64_t(Data.size()),
        [&Data](uint64_t Offset, std::size_t, char*) { return Data.constData() + Offset; }, Prefix,
        Suffix, SegmentSize, PieceSize, Threads);
}

uint32_t Crc32(const char* Data, std::size_t Length, uint32_t Crc) {
    return libdeflate_crc32(Crc, Data, Length);
}

QByteArray Decompress(const QByteArray& Raw, uint64_t Expected) {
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
    uint64_t inLeft = uint64_t(Raw.size());
    auto* in = reinterpret_cast<Bytef*>(const_cast<char*>(Raw.constData()));
    bool headerDone = false;
    while (produced < Expected) {
        if (headerDone && zs.avail_in == 0) {
            if (inLeft == 0)
                break;
            const uInt slice = uInt(std::min(inLeft, SliceMax));
            zs.next_in = in;
            zs.avail_in = slice;
            in += slice;
            inLeft -= slice;
        }
        if (produced == uint64_t(out.size())) {
            const uint64_t grow = std::clamp<uint64_t>(uint64_t(out.size()), 1 << 16, 64u << 20);
            out.resize(qsizetype(std::min(Expected, produced + grow)));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        zs.avail_out = uInt(std::min<uint64_t>(uint64_t(out.size()) - produced, SliceMax));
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
    if (produced < Expected)
        return {};
    out.resize(qsizetype(Expected));
    return out;
}

InflateResult InflateInto(const unsigned char* Raw, std::size_t RawSize, char* Out, std::size_t OutSize,
                          std::size_t& Produced) {
    Produced = 0;
    switch (libdeflate_deflate_decompress(threadDecompressor(), Raw, RawSize, Out, OutSize, &Produced)) {
    case LIBDEFLATE_SUCCESS:
        return InflateResult::Ok;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return InflateResult::TooLong;
    default:
        return InflateResult::Corrupt;
    }
}

} // namespace ZipDeflate
