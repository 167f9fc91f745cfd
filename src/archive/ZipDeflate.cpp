#include "archive/ZipDeflate.h"

#include "archive/SciZipFile.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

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

} // namespace

QByteArray Compress(const QByteArray& Data) { return Compress(Data, 0, 0); }

QByteArray Compress(const QByteArray& Data, qsizetype Prefix, qsizetype Suffix) {
    if (Data.size() < SmallInput)
        return compressZlib(Data, Prefix, Suffix);
    // libdeflate's compressor holds about a megabyte of match-finder state;
    // one per thread, made on first use, serves every entry of that thread.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
    if (!compressor) {
        compressor.reset(libdeflate_alloc_compressor(6));
        if (!compressor)
            throw EZipCompressionError("Deflate set-up failed: out of memory");
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), std::size_t(Data.size()));
    // Pages of the bound that the output never reaches are never touched, so
    // they cost address space, not memory; squeeze() gives them back.
    QByteArray out(qsizetype(bound) + Prefix + Suffix, Qt::Uninitialized);
    const std::size_t produced = libdeflate_deflate_compress(compressor.get(), Data.constData(),
                                                             std::size_t(Data.size()), out.data() + Prefix, bound);
    if (produced == 0)
        throw EZipCompressionError("Deflate failed: the output did not fit its bound");
    out.resize(Prefix + qsizetype(produced) + Suffix);
    out.squeeze();
    return out;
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

} // namespace ZipDeflate
