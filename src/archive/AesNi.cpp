// AES-NI half of AES (Intel's AES New Instructions white paper, 2010: one
// AESENC per round, AESENCLAST for the last). Built with -maes -msse4.1; only
// called after HasAesNi() said yes.
#include "archive/CryptoHw.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace CryptoHw {

namespace {

// The schedule keeps big-endian words; the instructions want the round key
// as the 16 bytes in FIPS-197 order.
inline __m128i roundKey(const uint32_t* W) {
    return _mm_set_epi32(int(__builtin_bswap32(W[3])), int(__builtin_bswap32(W[2])),
                         int(__builtin_bswap32(W[1])), int(__builtin_bswap32(W[0])));
}

struct Schedule {
    __m128i K[15];
    unsigned Rounds;
    Schedule(const uint32_t* RoundKeys, unsigned R) : Rounds(R) {
        for (unsigned r = 0; r <= R; ++r)
            K[r] = roundKey(RoundKeys + 4 * r);
    }
};

inline __m128i encrypt(const Schedule& S, __m128i X) {
    X = _mm_xor_si128(X, S.K[0]);
    for (unsigned r = 1; r < S.Rounds; ++r)
        X = _mm_aesenc_si128(X, S.K[r]);
    return _mm_aesenclast_si128(X, S.K[S.Rounds]);
}

} // namespace

bool HasAesNi() {
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

void AesNiEncryptBlock(const uint32_t* RoundKeys, unsigned Rounds, const unsigned char In[16],
                       unsigned char Out[16]) {
    const Schedule s(RoundKeys, Rounds);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), encrypt(s, x));
}

void AesNiCtrXor(const uint32_t* RoundKeys, unsigned Rounds, uint64_t& Counter, uint64_t High,
                 unsigned char* Data, std::size_t Blocks) {
    const Schedule s(RoundKeys, Rounds);
    uint64_t c = Counter;
    auto* p = reinterpret_cast<__m128i*>(Data);
    // Eight independent blocks at a time keep the AES unit's pipeline full.
    constexpr std::size_t lanes = 8;
    while (Blocks >= lanes) {
        __m128i x[lanes];
        for (std::size_t k = 0; k < lanes; ++k)
            x[k] = _mm_xor_si128(_mm_set_epi64x(int64_t(High), int64_t(++c)), s.K[0]);
        for (unsigned r = 1; r < s.Rounds; ++r)
            for (std::size_t k = 0; k < lanes; ++k)
                x[k] = _mm_aesenc_si128(x[k], s.K[r]);
        for (std::size_t k = 0; k < lanes; ++k) {
            x[k] = _mm_aesenclast_si128(x[k], s.K[s.Rounds]);
            _mm_storeu_si128(p + k, _mm_xor_si128(_mm_loadu_si128(p + k), x[k]));
        }
        p += lanes;
        Blocks -= lanes;
    }
    for (; Blocks > 0; --Blocks, ++p) {
        const __m128i x = encrypt(s, _mm_set_epi64x(int64_t(High), int64_t(++c)));
        _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), x));
    }
    Counter = c;
}

} // namespace CryptoHw

#else

namespace CryptoHw {
bool HasAesNi() {
    return false;
}
void AesNiEncryptBlock(const uint32_t*, unsigned, const unsigned char*, unsigned char*) {}
void AesNiCtrXor(const uint32_t*, unsigned, uint64_t&, uint64_t, unsigned char*, std::size_t) {}
} // namespace CryptoHw

#endif
