#include "archive/DeflateScan.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace DeflateScan {

namespace {

// Reads bits first to last, low bit first, as deflate packs them. Past the
// end it reads zeros, so that the hot loop need not check every symbol; the
// caller checks at the end that no more than the stream was taken, and the
// reader gives up once it is well past the end, so that a run of zeros
// cannot decode for ever.
class TBits {
public:
    TBits(const unsigned char* Data, std::size_t Size) : m_data(Data), m_size(Size) {}

    // At least 56 bits buffered afterwards; false once far past the end.
    bool Refill() {
        if (m_count >= 56)
            return true;
        if (m_size - std::min(m_size, m_loaded) >= 8) {
            quint64 word;
            std::memcpy(&word, m_data + m_loaded, 8);
            const unsigned bytes = (63 - m_count) / 8;
            // Bits above those counted are the next bytes' own, so loading
            // them again later changes nothing.
            m_buffer |= qFromLittleEndian(word) << m_count;
            m_loaded += bytes;
            m_count += bytes * 8;
            return true;
        }
        while (m_count <= 56) {
            const quint64 byte = m_loaded < m_size ? m_data[m_loaded] : 0;
            m_buffer |= byte << m_count;
            ++m_loaded;
            m_count += 8;
        }
        return m_loaded <= m_size + 16;
    }
    uint64_t Peek() const { return m_buffer; }
    void Drop(unsigned N) {
        m_buffer >>= N;
        m_count -= N;
    }
    // Up to 32 bits; false once far past the end.
    bool Take(unsigned N, unsigned& Value) {
        if (m_count < N && !Refill())
            return false;
        Value = unsigned(m_buffer & ((uint64_t(1) << N) - 1));
        Drop(N);
        return true;
    }
    uint64_t Position() const { return uint64_t(m_loaded) * 8 - m_count; }
    // To the next byte boundary (stored blocks start there).
    void Align() { Drop(m_count % 8); }
    // Skips N whole bytes from a byte boundary; false past the end.
    bool SkipBytes(std::size_t N) {
        const std::size_t at = m_loaded - m_count / 8;
        if (at > m_size || N > m_size - at)
            return false;
        m_loaded = at + N;
        m_buffer = 0;
        m_count = 0;
        return true;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_loaded = 0; // bytes taken into the buffer, zeros past the end included
    uint64_t m_buffer = 0;
    unsigned m_count = 0;
};

constexpr unsigned char LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What a symbol asks of the scan, kept in its table entry so that the hot
// loop needs no second look-up: the bits to skip (its code and extra bits,
// in the low byte) and what follows.
enum TKind : uint32_t {
    Literal = 1u << 8,   // a byte: nothing follows
    Length = 1u << 9,    // a match length: a distance code follows
    Distance = 1u << 10, // a distance: nothing follows
    EndOfBlock = 1u << 11,
    Invalid = 1u << 12, // a code not in use, or a symbol that may not appear
};

enum class TAlphabet { Literals, Distances, CodeLengths };

uint32_t describe(TAlphabet A, unsigned Symbol, unsigned CodeLength) {
    switch (A) {
    case TAlphabet::Literals:
        if (Symbol < 256)
            return Literal | CodeLength;
        if (Symbol == 256)
            return EndOfBlock | CodeLength;
        if (Symbol - 257 < 29)
            return Length | (CodeLength + LengthExtra[Symbol - 257]);
        return Invalid;
    case TAlphabet::Distances:
        return Symbol < 30 ? Distance | (CodeLength + DistanceExtra[Symbol]) : Invalid;
    case TAlphabet::CodeLengths:
        break;
    }
    return CodeLength;
}

constexpr unsigned SkipBits(uint32_t Entry) {
    return Entry & 0xFF;
}

// A canonical Huffman code: codes of up to FastBits bits are decoded by one
// look-up, longer ones (rare symbols) a bit at a time. Entries are
// (symbol << 16) | kind | bits to skip, and 0 where the look-up is not enough.
class THuffman {
public:
    static constexpr unsigned FastBits = 11;
    static constexpr unsigned MaxBits = 15;

    // False for lengths that over-subscribe the code or leave it incomplete,
    // as zlib judges them: incomplete only as a single one-bit code (a
    // distance code for a block with one distance), or with no code at all.
    bool Build(const unsigned char* Lengths, unsigned Count, TAlphabet Alphabet) {
        m_alphabet = Alphabet;
        std::fill(std::begin(m_counts), std::end(m_counts), uint16_t(0));
        for (unsigned s = 0; s < Count; ++s)
            ++m_counts[Lengths[s]];
        m_counts[0] = 0;
        int left = 1;
        unsigned longest = 0;
        for (unsigned len = 1; len <= MaxBits; ++len) {
            left = left * 2 - m_counts[len];
            if (left < 0)
                return false;
            if (m_counts[len] != 0)
                longest = len;
        }
        if (left > 0 && longest != 0 && (Alphabet == TAlphabet::CodeLengths || longest != 1))
            return false;
        uint16_t offsets[MaxBits + 2] = {};
        for (unsigned len = 1; len <= MaxBits; ++len)
            offsets[len + 1] = uint16_t(offsets[len] + m_counts[len]);
        unsigned next[MaxBits + 1] = {};
        for (unsigned len = 2; len <= MaxBits; ++len)
            next[len] = (next[len - 1] + m_counts[len - 1]) << 1;
        std::fill(std::begin(m_fast), std::end(m_fast), 0u);
        for (unsigned s = 0; s < Count; ++s) {
            const unsigned len = Lengths[s];
            if (len == 0)
                continue;
            m_symbols[offsets[len]++] = uint16_t(s);
            const unsigned code = next[len]++;
            if (len > FastBits)
                continue;
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1) << (len - 1 - b);
            const uint32_t entry = s << 16 | describe(Alphabet, s, len);
            for (unsigned at = reversed; at < (1u << FastBits); at += 1u << len)
                m_fast[at] = entry;
        }
        return true;
    }

    // The entry for the code at the front of Bits (at least MaxBits of them)
    // when one look-up finds it, else 0.
    uint32_t Fast(uint64_t Bits) const { return m_fast[Bits & ((1u << FastBits) - 1)]; }

    // The same for any code: longer ones are found a bit at a time (RFC 1951
    // 3.2.2, codes packed first bit first); Invalid for a code not in use.
    uint32_t Decode(uint64_t Bits) const {
        const uint32_t e = Fast(Bits);
        if (e != 0)
            return e;
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned len = 1; len <= MaxBits; ++len) {
            code |= int((Bits >> (len - 1)) & 1);
            const int count = m_counts[len];
            if (code - count < first) {
                const unsigned s = m_symbols[index + (code - first)];
                return s << 16 | describe(m_alphabet, s, len);
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return Invalid;
    }

private:
    uint32_t m_fast[1u << FastBits];
    uint16_t m_counts[MaxBits + 1];
    uint16_t m_symbols[288];
    TAlphabet m_alphabet = TAlphabet::Literals;
};

// Skips one block's symbols up to and including its end-of-block code.
// After a refill at least 56 bits are buffered: three literals (15 bits
// each), or a length code with its extra bits (20) and a distance code with
// its extra bits (28).
bool skipSymbols(TBits& In, const THuffman& Literals, const THuffman& Distances) {
    for (;;) {
        if (!In.Refill())
            return false;
        uint32_t e = Literals.Decode(In.Peek());
        // Runs of literals are common: up to three fit one refill.
        for (int more = 2; (e & Literal) != 0 && more > 0; --more) {
            In.Drop(SkipBits(e));
            e = Literals.Decode(In.Peek());
        }
        if ((e & Literal) != 0) {
            In.Drop(SkipBits(e));
            continue;
        }
        if ((e & Length) == 0) {
            In.Drop(SkipBits(e));
            return (e & EndOfBlock) != 0;
        }
        In.Drop(SkipBits(e));
        const uint32_t d = Distances.Decode(In.Peek());
        if ((d & Distance) == 0)
            return false;
        In.Drop(SkipBits(d));
    }
}

bool readDynamicCodes(TBits& In, THuffman& Literals, THuffman& Distances) {
    unsigned hlit = 0;
    unsigned hdist = 0;
    unsigned hclen = 0;
    if (!In.Take(5, hlit) || !In.Take(5, hdist) || !In.Take(4, hclen))
        return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > 30)
        return false;
    static constexpr unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned char codeLengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) {
        unsigned v = 0;
        if (!In.Take(3, v))
            return false;
        codeLengths[order[i]] = (unsigned char)v;
    }
    THuffman lengthCode;
    if (!lengthCode.Build(codeLengths, 19, TAlphabet::CodeLengths))
        return false;
    unsigned char lengths[286 + 30] = {};
    const unsigned total = hlit + hdist;
    for (unsigned i = 0; i < total;) {
        if (!In.Refill())
            return false;
        const uint32_t e = lengthCode.Decode(In.Peek());
        if (e == Invalid)
            return false;
        In.Drop(SkipBits(e));
        const unsigned symbol = e >> 16;
        if (symbol < 16) {
            lengths[i++] = (unsigned char)symbol;
            continue;
        }
        unsigned repeat = 0;
        unsigned char value = 0;
        if (symbol == 16) {
            if (i == 0 || !In.Take(2, repeat))
                return false;
            repeat += 3;
            value = lengths[i - 1];
        } else if (symbol == 17) {
            if (!In.Take(3, repeat))
                return false;
            repeat += 3;
        } else {
            if (!In.Take(7, repeat))
                return false;
            repeat += 11;
        }
        if (repeat > total - i)
            return false;
        std::fill_n(lengths + i, repeat, value);
        i += repeat;
    }
    if (lengths[256] == 0)
        return false;
    return Literals.Build(lengths, hlit, TAlphabet::Literals) &&
           Distances.Build(lengths + hlit, hdist, TAlphabet::Distances);
}

void buildFixedCodes(THuffman& Literals, THuffman& Distances) {
    unsigned char lengths[288];
    std::fill_n(lengths, 144, 8);
    std::fill_n(lengths + 144, 112, 9);
    std::fill_n(lengths + 256, 24, 7);
    std::fill_n(lengths + 280, 8, 8);
    Literals.Build(lengths, 288, TAlphabet::Literals);
    std::fill_n(lengths, 32, 5);
    Distances.Build(lengths, 32, TAlphabet::Distances);
}

} // namespace

bool FindLastBlock(const unsigned char* Stream, std::size_t Size, TLastBlock& Found) {
    TBits in(Stream, Size);
    THuffman literals;
    THuffman distances;
    bool fixedBuilt = false;
    THuffman fixedLiterals;
    THuffman fixedDistances;
    for (;;) {
        const uint64_t header = in.Position();
        unsigned final = 0;
        unsigned type = 0;
        if (!in.Take(1, final) || !in.Take(2, type))
            return false;
        if (type == 0) {
            in.Align();
            unsigned length = 0;
            unsigned complement = 0;
            if (!in.Take(16, length) || !in.Take(16, complement) ||
                length != (~complement & 0xFFFF) || !in.SkipBytes(length))
                return false;
        } else if (type == 1) {
            if (!fixedBuilt) {
                buildFixedCodes(fixedLiterals, fixedDistances);
                fixedBuilt = true;
            }
            if (!skipSymbols(in, fixedLiterals, fixedDistances))
                return false;
        } else if (type == 2) {
            if (!readDynamicCodes(in, literals, distances) || !skipSymbols(in, literals, distances))
                return false;
        } else {
            return false;
        }
        if (final != 0) {
            const uint64_t end = in.Position();
            const auto padding = unsigned((8 - end % 8) % 8);
            if (end + padding != uint64_t(Size) * 8)
                return false;
            Found.HeaderBit = header;
            Found.PaddingBits = padding;
            return true;
        }
    }
}

} // namespace DeflateScan
