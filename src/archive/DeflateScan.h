#pragma once
// Finds where the last block of a raw deflate stream (RFC 1951) starts,
// without inflating it: Huffman codes are decoded and their extra bits
// skipped, but no byte of output is made or copied. Joining deflate streams
// made apart needs exactly this (the last block's final bit is cleared), and
// doing it this way costs a fraction of an inflate.

#include <cstddef>
#include <cstdint>

namespace DeflateScan {

struct LastBlock {
    uint64_t headerBit = 0;   // bit offset of the last block's header (its BFINAL bit)
    unsigned paddingBits = 0; // unused high bits of the stream's last byte
};

// True, with Found filled in, when Stream holds exactly one whole deflate
// stream: its blocks decode, the last one is marked final, and the stream
// ends in the byte after it. False for anything else (a damaged or cut
// stream, bytes after its end); the input is never read past Size.
bool findLastBlock(const unsigned char* stream, std::size_t size, LastBlock& found);

} // namespace DeflateScan
