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
bool HasAesNi();
bool HasShaNi();

// FIPS-197 forward cipher with AES-NI. RoundKeys are the schedule's words as
// WinZipAesCrypto keeps them (big-endian words, 4 per round key).
void AesNiEncryptBlock(const uint32_t* RoundKeys, unsigned Rounds, const unsigned char In[16],
                       unsigned char Out[16]);

// XORs Blocks keystream blocks into Data (Blocks * 16 bytes). The counter
// block of block k is Counter + 1 + k as a 64-bit little-endian number in
// bytes 0..7 and High in bytes 8..15 (WinZip AE-x counter mode). Counter is
// advanced by Blocks.
void AesNiCtrXor(const uint32_t* RoundKeys, unsigned Rounds, uint64_t& Counter, uint64_t High,
                 unsigned char* Data, std::size_t Blocks);

// FIPS 180-4 SHA-1 compression of Count consecutive 64-byte blocks with the
// SHA extensions.
void ShaNiCompress(uint32_t Hash[5], const unsigned char* Blocks, std::size_t Count);
// Lanes independent compressions of one block each (Block[l] into Hash[l]),
// interleaved so that their latencies overlap.
void ShaNiCompressLanes(uint32_t* const* Hash, const unsigned char* const* Block, int Lanes);

} // namespace CryptoHw
