#pragma once
// Entry compression behind one small interface, so that the codec can be
// exchanged without touching the container. Raises EZipCompressionError.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ZipDeflate {

// Raw deflate data (RFC 1951) of Data, made by libdeflate at level 6 in one
// whole-buffer call: standard deflate that zlib, 7-Zip and libarchive inflate,
// usually a little smaller than zlib's level 6 and about twice as fast. Parts
// of 64 KiB that clearly do not compress (gzip'd, PNG or JPEG data, whole or
// inside a larger file) are stored blocks of the same stream instead, which
// costs 5 bytes per 65,535 and saves searching them; the parts around them
// are deflated, each run in one call. Any thread may call it (each thread
// keeps its own compressor).
QByteArray compress(const QByteArray& data);

// The same data with Prefix bytes of room before it and Suffix bytes after
// it (left uninitialised), so that an encryptor can work on the result in
// place: the deflate data is result.mid(Prefix, size - Prefix - Suffix).
QByteArray compress(const QByteArray& data, qsizetype prefix, qsizetype suffix);

// Content of LargeInput bytes or more is deflated by Compress in segments on
// every core, joined into one standard deflate stream; parts that do not
// compress (media, archives inside the file) are stored, not searched.
constexpr qsizetype kLargeInput = qsizetype(8) << 20;

// Gives Length bytes of the content at Offset: in Scratch (room for Length
// bytes) or wherever they already are. Raises to end the compression.
using SegmentReader =
    std::function<const char*(uint64_t offset, std::size_t length, char* scratch)>;

// Called with each part of the finished stream where it lies in the result,
// in order and once, as soon as the parts before it are done (from any of
// the threads, one call at a time): an encryptor works on the stream there
// while later segments are still being deflated.
using PlacedPart = std::function<void(char* data, std::size_t length)>;

// The segmented form itself, with its sizes open to tests: Size bytes of
// content taken from Read, SegmentSize bytes per libdeflate call at most, the
// store-or-deflate choice made for every PieceSize bytes, and Threads threads
// besides the caller (0: one per further hardware thread). With Crc, the
// content's CRC-32 is computed on the way; with Placed, see above.
// Unless Final, the stream's last block is not final either: the stream
// goes on with the next call's (a large file deflated part by part).
QByteArray compressSegmented(uint64_t size, const SegmentReader& read, qsizetype prefix,
                             qsizetype suffix, qsizetype segmentSize, qsizetype pieceSize,
                             unsigned threads = 0, uint32_t* crc = nullptr,
                             const PlacedPart& placed = {}, bool final = true);
QByteArray compressSegmented(const QByteArray& data, qsizetype prefix, qsizetype suffix,
                             qsizetype segmentSize, qsizetype pieceSize, unsigned threads = 0);

// The sizes the build uses.
constexpr qsizetype kBuildSegmentSize = qsizetype(2) << 20;
constexpr qsizetype kBuildPieceSize = qsizetype(128) << 10;

// CRC-32 of ZIP (ISO-HDLC) continued from Crc (0 to start), at memory speed
// (libdeflate's carry-less multiplication form where the processor has it).
uint32_t crc32(const char* data, std::size_t length, uint32_t crc = 0);
// The CRC-32 of two pieces joined, from theirs and the second's length.
uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

// Inflates raw deflate data (given the zlib header 0x78 0x9C in front) and
// returns exactly Expected bytes, or an empty array when the data yields fewer.
// The output is grown as it comes, so a lying Expected allocates nothing.
QByteArray decompress(const QByteArray& raw, uint64_t expected);

// Inflates raw deflate data in one call into Out, room for exactly OutSize
// bytes (what a header gives), with libdeflate's speed; Produced is how many
// came out. Only one thread may use a given Out; each keeps its own
// decompressor.
enum class InflateResult { Ok, TooLong, Corrupt };
InflateResult inflateInto(const unsigned char* raw, std::size_t rawSize, char* out,
                          std::size_t outSize, std::size_t& produced);

} // namespace ZipDeflate
