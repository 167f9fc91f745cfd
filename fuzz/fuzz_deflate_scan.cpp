// The deflate scan on arbitrary bytes, against zlib stopping at every block
// end: both call a stream whole or not alike, and agree where its last block
// starts. The bytes are also deflated by libdeflate and the scan must find
// that stream's last block, marked final, ending the stream.

#include "FuzzSupport.h"

#include "archive/DeflateScan.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

struct Verdict {
    bool whole = false;
    bool tooFarBack = false; // zlib's one refusal the scan cannot see
    uint64_t headerBit = 0;
};

Verdict zlibVerdict(const uint8_t* data, size_t size) {
    Verdict v;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return v;
    static unsigned char sink[1 << 16];
    zs.next_in = const_cast<uint8_t*>(data);
    zs.avail_in = uInt(size);
    bool ended = false;
    for (;;) {
        zs.next_out = sink;
        zs.avail_out = sizeof sink;
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            v.tooFarBack = zs.msg && std::strcmp(zs.msg, "invalid distance too far back") == 0;
            inflateEnd(&zs);
            return v;
        }
        if ((zs.data_type & 128) == 0)
            continue;
        const uint64_t at = uint64_t(zs.next_in - data) * 8 - uint64_t(zs.data_type & 7);
        if ((zs.data_type & 64) == 0)
            v.headerBit = at;
        else
            ended = true;
    }
    v.whole = ended && zs.avail_in == 0;
    inflateEnd(&zs);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DeflateScan::LastBlock found;
    const bool whole = DeflateScan::findLastBlock(data, size, found);
    const Verdict zlib = zlibVerdict(data, size);
    if (!zlib.tooFarBack) {
        if (whole != zlib.whole)
            qxfuzz::fail("the scan and zlib disagree on whether the stream is whole");
        if (whole && found.headerBit != zlib.headerBit)
            qxfuzz::fail("the scan and zlib disagree on where the last block starts");
    }

    static libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<unsigned char> made(libdeflate_deflate_compress_bound(compressor, size));
    made.resize(libdeflate_deflate_compress(compressor, data, size, made.data(), made.size()));
    if (!DeflateScan::findLastBlock(made.data(), made.size(), found))
        qxfuzz::fail("a stream libdeflate made was refused");
    if (((made[found.headerBit / 8] >> (found.headerBit % 8)) & 1) == 0)
        qxfuzz::fail("the last block found is not marked final");
    return 0;
}
