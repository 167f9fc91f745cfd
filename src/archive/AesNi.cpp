// AES-NI half of AES (Intel's AES New Instructions white paper, 2010: one
// AESENC per round, AESENCLAST for the last). Built with -maes -msse4.1; only
// called after hasAesNi() said yes.
#include "archive/CryptoHw.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace CryptoHw {

namespace {

// The schedule keeps big-endian words; the instructions want the round key
// as the 16 bytes in FIPS-197 order.
inline __m128i roundKey(const uint32_t* w) {
    return _mm_set_epi32(int(__builtin_bswap32(w[3])), int(__builtin_bswap32(w[2])),
                         int(__builtin_bswap32(w[1])), int(__builtin_bswap32(w[0])));
}

struct Schedule {
    __m128i k[15];
    unsigned rounds;
    Schedule(const uint32_t* roundKeys, unsigned r) : rounds(r) {
        for (unsigned i = 0; i <= r; ++i)
            k[i] = roundKey(roundKeys + 4 * i);
    }
};

inline __m128i encrypt(const Schedule& s, __m128i x) {
    x = _mm_xor_si128(x, s.k[0]);
    for (unsigned r = 1; r < s.rounds; ++r)
        x = _mm_aesenc_si128(x, s.k[r]);
    return _mm_aesenclast_si128(x, s.k[s.rounds]);
}

} // namespace

bool hasAesNi() {
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

void aesNiEncryptBlock(const uint32_t* roundKeys, unsigned rounds, const unsigned char in[16],
                       unsigned char out[16]) {
    const Schedule s(roundKeys, rounds);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), encrypt(s, x));
}

void aesNiCtrXor(const uint32_t* roundKeys, unsigned rounds, uint64_t& counter, uint64_t high,
                 unsigned char* data, std::size_t blocks) {
    const Schedule s(roundKeys, rounds);
    uint64_t c = counter;
    auto* p = reinterpret_cast<__m128i*>(data);
    // Eight independent blocks at a time keep the AES unit's pipeline full.
    constexpr std::size_t lanes = 8;
    while (blocks >= lanes) {
        __m128i x[lanes];
        for (std::size_t k = 0; k < lanes; ++k)
            x[k] = _mm_xor_si128(_mm_set_epi64x(int64_t(high), int64_t(++c)), s.k[0]);
        for (unsigned r = 1; r < s.rounds; ++r)
            for (std::size_t k = 0; k < lanes; ++k)
                x[k] = _mm_aesenc_si128(x[k], s.k[r]);
        for (std::size_t k = 0; k < lanes; ++k) {
            x[k] = _mm_aesenclast_si128(x[k], s.k[s.rounds]);
            _mm_storeu_si128(p + k, _mm_xor_si128(_mm_loadu_si128(p + k), x[k]));
        }
        p += lanes;
        blocks -= lanes;
    }
    for (; blocks > 0; --blocks, ++p) {
        const __m128i x = encrypt(s, _mm_set_epi64x(int64_t(high), int64_t(++c)));
        _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), x));
    }
    counter = c;
}

} // namespace CryptoHw

#else

namespace CryptoHw {
bool hasAesNi() {
    return false;
}
void aesNiEncryptBlock(const uint32_t*, unsigned, const unsigned char*, unsigned char*) {}
void aesNiCtrXor(const uint32_t*, unsigned, uint64_t&, uint64_t, unsigned char*, std::size_t) {}
} // namespace CryptoHw

#endif
