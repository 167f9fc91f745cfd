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
    bool Whole = false;
    bool TooFarBack = false; // zlib's one refusal the scan cannot see
    uint64_t HeaderBit = 0;
};

Verdict zlibVerdict(const uint8_t* Data, size_t Size) {
    Verdict v;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return v;
    static unsigned char sink[1 << 16];
    zs.next_in = const_cast<uint8_t*>(Data);
    zs.avail_in = uInt(Size);
    bool ended = false;
    for (;;) {
        zs.next_out = sink;
        zs.avail_out = sizeof sink;
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            v.TooFarBack = zs.msg && std::strcmp(zs.msg, "invalid distance too far back") == 0;
            inflateEnd(&zs);
            return v;
        }
        if ((zs.data_type & 128) == 0)
            continue;
        const uint64_t at = uint64_t(zs.next_in - Data) * 8 - uint64_t(zs.data_type & 7);
        if ((zs.data_type & 64) == 0)
            v.HeaderBit = at;
        else
            ended = true;
    }
    v.Whole = ended && zs.avail_in == 0;
    inflateEnd(&zs);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    DeflateScan::TLastBlock found;
    const bool whole = DeflateScan::FindLastBlock(Data, Size, found);
    const Verdict zlib = zlibVerdict(Data, Size);
    if (!zlib.TooFarBack) {
        if (whole != zlib.Whole)
            qxfuzz::Fail("the scan and zlib disagree on whether the stream is whole");
        if (whole && found.HeaderBit != zlib.HeaderBit)
            qxfuzz::Fail("the scan and zlib disagree on where the last block starts");
    }

    static libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<unsigned char> made(libdeflate_deflate_compress_bound(compressor, Size));
    made.resize(libdeflate_deflate_compress(compressor, Data, Size, made.data(), made.size()));
    if (!DeflateScan::FindLastBlock(made.data(), made.size(), found))
        qxfuzz::Fail("a stream libdeflate made was refused");
    if (((made[found.HeaderBit / 8] >> (found.HeaderBit % 8)) & 1) == 0)
        qxfuzz::Fail("the last block found is not marked final");
    return 0;
}
