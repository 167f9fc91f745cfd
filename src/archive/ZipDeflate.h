#pragma once
// Entry compression behind one small interface, so that the codec can be
// exchanged without touching the container. Raises EZipCompressionError.

#include <QByteArray>

#include <cstdint>

namespace ZipDeflate {

// Raw deflate data (RFC 1951) of Data: zlib at level 6, 15-bit window, memory
// level 8, default strategy, one call with Z_FINISH, the 2-byte zlib header and
// the 4-byte Adler-32 trailer (RFC 1950) cut off.
QByteArray Compress(const QByteArray& Data);

// Inflates raw deflate data (given the zlib header 0x78 0x9C in front) and
// returns exactly Expected bytes, or an empty array when the data yields fewer.
// The output is grown as it comes, so a lying Expected allocates nothing.
QByteArray Decompress(const QByteArray& Raw, uint64_t Expected);

} // namespace ZipDeflate
