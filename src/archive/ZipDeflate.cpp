#include "archive/ZipDeflate.h"

#include "archive/SciZipFile.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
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
struct InflateEnd {
    void operator()(z_stream* S) const { inflateEnd(S); }
};

// zlib counts in uInt; anything larger is fed in slices.
constexpr uint64_t SliceMax = UINT_MAX;

} // namespace

QByteArray Compress(const QByteArray& Data) {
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
        return {};
    return out.mid(2, qsizetype(produced - 6));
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
