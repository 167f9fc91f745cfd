// SHA-1 with the x86 SHA extensions (Intel, "New Instructions Supporting the
// Secure Hash Algorithm on Intel Architecture Processors", 2013). Each
// SHA1RNDS4 performs four of the 80 steps of FIPS 180-4 6.1.2; SHA1MSG1,
// SHA1MSG2 and an XOR extend the message schedule four words at a time;
// SHA1NEXTE derives the next E from the state four steps back. Built with
// -msha -mssse3 -msse4.1; only called after hasShaNi() said yes.
#include "archive/CryptoHw.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace CryptoHw {

bool hasShaNi() {
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("ssse3") &&
           __builtin_cpu_supports("sse4.1");
}

namespace {

// The round function and constant change every 20 steps (5 groups of 4);
// the instruction takes them as an immediate.
inline __m128i rounds4(__m128i abcd, __m128i e, unsigned group) {
    switch (group / 5) {
    case 0:
        return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1:
        return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2:
        return _mm_sha1rnds4_epu32(abcd, e, 2);
    default:
        return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

} // namespace

void shaNiCompress(uint32_t hash[5], const unsigned char* blocks, std::size_t count) {
    // Big-endian message words, word 0 in the highest lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(hash[4]), 0, 0, 0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i w[4];
        __m128i previous = abcd;
        for (unsigned g = 0; g < 20; ++g) {
            __m128i& m = w[g % 4];
            if (g < 4) {
                m = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byteSwap);
            } else {
                // W[t] = ROTL1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) for the
                // four words of group g from groups g-4 .. g-1.
                m = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(m, w[(g + 1) % 4]), w[(g + 2) % 4]),
                    w[(g + 3) % 4]);
            }
            const __m128i e = g == 0 ? _mm_add_epi32(e0, m) : _mm_sha1nexte_epu32(previous, m);
            previous = abcd;
            abcd = rounds4(abcd, e, g);
        }
        e0 = _mm_sha1nexte_epu32(previous, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_shuffle_epi32(abcd, 0x1B));
    hash[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

namespace {

// Lanes independent one-block compressions, step by step side by side: each
// chain waits on its own previous step, so several chains keep the SHA unit
// busy where one would leave it waiting.
template <int Lanes> void compressLanes(uint32_t* const* hash, const unsigned char* const* block) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd[Lanes], abcdSave[Lanes], eSave[Lanes], previous[Lanes], w[Lanes][4];
    for (int l = 0; l < Lanes; ++l) {
        abcd[l] =
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash[l])), 0x1B);
        eSave[l] = _mm_set_epi32(int(hash[l][4]), 0, 0, 0);
        abcdSave[l] = abcd[l];
        previous[l] = abcd[l];
    }
    for (unsigned g = 0; g < 20; ++g) {
        for (int l = 0; l < Lanes; ++l) {
            __m128i& m = w[l][g % 4];
            if (g < 4)
                m = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(block[l] + 16 * g)), byteSwap);
            else
                m = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(m, w[l][(g + 1) % 4]), w[l][(g + 2) % 4]),
                    w[l][(g + 3) % 4]);
            const __m128i e =
                g == 0 ? _mm_add_epi32(eSave[l], m) : _mm_sha1nexte_epu32(previous[l], m);
            previous[l] = abcd[l];
            abcd[l] = rounds4(abcd[l], e, g);
        }
    }
    for (int l = 0; l < Lanes; ++l) {
        const __m128i e0 = _mm_sha1nexte_epu32(previous[l], eSave[l]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hash[l]),
                         _mm_shuffle_epi32(_mm_add_epi32(abcd[l], abcdSave[l]), 0x1B));
        hash[l][4] = uint32_t(_mm_extract_epi32(e0, 3));
    }
}

} // namespace

void shaNiCompressLanes(uint32_t* const* hash, const unsigned char* const* block, int lanes) {
    for (; lanes >= 4; lanes -= 4, hash += 4, block += 4)
        compressLanes<4>(hash, block);
    switch (lanes) {
    case 3:
        compressLanes<3>(hash, block);
        break;
    case 2:
        compressLanes<2>(hash, block);
        break;
    case 1:
        compressLanes<1>(hash, block);
        break;
    default:
        break;
    }
}

} // namespace CryptoHw

#else

namespace CryptoHw {
bool hasShaNi() {
    return false;
}
void shaNiCompress(uint32_t*, const unsigned char*, std::size_t) {}
void shaNiCompressLanes(uint32_t* const*, const unsigned char* const*, int) {}
} // namespace CryptoHw

#endif
