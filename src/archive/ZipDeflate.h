#pragma once
// Entry compression behind one small interface, so that the codec can be
// exchanged without touching the container. Raises EZipCompressionError.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace ZipDeflate {

// Raw deflate data (RFC 1951) of Data, made by libdeflate at level 6 in one
// whole-buffer call: standard deflate that zlib, 7-Zip and libarchive inflate,
// usually a little smaller than zlib's level 6 and about twice as fast. Any
// thread may call it (each thread keeps its own compressor).
QByteArray Compress(const QByteArray& Data);

// The same data with Prefix bytes of room before it and Suffix bytes after
// it (left uninitialised), so that an encryptor can work on the result in
// place: the deflate data is result.mid(Prefix, size - Prefix - Suffix).
QByteArray Compress(const QByteArray& Data, qsizetype Prefix, qsizetype Suffix);

// CRC-32 of ZIP (ISO-HDLC) continued from Crc (0 to start), at memory speed
// (libdeflate's carry-less multiplication form where the processor has it).
uint32_t Crc32(const char* Data, std::size_t Length, uint32_t Crc = 0);

// Inflates raw deflate data (given the zlib header 0x78 0x9C in front) and
// returns exactly Expected bytes, or an empty array when the data yields fewer.
// The output is grown as it comes, so a lying Expected allocates nothing.
QByteArray Decompress(const QByteArray& Raw, uint64_t Expected);

} // namespace ZipDeflate
