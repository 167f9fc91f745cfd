#pragma once
// The processor-specific halves of AES and SHA-1, compiled with the x86
// instruction-set flags in their own units (AesNi.cpp, Sha1Ni.cpp) so that
// nothing else is built for a processor the program may not run on. Callers
// reach them only through the run-time choice in WinZipAesCrypto.cpp.

#include <cstddef>
#include <cstdint>

namespace CryptoHw {

// True when the processor has the AES-NI (with SSE4.1) or the SHA
// extensions (with SSSE3 and SSE4.1) and this build holds the code for them.
bool hasAesNi();
bool hasShaNi();

// FIPS-197 forward cipher with AES-NI. RoundKeys are the schedule's words as
// WinZipAesCrypto keeps them (big-endian words, 4 per round key).
void aesNiEncryptBlock(const uint32_t* roundKeys, unsigned rounds, const unsigned char in[16],
                       unsigned char out[16]);

// XORs Blocks keystream blocks into Data (Blocks * 16 bytes). The counter
// block of block k is Counter + 1 + k as a 64-bit little-endian number in
// bytes 0..7 and High in bytes 8..15 (WinZip AE-x counter mode). Counter is
// advanced by Blocks.
void aesNiCtrXor(const uint32_t* roundKeys, unsigned rounds, uint64_t& counter, uint64_t high,
                 unsigned char* data, std::size_t blocks);

// FIPS 180-4 SHA-1 compression of Count consecutive 64-byte blocks with the
// SHA extensions.
void shaNiCompress(uint32_t hash[5], const unsigned char* blocks, std::size_t count);
// Lanes independent compressions of one block each (Block[l] into Hash[l]),
// interleaved so that their latencies overlap.
void shaNiCompressLanes(uint32_t* const* hash, const unsigned char* const* block, int lanes);

// True when the processor has AVX-512 (the foundation) and this build holds
// the code for it.
bool hasAvx512();
// Sixteen PBKDF2-HMAC-SHA1 chains (RFC 8018 5.2) under one password: Inner
// and Outer are the SHA-1 states after the key block XOR ipad and opad;
// U1[k][l] is word k of lane l's first PRF output (U_1). Writes to T the
// XOR of U_1 .. U_Iterations, word by word, lane by lane.
void pbkdf2Sha1Lanes16(const uint32_t inner[5], const uint32_t outer[5], const uint32_t u1[5][16],
                       uint32_t t[5][16], unsigned iterations);

} // namespace CryptoHw
