// PBKDF2-HMAC-SHA1 iterations on sixteen chains at once, one chain per 32-bit
// lane of AVX-512 registers. The SHA unit of the processor (Sha1Ni.cpp) runs
// one compression at a time; here sixteen run side by side, which on the
// processors that have both is several times the throughput. That pays
// only when there are enough chains: the keys of four entries (four output
// blocks each) fill the sixteen lanes.
//
// Each iteration hashes a 20-byte digest after a 64-byte key block, so the
// message is the digest's five words followed by fixed padding: no bytes
// are loaded or swapped, the chains live in registers throughout. Built
// with -mavx512f; only called after hasAvx512() said yes.
#include "archive/CryptoHw.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

namespace CryptoHw {

bool hasAvx512() {
    return __builtin_cpu_supports("avx512f");
}

namespace {

inline __m512i broadcast(uint32_t v) {
    return _mm512_set1_epi32(int(v));
}

// _mm512_rol_epi32 of GCC 12 passes an undefined vector as the unused
// merge source, which its own warnings then flag; the zero-masked form
// with every lane selected is the same instruction without that.
template <int Bits> inline __m512i rol(__m512i v) {
    return _mm512_maskz_rol_epi32(__mmask16(0xFFFF), v, Bits);
}

// SHA-1 of one padded block whose first five words are Digest (per lane),
// from the state Start (the same in every lane: the password's pad state).
inline void compress(const uint32_t start[5], const __m512i digest[5], __m512i out[5]) {
    __m512i w[16];
    for (int k = 0; k < 5; ++k)
        w[k] = digest[k];
    w[5] = broadcast(0x80000000u); // the padding bit after the 20 bytes
    for (int k = 6; k < 15; ++k)
        w[k] = _mm512_setzero_si512();
    w[15] = broadcast((64 + 20) * 8); // the message length in bits
    __m512i a = broadcast(start[0]), b = broadcast(start[1]), c = broadcast(start[2]),
            d = broadcast(start[3]), e = broadcast(start[4]);
    // FIPS 180-4 6.1.2; the functions Ch, Parity and Maj as three-input
    // truth tables (0xCA: b ? c : d, 0x96: b ^ c ^ d, 0xE8: majority).
    const auto step = [&](int t, int function, uint32_t constant) {
        __m512i word;
        if (t < 16) {
            word = w[t];
        } else {
            word =
                rol<1>(_mm512_ternarylogic_epi32(_mm512_xor_si512(w[(t - 3) & 15], w[(t - 8) & 15]),
                                                 w[(t - 14) & 15], w[t & 15], 0x96));
            w[t & 15] = word;
        }
        __m512i f;
        switch (function) {
        case 0:
            f = _mm512_ternarylogic_epi32(b, c, d, 0xCA);
            break;
        case 2:
            f = _mm512_ternarylogic_epi32(b, c, d, 0xE8);
            break;
        default:
            f = _mm512_ternarylogic_epi32(b, c, d, 0x96);
            break;
        }
        const __m512i next =
            _mm512_add_epi32(_mm512_add_epi32(rol<5>(a), f),
                             _mm512_add_epi32(_mm512_add_epi32(e, word), broadcast(constant)));
        e = d;
        d = c;
        c = rol<30>(b);
        b = a;
        a = next;
    };
    for (int t = 0; t < 20; ++t)
        step(t, 0, 0x5A827999u);
    for (int t = 20; t < 40; ++t)
        step(t, 1, 0x6ED9EBA1u);
    for (int t = 40; t < 60; ++t)
        step(t, 2, 0x8F1BBCDCu);
    for (int t = 60; t < 80; ++t)
        step(t, 3, 0xCA62C1D6u);
    out[0] = _mm512_add_epi32(a, broadcast(start[0]));
    out[1] = _mm512_add_epi32(b, broadcast(start[1]));
    out[2] = _mm512_add_epi32(c, broadcast(start[2]));
    out[3] = _mm512_add_epi32(d, broadcast(start[3]));
    out[4] = _mm512_add_epi32(e, broadcast(start[4]));
}

} // namespace

void pbkdf2Sha1Lanes16(const uint32_t inner[5], const uint32_t outer[5], const uint32_t u1[5][16],
                       uint32_t t[5][16], unsigned iterations) {
    __m512i u[5], sum[5], innerDigest[5];
    for (int k = 0; k < 5; ++k) {
        u[k] = _mm512_loadu_si512(u1[k]);
        sum[k] = u[k];
    }
    for (unsigned j = 1; j < iterations; ++j) {
        compress(inner, u, innerDigest);
        compress(outer, innerDigest, u);
        for (int k = 0; k < 5; ++k)
            sum[k] = _mm512_xor_si512(sum[k], u[k]);
    }
    for (int k = 0; k < 5; ++k)
        _mm512_storeu_si512(t[k], sum[k]);
}

} // namespace CryptoHw

#else

namespace CryptoHw {
bool hasAvx512() {
    return false;
}
void pbkdf2Sha1Lanes16(const uint32_t*, const uint32_t*, const uint32_t (*)[16], uint32_t (*)[16],
                       unsigned) {}
} // namespace CryptoHw

#endif
